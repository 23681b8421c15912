#!/usr/bin/env bash
# Sets up and builds duskfall with its sample content (build/content: content/ plus what tools/ generates), then
# starts it on that content. Options are handed to the program (for example -window, -developer, -debugmem); a save
# game named among them (an absolute path, such as a quick save from "$HOME/Duskfall Savegames") starts the program
# in that game's level instead of the menu.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display found, running headless (offscreen video, no sound); Ctrl+C ends the program"
    export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
    export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fi

# The program loads its render driver (libd3d8driver.so) from its own folder and draws through the Direct3D 8
# stand-in over OpenGL (Mesa's llvmpipe when headless).

# The game finds its data in "data" below the folder it starts in.
cd build/content
exec ../bin/duskfall -nodialog "$@"

#!/usr/bin/env bash
# Sets up and builds duskfall with its sample content (build/content: content/ plus what tools/ generates), then
# starts it on that content. Options are handed to the program (for example -window, -developer, -debugmem).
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

# The Direct3D 8 render driver does not exist yet: the program runs on the engine's recording driver without its
# log, which accepts every frame and draws nothing.
if [ -z "${DUSKFALL_DRIVER_PATH:-}" ] && ! ls build/bin/lib*driver.so > /dev/null 2>&1; then
    echo "run: no render driver built yet, using the recording driver (nothing is drawn)"
    export DUSKFALL_DRIVER_PATH="$PWD/build/bin/libsilentrecordingplugin.so"
fi

# The game finds its data in "data" below the folder it starts in.
cd build/content
exec ../bin/duskfall -nodialog "$@"

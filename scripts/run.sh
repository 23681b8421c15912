#!/usr/bin/env bash
# Sets up, builds and runs duskfall on the sample content.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display found, running headless (offscreen video, no sound)"
    export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
    export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fi

# The program does not exist yet; until it does, this runs the test suite of what has been built.
echo "run: duskfall is not built yet; running the test suite instead"
ctest --test-dir build --output-on-failure -j "$(nproc)"

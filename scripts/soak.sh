#!/usr/bin/env bash
# The long soak: the docks' fight in the duskfall program, headless through the render-driver plug-in, for 100,000
# frames (a frame counts as 0.02 s of game time: about 33 minutes of play), the allocations outstanding, resident
# memory and game thread CPU per frame sampled every 10,000 frames. It fails on growth beyond the bounds in
# tests/program/ProgramSoakTest.cpp (here the CPU per frame is bounded too), on any warning line and on anything the
# teardown leaves behind. CI runs the same test over 10,000 frames; this one is not part of the tests.
#     bash scripts/soak.sh [BUILD] [FRAMES]
# Build first (scripts/run.sh or cmake --build build). Takes about as long as the frames take to draw.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
frames=${2:-100000}
program="$build/bin/program_soak_tests"
if [ ! -x "$program" ]; then
    echo "soak: $program is missing; build the tree first (cmake --build $build --target program_soak_tests)" >&2
    exit 1
fi
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
start=$(date +%s)
status=0
DF_SOAK_FRAMES="$frames" DF_SOAK_CPU_CHECK=1 "$program" || status=$?
echo "soak: $frames frames in $(( $(date +%s) - start )) s, $([ "$status" -eq 0 ] && echo passed || echo FAILED)"
exit "$status"

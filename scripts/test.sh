#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and program tests through CTest in a Release build, the same
# suite again built with clang, AddressSanitizer, UndefinedBehaviorSanitizer and leak checking, then every
# fuzzer briefly (DF_FUZZ_SECONDS each, 20 by default), side by side. The fuzzers build in the sanitizer tree.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${DF_FUZZ_SECONDS:-20}

# Headless: no display, no sound card.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDF_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
bash scripts/shuffled-tests.sh build

# The same suite with the sanitizers, built with clang in the tree the fuzzers share.
CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Release -DDF_WERROR=ON \
    -DDF_SANITIZE=ON -DDF_FUZZ=ON -DDF_BUILD_BENCH=OFF
cmake --build build-san -j "$jobs" --target all fuzzers
# Leaks inside the system's GL driver and SDL are suppressed by library (scripts/lsan-suppressions.txt); a leak
# of ours, any memory error and any undefined behaviour fail the test.
source scripts/sanitizer-env.sh
ctest --test-dir build-san --output-on-failure -j "$jobs" --timeout 900

bash scripts/fuzz.sh "$fuzz_seconds" build-san
echo "all tests passed"

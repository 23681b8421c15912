#!/usr/bin/env bash
# Runs every test program of a build tree once more, whole and in one process, its tests in an order shuffled with
# a fixed seed (2, or the second argument, or DF_SHUFFLE_SEED). CTest runs each test in a process of its own, so a
# test that leans on what another left behind, or that breaks the ones after it, passes there; here it fails, the
# same way on every run. A failing program's output is printed with the seed that reproduces it:
#     (cd <its folder> && <program> --gtest_shuffle --gtest_random_seed=<seed>)
# Usage: scripts/shuffled-tests.sh <build-dir> [seed]. Source scripts/sanitizer-env.sh first for a sanitizer tree.
set -euo pipefail

build=${1:?usage: scripts/shuffled-tests.sh <build-dir> [seed]}
seed=${2:-${DF_SHUFFLE_SEED:-2}}
jobs=${DF_SHUFFLE_JOBS:-$(nproc)}

# Headless: no display, no sound card.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# Each test program of the tree once, with the folder CTest runs its tests in (tests that run a tool outside the
# tree, such as CMake scripts, are no test programs).
tree=$(cd "$build" && pwd)
programs=$(ctest --test-dir "$build" -N -V | sed -E 's/^[0-9]+: //' | awk -v tree="$tree/" '
    $1 == "Test" && $2 == "command:" { command = index($3, tree) == 1 ? $3 : "" }
    $1 == "Working" && $2 == "Directory:" && command != "" {
        if (!seen[command]++) print command, $3
        command = ""
    }')
if [ -z "$programs" ]; then
    echo "shuffled-tests: no test programs in $build" >&2
    exit 1
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

run() {
    local program=$1 folder=$2 name
    name=$(basename "$program")
    if (cd "$folder" && "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) \
        >"$logs/$name.log" 2>&1; then
        echo "shuffled-tests: $name passed"
    else
        echo "shuffled-tests: $name FAILED with seed $seed, run in $folder:"
        cat "$logs/$name.log"
        return 1
    fi
}
export -f run
export seed logs

if ! printf '%s\n' "$programs" | xargs -n 2 -P "$jobs" bash -c 'run "$0" "$1"'; then
    echo "shuffled-tests: some programs fail in the order of seed $seed" >&2
    exit 1
fi
echo "shuffled-tests: every program passed in the order of seed $seed"

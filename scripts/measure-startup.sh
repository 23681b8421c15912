#!/usr/bin/env bash
# Measures the start-up of duskfall on the built sample content: from starting the process to the first frame
# drawn in the menu, headless, with the start-up video skipped, over several runs (default 9), and prints each
# time and the median in ms.
# Build first (scripts/run.sh or cmake --build build). Not part of the tests: timing belongs here.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-9}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export DUSKFALL_PROFILE_DIR="$profile" HOME="$profile"
if [ -n "${DUSKFALL_DRIVER_PATH:-}" ]; then
    DUSKFALL_DRIVER_PATH=$(realpath "$DUSKFALL_DRIVER_PATH")
    export DUSKFALL_DRIVER_PATH
fi
# The render driver beside the program unless DUSKFALL_DRIVER_PATH names another (the recording driver that draws
# nothing: build/test_plugins/libsilentrecordingplugin.so).
cd build/content

times=()
for ((i = 1; i <= runs; i++)); do
    start=$(date +%s%N)
    # The start-up video is skipped: its length is the clip's, not the program's.
    coproc GAME { exec ../bin/duskfall -nodialog -skipstartup -developer 2>&1; }
    reached=0
    while IFS= read -r line <&"${GAME[0]}"; do
        if [[ "$line" == "Mode switch: first frame drawn in menu" ]]; then
            reached=1
            break
        fi
    done
    end=$(date +%s%N)
    pid=$GAME_PID
    kill -TERM "$pid" 2> /dev/null || true
    wait "$pid" || true
    if [ "$reached" -ne 1 ]; then
        echo "measure: run $i did not reach the menu" >&2
        exit 1
    fi
    ms=$(((end - start) / 1000000))
    times+=("$ms")
    echo "run $i: ${ms} ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "start-up to the first menu frame, median of $runs runs: ${median} ms"

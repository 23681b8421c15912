#!/usr/bin/env bash
# Measures the start-up of duskfall on the built sample content: from starting the process to the first frame
# drawn in the menu, headless, with the start-up video skipped, over several runs (default 9). Prints each run's
# wall time and processor time (user + system, all threads, as the program reads it from the kernel when that
# frame is drawn), their medians, and a table of processor time per start-up phase from the program's "CPU:"
# lines (shown with -developer).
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

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
walls=()
cpus=()
phases="$profile/phases"
: > "$phases"
for ((i = 1; i <= runs; i++)); do
    start=$(date +%s%N)
    # The start-up video is skipped: its length is the clip's, not the program's.
    coproc GAME { exec ../bin/duskfall -nodialog -skipstartup -developer 2>&1; }
    pid=$GAME_PID
    reached=0
    total=0
    split=""
    while IFS= read -r line <&"${GAME[0]}"; do
        # "CPU: <phase> at <total> ms (<user> user, <system> system)": the phase's share is the step from the last.
        if [[ "$line" =~ ^CPU:\ (.*)\ at\ ([0-9.]+)\ ms\ \((.*)\)$ ]]; then
            echo "${BASH_REMATCH[1]}|$(awk -v a="${BASH_REMATCH[2]}" -v b="$total" 'BEGIN { printf "%.1f", a - b }')" \
                >> "$phases"
            total=${BASH_REMATCH[2]}
            split=${BASH_REMATCH[3]}
        fi
        if [[ "$line" == "Mode switch: first frame drawn in menu" ]]; then
            reached=1
            break
        fi
    done
    end=$(date +%s%N)
    kill -TERM "$pid" 2> /dev/null || true
    wait "$pid" || true
    if [ "$reached" -ne 1 ]; then
        echo "measure: run $i did not reach the menu" >&2
        exit 1
    fi
    ms=$(((end - start) / 1000000))
    walls+=("$ms")
    cpus+=("$total")
    echo "run $i: ${ms} ms wall, ${total} ms CPU (${split})"
done
echo "start-up to the first menu frame, median of $runs runs: $(printf '%s\n' "${walls[@]}" | median) ms wall," \
    "$(printf '%s\n' "${cpus[@]}" | median) ms CPU"
echo
echo "CPU per start-up phase, ms, median of $runs runs:"
awk -F'|' '!($1 in seen) { seen[$1] = 1; order[++n] = $1 } { v[$1] = v[$1] " " $2 }
    END {
        for (i = 1; i <= n; ++i) {
            c = split(v[order[i]], a, " ")
            for (j = 1; j <= c; ++j) for (k = j + 1; k <= c; ++k) if (a[k] + 0 < a[j] + 0) { t = a[j]; a[j] = a[k]; a[k] = t }
            printf "  %-28s %7.1f\n", order[i], (c % 2) ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
        }
    }' "$phases"

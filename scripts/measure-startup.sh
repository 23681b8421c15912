#!/usr/bin/env bash
# Measures the start-up of duskfall on the built sample content: from starting the process to the first frame
# drawn in the menu, headless, with the start-up video skipped. Cold and warm starts are measured apart (default 9
# runs each): the graphics driver keeps the programs it compiles in a shader cache, which this script points at a
# folder of its own, emptied before every cold run and filled by one uncounted run before the warm ones. Prints each
# run's wall time and processor time (user + system, all threads, as the program reads it from the kernel when that
# frame is drawn) and the GL programs the Direct3D stand-in linked before that frame, the medians of each kind, and
# a table of processor time per start-up phase of the warm runs from the program's "CPU:" lines (shown with
# -developer).
# Usage: measure-startup.sh [RUNS] [BUILD]: BUILD is the build folder to start (default build beside this script; an
# older tree's build too, to compare a change with what came before it).
# Build first (scripts/run.sh or cmake --build build). Not part of the tests: timing belongs here.
set -euo pipefail
runs=${1:-9}
if [ -n "${2:-}" ]; then
    build=$(realpath "$2")
else
    build=$(realpath "$(dirname "$0")/../build")
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
profile="$scratch/profile"
cache="$scratch/shader-cache"
mkdir -p "$profile" "$cache"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export DUSKFALL_PROFILE_DIR="$profile" HOME="$profile"
# Mesa finds its cache through these, not through HOME (it asks the system for the account's home folder).
export MESA_SHADER_CACHE_DIR="$cache" XDG_CACHE_HOME="$cache"
if [ -n "${DUSKFALL_DRIVER_PATH:-}" ]; then
    DUSKFALL_DRIVER_PATH=$(realpath "$DUSKFALL_DRIVER_PATH")
    export DUSKFALL_DRIVER_PATH
fi
# The render driver beside the program unless DUSKFALL_DRIVER_PATH names another (the recording driver that draws
# nothing: build/test_plugins/libsilentrecordingplugin.so).
cd "$build/content"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
phases="$scratch/phases"
: > "$phases"

# One start to the first menu frame; sets wall (ms), cpu (ms), split and programs. With "keep", its phases are kept.
start() {
    local keep=$1
    local begin total=0 reached=0 line steps=""
    split=""
    programs=0
    begin=$(date +%s%N)
    # The start-up video is skipped: its length is the clip's, not the program's.
    coproc GAME { exec "$build/bin/duskfall" -nodialog -skipstartup -developer 2>&1; }
    local pid=$GAME_PID
    while IFS= read -r line <&"${GAME[0]}"; do
        # "CPU: <phase> at <total> ms (<user> user, <system> system)". Nothing is started while the program runs:
        # a process started here would hold up the reading of the line that ends the wall time.
        if [[ "$line" =~ ^CPU:\ (.*)\ at\ ([0-9.]+)\ ms\ \((.*)\)$ ]]; then
            steps+="${BASH_REMATCH[1]}|${BASH_REMATCH[2]}"$'\n'
            total=${BASH_REMATCH[2]}
            split=${BASH_REMATCH[3]}
        fi
        # The stand-in's debug line for each program it links (developer output).
        if [[ "$line" == *"d3d8: program "*" linked"* ]]; then
            programs=$((programs + 1))
        fi
        if [[ "$line" == "Mode switch: first frame drawn in menu" ]]; then
            reached=1
            break
        fi
    done
    wall=$((($(date +%s%N) - begin) / 1000000))
    kill -TERM "$pid" 2> /dev/null || true
    wait "$pid" || true
    if [ "$reached" -ne 1 ]; then
        echo "measure: a start did not reach the menu" >&2
        exit 1
    fi
    cpu=$total
    # A phase's share is the step from the last phase's total.
    if [ "$keep" = keep ]; then
        printf '%s' "$steps" | awk -F'|' '{ printf "%s|%.1f\n", $1, $2 - last; last = $2 }' >> "$phases"
    fi
}

for kind in cold warm; do
    walls=()
    cpus=()
    counts=()
    if [ "$kind" = warm ]; then
        start drop # fills the cache
    fi
    for ((i = 1; i <= runs; i++)); do
        if [ "$kind" = cold ]; then
            rm -rf "${cache:?}"/*
            start drop
        else
            start keep
        fi
        walls+=("$wall")
        cpus+=("$cpu")
        counts+=("$programs")
        echo "$kind run $i: ${wall} ms wall, ${cpu} ms CPU (${split}), $programs GL programs linked"
    done
    echo "$kind start-up to the first menu frame, median of $runs runs: $(printf '%s\n' "${walls[@]}" | median) ms" \
        "wall, $(printf '%s\n' "${cpus[@]}" | median) ms CPU, $(printf '%s\n' "${counts[@]}" | median) GL programs" \
        "linked"
    echo
done

echo "CPU per start-up phase of the warm runs, ms, median of $runs runs:"
awk -F'|' '!($1 in seen) { seen[$1] = 1; order[++n] = $1 } { v[$1] = v[$1] " " $2 }
    END {
        for (i = 1; i <= n; ++i) {
            c = split(v[order[i]], a, " ")
            for (j = 1; j <= c; ++j) for (k = j + 1; k <= c; ++k) if (a[k] + 0 < a[j] + 0) { t = a[j]; a[j] = a[k]; a[k] = t }
            printf "  %-28s %7.1f\n", order[i], (c % 2) ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
        }
    }' "$phases"

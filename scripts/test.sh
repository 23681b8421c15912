#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and program tests of a Release build, the same suite again built
# with clang, AddressSanitizer, UndefinedBehaviorSanitizer and leak checking, then every fuzzer briefly, side by
# side. The fuzzers build in the sanitizer tree. Each suite runs its test programs whole, shuffled from a fixed seed
# (scripts/run-suite.sh). Ends with each stage's wall and CPU time, so every run shows where its time goes.
#     DF_FUZZ_SECONDS        seconds for each fuzzer; unset, the fuzz stage's DF_FUZZ_STAGE_SECONDS (120) are
#                            shared out over the targets and the cores, between 5 and 20 s a target
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# Headless: no display, no sound card.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# stage NAME COMMAND...: runs the command and keeps its wall time and the CPU time of everything it ran.
stageTable=""
stageFailed=""
# Sets cpu to the user and system seconds of this shell's finished children. `times` must run in this shell, not
# in a command substitution, whose children are its own.
childCpu() {
    times >"$timesFile"
    cpu=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%.1f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' \
        "$timesFile")
}
stage() {
    local name=$1
    shift
    local wall0=$EPOCHREALTIME cpu0
    childCpu
    cpu0=$cpu
    stageFailed=$name
    "$@"
    stageFailed=""
    childCpu
    stageTable+=$(awk -v n="$name" -v w0="$wall0" -v w1="$EPOCHREALTIME" -v c0="$cpu0" -v c1="$cpu" \
        'BEGIN { printf "%-22s %8.1f %8.1f\n", n, w1 - w0, c1 - c0 }')$'\n'
}
printStages() {
    echo "stage                  wall (s)  CPU (s)  on $jobs cores"
    printf '%s' "$stageTable"
    [ -z "$stageFailed" ] || echo "$stageFailed: failed"
}
timesFile=$(mktemp)
trap 'printStages; rm -f "$timesFile"' EXIT

stage setup bash scripts/setup.sh

stage configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDF_WERROR=ON
stage build cmake --build build -j "$jobs"
stage suite bash scripts/run-suite.sh build
releaseSummary=$(tail -n 1 build/Testing/whole/summary.txt)

# The same suite with the sanitizers, built with clang in the tree the fuzzers share.
stage "sanitizer configure" env CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDF_WERROR=ON -DDF_SANITIZE=ON -DDF_FUZZ=ON -DDF_BUILD_BENCH=OFF
stage "sanitizer build" cmake --build build-san -j "$jobs" --target all fuzzers
# Leaks inside the system's GL driver and SDL are suppressed by library (scripts/lsan-suppressions.txt); a leak
# of ours, any memory error and any undefined behaviour fail the test. The Release suite's second round of the unit
# programs already shows the state one test leaves for another; here they run once.
stage "sanitizer suite" bash -c 'source scripts/sanitizer-env.sh && DF_TEST_UNIT_ROUNDS=1 exec bash scripts/run-suite.sh build-san'
sanitizerSummary=$(tail -n 1 build-san/Testing/whole/summary.txt)

# The fuzz stage stays about as long however many targets there are: each gets its share of the stage's seconds
# on the cores there are.
targets=$(find build-san/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | wc -l)
fuzzSeconds=${DF_FUZZ_SECONDS:-$(awk -v t="${DF_FUZZ_STAGE_SECONDS:-120}" -v j="$jobs" -v n="$targets" \
    'BEGIN { s = int(t * j / (n > 0 ? n : 1)); print (s < 5 ? 5 : (s > 20 ? 20 : s)) }')}
stage fuzz bash scripts/fuzz.sh "$fuzzSeconds" build-san

echo "release $releaseSummary"
echo "sanitizer $sanitizerSummary"
read -r passed failed skipped < <(cat build/Testing/whole/summary.txt build-san/Testing/whole/summary.txt |
    awk '{ p += $2; f += $4; s += $6 } END { print p, f, s }')
trap - EXIT
printStages
rm -f "$timesFile"
echo "tests: $passed passed, $failed failed, $skipped skipped"

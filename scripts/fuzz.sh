#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each, side by side on the cores there are (DF_FUZZ_JOBS to choose), each
# seeded from fuzz/seeds/<name>/ and <build>/fuzz/seeds/<name>/ and keeping its corpus in <build>/corpus/<name>/.
#     scripts/fuzz.sh SECONDS [BUILD]       BUILD: a tree configured with -DDF_FUZZ=ON (default build-san)
# Builds the fuzzers first. Ends non-zero when any target finds a crash, a leak or undefined behaviour; the
# reproducer is left in <build>/fuzz-findings/ and the target's log in <build>/fuzz-logs/.
# The mutations follow a fixed seed (DF_FUZZ_SEED, default 1), so a run that passed here passes again on a slower
# machine, which walks a shorter stretch of the same sequence; DF_FUZZ_SEED=0 draws a new seed for a campaign.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS [BUILD]}
build=${2:-build-san}
jobs=${DF_FUZZ_JOBS:-$(nproc)}
seed=${DF_FUZZ_SEED:-1}

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DDF_FUZZ=ON -DDF_SANITIZE=ON -DDF_BUILD_BENCH=OFF
fi
cmake --build "$build" -j "$(nproc)" --target fuzzers

source scripts/sanitizer-env.sh
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
mkdir -p "$build/fuzz-logs" "$build/fuzz-findings"

run_one() {
    local fuzzer=$1 seconds=$2 build=$3 seed=$4
    local name=${fuzzer##*/fuzz_}
    local corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    local seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
    [ -d "$build/fuzz/seeds/$name" ] && seeds+=("$build/fuzz/seeds/$name")
    local log="$build/fuzz-logs/$name.log"
    if "$fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 -seed="$seed" \
        -artifact_prefix="$build/fuzz-findings/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        local runs cov
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || echo "?")
        echo "fuzz: $name ok, $runs runs, coverage $cov"
    else
        echo "fuzz: $name FAILED (log $log)"
        tail -n 40 "$log"
        return 1
    fi
}
export -f run_one

targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
[ -n "$targets" ] || { echo "fuzz: no fuzz targets in $build/fuzz"; exit 1; }
echo "fuzz: $(echo "$targets" | wc -l) targets, ${seconds}s each, $jobs at a time"
echo "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" "$seed"

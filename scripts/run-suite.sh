#!/usr/bin/env bash
# Runs a build tree's CTest suite with one process per test program instead of one per test: each GoogleTest
# program whole, its tests shuffled from a fixed seed, the programs side by side on the cores there are. A program
# of unit tests (label "unit") runs its tests twice over in the one process, shuffled anew the second time, so that
# state one test leaves behind for another cannot hide; the program tests, which start the game, run once.
# Every CTest test that no whole run reported then runs through CTest in a process of its own: the tests that are
# not GoogleTest programs, and every test of a program that failed, crashed or hung, so the report names the test
# at fault. A program that failed whole fails the suite even when its tests pass one by one: its tests depend on
# their order or on each other, and the report gives the command that repeats its order.
#     scripts/run-suite.sh BUILD
# Source scripts/sanitizer-env.sh first for a sanitizer tree.
# Prints every CTest test by its CTest name and ends with "suite: N passed, N failed, N skipped" (also kept in
# BUILD/Testing/whole/summary.txt, beside the whole runs' logs and results).
#     DF_TEST_JOBS     programs at a time (one more than the cores there are)
#     DF_TEST_SEED     the shuffle's seed (2); the same seed gives the same order on every machine
#     DF_TEST_UNIT_ROUNDS  the rounds of a program of unit tests in its one process (2)
#     DF_TEST_TIMEOUT  seconds one whole program, or one test through CTest, may take (1200)
#     DF_TEST_PER_PROCESS  programs (names, space-separated) to run one process a test
set -euo pipefail

build=${1:?usage: scripts/run-suite.sh BUILD}
# One program more than there are cores: a program test waits on the game it started (between frames, on its
# output), and a core would stand idle in those waits.
jobs=${DF_TEST_JOBS:-$(($(nproc) + 1))}
seed=${DF_TEST_SEED:-2}
rounds=${DF_TEST_UNIT_ROUNDS:-2}
limit=${DF_TEST_TIMEOUT:-1200}
out=$(cd "$build" && pwd)/Testing/whole
rm -rf "$out"
mkdir -p "$out"

# Every CTest test: its number and name and, for a test that runs one GoogleTest test by filter, its program and
# folder. A test with its own environment keeps its own process.
ctest --test-dir "$build" -N -V >"$out/ctest-list.txt"
awk '
    /^[0-9]+: Test command: / {
        command = $0
        sub(/^[0-9]+: Test command: /, "", command)
        program = ""
        if (match(command, / "--gtest_filter=[^"]*" "--gtest_also_run_disabled_tests"$/))
            program = substr(command, 1, RSTART - 1)
        next
    }
    /^[0-9]+: Working Directory: / { folder = $0; sub(/^[0-9]+: Working Directory: /, "", folder); next }
    /^[0-9]+: Environment variables:/ { program = ""; next }
    /^Labels: / { label = $2; next }
    /^ *Test +#[0-9]+: / {
        number = $2
        sub(/^#/, "", number)
        sub(/:$/, "", number)
        name = $0
        sub(/^ *Test +#[0-9]+: /, "", name)
        print number "\t" name "\t" program "\t" folder "\t" label
        program = ""
        folder = ""
        label = ""
    }
' "$out/ctest-list.txt" >"$out/tests.tsv"

# The programs, in the order CTest lists them, each with its number of tests.
awk -F'\t' '$3 != "" { key = $3 "\t" $4; if (!(key in count)) order[++n] = key; count[key]++ }
    END { for (i = 1; i <= n; i++) print i "\t" count[order[i]] "\t" order[i] }' "$out/tests.tsv" >"$out/programs.tsv"

# Programs whose tests still depend on their order run as CTest runs them, one process a test, until they pass
# shuffled. None today: a program goes here only for the while its order fault is being mended.
perTest=" ${DF_TEST_PER_PROCESS-} "

# A program of ten tests or more runs in four shards (GoogleTest's own sharding, each shard shuffled), so that the
# longest program does not hold the end of the run on one core while the others idle: a program test's tests take
# seconds each, so one of a dozen tests outlasts the rest of a suite. The number is fixed, not the cores', so that a
# seed gives every machine the same orders.
# A run's weight orders the runs: its tests, where a test of a program labelled other than "unit" (the program tests,
# which start the game) counts as a hundred, as it takes seconds where a unit test takes milliseconds; a unit
# program's tests count twice, as they run twice.
awk -F'\t' -v perTest="$perTest" -v rounds="$rounds" 'FILENAME == ARGV[1] { if ($3 != "" && $5 != "unit") long[$3 "\t" $4] = 1; next }
    { program = $3; sub(/.*\//, "", program) }
    index(perTest, " " program " ") { next }
    { shards = $2 >= 10 ? 4 : 1
    repeat = ($3 "\t" $4) in long ? 1 : rounds
    weight = int($2 / shards) * (($3 "\t" $4) in long ? 100 : repeat)
    for (shard = 0; shard < shards; shard++)
        print $1 "\t" shard "\t" shards "\t" weight "\t" repeat "\t" $3 "\t" $4 }' \
    "$out/tests.tsv" "$out/programs.tsv" >"$out/runs.tsv"

run_whole() {
    local index=$1 shard=$2 shards=$3 repeat=$4 program=$5 folder=$6
    local status=0 start=$EPOCHREALTIME
    # With a repeat the results file holds the last round; a failure in any round fails the program whole.
    echo "$repeat" >"$out/$index.repeat"
    (cd "$folder" && GTEST_SHARD_INDEX=$shard GTEST_TOTAL_SHARDS=$shards exec timeout -k 10 "$limit" "$program" \
        --gtest_shuffle --gtest_random_seed="$seed" --gtest_repeat="$repeat" \
        --gtest_output="xml:$out/$index.$shard.xml") >"$out/$index.$shard.log" 2>&1 || status=$?
    echo "$status $(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", e - s }')" \
        >"$out/$index.$shard.status"
}

# The heaviest runs start first, so that a long one does not start last on a free core.
running=0
while IFS=$'\t' read -r index shard shards _ repeat program folder; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_whole "$index" "$shard" "$shards" "$repeat" "$program" "$folder" &
    running=$((running + 1))
done < <(sort -t$'\t' -k4,4nr "$out/runs.tsv")
wait

# What each clean whole run reported, as "program<TAB>name<TAB>verdict" with the CTest name (suite.test); a
# program that did not end cleanly reports nothing here, so all its tests go to CTest below.
: >"$out/results.tsv"
failedPrograms=0
while IFS=$'\t' read -r index count program folder; do
    # The program is clean when every shard ended with status 0 and wrote its results; its time is the longest
    # shard's.
    name=${program##*/}
    if [[ "$perTest" == *" $name "* ]]; then
        echo "suite: $name: $count tests one process each, below (its tests still depend on their order)"
        continue
    fi
    status=0
    seconds=0
    xmls=()
    for file in "$out/$index".*.status; do
        read -r shardStatus shardSeconds <"$file"
        [ "$shardStatus" -eq 0 ] || status="exit status $shardStatus"
        seconds=$(awk -v a="$seconds" -v b="$shardSeconds" 'BEGIN { print (b > a ? b : a) }')
        xml=${file%.status}.xml
        [ -f "$xml" ] || [ "$status" != 0 ] || status="no results written"
        xmls+=("$xml")
    done
    repeat=$(cat "$out/$index.repeat")
    if [ "$status" = 0 ]; then
        shards=${#xmls[@]}
        echo "suite: ${program##*/}: $count tests whole, shuffled (seed $seed)$([ "$repeat" -gt 1 ] &&
            echo ", $repeat rounds")$([ "$shards" -gt 1 ] && echo ", $shards shards"), ${seconds} s"
        awk -v program="$program" '
            function attribute(key,    text) {
                if (!match($0, " " key "=\"[^\"]*\"")) return ""
                text = substr($0, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
                return text
            }
            function emit() {
                if (name == "") return
                verdict = failed ? "Failed" : (result == "skipped" ? "Skipped" : "Passed")
                if (status == "run" && result != "suppressed") print program "\t" suite "." name "\t" verdict
                name = ""
            }
            /<testcase / {
                emit()
                name = attribute("name"); suite = attribute("classname")
                status = attribute("status"); result = attribute("result"); failed = 0
                if ($0 ~ /\/>[ \t\r]*$/) emit()
                next
            }
            /<failure/ { failed = 1 }
            /<\/testcase>/ { emit() }
        ' "${xmls[@]}" >>"$out/results.tsv"
    else
        failedPrograms=$((failedPrograms + 1))
        echo "suite: ${program##*/} FAILED whole ($status after ${seconds} s); its tests run again" \
            "one process each below. Each shard's order again:"
        for file in "$out/$index".*.status; do
            shard=${file%.status}
            shard=${shard##*.}
            echo "    (cd $folder && GTEST_SHARD_INDEX=$shard GTEST_TOTAL_SHARDS=${#xmls[@]} $program" \
                "--gtest_shuffle --gtest_random_seed=$seed --gtest_repeat=$repeat)"
        done
        echo "  The end of its logs ($out/$index.*.log):"
        tail -n 60 "$out/$index".*.log | sed 's/^/    /'
    fi
done <"$out/programs.tsv"

# Each CTest test with the verdict of its whole run; the rest (numbers only) go to CTest.
# CTest names a parameterized test with its value after "  # GetParam() = ", which the results do not carry.
# (The first file is told by its name: it is empty when no program ended cleanly.)
awk -F'\t' 'FILENAME == ARGV[1] { verdict[$1, $2] = $3; next }
    { key = $2; sub(/  # .*$/, "", key) }
    (($3, key) in verdict) { print "    " verdict[$3, key] "  " $2; next }
    { print $1 >"/dev/stderr" }' "$out/results.tsv" "$out/tests.tsv" 2>"$out/rest.txt" | tee "$out/report.txt"
passed=$(grep -c '^    Passed' "$out/report.txt" || true)
failed=$(grep -c '^    Failed' "$out/report.txt" || true)
skipped=$(grep -c '^    Skipped' "$out/report.txt" || true)

if [ -s "$out/rest.txt" ]; then
    numbers=$(paste -sd, "$out/rest.txt")
    echo "suite: $(wc -l <"$out/rest.txt") tests through CTest, one process each"
    ctest --test-dir "$build" -I "0,0,0,$numbers" --output-on-failure -j "$jobs" --timeout "$limit" \
        --output-junit "$out/rest.xml" || true
    # CTest's own report of those: "run" passed; "disabled" was skipped on purpose, and so was a "notrun" test
    # that skipped itself (a GoogleTest skip, or a skip return code); any other "notrun" (a program that was not
    # built, a fixture that failed) and anything else failed.
    read -r restPassed restFailed restSkipped < <(awk '
        function verdict() {
            if (s == "") return
            if (s == "run") p++
            else if (s == "disabled" || (s == "notrun" && skipped ~ /^SKIP_(RETURN_CODE=|REGULAR_EXPRESSION)/)) k++
            else f++
            s = ""
        }
        /<testcase / {
            verdict()
            s = "?"
            skipped = ""
            if (match($0, / status="[^"]*"/)) s = substr($0, RSTART + 9, RLENGTH - 10)
        }
        /<skipped / { if (match($0, / message="[^"]*"/)) skipped = substr($0, RSTART + 10, RLENGTH - 11) }
        /<\/testcase>/ { verdict() }
        END { verdict(); print p + 0, f + 0, k + 0 }' "$out/rest.xml" 2>/dev/null ||
        echo "0 $(wc -l <"$out/rest.txt") 0")
    passed=$((passed + restPassed))
    failed=$((failed + restFailed))
    skipped=$((skipped + restSkipped))
fi

if [ "$failedPrograms" -gt 0 ]; then
    echo "suite: $failedPrograms programs failed whole (see above)"
fi
echo "suite: $passed passed, $((failed + failedPrograms)) failed, $skipped skipped" | tee "$out/summary.txt"
[ "$failed" -eq 0 ] && [ "$failedPrograms" -eq 0 ]

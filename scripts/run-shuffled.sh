#!/usr/bin/env bash
# Runs every GoogleTest program of a build once, whole in one process, with its cases shuffled by a
# fixed seed: state one case leaves behind for the next shows up here, where CTest's one process per
# case hides it. The programs run in parallel, JOBS at a time; any failure fails the run.
#
#   scripts/run-shuffled.sh BUILD_DIR [JOBS] [CTEST SELECTION...]   (e.g. -L race)
# BREVANOX_SHUFFLE_SEED sets the seed (default 48); it is printed, so a failing order can be re-run.
# BREVANOX_SHUFFLE_SEEDS runs each program once per seed of that list instead (tools/sweep-seeds.sh),
# and BREVANOX_SHUFFLE_PROGRAM keeps only the programs of that file name.
# BREVANOX_SHUFFLE_AFTER_CTEST=1 (./test.sh, right after CTest ran the same selection) skips the
# programs of a single case: CTest already ran each of them whole in one process, and one case has
# no other order.
set -euo pipefail
build=${1:?usage: run-shuffled.sh BUILD_DIR [JOBS] [CTEST SELECTION...]}
jobs=${2:-6}
shift $(($# >= 2 ? 2 : 1))
seeds=${BREVANOX_SHUFFLE_SEEDS:-${BREVANOX_SHUFFLE_SEED:-48}}

# As under CTest, the cases copy the sample disc the build wrote (tools/makedisc).
if [ -d "$build/sample-disc/cd" ]; then
    export BREVANOX_SAMPLE_DISC
    BREVANOX_SAMPLE_DISC=$(cd "$build/sample-disc" && pwd)
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The programs CTest knows (each discovered case runs its program with a --gtest_filter), with the
# folder CTest runs them in, a line per case.
ctest --test-dir "$build" --show-only=json-v1 "$@" |
    jq -r '.tests[] | select(any((.command // [])[]; startswith("--gtest_filter="))) |
           [.name, ((.properties // []) | map(select(.name == "TIMEOUT")) | (.[0].value // 0)),
            .command[0], ((.properties // []) | map(select(.name == "WORKING_DIRECTORY")) |
                          (.[0].value // "."))] | @tsv' >"$logs/cases"

# The longest programs start first, so that none of them is left to run alone at the end: a
# program's length is the sum of its cases' times in the last CTest run's cost data; without it,
# the time its cases may take (whole races have longer time-outs) and then its count of cases.
costs="$build/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] || costs=/dev/null
awk -F '\t' 'FILENAME == ARGV[1] { if ($0 == "---") done = 1;
                                     if (!done && split($0, w, " ") == 3) cost[w[1]] = w[3]; next }
              { key = $3 "\t" $4; n[key]++; t[key] += ($1 in cost) ? cost[$1] : 0
                if ($2 > limit[key]) limit[key] = $2 }
              END { for (k in n) printf "%.3f\t%d\t%d\t%s\n", t[k], limit[k], n[k], k }' "$costs" "$logs/cases" |
    sort -t "$(printf '\t')" -k1,1gr -k2,2nr -k3,3nr -k4,4 | cut -f 3- |
    awk -F '\t' -v only="${BREVANOX_SHUFFLE_PROGRAM:-}" 'only == "" || ((n = split($2, p, "/")) && p[n] == only)' \
        >"$logs/programs"

count=$(wc -l <"$logs/programs")
if [ "$count" = 0 ] && [ -n "${BREVANOX_SHUFFLE_PROGRAM:-}" ]; then
    echo "No test program $BREVANOX_SHUFFLE_PROGRAM in this selection"
    exit 1
fi
echo "Shuffled whole-program runs: $count programs, --gtest_random_seed=${seeds// /,}, $jobs at a time"

# A program's seeds run one after another: two runs of one program at once would share the files
# its cases name.
run_one() {
    local cases=$1 program=$2 folder=$3 logs=$4 several=$5 seeds=${*:6}
    local name seed log
    name=$(basename "$program")
    if [ "${BREVANOX_SHUFFLE_AFTER_CTEST:-0}" = 1 ] && [ "$cases" = 1 ] &&
        [ "$("$program" --gtest_list_tests 2>/dev/null | grep -c '^  ')" = 1 ]; then
        echo "skip  $name (one case, run whole by CTest)"
        return
    fi
    for seed in $seeds; do
        log="$logs/$name.$seed"
        if (cd "$folder" && "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) \
            >"$log.log" 2>&1; then
            echo "ok    $name${several:+ --gtest_random_seed=$seed}"
        else
            echo "FAIL  $name${several:+ --gtest_random_seed=$seed}"
            touch "$log.failed"
        fi
    done
}
export -f run_one

several=""
[ "$(wc -w <<<"$seeds")" = 1 ] || several=1
start=$SECONDS
tr '\t' '\n' <"$logs/programs" |
    xargs -d '\n' -n 3 -P "$jobs" bash -c 'run_one "$0" "$1" "$2" '"$logs '$several' $seeds"

failed=0
for marker in "$logs"/*.failed; do
    [ -e "$marker" ] || continue
    log=${marker%.failed}.log
    run=$(basename "${log%.log}")
    failed=1
    echo "---- ${run%.*} (--gtest_shuffle --gtest_random_seed=${run##*.})"
    tail -n 60 "$log"
done
echo "Shuffled runs took $((SECONDS - start)) s"
exit $failed

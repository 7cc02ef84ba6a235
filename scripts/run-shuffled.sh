#!/usr/bin/env bash
# Runs every GoogleTest program of a build once, whole in one process, with its cases shuffled by a
# fixed seed: state one case leaves behind for the next shows up here, where CTest's one process per
# case hides it. The programs run in parallel, JOBS at a time; any failure fails the run.
#
#   scripts/run-shuffled.sh BUILD_DIR [JOBS] [CTEST SELECTION...]   (e.g. -L race)
# BREVANOX_SHUFFLE_SEED sets the seed (default 48); it is printed, so a failing order can be re-run.
# BREVANOX_SHUFFLE_AFTER_CTEST=1 (./test.sh, right after CTest ran the same selection) skips the
# programs of a single case: CTest already ran each of them whole in one process, and one case has
# no other order.
set -euo pipefail
build=${1:?usage: run-shuffled.sh BUILD_DIR [JOBS] [CTEST SELECTION...]}
jobs=${2:-6}
shift $(($# >= 2 ? 2 : 1))
seed=${BREVANOX_SHUFFLE_SEED:-48}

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
    jq -r '.tests[] | select(any(.command[]; startswith("--gtest_filter="))) |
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
    sort -t "$(printf '\t')" -k1,1gr -k2,2nr -k3,3nr -k4,4 | cut -f 3- >"$logs/programs"

count=$(wc -l <"$logs/programs")
echo "Shuffled whole-program runs: $count programs, --gtest_random_seed=$seed, $jobs at a time"

run_one() {
    local cases=$1 program=$2 folder=$3 seed=$4 logs=$5
    local name
    name=$(basename "$program")
    if [ "${BREVANOX_SHUFFLE_AFTER_CTEST:-0}" = 1 ] && [ "$cases" = 1 ] &&
        [ "$("$program" --gtest_list_tests 2>/dev/null | grep -c '^  ')" = 1 ]; then
        echo "skip  $name (one case, run whole by CTest)"
        return
    fi
    if (cd "$folder" && "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) \
        >"$logs/$name.log" 2>&1; then
        echo "ok    $name"
    else
        echo "FAIL  $name"
        touch "$logs/$name.failed"
    fi
}
export -f run_one

start=$SECONDS
tr '\t' '\n' <"$logs/programs" | xargs -d '\n' -n 3 -P "$jobs" bash -c 'run_one "$0" "$1" "$2" '"$seed"' '"$logs"

failed=0
for marker in "$logs"/*.failed; do
    [ -e "$marker" ] || continue
    log=${marker%.failed}.log
    name=$(basename "${log%.log}")
    failed=1
    echo "---- $name (--gtest_shuffle --gtest_random_seed=$seed)"
    tail -n 60 "$log"
done
echo "Shuffled runs took $((SECONDS - start)) s"
exit $failed

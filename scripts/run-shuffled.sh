#!/usr/bin/env bash
# Runs every GoogleTest program of a build once, whole in one process, with its cases shuffled by a
# fixed seed: state one case leaves behind for the next shows up here, where CTest's one process per
# case hides it. The programs run in parallel, JOBS at a time; any failure fails the run.
#
#   scripts/run-shuffled.sh BUILD_DIR [JOBS] [CTEST SELECTION...]   (e.g. -L race)
# BREVANOX_SHUFFLE_SEED sets the seed (default 48); it is printed, so a failing order can be re-run.
set -euo pipefail
build=${1:?usage: run-shuffled.sh BUILD_DIR [JOBS] [CTEST SELECTION...]}
jobs=${2:-6}
shift $(($# >= 2 ? 2 : 1))
seed=${BREVANOX_SHUFFLE_SEED:-48}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The programs CTest knows (each discovered case runs its program with a --gtest_filter), with the
# folder CTest runs them in.
ctest --test-dir "$build" --show-only=json-v1 "$@" |
    jq -r '.tests[] | select(any(.command[]; startswith("--gtest_filter="))) |
           [.command[0], ((.properties // []) | map(select(.name == "WORKING_DIRECTORY")) |
                          (.[0].value // "."))] | @tsv' |
    sort -u >"$logs/programs"

count=$(wc -l <"$logs/programs")
echo "Shuffled whole-program runs: $count programs, --gtest_random_seed=$seed, $jobs at a time"

run_one() {
    local program=$1 folder=$2 seed=$3 logs=$4
    local name
    name=$(basename "$program")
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
tr '\t' '\n' <"$logs/programs" | xargs -d '\n' -n 2 -P "$jobs" bash -c 'run_one "$0" "$1" '"$seed"' '"$logs"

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

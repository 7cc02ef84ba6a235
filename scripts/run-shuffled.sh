#!/usr/bin/env bash
# Runs every GoogleTest program of a build once, whole in one process, with its cases shuffled by a
# fixed seed: state one case leaves behind for the next shows up here, where CTest's one process per
# case hides it. The programs run in parallel, JOBS at a time; any failure fails the run.
#
#   scripts/run-shuffled.sh BUILD_DIR [JOBS] [CTEST SELECTION...]   (e.g. -L race)
# BREVANOX_SHUFFLE_SEED sets the seed (default 48); it is printed, so a failing order can be re-run.
# BREVANOX_SHUFFLE_SEEDS runs each program once per seed of that list instead (tools/sweep-seeds.sh),
# and BREVANOX_SHUFFLE_PROGRAM keeps only the programs of that file name.
# BREVANOX_SHUFFLE_AFTER_CTEST=1 (./test.sh, where CTest runs the same selection) skips the
# programs of a single case: CTest runs each of them whole in one process, and one case has no other
# order.
# BREVANOX_SHUFFLE_VIEW=DIR runs the programs in a private copy-on-write view of BUILD_DIR whose
# writes land in DIR (emptied first), so that they share no file with CTest's runs of the same cases
# going on meanwhile (./test.sh). It takes root: a mount namespace of its own and overlayfs.
# BREVANOX_SHUFFLE_WIDEN=N:FILE raises the programs run at a time to N once FILE exists.
set -euo pipefail
build=${1:?usage: run-shuffled.sh BUILD_DIR [JOBS] [CTEST SELECTION...]}
jobs=${2:-6}

view=${BREVANOX_SHUFFLE_VIEW:-}
if [ -n "$view" ] && [ "${BREVANOX_SHUFFLE_IN_VIEW:-}" != 1 ]; then
    build_abs=$(cd "$build" && pwd)
    rm -rf "$view"
    mkdir -p "$view/upper" "$view/work"
    view=$(cd "$view" && pwd)
    export BREVANOX_SHUFFLE_IN_VIEW=1
    # The folders the cases make and empty again are the view's alone: an overlay's folder changing
    # below it as CTest's cases write may not be emptied.
    # The programs' lengths this pass measures are written in the view: kept in the build folder.
    status=0
    unshare --mount --propagation private bash -c '
        set -e
        mount -t overlay overlay -o "lowerdir=$1,upperdir=$2/upper,workdir=$2/work" "$1"
        for folder in e2e shots state; do
            mkdir -p "$2/own/$folder" "$1/$folder"
            mount --bind "$2/own/$folder" "$1/$folder"
        done
        shift 2
        exec "$@"' view "$build_abs" "$view" "$0" "$@" || status=$?
    measured=Testing/Temporary/ShuffledCostData.txt
    if [ -f "$view/upper/$measured" ]; then
        mkdir -p "$build_abs/$(dirname "$measured")"
        cp "$view/upper/$measured" "$build_abs/$measured"
    fi
    exit "$status"
fi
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
# program's length is how long its last whole run here took (ShuffledCostData.txt, written below);
# else the sum of its cases' times in the last CTest run's cost data, which misjudges a program
# whose whole run differs from its cases one by one (the corrupt-disc copies run six at a time);
# without either (a fresh build), the rough length below of the longest ones (seconds, on a quiet
# machine), then the time its cases may take (whole races have longer time-outs) and then its
# count of cases.
longest="test_game_e2e_corruptdisc=300 test_game_race_session_flow=200 test_game_e2e_racerun=140
         test_game_race_session_frames=120 test_game_e2e_linkup=100 test_game_e2e_linkhostile=100
         test_game_race_session_link=85 test_game_e2e_frontend=80 test_game_e2e_window=60 test_game_app=60
         test_game_frontend=60 test_game_presentation_dialogs=50 test_game_race_track=40"
costs="$build/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] || costs=/dev/null
measured="$build/Testing/Temporary/ShuffledCostData.txt"
[ -f "$measured" ] || measured=/dev/null
awk -F '\t' -v longest="$longest" \
    'BEGIN { split(longest, l, /[ \n]+/); for (i in l) if (split(l[i], kv, "=") == 2) rough[kv[1]] = kv[2] }
     FILENAME == ARGV[1] { if (split($0, w, " ") == 2) whole[w[1]] = w[2]; next }
     FILENAME == ARGV[2] { if ($0 == "---") done = 1
                           # NAME RUNS COST; the names of parameterised cases have spaces in them
                           if (!done && (f = split($0, w, " ")) >= 3) {
                               id = $0; sub(/ +[^ ]+ +[^ ]+$/, "", id); cost[id] = w[f] }
                           next }
     { key = $3 "\t" $4; n[key]++; t[key] += ($1 in cost) ? cost[$1] : 0
       if ($2 > limit[key]) limit[key] = $2
       name[key] = $3; sub(/.*\//, "", name[key]) }
     END { for (k in n) printf "%.3f\t%d\t%d\t%s\n",
                           (name[k] in whole ? whole[name[k]] : t[k] > 0 ? t[k] : rough[name[k]] + 0),
                           limit[k], n[k], k }' \
    "$measured" "$costs" "$logs/cases" |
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
        start=$SECONDS
        if (cd "$folder" && "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) \
            >"$log.log" 2>&1; then
            echo "ok    $name${several:+ --gtest_random_seed=$seed} ($((SECONDS - start)) s)"
        else
            echo "FAIL  $name${several:+ --gtest_random_seed=$seed} ($((SECONDS - start)) s)"
            touch "$log.failed"
        fi
        [ -n "$several" ] || echo "$name $((SECONDS - start))" >"$log.took"
    done
}
export -f run_one

several=""
[ "$(wc -w <<<"$seeds")" = 1 ] || several=1
start=$SECONDS
tr '\t' '\n' <"$logs/programs" |
    xargs -d '\n' -n 3 -P "$jobs" bash -c 'run_one "$0" "$1" "$2" '"$logs '$several' $seeds" &
runner=$!
# xargs runs one more at a time for each SIGUSR1 (spaced: signals sent together may arrive as one).
if [ -n "${BREVANOX_SHUFFLE_WIDEN:-}" ]; then
    (
        wide=${BREVANOX_SHUFFLE_WIDEN%%:*} flag=${BREVANOX_SHUFFLE_WIDEN#*:}
        while kill -0 "$runner" 2>/dev/null && [ ! -e "$flag" ]; do sleep 1; done
        for ((n = jobs; n < wide; n++)); do kill -USR1 "$runner" 2>/dev/null && sleep 0.2 || break; done
    ) &
fi
wait "$runner"

# Each program's length as measured now, beside those of programs this selection left out.
if [ -z "$several" ]; then
    measured="$build/Testing/Temporary/ShuffledCostData.txt"
    mkdir -p "$(dirname "$measured")"
    { cat "$logs"/*.took "$measured" 2>/dev/null || true; } |
        awk 'NF == 2 && !seen[$1]++' | sort >"$measured.new" && mv "$measured.new" "$measured"
fi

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

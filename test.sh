#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

build=build/asan
jobs="${BREVANOX_JOBS:-$(nproc)}"  # a shared machine may ask for fewer
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_SANITIZE=ON -DBREVANOX_WERROR=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build "$build" -j "$jobs"

# Tests never touch the user's own state or open a window.
export XDG_STATE_HOME="$PWD/$build/state"
export PLATFORM_VIDEO=null PLATFORM_AUDIO=null
# The cases already run side by side on every core: the rasteriser's own threads would only add work
# (a race at 320x240 costs 40 % more processor time on eight). Its threaded drawing has cases of its own.
export PLATFORM_THREADS="${PLATFORM_THREADS:-1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$XDG_STATE_HOME"
# Both passes run whatever the other found; the run fails at the end if either failed.
ctest_log="$build/Testing/ctest.log"
shuffle_log="$build/Testing/shuffled.log"
mkdir -p "$(dirname "$ctest_log")"
ctest_status=0 shuffle_status=0
# Each test program once more, whole in one process with its cases shuffled (the seed is printed);
# a program of one case CTest runs so anyway. As root the programs run beside CTest, in a view of the
# build folder of their own (run-shuffled.sh), on a share of the jobs, and on all of them once
# CTest is done: each pass has long cases that would otherwise end it on few processes.
# The view needs an overlay mount in a namespace of its own on the build's file system (an overlay
# root, as in many containers, takes no overlay above it): tried once on a scratch folder.
overlay_view_works() {
    [ "$(id -u)" = 0 ] && grep -qw overlay /proc/filesystems || return 1
    local probe status=0
    probe=$(mktemp -d "$build/.view-probe.XXXXXX") || return 1
    mkdir -p "$probe/lower" "$probe/upper" "$probe/work"
    unshare --mount --propagation private sh -c \
        'mount -t overlay overlay -o "lowerdir=$1/lower,upperdir=$1/upper,workdir=$1/work" "$1/lower"' \
        probe "$probe" 2>/dev/null || status=1
    rm -rf "$probe"
    return "$status"
}
# The share is sized so that both passes end together: the programs' shuffled lengths against the
# CTest cases' times, as the last whole runs recorded them (a quarter of the jobs without them, or
# for a selection of cases, which the records do not cover). CTest's jobs get the rest.
share=$((jobs / 4))
costs="$build/Testing/Temporary/CTestCostData.txt" measured="$build/Testing/Temporary/ShuffledCostData.txt"
if [ "$share" -ge 1 ] && [ "$#" = 0 ] && [ -s "$costs" ] && [ -s "$measured" ]; then
    share=$(awk -v jobs="$jobs" '
        FILENAME == ARGV[1] { if ($0 == "---") done = 1; if (!done && NF >= 3) c += $NF; next }
        NF == 2 { s += $2 }
        END { n = (c + s > 0) ? int(jobs * s / (c + s) + 0.5) : int(jobs / 4)
              print (n < 1) ? 1 : (n > jobs - 1) ? jobs - 1 : n }' "$costs" "$measured")
fi
if [ "$share" -ge 1 ] && overlay_view_works; then
    flags=$(mktemp -d)
    trap 'rm -rf "$flags"' EXIT
    BREVANOX_SHUFFLE_AFTER_CTEST=1 BREVANOX_SHUFFLE_VIEW="$build-shuffled" \
        BREVANOX_SHUFFLE_WIDEN="$jobs:$flags/ctest-done" \
        scripts/run-shuffled.sh "$build" "$share" "$@" >"$shuffle_log" 2>&1 &
    shuffled=$!
    ctest --test-dir "$build" --output-on-failure -j "$((jobs - share))" "$@" 2>&1 | tee "$ctest_log" ||
        ctest_status=$?
    touch "$flags/ctest-done"
    wait "$shuffled" || shuffle_status=$?
    cat "$shuffle_log"
else
    ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$ctest_log" || ctest_status=$?
    BREVANOX_SHUFFLE_AFTER_CTEST=1 scripts/run-shuffled.sh "$build" "$jobs" "$@" 2>&1 | tee "$shuffle_log" ||
        shuffle_status=$?
fi

echo
echo "==== CTest: $([ "$ctest_status" = 0 ] && echo passed || echo "FAILED ($ctest_status)")"
sed -n -e '/tests passed, .* tests failed out of/p' -e '/^Total Test time/p' \
       -e '/^The following tests FAILED:/,/^Errors while running CTest/p' "$ctest_log"
echo "==== Shuffled whole-program runs: $([ "$shuffle_status" = 0 ] && echo passed || echo "FAILED ($shuffle_status)")"
grep -E '^(FAIL  |Shuffled)' "$shuffle_log" || true
[ "$ctest_status" = 0 ] && [ "$shuffle_status" = 0 ]

#!/usr/bin/env bash
# Runs every test program of a build (or one) whole in one process, shuffled, once per seed of a
# sweep: an order that only some seeds give (a case leaning on what another left behind) shows up
# here, while CI and ./test.sh keep their one fixed seed. Programs are found as scripts/run-shuffled.sh
# finds them (the CTest selection after the options narrows them); seeds that fail are printed.
#
#   tools/sweep-seeds.sh [-n SEEDS] [-f FIRST] [-p PROGRAM] [-b BUILD_DIR] [-j JOBS] [CTEST SELECTION...]
#   e.g. tools/sweep-seeds.sh -n 10 -LE e2e      ten seeds (1 to 10) of every program but the end-to-end ones
#        tools/sweep-seeds.sh -n 50 -p test_game_race_car
set -euo pipefail
cd "$(dirname "$0")/.."

count=10 first=1 program="" build=build/asan jobs=${BREVANOX_JOBS:-8}
# Its own options first; the rest goes to CTest as the selection.
while [ $# -ge 2 ]; do
    case $1 in
    -n) count=$2 ;;
    -f) first=$2 ;;
    -p) program=$2 ;;
    -b) build=$2 ;;
    -j) jobs=$2 ;;
    *) break ;;
    esac
    shift 2
done
[ -d "$build" ] || { echo "no build in $build (./test.sh or cmake first)" >&2; exit 2; }

# As under ./test.sh: no user state touched, no window opened.
export XDG_STATE_HOME="$PWD/$build/state"
export PLATFORM_VIDEO=null PLATFORM_AUDIO=null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$XDG_STATE_HOME"

BREVANOX_SHUFFLE_SEEDS=$(seq -s ' ' "$first" $((first + count - 1))) BREVANOX_SHUFFLE_PROGRAM=$program \
    exec scripts/run-shuffled.sh "$build" "$jobs" "$@"

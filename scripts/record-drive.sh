#!/usr/bin/env bash
# Records the single race's drive again (tests/game/e2e/data/singlerace-drive.txt): the single-race
# test runs with the game replaced by tools/driverecord, which plays the same frames, steers the
# player's car round the oval as it goes and writes the keys it pressed; then the test runs as it
# stands. Where it then fails only on the pinned pages' checksums, look at build/.../shots/singlerace-*.png
# and pin the checksums it prints.
#
#   scripts/record-drive.sh [BUILD_DIR]   (default build/asan, configured as test.sh configures it)
#
# The drive replays alike on every build (sanitizer, Release, the RelWithDebInfo one ./run.sh makes),
# but only in the test's set-up: the virtual clock moves a step at every reading, so anything that
# reads it more often moves where each key press falls. ./run.sh's CD audio (PLATFORM_CDAUDIO) reads it
# every frame, and the car then leaves the road; an installation that kept a BREVANOX.CFG starts the
# menus elsewhere. To replay it by hand: a fresh disc and state folder, no CD audio, and the test's
# input script (the menus' presses, then the drive), which its run leaves in its folder:
#
#   d=$(mktemp -d) && build/bin/makedisc "$d/disc"
#   env -u PLATFORM_CDAUDIO XDG_STATE_HOME="$d/state" PLATFORM_VIDEO=null PLATFORM_AUDIO=null \
#       PLATFORM_CLOCK=virtual PLATFORM_SECONDS=150 PLATFORM_LOG="$d/log" PLATFORM_SHOTS="$d" \
#       PLATFORM_INPUT=build/asan/e2e/SingleRace.PlayedFromTheMenusToItsResultsAndBackToQuit/input.txt \
#       build/bin/brevanox "$d/disc/install/" "$d/disc/cd/" 4
#   grep '^player' "$d/log"                # player 1 finishes 13
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
drive=$PWD/tests/game/e2e/data/singlerace-drive.txt
test=SingleRace.PlayedFromTheMenusToItsResultsAndBackToQuit

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_SANITIZE=ON -DBREVANOX_WERROR=ON \
          -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" >/dev/null
fi
cmake --build "$build" -j "${BREVANOX_JOBS:-6}" --target test_game_e2e_frontend

# The environment test.sh gives every test.
export XDG_STATE_HOME="$PWD/$build/state" PLATFORM_VIDEO=null PLATFORM_AUDIO=null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$XDG_STATE_HOME"

rm -f "$drive.new"
BREVANOX_RECORD_DRIVE="$drive.new" "$build/bin/test_game_e2e_frontend" --gtest_filter="$test"
[ -s "$drive.new" ] || { echo "record-drive: no drive was written" >&2; exit 1; }
mv "$drive.new" "$drive"
echo "record-drive: $drive written; the test with it:"
"$build/bin/test_game_e2e_frontend" --gtest_filter="$test"

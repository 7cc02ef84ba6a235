#!/usr/bin/env bash
# Builds the Direct3D stand-in's tests and the race-frame tests with ThreadSanitizer (build/tsan) and
# runs them with the rasteriser on eight threads: a data race ends the run with the report.
#   tools/tsan.sh [GTEST_FILTER]
# BREVANOX_TSAN_PROGRAMS names fewer programs (CI runs the Direct3D stand-in's alone).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

build=build/tsan
jobs="${BREVANOX_JOBS:-$(nproc)}"
read -r -a programs <<<"${BREVANOX_TSAN_PROGRAMS:-test_platform_d3d test_game_race_session_frames}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_C_FLAGS="-fsanitize=thread" \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "$jobs" --target "${programs[@]}"

export XDG_STATE_HOME="$PWD/$build/state"
export PLATFORM_VIDEO=null PLATFORM_AUDIO=null PLATFORM_THREADS=8
export BREVANOX_SAMPLE_DISC="$PWD/$build/sample-disc"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}"
mkdir -p "$XDG_STATE_HOME"
for program in "${programs[@]}"; do
    echo "== $program"
    "$build/bin/$program" --gtest_filter="${1:-*}"
done
echo "tsan: no data race"

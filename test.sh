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
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$XDG_STATE_HOME"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
# Each test program once more, whole in one process with its cases shuffled (the seed is printed);
# a program of one case CTest has just run so.
BREVANOX_SHUFFLE_AFTER_CTEST=1 scripts/run-shuffled.sh "$build" "$jobs" "$@"

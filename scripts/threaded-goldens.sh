#!/usr/bin/env bash
# Runs the Direct3D stand-in's cases and the race-frame cases of a sanitizer build (./test.sh's) with
# the rasteriser on eight threads, as the game draws by default: the same checksums must come out as
# on the one thread the rest of the suite uses. Each program runs in SHARDS parts side by side.
#   scripts/threaded-goldens.sh [BUILD_DIR] [SHARDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/asan}" && pwd)
shards=${2:-4}
programs=(test_platform_d3d test_game_race_session_frames)

export XDG_STATE_HOME="$build/state-threaded"
export PLATFORM_VIDEO=null PLATFORM_AUDIO=null PLATFORM_THREADS=8
export BREVANOX_SAMPLE_DISC="$build/sample-disc"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
mkdir -p "$XDG_STATE_HOME"

pids=()
for program in "${programs[@]}"; do
    for ((i = 0; i < shards; i++)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$build/bin/$program" \
            >"$logs/$program.$i" 2>&1 &
        pids+=("$!:$program.$i")
    done
done
passed=0 failed=0
for entry in "${pids[@]}"; do
    pid=${entry%%:*} name=${entry#*:}
    if wait "$pid"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL  $name (PLATFORM_THREADS=8)"
        grep -E '^\[  FAILED  \]|Failure|ERROR' "$logs/$name" | head -40 || tail -40 "$logs/$name"
    fi
done
cases=$(cat "$logs"/* | grep -c '^\[       OK \]' || true)
echo "Threaded goldens: $cases cases in $((passed + failed)) shards; $passed passed, $failed failed"
[ "$failed" = 0 ]

#!/usr/bin/env bash
# Runs one fuzz target on its corpus, built with clang and libFuzzer in build/fuzz.
#   tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]   fuzz for SECONDS (default 60)
#   tools/fuzz.sh --list                                     the targets
#   tools/fuzz.sh --seed                                     write the sample-disc seeds into the corpora
#   tools/fuzz.sh --minimise TARGET...                       keep the coverage-minimal set of each corpus
# With FUZZ_MERGE=1 the inputs a run found that add coverage are merged into fuzz/corpus/TARGET.
# An input that fails is written to build/fuzz/artifacts/TARGET/; once mended, keep it in the corpus
# as regression-NAME so every test run replays it. Seeds (seed-NAME) and regression files are never
# minimised away.
set -euo pipefail
cd "$(dirname "$0")/.."
BREVANOX_WANT_FUZZ=1 source scripts/deps.sh

targets() { sed -n 's/^brevanox_fuzz_target(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt; }
if [ "${1:-}" = "--list" ]; then targets; exit 0; fi

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_CXX_COMPILER=clang++-14 -DBREVANOX_FUZZ=ON -DBREVANOX_TESTS=OFF -DBREVANOX_BENCH=OFF \
      -DBREVANOX_WERROR=OFF -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" >/dev/null

# Files the targets write live in memory where the machine offers it.
work=$(mktemp -d /dev/shm/brevanox-fuzz-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
export BREVANOX_FUZZ_DIR="$work/files" XDG_STATE_HOME="$work/state" PLATFORM_VIDEO=null PLATFORM_AUDIO=null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$BREVANOX_FUZZ_DIR" "$XDG_STATE_HOME"

if [ "${1:-}" = "--seed" ]; then
  all=$(targets)
  cmake --build "$build" --target fuzz_seed -j 8 >/dev/null
  "$build/bin/fuzz_seed" "$work/seeds"
  for t in $all; do
    [ -d "$work/seeds/$t" ] || continue
    mkdir -p "fuzz/corpus/$t"
    for f in "$work/seeds/$t"/*; do cp "$f" "fuzz/corpus/$t/seed-$(basename "$f")"; done
  done
  exit 0
fi

if [ "${1:-}" = "--minimise" ]; then
  shift
  for t in "$@"; do
    cmake --build "$build" --target "fuzz_$t" -j 8 >/dev/null
    rm -rf "$work/min" && mkdir -p "$work/min"
    "$build/bin/fuzz_$t" -merge=1 -use_counters=0 "$work/min" "fuzz/corpus/$t" >"$work/log" 2>&1 || { tail "$work/log"; exit 1; }
    find "fuzz/corpus/$t" -type f ! -name 'regression-*' ! -name 'seed-*' -delete
    cp "$work/min"/* "fuzz/corpus/$t/" 2>/dev/null || true
    # What a seed or a regression file already covers needs no second copy.
    for kept in "fuzz/corpus/$t"/seed-* "fuzz/corpus/$t"/regression-*; do
      [ -e "$kept" ] && rm -f "fuzz/corpus/$t/$(sha1sum "$kept" | cut -d' ' -f1)"
    done
    echo "$t: $(ls "fuzz/corpus/$t" | wc -l) files"
  done
  exit 0
fi

target=${1:?usage: tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
targets | grep -qx "$target" || { echo "no fuzz target '$target' (tools/fuzz.sh --list)"; exit 2; }
cmake --build "$build" --target "fuzz_$target" -j 8 >/dev/null
# Absolute paths: a target may change the working folder to read a file by its bare name.
artifacts="$PWD/$build/artifacts/$target"
corpus="$PWD/fuzz/corpus/$target"
mkdir -p "$artifacts" "$work/new"
status=0
"$build/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    -timeout=25 -rss_limit_mb=2048 "$@" "$work/new" "$corpus" 2>"$work/log" || status=$?
grep -E "^(INFO: seed corpus: files|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)|ERROR|fuzz check failed|SUMMARY|Test unit written" "$work/log" || true
if [ "${FUZZ_MERGE:-}" = 1 ] && [ "$status" -eq 0 ]; then
  "$build/bin/fuzz_$target" -merge=1 "$corpus" "$work/new" 2>&1 | grep -E "MERGE-OUTER: [0-9]+ new files" || true
fi
[ "$status" -eq 0 ] || { tail -n 60 "$work/log"; echo "fuzz_$target failed; the input is in $artifacts/"; }
exit "$status"

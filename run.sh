#!/usr/bin/env bash
# Builds the game and the sample disc and starts the game on it: in a window when a display is
# present, otherwise headless for a bounded time, writing screenshots to build/shots/.
# Usage: ./run.sh [render-mode 1-4]                     the game, from its front end
#        ./run.sh race [render-mode] [racerun options]  one race on circuit 0 from the grid to its results
#        ./run.sh link                                  two headless games linked through a race
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANOX_TESTS=OFF -DBREVANOX_BENCH=OFF \
      -DBREVANOX_WERROR=OFF >/dev/null
cmake --build build -j "$(nproc)"
# The sample disc is written when it is missing or older than its writer. Writing it over leaves the
# game's own files there (its configuration lives in the install folder), so settings are kept.
stamp=build/disc/.written
if [ ! -e "$stamp" ] || [ build/bin/makedisc -nt "$stamp" ]; then
  build/bin/makedisc build/disc
  touch "$stamp"
fi

if [ "${1:-}" = link ]; then
  exec scripts/linkrun.sh "$PWD/build"
fi
program=brevanox
if [ "${1:-}" = race ]; then
  program=racerun
  shift
fi
mode=4
case "${1:-}" in
  1 | 2 | 3 | 4) mode="$1"; shift ;;
esac
if [ "$program" = brevanox ] && [ $# -gt 0 ]; then
  echo "usage: ./run.sh [render-mode 1-4] | ./run.sh race [render-mode 1-4] [racerun options]" >&2
  exit 2
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${PLATFORM_VIDEO:-}" = null ]; then
  if [ -z "${PLATFORM_SHOTS:-}" ]; then
    # Old frames never mix with this run's.
    rm -rf build/shots
    mkdir -p build/shots
  fi
  export PLATFORM_VIDEO=null PLATFORM_AUDIO=null
  # The race runner ends itself at the results: its limit only catches a hang.
  seconds=60
  [ "$program" = racerun ] && seconds=1200
  export PLATFORM_CLOCK="${PLATFORM_CLOCK:-virtual}" PLATFORM_SECONDS="${PLATFORM_SECONDS:-$seconds}"
  export PLATFORM_SHOTS="${PLATFORM_SHOTS:-$PWD/build/shots}"
  echo "No display: running headless for $PLATFORM_SECONDS s of game time, screenshots in $PLATFORM_SHOTS"
fi
export PLATFORM_CDAUDIO="${PLATFORM_CDAUDIO:-$PWD/build/disc/cd/AUDIO}"
exec "build/bin/$program" "$PWD/build/disc/install/" "$PWD/build/disc/cd/" "$mode" "$@"

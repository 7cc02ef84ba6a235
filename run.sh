#!/usr/bin/env bash
# Builds the game and the sample disc and starts the game on it: in a window when a display is
# present, otherwise headless for a bounded time, writing screenshots to build/shots/.
# Usage: ./run.sh [render-mode 1-4]   the game, from its front end
#        ./run.sh race [render-mode]   one race on circuit 0 from the grid to its results (racerun)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANOX_TESTS=OFF -DBREVANOX_BENCH=OFF \
      -DBREVANOX_WERROR=OFF >/dev/null
cmake --build build -j "$(nproc)"
rm -rf build/disc
build/bin/makedisc build/disc

program=brevanox
if [ "${1:-}" = race ]; then
  program=racerun
  shift
fi
mode="${1:-4}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${PLATFORM_VIDEO:-}" = null ]; then
  mkdir -p build/shots
  export PLATFORM_VIDEO=null PLATFORM_AUDIO=null
  # The race runner ends itself at the results: its limit only catches a hang.
  seconds=60
  [ "$program" = racerun ] && seconds=1200
  export PLATFORM_CLOCK="${PLATFORM_CLOCK:-virtual}" PLATFORM_SECONDS="${PLATFORM_SECONDS:-$seconds}"
  export PLATFORM_SHOTS="${PLATFORM_SHOTS:-$PWD/build/shots}"
  echo "No display: running headless for $PLATFORM_SECONDS s of game time, screenshots in $PLATFORM_SHOTS"
fi
export PLATFORM_CDAUDIO="${PLATFORM_CDAUDIO:-$PWD/build/disc/cd/AUDIO}"
exec "build/bin/$program" "$PWD/build/disc/install/" "$PWD/build/disc/cd/" "$mode"

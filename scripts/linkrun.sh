#!/usr/bin/env bash
# Two headless games linked on 127.0.0.1, a host and a guest, driven by live input as their traces
# show each screen: the lobby, START, a few seconds of racing with the throttle held, then each
# leaves through the pause menu and quits. Shots in build/shots/host and build/shots/guest.
# Usage: scripts/linkrun.sh BUILD_DIR   (./run.sh link builds and calls it)
set -euo pipefail
build="$1"
bin="$build/bin/brevanox"
work="$build/linkrun"
rm -rf "$work" "$build/shots/host" "$build/shots/guest"
mkdir -p "$work"
export PLATFORM_VIDEO=null PLATFORM_AUDIO=null PLATFORM_MSGBOX=ok

# A configuration from a first start that quits at once, made quick: link-up, one lap, 320x240.
"$build/bin/makedisc" "$work/disc" >/dev/null
printf '%s\n' "2 key DOWN SPACE" "4 key UP SPACE" "30 key DOWN SPACE" "32 key UP SPACE" \
  "130 key DOWN RETURN" "132 key UP RETURN" "190 key DOWN DOWN" "192 key UP DOWN" "200 key DOWN DOWN" \
  "202 key UP DOWN" "210 key DOWN DOWN" "212 key UP DOWN" "220 key DOWN RETURN" "222 key UP RETURN" >"$work/quit.txt"
mkdir -p "$work/state" "$work/runtime" && chmod 700 "$work/runtime"
XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" PLATFORM_CLOCK=virtual PLATFORM_SECONDS=30 \
  PLATFORM_INPUT="$work/quit.txt" "$bin" "$work/disc/install/" "$work/disc/cd/" 4
config() { # FILE HOST NAME
  python3 - "$work/disc/install/BREVANOX.CFG" "$1" "$2" "$3" <<'EOF'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
for at, v in ((4, 3), (24, 1), (164, int(sys.argv[3])), (804, 0), (808, 0)):
    b[at:at + 4] = struct.pack('<i', v)
b[22] = 0
b[176:186] = (sys.argv[4].encode() + bytes(10))[:10]
open(sys.argv[2], 'wb').write(b)
EOF
}

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
start() { # MACHINE HOST NAME [env...]
  local m="$1"
  mkdir -p "$work/$m/state" "$work/$m/runtime" "$build/shots/$m"
  chmod 700 "$work/$m/runtime"
  cp -r "$work/disc/install" "$work/$m/install"
  config "$work/$m/install/BREVANOX.CFG" "$2" "$3"
  shift 3
  mkfifo "$work/$m/input"
  exec {fd}<>"$work/$m/input"
  env PLATFORM_CLOCK=real PLATFORM_SECONDS=240 PLATFORM_DPLAY_PORT=0 XDG_STATE_HOME="$work/$m/state" \
    XDG_RUNTIME_DIR="$work/$m/runtime" PLATFORM_INPUT_LIVE="$work/$m/input" PLATFORM_LOG="$work/$m.log" \
    PLATFORM_SHOTS="$build/shots/$m" PLATFORM_SHOT_EVERY=25 "$@" \
    "$bin" "$work/$m/install/" "$work/disc/cd/" 4 2>"$work/$m.err" &
  pids+=($!)
}
waitfor() { # MACHINE TEXT
  for _ in $(seq 1 1200); do
    grep -qF -- "$2" "$work/$1.log" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "$1 never reached \"$2\"" >&2
  exit 1
}
press() { # MACHINE KEY... (from 30 frames on, 8 apart)
  local m="$1" at=30
  shift
  for k in "$@"; do
    printf '+%d key DOWN %s\n+%d key UP %s\n' "$at" "$k" $((at + 2)) "$k" >"$work/$m/input"
    at=$((at + 8))
  done
}
step() { waitfor "$1" "$2"; press "$@"; }
toHostOrJoin() {
  step "$1" "screen 0 -> 35" RETURN
  step "$1" "screen 36 -> 2" RETURN
  step "$1" "screen 2 -> 11" RETURN
  step "$1" "screen 18 -> 16" RETURN
  step "$1" "screen 16 -> 19" RETURN
}

start host 1 HOST
toHostOrJoin host
step host "screen 20 -> 5" RETURN
waitfor host "dplay: listening on 127.0.0.1:"
port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/host.log" | head -1 | cut -d: -f2)
echo "host listens on port $port"
start guest 0 GUEST PLATFORM_DPLAY_SEEK="$port"
step host "screen 5 -> 17" RETURN
step host "screen 17 -> 4" RETURN
toHostOrJoin guest
step guest "EnumSessions found" RETURN
step guest "screen 21 -> 5" RETURN
step guest "screen 5 -> 4" RETURN
waitfor guest "screen 4 -> 51"
step host "screen 4 -> 6" RETURN
step host "screen 6 -> 51" RETURN
for m in host guest; do
  waitfor "$m" "screen 51 -> 7"
  printf '+0 key DOWN UP\n' >"$work/$m/input"
done
waitfor host "phase 9 -> 6"
echo "racing"
sleep 8
for m in guest host; do
  printf '+0 key UP UP\n' >"$work/$m/input"
  press "$m" ESCAPE UP RETURN
  step "$m" "screen 0 -> 2" DOWN DOWN DOWN RETURN
  sleep 2
done
for m in host guest; do
  wait "${pids[0]}" && rc=0 || rc=$?
  pids=("${pids[@]:1}")
  place=$(grep -o 'player 1 finishes [0-9]*' "$work/$m.log" || true)
  echo "$m: exit code $rc, ${place:-no finishing place (it left the race before the line)}"
done

#!/usr/bin/env bash
# Plays a session of the Valley in the game's window under a virtual display with the mouse
# (xdotool), recording it with --record-actions: a lumberjack from the build book finished at
# once, its worker dismissed and hired again from its menu, a town house, the suggested street,
# the well torn down, fast forward on and off, the tax raised twice, the town saved on the way
# to the main menu. The record is tests/tools/run_town/tended/golden/window.txt's kind; the
# taps wait on the wall clock, generously for a sanitizer build.
#   scripts/record-window-session.sh KELMORA RECORD [DATA_DIR]
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$@"
fi
BIN=$1
REC=$2
DATA=${3:-$(mktemp -d)}
"$BIN" --device phone-hd --play sandbox_valley.tmm --no-launch-delay --seed 7 --data "$DATA" \
  --record-actions "$REC" >"$DATA.out" 2>&1 &
PID=$!
WID=""
for _ in $(seq 1 100); do
  WID=$(xdotool search --onlyvisible --pid "$PID" 2>/dev/null | head -1 || true)
  [ -n "$WID" ] && break
  sleep 0.2
done
[ -n "$WID" ] || { echo "record-window-session: no window" >&2; kill "$PID"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$WID")"
S=$((WIDTH / 480))
# A design point (480 x 320, origin bottom left) on the screen.
at() { echo $((X + $1 * S)) $((Y + (320 - $2) * S)); }
tap() { xdotool mousemove $(at "$1" "$2") click 1; sleep "${3:-1.5}"; }
drag() {
  xdotool mousemove $(at "$1" "$2") mousedown 1; sleep 0.15
  xdotool mousemove $(at $((($1 + $3) / 2)) $((($2 + $4) / 2))); sleep 0.15
  xdotool mousemove $(at "$3" "$4"); sleep 0.15
  xdotool mouseup 1; sleep 0.8
}
sleep 30                   # the splash and the loading
tap 135 95 2               # the naming popup of a new town: closed
tap 459 147 2              # the build book
tap 110 170                # the lumberjack
tap 387 33 2               # built with resources
drag 240 150 380 150
tap 405 140 2              # its tick
tap 350 165 2              # the site's menu
tap 240 205                # finish now
tap 342 142 3              # yes, for prestige
tap 350 165 2              # the lumberjack's menu
tap 240 70                 # its worker slot: dismissed
tap 240 70                 # and hired again
tap 240 25 2               # ok
tap 459 147 2              # the build book
tap 130 215                # the town house
tap 387 33 2
drag 240 150 340 95
tap 405 85 2
tap 459 147 2              # the build book
tap 290 250 2              # the street
tap 370 110 2              # the suggested street's tick
tap 270 72 2               # the well
tap 196 200                # tear down
tap 342 142 2              # yes
tap 21 106 5               # fast forward
tap 21 106 2
tap 429 30 2               # the economy book
tap 212 138 1              # the tax up
tap 212 138
tap 432 97 2               # ok
sleep 20                   # the town lives a little
tap 50 30 2                # the main-menu book
tap 155 109 8              # main menu: the town is saved
kill -TERM "$PID"
wait "$PID" || true

#!/usr/bin/env bash
# The game in a window under Xvfb, drawn by Mesa's llvmpipe on its default threads, with a big
# town: the Valley played forward by run-town with bench/data/frame_town.txt and saved into a slot.
#  - Launch to the map: the time from the start of the run to the frame that shows the map
#    (splash, loading screen and its fade included), on the real clock, median of LAUNCHES runs;
#    and of it the time to the end of the first frame (the logo), and what is left beyond the
#    game's own timed 3 s (the logo's second, the fade into the loading screen, the fade into
#    the map).
#  - Scrolling: 60 s of drags and wheel turns over the town, 3600 frames of 1/60 s drawn without
#    pause (--dt), so that every frame's wall time in --frame-log is its whole cost; the frame
#    times' percentiles p50, p90, p99 and the worst.
# Each run starts from a copy of the same save. A bench, not a test: the figures depend on the
# machine and its load.
#
#   scripts/window-run.sh [BUILD_DIR]     (default build/release; needs its kelmora and run-town)
#   LAUNCHES=5 SCROLL_SECONDS=60 KEEP=1 scripts/window-run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bin=$build/bin
launches=${LAUNCHES:-3}
seconds=${SCROLL_SECONDS:-60}
target_launch=2.5
target_frame=16.6

for tool in kelmora run-town; do
  if [ ! -x "$bin/$tool" ]; then
    echo "window-run: $bin/$tool is missing (build it: cmake --build $build --target kelmora run-town)" >&2
    exit 1
  fi
done
command -v xvfb-run >/dev/null || { echo "window-run: xvfb-run is missing (scripts/deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/kelmora-window-run-XXXXXX)
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "window-run: files in $work"; fi

"$bin/run-town" --scenario sandbox_valley.tmm --data "$work/town" --commands "$root/bench/data/frame_town.txt" \
  --seconds 1800 --save-time 0 >"$work/town.txt"
grep -q "save 0: done" "$work/town.txt" || { echo "window-run: run-town did not save the town" >&2; exit 1; }
# The saved town's summary: its buildings and units.
summed() { awk -v what="$1" '/^== / {on = /^== saved/} on && $1 == what {n += $3} END {print n + 0}' "$work/town.txt"; }
buildings=$(summed building)
units=$(summed unit)

# One run of the game on the town: NAME, then kelmora's options. Its frame log is NAME.frames,
# its platform log NAME.platform.
run() {
  local name=$1
  shift
  rm -rf "$work/$name.data"
  cp -r "$work/town" "$work/$name.data"
  env -u LP_NUM_THREADS xvfb-run -a -s "-screen 0 1280x800x24" \
    "$bin/kelmora" --device phone5 --zoom 1 --data "$work/$name.data" --play slot:0 --no-launch-delay --seed 1 \
    --frame-log "$work/$name.frames" --platform-log "$work/$name.platform" "$@" >"$work/$name.out" 2>&1 || {
    echo "window-run: the run $name failed:" >&2
    tail -5 "$work/$name.out" >&2
    exit 1
  }
}

# The frame the map is shown in: the one whose fade from the loading screen ended, when the HUD
# asks the online switches whether the community's panel goes over the map.
map_frame() {
  local f
  f=$(grep -m1 '"key":"Nubo4Community"' "$1" | sed 's/.*"frame":\([0-9]*\).*/\1/')
  echo "${f:--1}"
}

median() { sort -n | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : 0}'; }

# Launches on the real clock, each for 600 frames.
launch_times=()
first_frames=()
for i in $(seq 1 "$launches"); do
  run "launch$i" --frames 600
  m=$(map_frame "$work/launch$i.platform")
  if [ "$m" -lt 0 ]; then
    echo "window-run: launch $i did not reach the map within 600 frames" >&2
    exit 1
  fi
  launch_times+=("$(awk -v m="$m" '$1 <= m {t += $2} END {printf "%.3f", t / 1000}' "$work/launch$i.frames")")
  first_frames+=("$(awk '$1 == 0 {printf "%.3f", $2 / 1000}' "$work/launch$i.frames")")
done
launch=$(printf '%s\n' "${launch_times[@]}" | median)
first_frame=$(printf '%s\n' "${first_frames[@]}" | median)

# Scrolling: drags of 24 frames, a pause of 6 frames after each (the fling runs out), in rounds
# of right, right, down, down, left, left, up, up over the town, a wheel turn out and back in
# every round; from frame START on, for SECONDS * 60 frames.
start=900
frames=$((seconds * 60))
awk -v start="$start" -v frames="$frames" 'BEGIN {
  dx[0] = -12; dy[0] = 0; dx[1] = -12; dy[1] = 0; dx[2] = 0; dy[2] = 7; dx[3] = 0; dy[3] = 7
  dx[4] = 12; dy[4] = 0; dx[5] = 12; dy[5] = 0; dx[6] = 0; dy[6] = -7; dx[7] = 0; dy[7] = -7
  f = start; k = 0
  while (f + 30 <= start + frames) {
    d = k % 8; x = 284 - 12 * dx[d]; y = 160 - 12 * dy[d]
    printf "@%d\ndown 0 %d %d\n", f, x, y
    for (i = 1; i <= 24; i++) printf "@%d\nmove 0 %d %d\n", f + i, x + i * dx[d], y + i * dy[d]
    printf "@%d\nup 0 %d %d\n", f + 25, x + 24 * dx[d], y + 24 * dy[d]
    if (d == 3) printf "@%d\nwheel 284 160 -3\n", f + 28
    if (d == 7) printf "@%d\nwheel 284 160 3\n", f + 28
    f += 30; k++
  }
  printf "@%d\nquit\n", start + frames
}' >"$work/scroll.script"
run scroll --dt 0.0166667 --script "$work/scroll.script"
m=$(map_frame "$work/scroll.platform")
if [ "$m" -lt 0 ] || [ "$m" -ge "$start" ]; then
  echo "window-run: the scrolling run showed the map at frame $m, not before frame $start" >&2
  exit 1
fi
read -r p50 p90 p99 worst count < <(awk -v a="$start" -v b="$((start + frames))" '$1 >= a && $1 < b {print $2}' \
  "$work/scroll.frames" | sort -n | awk '{v[NR] = $1} END {
    printf "%.2f %.2f %.2f %.2f %d\n", v[int(NR * 0.5 + 0.5)], v[int(NR * 0.9 + 0.5)], v[int(NR * 0.99 + 0.5)], v[NR], NR }')

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "window run: kelmora in a 1136 x 640 window under Xvfb, llvmpipe on its default threads," \
  "town of $buildings buildings and $units units (townsfolk and animals) (the Valley played forward); machine load $load"
printf '%-44s %10s %10s %10s %10s   %s\n' "" p50 p90 p99 worst target
printf '%-44s %10s %10s %10s %10s   %s\n' "scrolling, ms a frame ($count frames)" "$p50" "$p90" "$p99" "$worst" \
  "p90 <= $target_frame"
printf '%-44s %10s %10s %10s %10s   %s\n' "launch to the map, s (median of $launches)" "$launch" "" "" \
  "$(printf '%s\n' "${launch_times[@]}" | sort -n | tail -1)" "<= $target_launch"
printf '%-44s %10s %10s %10s %10s\n' "  of it to the end of the first frame, s" "$first_frame" "" "" \
  "$(printf '%s\n' "${first_frames[@]}" | sort -n | tail -1)"
printf '%-44s %10s\n' "  of it beyond the game's timed 3 s, s" "$(awk -v l="$launch" 'BEGIN {printf "%.3f", l - 3}')"

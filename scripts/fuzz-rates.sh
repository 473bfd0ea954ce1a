#!/usr/bin/env bash
# Inputs per second of fuzz targets: each fuzz_* binary of BIN_DIR (or the names given) runs
# SECONDS over a copy of its seed corpus, two at a time, and one line per target is printed
# with libFuzzer's average rate (inputs per second of wall time), the inputs run, the rate per
# second of CPU time the target used (less dependent on the machine's load) and the load
# average at the end.
#   scripts/fuzz-rates.sh BIN_DIR [SECONDS] [fuzz_NAME ...]
set -euo pipefail
BIN_DIR=$1
SECONDS_EACH=${2:-20}
shift $(($# < 2 ? $# : 2))
ROOT=$(cd "$(dirname "$0")/.." && pwd)
names=("$@")
if [ ${#names[@]} = 0 ]; then
  for bin in "$BIN_DIR"/fuzz_*; do
    [ -x "$bin" ] && names+=("$(basename "$bin")")
  done
fi

rate() {
  local name=$1 work scratch log times rc=0 units cpu
  work=$(mktemp -d)
  log=$(mktemp)
  times=$(mktemp)
  corpus="$ROOT/fuzz/corpus/${name#fuzz_}"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
  TMPDIR="$scratch" /usr/bin/time -f "%U %S" -o "$times" "$BIN_DIR/$name" -max_total_time="$SECONDS_EACH" -seed=1 -max_len=65536 \
    -print_final_stats=1 "$work" >"$log" 2>&1 || rc=$?
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cpu=$(tail -1 "$times" | awk '{print $1 + $2}')
  printf "%-26s %6s inputs/s %8s inputs %7s s CPU %6s inputs/CPU s  exit %s  load %s\n" "$name" \
    "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")" "$units" "$cpu" \
    "$(awk -v u="${units:-0}" -v c="$cpu" 'BEGIN { if (c > 0) printf "%d", u / c; else print "-" }')" \
    "$rc" "$(cut -d' ' -f1 /proc/loadavg)"
  rm -rf "$work" "$log" "$times" "$scratch"
}
export -f rate
export BIN_DIR SECONDS_EACH ROOT
printf "%s\n" "${names[@]}" | xargs -P2 -I{} bash -c 'rate {}' | sort

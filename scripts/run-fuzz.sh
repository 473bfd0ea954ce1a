#!/usr/bin/env bash
# Runs every fuzz_* binary of a folder for a fixed number of inputs over its seed corpus.
# Each runs with a temporary folder of its own, which must be empty afterwards (in memory,
# /dev/shm, when there is one: the targets' file writes then never wait for a disk).
set -euo pipefail
BIN_DIR=$1
RUNS=${2:-2000}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
passed=0
failed=0
for bin in "$BIN_DIR"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="$ROOT/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
  if TMPDIR="$scratch" "$bin" -runs="$RUNS" -seed=1 -max_len=65536 "$work" >"$work.log" 2>&1; then
    if [ -n "$(ls -A "$scratch")" ]; then
      failed=$((failed + 1))
      echo "fuzz target $name left files in the temporary folder:"
      ls -A "$scratch" | head
    else
      passed=$((passed + 1))
    fi
  else
    failed=$((failed + 1))
    echo "fuzz target $name failed:"
    tail -50 "$work.log"
  fi
  rm -rf "$work" "$work.log" "$scratch"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]

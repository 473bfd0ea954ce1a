#!/usr/bin/env bash
# Fails when a C or C++ file of the tree differs from what clang-format makes of it.
# With FILE arguments only those are checked.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is not installed" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  printf '%s\0' "$@"
else
  git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' '*.c'
fi | xargs -0 -r -n 64 -P "$(nproc)" sh -c '
  # One clang-format for many files: it names each file it would change.
  for f; do [ -f "$f" ] && printf "%s\0" "$f"; done | xargs -0 -r clang-format --dry-run --Werror 2>&1 >/dev/null |
    sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u' sh \
  >"${TMPDIR:-/tmp}/check-format.$$" || true
if [ -s "${TMPDIR:-/tmp}/check-format.$$" ]; then
  sed 's/^/check-format: not formatted (clang-format -i): /' "${TMPDIR:-/tmp}/check-format.$$" >&2
  rm -f "${TMPDIR:-/tmp}/check-format.$$"
  exit 1
fi
rm -f "${TMPDIR:-/tmp}/check-format.$$"

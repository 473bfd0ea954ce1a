#!/usr/bin/env bash
# Records the golden replays again (tests/tools/run_town/tended/golden/*.hashes): the town's
# state every game minute of each recorded session, as the present rules make it. Run it only
# for an intended change of the rules, and say so in the commit.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
BUILD=${TENDED_BUILD:-build/tended}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMORA_TESTS=ON -DKELMORA_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target test_tools_run_town_tended
KELMORA_RECORD_GOLDEN=1 "$BUILD/bin/test_tools_run_town_tended" --gtest_filter='Sessions/GoldenReplay.*'
git status --short tests/tools/run_town/tended/golden

#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the game.
# Arguments are passed to the game (see README for the command line).
set -euo pipefail
cd "$(dirname "$0")"

# ccache hits across checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

./scripts/deps.sh

BUILD=${BUILD_DIR:-build/release}
# In batches of files, as every tree of ./test.sh compiles them: what CI built is what builds here.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMORA_TESTS=OFF -DKELMORA_BENCH=OFF -DKELMORA_UNITY=ON
cmake --build "$BUILD" -j "$(nproc)"

for app in kelmora engine-demo; do
  if [ -x "$BUILD/bin/$app" ]; then
    exec "$BUILD/bin/$app" "$@"
  fi
done
echo "Nothing to start yet: the build produced no game binary."

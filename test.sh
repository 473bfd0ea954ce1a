#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

# ccache hits across checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

# Each stage's wall time and the CPU time (user, system) of the processes it ran, listed at the end.
STAGE_TIMES=$(mktemp)
stage() {
  local now user sys
  now=$(date +%s.%N)
  times >"$STAGE_TIMES.now" # the shell's own line, then its children's
  read -r user sys < <(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2], s[1] * 60 + s[2] }' "$STAGE_TIMES.now")
  if [ -n "${STAGE_NAME:-}" ]; then
    awk -v n="$STAGE_NAME" -v w="$now" -v w0="$STAGE_WALL" -v u="$user" -v u0="$STAGE_USER" -v s="$sys" -v s0="$STAGE_SYS" \
      'BEGIN { printf "%-14s wall %6.0f s   cpu %7.0f s (user %7.0f, sys %6.0f)\n", n, w - w0, u - u0 + s - s0, u - u0, s - s0 }' >>"$STAGE_TIMES"
  fi
  STAGE_NAME=${1:-} STAGE_WALL=$now STAGE_USER=$user STAGE_SYS=$sys
}
stage_report() {
  stage
  echo "test.sh stages (-j $JOBS):"
  cat "$STAGE_TIMES"
  awk '{ w += $3; c += $6 } END { printf "%-14s wall %6.0f s   cpu %7.0f s\n", "total", w, c }' "$STAGE_TIMES"
  rm -f "$STAGE_TIMES" "$STAGE_TIMES.now"
}
JOBS=${JOBS:-$(nproc)}
trap stage_report EXIT

stage deps
./scripts/deps.sh

stage checks
# Every C and C++ file keeps the layout of .clang-format; includes keep the layers.
./scripts/check-format.sh
./scripts/check-layers.sh

BUILD=${BUILD_DIR:-build/test}
# Every tree below compiles without warnings, with gcc and with clang: a warning fails the build
# (WERROR=OFF for a compiler whose new warnings are not fixed yet).
werror=(-DKELMORA_WERROR="${WERROR:-ON}")

stage build
# The sanitizer builds (address and thread) compile with clang (SANITIZE_CXX=c++ for gcc; the
# default compiler when clang++ is missing): its unoptimized, instrumented code costs about half
# the CPU time gcc's does.
SANITIZE_CXX=${SANITIZE_CXX:-clang++}
sanitize_compilers=()
if sanitize_cxx=$(command -v "$SANITIZE_CXX"); then
  case $SANITIZE_CXX in
    *clang++*) sanitize_cc=${SANITIZE_CXX/clang++/clang} ;;
    *g++*) sanitize_cc=${SANITIZE_CXX/g++/gcc} ;;
    *) sanitize_cc=cc ;;
  esac
  sanitize_compilers=(-DCMAKE_C_COMPILER="$(command -v "$sanitize_cc" || echo cc)" -DCMAKE_CXX_COMPILER="$sanitize_cxx")
fi
# A folder configured with another compiler is configured afresh (CMake would drop the options
# given with it). The cache keeps a compiler given on the command line as a STRING.
configure_sanitized() {
  local dir=$1
  shift
  if [ -n "${sanitize_cxx:-}" ] && [ -f "$dir/CMakeCache.txt" ] &&
    ! grep -qxF -e "CMAKE_CXX_COMPILER:FILEPATH=$sanitize_cxx" -e "CMAKE_CXX_COMPILER:STRING=$sanitize_cxx" \
      "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${sanitize_compilers[@]}" "${werror[@]}" "$@"
}
configure_sanitized "$BUILD" -DKELMORA_SANITIZE=ON
cmake --build "$BUILD" -j "$JOBS"

# Fuzz targets (clang only): a short fixed number of runs over each seed corpus.
if [ -f fuzz/CMakeLists.txt ] && command -v clang++ >/dev/null; then
  stage fuzz-build
  FUZZ_BUILD=build/fuzz
  # Unoptimized: its few thousand inputs a target cost less than the optimizer would.
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELMORA_FUZZ=ON \
    -DKELMORA_FUZZ_OPTIMIZE="${FUZZ_OPTIMIZE:-OFF}" -DKELMORA_TESTS=OFF -DKELMORA_BENCH=OFF "${werror[@]}"
  # Only the fuzz targets (fuzz/NAME.cpp is fuzz_NAME) and what they link, not the game's programs.
  fuzz_targets=()
  for src in fuzz/*.cpp; do
    fuzz_targets+=("fuzz_$(basename "$src" .cpp)")
  done
  cmake --build "$FUZZ_BUILD" -j "$JOBS" --target "${fuzz_targets[@]}"
  stage fuzz-run
  ./scripts/run-fuzz.sh "$FUZZ_BUILD/bin" "${FUZZ_RUNS:-2000}"
fi

# The director's cross-thread task queue, the HTTP package's workers, the remote configuration
# download, the audio mixer's thread, the loading scenes' worker and the places that threads
# keep of the chunks they freed (kept only where AddressSanitizer is off), once more under
# ThreadSanitizer.
stage tsan-build
TSAN_BUILD=build/tsan
configure_sanitized "$TSAN_BUILD" -DKELMORA_TSAN=ON -DKELMORA_BENCH=OFF >/dev/null
cmake --build "$TSAN_BUILD" -j "$JOBS" --target test_engine_director test_libraries_http test_libraries_cocos2dx_util_zkutil_engine \
  test_libraries_cocos2dx_util_zkaudio test_src_game_scenes_loading_worker test_src_game_savegames
# Mesa's shader cache thread is not the program's: off here.
tsan_run() {
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan.supp" MESA_SHADER_CACHE_DISABLE=true \
    "$TSAN_BUILD/bin/$1" --gtest_brief=1 --gtest_filter="$2"
}
stage tsan-run
tsan_run test_engine_director 'TaskQueue*'
tsan_run test_libraries_http '*'
tsan_run test_libraries_cocos2dx_util_zkutil_engine 'DictionaryLoader*'
tsan_run test_libraries_cocos2dx_util_zkaudio '*AudioThreads*:*AudioMixer*:*SdlOutput*'
tsan_run test_src_game_scenes_loading_worker 'LoadingWorker.*'
tsan_run test_src_game_savegames '*Threads*'

# Every bundled scenario, tended as a player would, lives ten game hours; and the whole
# savegame record sweep (the sanitizer build runs a sample of it): built for Release (no
# sanitizers), side by side. Its sources compile in batches too (unity builds): optimized, a
# batch of eight of the game's files costs about a third of the CPU time of the eight alone.
stage tended-build
TENDED_BUILD=build/tended
cmake -S . -B "$TENDED_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMORA_TESTS=ON -DKELMORA_BENCH=OFF \
  -DKELMORA_UNITY=ON "${werror[@]}" >/dev/null
cmake --build "$TENDED_BUILD" -j "$JOBS" --target test_tools_run_town_tended test_src_kelmora_savegame_sweep
stage tended-run
ctest --test-dir "$TENDED_BUILD" --output-on-failure -j "$JOBS" -L "tended|sweep"

stage ctest
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Mesa's shader cache: in the build tree (tests/support/test_environment.cpp).
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300

// The environment every test binary runs in, whether started by ctest, ./test.sh or by hand.
// Linked into each test executable directly, so that it is never dropped from the archive.
#include <cstdlib>

#include "scratch_folder.h"

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

namespace {
// Tests never open a sound device. Mesa's shader disk cache lies in the build tree, never in
// the home folder, shared by the tests and the programs they start: a GL test process compiles
// only the shaders no test compiled before (MESA_SHADER_CACHE_DISABLE=true turns it off). The
// software rasteriser draws on the calling thread: tests run side by side anyway, and its worker
// threads ending at exit can crash the leak checker's tracer. The programs a test starts (the
// game, the servers, the town runner) check their leaks without scanning thread-local blocks,
// whose leftovers can crash the tracer too (leak_settings.cpp).
[[maybe_unused]] const bool testEnvironment =
    ::setenv("SDL_AUDIODRIVER", "dummy", 0) == 0 && ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 0) == 0 &&
    ::setenv("MESA_SHADER_CACHE_DIR", KELMORA_TEST_SHADER_CACHE, 0) == 0 && ::setenv("LP_NUM_THREADS", "0", 0) == 0 &&
    ::setenv("LSAN_OPTIONS", KELMORA_LEAK_OPTIONS, 0) == 0;

// The default writable folder (savegames, profile) lies below XDG_DATA_HOME: each test process,
// and the programs it starts, gets its own, removed at exit, never the player's.
testsupport::ScratchFolder& dataHome()
{
    static testsupport::ScratchFolder folder("kelmora-data");
    return folder;
}
[[maybe_unused]] const bool privateDataHome =
    !dataHome().path().empty() && ::setenv("XDG_DATA_HOME", dataHome().path().c_str(), 1) == 0;
}  // namespace

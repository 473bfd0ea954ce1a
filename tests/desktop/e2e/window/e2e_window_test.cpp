// The whole game in an SDL2 window on a virtual display: the headless run's steps on the same
// fixed frame clock (--dt), with screenshots of the window.
#include "e2e_support.h"

TEST(EndToEndWindow, ATutorialTownIsBuiltSavedAndContinuedInAWindow)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb): the windowed run is not tested";
    }
    testsupport::TempDir dir;
    // The virtual display has no session bus and SDL asks libdbus for one: that library's
    // leak on the failed attempt is exempt, as in the other window tests.
    const std::string suppressions = dir.write("lsan.supp", "leak:libdbus-1.so\n");
    e2e::Launcher window{10.0, "screenshot", [suppressions](const std::string& args) {
                             return "LSAN_OPTIONS=suppressions='" + suppressions +
                                    "' xvfb-run -a -s '-screen 0 1024x768x24' '" KELMORA_BINARY "' --dt 0.1 " + args;
                         }};
    e2e::playTheWholeGame(window, "e2e-window");
}

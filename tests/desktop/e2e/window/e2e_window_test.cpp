// The game in an SDL2 window on a virtual display: the headless tutorial's opening on the same
// fixed frame clock (--dt), with screenshots of the window, at the phone-hd device's 960 x 640
// pixels; the town is left through the main-menu book, which saves it.
#include "e2e_support.h"

TEST(EndToEndWindow, ATutorialTownIsBuiltAndSavedInAWindow)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb): the windowed run is not tested";
    }
    testsupport::TempDir dir;
    // The virtual display has no session bus and SDL asks libdbus for one: that library's
    // leak on the failed attempt is exempt, as in the other window tests, and so are the
    // loader's lists of the window's libraries. The leak check skips thread-local storage: its
    // tracer can crash on the window libraries' entries there.
    const std::string suppressions =
        dir.write("lsan.supp", "leak:libdbus-1.so\nleak:add_to_global_resize\nleak:_dl_map_object_deps\n");
    e2e::Launcher window{10.0, "screenshot", [suppressions](const std::string& args) {
                             return "LSAN_OPTIONS=use_tls=0:suppressions='" + suppressions +
                                    "' xvfb-run -a -s '-screen 0 1024x768x24' '" KELMORA_BINARY
                                    "' --device phone-hd --dt 0.1 " +
                                    args;
                         }};
    e2e::playTheOpening(window, "e2e-window");
}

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
    e2e::Launcher window{
        10.0, "screenshot", [](const std::string& args) {
            return "xvfb-run -a -s '-screen 0 1024x768x24' '" KELMORA_BINARY "' --device phone-hd --dt 0.1 " + args;
        }};
    e2e::playTheOpening(window, "e2e-window");
}

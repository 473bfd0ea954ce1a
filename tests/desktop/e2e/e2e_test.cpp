// The whole game, headless: a new tutorial town played to the tutorial's end, saved, quit, and
// continued in a second run. The phone device's 480 x 320 pixels keep the long run short; the
// window test plays the opening at twice the pixels.
#include "e2e_support.h"

TEST(EndToEnd, ATutorialTownIsBuiltSavedAndContinued)
{
    e2e::Launcher headless{10.0, "capture", [](const std::string& args) {
                               return "'" KELMORA_BINARY "' --headless --device phone --dt 0.1 --draw-only-read " +
                                      args;
                           }};
    e2e::playTheWholeGame(headless, "e2e");
}

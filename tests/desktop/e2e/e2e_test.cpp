// The whole game, headless: a new tutorial town built, its quest collected, saved, quit, and
// continued in a second run.
#include "e2e_support.h"

TEST(EndToEnd, ATutorialTownIsBuiltSavedAndContinued)
{
    e2e::Launcher headless{10.0, "capture",
                           [](const std::string& args) { return "'" KELMORA_BINARY "' --headless --dt 0.1 " + args; }};
    e2e::playTheWholeGame(headless, "e2e");
}

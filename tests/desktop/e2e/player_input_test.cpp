// What a desktop player does with the mouse and the keys, played on the phone through the kelmora
// binary and probed in the captures: the wheel turned with the pointer near a button or a book's
// entry zooms and never taps it.
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Step;

e2e::Launcher phone(const std::string& extra)
{
    return {10.0, "capture", [extra](const std::string& args) {
                return "'" KELMORA_BINARY "' --headless --device phone --dt 0.1 --draw-only-read " + extra + " " + args;
            }};
}

}  // namespace

// A step of the wheel sends two fingers 40 points either side of the pointer; the one that lands
// on a button (the menu's Start, the HUD's build button, the build book's well) opens nothing. After the back key no
// book is left: the main menu with no scenario book, the map with the build book closed (not a
// building's info screen closed back to the book).
TEST(PlayerInput, TheWheelNearAButtonZoomsAndOpensNothing)
{
    const struct {
        const char* name;
        const char* play;
        std::vector<Step> steps;
    } cases[] = {
        {"menu-start",
         "",
         {{15.0, "pinch 400 162 1.1", "menu"},  // the left finger on Start
          {17.0, "quit", "end"}}},
        {"hud-build",
         "--play sandbox_coast.tmm",
         {{10.0, "key back", ""},              // the naming popup of a new town
          {11.0, "pinch 419 147 1.1", "map"},  // the right finger on the build button
          {12.5, "quit", "end"}}},
        {"build-book-well",
         "--play sandbox_coast.tmm",
         {{10.0, "key back", ""},  // the naming popup of a new town
          {11.0, e2e::tap(e2e::kBuild), ""},
          {12.5, "pinch 240 160 0.9", "build-book"},  // the right finger on the well
          {14.0, "key back", "after-wheel"},
          {15.5, "quit", "end"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir scratch;
        const std::string artefacts = e2e::artefactFolder(std::string("player-input-") + c.name);
        const e2e::GameRun run = e2e::play(phone(c.play), c.steps, artefacts, scratch.file("data"), scratch.path(),
                                           "run", "2026-03-05 09:30", 5);
        e2e::expectClean(run);
        e2e::expectPictures(run, c.steps);
        EXPECT_LT(e2e::share(run.picture("end"), e2e::kScreen, e2e::parchment), e2e::kBookShare);
    }
}

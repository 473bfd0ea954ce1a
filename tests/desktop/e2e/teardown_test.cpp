// A building torn down from its context menu: the menu flies out while the building leaves the
// map and is deleted (the menu's picture of it lets it go first), the game runs on clean and
// is saved without the building.
#include <fstream>

#include "e2e_support.h"

TEST(EndToEnd, ABuildingTornDownFromItsMenuIsGoneAndTheRunStaysClean)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("e2e-teardown");
    const std::string data = scratch.file("data");
    // The tutorial's starting town in slot 0, written by the town runner.
    const e2e::ProcessResult made = e2e::townRunnerSaves("Tutorial.tmm", 2, "1 save 0\n", data, scratch.path());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_TRUE(e2e::hasLine(e2e::savedTown(data, scratch.path()), "building building_lumberjack 1"));

    // The lumberjack north-east of the headquarters, its menu's Tear down, the question's tick;
    // then back to the main menu, which saves the town.
    const std::vector<e2e::Step> steps = {
        {6.0, "tap 330 268", "t1-map"},      {7.5, "tap 196 185", "t2-context-menu"},
        {8.9, "tap 343 142", "t3-question"}, {12.0, "", "t4-torn-down"},
        {12.5, e2e::tap(e2e::kPause), ""},   {14.0, e2e::tap(e2e::kMenuTabMainMenu), ""},
        {22.0, "quit", "t5-main-menu"},
    };
    const e2e::Launcher headless = e2e::savedGameOn("phone");
    const e2e::GameRun run = e2e::play(headless, steps, artefacts, data, scratch.path(), "run", "2024-03-05 09:30", 5);
    e2e::expectClean(run);
    e2e::expectPictures(run, steps);
    // The menu with the lumberjack's name, then the question over it, then the map again.
    EXPECT_GT(e2e::share(run.picture("t2-context-menu"), e2e::kNameLetters, e2e::nameLetter), 0.03);
    EXPECT_GT(e2e::share(run.picture("t3-question"), e2e::Box{150, 160, 180, 12}, e2e::parchment), 0.3);
    EXPECT_GT(e2e::share(run.picture("t4-torn-down"), e2e::kScreen, e2e::grass), 0.3);
    EXPECT_LT(e2e::share(run.picture("t4-torn-down"), e2e::Box{140, 110, 200, 40}, e2e::parchment), 0.2);

    const std::string saved = e2e::savedTown(data, scratch.path());
    EXPECT_FALSE(e2e::hasLine(saved, "building building_lumberjack 1")) << saved;
    EXPECT_TRUE(e2e::hasLine(saved, "building building_hq 1")) << saved;
}

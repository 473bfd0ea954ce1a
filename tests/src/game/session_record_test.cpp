// The record of a session: run-town's options when the first game opens (the generators seeded
// then), each action carried out at its game time in steps of 1/64 s, saves, loads and speed
// changes, the end of the record at a second scenario, and the replay's command line last.
#include "game/session_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/action.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "savegame_test_support.h"
#include "test_support.h"

namespace {

std::unique_ptr<game::Scenario> scenario(std::string const& mapFile)
{
    std::vector<std::string> row(game::Scenario::kFieldCount);
    row[0] = mapFile;
    return std::make_unique<game::Scenario>(row);
}

}  // namespace

TEST(SessionRecord, WritesTheSessionAsRunTownsCommandsAtItsGameTimes)
{
    testsupport::TempDir dir;
    savetest::World world;
    std::unique_ptr<game::GameInstance> game = savetest::makeGame("Oakham", 8, 100.0f);
    const std::string path = dir.file("session.txt");
    std::vector<unsigned> seeds;
    std::string error;
    ASSERT_TRUE(game::SessionRecorder::start(
        path, 77, [&seeds](unsigned s) { seeds.push_back(s); }, &error))
        << error;
    game::SessionRecorder* recorder = game::SessionRecorder::active();
    ASSERT_NE(nullptr, recorder);

    // Before a game opens nothing is written, and the generators keep their state.
    EXPECT_TRUE(game::executeAction(*game, game::Action("tax", {"0.5"})).ok());
    EXPECT_TRUE(seeds.empty());
    recorder->gameOpening(*scenario("valley.tmm"));
    EXPECT_EQ(std::vector<unsigned>{77}, seeds);
    for (int i = 0; i < 65; ++i) recorder->stepped();
    EXPECT_TRUE(game::executeAction(*game, game::Action("tax", {"0.75"})).ok());
    // A refused action is not written.
    EXPECT_FALSE(game::executeAction(*game, game::Action("repair", {"1", "1"})).ok());
    recorder->speedChanged(5);
    recorder->speedChanged(5);
    recorder->stepped();
    recorder->speedChanged(1);
    recorder->saved(game::SaveGameType_Slot, 3);
    recorder->saved(game::SaveGameType_Autosave, 0);
    std::unique_ptr<game::SaveGame> slot(game::SaveGame::create(game.get()));
    slot->setSlot(game::SaveGameType_Slot, 3);
    recorder->gameOpening(*slot);
    recorder->speedChanged(1);  // a loaded game starts at normal speed
    recorder->gameOpening(*scenario("coast.tmm"));
    EXPECT_TRUE(game::executeAction(*game, game::Action("tax", {"1"})).ok());
    EXPECT_EQ(std::vector<unsigned>{77}, seeds);
    ASSERT_TRUE(game::SessionRecorder::stop());
    EXPECT_EQ(nullptr, game::SessionRecorder::active());
    EXPECT_TRUE(game::executeAction(*game, game::Action("tax", {"0.5"})).ok());

    EXPECT_EQ(
        "# Player actions recorded by kelmora --record-actions, at game seconds since the game opened.\n"
        "# run-town --scenario valley.tmm --seed 77 --dt 0.015625\n"
        "1.015625 tax 0.75\n"
        "1.015625 speed 5\n"
        "1.03125 speed 1\n"
        "1.03125 save 3\n"
        "1.03125 save autosave\n"
        "1.03125 load 3\n"
        "# another scenario opened at game second 1.03125: the record ends here\n"
        "# replay: run-town --scenario valley.tmm --seed 77 --dt 0.015625 --seconds 1.03125 --commands " +
            path + "\n",
        testsupport::readFile(path));
}

TEST(SessionRecord, AFileThatCannotBeWrittenStartsNoRecord)
{
    testsupport::TempDir dir;
    std::string error;
    for (std::string const& path : {dir.path(), dir.file("missing/session.txt")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(game::SessionRecorder::start(path, 1, nullptr, &error));
        EXPECT_EQ("cannot write the action record " + path, error);
        EXPECT_EQ(nullptr, game::SessionRecorder::active());
    }
}

TEST(SessionRecord, TimesAreTheShortestExactDecimals)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0.0, "0"}, {1.0 / 64, "0.015625"}, {37.734375, "37.734375"}, {600.0, "600"}, {0.5, "0.5"}};
    for (auto const& c : cases) {
        EXPECT_EQ(c.text, game::sessionTime(c.seconds));
    }
}

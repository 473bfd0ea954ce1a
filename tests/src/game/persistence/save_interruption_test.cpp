// Saves that stop half-way, by failing writes and by killing the saving process, always
// leave a game that loads: the previous one or the new one, never a mix.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "game/gameinstance.h"
#include "game/open_game.h"
#include "game/savegames/savegame.h"
#include "game/savegames/savegame_files.h"
#include "savegame_test_support.h"

namespace {

using game::SaveGame;

// Fails the n-th file operation (writes and renames counted together) and every one after
// it, as a full disk or a yanked card would.
class FailingWriter : public game::SaveGameFileWriter {
public:
    explicit FailingWriter(int failAt_) : failAt(failAt_) {}
    bool writeFile(std::string const& path, std::string const& bytes, int mode) override
    {
        if (count++ >= failAt) {
            // Half a file reaches the disk.
            game::SaveGameFileWriter::writeFile(path, bytes.substr(0, bytes.size() / 2), mode);
            return false;
        }
        return game::SaveGameFileWriter::writeFile(path, bytes, mode);
    }
    bool renameFile(std::string const& from, std::string const& to) override
    {
        if (count++ >= failAt) {
            return false;
        }
        return game::SaveGameFileWriter::renameFile(from, to);
    }
    int failAt;
    int count = 0;
};

std::string checkedTag(game::SaveGame* s)
{
    std::unique_ptr<game::GameInstance> g = game::openGame(*s, savetest::worldContent());
    if (!g) {
        return "unloadable";
    }
    const std::string tag = g->getProperties().get("tag", std::string());
    if (tag != g->getTownName()) {
        return "mixed:" + tag + "/" + g->getTownName();
    }
    const int width = tag == "Alpha" ? 10 : tag == "Beta" ? 20 : tag == "Gamma" ? 30 : -1;
    if (g->getTileMap()->getWidth() != width) {
        return "mixed-map:" + tag;
    }
    return tag;
}

// The game the listing offers for the place, checked: its tag must match the town name and
// the map width. Empty when nothing is listed.
std::string loadedTag(int type, int slot)
{
    std::unique_ptr<SaveGame> s = savetest::listed(type, slot);
    return s ? checkedTag(s.get()) : std::string();
}

// The same for the backup twins alone; empty when they are not intact.
std::string backupTag(int type, int slot)
{
    SaveGame s;
    s.setSlot(type, slot);
    s.setUsingBackup(true);
    s.readDescription();
    s.checkFiles();
    return s.isCorrupt() ? std::string() : checkedTag(&s);
}

bool saveNamed(std::string const& town, int type, int slot)
{
    const int width = town == "Alpha" ? 10 : town == "Beta" ? 20 : 30;
    std::unique_ptr<game::GameInstance> g = savetest::makeGame(town, width);
    return savetest::saveTo(*g, type, slot, "thumb-" + town);
}

class SaveInterruptionTest : public ::testing::TestWithParam<int> {
protected:
    savetest::World world;
};

TEST_P(SaveInterruptionTest, FailingWriteAtEveryStep)
{
    const int type = GetParam();
    SaveGame place;
    place.setSlot(type, 0);
    // Count the operations of an undisturbed save over a save with a backup.
    ASSERT_TRUE(saveNamed("Alpha", type, 0));
    ASSERT_TRUE(saveNamed("Beta", type, 0));
    FailingWriter counter(1 << 30);
    game::setSaveGameFileWriter(&counter);
    ASSERT_TRUE(saveNamed("Gamma", type, 0));
    game::setSaveGameFileWriter(nullptr);
    const int steps = counter.count;
    ASSERT_EQ(16, steps);  // four backup copies and four new files, each written and renamed

    for (int failAt = 0; failAt < steps; ++failAt) {
        SCOPED_TRACE(failAt);
        place.deleteFiles();
        ASSERT_TRUE(saveNamed("Alpha", type, 0));
        ASSERT_TRUE(saveNamed("Beta", type, 0));
        FailingWriter writer(failAt);
        game::setSaveGameFileWriter(&writer);
        EXPECT_FALSE(saveNamed("Gamma", type, 0));
        game::setSaveGameFileWriter(nullptr);
        // Nothing completed the new save, so the listing offers the previous game.
        EXPECT_EQ("Beta", loadedTag(type, 0));
        const std::string backup = backupTag(type, 0);
        EXPECT_TRUE(backup == "" || backup == "Alpha" || backup == "Beta") << backup;

        // The next save that succeeds puts everything in order.
        ASSERT_TRUE(saveNamed("Gamma", type, 0));
        EXPECT_EQ("Gamma", loadedTag(type, 0));
        EXPECT_EQ("Beta", backupTag(type, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Places, SaveInterruptionTest,
                         ::testing::Values(int(game::SaveGameType_Slot), int(game::SaveGameType_Autosave)));

// A child process saves over and over and is killed at a random moment; the parent then
// loads what is there.
TEST(SaveKillTest, KilledSaverLeavesALoadableGame)
{
    savetest::World world;
    ASSERT_TRUE(saveNamed("Alpha", game::SaveGameType_Slot, 1));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(saveNamed("Alpha", game::SaveGameType_Slot, 1));
    const int saveMicros = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count());
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> savesBeforeKill(0, 2);
    std::uniform_int_distribution<int> delayMicros(0, 2 * saveMicros);
    int replaced = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        int done[2];
        ASSERT_EQ(0, ::pipe(done));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            for (int i = 0;; ++i) {
                saveNamed(i % 2 == 0 ? "Beta" : "Gamma", game::SaveGameType_Slot, 1);
                // Tells the parent that one more save is complete.
                if (::write(done[1], "s", 1) != 1) {
                    ::_exit(1);
                }
            }
        }
        ::close(done[1]);
        // Let the child finish a few saves, then kill it somewhere inside the next ones.
        const int wait = savesBeforeKill(random);
        char byte;
        for (int i = 0; i < wait; ++i) {
            ASSERT_EQ(1, ::read(done[0], &byte, 1));
        }
        ::usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ::close(done[0]);
        const std::string tag = loadedTag(game::SaveGameType_Slot, 1);
        EXPECT_TRUE(tag == "Alpha" || tag == "Beta" || tag == "Gamma") << tag;
        const std::string backup = backupTag(game::SaveGameType_Slot, 1);
        EXPECT_TRUE(backup == "" || backup == "Alpha" || backup == "Beta" || backup == "Gamma") << backup;
        replaced += tag != "Alpha";
    }
    EXPECT_GT(replaced, 0);
}

}  // namespace

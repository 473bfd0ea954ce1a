#include "game/savegames/savegame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "as_nobody.h"
#include "game/open_game.h"
#include "game/savegames/datachunk.h"
#include "savegame_test_support.h"

namespace {

using game::SaveGame;
using game::SaveGameType_Autosave;
using game::SaveGameType_Slot;

bool exists(std::string const& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string descriptorTown(std::string const& path)
{
    std::unique_ptr<game::DataChunk> root(game::DataChunk::fromFile(path));
    return root ? root->readString() : std::string("<unreadable>");
}

void flipByte(std::string const& path, size_t offsetFromEnd)
{
    std::string bytes = testsupport::readFile(path);
    ASSERT_GT(bytes.size(), offsetFromEnd);
    bytes[bytes.size() - 1 - offsetFromEnd] ^= 0x5A;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SaveGameTest : public ::testing::Test {
protected:
    void save(std::string const& town, int type, int slot, int width = 8, std::string const& thumb = "")
    {
        std::unique_ptr<game::GameInstance> g = savetest::makeGame(town, width);
        ASSERT_TRUE(savetest::saveTo(*g, type, slot, thumb));
    }

    std::vector<std::string> listedTowns(unsigned mask, bool includeCorrupt = false)
    {
        std::vector<std::string> towns;
        for (SaveGame* s : SaveGame::getAvailableSaveGames(mask, includeCorrupt)) {
            towns.push_back(std::to_string(s->getType()) + ":" + std::to_string(s->getSlot()) + ":" + s->getTownName() +
                            (s->isUsingBackup() ? ":bak" : "") + (s->isCorrupt() ? ":corrupt" : ""));
            delete s;
        }
        return towns;
    }

    savetest::World world;
};

TEST_F(SaveGameTest, PlacesAndFileNames)
{
    struct Case {
        int type;
        int slot;
        const char* folder;
    } cases[] = {{SaveGameType_Slot, 0, "save00"},
                 {SaveGameType_Slot, 3, "save03"},
                 {SaveGameType_Slot, 11, "save11"},
                 {SaveGameType_Autosave, 0, "autosave00"}};
    for (Case const& c : cases) {
        SaveGame s;
        s.setSlot(c.type, c.slot);
        const std::string folder = world.dir.path() + "/savegames/" + c.folder + "/";
        EXPECT_EQ(folder, s.getStoragePath());
        EXPECT_EQ(folder + "save", s.getFilenameOfDescriptor());
        EXPECT_EQ(folder + "map", s.getFilenameOfTileMap());
        EXPECT_EQ(folder + "data", s.getFilenameOfContent());
        EXPECT_EQ(folder + "thumbnail.jpg", s.getFilenameOfThumbnail());
        s.setUsingBackup(true);
        EXPECT_EQ(folder + "data.bak", s.getFilenameOfContent());
    }
    EXPECT_EQ(1, SaveGame::getSlotCount(SaveGameType_Autosave));
    EXPECT_EQ(12, SaveGame::getSlotCount(SaveGameType_Slot));
    EXPECT_EQ(0, SaveGame::getSlotCount(game::SaveGameType_Scenario));
    // A writable folder without the trailing slash gives the same root.
    cocos2d::CCFileUtils::setWriteablePath(world.dir.path());
    EXPECT_EQ(world.dir.path() + "/savegames/", SaveGame::getStorageRoot());
}

TEST_F(SaveGameTest, SavedGameIsListedWithNameAndTime)
{
    save("Ashford", SaveGameType_Slot, 2);
    std::unique_ptr<SaveGame> s = savetest::listed(SaveGameType_Slot, 2);
    ASSERT_TRUE(s);
    EXPECT_EQ("Ashford", s->getTownName());
    EXPECT_EQ(1700000000u, s->getTime());
    EXPECT_FALSE(s->isUsingBackup());
    for (const char* f : {"save", "map", "data"}) {
        EXPECT_TRUE(game::DataChunk::isChunkFile(world.savePath("save02", f))) << f;
        EXPECT_FALSE(exists(world.savePath("save02", std::string(f) + ".tmp"))) << f;
    }
}

TEST_F(SaveGameTest, SecondSaveKeepsFirstInBackup)
{
    save("First", SaveGameType_Slot, 1, 8, "jpeg-one");
    // Saving into a slot without a complete save makes no backup.
    for (const char* f : {"save.bak", "map.bak", "data.bak", "thumbnail.jpg.bak"}) {
        EXPECT_FALSE(exists(world.savePath("save01", f))) << f;
    }
    save("Second", SaveGameType_Slot, 1, 8, "jpeg-two");
    EXPECT_EQ("Second", descriptorTown(world.savePath("save01", "save")));
    EXPECT_EQ("First", descriptorTown(world.savePath("save01", "save.bak")));
    EXPECT_EQ("jpeg-one", testsupport::readFile(world.savePath("save01", "thumbnail.jpg.bak")));

    SaveGame backup;
    backup.setSlot(SaveGameType_Slot, 1);
    backup.setUsingBackup(true);
    backup.readDescription();
    backup.checkFiles();
    ASSERT_FALSE(backup.isCorrupt());
    std::unique_ptr<game::GameInstance> g = game::openGame(backup, savetest::worldContent());
    ASSERT_TRUE(g);
    EXPECT_EQ("First", g->getProperties().get("tag", std::string()));
}

TEST_F(SaveGameTest, AutosaveKeepsBackupToo)
{
    save("Early", SaveGameType_Autosave, 0);
    save("Late", SaveGameType_Autosave, 0);
    EXPECT_EQ("Early", descriptorTown(world.savePath("autosave00", "save.bak")));
}

TEST_F(SaveGameTest, SlotWithOnlyBackupIsListedFromBackup)
{
    save("Old", SaveGameType_Slot, 5);
    save("New", SaveGameType_Slot, 5);
    for (const char* f : {"save", "map", "data"}) {
        ASSERT_EQ(0, ::unlink(world.savePath("save05", f).c_str()));
    }
    EXPECT_EQ(std::vector<std::string>{"2:5:Old:bak"}, listedTowns(3));
    // A slot the listing shows is not offered as free.
    for (int slot = 0; slot < 5; ++slot) {
        save("Town" + std::to_string(slot), SaveGameType_Slot, slot);
    }
    EXPECT_EQ(6, SaveGame::findFreeSlot(SaveGameType_Slot));
}

TEST_F(SaveGameTest, FindFreeSlot)
{
    EXPECT_EQ(0, SaveGame::findFreeSlot(SaveGameType_Slot));
    EXPECT_EQ(0, SaveGame::findFreeSlot(SaveGameType_Autosave));
    for (int slot = 0; slot < 4; ++slot) {
        save("Town" + std::to_string(slot), SaveGameType_Slot, slot);
    }
    EXPECT_EQ(4, SaveGame::findFreeSlot(SaveGameType_Slot));
    for (int slot = 4; slot < 12; ++slot) {
        save("Town" + std::to_string(slot), SaveGameType_Slot, slot);
    }
    EXPECT_EQ(-1, SaveGame::findFreeSlot(SaveGameType_Slot));
    EXPECT_EQ(-1, SaveGame::findFreeSlot(game::SaveGameType_Scenario));
}

TEST_F(SaveGameTest, ListingOrderAndMask)
{
    save("Seven", SaveGameType_Slot, 7);
    save("Zero", SaveGameType_Slot, 0);
    save("Auto", SaveGameType_Autosave, 0);
    EXPECT_EQ((std::vector<std::string>{"1:0:Auto", "2:0:Zero", "2:7:Seven"}), listedTowns(3));
    EXPECT_EQ((std::vector<std::string>{"2:0:Zero", "2:7:Seven"}), listedTowns(2));
    EXPECT_EQ((std::vector<std::string>{"1:0:Auto"}), listedTowns(1));
    EXPECT_TRUE(listedTowns(0).empty());
}

// Damage in any of the three files, with and without a backup to fall back to.
TEST_F(SaveGameTest, DamagedSaveFallsBackOrIsListedCorrupt)
{
    for (const char* file : {"save", "map", "data"}) {
        SCOPED_TRACE(file);
        save("Good", SaveGameType_Slot, 0);
        save("Newer", SaveGameType_Slot, 0);
        flipByte(world.savePath("save00", file), 2);
        EXPECT_EQ(std::vector<std::string>{"2:0:Good:bak"}, listedTowns(2));

        flipByte(world.savePath("save00", std::string(file) + ".bak"), 2);
        EXPECT_TRUE(listedTowns(2).empty());
        std::vector<std::string> all = listedTowns(2, true);
        ASSERT_EQ(1u, all.size());
        EXPECT_NE(std::string::npos, all[0].find(":corrupt"));
        EXPECT_EQ(0, SaveGame::findFreeSlot(SaveGameType_Slot));

        // Loading the damaged files fails cleanly and marks the savegame.
        SaveGame s;
        s.setSlot(SaveGameType_Slot, 0);
        std::unique_ptr<game::GameInstance> g = game::openGame(s, savetest::worldContent());
        if (std::string(file) != "save") {
            EXPECT_FALSE(g);
            EXPECT_TRUE(s.isCorrupt());
        }
        g.reset();
        SaveGame cleanup;
        cleanup.setSlot(SaveGameType_Slot, 0);
        ASSERT_TRUE(cleanup.deleteFiles());
    }
}

// The descriptor alone is rewritten only for files it vouches for: a place whose map is
// already the next save's (a save stopped between its renames) keeps its descriptor, so the
// slot is not listed as a mix of two games.
TEST_F(SaveGameTest, DescriptionIsWrittenOnlyForFilesThatBelongTogether)
{
    save("Other", SaveGameType_Slot, 5, 12);
    save("Ashford", SaveGameType_Slot, 4);
    game::SaveGame::setClock([] { return uint32_t(1700000500); });
    {
        std::unique_ptr<SaveGame> s = savetest::listed(SaveGameType_Slot, 4);
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->writeDescription());
    }
    std::unique_ptr<SaveGame> renamed = savetest::listed(SaveGameType_Slot, 4);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(1700000500u, renamed->getTime());
    EXPECT_EQ("Ashford", renamed->getTownName());
    EXPECT_TRUE(game::openGame(*renamed, savetest::worldContent()));

    const std::string descriptor = testsupport::readFile(world.savePath("save04", "save"));
    std::ofstream(world.savePath("save04", "map"), std::ios::binary | std::ios::trunc)
        << testsupport::readFile(world.savePath("save05", "map"));
    game::SaveGame::setClock([] { return uint32_t(1700000900); });
    SaveGame half;
    half.setSlot(SaveGameType_Slot, 4);
    half.readDescription();
    EXPECT_FALSE(half.writeDescription());
    EXPECT_EQ(descriptor, testsupport::readFile(world.savePath("save04", "save")));
    // The place is not listed with the other game's map.
    for (std::string const& town : listedTowns(2, true)) {
        EXPECT_TRUE(town == "2:5:Other" || town.find("2:4:Ashford:corrupt") == 0) << town;
    }
}

// A writable folder given relative to the current folder is the same folder for writers
// and readers (readers would otherwise look for it in the bundle): the save is listed and
// loads, and a second save keeps the first as its backup.
TEST_F(SaveGameTest, RelativeWritableFolderListsItsSaves)
{
    char cwd[4096];
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, ::chdir(world.dir.path().c_str()));
    cocos2d::CCFileUtils::setResourcePath(world.dir.path() + "/bundle/");
    cocos2d::CCFileUtils::setWriteablePath("rel");
    const std::string writable = cocos2d::CCFileUtils::getWriteablePath();
    save("First", SaveGameType_Slot, 1);
    save("Second", SaveGameType_Slot, 1);
    const std::vector<std::string> towns = listedTowns(2);
    std::unique_ptr<SaveGame> s = savetest::listed(SaveGameType_Slot, 1);
    const bool loads = s && game::openGame(*s, savetest::worldContent()) != nullptr;
    ASSERT_EQ(0, ::chdir(cwd));
    EXPECT_EQ(world.dir.path() + "/rel/", writable);
    EXPECT_EQ(std::vector<std::string>{"2:1:Second"}, towns);
    EXPECT_TRUE(loads);
    EXPECT_EQ("First", descriptorTown(world.dir.path() + "/rel/savegames/save01/save.bak"));
}

TEST_F(SaveGameTest, DescriptorWithoutFileChecksIsStillRead)
{
    save("Plain", SaveGameType_Slot, 3);
    // A descriptor holding only the town name and the time, as older saves have it.
    game::DataChunk descriptor(game::DataChunkType_Data, game::SaveGameData_Descriptor, 1);
    descriptor.writeString("Plain");
    descriptor.write(uint32_t(12345), 4);
    ASSERT_TRUE(descriptor.toFile(world.savePath("save03", "save")));
    std::unique_ptr<SaveGame> s = savetest::listed(SaveGameType_Slot, 3);
    ASSERT_TRUE(s);
    EXPECT_EQ(12345u, s->getTime());
    EXPECT_TRUE(game::openGame(*s, savetest::worldContent()));
}

// The descriptor is checked like every other record: its type, id, flags and version, and no
// bytes after what it holds. A descriptor that fails any check makes the place unlisted (its
// backup, when intact, stands in).
TEST_F(SaveGameTest, TheDescriptorsHeaderAndLengthAreChecked)
{
    save("Checked", SaveGameType_Slot, 5);
    const std::string path = world.savePath("save05", "save");
    const std::string good = testsupport::readFile(path);
    ASSERT_GT(good.size(), 13u);
    ASSERT_TRUE(savetest::listed(SaveGameType_Slot, 5));
    // The record header after the magic: type, flags, id (2 bytes), version, payload size (4).
    const size_t type = 4, flags = 5, id = 6, version = 8;
    struct Case {
        const char* name;
        size_t at;
        unsigned char value;
    } const headers[] = {
        {"a container", type, 1},       {"unknown flags", flags, 0x02},  {"unknown flags too", flags, 0x80},
        {"the map record's id", id, 1}, {"a newer version", version, 2},
    };
    for (Case const& c : headers) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        bytes[c.at] = static_cast<char>(c.value);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_FALSE(savetest::listed(SaveGameType_Slot, 5));
    }

    // Bytes after the file checks, or after the time in place of them.
    for (int extra : {1, 24, 26}) {
        SCOPED_TRACE(extra);
        game::DataChunk descriptor(game::DataChunkType_Data, game::SaveGameData_Descriptor, 1);
        descriptor.writeString("Checked");
        descriptor.write(uint32_t(7), 4);
        for (int i = 0; i < extra; ++i) {
            descriptor.write(uint8_t(1));
        }
        ASSERT_TRUE(descriptor.toFile(path));
        EXPECT_FALSE(savetest::listed(SaveGameType_Slot, 5));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << good + std::string("\0", 1);
    EXPECT_FALSE(savetest::listed(SaveGameType_Slot, 5)) << "a byte after the record";

    // The good descriptor, compressed, is still read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << good;
    std::unique_ptr<game::DataChunk> kept(game::DataChunk::fromFile(path));
    ASSERT_TRUE(kept);
    game::DataChunk compressed(game::DataChunkType_Data, game::SaveGameData_Descriptor, 1);
    const std::string payload = kept->getPayload();
    compressed.writeBytes(payload.data(), payload.size());
    compressed.setCompressed(true);
    ASSERT_TRUE(compressed.toFile(path));
    std::unique_ptr<SaveGame> s = savetest::listed(SaveGameType_Slot, 5);
    ASSERT_TRUE(s);
    EXPECT_EQ("Checked", s->getTownName());
}

TEST_F(SaveGameTest, ThumbnailAndDelete)
{
    save("Pic", SaveGameType_Slot, 4, 8, std::string("\xFF\xD8jpeg\0bytes", 12));
    std::unique_ptr<SaveGame> s = savetest::listed(SaveGameType_Slot, 4);
    ASSERT_TRUE(s);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(s->loadThumbnail(&data, &size));
    EXPECT_EQ(std::string("\xFF\xD8jpeg\0bytes", 12), std::string(reinterpret_cast<char*>(data), size));
    delete[] data;
    ASSERT_TRUE(s->writeThumbnail("replaced"));
    ASSERT_TRUE(s->loadThumbnail(&data, &size));
    EXPECT_EQ("replaced", std::string(reinterpret_cast<char*>(data), size));
    delete[] data;

    EXPECT_TRUE(s->deleteFiles());
    EXPECT_FALSE(exists(world.dir.path() + "/savegames/save04"));
    EXPECT_FALSE(s->loadThumbnail(&data, &size));
    EXPECT_EQ(nullptr, data);
    EXPECT_TRUE(listedTowns(3).empty());
}

TEST_F(SaveGameTest, LongTownNameIsRefusedWithoutTouchingThePreviousSave)
{
    save("Before", SaveGameType_Slot, 6);
    std::unique_ptr<game::GameInstance> g = savetest::makeGame(std::string(0xFFFF, 'x'), 8);
    std::unique_ptr<SaveGame> s(SaveGame::create(g.get()));
    s->setSlot(SaveGameType_Slot, 6);
    EXPECT_FALSE(s->save());
    g.reset();
    std::unique_ptr<SaveGame> kept = savetest::listed(SaveGameType_Slot, 6);
    ASSERT_TRUE(kept);
    EXPECT_EQ("Before", kept->getTownName());
}

// A name stored with control characters (by a game that let them in) is listed and loaded with
// a space for each, so that no line that shows it is cut or broken; the next save stores that.
TEST_F(SaveGameTest, AStoredNameWithControlCharactersLoadsWithSpaces)
{
    const std::string stored("Oak\nHill\0Vale\x7f", 14);
    save(stored, SaveGameType_Slot, 5);
    EXPECT_EQ(stored, descriptorTown(world.savePath("save05", "save"))) << "written as it was";
    std::unique_ptr<SaveGame> s = savetest::listed(SaveGameType_Slot, 5);
    ASSERT_TRUE(s);
    EXPECT_EQ("Oak Hill Vale ", s->getTownName());
    std::unique_ptr<game::GameInstance> loaded = game::openGame(*s, savetest::worldContent());
    ASSERT_TRUE(loaded);
    EXPECT_EQ("Oak Hill Vale ", loaded->getTownName());
    ASSERT_TRUE(savetest::saveTo(*loaded, SaveGameType_Slot, 5));
    EXPECT_EQ("Oak Hill Vale ", descriptorTown(world.savePath("save05", "save")));
}

TEST_F(SaveGameTest, UnwritableFolderFailsAndKeepsCorruptFlag)
{
    // A file where the folder should be: the folder cannot be made.
    world.dir.write("savegames/save09", "not a folder");
    std::unique_ptr<game::GameInstance> g = savetest::makeGame("Nowhere", 8);
    std::unique_ptr<SaveGame> s(SaveGame::create(g.get()));
    s->setSlot(SaveGameType_Slot, 9);
    s->markCorrupt();
    EXPECT_FALSE(s->save());
    EXPECT_TRUE(s->isCorrupt());
    // The trees are kept for another attempt.
    EXPECT_NE(nullptr, s->getContentData());
    ASSERT_EQ(0, ::unlink((world.dir.path() + "/savegames/save09").c_str()));
    EXPECT_TRUE(s->save());
    EXPECT_FALSE(s->isCorrupt());
}

// A savegame folder that may not be made leaves the cause in errno (the log line names it):
// EACCES of the folder refused, not ENOENT of the missing folder after it. As root permission
// bits stop nothing: the check then runs in a child that has become the user nobody.
TEST_F(SaveGameTest, AFolderThatMayNotBeMadeLeavesItsCause)
{
    ASSERT_EQ(0, ::chmod(world.dir.path().c_str(), 0755));
    ASSERT_EQ(0, ::mkdir((world.dir.path() + "/savegames").c_str(), 0555));
    std::unique_ptr<SaveGame> s(new SaveGame());
    s->setSlot(SaveGameType_Slot, 3);
    const testsupport::AsNobody outcome = testsupport::checkAsNobody([&s] {
        errno = 0;
        return !s->createFolder() && errno == EACCES;
    });
    if (outcome == testsupport::AsNobody::NoOtherUser) GTEST_SKIP() << "root, and no other user to become";
    EXPECT_EQ(testsupport::AsNobody::Passed, outcome) << "another cause, or the folder was made";
}

TEST_F(SaveGameTest, SaveWithoutTreesFails)
{
    SaveGame s;
    s.setSlot(SaveGameType_Slot, 0);
    s.setTownName("Empty");
    EXPECT_FALSE(s.save());
    EXPECT_TRUE(listedTowns(3).empty());
}

}  // namespace

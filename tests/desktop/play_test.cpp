// Opening a saved game from the command line: after the loading screen the map is drawn, a script's pinch zooms it out
// and the game is saved back into its slot on the way to the background.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CCFileUtils.h"
#include "CCImage.h"
#include "game/eco/broker.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/savegames/savegame.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "test_support.h"

namespace {

int runKelmora(const std::string& args, const testsupport::TempDir& dir, std::string* output)
{
    const std::string out = dir.file("run-output.txt");
    const int status = std::system(
        ("'" KELMORA_BINARY "' --data '" + dir.file("data") + "' " + args + " > '" + out + "' 2>&1").c_str());
    *output = testsupport::readFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A grass town with a lake, saved in numbered slot 0 of the data folder.
void saveTown(const testsupport::TempDir& dir)
{
    cocos2d::CCFileUtils::setWriteablePath(dir.file("data") + "/");
    game::UserProfile::purgeInstance();
    {
        std::unique_ptr<game::GameInstance> g(new game::GameInstance());
        game::map::TileMap* map = new game::map::TileMap(40, 40);
        map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
        map->setTileGrounds(17, 17, 6, 6, &kelmora::grounds::water, 0);
        g->setTileMap(map);
        g->setTheme(&kelmora::themes::summer);
        g->setTownName("Lakeside");
        g->getProperties().put("camera.center.x", 20);
        g->getProperties().put("camera.center.y", 20);
        std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
        save->setSlot(game::SaveGameType_Slot, 0);
        ASSERT_TRUE(save->createFolder());
        ASSERT_TRUE(save->save());
    }
    game::UserProfile::purgeInstance();
    testsupport::resetEngineCore();
}

// Share of the image's pixels in the map scene's background colour.
double backgroundShare(const std::string& png)
{
    cocos2d::CCImage image;
    if (!image.initWithImageFile(png.c_str())) return -1;
    const int channels = image.hasAlpha() ? 4 : 3;
    long n = 0;
    const long all = static_cast<long>(image.getWidth()) * image.getHeight();
    for (long i = 0; i < all; ++i) {
        const unsigned char* p = image.getData() + i * channels;
        n += (std::abs(p[0] - 123) <= 2 && std::abs(p[1] - 135) <= 2 && std::abs(p[2] - 5) <= 2) ? 1 : 0;
    }
    return static_cast<double>(n) / static_cast<double>(all);
}

TEST(PlayTest, ASavedGameIsDrawnZoomedByAScriptedPinchAndSavedBack)
{
    testsupport::TempDir dir;
    saveTown(dir);
    const std::string script =
        dir.write("script.txt", "@300\ncapture \"" + dir.file("before.png") +
                                    "\"\n@301\npinch 240 160 0.5\n@302\npinch 240 160 0.5\n"
                                    "@310\ncapture \"" +
                                    dir.file("after.png") + "\"\n@311\nbackground\n@313\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --script '" + script + "'", dir,
                            &output))
        << output;
    const double before = backgroundShare(dir.file("before.png"));
    const double after = backgroundShare(dir.file("after.png"));
    // At zoom 1 the town fills the screen; zoomed out the land beyond the map shows.
    EXPECT_GE(before, 0.0) << output;
    EXPECT_LT(before, 0.05);
    EXPECT_GT(after, before + 0.1);
    // Straight to the map: neither the menu's sheet and music nor the decay overlays of a
    // town without decay were loaded.
    for (const char* unused : {"images/menu/menu.png", "bgm/bgm_menu", "buildings_decay"}) {
        EXPECT_EQ(std::string::npos, output.find(unused)) << unused;
    }
    EXPECT_NE(std::string::npos, output.find("loading: texture images/hud/hud.png"));

    // Going to the background saved the game back into its slot with the new zoom.
    cocos2d::CCFileUtils::setWriteablePath(dir.file("data") + "/");
    std::vector<game::SaveGame*> saves = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
    ASSERT_EQ(1u, saves.size());
    EXPECT_EQ(0, saves[0]->getSlot());
    EXPECT_EQ("Lakeside", saves[0]->getTownName());
    for (game::SaveGame* s : saves) delete s;
}

TEST(PlayTest, AnUnknownGameIsLoggedAndTheMenuFollowsWithItsArt)
{
    testsupport::TempDir dir;
    std::string output;
    EXPECT_EQ(0,
              runKelmora("--headless --no-launch-delay --frames 200 --strict-bundle --play nowhere.tmm", dir, &output))
        << output;
    const size_t noGame = output.find("no game \"nowhere.tmm\"");
    ASSERT_NE(std::string::npos, noGame);
    // The menu, whose art the splash left out, loads it after all.
    EXPECT_NE(std::string::npos, output.find("loading: texture images/menu/menu.png", noGame)) << output;
    EXPECT_EQ(64, runKelmora("--headless --play slot:12", dir, &output));
}

}  // namespace

// A run none of whose saves is written (here the first free slot's folder cannot be made)
// ends with exit code 1 and one line naming the save; a run whose save was written exits 0.
TEST(PlayTest, ARunWhoseEverySaveFailedExitsWithOneLine)
{
    testsupport::TempDir dir;
    saveTown(dir);
    // Slot 0 holds the town; slot 1, the first free one, is a file where its folder goes.
    dir.write("data/savegames/save01", "not a folder");
    const std::string script = dir.write("script.txt", "@300\nbackground\n@302\nforeground\n@304\nquit\n");
    std::string output;
    // The scenario has no place yet: its save goes to the first free slot.
    EXPECT_EQ(
        1, runKelmora("--headless --no-launch-delay --device phone --play sandbox_coast.tmm --script '" + script + "'",
                      dir, &output))
        << output;
    size_t lines = 0;
    for (size_t at = output.find("kelmora: no save of this run was written"); at != std::string::npos;
         at = output.find("kelmora: no save of this run was written", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(1u, lines) << output;
    EXPECT_NE(std::string::npos, output.find("failed")) << output;
    EXPECT_NE(std::string::npos, output.find("savegames/save01")) << output;

    // The town of slot 0 saves back into its folder: the run succeeds.
    EXPECT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --script '" + script + "'", dir,
                            &output))
        << output;
    EXPECT_EQ(std::string::npos, output.find("no save of this run")) << output;
}

namespace {

// On the 1x phone the HUD's counters are drawn on whole pixels: the white fill of their digits
// shows as pure white, where a label half a pixel off blurs every stroke into grey.
TEST(PlayTest, TheHudCountersAreCrispOnThePhone)
{
    testsupport::TempDir dir;
    const std::string shot = dir.file("hud.png");
    const std::string script = dir.write(
        "script.txt", "@300\ntap 240 155\n@305\ntext \"Oakford\"\n@310\nkey back\n@400\ncapture " + shot + "\nquit\n");
    std::string output;
    ASSERT_EQ(
        0, runKelmora("--headless --no-launch-delay --device phone --play sandbox_coast.tmm --script '" + script + "'",
                      dir, &output))
        << output;
    cocos2d::CCImage image;
    ASSERT_TRUE(image.initWithImageFile(shot.c_str()));
    ASSERT_EQ(480, image.getWidth());
    const int channels = image.hasAlpha() ? 4 : 3;
    int white = 0;
    // The prestige, coin and worker counters in the upper right.
    for (int y = 0; y < 80; ++y) {
        for (int x = 370; x < 470; ++x) {
            const unsigned char* p = image.getData() + (y * image.getWidth() + x) * channels;
            white += p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
        }
    }
    EXPECT_GE(white, 20);
}

// A question over a book takes Escape alone: holding a savegame of the Continue book asks
// whether to delete it; Escape cancels the question and the book stays open, a second Escape
// closes the book, and the savegame is still there.
TEST(PlayTest, EscapeCancelsTheQuestionOverABookAndLeavesTheBook)
{
    testsupport::TempDir dir;
    saveTown(dir);
    const std::string asked = dir.file("asked.png"), cancelled = dir.file("cancelled.png"),
                      closed = dir.file("closed.png");
    const std::string script =
        dir.write("script.txt", "@240\ntap 360 185\n@300\ndown 0 150 242\n@400\nup 0 150 242\n@430\ncapture " + asked +
                                    "\n@440\nkey back\n@470\ncapture " + cancelled +
                                    "\n@480\nkey back\n@520\ncapture " + closed + "\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --script '" + script + "'", dir, &output))
        << output;
    // The parchment of the book's left page, or the menu's picture where the book was.
    auto parchment = [](const std::string& png) {
        cocos2d::CCImage image;
        if (!image.initWithImageFile(png.c_str())) return false;
        const int channels = image.hasAlpha() ? 4 : 3;
        const unsigned char* p = image.getData() + (250 * image.getWidth() + 150) * channels;
        return p[0] > 220 && p[1] > 205 && p[2] > 170;
    };
    EXPECT_TRUE(parchment(asked));
    EXPECT_TRUE(parchment(cancelled)) << "the book stays open";
    EXPECT_FALSE(parchment(closed));
    EXPECT_TRUE(std::filesystem::exists(dir.file("data/savegames/save00/save"))) << output;
}

}  // namespace

// Opening a saved game from the command line: after the loading screen the map is drawn, a script's pinch zooms it out
// and the game is saved back into its slot on the way to the background.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "CCImage.h"
#include "game/eco/broker.h"
#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "game/quests/quest_handler.h"
#include "game/savegames/savegame.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "test_support.h"

namespace {

// Every run here is headless and draws only the frames a capture or view dump reads, unless
// `everyFrame` (the text field's caret and the gallery's picture follow the frames drawn).
int runKelmora(const std::string& args, const testsupport::TempDir& dir, std::string* output, bool everyFrame = false)
{
    const std::string out = dir.file("run-output.txt");
    const std::string drawing = everyFrame ? "" : " --draw-only-read";
    const int status = std::system(
        ("'" KELMORA_BINARY "'" + drawing + " --data '" + dir.file("data") + "' " + args + " > '" + out + "' 2>&1")
            .c_str());
    *output = testsupport::readFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The coast scenario played headless on the phone with seed 1 by the script, the platform's
// calls logged to `platformLog` when one is given.
int playCoast(const testsupport::TempDir& dir, const std::string& script, const std::string& platformLog,
              std::string* output, bool everyFrame = false)
{
    std::string args =
        "--headless --no-launch-delay --device phone --seed 1 --play sandbox_coast.tmm --script '" + script + "'";
    if (!platformLog.empty()) args += " --platform-log '" + platformLog + "'";
    return runKelmora(args, dir, output, everyFrame);
}

// A grass town with a lake, saved in numbered slot 0 of the data folder; `furnish` may add
// to the game before it is saved.
void saveTown(const testsupport::TempDir& dir, const std::function<void(game::GameInstance&)>& furnish = {})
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
        if (furnish) furnish(*g);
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

// Pixels of a capture darker than the parchment of the bubbles and the books, in the band of
// rows [top, bottom) and columns [left, right) counted from the upper left.
int inkIn(const cocos2d::CCImage& image, int left, int right, int top, int bottom)
{
    const int channels = image.hasAlpha() ? 4 : 3;
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const unsigned char* p = image.getData() + (y * image.getWidth() + x) * channels;
            n += p[0] < 170 && p[1] < 140 && p[2] < 110;
        }
    }
    return n;
}

// The warnings that a building is about to collapse are longer than a bubble's line: they are
// read whole on two lines of the bubble, in English and in German. The town holds a lumberjack
// (its workers stop) and a town house (no more taxes), both a moment from collapse; their
// bubbles come one after the other.
TEST(PlayTest, CollapseWarningsAreReadWholeOnTwoLinesOfTheirBubble)
{
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        testsupport::TempDir dir;
        saveTown(dir, [](game::GameInstance& g) {
            const struct {
                const game::map::BuildingClass* kind;
                int x, y;
            } buildings[] = {{&kelmora::buildings::lumberjack, 10, 18}, {&kelmora::buildings::townHouse, 27, 18}};
            for (const auto& b : buildings) {
                game::map::Building* building = b.kind->createInstance();
                ASSERT_TRUE(g.getTileMap()->add(b.x, b.y, building));
                building->setDurability(0.0001f);
            }
        });
        const std::string first = dir.file("first.png"), second = dir.file("second.png");
        const std::string script =
            dir.write("script.txt", "@330\ncapture " + first + "\n@830\ncapture " + second + "\n@840\nquit\n");
        std::string output;
        ASSERT_EQ(0, runKelmora(std::string("--headless --no-launch-delay --device phone --lang ") + language +
                                    " --play slot:0 --script '" + script + "'",
                                dir, &output))
            << output;
        for (const std::string& png : {first, second}) {
            SCOPED_TRACE(png);
            cocos2d::CCImage image;
            ASSERT_TRUE(image.initWithImageFile(png.c_str()));
            // The bubble spans the top 36 rows, its text starts right of the 32 points of the
            // icon: ink in its upper and its lower third, and the second line reaches far right.
            EXPECT_GT(inkIn(image, 34, 226, 2, 13), 30);
            EXPECT_GT(inkIn(image, 34, 226, 24, 34), 30);
            EXPECT_GT(inkIn(image, 150, 226, 20, 34), 10);
        }
    }
}

// Escape on the pause book's rename page closes the keyboard alone: the book stays open with
// the typed name; a second Escape closes the book, and the town is called by the new name.
TEST(PlayTest, EscapeOnTheRenamePageClosesTheKeyboardFirst)
{
    testsupport::TempDir dir;
    saveTown(dir);
    const std::string typed = dir.file("typed.png"), closed = dir.file("closed.png"), log = dir.file("calls.jsonl");
    const std::string script = dir.write("script.txt",
                                         "@300\ntap 50 30\n@360\ntap 155 150\n@365\ntext "
                                         "\"\\b\\b\\b\\b\\b\\b\\b\\bOakford\"\n@370\nkey back\n@420\ncapture " +
                                             typed + "\n@430\nkey back\n@480\ncapture " + closed + "\n@490\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --platform-log '" + log +
                                "' --script '" + script + "'",
                            dir, &output))
        << output;
    cocos2d::CCImage shownTyped, shownClosed;
    ASSERT_TRUE(shownTyped.initWithImageFile(typed.c_str()));
    ASSERT_TRUE(shownClosed.initWithImageFile(closed.c_str()));
    // The parchment of the book's left page, or the map where the book was.
    auto parchment = [](const cocos2d::CCImage& image) {
        const int channels = image.hasAlpha() ? 4 : 3;
        const unsigned char* p = image.getData() + (250 * image.getWidth() + 150) * channels;
        return p[0] > 220 && p[1] > 205 && p[2] > 170;
    };
    EXPECT_TRUE(parchment(shownTyped)) << "the book stays open";
    EXPECT_FALSE(parchment(shownClosed));
    // The town was renamed once, when the book closed.
    const std::string calls = testsupport::readFile(log);
    int renames = 0;
    for (size_t at = calls.find("TOWN_RENAME"); at != std::string::npos; at = calls.find("TOWN_RENAME", at + 1)) {
        const size_t end = calls.find('\n', at);
        EXPECT_NE(std::string::npos, calls.substr(at, end - at).find("Oakford"));
        ++renames;
    }
    EXPECT_EQ(1, renames) << calls;
}

// Select-all on the pause book's rename page: the town's name is drawn on a band and the
// typed name replaces it whole.
TEST(PlayTest, SelectAllOnTheRenamePageReplacesTheName)
{
    testsupport::TempDir dir;
    saveTown(dir);
    const std::string selected = dir.file("selected.png"), log = dir.file("calls.jsonl");
    const std::string script =
        dir.write("script.txt", "@300\ntap 50 30\n@360\ntap 155 150\n@365\nkey selectall\n@370\ncapture " + selected +
                                    "\n@371\ntext \"Oakford\"\n@375\nkey back\n@380\nkey back\n@430\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --platform-log '" + log +
                                "' --script '" + script + "'",
                            dir, &output))
        << output;
    const std::string calls = testsupport::readFile(log);
    const size_t rename = calls.find("TOWN_RENAME");
    ASSERT_NE(std::string::npos, rename) << calls;
    const std::string line = calls.substr(rename, calls.find('\n', rename) - rename);
    EXPECT_NE(std::string::npos, line.find("\"Oakford\"")) << line;
    // The band: bluish pixels over the name at the top of the right page.
    cocos2d::CCImage shot;
    ASSERT_TRUE(shot.initWithImageFile(selected.c_str()));
    const int channels = shot.hasAlpha() ? 4 : 3;
    int bluish = 0;
    for (int y = 52; y < 70; ++y) {
        for (int x = 295; x < 345; ++x) {
            const unsigned char* p = shot.getData() + (y * shot.getWidth() + x) * channels;
            if (p[2] > p[0] + 20) ++bluish;
        }
    }
    EXPECT_GT(bluish, 300);
}

// Pixels of a capture that pass a test of their colour, in the box of rows [top, bottom) and
// columns [left, right) counted from the upper left; -1 when the capture cannot be read.
template <class Colour>
int pixelsIn(const std::string& png, int left, int right, int top, int bottom, Colour colour)
{
    cocos2d::CCImage image;
    if (!image.initWithImageFile(png.c_str())) return -1;
    const int channels = image.hasAlpha() ? 4 : 3;
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            n += colour(image.getData() + (y * image.getWidth() + x) * channels) ? 1 : 0;
        }
    }
    return n;
}

// Pixels in the green of the book's and the popups' ok ticks.
int greenIn(const std::string& png, int left, int right, int top, int bottom)
{
    return pixelsIn(png, left, right, top, bottom,
                    [](const unsigned char* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; });
}

// The fast-forward button of a town that used up its free seconds wears a price tag with the
// prestige star in its lower right corner, where the countdown of a town with seconds left
// stands: a tap now costs prestige.
TEST(PlayTest, FastForwardWithoutFreeSecondsWearsItsPrestigePriceTag)
{
    const struct {
        float seconds;
        bool tag;
    } cases[] = {{0.0f, true}, {60.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        testsupport::TempDir dir;
        saveTown(dir, [&c](game::GameInstance& g) { g.setFastForward(c.seconds); });
        const std::string shot = dir.file("shot.png");
        const std::string script = dir.write("script.txt", "@330\ncapture " + shot + "\n@331\nquit\n");
        std::string output;
        ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --strict-bundle --script '" +
                                    script + "'",
                                dir, &output))
            << output;
        // The button's lower right quarter (the button stands at the lower left, 40 points
        // square): the star's pink.
        const int pink = pixelsIn(shot, 20, 42, 205, 230,
                                  [](const unsigned char* p) { return p[0] > 180 && p[1] < 140 && p[2] > 150; });
        ASSERT_GE(pink, 0);
        if (c.tag) {
            EXPECT_GT(pink, 40);
        } else {
            EXPECT_EQ(0, pink);
        }
    }
}

// F1 (the menu key) in the pause book opens its info page, as its info bookmark does; Escape
// closes the page alone and the book stays.
TEST(PlayTest, TheMenuKeyOpensTheInfoPageOfTheBook)
{
    testsupport::TempDir dir;
    saveTown(dir);
    const std::string book = dir.file("book.png"), info = dir.file("info.png"), closed = dir.file("closed.png");
    const std::string script =
        dir.write("script.txt", "@300\ntap 50 30\n@360\ncapture " + book + "\n@365\nkey menu\n@400\ncapture " + info +
                                    "\n@410\nkey back\n@440\ncapture " + closed + "\n@450\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --script '" + script + "'", dir,
                            &output))
        << output;
    // The info page's ok tick in the lower right, over the book's page; the book's own tick
    // by its bookmarks stays.
    EXPECT_EQ(0, greenIn(book, 370, 410, 260, 300));
    EXPECT_GT(greenIn(info, 370, 410, 260, 300), 30);
    EXPECT_EQ(0, greenIn(closed, 370, 410, 260, 300));
    for (const std::string& png : {book, info, closed}) {
        EXPECT_GT(greenIn(png, 420, 450, 205, 240), 30) << png;
    }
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

// Escape on the tutorial question takes it away and chooses nothing: the scenario book stays
// open without the scenario's introduction, and the next pick of the scenario asks again (its
// no goes on to the scenario and would never ask again).
TEST(PlayTest, EscapeOnTheTutorialQuestionBacksOutWithoutChoosing)
{
    testsupport::TempDir dir;
    const std::string backed = dir.file("backed.png"), again = dir.file("again.png");
    const std::string script =
        dir.write("script.txt", "@240\ntap 360 162\n@300\ntap 140 183\n@345\nkey back\n@390\ncapture " + backed +
                                    "\n@400\ntap 140 183\n@440\ncapture " + again + "\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --script '" + script + "'", dir, &output))
        << output;
    // The colour at (x, y) from the top left of a capture.
    auto pixel = [](const std::string& png, int x, int y, unsigned char rgb[3]) {
        cocos2d::CCImage image;
        if (!image.initWithImageFile(png.c_str())) return false;
        const int channels = image.hasAlpha() ? 4 : 3;
        const unsigned char* p = image.getData() + (y * image.getWidth() + x) * channels;
        std::copy(p, p + 3, rgb);
        return true;
    };
    unsigned char rgb[3] = {};
    // The parchment of the book's right page, where the introduction shows the menu behind it.
    ASSERT_TRUE(pixel(backed, 325, 260, rgb));
    EXPECT_TRUE(rgb[0] > 220 && rgb[1] > 205 && rgb[2] > 170)
        << "the book stays open: " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    // The red cross of the question's no button.
    ASSERT_TRUE(pixel(again, 137, 178, rgb));
    EXPECT_TRUE(rgb[0] > 150 && rgb[1] < 90 && rgb[2] < 90)
        << "the question is asked again: " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
}

}  // namespace

namespace {

// The grass town holding `wood` of the 60 wood its one quest ("Before the snow", with its
// description) asks for.
void saveTownWithStoresQuest(const testsupport::TempDir& dir, float wood)
{
    const std::string questdb =
        dir.write("quests.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<questdb><group avatar=\"knight\">"
                  "<quest id=\"STORES\" title=\"T_QUEST_LATEFALL_01_TITLE\" description=\"T_QUEST_LATEFALL_01_DESC\" "
                  "start=\"instant\"><objectives><stock resource=\"wood\" amount=\"60\"/></objectives>"
                  "<rewards><resource resource=\"prestige\" amount=\"20\"/></rewards></quest></group></questdb>\n");
    saveTown(dir, [&](game::GameInstance& g) {
        g.getProperties().put("questdb", questdb);
        ASSERT_TRUE(g.getQuestHandler().loadQuestDB(questdb));
        const game::eco::Resource* stored = game::eco::Resource::findByName("wood");
        g.getGlobalStock().createStock(stored, 100.0f);
        g.getGlobalStock().getStockFor(stored)->add(wood);
        ASSERT_EQ(1, g.getQuestHandler().startInstantQuests());
    });
}

// The quest book counts what is done in whole units and never shows an objective's goal before
// it is met: a town holding 59.6 of the 60 wood a quest asks for shows the quest's slot as a
// town holding 59 does (both "59/60"); with 60 wood the slot differs (ready to collect).
TEST(PlayTest, TheQuestBookShowsNoGoalReachedBeforeItIs)
{
    std::vector<std::string> slots;
    for (float wood : {59.6f, 59.0f, 60.0f}) {
        SCOPED_TRACE(wood);
        testsupport::TempDir dir;
        saveTownWithStoresQuest(dir, wood);
        const std::string book = dir.file("book.png");
        const std::string script =
            dir.write("script.txt", "@300\ntap 450 68\n@380\ncapture " + book + "\n@390\nquit\n");
        std::string output;
        ASSERT_EQ(0, runKelmora(
                         "--headless --no-launch-delay --device phone --seed 1 --play slot:0 --script '" + script + "'",
                         dir, &output))
            << output;
        cocos2d::CCImage image;
        ASSERT_TRUE(image.initWithImageFile(book.c_str())) << output;
        // The quest's slot: its text, the objective's count and the place of the collect button.
        const int channels = image.hasAlpha() ? 4 : 3;
        std::string slot;
        for (int y = 120; y < 225; ++y) {
            const unsigned char* row = image.getData() + (y * image.getWidth() + 60) * channels;
            slot.append(reinterpret_cast<const char*>(row), static_cast<size_t>(350 * channels));
        }
        slots.push_back(slot);
    }
    ASSERT_EQ(3u, slots.size());
    EXPECT_TRUE(slots[0] == slots[1]) << "59.6 wood of 60 reads as 59";
    EXPECT_FALSE(slots[1] == slots[2]);
}

// A collected quest's slot fades as a whole before it leaves the book: the description under its
// title fades with the title and the rewards (it stayed dark on the faded slot until the slot
// went, 1.4 s after the tap).
TEST(PlayTest, ACollectedQuestsDescriptionFadesWithItsSlot)
{
    testsupport::TempDir dir;
    saveTownWithStoresQuest(dir, 60.0f);
    const std::string book = dir.file("book.png"), faded = dir.file("faded.png");
    const std::string script =
        dir.write("script.txt", "@300\ntap 450 68\n@380\ncapture " + book + "\n@390\ntap 355 124\n@430\ncapture " +
                                    faded + "\n@440\nquit\n");
    std::string output;
    ASSERT_EQ(0,
              runKelmora("--headless --no-launch-delay --device phone --seed 1 --play slot:0 --script '" + script + "'",
                         dir, &output))
        << output;
    cocos2d::CCImage before, after;
    ASSERT_TRUE(before.initWithImageFile(book.c_str())) << output;
    ASSERT_TRUE(after.initWithImageFile(faded.c_str()));
    // The title and the description, left of the objective's row.
    EXPECT_GT(inkIn(before, 70, 300, 130, 175), 200);
    EXPECT_EQ(0, inkIn(after, 70, 300, 130, 175));
}

}  // namespace

namespace {

// The trade page's numbers of a reached limit are red: buying wood for all 120 coins of the
// economy crisis town turns the pending coins "-120" in the header from white to red, never green.
TEST(PlayTest, TheTradePagesReachedLimitReadsInRed)
{
    testsupport::TempDir dir;
    const std::string before = dir.file("before.png"), spent = dir.file("spent.png");
    // The naming popup, the crisis hint, the economy book on its trade page; fifteen wood at 8 coins.
    std::string script = "@300\nkey back\n@360\ntap 370 95\n@420\ntap 430 30\n@485\ncapture " + before + "\n";
    for (int i = 0; i < 15; ++i) script += "@" + std::to_string(490 + 6 * i) + "\ntap 185 263\n";
    script += "@600\ncapture " + spent + "\n@610\nquit\n";
    const std::string file = dir.write("script.txt", script);
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play scenario_economycrisis.tmm --script '" +
                                file + "'",
                            dir, &output))
        << output;
    // Red and green ink in the coins of the header, right of its coin icon.
    auto ink = [](const std::string& png, int* red, int* green) {
        cocos2d::CCImage image;
        *red = *green = -1;
        if (!image.initWithImageFile(png.c_str())) return;
        const int channels = image.hasAlpha() ? 4 : 3;
        *red = *green = 0;
        for (int y = 12; y < 32; ++y) {
            for (int x = 372; x < 410; ++x) {
                const unsigned char* p = image.getData() + (y * image.getWidth() + x) * channels;
                *red += p[0] > p[1] + 80 && p[0] > p[2] + 80;
                *green += p[1] > p[0] + 40 && p[1] > p[2] + 40;
            }
        }
    };
    int red = 0, green = 0;
    ink(before, &red, &green);
    EXPECT_EQ(0, red) << "120 coins to spend";
    ink(spent, &red, &green);
    EXPECT_GT(red, 15);
    EXPECT_EQ(0, green);
}

// On the narrow pages of the phone and the tablet the economy book keeps its parts apart: buying
// fifteen wood leaves the row's plus button as it was (the faint coin of the row's price covered
// half of it), and the stockyard icon in the header of the trade and stock pages stays off the
// dark gutter between the pages (it reached over it).
TEST(PlayTest, TheEconomyBooksCoinAndStockyardIconKeepOffTheButtonAndTheGutter)
{
    struct Device {
        const char* name;
        // Taps: the crisis hint's ok tick, the economy book's button, wood's plus, the stock tab.
        const char* hint;
        const char* book;
        const char* plus;
        const char* stock;
        int plusBox[4];    // the plus button on the capture: left, right, top, bottom
        int gutterBox[4];  // the gutter in the header
    };
    const Device devices[] = {
        {"phone", "370 95", "430 30", "185 263", "62 230", {172, 198, 44, 70}, {233, 245, 8, 40}},
        {"tablet", "342 99", "375 28", "158 246", "37 230", {350, 410, 145, 207}, {495, 530, 30, 100}},
    };
    for (const Device& d : devices) {
        SCOPED_TRACE(d.name);
        testsupport::TempDir dir;
        const std::string before = dir.file("before.png"), bought = dir.file("bought.png"),
                          stock = dir.file("stock.png");
        std::string script = std::string("@300\nkey back\n@360\ntap ") + d.hint + "\n@420\ntap " + d.book +
                             "\n@485\ncapture " + before + "\n";
        for (int i = 0; i < 15; ++i) script += "@" + std::to_string(490 + 6 * i) + "\ntap " + d.plus + "\n";
        script += "@600\ncapture " + bought + "\n@610\ntap " + d.stock + "\n@650\ncapture " + stock + "\n@660\nquit\n";
        const std::string file = dir.write("script.txt", script);
        std::string output;
        ASSERT_EQ(0, runKelmora(std::string("--headless --no-launch-delay --device ") + d.name +
                                    " --play scenario_economycrisis.tmm --script '" + file + "'",
                                dir, &output))
            << output;
        cocos2d::CCImage first, second;
        ASSERT_TRUE(first.initWithImageFile(before.c_str()));
        ASSERT_TRUE(second.initWithImageFile(bought.c_str()));
        const int channels = first.hasAlpha() ? 4 : 3;
        int changed = 0, button = 0;
        for (int y = d.plusBox[2]; y < d.plusBox[3]; ++y) {
            for (int x = d.plusBox[0]; x < d.plusBox[1]; ++x) {
                const unsigned char* p = first.getData() + (y * first.getWidth() + x) * channels;
                const unsigned char* q = second.getData() + (y * second.getWidth() + x) * channels;
                changed += std::abs(p[0] - q[0]) > 8 || std::abs(p[1] - q[1]) > 8 || std::abs(p[2] - q[2]) > 8;
                button += p[0] < 100 && p[1] < 80;  // the dark plus sign
            }
        }
        EXPECT_GT(button, 20) << "the plus button is in its box";
        EXPECT_EQ(0, changed);
        // The light plate of the stockyard icon.
        auto plate = [](const unsigned char* p) { return p[0] > 200 && p[1] > 185 && p[2] > 140; };
        const int* g = d.gutterBox;
        EXPECT_EQ(0, pixelsIn(bought, g[0], g[1], g[2], g[3], plate)) << "trade page";
        EXPECT_EQ(0, pixelsIn(stock, g[0], g[1], g[2], g[3], plate)) << "stock page";
        EXPECT_GT(pixelsIn(stock, g[1], g[1] + (g[1] - g[0]) * 2, g[2], g[3], plate), 0)
            << "the icon beside the gutter";
    }
}

}  // namespace

namespace {

// Share of a capture's pixels in the light parchment of the hints and the books, in the box
// of rows [top, bottom) and columns [left, right) counted from the upper left.
double parchmentShare(const std::string& png, int left, int right, int top, int bottom)
{
    const int n = pixelsIn(png, left, right, top, bottom,
                           [](const unsigned char* p) { return p[0] > 200 && p[1] > 185 && p[2] > 140; });
    return n < 0 ? -1 : static_cast<double>(n) / ((right - left) * (bottom - top));
}

// The tutorial's hint on the build book ("Here you find every building. Tap one to learn what
// it needs") opens over the book's list, where there are buildings to tap, and not over the
// page of the building tapped after it. The hint's box spans the middle of the screen: it
// covers the dark gutter of the book and the map between the two panels of a building's page.
TEST(PlayTest, TheTutorialsBuildBookHintOpensOverTheListOfBuildings)
{
    testsupport::TempDir dir;
    const std::string list = dir.file("list.png"), page = dir.file("page.png");
    // Keep the town's name, take the first step's notice, open the build book, take its hint,
    // tap the lumberjack.
    const std::string script =
        dir.write("script.txt", "@300\ntap 137 95\n@360\ntap 367 88\n@420\ntap 458 148\n@480\ncapture " + list +
                                    "\n@490\ntap 367 88\n@550\ntap 112 165\n@610\ncapture " + page + "\n@620\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play Tutorial.tmm --script '" + script + "'",
                            dir, &output))
        << output;
    auto hintShown = [](const std::string& png) {
        return parchmentShare(png, 196, 214, 140, 182) > 0.6 && parchmentShare(png, 232, 244, 140, 182) > 0.6;
    };
    EXPECT_TRUE(hintShown(list));
    EXPECT_FALSE(hintShown(page));
    // The lumberjack's page is open: the map shows between its two panels.
    EXPECT_LT(parchmentShare(page, 196, 214, 140, 182), 0.2);
}

}  // namespace

namespace {

// Pixels of a capture in the red of the main-menu button of the scenario's end, in the box of
// rows [top, bottom) and columns [left, right) counted from the upper left.
int redIn(const std::string& png, int left, int right, int top, int bottom)
{
    return pixelsIn(png, left, right, top, bottom,
                    [](const unsigned char* p) { return p[0] > p[1] + 80 && p[0] > p[2] + 80; });
}

// The tutorial played by the town runner for `seconds` with its commands (which save it).
void runTutorial(testsupport::TempDir& dir, const char* seconds, const std::string& commands)
{
    const std::string file = dir.write("commands.txt", commands);
    const std::string runTown = "'" RUN_TOWN "' --scenario Tutorial.tmm --seconds " + std::string(seconds) +
                                " --commands '" + file + "' --data '" + dir.file("data") + "' > '" +
                                dir.file("run-town.txt") + "' 2>&1";
    ASSERT_EQ(0, std::system(runTown.c_str())) << testsupport::readFile(dir.file("run-town.txt"));
}

// The tutorial's first three steps played and collected by the town runner into slot 0; the
// houses' taxes are due.
void saveTutorialAtItsLastStep(testsupport::TempDir& dir)
{
    runTutorial(dir, "1181",
                "30 place building_lumberjack 38 27\n40 reward TUTORIAL_01\n50 street dirt 32 30 37 30\n"
                "60 reward TUTORIAL_02\n900 reward TUTORIAL_03\n1180 save 0\n");
}

// Taps that collect the six houses' taxes, open the quest book and collect the taxes' step.
const char* const kTutorialsLastStepTaps =
    "@300\ntap 45 180\n@330\ntap 95 200\n@350\ntap 140 180\n@370\ntap 95 160\n@390\ntap 80 100\n"
    "@410\ntap 125 80\n@500\ntap 450 66\n@570\ntap 356 124\n";

// The tutorial's last step ("Happy residents work harder...") starts with the reward of the
// taxes' step and, in a town happy from the start, ends as it starts. Its hint shows (the
// quest giver's hint with its green tick) before the end screen with its red main-menu button.
TEST(PlayTest, TheTutorialsLastStepShowsItsHintBeforeTheEnd)
{
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(saveTutorialAtItsLastStep(dir));
    // The taxes of six houses, the quest book, the step's reward; the hint, its tick, the end.
    const std::string hint = dir.file("hint.png"), end = dir.file("end.png");
    const std::string script =
        dir.write("script.txt", std::string(kTutorialsLastStepTaps) + "@700\ncapture " + hint +
                                    "\n@710\ntap 367 88\n@860\ncapture " + end + "\n@870\nquit\n");
    std::string output;
    ASSERT_EQ(0,
              runKelmora("--headless --no-launch-delay --device phone --seed 1 --play slot:0 --script '" + script + "'",
                         dir, &output))
        << output;
    EXPECT_GT(greenIn(hint, 355, 380, 215, 250), 50) << "the step's hint";
    EXPECT_EQ(0, redIn(hint, 190, 290, 175, 195));
    EXPECT_GT(redIn(end, 190, 290, 175, 195), 300) << "then the end screen";
}

// A finished scenario is ticked in the scenario book: the tutorial played to its end, then the
// main menu's scenario book shows a green tick on the tutorial's banner (and on no other).
TEST(PlayTest, TheScenarioBookTicksTheFinishedTutorial)
{
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(saveTutorialAtItsLastStep(dir));
    // The taxes, the last steps, the end screen's main menu button, the menu's Start.
    const std::string book = dir.file("book.png");
    const std::string script = dir.write("script.txt", std::string(kTutorialsLastStepTaps) +
                                                           "@710\ntap 367 88\n@870\ntap 240 135\n"
                                                           "@1100\ntap 360 140\n@1220\ncapture " +
                                                           book + "\n@1221\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --script '" + script + "'", dir,
                            &output))
        << output;
    EXPECT_GT(parchmentShare(book, 240, 400, 150, 290), 0.9) << "the scenario book is open";
    EXPECT_GT(greenIn(book, 208, 232, 55, 97), 60) << "the tutorial's banner";
    EXPECT_EQ(0, greenIn(book, 208, 232, 115, 157)) << "the tournament's banner";
}

// A quest started by the reward collected in the quest book joins the open book: the
// tutorial's first step collected, the book shows the next one ("Roads for the carts") where it
// closed before; the step's hint follows when the book is closed.
TEST(PlayTest, AQuestStartedByACollectedRewardShowsInTheOpenQuestBook)
{
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(runTutorial(dir, "36", "30 place building_lumberjack 38 27\n35 save 0\n"));
    const std::string open = dir.file("open.png"), closed = dir.file("closed.png");
    const std::string script =
        dir.write("script.txt", "@500\ntap 450 66\n@560\ntap 356 124\n@800\ncapture " + open +
                                    "\n@810\ntap 432 70\n@900\ncapture " + closed + "\n@901\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --script '" + script + "'", dir,
                            &output))
        << output;
    // The slot's lower row ("Reward:") lies on the book's parchment.
    EXPECT_GT(parchmentShare(open, 75, 200, 190, 215), 0.8) << "the book stays open with the next quest";
    EXPECT_LT(parchmentShare(closed, 75, 200, 190, 215), 0.1) << "the ok closes it";
    EXPECT_GT(parchmentShare(closed, 110, 370, 140, 180), 0.5) << "the step's hint";
}

}  // namespace

namespace {

// A slider of a book follows a long stroke of its knob to the end of its track: the book's
// page swipe, which takes a sideways stroke over, leaves the knob's stroke to the slider (it
// stopped the knob 40 points from where the stroke began). The economy book's tax rate from
// 0.25 to the top is read from the savegame, the pause book's music volume down to nothing
// from the profile.
TEST(PlayTest, ALongStrokeDragsASlidersKnobToTheEndOfItsTrack)
{
    struct Case {
        const char* name;
        const char* open;  // the taps that open the slider's page, at frames 300 and 360
        int from, to, y;
    };
    const Case cases[] = {
        {"tax rate", "@300\ntap 430 30\n", 125, 200, 137},
        {"music", "@300\ntap 50 30\n@360\ntap 63 232\n", 172, 100, 228},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        saveTown(dir);
        // Steps of 8 points, a frame apart, from the knob to beyond the track's end.
        std::string script =
            std::string(c.open) + "@420\ndown 0 " + std::to_string(c.from) + " " + std::to_string(c.y) + "\n";
        const int step = c.to > c.from ? 8 : -8;
        int frame = 421;
        for (int x = c.from + step; (step > 0 ? x < c.to : x > c.to); x += step) {
            script +=
                "@" + std::to_string(frame++) + "\nmove 0 " + std::to_string(x) + " " + std::to_string(c.y) + "\n";
        }
        script += "@" + std::to_string(frame) + "\nmove 0 " + std::to_string(c.to) + " " + std::to_string(c.y) +
                  "\nup 0 " + std::to_string(c.to) + " " + std::to_string(c.y) + "\n@490\nbackground\n@495\nquit\n";
        const std::string file = dir.write("script.txt", script);
        std::string output;
        ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --script '" + file + "'",
                                dir, &output))
            << output;
        if (std::string(c.name) == "music") {
            game::UserProfile stored(dir.file("data/savegames/profile"));
            ASSERT_TRUE(stored.load());
            EXPECT_LT(stored.getVolumeMusic(), 0.02f);
        } else {
            const std::string summary = dir.file("summary.txt");
            const std::string runTown =
                "'" RUN_TOWN "' --slot 0 --seconds 0.1 --data '" + dir.file("data") + "' > '" + summary + "' 2>&1";
            ASSERT_EQ(0, std::system(runTown.c_str())) << testsupport::readFile(summary);
            const std::string text = testsupport::readFile(summary);
            const size_t at = text.find("taxrate ");
            ASSERT_NE(std::string::npos, at) << text;
            EXPECT_GT(std::atof(text.c_str() + at + 8), 1.8) << text;
        }
    }
}

}  // namespace

namespace {

// The erase tool's red glow up the screen's edges lies over the map and under the HUD's
// counters: their plates at the right edge keep their parchment colour (they turned pink), and
// the glow still shows at both edges.
TEST(PlayTest, TheEraseToolsGlowLeavesTheCountersUntinted)
{
    testsupport::TempDir dir;
    saveTown(dir);
    const std::string normal = dir.file("normal.png"), erase = dir.file("erase.png");
    const std::string script = dir.write(
        "script.txt", "@300\ncapture " + normal + "\n@310\ntap 456 108\n@370\ncapture " + erase + "\n@380\nquit\n");
    std::string output;
    ASSERT_EQ(0,
              runKelmora("--headless --no-launch-delay --device phone --seed 1 --play slot:0 --script '" + script + "'",
                         dir, &output))
        << output;
    // The icon plates of the prestige, coin and worker counters.
    EXPECT_EQ(0, redIn(normal, 444, 472, 4, 78));
    EXPECT_EQ(0, redIn(erase, 444, 472, 4, 78)) << "the counters under the glow";
    EXPECT_EQ(0, redIn(normal, 0, 8, 100, 200));
    EXPECT_GT(redIn(erase, 0, 8, 100, 200), 400) << "the glow at the left edge";
    EXPECT_GT(redIn(erase, 472, 480, 100, 200), 400) << "and at the right edge";
}

}  // namespace

namespace {

// The valley's town square in front of the town hall has no menu: a tap on it opens none (it
// opened one titled "Country home" offering to tear the square down), while a tap on the town
// hall still opens the hall's.
TEST(PlayTest, ATapOnTheTownSquareOpensNoMenu)
{
    testsupport::TempDir dir;
    const std::string square = dir.file("square.png"), hall = dir.file("hall.png");
    const std::string script =
        dir.write("script.txt", "@300\nkey back\n@330\ntap 185 105\n@370\ncapture " + square +
                                    "\n@380\ntap 240 160\n@420\ncapture " + hall + "\n@430\nquit\n");
    std::string output;
    ASSERT_EQ(
        0, runKelmora("--headless --no-launch-delay --device phone --play sandbox_valley.tmm --script '" + script + "'",
                      dir, &output))
        << output;
    // The middle of the menu's parchment panel.
    EXPECT_LT(parchmentShare(square, 150, 330, 180, 260), 0.05);
    EXPECT_GT(parchmentShare(hall, 150, 330, 180, 260), 0.3);
}

}  // namespace

namespace {

// The rows [top, bottom) of a capture between columns [left, right), as bytes.
std::string band(const std::string& png, int left, int right, int top, int bottom)
{
    cocos2d::CCImage image;
    if (!image.initWithImageFile(png.c_str())) return std::string();
    const int channels = image.hasAlpha() ? 4 : 3;
    std::string out;
    for (int y = top; y < bottom; ++y) {
        const unsigned char* row = image.getData() + (y * image.getWidth() + left) * channels;
        out.append(reinterpret_cast<const char*>(row), static_cast<size_t>((right - left) * channels));
    }
    return out;
}

// The mouse wheel over the quest book's list scrolls the list, notch by notch, and stops at its
// ends; the map behind it keeps its zoom. Over the bare map the wheel still zooms about the
// pointer.
TEST(PlayTest, TheWheelScrollsTheQuestBookAndZoomsTheBareMap)
{
    testsupport::TempDir dir;
    std::string quests;
    for (int i = 0; i < 8; ++i) {
        quests += "<quest id=\"STORES" + std::to_string(i) +
                  "\" title=\"T_QUEST_LATEFALL_01_TITLE\" description=\"T_QUEST_LATEFALL_01_DESC\" "
                  "start=\"instant\"><objectives><stock resource=\"wood\" amount=\"" +
                  std::to_string(60 + 10 * i) +
                  "\"/></objectives><rewards><resource resource=\"prestige\" amount=\"20\"/></rewards></quest>";
    }
    const std::string questdb =
        dir.write("quests.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<questdb><group avatar=\"knight\">" +
                                    quests + "</group></questdb>\n");
    saveTown(dir, [&](game::GameInstance& g) {
        g.getProperties().put("questdb", questdb);
        ASSERT_TRUE(g.getQuestHandler().loadQuestDB(questdb));
        ASSERT_EQ(8, g.getQuestHandler().startInstantQuests());
    });
    const std::string map = dir.file("map.png"), top = dir.file("top.png"), down = dir.file("down.png"),
                      end = dir.file("end.png"), past = dir.file("past.png"), back = dir.file("back.png"),
                      closed = dir.file("closed.png"), zoomed = dir.file("zoomed.png");
    const std::string script =
        dir.write("script.txt",
                  "@300\ncapture " + map + "\n@301\ntap 450 68\n@380\ncapture " + top +
                      "\n@381\nwheel 240 160 -2\n@385\ncapture " + down + "\n@386\nwheel 240 160 -40\n@390\ncapture " +
                      end + "\n@391\nwheel 240 160 -3\n@395\ncapture " + past +
                      "\n@396\nwheel 240 160 60\n@400\ncapture " + back + "\n@401\nkey back\n@460\ncapture " + closed +
                      "\n@461\nwheel 240 160 -8\n@470\ncapture " + zoomed + "\n@471\nquit\n");
    std::string output;
    ASSERT_EQ(0,
              runKelmora("--headless --no-launch-delay --device phone --seed 1 --play slot:0 --script '" + script + "'",
                         dir, &output))
        << output;
    // The list's slots inside the book's frame.
    auto slots = [&](const std::string& png) { return band(png, 60, 410, 60, 260); };
    ASSERT_FALSE(slots(top).empty()) << output;
    EXPECT_TRUE(slots(top) != slots(down)) << "two notches move the list";
    EXPECT_TRUE(slots(down) != slots(end));
    EXPECT_TRUE(slots(end) == slots(past)) << "the list stops at its end";
    EXPECT_TRUE(slots(top) == slots(back)) << "and at its start";
    // The map behind the book kept its zoom; on the bare map the wheel zooms out.
    EXPECT_LT(backgroundShare(map), 0.05);
    EXPECT_LT(backgroundShare(closed), 0.05);
    EXPECT_GT(backgroundShare(zoomed), backgroundShare(closed) + 0.1);
}

// Escape on the bare main menu asks whether to quit instead of closing the window: Escape
// again keeps the game, and the question's yes (its button or the enter key) ends the run.
TEST(PlayTest, EscapeAtTheMainMenuAsksBeforeQuitting)
{
    for (const char* yes : {"tap 343 150", "key enter"}) {
        SCOPED_TRACE(yes);
        testsupport::TempDir dir;
        const std::string menu = dir.file("menu.png"), asked = dir.file("asked.png"), kept = dir.file("kept.png"),
                          frames = dir.file("frames.txt");
        const std::string script = dir.write(
            "script.txt", "@230\ncapture " + menu + "\n@240\nkey back\n@280\ncapture " + asked +
                              "\n@290\nkey back\n@340\ncapture " + kept + "\n@350\nkey back\n@400\n" + yes + "\n");
        std::string output;
        ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --strict-bundle --frames 600 "
                                "--frame-log '" +
                                    frames + "' --script '" + script + "'",
                                dir, &output))
            << output;
        // The question's parchment across the middle of the screen, where the menu shows its hill.
        ASSERT_GE(parchmentShare(asked, 150, 330, 128, 150), 0.0) << "the first Escape ended the run: " << output;
        EXPECT_GT(parchmentShare(asked, 150, 330, 128, 150), 0.5);
        EXPECT_LT(parchmentShare(menu, 150, 330, 128, 150), 0.1);
        EXPECT_LT(parchmentShare(kept, 150, 330, 128, 150), 0.1) << "Escape again took the question away";
        // The yes ended the run soon after it, long before its 600 frames.
        const std::string log = testsupport::readFile(frames);
        const int drawn = static_cast<int>(std::count(log.begin(), log.end(), '\n'));
        EXPECT_GT(drawn, 400);
        EXPECT_LT(drawn, 420) << output;
    }
}

// The enter key answers the town-name popup of a new game once its keyboard is closed: the
// first enter ends the typing, the second keeps the typed name and closes the popup.
TEST(PlayTest, EnterClosesTheKeyboardThenTheTownNamePopup)
{
    testsupport::TempDir dir;
    const std::string typed = dir.file("typed.png"), named = dir.file("named.png"), log = dir.file("calls.jsonl");
    const std::string script =
        dir.write("script.txt", "@300\ntap 240 155\n@305\ntext \"Oakford\"\n@310\nkey enter\n@340\ncapture " + typed +
                                    "\n@350\nkey enter\n@400\ncapture " + named + "\n@410\nquit\n");
    std::string output;
    ASSERT_EQ(0, playCoast(dir, script, log, &output)) << output;
    // The popup's red cancel bookmark below its frame; once it is gone, a townsman in red
    // walking past the houses there may still show a few red pixels.
    EXPECT_GT(redIn(typed, 122, 150, 205, 245), 300) << output;
    EXPECT_LT(redIn(named, 122, 150, 205, 245), 40);
    const std::string calls = testsupport::readFile(log);
    const size_t rename = calls.find("TOWN_RENAME");
    ASSERT_NE(std::string::npos, rename) << calls;
    EXPECT_NE(std::string::npos, calls.find("Oakford", rename));
}

}  // namespace

namespace {

// The colour of a capture's pixel (x, y) from the upper left.
struct Capture {
    cocos2d::CCImage image;
    bool load(const std::string& png) { return image.initWithImageFile(png.c_str()); }
    const unsigned char* at(int x, int y) const
    {
        return image.getData() + (y * image.getWidth() + x) * (image.hasAlpha() ? 4 : 3);
    }
    bool same(const Capture& other, int x, int y) const { return std::equal(at(x, y), at(x, y) + 3, other.at(x, y)); }
};

// The town-name field's band on the popup's scroll, and in it the caret: the box of what differs
// between two captures of the blink's phases (x1 < 0 when nothing does), and whether a pixel of
// the shown phase has the caret's colour, the text's.
struct CaretBand {
    static constexpr int left = 130, right = 350, top = 105, bottom = 150;
    int x0 = right, x1 = -1, y0 = bottom, y1 = -1;
    const Capture& shown;
    CaretBand(const Capture& shownPhase, const Capture& hiddenPhase) : shown(shownPhase)
    {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (shown.same(hiddenPhase, x, y)) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    }
    bool inked(int x, int y) const
    {
        const unsigned char* ink = shown.at(x0, (y0 + y1) / 2);
        const unsigned char* p = shown.at(x, y);
        return std::abs(p[0] - ink[0]) < 40 && std::abs(p[1] - ink[1]) < 40 && std::abs(p[2] - ink[2]) < 40;
    }
};

// While the town-name popup's field has the keyboard a caret blinks right after the typed text
// (a typed letter deleted again leaves it after the one before); half a second later it is
// gone, and once Return closed the keyboard it shows no more.
TEST(PlayTest, TheTownNameFieldShowsABlinkingCaretAfterTheTypedText)
{
    testsupport::TempDir dir;
    const std::string on = dir.file("on.png"), off = dir.file("off.png"), closed = dir.file("closed.png"),
                      later = dir.file("later.png");
    const std::string script = dir.write("script.txt", "@300\ntap 240 155\n@305\ntext \"Oakfordx\\b\"\n@320\ncapture " +
                                                           on + "\n@350\ncapture " + off +
                                                           "\n@360\nkey enter\n@380\n"
                                                           "capture " +
                                                           closed + "\n@410\ncapture " + later + "\n@420\nquit\n");
    std::string output;
    ASSERT_EQ(0, playCoast(dir, script, "", &output, true)) << output;
    Capture shown, hidden, closedOnce, closedLater;
    ASSERT_TRUE(shown.load(on) && hidden.load(off) && closedOnce.load(closed) && closedLater.load(later));
    const CaretBand caret(shown, hidden);
    const int left = CaretBand::left, right = CaretBand::right, top = CaretBand::top, bottom = CaretBand::bottom;
    const int x0 = caret.x0, x1 = caret.x1, y0 = caret.y0, y1 = caret.y1;
    ASSERT_GE(x1, 0) << "the caret blinks";
    EXPECT_LE(x1 - x0, 2) << "one thin caret";
    EXPECT_GE(y1 - y0, 10) << "as tall as the letters";
    // The caret is drawn in the text's colour: the text's last letter ends just left of it and
    // nothing of the text lies right of it.
    int lastLetter = -1, beyond = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = left; x < x0; ++x) lastLetter = caret.inked(x, y) ? std::max(lastLetter, x) : lastLetter;
        for (int x = x1 + 1; x < right; ++x) beyond += caret.inked(x, y);
    }
    EXPECT_GE(lastLetter, x0 - 5) << "the caret right after the last letter";
    EXPECT_LT(lastLetter, x0 - 1);
    EXPECT_EQ(beyond, 0) << "the deleted letter is gone and the caret stands at the end";
    // The keyboard closed: the field stays as the caret's off phase showed it.
    for (const Capture* c : {&closedOnce, &closedLater}) {
        int differ = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) differ += !c->same(hidden, x, y);
        }
        EXPECT_EQ(differ, 0) << "no caret once the keyboard closed";
    }
}

// The town name is edited in its middle as on a desktop: the caret keys move the caret, Delete
// takes the letter after it, typing goes in where it stands and the caret is drawn there, with
// letters on both sides; a click inside the field left of the text puts it at the start, End
// at the end again.
TEST(PlayTest, TheTownNameIsEditedAtTheCaret)
{
    testsupport::TempDir dir;
    const std::string on = dir.file("on.png"), off = dir.file("off.png"), log = dir.file("calls.jsonl");
    const std::string script =
        dir.write("script.txt",
                  "@300\ntap 240 155\n@305\ntext \"Oakxford\"\nkey left\nkey left\nkey left\nkey left\nkey left\n"
                  "key delete\ntext \"-\"\n@320\ncapture " +
                      on + "\n@350\ncapture " + off +
                      "\n@355\ntap 130 193\ntext \"Old \"\nkey end\ntext \"s\"\n@360\nkey enter\n@380\nkey "
                      "enter\n@420\nquit\n");
    std::string output;
    ASSERT_EQ(0, playCoast(dir, script, log, &output, true)) << output;
    const std::string calls = testsupport::readFile(log);
    const size_t rename = calls.find("TOWN_RENAME");
    ASSERT_NE(std::string::npos, rename) << calls;
    EXPECT_NE(std::string::npos, calls.find("\"Old Oak-fords\"", rename)) << calls;

    Capture shown, hidden;
    ASSERT_TRUE(shown.load(on) && hidden.load(off));
    const CaretBand caret(shown, hidden);
    ASSERT_GE(caret.x1, 0) << "the caret blinks";
    EXPECT_LE(caret.x1 - caret.x0, 2) << "one thin caret";
    // "Oak-" left of it and "ford" right of it: ink of the text's colour on both sides.
    int before = 0, after = 0;
    for (int y = caret.y0; y <= caret.y1; ++y) {
        for (int x = CaretBand::left; x < caret.x0 - 1; ++x) before += caret.inked(x, y);
        for (int x = caret.x1 + 2; x < CaretBand::right; ++x) after += caret.inked(x, y);
    }
    EXPECT_GT(before, 20) << "letters before the caret";
    EXPECT_GT(after, 20) << "letters after the caret";
}

// A summer town whose one quest, autumn, finishes the scenario: three seconds into the game.
// With a map name the town says it was made from that map.
void saveFinishedScenarioTown(const testsupport::TempDir& dir, const std::string& map = std::string())
{
    const std::string questdb =
        dir.write("quests.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<questdb><group avatar=\"knight\">"
                  "<quest id=\"LAST\" title=\"T_QUEST_LATEFALL_01_TITLE\" description=\"T_QUEST_LATEFALL_01_DESC\" "
                  "start=\"instant\"><objectives><season season=\"autumn\"/></objectives>"
                  "<rewards><scenario-finished/></rewards></quest></group></questdb>\n");
    saveTown(dir, [&](game::GameInstance& g) {
        g.getProperties().put("questdb", questdb);
        if (!map.empty()) g.getProperties().put("map", map);
        g.setSeason(&kelmora::seasons::summer);
        g.setSeasonCountdown(3);
        ASSERT_TRUE(g.getQuestHandler().loadQuestDB(questdb));
        ASSERT_EQ(1, g.getQuestHandler().startInstantQuests());
    });
}

// The end of a scenario: Escape backs out to the town as "Keep playing" does, and Return takes
// that top button too; either key pressed before "Keep playing" has popped in does nothing.
TEST(PlayTest, EscapeAndReturnOnTheScenariosEndKeepPlaying)
{
    for (const char* key : {"key back", "key enter"}) {
        SCOPED_TRACE(key);
        testsupport::TempDir dir;
        saveFinishedScenarioTown(dir);
        const std::string early = dir.file("early.png"), end = dir.file("end.png"), town = dir.file("town.png");
        const std::string script =
            dir.write("script.txt", std::string("@420\n") + key + "\n@430\ncapture " + early + "\n@560\ncapture " +
                                        end + "\n@570\n" + key + "\n@640\ncapture " + town + "\n@650\nquit\n");
        std::string output;
        ASSERT_EQ(0, runKelmora(
                         "--headless --no-launch-delay --device phone --seed 1 --play slot:0 --script '" + script + "'",
                         dir, &output))
            << output;
        // The red "Main menu" button across the lower half of the window.
        EXPECT_GT(redIn(early, 190, 290, 200, 225), 300) << "the screen stays while its buttons pop in";
        EXPECT_GT(redIn(end, 190, 290, 200, 225), 300);
        EXPECT_EQ(redIn(town, 190, 290, 200, 225), 0) << "the screen left";
        // Neither the pause book (Escape reached no screen below) nor the main menu follows.
        EXPECT_LT(parchmentShare(town, 100, 380, 60, 260), 0.05);
        EXPECT_EQ(std::string::npos, output.find("images/menu/menu.png"));
    }
}

}  // namespace

namespace {

// A scenario won while the player's profile cannot be written (its file's place holds a
// folder): the end screen says the progress was not stored, below its usual text, and the run
// ends with exit code 1 and a line naming the profile. With a writable profile the same end
// screen says nothing of it, the run succeeds and the scenario book's mark is stored.
TEST(PlayTest, AScenarioWonWithoutAWritableProfileSaysSo)
{
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable profile" : "profile cannot be written");
        testsupport::TempDir dir;
        saveFinishedScenarioTown(dir, "lakeside.tmm");
        std::filesystem::remove(dir.file("data/savegames/profile"));
        if (!writable) dir.write("data/savegames/profile/blocked", "a folder where the profile goes");
        const std::string end = dir.file("end.png");
        const std::string script = dir.write("script.txt", "@560\ncapture " + end + "\n@570\nquit\n");
        std::string output;
        EXPECT_EQ(writable ? 0 : 1, runKelmora("--headless --no-launch-delay --device phone --seed 1 --play slot:0 "
                                               "--strict-bundle --script '" +
                                                   script + "'",
                                               dir, &output))
            << output;
        const std::string line = "the player's profile could not be written to " + dir.file("data/savegames/profile");
        EXPECT_EQ(writable, output.find("kelmora: " + line) == std::string::npos) << output;
        // The end screen's two red buttons; its window, taller by the notice, reaches up beside
        // the coin counter.
        EXPECT_GT(redIn(end, 190, 290, 150, 270), 1000) << "the end screen";
        if (writable) {
            EXPECT_LT(parchmentShare(end, 120, 360, 52, 75), 0.05);
            game::UserProfile stored(dir.file("data/savegames/profile"));
            ASSERT_TRUE(stored.load());
            EXPECT_TRUE(stored.hasFinishedScenario("lakeside.tmm"));
        } else {
            EXPECT_GT(parchmentShare(end, 120, 360, 52, 75), 0.5) << "the notice";
        }
    }
}

}  // namespace

namespace {

// The bytes of a savegame folder's files (backups aside), by name.
std::vector<std::pair<std::string, std::string>> folderBytes(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() != ".bak") {
            files.emplace_back(entry.path().filename().string(), testsupport::readFile(entry.path().string()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Saves that fail (the temporary map file's place in the town's folder holds a folder) are
// told: going to the background brings one notice, however often the save failed, and Return
// closes it; Main menu asks whether to leave unsaved, where the back key stays on the map and
// the ok leaves. The town's last savegame is left byte for byte as it was.
TEST(PlayTest, AFailedSaveIsToldAndTheLastSavegameIsKept)
{
    testsupport::TempDir dir;
    saveTown(dir);
    const std::string folder = dir.file("data/savegames/save00");
    const auto before = folderBytes(folder);
    ASSERT_FALSE(before.empty());
    dir.write("data/savegames/save00/map.tmp/blocked", "a folder where the temporary map goes");
    const std::string notice = dir.file("notice.png"), closed = dir.file("closed.png"), ask = dir.file("ask.png"),
                      stayed = dir.file("stayed.png");
    const std::string script = dir.write(
        "script.txt",
        "@300\nbackground\n@305\nforeground\nactivate\n@360\ncapture " + notice + "\n@370\nkey enter\n@420\ncapture " +
            closed + "\n@430\ntap 50 30\n@490\ntap 155 110\n@540\ncapture " + ask + "\n@550\nkey back\n@600\ncapture " +
            stayed + "\n@610\ntap 50 30\n@670\ntap 155 110\n@720\nkey enter\n@900\nquit\n");
    std::string output;
    EXPECT_EQ(1, runKelmora("--headless --no-launch-delay --device phone --seed 1 --strict-bundle --play slot:0 "
                            "--script '" +
                                script + "'",
                            dir, &output))
        << output;
    EXPECT_NE(std::string::npos, output.find("kelmora: no save of this run was written")) << output;
    // The notice's parchment over the map, gone after Return; the question to leave has a
    // cancel button (red cross), the notice none.
    EXPECT_GT(parchmentShare(notice, 125, 310, 160, 200), 0.5) << "the notice";
    EXPECT_LT(redIn(notice, 115, 165, 180, 220), 50);
    EXPECT_LT(parchmentShare(closed, 125, 310, 160, 200), 0.1) << "the notice closed";
    EXPECT_GT(parchmentShare(ask, 125, 310, 160, 200), 0.5) << "the question to leave";
    EXPECT_GT(redIn(ask, 115, 165, 180, 220), 100);
    EXPECT_LT(parchmentShare(stayed, 125, 310, 160, 200), 0.1) << "still on the map";
    // The ok of the second question led to the menu, whose art the run had not loaded before.
    EXPECT_NE(std::string::npos, output.find("loading: texture images/menu/menu.png")) << output;
    EXPECT_EQ(before, folderBytes(folder));
}

// Closing the window over the map saves the town: when the save is written the run ends with
// the close; when it fails the player is asked whether to quit unsaved, where the back key
// keeps playing and the ok quits. The last savegame stays as it was.
TEST(PlayTest, ClosingTheWindowOverATownThatCannotBeSavedAsksFirst)
{
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "the save is written" : "the save fails");
        testsupport::TempDir dir;
        saveTown(dir);
        const std::string folder = dir.file("data/savegames/save00");
        const auto before = folderBytes(folder);
        if (!writable) dir.write("data/savegames/save00/map.tmp/blocked", "a folder where the temporary map goes");
        const std::string ask = dir.file("ask.png"), stayed = dir.file("stayed.png"), late = dir.file("late.png");
        const std::string script =
            dir.write("script.txt", "@300\nclose\n@350\ncapture " + ask + "\n@360\nkey back\n@400\ncapture " + stayed +
                                        "\n@410\nclose\n@460\nkey enter\n@500\ncapture " + late + "\n@510\nquit\n");
        std::string output;
        EXPECT_EQ(writable ? 0 : 1,
                  runKelmora("--headless --no-launch-delay --device phone --seed 1 --strict-bundle --play slot:0 "
                             "--frame-log '" +
                                 dir.file("frames.txt") + "' --script '" + script + "'",
                             dir, &output))
            << output;
        const std::string frames = testsupport::readFile(dir.file("frames.txt"));
        // The last frame drawn: the close's when the town was saved, the ok's otherwise.
        const std::string last = frames.substr(frames.rfind('\n', frames.size() - 2) + 1);
        EXPECT_EQ(writable ? "300 " : "460 ", last.substr(0, 4)) << last;
        EXPECT_FALSE(std::filesystem::exists(late));
        if (writable) {
            EXPECT_NE(before, folderBytes(folder));
            continue;
        }
        EXPECT_GT(parchmentShare(ask, 125, 310, 160, 200), 0.5) << "the question";
        EXPECT_GT(redIn(ask, 115, 165, 180, 220), 100);
        EXPECT_LT(parchmentShare(stayed, 125, 310, 160, 200), 0.1) << "still on the map";
        EXPECT_EQ(before, folderBytes(folder));
    }
}

}  // namespace

namespace {

// In the main menu's gallery the back key (Escape in a window) closes what is on top: the
// full-size picture at once, then the gallery.
TEST(PlayTest, EscapeInTheGalleryClosesThePictureThenTheGallery)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("data/screenshots"));
    std::filesystem::copy_file(KELMORA_BUNDLE_DIR "offline_banner_tablet-hd.jpg",
                               dir.file("data/screenshots/kelmora20240101_120000.jpg"));
    const std::string open = dir.file("open.png"), first = dir.file("first.png"), second = dir.file("second.png");
    // The gallery button, the picture on the left page (once its thumbnail, decoded on a thread,
    // is in), then Escape twice.
    const std::string script =
        dir.write("script.txt", "@150\ntap 360 118\n@230\nsettle 1\ntap 155 196\n@260\ncapture " + open +
                                    "\n@270\nkey back\n@300\ncapture " + first + "\n@330\nkey back\n@380\ncapture " +
                                    second + "\n@381\nquit\n");
    std::string output;
    ASSERT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --strict-bundle --script '" + script + "'",
                            dir, &output, true))
        << output;
    // The lower half of the left page: the picture over it, the parchment again, the menu.
    EXPECT_LT(parchmentShare(open, 90, 220, 170, 290), 0.2) << "the picture is open";
    EXPECT_GT(parchmentShare(first, 90, 220, 170, 290), 0.8) << "the first Escape closed the picture";
    EXPECT_LT(parchmentShare(second, 90, 220, 170, 290), 0.2) << "the second closed the gallery";
    EXPECT_GT(parchmentShare(second, 300, 440, 10, 60), 0.3) << "the menu's title scroll";
}

// --strict-bundle holds the street pieces to account: a town with streets over a hill draws every
// tile of them; a street tile no piece draws (an end on a rock corner, as a damaged savegame may
// hold) is listed as the piece the bundle lacks, and the run fails.
TEST(PlayTest, StrictBundleListsAStreetTileThatNoPieceDraws)
{
    for (bool rock : {false, true}) {
        SCOPED_TRACE(rock ? "a street on a rock corner" : "streets over a hill");
        testsupport::TempDir dir;
        saveTown(dir, [rock](game::GameInstance& g) {
            game::map::TileMap* map = g.getTileMap();
            // A hill whose top (nodes 27 to 30 both ways) stands a step up, its sides half a
            // step a tile; a street over it each way, crossing on the top.
            for (int j = 0; j <= 40; ++j) {
                for (int i = 0; i <= 40; ++i) {
                    const int away = std::max(std::max(27 - i, i - 30), std::max(27 - j, j - 30));
                    map->getGrid()->setHeight(i, j, std::max(0.0f, 1.0f - 0.5f * static_cast<float>(away)));
                }
            }
            auto row = [](int x0, int y0, int x1, int y1) {
                game::map::Path p;
                for (int x = x0, y = y0;; x += (x1 > x0), y += (y1 > y0)) {
                    p.addNode(game::map::Coordinate(x, y));
                    if (x == x1 && y == y1) break;
                }
                return p;
            };
            map->buildStreet(row(22, 28, 35, 28), &kelmora::streets::dirt);
            map->buildStreet(row(28, 22, 28, 35), &kelmora::streets::stone);
            if (rock) {
                map->getGrid()->setGround(11, 11, &kelmora::grounds::rock, 0);
                map->buildStreet(row(6, 10, 10, 10), &kelmora::streets::dirt);
            }
            g.getProperties().put("camera.center.x", 28);
            g.getProperties().put("camera.center.y", 28);
        });
        const std::string script = dir.write("script.txt", "@300\nquit\n");
        std::string output;
        EXPECT_EQ(rock ? 1 : 0,
                  runKelmora("--headless --no-launch-delay --device phone --play slot:0 --strict-bundle --script '" +
                                 script + "'",
                             dir, &output))
            << output;
        if (rock) {
            EXPECT_NE(std::string::npos, output.find("missing street pieces: street_1x1_gggr_00000010_0_g\n"))
                << output;
            EXPECT_EQ(std::string::npos, output.find("missing frames")) << output;
        } else {
            EXPECT_EQ(std::string::npos, output.find("missing ")) << output;
        }
    }
}

}  // namespace

namespace {

// A slot whose savegame is damaged (its descriptor no chunk file, no backup beside it) is
// told to the player as one that cannot be read: the menu follows with the notice, where the
// run only logged that there was no such game.
TEST(PlayTest, ADamagedSlotToPlayIsToldInTheMenu)
{
    testsupport::TempDir dir;
    saveTown(dir);
    dir.write("data/savegames/save00/save", "not a savegame descriptor");
    std::filesystem::remove(dir.file("data/savegames/save00/save.bak"));
    const std::string menu = dir.file("menu.png");
    const std::string script = dir.write("script.txt", "@330\ncapture " + menu + "\n@331\nquit\n");
    std::string output;
    EXPECT_EQ(0, runKelmora("--headless --no-launch-delay --device phone --play slot:0 --script '" + script + "'", dir,
                            &output))
        << output;
    EXPECT_NE(std::string::npos, output.find("play: the game \"slot:0\" is damaged; back to the menu")) << output;
    EXPECT_EQ(std::string::npos, output.find("no game")) << output;
    // The notice's parchment over the middle of the menu.
    EXPECT_GT(parchmentShare(menu, 125, 310, 160, 200), 0.5) << "the notice";
}

// The profile that cannot be written while the town can (its file's place holds a folder) is
// told on the map at the save that finds it, as a town that cannot be saved is: going to the
// background brings the notice; once closed, the next failing save does not bring it again.
// The run still ends with 1 and the line naming the profile.
TEST(PlayTest, AProfileThatCannotBeWrittenIsToldOnTheMap)
{
    testsupport::TempDir dir;
    saveTown(dir);
    std::filesystem::remove(dir.file("data/savegames/profile"));
    dir.write("data/savegames/profile/blocked", "a folder where the profile goes");
    const std::string before = dir.file("before.png"), notice = dir.file("notice.png"), again = dir.file("again.png");
    const std::string script = dir.write(
        "script.txt", "@290\ncapture " + before + "\n@300\nbackground\n@305\nforeground\nactivate\n@360\ncapture " +
                          notice + "\n@370\nkey enter\n@380\nbackground\n@385\nforeground\nactivate\n@440\ncapture " +
                          again + "\n@450\nquit\n");
    std::string output;
    EXPECT_EQ(1, runKelmora("--headless --no-launch-delay --device phone --seed 1 --strict-bundle --play slot:0 "
                            "--script '" +
                                script + "'",
                            dir, &output))
        << output;
    EXPECT_NE(std::string::npos, output.find("kelmora: the player's profile could not be written")) << output;
    EXPECT_EQ(std::string::npos, output.find("no save of this run")) << output;
    EXPECT_LT(parchmentShare(before, 125, 310, 160, 200), 0.1) << "the map before the save";
    EXPECT_GT(parchmentShare(notice, 125, 310, 160, 200), 0.5) << "the notice";
    EXPECT_GT(greenIn(notice, 325, 360, 175, 205), 100) << "the notice's tick";
    // Back from the second trip the pause book shows, with no notice (and its tick) over it.
    EXPECT_LT(greenIn(again, 325, 360, 175, 205), 10) << "told once";
}

}  // namespace

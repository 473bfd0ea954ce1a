/*
 * Tests how a scenario table is split into rows, how a row becomes a scenario, and how a game
 * starts from one. The table tests work on text alone, while the fixture tests write a map and a
 * table into a temporary folder that serves as the resource path. Opening runs in two steps:
 * beginOpeningGame gives a game that already has its properties, map name and season, and after
 * finishOpeningGame its tile map is there. Saved games are opened again through the same openGame
 * call.
 */
#include "game/savegames/scenario.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/open_game.h"
#include "game/savegames/datachunk.h"
#include "savegame_test_support.h"
#include "zkutil/properties.h"

namespace {

using game::Scenario;
typedef std::vector<std::string> Row;

TEST(ScenarioTableTest, RowsAndCommentRules)
{
    // Six fields are the least a row needs: "a;b;c;d;e" has five and is dropped, but one more
    // semicolon adds an empty sixth field and the row is kept. Blanks before the line go, those
    // before a semicolon stay, so " x ;" gives "x ". A line end may be \r\n, \r or \n.
    struct Case {
        const char* line;
        std::vector<Row> rows;
    } cases[] = {
        {"a;b;c;d;e", {}},
        {"a;b;c;d;e;", {{"a", "b", "c", "d", "e", ""}}},
        {" x ;b;c;d;e;f", {{"x ", "b", "c", "d", "e", "f"}}},
        {"  # comment", {}},
        {"//x", {}},
        {"/;a;b;c;d;e", {}},
        // A "/" line shorter than three characters is no comment, but has too few fields.
        {"/;", {}},
        {"", {}},
        {"m;1;2;3;4;5;6;q.db;25;extra", {{"m", "1", "2", "3", "4", "5", "6", "q.db", "25", "extra"}}},
        {"a;b;c;d;e;f\r\ng;h;i;j;k;l\rm;n;o;p;q;r\n",
         {{"a", "b", "c", "d", "e", "f"}, {"g", "h", "i", "j", "k", "l"}, {"m", "n", "o", "p", "q", "r"}}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.rows, Scenario::parseScenarioTable(c.line)) << c.line;
    }
}

TEST(ScenarioTableTest, FieldsOfAScenario)
{
    // A row of the least length has no quest database (field 7) and no price (field 8). The
    // getters must answer with empty text for such fields instead of reading past the end.
    Scenario six({"a", "b", "c", "d", "e", ""});
    EXPECT_EQ("a", six.getMapFile());
    EXPECT_EQ("", six.getQuestDB());
    EXPECT_EQ("", six.getPrice());
    EXPECT_EQ("", six.getField(8));
    EXPECT_EQ("", six.getField(42));
    EXPECT_EQ(game::SaveGameType_Scenario, six.getType());

    Scenario full({"Tutorial.tmm", "T1", "T2", "banner.png", "T4", "5", "6", "tutorial.qdb", "120"});
    EXPECT_TRUE(full.isTutorial());
    EXPECT_FALSE(six.isTutorial());
    EXPECT_EQ("banner.png", full.getBanner());
    EXPECT_EQ("T1", full.getTitleKey());
    EXPECT_EQ("T2", full.getDescriptionKey());
    EXPECT_EQ("T4", full.getMapSizeKey());
    EXPECT_EQ("120", full.getPrice());

    // The made-up content: the quest database and the map as properties.
    game::DataChunk* content = full.getContentData();
    ASSERT_NE(nullptr, content);
    EXPECT_EQ(game::SaveGameData_Properties, content->getId());
    // Asking twice gives the same chunk, so it is made once and kept with the scenario.
    EXPECT_EQ(content, full.getContentData());
    game::Properties p;
    p.loadFromString(content->getPayload());
    EXPECT_EQ("tutorial.qdb", p.get("questdb", std::string()));
    EXPECT_EQ("Tutorial.tmm", p.get("map", std::string()));
}

class ScenarioTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the folder exists by now and this path
    // replaces one that the world may have set.
    ScenarioTest() { cocos2d::CCFileUtils::setResourcePath(bundle.path() + "/"); }

    void writeMap(std::string const& name, int width, int height, game::Properties const* settings)
    {
        game::map::TileMap map(width, height);
        // A file inside maps/ comes first so that the folder exists when writeMapFile opens its
        // path there.
        bundle.write("maps/.keep", "");
        ASSERT_TRUE(Scenario::writeMapFile(bundle.file("maps/" + name), map, settings));
    }

    savetest::World world;
    testsupport::TempDir bundle;
};

TEST_F(ScenarioTest, MissingTableGivesNoScenarios)
{
    EXPECT_TRUE(Scenario::getAvailableScenarios().empty());
}

TEST_F(ScenarioTest, NewGameFromAMapFile)
{
    game::Properties settings;
    settings.put("season", "winter");
    // Modifiers are stored in percent: 150 must arrive in the game as the factor 1.5.
    settings.put("mod_taxes", 150);
    writeMap("meadow.tmm", 24, 20, &settings);
    bundle.write("maps/maps.csv",
                 "# built-in maps\n"
                 "meadow.tmm;T_A;T_B;banner.png;T_C;;;meadow.qdb;0\n"
                 "missing.tmm;T_A;T_B;banner.png;T_C;;\n");
    std::vector<Scenario*> all = Scenario::getAvailableScenarios();
    ASSERT_EQ(2u, all.size());
    // The list holds plain pointers that the caller must delete, so both are taken over at once.
    std::unique_ptr<Scenario> meadow(all[0]);
    std::unique_ptr<Scenario> missing(all[1]);

    std::unique_ptr<game::GameInstance> g = game::beginOpeningGame(*meadow, savetest::worldContent());
    ASSERT_TRUE(g);
    EXPECT_EQ("meadow.qdb", g->getProperties().get("questdb", std::string()));
    EXPECT_EQ("meadow.tmm", g->getMapName());
    EXPECT_EQ(&world.winter, g->getSeason());
    EXPECT_FLOAT_EQ(600.0f, g->getSeasonCountdown());
    EXPECT_FLOAT_EQ(1.5f, g->modTaxes);
    ASSERT_TRUE(game::finishOpeningGame(*g, *meadow));
    ASSERT_NE(nullptr, g->getTileMap());
    EXPECT_EQ(24, g->getTileMap()->getWidth());
    EXPECT_EQ(20, g->getTileMap()->getHeight());
    EXPECT_EQ(-1, g->getSaveGameSlot());
    EXPECT_TRUE(g->getIsNewGame());
    // The first game is gone before the next opening starts.
    g.reset();

    // A missing map file: the scenario is corrupt and the game does not start.
    EXPECT_EQ(nullptr, game::openGame(*missing, savetest::worldContent()));
    EXPECT_TRUE(missing->isCorrupt());
}

TEST_F(ScenarioTest, SavingAScenarioGameKeepsItsNames)
{
    writeMap("Tutorial.tmm", 12, 12, nullptr);
    Scenario tutorial({"Tutorial.tmm", "", "", "", "", "", "", "", ""});
    std::unique_ptr<game::GameInstance> g = game::openGame(tutorial, savetest::worldContent());
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->isTutorial());
    ASSERT_TRUE(savetest::saveTo(*g, game::SaveGameType_Slot, 0));
    g.reset();
    // The names checked below must come from the save itself, as the scenario has no part in this
    // second opening.
    std::unique_ptr<game::SaveGame> s = savetest::listed(game::SaveGameType_Slot, 0);
    ASSERT_TRUE(s);
    g = game::openGame(*s, savetest::worldContent());
    ASSERT_TRUE(g);
    EXPECT_EQ("Tutorial.tmm", g->getMapName());
    EXPECT_EQ(12, g->getTileMap()->getWidth());
}

// The bundle's own table and maps load.
// The bundle's maps are written at build time from descriptions in tools/maps/ and hold the
// content's buildings; tests with the content load them (tests/tools/run_town).
TEST_F(ScenarioTest, BundledScenariosHaveMapDescriptions)
{
    // Replaces the temporary folder from the constructor with the source tree's own resources.
    cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_SOURCE_DIR) + "/Resources/");
    std::vector<Scenario*> all = Scenario::getAvailableScenarios();
    ASSERT_FALSE(all.empty());
    for (Scenario* s : all) {
        std::unique_ptr<Scenario> owned(s);
        const std::string map = s->getMapFile();
        // Guards the subtraction below, which would wrap around for a name shorter than the
        // ending. "Tutorial.tmm" has 12 characters, so the ending starts at 8 and the description
        // is "Tutorial.map".
        ASSERT_GT(map.size(), 4u);
        EXPECT_EQ(".tmm", map.substr(map.size() - 4));
        EXPECT_TRUE(cocos2d::CCFileUtils::fileExists(std::string(KELMORA_SOURCE_DIR) + "/tools/maps/" +
                                                     map.substr(0, map.size() - 4) + ".map"))
            << map;
    }
}

}  // namespace

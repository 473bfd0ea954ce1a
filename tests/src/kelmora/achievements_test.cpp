/*
 * Feeds game events to the achievement counters and checks the progress that comes out. Events
 * enter through the game's notify methods, the content's hooks or the achievement functions
 * directly; the services fixture collects what is reported as text lines in reports, which the
 * tests read back by achievement id. A report carries the counter divided by the achievement's
 * goal, with three decimals. Some counters live in the profile and go on across games, others in
 * the properties of one game, and the tests check which store a counter uses.
 */
#include "kelmora/achievements.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/eco/broker.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_hooks.h"
#include "game/quests/quest.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "kelmora/catalogue.h"
#include "kelmora/setup.h"
#include "services_fixture.h"
#include "town_fixture.h"

namespace {

namespace b = kelmora::buildings;
namespace r = kelmora::resources;
using game::eco::ResourceAmount;

class Achievements : public servicetest::Services {
protected:
    Achievements()
    {
        contenttest::registerTestControllers();
        game.reset(new game::GameInstance(kelmora::makeContent()));
    }
    ~Achievements() override
    {
        // Done by hand because the member would otherwise be destroyed only after this body, when
        // the tile map hooks are already reset.
        game.reset();
        game::map::resetTileMapHooks();
    }

    // The reports of one achievement id, in order.
    std::vector<std::string> reportsOf(const std::string& id) const
    {
        std::vector<std::string> found;
        for (std::string const& line : reports) {
            // The space after the id keeps "quests1" from matching a longer id such as "quests10".
            // The value is what follows the last space: "progress com.zk.kelmora7.quests1 0.980"
            // gives "0.980".
            if (line.rfind("progress " + id + " ", 0) == 0) {
                found.push_back(line.substr(line.rfind(' ') + 1));
            }
        }
        return found;
    }
    std::string lastReportOf(const std::string& id) const
    {
        const std::vector<std::string> found = reportsOf(id);
        // The word "none" makes a missing report readable in a failed comparison, where an empty
        // string would not stand out.
        return found.empty() ? "none" : found.back();
    }

    std::unique_ptr<game::GameInstance> game;
};

TEST_F(Achievements, OnlyVisibleFinishedQuestsCountAcrossGames)
{
    game::Quest hidden;
    hidden.visible = false;
    game::QuestTracker hiddenTracker(&hidden);
    game->getContent().onQuestFinished(&hiddenTracker);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(profile().contains("achievement.quests"));

    game::Quest shown;
    game::QuestTracker tracker(&shown);
    // Stops one short of the first goal: 49 of 50 is 0.980.
    for (int i = 0; i < 49; ++i) {
        game->getContent().onQuestFinished(&tracker);
    }
    EXPECT_EQ("0.980", lastReportOf("com.zk.kelmora7.quests1"));
    game::UserProfile::getInstance()->save();
    game::UserProfile::purgeInstance();  // the counter is the profile's
    game->getContent().onQuestFinished(&tracker);
    EXPECT_EQ("1.000", lastReportOf("com.zk.kelmora7.quests1"));
    // One counter feeds several goals: 50 finished quests are all of the first, a third of the
    // second (150) and a fifth of the third (250).
    EXPECT_EQ("0.333", lastReportOf("com.zk.kelmora7.quests2"));
    EXPECT_EQ("0.200", lastReportOf("com.zk.kelmora7.quests3"));
    EXPECT_EQ(50, profile().get("achievement.quests", 0));
}

TEST_F(Achievements, TheQuestHandlersFinishedQuestsCount)
{
    // The two quests differ only in visibility and share an objective that a single tax payment
    // meets.
    const std::string xml =
        "<questdb><quest id='hidden' visible='false' finish='instant'><objectives><tax-collected amount='1'/>"
        "</objectives></quest><quest id='shown' finish='instant'><objectives><tax-collected amount='1'/>"
        "</objectives></quest></questdb>";
    // The reader is static and captures locals by reference, so it is put back to null as soon as
    // the database is loaded.
    game::QuestDB_XmlParser::setFileReader([&](std::string const&, std::string* out) {
        *out = xml;
        return true;
    });
    game::QuestHandler& quests = game->getQuestHandler();
    ASSERT_TRUE(quests.loadQuestDB("quests.xml"));
    game::QuestDB_XmlParser::setFileReader(nullptr);
    for (game::Quest* quest : quests.getQuestDB()->getQuests()) {
        ASSERT_NE(nullptr, quests.startNewQuest(quest));
    }
    // Starting at 49 makes the next counted quest the fiftieth.
    profile().put("achievement.quests", 49);

    game->notifyTaxCollected(ResourceAmount(&r::coins, 5.0f));
    ASSERT_TRUE(quests.isQuestFinished("hidden"));
    ASSERT_TRUE(quests.isQuestFinished("shown"));
    EXPECT_EQ(50, profile().get("achievement.quests", 0)) << "the hidden quest counts nothing";
    // Exactly one report is expected. Had the hidden quest counted too, there would be a second
    // one and the counter would stand at 51.
    EXPECT_EQ((std::vector<std::string>{"1.000"}), reportsOf("com.zk.kelmora7.quests1"));
}

TEST_F(Achievements, OnlyBuildingsOfConstructionSitesCount)
{
    const struct Case {
        game::map::BuildingClass const* buildingClass;
        int counted;
    } cases[] = {
        {&b::church, 1},
        {&b::bakery, 1},
        {&b::townHouse, 1},
        {&kelmora::decorations::fountain, 0},
        {&kelmora::decorations::tree01, 0},
        {&b::cornfield, 0},
        {&b::forest1x1, 0},
        {&b::sheepwalk, 0},
    };
    // A running total, so a row with 0 proves that the counter stays where the rows before left
    // it.
    int expected = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.buildingClass->getTypeId());
        std::unique_ptr<game::map::Building> building(c.buildingClass->createInstance());
        game->notifyBuildingConstructed(building.get());
        expected += c.counted;
        EXPECT_EQ(expected, game->getProperties().get("achievement.buildings", 0));
    }
    // Three buildings were counted, 3 of 10 here and 3 of 100 in the next line. The three reports
    // below show that the uncounted ones did not even repeat the old progress.
    EXPECT_EQ("0.300", lastReportOf("com.zk.kelmora7.buildings1"));
    EXPECT_EQ("0.030", lastReportOf("com.zk.kelmora7.buildings5"));
    EXPECT_EQ(3u, reportsOf("com.zk.kelmora7.buildings2").size());
    EXPECT_FALSE(profile().contains("achievement.buildings"));  // a game's counter
}

TEST_F(Achievements, CountersCutAmountsAndIgnoreOtherResources)
{
    game->getProperties().put("map", "meadow.tmm");
    // The fraction is dropped, so 12.9 adds 12, which is 12 of 1000 for the report. The gold that
    // follows adds nothing although it comes in as tax.
    game->notifyTaxCollected(ResourceAmount(&r::coins, 12.9f));
    game->notifyTaxCollected(ResourceAmount(&r::gold, 50.0f));
    EXPECT_EQ(12, profile().get("achievement.taxcoll", 0));
    EXPECT_EQ("0.012", lastReportOf("com.zk.kelmora7.taxes1"));

    // Bread counts 2 of the 2.7, wool has no counter, and cloths go to the key spelled "clothes".
    // The reports are 2 of 200 for bread and 3 of 200 for tools.
    game->notifyResourceProduced(nullptr, &r::bread, 2.7f);
    game->notifyResourceProduced(nullptr, &r::wool, 5.0f);
    game->notifyResourceProduced(nullptr, &r::cloths, 1.0f);
    game->notifyResourceProduced(nullptr, &r::jewelry, 1.0f);
    game->notifyResourceProduced(nullptr, &r::tools, 3.0f);
    EXPECT_EQ(2, game->getProperties().get("achievement.bread", 0));
    EXPECT_EQ(1, game->getProperties().get("achievement.clothes", 0));
    EXPECT_EQ(1, game->getProperties().get("achievement.jewelry", 0));
    EXPECT_EQ(3, game->getProperties().get("achievement.tools", 0));
    EXPECT_EQ("0.010", lastReportOf("com.zk.kelmora7.bread1"));
    EXPECT_EQ("0.015", lastReportOf("com.zk.kelmora7.tools1"));
    EXPECT_EQ(1u, reportsOf("com.zk.kelmora7.jewels3").size());

    // 25.5 prestige counts as 25, which is 25 of 250. Coins given as a reward leave the counter
    // alone.
    game->getContent().onResourceRewarded(ResourceAmount(&r::prestige, 25.5f));
    game->getContent().onResourceRewarded(ResourceAmount(&r::coins, 100.0f));
    EXPECT_EQ(25, profile().get("achievement.prestige", 0));
    EXPECT_EQ("0.100", lastReportOf("com.zk.kelmora7.prestige1"));

    // A repair counts without its building being looked at, so null is accepted here: 1 of 50.
    kelmora::achievements::onBuildingRepaired(nullptr);
    EXPECT_EQ("0.020", lastReportOf("com.zk.kelmora7.repair1"));
}

TEST_F(Achievements, PlayTimeIsReportedInWholeMinutes)
{
    // 89 seconds are one whole minute; counted with its fraction the report would be 0.025.
    kelmora::achievements::addPlayTime(89.0f);
    EXPECT_EQ("0.017", lastReportOf("com.zk.kelmora7.time1"));  // 1 of 60 minutes
    // Brings the sum to 3600 seconds. Cutting each call to minutes would give 1 + 58 = 59, so the
    // seconds must be kept and only their total cut.
    kelmora::achievements::addPlayTime(3600.0f - 89.0f);
    EXPECT_EQ("1.000", lastReportOf("com.zk.kelmora7.time1"));
    EXPECT_EQ("0.500", lastReportOf("com.zk.kelmora7.time2"));
    EXPECT_FLOAT_EQ(3600.0f, profile().get("achievement.playtime", 0.0f));
}

TEST_F(Achievements, PopulationReportsTheInhabitantsOnTheMap)
{
    game::map::TileMap* map = new game::map::TileMap(20, 20);
    game->setTileMap(map);
    for (int i = 0; i < 5; ++i) {
        // Four townies and one animal. The expected 4 of 50 and 4 of 500 show that the animal is
        // no inhabitant; with it the first would be 0.100.
        auto* unit = new contenttest::TestUnit(i < 4 ? "townie" : "animal");
        unit->setPosition(5.0f + i, 5.0f);
        map->add(unit);
    }
    kelmora::achievements::onPopulationChanged(game.get());
    EXPECT_EQ("0.080", lastReportOf("com.zk.kelmora7.population1"));
    EXPECT_EQ("0.008", lastReportOf("com.zk.kelmora7.population5"));
    // The number is read from the map each time and is not added up in the profile.
    EXPECT_FALSE(profile().contains("achievement.population"));
}

TEST_F(Achievements, AFinishedScenarioUnlocksItsMapsAchievement)
{
    const struct Case {
        const char* map;
        const char* id;
    } cases[] = {
        {"Tutorial.TMM", "com.zk.kelmora7.tutorial"},
        {"Tutorial.tmm", "com.zk.kelmora7.tutorial"},
        {"Meadow", "com.zk.kelmora7.meadow"},
        {"river.tmm.bak", "com.zk.kelmora7.river"},
    };
    for (Case const& c : cases) {
        reports.clear();
        game->getProperties().put("map", c.map);
        game->notifyScenarioFinished();
        // Compares the whole list, so any further report next to the one unlock fails the test.
        EXPECT_EQ(std::vector<std::string>{std::string("unlock ") + c.id}, reports) << c.map;
    }

    // A damaged game without a map name: a log line, no achievement, no abort.
    reports.clear();
    game->getProperties().remove("map");
    testsupport::LogCapture log;
    game->notifyScenarioFinished();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(log.contains("achievements: the finished scenario's game has no map name"));
}

}  // namespace

/*
 * Drives a running game and checks which analytics calls reach the platform's call recorder. The
 * fixture sets up a game with a 40 by 40 grass map; a test then acts and compares the recorded
 * events, with their parameters and in order, against an expected list. Some tests go through
 * tickets, construction, repairs or unlocks, which shows that the reporting is hooked up, while
 * others call the analytics functions directly. The recorder is shared, so a test clears it before
 * comparing a second batch. Map events take the map's name from the game's "map" property, which
 * must be set beforehand.
 */
#include "kelmora/analytics.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/eco/broker.h"
#include "game/eco/economy.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingtickets.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_hooks.h"
#include "game/map/unittickets.h"
#include "game/player_actions.h"
#include "kelmora/build_actions.h"
#include "kelmora/catalogue.h"
#include "kelmora/setup.h"
#include "services_fixture.h"
#include "town_fixture.h"

namespace {

namespace b = kelmora::buildings;
using Events = std::vector<std::pair<std::string, std::vector<std::string>>>;

class Analytics : public servicetest::Services {
protected:
    Analytics()
    {
        contenttest::registerTestControllers();
        game.reset(new game::GameInstance(kelmora::makeContent()));
        map = new game::map::TileMap(40, 40);
        map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
        game->setTileMap(map);
    }
    ~Analytics() override
    {
        // The game is destroyed by hand so that its teardown still runs with the map hooks
        // installed. Left to the unique_ptr, it would die after this body, when the hooks have
        // already been reset.
        game.reset();
        game::map::resetTileMapHooks();
    }

    std::vector<std::string> timedEvents() const
    {
        std::vector<std::string> found;
        for (platform::CallRecord const& c : calls("analytics", "logEvent")) {
            // Keeps the names of events started as timed, in call order; one-off events such as
            // MAP_STARTED drop out here.
            if (c.arguments.getBool("timed")) {
                found.push_back(c.arguments.getString("name"));
            }
        }
        return found;
    }

    std::unique_ptr<game::GameInstance> game;
    // Plain pointer for convenience: the constructor hands the map to the game, and the fixture
    // does not delete it.
    game::map::TileMap* map = nullptr;
};

TEST_F(Analytics, TheSessionKeyComesFromTheConfigurationElseTheBuiltInOne)
{
    const struct Case {
        const char* parameters;
        const char* key;
    } cases[] = {
        {"<key>publisher.id.tablet</key><string>town-key</string>", "town-key"},
        {"<key>publisher.id.tablet</key><string></string>", "R4TNX9EKWL2QZC7VBU3D"},
        {"", "R4TNX9EKWL2QZC7VBU3D"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.parameters);
        // Without this the second case would find two startSession calls and fail the count below.
        platform::CallRecorder::shared().clear();
        writeConfig(c.parameters);
        kelmora::analytics::start();
        const std::vector<platform::CallRecord> sessions = calls("analytics", "startSession");
        ASSERT_EQ(1u, sessions.size());
        EXPECT_EQ(c.key, sessions[0].arguments.getString("key"));
    }
}

TEST_F(Analytics, ANewGameReportsItsMapALoadedOneOnlyItsSession)
{
    // The file name becomes part of the event name without its extension and in capitals, so
    // "Tutorial.tmm" gives MAP_TUTORIAL_SESSION, while the MAP parameter further down keeps the
    // name as it was set.
    game->getProperties().put("map", "Tutorial.tmm");
    game->start(false);
    EXPECT_EQ((Events{{"MAP_TUTORIAL_SESSION", {}}}), events());
    EXPECT_EQ(std::vector<std::string>{"MAP_TUTORIAL_SESSION"}, timedEvents());

    platform::CallRecorder::shared().clear();
    // The argument tells a new game from a loaded one: true adds MAP_STARTED ahead of the session
    // event, false above gave the session alone.
    game->start(true);
    EXPECT_EQ((Events{{"MAP_STARTED", {"MAP", "Tutorial.tmm"}}, {"MAP_TUTORIAL_SESSION", {}}}), events());
    EXPECT_EQ(std::vector<std::string>{"MAP_TUTORIAL_SESSION"}, timedEvents());

    // A timed event is closed by name, so the end call must build the same name from the map as
    // the start did.
    kelmora::analytics::endMapSession(game.get());
    const std::vector<platform::CallRecord> ended = calls("analytics", "endTimedEvent");
    ASSERT_EQ(1u, ended.size());
    EXPECT_EQ("MAP_TUTORIAL_SESSION", ended[0].arguments.getString("name"));
}

TEST_F(Analytics, AGameWithoutAMapNameLogsALineInsteadOfEvents)
{
    // The capture has to exist before start(), which already logs two of the lines expected below.
    testsupport::LogCapture log;
    game->start(true);
    game->notifyScenarioFinished();
    kelmora::analytics::logHappiness(game.get());
    // Going from 10 to 30 leaves the band 0 - 24, which would be reported if the map had a name.
    kelmora::analytics::onPopulationChanged(game.get(), 10, 30);
    EXPECT_TRUE(calls("analytics", "logEvent").empty());
    EXPECT_TRUE(log.contains("analytics: no map name for MAP_STARTED"));
    EXPECT_TRUE(log.contains("analytics: no map name for the map session"));
    EXPECT_TRUE(log.contains("analytics: no map name for SCENARIO_FINISHED"));
    EXPECT_TRUE(log.contains("analytics: no map name for the happiness"));
    EXPECT_EQ("", kelmora::analytics::eventMapName(nullptr));
}

TEST_F(Analytics, OpenedTicketsGiveTheirWarnings)
{
    game->getProperties().put("map", "meadow.tmm");
    game::map::Building* church = b::church.createInstance();
    ASSERT_TRUE(map->add(20, 20, church));
    contenttest::TestUnit* unit = new contenttest::TestUnit("townie");
    unit->setPosition(15.0f, 15.0f);
    map->add(unit);
    game::eco::Economy& economy = game->getEconomy();
    game::TicketHandler& tickets = game->getTicketHandler();
    platform::CallRecorder::shared().clear();

    // Six tickets give four warnings: the unsatisfied religion need and the plain decay ticket
    // have no event. Of the four, the building-down warning also names its building.
    tickets.openTicket(new game::map::BuildingDecayDownTicket(church));
    tickets.openTicket(new game::map::UnitNoPathTicket(unit));
    tickets.openTicket(new game::eco::NeedUnsatisfiedTicket(&economy, economy.getSatisfaction("food")));
    tickets.openTicket(new game::eco::NeedUnsatisfiedTicket(&economy, economy.getSatisfaction("water")));
    tickets.openTicket(new game::eco::NeedUnsatisfiedTicket(&economy, economy.getSatisfaction("religion")));
    tickets.openTicket(new game::map::BuildingDecayTicket(church));
    const Events expected = {
        {"WARNING_BUILDING_DOWN", {"BUILDING", "building_church", "MAP", "meadow.tmm"}},
        {"WARNING_NO_PATH", {"MAP", "meadow.tmm"}},
        {"WARNING_FOOD", {"MAP", "meadow.tmm"}},
        {"WARNING_WATER", {"MAP", "meadow.tmm"}},
    };
    EXPECT_EQ(expected, events());

    // Without a map name the warnings still go, with an empty map.
    platform::CallRecorder::shared().clear();
    game->getProperties().remove("map");
    // The no-path ticket from the first half is still open for this unit, so it is closed before
    // another one is opened.
    tickets.closeTicket(game::TicketType_UnitNoPath, nullptr, nullptr);
    tickets.openTicket(new game::map::UnitNoPathTicket(unit));
    EXPECT_EQ((Events{{"WARNING_NO_PATH", {"MAP", ""}}}), events());
}

TEST_F(Analytics, BandsOfPopulationAndChatterVolume)
{
    game->getProperties().put("map", "meadow.tmm");
    // Population bands are 25 wide and the event names the band being left: 49 to 51 reports "25 -
    // 49", 50 to 74 stays inside one band and reports nothing, and 74 to 75 reports "50 - 74".
    kelmora::analytics::onPopulationChanged(game.get(), 49, 51);
    kelmora::analytics::onPopulationChanged(game.get(), 50, 74);
    kelmora::analytics::onPopulationChanged(game.get(), 74, 75);
    // Volumes are banded as percentages, and here the event names the band being entered: 0.70 to
    // 0.80 reports "75 - 99", 0.70 to 0.74 stays within 50 - 74 and is silent, and 1.0 falls into
    // "100 - 124".
    kelmora::analytics::onChatterVolumeChanged(0.70f, 0.80f);
    kelmora::analytics::onChatterVolumeChanged(0.70f, 0.74f);
    kelmora::analytics::onChatterVolumeChanged(0.30f, 0.0f);
    kelmora::analytics::onChatterVolumeChanged(0.90f, 1.0f);
    const Events expected = {
        {"MAP_MEADOW_POPULATION", {"RANGE", "25 - 49"}}, {"MAP_MEADOW_POPULATION", {"RANGE", "50 - 74"}},
        {"CHATTER_VOLUME", {"LEVEL", "75 - 99"}},        {"CHATTER_VOLUME", {"LEVEL", "0 - 24"}},
        {"CHATTER_VOLUME", {"LEVEL", "100 - 124"}},
    };
    EXPECT_EQ(expected, events());
}

TEST_F(Analytics, AFinishedConstructionSiteReportsItsBuilding)
{
    game::ActionResult placed =
        game::placeBuilding(*game, game::PlacementOrder::forClass(b::bakery, 18, 18, game::map::northeast));
    ASSERT_NE(nullptr, placed.building);
    // Filling the slots to capacity is what completes the site; no further call is made before the
    // event is expected.
    for (game::map::ResourceSlot* slot : placed.building->getResourceSlots()) {
        slot->getStock()->add(slot->getClass()->capacity);
    }
    EXPECT_EQ((Events{{"BUILDING_CONSTRUCTED", {"CONSTRUCT", "building_bakery", "TOTAL", "building_bakery"}}}),
              events());
    // The fixture builds a new game for this test, so the counter can be compared with a fixed 1.
    EXPECT_EQ(1, game->getProperties().get("achievement.buildings", 0));
}

TEST_F(Analytics, ThePlayersRepairsAndDemolitionsAreReported)
{
    game->getGlobalStock().createStock(&kelmora::resources::coins, std::numeric_limits<float>::infinity());
    game->getGlobalStock().getGlobalStockFor(&kelmora::resources::coins)->setAmount(1000.0f);
    game::map::Building* church = b::church.createInstance();
    ASSERT_TRUE(map->add(18, 18, church));
    church->setDurability(0.5f);
    // The profile is a singleton that does not belong to the fixture's game and may already hold
    // repairs, so the test compares the difference instead of a fixed count.
    const int repairsBefore = game::UserProfile::getInstance()->getProperties().get("achievement.repaired", 0);
    ASSERT_TRUE(game::repairBuilding(*game, church).ok());
    ASSERT_TRUE(game::demolishBuilding(*game, church).ok());
    const Events expected = {
        {"BUILDING_REPAIRED", {"BUILDING", "building_church"}},
        {"BUILDING_DESTRUCTED", {"BUILDING", "building_church"}},
    };
    EXPECT_EQ(expected, events());
    EXPECT_EQ(repairsBefore + 1, game::UserProfile::getInstance()->getProperties().get("achievement.repaired", 0));
    map->updateFrame(0.0f);
}

TEST_F(Analytics, BuildingEventsNameTheClass)
{
    // This church stays off the map, so the test owns it. The handlers below get no game either:
    // the building or its class is enough for the event.
    std::unique_ptr<game::map::Building> church(b::church.createInstance());
    kelmora::analytics::onBuildingConstructed(church.get());
    kelmora::analytics::onBuildingRepaired(church.get());
    kelmora::analytics::onBuildingDestructed(church.get());
    kelmora::analytics::onBuildingUnlocked(&b::church);
    kelmora::analytics::onTownRenamed("Eastwick");
    const Events expected = {
        {"BUILDING_CONSTRUCTED", {"CONSTRUCT", "building_church", "TOTAL", "building_church"}},
        {"BUILDING_REPAIRED", {"BUILDING", "building_church"}},
        {"BUILDING_DESTRUCTED", {"BUILDING", "building_church"}},
        {"BUILDING_UNLOCKED", {"BUILDING", "building_church"}},
        {"TOWN_RENAME", {"NAME", "Eastwick"}},
    };
    EXPECT_EQ(expected, events());
}

}  // namespace

namespace {

// The player's unlock reports its class once; a refused one reports nothing.
TEST_F(Analytics, AnUnlockReportsItsClassAndARefusedOneNothing)
{
    game::map::BuildingClass tower("test_analytics_tower", 2, 2, 0);
    tower.addUnlockCost(&kelmora::resources::prestige, 30);
    game->getGlobalStock().createStock(&kelmora::resources::prestige, 1000.0f);
    game::eco::Stock* prestige = game->getGlobalStock().getStockFor(&kelmora::resources::prestige);
    // One short of the price of 30, to pin the boundary together with the exact amount further
    // down.
    prestige->setAmount(29);
    platform::CallRecorder::shared().clear();
    EXPECT_FALSE(kelmora::unlockBuilding(*game, tower).ok());
    EXPECT_TRUE(events().empty());
    prestige->setAmount(30);
    ASSERT_TRUE(kelmora::unlockBuilding(*game, tower).ok());
    // The recorder was not cleared after the refusal, so a single event here also confirms that
    // the refused attempt added none.
    EXPECT_EQ((Events{{"BUILDING_UNLOCKED", {"BUILDING", "test_analytics_tower"}}}), events());
}

}  // namespace

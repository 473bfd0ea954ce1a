/*
 * Translates game events into named analytics events with parameter pairs and hands them to the
 * shared manager. The game's "map" property identifies the map in two forms: as stored when it is
 * a parameter value, and upper-cased without its ending when it is part of an event name.
 * Population, happiness and chatter volume are reduced to bands 25 wide, so reports carry a range
 * instead of the exact figure. Handlers drop events they cannot describe, and a missing map name
 * is logged where the event depends on it.
 */
#include "kelmora/analytics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "game/eco/economy.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "game/ticket.h"
#include "kelmora/catalogue.h"
#include "zkutil/analytics_manager.h"
#include "zkutil/config.h"
#include "zkutil/strutil.h"

namespace kelmora {
namespace analytics {

const char* const kBuiltInKey = "R4TNX9EKWL2QZC7VBU3D";

namespace {

// One width serves both inhabitants and percentages. Changing it alters the range texts of all
// banded events.
const int kBandWidth = 25;

zkutil::AnalyticsManager* manager()
{
    return zkutil::AnalyticsManager::sharedInstance();
}

// A null game and a game without the property both give "", so callers need only one test.
std::string mapProperty(game::GameInstance const* game)
{
    return game ? game->getProperties().get("map", std::string()) : std::string();
}

// The map name for an event name; logs and answers "" for a game without one.
std::string requireEventMapName(game::GameInstance const* game, const char* event)
{
    const std::string name = eventMapName(game);
    if (name.empty()) {
        cocos2d::CCLog("analytics: no map name for %s", event);
    }
    return name;
}

void logClassEvent(const char* event, const char* parameter, game::map::BuildingClass const* buildingClass)
{
    // A null class or an empty type id sends nothing, which lets callers pass the result of
    // classOf() unchecked.
    if (buildingClass && !buildingClass->getTypeId().empty()) {
        manager()->logEvent(event, {parameter, buildingClass->getTypeId()});
    }
}

game::map::BuildingClass const* classOf(game::map::Building const* building)
{
    return building ? building->getClass() : nullptr;
}

// The band index of a value in percent; never below 0.
int bandIndex(float percent)
{
    // The finite test must come before the cast, because converting NaN or infinity to int is
    // undefined; both land in band 0. 49.9 percent gives band 1, and 50 gives band 2.
    return std::isfinite(percent) && percent > 0.0f ? static_cast<int>(percent / kBandWidth) : 0;
}

}  // namespace

void start()
{
    std::string key =
        zkutil::Config::sharedInstance()->getFeatureParameter(CONFIG_KEY_ANALYTICS, "publisher.id.tablet");
    // An empty configured value selects the built-in key.
    if (key.empty()) {
        key = kBuiltInKey;
    }
    manager()->startSession(key);
}

std::string eventMapName(game::GameInstance const* game)
{
    // Upper-casing before the search finds the ending in any case: "River.tmm" becomes "RIVER". A
    // name without the ending is kept whole.
    const std::string upper = zkutil::StrUtil::toUpper(mapProperty(game));
    return upper.substr(0, upper.find(".TMM"));
}

std::string band(int low)
{
    // Both ends are inclusive, hence the minus one: 25 gives "25 - 49" and the next band starts at
    // 50.
    return std::to_string(low) + " - " + std::to_string(low + kBandWidth - 1);
}

void onGameStarted(game::GameInstance* game)
{
    // Only new games count as started; a resumed one sends nothing.
    if (!game || !game->getIsNewGame()) {
        return;
    }
    const std::string map = mapProperty(game);
    if (map.empty()) {
        cocos2d::CCLog("analytics: no map name for MAP_STARTED");
        return;
    }
    manager()->logEvent("MAP_STARTED", {"MAP", map});
}

void onScenarioFinished(game::GameInstance* game)
{
    const std::string map = mapProperty(game);
    if (map.empty()) {
        cocos2d::CCLog("analytics: no map name for SCENARIO_FINISHED");
        return;
    }
    manager()->logEvent("SCENARIO_FINISHED", {"MAP", map});
}

void startMapSession(game::GameInstance* game)
{
    const std::string name = requireEventMapName(game, "the map session");
    if (!name.empty()) {
        // endMapSession() builds this name again from the game's property, so the "map" property
        // must stay the same between the two calls for the end to match the start.
        manager()->logTimedEvent("MAP_" + name + "_SESSION", true);
    }
}

void endMapSession(game::GameInstance* game)
{
    const std::string name = requireEventMapName(game, "the map session");
    if (!name.empty()) {
        manager()->endTimedEvent("MAP_" + name + "_SESSION");
    }
}

void onPopulationChanged(game::GameInstance* game, int before, int after)
{
    // Integer division gives the band numbers, so changes inside a band are silent: 26 to 49 sends
    // nothing, 49 to 50 does.
    if (before / kBandWidth == after / kBandWidth) {
        return;
    }
    const std::string name = requireEventMapName(game, "the population");
    if (!name.empty()) {
        // The range sent is the one being left: going from 49 to 50 reports "25 - 49".
        manager()->logEvent("MAP_" + name + "_POPULATION", {"RANGE", band(kBandWidth * (before / kBandWidth))});
    }
}

void logHappiness(game::GameInstance* game)
{
    // A null game has no map name either, so the return below also protects the use of game after
    // it.
    const std::string name = requireEventMapName(game, "the happiness");
    if (name.empty()) {
        return;
    }
    // Happiness is limited to 0 through 2 and then read as a percentage: 0.9 reports "75 - 99",
    // while 2 or more reports "200 - 224".
    const float happiness = std::min(std::max(game->getEconomy().getHappiness(), 0.0f), 2.0f);
    manager()->logEvent("MAP_" + name + "_HAPPINESS", {"RANGE", band(kBandWidth * bandIndex(happiness * 100.0f))});
}

void onTicketOpened(game::GameInstance* game, game::Ticket* ticket)
{
    if (!ticket) {
        return;
    }
    switch (ticket->getType()) {
    case game::TicketType_BuildingDecayDown: {
        // The cast gives null for a missing sender as well as for one that is no building.
        auto* building = dynamic_cast<game::map::Building*>(ticket->getSender());
        if (!building) {
            cocos2d::CCLog("analytics: a building-down ticket without a building");
            return;
        }
        if (!classOf(building)->getTypeId().empty()) {
            manager()->logEvent("WARNING_BUILDING_DOWN",
                                {"MAP", mapProperty(game), "BUILDING", classOf(building)->getTypeId()});
        }
        return;
    }
    // The game may be null here; the event then goes out with an empty "MAP" value.
    case game::TicketType_UnitNoPath: manager()->logEvent("WARNING_NO_PATH", {"MAP", mapProperty(game)}); return;
    case game::TicketType_NeedUnsatisfied: {
        if (!game) {
            return;
        }
        game::eco::Economy& economy = game->getEconomy();
        // The ticket's data is compared by address with the economy's satisfaction objects for
        // food and water. The null test keeps a ticket without data from matching a need the
        // economy has no object for. Other needs send nothing.
        const void* need = ticket->getData();
        if (need && need == economy.getSatisfaction(needs::food)) {
            manager()->logEvent("WARNING_FOOD", {"MAP", mapProperty(game)});
        } else if (need && need == economy.getSatisfaction(needs::water)) {
            manager()->logEvent("WARNING_WATER", {"MAP", mapProperty(game)});
        }
        return;
    }
    default: return;
    }
}

void onBuildingUnlocked(game::map::BuildingClass const* buildingClass)
{
    logClassEvent("BUILDING_UNLOCKED", "BUILDING", buildingClass);
}

void onBuildingConstructed(game::map::Building const* building)
{
    game::map::BuildingClass const* c = classOf(building);
    // This event has two parameters, so it repeats the filter of logClassEvent() instead of
    // calling it.
    if (c && !c->getTypeId().empty()) {
        manager()->logEvent("BUILDING_CONSTRUCTED", {"CONSTRUCT", c->getTypeId(), "TOTAL", c->getTypeId()});
    }
}

void onBuildingRepaired(game::map::Building const* building)
{
    logClassEvent("BUILDING_REPAIRED", "BUILDING", classOf(building));
}

void onBuildingDestructed(game::map::Building const* building)
{
    logClassEvent("BUILDING_DESTRUCTED", "BUILDING", classOf(building));
}

void onUnitCreated(game::map::Unit* unit, bool atGameStart)
{
    // The controller is tested because its type id is read below. Units that are not inhabitants
    // are left out.
    if (!unit || !unit->getUnitController() || !unit->isInhabitant()) {
        return;
    }
    manager()->logEvent("UNIT_CREATED", {"TYPE", zkutil::StrUtil::toUpper(unit->getUnitController()->getTypeId()),
                                         "AT_GAME_START", atGameStart ? "YES" : "NO"});
}

void onChatterVolumeChanged(float oldVolume, float newVolume)
{
    // Unlike the population event, this one reports the band being entered. Moving from 0.5 to 0.6
    // stays in band 2 and is silent; full volume reports "100 - 124".
    const int newBand = bandIndex(newVolume * 100.0f);
    if (bandIndex(oldVolume * 100.0f) != newBand) {
        manager()->logEvent("CHATTER_VOLUME", {"LEVEL", band(kBandWidth * newBand)});
    }
}

void onTownRenamed(std::string const& name)
{
    manager()->logEvent("TOWN_RENAME", {"NAME", name});
}

// This handler and the four after it accept their events and send nothing.
void onScenarioDialogChoice(std::string const& /*choice*/)
{
}
void onFastForwardStarted()
{
}
void onFastForwardStopped()
{
}
void onCollectAllTaxes()
{
}
void onRepairAll()
{
}

}  // namespace analytics
}  // namespace kelmora

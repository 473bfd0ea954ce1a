#pragma once
// The game's analytics events, sent through the analytics manager: the session key at
// start-up, the map session, warnings, buildings, units, population and happiness bands,
// options. Events that need the map name skip, with a log line, a game that has none.
#include <string>

namespace game {
class GameInstance;
class Ticket;
namespace map {
class Building;
class BuildingClass;
class Unit;
}  // namespace map
}  // namespace game

namespace kelmora {
namespace analytics {

// The application key used when the configuration names none.
extern const char* const kBuiltInKey;

// Starts the analytics session with the "publisher.id.tablet" parameter of the analytics
// feature, or the built-in key when that is empty.
void start();

// The map name inside event names: upper-cased and cut before the first ".TMM"
// ("Tutorial.tmm" gives "TUTORIAL"); empty for a game without a map name.
std::string eventMapName(game::GameInstance const* game);
// "lo - lo+24": the band of 25 starting at lo.
std::string band(int low);

// "MAP_STARTED" with "MAP": a new game started.
void onGameStarted(game::GameInstance* game);
// "SCENARIO_FINISHED" with "MAP".
void onScenarioFinished(game::GameInstance* game);
// The timed "MAP_<NAME>_SESSION": started at every game start, new or loaded, ended when
// the map is left.
void startMapSession(game::GameInstance* game);
void endMapSession(game::GameInstance* game);
// "MAP_<NAME>_POPULATION" with "RANGE" = the band of the count before the change, when a
// spawn during play moved the count into another band of 25.
void onPopulationChanged(game::GameInstance* game, int before, int after);
// "MAP_<NAME>_HAPPINESS" with "RANGE" = the band of the happiness in percent (0 to 200).
void logHappiness(game::GameInstance* game);
// Warnings for opened tickets: "WARNING_BUILDING_DOWN" (type 10, with "BUILDING"),
// "WARNING_NO_PATH" (11), "WARNING_FOOD" and "WARNING_WATER" (13 for those needs), each
// with "MAP" (empty when the game has no map name); other tickets send nothing.
void onTicketOpened(game::GameInstance* game, game::Ticket* ticket);

// Building events with the class key; a class without a key sends nothing.
void onBuildingUnlocked(game::map::BuildingClass const* buildingClass);  // "BUILDING_UNLOCKED"
void onBuildingConstructed(game::map::Building const* building);         // "BUILDING_CONSTRUCTED"
void onBuildingRepaired(game::map::Building const* building);            // "BUILDING_REPAIRED"
void onBuildingDestructed(game::map::Building const* building);          // "BUILDING_DESTRUCTED"

// "UNIT_CREATED" with "TYPE" (the controller key in upper case) and "AT_GAME_START" ("YES"
// for the units of a new game's map, else "NO"); units that are not inhabitants send nothing.
void onUnitCreated(game::map::Unit* unit, bool atGameStart);

// "CHATTER_VOLUME" with "LEVEL" = the band of the new volume x 100, when the band changed.
void onChatterVolumeChanged(float oldVolume, float newVolume);
// "TOWN_RENAME" with "NAME".
void onTownRenamed(std::string const& name);

// Moments nothing is sent for; their callers call them all the same.
void onScenarioDialogChoice(std::string const& choice);
void onFastForwardStarted();
void onFastForwardStopped();
void onCollectAllTaxes();
void onRepairAll();

}  // namespace analytics
}  // namespace kelmora

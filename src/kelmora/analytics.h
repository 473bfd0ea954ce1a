#pragma once
// The game's analytics notices, sent through the analytics manager. The residences report
// each unit they create and, after a spawn during play, how the population changed.
namespace game {
class GameInstance;
namespace map {
class Unit;
}
}  // namespace game

namespace kelmora {
namespace analytics {

// "UNIT_CREATED" with "TYPE" (the controller key in upper case) and "AT_GAME_START" ("YES"
// for the units of a new game's map, else "NO"); units that are not inhabitants are not sent.
void onUnitCreated(game::map::Unit* unit, bool atGameStart);
// "MAP_" + map name + "_POPULATION" with "RANGE" = "n - n+24" for the band of 25 the new
// count lies in, when it left the band of the old count; nothing for a game without a map name.
void onPopulationChanged(game::GameInstance* game, int oldCount, int newCount);

}  // namespace analytics
}  // namespace kelmora

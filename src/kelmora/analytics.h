#pragma once
// The game's analytics notices. The residences report each unit they create and, after a
// spawn during play, how the population changed.
namespace game {
class GameInstance;
namespace map {
class Unit;
}
}  // namespace game

namespace kelmora {
namespace analytics {

// A residence created the unit; atGameStart is set for the units of a new game's map.
void onUnitCreated(game::map::Unit* unit, bool atGameStart);
// The number of inhabitants went from oldCount to newCount.
void onPopulationChanged(game::GameInstance* game, int oldCount, int newCount);

}  // namespace analytics
}  // namespace kelmora

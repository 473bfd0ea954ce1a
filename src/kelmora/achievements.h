#pragma once
// Achievement progress for the platform's social-gaming service. The counters live in the
// user profile (quests, taxes, repairs, prestige, play time; kept across games) or in the
// running game's properties (buildings and produced goods; saved with the game); neither
// store is saved here. Every counting call reports the new counter against each level's
// total, reached or not.
#include <string>

namespace game {
class GameInstance;
class QuestTracker;
namespace eco {
struct ResourceAmount;
}
namespace map {
class Building;
class Unit;
}  // namespace map
}  // namespace game

namespace kelmora {
namespace achievements {

// Identifiers are this prefix, a name and, for levelled achievements, the level number.
extern const char* const kIdPrefix;

// The achievement of a map's scenario: the map name lower-cased and cut before the first
// ".tmm"; empty for an empty name.
std::string scenarioAchievementId(std::string const& mapName);

// Unlocks the map's achievement; a game without a map name logs and unlocks nothing.
void onScenarioFinished(game::GameInstance* game);
// "quests1".."quests3": finished quests with the visible flag.
void onQuestFinished(game::QuestTracker const* tracker);
// "population1".."population5": the inhabitants on the game's map now; nothing is stored.
void onPopulationChanged(game::GameInstance* game);
// "taxes1".."taxes5": collected coins, cut to whole coins.
void onTaxCollected(game::eco::ResourceAmount const& amount);
// "buildings1".."buildings5": finished buildings of classes built through construction
// sites (not the ones placed finished: decorations, fields, forests, the sheepwalk).
void onBuildingConstructed(game::map::Building const* building);
// "repair1".."repair3": repairs the player ordered.
void onBuildingRepaired(game::map::Building const* building);
// "bread", "tools", "clothes" and "jewels" 1..3: produced bread, tools, cloths and jewelry
// in the unit's game (the current game when the unit is on no map).
void onResourceProduced(game::map::Unit const* unit, game::eco::ResourceAmount const& amount);
// "prestige1".."prestige3": prestige granted by quest rewards.
void onResourceRewarded(game::eco::ResourceAmount const& amount);
// "time1".."time5": seconds played, reported in whole minutes.
void addPlayTime(float seconds);

}  // namespace achievements
}  // namespace kelmora

#pragma once
// Steps shared by the residents' controllers (townsfolk and women) while they choose their
// next task.
#include <string>

namespace game {
class GameInstance;
namespace map {
class Building;
class BuildingClass;
class Unit;
}  // namespace map
}  // namespace game

namespace kelmora {

class TaskCandidates;
struct TownCensus;

// Keys of the classes the census counts.
extern const char* const kTavernClass;
extern const char* const kChurchClass;
extern const char* const kJoustingClass;
extern const char* const kMarketClass;

// The game of the unit's map, or null.
game::GameInstance* gameOfUnit(game::map::Unit const* unit);
// The class registered under the key, or null.
game::map::BuildingClass const* censusClass(const char* key);
// Whether the building exists and its class is the one registered under the key.
bool isOfClass(game::map::Building const* building, const char* key);
// The economy records the need as unsatisfied (0.0) for the unit.
void recordUnsatisfied(game::map::Unit* unit, std::string const& need);

// When the countdown has run out: a new countdown and, when the roll against the economy's
// complain probability is won, a complaint as the candidate. True when it complains.
bool rollComplaint(game::map::Unit* unit, float* countdown, TaskCandidates* out);
// With a due level: a visit to one fame decoration, 10 s outside; the level becomes 1.0.
void visitDecoration(game::map::Unit* unit, TownCensus const& census, float* level, TaskCandidates* out);
// With a due level and away from home: a 10 s home visit satisfying "decay" (without a home
// "decay" is recorded as 0.0); the level becomes 1.0. A homeless unit on a bare tile counts
// as being at home.
void visitHome(game::map::Unit* unit, game::map::Building* standing, float* level, TaskCandidates* out);

// A need met by visiting the nearest building of a class.
struct NeedVisit {
    const char* classKey;
    std::string const& need;
    // Share = factor x buildings / inhabitants, within [0.1, 1.0].
    float factor;
    int buildings;
    float seconds;
};
// With a due level and not standing in such a building: the visit (none on the map: the need
// is recorded as 0.0); the level becomes 1.0.
void visitForNeed(game::map::Unit* unit, game::map::Building* standing, NeedVisit const& visit,
                  TownCensus const& census, float* level, TaskCandidates* out);

// Nothing else to do: the plain 10 s home visit, or without a home a stroll of 10 nodes and
// an idle spell of 6 to 10 s.
void addLeisure(game::map::Unit* unit, TaskCandidates* out);

}  // namespace kelmora

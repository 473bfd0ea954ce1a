#pragma once
// Bits that steer a walking step, a building's passability and a path search.

namespace game {
namespace map {

// A combination of PathFinderFlag bits.
typedef int PathFinderFlags;

enum PathFinderFlag : int {
    // Corner (diagonal) steps are allowed.
    PathFinder_Diagonal = 0x01,
    // Street connections count: they carry a step onto unwalkable ground and lower its cost.
    PathFinder_UseStreets = 0x02,
    // Steps for laying a street instead of walking.
    PathFinder_BuildStreet = 0x04,
    // Building searches also accept buildings whose durability is used up.
    PathFinder_IgnoreDurability = 0x08,
    PathFinder_NoCacheLookup = 0x10,
    PathFinder_NoCacheStore = 0x20,
    // Ignores the per-frame and per-second search budget.
    PathFinder_NoLimitation = 0x40,
};

// The answer of a search. The walking operations of units add Deferred: no search ran, the
// budget was used up.
enum PathFinderResult {
    PathFinderResult_NotFound = 0,
    PathFinderResult_Found = 1,
    // The search gave up; the path leads towards the target that looked nearest.
    PathFinderResult_Partial = 2,
    PathFinderResult_Deferred = 9,
};

// What units walk with; forced through the budget; what street building uses.
const PathFinderFlags kWalkingFlags = PathFinder_Diagonal | PathFinder_UseStreets;
const PathFinderFlags kForcedWalkingFlags = kWalkingFlags | PathFinder_NoLimitation;
const PathFinderFlags kStreetBuildingFlags = PathFinder_Diagonal | PathFinder_BuildStreet | PathFinder_NoCacheLookup |
                                             PathFinder_NoCacheStore | PathFinder_NoLimitation;

}  // namespace map
}  // namespace game

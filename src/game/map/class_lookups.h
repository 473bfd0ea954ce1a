#pragma once
// Searches for the nearest building of a class, with their candidate lists remembered by
// start tile while the map's buildings and their usability stay as they are.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/map/pathfinder.h"
#include "game/map/pathfinder_callbacks.h"

namespace game {
namespace map {

class ClassLookups {
public:
    typedef IPathFinderCallback<Building*>::Candidate Candidate;
    // Lists kept at most; all are dropped when one more would come.
    static const size_t kMaxLists = 2048;

    // A remembered list: the candidates and, when they fit, their packed rectangles
    // (pathfinding::packRects; else empty).
    struct List {
        std::vector<Candidate> candidates;
        pathfinding::PackedRects packed;
    };

    // The sorted and trimmed candidates of the search of the class from the tile (with the
    // flags' durability mode), or null. generation is the map's placed generation: lists of
    // another one are dropped first.
    List const* find(BuildingClass const* buildingClass, PathFinderFlags flags, int tile, uint64_t generation);
    void remember(BuildingClass const* buildingClass, PathFinderFlags flags, int tile, uint64_t generation,
                  std::vector<Candidate> const& candidates);
    size_t size() const { return lists.size(); }

    // The map's placed buildings with a resource slot whose class matches the resource for
    // the slot types (ResourceSlotClass::matches), in the order of getPlacedBuildings: a
    // building's slots come with it and stay. Kept while the map's placed generation stands.
    std::vector<TileMap::PlacedBuilding const*> const& slotHolders(TileMap const* map, eco::Resource const* resource,
                                                                   int typeMask);

private:
    struct Key {
        BuildingClass const* buildingClass;
        int tile;
        bool ignoreDurability;
        bool operator==(Key const& o) const
        {
            return buildingClass == o.buildingClass && tile == o.tile && ignoreDurability == o.ignoreDurability;
        }
    };
    struct KeyHash {
        size_t operator()(Key const& k) const
        {
            const uint64_t h = reinterpret_cast<uintptr_t>(k.buildingClass) * 0x9e3779b97f4a7c15ull ^
                               (static_cast<uint64_t>(static_cast<uint32_t>(k.tile)) << 1) ^
                               (k.ignoreDurability ? 1u : 0u);
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    static Key keyOf(BuildingClass const* buildingClass, PathFinderFlags flags, int tile)
    {
        return Key{buildingClass, tile, (flags & PathFinder_IgnoreDurability) != 0};
    }
    void startGeneration(uint64_t generation);

    std::unordered_map<Key, List, KeyHash> lists;
    uint64_t listsGeneration = 0;
    struct HolderKey {
        eco::Resource const* resource;
        int typeMask;
        bool operator==(HolderKey const& o) const { return resource == o.resource && typeMask == o.typeMask; }
    };
    struct HolderKeyHash {
        size_t operator()(HolderKey const& k) const
        {
            const uint64_t h =
                reinterpret_cast<uintptr_t>(k.resource) * 0x9e3779b97f4a7c15ull ^ static_cast<uint32_t>(k.typeMask);
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<HolderKey, std::vector<TileMap::PlacedBuilding const*>, HolderKeyHash> holders;
    uint64_t holdersGeneration = 0;
};

// Answers as pathfinding::findPath(map, x, y, cb, path) does: the same target, path, cache
// use and searches. The candidates of a FindBuildingByClass without a minimum distance come
// from the map's remembered lists.
PathFinderResult findBuildingOfClass(TileMap const* map, int x, int y, FindBuildingByClass& cb, Path* path);

}  // namespace map
}  // namespace game

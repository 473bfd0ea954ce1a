/*
 * Finds the nearest building of a class and caches the work that depends only on the map's placed
 * buildings. A search first tries its start tile, then a remembered candidate list, and only then
 * gathers, estimates and searches afresh and remembers the outcome. Candidate lists and slot
 * holders each carry the placed generation they were made for and are dropped on the first request
 * with another one. Pointers and references handed out therefore last only until such a drop.
 */
#include "game/map/class_lookups.h"

#include <typeinfo>

#include "game/map/resourceslot.h"
#include "game/map/search_budget.h"
#include "game/map/tilemap.h"

namespace game {
namespace map {

void ClassLookups::startGeneration(uint64_t generation)
{
    if (generation != listsGeneration) {
        lists.clear();
        listsGeneration = generation;
    }
}

ClassLookups::List const* ClassLookups::find(BuildingClass const* buildingClass, PathFinderFlags flags, int tile,
                                             uint64_t generation)
{
    startGeneration(generation);
    const auto it = lists.find(keyOf(buildingClass, flags, tile));
    return it == lists.end() ? nullptr : &it->second;
}

void ClassLookups::remember(BuildingClass const* buildingClass, PathFinderFlags flags, int tile, uint64_t generation,
                            std::vector<Candidate> const& candidates)
{
    startGeneration(generation);
    // At the limit the whole cache goes, even if the key is already present, which also ends the
    // life of lists returned by find.
    if (lists.size() >= kMaxLists) {
        lists.clear();
    }
    List& list = lists[keyOf(buildingClass, flags, tile)];
    list.candidates = candidates;
    pathfinding::packRects<Building*>(candidates, &list.packed);
}

std::vector<TileMap::PlacedBuilding const*> const& ClassLookups::slotHolders(TileMap const* map,
                                                                             eco::Resource const* resource,
                                                                             int typeMask)
{
    if (holdersGeneration != map->getPlacedGeneration()) {
        holders.clear();
        holdersGeneration = map->getPlacedGeneration();
    }
    const auto found = holders.find(HolderKey{resource, typeMask});
    if (found != holders.end()) {
        return found->second;
    }
    // The entry is made before the scan, so a resource that no building holds is remembered as an
    // empty list and not scanned for again.
    std::vector<TileMap::PlacedBuilding const*>& list = holders[HolderKey{resource, typeMask}];
    for (TileMap::PlacedBuilding const& placed : map->getPlacedBuildings()) {
        for (ResourceSlot const* slot : placed.building->getResourceSlots()) {
            if (slot->getClass()->matches(resource, typeMask)) {
                list.push_back(&placed);
                // One match is enough; a building with two matching slots must appear only once.
                break;
            }
        }
    }
    return list;
}

PathFinderResult findBuildingOfClass(TileMap const* map, int x, int y, FindBuildingByClass& cb, Path* path)
{
    map->getSearchBudget().countClassLookup();
    // The cache key holds neither the minimum distance nor the callback's type. A derived callback
    // may match differently, so both cases take the general search and leave the lists alone.
    if (cb.minDistance != 0 || typeid(cb) != typeid(FindBuildingByClass)) {
        return pathfinding::findPath(map, x, y, cb, path);
    }
    typedef ClassLookups::Candidate Candidate;
    const LookupClock lookupClock(map->getSearchBudget());
    // Cleared first, so a match on the start tile returns with an empty path.
    if (path) {
        path->clear();
    }
    CCAssert(map->isWithinMap(x, y), "isWithinMap(x, y)");
    Candidate atStart;
    if (cb.matchTile(map->getTile(x, y), &atStart)) {
        cb.result = atStart.target;
        return PathFinderResult_Found;
    }
    // Reused between searches (main thread only).
    static std::vector<Coordinate> starts(1);
    static std::vector<Candidate> candidates;
    starts[0] = Coordinate(x, y);
    ClassLookups& lookups = map->getClassLookups();
    const uint64_t generation = map->getPlacedGeneration();
    // Numbers the tiles row by row: on a map 100 wide, (5, 2) becomes 205. The check above matters
    // here, since an x outside the map would share the number of a tile in another row.
    const int tile = x + y * map->getWidth();
    if (ClassLookups::List const* remembered = lookups.find(cb.buildingClass, cb.flags, tile, generation)) {
        // Sorted and trimmed already: sorting and trimming again would keep it as it is.
        return pathfinding::findPathAmongSorted(map, starts, remembered->candidates, cb, path,
                                                remembered->packed.empty() ? nullptr : &remembered->packed);
    }
    candidates.clear();
    if (!cb.listCandidates(map, &candidates)) {
        pathfinding::scanCandidates(map, cb, &candidates);
    }
    // The estimates are measured from this start tile, which is why the tile is part of the key.
    for (Candidate& c : candidates) {
        c.estimate = cb.estimateCostsTo(c, starts[0]);
    }
    // The search reorders and trims the list in place, so it is remembered only afterwards; stored
    // earlier, it would not be fit for findPathAmongSorted.
    const PathFinderResult result = pathfinding::findPath(map, starts, &candidates, cb, path);
    // Sorted and trimmed by the search.
    lookups.remember(cb.buildingClass, cb.flags, tile, generation, candidates);
    return result;
}

}  // namespace map
}  // namespace game

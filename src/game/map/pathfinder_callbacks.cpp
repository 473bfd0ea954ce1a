/*
 * Supplies the goal tests for path searches on the tile map. A callback answers in two ways:
 * matchTile judges a single tile and can fill in a candidate (target plus footprint), while
 * listCandidates appends the goals in one go and returns false where it can't vouch for such a
 * list. A list has to equal what asking matchTile on the tiles in scan order would give, in
 * content and in order, so a change to one of the two needs the same change in the other. Most
 * lists are built by listOnBuildings, which narrows the work to placed buildings, calls back into
 * matchTile and, in debug builds, checks itself against the full scan.
 */
#include "game/map/pathfinder_callbacks.h"

#include <algorithm>
#include <sstream>
#include <typeinfo>

#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/map/buildingclass.h"
#include "game/map/class_lookups.h"
#include "game/map/resourceslot.h"
#include "game/map/visitorslot.h"

namespace game {
namespace map {

namespace {

// The candidate covers the whole building, whichever of its tiles was asked about. A null
// candidate means that the caller wants just the yes or no.
template <class T>
void fillFootprint(typename IPathFinderCallback<T>::Candidate* candidate, T target, Building const* building)
{
    if (candidate) {
        *candidate = typename IPathFinderCallback<T>::Candidate(target, building->getTileX(), building->getTileY(),
                                                                building->getWidth(), building->getHeight());
    }
}

std::string placeOf(Building const* building)
{
    std::ostringstream out;
    out << building->getObjectTypeId() << "[" << building->getTileX() << ":" << building->getTileY() << "]";
    return out.str();
}

// A position off the map counts as having no street. The bounds test has to come first, since the
// tile is dereferenced right after it.
bool hasStreet(TileMap const* map, int x, int y)
{
    return map->isWithinMap(x, y) && map->getTile(x, y)->street != nullptr;
}

typedef TileMap::PlacedBuilding Placed;

// The candidates that matchTile yields on the tiles of the given placed buildings, in the
// order a scan of every tile meets them (columns from x = width - 1 down, rows from
// y = height - 1 down), each once. Only building tiles can match the building searches.
// Where sameOn(placed) is true, matchTile answers alike on every tile of that building: it
// is asked on the first tile the scan meets only.
template <class T, class SameOn>
void listOnBuildings(TileMap const* map, IPathFinderCallback<T>& cb, std::vector<Placed const*> const& buildings,
                     SameOn sameOn, std::vector<typename IPathFinderCallback<T>::Candidate>* out)
{
    typedef typename IPathFinderCallback<T>::Candidate Candidate;
    // One match with its place in the scan. The key is x * height + y, so descending keys give the
    // scan's order: with height 10, tiles (3,5), (3,4) and (2,9) get 35, 34 and 29, and are listed
    // in that order.
    struct Hit {
        long key;
        Candidate candidate;
    };
    std::vector<Hit> hits;
    hits.reserve(2 * buildings.size());
    const long height = map->getHeight();
    for (Placed const* placed : buildings) {
        const bool sameOnEveryTile = sameOn(*placed);
        // Candidates of different buildings differ in their target.
        const size_t first = hits.size();
        // Walks the footprint in the same direction as the full scan, so the first match found
        // here is also the one the scan would meet first. Its key then puts the building in the
        // right place among the others.
        for (int x = placed->x + placed->width - 1; x >= placed->x; --x) {
            for (int y = placed->y + placed->height - 1; y >= placed->y; --y) {
                if (!map->isWithinMap(x, y)) {
                    continue;
                }
                Tile const* tile = map->getTile(x, y);
                // A tile counts just for the building it refers to. This keeps a tile from being
                // listed under two entries, which the distinct keys below rely on.
                if (tile->building != placed->building) {
                    continue;
                }
                Candidate candidate;
                const bool matched = cb.matchTile(tile, &candidate);
                if (sameOnEveryTile) {
                    if (matched) {
                        hits.push_back(Hit{x * height + y, candidate});
                    }
                    // Ends both loops: the break leaves the rows, and the decrement that follows
                    // takes x below the footprint. This also happens without a match, because the
                    // other tiles would give the same answer.
                    x = placed->x;
                    break;
                }
                if (!matched) {
                    continue;
                }
                // Several tiles of a building may yield the same candidate, and the scan keeps the
                // first one. Looking back as far as this building's own first hit is enough.
                bool listed = false;
                for (size_t i = first; i < hits.size() && !listed; ++i) {
                    listed = hits[i].candidate.sameAs(candidate);
                }
                if (!listed) {
                    hits.push_back(Hit{x * height + y, candidate});
                }
            }
        }
    }
    // A tile holds one building: the keys differ.
    std::sort(hits.begin(), hits.end(), [](Hit const& a, Hit const& b) { return a.key > b.key; });
    for (Hit const& hit : hits) {
        out->push_back(hit.candidate);
    }
#ifndef NDEBUG
    // The scan of every tile that the list stands for.
    std::vector<Candidate> scanned;
    pathfinding::scanCandidates(map, cb, &scanned);
    // Compares with hits rather than with out, which may already have held entries when the call
    // began.
    bool same = scanned.size() == hits.size();
    for (size_t i = 0; same && i < hits.size(); ++i) {
        same = scanned[i].sameAs(hits[i].candidate);
    }
    CCAssert(same, "the placed buildings list other candidates than the tiles");
#endif
}

// The same where matchTile answers alike on every tile of every building, or on none.
template <class T>
void listOnBuildings(TileMap const* map, IPathFinderCallback<T>& cb, std::vector<Placed const*> const& buildings,
                     bool sameOnEveryTile, std::vector<typename IPathFinderCallback<T>::Candidate>* out)
{
    // Wraps the fixed answer in a predicate, so that both forms run through the same code.
    listOnBuildings<T>(
        map, cb, buildings, [sameOnEveryTile](Placed const&) { return sameOnEveryTile; }, out);
}

// The placed buildings whose entries pass keep. An entry holds the building's class: a
// test of the class reads no building.
template <class Keep>
std::vector<Placed const*> placedWhere(TileMap const* map, Keep keep)
{
    std::vector<Placed const*> out;
    out.reserve(map->getPlacedBuildings().size());
    for (Placed const& placed : map->getPlacedBuildings()) {
        if (keep(placed)) {
            // Keeps the address of the map's own entry, not a copy, so the result must be used
            // before the placed buildings change.
            out.push_back(&placed);
        }
    }
    return out;
}

// The entries of the given buildings that hold tiles, each once.
template <class List, class BuildingOf>
std::vector<Placed const*> placedOf(TileMap const* map, List const& list, BuildingOf buildingOf)
{
    std::vector<Placed const*> out;
    for (auto const& item : list) {
        Placed const* placed = map->findPlaced(buildingOf(item));
        // A building without an entry is dropped. Two items that lead to the same building, such
        // as two of its slots, give one entry, so its tiles are walked once.
        if (placed && std::find(out.begin(), out.end(), placed) == out.end()) {
            out.push_back(placed);
        }
    }
    return out;
}

}  // namespace

// A building is worn out only if its class decays at all: with a decay rate of 0 it stays usable
// even at durability 0, while with a rate of 0.5 it stops being usable there.
// PathFinder_IgnoreDurability skips the question.
bool isUsableBuilding(Building const* building, PathFinderFlags flags)
{
    if (flags & PathFinder_IgnoreDurability) {
        return true;
    }
    return !(building->getClass()->getDecayRate() > 0.0f && building->getDurability() <= 0.0f);
}

// ---- FindPathTo ----

FindPathTo::FindPathTo(int x_, int y_, PathFinderFlags flags_) : IPathFinderCallback<Tile const*>(flags_), x(x_), y(y_)
{
}

bool FindPathTo::matchTile(Tile const* tile, Candidate* candidate)
{
    if (tile->x != x || tile->y != y) {
        return false;
    }
    if (candidate) {
        *candidate = Candidate(tile, x, y, 1, 1);
    }
    return true;
}

std::string FindPathTo::description() const
{
    std::ostringstream out;
    out << "FindPathTo [" << x << "," << y << "]";
    return out.str();
}

bool FindPathTo::listCandidates(TileMap const* map, std::vector<Candidate>* out)
{
    // A target off the map adds nothing, yet the result is still true: the list is complete, it
    // just has no goal in it.
    if (map->isWithinMap(x, y)) {
        Candidate candidate;
        if (matchTile(map->getTile(x, y), &candidate)) {
            out->push_back(candidate);
        }
    }
    return true;
}

// ---- BuildStreetTo ----

BuildStreetTo::BuildStreetTo(int x_, int y_) : FindPathTo(x_, y_, kStreetBuildingFlags)
{
    maxIterations = 2000;
}

// Applies the inherited step test first, then the rules for bridges, where a bridge piece is a
// tile that can't be walked on but is flat along the direction of travel. On the first step
// previous is null, so there is no earlier direction to compare with.
bool BuildStreetTo::acceptStep(TileMap const* map, Tile const* from, Tile const* to, Tile const* previous, float* cost)
{
    if (!FindPathTo::acceptStep(map, from, to, previous, cost)) {
        return false;
    }
    const Direction d = directionFromOffset(to->x - from->x, to->y - from->y);
    assert_valid_direction(d);
    const bool bridge = !to->isWalkable() && to->isFlatAlong(d);
    if (previous) {
        const Direction before = directionFromOffset(from->x - previous->x, from->y - previous->y);
        // The tile being left is judged along the direction by which it was entered, not the one
        // now taken.
        const bool fromBridge = !from->isWalkable() && from->isFlatAlong(before);
        // Two bridge pieces in a row must keep one direction. Stepping from a bridge onto walkable
        // ground may turn, since the new tile is then no bridge piece.
        if (bridge && fromBridge && d != before) {
            return false;
        }
    }
    if (bridge) {
        if (!isEdgeDirection(d)) {
            return false;
        }
        // No street may run beside a bridge piece.
        const bool alongY = d == southwest || d == northeast;
        // The offset points across the bridge. For a piece at (5,7) running along y, the tiles
        // looked at are (4,7) and (6,7); the tiles before and behind it may carry a street.
        const int sx = alongY ? 1 : 0;
        const int sy = alongY ? 0 : 1;
        if (hasStreet(map, to->x - sx, to->y - sy) || hasStreet(map, to->x + sx, to->y + sy)) {
            return false;
        }
    }
    // Replaces anything the inherited test wrote, so accepted steps all cost the same, over land
    // or bridge.
    if (cost) {
        *cost = 1.0f;
    }
    return true;
}

std::string BuildStreetTo::description() const
{
    std::ostringstream out;
    out << "BuildStreetTo [" << x << "," << y << "]";
    return out.str();
}

// ---- FindResourceSlot ----

FindResourceSlot::FindResourceSlot(eco::Resource const* resource_, int typeMask_, PathFinderFlags flags_)
    : IPathFinderCallback<ResourceSlot*>(flags_), resource(resource_), typeMask(typeMask_)
{
}

// Tries the building's slots in order and takes the first that passes each test; a slot that fails
// gives way to the next one. The answer depends on current stock and reservations, so it can
// change between two searches.
bool FindResourceSlot::matchTile(Tile const* tile, Candidate* candidate)
{
    Building* building = tile->building;
    if (!building || building->getState() == BuildingState_Growing || !isUsableBuilding(building, flags)) {
        return false;
    }
    for (ResourceSlot* slot : building->getResourceSlots()) {
        ResourceSlotClass const* slotClass = slot->getClass();
        if (!slotClass->matches(resource, typeMask)) {
            continue;
        }
        eco::Stock const* stock = slot->getStock();
        // The stock tests follow the types asked for, not the type of the slot. A mask with both
        // output and input therefore demands goods to fetch as well as room to deliver.
        if ((typeMask & (ResourceSlot_Output | ResourceSlot_SelfGrowing)) && !(stock->getAvailableAmount() > 0.0f)) {
            continue;
        }
        // One collector at a time at a self-growing slot without a pick-up place.
        if ((typeMask & ResourceSlot_SelfGrowing) && slotClass->hasType(ResourceSlot_SelfGrowing) &&
            !slotClass->getPickUpVisitorSlot() && stock->getOutgoingAmount() > 0.0f) {
            continue;
        }
        // Goods already on their way take up room. With capacity 10 and 7 in stock, 2 incoming
        // leave space, but 3 incoming make 10, which is not below the capacity, and the slot is
        // passed over.
        if ((typeMask & ResourceSlot_Input) &&
            !(stock->getStockyard()->getCapacity() > stock->getAmount() + stock->getIncomingAmount())) {
            continue;
        }
        VisitorSlotClass const* pickUp = slotClass->getPickUpVisitorSlot();
        // Where the pick-up place has a queue, only its own tile is a goal, and only while a place
        // is free: with a queue of 2, a second reservation closes the slot. This holds for
        // whatever types the mask asks for.
        if (pickUp && pickUp->getQueued() > 0) {
            VisitorSlot const* visitorSlot = building->findVisitorSlot(pickUp);
            CCAssert(visitorSlot, "visitor_slot");
            if (!visitorSlot->isAt(tile->x, tile->y) || visitorSlot->getReservationCount() >= pickUp->getQueued()) {
                continue;
            }
        }
        fillFootprint<ResourceSlot*>(candidate, slot, building);
        return true;
    }
    return false;
}

bool FindResourceSlot::listCandidates(TileMap const* map, std::vector<Candidate>* out)
{
    // The shortcuts below rest on this class's own matchTile. A derived class may answer
    // differently, so for any other dynamic type no list is made. The other building searches
    // guard themselves in the same way.
    if (typeid(*this) != typeid(FindResourceSlot)) {
        return false;
    }
    // A pick-up place with a queue makes the answer depend on the tile; without one among the
    // building's slots that match, every tile of the building answers alike.
    listOnBuildings<ResourceSlot*>(
        map, *this, map->getClassLookups().slotHolders(map, resource, typeMask),
        [this](Placed const& placed) {
            // Looks at slot classes alone and ignores stock, so a slot that matchTile would reject
            // can still force the walk over all tiles. That costs time but doesn't change the
            // result.
            for (ResourceSlot const* slot : placed.building->getResourceSlots()) {
                ResourceSlotClass const* slotClass = slot->getClass();
                if (!slotClass->matches(resource, typeMask)) {
                    continue;
                }
                VisitorSlotClass const* pickUp = slotClass->getPickUpVisitorSlot();
                if (pickUp && pickUp->getQueued() > 0) {
                    return false;
                }
            }
            return true;
        },
        out);
    return true;
}

std::string FindResourceSlot::description() const
{
    std::ostringstream out;
    // A null resource is printed as an empty name.
    out << "FindResourceSlot resource: " << (resource ? resource->getName() : std::string()) << ", type: " << typeMask;
    return out.str();
}

// ---- FindBuilding ----

FindBuilding::FindBuilding(Building* building, PathFinderFlags flags_)
    : IPathFinderCallback<Building*>(flags_), buildings(1, building)
{
}

FindBuilding::FindBuilding(std::vector<Building const*> const& buildings_, PathFinderFlags flags_)
    : IPathFinderCallback<Building*>(flags_), buildings(buildings_)
{
}

// Compares the building itself and asks about neither durability nor flags, so a worn-out building
// still matches.
bool FindBuilding::matchTile(Tile const* tile, Candidate* candidate)
{
    Building* building = tile->building;
    if (!building || std::find(buildings.begin(), buildings.end(), building) == buildings.end()) {
        return false;
    }
    fillFootprint<Building*>(candidate, building, building);
    return true;
}

bool FindBuilding::listCandidates(TileMap const* map, std::vector<Candidate>* out)
{
    if (typeid(*this) != typeid(FindBuilding)) {
        return false;
    }
    // The position of the tile plays no part in matchTile, so one tile for each building is
    // enough. The result follows the scan's order, not that of the given buildings.
    listOnBuildings<Building*>(map, *this, placedOf(map, buildings, [](Building const* b) { return b; }), true, out);
    return true;
}

std::string FindBuilding::description() const
{
    std::string text = "FindBuilding ";
    for (size_t i = 0; i < buildings.size(); ++i) {
        if (i) {
            text += ", ";
        }
        // Reads each building, so they must still exist when the text is made.
        text += placeOf(buildings[i]);
    }
    return text;
}

// ---- FindBuildingByClass ----

FindBuildingByClass::FindBuildingByClass(BuildingClass const* buildingClass_, PathFinderFlags flags_)
    : IPathFinderCallback<Building*>(flags_), buildingClass(buildingClass_)
{
}

namespace {

// What matchTile answers on a tile of the building, without reading the tile.
bool matchesBuildingOfClass(Building* building, BuildingClass const* buildingClass, PathFinderFlags flags,
                            IPathFinderCallback<Building*>::Candidate* candidate)
{
    if (building->getClass() != buildingClass || !isUsableBuilding(building, flags)) {
        return false;
    }
    fillFootprint<Building*>(candidate, building, building);
    return true;
}

}  // namespace

bool FindBuildingByClass::matchTile(Tile const* tile, Candidate* candidate)
{
    // The null test must stay in front, because the helper reads the building at once.
    return tile->building && matchesBuildingOfClass(tile->building, buildingClass, flags, candidate);
}

bool FindBuildingByClass::listCandidates(TileMap const* map, std::vector<Candidate>* out)
{
    if (typeid(*this) != typeid(FindBuildingByClass)) {
        return false;
    }
#ifndef NDEBUG
    // Entries already in out are left alone; the check at the end compares just those added from
    // here on.
    const size_t before = out->size();
#endif
    std::vector<TileMap::ScannedBuilding> const& scan = map->getPlacedInScanOrder(buildingClass);
    out->reserve(out->size() + scan.size());
    // Every tile of a building answers alike: the first one the scan meets decides.
    // The building holds that tile, and matchTile is not overridden. The scan lists the
    // class's buildings with the footprints they were placed with (a placed building does
    // not move): only where the class decays is a building read, for its durability.
    const bool durabilityCounts = !(flags & PathFinder_IgnoreDurability) && buildingClass->getDecayRate() > 0.0f;
    // Repeats the rule of isUsableBuilding with the class's part worked out once before the loop.
    // The two must be kept in step. No sorting is needed, as the map hands the buildings over in
    // scan order.
    for (TileMap::ScannedBuilding const& scanned : scan) {
        if (durabilityCounts && scanned.building->getDurability() <= 0.0f) {
            continue;
        }
        out->emplace_back(scanned.building, scanned.originX, scanned.originY, scanned.width, scanned.height);
    }
#ifndef NDEBUG
    std::vector<Candidate> listed;
    // This second list is built tile by tile and is itself compared with the full scan, so the
    // quick list above is held to the same result.
    listOnBuildings<Building*>(map, *this,
                               placedWhere(map, [this](Placed const& p) { return p.buildingClass == buildingClass; }),
                               true, &listed);
    bool same = listed.size() == out->size() - before;
    for (size_t i = 0; same && i < listed.size(); ++i) {
        same = listed[i].sameAs((*out)[before + i]);
    }
    CCAssert(same, "the scan order of the class lists other candidates than its placed buildings");
#endif
    return true;
}

std::string FindBuildingByClass::description() const
{
    // Without a class the text ends after the name of the search.
    return "FindBuildingByClass " + (buildingClass ? buildingClass->getTypeId() : std::string());
}

// ---- FindBuildingByTypeId ----

FindBuildingByTypeId::FindBuildingByTypeId(std::string const& typeId_, PathFinderFlags flags_)
    : IPathFinderCallback<Building*>(flags_), typeId(typeId_)
{
}

// Compares the text of the type id rather than the class pointer, so any class carrying that id
// matches.
bool FindBuildingByTypeId::matchTile(Tile const* tile, Candidate* candidate)
{
    Building* building = tile->building;
    if (!building || building->getClass()->getTypeId() != typeId || !isUsableBuilding(building, flags)) {
        return false;
    }
    fillFootprint<Building*>(candidate, building, building);
    return true;
}

bool FindBuildingByTypeId::listCandidates(TileMap const* map, std::vector<Candidate>* out)
{
    if (typeid(*this) != typeid(FindBuildingByTypeId)) {
        return false;
    }
    // The filter settles the type id from the entries alone; matchTile then adds the durability
    // test for the buildings left over.
    listOnBuildings<Building*>(
        map, *this, placedWhere(map, [this](Placed const& p) { return p.buildingClass->getTypeId() == typeId; }), true,
        out);
    return true;
}

std::string FindBuildingByTypeId::description() const
{
    return "FindBuildingByTypeId " + typeId;
}

// ---- FindBuildingSlot ----

FindBuildingSlot::FindBuildingSlot(VisitorSlot* slot, PathFinderFlags flags_)
    : IPathFinderCallback<VisitorSlot*>(flags_), slots(1, slot)
{
}

FindBuildingSlot::FindBuildingSlot(std::vector<VisitorSlot*> const& slots_, PathFinderFlags flags_)
    : IPathFinderCallback<VisitorSlot*>(flags_), slots(slots_)
{
}

// The goal is the single tile where the slot lies, not the building's footprint. That tile must
// also refer to the slot's building, or the loop finds no slot for it.
bool FindBuildingSlot::matchTile(Tile const* tile, Candidate* candidate)
{
    Building* building = tile->building;
    if (!building) {
        return false;
    }
    for (VisitorSlot* slot : slots) {
        if (slot->getBuilding() != building) {
            continue;
        }
        // The first slot of the building decides.
        if (!slot->isAt(tile->x, tile->y)) {
            // Gives up instead of trying the next slot: if two slots of one building are given,
            // the second can't become a goal.
            return false;
        }
        if (candidate) {
            *candidate = Candidate(slot, tile->x, tile->y, 1, 1);
        }
        return true;
    }
    return false;
}

bool FindBuildingSlot::listCandidates(TileMap const* map, std::vector<Candidate>* out)
{
    if (typeid(*this) != typeid(FindBuildingSlot)) {
        return false;
    }
    // Passes false because the answer differs from tile to tile: each tile of the building has to
    // be asked until the slot's own is found.
    listOnBuildings<VisitorSlot*>(
        map, *this, placedOf(map, slots, [](VisitorSlot const* s) { return s->getBuilding(); }), false, out);
    return true;
}

std::string FindBuildingSlot::description() const
{
    std::string text = "FindBuildingSlot of ";
    for (size_t i = 0; i < slots.size(); ++i) {
        if (i) {
            text += ", ";
        }
        // Names the building of each slot, so two slots of the same building give the same text
        // twice.
        text += placeOf(slots[i]->getBuilding());
    }
    return text;
}

}  // namespace map
}  // namespace game

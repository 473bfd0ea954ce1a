/*
 * Describes a kind of building, creates buildings of that kind and decides where they may stand.
 * Configuration calls fill the slot, cost and worker lists, which should be complete before
 * buildings start to point into them. For placement, canBePlacedAt tests the footprint and
 * checkBorderTiles the tiles around it, which getTileLockFor derives from the required sides and
 * the facing. A passed check leaves its locks with the map. After the building is put down, or
 * replaces its site, clearBorderTiles works out the same tiles again and removes what the check
 * tolerated there.
 */
#include "game/map/buildingclass.h"

#include <utility>

#include "game/map/building.h"
#include "game/map/idrawable.h"
#include "game/map/pathfinderflags.h"
#include "game/map/tilemap.h"
#include "game/map/unitclass.h"
#include "game/map/visitorslot.h"
#include "zkutil/rand.h"

namespace game {
namespace map {

namespace {

// Index of a side direction in the required-border flags (1, 7, 3, 5).
int borderIndex(Direction d)
{
    // Packs the four side directions into 0 to 3, since their own numbers would overrun the
    // four-element array. The other directions give -1, which requiresBorder asserts against.
    switch (d) {
    case northwest: return 0;
    case northeast: return 1;
    case southwest: return 2;
    case southeast: return 3;
    default: return -1;
    }
}

}  // namespace

// The default edge masks follow the order of BuildingEdge: no bits for YMinus and XMinus, all
// sixteen for XPlus and YPlus.
BuildingClass::BuildingClass(std::string const& typeId_, int width_, int height_, int flags_)
    : placementHintTextKey("T_GAME_CONSTRUCT_ON_DIRT"), typeId(typeId_), width(width_), height(height_),
      flags(flags_), passableEdges{0, 0xFFFF, 0xFFFF, 0}, requiredBorders{false, false, false, false},
      requiredBorderMask(0), maxWorkers(0), classParameter(0), decorationValue(0), visitorSlotSelection(0),
      stockyardCapacity(0.0f), decayRate(0.0f), audioBundle(nullptr), mapLayerParameter(0)
{
    // An empty id could not be loaded back, because Building::restore refuses a record with an
    // empty class id.
    CCAssert(typeId.empty() == false, "typeId.empty() == false");
    // Registered while still under construction: a lookup can find the class before a subclass
    // constructor has finished configuring it.
    registerInstance(typeId, this);
}

BuildingClass::~BuildingClass()
{
    // Worker and visitor slot classes are held by raw pointer and belong to this class. Resources
    // and the audio bundle are only referred to and are not deleted.
    for (UnitClass* uc : workerUnitClasses) {
        delete uc;
    }
    for (VisitorSlotClass* vc : visitorSlotClasses) {
        delete vc;
    }
    unregisterInstance(typeId, this);
}

void BuildingClass::setPassableEdges(uint16_t towardsYMinus, uint16_t towardsXPlus, uint16_t towardsYPlus,
                                     uint16_t towardsXMinus)
{
    passableEdges[BuildingEdge_YMinus] = towardsYMinus;
    passableEdges[BuildingEdge_XPlus] = towardsXPlus;
    passableEdges[BuildingEdge_YPlus] = towardsYPlus;
    passableEdges[BuildingEdge_XMinus] = towardsXMinus;
}

void BuildingClass::requiresBorder(Direction d, bool required)
{
    CCAssert(d != north, "direction != north");
    CCAssert(d != south, "direction != south");
    CCAssert(d != east, "direction != east");
    CCAssert(d != west, "direction != west");
    // The array and the mask are set together, but the placement code reads only the mask.
    // Northwest, direction 1, has array index 0 and mask value 2. The side is meant for a building
    // facing northeast; getTileLockFor turns it for the other facings.
    const int index = borderIndex(d);
    CCAssert(index >= 0, "direction");
    requiredBorders[index] = required;
    if (required) {
        requiredBorderMask |= 1 << d;
    } else {
        requiredBorderMask &= ~(1 << d);
    }
}

bool BuildingClass::isBorderRequired(Direction d) const
{
    // The range is tested first so that the shift stays within the eight direction bits.
    return d >= 0 && d < 8 && (requiredBorderMask & (1 << d)) != 0;
}

void BuildingClass::setRepairCost(eco::Resource const* resource, float amount)
{
    // Replaces the earlier cost, so one entry remains; construction and unlock costs add up
    // instead.
    repairCosts.clear();
    repairCosts.push_back(eco::ResourceAmount(resource, amount));
}

void BuildingClass::addResourceSlot(ResourceSlotClass slotClass)
{
    // Set on the copy before it is stored, because saving finds the owner of a slot through
    // bclass. Storing it may move the vector's elements, and slots of existing buildings point at
    // them, so slot classes have to be added before buildings are created.
    slotClass.bclass = this;
    resourceSlotClasses.push_back(slotClass);
    // The search starts at the front each time, so the first output slot with a resource decides
    // the icon: a resource named "wood" gives "res_wood.png". This overwrites a name set earlier,
    // so a custom icon must be set after the slots. The type has to be exactly output; combined
    // types do not count.
    for (ResourceSlotClass const& c : resourceSlotClasses) {
        if (c.type == ResourceSlot_Output && c.resource) {
            iconFrameName = "res_" + c.resource->getName() + ".png";
            break;
        }
    }
}

void BuildingClass::addVisitorSlot(VisitorSlotClass* slotClass)
{
    CCAssert(slotClass, "slotClass");
    slotClass->setOwner(this);
    visitorSlotClasses.push_back(slotClass);
}

void BuildingClass::addConstructionCost(eco::Resource const* resource, float amount)
{
    // Both lists grow together, so the same index means the same cost in each. The material slot
    // is kept apart from the resource slots, which is how saving tells a construction material
    // from a foreign slot.
    constructionCosts.push_back(eco::ResourceAmount(resource, amount));
    ResourceSlotClass material(amount, resource, ResourceSlot_Input | ResourceSlot_Material);
    material.bclass = this;
    materialSlotClasses.push_back(material);
}

void BuildingClass::addUnlockCost(eco::Resource const* resource, float amount)
{
    unlock_costs.push_back(eco::ResourceAmount(resource, amount));
}

void BuildingClass::add(UnitClass* unitClass)
{
    // A unit class may belong to one building class only, since the destructor deletes it and a
    // second owner would delete it again.
    CCAssert(unitClass && unitClass->getBuildingClass() == nullptr, "uc->building_class == NULL");
    unitClass->setBuildingClass(this);
    workerUnitClasses.push_back(unitClass);
    // An earlier setMaxWorkers(3) stays in force, and a second job does not raise the limit.
    if (maxWorkers == 0) {
        maxWorkers = 1;
    }
}

VisitorSlotClass* BuildingClass::getVisitorSlotClass(std::string const& name) const
{
    for (VisitorSlotClass* c : visitorSlotClasses) {
        if (c->getName() == name) {
            return c;
        }
    }
    return nullptr;
}

// ---- Instances ----

Building* BuildingClass::createInstance() const
{
    return new Building(typeId, this);
}

Building* BuildingClass::createInstance(std::string const& objectTypeId) const
{
    // Goes through the virtual createInstance(), so a subclass that makes its own kind of building
    // is respected here too.
    Building* b = createInstance();
    if (!objectTypeId.empty()) {
        b->setObjectTypeId(objectTypeId);
    }
    return b;
}

Building* BuildingClass::createInactiveInstance(std::string const& objectTypeId) const
{
    // A preview of the screens: what its making draws leaves the rules' generator as it was.
    Building* b = nullptr;
    {
        const zkutil::RandGuard kept;
        b = createInstance();
    }
    // The guard has ended by now, so only the creation itself runs under it.
    b->setState(BuildingState_Inactive);
    if (!objectTypeId.empty()) {
        b->setObjectTypeId(objectTypeId);
    }
    return b;
}

Building* BuildingClass::createInstanceForConstruction(std::string const& objectTypeId) const
{
    // Reaching the base version is a programming error; with assertions off the caller gets null.
    CCAssert(false, "false");
    return nullptr;
}

// ---- Placement ----

std::map<Coordinate, TileLockInfo> BuildingClass::getTileLockFor(Building const* b, TileMap const* map, int x,
                                                                 int y) const
{
    std::map<Coordinate, TileLockInfo> locks;
    if (requiredBorderMask == 0) {
        // No border to keep: a class that turns every way (a deer corpse) locks nothing either.
        return locks;
    }
    // Other buildings are refused on these tiles, streets are allowed, and requires_border asks
    // checkBorderTiles to test that the tile can be walked onto. The cast is needed because the
    // lock holds a non-const pointer.
    TileLockInfo lock(const_cast<Building*>(b));
    lock.allow_buildings = false;
    lock.allow_streets = true;
    lock.requires_border = true;

    // Required sides are given for a building facing northeast. Each quarter turn adds 2 to the
    // direction number, and a facing that is not a side yields no locks.
    int rotation = 0;
    switch (b->getDirection()) {
    case northeast: rotation = 0; break;
    case northwest: rotation = 2; break;
    case southwest: rotation = 4; break;
    case southeast: rotation = 6; break;
    default: CCAssert(false, "false"); return locks;
    }
    const int w = b->getWidth();
    const int h = b->getHeight();
    for (int c = 0; c < 8; ++c) {
        if (!(requiredBorderMask & (1 << c))) {
            continue;
        }
        // For a building facing northwest, a border required at northeast (7) becomes (7 + 2) % 8
        // = 1, northwest: the border turns with the building.
        const int d = (c + rotation) % 8;
        switch (d) {
        case northwest:
            // Each side is the row just outside the footprint, without the corners. For a 2 by 3
            // building at (10, 10), northwest covers x = 9 with y from 10 to 12, and southwest
            // covers y = 13 with x from 10 to 11.
            for (int j = 0; j < h; ++j) {
                locks[Coordinate(x - 1, y + j)] = lock;
            }
            break;
        case southwest:
            for (int i = 0; i < w; ++i) {
                locks[Coordinate(x + i, y + h)] = lock;
            }
            break;
        case southeast:
            for (int j = 0; j < h; ++j) {
                locks[Coordinate(x + w, y + j)] = lock;
            }
            break;
        case northeast:
            for (int i = 0; i < w; ++i) {
                locks[Coordinate(x + i, y - 1)] = lock;
            }
            break;
        default: break;
        }
    }
    return locks;
}

// Tests each tile the building would lock. Without a receiver the first bad tile ends the check;
// with one the loop goes on, so that each tile gets its feedback.
bool BuildingClass::checkBorderTiles(Building* b, TileMap const* map, int x, int y,
                                     IPlacementFeedbackReceiver* receiver) const
{
    const int w = b->getWidth();
    const int h = b->getHeight();
    bool ok = true;
    std::map<Coordinate, TileLockInfo> locks = getTileLockFor(b, map, x, y);
    for (std::map<Coordinate, TileLockInfo>::const_iterator it = locks.begin(); it != locks.end(); ++it) {
        const int tx = it->first.x;
        const int ty = it->first.y;
        TileLockInfo const& lock = it->second;
        // Settled before the tile is fetched: the later tests use the tile only while valid holds,
        // which keeps the null pointer out of them.
        bool valid = map->isAccessible(tx, ty);
        Tile const* tile = valid ? map->getTile(tx, ty) : nullptr;
        if (valid && lock.requires_border) {
            // Finds the neighbour one step further out, so that the border tile must be walkable
            // from beyond the building. With x = 10, the tile at 9 is tested together with the one
            // at 8.
            int fx = tx;
            int fy = ty;
            if (tx == x - 1) {
                fx = x - 2;
            } else if (ty == y - 1) {
                fy = y - 2;
            } else if (tx == x + w) {
                fx = tx + 1;
            } else if (ty == y + h) {
                fy = ty + 1;
            }
            valid = tile->isWalkable() &&
                    map->canWalk(fx, fy, tx, ty, false, PathFinder_Diagonal | PathFinder_UseStreets, nullptr);
        }
        if (valid && tile->building && !lock.allow_buildings) {
            BuildingClass const* other = tile->building->getClass();
            // Volatile buildings pass because clearBorderTiles demolishes them later, walkable
            // ones because they may stay.
            valid = other && (other->hasFlag(Building_Volatile) || other->hasFlag(Building_Walkable));
        }
        // The default locks allow streets, so this matters only for a subclass whose locks do not.
        if (valid && tile->street && tile->streetConnections != 0 && !lock.allow_streets) {
            GridNode const* north = tile->nodes().north;
            valid = north && north->hasGroundFlag(Ground_Walkable);
        }
        if (receiver) {
            receiver->setTileValid(tx, ty, valid);
            if (!valid) {
                ok = false;
            }
        } else if (!valid) {
            return false;
        }
    }
    if (ok) {
        // The placement that follows a passed check of TileMap::add takes these.
        map->keepCheckedLocks(b, x, y, std::move(locks));
    }
    return ok;
}

// Runs once the building is on the map and accepts what checkBorderTiles let through; the
// assertions state that the check came first.
void BuildingClass::clearBorderTiles(Building* b, TileMap* map, int x, int y) const
{
    const std::map<Coordinate, TileLockInfo> locks = getTileLockFor(b, map, x, y);
    for (std::map<Coordinate, TileLockInfo>::const_iterator it = locks.begin(); it != locks.end(); ++it) {
        const int tx = it->first.x;
        const int ty = it->first.y;
        TileLockInfo const& lock = it->second;
        CCAssert(map->isWithinMap(tx, ty), "map->isWithinMap(x, y)");
        CCAssert(map->isAccessible(tx, ty), "map->isAccessible(x, y)");
        if (!map->isAccessible(tx, ty)) {
            continue;
        }
        Tile const* tile = map->getTile(tx, ty);
        // The building itself is exempt from its own locks. Walkable is asked before volatile, so
        // a building with both flags stays.
        if (tile->building && tile->building != b && !lock.allow_buildings) {
            BuildingClass const* other = tile->building->getClass();
            if (!(other && other->hasFlag(Building_Walkable))) {
                CCAssert(other && other->hasFlag(Building_Volatile),
                         "tile->building->getClass()->hasFlag(Building_Volatile)");
                tile->building->demolish();
            }
        }
        if (tile->street && !lock.allow_streets) {
            CCAssert(tile->nodes().north->hasGroundFlag(Ground_Walkable),
                     "tile->nodes().north->ground->hasFlag(Ground_Walkable)");
            map->removeStreet(tx, ty);
        }
    }
}

// Has a quick path for a plain yes or no and a tile-by-tile path that reports to a receiver. Both
// must give the same answer, so a new condition for the footprint belongs in both.
bool BuildingClass::canBePlacedAt(Building* b, TileMap const* map, int x, int y,
                                  IPlacementFeedbackReceiver* receiver) const
{
    const int w = b->getWidth();
    const int h = b->getHeight();
    bool ok = map->isInPlayArea(x, y, w, h, 0, receiver);
    // With a receiver the check goes on after a failure, only to mark the remaining tiles; the
    // result stays false.
    if (!ok && !receiver) {
        return false;
    }
    if (!receiver && w > 0 && h > 0 && map->isWithinMap(x, y) && map->isWithinMap(x + w - 1, y + h - 1)) {
        // The play area is a diamond: with the footprint's corners in it and on the map, every
        // tile between them is accessible too, and only the tiles' own state is left to ask.
        // The ground is read from the nodes by place, not through each tile: the nodes and the
        // tiles are fetched side by side.
        if (!map->getConstGrid()->hasBuildableGround(x, y, w, h)) {
            return false;
        }
        for (int j = 0; j < h; ++j) {
            // Reads the row through one pointer, which relies on tiles with neighbouring x lying
            // side by side in memory.
            Tile const* row = map->getTile(x, y + j);
            for (int i = 0; i < w; ++i) {
                if (!row[i].isFreeForBuilding()) {
                    return false;
                }
            }
        }
        return checkBorderTiles(b, map, x, y, nullptr);
    }
    for (int i = w - 1; i >= 0; --i) {
        for (int j = h - 1; j >= 0; --j) {
            const int tx = x + i;
            const int ty = y + j;
            const bool valid = map->isAccessible(tx, ty) && map->getTile(tx, ty)->isBuildable();
            if (receiver) {
                receiver->setTileValid(tx, ty, valid);
                if (!valid) {
                    ok = false;
                }
            } else if (!valid) {
                return false;
            }
        }
    }
    // Kept in its own variable so that the border is checked, and its tiles marked, even when the
    // footprint has already failed.
    const bool border = checkBorderTiles(b, map, x, y, receiver);
    return ok && border;
}

void BuildingClass::onBuildingPlaced(Building* building, TileMap* map, int x, int y) const
{
    clearBorderTiles(building, map, x, y);
}

void BuildingClass::onConstructionFinished(Building* site, Building* building, TileMap* map, int x, int y) const
{
    // Uses the finished building, not the site, so the border follows its size and facing and it
    // is the one spared from demolition.
    clearBorderTiles(building, map, x, y);
}

namespace {
BuildingClass::DrawableFactory& drawableFactory()
{
    // Created at first use, so a factory may be set during static initialisation in whatever order
    // the files start up. One factory serves all classes.
    static BuildingClass::DrawableFactory factory;
    return factory;
}
}  // namespace

void BuildingClass::setDrawableFactory(DrawableFactory factory)
{
    drawableFactory() = std::move(factory);
}

drawables::IDrawable* BuildingClass::createDrawable(Building* building) const
{
    // The sprite look comes from the presentation layer; the model alone shows nothing.
    if (drawableFactory()) {
        // A factory may decline a building by returning null, which leads to the empty look below.
        if (drawables::IDrawable* d = drawableFactory()(building)) {
            return d;
        }
    }
    return drawables::NullDrawable::create();
}

int BuildingClass::getUpdateInterval(Building const* building) const
{
    // Growth is asked before decay, so a class with both is updated every second. The answer
    // depends on the class alone, not on the building passed in.
    for (ResourceSlotClass const& c : resourceSlotClasses) {
        if (c.growthRate > 0.0f) {
            return UpdateInterval_EverySecond;
        }
    }
    if (decayRate > 0.0f) {
        return UpdateInterval_EveryTenSeconds;
    }
    return UpdateInterval_None;
}

}  // namespace map
}  // namespace game

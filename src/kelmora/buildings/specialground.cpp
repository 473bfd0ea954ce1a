// Where the fisher hut and the mine may stand, what they hold there, and what their removal
// gives back.
#include <vector>

#include "CCPlatformMacros.h"
#include "game/eco/globalstock.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "kelmora/buildings/orevein.h"
#include "kelmora/buildings/workingbuildings.h"
#include "kelmora/catalogue.h"

namespace kelmora {

using game::map::Building;
using game::map::Coordinate;
using game::map::Direction;
using game::map::IPlacementFeedbackReceiver;
using game::map::TileLockInfo;
using game::map::TileMap;

namespace {

// A straight coast around a 2 x 2 footprint at (x, y): the node area from (x + dx, y + dy)
// of w x h nodes holds the ground pattern; the hut faces the direction.
struct CoastPattern {
    int dx, dy, w, h;
    const char* grounds;
    Direction direction;
};

const CoastPattern kCoastPatterns[] = {
    {-1, 0, 5, 3, "gggggwwwwwwwwww", game::map::southeast},  // water towards +y
    {0, -1, 3, 5, "gwwgwwgwwgwwgww", game::map::northeast},  // water towards +x
    {0, -1, 3, 5, "wwgwwgwwgwwgwwg", game::map::southwest},  // water towards -x
    {-1, 0, 5, 3, "wwwwwwwwwwggggg", game::map::northwest},  // water towards -y
};

Direction matchCoast(TileMap const* map, int x, int y)
{
    for (CoastPattern const& p : kCoastPatterns) {
        if (map->getConstGrid()->matchGroundPattern(x + p.dx, y + p.dy, p.w, p.h, p.grounds, "")) {
            return p.direction;
        }
    }
    return game::map::Direction_None;
}

// The tile lies on the side of a hut at (x, y) facing d where its water is.
bool onWaterSide(Direction d, int x, int y, int tx, int ty)
{
    switch (d) {
    case game::map::northwest: return ty <= y;
    case game::map::southwest: return tx <= x;
    case game::map::southeast: return ty > y;
    case game::map::northeast: return tx > x;
    default: return false;
    }
}

// Free for the hut: on the map, no street, no building other than a volatile one.
bool isFreeCoastTile(TileMap const* map, int x, int y)
{
    if (!map->isWithinMap(x, y)) {
        return false;
    }
    game::map::Tile const* tile = map->getTile(x, y);
    if (tile->street) {
        return false;
    }
    return !tile->building || tile->building->getClass()->hasFlag(game::map::Building_Volatile);
}

// Half of each construction cost of the class, in whole units, to the town's stock.
void refundHalfOfCosts(game::map::BuildingClass const* c, TileMap* map)
{
    game::eco::GlobalStock* stock = game::eco::GlobalStock::from(map);
    if (!stock) {
        return;
    }
    for (game::eco::ResourceAmount const& cost : c->getConstructionCosts()) {
        stock->add(game::eco::ResourceAmount(cost.resource, static_cast<float>(static_cast<int>(cost.amount * 0.5f))));
    }
}

// The first steps of the coast and cliff checks: the play area, then every footprint tile,
// from the last column and within it the last row backwards, by `free` (reported one by one
// when reportTiles). *ok holds the verdict so far; false when the check may stop (a failure
// without a receiver to tell).
template <class Free>
bool checkFootprint(TileMap const* map, int x, int y, int w, int h, IPlacementFeedbackReceiver* r, bool reportTiles,
                    Free const& free, bool* ok)
{
    *ok = map->isInPlayArea(x, y, w, h, 0, r);
    if (!*ok && !r) {
        return false;
    }
    for (int cx = x + w - 1; cx >= x; --cx) {
        for (int cy = y + h - 1; cy >= y; --cy) {
            const bool good = free(cx, cy);
            if (!good) {
                *ok = false;
                if (!r) {
                    return false;
                }
            }
            if (r && reportTiles) {
                r->setTileValid(cx, cy, good);
            }
        }
    }
    return true;
}

// The ground's verdict on a footprint at (x, y): facing d, the whole footprint is reported
// good and the building turned that way; without a direction it is reported bad.
bool turnTowards(Building* b, Direction d, int x, int y, IPlacementFeedbackReceiver* r)
{
    const bool found = d != game::map::Direction_None;
    game::map::reportPlacementFeedback(r, x, y, b->getWidth(), b->getHeight(), found);
    if (found) {
        b->setDirection(d);
    }
    return found;
}

const int kCoastDirections = (1 << game::map::northwest) | (1 << game::map::southwest) | (1 << game::map::southeast) |
                             (1 << game::map::northeast);

}  // namespace

// ---- Fisher hut ----

int FisherHut::getPossibleDirections() const
{
    return kCoastDirections;
}

std::map<Coordinate, TileLockInfo> FisherHut::getTileLockFor(Building const* b, TileMap const* map, int x, int y) const
{
    std::map<Coordinate, TileLockInfo> locks = AbstractBuildingClass::getTileLockFor(b, map, x, y);
    TileLockInfo fishing(const_cast<Building*>(b));
    fishing.allow_buildings = false;
    fishing.allow_streets = false;
    fishing.requires_border = false;
    const Direction d = b->getDirection();
    const int w = b->getWidth();
    const int h = b->getHeight();
    for (int e = 1; e <= 2; ++e) {
        for (int cx = x + w - 1; cx >= x; --cx) {
            if (d != game::map::southeast) {
                locks[Coordinate(cx, y - e)] = fishing;
            }
            if (d != game::map::northwest) {
                locks[Coordinate(cx, y + h - 1 + e)] = fishing;
            }
        }
        for (int cy = y + h - 1; cy >= y; --cy) {
            if (d != game::map::northeast) {
                locks[Coordinate(x - e, cy)] = fishing;
            }
            if (d != game::map::southwest) {
                locks[Coordinate(x + w - 1 + e, cy)] = fishing;
            }
        }
    }
    return locks;
}

bool FisherHut::canBePlacedAt(Building* b, TileMap const* map, int x, int y, IPlacementFeedbackReceiver* r) const
{
    const int w = b->getWidth();
    const int h = b->getHeight();
    bool ok = false;
    const auto free = [map](int cx, int cy) { return isFreeCoastTile(map, cx, cy); };
    if (!checkFootprint(map, x, y, w, h, r, true, free, &ok)) {
        return false;
    }
    if (!turnTowards(b, matchCoast(map, x, y), x, y, r)) {
        ok = false;
        if (!r) {
            return false;
        }
    }
    const bool border = checkBorderTiles(b, map, x, y, r);
    ok = ok && border;
    if (!r) {
        return ok;
    }
    // The fishing ground must be open water; only the interactive placement asks.
    const Direction facing = b->getDirection();
    const std::map<Coordinate, TileLockInfo> locks = getTileLockFor(b, map, x, y);
    for (auto const& lock : locks) {
        const int cx = lock.first.x;
        const int cy = lock.first.y;
        if (!onWaterSide(facing, x, y, cx, cy)) {
            continue;
        }
        if (!map->getConstGrid()->matchGroundPattern(cx, cy, 2, 2, "wwww", "")) {
            ok = false;
            r->setTileValid(cx, cy, false);
        }
    }
    return ok;
}

void FisherHut::onBuildingRemoved(Building* b, TileMap* map, int, int) const
{
    leaveRuin(b, map);
}

void FisherHut::leaveRuin(Building*, TileMap* map) const
{
    refundHalfOfCosts(this, map);
}

// ---- Mine ----

int Mine::getPossibleDirections() const
{
    return (1 << game::map::northwest) | (1 << game::map::northeast);
}

bool Mine::canBePlacedAt(Building* b, TileMap const* map, int x, int y, IPlacementFeedbackReceiver* r) const
{
    const int w = b->getWidth();
    const int h = b->getHeight();
    bool ok = false;
    // Empty, or holding only the deposit that starts at the origin.
    const auto free = [map, x, y](int cx, int cy) {
        if (!map->isWithinMap(cx, cy)) {
            return false;
        }
        Building const* other = map->getTile(cx, cy)->building;
        return !other || isDepositAt(other, x, y, true);
    };
    if (!checkFootprint(map, x, y, w, h, r, false, free, &ok)) {
        return false;
    }
    if (!turnTowards(b, matchCliff(map, x, y, w, h), x, y, r)) {
        ok = false;
        if (!r) {
            return false;
        }
    }
    const bool border = checkBorderTiles(b, map, x, y, r);
    return border && ok;
}

void Mine::beforeBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    AbstractBuildingClass::beforeBuildingPlaced(b, map, x, y);
    takeOverDepositAt(map, x, y, b, true, true);
}

void Mine::onConstructionFinished(Building* site, Building* mine, TileMap* map, int x, int y) const
{
    AbstractBuildingClass::onConstructionFinished(site, mine, map, x, y);
    CCAssert(dynamic_cast<const ConstructionSiteMine*>(site->getClass()),
             "dynamic_cast<const ConstructionSiteMine*>(construction->getClass())");
    if (game::map::ResourceSlot const* deposit = findDeposit(site)) {
        copyDeposit(deposit, mine, false);
    }
}

void Mine::onBuildingRemoved(Building* b, TileMap* map, int x, int y) const
{
    RuinMine const& ruinClass = buildings::ruinMine;
    Building* ruin = ruinClass.createInstance(std::string());
    if (ruinClass.canBePlacedAt(ruin, map, x, y, nullptr)) {
        for (game::map::ResourceSlot const* slot : b->getResourceSlots()) {
            if (slot->getClass()->hasType(game::map::ResourceSlot_SelfGrowing) && slot->getClass()->bclass != this) {
                copyDeposit(slot, ruin, false);
            }
        }
        if (!map->add(x, y, ruin)) {
            delete ruin;
        }
    } else {
        delete ruin;
    }
    leaveRuin(b, map);
}

void Mine::leaveRuin(Building*, TileMap* map) const
{
    refundHalfOfCosts(this, map);
}

}  // namespace kelmora

/*
 * Recognises cliff edges on the map grid and carries ore deposits from one building to the next.
 * Both placement checks use matchCliff, which also yields the direction the building is turned to.
 * When a ruined mine is about to replace a vein, takeOverDepositAt finds the old building on the
 * origin tile, findDeposit picks its filled slot and copyDeposit rebuilds that slot on the new
 * building. This must happen while the old building still stands on its tile.
 */
#include "kelmora/buildings/orevein.h"

#include "CCPlatformMacros.h"
#include "game/map/building.h"
#include "game/map/idrawable.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "kelmora/catalogue.h"

namespace kelmora {

using game::map::Building;
using game::map::ResourceSlot;
using game::map::TileMap;

namespace {

// Directions northwest (1) and northeast (7).
const int kCliffDirections = (1 << game::map::northwest) | (1 << game::map::northeast);

// Both strings describe 3 x 3 nodes row by row, one character per node, and belong together with
// the direction they stand for.
struct CliffPattern {
    const char* heights;
    const char* grounds;
    game::map::Direction direction;
};

// In the first entry "111111000" puts two node rows on the upper level and the third below, and
// "gggcccggg" runs the canyon along the middle row. The second entry is the same turned by a
// quarter, with columns in place of rows.
const CliffPattern kCliffPatterns[] = {
    {"111111000", "gggcccggg", game::map::northeast},
    {"110110110", "gcggcggcg", game::map::northwest},
};

}  // namespace

game::map::Direction matchCliff(TileMap const* map, int x, int y, int width, int height)
{
    // A 2 x 2 footprint has exactly the 3 x 3 corner nodes that the patterns cover, so other sizes
    // cannot match.
    if (width != 2 || height != 2) {
        return game::map::Direction_None;
    }
    game::map::TileGrid const* grid = map->getConstGrid();
    for (CliffPattern const& p : kCliffPatterns) {
        if (grid->matchHeightPattern(x, y, 3, 3, p.heights) && grid->matchGroundPattern(x, y, 3, 3, p.grounds, "")) {
            return p.direction;
        }
    }
    return game::map::Direction_None;
}

ResourceSlot* findDeposit(Building const* b)
{
    for (ResourceSlot* slot : b->getResourceSlots()) {
        // A slot that has run empty is passed over, so an exhausted vein counts as having no
        // deposit.
        if (slot->getClass()->hasType(game::map::ResourceSlot_SelfGrowing) &&
            slot->getStock()->getStockyard()->getFillRatio() > 0.0f) {
            return slot;
        }
    }
    return nullptr;
}

void copyDeposit(ResourceSlot const* deposit, Building* b, bool atFront)
{
    // The slot is built from the class of the deposit's slot, not from one declared by b's class.
    // That is how a RuinMine, whose constructor adds no slot, can hold ore. The amount is read and
    // not withdrawn, so the source keeps its stock.
    ResourceSlot* slot = new ResourceSlot(b, deposit->getClass());
    slot->getStock()->setAmount(deposit->getStock()->getAmount());
    b->addResourceSlot(slot, atFront);
}

bool isDepositAt(Building const* b, int x, int y, bool ruinsToo)
{
    const bool kind =
        dynamic_cast<OreVein const*>(b->getClass()) || (ruinsToo && dynamic_cast<RuinMine const*>(b->getClass()));
    // The origin has to match, not just any covered tile: a vein at (4, 5) also covers (5, 5) but
    // is no deposit at (5, 5).
    return kind && b->getTileX() == x && b->getTileY() == y;
}

void takeOverDepositAt(TileMap* map, int x, int y, Building* b, bool atFront, bool ruinsToo)
{
    CCAssert(map->isWithinMap(x, y), "isWithinMap(x, y)");
    Building const* ore = map->getTile(x, y)->building;
    // A bare cliff is a normal case: the new building simply gets no deposit.
    if (!ore) {
        return;
    }
    if (ruinsToo) {
        CCAssert(dynamic_cast<const OreVein*>(ore->getClass()) || dynamic_cast<const RuinMine*>(ore->getClass()),
                 "dynamic_cast<const OreVein*>(ore->getClass()) || dynamic_cast<const RuinMine*>(ore->getClass())");
    } else {
        CCAssert(dynamic_cast<const OreVein*>(ore->getClass()), "dynamic_cast<const OreVein*>(ore->getClass())");
    }
    CCAssert(ore->getTileX() == x && ore->getTileY() == y, "ore->getTileX() == x && ore->getTileY() == y");
    if (ResourceSlot const* deposit = findDeposit(ore)) {
        copyDeposit(deposit, b, atFront);
    }
}

// ---- Ore veins ----

OreVein::OreVein(game::eco::Resource const* resource, int width_, int height_, int minAmount, int maxAmount)
    : BuildingClass(resource->getName() + "_vein_00", width_, height_, 0)
{
    // The two amounts are the bounds the starting stock is drawn between. This slot must stay the
    // first, because getResource reads the front one.
    addResourceSlot(game::map::ResourceSlotClass(static_cast<float>(minAmount), static_cast<float>(maxAmount), resource,
                                                 game::map::ResourceSlot_SelfGrowing));
    setFlags(getFlags() | game::map::Building_Volatile | game::map::Building_SelectsConnected);
}

OreVein const* OreVein::forResource(game::eco::Resource const* resource)
{
    for (OreVein const* vein : {&buildings::nuggetsVein, &buildings::oreVein}) {
        // A null resource matches no vein and gives null.
        if (resource && vein->getResource() == resource) {
            return vein;
        }
    }
    return nullptr;
}

int OreVein::getPossibleDirections() const
{
    return kCliffDirections;
}

game::drawables::IDrawable* OreVein::createDrawable(Building* building) const
{
    return game::drawables::makeDrawable("ore_vein", building);
}

bool OreVein::canBePlacedAt(Building* b, TileMap const* map, int x, int y, game::map::IPlacementFeedbackReceiver*) const
{
    const game::map::Direction d = matchCliff(map, x, y, b->getWidth(), b->getHeight());
    if (d == game::map::Direction_None) {
        return false;
    }
    // The check has a side effect: on success it turns the building to face the cliff. On failure
    // the direction is left alone.
    b->setDirection(d);
    return true;
}

// ---- Ruined mines ----

RuinMine::RuinMine(int width_, int height_) : BuildingClass("ruin_mine", width_, height_, 0)
{
    setFlags(getFlags() | game::map::Building_Volatile | game::map::Building_SelectsConnected);
    setNameTextKey("T_GAME_BUILDING_MINE");
    setInfoTextKey("T_GAME_BUILDING_INFO_MINE");
}

int RuinMine::getPossibleDirections() const
{
    return kCliffDirections;
}

bool RuinMine::canBePlacedAt(Building* b, TileMap const* map, int x, int y,
                             game::map::IPlacementFeedbackReceiver* receiver) const
{
    const int w = b->getWidth();
    const int h = b->getHeight();
    // This is the one test that passes the receiver on; the refusals below are silent.
    if (!map->isInPlayArea(x, y, w, h, 0, receiver)) {
        return false;
    }
    for (int i = w - 1; i >= 0; --i) {
        for (int j = h - 1; j >= 0; --j) {
            if (!map->isWithinMap(x + i, y + j)) {
                return false;
            }
            Building const* other = map->getTile(x + i, y + j)->building;
            // A vein with the same origin shows up on all four tiles and passes each time. Another
            // ruin blocks the place, since ruinsToo is false here, in line with what
            // beforeBuildingPlaced accepts.
            if (other && !isDepositAt(other, x, y, false)) {
                return false;
            }
        }
    }
    const game::map::Direction d = matchCliff(map, x, y, w, h);
    if (d == game::map::Direction_None) {
        return false;
    }
    b->setDirection(d);
    return true;
}

void RuinMine::beforeBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    BuildingClass::beforeBuildingPlaced(b, map, x, y);
    // Runs before the placement because the vein is looked up through the tile, which must still
    // point to it.
    takeOverDepositAt(map, x, y, b, false, false);
}

}  // namespace kelmora

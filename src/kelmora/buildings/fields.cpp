/*
 * Defines corn fields and forests, whose self-growing slots hold their crop, and lets a farm lay
 * out its first corn fields. When a farm is placed, findFieldBlock scores 3 x 3 blocks around it
 * and placeFieldBlock puts fields on the usable tiles of the best one. A placed corn field starts
 * empty, and initializeForNewGame fills it afterwards, so the order of those two steps decides
 * what it holds. From then on each update runs updateFieldSeason, which strips fields in winter
 * and sets them growing again in summer.
 */
#include "kelmora/buildings/fields.h"

#include "game/map/idrawable.h"

#include <vector>

#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "kelmora/buildings/looks.h"
#include "kelmora/buildings/workingbuildings.h"
#include "kelmora/catalogue.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::Building;
using game::map::BuildingClass;
using game::map::ResourceSlot;
using game::map::ResourceSlotClass;
using game::map::TileMap;

namespace {

// Fields and forests are bought finished, laid in rows, selected with their neighbours and
// cleared by the deconstruction mode.
const int kResourceObjectFlags =
    game::map::Building_PlacedFinished | game::map::Building_PlacedInRows | game::map::Building_CheapPrestige;
const int kResourceObjectExtraFlags = game::map::Building_SelectsConnected | game::map::Building_Deconstructable;

// For example "cornfield_" with 1 and 1 gives "cornfield_1x1".
std::string keyOf(std::string const& prefix, int width, int height)
{
    return prefix + std::to_string(width) + "x" + std::to_string(height);
}

bool isSelfGrowing(ResourceSlot const* slot)
{
    return slot->getClass()->hasType(game::map::ResourceSlot_SelfGrowing);
}

// Prefers the game of the building's own map and uses the current game only for a building that is
// on no map. May return null, which updateFieldSeason treats as neither summer nor winter.
game::Theme const* currentTheme(Building const* b)
{
    game::GameInstance* game = b->getMap() ? b->getMap()->getGame() : game::GameInstance::getCurrent();
    return game ? game->getTheme() : nullptr;
}

// The bounds test comes first so that getTile is not asked for a tile outside the map.
bool isFieldTile(TileMap const* map, int x, int y)
{
    return map->isWithinMap(x, y) && map->getTile(x, y)->isBuildable();
}

// Counts the usable tiles, 0 to 9, of a 3 x 3 block that grows from its corner (x, y) in the
// directions dx and dy. From (10, 10) with dx 1 and dy -1 it covers x 10 to 12 and y 8 to 10.
int scoreOf(TileMap const* map, int x, int y, int dx, int dy)
{
    int score = 0;
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            score += isFieldTile(map, x + l * dx, y + k * dy) ? 1 : 0;
        }
    }
    return score;
}

}  // namespace

void emptySelfGrowingSlots(Building* b)
{
    for (ResourceSlot* slot : b->getResourceSlots()) {
        if (isSelfGrowing(slot)) {
            slot->getStock()->setAmount(0.0f);
        }
    }
}

void fillSelfGrowingSlots(Building* b)
{
    for (ResourceSlot* slot : b->getResourceSlots()) {
        if (isSelfGrowing(slot)) {
            // Full means the capacity of the slot's own stockyard, so no amount is repeated here.
            slot->getStock()->setAmount(slot->getStock()->getStockyard()->getCapacity());
        }
    }
}

// Themes are compared by address. Summer only turns a harvested field back to growing; winter
// bares a field once, at a random moment; under any other theme, or none, nothing changes.
void updateFieldSeason(Building* b, float dt)
{
    game::Theme const* theme = currentTheme(b);
    if (theme == &themes::summer) {
        if (b->getState() == game::map::BuildingState_Harvested) {
            b->setState(game::map::BuildingState_Growing);
        }
        return;
    }
    if (theme != &themes::winter || b->getState() == game::map::BuildingState_Harvested) {
        return;
    }
    for (ResourceSlot const* slot : b->getResourceSlots()) {
        // Goods still marked as outgoing keep the field standing; the test is repeated on the next
        // update.
        if (slot->getStock()->getOutgoingAmount() > 0.0f) {
            return;
        }
    }
    // The chance grows with dt, so fields turn bare one by one and not all in the same update.
    // With dt 0.5 the draw must be below 0.05.
    if (!(zkutil::globalRand.nextFloat() * 10.0f < dt)) {
        return;
    }
    // Bare first: an emptied slot of a field that is not bare would wake its whole group up
    // to grow again.
    if (!b->setState(game::map::BuildingState_Harvested)) {
        // If the state change is refused, the crop stays, so the stock is not emptied under a
        // field that is not bare.
        return;
    }
    for (ResourceSlot* slot : b->getResourceSlots()) {
        slot->getStock()->setAmount(0.0f);
    }
}

// Tries six corners along one side of the farm and returns true as soon as a block has all nine
// tiles. The best result is carried from side to side through best, which must not be null.
bool scoreFieldBlocks(TileMap const* map, int x, int y, int stepX, int stepY, int dx, int dy, FieldBlock* best)
{
    for (int i = 0; i < 6; ++i) {
        const int ax = x + i * stepX;
        const int ay = y + i * stepY;
        const int score = scoreOf(map, ax, ay, dx, dy);
        // Strictly greater, so on a tie the block found earlier wins.
        if (score > best->score) {
            *best = FieldBlock{ax, ay, dx, dy, score};
        }
        if (score == 9) {
            return true;
        }
    }
    return false;
}

// Searches the four sides in the order of the table and stops at the first full block; otherwise
// the highest score wins. Each side's block grows away from the farm.
FieldBlock findFieldBlock(TileMap const* map, int x, int y, int w, int h)
{
    // Rounds down to an even number: 3 becomes 2, 4 stays 4. For a 4 x 4 farm at (10, 10) the
    // first scan starts at (15, 15) and steps left to (10, 15).
    const int w2 = (w / 2) * 2;
    const int h2 = (h / 2) * 2;
    struct Scan {
        int x, y, stepX, stepY, dx, dy;
    };
    const Scan scans[] = {
        {x + w2 + 1, y + h2 + 1, -1, 0, +1, +1},  // beyond the last row
        {x + w2 + 1, y + h2, 0, -1, +1, -1},      // beyond the last column
        {x - 1, y + h2, 0, -1, -1, -1},           // before the first column
        {x + w2, y - 1, -1, 0, +1, -1},           // before the first row
    };
    FieldBlock best;
    for (Scan const& s : scans) {
        // A side whose starting tile is off the map is skipped whole.
        if (map->isWithinMap(s.x, s.y) && scoreFieldBlocks(map, s.x, s.y, s.stepX, s.stepY, s.dx, s.dy, &best)) {
            break;
        }
    }
    return best;
}

void placeFieldBlock(TileMap* map, BuildingClass const& fieldClass, FieldBlock const& block)
{
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            const int tx = block.x + l * block.dx;
            const int ty = block.y + k * block.dy;
            // The block may have scored below 9, so each tile is tested again and unusable ones
            // are left out.
            if (!isFieldTile(map, tx, ty)) {
                continue;
            }
            Building* field = fieldClass.createInstance(std::string());
            if (!map->add(tx, ty, field)) {
                // A field the map did not take still belongs to this function and must be deleted
                // here.
                delete field;
                continue;
            }
            // Has to follow the add: Cornfield::onBuildingPlaced empties the slots, and this call
            // fills them, so the farm's first fields start ripe.
            fieldClass.initializeForNewGame(field);
        }
    }
}

void Farm::onBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    AbstractBuildingClass::onBuildingPlaced(b, map, x, y);
    const FieldBlock block = findFieldBlock(map, x, y, b->getWidth(), b->getHeight());
    // A score of 0 means that no tile was usable, and the farm goes without fields.
    if (block.score >= 1) {
        placeFieldBlock(map, buildings::cornfield, block);
    }
}

// ---- Corn fields ----

Cornfield::Cornfield(int width_, int height_)
    : BuildingClass(keyOf("cornfield_", width_, height_), width_, height_, kResourceObjectFlags)
{
    setFlags(getFlags() | kResourceObjectExtraFlags);
    setNameTextKey("T_GAME_BUILDING_CORNFIELD");
    setInfoTextKey("T_GAME_BUILDING_INFO_CORNFIELD");
    setPlacementHintTextKey("T_GAME_CONSTRUCT_FARMFIELD");
    addConstructionCost(&resources::coins, 5.0f);
    addRequiredKey("building_farm_constructed");
    ResourceSlotClass corn(
        5.0f, 10.0f, &resources::corn,
        game::map::ResourceSlot_SelfGrowing | game::map::ResourceSlot_Regrows | game::map::ResourceSlot_GrowsAsGroup);
    corn.setGrowthRate(6.0f);
    addResourceSlot(corn);
    setPassableEdges(255, 255, 255, 255);
    setIconFrameName("res_corn.png");
}

Building* Cornfield::createInstance() const
{
    // The range holds only 0, so the type id's suffix is "_0"; further looks would need a higher
    // upper bound.
    const int look = zkutil::globalRand.nextInt(0, 0);
    return new Building(getTypeId() + "_" + std::to_string(look), this);
}

void Cornfield::initializeForNewGame(Building* b) const
{
    fillSelfGrowingSlots(b);
}

game::drawables::IDrawable* Cornfield::createDrawable(Building* b) const
{
    return game::drawables::makeDrawable("cornfield", b);
}

void Cornfield::onBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    BuildingClass::onBuildingPlaced(b, map, x, y);
    // A field starts without corn and has to grow it, unless initializeForNewGame fills it
    // afterwards.
    emptySelfGrowingSlots(b);
}

void Cornfield::update(Building* b, float dt) const
{
    BuildingClass::update(b, dt);
    updateFieldSeason(b, dt);
}

// ---- Forests ----

Forest::Forest(int width_, int height_)
    : BuildingClass(keyOf("forest_", width_, height_), width_, height_, kResourceObjectFlags)
{
    setFlags(getFlags() | kResourceObjectExtraFlags);
    setNameTextKey("T_GAME_BUILDING_FOREST");
    setInfoTextKey("T_GAME_BUILDING_INFO_DECO");
    // Only 1 x 1 counts as small, with 25 coins and 5 wood; any other footprint, even 2 x 1, costs
    // 50 coins and holds 15.
    const bool small = width_ == 1 && height_ == 1;
    addConstructionCost(&resources::coins, small ? 25.0f : 50.0f);
    const float wood = small ? 5.0f : 15.0f;
    ResourceSlotClass slot(wood, wood, &resources::wood,
                           game::map::ResourceSlot_SelfGrowing | game::map::ResourceSlot_Regrows);
    slot.setGrowthRate(0.5f);
    addResourceSlot(slot);
    setPassableEdges(255, 255, 255, 255);
    setIconFrameName("res_wood.png");
}

// Must stay at least 1, since createInstance uses the count minus one as the upper bound of its
// draw.
int Forest::getLookCount() const
{
    if (getWidth() == 1 && getHeight() == 1) {
        return 4;
    }
    return getWidth() == 2 && getHeight() == 2 ? 2 : 1;
}

game::drawables::IDrawable* Forest::createDrawable(Building* b) const
{
    return lookOr("forest", *this, b);
}

Building* Forest::createInstance() const
{
    // A 1 x 1 forest draws a look from 0 to 3, a 2 x 2 one 0 or 1, and other sizes get 0. The look
    // is kept as the suffix of the building's type id.
    const int look = zkutil::globalRand.nextInt(0, getLookCount() - 1);
    return new Building(getTypeId() + "_" + std::to_string(look), this);
}

}  // namespace kelmora

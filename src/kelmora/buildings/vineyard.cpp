/*
 * Sets up the one-tile grape field and the vineyard that works with its grapes. The constructors
 * only describe a class; what a placed field holds lives in its resource slot, which Vinefield
 * empties on placement, fills for a new game and hands to the season logic on each update. When a
 * vineyard is placed, onBuildingPlaced judges the window found by findFieldBlock and passes it to
 * plantVinefields, which plants it with the catalogue's shared field class.
 */
#include "kelmora/buildings/vineyard.h"

#include "game/map/building.h"
#include "game/map/tilemap.h"
#include "game/map/visitorslot.h"
#include "kelmora/buildings/classsetup.h"
#include "kelmora/buildings/fields.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::Building;
using game::map::Coordinate;
using game::map::ResourceSlotClass;
using game::map::TileMap;
using game::map::UnitClass;
using game::map::VisitorSlotClass;
using namespace setup;

namespace {

namespace r = resources;

const int kWindowSide = 3;

}  // namespace

Vinefield::Vinefield(int width_, int height_)
    : BuildingClass(
          "vinefield_" + std::to_string(width_) + "x" + std::to_string(height_), width_, height_,
          game::map::Building_CheapPrestige | game::map::Building_PlacedInRows | game::map::Building_PlacedFinished)
{
    // Adding to getFlags() keeps the three flags given to the base constructor.
    setFlags(getFlags() | game::map::Building_Deconstructable | game::map::Building_SelectsConnected |
             game::map::Building_Walkable);
    setTexts(this, "VINEYARD");
    addCosts(this, {{&r::coins, 5}});
    addRequiredKey("building_vineyard_constructed");
    setPlacementHintTextKey("T_GAME_CONSTRUCT_VINEFIELD");
    // The visitor slot has to exist before the resource slot below, which is tied to it by
    // setPickUpVisitorSlot. Coordinate (0, 0) is the single tile of a 1 x 1 field.
    VisitorSlotClass* grapes = newVisitorSlot(this, "grapes", {Coordinate(0, 0)}, {});
    ResourceSlotClass slot(
        5.0f, 10.0f, &r::grapes,
        game::map::ResourceSlot_SelfGrowing | game::map::ResourceSlot_Regrows | game::map::ResourceSlot_GrowsAsGroup);
    slot.setGrowthRate(6.0f);
    slot.setPickUpVisitorSlot(grapes);
    addResourceSlot(slot);
    setEdges(this, 255, 255, 255, 0);
    setIconFrameName("res_grapes.png");
}

Building* Vinefield::createInstance() const
{
    // The range 0 to 0 leaves one possible result, so a 1 x 1 field gets the id "vinefield_1x1_0".
    const int variant = zkutil::globalRand.nextInt(0, 0);
    return new Building(getTypeId() + "_" + std::to_string(variant), this);
}

void Vinefield::onBuildingPlaced(Building* building, TileMap* map, int x, int y) const
{
    BuildingClass::onBuildingPlaced(building, map, x, y);
    // Comes after the base steps, so emptying has the last word on the slot.
    emptySelfGrowingSlots(building);
}

void Vinefield::initializeForNewGame(Building* building) const
{
    BuildingClass::initializeForNewGame(building);
    fillSelfGrowingSlots(building);
}

void Vinefield::update(Building* building, float dt) const
{
    BuildingClass::update(building, dt);
    updateFieldSeason(building, dt);
}

Vineyard::Vineyard(int width_, int height_) : AbstractBuildingClass("building_vineyard", width_, height_, 0)
{
    setTexts(this, "JUICER");
    addCosts(this, {{&r::planks, 10}, {&r::stone, 12}, {&r::tools, 8}, {&r::coins, 400}});
    addRequiredKey("building_tavern_constructed");
    addSlot(this, r::juice, 30, kOutput);
    addSlot(this, r::grapes, 30, kInput | kOutput);
    setEdges(this, 0, 4, 254, 0);
    setDecayRate(0.0002f);
    setRepairCost(&r::coins, 200);
    // The pointer is kept because the "stove" slot below is bound to this job.
    UnitClass* winemaker = addJob(this, new WinemakerUnit("juicer", {&r::grapes, 3}, {&r::juice, 4}));
    newVisitorSlot(this, "stove", {Coordinate(3, 3)}, {winemaker});
    setVisitorSlotSelection(1);
}

void Vineyard::onBuildingPlaced(Building* building, TileMap* map, int x, int y) const
{
    AbstractBuildingClass::onBuildingPlaced(building, map, x, y);
    FieldBlock block = findFieldBlock(map, x, y, building->getWidth(), building->getHeight());
    // A score of 9 is a full window and keeps the directions the search chose; 8 or less gets the
    // fixed pair (1, -1).
    if (block.score < kWindowSide * kWindowSide) {
        // The best partial window is planted towards the near y side, whichever side it lies on.
        block.dx = 1;
        block.dy = -1;
    }
    // With a score of 0 there is no tile to plant, and the vineyard stands without fields.
    if (block.score >= 1) {
        plantVinefields(map, block);
    }
}

void Vineyard::plantVinefields(TileMap* map, FieldBlock const& window)
{
    placeFieldBlock(map, buildings::vinefield, window);
}

}  // namespace kelmora

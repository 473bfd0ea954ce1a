/*
 * Configures the two building classes at the town's centre and puts the merchant on the map. The
 * headquarters is set up wholly in its constructor: global slots for coins and goods, transporters
 * as its workers, one open edge tile and a fixed spot for the carpenter. The place is a walkable
 * area that brings a merchant whether it starts with a new game or is placed later; both hooks run
 * the base class first and then meet in spawnMerchant.
 */
#include "kelmora/buildings/headquarters.h"

#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/visitorslot.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/merchant_controller.h"

namespace kelmora {

using game::map::Building;
using game::map::ResourceSlotClass;
using game::map::TileMap;
using game::map::Unit;

namespace {

namespace r = resources;

const int kGlobal = game::map::ResourceSlot_Input | game::map::ResourceSlot_Output | game::map::ResourceSlot_Global;

void setCosts(game::map::BuildingClass* c)
{
    c->addConstructionCost(&r::planks, 15.0f);
    c->addConstructionCost(&r::stone, 15.0f);
}

}  // namespace

// ---- Headquarters ----

Headquarters::Headquarters(int width_, int height_) : AbstractBuildingClass("building_hq", width_, height_, 0)
{
    setNameTextKey("T_GAME_BUILDING_HEADQUARTERS");
    setInfoTextKey("T_GAME_BUILDING_INFO_COUNTRYHOME");
    setCosts(this);
    addResourceSlot(ResourceSlotClass(0.0f, &r::none, 0));
    addResourceSlot(ResourceSlotClass(0.0f, &r::coins, kGlobal));
    game::eco::Resource const* const goods[] = {
        &r::stone,  &r::coal,  &r::ore,    &r::nuggets, &r::iron,    &r::gold,  &r::wood,
        &r::planks, &r::wool,  &r::fabric, &r::cloths,  &r::jewelry, &r::flour, &r::corn,
        &r::water,  &r::bread, &r::fish,   &r::tools,   &r::grapes,  &r::juice, &r::meat,
    };
    // The goods also get the StockyardProvider bit, which the coins slot above goes without.
    for (game::eco::Resource const* resource : goods) {
        addResourceSlot(ResourceSlotClass(0.0f, resource, kGlobal | game::map::ResourceSlot_StockyardProvider));
    }
    setStockyardCapacity(300.0f);
    setPassableEdges(0, 0, 4, 0);
    add(new TransporterUnit());
    setMaxWorkers(4);
    setIconFrameName("res_transporting.png");
    requiresBorder(game::map::southwest, false);
    // Clears just this one bit, so the flags set by the base class stay as they are.
    setFlags(getFlags() & ~game::map::Building_Demolishable);
    // The slot has to exist already from the base constructor, as the pointer is used unchecked.
    // Its positions are cleared first so that the middle of the last row becomes its single spot:
    // a 4 x 4 footprint gives (2, 3).
    game::map::VisitorSlotClass* carpenter = getVisitorSlotClass("carpenter");
    carpenter->clearPositions();
    carpenter->addPosition(game::map::Coordinate(width_ / 2, height_ - 1));
}

// ---- HeadquartersPlace ----

HeadquartersPlace::HeadquartersPlace(int width_, int height_)
    : AbstractBuildingClass("building_hq_place", width_, height_, 0)
{
    setNameTextKey("T_GAME_BUILDING_COUNTRYHOME");
    setInfoTextKey("T_GAME_BUILDING_INFO_COUNTRYHOME");
    setCosts(this);
    setPassableEdges(255, 255, 255, 255);
    requiresBorder(game::map::northeast, false);
    setFlags(getFlags() | game::map::Building_Walkable);
}

void HeadquartersPlace::initializeForNewGame(Building* b) const
{
    AbstractBuildingClass::initializeForNewGame(b);
    spawnMerchant(b, b->getMap());
}

void HeadquartersPlace::onBuildingPlaced(Building* b, TileMap* map, int x, int y) const
{
    AbstractBuildingClass::onBuildingPlaced(b, map, x, y);
    spawnMerchant(b, map);
}

void HeadquartersPlace::spawnMerchant(Building* b, TileMap* map) const
{
    // A building that is on no map gets no merchant.
    if (!map) {
        return;
    }
    Unit* merchant = new Unit();
    merchant->setController(new MerchantController());
    merchant->setState(game::map::Unit_WaitingOutside);
    // Reads the building's tile position, so the building must already have its place. A 3 x 3
    // place at (10, 20) puts the merchant on (12, 21).
    merchant->setPosition(b->getTileX() + b->getWidth() - 1, b->getTileY() + b->getHeight() / 2);
    map->add(merchant);
}

}  // namespace kelmora

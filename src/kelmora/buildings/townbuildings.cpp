/*
 * Sets up working buildings almost wholly as data, recorded once per class in the constructors. In
 * the producing buildings goods pass from an input slot through a worker's production into an
 * output slot; at the well and the sheepwalk visitors draw on an endless slot instead. Order
 * matters where one part refers to another: a job is added before the visitor slot that names its
 * worker, and a visitor slot is made before the resource slot that hands out at it. The tavern
 * also feeds a need through two hooks.
 */
#include "kelmora/buildings/townbuildings.h"

#include <limits>

#include "game/eco/economy.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/tilemap.h"
#include "kelmora/buildings/classsetup.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"

namespace kelmora {

using game::map::Coordinate;
using game::map::ResourceSlotClass;
using game::map::UnitClass;
using game::map::VisitorSlotClass;
using namespace setup;

namespace {

namespace r = resources;

// Taking any finite amount from infinity leaves infinity, so a slot holding this much needs no
// refilling.
const float kUnlimited = std::numeric_limits<float>::infinity();

// A self-growing slot that starts full and never runs dry, handed out at the visitor slot.
void addEndlessSource(game::map::BuildingClass* c, game::eco::Resource const& resource, int type,
                      VisitorSlotClass* pickUpAt)
{
    // This only links the two slots. The caller must still register the same visitor slot with
    // addVisitorSlot, as the sheepwalk and the well do.
    ResourceSlotClass slot(kUnlimited, &resource, type);
    slot.setPickUpVisitorSlot(pickUpAt);
    c->addResourceSlot(slot);
}

}  // namespace

Sawmill::Sawmill(int width_, int height_) : AbstractBuildingClass("building_sawmill", width_, height_, 0)
{
    setTexts(this, "SAWMILL");
    addCosts(this, {{&r::wood, 10}, {&r::coins, 50}});
    addRequiredKey("building_lumberjack_constructed");
    addSlot(this, r::wood, 10, kInput);
    addSlot(this, r::planks, 20, kOutput);
    setEdges(this, 0, 0, 1, 0);
    setDecayRate(0.0002f);
    setRepairCost(&r::coins, 25);
    // One wood gives two planks, so a full input of 10 wood makes 20 planks, exactly the room of
    // the output slot.
    UnitClass* sawyer = addJob(this, production("juicer", {{&r::wood, 1}}, {&r::planks, 2}, 18));
    newVisitorSlot(this, "saw", {}, {sawyer});
    // Rows count from 0: a height of 3 gives (0, 2). Using the height keeps the slot in the last
    // row for any size passed in.
    moveCarpenterSlot(this, Coordinate(0, height_ - 1));
}

Sheepwalk::Sheepwalk(int width_, int height_)
    : AbstractBuildingClass("building_sheepwalk", width_, height_, game::map::Building_PlacedFinished)
{
    setTexts(this, "SHEEPWALK");
    setIconFrameName("res_wool.png");
    addCosts(this, {{&r::coins, 100}});
    addRequiredKey("building_farm_constructed");
    // No job is added here, as the wool needs no worker to make it. The fixed (1, 2) does not
    // follow the width and height, unlike the carpenter slot below.
    VisitorSlotClass* sheep = makeVisitorSlot("sheep1", {Coordinate(1, 2)}, {});
    sheep->setQueued(2);
    addEndlessSource(this, r::wool, game::map::ResourceSlot_SelfGrowing | game::map::ResourceSlot_Regrows, sheep);
    setEdges(this, 0, 0, 2, 0);
    addVisitorSlot(sheep);
    moveCarpenterSlot(this, Coordinate(1, height_ - 1));
}

Tailor::Tailor(int width_, int height_) : AbstractBuildingClass("building_tailor", width_, height_, 0)
{
    setTexts(this, "TAILOR");
    addCosts(this, {{&r::planks, 12}, {&r::stone, 8}, {&r::coins, 230}, {&r::tools, 10}});
    addRequiredKey("building_weaver_constructed");
    addRequiredKey("building_market_constructed");
    addSlot(this, r::fabric, 20, kInput);
    addSlot(this, r::cloths, 10, kOutput);
    setEdges(this, 0, 255, 255, 0);
    setDecayRate(0.00016666667f);
    setRepairCost(&r::coins, 115);
    // Two fabric give three cloths, so a full input of 20 fabric is enough for ten runs and 30
    // cloths, while the output slot has room for 10.
    UnitClass* tailor = addJob(this, production("townie", {{&r::fabric, 2}}, {&r::cloths, 3}, 20));
    // Both places accept the same worker class and match the limit of two workers below, so change
    // the places and the limit together.
    newVisitorSlot(this, "tailor1", {Coordinate(0, 1)}, {tailor});
    newVisitorSlot(this, "tailor2", {Coordinate(1, 1)}, {tailor});
    setVisitorSlotSelection(1);
    setMaxWorkers(2);
}

Tavern::Tavern(int width_, int height_) : AbstractBuildingClass("building_tavern", width_, height_, 0)
{
    setTexts(this, "TAVERN");
    setIconFrameName("wish_tavern.png");
    addCosts(this, {{&r::stone, 14}, {&r::tools, 12}, {&r::coins, 300}, {&r::planks, 8}});
    addRequiredKey("building_market_constructed");
    // With capacity 0 the tavern brings no juice storage of its own; the Global flag ties the slot
    // to the town's stock.
    addSlot(this, r::juice, 0, game::map::ResourceSlot_Consumable | game::map::ResourceSlot_Global);
    setEdges(this, 0, 4, 4, 0);
    setDecayRate(0.00016666667f);
    setRepairCost(&r::coins, 150);
}

// Covers a tavern already on the map when a game starts; one placed during play goes through
// onBuildingPlaced.
void Tavern::initializeForNewGame(game::map::Building* building) const
{
    satisfyForNewGame(building, needs::tavern);
}

// The base hook is not called, so work added to it does not reach taverns.
void Tavern::onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const
{
    satisfyOnPlacement(building, map, needs::tavern);
}

Warehouse::Warehouse(int width_, int height_) : AbstractBuildingClass("building_warehouse", width_, height_, 0)
{
    setTexts(this, "WAREHOUSE");
    addCosts(this, {{&r::stone, 10}, {&r::planks, 16}, {&r::coins, 300}});
    addRequiredKey("building_market_constructed");
    const int shared = kInput | kOutput | game::map::ResourceSlot_Global;
    addSlot(this, r::coins, 0, shared);
    // Coins are added apart because they go without the StockyardProvider flag. These slots have
    // capacity 0, and the room comes from the stockyard capacity of 200 set below. A good left out
    // of the list gets no slot here, so a new resource has to be added by hand.
    for (game::eco::Resource const* good :
         {&r::stone,  &r::coal,  &r::ore,    &r::nuggets, &r::iron,   &r::gold,    &r::wood,
          &r::planks, &r::wool,  &r::fabric, &r::flour,   &r::corn,   &r::water,   &r::bread,
          &r::fish,   &r::tools, &r::grapes, &r::juice,   &r::cloths, &r::jewelry, &r::meat}) {
        addSlot(this, *good, 0, shared | game::map::ResourceSlot_StockyardProvider);
    }
    setStockyardCapacity(200.0f);
    setEdges(this, 0, 255, 255, 0);
    setDecayRate(0.00012f);
    setRepairCost(&r::coins, 125);
    addJob(this, new TransporterUnit());
    setMaxWorkers(4);
    setIconFrameName("res_transporting.png");
}

Weaver::Weaver(int width_, int height_) : AbstractBuildingClass("building_weaver", width_, height_, 0)
{
    setTexts(this, "WEAVER");
    addCosts(this, {{&r::coins, 260}, {&r::planks, 12}, {&r::stone, 4}, {&r::tools, 6}});
    addRequiredKey("building_sheepwalk_constructed");
    addSlot(this, r::wool, 20, kInput);
    addSlot(this, r::fabric, 10, kOutput);
    setEdges(this, 0, 255, 255, 0);
    setDecayRate(0.00022222222f);
    setRepairCost(&r::coins, 130);
    // Four wool give three fabric: a full input of 20 wool lasts five runs and makes 15 fabric,
    // more than the 10 the output slot holds.
    UnitClass* weaver = addJob(this, production("townie", {{&r::wool, 4}}, {&r::fabric, 3}, 12));
    newVisitorSlot(this, "weaver1", {Coordinate(2, 2)}, {weaver});
}

Well::Well(int width_, int height_) : AbstractBuildingClass("building_well", width_, height_, 0)
{
    setTexts(this, "WELL");
    addCosts(this, {{&r::planks, 3}, {&r::stone, 7}, {&r::wood, 2}, {&r::coins, 60}});
    VisitorSlotClass* well = makeVisitorSlot("well", {Coordinate(1, 0), Coordinate(1, 1)}, {});
    well->setQueued(3);
    well->setPickUpWorkTime(5.4f);
    addEndlessSource(this, r::water, game::map::ResourceSlot_SelfGrowing, well);
    // The new flag is joined to those already set, which a plain assignment would drop.
    setFlags(getFlags() | game::map::Building_KeepsOutput);
    setIconFrameName("res_water.png");
    setEdges(this, 0, 255, 0, 0);
    addVisitorSlot(well);
}

Windmill::Windmill(int width_, int height_) : AbstractBuildingClass("building_windmill", width_, height_, 0)
{
    setTexts(this, "WINDMILL");
    addCosts(this, {{&r::planks, 10}, {&r::wood, 8}, {&r::stone, 6}, {&r::coins, 125}});
    addRequiredKey("building_farm_constructed");
    addSlot(this, r::corn, 20, kInput);
    addSlot(this, r::flour, 16, kOutput);
    setDecayRate(0.00015789474f);
    setRepairCost(&r::coins, 65);
    // Corn turns into flour one for one, four at a time. Four runs fill the output slot of 16 and
    // leave 4 of a full input of 20 corn.
    UnitClass* miller = addJob(this, production("miller", {{&r::corn, 4}}, {&r::flour, 4}, 10));
    newVisitorSlot(this, "wind", {}, {miller});
    setMaxWorkers(1);
}

}  // namespace kelmora

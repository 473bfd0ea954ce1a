/*
 * Describes the working buildings as data: each constructor fills in texts, costs, unlock
 * conditions, stores, jobs and the places where workers stand. Inside a constructor the order
 * counts where one step uses the result of another: a job must be added before the visitor slot
 * that names it, and a visitor slot must exist before a resource slot is tied to it. The catalogue
 * builds one shared object of each class, so nothing about a single placed building may be kept in
 * them. The few methods besides the constructors make construction sites, keep the market need up
 * to date and create the looks.
 */
#include "kelmora/buildings/workingbuildings.h"

#include <initializer_list>
#include <limits>
#include <vector>

#include "game/eco/economy.h"
#include "game/eco/merchant.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/idrawable.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/visitorslot.h"
#include "kelmora/buildings/classsetup.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"

namespace kelmora {

using game::eco::Resource;
using game::eco::ResourceAmount;
using game::map::BuildingClass;
using game::map::Coordinate;
using game::map::ResourceSlotClass;
using game::map::UnitClass;
using game::map::VisitorSlotClass;
using namespace setup;

namespace {

namespace r = resources;

// Builds a harvesting job with its own harvest time instead of the one HarvesterUnit starts with.
// The new object is returned as a raw pointer, and the callers hand it straight to addJob.
HarvesterUnit* harvester(std::string const& skin, ResourceAmount const& harvest, float harvestTime)
{
    HarvesterUnit* job = new HarvesterUnit(skin, harvest);
    job->setHarvestTime(harvestTime);
    return job;
}

// Leaves the border requirement on the one given side only.
void requireBorderOnlyOn(BuildingClass* c, game::map::Direction side)
{
    for (game::map::Direction d :
         {game::map::northwest, game::map::southwest, game::map::southeast, game::map::northeast}) {
        // Sides other than the wanted one are switched off explicitly, so a requirement set
        // earlier does not survive. For northwest the four calls pass true, false, false, false.
        c->requiresBorder(d, d == side);
    }
}

// Fetches a slot that this code never creates: it must already exist when the base constructor
// returns, because the callers use the result at once. The name has to match the base's spelling
// exactly.
VisitorSlotClass* carpenterSlot(BuildingClass* c)
{
    return c->getVisitorSlotClass("carpenter");
}

}  // namespace

Bakery::Bakery(int width_, int height_) : AbstractBuildingClass("building_bakery", width_, height_, 0)
{
    setTexts(this, "BAKERY");
    addCosts(this, {{&r::wood, 6}, {&r::stone, 10}, {&r::planks, 8}, {&r::coins, 125}});
    addRequiredKey("building_windmill_constructed");
    // The divisions are written with floats on purpose of the result: as integers, 7 / 40000 would
    // be 0 and there would be no decay.
    setDecayRate(7.0f / 40000.0f);
    setRepairCost(&r::coins, 60);
    addSlot(this, r::wood, 10, kInput);
    addSlot(this, r::flour, 10, kInput);
    addSlot(this, r::bread, 20, kOutput);
    // One batch turns 1 wood and 2 flour into 3 bread. Full input stores last for five batches,
    // since the 10 flour run out while 5 wood remain, and the 15 bread fit into the output store
    // of 20.
    UnitClass* miller = addJob(this, production("miller", {{&r::wood, 1}, {&r::flour, 2}}, {&r::bread, 3}, 10));
    newVisitorSlot(this, "stove", {Coordinate(2, 0)}, {miller});
    setEdges(this, 0, 255, 255, 0);
}

Blacksmith::Blacksmith(int width_, int height_) : AbstractBuildingClass("building_blacksmith", width_, height_, 0)
{
    setTexts(this, "TOOLMAKER");
    addCosts(this, {{&r::stone, 12}, {&r::planks, 8}, {&r::coins, 175}});
    // Such a key is the class key of another building followed by "_constructed", here that of the
    // Mint below. Renaming a class key therefore means changing the strings that refer to it as
    // well.
    addRequiredKey("building_mint_constructed");
    setDecayRate(0.00017391305f);
    setRepairCost(&r::coins, 140);
    addSlot(this, r::wood, 10, kInput);
    addSlot(this, r::iron, 10, kInput);
    addSlot(this, r::tools, 20, kOutput);
    // Full stores of 10 wood and 10 iron make ten batches of 2 tools, which fill the output store
    // of 20 exactly.
    UnitClass* craftsman = addJob(this, production("craftsman", {{&r::wood, 1}, {&r::iron, 1}}, {&r::tools, 2}, 15));
    newVisitorSlot(this, "stove", {Coordinate(2, 2)}, {craftsman});
    // The same job is bound to two slots on different tiles, which gives the two workers allowed
    // below a place each.
    newVisitorSlot(this, "stove2", {Coordinate(1, 2)}, {craftsman});
    setEdges(this, 0, 255, 255, 0);
    setVisitorSlotSelection(1);
    setMaxWorkers(2);
}

Carpenter::Carpenter(int width_, int height_) : AbstractBuildingClass("building_carpenter", width_, height_, 0)
{
    setTexts(this, "CARPENTER");
    addCosts(this, {{&r::wood, 6}, {&r::planks, 12}, {&r::tools, 20}, {&r::coins, 550}});
    addRequiredKey("building_sawmill_constructed");
    addRequiredKey("building_blacksmith_constructed");
    setDecayRate(1.0f / 15000.0f);
    setRepairCost(&r::coins, 275);
    // The building gets no resource store here, so the whole behaviour of the trade sits in the
    // job class.
    addJob(this, new CarpenterUnit());
    setEdges(this, 0, 255, 255, 0);
    setIconFrameName("res_repair.png");
}

Coaler::Coaler(int width_, int height_) : AbstractBuildingClass("building_coaler", width_, height_, 0)
{
    setTexts(this, "COALER");
    addCosts(this, {{&r::wood, 14}, {&r::planks, 8}, {&r::coins, 95}});
    addRequiredKey("building_mine_constructed");
    addRequiredKey("building_lumberjack_constructed");
    addRequiredKey("building_sawmill_constructed");
    setDecayRate(1.0f / 7000.0f);
    setRepairCost(&r::coins, 50);
    addSlot(this, r::wood, 10, kInput);
    addSlot(this, r::coal, 20, kOutput);
    // Ten wood are enough for five batches of 2, which yield 15 coal and stay below the output
    // limit of 20.
    UnitClass* worker = addJob(this, production("townie", {{&r::wood, 2}}, {&r::coal, 3}, 12));
    newVisitorSlot(this, "coaler1", {Coordinate(2, 2)}, {worker});
    setEdges(this, 0, 255, 255, 0);
}

Collector::Collector(int width_, int height_) : AbstractBuildingClass("building_collector", width_, height_, 0)
{
    setTexts(this, "TAXCOLLECTOR");
    addCosts(this, {{&r::coins, 750}, {&r::planks, 10}, {&r::stone, 20}, {&r::tools, 15}});
    addRequiredKey("building_sawmill_constructed");
    addRequiredKey("building_blacksmith_constructed");
    addRequiredKey("building_mine_constructed");
    setDecayRate(3.0f / 35000.0f);
    setRepairCost(&r::coins, 350);
    // As with the Carpenter, neither a store nor a visitor slot is added here; the job alone
    // defines the work.
    addJob(this, new CollectorUnit());
    setEdges(this, 0, 255, 255, 0);
    setIconFrameName("res_coins.png");
}

Farm::Farm(int width_, int height_) : AbstractBuildingClass("building_farm", width_, height_, 0)
{
    setTexts(this, "FARM");
    addCosts(this, {{&r::wood, 6}, {&r::planks, 10}, {&r::coins, 100}});
    addRequiredKey("building_sawmill_constructed");
    setDecayRate(0.0001764706f);
    setRepairCost(&r::coins, 50);
    addSlot(this, r::corn, 20, kOutput);
    addSlot(this, r::wool, 20, kOutput);
    // There is one job per product, and they differ in skin, ware and harvest time. Both bring 4
    // units at a time, so five harvests fill a store of 20.
    addJob(this, harvester("farmer", {&r::corn, 4}, 10));
    addJob(this, harvester("juicer", {&r::wool, 4}, 15));
    setEdges(this, 0, 24, 24, 0);
    setMaxWorkers(2);
    setIconFrameName("res_farmer.png");
}

FisherHut::FisherHut(int width_, int height_) : AbstractBuildingClass("building_fishing_lodge", width_, height_, 0)
{
    setTexts(this, "FISHERHUT");
    addCosts(this, {{&r::coins, 25}, {&r::wood, 4}});
    setDecayRate(1.0f / 6800.0f);
    setRepairCost(&r::coins, 13);
    addSlot(this, r::fish, 20, kOutput);
    // The empty input list means that fishing uses up nothing. At 2 fish a round, ten rounds fill
    // the store.
    UnitClass* fisher = addJob(this, production("townie", {}, {&r::fish, 2}, 40));
    // The slot has no position in the shared class, because the side on which the water lies
    // differs from one placed hut to the next.
    newVisitorSlot(this, "fishing", {}, {fisher});
    VisitorSlotClass* carpenter = carpenterSlot(this);
    // These positions are added to whatever the base set, as clearPositions is not called. For the
    // 2 x 2 hut they are (0, 0), (1, 0) and (0, 1), which leaves out the corner (1, 1).
    carpenter->addPosition(Coordinate(0, 0));
    carpenter->addPosition(Coordinate(width_ - 1, 0));
    carpenter->addPosition(Coordinate(0, height_ - 1));
    setEdges(this, 255, 255, 255, 255);
    setPlacementHintTextKey("T_GAME_CONSTRUCT_ON_COAST");
    requireBorderOnlyOn(this, game::map::northwest);
}

// Uses the hut's own kind of construction site; passing this tells the site which class it is
// building.
game::map::Building* FisherHut::createInstanceForConstruction(std::string const& objectTypeId) const
{
    return buildings::constructionSiteFisherHut.createConstructionSite(this, objectTypeId);
}

Goldsmith::Goldsmith(int width_, int height_) : AbstractBuildingClass("building_goldsmith", width_, height_, 0)
{
    setTexts(this, "GOLDSMITH");
    addCosts(this, {{&r::coins, 350}, {&r::planks, 10}, {&r::stone, 8}, {&r::tools, 12}});
    addRequiredKey("building_mint_constructed");
    addRequiredKey("building_market_constructed");
    setDecayRate(0.00015f);
    setRepairCost(&r::coins, 175);
    addSlot(this, r::tools, 30, kInput);
    addSlot(this, r::gold, 10, kInput);
    addSlot(this, r::jewelry, 10, kOutput);
    // The 10 gold limit production to five batches: they use 5 tools and make 10 jewelry, just
    // what the output store holds.
    UnitClass* worker = addJob(this, production("townie", {{&r::gold, 2}, {&r::tools, 1}}, {&r::jewelry, 2}, 20));
    newVisitorSlot(this, "goldsmith1", {Coordinate(2, 2)}, {worker});
    setEdges(this, 0, 255, 255, 0);
}

HuntersHome::HuntersHome(int width_, int height_) : AbstractBuildingClass("building_hunters_cabin", width_, height_, 0)
{
    setTexts(this, "HUNTER");
    addCosts(this, {{&r::coins, 80}, {&r::wood, 6}, {&r::planks, 4}});
    setDecayRate(1.0f / 9000.0f);
    setRepairCost(&r::coins, 10);
    addSlot(this, r::meat, 20, kOutput);
    addJob(this, new HunterUnit());
    VisitorSlotClass* carpenter = carpenterSlot(this);
    // The inherited positions are dropped first, so the carpenter is left with one place, (1, 2)
    // on the 3 x 3 footprint.
    carpenter->clearPositions();
    carpenter->addPosition(Coordinate(1, height_ - 1));
    setEdges(this, 0, 0, 2, 0);
    // Combined with getFlags(), as the flags set by the base constructor have to stay.
    setFlags(getFlags() | game::map::Building_KeepsOutput);
}

Lumberjack::Lumberjack(int width_, int height_) : AbstractBuildingClass("building_lumberjack", width_, height_, 0)
{
    setTexts(this, "LUMBERJACK");
    addCosts(this, {{&r::coins, 20}, {&r::wood, 2}});
    setDecayRate(1.0f / 9000.0f);
    setRepairCost(&r::coins, 10);
    addSlot(this, r::wood, 20, kOutput);
    // Created directly and not through harvester(), so the job keeps the harvest time
    // HarvesterUnit gives itself.
    addJob(this, new HarvesterUnit("lumberjack", {&r::wood, 4}));
    VisitorSlotClass* carpenter = carpenterSlot(this);
    carpenter->clearPositions();
    // On the 3 x 3 footprint this is (2, 0), the only place left for the carpenter after the
    // clearing above.
    carpenter->addPosition(Coordinate(width_ - 1, 0));
    setEdges(this, 0, 1, 0, 0);
}

Marketplace::Marketplace(int width_, int height_) : AbstractBuildingClass("building_market", width_, height_, 0)
{
    setTexts(this, "MARKETSQUARE");
    addCosts(this, {{&r::wood, 6}, {&r::planks, 8}, {&r::stone, 4}, {&r::coins, 110}});
    addRequiredKey("building_sawmill_constructed");
    setDecayRate(3.0f / 23000.0f);
    setRepairCost(&r::coins, 60);
    // The two slots share the tile (4, 3) but stay separate objects, so each has its own queue
    // setting. They are not bound to a job of this class.
    VisitorSlotClass* market1 = newVisitorSlot(this, "market1", {Coordinate(4, 3)}, {});
    VisitorSlotClass* market2 = newVisitorSlot(this, "market2", {Coordinate(4, 3)}, {});
    market1->setQueued(3);
    market2->setQueued(3);
    setIconFrameName("wish_market.png");
    const int store = game::map::ResourceSlot_Input | game::map::ResourceSlot_Output |
                      game::map::ResourceSlot_Consumable | game::map::ResourceSlot_Global |
                      game::map::ResourceSlot_StockyardProvider;
    // Decides at which slot a ware is picked up: fish and meat at market1, the other four at
    // market2. The table holds the slot pointers, so both slots must have been created before it.
    const std::pair<Resource const*, VisitorSlotClass*> stores[] = {
        {&r::fish, market1},    {&r::juice, market2},  {&r::bread, market2},
        {&r::jewelry, market2}, {&r::cloths, market2}, {&r::meat, market1},
    };
    for (auto const& s : stores) {
        // A fresh slot is made for each ware, so the pick-up place of one row cannot carry over to
        // the next.
        ResourceSlotClass slot(0.0f, s.first, store);
        slot.setPickUpVisitorSlot(s.second);
        addResourceSlot(slot);
    }
    setEdges(this, 0, 255, 0, 0);
    addUnlockKey("merchant-available");
    setStockyardCapacity(100.0f);
    setExtraParameter(2);
}

void Marketplace::initializeForNewGame(game::map::Building* building) const
{
    // The market need is credited by a different helper here than on placement, because buildings
    // present at the start and buildings added later count differently.
    satisfyForNewGame(building, needs::market);
}

void Marketplace::onBuildingPlaced(game::map::Building* building, game::map::TileMap* map, int x, int y) const
{
    // The base placement steps run before the need is credited.
    AbstractBuildingClass::onBuildingPlaced(building, map, x, y);
    satisfyOnPlacement(building, map, needs::market);
}

void Marketplace::onBuildingRemoved(game::map::Building* building, game::map::TileMap* map, int x, int y) const
{
    // The base removal comes first, so that the merchant's check afterwards sees the map without
    // this market's contribution.
    AbstractBuildingClass::onBuildingRemoved(building, map, x, y);
    // A map can exist without a game attached; then there is no merchant to ask.
    if (map->getGame()) {
        map->getGame()->getMerchant().checkAvailability();
    }
}

Mine::Mine(int width_, int height_) : AbstractBuildingClass("building_mine", width_, height_, 0)
{
    setTexts(this, "MINE");
    addCosts(this, {{&r::planks, 2}, {&r::wood, 6}, {&r::coins, 80}});
    addRequiredKey("building_lumberjack_constructed");
    setDecayRate(3.0f / 19000.0f);
    setRepairCost(&r::coins, 40);
    // Stone has two slots: this self-growing one without an upper limit and the ordinary output
    // store of 20 below. Code looking for a stone slot must tell them apart by their flags.
    // Nuggets and ore get only an output store here, as their deposit belongs to the single mine.
    addSlot(this, r::stone, std::numeric_limits<float>::infinity(), game::map::ResourceSlot_SelfGrowing);
    addSlot(this, r::stone, 20, kOutput);
    addSlot(this, r::nuggets, 20, kOutput);
    addSlot(this, r::ore, 20, kOutput);
    // The local names match the wares, which is why the resources are written with the r:: prefix:
    // a plain "nuggets" would mean the job.
    UnitClass* nuggets = addJob(this, new MinerUnit("craftsman", &r::nuggets));
    UnitClass* ore = addJob(this, new MinerUnit("craftsman", &r::ore));
    UnitClass* stone = addJob(this, new MinerUnit("craftsman", &r::stone));
    // The three jobs share this one slot, which is given no position in the class.
    newVisitorSlot(this, "miner", {}, {stone, nuggets, ore});
    setPlacementHintTextKey("T_GAME_CONSTRUCT_ON_CLIFF");
    requireBorderOnlyOn(this, game::map::southwest);
    setIconFrameName("res_mine.png");
}

// The site made here is of the mine's own kind, which can carry the deposit until the mine is
// finished.
game::map::Building* Mine::createInstanceForConstruction(std::string const& objectTypeId) const
{
    return buildings::constructionSiteMine.createConstructionSite(this, objectTypeId);
}

Mint::Mint(int width_, int height_) : AbstractBuildingClass("building_mint", width_, height_, 0)
{
    setTexts(this, "MINT");
    addCosts(this, {{&r::planks, 6}, {&r::wood, 10}, {&r::stone, 12}, {&r::coins, 220}});
    addRequiredKey("building_mine_constructed");
    addRequiredKey("building_sawmill_constructed");
    setDecayRate(7.0f / 45000.0f);
    setRepairCost(&r::coins, 110);
    addSlot(this, r::coal, 20, kInput);
    addSlot(this, r::ore, 20, kInput);
    addSlot(this, r::nuggets, 20, kInput);
    addSlot(this, r::iron, 10, kOutput);
    addSlot(this, r::gold, 10, kOutput);
    // Both jobs draw on the same coal. Full stores feed five batches of iron and five of gold,
    // since 5 x 4 uses up the 20 ore or nuggets, and the ten batches together need exactly the 20
    // coal.
    UnitClass* iron = addJob(this, production("craftsman", {{&r::coal, 2}, {&r::ore, 4}}, {&r::iron, 3}, 12));
    UnitClass* gold = addJob(this, production("craftsman", {{&r::coal, 2}, {&r::nuggets, 4}}, {&r::gold, 3}, 12));
    // Despite the slot names, both slots admit either job, so two workers may make the same metal
    // or one of each.
    newVisitorSlot(this, "gold", {Coordinate(3, 3)}, {gold, iron});
    newVisitorSlot(this, "gold2", {Coordinate(3, 3)}, {gold, iron});
    setEdges(this, 0, 4, 255, 0);
    setVisitorSlotSelection(1);
    setMaxWorkers(2);
}

// ---- looks: drawn by the presentation under the class key ----

#define KELMORA_LOOK_BY_KEY(Name)                                                         \
    game::drawables::IDrawable* Name::createDrawable(game::map::Building* building) const \
    {                                                                                     \
        return game::drawables::makeDrawable(getTypeId(), building);                      \
    }

// Each use defines createDrawable for one class and looks the drawing up by the class key, for
// example "building_bakery". A class declared in the header but left out of this list would fail
// to link, as its override would have no body.
KELMORA_LOOK_BY_KEY(Bakery)
KELMORA_LOOK_BY_KEY(Blacksmith)
KELMORA_LOOK_BY_KEY(Carpenter)
KELMORA_LOOK_BY_KEY(Coaler)
KELMORA_LOOK_BY_KEY(Collector)
KELMORA_LOOK_BY_KEY(Goldsmith)
KELMORA_LOOK_BY_KEY(HuntersHome)
KELMORA_LOOK_BY_KEY(Lumberjack)
KELMORA_LOOK_BY_KEY(Mint)
KELMORA_LOOK_BY_KEY(Farm)
KELMORA_LOOK_BY_KEY(FisherHut)
KELMORA_LOOK_BY_KEY(Mine)
KELMORA_LOOK_BY_KEY(Marketplace)

#undef KELMORA_LOOK_BY_KEY

}  // namespace kelmora

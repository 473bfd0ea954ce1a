// The paid actions of the building context menu on the content's buildings: instant building,
// repairing one or all buildings, collecting all taxes for prestige, and the worker slots.
// Each checks, pays, applies and notifies; a refused action changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/game_hooks.h"
#include "game/map/unitclass.h"
#include "game/player_actions.h"
#include "kelmora/buildings/constructionsite.h"
#include "town_fixture.h"

namespace {

namespace b = kelmora::buildings;
namespace r = kelmora::resources;
using contenttest::ContentTown;
using game::ActionResult;
using game::map::Building;
using game::map::BuildingClass;
using game::map::ResourceSlot;
using game::map::ResourceSlotClass;

class ContextActions : public ContentTown {
protected:
    ContextActions()
    {
        // The stocks must exist before setGlobal runs, because it uses the looked-up stock without
        // a null check. The amounts are set to 1000 so that a test only has to lower what it wants
        // to be short.
        game::eco::GlobalStock& stock = game->getGlobalStock();
        stock.createStock(&r::coins, std::numeric_limits<float>::infinity());
        stock.createStock(&r::prestige, 1000.0f);
        stock.createStock(&r::wood, 1000.0f);
        stock.createStock(&r::planks, 1000.0f);
        stock.createStock(&r::stone, 1000.0f);
        for (game::eco::Resource const* res : {&r::coins, &r::prestige, &r::wood, &r::planks, &r::stone}) {
            setGlobal(*res, 1000.0f);
        }
        // The hook captures the fixture and fills the list that the repair tests read, so an empty
        // list means that no repair was reported.
        content->onBuildingRepairedByPlayer = [this](Building* building) { repaired.push_back(building); };
    }

    float global(game::eco::Resource const& res) { return game->getGlobalStock().getGlobalStockFor(&res)->getAmount(); }
    void setGlobal(game::eco::Resource const& res, float amount)
    {
        game->getGlobalStock().getGlobalStockFor(&res)->setAmount(amount);
    }
    // Returns the first slot that has the type bit, or null. Callers use the result directly, so
    // the building must have such a slot.
    static ResourceSlot* slotWith(Building* building, int typeBit)
    {
        for (ResourceSlot* slot : building->getResourceSlots()) {
            if (slot->getClass()->hasType(typeBit)) {
                return slot;
            }
        }
        return nullptr;
    }
    // A town house (without residents) with `coins` waiting in its tax slot.
    Building* residence(int x, int y, float coins)
    {
        Building* house = b::townHouse.createInstance();
        // When the map refuses the tile it has not taken the house, so it is deleted here and the
        // caller gets null.
        if (!map->add(x, y, house)) {
            delete house;
            return nullptr;
        }
        slotWith(house, game::map::ResourceSlot_TaxesReady)->getStock()->setAmount(coins);
        return house;
    }

    std::vector<Building*> repaired;
};

TEST_F(ContextActions, InstantBuildPricesTheMissingMaterialInPrestige)
{
    struct Case {
        const char* what;
        int flags;
        game::eco::Resource const* material;
        float capacity, stored;
        int price;
    };
    // The prices fit 0.03 prestige per coin and 0.2 per wood for the missing amount, capacity
    // minus stored, rounded half up: 20 - 7.5 = 12.5 wood gives 2.5 and so 3. The lower limit of 5
    // does not apply to the cheap classes, where 100 coins stay at 3.
    const Case cases[] = {
        {"100 coins missing: 3, raised to 5", 0, &r::coins, 100.0f, 0.0f, 5},
        {"cheap class: 3", game::map::Building_CheapPrestige, &r::coins, 100.0f, 0.0f, 3},
        {"cheap class, 20 coins: 0.6 rounds up to 1", game::map::Building_CheapPrestige, &r::coins, 20.0f, 0.0f, 1},
        {"12.5 wood: 2.5 rounds half up", game::map::Building_CheapPrestige, &r::wood, 20.0f, 7.5f, 3},
        {"40 wood: 8", 0, &r::wood, 40.0f, 0.0f, 8},
    };
    int x = 10;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The class lives for one round of the loop only, so the building made from it has to be
        // removed and deleted before the round ends.
        BuildingClass site("test_site", 1, 1, c.flags);
        site.addResourceSlot(ResourceSlotClass(c.capacity, c.material, game::map::ResourceSlot_Material));
        // Made under a registered object key: the class itself is not one.
        Building* building = site.createInstance(b::bakery.getTypeId());
        ASSERT_TRUE(map->add(x, 20, building));
        x += 2;
        ResourceSlot* slot = slotWith(building, game::map::ResourceSlot_Material);
        slot->getStock()->setAmount(c.stored);
        EXPECT_EQ(c.price, game::instantBuildCost(building));

        // Too little prestige: refused, nothing paid or filled.
        setGlobal(r::prestige, static_cast<float>(c.price) - 1.0f);
        EXPECT_EQ(ActionResult::CannotAfford, game::instantBuild(*game, building).code);
        EXPECT_FLOAT_EQ(c.stored, slot->getStock()->getAmount());
        EXPECT_FLOAT_EQ(static_cast<float>(c.price) - 1.0f, global(r::prestige));

        setGlobal(r::prestige, 50.0f);
        ActionResult done = game::instantBuild(*game, building);
        EXPECT_TRUE(done.ok()) << done.reason;
        EXPECT_FLOAT_EQ(50.0f - static_cast<float>(c.price), global(r::prestige));
        // The slot can still be read after the purchase because this is a plain building class:
        // filling it does not replace the building, as it does with a real site.
        EXPECT_FLOAT_EQ(c.capacity, slot->getStock()->getAmount());
        map->remove(building);
        delete building;
    }
    // A building without materials is no site.
    Building* house = residence(20, 14, 0.0f);
    // The house has a tax slot but no material slot, so the price is 0 and the action is refused
    // rather than done for free.
    EXPECT_EQ(0, game::instantBuildCost(house));
    EXPECT_EQ(ActionResult::NotAllowed, game::instantBuild(*game, house).code);
}

TEST_F(ContextActions, InstantBuildFinishesARealSite)
{
    Building* site = placeSite(b::bakery, 18, 18);
    ASSERT_NE(nullptr, site);
    // Taken before the purchase, since afterwards the site has been replaced by the bakery and
    // there is nothing left to price.
    const int price = game::instantBuildCost(site);
    EXPECT_GE(price, 5);
    setGlobal(r::prestige, 100.0f);
    ASSERT_TRUE(game::instantBuild(*game, site).ok());
    EXPECT_FLOAT_EQ(100.0f - static_cast<float>(price), global(r::prestige));
    // Checked first because the next line reads the class through this pointer.
    ASSERT_NE(nullptr, map->getTile(18, 18)->building);
    EXPECT_EQ(&b::bakery, map->getTile(18, 18)->building->getClass());
    // Heard once, as every finished site.
    EXPECT_EQ(1u, log.constructed.size());
    endFrame();
}

TEST_F(ContextActions, CollectAllCostsAFifthOfAPrestigePerResidence)
{
    // With no residence to collect from, the price is 0 and the action is refused without touching
    // the prestige.
    EXPECT_EQ(0, game::collectAllTaxesCost(*game));
    ActionResult none = game::collectAllTaxesForPrestige(*game);
    EXPECT_EQ(ActionResult::NotAllowed, none.code);
    EXPECT_FLOAT_EQ(1000.0f, global(r::prestige));

    // One below a whole coin does not count.
    Building* poor = residence(20, 8, 0.9f);
    ASSERT_NE(nullptr, poor);
    EXPECT_FALSE(game::hasTaxesReady(poor));
    std::vector<Building*> houses;
    for (int i = 0; i < 7; ++i) {
        // The houses stand three tiles apart, at x 11, 14 and so on up to 29, each with 10 whole
        // coins and a half.
        houses.push_back(residence(11 + 3 * i, 20, 10.5f));
        ASSERT_NE(nullptr, houses.back());
    }
    EXPECT_TRUE(game::hasTaxesReady(houses.front()));
    // Seven houses at 0.2 each make 1.4, rounded to 1. This also shows that the poor house is left
    // out, since eight would make 1.6 and cost 2.
    EXPECT_EQ(1, game::collectAllTaxesCost(*game));  // 1.4
    houses.push_back(residence(20, 23, 10.5f));
    ASSERT_NE(nullptr, houses.back());
    EXPECT_EQ(2, game::collectAllTaxesCost(*game));  // 1.6

    // Not enough prestige: nothing is taken.
    setGlobal(r::prestige, 1.0f);
    EXPECT_EQ(ActionResult::CannotAfford, game::collectAllTaxesForPrestige(*game).code);
    EXPECT_FLOAT_EQ(10.5f, slotWith(houses.front(), game::map::ResourceSlot_TaxesReady)->getStock()->getAmount());

    setGlobal(r::prestige, 3.0f);
    ActionResult all = game::collectAllTaxesForPrestige(*game);
    ASSERT_TRUE(all.ok()) << all.reason;
    EXPECT_FLOAT_EQ(1.0f, global(r::prestige));
    EXPECT_EQ(8u, all.collected.size());
    // Only whole coins are taken: 8 houses give 10 each, which makes 80, and the half coin stays
    // behind in each slot. The prestige falls from 3 to 1.
    EXPECT_FLOAT_EQ(80.0f, all.amount);
    EXPECT_FLOAT_EQ(10.0f, all.collected.front().second);
    EXPECT_EQ(houses.front(), all.collected.front().first);
    EXPECT_NEAR(0.5f, slotWith(houses.front(), game::map::ResourceSlot_TaxesReady)->getStock()->getAmount(), 1e-5f);
    EXPECT_NEAR(0.9f, slotWith(poor, game::map::ResourceSlot_TaxesReady)->getStock()->getAmount(), 1e-5f);
    // What is left, 0.5 or 0.9 per house, is below one coin, so no house counts any more.
    EXPECT_EQ(0, game::collectAllTaxesCost(*game));
}

TEST_F(ContextActions, RepairPaysTheCostsOrChangesNothing)
{
    Building* church = place(b::church, 18, 18);
    ASSERT_NE(nullptr, church);
    // Guards the setup: the church has to be of a decaying class for the repair to be allowed at
    // all.
    ASSERT_GT(b::church.getDecayRate(), 0.0f);
    church->setDurability(0.5f);
    // A copy taken while the church is damaged. The cost used further down points into it and
    // stays valid after the repair changes what the church itself reports.
    const std::vector<game::eco::ResourceAmount> costs = church->getRepairCosts();
    ASSERT_FALSE(costs.empty());

    // One short of a cost.
    auto cost = costs.begin();
    game::eco::Resource const& material = *cost->resource;
    // Only the first material is short, as the others still have 1000. One missing cost must be
    // enough to refuse the whole repair.
    setGlobal(material, cost->amount - 1.0f);
    EXPECT_EQ(ActionResult::CannotAfford, game::repairBuilding(*game, church).code);
    EXPECT_FLOAT_EQ(0.5f, church->getDurability());
    EXPECT_TRUE(repaired.empty());
    setGlobal(material, 100.0f);

    ASSERT_TRUE(game::repairBuilding(*game, church).ok());
    EXPECT_FLOAT_EQ(1.0f, church->getDurability());
    EXPECT_EQ(std::vector<Building*>{church}, repaired);
    EXPECT_FLOAT_EQ(100.0f - cost->amount, global(material));

    // Disallowed by the scenario, or a class that does not decay.
    church->setDurability(0.5f);
    game->setKeyAllowed("BTN_CONTEXTMENU_REPAIR", false);
    EXPECT_EQ(ActionResult::NotAllowed, game::repairBuilding(*game, church).code);
    EXPECT_FLOAT_EQ(0.5f, church->getDurability());
}

TEST_F(ContextActions, RepairAllCostsAtLeastOnePrestigeAndRepairsEveryDecayingBuilding)
{
    Building* church = place(b::church, 18, 18);
    Building* house = residence(12, 20, 0.0f);
    ASSERT_TRUE(church && house);
    // Nothing damaged still costs 1 and repairs (and counts) every decaying building.
    EXPECT_EQ(1, game::repairAllCost(*game));
    // Even the minimum price of 1 has to be paid, so with no prestige the action is refused and no
    // repair is reported.
    setGlobal(r::prestige, 0.0f);
    EXPECT_EQ(ActionResult::CannotAfford, game::repairAllBuildings(*game).code);
    EXPECT_TRUE(repaired.empty());
    setGlobal(r::prestige, 10.0f);
    ASSERT_TRUE(game::repairAllBuildings(*game).ok());
    EXPECT_FLOAT_EQ(9.0f, global(r::prestige));
    // The refused attempt left the list empty, so its size now counts this one run: one report per
    // decaying building, damaged or not.
    EXPECT_EQ(game::decayingBuildings(*game).size(), repaired.size());

    church->setDurability(0.0f);
    house->setDurability(0.0f);
    // The costs of both buildings are merged and valued first, and rounded half up once at the
    // end. Rounding per building would differ: 2.4 and 2.4 make 4.8 and so 5, not 2 + 2.
    std::vector<game::eco::ResourceAmount> merged;
    game::eco::mergeResourceAmounts(merged, church->getRepairCosts());
    game::eco::mergeResourceAmounts(merged, house->getRepairCosts());
    float worth = 0.0f;
    for (auto const& a : merged) {
        worth += a.amount * a.resource->getValue();
    }
    EXPECT_EQ(std::max(1, static_cast<int>(worth + 0.5f)), game::repairAllCost(*game));
    setGlobal(r::prestige, 100.0f);
    ASSERT_TRUE(game::repairAllBuildings(*game).ok());
    EXPECT_FLOAT_EQ(1.0f, church->getDurability());
    EXPECT_FLOAT_EQ(1.0f, house->getDurability());
}

TEST_F(ContextActions, WorkerSlotTapsHireWalkTheJobsAndDismiss)
{
    contenttest::TestUnit* townie = addUnit("townie", 10, 20);
    Building* bakery = place(b::bakery, 18, 18);
    ASSERT_NE(nullptr, bakery);
    // Placing the bakery may already have hired the townie. Both sides are undone, the unit's
    // assignment and the building's list of workers, so that the test starts from a free slot.
    if (!bakery->getWorkers().empty()) {
        game::map::Unit* w = bakery->getWorkers().front();
        w->assignTo(nullptr, nullptr);
        bakery->removeUnit(w);
    }
    ASSERT_TRUE(bakery->getWorkers().empty());
    // With a single job, the tap after hiring has no further job to offer and must dismiss.
    ASSERT_EQ(1u, b::bakery.getWorkerUnitClasses().size());

    // A free slot hires the free townie.
    ActionResult hired = game::changeWorkerSlot(*game, bakery, nullptr);
    EXPECT_TRUE(hired.ok()) << hired.reason;
    EXPECT_EQ(townie, hired.unit);
    // The amount tells the outcome apart: 1 when the worker has a job afterwards, 0 when it was
    // dismissed.
    EXPECT_EQ(1.0f, hired.amount);
    EXPECT_EQ(std::vector<game::map::Unit*>{townie}, bakery->getWorkers());
    EXPECT_EQ(b::bakery.getWorkerUnitClasses()[0], townie->getFutureUnitClass());

    // The only job was the last: dismissed, still bound to the slot.
    ActionResult dismissed = game::changeWorkerSlot(*game, bakery, townie);
    EXPECT_TRUE(dismissed.ok());
    EXPECT_EQ(townie, dismissed.unit);
    EXPECT_EQ(0.0f, dismissed.amount);
    EXPECT_TRUE(bakery->getWorkers().empty());
    EXPECT_EQ(nullptr, townie->getFutureUnitClass());

    // The next tap hires the same worker again.
    ActionResult again = game::changeWorkerSlot(*game, bakery, townie);
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(1.0f, again.amount);
    EXPECT_EQ(b::bakery.getWorkerUnitClasses()[0], townie->getFutureUnitClass());

    // No free worker: the slot stays free.
    ActionResult nobody = game::changeWorkerSlot(*game, bakery, nullptr);
    EXPECT_EQ(ActionResult::NotAllowed, nobody.code);
    EXPECT_EQ("no free worker", nobody.reason);
    EXPECT_EQ(nullptr, nobody.unit);
    endFrame();
}

// A job for any townsman; `works` says whether it may work at a building.
class AnyJob : public game::map::UnitClass {
public:
    // The flag is fixed per job and the building is ignored, so a test decides by construction
    // which jobs a walk skips. Whether a unit is accepted depends on its skin alone.
    explicit AnyJob(bool works_) : works(works_) {}
    bool acceptsUnit(game::map::Unit const* unit) const override { return unit->getSkin() == "townie"; }
    bool canWorkAt(Building const*) const override { return works; }
    std::string getSkin() const override { return "townie"; }

private:
    bool works;
};

TEST_F(ContextActions, WorkerSlotTapsWalkTheJobsThatTakeTheBuildingThenDismiss)
{
    contenttest::TestUnit* townie = addUnit("townie", 10, 20);
    // Three jobs (the class owns them); the second does not work at this building and is skipped.
    auto* first = new AnyJob(true);
    auto* last = new AnyJob(true);
    BuildingClass workshop("test_workshop", 1, 1, game::map::Building_HasContextMenu);
    workshop.add(first);
    workshop.add(new AnyJob(false));
    workshop.add(last);
    Building* building = workshop.createInstance(b::bakery.getTypeId());
    ASSERT_TRUE(map->add(18, 18, building));
    struct Step {
        game::map::UnitClass* job;  // afterwards; null: dismissed
    };
    // The first tap hires, the second passes over the job that does not work here, the third finds
    // no job after the last and dismisses, and the fourth starts again at the first job with the
    // same worker.
    const Step steps[] = {{first}, {last}, {nullptr}, {first}};
    game::map::Unit* bound = nullptr;
    int n = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE(n++);
        ActionResult r = game::changeWorkerSlot(*game, building, bound);
        EXPECT_TRUE(r.ok()) << r.reason;
        EXPECT_EQ(townie, r.unit);
        EXPECT_EQ(step.job != nullptr, r.amount > 0.0f);
        EXPECT_EQ(step.job, townie->getFutureUnitClass());
        EXPECT_EQ(step.job ? std::vector<game::map::Unit*>{townie} : std::vector<game::map::Unit*>{},
                  building->getWorkers());
        // Feeds the returned unit into the next tap, as a slot that remembers its worker would. It
        // stays set after the dismissal, so the last step rehires this unit instead of looking for
        // a free one.
        bound = r.unit;
    }
    // The worker goes first: its way to the building refers to it.
    map->remove(townie);
    delete townie;
    // The building goes before the local workshop class it was made from goes out of scope.
    map->remove(building);
    delete building;
    endFrame();
}

}  // namespace

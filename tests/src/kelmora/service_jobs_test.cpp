// The carpenter's repairs and the tax collector's rounds.
#include <gtest/gtest.h>

#include "game/map/buildingtickets.h"
#include "game/map/visitorslot.h"
#include "job_town.h"
#include "kelmora/units/carpenter.h"
#include "kelmora/units/collector.h"
#include "kelmora/units/jobs.h"

namespace {

using game::map::Building;
using game::map::Unit;
using game::map::VisitorSlot;
using jobtest::JobTown;
using kelmora::VisitCarpenterTask;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// A decaying building anyone may enter, repaired with planks.
class Shed : public kelmora::AbstractBuildingClass {
public:
    // A planks value of zero leaves the class with no repair cost at all, which is what makes
    // `bare` unrepairable.
    Shed(std::string const& key, float planks) : AbstractBuildingClass(key, 2, 2, 0)
    {
        setPassableEdges(255, 255, 255, 255);
        // Slow enough to leave the tests' durabilities as they are.
        setDecayRate(1e-9f);
        if (planks > 0.0f) {
            setRepairCost(&r::planks, planks);
        }
    }
};

// The stock of planks starts at zero, so a test that wants a repair raises it first. Times to look
// at: a repair costs the repaired share of the durability times the class's cost, so half of
// `shed` costs 0.5 * 40 = 20 planks.
class CarpenterTown : public JobTown {
protected:
    CarpenterTown()
    {
        workshop = place(b::carpenter, 14, 20);
        // The unchecked cast relies on the first worker class of the carpenter's building being a
        // CarpenterUnit.
        carpenter = static_cast<kelmora::CarpenterUnit*>(b::carpenter.getWorkerUnitClasses().front());
        createPlanks(0.0f);
    }
    // The game must end here and not in the base class: shed, hut and bare are members of this
    // class, so they are gone before JobTown's destructor runs, while the placed buildings still
    // refer to them.
    ~CarpenterTown() override { endGame(); }

    // The constructor has already called this with zero; a test calls it again for a start with
    // planks, and again after a reload.
    void createPlanks(float amount)
    {
        game->getGlobalStock().createStock(&r::planks, 1000.0f);
        planks()->setAmount(amount);
    }
    // Looked up on every call, so that no test holds a stock pointer across createPlanks or a
    // reload.
    game::eco::Stock* planks() { return game->getGlobalStock().getGlobalStockFor(&r::planks); }
    Building* worn(Shed const& c, int x, int y, float durability)
    {
        Building* building = place(c, x, y);
        building->setDurability(durability);
        return building;
    }
    // Counts only tickets about planks that name the workshop, not the worn building: the shortage
    // is the carpenter's. Other kinds of ticket give null in the cast and add nothing.
    size_t planksTickets() const
    {
        size_t n = 0;
        for (game::Ticket* t : game->getTicketHandler().getTickets()) {
            game::map::BuildingRequiresResourceTicket* missing =
                dynamic_cast<game::map::BuildingRequiresResourceTicket*>(t);
            n += missing && missing->getResource() == &r::planks && missing->getBuilding() == workshop ? 1 : 0;
        }
        return n;
    }

    Shed shed{"test_shed", 40.0f};
    Shed hut{"test_hut", 4.0f};
    Shed bare{"test_bare", 0.0f};
    Building* workshop = nullptr;
    kelmora::CarpenterUnit* carpenter = nullptr;
};

TEST_F(CarpenterTown, WithoutPlanksOneTicketThatTheNextRepairCloses)
{
    Building* building = worn(shed, 22, 18, 0.5f);
    Unit* unit = hire(carpenter, workshop, 18, 22);
    ASSERT_TRUE(runUntil([&] { return planksTickets() > 0; }, 30.0f));
    // The carpenter complains and does not occupy the shed's slot while there is nothing to repair
    // with.
    EXPECT_EQ(game::map::Unit_Complaining, unit->getState());
    EXPECT_EQ(nullptr, building->findVisitorSlot("carpenter")->getVisitor());
    // Another half minute without planks must neither add a second ticket nor repair for free.
    run(30.0f);
    EXPECT_EQ(1u, planksTickets());
    EXPECT_FLOAT_EQ(0.5f, building->getDurability());

    planks()->setAmount(100.0f);
    ASSERT_TRUE(runUntil([&] { return building->getDurability() > 0.5f; }, 30.0f));
    EXPECT_EQ(0u, planksTickets());
    // One repair step is an eighth: 0.5 + 0.125 = 0.625, for 0.125 * 40 = 5 of the 100 planks.
    EXPECT_FLOAT_EQ(0.625f, building->getDurability());
    EXPECT_FLOAT_EQ(95.0f, planks()->getAmount());
    ASSERT_TRUE(runUntil([&] { return building->getDurability() >= 1.0f; }, 30.0f));
    // The remaining 0.375 costs 0.375 * 40 = 15 planks, which takes the stock from 95 to 80.
    EXPECT_FLOAT_EQ(80.0f, planks()->getAmount());
}

TEST_F(CarpenterTown, ASmallRepairCostTakesOnePlankForAQuarter)
{
    createPlanks(10.0f);
    Building* building = worn(hut, 22, 18, 0.5f);
    hire(carpenter, workshop, 18, 22);
    ASSERT_TRUE(runUntil([&] { return building->getDurability() > 0.5f; }, 30.0f));
    // An eighth of the hut would cost 0.125 * 4 = 0.5 planks. A whole plank is taken instead, and
    // it pays for 1 / 4 of the durability, so 0.5 becomes 0.75.
    EXPECT_FLOAT_EQ(0.75f, building->getDurability());
    EXPECT_FLOAT_EQ(9.0f, planks()->getAmount());
}

TEST_F(CarpenterTown, BuildingsWithoutOneRepairCostAreSkipped)
{
    createPlanks(100.0f);
    // The building without a cost is the more worn of the two, 0.1 against 0.5, so a search that
    // looked at durability alone would choose it.
    Building* unrepairable = worn(bare, 22, 16, 0.1f);
    Building* building = worn(shed, 22, 20, 0.5f);
    hire(carpenter, workshop, 18, 22);
    ASSERT_TRUE(runUntil([&] { return building->getDurability() > 0.5f; }, 30.0f));
    EXPECT_FLOAT_EQ(0.1f, unrepairable->getDurability());
    EXPECT_FALSE(VisitCarpenterTask::isRepairable(unrepairable));
}

TEST_F(CarpenterTown, OnlyBuildingsAtMostFourFifthsWholeAreRepaired)
{
    struct Case {
        float durability;
        int bucket;
    } const cases[] = {{0.0f, 0}, {0.19f, 0}, {0.2f, 1}, {0.5f, 2}, {0.79f, 3}, {0.8f, 4}};
    // The cases follow durability times five, rounded down: 0.19 gives 0.95 and so 0, 0.2 gives
    // exactly 1, 0.79 gives 3.95 and so 3.
    for (Case const& c : cases) {
        EXPECT_EQ(c.bucket, VisitCarpenterTask::bucketOf(c.durability)) << c.durability;
    }
    createPlanks(100.0f);
    // Just above the limit of 0.8, so the first search finds nothing and the carpenter rests after
    // a single tick.
    Building* building = worn(shed, 22, 18, 0.81f);
    Unit* unit = hire(carpenter, workshop, 18, 22);
    game->update(0.1f);
    EXPECT_EQ(game::map::Unit_Resting, unit->getState());
    // The search ended its task; the next one waits for the rest to end.
    VisitCarpenterTask* next = dynamic_cast<VisitCarpenterTask*>(unit->getActiveTask());
    ASSERT_NE(nullptr, next);
    EXPECT_FALSE(next->isSearched());
    // Exactly at the limit counts as worn enough; the waiting task finds the shed once the rest is
    // over.
    building->setDurability(0.8f);
    ASSERT_TRUE(runUntil([&] { return building->getDurability() > 0.8f; }, 30.0f));
}

TEST_F(CarpenterTown, AVisitSavedBeforeItsSearchLoadsAndSearchesAgain)
{
    worn(shed, 22, 18, 0.5f);
    Unit* unit = hire(carpenter, workshop, 18, 22);
    // No update runs between adding the task and the reload, so it is saved without a slot and
    // unsearched.
    unit->addTask(new VisitCarpenterTask(unit));
    ASSERT_TRUE(reload());
    createPlanks(100.0f);
    // The reload replaces the game's objects, so unit, task and building are fetched anew before
    // they are used.
    unit = workerOf(carpenter);
    ASSERT_NE(nullptr, unit);
    ASSERT_EQ(1u, unit->getTasks().size());
    VisitCarpenterTask* task = dynamic_cast<VisitCarpenterTask*>(unit->getTasks().front());
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(nullptr, task->getSlotToVisit());
    EXPECT_FALSE(task->isSearched());
    EXPECT_FLOAT_EQ(1.0f, task->getWeight());

    Building* building = buildingsOf(&shed).front();
    // The comparison stands first so that the task is read only while it is still the unit's
    // active one.
    ASSERT_TRUE(runUntil([&] { return task == unit->getActiveTask() && task->getSlotToVisit(); }, 5.0f));
    EXPECT_EQ(building->findVisitorSlot("carpenter"), task->getSlotToVisit());
    // Saved on the way, it keeps its building.
    ASSERT_TRUE(reload());
    createPlanks(100.0f);
    unit = workerOf(carpenter);
    building = buildingsOf(&shed).front();
    task = dynamic_cast<VisitCarpenterTask*>(unit->getActiveTask());
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(building->findVisitorSlot("carpenter"), task->getSlotToVisit());
    ASSERT_TRUE(runUntil([&] { return building->getDurability() > 0.5f; }, 30.0f));
}

// Not a residence, yet with a tax deposit and the collector's slot: collectors pass it by.
class LookAlike : public game::map::BuildingClass {
public:
    LookAlike() : BuildingClass("test_look_alike", 2, 2, 0)
    {
        setPassableEdges(255, 255, 255, 255);
        addResourceSlot(game::map::ResourceSlotClass(50.0f, &r::coins, game::map::ResourceSlot_TaxDeposit));
        addVisitorSlot(new game::map::VisitorSlotClass("tax_collector"));
    }
};

class CollectorTown : public JobTown {
protected:
    // Hires nobody: the tests decide when the first and second collector appear.
    CollectorTown()
    {
        office = place(b::collector, 14, 20);
        collector = b::collector.getWorkerUnitClasses().front();
    }
    ~CollectorTown() override { endGame(); }

    LookAlike lookAlike;
    Building* office = nullptr;
    game::map::UnitClass* collector = nullptr;
};

TEST_F(CollectorTown, ACollectorFillsTheDepositAndOthersKeepOffItsSlot)
{
    Building* house = place(b::townHouse, 22, 18);
    Building* full = place(b::townHouse, 22, 22);
    Building* nearer = place(lookAlike, 18, 18);
    ASSERT_NE(nullptr, house);
    ASSERT_NE(nullptr, full);
    ASSERT_NE(nullptr, nearer);
    // 25 is what a visit leaves in a deposit, as the end of the test shows for the other house, so
    // this house has nothing left to collect.
    slotStock(full, r::coins, game::map::ResourceSlot_TaxDeposit)->setAmount(25.0f);
    game::eco::Stock* deposit = slotStock(house, r::coins, game::map::ResourceSlot_TaxDeposit);
    VisitorSlot* slot = house->findVisitorSlot("tax_collector");
    VisitorSlot* passedBy = nearer->findVisitorSlot("tax_collector");

    Unit* first = hire(collector, office, 18, 22);
    game->update(0.1f);
    ASSERT_NE(nullptr, dynamic_cast<kelmora::VisitCollectorTask*>(first->getActiveTask()));
    // The slot is reserved as soon as the task has chosen it, long before the collector arrives;
    // this is what keeps the second one off.
    EXPECT_EQ(1, slot->getReservationCount());
    EXPECT_EQ(slot, first->getVisitorSlot());

    Unit* second = hire(collector, office, 18, 21);
    game->update(0.1f);
    // One house is reserved, one is full and the look-alike does not count, so the second
    // collector finds no work and rests for ten seconds.
    EXPECT_EQ(game::map::Unit_Resting, second->getState());
    EXPECT_FLOAT_EQ(10.0f, second->getTimer());
    EXPECT_EQ(nullptr, second->getVisitorSlot());
    EXPECT_EQ(1, slot->getReservationCount());
    EXPECT_EQ(0, passedBy->getReservationCount());
    EXPECT_FLOAT_EQ(0.0f, slotStock(nearer, r::coins, game::map::ResourceSlot_TaxDeposit)->getAmount());

    ASSERT_TRUE(runUntil([&] { return deposit->getAmount() > 0.0f; }, 30.0f));
    // The deposit goes from 0 to 25 in one step: the wait ends at the first amount above zero and
    // already sees all of it.
    EXPECT_FLOAT_EQ(25.0f, deposit->getAmount());
    EXPECT_EQ(game::map::Unit_Working, first->getState());
    EXPECT_EQ(game::map::northwest, first->getDirection());
}

}  // namespace

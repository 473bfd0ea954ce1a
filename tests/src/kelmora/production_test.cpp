// The production worker: fetching inputs, producing inside the work house, the yield's
// rounding, and a worker saved at work.
#include <gtest/gtest.h>

#include "game/map/unit_tasks.h"
#include "job_town.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/production.h"
#include "kelmora/units/townie_controller.h"

namespace {

using game::map::Building;
using game::map::ResourceSlot_Input;
using game::map::ResourceSlot_Output;
using game::map::Unit;
using jobtest::JobTown;
using kelmora::ProductionTask;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// A bakery with 10 wood and 10 flour in its input slots and no worker yet; each test hires its
// own. The recipe, as the tests show, turns 1 wood and 2 flour into 3 bread in 10 seconds.
class BakeryTest : public JobTown {
protected:
    BakeryTest()
    {
        bakery = place(b::bakery, 18, 18);
        // The job comes from the building class and not from the placed bakery, so it is still
        // valid after a reload. The cast is unchecked: the first worker class must be a
        // ProductionUnit.
        miller = static_cast<kelmora::ProductionUnit*>(b::bakery.getWorkerUnitClasses().front());
        slotStock(bakery, r::wood, ResourceSlot_Input)->setAmount(10);
        slotStock(bakery, r::flour, ResourceSlot_Input)->setAmount(10);
    }
    // Looks the slot up through the bakery member at every call, so it follows when a test points
    // that member at a reloaded building.
    game::eco::Stock* bread() { return slotStock(bakery, r::bread, ResourceSlot_Output); }

    Building* bakery = nullptr;
    kelmora::ProductionUnit* miller = nullptr;
};

TEST_F(BakeryTest, TheMillerBakesBreadInsideAndDeliversIt)
{
    Unit* unit = hire(miller, bakery, 24, 19);
    ASSERT_TRUE(runUntil([&] { return unit->getState() == game::map::Unit_WorkingInBuilding; }, 30.0f));
    EXPECT_EQ(bakery, map->getTile(unit->getTileX(), unit->getTileY())->building);
    EXPECT_EQ("bread", unit->getCargo().resource->getName());
    EXPECT_FLOAT_EQ(3.0f, unit->getCargo().amount);
    // The inputs are taken when the work begins, 10 - 1 wood and 10 - 2 flour. The bread is
    // already the worker's cargo and is announced to the output slot as incoming, but does not
    // count as stock until delivery.
    EXPECT_FLOAT_EQ(9.0f, slotStock(bakery, r::wood, ResourceSlot_Input)->getAmount());
    EXPECT_FLOAT_EQ(8.0f, slotStock(bakery, r::flour, ResourceSlot_Input)->getAmount());
    EXPECT_FLOAT_EQ(3.0f, bread()->getIncomingAmount());
    EXPECT_FALSE(unit->getActiveTask()->isCancelable());
    // The work takes 10 seconds; the eleventh leaves room for the rounding of the 0.1 steps and
    // the delivery.
    ASSERT_TRUE(runUntil([&] { return bread()->getAmount() > 0.0f; }, 11.0f));
    EXPECT_FLOAT_EQ(3.0f, bread()->getAmount());
}

TEST_F(BakeryTest, TheJobOffersProductionAFetchOrNothing)
{
    Unit* unit = hire(miller, bakery, 24, 19);
    // requestNewTask gives the caller a new task to own. It is only inspected here and never
    // handed to the unit.
    std::unique_ptr<game::map::UnitTask> task(miller->requestNewTask(unit));
    ProductionTask* production = dynamic_cast<ProductionTask*>(task.get());
    ASSERT_NE(nullptr, production);
    EXPECT_FLOAT_EQ(10.0f, production->getWorkTime());
    EXPECT_FLOAT_EQ(1.0f, production->getWeight());

    // Flour 1 of 2: a fetch of a whole load, not of what the recipe lacks.
    slotStock(bakery, r::flour, ResourceSlot_Input)->setAmount(1);
    task.reset(miller->requestNewTask(unit));
    game::map::PickUpTask* fetch = dynamic_cast<game::map::PickUpTask*>(task.get());
    ASSERT_NE(nullptr, fetch);
    EXPECT_EQ("pick_up", fetch->getTypeId());
    EXPECT_EQ(&r::flour, fetch->getWanted().resource);
    EXPECT_FLOAT_EQ(10.0f, fetch->getWanted().amount);
    EXPECT_EQ(bakery->getResourceSlot(&r::flour, ResourceSlot_Input), fetch->getDestination());
    // The flour may be fetched from output slots only, so one workshop's input store is not
    // emptied to fill another's.
    EXPECT_EQ(ResourceSlot_Output, fetch->getSourceTypes());

    // A full output: no work, the controller turns to the needs.
    bread()->setAmount(20);
    EXPECT_EQ(nullptr, miller->requestNewTask(unit));
}

// A baker job whose apprentice takes three times as long.
class ApprenticeBaker : public kelmora::ProductionUnit {
public:
    explicit ApprenticeBaker(kelmora::ProductionUnit const& master)
        : ProductionUnit(master.getSkin(), master.getInputs(), master.getOutput())
    {
        // The base constructor takes no work time, and the job would otherwise keep the default of
        // 1 second.
        setWorkTime(master.getWorkTime());
    }
    // Declaring this overload hides the base's getWorkTime() without argument for calls through
    // the derived type.
    float getWorkTime(Unit* unit) const override
    {
        return unit == apprentice ? 3.0f * ProductionUnit::getWorkTime(unit) : ProductionUnit::getWorkTime(unit);
    }
    // Null until the test has hired the unit, so up to then every worker gets the normal time.
    Unit* apprentice = nullptr;
};

// The job is asked for each worker's time: the production task takes it, and each worker
// works inside for its own time.
TEST_F(BakeryTest, TheWorkTimeIsAskedForEachWorker)
{
    Unit* master = hire(miller, bakery, 24, 19);
    EXPECT_FLOAT_EQ(10.0f, miller->getWorkTime(master));
    EXPECT_FLOAT_EQ(miller->getWorkTime(), miller->getWorkTime(master));

    ApprenticeBaker job(*miller);
    kelmora::ProductionUnit* asJob = &job;
    Unit* apprentice = hire(&job, bakery, 25, 19);
    job.apprentice = apprentice;
    EXPECT_FLOAT_EQ(10.0f, asJob->getWorkTime(master));
    EXPECT_FLOAT_EQ(30.0f, asJob->getWorkTime(apprentice));
    // Both units are put to the same job, although the master was hired for the other one: the
    // time follows the unit that is passed in, not the unit's own job.
    for (Unit* unit : {master, apprentice}) {
        std::unique_ptr<game::map::UnitTask> task(job.requestNewTask(unit));
        ProductionTask* production = dynamic_cast<ProductionTask*>(task.get());
        ASSERT_NE(nullptr, production);
        EXPECT_FLOAT_EQ(unit == apprentice ? 30.0f : 10.0f, production->getWorkTime());
    }

    // Both bake; each works inside for its own time from the moment it goes in.
    float masterWorks = 0.0f;
    float apprenticeWorks = 0.0f;
    ASSERT_TRUE(runUntil(
        [&] {
            for (auto seen : {std::make_pair(master, &masterWorks), std::make_pair(apprentice, &apprenticeWorks)}) {
                // Zero stands for not seen yet, so each timer is noted once, when the worker is
                // first found inside. The condition is asked between steps of 0.1, so up to one
                // step may already have run off, 9.9 instead of 10; hence the tolerance of 0.11.
                if (*seen.second == 0.0f && seen.first->getState() == game::map::Unit_WorkingInBuilding) {
                    *seen.second = seen.first->getTimer();
                }
            }
            return masterWorks > 0.0f && apprenticeWorks > 0.0f;
        },
        30.0f));
    EXPECT_NEAR(10.0f, masterWorks, 0.11f);
    EXPECT_NEAR(30.0f, apprenticeWorks, 0.11f);
    // The apprentice's job goes with this test.
    endGame();
}

TEST_F(BakeryTest, ATownieWhoseBakeryIsFullTurnsToItsNeeds)
{
    Unit* unit = hire(miller, bakery, 24, 19);
    // This controller asks the job first and turns to the needs when the job has nothing. With the
    // output full it must still come up with a task, neither production nor a fetch.
    kelmora::TownieController* will = new kelmora::TownieController();
    unit->setController(will);
    std::unique_ptr<game::map::UnitTask> task(will->requestNewTask(unit));
    EXPECT_NE(nullptr, dynamic_cast<ProductionTask*>(task.get()));
    bread()->setAmount(20);
    task.reset(will->requestNewTask(unit));
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(nullptr, dynamic_cast<ProductionTask*>(task.get()));
    EXPECT_EQ(nullptr, dynamic_cast<game::map::PickUpTask*>(task.get()));
}

// Durability is not a plain factor: 3 at 0.3 yields 2, although the product is 0.9. The yield
// never drops below 1 in these cases, even at durability 0, and keepsOutput switches the loss off
// altogether. The modifier scales the amount: 2 x 1.25 = 2.5 becomes 3, and 2 x 0.2 = 0.4 becomes
// 1.
TEST(ProductionAmountTest, ConditionModifierAndRounding)
{
    struct Case {
        float amount, durability;
        bool keepsOutput;
        float modifier;
        int expected;
    } const cases[] = {
        {3, 1.0f, false, 1.0f, 3}, {3, 0.3f, false, 1.0f, 2},  {1, 0.3f, false, 1.0f, 1},  {3, 0.0f, false, 1.0f, 1},
        {3, 0.0f, true, 1.0f, 3},  {3, 0.61f, false, 1.0f, 3}, {2, 1.0f, false, 1.25f, 3}, {2, 1.0f, false, 0.2f, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " at " << c.durability << " x " << c.modifier);
        EXPECT_EQ(c.expected, ProductionTask::producedAmount(c.amount, c.durability, c.keepsOutput, c.modifier));
    }
}

TEST_F(BakeryTest, AWornBakeryYieldsLess)
{
    // Set before the worker goes in, because the yield is fixed as cargo when the work begins. 3
    // bread at 0.3 make 2, as in the table above.
    bakery->setDurability(0.3f);
    Unit* unit = hire(miller, bakery, 24, 19);
    ASSERT_TRUE(runUntil([&] { return unit->getState() == game::map::Unit_WorkingInBuilding; }, 30.0f));
    EXPECT_FLOAT_EQ(2.0f, unit->getCargo().amount);
}

TEST_F(BakeryTest, InputsTakenBeforeArrivalProduceNothing)
{
    Unit* unit = hire(miller, bakery, 24, 19);
    ASSERT_TRUE(runUntil([&] { return unit->getState() == game::map::Unit_Walking; }, 5.0f));
    // The worker is on its way with a production task given while the flour sufficed; now 1 is
    // left of the 2 needed.
    slotStock(bakery, r::flour, ResourceSlot_Input)->setAmount(1);
    ASSERT_TRUE(runUntil(
        [&] { return unit->getActiveTask() == nullptr || dynamic_cast<game::map::PickUpTask*>(unit->getActiveTask()); },
        30.0f));
    EXPECT_FLOAT_EQ(0.0f, bread()->getAmount() + bread()->getIncomingAmount());
    // The wood is untouched although there was enough of it: all inputs must be there before any
    // is taken.
    EXPECT_FLOAT_EQ(10.0f, slotStock(bakery, r::wood, ResourceSlot_Input)->getAmount());
}

TEST_F(BakeryTest, AWorkerSavedAtWorkDeliversAfterLoading)
{
    Unit* unit = hire(miller, bakery, 24, 19);
    ASSERT_TRUE(runUntil([&] { return unit->getState() == game::map::Unit_WorkingInBuilding; }, 30.0f));
    // Two of the ten seconds pass before saving, so about 8 are left. The limit of 9 seconds after
    // loading would be too short if the work started over.
    run(2.0f);
    ASSERT_TRUE(reload());
    // Reloading replaces the whole game, so the old bakery and unit pointers are dead and both
    // must be looked up again.
    bakery = buildingsOf(&b::bakery).front();
    unit = workerOf(miller);
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(game::map::Unit_WorkingInBuilding, unit->getState());
    EXPECT_FLOAT_EQ(3.0f, unit->getCargo().amount);
    ASSERT_NE(nullptr, unit->getTransaction());
    EXPECT_TRUE(unit->getTransaction()->production);
    EXPECT_FLOAT_EQ(3.0f, bread()->getIncomingAmount());
    ASSERT_TRUE(runUntil([&] { return bread()->getAmount() > 0.0f; }, 9.0f));
    EXPECT_FLOAT_EQ(3.0f, bread()->getAmount());
}

TEST_F(BakeryTest, DemolishingTheWorkHouseStopsTheWorkAndDropsTheCargo)
{
    Unit* unit = hire(miller, bakery, 24, 19);
    ASSERT_TRUE(runUntil([&] { return unit->getState() == game::map::Unit_WorkingInBuilding; }, 30.0f));
    bakery->demolish();
    endFrame();
    // The unit outlives its work house. Task, cargo and transaction must all be gone, or it would
    // go on delivering to a building that no longer stands.
    EXPECT_EQ(nullptr, unit->getActiveTask());
    EXPECT_EQ(nullptr, unit->getCargo().resource);
    EXPECT_EQ(nullptr, unit->getTransaction());
    EXPECT_NE(game::map::Unit_WorkingInBuilding, unit->getState());
}

}  // namespace

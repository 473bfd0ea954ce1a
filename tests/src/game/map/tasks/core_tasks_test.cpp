// Taking up a job, fetching goods and visiting buildings.
#include "../units/unit_test_support.h"
#include "game/eco/economy.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/eco/transaction.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/unit_tasks.h"
#include "game/map/visitorslot.h"

namespace unittest {
namespace {

using game::eco::Resource;
using game::eco::ResourceAmount;

// Runs unit tasks in a test world and checks how jobs are taken up, goods fetched and buildings
// visited. A test places buildings, adds a unit, gives it a task and moves time on with frames(),
// while listeners note the callbacks. Effects that must hold at once are checked before the next
// frame, those the task has to work for after it. PickUpTest builds on CoreTaskTest and adds a
// farm and a field. Tests that go through a table of cases share one world, so each round deletes
// its objects before the next one places new ones.
class AssignLog : public game::BuildingAssignListener {
public:
    void onUnitWillBeAssigned(Unit*, Building* b, UnitClass*) override { words.push_back("will-assign"); }
    void onUnitWillBeDeassigned(Unit*, Building* b) override { words.push_back("will-deassign"); }
    void onUnitAssigned(Unit*, Building* b, UnitClass*) override { words.push_back("assigned"); }
    void onUnitDeassigned(Unit*, Building* b) override
    {
        words.push_back("deassigned");
        // Kept so that a test can tell which work place was given up; the pointer is only
        // compared.
        deassignedFrom = b;
    }
    std::vector<std::string> words;
    Building* deassignedFrom = nullptr;
};

// Remembers how the last task of its unit ended.
class FinishLog : public UnitListener {
public:
    void onUnitTaskFinished(Unit*, UnitTask* task) override
    {
        // The callback comes for tasks of every kind, so the cast picks out the pick-ups. The
        // state is stored instead of the task pointer, so the log does not depend on how long the
        // task lives.
        if (PickUpTask* p = dynamic_cast<PickUpTask*>(task)) {
            pickUpStates.push_back(p->getState());
        }
    }
    std::vector<int> pickUpStates;
};

class CoreTaskTest : public UnitWorld {
protected:
    CoreTaskTest()
    {
        game->addListener(static_cast<game::BuildingAssignListener*>(&assignLog));
        worksite = &makeClass("test_mill", 2, 2, 0, false, true);
        worksite->add(job);
    }
    // assignLog is a member here and dies before the base class does, so it is taken off the game
    // first. The game is then ended while the members of this class still exist.
    ~CoreTaskTest() override
    {
        game->removeListener(static_cast<game::BuildingAssignListener*>(&assignLog));
        game.reset();
    }

    AssignLog assignLog;
    maptest::TestBuildingClass* worksite = nullptr;
    // A raw pointer that the tests compare with the unit's current and future class. The name
    // "miller" matters: a unit that already wears this skin need not walk to take the job.
    ScriptJob* job = new ScriptJob("miller");
};

// The skin equals the job's name, so the task ends within one frame and the unit stays at (14,
// 20), far from the mill at (28, 20).
TEST_F(CoreTaskTest, AssignToWithTheJobsSkinTakesEffectWhereTheUnitStands)
{
    maptest::TestBuilding* mill = place(*worksite, 28, 20);
    Unit* unit = addUnit(14, 20);
    unit->setSkin("miller");
    settle(unit);
    unit->assignTo(job, mill);
    // assignTo itself sets the future class and enters the unit in the mill's worker list. The
    // current class and the "assigned" callback come only with the next frame.
    EXPECT_EQ(job, unit->getFutureUnitClass());
    EXPECT_EQ((std::vector<Unit*>{unit}), mill->getWorkers());
    EXPECT_EQ((std::vector<std::string>{"will-assign"}), assignLog.words);

    frames(1, 0.1f);
    EXPECT_EQ(job, unit->getUnitClass());
    EXPECT_EQ(mill, unit->getWorkHouse());
    EXPECT_EQ(Coordinate(14, 20), unit->getCoordinate());
    EXPECT_NE(Unit_Walking, unit->getState());
    EXPECT_EQ((std::vector<std::string>{"will-assign", "assigned"}), assignLog.words);
    EXPECT_EQ(nullptr, unit->getActiveTask());
}

// With a skin other than the job's, the unit has to reach the mill first.
TEST_F(CoreTaskTest, AssignToWalksToTheNewWorkPlaceAndSettlesIn)
{
    maptest::TestBuilding* mill = place(*worksite, 20, 20);
    Unit* unit = addUnit(14, 20);
    unit->setSkin("townie");
    settle(unit);
    unit->assignTo(job, mill);
    frames(1, 0.1f);
    EXPECT_EQ(Unit_Walking, unit->getState());
    // On the way the unit has no class yet; the job counts only from the arrival.
    EXPECT_EQ(nullptr, unit->getUnitClass());
    // 60 frames of 0.1 s give 6 s for the way from x = 14 to the mill at x = 20.
    frames(60, 0.1f);
    EXPECT_EQ(job, unit->getUnitClass());
    EXPECT_EQ(mill, unit->getWorkHouse());
    // The mill covers several tiles, so the test asks which building stands on the unit's tile and
    // does not expect one exact coordinate.
    EXPECT_EQ(mill, map->getTile(unit->getTileX(), unit->getTileY())->building);
}

TEST_F(CoreTaskTest, AssignToGivesUpAfterTheFourthFailedSearch)
{
    // The unit's tile becomes an island, so no search can find a way to the mill at (24, 20).
    islands({{12, 20}});
    maptest::TestBuilding* mill = place(*worksite, 24, 20);
    Unit* unit = addUnit(12, 20);
    unit->setSkin("townie");
    settle(unit);
    unit->assignTo(job, mill);
    // Three failures: 5 s of no-path each, then the task tries again.
    frames(15, 1.0f);
    EXPECT_EQ(Unit_NoPath, unit->getState());
    EXPECT_EQ(job, unit->getFutureUnitClass());
    ASSERT_TRUE(unit->getActiveTask());
    // static_cast checks nothing at run time. It holds because assignTo queued this one task and
    // the line above has made sure that it is still active.
    EXPECT_EQ(3, static_cast<AssignToTask*>(unit->getActiveTask())->getFailures());
    // Second 16 brings the fourth failed search. The task gives up and undoes what assignTo had
    // set: the future class is cleared, the mill loses its worker and the deassign callback names
    // the mill.
    frames(1, 1.0f);
    EXPECT_EQ(nullptr, unit->getActiveTask());
    EXPECT_EQ(nullptr, unit->getFutureUnitClass());
    EXPECT_EQ(nullptr, unit->getUnitClass());
    EXPECT_TRUE(mill->getWorkers().empty());
    EXPECT_EQ(mill, assignLog.deassignedFrom);
}

TEST_F(CoreTaskTest, AssignToIsNotCancelledButGoesWithItsBuilding)
{
    maptest::TestBuilding* mill = place(*worksite, 28, 20);
    Unit* unit = addUnit(14, 20);
    unit->assignTo(job, mill);
    // cancelTasks leaves this task in the list, since the unit is already entered as a worker of
    // the mill.
    unit->cancelTasks();
    ASSERT_EQ(1u, unit->getTasks().size());
    // Queueing the mill for deletion is enough to drop the task and the future class; both are
    // checked before a frame runs.
    map->enqueueForDeletion(mill);
    EXPECT_TRUE(unit->getTasks().empty());
    EXPECT_EQ(nullptr, unit->getFutureUnitClass());
    frames(1, 0.0f);
}

// A farm with a wheat store and a field next to it.
class PickUpTest : public CoreTaskTest {
protected:
    PickUpTest()
    {
        farmClass = &makeClass("test_farm", 2, 2, 0, false, true);
        farmClass->add(new ScriptJob("farmer"));
        // The farm's slot is the destination and the field's self-growing slot the source. Both
        // name the same Resource object, by its address.
        farmClass->addResourceSlot(ResourceSlotClass(50.0f, &wheat, ResourceSlot_Input));
        fieldClass = &makeClass("test_field", 2, 2, 0, false, true);
        fieldClass->addResourceSlot(ResourceSlotClass(20.0f, &wheat, ResourceSlot_SelfGrowing));
    }

    // The farmer stands in his farm at (18, 20); the field lies at (24, 20).
    Unit* farmer()
    {
        farm = place(*farmClass, 18, 20);
        field = place(*fieldClass, 24, 20);
        field->getResourceSlots()[0]->getStock()->setAmount(20.0f);
        Unit* unit = addUnit(18, 20);
        unit->setWorkHouse(farm);
        settle(unit);
        return unit;
    }

    Resource wheat{'h', "wheat", 1, 1.0f, 1.0f, 1.0f};
    maptest::TestBuildingClass* farmClass = nullptr;
    maptest::TestBuildingClass* fieldClass = nullptr;
    maptest::TestBuilding* farm = nullptr;
    maptest::TestBuilding* field = nullptr;
};

// The booked amount is wanted x min(1, durability / 0.6) x modifier / 100, rounded to whole units
// and at least 1. For the first case this is 10 x 0.5 x 1.2 = 6, for the last 5 x 0.75 = 3.75,
// which becomes 4, and for the second 1 x 0.5 x 0.5 = 0.25, which is raised to 1.
TEST_F(PickUpTest, SelfGrowingPickUpScalesWithTheWorkHousesDurabilityAndTheModifier)
{
    struct Case {
        const char* name;
        float wanted;
        float durability;
        int modifierPercent;
        // Sets Building_KeepsOutput on the farm's class; such a work house books the full amount
        // even at durability 0.3.
        bool keepsOutput;
        float booked;
    };
    const Case cases[] = {
        {"half at durability 0.3", 10.0f, 0.3f, 120, false, 6.0f}, {"at least one", 1.0f, 0.3f, 50, false, 1.0f},
        {"full from 0.6 up", 10.0f, 0.9f, 100, false, 10.0f},      {"exempt work house", 10.0f, 0.3f, 100, true, 10.0f},
        {"rounded to whole units", 5.0f, 0.45f, 100, false, 4.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags and modifier belong to the class and the game, not to the placed farm, so they
        // outlive a round and are set again in each.
        farmClass->setFlags(c.keepsOutput ? Building_KeepsOutput : 0);
        game->setModifier("mod_production_test_farm", c.modifierPercent);
        Unit* unit = farmer();
        farm->setDurability(c.durability);
        unit->addTask(new PickUpTask(unit, ResourceAmount(&wheat, c.wanted), farm->getResourceSlots()[0],
                                     ResourceSlot_SelfGrowing, 1.0f));
        // A frame of no length lets the task start, book its goods and set off, while the unit has
        // not moved on yet.
        frames(1, 0.0f);
        game::eco::Transaction* t = unit->getTransaction();
        ASSERT_TRUE(t);
        EXPECT_EQ(field->getResourceSlots()[0], t->from);
        EXPECT_FLOAT_EQ(c.booked, t->amount.amount);
        EXPECT_TRUE(t->production);
        EXPECT_EQ(Unit_Walking, unit->getState());
        EXPECT_FALSE(unit->getPickupRoute().isEmpty());

        // The loop goes over a copy of the list, so changes to the map's own list cannot disturb
        // it. The empty frame after it carries out the deletions and frees the tiles for the next
        // round.
        std::vector<MapObject*> objects = map->getObjects();
        for (MapObject* o : objects) {
            map->enqueueForDeletion(o);
        }
        frames(1, 0.0f);
    }
}

// The whole round trip within 20 s: the 4 units leave the field (20 - 4 = 16), arrive at the farm
// and are no longer in the cargo. The log must hold exactly one finished pick-up.
TEST_F(PickUpTest, FetchesFromTheFieldAndDeliversToTheFarm)
{
    Unit* unit = farmer();
    FinishLog finished;
    unit->addListener(&finished);
    unit->addTask(new PickUpTask(unit, ResourceAmount(&wheat, 4.0f), farm->getResourceSlots()[0],
                                 ResourceSlot_SelfGrowing, 1.0f));
    frames(200, 0.1f);
    EXPECT_EQ(nullptr, unit->getActiveTask());
    EXPECT_EQ((std::vector<int>{PickUpTask::PickupTaskState_Delivered}), finished.pickUpStates);
    EXPECT_FLOAT_EQ(4.0f, farm->getResourceSlots()[0]->getStock()->getAmount());
    EXPECT_FLOAT_EQ(16.0f, field->getResourceSlots()[0]->getStock()->getAmount());
    EXPECT_EQ(nullptr, unit->getCargo().resource);
    // The log is a local variable while the unit lives until the fixture ends, so it has to be
    // unregistered here.
    unit->removeListener(&finished);
}

TEST_F(PickUpTest, TheSourcesPickUpSlotMayFixHowLongPickingUpTakes)
{
    struct Case {
        const char* name;
        // 0 leaves the working time to the task, which asks for 1 s; any other value here replaces
        // it.
        float slotSeconds;
        float worked;
    };
    const Case cases[] = {
        {"the task's time", 0.0f, 1.0f},
        {"the slot's time", 5.4f, 5.4f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is part of the class name, so each round has a well class of its own.
        maptest::TestBuildingClass& wellClass = makeClass(std::string("test_well_") + c.name, 2, 2, 0, false, true);
        VisitorSlotClass* at = new VisitorSlotClass("well");
        at->setPickUpWorkTime(c.slotSeconds);
        ResourceSlotClass water(20.0f, &wheat, ResourceSlot_SelfGrowing);
        // The same visitor slot class goes to the resource slot and to the well, which ties
        // picking up to a place that the well really has.
        water.setPickUpVisitorSlot(at);
        wellClass.addResourceSlot(water);
        wellClass.addVisitorSlot(at);
        // farmer() is not used because it would put the wheat field on the well's tiles.
        farm = place(*farmClass, 18, 20);
        Building* well = place(wellClass, 24, 20);
        well->getResourceSlots()[0]->getStock()->setAmount(20.0f);
        Unit* unit = addUnit(18, 20);
        unit->setWorkHouse(farm);
        settle(unit);
        unit->addTask(new PickUpTask(unit, ResourceAmount(&wheat, 2.0f), farm->getResourceSlots()[0],
                                     ResourceSlot_SelfGrowing, 1.0f));
        float worked = 0.0f;
        // Stops at the first frame in which the unit works, at the latest after 400 x 0.05 = 20 s.
        // A result of 0 means it never worked.
        for (int i = 0; i < 400 && worked == 0.0f; ++i) {
            frames(1, 0.05f);
            if (unit->getState() == Unit_Working) {
                worked = unit->getTimer();
            }
        }
        // The timer is read after the frame that started the work, so it may already be one step
        // of 0.05 s further; the tolerance is just above that.
        EXPECT_NEAR(c.worked, worked, 0.051f);
        EXPECT_EQ(well->findVisitorSlot("well"), unit->getVisitorSlot());

        std::vector<MapObject*> objects = map->getObjects();
        for (MapObject* o : objects) {
            map->enqueueForDeletion(o);
        }
        frames(1, 0.0f);
    }
}

// A pick-up with given source and destination slots and no working time. It adds to a counter
// owned by the test, which must outlive the task.
class FailureCountingPickUp : public PickUpTask {
public:
    FailureCountingPickUp(Unit* unit_, ResourceAmount const& wanted, ResourceSlot* from, ResourceSlot* to, int* failed_)
        : PickUpTask(unit_, wanted, from, to, 0.0f), failed(failed_)
    {
    }
    void onFailed() override { ++*failed; }
    int* failed;
};

TEST_F(PickUpTest, FourthFailedPathEndsThePickUpWithoutTheFailureCallback)
{
    Unit* unit = farmer();
    FinishLog finished;
    unit->addListener(&finished);
    int failed = 0;
    ResourceSlot* source = field->getResourceSlots()[0];
    unit->addTask(
        new FailureCountingPickUp(unit, ResourceAmount(&wheat, 3.0f), source, farm->getResourceSlots()[0], &failed));
    frames(1, 0.0f);
    ASSERT_TRUE(unit->getTransaction());
    // The booking already lowers what others may take: 20 - 3 = 17.
    EXPECT_FLOAT_EQ(17.0f, source->getStock()->getAvailableAmount());

    // Cut off on the way: the unit stands on an island.
    islands({{12, 20}});
    // Moving the unit and setting it idle breaks off the walk, so the task has to search for a way
    // again, now from the island.
    unit->setPosition(12, 20);
    unit->setState(Unit_Idle);
    frames(15, 1.0f);
    ASSERT_TRUE(unit->getActiveTask());
    EXPECT_EQ(3, static_cast<PickUpTask*>(unit->getActiveTask())->getFailures());
    // The fourth failure ends the task with state Failed but does not call onFailed. The
    // transaction goes too, and its 3 units are available again.
    frames(1, 1.0f);
    EXPECT_EQ(nullptr, unit->getActiveTask());
    EXPECT_EQ((std::vector<int>{PickUpTask::PickupTaskState_Failed}), finished.pickUpStates);
    EXPECT_EQ(0, failed);
    EXPECT_EQ(nullptr, unit->getTransaction());
    EXPECT_FLOAT_EQ(20.0f, source->getStock()->getAvailableAmount());
    unit->removeListener(&finished);
}

TEST_F(PickUpTest, DemolishedDestinationEndsThePickUpAndEmptiesTheCargo)
{
    Unit* unit = farmer();
    unit->addTask(new PickUpTask(unit, ResourceAmount(&wheat, 4.0f), farm->getResourceSlots()[0],
                                 ResourceSlot_SelfGrowing, 1.0f));
    // To the field, picked up, and on the way back.
    for (int i = 0; i < 100 && !(unit->getTransaction() && unit->getTransaction()->to); ++i) {
        frames(1, 0.1f);
    }
    ASSERT_TRUE(unit->getTransaction());
    EXPECT_EQ(&wheat, unit->getCargo().resource);
    // Task, transaction and cargo must be gone as soon as the farm is queued for deletion, before
    // any frame runs.
    map->enqueueForDeletion(farm);
    EXPECT_EQ(nullptr, unit->getActiveTask());
    EXPECT_EQ(nullptr, unit->getTransaction());
    EXPECT_EQ(nullptr, unit->getCargo().resource);
    frames(1, 0.0f);
}

// Keeps only the amounts, in the order heard, and not the need they belong to.
class SatisfactionLog : public UnitListener {
public:
    void onUnitSatisfactionChanged(Unit*, game::eco::Satisfaction*, float amount) override
    {
        amounts.push_back(amount);
    }
    std::vector<float> amounts;
};

// With two needs, the visit gives 0.8 and the drink 1 / 2 x 1.0 = 0.5, in this order. When both
// name the same need, a single sample with half of each is recorded: 0.4 + 0.25 = 0.65.
TEST_F(CoreTaskTest, VisitAndConsumeRecordsAShareOfTheConsumeValue)
{
    Resource beer('b', "beer", 2, 1.0f, 1.0f, 1.0f);
    maptest::TestBuildingClass& tavernClass = makeClass("test_tavern", 2, 2, 0, false, true);
    tavernClass.addResourceSlot(ResourceSlotClass(20.0f, &beer, ResourceSlot_Input | ResourceSlot_Consumable));
    game->getEconomy().addNeed("fun", 10, 0.5f);
    game->getEconomy().addNeed("drink", 10, 0.5f);

    struct Case {
        const char* name;
        const char* visitNeed;
        const char* consumeNeed;
        std::vector<float> samples;
    };
    // 1 of the 2 wanted units is there: the consume sample is half the value.
    const Case cases[] = {
        {"two needs", "fun", "drink", {0.8f, 0.5f}},
        {"one need", "fun", "fun", {0.5f * 0.8f + 0.5f * 0.5f * 1.0f}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        maptest::TestBuilding* tavern = place(tavernClass, 22, 20);
        tavern->getResourceSlots()[0]->getStock()->setAmount(1.0f);
        Unit* unit = addUnit(16, 20);
        settle(unit);
        SatisfactionLog heard;
        unit->addListener(&heard);
        VisitBuildingAndConsumeTask* task =
            new VisitBuildingAndConsumeTask(unit, &tavernClass, ResourceAmount(&beer, 2.0f));
        task->setVisitSatisfaction(c.visitNeed, 0.8f);
        task->setConsumeSatisfaction(c.consumeNeed, 1.0f);
        EXPECT_FLOAT_EQ(-3.0f, task->getWeight());
        unit->addTask(task);
        frames(60, 0.1f);
        EXPECT_EQ(Unit_WaitingInBuilding, unit->getState());
        // Must be an ASSERT, as the loop below reads heard.amounts by the index of the expected
        // samples.
        ASSERT_EQ(c.samples.size(), heard.amounts.size());
        for (size_t i = 0; i < c.samples.size(); ++i) {
            EXPECT_FLOAT_EQ(c.samples[i], heard.amounts[i]);
        }
        EXPECT_FLOAT_EQ(0.0f, tavern->getResourceSlots()[0]->getStock()->getAmount());
        // The log ends with this round, so it leaves the unit before that.
        unit->removeListener(&heard);
        map->enqueueForDeletion(unit);
        map->enqueueForDeletion(tavern);
        frames(1, 0.0f);
    }
}

// The church class exists but no church is placed. The task ends in its first frame, and the
// missed visit is not recorded as a sample of 0.
TEST_F(CoreTaskTest, VisitWithoutAReachableTargetEndsAtOnceWithoutASample)
{
    maptest::TestBuildingClass& churchClass = makeClass("test_church", 2, 2, 0, false, true);
    game->getEconomy().addNeed("faith", 10, 0.5f);
    Unit* unit = addUnit(16, 20);
    settle(unit);
    SatisfactionLog heard;
    unit->addListener(&heard);
    VisitBuildingTask* task = new VisitBuildingTask(unit, &churchClass);
    task->setSatisfactionFor("faith", 1.0f);
    unit->addTask(task);
    frames(1, 0.1f);
    EXPECT_EQ(nullptr, unit->getActiveTask());
    EXPECT_TRUE(heard.amounts.empty());
    unit->removeListener(&heard);
}

}  // namespace
}  // namespace unittest

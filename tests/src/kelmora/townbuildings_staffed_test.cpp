// The buildings from the sawmill to the windmill with working staff: a lumberjack feeding a
// sawmill, the farm's wool harvester at the sheepwalk and a pick-up at the well.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "game/map/unit_tasks.h"
#include "game/map/visitorslot.h"
#include "job_town.h"

namespace {

using game::map::Building;
using game::map::ResourceSlot_Input;
using game::map::ResourceSlot_Output;
using game::map::Unit;
using game::map::UnitClass;
using jobtest::JobTown;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// Runs hired staff through real game updates and judges them by what reaches the stocks. One test
// drives a whole chain, from forest to lumberjack to sawmill to the town's stock, and samples it
// once a second. Another steps finely enough to count separate visits to an endless source, and
// the last follows one pick-up task from arrival to delivery. Each test builds its own town first,
// then hires or adds units, then lets time pass.
class StaffedTown : public JobTown {
protected:
    // tubClass is destroyed before the base destructors run, so the game is ended here, while the
    // class of a tub on the map still exists.
    ~StaffedTown() override { endGame(); }

    // The first job with the skin wins. Null means no match, so check the result before hiring
    // with it.
    UnitClass* jobOf(Building* building, std::string const& skin)
    {
        for (UnitClass* job : building->getClass()->getWorkerUnitClasses()) {
            if (job->getSkin() == skin) {
                return job;
            }
        }
        return nullptr;
    }

    // A water store for a carrier to fill.
    kelmora::AbstractBuildingClass tubClass{"test_tub", 2, 2, 0};
};

TEST_F(StaffedTown, ALumberjackAndASawmillRaiseTheTownsPlanks)
{
    // The 1000 is no opening amount: the planks stock must read 0 below, so planks counted later
    // arrived during the run.
    for (game::eco::Resource const* res : {&r::wood, &r::planks, &r::coins}) {
        game->getGlobalStock().createStock(res, 1000.0f);
    }
    game::eco::Stock* townPlanks = game->getGlobalStock().getGlobalStockFor(&r::planks);
    ASSERT_NE(nullptr, townPlanks);
    ASSERT_EQ(0.0f, townPlanks->getAmount());

    // Four forests, at x 14 and 17 by y 22 and 25. They bypass place() because they get the
    // new-game initialization instead of the placed hook.
    for (int x : {14, 17}) {
        for (int y : {22, 25}) {
            // A forest of a new game's map, in one of its looks.
            Building* forest = b::forest2x2.createInstance(std::string());
            ASSERT_TRUE(map->add(x, y, forest));
            forest->initializeForNewGame();
        }
    }
    Building* lumberjack = place(b::lumberjack, 20, 23);
    Building* sawmill = place(b::sawmill, 20, 14);
    Building* warehouse = place(b::warehouse, 14, 16);
    ASSERT_NE(nullptr, lumberjack);
    ASSERT_NE(nullptr, sawmill);
    ASSERT_NE(nullptr, warehouse);

    UnitClass* woodcutter = b::lumberjack.getWorkerUnitClasses().front();
    UnitClass* sawyer = b::sawmill.getWorkerUnitClasses().front();
    UnitClass* transporter = b::warehouse.getWorkerUnitClasses().front();
    hire(woodcutter, lumberjack, 22, 21);
    hire(sawyer, sawmill, 24, 19);
    hire(transporter, warehouse, 18, 19);

    game::eco::Stock* sawn = slotStock(sawmill, r::planks, ResourceSlot_Output);
    ASSERT_NE(nullptr, sawn);
    float mostAtTheMill = 0.0f;
    float mostInTown = 0.0f;
    // The mill's stock can be emptied between cuts, so its peak is kept rather than its last
    // value.
    for (int second = 0; second < 600; ++second) {
        run(1.0f);
        mostAtTheMill = std::max(mostAtTheMill, sawn->getAmount());
        mostInTown = std::max(mostInTown, townPlanks->getAmount());
    }
    EXPECT_GE(mostAtTheMill, 2.0f);
    // Wood 1 makes planks 2: the town's planks only grow, in pairs; 18 s a cut allows 66.
    EXPECT_GE(townPlanks->getAmount(), 20.0f);
    // 600 s / 18 s gives 33 whole cuts, and 33 x 2 planks is 66. Time lost between cuts only
    // lowers the total.
    EXPECT_LE(townPlanks->getAmount(), 66.0f);
    // Equal only if no earlier sample was higher than the final amount.
    EXPECT_EQ(mostInTown, townPlanks->getAmount());
    EXPECT_EQ(0.0f, std::fmod(townPlanks->getAmount(), 2.0f));
}

TEST_F(StaffedTown, TheWoolHarvesterFetchesAtSheepOneAgainAndAgain)
{
    Building* farm = place(b::farm, 14, 14);
    Building* sheepwalk = place(b::sheepwalk, 20, 12);
    ASSERT_NE(nullptr, farm);
    ASSERT_NE(nullptr, sheepwalk);
    UnitClass* shearer = jobOf(farm, "juicer");
    ASSERT_NE(nullptr, shearer);
    Unit* unit = hire(shearer, farm, 18, 18);

    game::eco::Stock* source = sheepwalk->getResourceSlots().front()->getStock();
    game::eco::Stock* wool = slotStock(farm, r::wool, ResourceSlot_Output);
    ASSERT_NE(nullptr, wool);
    std::set<std::string> pickedAt;
    int pickUps = 0;
    bool working = false;
    // The step must be shorter than a spell of work and than the gap between two spells, or the
    // edge test below would miss visits.
    for (float t = 0.0f; t < 300.0f; t += 0.1f) {
        game->update(0.1f);
        const bool nowWorking = unit->getState() == game::map::Unit_Working;
        // Only the change into working counts: idle, working, working, idle, working makes two
        // pick-ups.
        if (nowWorking && !working) {
            ++pickUps;
            game::map::VisitorSlot* slot = unit->getVisitorSlot();
            // The set merges repeats, so one visit elsewhere, or without a slot, adds a second
            // entry and fails the comparison below.
            pickedAt.insert(slot ? slot->getClass()->getName() + "@" + slot->getBuilding()->getObjectTypeId()
                                 : "nowhere");
        }
        working = nowWorking;
        ASSERT_TRUE(std::isinf(source->getAmount())) << "at " << t;
    }
    EXPECT_GE(pickUps, 3);
    EXPECT_EQ(std::set<std::string>{"sheep1@building_sheepwalk"}, pickedAt);
    // Three pick-ups but only two loads of 4 are demanded, as the last load may still be under way
    // when time ends.
    EXPECT_GE(wool->getAmount(), 8.0f);
    EXPECT_EQ(0.0f, std::fmod(wool->getAmount(), 4.0f));
    EXPECT_EQ(game::map::BuildingState_Active, sheepwalk->getState());
}

TEST_F(StaffedTown, APickUpAtTheWellWorksThereFivePointFourSeconds)
{
    // Must come before place(): front() on the tub's slots needs this slot to exist.
    tubClass.addResourceSlot(game::map::ResourceSlotClass(20.0f, &r::water, ResourceSlot_Input));
    Building* well = place(b::well, 22, 16);
    ASSERT_NE(nullptr, well);
    game::map::ResourceSlot* drawn = well->getResourceSlots().front();
    Building* tub = place(tubClass, 14, 22);
    ASSERT_NE(nullptr, tub);

    // A unit without a job of its own: it does the pick-up given and nothing else.
    Unit* unit = addDeer(18, 20);
    unit->setWorkHouse(tub);
    game::map::PickUpTask* task =
        new game::map::PickUpTask(unit, game::eco::ResourceAmount(&r::water, 4.0f), tub->getResourceSlots().front(),
                                  game::map::ResourceSlot_SelfGrowing, 1.0f);
    unit->addTask(task);
    ASSERT_TRUE(runUntil([&] { return unit->getState() == game::map::Unit_Working; }, 60.0f));
    // The task pointer is read only here, while the pick-up is still running.
    EXPECT_EQ(drawn, task->getSource());
    EXPECT_EQ(game::map::PickUpTask::PickupTaskState_PickingUp, task->getState());
    // Read before the next update, while the timer still holds its full time.
    EXPECT_FLOAT_EQ(5.4f, unit->getTimer());
    ASSERT_NE(nullptr, unit->getVisitorSlot());
    EXPECT_EQ("well", unit->getVisitorSlot()->getClass()->getName());
    EXPECT_EQ(well, unit->getVisitorSlot()->getBuilding());

    int steps = 0;
    // 5.4 s in steps of 0.1 s is 54 updates, give or take one for rounding. The limit of 100 turns
    // endless work into a failure instead of a hang.
    while (unit->getState() == game::map::Unit_Working && steps < 100) {
        game->update(0.1f);
        ++steps;
    }
    EXPECT_NEAR(54, steps, 1);
    ASSERT_TRUE(runUntil([&] { return slotStock(tub, r::water, ResourceSlot_Input)->getAmount() > 0.0f; }, 60.0f));
    EXPECT_EQ(4.0f, slotStock(tub, r::water, ResourceSlot_Input)->getAmount());
    EXPECT_TRUE(std::isinf(drawn->getStock()->getAmount()));
}

}  // namespace

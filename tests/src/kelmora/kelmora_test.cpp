// The game singleton: one registration of every factory key, whichever side runs first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "game/map/unit_tasks.h"
#include "game/map/unitcontroller.h"
#include "game/map/unittask.h"
#include "kelmora/kelmora.h"

namespace {

using game::map::UnitTask;

// Both Kelmora::instance() and registerCoreUnitTasks() must be able to supply these keys, so the
// tests below try the two in either order.
const std::string kModelTaskKeys[] = {"assign_to", "pick_up", "visit_building", "visit_building_consume"};

// Returns a copy, so a snapshot taken earlier stays as it was while the registry changes, and two
// snapshots can be compared.
UnitTask::Factories factoriesNow()
{
    return UnitTask::getFactories();
}

// The snapshot is taken once the singleton exists. A second instance() and a late registration by
// the model must then leave the registry equal to it, factories included and not just the number
// of keys.
TEST(KelmoraTest, OneObjectOneRegistration)
{
    kelmora::Kelmora& first = kelmora::Kelmora::instance();
    const UnitTask::Factories after = factoriesNow();
    for (std::string const& key : kModelTaskKeys) {
        EXPECT_NE(nullptr, UnitTask::findFactory(key)) << key;
    }
    EXPECT_EQ(&first, &kelmora::Kelmora::instance());
    game::map::registerCoreUnitTasks();
    EXPECT_EQ(after, factoriesNow());
}

TEST(KelmoraTest, TasksAreMadeByKey)
{
    kelmora::Kelmora::instance();
    struct Case {
        std::string key;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*isRightClass)(UnitTask*);
    };
    const Case cases[] = {
        {game::map::AssignToTask::factoryKey, [](UnitTask* t) { return !!dynamic_cast<game::map::AssignToTask*>(t); }},
        {game::map::PickUpTask::factoryKey, [](UnitTask* t) { return !!dynamic_cast<game::map::PickUpTask*>(t); }},
        {game::map::VisitBuildingTask::factoryKey,
         [](UnitTask* t) {
             // The second cast rules out the consuming variant, so the test notices if the two
             // visiting keys were swapped.
             return dynamic_cast<game::map::VisitBuildingTask*>(t) &&
                    !dynamic_cast<game::map::VisitBuildingAndConsumeTask*>(t);
         }},
        {game::map::VisitBuildingAndConsumeTask::factoryKey,
         [](UnitTask* t) { return !!dynamic_cast<game::map::VisitBuildingAndConsumeTask*>(t); }},
    };
    for (Case const& c : cases) {
        // create() hands over a new task that the caller must delete, hence the unique_ptr. For an
        // unknown key it gives null, as checked after the loop.
        std::unique_ptr<UnitTask> task(UnitTask::create(c.key));
        ASSERT_NE(nullptr, task) << c.key;
        EXPECT_EQ(c.key, task->getTypeId());
        EXPECT_TRUE(c.isRightClass(task.get())) << c.key;
    }
    EXPECT_EQ(nullptr, UnitTask::create("no_such_task"));
}

// Compares the complete registries, so a new controller or task key must be added to these lists
// too. It also relies on other tests of the same process removing the keys they registered, as the
// destructor of JobTown does.
TEST(KelmoraTest, RegistersExactlyTheGamesControllersAndTasks)
{
    kelmora::Kelmora::instance();
    std::vector<std::string> controllers;
    for (auto const& entry : game::map::UnitController::getFactories()) {
        controllers.push_back(entry.first);
    }
    std::vector<std::string> tasks;
    for (auto const& entry : UnitTask::getFactories()) {
        tasks.push_back(entry.first);
    }
    // Sorted so that the comparison does not depend on the order in which the registry is walked;
    // the expected lists are alphabetical.
    std::sort(controllers.begin(), controllers.end());
    std::sort(tasks.begin(), tasks.end());
    EXPECT_EQ((std::vector<std::string>{"animal", "female", "merchant", "townie"}), controllers);
    EXPECT_EQ((std::vector<std::string>{"assign_to", "cruise", "deer_rendezvous", "hunting", "idle", "pick_up",
                                        "pickup_consume", "production", "transport", "visit_building",
                                        "visit_building_consume", "visit_carpenter", "visit_collector", "visit_deco",
                                        "visit_home"}),
              tasks);
    // Near misses show that lookup is by the exact key: empty, a trailing space, another case, the
    // mere beginning "visit" of "visit_building", and "deer", which is a skin of animals but no
    // controller key.
    for (const char* key : {"", "townie ", "Townie", "visit", "building_hq", "deer"}) {
        EXPECT_EQ(nullptr, game::map::UnitController::findFactory(key)) << key;
        EXPECT_EQ(nullptr, UnitTask::findFactory(key)) << key;
        EXPECT_EQ(nullptr, game::map::UnitController::create(key)) << key;
    }
    // Task keys make no controllers and the other way round.
    EXPECT_EQ(nullptr, game::map::UnitController::findFactory("idle"));
    EXPECT_EQ(nullptr, UnitTask::findFactory("townie"));
}

// Each case needs a process in which the singleton does not exist yet.
class KelmoraFirstUseTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test program anew for the child and runs it up to the death
    // test. A merely forked child would inherit a singleton that an earlier test had already
    // built, and the first use could not be observed.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(KelmoraFirstUseTest, RegistersTheModelTasksWhenTheModelHasNot)
{
    // The statement runs in a child process, where a failed EXPECT would not count for the parent.
    // The outcome is therefore gathered in ok and handed back as the exit code, 0 for success.
    EXPECT_EXIT(
        {
            for (std::string const& key : kModelTaskKeys) {
                // Clears the keys first, so that finding them afterwards proves that the
                // singleton's constructor path registered them itself.
                UnitTask::unregisterType(key);
            }
            kelmora::Kelmora::instance();
            const UnitTask::Factories registered = factoriesNow();
            bool ok = true;
            for (std::string const& key : kModelTaskKeys) {
                ok = ok && registered.count(key) == 1;
            }
            // The model's own registration afterwards changes nothing.
            game::map::registerCoreUnitTasks();
            ok = ok && factoriesNow() == registered;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(KelmoraFirstUseTest, RandomGeneratorStartsAtTheClock)
{
    // The first use of the singleton must happen between the two clock readings. With readings of
    // 1000 and 1001 the state may be 1000 or 1001; an instance built earlier, or a state that a
    // draw had already advanced, would normally fall outside. The child process keeps both away.
    EXPECT_EXIT(
        {
            const unsigned int before = static_cast<unsigned int>(std::time(nullptr));
            const unsigned int state = kelmora::Kelmora::instance().rand.getState();
            const unsigned int after = static_cast<unsigned int>(std::time(nullptr));
            std::exit(state >= before && state <= after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The saved records of the job tasks: made by key, written and read back, and damaged
// records that fail the map load instead of stopping the program.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "game/map/object_serialization.h"
#include "game/map/unittask.h"
#include "job_town.h"
#include "kelmora/units/carpenter.h"
#include "kelmora/units/carrying.h"
#include "kelmora/units/collector.h"
#include "kelmora/units/hunting.h"
#include "kelmora/units/production.h"

namespace {

using game::DataChunk;
using game::map::Building;
using game::map::MapObject;
using game::map::Unit;
using game::map::UnitTask;
using jobtest::JobTown;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

TEST(JobTaskKeysTest, EachKeyMakesItsTask)
{
    // There is no town fixture here, so the test fetches the game's instance itself before it
    // makes tasks by key.
    kelmora::Kelmora::instance();
    struct Case {
        std::string key;
        // A plain function pointer is enough because the lambdas capture nothing; !! turns the
        // cast's pointer into a bool.
        bool (*isRightClass)(UnitTask*);
    } const cases[] = {
        {"production", [](UnitTask* t) { return !!dynamic_cast<kelmora::ProductionTask*>(t); }},
        {"transport", [](UnitTask* t) { return !!dynamic_cast<kelmora::TransporterTask*>(t); }},
        {"visit_carpenter", [](UnitTask* t) { return !!dynamic_cast<kelmora::VisitCarpenterTask*>(t); }},
        {"visit_collector", [](UnitTask* t) { return !!dynamic_cast<kelmora::VisitCollectorTask*>(t); }},
        {"hunting", [](UnitTask* t) { return !!dynamic_cast<kelmora::HunterTask*>(t); }},
        {"deer_rendezvous", [](UnitTask* t) { return !!dynamic_cast<kelmora::DeerRendezvousTask*>(t); }},
    };
    for (Case const& c : cases) {
        std::unique_ptr<UnitTask> task(UnitTask::create(c.key));
        ASSERT_NE(nullptr, task) << c.key;
        // The key a task reports must be the one that makes it, or a saved record could not be
        // turned back into the same class.
        EXPECT_EQ(c.key, task->getTypeId());
        EXPECT_TRUE(c.isRightClass(task.get())) << c.key;
    }
}

class RecordTown : public JobTown {
protected:
    RecordTown()
    {
        bakery = place(b::bakery, 18, 18);
        worker = hire(b::bakery.getWorkerUnitClasses().front(), bakery, 24, 19);
        deer = addDeer(26, 24);
        // The object indices that the hand-written records below use: 0 is a building, 1 the
        // worker and 2 the deer. Other indices, such as 99, name no object. writeMapping is the
        // same table reversed, so tasks are written with the numbers they are read back with.
        readMapping = {{0, bakery}, {1, worker}, {2, deer}};
        for (auto const& entry : readMapping) {
            writeMapping[entry.second] = entry.first;
        }
    }

    // Reads a record written by fill into a task of the unit; null when the load failed.
    std::unique_ptr<UnitTask> load(Unit* unit, std::function<void(DataChunk*)> const& fill, bool* failed)
    {
        DataChunk chunk(game::DataChunkType_Data, game::SaveGameData_Objects_Unit, 0);
        fill(&chunk);
        // Opened before the load, so that a failure reported through the scope is seen as well as
        // one returned in the flag. Either of them makes failed true.
        game::map::MapLoadScope scope;
        std::unique_ptr<UnitTask> task(UnitTask::load(&chunk, unit, readMapping, failed));
        *failed = *failed || game::map::hasMapLoadFailed();
        return task;
    }
    // Writes the task with writeMapping and reads it back with readMapping. The copy belongs to
    // the caller and has the same unit, so object pointers can be compared directly.
    std::unique_ptr<UnitTask> roundTrip(UnitTask const& task, Unit* unit, bool* failed)
    {
        return load(
            unit, [&](DataChunk* c) { task.serialize(c, writeMapping); }, failed);
    }

    // Builds a hunt record field by field: key, weight, state, deer index. The parameter types fix
    // how many bytes each write produces, so they must match what the task reads. The values are
    // captured by copy because the returned function outlives this call.
    static std::function<void(DataChunk*)> hunt(int32_t state, uint16_t deerIndex)
    {
        return [=](DataChunk* c) {
            c->writeString("hunting");
            c->write(1.0f);
            c->write(state);
            c->write(deerIndex);
        };
    }

    Building* bakery = nullptr;
    Unit* worker = nullptr;
    Unit* deer = nullptr;
    std::map<unsigned short, MapObject*> readMapping;
    std::map<MapObject const*, unsigned short> writeMapping;
};

TEST_F(RecordTown, DamagedHuntRecordsFailTheLoad)
{
    // An index that names nothing loads as a hunt without a deer, which a search allows and a hit
    // does not. An index that names an object of the wrong kind always fails, even while
    // searching. States 1 and 2 are refused even with a valid deer, so a running hunt has to be
    // saved in another state.
    struct Case {
        const char* what;
        int32_t state;
        uint16_t deer;
        bool fails;
    } const cases[] = {
        {"aiming", 1, 2, true},
        {"arrow in flight", 2, 2, true},
        {"hit without deer", 3, 0xFFFF, true},
        {"deer is a building", 0, 0, true},
        {"unknown state", 7, 2, true},
        {"hit", 3, 2, false},
        {"unknown deer index", 0, 99, false},
        {"searching", 0, 0xFFFF, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        bool failed = false;
        std::unique_ptr<UnitTask> task = load(worker, hunt(c.state, c.deer), &failed);
        EXPECT_EQ(c.fails, failed);
        // A refused record gives no task at all, never a half-filled one.
        EXPECT_EQ(c.fails, task == nullptr);
    }
}

TEST_F(RecordTown, AHuntIsSavedAsAHitWhileTheArrowFlies)
{
    // This task is never updated, so the round trip carries a hunt that is still searching and has
    // no deer.
    kelmora::HunterTask task(worker);
    bool failed = false;
    std::unique_ptr<UnitTask> back = roundTrip(task, worker, &failed);
    ASSERT_FALSE(failed);
    kelmora::HunterTask* hunt = dynamic_cast<kelmora::HunterTask*>(back.get());
    ASSERT_NE(nullptr, hunt);
    EXPECT_EQ(kelmora::HunterTask::Hunter_Search, hunt->getState());
    EXPECT_EQ(nullptr, hunt->getDeer());
    EXPECT_FLOAT_EQ(1.0f, hunt->getWeight());
}

TEST_F(RecordTown, ARendezvousNamesItsHunter)
{
    // Index 1 is the worker and is accepted. Index 0 is the bakery, an object of the wrong kind,
    // so the load fails. 99 and 0xFFFF name nothing and give a rendezvous without a hunter.
    struct Case {
        uint16_t hunter;
        bool fails;
        Unit* expected;
    } const cases[] = {{1, false, worker}, {0, true, nullptr}, {99, false, nullptr}, {0xFFFF, false, nullptr}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.hunter);
        bool failed = false;
        std::unique_ptr<UnitTask> task = load(
            deer,
            [&](DataChunk* chunk) {
                chunk->writeString("deer_rendezvous");
                chunk->write(c.hunter);
            },
            &failed);
        EXPECT_EQ(c.fails, failed);
        if (!c.fails) {
            kelmora::DeerRendezvousTask* rendezvous = dynamic_cast<kelmora::DeerRendezvousTask*>(task.get());
            ASSERT_NE(nullptr, rendezvous);
            EXPECT_EQ(c.expected, rendezvous->getHunter());
            // update() returns true when the task is over: without a hunter the rendezvous ends at
            // its first step, so the deer is not held forever, and with one it goes on.
            EXPECT_EQ(c.expected == nullptr, rendezvous->update(0.1f));
        }
    }
    kelmora::DeerRendezvousTask task(deer, worker);
    bool failed = false;
    std::unique_ptr<UnitTask> back = roundTrip(task, deer, &failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(worker, static_cast<kelmora::DeerRendezvousTask*>(back.get())->getHunter());
}

TEST_F(RecordTown, AProductionRecordKeepsTheRecipeAndRefusesAWorkerNotAtWork)
{
    kelmora::ProductionTask task(worker, {{&r::wood, 1}, {&r::flour, 2}}, {&r::bread, 3});
    task.setWorkTime(12.5f);
    bool failed = false;
    std::unique_ptr<UnitTask> back = roundTrip(task, worker, &failed);
    ASSERT_FALSE(failed);
    kelmora::ProductionTask* production = dynamic_cast<kelmora::ProductionTask*>(back.get());
    ASSERT_NE(nullptr, production);
    ASSERT_EQ(2u, production->getInputs().size());
    // Resources are saved as ids, and loading must lead back to the same global object, hence the
    // comparison by address.
    EXPECT_EQ(&r::flour, production->getInputs()[1].resource);
    EXPECT_FLOAT_EQ(2.0f, production->getInputs()[1].amount);
    EXPECT_EQ(&r::bread, production->getOutput().resource);
    EXPECT_FLOAT_EQ(3.0f, production->getOutput().amount);
    EXPECT_FLOAT_EQ(12.5f, production->getWorkTime());
    EXPECT_FALSE(production->isProduced());

    // Produced but not finished: the worker must carry the bread and work inside.
    auto midWork = [](DataChunk* c) {
        c->writeString("production");
        c->write(1.0f);
        c->write(static_cast<uint8_t>(r::bread.getId()));
        c->write(3.0f);
        c->write(static_cast<uint8_t>(0));
        c->write(10.0f);
        c->write(true);
        c->write(false);
    };
    // The record says the bread is made, but the worker carries nothing, so the load is refused.
    EXPECT_EQ(nullptr, load(worker, midWork, &failed));
    EXPECT_TRUE(failed);
    // A worn bakery's worker carries 2 of the recipe's 3: the delivery booked is what it carries.
    worker->setCargo({&r::bread, 2.0f});
    // The cargo now fits, but the worker is not yet in the state of working inside, so the load
    // still fails. Each of the two conditions is needed by itself.
    EXPECT_EQ(nullptr, load(worker, midWork, &failed));
    EXPECT_TRUE(failed);
    worker->setState(game::map::Unit_WorkingInBuilding);
    // failed is still true from the refused load, so the check below also relies on a load setting
    // the flag afresh.
    std::unique_ptr<UnitTask> loaded = load(worker, midWork, &failed);
    EXPECT_FALSE(failed);
    // Loading books the delivery again: the worker has a production transaction, and the bakery's
    // output expects the 2 it carries, not the 3 of the recipe.
    ASSERT_NE(nullptr, worker->getTransaction());
    EXPECT_TRUE(worker->getTransaction()->production);
    EXPECT_FLOAT_EQ(2.0f, slotStock(bakery, r::bread, game::map::ResourceSlot_Output)->getIncomingAmount());
    // Takes back the booking and the cargo, so that the next load starts with a worker that has
    // neither.
    worker->cancelTransaction(worker->getTransaction());
    worker->setCargo(game::eco::ResourceAmount::empty);

    // An unknown resource id fails the load.
    EXPECT_EQ(nullptr, load(
                           worker,
                           [](DataChunk* c) {
                               c->writeString("production");
                               c->write(1.0f);
                               // One byte, like the bread's id above. No resource has the id 250,
                               // so the task would have no output to point to.
                               c->write(static_cast<uint8_t>(250));
                               c->write(3.0f);
                           },
                           &failed));
    EXPECT_TRUE(failed);
}

TEST_F(RecordTown, ACarpenterRecordWithABadSlotIndexFailsTheLoad)
{
    // The building number is not an index into readMapping: there 1 is the worker, while here 1
    // leads to the bakery and 0 means no building. The slot index is signed, so it can be wrong at
    // both ends, as 5 and -1 show.
    struct Case {
        uint16_t building;
        int16_t slot;
        bool fails;
    } const cases[] = {{0, 0, false}, {1, 0, false}, {1, 5, true}, {1, -1, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.building << "/" << c.slot);
        bool failed = false;
        std::unique_ptr<UnitTask> task = load(
            worker,
            [&](DataChunk* chunk) {
                chunk->writeString("visit_carpenter");
                chunk->write(1.0f);
                chunk->write(c.building);
                chunk->write(c.slot);
            },
            &failed);
        EXPECT_EQ(c.fails, failed);
        if (!c.fails) {
            kelmora::VisitCarpenterTask* visit = dynamic_cast<kelmora::VisitCarpenterTask*>(task.get());
            ASSERT_NE(nullptr, visit);
            // Building 0 loads as a visit without a slot, and its slot index is not used; building
            // 1 with slot 0 must give the bakery's own first slot.
            EXPECT_EQ(c.building ? bakery->getVisitorSlots()[0] : nullptr, visit->getSlotToVisit());
        }
    }
}

}  // namespace

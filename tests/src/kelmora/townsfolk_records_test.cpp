// The townsfolk's controllers and errand tasks: made by key, and their savegame records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/map/unit.h"
#include "game/map/unit_serialization.h"
#include "game/map/unitcontroller.h"
#include "game/map/unittask.h"
#include "game/savegames/datachunk.h"
#include "kelmora/catalogue.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/animal_controller.h"
#include "kelmora/units/female_controller.h"
#include "kelmora/units/kelmoratask.h"
#include "kelmora/units/merchant_controller.h"
#include "kelmora/units/townie_controller.h"
#include "townsfolk_fixture.h"
#include "zkutil/rand.h"

namespace {

using game::DataChunk;
using game::map::UnitController;
using game::map::UnitTask;

// Checks that a controller or errand task made from its key has the right class and defaults, and
// that its savegame record comes back unchanged or fails the load. Expected records are written
// field by field through payloadOf, compared with what the object itself serializes, then turned
// into a readable chunk by recordOf and loaded. A loaded controller is written again, so a field
// that is lost or read out of order shows as a difference in bytes. Controllers refer to no map
// objects and use the two empty maps, while tasks need a pair of maps that name the same building
// by the same index.
std::map<game::map::MapObject const*, unsigned short> const kNoObjects;
std::map<unsigned short, game::map::MapObject*> const kNoIndices;

DataChunk* newRecord()
{
    return new DataChunk(game::DataChunkType_Data, 6, 0);
}

// The payload of a record written by the function.
std::string payloadOf(std::function<void(DataChunk*)> const& write)
{
    std::unique_ptr<DataChunk> c(newRecord());
    write(c.get());
    return c->getPayload();
}

// A record holding the payload, ready to be read.
std::unique_ptr<DataChunk> recordOf(std::string const& payload)
{
    std::unique_ptr<DataChunk> c(newRecord());
    // The size is passed along because floats and flags put zero bytes into the payload, which
    // would end a plain C string early.
    c->writeBytes(payload.data(), payload.size());
    return c;
}

TEST(TownsfolkFactoryTest, EveryKeyMakesItsClass)
{
    kelmora::Kelmora::instance();
    struct ControllerCase {
        const char* key;
        bool (*isRightClass)(UnitController*);
        bool inhabitant;
        bool worker;
        int interval;
    };
    const ControllerCase controllers[] = {
        {"townie", [](UnitController* c) { return !!dynamic_cast<kelmora::TownieController*>(c); }, true, true, 1},
        {"female", [](UnitController* c) { return !!dynamic_cast<kelmora::FemaleController*>(c); }, true, false, 1},
        {"animal", [](UnitController* c) { return !!dynamic_cast<kelmora::AnimalController*>(c); }, false, false, 1},
        {"merchant", [](UnitController* c) { return !!dynamic_cast<kelmora::MerchantController*>(c); }, false, false,
         0},
    };
    for (ControllerCase const& c : controllers) {
        std::unique_ptr<UnitController> made(UnitController::create(c.key));
        ASSERT_TRUE(made) << c.key;
        EXPECT_TRUE(c.isRightClass(made.get())) << c.key;
        EXPECT_EQ(c.inhabitant, made->isInhabitant()) << c.key;
        EXPECT_EQ(c.worker, made->isWorker()) << c.key;
        EXPECT_EQ(c.interval, made->getUpdateInterval()) << c.key;
    }
    struct TaskCase {
        const char* key;
        bool (*isRightClass)(UnitTask*);
        float weight;
    };
    // A ComplainTask also passes the cast to CruiseTask and carries the same key, so the cruise
    // row rules it out as well; otherwise a factory that made angry strolls would go unnoticed.
    // The errand is the one row whose weight is above zero.
    const TaskCase tasks[] = {
        {"pickup_consume", [](UnitTask* t) { return !!dynamic_cast<kelmora::PickUpAndConsumeTask*>(t); }, 1.0f},
        {"visit_deco", [](UnitTask* t) { return !!dynamic_cast<kelmora::VisitDecorationObjectTask*>(t); }, -3.0f},
        {"visit_home", [](UnitTask* t) { return !!dynamic_cast<kelmora::VisitHomeTask*>(t); }, -3.0f},
        {"idle", [](UnitTask* t) { return !!dynamic_cast<kelmora::IdleTask*>(t); }, -3.0f},
        {"cruise",
         [](UnitTask* t) { return dynamic_cast<kelmora::CruiseTask*>(t) && !dynamic_cast<kelmora::ComplainTask*>(t); },
         -3.0f},
    };
    for (TaskCase const& t : tasks) {
        std::unique_ptr<UnitTask> made(UnitTask::create(t.key));
        ASSERT_TRUE(made) << t.key;
        EXPECT_TRUE(t.isRightClass(made.get())) << t.key;
        EXPECT_EQ(t.weight, made->getWeight()) << t.key;
    }
    // Loaded defaults: a 5 s idle spell, a 5-node stroll over all eight directions.
    std::unique_ptr<UnitTask> idle(UnitTask::create("idle"));
    EXPECT_EQ(5.0f, static_cast<kelmora::IdleTask*>(idle.get())->getDuration());
    std::unique_ptr<UnitTask> cruise(UnitTask::create("cruise"));
    EXPECT_EQ(5, static_cast<kelmora::CruiseTask*>(cruise.get())->getMaxNodes());
    EXPECT_EQ(8, static_cast<kelmora::CruiseTask*>(cruise.get())->getDirections());
    // A complaint is a short stroll along rows and columns, saved under the cruise key.
    game::map::Unit unit;
    kelmora::ComplainTask complaint(&unit);
    EXPECT_EQ("cruise", complaint.getTypeId());
    EXPECT_EQ(-0.5f, complaint.getWeight());
    EXPECT_EQ(5, complaint.getMaxNodes());
    EXPECT_EQ(4, complaint.getDirections());
}

TEST(TownsfolkRecordTest, ControllerRecordsHoldTheirFieldsInOrder)
{
    kelmora::Kelmora::instance();
    kelmora::TownieController townie;
    // Every value is different and an exact binary fraction, so a swapped pair of fields changes
    // the bytes and no rounding blurs the comparison. The decoration level and the countdown also
    // get values unlike 1 and 30, so the end of the test can tell that they were not saved.
    townie.fatigue = 0.25f;
    townie.wantsToWork = false;
    townie.tavernLevel = 0.5f;
    townie.entertainmentLevel = -0.75f;
    townie.religionLevel = 0.125f;
    townie.homeLevel = 2.0f;
    townie.decorationLevel = -4.0f;
    townie.complainCountdown = -1.0f;
    kelmora::FemaleController female;
    float value = 0.0625f;
    // Doubling gives home 0.0625, food 0.125, water 0.25, entertainment 0.5, religion 1, market 2,
    // clothes 4, jewelry 8 and decoration 16. This is not the order of the record: there market's
    // 2 comes fourth, before entertainment, and decoration's 16 is missing.
    for (float* level :
         {&female.homeLevel, &female.foodLevel, &female.waterLevel, &female.entertainmentLevel, &female.religionLevel,
          &female.marketLevel, &female.clothesLevel, &female.jewelryLevel, &female.decorationLevel}) {
        *level = value;
        value *= 2.0f;
    }
    kelmora::AnimalController cat(true);
    kelmora::MerchantController merchant;

    // Written by hand and not by the controller, so a change to the saved order or types fails
    // here. The order is fatigue, wantsToWork, tavern, entertainment, religion, home.
    const std::string townieRecord = payloadOf([](DataChunk* c) {
        c->writeString("townie");
        c->write(0.25f);
        c->write(false);
        c->write(0.5f);
        c->write(-0.75f);
        c->write(0.125f);
        c->write(2.0f);
    });
    const std::string femaleRecord = payloadOf([](DataChunk* c) {
        c->writeString("female");
        // home, food, water, market, entertainment, religion, clothes, jewelry
        for (float v : {0.0625f, 0.125f, 0.25f, 2.0f, 0.5f, 1.0f, 4.0f, 8.0f}) {
            c->write(v);
        }
    });
    const std::string catRecord = payloadOf([](DataChunk* c) {
        c->writeString("animal");
        c->write(true);
    });
    const std::string merchantRecord = payloadOf([](DataChunk* c) { c->writeString("merchant"); });
    struct Case {
        UnitController const* controller;
        std::string expected;
    };
    const Case cases[] = {
        {&townie, townieRecord}, {&female, femaleRecord}, {&cat, catRecord}, {&merchant, merchantRecord}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.controller->getTypeId());
        // The key is part of the expected bytes: serialize writes it in front of the fields, and
        // load reads it to choose the class.
        EXPECT_EQ(c.expected, payloadOf([&](DataChunk* out) { c.controller->serialize(out, kNoObjects); }));
        // Read back and written again: the same record.
        std::unique_ptr<DataChunk> in = recordOf(c.expected);
        // Starts as true, so the check below also proves that a successful load clears the flag.
        bool failed = true;
        std::unique_ptr<UnitController> back(UnitController::load(in.get(), kNoIndices, &failed));
        ASSERT_TRUE(back);
        EXPECT_FALSE(failed);
        EXPECT_EQ(0u, in->getReadRemaining());
        EXPECT_EQ(c.expected, payloadOf([&](DataChunk* out) { back->serialize(out, kNoObjects); }));
    }
    // What is not saved comes back at its constructor value.
    std::unique_ptr<DataChunk> in = recordOf(townieRecord);
    std::unique_ptr<UnitController> back(UnitController::load(in.get(), kNoIndices));
    kelmora::TownieController* loaded = dynamic_cast<kelmora::TownieController*>(back.get());
    ASSERT_TRUE(loaded);
    // The townie above had -4 and -1 here; 1 and 30 come from the constructor, as the record holds
    // neither field.
    EXPECT_EQ(1.0f, loaded->decorationLevel);
    EXPECT_EQ(30.0f, loaded->complainCountdown);
    EXPECT_FALSE(loaded->wantsToWork);
    in = recordOf(catRecord);
    // This frees the townie, so the loaded pointer must not be used from here on.
    back.reset(UnitController::load(in.get(), kNoIndices));
    EXPECT_TRUE(dynamic_cast<kelmora::AnimalController*>(back.get())->isPet());
}

TEST(TownsfolkRecordTest, UnreadableControllerRecordsFailTheLoad)
{
    kelmora::Kelmora::instance();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two ways to be unreadable: a record that ends before its last field, and a NaN in an
    // otherwise complete one. The townie stops after fatigue, or has a NaN as fatigue; the female
    // has seven of her eight levels, or a NaN in the fourth, market; the animal lacks its flag.
    const std::string cases[] = {
        payloadOf([](DataChunk* c) {
            c->writeString("townie");
            c->write(0.25f);
        }),
        payloadOf([&](DataChunk* c) {
            c->writeString("townie");
            c->write(nan);
            c->write(true);
            for (int i = 0; i < 4; ++i) c->write(1.0f);
        }),
        payloadOf([](DataChunk* c) {
            c->writeString("female");
            for (int i = 0; i < 7; ++i) c->write(1.0f);
        }),
        payloadOf([&](DataChunk* c) {
            c->writeString("female");
            for (int i = 0; i < 8; ++i) c->write(i == 3 ? nan : 1.0f);
        }),
        payloadOf([](DataChunk* c) { c->writeString("animal"); }),
    };
    for (std::string const& payload : cases) {
        std::unique_ptr<DataChunk> in = recordOf(payload);
        // Starts as false, so load itself has to raise it; returning null alone is not enough.
        bool failed = false;
        EXPECT_EQ(nullptr, UnitController::load(in.get(), kNoIndices, &failed));
        EXPECT_TRUE(failed);
    }
}

// TEST_F uses the fixture's name as the suite name, so the alias gives these record tests their
// own suite on the unchanged town.
typedef townsfolktest::TownsfolkTown TownsfolkTaskRecordTest;

TEST_F(TownsfolkTaskRecordTest, TaskRecordsComeBackOrFailTheLoad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    game::map::Building* home = place(house, 10, 18);
    ASSERT_TRUE(home);
    // The two maps must mirror each other: the household is saved as index 0, and reading turns
    // index 0 back into the same building and with it the errand's slot.
    const std::map<game::map::MapObject const*, unsigned short> toIndex{{home, 0}};
    const std::map<unsigned short, game::map::MapObject*> toObject{{0, home}};
    game::map::Unit unit;
    kelmora::PickUpAndConsumeTask errand(&unit, game::eco::ResourceAmount(&kelmora::resources::bread, 2.0f),
                                         home->getResourceSlot(&kelmora::resources::bread, 1), 2);
    errand.setSatisfaction("food", 0.75f);
    const std::string errandRecord =
        payloadOf([&](DataChunk* c) { game::map::UnitSerializer::writeTask(&errand, c, toIndex); });
    // The pick-up record, then the satisfaction's name and value.
    const std::string tail = payloadOf([](DataChunk* c) {
        c->writeString("food");
        c->write(0.75f);
    });
    // Only the end is compared, because the pick-up part in front is not spelled out here. The
    // check also backs the next step, which relies on the value being the last four bytes.
    ASSERT_EQ(tail, errandRecord.substr(errandRecord.size() - tail.size()));
    std::string nanValue = errandRecord;
    std::memcpy(&nanValue[nanValue.size() - 4], &nan, 4);
    // The same errand with no slot to deliver to; writing it works, reading it back must not.
    kelmora::PickUpAndConsumeTask nowhere(&unit, game::eco::ResourceAmount(&kelmora::resources::bread, 2.0f), nullptr,
                                          2);
    kelmora::VisitHomeTask visit;
    visit.setWeight(nan);
    kelmora::IdleTask idle(&unit);
    idle.setWeight(-3.0f);
    struct Case {
        std::string record;
        bool loads;
    };
    // Cutting two bytes splits the satisfaction value in half, so the read runs out in the middle
    // of a float. The hand-written rows put a NaN right after the key idle, and end right after
    // the key cruise.
    const Case cases[] = {
        {errandRecord, true},
        {nanValue, false},
        {errandRecord.substr(0, errandRecord.size() - 2), false},
        // An errand without a household slot could neither deliver nor fail.
        {payloadOf([&](DataChunk* c) { game::map::UnitSerializer::writeTask(&nowhere, c, toIndex); }), false},
        {payloadOf([&](DataChunk* c) { game::map::UnitSerializer::writeTask(&idle, c, toIndex); }), true},
        {payloadOf([&](DataChunk* c) {
             c->writeString("idle");
             c->write(nan);
         }),
         false},
        {payloadOf([](DataChunk* c) { c->writeString("cruise"); }), false},
        {payloadOf([&](DataChunk* c) { game::map::UnitSerializer::writeTask(&visit, c, toIndex); }), false},
    };
    for (Case const& k : cases) {
        std::unique_ptr<DataChunk> in = recordOf(k.record);
        bool failed = !k.loads;
        std::unique_ptr<UnitTask> back(game::map::UnitSerializer::readTask(&unit, in.get(), toObject, &failed));
        EXPECT_EQ(k.loads, back != nullptr) << k.record.size();
        EXPECT_EQ(!k.loads, failed);
    }
    std::unique_ptr<DataChunk> in = recordOf(errandRecord);
    bool failed = false;
    std::unique_ptr<UnitTask> back(game::map::UnitSerializer::readTask(&unit, in.get(), toObject, &failed));
    auto* errandBack = dynamic_cast<kelmora::PickUpAndConsumeTask*>(back.get());
    ASSERT_TRUE(errandBack);
    EXPECT_EQ("food", errandBack->getSatisfactionName());
    EXPECT_EQ(0.75f, errandBack->getSatisfactionValue());
    EXPECT_EQ(2.0f, errandBack->getWanted().amount);
    EXPECT_EQ(home->getResourceSlot(&kelmora::resources::bread, 1), errandBack->getDestination());
    EXPECT_EQ(1.0f, errandBack->getWeight());
    EXPECT_EQ(0u, in->getReadRemaining());
}

TEST(FemaleUnitTest, TakesOnlyWomenAndDressesThem)
{
    kelmora::Kelmora::instance();
    kelmora::FemaleUnit job({}, {});
    EXPECT_FALSE(job.isWorkerClass());
    EXPECT_EQ("townie", job.getOutputIcon());
    EXPECT_EQ("female", job.getSkin());
    game::map::Unit woman;
    woman.setController(new kelmora::FemaleController());
    game::map::Unit man;
    man.setController(new kelmora::TownieController());
    // Has no controller at all, so acceptsUnit must refuse it without asking one.
    game::map::Unit nobody;
    EXPECT_TRUE(job.acceptsUnit(&woman));
    EXPECT_FALSE(job.acceptsUnit(&man));
    EXPECT_FALSE(job.acceptsUnit(&nobody));
    EXPECT_EQ(nullptr, job.requestNewTask(&woman));
    std::set<std::string> skins;
    // A fixed seed makes the forty draws the same in each run, so the set of skins below cannot
    // vary from run to run.
    zkutil::globalRand.setSeed(99);
    for (int i = 0; i < 40; ++i) {
        // Set to walking each time, so the idle state below must come from the assignment.
        woman.setState(game::map::Unit_Walking);
        job.onUnitAssigned(&woman);
        skins.insert(woman.getSkin());
        EXPECT_EQ(game::map::Unit_Idle, woman.getState());
    }
    EXPECT_EQ((std::set<std::string>{"female_01", "female_02"}), skins);
}

}  // namespace

// Unit records: the fields, jobs, controllers, tasks written by key, and the bookings a
// loaded pick-up makes again.
#include <gtest/gtest.h>

#include "game/eco/broker.h"
#include "game/eco/transaction.h"
#include "persistence_test_support.h"

namespace persisttest {
namespace {

// Checks what a unit keeps when it is written to a map chunk and read back. Most tests describe a
// small map as records, turn these into a chunk tree and load it with loadIntoNewGame; others
// build live objects, save them and load the result. Records refer to each other by their place in
// the tree, so the order of the chunks is part of the test data. The bookings are read through the
// fixture's map, which each load replaces, so they have to be checked before the next load.
class UnitRecordTest : public Content, public ::testing::Test {
protected:
    // Residence (0), bakery (1) employing units 2 and 3, store (4) with grain to collect.
    std::vector<DataChunk*> town(UnitRecord a, UnitRecord b)
    {
        // The indices used in the records below depend on the order of the returned list:
        // residence 0, bakery 1, units 2 and 3, store 4. A building put in between would shift
        // every later one, and worker() and the bakery's worker list would then name the wrong
        // objects.
        BuildingRecord home;
        home.typeId = home.classId = "residence";
        home.x = 16;
        home.y = 18;
        BuildingRecord work;
        work.typeId = work.classId = "bakery";
        work.x = 22;
        work.y = 18;
        // Worker entries are plain indices into the returned list. The references inside task
        // records count one higher: the store at index 4 is written as 5, the bakery at index 1 as
        // 2.
        work.workers = {2, 3};
        work.slots = {{grain->getId(), ResourceSlot_Input, 4.0f}};
        BuildingRecord source;
        source.x = 18;
        source.y = 23;
        source.slots = {{grain->getId(), ResourceSlot_Output, 25.0f}};
        return {buildingChunk(home), buildingChunk(work), unitChunk(a), unitChunk(b), buildingChunk(source)};
    }

    UnitRecord worker()
    {
        // Home and work are indices into the list town() returns, so this record only makes sense
        // in such a map. Used alone, index 0 or 1 would name some other object or none.
        UnitRecord u;
        u.home = 0;
        u.work = 1;
        u.jobClass = "bakery";
        u.jobIndex = 0;
        u.skin = "baker";
        return u;
    }

    // The index is the place in the loaded object list, which equals the place in the record list
    // only while every record before it was accepted. The cast gives null when a building stands
    // there, so tests assert the result before using it.
    Unit* unitAt(TileMap* m, size_t index) { return dynamic_cast<Unit*>(m->getObjects().at(index)); }

    // Booked at the broker of the map loaded last.
    std::vector<game::eco::Transaction*> const& transactions() { return map->getBroker().getTransactions(); }
};

TEST_F(UnitRecordTest, BareUnitRecordLayout)
{
    // A unit with no home, workplace, job, controller or task gives the shortest record. The whole
    // payload is compared, so a changed order or a changed width of one field fails here even when
    // writing and reading still agree with each other.
    Unit* u = new Unit();
    u->setPosition(20.5f, 21.25f);
    u->setSkin("deer");
    u->setDirection(west);
    map->add(u);
    std::map<game::map::MapObject const*, unsigned short> mapping{{u, 0}};
    std::unique_ptr<DataChunk> c(u->serialize(mapping));
    ASSERT_TRUE(c);
    EXPECT_EQ(game::SaveGameData_Objects_Unit, c->getId());
    DataChunk expected(DataChunkType_Data, game::SaveGameData_Objects_Unit, 0);
    expected.write(20.5f);
    expected.write(21.25f);
    // No building was set on this unit, and the two 16-bit fields hold 0xFFFF. Zero could not
    // stand for none, since 0 is a valid index, as the residence in town() shows.
    expected.write(uint16_t(0xFFFF));
    expected.write(uint16_t(0xFFFF));
    expected.writeString("");
    expected.writeString("");
    expected.write(uint8_t(0));
    expected.writeString("");
    expected.write(uint8_t(0));
    expected.write(uint8_t(0));
    expected.write(0.0f);
    expected.writeString("deer");
    expected.write(uint8_t(west));
    // State and timer are taken from the unit itself, because the test sets neither and fixes only
    // where and how wide they are written.
    expected.write(uint8_t(u->getState()));
    expected.write(u->getTimer());
    expected.write(false);
    expected.write(uint16_t(0));
    EXPECT_EQ(expected.getPayload(), c->getPayload());
}

TEST_F(UnitRecordTest, DeliveryOnItsWayIsBookedAgain)
{
    // The first unit already carries five grain to the bakery. A booking is not part of the
    // record; the load has to make it again from the active task and the cargo.
    UnitRecord carrier = worker();
    carrier.cargoId = grain->getId();
    carrier.cargoAmount = 5.0f;
    carrier.state = Unit_Walking;
    carrier.timer = 3.5f;
    PickUpRecord p;
    p.state = PickUpTask::PickupTaskState_ToTarget;
    p.fromRef = 5;  // the store
    p.fromIndex = 0;
    p.toRef = 2;  // the bakery
    p.toIndex = 0;
    carrier.active = [p](DataChunk* c) { writePickUp(c, p); };
    // The second unit is the counterpart: its state is one that loading keeps, so its timer of 4
    // has to survive, while the carrier's 3.5 goes back to 0 together with its walking state.
    UnitRecord inside = worker();
    inside.state = Unit_WorkingInBuilding;
    inside.timer = 4.0f;
    std::unique_ptr<DataChunk> tree(mapTree(town(carrier, inside)));
    ASSERT_TRUE(loadIntoNewGame(tree.get()));

    // An ASSERT inside the lambda leaves only the lambda, not the test. The lambda also reads
    // transactions(), which follows the map loaded last, so it is correct only for that map.
    auto check = [&](TileMap* m) {
        Building* bakeryB = m->getTile(22, 18)->building;
        Building* storeB = m->getTile(18, 23)->building;
        ASSERT_TRUE(bakeryB && storeB);
        Unit* a = unitAt(m, 2);
        Unit* b = unitAt(m, 3);
        ASSERT_TRUE(a && b);
        // Walking became idle; working inside kept state and time.
        EXPECT_EQ(Unit_Idle, a->getState());
        EXPECT_EQ(0.0f, a->getTimer());
        EXPECT_EQ(Unit_WorkingInBuilding, b->getState());
        EXPECT_FLOAT_EQ(4.0f, b->getTimer());
        // The order matters here as well: the workers come back as the record lists them, 2 before
        // 3.
        EXPECT_EQ((std::vector<Unit*>{a, b}), bakeryB->getWorkers());
        EXPECT_EQ(bakeryB, a->getWorkHouse());
        EXPECT_EQ(m->getTile(16, 18)->building, a->getHome());
        EXPECT_EQ(&bakery, a->getUnitClass()->getBuildingClass());
        EXPECT_TRUE(a->hasListener(a->getUnitClass()));
        PickUpTask* task = dynamic_cast<PickUpTask*>(a->getActiveTask());
        ASSERT_TRUE(task);
        EXPECT_EQ(PickUpTask::PickupTaskState_ToTarget, task->getState());
        EXPECT_EQ(storeB->getResourceSlots()[0], task->getSource());
        EXPECT_EQ(bakeryB->getResourceSlots()[0], task->getDestination());
        ASSERT_EQ(1u, transactions().size());
        game::eco::Transaction* t = transactions()[0];
        EXPECT_EQ(t, a->getTransaction());
        EXPECT_EQ(bakeryB->getResourceSlots()[0], t->to);
        // The goods have left the store, so the booking has no source slot any more, only the
        // bakery's slot as its destination. Its amount of 5 equals the cargo.
        EXPECT_EQ(nullptr, t->from);
        EXPECT_EQ(grain.get(), t->amount.resource);
        EXPECT_FLOAT_EQ(5.0f, t->amount.amount);
        EXPECT_FLOAT_EQ(5.0f, a->getCargo().amount);
    };
    check(map);
    // The description is kept as a string because the next load replaces the map it was made from.
    // For the same reason the map is serialized before loadIntoNewGame is called again.
    const std::string first = describe(map);
    // Saved and loaded once more: booked again, nothing else changed.
    std::unique_ptr<DataChunk> again = throughBytes(serializeMap(map));
    TileMap* second = loadIntoNewGame(again.get());
    ASSERT_TRUE(second);
    check(second);
    EXPECT_EQ(first, describe(second));
}

// Goods in the hands of a unit whose task never carries (a walk to a new job here, an
// animal's cruise in the content) could never be set down: its task would finish with them.
// The file is refused; the same goods under a delivery load (above).
TEST_F(UnitRecordTest, GoodsUnderATaskThatCarriesNothingRefuseTheFile)
{
    // This carrier has the same cargo as the delivery above, so the kind of task is the only thing
    // that can make the difference.
    UnitRecord carrier = worker();
    carrier.cargoId = grain->getId();
    carrier.cargoAmount = 5.0f;
    carrier.active = [](DataChunk* c) {
        c->writeString("assign_to");
        c->write(1.0f);
        // Task references are one higher than the index, so 2 means the bakery at index 1.
        c->write(static_cast<uint16_t>(2));  // the bakery
        c->writeString("bakery");
        c->write(static_cast<int16_t>(0));
    };
    std::unique_ptr<DataChunk> tree(mapTree(town(carrier, worker())));
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, loadIntoNewGame(tree.get()));
    EXPECT_TRUE(log.contains("a unit whose task \"assign_to\" carries nothing carries goods"));

    // The same task with empty hands has to load. This shows that the refusal came from the goods
    // and not from a mistake in the hand-written task fields.
    carrier.cargoId = 0;
    carrier.cargoAmount = 0.0f;
    std::unique_ptr<DataChunk> empty(mapTree(town(carrier, worker())));
    TileMap* m = loadIntoNewGame(empty.get());
    ASSERT_TRUE(m);
    EXPECT_NE(nullptr, dynamic_cast<AssignToTask*>(unitAt(m, 2)->getActiveTask()));
}

TEST_F(UnitRecordTest, PickUpOnItsWayToTheSourceBooksThePickUp)
{
    // Nothing has been collected yet, so there is no cargo to take an amount from. The booking
    // uses the wanted amount of 6, well within the 25 the store holds, and names the store's slot
    // as its source.
    UnitRecord fetcher = worker();
    PickUpRecord p;
    p.state = PickUpTask::PickupTaskState_ToSource;
    p.wantedAmount = 6.0f;
    p.fromRef = 5;
    p.fromIndex = 0;
    p.toRef = 2;
    p.toIndex = 0;
    fetcher.active = [p](DataChunk* c) { writePickUp(c, p); };
    std::unique_ptr<DataChunk> tree(mapTree(town(fetcher, worker())));
    TileMap* m = loadIntoNewGame(tree.get());
    ASSERT_TRUE(m);
    ASSERT_EQ(1u, transactions().size());
    EXPECT_EQ(m->getTile(18, 23)->building->getResourceSlots()[0], transactions()[0]->from);
    EXPECT_FLOAT_EQ(6.0f, transactions()[0]->amount.amount);
    EXPECT_EQ(unitAt(m, 2), transactions()[0]->unit);
}

TEST_F(UnitRecordTest, RefusedBuildingLeavesNoUnitPointingAtIt)
{
    // The second store overlaps the first and is refused when placed again; its worker lives
    // and works there and is delivering to it.
    BuildingRecord first;
    BuildingRecord second;
    second.x = 21;
    second.workers = {2};
    UnitRecord u;
    // Home and work use index 1 for the second store, and the task's reference 2 means the same
    // building. Three separate links, and a booking, thus lead to an object that will not exist
    // after the load.
    u.home = 1;
    u.work = 1;
    u.cargoId = grain->getId();
    u.cargoAmount = 5.0f;
    PickUpRecord p;
    p.state = PickUpTask::PickupTaskState_ToTarget;
    p.toRef = 2;
    p.toIndex = 1;
    u.active = [p](DataChunk* c) { writePickUp(c, p); };
    std::unique_ptr<DataChunk> tree(mapTree({buildingChunk(first), buildingChunk(second), unitChunk(u)}));
    TileMap* m = loadIntoNewGame(tree.get());
    ASSERT_TRUE(m);
    // One of the three records is gone, so the unit moves from index 2 to index 1. The load itself
    // still succeeds: a refused building costs the map only that building.
    ASSERT_EQ(2u, m->getObjects().size());
    Unit* unit = unitAt(m, 1);
    ASSERT_TRUE(unit);
    EXPECT_EQ(nullptr, unit->getHome());
    EXPECT_EQ(nullptr, unit->getWorkHouse());
    EXPECT_EQ(nullptr, unit->getTransaction());
    EXPECT_TRUE(transactions().empty());
    // A frame with no time passing still makes the map visit its objects, which would bring out a
    // link left to the deleted store.
    m->updateFrame(0.0f);
    // Nothing refers to the deleted building any more: the map saves and loads.
    std::unique_ptr<DataChunk> again = throughBytes(serializeMap(m));
    EXPECT_TRUE(loadIntoNewGame(again.get()));
}

TEST_F(UnitRecordTest, StatesOutsideTheKeptSetLoadIdle)
{
    // The numbers listed keep both state and timer, and the others fall back to idle with the
    // timer at 0. State 4 comes back as 4 with 7.5, while state 3 comes back idle with 0.
    const int kept[] = {2, 4, 5, 8, 9, 10, 11};
    for (int state = 0; state < 16; ++state) {
        UnitRecord u;
        u.state = state;
        u.timer = 7.5f;
        std::unique_ptr<DataChunk> tree(mapTree({unitChunk(u)}));
        TileMap* m = loadIntoNewGame(tree.get());
        ASSERT_TRUE(m);
        Unit* unit = unitAt(m, 0);
        const bool keeps = std::find(std::begin(kept), std::end(kept), state) != std::end(kept);
        EXPECT_EQ(keeps ? state : Unit_Idle, unit->getState()) << state;
        EXPECT_EQ(keeps ? 7.5f : 0.0f, unit->getTimer()) << state;
    }
}

// The skin is read from the middle of the record: only its own bytes, and units of one skin
// share one copy of it.
TEST_F(UnitRecordTest, SkinsComeBackWholeAndShared)
{
    // The empty skin and the long one are the edge cases. The long one exceeds the buffer common
    // std::string implementations keep inside the object, so its characters live on the heap.
    const std::string skins[] = {"", "deer", "baker", "a skin that is longer than a short string"};
    for (std::string const& skin : skins) {
        UnitRecord a;
        a.skin = skin;
        UnitRecord b = a;
        b.x = a.x + 2.0f;
        std::unique_ptr<DataChunk> tree(mapTree({unitChunk(a), unitChunk(b)}));
        TileMap* m = loadIntoNewGame(tree.get());
        ASSERT_TRUE(m) << skin;
        EXPECT_EQ(skin, unitAt(m, 0)->getSkin());
        // Addresses are compared, not text: two equal copies would pass the check above and fail
        // this one.
        EXPECT_EQ(&unitAt(m, 0)->getSkin(), &unitAt(m, 1)->getSkin()) << skin;
    }
}

TEST_F(UnitRecordTest, JobIndexBeyondTheListGivesNoJob)
{
    // The two jobs are resolved independently. Index 7 is past the end of the bakery's list and
    // gives null without failing the load, and the valid future index 1 in the same record is
    // still found.
    UnitRecord u;
    u.jobClass = "bakery";
    u.jobIndex = 7;
    u.futureClass = "bakery";
    u.futureIndex = 1;
    std::unique_ptr<DataChunk> tree(mapTree({unitChunk(u)}));
    TileMap* m = loadIntoNewGame(tree.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(nullptr, unitAt(m, 0)->getUnitClass());
    EXPECT_EQ(bakery.getWorkerUnitClasses()[1], unitAt(m, 0)->getFutureUnitClass());
}

TEST_F(UnitRecordTest, TasksOfEveryKindComeBack)
{
    Building* tav = place(tavern, 22, 22);
    Building* bak = place(bakery, 17, 17);
    ASSERT_TRUE(tav && bak);
    Unit* u = new Unit();
    TestController* ctl = new TestController();
    ctl->age = 42.0f;
    u->setController(ctl);
    u->setPosition(20, 20);
    map->add(u);
    u->setWorkHouse(bak);
    u->setUnitClass(bakery.getWorkerUnitClasses()[0]);
    // One task of each kind is queued, with different ways of naming the target: a job at a
    // building, a visit to a certain slot, a visit to any building of a class, and a pick-up tied
    // to a resource slot.
    u->addTask(new AssignToTask(u, bakery.getWorkerUnitClasses()[1], bak));
    VisitBuildingTask* visit = new VisitBuildingTask(u, tav, tav->getVisitorSlots()[1]);
    visit->setVisitDuration(12.0f);
    visit->setVisitInside(true);
    visit->setSatisfactionFor("food", 0.75f);
    u->addTask(visit);
    u->addTask(new VisitBuildingAndConsumeTask(u, &tavern, game::eco::ResourceAmount(grain.get(), 2.0f)));
    u->addTask(new PickUpTask(u, game::eco::ResourceAmount(grain.get(), 3.0f), bak->getResourceSlots()[0],
                              ResourceSlot_Output, 1.5f));
    const std::string before = describe(map);
    std::unique_ptr<DataChunk> tree = throughBytes(serializeMap(map));
    TileMap* m = loadIntoNewGame(tree.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(before, describe(m));
    // Equal descriptions prove nothing about a part that describe() leaves out. Finding the
    // controller's age in the text shows that it took part in the comparison.
    EXPECT_NE(std::string::npos, before.find("townsman 42"));
    // The pick-up is only queued here, and a queued one books nothing. Bookings are made again for
    // the active task alone, as in the delivery test.
    EXPECT_TRUE(transactions().empty());
}

// A content visit with a field of its own, read back after the visit's fields. A mood
// beginning with "-" stands for data the task refuses, one with "+" for a record that is
// shorter than the task reads.
class MoodVisit : public VisitBuildingTask {
public:
    // Uses the same key as the other constructor, which has to match the key the type is
    // registered under, or the record could not be traced back to this class.
    MoodVisit() : VisitBuildingTask("mood_visit") {}
    MoodVisit(Unit* visitor, Building* target) : VisitBuildingTask("mood_visit", visitor, target, nullptr) {}
    void serializeOwnFields(DataChunk* c, std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        c->writeString(mood);
    }
    bool deserializeOwnFields(DataChunk* c, std::map<unsigned short, game::map::MapObject*> const&) override
    {
        mood = c->readString();
        // For "+greedy" this reads a float after the last byte of the record and still returns
        // true below. The refusal the test expects must therefore come from the loader noticing
        // the short record, not from this return value.
        if (!mood.empty() && mood[0] == '+') {
            float more = 0.0f;
            c->read(&more);
        }
        return mood.empty() || mood[0] != '-';
    }
    std::string mood;
};

TEST_F(UnitRecordTest, DerivedTaskKeepsItsOwnFieldsAfterTheCoreOnes)
{
    UnitTask::registerTypeOnce<MoodVisit>("mood_visit");
    struct Case {
        const char* mood;
        bool loads;
    };
    const Case cases[] = {{"cheerful", true}, {"-sulky", false}, {"+greedy", false}};
    for (Case const& k : cases) {
        newGame();
        Building* tav = place(tavern, 22, 22);
        ASSERT_TRUE(tav);
        Unit* u = new Unit();
        u->setPosition(20, 20);
        map->add(u);
        MoodVisit* visit = new MoodVisit(u, tav);
        visit->mood = k.mood;
        visit->setVisitDuration(12.0f);
        u->addTask(visit);
        // With a second task behind it, the extra float would be filled from that task's bytes and
        // the read would not run short. The record therefore has to end right after the mood.
        if (k.mood[0] != '+') {
            u->addTask(new VisitBuildingTask(u, &tavern));  // a truncated record ends with the mood
        }

        std::map<game::map::MapObject const*, unsigned short> mapping{{tav, 0}, {u, 1}};
        DataChunk record(DataChunkType_Data, game::SaveGameData_Objects_Unit, 0);
        UnitSerializer::writeTask(visit, &record, mapping);
        DataChunk plain(DataChunkType_Data, game::SaveGameData_Objects_Unit, 0);
        VisitBuildingTask core(u, tav, nullptr);
        core.setVisitDuration(12.0f);
        UnitSerializer::writeTask(&core, &plain, mapping);
        // The core record under the task's own key, then the own field.
        DataChunk keyOnly(DataChunkType_Data, game::SaveGameData_Objects_Unit, 0);
        // The plain record starts with its own key, which has to be cut off before comparing. A
        // string is stored as a two-byte length and its characters, so "visit_building" takes 2 +
        // 14 = 16 bytes. Measuring a written key avoids relying on that number.
        keyOnly.writeString("visit_building");
        DataChunk expected(DataChunkType_Data, game::SaveGameData_Objects_Unit, 0);
        expected.writeString("mood_visit");
        DataChunk ownField(DataChunkType_Data, game::SaveGameData_Objects_Unit, 0);
        ownField.writeString(k.mood);
        EXPECT_EQ(
            expected.getPayload() + plain.getPayload().substr(keyOnly.getPayload().size()) + ownField.getPayload(),
            record.getPayload());

        std::unique_ptr<DataChunk> tree = throughBytes(serializeMap(map));
        TileMap* m = loadIntoNewGame(tree.get());
        EXPECT_EQ(k.loads, m != nullptr) << k.mood;
        // A refused map leaves nothing to inspect, and for the two bad moods this is the expected
        // end of the case.
        if (!m) {
            continue;
        }
        Unit* loaded = unitAt(m, 1);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(2u, loaded->getTasks().size());
        MoodVisit* back = dynamic_cast<MoodVisit*>(loaded->getTasks()[0]);
        ASSERT_TRUE(back);
        EXPECT_EQ(k.mood, back->mood);
        EXPECT_FLOAT_EQ(12.0f, back->getVisitDuration());
        EXPECT_EQ(m->getTile(22, 22)->building, back->getBuilding());
        // The next record starts where the own fields ended.
        EXPECT_EQ(&tavern, dynamic_cast<VisitBuildingTask*>(loaded->getTasks()[1])->getBuildingClass());
    }
    UnitTask::unregisterType("mood_visit");
}

}  // namespace
}  // namespace persisttest

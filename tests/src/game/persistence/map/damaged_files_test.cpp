// Damaged or foreign map trees: each is refused with a log line, the game keeps its map and
// nothing stops the program.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "persistence_test_support.h"

namespace persisttest {
namespace {

// The name becomes the suffix of the generated test's name, so it may hold only letters, digits
// and underscores and must differ from the other names. The tree is built when `make` is called,
// so the table itself owns no chunks.
struct DamagedCase {
    const char* name;
    std::function<DataChunk*()> make;
};

// The base record that the cases below damage. Id 21 as input matches the store's slot 0, so the
// amount 2 arrives there when the record is left alone; the base test at the end checks this.
BuildingRecord storeRecord()
{
    BuildingRecord r;
    r.slots = {{21, ResourceSlot_Input, 2.0f}};
    return r;
}

// `change` edits the record before it is turned into bytes, so this serves for damage in values.
// Cuts and wrong versions are applied to the finished chunk instead, with `truncated` and
// `withVersion`.
template <class Fn>
DataChunk* withRecord(Fn change)
{
    BuildingRecord r = storeRecord();
    change(r);
    return mapTree({buildingChunk(r)});
}

// The count is written as given and not taken from `ids`, so that a case can claim more entries
// than follow: a count of 5 with one id makes the reader run out of data at the second entry. Each
// entry is x, y and the id, here always on tile (20, 20).
DataChunk* ambientList(uint32_t count, std::vector<std::string> ids)
{
    DataChunk* c = new DataChunk(DataChunkType_Data, game::SaveGameData_AmbientObjects, 0);
    c->write(count);
    for (std::string const& id : ids) {
        c->write(uint16_t(20));
        c->write(uint16_t(20));
        c->writeString(id);
    }
    return c;
}

// Writes the two sizes and no nodes behind them. Even a sensible size such as 40 by 40 must
// therefore be refused for its missing nodes, and a huge or negative one must not lead to an
// allocation or loop that stops the program.
DataChunk* tilesWithSize(int32_t w, int32_t h)
{
    DataChunk* c = new DataChunk(DataChunkType_Data, game::SaveGameData_TileMap, 1);
    c->write(w);
    c->write(h);
    return c;
}

// A store (record 0) and a unit changed by `change` (record 1).
template <class Fn>
DataChunk* withUnit(Fn change)
{
    // Two kinds of reference meet in these cases. A unit's home is the plain record index, so 0 is
    // the store and 1 the unit itself. The references in pick-up and visit tasks are one higher,
    // so there 1 is the store.
    UnitRecord u;
    change(u);
    return mapTree({buildingChunk(storeRecord()), unitChunk(u)});
}

// Runs `change` at once and returns a writer that is called later, when the unit's chunk is built.
// The record is captured by value because the local one is gone by then.
std::function<void(DataChunk*)> pickUp(std::function<void(PickUpRecord&)> change)
{
    PickUpRecord p;
    change(p);
    return [p](DataChunk* c) { writePickUp(c, p); };
}

// The table is built on the first call and stays the same afterwards. The test parameters are
// indices into it, so the instantiation, the test names and the test body must all see the same
// order.
const std::vector<DamagedCase>& damagedCases()
{
    static const std::vector<DamagedCase> cases = {
        {"UnknownBuildingClass", [] { return withRecord([](BuildingRecord& r) { r.classId = "palace"; }); }},
        {"EmptyClassId", [] { return withRecord([](BuildingRecord& r) { r.classId.clear(); }); }},
        {"UnknownForeignSlotOwner", [] { return withRecord([](BuildingRecord& r) {
                                             r.foreign = {{"castle", 0}};
                                         }); }},
        {"ForeignSlotIndexTooLarge", [] { return withRecord([](BuildingRecord& r) {
                                              // The other tests place `vein`'s slot classes 0 and
                                              // 1; index 2 is the first one past the end, which
                                              // catches a bound that is off by one.
                                              r.foreign = {{"vein", 2}};
                                          }); }},
        {"ForeignSlotIndexNegative", [] { return withRecord([](BuildingRecord& r) {
                                              // Catches a check that tests only the upper bound,
                                              // which -1 would pass as a signed number.
                                              r.foreign = {{"vein", -1}};
                                          }); }},
        {"UnknownResourceId",
         [] { return withRecord([](BuildingRecord& r) {
                  // Appended behind the valid slot, so the reader has already accepted one slot of
                  // this building when it meets the unknown id.
                  r.slots.push_back({99, ResourceSlot_Input, 1.0f});
              }); }},
        {"WorkerIndexNotInMapping", [] { return withRecord([](BuildingRecord& r) { r.workers = {7}; }); }},
        {"WorkerIndexIsABuilding", [] { return withRecord([](BuildingRecord& r) { r.workers = {0}; }); }},
        {"BuildingRecordWithoutWorkerCount", [] { return mapTree({truncated(buildingChunk(storeRecord()), 1)}); }},
        {"BuildingRecordCutInASlot", [] { return mapTree({truncated(buildingChunk(storeRecord()), 4)}); }},
        {"BuildingRecordCutInTheStrings", [] { return mapTree({truncated(buildingChunk(storeRecord()), 60)}); }},
        {"AmbientRecordWithoutPosition",
         [] {
             BuildingRecord r;
             r.classId = "rock";
             // The size below counts on there being no slots: 13 bytes of strings, 16 of size,
             // position, direction, state, durability and countdown, and three one-byte counts
             // that are 0 make 32. Cutting 19 leaves the strings, so the class is known to be
             // `rock` but its position is missing.
             r.slots.clear();
             // 32 bytes: keep the two strings (13 bytes) only.
             return mapTree({truncated(buildingChunk(r), 19)});
         }},
        {"UnknownObjectRecordId",
         [] { return mapTree({new DataChunk(DataChunkType_Data, game::SaveGameData_Quest, 0)}); }},
        {"ContainerAsObjectRecord", [] { return mapTree({container(game::SaveGameData_Objects_Building, {})}); }},
        {"BuildingRecordOutsideTheObjects",
         [] {
             // The building chunk is well formed but lies directly under the root and not in an
             // objects container.
             return container(game::SaveGameData_Root, {grassTiles(40, 40), buildingChunk(storeRecord())});
         }},
        {"UnknownGroundKey", [] { return container(game::SaveGameData_Root, {grassTiles(40, 40, 'x')}); }},
        {"TileMapCutShort", [] { return container(game::SaveGameData_Root, {truncated(grassTiles(40, 40), 1)}); }},
        {"TileMapWithoutNodes", [] { return container(game::SaveGameData_Root, {tilesWithSize(40, 40)}); }},
        {"HugeTileMap", [] { return container(game::SaveGameData_Root, {tilesWithSize(1 << 20, 1 << 20)}); }},
        {"NegativeTileMapSize", [] { return container(game::SaveGameData_Root, {tilesWithSize(-3, 4)}); }},
        {"SecondTileMap",
         [] {
             // Both tile maps are valid by themselves; only the repetition is wrong.
             return container(game::SaveGameData_Root, {grassTiles(40, 40), grassTiles(40, 40)});
         }},
        {"RootOfVersion1", [] { return container(game::SaveGameData_Root, {grassTiles(40, 40)}, 1); }},
        {"ObjectsBeforeTheTileMap",
         [] {
             // Objects are placed on tiles, so the tile map has to come first. Both children are
             // valid and only their order is wrong.
             return container(
                 game::SaveGameData_Root,
                 {container(game::SaveGameData_Objects, {buildingChunk(storeRecord())}), grassTiles(40, 40)});
         }},
        {"UnknownAmbientObject",
         [] {
             return container(game::SaveGameData_Root, {grassTiles(40, 40), ambientList(1, {"crystal"})});
         }},
        {"AmbientListCutShort",
         [] {
             // Claims five entries and holds one.
             return container(game::SaveGameData_Root, {grassTiles(40, 40), ambientList(5, {"rock"})});
         }},
        {"OldObjectDataCutShort",
         [] {
             DataChunk* old = new DataChunk(DataChunkType_Data, game::SaveGameData_OldTileMapData, 0);
             // The largest 32-bit value with only two bytes behind it: the reader has to stop
             // where the data ends and must not reserve or loop by this number.
             old->write(uint32_t(0xFFFFFFFF));
             old->write(uint16_t(20));
             return container(game::SaveGameData_OldRoot, {grassTiles(40, 40), old});
         }},
        {"UnknownControllerKey", [] { return withUnit([](UnitRecord& u) { u.controller = "wizard"; }); }},
        {"UnknownTaskKey",
         [] {
             return withUnit([](UnitRecord& u) {
                 // Each queued entry is a writer for one task, starting with the task's key. The
                 // reader can't know how long an unknown task is, so it can't skip it and go on.
                 u.queued = {[](DataChunk* c) {
                     c->writeString("dance");
                     c->write(1.0f);
                 }};
             });
         }},
        {"UnknownTaskAfterABooking",
         [] {
             return withUnit([](UnitRecord& u) {
                 u.cargoId = 22;
                 u.cargoAmount = 2.0f;
                 // This task is valid in itself: the cargo of 2 is on its way to the store's slot
                 // 1, which can be booked again before the queued task is read. The refusal then
                 // comes late, and the test's check for an empty transaction list shows whether
                 // that booking was given up.
                 u.active = pickUp([](PickUpRecord& p) {
                     p.state = PickUpTask::PickupTaskState_ToTarget;
                     p.toRef = 1;
                     p.toIndex = 1;
                 });
                 u.queued = {[](DataChunk* c) {
                     c->writeString("dance");
                     c->write(1.0f);
                 }};
             });
         }},
        {"ActiveTaskWithoutKey",
         [] { return withUnit([](UnitRecord& u) { u.active = [](DataChunk* c) { c->writeString(""); }; }); }},
        {"UnknownJobClass", [] { return withUnit([](UnitRecord& u) { u.jobClass = "castle"; }); }},
        {"UnknownNewJobClass",
         [] {
             return withUnit([](UnitRecord& u) {
                 // The task is written in full, so the unknown class name is the only reason to
                 // refuse it. A writer that left out the last fields would test a cut record
                 // instead.
                 u.queued = {[](DataChunk* c) {
                     c->writeString("assign_to");
                     c->write(1.0f);
                     c->write(uint16_t(1));
                     c->writeString("castle");
                     c->write(int16_t(0));
                 }};
             });
         }},
        {"NewJobIndexOutOfRange",
         [] {
             return withUnit([](UnitRecord& u) {
                 u.queued = {[](DataChunk* c) {
                     c->writeString("assign_to");
                     c->write(1.0f);
                     c->write(uint16_t(1));
                     c->writeString("bakery");
                     // The class is known here, the base test uses it as a job; only the index
                     // lies outside its jobs.
                     c->write(int16_t(2));
                 }};
             });
         }},
        {"HomeIsAUnit", [] { return withUnit([](UnitRecord& u) { u.home = 1; }); }},
        {"WorkHouseNotSaved", [] { return withUnit([](UnitRecord& u) { u.work = 40; }); }},
        {"UnknownCargoResource",
         [] {
             return withUnit([](UnitRecord& u) {
                 u.cargoId = 99;
                 u.cargoAmount = 1.0f;
             });
         }},
        {"CargoWithoutTask",
         [] {
             // Cargo belongs to a transport under way. Without an active task nothing would ever
             // deliver these 5 units, so the record contradicts itself.
             return withUnit([](UnitRecord& u) {
                 u.cargoId = 22;
                 u.cargoAmount = 5.0f;
             });
         }},
        {"UnitFacingNowhere", [] { return withUnit([](UnitRecord& u) { u.direction = 20; }); }},
        {"UnitRecordCutShort", [] { return mapTree({truncated(unitChunk(UnitRecord()), 3)}); }},
        // Records written by a later game.
        {"BuildingRecordOfANewerVersion", [] { return mapTree({withVersion(buildingChunk(storeRecord()), 1)}); }},
        {"AmbientRecordOfANewerVersion",
         [] {
             BuildingRecord r;
             // The class `rock` places an ambient object and no building, so this covers the
             // version check on that path too.
             r.classId = "rock";
             return mapTree({withVersion(buildingChunk(r), 7)});
         }},
        {"UnitRecordOfANewerVersion",
         [] {
             // The store in front has the right version, so a building is already read when the
             // unit's version is refused.
             return mapTree({buildingChunk(storeRecord()), withVersion(unitChunk(UnitRecord()), 1)});
         }},
        // Positions that are no tile of the map.
        {"UnitAtNaN", [] { return withUnit([](UnitRecord& u) { u.x = std::nanf(""); }); }},
        {"UnitAtInfinity", [] { return withUnit([](UnitRecord& u) { u.y = -INFINITY; }); }},
        {"UnitAtAHugePosition", [] { return withUnit([](UnitRecord& u) { u.x = 3e9f; }); }},
        {"UnitOffTheMap", [] { return withUnit([](UnitRecord& u) { u.x = 45.0f; }); }},
        {"UnitBeforeTheMap", [] { return withUnit([](UnitRecord& u) { u.y = -3.0f; }); }},
        {"DeliveryWithoutCargo",
         [] {
             // The target is valid, but the unit carries nothing although its state says that it
             // is on the way there. The following cases likewise pair a state with cargo or
             // references that can't belong to it.
             return withUnit([](UnitRecord& u) {
                 u.active = pickUp([](PickUpRecord& p) {
                     p.state = PickUpTask::PickupTaskState_ToTarget;
                     p.toRef = 1;
                     p.toIndex = 0;
                 });
             });
         }},
        {"DeliveryWithoutDestination",
         [] {
             return withUnit([](UnitRecord& u) {
                 u.cargoId = 22;
                 u.cargoAmount = 2.0f;
                 // The cargo is there, but the record names no target, so the delivery has nowhere
                 // to end.
                 u.active = pickUp([](PickUpRecord& p) { p.state = PickUpTask::PickupTaskState_Delivering; });
             });
         }},
        {"DeliveryOfOtherGoods",
         [] {
             return withUnit([](UnitRecord& u) {
                 u.cargoId = 23;
                 u.cargoAmount = 2.0f;
                 u.active = pickUp([](PickUpRecord& p) {
                     p.state = PickUpTask::PickupTaskState_ToTarget;
                     p.toRef = 1;
                     p.toIndex = 0;  // the store's wood slot
                 });
             });
         }},
        {"PickUpWithoutSource",
         [] {
             return withUnit([](UnitRecord& u) {
                 // The unit is still walking to fetch goods, and the record doesn't say from
                 // where.
                 u.active = pickUp([](PickUpRecord& p) { p.state = PickUpTask::PickupTaskState_ToSource; });
             });
         }},
        {"FinishedPickUpStillLoaded",
         [] {
             return withUnit([](UnitRecord& u) {
                 u.cargoId = 22;
                 u.cargoAmount = 2.0f;
                 // After a finished delivery the cargo has to be gone; 2 units left over
                 // contradict the state.
                 u.active = pickUp([](PickUpRecord& p) { p.state = PickUpTask::PickupTaskState_Delivered; });
             });
         }},
        {"PickUpSlotIndexOutOfRange",
         [] {
             return withUnit([](UnitRecord& u) {
                 u.queued = {pickUp([](PickUpRecord& p) {
                     p.fromRef = 1;
                     // Reference 1 is the store and is found, so the refusal has to come from the
                     // index: the store has two slots, 0 and 1.
                     p.fromIndex = 9;
                 })};
             });
         }},
        {"PickUpSourceNotSaved",
         [] {
             return withUnit([](UnitRecord& u) {
                 u.queued = {pickUp([](PickUpRecord& p) {
                     // The tree holds two records, so reference 9 leads to none of them.
                     p.fromRef = 9;
                     p.fromIndex = 0;
                 })};
             });
         }},
        {"PickUpRecordCutShort",
         [] {
             // Built by hand because `withUnit` returns the whole tree, while the cut has to be
             // made in the unit's chunk alone.
             UnitRecord u;
             u.queued = {pickUp([](PickUpRecord&) {})};
             return mapTree({buildingChunk(storeRecord()), truncated(unitChunk(u), 2)});
         }},
        {"VisitorSlotOutOfRange",
         [] {
             return withUnit([](UnitRecord& u) {
                 // All fields of the visit are written, in the order in which they are read, so
                 // that the slot index is what fails. Index 0 is already out of range in a
                 // building without visitor slots.
                 u.queued = {[](DataChunk* c) {
                     c->writeString("visit_building");
                     c->write(1.0f);
                     c->write(5.0f);
                     c->write(true);
                     c->writeString("");
                     c->write(uint16_t(0));
                     c->write(uint16_t(1));  // the store has no visitor slots
                     c->write(int16_t(0));
                     c->writeString("food");
                     c->write(0.5f);
                 }};
             });
         }},
    };
    return cases;
}

// The parameter is an index and not the case itself, so the table needs no copying or printing by
// gtest.
class DamagedMapTest : public Content, public ::testing::TestWithParam<size_t> {};

TEST_P(DamagedMapTest, IsRefusedAndTheGameKeepsItsMap)
{
    DamagedCase const& c = damagedCases()[GetParam()];
    // Written to bytes and read back first. The tree has to survive this, so that the refusal
    // below comes from the map reader and not from the chunk format.
    std::unique_ptr<DataChunk> tree = throughBytes(c.make());
    ASSERT_TRUE(tree);
    TileMap* before = game->getTileMap();
    // One building of its own in the running map. If the refused file replaced the map or added to
    // it, the pointer or the object count below would differ.
    ASSERT_TRUE(place(store, 20, 20));
    // Starts after the placing, so only lines logged from here on count.
    testsupport::LogCapture log;
    TileMapSerializer serializer;
    EXPECT_FALSE(serializer.read(*tree, *game)) << c.name;
    EXPECT_EQ(before, game->getTileMap());
    EXPECT_EQ(1u, before->getObjects().size());
    // Whatever the refused file had booked again is given up.
    EXPECT_TRUE(before->getBroker().getTransactions().empty()) << c.name;
    // Any line with the `map: ` prefix will do; the wording of the single messages is not fixed
    // here.
    bool logged = false;
    for (std::string const& line : log.lines()) {
        logged = logged || line.find("map: ") != std::string::npos;
    }
    EXPECT_TRUE(logged) << c.name;
}

// The range ends at the table's size, so a new row becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Table, DamagedMapTest, ::testing::Range<size_t>(0, damagedCases().size()),
                         [](::testing::TestParamInfo<size_t> const& paramInfo) {
                             return std::string(damagedCases()[paramInfo.param].name);
                         });

// The same records are readable when undamaged, so the table tests the damage only.
class UndamagedMapTest : public Content, public ::testing::Test {};

// If a base record stopped loading, every case built on it would pass for the wrong reason; this
// test would then fail and show it.
TEST_F(UndamagedMapTest, BaseRecordsLoad)
{
    std::unique_ptr<DataChunk> tree = throughBytes(withRecord([](BuildingRecord&) {}));
    TileMap* loaded = loadIntoNewGame(tree.get());
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->getTile(20, 20)->building);
    EXPECT_FLOAT_EQ(2.0f, loaded->getTile(20, 20)->building->getResourceSlots()[0]->getStock()->getAmount());
    std::unique_ptr<DataChunk> units = throughBytes(withUnit([](UnitRecord& u) {
        // Uses what the unit cases break, with valid values: home 0 is the store, the job class is
        // known, and the pick-up names the store (reference 1) and its slot 1.
        u.home = 0;
        u.jobClass = "bakery";
        u.queued = {pickUp([](PickUpRecord& p) {
            p.fromRef = 1;
            p.fromIndex = 1;
        })};
    }));
    EXPECT_TRUE(loadIntoNewGame(units.get()));
    std::unique_ptr<DataChunk> ambient =
        throughBytes(container(game::SaveGameData_Root, {grassTiles(40, 40), ambientList(1, {"rock"})}));
    // The same list as in the cut case, but with a count that matches its one entry.
    EXPECT_TRUE(loadIntoNewGame(ambient.get()));
}

}  // namespace
}  // namespace persisttest

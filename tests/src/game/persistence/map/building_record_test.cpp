// Building records: the fields, foreign slots, the two reading steps and buildings that no
// longer fit when they are placed again.
#include <gtest/gtest.h>

#include "persistence_test_support.h"

namespace persisttest {
namespace {

class BuildingRecordTest : public Content, public ::testing::Test {
protected:
    // The map saved and loaded into a new game: the building at (x, y) has `b`'s slots, the
    // same classes in the same order with their amounts, each on the loaded building.
    void expectSlotsComeBack(Building* b, int x, int y)
    {
        std::vector<std::pair<ResourceSlotClass const*, float>> order;
        for (ResourceSlot* slot : b->getResourceSlots()) {
            order.emplace_back(slot->getClass(), slot->getStock()->getAmount());
        }
        std::unique_ptr<DataChunk> tree = throughBytes(serializeMap(map));
        TileMap* loaded = loadIntoNewGame(tree.get());
        ASSERT_TRUE(loaded);
        Building* back = loaded->getTile(x, y)->building;
        ASSERT_TRUE(back);
        ASSERT_EQ(order.size(), back->getResourceSlots().size());
        for (size_t i = 0; i < order.size(); ++i) {
            ResourceSlot const* slot = back->getResourceSlots()[i];
            EXPECT_EQ(order[i].first, slot->getClass()) << "slot " << i;
            EXPECT_FLOAT_EQ(order[i].second, slot->getStock()->getAmount()) << "slot " << i;
            EXPECT_EQ(back, slot->getBuilding()) << "slot " << i;
        }
    }
};

TEST_F(BuildingRecordTest, RecordHoldsTheFieldsInOrder)
{
    Building* b = place(store, 20, 21, southeast);
    ASSERT_TRUE(b);
    b->setObjectTypeId("store_2");
    b->setState(BuildingState_Inactive);
    b->setDurability(0.5f);
    b->setCountdown(12.5f);
    b->getResourceSlot(grain.get(), ResourceSlot_Output)->getStock()->setAmount(9.0f);
    std::map<game::map::MapObject const*, unsigned short> mapping{{b, 0}};
    std::unique_ptr<DataChunk> c(b->serialize(mapping));
    ASSERT_TRUE(c);
    EXPECT_EQ(game::SaveGameData_Objects_Building, c->getId());
    EXPECT_EQ(0, c->getVersion());
    EXPECT_EQ("store_2", c->readString());
    EXPECT_EQ("store", c->readString());
    EXPECT_EQ(2, c->readInt(1));
    EXPECT_EQ(2, c->readInt(1));
    EXPECT_EQ(20, c->readInt(2));
    EXPECT_EQ(21, c->readInt(2));
    EXPECT_EQ(southeast, c->readInt(1));
    EXPECT_EQ(BuildingState_Inactive, c->readInt(1));
    float f = 0;
    c->read(&f);
    EXPECT_FLOAT_EQ(0.5f, f);
    c->read(&f);
    EXPECT_FLOAT_EQ(12.5f, f);
    EXPECT_EQ(0, c->readInt(1));  // no foreign slots
    EXPECT_EQ(2, c->readInt(1));
    EXPECT_EQ(wood->getId(), c->readInt(1));
    EXPECT_EQ(ResourceSlot_Input, c->readInt(2));
    c->read(&f);
    EXPECT_EQ(grain->getId(), c->readInt(1));
    EXPECT_EQ(ResourceSlot_Output, c->readInt(2));
    c->read(&f);
    EXPECT_FLOAT_EQ(9.0f, f);
    EXPECT_EQ(0, c->readInt(1));  // no workers
    EXPECT_EQ(0u, c->getReadRemaining());
    EXPECT_FALSE(c->hasReadError());
}

TEST_F(BuildingRecordTest, ForeignSlotsComeBackWithTheirAmounts)
{
    Building* m = place(mine, 20, 20);
    ASSERT_TRUE(m);
    m->addResourceSlot(new ResourceSlot(m, &vein.getResourceSlotClasses()[1]), false);
    m->getResourceSlots().back()->getStock()->setAmount(33.0f);
    const std::string before = describe(map);
    std::unique_ptr<DataChunk> tree = throughBytes(serializeMap(map));
    TileMap* loaded = loadIntoNewGame(tree.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(before, describe(loaded));
    Building* back = loaded->getTile(20, 20)->building;
    ASSERT_TRUE(back);
    ASSERT_EQ(2u, back->getResourceSlots().size());
    EXPECT_EQ(&vein.getResourceSlotClasses()[1], back->getResourceSlots()[1]->getClass());
    EXPECT_FLOAT_EQ(33.0f, back->getResourceSlots()[1]->getStock()->getAmount());
}

// More slots than a building keeps without an allocation: all come back in their order, each
// on its building.
TEST_F(BuildingRecordTest, ManyForeignSlotsComeBackInTheirOrder)
{
    Building* m = place(mine, 20, 20);
    ASSERT_TRUE(m);
    std::vector<ResourceSlotClass> const& veins = vein.getResourceSlotClasses();
    for (size_t veinSlot : {1, 0, 0, 1, 1, 0}) {
        m->addResourceSlot(new ResourceSlot(m, &veins[veinSlot]), false);
    }
    ASSERT_EQ(7u, m->getResourceSlots().size());
    expectSlotsComeBack(m, 20, 20);
}

// A slot taken over may be put in front of the building's own ones: wherever it sits, every
// slot comes back in its place with its amount.
TEST_F(BuildingRecordTest, TakenOverSlotsKeepTheirPlaceAmongTheOwnOnes)
{
    struct Added {
        size_t veinSlot;
        bool atFront;
    };
    const std::vector<std::vector<Added>> cases = {
        {{1, true}},
        {{1, true}, {0, false}},
        {{0, false}, {1, true}},
        {{1, true}, {0, true}},
    };
    std::vector<ResourceSlotClass> const& veins = vein.getResourceSlotClasses();
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        newGame();
        Building* m = place(mine, 20, 20);
        ASSERT_TRUE(m);
        for (Added const& a : cases[c]) {
            m->addResourceSlot(new ResourceSlot(m, &veins[a.veinSlot]), a.atFront);
        }
        float amount = 1.0f;
        for (ResourceSlot* slot : m->getResourceSlots()) {
            slot->getStock()->setAmount(amount);
            amount += 1.0f;
        }
        expectSlotsComeBack(m, 20, 20);
    }
}

TEST_F(BuildingRecordTest, SavedAmountsGoToTheFirstMatchingSlot)
{
    BuildingRecord r;
    r.classId = r.typeId = "store";
    // Both wood records match the input slot; the grain record with another type matches none.
    r.slots = {{wood->getId(), ResourceSlot_Input, 4.0f},
               {wood->getId(), ResourceSlot_Input | ResourceSlot_Output, 6.0f},
               {grain->getId(), ResourceSlot_Input, 8.0f},
               {0, 0, 1.0f}};
    std::unique_ptr<DataChunk> tree(mapTree({buildingChunk(r)}));
    TileMap* loaded = loadIntoNewGame(tree.get());
    ASSERT_TRUE(loaded);
    Building* b = loaded->getTile(20, 20)->building;
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(6.0f, b->getResourceSlot(wood.get(), ResourceSlot_Input)->getStock()->getAmount());
    EXPECT_FLOAT_EQ(0.0f, b->getResourceSlot(grain.get(), ResourceSlot_Output)->getStock()->getAmount());
}

TEST_F(BuildingRecordTest, AmbientObjectRecordPlacesTheAmbientObject)
{
    BuildingRecord r;
    r.typeId = "rock";
    r.classId = "rock";
    r.w = r.h = 1;
    r.x = 18;
    r.y = 19;
    std::unique_ptr<DataChunk> tree(mapTree({buildingChunk(r)}));
    TileMap* loaded = loadIntoNewGame(tree.get());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->getObjects().empty());
    EXPECT_EQ(&rock, loaded->getTile(18, 19)->ambientObject);
}

TEST_F(BuildingRecordTest, DirectionTheClassNoLongerAllowsKeepsTheDefault)
{
    BuildingRecord r;
    r.classId = r.typeId = "hut";
    r.w = r.h = 1;
    r.direction = southwest;
    std::unique_ptr<DataChunk> tree(mapTree({buildingChunk(r)}));
    testsupport::LogCapture log;
    TileMap* loaded = loadIntoNewGame(tree.get());
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->getTile(20, 20)->building);
    EXPECT_EQ(northeast, loaded->getTile(20, 20)->building->getDirection());
    EXPECT_TRUE(log.contains("cannot face"));
}

TEST_F(BuildingRecordTest, BuildingThatNoLongerFitsIsRemovedWithItsReferences)
{
    // Two records on the same tiles: the second is refused when placed again.
    BuildingRecord a;
    BuildingRecord b;
    b.x = 21;
    b.typeId = "store_b";
    std::unique_ptr<DataChunk> tree(mapTree({buildingChunk(a), buildingChunk(b)}));
    testsupport::LogCapture log;
    TileMap* loaded = loadIntoNewGame(tree.get());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(log.contains("no longer fits"));
    ASSERT_EQ(1u, loaded->getObjects().size());
    EXPECT_EQ("store", loaded->getObjects()[0]->getObjectTypeId());
    // The refused one waits for deletion; the frame end deletes it (ASan checks the rest).
    loaded->updateFrame(0.0f);
    EXPECT_EQ(1u, loaded->getObjects().size());
}

// The object counts the content's change hook saw, one a call.
std::vector<size_t>& changesSeen()
{
    static std::vector<size_t> seen;
    return seen;
}

// A load tells the content of its objects once, when the town is complete (the content sums
// the whole town for its decoration satisfaction), also when a record is refused; afterwards
// every addition is told again.
TEST_F(BuildingRecordTest, TheContentHearsOfTheLoadedTownOnceItIsComplete)
{
    for (int x : {10, 13, 16, 19}) {
        ASSERT_TRUE(place(store, x, 20));
    }
    std::unique_ptr<DataChunk> town = throughBytes(serializeMap(map));
    BuildingRecord a;
    BuildingRecord b;
    b.x = 21;
    b.typeId = "store_b";
    std::unique_ptr<DataChunk> clash(mapTree({buildingChunk(a), buildingChunk(b)}));
    // The hooks go back to their defaults however the test ends.
    struct ResetHooks {
        ~ResetHooks() { game::map::resetTileMapHooks(); }
    } resetHooks;
    tileMapHooks().updateDecoSatisfaction = [](game::GameInstance*, std::vector<MapObject*> const& objects) {
        changesSeen().push_back(objects.size());
    };
    struct Case {
        DataChunk* tree;
        size_t objects;
    };
    for (Case const& c : {Case{town.get(), 4}, Case{clash.get(), 1}}) {
        changesSeen().clear();
        testsupport::LogCapture log;
        TileMap* loaded = loadIntoNewGame(c.tree);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(std::vector<size_t>{c.objects}, changesSeen());
        loaded->updateFrame(0.0f);
        changesSeen().clear();
        ASSERT_TRUE(place(store, 20, 26));
        EXPECT_EQ(std::vector<size_t>{c.objects + 1}, changesSeen());
    }
}

}  // namespace
}  // namespace persisttest

// Walking to a visitor slot (Unit::walkToVisitorSlot): a walk there, entering once on the
// slot, waiting while another visitor holds it, the no-path pause and the search deferral.
#include "game/map/pathfinder.h"
#include "game/map/visitorslot.h"
#include "unit_test_support.h"

namespace unittest {
namespace {

class VisitorSlotWalkTest : public UnitWorld {
protected:
    VisitorSlotWalkTest()
    {
        maptest::TestBuildingClass& c = makeClass("slot_hut", 2, 2, 0, false, true);
        VisitorSlotClass* door = new VisitorSlotClass("door");
        door->addPosition(Coordinate(0, 1));  // one tile of the hut
        c.addVisitorSlot(door);
        c.addVisitorSlot(new VisitorSlotClass("anywhere"));  // no positions: the footprint
        hut = place(c, 26, 20);
        slot = hut ? hut->findVisitorSlot("door") : nullptr;
    }

    // Frames of 0.1 s until the predicate holds; whether it did within the bound.
    template <class Predicate>
    bool framesUntil(Predicate done, int most = 400)
    {
        for (int i = 0; i < most && !done(); ++i) {
            frames(1, 0.1f);
        }
        return done();
    }

    maptest::TestBuilding* hut = nullptr;
    VisitorSlot* slot = nullptr;
};

TEST_F(VisitorSlotWalkTest, WalksThereAndEntersOnTheSlot)
{
    ASSERT_NE(nullptr, slot);
    Unit* unit = addUnit(12, 20);
    settle(unit);
    unit->setVisitorSlot(slot);

    PathFinderResult result = PathFinderResult_Partial;
    EXPECT_FALSE(unit->walkToVisitorSlot(slot, &result));
    EXPECT_EQ(PathFinderResult_Found, result);
    EXPECT_EQ(Unit_Walking, unit->getState());
    ASSERT_TRUE(framesUntil([&] { return unit->getState() == Unit_Idle; }));
    EXPECT_EQ(Coordinate(26, 21), unit->getCoordinate());
    EXPECT_TRUE(slot->isAt(unit->getTileX(), unit->getTileY()));

    // On the slot: the unit enters as its visitor.
    EXPECT_TRUE(unit->walkToVisitorSlot(slot, &result));
    EXPECT_EQ(PathFinderResult_NotFound, result);
    EXPECT_EQ(unit, slot->getVisitor());

    // A slot without positions is reached on the building's footprint.
    VisitorSlot* anywhere = hut->findVisitorSlot("anywhere");
    ASSERT_NE(nullptr, anywhere);
    Unit* inside = addUnit(27, 21);
    settle(inside);
    EXPECT_TRUE(inside->walkToVisitorSlot(anywhere, &result));

    // No slot counts as reached.
    result = PathFinderResult_Partial;
    EXPECT_TRUE(unit->walkToVisitorSlot(nullptr, &result));
    EXPECT_EQ(PathFinderResult_NotFound, result);
}

TEST_F(VisitorSlotWalkTest, WaitsWhileAnotherHoldsTheSlot)
{
    ASSERT_NE(nullptr, slot);
    Unit* holder = addUnit(26, 21);
    settle(holder);
    holder->setVisitorSlot(slot);
    ASSERT_TRUE(holder->walkToVisitorSlot(slot, nullptr));
    ASSERT_EQ(holder, slot->getVisitor());

    Unit* second = addUnit(26, 21);
    settle(second);
    second->setVisitorSlot(slot);
    PathFinderResult result = PathFinderResult_Partial;
    EXPECT_FALSE(second->walkToVisitorSlot(slot, &result));
    EXPECT_EQ(PathFinderResult_NotFound, result);
    EXPECT_EQ(Unit_Idle, second->getState()) << "it waits where it stands";
    EXPECT_EQ(holder, slot->getVisitor());

    // Once the holder goes, the second enters.
    holder->setVisitorSlot(nullptr);
    EXPECT_TRUE(second->walkToVisitorSlot(slot, &result));
    EXPECT_EQ(second, slot->getVisitor());
}

TEST_F(VisitorSlotWalkTest, NoPathPausesAndASpentBudgetDefers)
{
    ASSERT_NE(nullptr, slot);
    // Cut off: the unit stands on an island of its own.
    map->setTileGrounds(10, 15, 5, 10, &rock, 0);
    map->setTileGround(12, 20, &meadow, 0);
    Unit* stranded = addUnit(12, 20);
    settle(stranded);
    PathFinderResult result = PathFinderResult_Partial;
    EXPECT_FALSE(stranded->walkToVisitorSlot(slot, &result));
    EXPECT_EQ(PathFinderResult_NotFound, result);
    EXPECT_EQ(Unit_NoPath, stranded->getState());
    EXPECT_FLOAT_EQ(5.0f, stranded->getTimer());

    map->getSearchBudget().startFrame();
    Unit* walker = addUnit(18, 20);
    settle(walker);
    for (int i = 0; i < 10; ++i) {
        map->getSearchBudget().countSearch();
    }
    ASSERT_TRUE(map->getSearchBudget().isSpent());
    EXPECT_FALSE(walker->walkToVisitorSlot(slot, &result));
    EXPECT_EQ(PathFinderResult_Deferred, result);
    EXPECT_EQ(Unit_Idle, walker->getState());
    EXPECT_EQ(1, walker->getDeferCount());
}

}  // namespace
}  // namespace unittest

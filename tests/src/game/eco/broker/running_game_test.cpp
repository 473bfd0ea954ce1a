// The process-wide entry points act on the running game: the broker of its tile map and the
// search budget of that map; while no game runs they touch no map.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../map/building/building_test_support.h"
#include "game/eco/broker.h"
#include "game/eco/stock.h"
#include "game/eco/transaction.h"
#include "game/map/path.h"
#include "game/map/pathfinder.h"
#include "game/map/search_budget.h"

namespace {

using namespace buildingtest;
using game::eco::Broker;
using game::eco::Transaction;
namespace pathfinding = game::map::pathfinding;

class RunningGameTest : public Town, public ::testing::Test {
protected:
    RunningGameTest() : store("store", 1, 1, 0)
    {
        store.addResourceSlot(ResourceSlotClass(10, wood.get(), ResourceSlot_Output));
    }
    ~RunningGameTest() override { game.reset(); }

    // A store on the map holding `amount` and a unit beside it.
    ResourceSlot* storeHolding(float amount)
    {
        Building* b = place(store, 10, 10);
        EXPECT_NE(nullptr, b);
        ResourceSlot* slot = b->getResourceSlots()[0];
        slot->getStock()->setAmount(amount);
        return slot;
    }

    BuildingClass store;
};

TEST_F(RunningGameTest, TheOneBrokerIsTheRunningGamesMapBroker)
{
    EXPECT_EQ(&map->getBroker(), &Broker::getInstance());
    ResourceSlot* slot = storeHolding(4);
    EXPECT_TRUE(Broker::getInstance().isRegistered(slot));

    // getInstance follows the running game rather than keeping the first broker it found. With the
    // game gone it falls back to an idle broker, which keeps its address from call to call and
    // holds no slots or bookings of the game before.
    game.reset();
    map = nullptr;
    Broker& idle = Broker::getInstance();
    EXPECT_EQ(&idle, &Broker::getInstance()) << "the same broker while no game runs";
    EXPECT_TRUE(idle.getTransactions().empty());
    EXPECT_TRUE(idle.getResourceSlots().empty());

    // A new game brings its own map's broker.
    game.reset(new game::GameInstance());
    map = grassMap(&grass, 24);
    game->setTileMap(map);
    EXPECT_EQ(&map->getBroker(), &Broker::getInstance());
    EXPECT_NE(&idle, &Broker::getInstance());
}

// Each static entry point ends a booking at the running game's broker as the broker's own
// operation does.
TEST_F(RunningGameTest, StaticCommitAndCancelEndBookingsOfTheRunningGame)
{
    // stored and booked set the scene; the After columns are what must remain. A pick-up of 5 with
    // 2 stored ends with stock 0 and cargo 2, a delivery of 3 onto 4 with stock 7 and an empty
    // cargo. A cancelled row ends where it began: stock 4, and for a delivery the 3 still in the
    // cargo.
    struct Case {
        const char* what;
        bool pickUp;
        bool commit;
        float stored;
        float booked;
        float storedAfter;
        float cargoAfter;
    } const cases[] = {
        {"pick-up committed", true, true, 4, 3, 1, 3},
        {"pick-up of more than is left committed", true, true, 2, 5, 0, 2},
        {"pick-up cancelled", true, false, 4, 3, 4, 0},
        {"delivery committed", false, true, 4, 3, 7, 0},
        {"delivery cancelled", false, false, 4, 3, 4, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceSlot* slot = storeHolding(c.stored);
        TestUnit* unit = addUnit(12, 12);
        if (!c.pickUp) {
            unit->setCargo(ResourceAmount(wood.get(), c.booked));
        }
        Transaction* t = c.pickUp ? slot->bookPickUp(unit, c.booked) : slot->bookDelivery(unit, c.booked);
        ASSERT_NE(nullptr, t);
        ASSERT_TRUE(map->getBroker().hasTransaction(t));
        if (c.commit) {
            Broker::commit(t);
        } else {
            Broker::cancel(t);
        }
        EXPECT_TRUE(map->getBroker().getTransactions().empty());
        EXPECT_EQ(nullptr, unit->getTransaction());
        EXPECT_TRUE(slot->getStock()->getTransactions().empty());
        EXPECT_EQ(c.storedAfter, slot->getStock()->getAmount());
        EXPECT_EQ(c.cargoAfter, unit->getCargo().amount);
        // Frees tile (10, 10) and removes the unit, so that the next case can use the same places.
        // The zero-length update runs the game once without letting time pass.
        slot->getBuilding()->demolish();
        unit->enqueueForDeletion();
        game->update(0.0f);
    }
}

TEST_F(RunningGameTest, StaticEntryPointsLeaveBookingsOfAnotherMapAlone)
{
    game::map::TileMap other(20, 20);
    other.setTileGrounds(0, 0, 20, 20, &grass, 0);
    std::unique_ptr<Building> away(store.createInstance());
    away->getResourceSlots()[0]->getStock()->setAmount(5);
    ASSERT_TRUE(other.add(9, 9, away.get()));
    Transaction* t = away->getResourceSlots()[0]->bookPickUp(nullptr, 2);
    ASSERT_NE(nullptr, t);

    // Commit and cancel can follow each other on the same t only because neither ends it: t is
    // booked at the other map's broker, while the static calls go to the running game's. A commit
    // that went through would leave 3 of the 5.
    Broker::commit(t);
    Broker::cancel(t);
    EXPECT_TRUE(other.getBroker().hasTransaction(t));
    EXPECT_EQ(5.0f, away->getResourceSlots()[0]->getStock()->getAmount());

    other.getBroker().cancelTransaction(t);
    other.remove(away.get());
}

TEST_F(RunningGameTest, StaticEntryPointsWithoutAGameTouchNoMap)
{
    ResourceSlot* slot = storeHolding(4);
    Transaction* t = slot->bookPickUp(nullptr, 1);
    game::GameInstance* running = game::GameInstance::current;
    // Hides the game without destroying it, so map and t stay valid and can be checked afterwards.
    // A commit that reached the map would take 1 and leave 3. Once the pointer is back, the same
    // static cancel ends the booking.
    game::GameInstance::current = nullptr;
    Broker::commit(t);
    Broker::cancel(t);
    EXPECT_NE(&map->getBroker(), &Broker::getInstance());
    game::GameInstance::current = running;
    EXPECT_TRUE(map->getBroker().hasTransaction(t));
    EXPECT_EQ(4.0f, slot->getStock()->getAmount());
    Broker::cancel(t);
    EXPECT_FALSE(map->getBroker().hasTransaction(t));
}

// The search budget of the running game's map, driven only through the process-wide entry
// points: one search a frame, ten a game second, none counted while the limitation is off.
TEST_F(RunningGameTest, BudgetEntryPointsActOnTheRunningGamesMap)
{
    // Expected values are read after the step. One search in the frame or 10 in the second spends
    // the budget. LimitOff only silences the check: Count still raises the numbers to 2 and 3, so
    // LimitOn reports the budget spent at once. NewFrame clears the frame count alone, so at 10 in
    // the second a fresh frame stays spent until NewSecond. NewSecond in turn keeps the frame
    // count, hence 1 and 0 is still spent until the next frame.
    enum Step { Count, NewFrame, NewSecond, LimitOff, LimitOn };
    struct Case {
        Step step;
        bool reached;
        int thisFrame;
        int thisSecond;
    } const steps[] = {
        {NewFrame, false, 0, 0}, {Count, true, 1, 1},     {NewFrame, false, 0, 1},  {Count, true, 1, 2},
        {LimitOff, false, 1, 2}, {Count, false, 2, 3},    {LimitOn, true, 2, 3},    {NewFrame, false, 0, 3},
        {Count, true, 1, 4},     {NewFrame, false, 0, 4}, {Count, true, 1, 5},      {NewFrame, false, 0, 5},
        {Count, true, 1, 6},     {NewFrame, false, 0, 6}, {Count, true, 1, 7},      {NewFrame, false, 0, 7},
        {Count, true, 1, 8},     {NewFrame, false, 0, 8}, {Count, true, 1, 9},      {NewFrame, false, 0, 9},
        {Count, true, 1, 10},    {NewFrame, true, 0, 10}, {NewSecond, false, 0, 0}, {Count, true, 1, 1},
        {NewSecond, true, 1, 0}, {NewFrame, false, 0, 0},
    };
    game::map::SearchBudget const& budget = map->getSearchBudget();
    int i = 0;
    for (Case const& c : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << i++);
        switch (c.step) {
        case Count: pathfinding::countSearch(); break;
        case NewFrame: pathfinding::resetFrameCount(); break;
        case NewSecond: pathfinding::resetSecondCount(); break;
        case LimitOff: pathfinding::setLimitationEnabled(false); break;
        case LimitOn: pathfinding::setLimitationEnabled(true); break;
        }
        EXPECT_EQ(c.reached, pathfinding::hasLimitationReached());
        EXPECT_EQ(c.reached, budget.isSpent());
        EXPECT_EQ(c.thisFrame, budget.searchesThisFrame());
        EXPECT_EQ(c.thisSecond, budget.searchesThisSecond());
    }
}

TEST_F(RunningGameTest, WithoutAGameThereIsNoBudget)
{
    pathfinding::countSearch();
    ASSERT_TRUE(pathfinding::hasLimitationReached());
    game::GameInstance* running = game::GameInstance::current;
    game::GameInstance::current = nullptr;
    // No game means no limit, although the map's own budget is spent at this moment.
    EXPECT_FALSE(pathfinding::hasLimitationReached());
    // If this reached the map, isLimited would be false below.
    pathfinding::setLimitationEnabled(false);
    pathfinding::resetFrameCount();
    pathfinding::resetSecondCount();
    pathfinding::countSearch();
    game::GameInstance::current = running;
    EXPECT_TRUE(map->getSearchBudget().isLimited());
    EXPECT_EQ(1, map->getSearchBudget().searchesThisFrame());
    EXPECT_EQ(1, map->getSearchBudget().searchesThisSecond());
}

// A remembered route holds its two end tiles and the path, in that order, and nothing else;
// the cache keeps its order of use beside it.
TEST(PathCacheEntryTest, HoldsTheEndsAndThePath)
{
    Path path(Coordinate(1, 2), Coordinate(4, 2));
    PathCacheEntry entry{Coordinate(1, 2), Coordinate(4, 2), path};
    // An extra member or padding would make the entry larger than two coordinates and a path, and
    // fail here.
    EXPECT_EQ(sizeof(Coordinate) * 2 + sizeof(Path), sizeof(PathCacheEntry));
    game::map::PathCache cache;
    cache.push_back(entry);
    cache.push_back(PathCacheEntry{Coordinate(4, 2), Coordinate(9, 9), Path(Coordinate(4, 2), Coordinate(9, 9))});
    ASSERT_EQ(2u, cache.size());
    EXPECT_EQ(Coordinate(1, 2), cache.front().start);
    EXPECT_EQ(Coordinate(4, 2), cache.front().end);
    EXPECT_EQ(path, cache.front().path);
    // The entry pushed later has the greater age. The age is read from the cache's own element;
    // PathCacheEntry has no room for it.
    EXPECT_LT(cache.front().age, cache.back().age);
    std::vector<game::map::PathCache::Handle> hits;
    const Coordinate shared(4, 2);
    // (4, 2) is the end of the first route and the start of the second. Both ends count in the
    // search, so this one tile finds two routes.
    cache.findByEnds(&shared, 1, &hits);
    EXPECT_EQ(2u, hits.size());
}

}  // namespace

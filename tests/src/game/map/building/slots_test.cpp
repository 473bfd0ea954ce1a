/*
 * Drives building slots from outside, by setting stock amounts and unit states, and checks what
 * the building, the map and the ticket handler make of it. Full storage opens tickets, emptied
 * slots start growth or demolition, and visitor slots mirror the units that use them. Most effects
 * are expected at once, inside the call that changed the stock or unit; game updates serve growth
 * over time and queued deletions. The Town fixtures hold their building classes as members and
 * reset the game in their destructors, because buildings refer to their classes and must go first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "building_test_support.h"
#include "game/map/buildingtickets.h"

namespace {

using namespace buildingtest;

// ---- Stock-full tickets ----

class StockFullTest : public Town, public ::testing::Test {
protected:
    // The warehouse has two separate stocks of 10, so one building can be full twice over; the
    // market's slot uses the shared coin stock instead of its own.
    StockFullTest() : warehouse("warehouse", 1, 1, 0), market("market", 1, 1, 0)
    {
        warehouse.addResourceSlot(ResourceSlotClass(10, wood.get(), ResourceSlot_Output));
        warehouse.addResourceSlot(ResourceSlotClass(10, stone.get(), ResourceSlot_Output));
        market.addResourceSlot(ResourceSlotClass(100, coins.get(), ResourceSlot_Output | ResourceSlot_Global));
    }
    ~StockFullTest() override { game.reset(); }
    BuildingClass warehouse;
    BuildingClass market;
};

TEST_F(StockFullTest, OneTicketPerBuildingClosedByAnySlotDroppingBelowFull)
{
    Building* a = place(warehouse, 10, 10);
    Building* b = place(warehouse, 12, 12);
    ASSERT_TRUE(a && b);
    ResourceSlot* woodSlot = a->getResourceSlots()[0];
    ResourceSlot* stoneSlot = a->getResourceSlots()[1];

    woodSlot->getStock()->setAmount(10);
    ASSERT_EQ(1u, openTickets(game::TicketType_BuildingStockFull));
    game::Ticket* t = game->getTicketHandler().getTickets().back();
    // The casts go through MapObject step by step, so the address compared is that of the
    // building's MapObject part as a sender.
    EXPECT_EQ(static_cast<game::ITicketSender*>(static_cast<MapObject*>(a)), t->getSender());
    // The ticket carries the slot that filled up first, here wood.
    EXPECT_EQ(woodSlot, t->getData());
    EXPECT_EQ(a, t->getGotoTarget());
    EXPECT_EQ("but_goto.png", t->getButtonImage());

    stoneSlot->getStock()->setAmount(10);
    // The building already has its ticket, so a second full slot adds none; a full slot in another
    // building does.
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingStockFull));
    b->getResourceSlots()[0]->getStock()->setAmount(10);
    EXPECT_EQ(2u, openTickets(game::TicketType_BuildingStockFull));

    // The stone slot dropping closes the building's ticket although wood is still full.
    stoneSlot->getStock()->setAmount(5);
    EXPECT_EQ(1u, openTickets(game::TicketType_BuildingStockFull));
    EXPECT_EQ(b, game->getTicketHandler().getTickets().back()->getGotoTarget());
}

TEST_F(StockFullTest, GlobalSlotReportsTheSharedStorage)
{
    // The shared coin stock is tied to the stockyard instead of a fixed capacity, so its room
    // depends on the markets that stand.
    game->getGlobalStock().createStock(coins.get(), game->getGlobalStock().getStockyard());
    Building* m = place(market, 10, 10);
    ASSERT_NE(nullptr, m);
    game::eco::Stock* global = game->getGlobalStock().getGlobalStockFor(coins.get());
    ResourceSlot* slot = m->getResourceSlots()[0];
    ASSERT_EQ(global, slot->getStock());
    EXPECT_FALSE(slot->ownsStock());
    // The whole capacity comes from the one market's slot of 100.
    EXPECT_EQ(100.0f, game->getGlobalStock().getStockyard()->getCapacity());

    global->setAmount(100);
    ASSERT_EQ(1u, openTickets(game::TicketType_GlobalStockFull));
    game::Ticket* t = game->getTicketHandler().getTickets().back();
    EXPECT_EQ(&game->getGlobalStock(), t->getSender());
    // The shared storage belongs to no single building, so there is no place to go to.
    EXPECT_EQ(nullptr, t->getGotoTarget());
    EXPECT_EQ("but_build_2.png", t->getButtonImage());
    // The market's slot sees the same full stock, but it must not open a ticket of its own beside
    // the shared one.
    EXPECT_EQ(0u, openTickets(game::TicketType_BuildingStockFull));

    global->setAmount(40);
    EXPECT_EQ(0u, openTickets(game::TicketType_GlobalStockFull));

    // Demolished, the market takes its storage room with it.
    m->demolish();
    // An update of zero seconds gives queued deletions their turn without letting time pass.
    game->update(0.0f);
    EXPECT_EQ(0.0f, game->getGlobalStock().getStockyard()->getCapacity());
}

// ---- Growth, re-growth and exhaustion ----

class GrowthTest : public Town, public ::testing::Test {
protected:
    // Field and meadow grow the same grain at the same rate and differ only in GrowsAsGroup, so
    // the tests can set grouped against single regrowth.
    GrowthTest() : field("field", 1, 1, 0), meadow("meadow", 1, 1, 0), mine("mine", 1, 1, 0), farm("farm", 1, 1, 0)
    {
        const int crop = ResourceSlot_Output | ResourceSlot_SelfGrowing | ResourceSlot_Regrows;
        ResourceSlotClass grouped(10, grain.get(), crop | ResourceSlot_GrowsAsGroup);
        grouped.setGrowthRate(100);
        field.addResourceSlot(grouped);
        ResourceSlotClass single(10, grain.get(), crop);
        single.setGrowthRate(100);
        meadow.addResourceSlot(single);
        mine.addResourceSlot(ResourceSlotClass(5, stone.get(), ResourceSlot_Output | ResourceSlot_DemolishWhenEmpty));
        ResourceSlotClass slow(0, 10, grain.get(), ResourceSlot_Output | ResourceSlot_SelfGrowing);
        // A range of 0 to 0 starts the farm empty, so the growth test can count from zero.
        slow.setInitialRange(0, 0);
        slow.setGrowthRate(2.5f);
        farm.addResourceSlot(slow);
    }
    ~GrowthTest() override { game.reset(); }

    // Empties slot 0, the only slot these classes have; the stock itself tells the building, so no
    // further call is needed.
    static void harvest(Building* b) { b->getResourceSlots()[0]->getStock()->setAmount(0); }

    BuildingClass field;
    BuildingClass meadow;
    BuildingClass mine;
    BuildingClass farm;
};

// The meadow touches field a and grows the same grain, but it is of another class and must stay
// out of the group.
TEST_F(GrowthTest, GroupedRegrowthWaitsForEveryConnectedFieldOfTheClass)
{
    Building* a = place(field, 10, 10);
    Building* b = place(field, 11, 10);
    Building* other = place(meadow, 10, 11);
    ASSERT_TRUE(a && b && other);
    ASSERT_EQ(BuildingState_Active, a->getState());
    // The list of connected buildings includes the building asked.
    EXPECT_EQ((std::vector<Building*>{a, b}), a->getConnectedBuildings());

    BuildingLog logA("a"), logB("b");
    a->addListener(&logA);
    b->addListener(&logB);

    harvest(a);
    // Field a is empty but waits, because b still has its crop; emptying b then moves both to
    // Growing together.
    EXPECT_EQ(BuildingState_Active, a->getState());
    EXPECT_EQ(BuildingState_Active, b->getState());
    EXPECT_EQ(0u, logA.count("aenter5"));

    harvest(b);
    EXPECT_EQ(BuildingState_Growing, a->getState());
    EXPECT_EQ(BuildingState_Growing, b->getState());
    EXPECT_EQ(BuildingState_Active, other->getState());
    // The logs are locals and die before the game does, so they must be unregistered here.
    a->removeListener(&logA);
    b->removeListener(&logB);
}

TEST_F(GrowthTest, PendingPickUpDelaysRegrowthUntilItEnds)
{
    Building* m = place(meadow, 10, 10);
    ASSERT_NE(nullptr, m);
    ResourceSlot* slot = m->getResourceSlots()[0];
    TestUnit* farmer = addUnit(12, 12);
    // The farmer books all ten units, and this open transaction is what holds regrowth back.
    game::eco::Transaction* t = slot->bookPickUp(farmer, 10);
    // Emptied while the pick-up is still pending: not yet.
    slot->getStock()->setAmount(0.5f);
    EXPECT_EQ(BuildingState_Active, m->getState());
    // Ending the booking triggers the check itself, without an update. The 0.5 still in stock does
    // not prevent regrowth, so the slot need not be at exactly zero.
    farmer->cancelTransaction(t);
    EXPECT_EQ(BuildingState_Growing, m->getState());
}

TEST_F(GrowthTest, GrowingBuildingFillsUpAndBecomesActive)
{
    Building* f = place(farm, 10, 10);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(BuildingState_Growing, f->getState());
    EXPECT_EQ(UpdateInterval_EverySecond, f->getUpdateInterval());
    // 2.5 per 100 s of growth: ten units take 400 s.
    for (int i = 0; i < 399; ++i) game->update(1.0f);
    EXPECT_EQ(BuildingState_Growing, f->getState());
    // Each second adds 2.5 / 100 = 0.025, so 399 updates give 9.975, just below the capacity of
    // 10.
    EXPECT_NEAR(9.975f, f->getResourceSlots()[0]->getStock()->getAmount(), 0.01f);
    // The 400th second should reach 10, but sums of floats may fall a little short; the second
    // update covers that, and the amount must still stop at exactly 10.
    game->update(1.0f);
    game->update(1.0f);
    EXPECT_EQ(BuildingState_Active, f->getState());
    EXPECT_EQ(10.0f, f->getResourceSlots()[0]->getStock()->getAmount());
}

TEST_F(GrowthTest, ExhaustedBuildingIsDemolished)
{
    Building* m = place(mine, 10, 10);
    ASSERT_NE(nullptr, m);
    BuildingLog log;
    m->addListener(&log);
    // One unit left is not exhausted; only the drop to 0 demolishes the mine.
    m->getResourceSlots()[0]->getStock()->setAmount(1);
    EXPECT_EQ(0u, log.count("demolished"));
    m->getResourceSlots()[0]->getStock()->setAmount(0);
    EXPECT_EQ(1u, log.count("demolished"));
    EXPECT_EQ(nullptr, map->getTile(10, 10)->building);
    // The tile is freed at once while the object is only queued, so m is still valid here.
    EXPECT_TRUE(map->isEnqueuedForDeletion(m));
    // This has to come before the update, which carries out the deletion of m.
    m->removeListener(&log);
    game->update(0.0f);
}

// ---- Initial amounts ----

struct InitialCase {
    float minimum;
    // May be infinity, in which case the building is expected to start at its full capacity.
    float maximum;
    float capacity;
};

class InitialAmountTest : public World, public ::testing::TestWithParam<InitialCase> {};

TEST_P(InitialAmountTest, StaysInItsRangeAndTheCapacity)
{
    InitialCase const& p = GetParam();
    BuildingClass c("grove", 1, 1, 0);
    ResourceSlotClass s(p.capacity, wood.get(), ResourceSlot_Output | ResourceSlot_SelfGrowing);
    s.setInitialRange(p.minimum, p.maximum);
    c.addResourceSlot(s);
    // Fixed seeds, 7919 times 1 to 39, make each run draw the same amounts, so a failure can be
    // repeated.
    for (unsigned seed = 1; seed < 40; ++seed) {
        zkutil::globalRand.setSeed(seed * 7919u);
        // The building is never put on a map, so the test owns it and frees it in each round,
        // before its class goes.
        std::unique_ptr<Building> b(c.createInstance());
        const float amount = b->getResourceSlots()[0]->getStock()->getAmount();
        if (std::isinf(p.maximum)) {
            // An upper bound of infinity would let any amount pass, so the exact capacity is
            // demanded instead.
            EXPECT_EQ(p.capacity, amount);
        } else {
            EXPECT_GE(amount, p.minimum);
            EXPECT_LE(amount, p.maximum);
        }
    }
}

// The ranges are a single value, one inside the capacity, one that ends at the capacity, and one
// without an upper end.
INSTANTIATE_TEST_SUITE_P(Ranges, InitialAmountTest,
                         ::testing::Values(InitialCase{3, 3, 10}, InitialCase{2, 6, 10}, InitialCase{4, 10, 10},
                                           InitialCase{0, std::numeric_limits<float>::infinity(), 50}));

// An even draw between 2 and 10 would hardly ever hit exactly 10, so many full results show that
// full capacity is chosen as a case of its own.
TEST(InitialAmount, FullCapacityRangeGivesTheCapacityAboutHalfTheTime)
{
    game::eco::Resource r(static_cast<char>(200), "oak", 1, 0, 0, 0);
    ResourceSlotClass s(2, 10, &r, ResourceSlot_SelfGrowing);
    zkutil::globalRand.setSeed(99);
    int full = 0;
    for (int i = 0; i < 400; ++i) full += s.drawInitialAmount() == 10.0f ? 1 : 0;
    // At one half, 400 draws give about 200 full ones with a standard deviation of 10, so the
    // limits lie five deviations away.
    EXPECT_GT(full, 150);
    EXPECT_LT(full, 250);
    // The id counter is static and outlives this test, so it is put back for the tests that
    // follow.
    game::eco::Resource::resetNextId();
}

// ---- Visitor slots ----

class VisitorSlotTest : public Town, public ::testing::Test {
protected:
    VisitorSlotTest() : tavern("tavern", 2, 2, 0)
    {
        VisitorSlotClass* bar = new VisitorSlotClass("bar");
        bar->setQueued(1);
        // Positions are offsets from the building's origin: with the tavern at (10, 10) this is
        // (12, 10), just outside its 2 by 2 footprint.
        bar->addPosition(Coordinate(2, 0));
        tavern.addVisitorSlot(bar);
        tavern.addVisitorSlot(new VisitorSlotClass("stove"));
    }
    ~VisitorSlotTest() override { game.reset(); }
    BuildingClass tavern;
};

// The digit in each logged word is the slot's new state: 2 idle, 3 working, 1 occupied, 0 empty.
TEST_F(VisitorSlotTest, VisitorStateFollowsTheUnitAndRepeatsNothing)
{
    Building* b = place(tavern, 10, 10);
    ASSERT_NE(nullptr, b);
    VisitorSlot* stove = b->findVisitorSlot("stove");
    ASSERT_NE(nullptr, stove);
    BuildingLog log;
    b->addListener(&log);
    TestUnit* cook = addUnit(12, 12);
    cook->setState(Unit_Idle);

    stove->setVisitor(cook);
    stove->setVisitor(cook);
    // Setting the same visitor again is not a change, so one word is logged, not two.
    EXPECT_EQ((std::vector<std::string>{"visitor2"}), log.words);
    EXPECT_EQ(VisitorSlot_Idle, stove->getState());

    cook->setState(Unit_WorkingInBuilding);
    EXPECT_EQ(VisitorSlot_Working, stove->getState());
    cook->setState(Unit_Working);
    // Unit_Working leaves the slot in the working state it already had, so only the change to
    // walking is reported.
    cook->setState(Unit_Walking);
    EXPECT_EQ(VisitorSlot_Occupied, stove->getState());
    EXPECT_EQ((std::vector<std::string>{"visitor2", "visitor3", "visitor1"}), log.words);

    stove->setVisitor(nullptr);
    EXPECT_EQ("visitor0", log.words.back());
    // The notice of an emptied slot still names the unit that left.
    EXPECT_EQ(cook, log.visitors.back());
    cook->setState(Unit_Idle);
    // The slot no longer follows the cook, so the count stays at the four words logged so far.
    EXPECT_EQ(4u, log.words.size());
    b->removeListener(&log);
}

TEST_F(VisitorSlotTest, QueuedSlotLetsTheReservedUnitNextToItGoFirst)
{
    Building* b = place(tavern, 10, 10);
    ASSERT_NE(nullptr, b);
    VisitorSlot* bar = b->findVisitorSlot("bar");
    EXPECT_TRUE(bar->isAt(12, 10));
    EXPECT_FALSE(bar->isAt(10, 10));
    EXPECT_TRUE(b->findVisitorSlot("stove")->isAt(11, 11));

    TestUnit* far = addUnit(15, 15);
    TestUnit* near = addUnit(13, 10);
    // With nobody else in the queue, even a unit far from the bar is let in, and asking makes its
    // reservation.
    EXPECT_TRUE(bar->requestAccess(far));
    EXPECT_EQ(1, bar->getReservationCount());
    EXPECT_FALSE(bar->requestAccess(near));
    EXPECT_EQ(2, bar->getReservationCount());
    // The refused first request left a reservation. Now near, at (13, 10) right beside the bar's
    // (12, 10), goes ahead of far although far reserved earlier. Asking again adds no reservation,
    // so the count stays at 2.
    EXPECT_TRUE(bar->requestAccess(near));
    EXPECT_FALSE(bar->requestAccess(far));
    EXPECT_EQ(2, bar->getReservationCount());
    // Unqueued slots always let units in.
    EXPECT_TRUE(b->findVisitorSlot("stove")->requestAccess(far));
}

TEST_F(VisitorSlotTest, EnteringAnOccupiedSlotIsRefused)
{
    Building* b = place(tavern, 10, 10);
    ASSERT_NE(nullptr, b);
    VisitorSlot* stove = b->findVisitorSlot("stove");
    TestUnit* first = addUnit(12, 12);
    TestUnit* second = addUnit(12, 13);
    // Assigning the slot reserves it, and two units may hold reservations for a slot that takes
    // one visitor.
    first->setVisitorSlot(stove);
    second->setVisitorSlot(stove);
    EXPECT_EQ(2, stove->getReservationCount());
    EXPECT_TRUE(b->canEnter(first));
    EXPECT_TRUE(b->enter(first));
    EXPECT_EQ(first, stove->getVisitor());
    EXPECT_FALSE(b->canEnter(second));
    // The visitor itself is not shut out by its own presence.
    EXPECT_TRUE(b->canEnter(first));

    b->leave(first);
    EXPECT_EQ(nullptr, stove->getVisitor());
    EXPECT_TRUE(b->canEnter(second));
    b->cancelReservations(second);
    // Zero after cancelling only the second unit's reservation means that the first's ended with
    // its visit.
    EXPECT_EQ(0, stove->getReservationCount());
}

TEST_F(VisitorSlotTest, DeletedUnitsLeaveTheirSlotsAndDeletedSlotsForgetTheirUnits)
{
    Building* b = place(tavern, 10, 10);
    ASSERT_NE(nullptr, b);
    VisitorSlot* stove = b->findVisitorSlot("stove");
    TestUnit* guest = addUnit(12, 12);
    TestUnit* waiting = addUnit(12, 13);
    guest->setVisitorSlot(stove);
    b->enter(guest);
    waiting->setVisitorSlot(stove);
    guest->enqueueForDeletion();
    game->update(0.0f);
    EXPECT_EQ(nullptr, stove->getVisitor());
    // The deleted guest loses both its visit and its reservation, while the waiting unit keeps its
    // own.
    EXPECT_EQ(1, stove->getReservationCount());

    b->demolish();
    game->update(0.0f);
    // The slot went with the building, so the unit's pointer must be cleared or it would dangle.
    EXPECT_EQ(nullptr, waiting->getVisitorSlot());
}

}  // namespace

/*
 * Drives a Stock, which holds an amount of one resource, inside a Stockyard whose capacity it may
 * share with other stocks. Each case changes amounts through the stock and reads the result back
 * from the stock or from the yard's free space, total and fill ratio. Where announcements matter,
 * a Recorder is attached and then removed before it goes out of scope, since the stock is given a
 * bare pointer to it. The fixture supplies two resources and resets the shared id counter after
 * each case, so that cases do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "game/eco/stock.h"
#include "game/eco/transaction.h"

namespace {

using game::eco::Resource;
using game::eco::ResourceAmount;
using game::eco::Stock;
using game::eco::Stockyard;

const float kInf = std::numeric_limits<float>::infinity();

struct Change {
    const Stock* stock;
    float oldAmount;
    float newAmount;
};

class Recorder : public game::eco::StockListener {
public:
    void onResourceAmountChanged(const Stock* s, float o, float n) override
    {
        changes.push_back({s, o, n});
        // The change is stored first, so a hook already finds it in the list. The test is needed
        // because calling an empty std::function throws.
        if (onChange) onChange();
    }
    std::vector<Change> changes;
    std::function<void()> onChange;
};

class FixedProvider : public game::eco::IStockyardProvider {
public:
    explicit FixedProvider(float c) : capacity(c) {}
    float getStockyardCapacity() const override { return capacity; }
    // Public and writable, so that a test can change it without the yard being told.
    float capacity;
};

class StockTest : public ::testing::Test {
protected:
    StockTest() : wood(101, "wood", 0x0101, 1, 2, 0.1f), coins(102, "coins", 0x0201, 1, 1, 0.03f) {}
    ~StockTest() override { Resource::resetNextId(); }

    Resource wood;
    Resource coins;
};

TEST_F(StockTest, SharedStockyardLeavesOnlyTheRoomOfTheOthers)
{
    Stockyard yard(100.0f);
    Stock first(&wood, &yard);
    Stock second(&coins, &yard);
    first.setAmount(70.0f);
    second.setAmount(20.0f);
    EXPECT_FLOAT_EQ(10.0f, yard.getFreeSpace());
    EXPECT_FLOAT_EQ(90.0f, yard.getTotalAmount());

    // Only the other stock's 70 counts against the request: 50 is cut to 100 - 70 = 30, and the 20
    // already held here takes no room from itself.
    second.setAmount(50.0f);
    EXPECT_FLOAT_EQ(30.0f, second.getAmount());
    EXPECT_FLOAT_EQ(0.0f, yard.getFreeSpace());
    EXPECT_FLOAT_EQ(1.0f, yard.getFillRatio());

    // Emptying one gives its room back to the other.
    first.setAmount(0.0f);
    second.add(45.0f);
    EXPECT_FLOAT_EQ(75.0f, second.getAmount());
    EXPECT_TRUE(second.isShared());
}

TEST_F(StockTest, AddOnFullStockyardChangesNothing)
{
    Stockyard yard(10.0f);
    Stock a(&wood, &yard);
    Stock b(&coins, &yard);
    a.setAmount(10.0f);
    Recorder rec;
    b.addListener(&rec);
    // The other stock fills the yard, so the room is 0. An add that brings nothing in must not be
    // announced either.
    b.add(3.0f);
    EXPECT_EQ(0.0f, b.getAmount());
    EXPECT_TRUE(rec.changes.empty());
    b.removeListener(&rec);
}

TEST_F(StockTest, AddIsClampedAndOverLimitIsNot)
{
    Stock s(&wood, 10.0f);
    s.add(8.0f);
    // 8 + 8 = 16 is cut to the capacity of 10.
    s.add(8.0f);
    EXPECT_FLOAT_EQ(10.0f, s.getAmount());
    s.addOverLimit(10.0f);
    EXPECT_FLOAT_EQ(20.0f, s.getAmount());
    // Writing back the current amount is not a no-op: setAmount clamps, so the 20 falls to 10.
    s.setAmount(s.getAmount());
    EXPECT_FLOAT_EQ(10.0f, s.getAmount());
    s.setAmount(-4.0f);
    EXPECT_EQ(0.0f, s.getAmount());
    // NaN fails every ordered comparison, so it needs care beyond a plain range check; it has to
    // end as 0.
    s.setAmount(std::nanf(""));
    EXPECT_EQ(0.0f, s.getAmount());
    EXPECT_FALSE(s.isShared());
}

TEST_F(StockTest, RemoveTakesAtMostWhatIsStored)
{
    Stock s(&wood, 10.0f);
    s.setAmount(3.0f);
    ResourceAmount taken = s.remove(5.0f);
    EXPECT_EQ(&wood, taken.resource);
    EXPECT_FLOAT_EQ(3.0f, taken.amount);
    EXPECT_EQ(0.0f, s.getAmount());
    s.setAmount(4.0f);
    EXPECT_FLOAT_EQ(1.5f, s.remove(1.5f).amount);
    EXPECT_FLOAT_EQ(2.5f, s.getAmount());
    // Goods a reward put above the room: taking one leaves the rest.
    s.addOverLimit(17.5f);
    EXPECT_FLOAT_EQ(1.0f, s.remove(1.0f).amount);
    EXPECT_FLOAT_EQ(19.0f, s.getAmount());
    // The room is 10 - 19 = -9 here. An add must neither apply that negative room nor cut the
    // amount to 10.
    s.add(5.0f);
    EXPECT_FLOAT_EQ(19.0f, s.getAmount()) << "no room, nothing comes in";
}

// What a savegame recorded comes back as it was, above the room too; what no game writes
// reads as setAmount reads it.
TEST_F(StockTest, RestoredAmountsIgnoreTheRoom)
{
    const struct {
        float saved;
        float expected;
    } cases[] = {
        {4.0f, 4.0f},  {25.5f, 25.5f},        {0.0f, 0.0f},
        {-3.0f, 0.0f}, {std::nanf(""), 0.0f}, {std::numeric_limits<float>::infinity(), 10.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.saved);
        Stock s(&wood, 10.0f);
        // Starts from 7 so that an expected 0 proves a write and not an untouched stock.
        s.setAmount(7.0f);
        s.restoreAmount(c.saved);
        EXPECT_FLOAT_EQ(c.expected, s.getAmount());
    }
}

TEST_F(StockTest, ListenersHearOnlyWholeNumberChanges)
{
    struct Case {
        float from;
        float to;
        bool heard;
    };
    // A change is heard when the whole part differs: 1.9 to 2.1 goes from 1 to 2 and 2.0 to 1.99
    // from 2 to 1, while 3.2 to 3.9 stays at 3.
    const Case cases[] = {
        {1.4f, 1.9f, false}, {1.9f, 2.1f, true},  {0.5f, 0.9f, false},  {3.2f, 3.9f, false},
        {3.9f, 4.0f, true},  {2.0f, 1.99f, true}, {0.0f, 0.99f, false}, {5.0f, 5.0f, false},
    };
    for (const Case& tc : cases) {
        Stock s(&wood, 100.0f);
        s.setAmount(tc.from);
        Recorder rec;
        // Attached after the starting amount is set, so that only the second change is recorded.
        s.addListener(&rec);
        s.setAmount(tc.to);
        ASSERT_EQ(tc.heard ? 1u : 0u, rec.changes.size()) << tc.from << " -> " << tc.to;
        if (tc.heard) {
            EXPECT_EQ(&s, rec.changes[0].stock);
            EXPECT_FLOAT_EQ(tc.from, rec.changes[0].oldAmount);
            EXPECT_FLOAT_EQ(tc.to, rec.changes[0].newAmount);
        }
        s.removeListener(&rec);
    }
}

TEST_F(StockTest, FractionalAddsAnnounceEachWholeUnitOnce)
{
    Stock s(&wood, 100.0f);
    Recorder rec;
    s.addListener(&rec);
    // The sum passes 1 and 2. It ends well away from a whole number, so float rounding cannot
    // alter the count.
    for (int i = 0; i < 25; ++i) s.add(0.1f);  // about 2.5
    EXPECT_EQ(2u, rec.changes.size());
    s.removeListener(&rec);
}

TEST_F(StockTest, ListenersAreCalledLastFirstAndMayRemoveThemselves)
{
    Stock s(&wood, 100.0f);
    std::vector<int> order;
    Recorder a, b, c;
    a.onChange = [&] { order.push_back(1); };
    b.onChange = [&] {
        order.push_back(2);
        // Removes a listener in the middle of an announcement; the one still to be called, a, must
        // not be skipped. The second change then gives 3, 1.
        s.removeListener(&b);
    };
    c.onChange = [&] { order.push_back(3); };
    s.addListener(&a);
    s.addListener(&b);
    s.addListener(&c);
    s.setAmount(1.0f);
    s.setAmount(2.0f);
    EXPECT_EQ((std::vector<int>{3, 2, 1, 3, 1}), order);
    s.removeListener(&a);
    s.removeListener(&c);
}

TEST_F(StockTest, InfiniteStockyard)
{
    Stock s(&coins, kInf);
    EXPECT_EQ(0.0f, s.getStockyard()->getFillRatio());
    s.add(1e9f);
    // Neighbouring floats near 1e9 are 64 apart, so adding 5 rounds back to 1e9.
    s.add(5.0f);
    EXPECT_FLOAT_EQ(1e9f, s.getAmount());
    // Dividing by an infinite capacity would give 0 for 1e9 as well as for nothing, so such a yard
    // reports 0.5 as soon as it holds anything.
    EXPECT_EQ(0.5f, s.getStockyard()->getFillRatio());
    EXPECT_TRUE(std::isinf(s.getStockyard()->getFreeSpace()));
    s.setAmount(0.25f);
    EXPECT_EQ(0.5f, s.getStockyard()->getFillRatio());
    s.setAmount(0.0f);
    EXPECT_EQ(0.0f, s.getStockyard()->getFillRatio());
}

TEST_F(StockTest, ProvidersAddCapacity)
{
    Stockyard yard(10.0f);
    FixedProvider p1(5.0f), p2(20.0f);
    yard.addProvider(&p1);
    // A provider added twice counts once: 10 + 5 + 20 = 35, not 40.
    yard.addProvider(&p1);
    yard.addProvider(&p2);
    EXPECT_FLOAT_EQ(35.0f, yard.getCapacity());
    yard.removeProvider(&p1);
    EXPECT_FLOAT_EQ(30.0f, yard.getCapacity());
    yard.removeProvider(&p1);
    EXPECT_FLOAT_EQ(30.0f, yard.getCapacity());
    p2.capacity = 0.0f;  // only add/remove recompute
    EXPECT_FLOAT_EQ(30.0f, yard.getCapacity());
    // Capacity has to be summed anew from the base of 10; subtracting the provider's present 0
    // would leave 30.
    yard.removeProvider(&p2);
    EXPECT_FLOAT_EQ(10.0f, yard.getCapacity());
}

TEST_F(StockTest, FillRatioIsClampedAndNeverNaN)
{
    struct Case {
        float capacity;
        float overLimit;
        float expected;
    };
    // 30 / 10 is cut to 1. With no capacity the division is avoided: empty reads 0 and anything
    // stored reads 1.
    const Case cases[] = {{100.0f, 25.0f, 0.25f}, {10.0f, 30.0f, 1.0f}, {0.0f, 0.0f, 0.0f},
                          {0.0f, 3.0f, 1.0f},     {kInf, 0.0f, 0.0f},   {kInf, 1.0f, 0.5f}};
    for (const Case& tc : cases) {
        Stock s(&wood, tc.capacity);
        s.addOverLimit(tc.overLimit);
        EXPECT_EQ(tc.expected, s.getStockyard()->getFillRatio()) << tc.capacity << " " << tc.overLimit;
    }
}

TEST_F(StockTest, TransactionsReserveAmounts)
{
    Stockyard yard(100.0f);
    Stock s(&wood, &yard);
    Stock other(&coins, &yard);
    s.setAmount(10.0f);
    Recorder rec;
    s.addListener(&rec);

    game::eco::Transaction pickUp;
    pickUp.fromStock = &s;
    pickUp.amount = ResourceAmount(&wood, 4.0f);
    game::eco::Transaction delivery;
    delivery.toStock = &s;
    delivery.amount = ResourceAmount(&wood, 3.0f);
    game::eco::Transaction elsewhere;
    elsewhere.fromStock = &other;
    elsewhere.amount = ResourceAmount(&coins, 1.0f);

    s.onTransactionCreated(&pickUp);
    s.onTransactionCreated(&delivery);
    EXPECT_FLOAT_EQ(3.0f, s.getIncomingAmount());
    EXPECT_FLOAT_EQ(4.0f, s.getOutgoingAmount());
    // 10 stored less 4 promised to the pick-up; the 3 on their way do not count until they arrive.
    EXPECT_FLOAT_EQ(6.0f, s.getAvailableAmount());
    EXPECT_FLOAT_EQ(6.0f, yard.getAvailableAmount());
    EXPECT_FALSE(s.isIncomingTransaction(&elsewhere));
    EXPECT_FALSE(s.isOutgoingTransaction(&elsewhere));
    // Every booking change is announced, so displays of reserved amounts refresh.
    ASSERT_EQ(2u, rec.changes.size());
    // Old and new are both 10, so bookings are announced even though no whole unit changed.
    EXPECT_FLOAT_EQ(10.0f, rec.changes[1].oldAmount);
    EXPECT_FLOAT_EQ(10.0f, rec.changes[1].newAmount);

    // 2 stored less 4 promised would be -2; the available amount stops at 0.
    s.setAmount(2.0f);
    EXPECT_EQ(0.0f, s.getAvailableAmount());

    s.onTransactionRemoved(&pickUp);
    s.onTransactionRemoved(&delivery);
    // Removing a transaction that is already gone must do nothing.
    s.onTransactionRemoved(&delivery);
    EXPECT_TRUE(s.getTransactions().empty());
    EXPECT_FLOAT_EQ(2.0f, s.getAvailableAmount());
    s.removeListener(&rec);
}

TEST_F(StockTest, BrokenPreconditionsStop)
{
    Stock s(&wood, 10.0f);
    // The statement runs in a child process, so the stock here stays as it was. The text is
    // matched against the error output, so rewording the checked condition breaks the test.
    EXPECT_DEATH(s.add(-1.0f), "amount >= 0");
    EXPECT_DEATH(s.addOverLimit(-1.0f), "amount >= 0");
    EXPECT_DEATH(s.add(ResourceAmount(&coins, 1.0f)), "getResource");
    // Names neither this stock as source nor as target, so booking it here is refused.
    game::eco::Transaction foreign;
    EXPECT_DEATH(s.onTransactionCreated(&foreign), "isIncomingTransaction");
}

}  // namespace

/*
 * Checks how a broker reserves and moves goods between a slot and an optional unit. A booking
 * creates a Transaction known to the broker, the stock and the unit, but moves nothing until it is
 * committed; a cancel only lifts the reservation. The broker's slot list follows from this: an
 * output slot is offered while it has unreserved goods, so bookings, cancels and stock changes put
 * it on or off the list. The first fixture uses buildings off any map with a broker of its own,
 * the second a running game whose tile map supplies the broker.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../../map/building/building_test_support.h"
#include "game/eco/broker.h"
#include "game/eco/stock.h"
#include "game/eco/transaction.h"

namespace {

using namespace buildingtest;
using game::eco::Broker;
using game::eco::Transaction;

// Buildings with an output store, an input store and a ruin heap, off the map, bound to a
// broker of their own like the objects a map loads.
class BrokerTest : public World, public ::testing::Test {
protected:
    BrokerTest() : store("store", 1, 1, 0), mill("mill", 1, 1, 0), ruin("ruin", 1, 1, 0)
    {
        unit.setBroker(&broker);
        store.addResourceSlot(ResourceSlotClass(10, wood.get(), ResourceSlot_Output));
        mill.addResourceSlot(ResourceSlotClass(10, wood.get(), ResourceSlot_Input));
        mill.addResourceSlot(ResourceSlotClass(10, wood.get(), ResourceSlot_Input | ResourceSlot_Output));
        ruin.addResourceSlot(ResourceSlotClass(10, wood.get(), ResourceSlot_Output | ResourceSlot_RuinMaterial));
    }

    // The fixture owns the building; the plain pointer returned is good until buildings is
    // cleared. The broker is set before the amount, so a filled output slot is already listed when
    // this returns. Only slot 0 is filled.
    Building* make(BuildingClass const& c, float amount)
    {
        buildings.emplace_back(c.createInstance());
        Building* b = buildings.back().get();
        b->setBroker(&broker);
        b->getResourceSlots()[0]->getStock()->setAmount(amount);
        return b;
    }
    static ResourceSlot* slotOf(Building* b, size_t i = 0) { return b->getResourceSlots()[i]; }
    bool listed(ResourceSlot* s) const { return broker.isRegistered(s); }

    BuildingClass store;
    BuildingClass mill;
    BuildingClass ruin;
    // Declared before buildings and unit, so it is destroyed after them: both were given a plain
    // pointer to it, and slots cancel their bookings here as they go.
    Broker broker;
    std::vector<std::unique_ptr<Building>> buildings;
    TestUnit unit;
};

TEST_F(BrokerTest, PickUpBookingReservesGoodsAndCancelGivesThemBack)
{
    ResourceSlot* slot = slotOf(make(store, 4));
    EXPECT_TRUE(listed(slot));

    Transaction* t = slot->bookPickUp(&unit, 4);
    EXPECT_EQ(slot, t->from);
    EXPECT_EQ(nullptr, t->to);
    EXPECT_EQ(ResourceAmount(wood.get(), 4), t->amount);
    EXPECT_FALSE(t->production);
    EXPECT_EQ(t, unit.getTransaction());
    EXPECT_EQ(std::vector<Transaction*>{t}, broker.getTransactions());
    EXPECT_EQ(0.0f, slot->getStock()->getAvailableAmount());
    EXPECT_FALSE(listed(slot));

    broker.cancelTransaction(t);
    EXPECT_TRUE(broker.getTransactions().empty());
    EXPECT_EQ(nullptr, unit.getTransaction());
    EXPECT_TRUE(slot->getStock()->getTransactions().empty());
    EXPECT_EQ(4.0f, slot->getStock()->getAmount());
    EXPECT_TRUE(listed(slot));
}

TEST_F(BrokerTest, PartialBookingKeepsTheSlotOffered)
{
    ResourceSlot* slot = slotOf(make(store, 4));
    Transaction* a = broker.bookPickUp(slot, nullptr, 1);
    Transaction* b = broker.bookPickUp(slot, nullptr, 2);
    // 4 stored less 1 and 2 booked leaves 1, enough to stay listed. Booking c takes the last one;
    // cancelling b then frees 2 and brings the slot back.
    EXPECT_EQ(1.0f, slot->getStock()->getAvailableAmount());
    EXPECT_TRUE(listed(slot));
    Transaction* c = broker.bookPickUp(slot, nullptr, 1);
    EXPECT_FALSE(listed(slot));
    broker.cancelTransaction(b);
    EXPECT_TRUE(listed(slot));
    EXPECT_EQ((std::vector<Transaction*>{a, c}), broker.getTransactions());
    broker.cancelTransaction(a);
    broker.cancelTransaction(c);
}

TEST_F(BrokerTest, PickUpOfMoreThanStoredCarriesWhatIsThere)
{
    ResourceSlot* slot = slotOf(make(store, 5));
    Transaction* t = slot->bookPickUp(&unit, 5);
    // The stock shrinks after 5 were booked. The commit takes what is there: 3 go to the cargo, 0
    // stay, and the record ends instead of waiting for the missing 2.
    slot->getStock()->setAmount(3);
    broker.commitTransaction(t);
    EXPECT_EQ(ResourceAmount(wood.get(), 3), unit.getCargo());
    EXPECT_EQ(0.0f, slot->getStock()->getAmount());
    EXPECT_EQ(nullptr, unit.getTransaction());
    EXPECT_TRUE(broker.getTransactions().empty());
    EXPECT_FALSE(listed(slot));
}

TEST_F(BrokerTest, DeliveryBeyondTheRoomStoresWhatFitsAndEmptiesTheCargo)
{
    Building* b = make(mill, 8);
    ResourceSlot* slot = slotOf(b);
    // 8 stored plus 4 incoming passes the capacity of 10. The commit stores 2, and the other 2
    // vanish with the cargo, so the unit is not left with a remainder.
    unit.setCargo(ResourceAmount(wood.get(), 4));
    Transaction* t = slot->bookDelivery(&unit, 4);
    EXPECT_EQ(slot, t->to);
    EXPECT_EQ(4.0f, slot->getStock()->getIncomingAmount());
    broker.commitTransaction(t);
    EXPECT_EQ(10.0f, slot->getStock()->getAmount());
    EXPECT_EQ(ResourceAmount::empty, unit.getCargo());
    EXPECT_EQ(0.0f, slot->getStock()->getIncomingAmount());
    // Input slots are never offered for pick-up, not even input-output ones.
    EXPECT_FALSE(listed(slot));
    slotOf(b, 1)->getStock()->setAmount(5);
    EXPECT_FALSE(listed(slotOf(b, 1)));
}

TEST_F(BrokerTest, TransactionsTheBrokerDoesNotHoldAreIgnored)
{
    ResourceSlot* slot = slotOf(make(store, 6));
    Transaction* booked = slot->bookPickUp(&unit, 2);

    // A record that was never booked (or already ended) moves nothing and is not deleted.
    Transaction stray;
    // Filled in by hand to look like a valid booking of all 6, so only the broker's own list of
    // transactions can tell it apart. It lives on the stack, so deleting it would be undefined
    // behaviour.
    stray.from = slot;
    stray.fromStock = slot->getStock();
    stray.unit = &unit;
    stray.amount = ResourceAmount(wood.get(), 6);
    broker.commitTransaction(&stray);
    broker.cancelTransaction(&stray);
    EXPECT_EQ(6.0f, slot->getStock()->getAmount());
    EXPECT_EQ(ResourceAmount::empty, unit.getCargo());
    EXPECT_EQ(booked, unit.getTransaction());
    EXPECT_EQ(std::vector<Transaction*>{booked}, broker.getTransactions());

    broker.commitTransaction(booked);
    EXPECT_EQ(4.0f, slot->getStock()->getAmount());
    EXPECT_EQ(ResourceAmount(wood.get(), 2), unit.getCargo());
}

TEST_F(BrokerTest, UnitGivingUpItsTransactionCancelsIt)
{
    ResourceSlot* slot = slotOf(make(store, 3));
    slot->bookPickUp(&unit, 3);
    EXPECT_FALSE(listed(slot));
    // Clearing the unit's transaction is itself a cancel, not just a pointer reset: the broker
    // drops the record and the 3 reserved goods are offered again.
    unit.setTransaction(nullptr);
    EXPECT_TRUE(broker.getTransactions().empty());
    EXPECT_TRUE(listed(slot));
}

TEST_F(BrokerTest, DestroyedSlotsCancelTheirBookingsAndLeaveTheList)
{
    Building* b = make(store, 3);
    ResourceSlot* slot = slotOf(b);
    slot->bookPickUp(&unit, 1);
    // Destroys the slot while a booking is open. From here b and slot dangle, so the checks ask
    // only the unit and the broker.
    buildings.clear();
    EXPECT_EQ(nullptr, unit.getTransaction());
    EXPECT_TRUE(broker.getTransactions().empty());
    EXPECT_TRUE(broker.getResourceSlots().empty());
}

TEST_F(BrokerTest, RegisteringIsFreeOfDuplicates)
{
    // An empty store is not listed by itself, which leaves the first registration to the test.
    // Registering by hand works although there is nothing to pick up; both calls return whether
    // the list changed.
    ResourceSlot* slot = slotOf(make(store, 0));
    EXPECT_TRUE(broker.registerResourceSlot(slot));
    EXPECT_FALSE(broker.registerResourceSlot(slot));
    EXPECT_EQ(1u, broker.getResourceSlots().size());
    EXPECT_TRUE(broker.unregisterResourceSlot(slot));
    EXPECT_FALSE(broker.unregisterResourceSlot(slot));
}

TEST_F(BrokerTest, SortPutsFullSlotsBeforeRuinsBeforeHalfFull)
{
    // Created out of order so that sorting has work to do. The fill levels are 0.5, 0.9, 1.0, 1.0
    // and 0.1: the ruin heap holds 1 of 10 but counts as 0.9. The two full slots tie, so they are
    // compared as a set.
    ResourceSlot* half = slotOf(make(store, 5));
    ResourceSlot* heap = slotOf(make(ruin, 1));
    ResourceSlot* fullA = slotOf(make(store, 10));
    ResourceSlot* fullB = slotOf(make(store, 10));
    ResourceSlot* low = slotOf(make(store, 1));
    EXPECT_EQ(0.9f, Broker::getFillLevel(heap));

    broker.sortResourceSlots();
    std::vector<ResourceSlot*> const& sorted = broker.getResourceSlots();
    ASSERT_EQ(5u, sorted.size());
    EXPECT_EQ((std::set<ResourceSlot*>{fullA, fullB}), (std::set<ResourceSlot*>{sorted[0], sorted[1]}));
    EXPECT_EQ(heap, sorted[2]);
    EXPECT_EQ(half, sorted[3]);
    EXPECT_EQ(low, sorted[4]);
}

// ---- In a running game ----

class ProductionLog : public game::ProductionListener {
public:
    void onResourceProduced(Unit* u, Resource const* r, float amount) override
    {
        units.push_back(u);
        resources.push_back(r);
        amounts.push_back(amount);
    }
    std::vector<Unit*> units;
    std::vector<Resource const*> resources;
    std::vector<float> amounts;
};

class BrokerGameTest : public Town, public ::testing::Test {
protected:
    BrokerGameTest() : bakery("bakery", 1, 1, 0)
    {
        bakery.addResourceSlot(ResourceSlotClass(10, grain.get(), ResourceSlot_Output));
    }
    // Ends the game while bakery still exists; left to the base class, the buildings placed from
    // bakery would outlive it.
    ~BrokerGameTest() override { game.reset(); }
    BuildingClass bakery;
};

TEST_F(BrokerGameTest, CommittedProductionIsAnnouncedWithTheBookedAmount)
{
    Building* b = place(bakery, 10, 10);
    ASSERT_NE(nullptr, b);
    TestUnit* baker = addUnit(12, 12);
    ProductionLog log;
    game->addListener(static_cast<game::ProductionListener*>(&log));

    ResourceSlot* slot = b->getResourceSlots()[0];
    // With 9 of 10 stored, only 1 of the 3 delivered fits, yet the listener hears 3: the amount
    // announced is the one booked, not the one stored.
    slot->getStock()->setAmount(9);
    baker->setCargo(ResourceAmount(grain.get(), 3));
    Transaction* t = slot->bookDelivery(baker, 3);
    t->production = true;
    map->getBroker().commitTransaction(t);

    EXPECT_EQ(10.0f, slot->getStock()->getAmount());
    ASSERT_EQ(1u, log.amounts.size());
    EXPECT_EQ(baker, log.units[0]);
    EXPECT_EQ(grain.get(), log.resources[0]);
    EXPECT_EQ(3.0f, log.amounts[0]);

    // Plain deliveries announce nothing.
    slot->getStock()->setAmount(0);
    baker->setCargo(ResourceAmount(grain.get(), 1));
    map->getBroker().commitTransaction(slot->bookDelivery(baker, 1));
    EXPECT_EQ(1u, log.amounts.size());
    // log is a local that the game outlives, so it has to be taken off before the test returns.
    game->removeListener(static_cast<game::ProductionListener*>(&log));
}

TEST_F(BrokerGameTest, DeletingTheBuildingCancelsTheUnitsBooking)
{
    Building* b = place(bakery, 10, 10);
    ASSERT_NE(nullptr, b);
    TestUnit* baker = addUnit(12, 12);
    ResourceSlot* slot = b->getResourceSlots()[0];
    slot->getStock()->setAmount(5);
    slot->bookPickUp(baker, 2);
    b->demolish();
    EXPECT_EQ(nullptr, baker->getTransaction());
    EXPECT_TRUE(map->getBroker().getTransactions().empty());
    EXPECT_FALSE(map->getBroker().isRegistered(slot));
    game->update(0.0f);
}

// Every map books at a broker of its own: goods offered on one are unknown to another, and a
// building takes its goods to the broker of the map that takes it.
TEST_F(BrokerGameTest, EachMapOffersItsGoodsAtItsOwnBroker)
{
    Building* here = place(bakery, 10, 10);
    ASSERT_NE(nullptr, here);
    here->getResourceSlots()[0]->getStock()->setAmount(5);

    game::map::TileMap other(20, 20);
    other.setTileGrounds(0, 0, 20, 20, &grass, 0);
    std::unique_ptr<Building> away(bakery.createInstance());
    // Filled while off the map, so no broker hears of it yet. Joining a map hands the building
    // that map's broker, and the goods already stored are listed then.
    away->getResourceSlots()[0]->getStock()->setAmount(3);
    EXPECT_EQ(nullptr, away->getBroker()) << "off every map, nothing is offered";
    EXPECT_EQ(nullptr, away->getResourceSlots()[0]->bookPickUp(nullptr, 1));
    ASSERT_TRUE(other.add(9, 9, away.get()));
    EXPECT_TRUE(other.getBroker().isRegistered(away->getResourceSlots()[0]));
    EXPECT_FALSE(map->getBroker().isRegistered(away->getResourceSlots()[0]));
    EXPECT_TRUE(map->getBroker().isRegistered(here->getResourceSlots()[0]));
    EXPECT_FALSE(other.getBroker().isRegistered(here->getResourceSlots()[0]));
    other.remove(away.get());
    EXPECT_FALSE(other.getBroker().isRegistered(away->getResourceSlots()[0]));
}

}  // namespace

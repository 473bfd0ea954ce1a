/*
 * Tracks planned movements of goods and the slots that offer them. A movement starts in bookPickUp
 * or bookDelivery, which share book, and normally ends in commitTransaction or cancelTransaction,
 * which share unbook. The broker owns each transaction from booking to its end and deletes it
 * then, so pointers held elsewhere must not be used afterwards. Slots live in a vector for order
 * and in a set for lookup, and both must change together.
 */
#include "game/eco/broker.h"

#include <algorithm>

#include "CCPlatformMacros.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"

namespace game {
namespace eco {

Broker& Broker::getInstance()
{
    GameInstance* game = GameInstance::getCurrent();
    if (game && game->getTileMap()) {
        return game->getTileMap()->getBroker();
    }
    // Never destroyed: its slot index gives its places back to pools that may be gone at exit.
    static Broker* const idle = new Broker();
    return *idle;
}

void Broker::commit(Transaction* t)
{
    getInstance().commitTransaction(t);
}

void Broker::cancel(Transaction* t)
{
    getInstance().cancelTransaction(t);
}

Broker::Broker()
{
}

Broker::~Broker()
{
    for (Transaction* t : transactions) {
        delete t;
    }
}

Transaction* Broker::bookPickUp(map::ResourceSlot* slot, map::Unit* unit, float amount)
{
    CCAssert(amount > 0, "amount > 0");
    CCAssert(slot, "slot");
    // Just the from side is filled in; commitTransaction tells a pick-up from a delivery by which
    // stock is set.
    Transaction* t = new Transaction();
    t->from = slot;
    t->fromStock = slot->getStock();
    t->unit = unit;
    t->amount = ResourceAmount(slot->getStock()->getResource(), amount);
    return book(t);
}

Transaction* Broker::bookDelivery(map::ResourceSlot* slot, map::Unit* unit, float amount)
{
    CCAssert(amount > 0, "amount > 0");
    CCAssert(slot, "slot");
    Transaction* t = new Transaction();
    t->to = slot;
    t->toStock = slot->getStock();
    t->unit = unit;
    t->amount = ResourceAmount(slot->getStock()->getResource(), amount);
    return book(t);
}

Transaction* Broker::book(Transaction* t)
{
    // Listed first, so the unit and stocks already find the transaction booked when they are told.
    transactions.push_back(t);
    if (t->unit) {
        t->unit->setTransaction(t);
    }
    if (t->fromStock) {
        t->fromStock->onTransactionCreated(t);
    }
    if (t->toStock) {
        t->toStock->onTransactionCreated(t);
    }
    return t;
}

// t is only compared with the list until it is found, so a pointer to an already deleted
// transaction ends in false. It leaves the list before the unit and stocks hear of it, so a nested
// cancel from them does nothing.
bool Broker::unbook(Transaction* t)
{
    bool removed = false;
    for (size_t i = transactions.size(); i > 0; --i) {
        if (transactions[i - 1] == t) {
            transactions.erase(transactions.begin() + static_cast<long>(i - 1));
            removed = true;
        }
    }
    if (!removed) {
        return false;
    }
    if (t->unit) {
        t->unit->dropTransaction(t);
    }
    if (t->fromStock) {
        t->fromStock->onTransactionRemoved(t);
    }
    if (t->from && t->unit && t->from->getBuilding()) {
        t->from->getBuilding()->cancelReservations(t->unit);
    }
    if (t->toStock) {
        t->toStock->onTransactionRemoved(t);
    }
    return true;
}

bool Broker::hasTransaction(Transaction const* t) const
{
    return t && std::find(transactions.begin(), transactions.end(), t) != transactions.end();
}

void Broker::commitTransaction(Transaction* t)
{
    // A transaction that already ended (or never was booked) must not move goods twice or
    // be deleted twice.
    if (!unbook(t)) {
        return;
    }
    map::Unit* unit = t->unit;
    if (t->fromStock) {
        // The unit gets the amount that remove returns, which replaces its old cargo; without a
        // unit the goods just leave the stock.
        ResourceAmount taken = t->fromStock->remove(t->amount.amount);
        if (unit) {
            unit->setCargo(taken);
        }
    }
    if (t->toStock) {
        if (unit) {
            // The whole cargo is delivered, not the booked amount: booked 5 with 3 on the unit
            // adds 3. Without a unit nothing is added.
            ResourceAmount cargo = unit->getCargo();
            if (cargo.resource) {
                t->toStock->add(cargo);
            }
            unit->setCargo(ResourceAmount::empty);
        }
    }
    if (t->production && unit && unit->getMap() && unit->getMap()->getGame()) {
        unit->getMap()->getGame()->notifyResourceProduced(unit, t->amount.resource, t->amount.amount);
    }
    delete t;
}

void Broker::cancelTransaction(Transaction* t)
{
    if (!unbook(t)) {
        return;
    }
    delete t;
}

bool Broker::registerResourceSlot(map::ResourceSlot* slot)
{
    if (!listed.insert(slot).second) {
        return false;
    }
    resourceSlots.push_back(slot);
    return true;
}

bool Broker::unregisterResourceSlot(map::ResourceSlot* slot)
{
    if (listed.erase(slot) == 0) {
        return false;
    }
    // The erase above proved that the slot is listed, so find can't return end().
    resourceSlots.erase(std::find(resourceSlots.begin(), resourceSlots.end(), slot));
    return true;
}

void Broker::unregisterResourceSlots(map::Building* building)
{
    for (map::ResourceSlot* slot : building->getResourceSlots()) {
        unregisterResourceSlot(slot);
    }
}

bool Broker::isRegistered(map::ResourceSlot const* slot) const
{
    return listed.count(slot) != 0;
}

float Broker::getFillLevel(map::ResourceSlot const* slot)
{
    if (slot->getClass()->hasType(map::ResourceSlot_RuinMaterial)) {
        return 0.9f;
    }
    return slot->getStock()->getStockyard()->getFillRatio();
}

void Broker::sortResourceSlots()
{
    // Levels are read once per slot before sorting, so the comparisons stay consistent. Levels
    // 0.5, 0.9 (ruin material) and 1.0 end up as 1.0, 0.9, 0.5.
    std::vector<std::pair<float, map::ResourceSlot*>> keyed;
    keyed.reserve(resourceSlots.size());
    for (map::ResourceSlot* slot : resourceSlots) {
        keyed.push_back(std::make_pair(getFillLevel(slot), slot));
    }
    std::sort(keyed.begin(), keyed.end(),
              [](std::pair<float, map::ResourceSlot*> const& a, std::pair<float, map::ResourceSlot*> const& b) {
                  return a.first > b.first;
              });
    for (size_t i = 0; i < keyed.size(); ++i) {
        resourceSlots[i] = keyed[i].second;
    }
}

void Broker::purge()
{
    // back() is read afresh each round because cancelTransaction shortens the list and calls out
    // to units and stocks.
    while (!transactions.empty()) {
        cancelTransaction(transactions.back());
    }
    resourceSlots.clear();
    listed.clear();
}

void Broker::clear()
{
    for (Transaction* t : transactions) {
        delete t;
    }
    transactions.clear();
    resourceSlots.clear();
    listed.clear();
}

}  // namespace eco
}  // namespace game

#pragma once
// The broker of a tile map: books the movements of goods between the resource slots and units
// of the map, and keeps the output slots that have goods to collect. The one broker of the
// process is the running game's (getInstance).
#include <functional>
#include <unordered_set>
#include <vector>

#include "game/eco/transaction.h"
#include "game/place_pool.h"

namespace game {
namespace map {
class Building;
class ResourceSlot;
class Unit;
}  // namespace map

namespace eco {

class Broker {
public:
    // The broker of the running game's tile map (GameInstance::getCurrent()). While no game
    // with a map runs: an idle broker of the process that no map uses.
    static Broker& getInstance();

    Broker();
    // Deletes what is still booked, without touching slots, stocks or units.
    ~Broker();

    Broker(Broker const&) = delete;
    Broker& operator=(Broker const&) = delete;

    // amount > 0. The unit (may be null) and the slot's stock hear of the new transaction.
    Transaction* bookPickUp(map::ResourceSlot* slot, map::Unit* unit, float amount);
    Transaction* bookDelivery(map::ResourceSlot* slot, map::Unit* unit, float amount);
    // Moves the goods and deletes the transaction. Unknown transactions are ignored.
    void commitTransaction(Transaction* t);
    // Unbooks and deletes without moving goods. Unknown transactions are ignored.
    void cancelTransaction(Transaction* t);
    // The same on getInstance(): a transaction booked at another broker is left alone.
    static void commit(Transaction* t);
    static void cancel(Transaction* t);
    bool hasTransaction(Transaction const* t) const;
    std::vector<Transaction*> const& getTransactions() const { return transactions; }

    // True when appended (no duplicates).
    bool registerResourceSlot(map::ResourceSlot* slot);
    // True when it was there.
    bool unregisterResourceSlot(map::ResourceSlot* slot);
    void unregisterResourceSlots(map::Building* building);
    bool isRegistered(map::ResourceSlot const* slot) const;
    std::vector<map::ResourceSlot*> const& getResourceSlots() const { return resourceSlots; }
    // By decreasing fill level; equal levels in no defined order.
    void sortResourceSlots();
    // The level the sort uses: 0.9 for ruin material, else the stockyard's fill ratio.
    static float getFillLevel(map::ResourceSlot const* slot);

    // Cancels every transaction and forgets every slot.
    void purge();
    // Deletes every transaction without telling anyone and forgets every slot, as the
    // broker's end does: for a map whose objects are all gone.
    void clear();

private:
    Transaction* book(Transaction* t);
    // False when t is not (or no longer) booked.
    bool unbook(Transaction* t);

    std::vector<Transaction*> transactions;
    std::vector<map::ResourceSlot*> resourceSlots;
    // The same slots, to answer whether one is listed without a scan.
    // Its nodes come from the pools by size: a load lists most slots of the map one by one.
    std::unordered_set<map::ResourceSlot const*, std::hash<map::ResourceSlot const*>,
                       std::equal_to<map::ResourceSlot const*>, SizedPlaces<map::ResourceSlot const*>>
        listed;
};

}  // namespace eco
}  // namespace game

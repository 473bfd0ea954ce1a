#pragma once
// The stored amount of one resource.
#include <optional>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "game/eco/resource.h"
#include "game/eco/stockyard.h"
#include "zkutil/listener_support.h"

namespace game {
namespace eco {

class Stock;
struct Transaction;

class StockListener {
public:
    virtual ~StockListener() {}
    // Sent only when the whole-number part of the amount changes.
    virtual void onResourceAmountChanged(const Stock* /*stock*/, float /*oldAmount*/, float /*newAmount*/) {}
};

// Most stocks have one listener, their slot: it is kept without an allocation.
class Stock : public zkutil::ListenerSupport<StockListener, boost::container::small_vector<StockListener*, 1>> {
public:
    // A stock with a stockyard of its own.
    Stock(const Resource* resource, float capacity);
    // A stock sharing a stockyard owned elsewhere.
    Stock(const Resource* resource, Stockyard* stockyard);
    // Must have no transactions left.
    virtual ~Stock();

    Stock(const Stock&) = delete;
    Stock& operator=(const Stock&) = delete;

    const Resource* getResource() const { return m_resource; }
    float getAmount() const { return m_amount; }
    Stockyard* getStockyard() const { return m_stockyard; }
    bool isShared() const { return m_shared; }

    // Clamped to 0 and to the room the stockyard leaves this stock.
    void setAmount(float amount);
    // Adds up to the room left; nothing when the stockyard is full.
    void add(float amount);
    void add(const ResourceAmount& amount);
    // Adds without looking at the capacity.
    void addOverLimit(float amount);
    // The amount a savegame recorded, kept even above the room (rewards and trades add over
    // the limit): a reload changes nothing. Negative or not finite: as setAmount.
    void restoreAmount(float amount);
    // Takes at most what is stored, and nothing more even from a stock above its room;
    // answers what was taken.
    ResourceAmount remove(float amount);

    float getIncomingAmount() const;
    float getOutgoingAmount() const;
    // Stored minus reserved for pick-up, at least 0.
    float getAvailableAmount() const;

    bool isIncomingTransaction(const Transaction* ta) const;
    bool isOutgoingTransaction(const Transaction* ta) const;
    void onTransactionCreated(Transaction* ta);
    void onTransactionRemoved(Transaction* ta);
    const std::vector<Transaction*>& getTransactions() const { return transactions; }

private:
    void changeAmount(float newAmount);
    void notifyListeners(float oldAmount, float newAmount);

    const Resource* m_resource;
    float m_amount;
    // An unshared stock's own yard lives inside it.
    std::optional<Stockyard> m_ownStockyard;
    Stockyard* m_stockyard;
    bool m_shared;
    std::vector<Transaction*> transactions;
};

}  // namespace eco
}  // namespace game

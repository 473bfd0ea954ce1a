/*
 * Keeps the amount of one resource within the room of a stockyard, which may be shared with other
 * stocks. Amount changes end in changeAmount(), which decides whether listeners hear of them.
 * Transactions are only listed here as reservations: booking one changes the available amount, not
 * the stored one.
 */
#include "game/eco/stock.h"

#include <algorithm>
#include <cmath>

#include "CCPlatformMacros.h"
#include "game/eco/transaction.h"

namespace game {
namespace eco {

// The own yard is declared before m_stockyard, so it already exists when its address is taken.
Stock::Stock(const Resource* resource, float capacity)
    : m_resource(resource), m_amount(0.0f), m_ownStockyard(std::in_place, capacity), m_stockyard(&*m_ownStockyard),
      m_shared(false)
{
    m_stockyard->addConsumer(this);
}

Stock::Stock(const Resource* resource, Stockyard* stockyard)
    : m_resource(resource), m_amount(0.0f), m_stockyard(stockyard), m_shared(true)
{
    CCAssert(m_stockyard, "stockyard");
    m_stockyard->addConsumer(this);
}

Stock::~Stock()
{
    CCAssert(transactions.empty(), "transactions.empty()");
    // Must happen in the body: an own yard is destroyed after it and asserts that no consumers are
    // left.
    m_stockyard->removeConsumer(this);
}

void Stock::setAmount(float v)
{
    float others = 0.0f;
    for (const Stock* s : m_stockyard->getConsumers()) {
        if (s != this) others += s->getAmount();
    }
    // With capacity 100 and 70 held by the others, a request for 50 stores 30. The negated tests
    // below also turn NaN into 0.
    float room = m_stockyard->getCapacity() - others;
    if (!(room > 0.0f)) room = 0.0f;
    if (!(v > 0.0f)) v = 0.0f;
    changeAmount(std::min(room, v));
}

void Stock::add(float amount)
{
    CCAssert(amount >= 0, "amount >= 0");
    // Protects a stock that is over the limit: at 130 of 100, going on to setAmount() would cut it
    // down to 100.
    if (!(m_stockyard->getCapacity() - m_stockyard->getTotalAmount() > 0.0f)) return;
    setAmount(amount + m_amount);
}

void Stock::add(const ResourceAmount& amount)
{
    CCAssert(m_resource && amount.resource && *this->getResource() == *amount.resource,
             "*this->getResource() == *amount.resource");
    add(amount.amount);
}

void Stock::addOverLimit(float amount)
{
    CCAssert(amount >= 0, "amount >= 0");
    changeAmount(m_amount + amount);
}

void Stock::restoreAmount(float amount)
{
    if (std::isfinite(amount) && amount >= 0.0f) {
        changeAmount(amount);
    } else {
        // Negative values and NaN become 0 here, and positive infinity fills the room.
        setAmount(amount);
    }
}

ResourceAmount Stock::remove(float amount)
{
    float taken = std::min(amount, m_amount);
    // A negative or NaN request takes nothing.
    if (!(taken > 0.0f)) taken = 0.0f;
    // Less than before: within the room, or still above it by what rewards added.
    changeAmount(std::max(0.0f, m_amount - taken));
    return ResourceAmount(m_resource, taken);
}

float Stock::getIncomingAmount() const
{
    float sum = 0.0f;
    for (const Transaction* ta : transactions) {
        if (isIncomingTransaction(ta)) sum += ta->amount.amount;
    }
    return sum;
}

float Stock::getOutgoingAmount() const
{
    float sum = 0.0f;
    for (const Transaction* ta : transactions) {
        if (isOutgoingTransaction(ta)) sum += ta->amount.amount;
    }
    return sum;
}

float Stock::getAvailableAmount() const
{
    // With 10 stored and 4 booked for pick-up, 6 are available.
    return std::max(0.0f, m_amount - getOutgoingAmount());
}

bool Stock::isIncomingTransaction(const Transaction* ta) const
{
    return ta && ta->toStock == this;
}

bool Stock::isOutgoingTransaction(const Transaction* ta) const
{
    return ta && ta->fromStock == this;
}

void Stock::onTransactionCreated(Transaction* ta)
{
    CCAssert(isIncomingTransaction(ta) || isOutgoingTransaction(ta),
             "isIncomingTransaction(ta) || isOutgoingTransaction(ta)");
    transactions.push_back(ta);
    // Calls the listeners directly, since the stored amount has not changed and changeAmount()
    // would stay silent. At 7.4 they receive 7 as old and 7.4 as new.
    notifyListeners(std::trunc(m_amount), m_amount);
}

void Stock::onTransactionRemoved(Transaction* ta)
{
    // Walking backward keeps the indexes still to be visited valid after an erase.
    for (size_t i = transactions.size(); i > 0; --i) {
        if (transactions[i - 1] == ta) transactions.erase(transactions.begin() + static_cast<long>(i - 1));
    }
    notifyListeners(std::trunc(m_amount), m_amount);
}

void Stock::changeAmount(float newAmount)
{
    float oldAmount = m_amount;
    // Stored before notifying, so listeners read the new amount. A move from 3.2 to 3.9 is silent;
    // 3.9 to 4.1 is reported.
    m_amount = newAmount;
    // Listeners hear whole units only; fractions move silently.
    if (std::trunc(oldAmount) != std::trunc(newAmount)) notifyListeners(oldAmount, newAmount);
}

void Stock::notifyListeners(float oldAmount, float newAmount)
{
    // Live walk by index from the last listener; removals during the walk are skipped safely.
    const auto& listeners = getListeners();
    for (size_t i = listeners.size(); i > 0; --i) {
        if (i <= listeners.size()) listeners[i - 1]->onResourceAmountChanged(this, oldAmount, newAmount);
    }
}

}  // namespace eco
}  // namespace game

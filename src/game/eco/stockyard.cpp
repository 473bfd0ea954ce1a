/*
 * Adds up storage capacity from a base and registered providers, and totals what the consumer
 * stocks hold. Capacity is cached and changes only through updateCapacity(), while totals are read
 * from the stocks on each call. Providers and consumers are kept as plain pointers and must be
 * removed before they die.
 */
#include "game/eco/stockyard.h"

#include <algorithm>
#include <cmath>

#include "CCPlatformMacros.h"
#include "game/eco/stock.h"

namespace game {
namespace eco {

Stockyard::Stockyard(float baseCapacity) : m_baseCapacity(baseCapacity), m_capacity(baseCapacity)
{
}

Stockyard::~Stockyard()
{
    CCAssert(consumers.empty(), "consumers.empty()");
}

void Stockyard::addProvider(const IStockyardProvider* provider)
{
    if (std::find(m_providers.begin(), m_providers.end(), provider) == m_providers.end()) {
        m_providers.push_back(provider);
    }
    updateCapacity();
}

void Stockyard::removeProvider(const IStockyardProvider* provider)
{
    auto it = std::find(m_providers.begin(), m_providers.end(), provider);
    if (it != m_providers.end()) m_providers.erase(it);
    updateCapacity();
}

void Stockyard::updateCapacity()
{
    // Rebuilt from the base each time: 50 with providers of 20 and 30 gives 100. Stored amounts
    // are not trimmed when capacity shrinks.
    m_capacity = m_baseCapacity;
    for (const IStockyardProvider* p : m_providers) m_capacity += p->getStockyardCapacity();
}

void Stockyard::addConsumer(Stock* stock)
{
    if (std::find(consumers.begin(), consumers.end(), stock) == consumers.end()) consumers.push_back(stock);
}

void Stockyard::removeConsumer(Stock* stock)
{
    auto it = std::find(consumers.begin(), consumers.end(), stock);
    if (it != consumers.end()) consumers.erase(it);
}

float Stockyard::getTotalAmount() const
{
    float total = 0.0f;
    for (const Stock* s : consumers) total += s->getAmount();
    return total;
}

float Stockyard::getAvailableAmount() const
{
    float total = 0.0f;
    for (const Stock* s : consumers) total += s->getAvailableAmount();
    return total;
}

float Stockyard::getFreeSpace() const
{
    // Stocks may hold more than the capacity, and the free space is then 0.
    return std::max(0.0f, m_capacity - getTotalAmount());
}

float Stockyard::getFillRatio() const
{
    float total = getTotalAmount();
    // Handled first because a finite total divided by infinity would look empty.
    if (std::isinf(m_capacity) && m_capacity > 0) return total > 0 ? 0.5f : 0.0f;
    if (std::isnan(total) || std::isnan(m_capacity)) return 0.0f;
    if (m_capacity == 0.0f) return total > 0 ? 1.0f : 0.0f;  // x / 0 clamps, 0 / 0 counts as empty
    float ratio = total / m_capacity;
    if (std::isnan(ratio)) return 0.0f;
    // 30 of 120 gives 0.25, and an overfull 130 of 100 gives 1.
    return std::min(1.0f, std::max(0.0f, ratio));
}

}  // namespace eco
}  // namespace game

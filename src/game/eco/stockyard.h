#pragma once
// Storage room shared by stocks.
#include <boost/container/small_vector.hpp>

namespace game {
namespace eco {

class Stock;

// Adds capacity to every stockyard it is registered with (buildings, resource slots).
class IStockyardProvider {
public:
    virtual ~IStockyardProvider() {}
    virtual float getStockyardCapacity() const = 0;
};

class Stockyard {
public:
    // Most yards belong to one stock with at most one provider: those need no allocation.
    typedef boost::container::small_vector<Stock*, 1> Consumers;
    typedef boost::container::small_vector<const IStockyardProvider*, 1> Providers;

    explicit Stockyard(float baseCapacity);
    // Must have no consumers left.
    virtual ~Stockyard();

    Stockyard(const Stockyard&) = delete;
    Stockyard& operator=(const Stockyard&) = delete;

    void addProvider(const IStockyardProvider* provider);
    void removeProvider(const IStockyardProvider* provider);
    // Recomputes the capacity, for providers whose contribution changed.
    void updateCapacity();

    void addConsumer(Stock* stock);
    void removeConsumer(Stock* stock);
    const Consumers& getConsumers() const { return consumers; }
    const Providers& getProviders() const { return m_providers; }

    float getBaseCapacity() const { return m_baseCapacity; }
    // Base capacity plus the providers' share; may be infinite.
    float getCapacity() const { return m_capacity; }
    float getTotalAmount() const;
    float getAvailableAmount() const;
    float getFreeSpace() const;
    // 0..1; an infinite stockyard answers 0.5 when anything is stored.
    float getFillRatio() const;

private:
    Consumers consumers;
    Providers m_providers;
    float m_baseCapacity;
    float m_capacity;
};

}  // namespace eco
}  // namespace game

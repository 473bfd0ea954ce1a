#pragma once
// Resource slots: the goods a building holds, each slot wrapping one stock.
#include <cstddef>
#include <optional>

#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"

namespace game {
namespace eco {
class Broker;
struct Transaction;
}  // namespace eco

namespace map {

class Building;
class BuildingClass;
class Unit;
class VisitorSlotClass;

// Bits of a resource slot class's type.
enum ResourceSlotType {
    ResourceSlot_Input = 0x1,
    ResourceSlot_Output = 0x2,
    ResourceSlot_Material = 0x4,
    // A consuming visit takes from it.
    ResourceSlot_Consumable = 0x8,
    ResourceSlot_SelfGrowing = 0x10,
    // Emptied, the building returns to growing.
    ResourceSlot_Regrows = 0x20,
    // Re-growth waits until every connected building of the class is empty.
    ResourceSlot_GrowsAsGroup = 0x40,
    // The building is demolished once all its slots are empty.
    ResourceSlot_DemolishWhenEmpty = 0x80,
    ResourceSlot_Global = 0x100,
    // The building adds storage room to the slot's stockyard.
    ResourceSlot_StockyardProvider = 0x200,
    ResourceSlot_RuinMaterial = 0x400,
    ResourceSlot_TaxDeposit = 0x1000,
    ResourceSlot_TaxesReady = 0x2000,
};

class ResourceSlotClass {
public:
    // Initial minimum and maximum are the capacity.
    ResourceSlotClass(float capacity, eco::Resource const* resource, int type);
    // Initial maximum is the capacity.
    ResourceSlotClass(float initialMinimum, float capacity, eco::Resource const* resource, int type);

    // Same resource id and a type bit in common with the mask.
    bool matches(eco::Resource const* r, int typeMask) const;

    eco::Resource const* getResource() const { return resource; }
    BuildingClass const* getBuildingClass() const { return bclass; }
    VisitorSlotClass* getPickUpVisitorSlot() const { return pickUpVisitorSlot; }
    float getInitialMinimum() const { return initialMinimum; }
    float getInitialMaximum() const { return initialMaximum; }
    float getCapacity() const { return capacity; }
    float getGrowthRate() const { return growthRate; }
    int getType() const { return type; }
    bool hasType(int bits) const { return (type & bits) != 0; }

    void setBuildingClass(BuildingClass const* c) { bclass = c; }
    void setPickUpVisitorSlot(VisitorSlotClass* slot) { pickUpVisitorSlot = slot; }
    void setInitialRange(float minimum, float maximum)
    {
        initialMinimum = minimum;
        initialMaximum = maximum;
    }
    void setGrowthRate(float rate) { growthRate = rate; }

    // The random initial amount of a self-growing slot, drawn from the shared generator.
    float drawInitialAmount() const;

    eco::Resource const* resource;
    BuildingClass const* bclass;
    VisitorSlotClass* pickUpVisitorSlot;
    float initialMinimum;
    float initialMaximum;
    float capacity;
    float growthRate;
    int type;
};

class ResourceSlot : public eco::StockListener, public eco::IStockyardProvider {
public:
    // With a stock of its own (a stockyard of base capacity 0 that the slot provides for).
    ResourceSlot(Building* building, ResourceSlotClass const* slotClass);
    // Sharing the given stock.
    ResourceSlot(Building* building, ResourceSlotClass const* slotClass, eco::Stock* stock);
    ~ResourceSlot() override;

    ResourceSlot(ResourceSlot const&) = delete;
    ResourceSlot& operator=(ResourceSlot const&) = delete;

    // From the pool of slots (PlacePool): a map makes and frees many.
    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size) noexcept;

    void onResourceAmountChanged(eco::Stock const* stock, float oldAmount, float newAmount) override;
    float getStockyardCapacity() const override;

    ResourceSlotClass const* getClass() const { return slotClass; }
    Building* getBuilding() const { return building; }
    eco::Stock* getStock() const { return stock; }
    bool ownsStock() const { return ownStock; }

    // Adds step times the growth rate; answers whether the stockyard is full.
    bool grow(float step);

    // Booked at the building's broker; null while the building has none.
    eco::Transaction* bookPickUp(Unit* unit, float amount);
    eco::Transaction* bookDelivery(Unit* unit, float amount);
    // The broker of the building's map; null without a building or before a map took it.
    eco::Broker* getBroker() const;
    // An output slot with goods is offered at the broker, an empty one withdrawn.
    void updateBrokerOffer();

    // By the resource order of the stocks.
    bool operator<(ResourceSlot const& other) const;

private:
    void init();
    void updateStockFullTicket();
    void checkRegrowth();
    void checkExhaustion();

    ResourceSlotClass const* slotClass;
    Building* building;
    // A stock of its own lives inside the slot.
    std::optional<eco::Stock> ownedStock;
    eco::Stock* stock;
    bool ownStock;
};

}  // namespace map
}  // namespace game

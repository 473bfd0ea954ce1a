#pragma once
// A booked pick-up or delivery between a resource slot and a unit.
#include "game/eco/resource.h"

namespace game {
namespace map {
class ResourceSlot;
class Unit;
}  // namespace map

namespace eco {

class Stock;

// Plain record owned by the broker from booking until commit or cancel. Exactly one side is
// set: a pick-up has from (and fromStock), a delivery has to (and toStock). The stock
// pointers are the slots' stocks at booking time, so stocks can count their reservations
// and the broker reaches the same stocks when the transaction ends.
struct Transaction {
    map::ResourceSlot* from = nullptr;
    map::ResourceSlot* to = nullptr;
    map::Unit* unit = nullptr;
    // The resource of the slot's stock at booking time; amount > 0.
    ResourceAmount amount;
    // Set on the delivery of a fresh product: committing it announces the production.
    bool production = false;

    Stock* fromStock = nullptr;
    Stock* toStock = nullptr;

    bool isPickUp() const { return from != nullptr; }
    bool isDelivery() const { return to != nullptr; }
};

}  // namespace eco
}  // namespace game

/*
 * Ties the goods a building holds to the rest of the game. Each slot wraps one eco::Stock, its own
 * or a shared one, and registers with it both as listener and as capacity provider of its
 * stockyard. From then on a change of the stock's amount drives the work: it arrives in
 * onResourceAmountChanged, which tells the building's listeners and then adjusts the broker offer,
 * the full-stock ticket, re-growth and demolition in turn. The slot class supplies the type bits
 * that decide which of these steps apply. Destruction undoes the registrations and cancels
 * bookings that still name the slot.
 */
#include "game/map/resourceslot.h"

#include <cmath>
#include <limits>
#include <vector>

#include "CCPlatformMacros.h"
#include "game/eco/broker.h"
#include "game/eco/globalstock.h"
#include "game/eco/transaction.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingtickets.h"
#include "game/map/tilemap.h"
#include "game/place_pool.h"
#include "game/tickethandler.h"
#include "zkutil/rand.h"

namespace game {
namespace map {

// ---- ResourceSlotClass ----

ResourceSlotClass::ResourceSlotClass(float capacity_, eco::Resource const* resource_, int type_)
    : resource(resource_), bclass(nullptr), pickUpVisitorSlot(nullptr), initialMinimum(capacity_),
      initialMaximum(capacity_), capacity(capacity_), growthRate(0.0f), type(type_)
{
}

ResourceSlotClass::ResourceSlotClass(float initialMinimum_, float capacity_, eco::Resource const* resource_, int type_)
    : resource(resource_), bclass(nullptr), pickUpVisitorSlot(nullptr), initialMinimum(initialMinimum_),
      initialMaximum(capacity_), capacity(capacity_), growthRate(0.0f), type(type_)
{
}

// A null on either side never matches. One shared bit is enough: type 0x12 against mask 0x3 leaves
// 0x2 and passes.
bool ResourceSlotClass::matches(eco::Resource const* r, int typeMask) const
{
    return r && resource && r->getId() == resource->getId() && (type & typeMask) != 0;
}

float ResourceSlotClass::drawInitialAmount() const
{
    // Must come before the interpolation, where an infinite range times a draw of 0 would give
    // NaN.
    if (std::isinf(initialMaximum) && initialMaximum > 0) {
        return std::numeric_limits<float>::infinity();
    }
    // With a range of 2 to 10 and capacity 10, a true draw gives 10 at once; a false one goes on
    // to the interpolation, where u = 0.25 gives 2 + 0.25 * 8 = 4.
    if (initialMaximum == capacity && zkutil::globalRand.nextBool()) {
        return capacity;
    }
    // A fixed amount takes no float from the shared generator.
    if (initialMinimum == initialMaximum) {
        return initialMaximum;
    }
    const float u = zkutil::globalRand.nextFloat();
    return initialMinimum + u * (initialMaximum - initialMinimum);
}

// ---- ResourceSlot ----

void* ResourceSlot::operator new(std::size_t size)
{
    return takePlace<ResourceSlot>(size);
}

void ResourceSlot::operator delete(void* place, std::size_t size) noexcept
{
    givePlace<ResourceSlot>(place, size);
}

// The stock pointer aims into ownedStock, which works because ownedStock is declared, and so
// built, before stock.
ResourceSlot::ResourceSlot(Building* building_, ResourceSlotClass const* slotClass_)
    : slotClass(slotClass_), building(building_), ownedStock(std::in_place, slotClass_->resource, 0.0f),
      stock(&*ownedStock), ownStock(true)
{
    init();
}

ResourceSlot::ResourceSlot(Building* building_, ResourceSlotClass const* slotClass_, eco::Stock* stock_)
    : slotClass(slotClass_), building(building_), stock(stock_), ownStock(false)
{
    CCAssert(stock, "stock");
    init();
}

void ResourceSlot::init()
{
    stock->getStockyard()->addProvider(this);
    stock->addListener(this);
}

eco::Broker* ResourceSlot::getBroker() const
{
    return building ? building->getBroker() : nullptr;
}

ResourceSlot::~ResourceSlot()
{
    // Detached first, so that amount changes during the cancelling below no longer reach this
    // slot.
    stock->removeListener(this);
    if (eco::Broker* broker = getBroker()) {
        broker->unregisterResourceSlot(this);
        // Bookings on this slot cannot be carried out any more.
        std::vector<eco::Transaction*> pending;
        for (eco::Transaction* t : broker->getTransactions()) {
            if (t->from == this || t->to == this) {
                pending.push_back(t);
            }
        }
        // Cancelled from a separate list, so the loop above never walks the broker's transactions
        // while they change.
        for (eco::Transaction* t : pending) {
            broker->cancelTransaction(t);
        }
    }
    // A shared stock must still be alive here; an owned one is, as members are destroyed after
    // this body.
    stock->getStockyard()->removeProvider(this);
}

float ResourceSlot::getStockyardCapacity() const
{
    return slotClass->capacity;
}

// A step of 0.5 at growth rate 4 adds 2. A zero or negative product adds nothing, but the fill
// ratio is still answered, and it is that of the whole stockyard.
bool ResourceSlot::grow(float step)
{
    const float amount = step * slotClass->growthRate;
    if (amount > 0.0f) {
        stock->add(amount);
    }
    return stock->getStockyard()->getFillRatio() >= 1.0f;
}

eco::Transaction* ResourceSlot::bookPickUp(Unit* unit, float amount)
{
    eco::Broker* broker = getBroker();
    return broker ? broker->bookPickUp(this, unit, amount) : nullptr;
}

eco::Transaction* ResourceSlot::bookDelivery(Unit* unit, float amount)
{
    eco::Broker* broker = getBroker();
    return broker ? broker->bookDelivery(this, unit, amount) : nullptr;
}

bool ResourceSlot::operator<(ResourceSlot const& other) const
{
    return stock->getResource()->getOrder() < other.stock->getResource()->getOrder();
}

// Listeners hear of the change before the slot reacts to it. The two checks that can change the
// building's state run last.
void ResourceSlot::onResourceAmountChanged(eco::Stock const* changed, float oldAmount, float newAmount)
{
    CCAssert(changed == stock, "stock == this->stock");
    if (building) {
        building->notifyBackward([&](BuildingListener* l) { l->onResourceAmountChanged(this, oldAmount, newAmount); });
    }
    updateBrokerOffer();
    updateStockFullTicket();
    checkRegrowth();
    checkExhaustion();
}

void ResourceSlot::updateBrokerOffer()
{
    // Slots that are also inputs are left out: 0x3 masked stays 0x3, not 0x2.
    if ((slotClass->type & (ResourceSlot_Input | ResourceSlot_Output)) != ResourceSlot_Output) {
        return;
    }
    // A broker implies a building, so building needs no check of its own below.
    eco::Broker* broker = getBroker();
    if (!broker) {
        return;
    }
    // A building that left the map waits for deletion; its goods are gone for good.
    if (stock->getAvailableAmount() > 0.0f && !building->hasLeftMap()) {
        broker->registerResourceSlot(this);
    } else {
        broker->unregisterResourceSlot(this);
    }
}

void ResourceSlot::updateStockFullTicket()
{
    if (!(slotClass->type & ResourceSlot_Output) || !building || !building->getMap() ||
        !building->getMap()->getGame()) {
        return;
    }
    GameInstance* game = building->getMap()->getGame();
    TicketHandler& tickets = game->getTicketHandler();
    const bool full = stock->getStockyard()->getFillRatio() >= 1.0f;
    if (slotClass->type & ResourceSlot_Global) {
        eco::GlobalStock* global = &game->getGlobalStock();
        if (full) {
            // Amounts can change again while the yard stays full; the lookup keeps that from
            // opening a second ticket.
            if (!tickets.findTicket(TicketType_GlobalStockFull, global, nullptr)) {
                tickets.openTicket(new GlobalStockFullTicket(global));
            }
        } else {
            tickets.closeTicket(TicketType_GlobalStockFull, global, nullptr);
        }
        return;
    }
    ITicketSender* sender = static_cast<MapObject*>(building);
    if (full) {
        // One per building, whichever slot filled first.
        if (!tickets.findTicket(TicketType_BuildingStockFull, sender, nullptr)) {
            tickets.openTicket(new BuildingStockFullTicket(building, this));
        }
    } else {
        tickets.closeTicket(TicketType_BuildingStockFull, sender, nullptr);
    }
}

void ResourceSlot::checkRegrowth()
{
    // Both bits are required, so a self-growing slot without the regrow bit stops here.
    const int bits = ResourceSlot_SelfGrowing | ResourceSlot_Regrows;
    if ((slotClass->type & bits) != bits || !building) {
        return;
    }
    // Less than one whole unit counts as empty: 0.4 left may start re-growth, 1.0 may not. Open
    // transactions on the stock hold it back.
    if (!(stock->getAmount() < 1.0f) || !stock->getTransactions().empty()) {
        return;
    }
    // Growth itself changes the amount and leads back here, for instance at 0.5, so a building
    // already growing must not be set again.
    const BuildingState s = building->getState();
    if (s == BuildingState_Growing || s == BuildingState_Harvested) {
        return;
    }
    // Stricter than the test above: any fill ratio over 0 in the group stops it. The building that
    // empties last therefore moves the whole group to growing together.
    if ((slotClass->type & ResourceSlot_GrowsAsGroup) && building->getMap()) {
        const std::vector<Building*> group = building->getConnectedBuildings();
        for (Building* b : group) {
            if (b->getFillRatio() > 0.0f) {
                return;
            }
        }
        for (Building* b : group) {
            b->setState(BuildingState_Growing);
        }
        return;
    }
    building->setState(BuildingState_Growing);
}

void ResourceSlot::checkExhaustion()
{
    if (!(slotClass->type & ResourceSlot_DemolishWhenEmpty) || !building) {
        return;
    }
    // The ratio is the building's, not this slot's, so other goods keep it standing. The state
    // check prevents a second demolition when amounts change afterwards.
    if (building->getFillRatio() <= 0.0f && building->getState() != BuildingState_Demolished) {
        building->demolish();
    }
}

}  // namespace map
}  // namespace game

#include "game/map/unit.h"

#include "game/eco/broker.h"
#include "game/eco/transaction.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/unitclass.h"
#include "game/map/visitorslot.h"

namespace game {
namespace map {

Unit::Unit()
    : MapObject("unit", 1, 1), controller(nullptr), unitclass(nullptr), futureUnitclass(nullptr), state(Unit_Spawned),
      direction(south), home(nullptr), workHouse(nullptr), visitorSlot(nullptr), transaction(nullptr)
{
}

Unit::~Unit()
{
    setCargo(eco::ResourceAmount::empty);
    if (transaction) {
        eco::Broker::cancel(transaction);
        transaction = nullptr;
    }
    setVisitorSlot(nullptr);
    if (workHouse) {
        workHouse->removeUnit(this);
        workHouse = nullptr;
    }
    delete controller;
}

void Unit::setSkin(std::string const& s)
{
    if (s == skin) {
        return;
    }
    std::string old = skin;
    skin = s;
    for (UnitListener* l : Listeners(getListeners())) {
        if (hasListener(l)) {
            l->onUnitSkinChanged(this, old, skin);
        }
    }
}

void Unit::setController(UnitController* c)
{
    if (c != controller) {
        delete controller;
        controller = c;
    }
}

bool Unit::isInhabitant() const
{
    return controller && controller->isInhabitant();
}

bool Unit::isWorker() const
{
    return controller && controller->isWorker();
}

void Unit::assignTo(UnitClass* newClass, Building* building)
{
    futureUnitclass = newClass;
}

bool Unit::setState(UnitState s)
{
    if (s == state) {
        return true;
    }
    const UnitState old = state;
    for (UnitListener* l : Listeners(getListeners())) {
        if (hasListener(l) && !l->onUnitStateWillChange(this, old, s)) {
            return false;
        }
    }
    state = s;
    for (UnitListener* l : Listeners(getListeners())) {
        if (hasListener(l)) {
            l->onUnitStateChanged(this, s, old);
        }
    }
    return true;
}

void Unit::setDirection(Direction d)
{
    if (d == direction) {
        return;
    }
    const Direction old = direction;
    direction = d;
    for (UnitListener* l : Listeners(getListeners())) {
        if (hasListener(l)) {
            l->onUnitDirectionChanged(this, old, d);
        }
    }
}

void Unit::setCargo(eco::ResourceAmount const& c)
{
    if (c == cargo) {
        return;
    }
    const eco::ResourceAmount old = cargo;
    cargo = c;
    for (UnitListener* l : Listeners(getListeners())) {
        if (hasListener(l)) {
            l->onUnitCargoChanged(this, old, c);
        }
    }
}

void Unit::setTransaction(eco::Transaction* t)
{
    if (t == transaction) {
        return;
    }
    CCAssert(!(transaction && t), "this->transaction == 0L");
    eco::Transaction* old = transaction;
    transaction = t;
    if (old && !t) {
        eco::Broker::cancel(old);
    }
}

void Unit::dropTransaction(eco::Transaction* t)
{
    if (!transaction) {
        return;
    }
    CCAssert(transaction == t, "this->transaction == transaction");
    transaction = nullptr;
}

void Unit::setVisitorSlot(VisitorSlot* slot)
{
    VisitorSlot* old = visitorSlot;
    visitorSlot = slot;
    if (old) {
        old->release(this);
    }
    if (slot) {
        slot->addReservation(this);
    }
}

void Unit::setWorkHouse(Building* b)
{
    if (workHouse) {
        workHouse->removeUnit(this);
    }
    workHouse = b;
    if (b) {
        b->assignUnit(this);
    }
}

void Unit::onObjectDeleted(MapObject* object)
{
    MapObject::onObjectDeleted(object);
    if (transaction) {
        ResourceSlot* slot = transaction->from ? transaction->from : transaction->to;
        if (slot && static_cast<MapObject*>(slot->getBuilding()) == object) {
            eco::Broker::cancel(transaction);
        }
    }
    if (visitorSlot && static_cast<MapObject*>(visitorSlot->getBuilding()) == object) {
        setVisitorSlot(nullptr);
    }
    if (home && static_cast<MapObject*>(home) == object) {
        home = nullptr;
    }
    if (workHouse && static_cast<MapObject*>(workHouse) == object) {
        workHouse = nullptr;
    }
}

std::string UnitClass::getSkin() const
{
    CCAssert(false, "false");
    return std::string();
}

}  // namespace map
}  // namespace game

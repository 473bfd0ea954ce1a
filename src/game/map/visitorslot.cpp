/*
 * Keeps track of who holds a place at a building and who waits for it. A slot listens to its
 * visitor, turns the unit's state into its own and passes changes on to the building's listeners.
 * Waiting units stand in a list of reservations, which requestAccess consults and fills for queued
 * classes. Being granted access does not make a unit the visitor; that is a separate call of
 * setVisitor, and release undoes both.
 */
#include "game/map/visitorslot.h"

#include <algorithm>
#include <vector>

#include "game/map/building.h"
#include "game/map/pathfinderflags.h"
#include "game/map/tilemap.h"
#include "game/place_pool.h"

namespace game {
namespace map {

// ---- VisitorSlotClass ----

VisitorSlotClass::VisitorSlotClass(std::string const& name_)
    : owner(nullptr), name(name_), queued(0), pickUpWorkTime(0.0f)
{
}

bool VisitorSlotClass::admits(UnitClass const* c) const
{
    // Compares pointers; a slot class with an empty list admits no unit.
    return std::find(unitClasses.begin(), unitClasses.end(), c) != unitClasses.end();
}

// ---- VisitorSlot ----

void* VisitorSlot::operator new(std::size_t size)
{
    return takePlace<VisitorSlot>(size);
}

void VisitorSlot::operator delete(void* place, std::size_t size) noexcept
{
    givePlace<VisitorSlot>(place, size);
}

VisitorSlot::VisitorSlot(Building* building_, VisitorSlotClass const* slotClass_)
    : slotClass(slotClass_), building(building_), visitor(nullptr), state(VisitorSlot_Free)
{
}

VisitorSlot::~VisitorSlot()
{
    // Units still pointing here forget the slot.
    std::vector<Unit*> units(reservations.begin(), reservations.end());
    // The visitor need not hold a reservation, so it is added here; if it does, the second pass
    // finds its slot already cleared.
    if (visitor) {
        units.push_back(visitor);
    }
    for (Unit* u : units) {
        // A unit that has turned to another slot meanwhile keeps that one.
        if (u->getVisitorSlot() == this) {
            u->setVisitorSlot(nullptr);
        }
    }
    setVisitor(nullptr);
    reservations.clear();
}

VisitorSlotState VisitorSlot::stateFor(Unit const* unit)
{
    switch (unit->getState()) {
    case Unit_Idle: return VisitorSlot_Idle;
    case Unit_Working:
    case Unit_WorkingVariant:
    case Unit_WorkingInBuilding: return VisitorSlot_Working;
    // Free is not answered here, as it stands for having no visitor.
    default: return VisitorSlot_Occupied;
    }
}

void VisitorSlot::setVisitor(Unit* unit)
{
    // Setting the same visitor again must neither add the listener twice nor notify anyone.
    if (unit == visitor) {
        return;
    }
    if (Unit* previous = visitor) {
        previous->removeListener(this);
        // Cleared before the notification, so that a listener asking the slot finds it free.
        visitor = nullptr;
        state = VisitorSlot_Free;
        if (building) {
            building->notifyForward(
                [&](BuildingListener* l) { l->onVisitorStateChanged(this, VisitorSlot_Free, previous); });
        }
    }
    // When one unit replaces another, the listeners hear Free with the old unit first, then the
    // new state with the new one.
    visitor = unit;
    if (!unit) {
        state = VisitorSlot_Free;
        return;
    }
    state = stateFor(unit);
    unit->addListener(this);
    if (building) {
        const VisitorSlotState s = state;
        building->notifyForward([&](BuildingListener* l) { l->onVisitorStateChanged(this, s, unit); });
    }
}

void VisitorSlot::onUnitStateChanged(Unit* unit, UnitState newState, UnitState oldState)
{
    if (unit != visitor) {
        return;
    }
    const VisitorSlotState s = stateFor(unit);
    // Several unit states share one slot state: a change from Unit_Working to Unit_WorkingVariant
    // is not passed on.
    if (s == state) {
        return;
    }
    if (building) {
        building->notifyForward([&](BuildingListener* l) { l->onVisitorStateChanged(this, s, unit); });
    }
    // Stored after the listeners were told, so during their calls getState still answers the old
    // state.
    state = s;
}

bool VisitorSlot::isReservedBy(Unit const* unit) const
{
    return std::find(reservations.begin(), reservations.end(), unit) != reservations.end();
}

bool VisitorSlot::isAt(int x, int y) const
{
    if (!building) {
        return false;
    }
    const int bx = building->getTileX();
    const int by = building->getTileY();
    if (slotClass->getPositions().empty()) {
        return x >= bx && x < bx + building->getWidth() && y >= by && y < by + building->getHeight();
    }
    // Positions are offsets from the building's tile: with the building at (10, 20), the offset
    // (-1, 2) is tile (9, 22).
    for (Coordinate const& p : slotClass->getPositions()) {
        if (bx + p.x == x && by + p.y == y) {
            return true;
        }
    }
    return false;
}

bool VisitorSlot::requestAccess(Unit* unit)
{
    if (slotClass->getQueued() <= 0) {
        return true;
    }
    if (reservations.empty()) {
        reservations.push_back(unit);
        return true;
    }
    TileMap const* map = building ? building->getMap() : nullptr;
    if (map) {
        const int bx = building->getTileX();
        const int by = building->getTileY();
        // The first reserved unit in the list that can step onto a position decides: it alone gets
        // access, and any other caller is refused without being added.
        for (Unit* reserved : reservations) {
            const int ux = reserved->getTileX();
            const int uy = reserved->getTileY();
            for (Coordinate const& p : slotClass->getPositions()) {
                const int px = bx + p.x;
                const int py = by + p.y;
                if (map->isWithinMap(ux, uy) && map->isWithinMap(px, py) &&
                    map->canWalk(ux, uy, px, py, true, kWalkingFlags, nullptr)) {
                    return reserved == unit;
                }
            }
        }
    }
    // Nobody is close enough yet, so the caller joins the list once and has to ask again.
    addReservation(unit);
    return false;
}

void VisitorSlot::addReservation(Unit* unit)
{
    if (unit && !isReservedBy(unit)) {
        reservations.push_back(unit);
    }
}

void VisitorSlot::removeReservation(Unit* unit)
{
    reservations.remove(unit);
}

void VisitorSlot::release(Unit* unit)
{
    removeReservation(unit);
    // A unit that was only waiting loses its reservation, and the present visitor stays.
    if (unit && unit == visitor) {
        setVisitor(nullptr);
    }
}

}  // namespace map
}  // namespace game

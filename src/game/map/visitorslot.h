#pragma once
// Visitor slots: places at a building where one unit at a time visits or works.
#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "game/map/coordinate.h"
#include "game/map/unit.h"

namespace game {
namespace map {

class Building;
class BuildingClass;
class UnitClass;

enum VisitorSlotState : int {
    VisitorSlot_Free = 0,
    VisitorSlot_Occupied = 1,
    VisitorSlot_Idle = 2,
    VisitorSlot_Working = 3,
};

class VisitorSlotClass {
public:
    explicit VisitorSlotClass(std::string const& name);
    virtual ~VisitorSlotClass() {}

    std::string const& getName() const { return name; }
    BuildingClass* getOwner() const { return owner; }
    void setOwner(BuildingClass* c) { owner = c; }
    std::vector<Coordinate> const& getPositions() const { return positions; }
    void addPosition(Coordinate const& offset) { positions.push_back(offset); }
    void clearPositions() { positions.clear(); }
    std::vector<UnitClass*> const& getUnitClasses() const { return unitClasses; }
    // Admitted, not owned.
    void addUnitClass(UnitClass* c) { unitClasses.push_back(c); }
    bool admits(UnitClass const* c) const;
    int getQueued() const { return queued; }
    void setQueued(int q) { queued = q; }
    // Seconds a unit picking up goods at this slot works there; 0 leaves it to the pick-up.
    float getPickUpWorkTime() const { return pickUpWorkTime; }
    void setPickUpWorkTime(float seconds) { pickUpWorkTime = seconds; }

private:
    BuildingClass* owner;
    std::string name;
    std::vector<Coordinate> positions;
    std::vector<UnitClass*> unitClasses;
    int queued;
    float pickUpWorkTime;
};

class VisitorSlot : public UnitListener {
public:
    VisitorSlot(Building* building, VisitorSlotClass const* slotClass);
    ~VisitorSlot() override;

    VisitorSlot(VisitorSlot const&) = delete;
    VisitorSlot& operator=(VisitorSlot const&) = delete;

    // From the pool of slots (PlacePool): a map makes and frees many.
    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size) noexcept;

    void onUnitStateChanged(Unit* unit, UnitState newState, UnitState oldState) override;

    VisitorSlotClass const* getClass() const { return slotClass; }
    Building* getBuilding() const { return building; }
    Unit* getVisitor() const { return visitor; }
    VisitorSlotState getState() const { return state; }
    int getReservationCount() const { return static_cast<int>(reservations.size()); }
    std::list<Unit*> const& getReservations() const { return reservations; }
    bool isReservedBy(Unit const* unit) const;

    void setVisitor(Unit* unit);
    // Whether tile (x, y) is one of the slot's positions; without positions every tile of
    // the building counts.
    bool isAt(int x, int y) const;
    // Queued slots let the reserved unit that stands next to a position go first.
    bool requestAccess(Unit* unit);
    void addReservation(Unit* unit);
    void removeReservation(Unit* unit);
    // Drops the reservation and frees the slot when the unit is its visitor.
    void release(Unit* unit);

private:
    static VisitorSlotState stateFor(Unit const* unit);

    VisitorSlotClass const* slotClass;
    Building* building;
    Unit* visitor;
    std::list<Unit*> reservations;
    VisitorSlotState state;
};

}  // namespace map
}  // namespace game

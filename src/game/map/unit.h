#pragma once
// A person or animal walking on the map. Holds what the map, the buildings and the broker
// use so far; walking and tasks join it later.
#include <cstdint>
#include <string>

#include "game/eco/resource.h"
#include "game/map/direction.h"
#include "game/map/mapobject.h"
#include "zkutil/listener_support.h"

namespace game {
namespace eco {
class Satisfaction;
struct Transaction;
}  // namespace eco

namespace map {

class Building;
class Unit;
class UnitClass;
class UnitController;
class UnitTask;
class VisitorSlot;

enum UnitState : int32_t {
    Unit_Spawned = 0,
    Unit_Displaced = 1,
    Unit_Idle = 2,
    Unit_ChangingClothes = 3,
    Unit_WaitingOutside = 4,
    Unit_WaitingInBuilding = 5,
    Unit_Walking = 6,
    Unit_WaitingToStep = 7,
    Unit_Working = 8,
    Unit_WorkingVariant = 9,
    Unit_WorkingInBuilding = 10,
    Unit_HandingOver = 11,
    Unit_Resting = 12,
    Unit_NoPath = 13,
    Unit_Complaining = 14,
    Unit_Angry = 15,
};

// Everything defaults to doing nothing (or allowing the change).
class UnitListener {
public:
    virtual ~UnitListener() {}
    virtual bool onUnitStateWillChange(Unit* unit, UnitState oldState, UnitState newState) { return true; }
    virtual void onUnitStateChanged(Unit* unit, UnitState newState, UnitState oldState) {}
    virtual void onUnitClassChanged(Unit* unit, UnitClass* oldClass, UnitClass* newClass) {}
    virtual void onUnitDirectionChanged(Unit* unit, Direction oldDirection, Direction newDirection) {}
    virtual void onUnitSkinChanged(Unit* unit, std::string const& oldSkin, std::string const& newSkin) {}
    virtual void onUnitCargoChanged(Unit* unit, eco::ResourceAmount const& oldCargo,
                                    eco::ResourceAmount const& newCargo)
    {
    }
    virtual void onUnitTaskStarted(Unit* unit, UnitTask* task) {}
    virtual void onUnitTaskFinished(Unit* unit, UnitTask* task) {}
    virtual void onUnitSatisfactionChanged(Unit* unit, eco::Satisfaction* satisfaction, float amount) {}
};

class Unit : public MapObject, public zkutil::ListenerSupport<UnitListener> {
public:
    Unit();
    // Gives up its transaction, visitor slot and work place.
    ~Unit() override;

    std::string const& getSkin() const { return skin; }
    void setSkin(std::string const& s);

    // The unit owns its controller.
    UnitController* getUnitController() const { return controller; }
    void setController(UnitController* c);

    // The current job; null when jobless.
    UnitClass* getUnitClass() const { return unitclass; }
    // The job the unit is on its way to take up.
    UnitClass* getFutureUnitClass() const { return futureUnitclass; }
    void setFutureUnitClass(UnitClass* c) { futureUnitclass = c; }
    // Sends the unit to a new job at the building (both null: gives up its job). The job
    // change itself is carried out by the unit's tasks.
    void assignTo(UnitClass* newClass, Building* building);

    bool isInhabitant() const;
    bool isWorker() const;

    UnitState getState() const { return state; }
    // False when a listener vetoes the change.
    bool setState(UnitState s);
    Direction getDirection() const { return direction; }
    void setDirection(Direction d);

    eco::ResourceAmount const& getCargo() const { return cargo; }
    void setCargo(eco::ResourceAmount const& c);

    // Bound by the broker; not owned.
    eco::Transaction* getTransaction() const { return transaction; }
    // Replacing a transaction by null cancels the old one at the broker.
    void setTransaction(eco::Transaction* t);
    // The broker ended the transaction.
    void dropTransaction(eco::Transaction* t);

    // The visitor slot reserved or occupied.
    VisitorSlot* getVisitorSlot() const { return visitorSlot; }
    void setVisitorSlot(VisitorSlot* slot);

    Building* getHome() const { return home; }
    void setHome(Building* b) { home = b; }
    Building* getWorkHouse() const { return workHouse; }
    // Leaves the old work house's worker list and joins the new one's.
    void setWorkHouse(Building* b);

    void onObjectDeleted(MapObject* object) override;

private:
    std::string skin;
    UnitController* controller;
    UnitClass* unitclass;
    UnitClass* futureUnitclass;
    UnitState state;
    Direction direction;
    Building* home;
    Building* workHouse;
    VisitorSlot* visitorSlot;
    eco::Transaction* transaction;
    eco::ResourceAmount cargo;
};

}  // namespace map
}  // namespace game

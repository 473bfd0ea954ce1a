#pragma once
// Jobs. A job belongs to one building class, decides which units may take it, dresses them
// and proposes job tasks. A unit listens to its current job.
#include <string>
#include <vector>

#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "game/map/unittask.h"
#include "game/type_registry.h"

namespace game {
class Ticket;

namespace eco {
class Resource;
}

namespace map {

class Building;
class BuildingClass;

class UnitClass : public UnitListener {
public:
    UnitClass() : buildingClass(nullptr) {}
    ~UnitClass() override {}

    BuildingClass const* getBuildingClass() const { return buildingClass; }
    // Set once, by the building class taking the job.
    void setBuildingClass(BuildingClass const* c) { buildingClass = c; }

    // A unit takes up the job: it becomes idle.
    virtual void onUnitAssigned(Unit* unit) { unit->setState(Unit_Idle); }
    virtual void onUnitDeassigned(Unit* unit) {}
    // Per-unit hook; does nothing.
    virtual void onUnitUpdate(Unit* unit) {}
    // The next job task, or null.
    virtual UnitTask* requestNewTask(Unit* unit) { return nullptr; }
    // Whether the unit may take this job.
    virtual bool acceptsUnit(Unit const* unit) const = 0;
    // Whether the building still offers work for this job.
    virtual bool canWorkAt(Building const* building) const { return true; }
    virtual bool producesResource(Unit const* unit, eco::Resource const* resource) const { return false; }
    // Whether a worker of this job takes care of the ticket.
    virtual bool resolvesTicket(Ticket const* ticket) const { return false; }
    // False for the residents' class.
    virtual bool isWorkerClass() const { return true; }
    // Name of what the job produces; every job defines it.
    virtual std::string getOutputIcon() const;
    // "res_" + output icon + ".png".
    virtual std::string getOutputIconFile() const;
    virtual std::vector<std::string> getOutputIconFiles() const { return std::vector<std::string>(); }
    // The costume of the job; every job defines it.
    virtual std::string getSkin() const;

private:
    BuildingClass const* buildingClass;
};

}  // namespace map
}  // namespace game

#pragma once
// Jobs and kinds of units. Hold what the map and the buildings use so far; tasks join later.
#include <string>
#include <vector>

#include "game/map/unit.h"
#include "game/type_registry.h"

namespace game {
class Ticket;

namespace eco {
class Resource;
}

namespace map {

class Building;
class BuildingClass;
class UnitTask;

// A job offered by a building class, which owns it. A unit listens to its current job.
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
    // The costume of the job; every job defines it.
    virtual std::string getSkin() const;

private:
    BuildingClass const* buildingClass;
};

// The kind of creature a unit is; owned by its unit, made by key.
class UnitController : public TypeFactory<std::string, UnitController> {
public:
    explicit UnitController(std::string const& key) : TypeFactory<std::string, UnitController>(key) {}

    virtual bool isInhabitant() const = 0;
    virtual bool isWorker() const = 0;
    // Rank in the worker search; the smallest wins.
    virtual float getWorkerScore() const { return 0.0f; }
};

}  // namespace map
}  // namespace game

#pragma once
// Jobs and kinds of units. Hold only what the tile map uses so far; the rest joins later.
#include <string>

#include "game/type_registry.h"

namespace game {
namespace map {

class BuildingClass;
class Unit;

// A job offered by a building class.
class UnitClass {
public:
    UnitClass() : buildingClass(nullptr) {}
    virtual ~UnitClass() {}

    BuildingClass const* getBuildingClass() const { return buildingClass; }

    // Whether the unit may take this job.
    virtual bool acceptsUnit(Unit const* unit) const = 0;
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

#pragma once
// A person or animal walking on the map. Holds only what the tile map uses so far; the
// rest of the unit joins it later.
#include <string>

#include "game/map/mapobject.h"

namespace game {
namespace map {

class UnitClass;
class UnitController;

class Unit : public MapObject {
public:
    Unit();
    ~Unit() override;

    std::string const& getSkin() const { return skin; }
    void setSkin(std::string const& s) { skin = s; }

    // The unit owns its controller.
    UnitController* getUnitController() const { return controller; }
    void setController(UnitController* c);

    // The current job; null when jobless.
    UnitClass* getUnitClass() const { return unitclass; }
    // The job the unit is on its way to take up.
    UnitClass* getFutureUnitClass() const { return futureUnitclass; }
    void setFutureUnitClass(UnitClass* c) { futureUnitclass = c; }

    bool isInhabitant() const;
    bool isWorker() const;

private:
    std::string skin;
    UnitController* controller;
    UnitClass* unitclass;
    UnitClass* futureUnitclass;
};

}  // namespace map
}  // namespace game

#include "game/map/unit.h"

#include "game/map/unitclass.h"

namespace game {
namespace map {

Unit::Unit() : MapObject("unit", 1, 1), controller(nullptr), unitclass(nullptr), futureUnitclass(nullptr) {}

Unit::~Unit()
{
    delete controller;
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

std::string UnitClass::getSkin() const
{
    CCAssert(false, "false");
    return std::string();
}

}  // namespace map
}  // namespace game

#include "kelmora/kelmora.h"

#include <ctime>

#include "game/map/unittask.h"

namespace kelmora {

Kelmora& Kelmora::instance()
{
    static Kelmora kelmora;
    return kelmora;
}

Kelmora::Kelmora() : rand(static_cast<unsigned int>(std::time(nullptr)))
{
    registerUnitFactories();
}

void Kelmora::registerUnitFactories()
{
    // "assign_to", "pick_up", "visit_building", "visit_building_consume": each registered
    // unless the model did so first.
    game::map::registerCoreUnitTasks();
}

}  // namespace kelmora

#include "kelmora/analytics.h"

#include <string>

#include "game/gameinstance.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "zkutil/analytics_manager.h"
#include "zkutil/strutil.h"

namespace kelmora {
namespace analytics {

namespace {

const int kPopulationStep = 25;

}  // namespace

void onUnitCreated(game::map::Unit* unit, bool atGameStart)
{
    if (!unit || !unit->isInhabitant()) {
        return;
    }
    zkutil::AnalyticsManager::sharedInstance()->logEvent(
        "UNIT_CREATED", {"TYPE", zkutil::StrUtil::toUpper(unit->getUnitController()->getTypeId()), "AT_GAME_START",
                         atGameStart ? "YES" : "NO"});
}

void onPopulationChanged(game::GameInstance* game, int oldCount, int newCount)
{
    const int step = newCount / kPopulationStep;
    if (!game || step == oldCount / kPopulationStep || !game->getProperties().contains("map")) {
        return;
    }
    const int low = step * kPopulationStep;
    zkutil::AnalyticsManager::sharedInstance()->logEvent(
        "MAP_" + game->getMapName() + "_POPULATION",
        {"RANGE", std::to_string(low) + " - " + std::to_string(low + kPopulationStep - 1)});
}

}  // namespace analytics
}  // namespace kelmora

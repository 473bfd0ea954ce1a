/*
 * Passes street events on to the game and to units through one process-wide set of replaceable
 * function pointers; the default targets ignore a null game or unit.
 */
#include "game/map/street_hooks.h"

#include "game/gameinstance.h"
#include "game/map/unit.h"

namespace game {
namespace map {

void notifyGameStreetConstructed(GameInstance* game, Path const& path, StreetType const* type)
{
    if (game) {
        game->notifyStreetConstructed(path, type);
    }
}

void clearUnitPickupRoute(Unit* unit)
{
    if (unit) {
        unit->clearPickupRoute();
    }
}

StreetHooks& streetHooks()
{
    static StreetHooks hooks;
    return hooks;
}

void resetStreetHooks()
{
    streetHooks() = StreetHooks();
}

}  // namespace map
}  // namespace game

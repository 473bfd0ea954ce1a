#include "game/map/street_hooks.h"

namespace game {
namespace map {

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

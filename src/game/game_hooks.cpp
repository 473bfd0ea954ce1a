/*
 * Holds one process-wide hook set, created on first use and emptied in place on reset.
 */
#include "game/game_hooks.h"

namespace game {

ContentHooks& contentHooks()
{
    static ContentHooks hooks;
    return hooks;
}

void resetContentHooks()
{
    contentHooks() = ContentHooks();
}

}  // namespace game

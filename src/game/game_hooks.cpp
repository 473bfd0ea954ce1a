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

InterfaceHooks& interfaceHooks()
{
    static InterfaceHooks hooks;
    return hooks;
}

void resetInterfaceHooks()
{
    interfaceHooks() = InterfaceHooks();
}

}  // namespace game

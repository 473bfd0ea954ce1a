#include "game/map/tilemap_hooks.h"

#include "game/gameinstance.h"

namespace game {
namespace map {

TicketHandler* gameTicketHandler(GameInstance* game)
{
    return game ? &game->getTicketHandler() : nullptr;
}

void unlockGameKey(GameInstance* game, std::string const& key)
{
    if (game) {
        game->unlockKey(key);
    }
}

}  // namespace map
}  // namespace game

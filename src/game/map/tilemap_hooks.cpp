/*
 * Forwards the tile map's requests to the game instance, each function checking for a null game
 * before touching it.
 */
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

void updateGameDecoSatisfaction(GameInstance* game, std::vector<MapObject*> const& objects)
{
    // The content's callback is optional too: while it is unset, nothing is recomputed.
    if (game && game->getContent().updateDecoSatisfaction) {
        game->getContent().updateDecoSatisfaction(game, objects);
    }
}

}  // namespace map
}  // namespace game

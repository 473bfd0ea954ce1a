#pragma once
// Services of the running game and the content layer that the tile map calls. The game hooks
// start out (and are reset) pointing at their services; the content layer installs its own. A hook that is not set is
// skipped. Private maps (no game) never call the game hooks.
#include <string>
#include <vector>

namespace game {
class GameInstance;
class TicketHandler;

namespace map {
class MapObject;

// The game's ticket handler; null for a null game.
TicketHandler* gameTicketHandler(GameInstance* game);
void unlockGameKey(GameInstance* game, std::string const& key);

struct TileMapHooks {
    // The game's ticket handler, for closing the tickets of deleted objects.
    TicketHandler* (*ticketHandlerOf)(GameInstance* game) = &gameTicketHandler;
    // Unlocks a key in the game (placing a building unlocks its class's keys).
    void (*unlockKey)(GameInstance* game, std::string const& key) = &unlockGameKey;
    // Recomputes the decoration satisfaction after an object was added or removed (content).
    void (*updateDecoSatisfaction)(GameInstance* game, std::vector<MapObject*> const& objects) = nullptr;
};

// The process-wide hooks.
TileMapHooks& tileMapHooks();
// Puts every hook back to its default (tests).
void resetTileMapHooks();

}  // namespace map
}  // namespace game

#pragma once
// Services of the game that the tile map calls. The hooks start out (and are reset) pointing
// at the game's services; tests may replace them. A hook that is not set is skipped. Private
// maps (no game) never call them.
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
// The game's content recomputes the decoration satisfaction.
void updateGameDecoSatisfaction(GameInstance* game, std::vector<MapObject*> const& objects);

struct TileMapHooks {
    // The game's ticket handler, for closing the tickets of deleted objects.
    TicketHandler* (*ticketHandlerOf)(GameInstance* game) = &gameTicketHandler;
    // Unlocks a key in the game (placing a building unlocks its class's keys).
    void (*unlockKey)(GameInstance* game, std::string const& key) = &unlockGameKey;
    // Recomputes the decoration satisfaction after an object was added or removed.
    void (*updateDecoSatisfaction)(GameInstance* game,
                                   std::vector<MapObject*> const& objects) = &updateGameDecoSatisfaction;
};

// The process-wide hooks.
TileMapHooks& tileMapHooks();
// Puts every hook back to its default (tests).
void resetTileMapHooks();

}  // namespace map
}  // namespace game

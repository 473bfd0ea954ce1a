#pragma once
// Services of the running game and of the path finder that the tile map calls. Their
// owners install them at start-up; a hook that is not set is skipped. Private maps (no
// game) never call the game hooks.
#include <string>
#include <vector>

namespace game {
class GameInstance;
class TicketHandler;

namespace map {
class MapObject;

struct TileMapHooks {
    // The game's ticket handler, for closing the tickets of deleted objects.
    TicketHandler* (*ticketHandlerOf)(GameInstance* game) = nullptr;
    // Unlocks a key in the game (placing a building unlocks its class's keys).
    void (*unlockKey)(GameInstance* game, std::string const& key) = nullptr;
    // Recomputes the decoration satisfaction after an object was added or removed.
    void (*updateDecoSatisfaction)(GameInstance* game, std::vector<MapObject*> const& objects) = nullptr;
    // Start of a frame and of a game second for the path finder's search budget.
    void (*resetFrameSearchBudget)() = nullptr;
    void (*resetSecondSearchBudget)() = nullptr;
};

// The process-wide hooks.
TileMapHooks& tileMapHooks();
// Clears every hook (tests).
void resetTileMapHooks();

}  // namespace map
}  // namespace game

#pragma once
// What the content layer gives every new game (theme, needs and wishes, global stocks,
// low-stock warnings, the deer that come back to the forests) and its answer to every change
// of the map's objects (the decoration satisfaction).
#include <memory>
#include <vector>

#include "game/game_hooks.h"

namespace game {
class GameInstance;
namespace map {
class MapObject;
class Unit;
}  // namespace map
}  // namespace game

namespace kelmora {

// Ticket types of the low-stock warnings.
enum LowStockTicket {
    LowStockTicket_Food = 15,
    LowStockTicket_Wood = 16,
    LowStockTicket_Coins = 17,
    LowStockTicket_Prestige = 18,
};

// The content set-up of a game, new or loaded; the last step of its constructor.
void initializeContent(game::GameInstance* game);

// A deer, not on a map yet: a unit with skin "deer" and a wild animal's controller.
game::map::Unit* spawnDeer();

// The decoration value of the town: the buildings' summed decoration value per 15
// inhabitants, in hundreds, at most 1; 1 without inhabitants.
float decorationSatisfaction(float decorationSum, int inhabitants);

// Sets the wish "deco" from the map's objects.
void updateDecoSatisfaction(game::GameInstance* game, std::vector<game::map::MapObject*> const& objects);

// Registers the content's unit factories (Kelmora::instance) and puts the game set-up, map
// preparation, the decoration update and the analytics and achievement notices into
// `content`.
void registerContent(game::ContentHooks& content);
// A content object with everything registerContent puts in: what a game is made with
// (game::openGame).
std::shared_ptr<game::ContentHooks const> makeContent();

}  // namespace kelmora

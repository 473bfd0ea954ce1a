#pragma once
// The player lays a street: priced per tile by the street type's two prices, paid in coins
// from the global stock, then built by the tile map.
#include "game/player_actions.h"

namespace game {
namespace map {
class Path;
class StreetType;
class TileMap;
}  // namespace map
}  // namespace game

namespace kelmora {

// What the street costs over the path: each tile priced along the step that crosses it.
float streetPrice(game::map::TileMap const& map, game::map::Path const& path, game::map::StreetType const& type);

// Checks that every node lies on the map and that the coins suffice, takes the price, then
// lays the street. A refused street changes nothing; `amount` is the price paid.
game::ActionResult buildStreet(game::GameInstance& game, game::map::Path const& path, game::map::StreetType const& type,
                               game::ActionMode mode = game::ActionMode::Apply);

}  // namespace kelmora

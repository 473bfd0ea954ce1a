#pragma once
// The player lays a street: priced per tile by the street type's two prices, paid in coins
// from the global stock, then built by the tile map.
#include <string>

#include "game/map/coordinate.h"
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

// Whether a street may start or end on the tile (the street markers' rule): on the map's
// play area, on flat buildable ground, with a street there already or room for one (no
// building but a volatile one, and the lock allows streets).
bool canEndStreetAt(game::map::TileMap const& map, game::map::Coordinate const& c);

// Why the street builder would not lay the path, empty when it would: both ends where a
// street may end, and every step one the builder takes towards the last node
// (`game::map::BuildStreetTo`: level across its edges, bridges straight over flat water).
std::string streetPathRefusal(game::map::TileMap const& map, game::map::Path const& path);

// Checks that every node lies on the map, that the street builder would lay the path and
// that the coins suffice, takes the price, then lays the street. A refused street changes
// nothing; `amount` is the price paid.
game::ActionResult buildStreet(game::GameInstance& game, game::map::Path const& path, game::map::StreetType const& type,
                               game::ActionMode mode = game::ActionMode::Apply);

}  // namespace kelmora

#pragma once
// The content's player actions at the game's door (game/action.h):
//   street TYPE X1 Y1 X2 Y2          a street along the line between two tiles
//   street TYPE path X Y X Y ...     a street along the tiles given (the street marker's way)
//   unlock CLASS                     the build menu's unlock of a building class
//   dailyreward PRESTIGE             the daily reward the map scene offered, taken
#include <vector>

#include "game/action.h"

namespace game {
namespace map {
class Path;
class StreetType;
}  // namespace map
}  // namespace game

namespace kelmora {

void registerActionKinds();

// The street marker's action: the type and every tile of the way.
game::Action streetAction(game::map::StreetType const& type, game::map::Path const& path);
// The daily reward's action: the prestige of the reward offered (dailyrewards::computeReward).
game::Action dailyRewardAction(std::vector<game::eco::ResourceAmount> const& reward);

}  // namespace kelmora

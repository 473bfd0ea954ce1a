#include "game/map/direction.h"

namespace game {
namespace map {

const int kDirectionDx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
const int kDirectionDy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

}  // namespace map
}  // namespace game

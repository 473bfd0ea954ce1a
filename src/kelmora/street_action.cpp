#include "kelmora/street_action.h"

#include <iterator>

#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/groundtype.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "kelmora/catalogue.h"

namespace kelmora {

using game::map::Coordinate;
using game::map::Path;

namespace {

// The direction of the step that crosses node `it`: towards the next node, or from the
// previous one at the path's end.
game::map::Direction stepAt(Path::Nodes const& nodes, Path::Nodes::const_iterator it)
{
    Path::Nodes::const_iterator next = std::next(it);
    Coordinate from = it->getCoordinate();
    Coordinate to = from;
    if (next != nodes.end()) {
        to = next->getCoordinate();
    } else if (it != nodes.begin()) {
        from = std::prev(it)->getCoordinate();
    }
    return game::map::directionFromOffset(to.x - from.x, to.y - from.y);
}

}  // namespace

float streetPrice(game::map::TileMap const& map, Path const& path, game::map::StreetType const& type)
{
    float price = 0.0f;
    Path::Nodes const& nodes = path.getNodes();
    for (Path::Nodes::const_iterator it = nodes.begin(); it != nodes.end(); ++it) {
        const Coordinate c = it->getCoordinate();
        if (map.isWithinMap(c.x, c.y)) {
            price += streetTilePrice(*map.getTile(c.x, c.y), type, stepAt(nodes, it));
        }
    }
    return price;
}

game::ActionResult buildStreet(game::GameInstance& game, Path const& path, game::map::StreetType const& type,
                               game::ActionMode mode)
{
    game::ActionResult result;
    game::map::TileMap* map = game.getTileMap();
    if (!map) {
        result.code = game::ActionResult::NoMap;
        result.reason = "the game has no map";
        return result;
    }
    if (path.isEmpty()) {
        result.code = game::ActionResult::CannotPlace;
        result.reason = "the street has no tiles";
        return result;
    }
    for (game::map::PathNode const& node : path.getNodes()) {
        if (!map->isWithinMap(node.getCoordinate().x, node.getCoordinate().y)) {
            result.code = game::ActionResult::CannotPlace;
            result.reason = "the street leaves the map";
            return result;
        }
    }
    const game::eco::ResourceAmount price(&resources::coins, streetPrice(*map, path, type));
    game::eco::GlobalStock& stock = game.getGlobalStock();
    if (price.amount > 0.0f && !stock.isAvailable(price)) {
        result.code = game::ActionResult::CannotAfford;
        result.reason = "not enough coins";
        return result;
    }
    result.amount = price.amount;
    if (mode == game::ActionMode::Check) {
        return result;
    }
    if (price.amount > 0.0f) {
        stock.remove(price);
    }
    map->buildStreet(path, &type);
    return result;
}

}  // namespace kelmora

/*
 * Prices, checks and builds a street along a given path. buildStreet is the entry point: it tests
 * the path, works out the price, compares it with the coins in the global stock, and only then
 * pays and builds. The checks return a reason as text, where an empty string means that the path
 * is accepted. In check mode it stops before anything changes.
 */
#include "kelmora/street_action.h"

#include <iterator>
#include <string>

#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/path.h"
#include "game/map/pathfinder_callbacks.h"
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
    // For the path (2, 3), (3, 3), (4, 3) the first two nodes look ahead and give the offset (1,
    // 0); the last has no next node and reuses the step that led to it. A path of one node gives
    // (0, 0).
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
        // Nodes off the map add nothing to the price, since there is no tile to ask; buildStreet
        // has refused such paths before it asks for the price.
        if (map.isWithinMap(c.x, c.y)) {
            price += streetTilePrice(*map.getTile(c.x, c.y), type, stepAt(nodes, it));
        }
    }
    return price;
}

bool canEndStreetAt(game::map::TileMap const& map, Coordinate const& c)
{
    if (!map.isAccessible(c.x, c.y)) {
        return false;
    }
    game::map::Tile const* tile = map.getTile(c.x, c.y);
    if (!tile->hasBuildableGround()) {
        return false;
    }
    // An existing street is accepted here, ahead of the building and lock tests, so a new street
    // can join it.
    if (tile->street) {
        return true;
    }
    game::map::Building const* b = tile->building;
    // Only a building whose class is flagged volatile may stand on an end tile; one without a
    // class blocks it.
    if (b && !(b->getClass() && b->getClass()->hasFlag(game::map::Building_Volatile))) {
        return false;
    }
    return tile->lock.allow_streets;
}

std::string streetPathRefusal(game::map::TileMap const& map, Path const& path)
{
    Path::Nodes const& nodes = path.getNodes();
    if (nodes.empty()) {
        return "the street has no tiles";
    }
    // Both ends follow the same rule, so the path may be given in either direction; a path of one
    // tile has it tested twice.
    for (Coordinate const& end : {nodes.front().getCoordinate(), nodes.back().getCoordinate()}) {
        if (!canEndStreetAt(map, end)) {
            return "a street cannot end on tile (" + std::to_string(end.x) + ", " + std::to_string(end.y) + ")";
        }
    }
    const Coordinate last = nodes.back().getCoordinate();
    // The path need not come from the path finder, so each step is put to the street builder's own
    // rule, aimed at the last node.
    game::map::BuildStreetTo builder(last.x, last.y);
    game::map::Tile const* previous = nullptr;
    game::map::Tile const* from = nullptr;
    // Three tiles move along the path: `previous`, `from` and `to`. On the first node `from` is
    // still null, so no step is tested; on the second `previous` is null.
    for (game::map::PathNode const& node : nodes) {
        const Coordinate c = node.getCoordinate();
        if (!map.isWithinMap(c.x, c.y)) {
            return "the street leaves the map";
        }
        game::map::Tile const* to = map.getTile(c.x, c.y);
        // A step goes to another tile (the builder's checks assume one).
        if (from && (from == to || !builder.acceptStep(&map, from, to, previous, nullptr))) {
            return "a street cannot run from tile (" + std::to_string(from->x) + ", " + std::to_string(from->y) +
                   ") to (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
        }
        previous = from;
        from = to;
    }
    return std::string();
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
    // Runs ahead of streetPathRefusal, whose end test would otherwise report an end off the map as
    // a tile where no street can end.
    for (game::map::PathNode const& node : path.getNodes()) {
        if (!map->isWithinMap(node.getCoordinate().x, node.getCoordinate().y)) {
            result.code = game::ActionResult::CannotPlace;
            result.reason = "the street leaves the map";
            return result;
        }
    }
    const std::string refusal = streetPathRefusal(*map, path);
    if (!refusal.empty()) {
        result.code = game::ActionResult::CannotPlace;
        result.reason = refusal;
        return result;
    }
    const game::eco::ResourceAmount price(&resources::coins, streetPrice(*map, path, type));
    game::eco::GlobalStock& stock = game.getGlobalStock();
    // A street that costs nothing skips the stock, here and at the payment below.
    if (price.amount > 0.0f && !stock.isAvailable(price)) {
        result.code = game::ActionResult::CannotAfford;
        result.reason = "not enough coins";
        return result;
    }
    // Set in both modes, so that a check also tells the caller the price.
    result.amount = price.amount;
    if (mode == game::ActionMode::Check) {
        return result;
    }
    // Every refusal has returned by now, so coins are never taken for a street that was turned
    // down above.
    if (price.amount > 0.0f) {
        stock.remove(price);
    }
    map->buildStreet(path, &type);
    return result;
}

}  // namespace kelmora

#include "game/map/path.h"

#include <cmath>

#include "game/map/building.h"
#include "game/map/direction.h"
#include "game/map/tilemap.h"
#include "zkutil/rand.h"

namespace game {
namespace map {

namespace {

int stepTowards(int from, int to)
{
    return from < to ? 1 : (from > to ? -1 : 0);
}

// Moves the end node back towards its neighbour when it lies in a building entered over an
// edge.
void prepareEnd(TileMap const* map, PathNode& end, PathNode const& neighbour)
{
    const Coordinate e = end.getCoordinate();
    const Coordinate n = neighbour.getCoordinate();
    CCAssert(map->isWithinMap(e.x, e.y), "isWithinMap(x, y)");
    CCAssert(map->isWithinMap(n.x, n.y), "isWithinMap(x, y)");
    if (!map->getTile(e.x, e.y)->building) {
        return;
    }
    Building const* other = map->getTile(n.x, n.y)->building;
    if (other && !other->isPassable(0)) {
        return;
    }
    const int dx = e.x - n.x;
    const int dy = e.y - n.y;
    if (!isEdgeDirection(directionFromOffset(dx, dy))) {
        return;
    }
    end.x -= static_cast<float>(dx) * 0.4999f;
    end.y -= static_cast<float>(dy) * 0.4999f;
}

}  // namespace

Path::Path(Coordinate const& from, Coordinate const& to)
{
    Coordinate c = from;
    addNode(c);
    while (c != to) {
        c.x += stepTowards(c.x, to.x);
        c.y += stepTowards(c.y, to.y);
        addNode(c);
    }
}

Path Path::copyReversed(Path const& other)
{
    Path reversed;
    reversed.nodes.assign(other.nodes.rbegin(), other.nodes.rend());
    return reversed;
}

void Path::removeLast(int n)
{
    if (n <= 0) {
        return;
    }
    nodes.resize(static_cast<size_t>(n) < nodes.size() ? nodes.size() - static_cast<size_t>(n) : 0);
}

namespace {

// TileMap::canWalk without the cost; a walking step between adjacent tiles is answered by
// the map's step cache where it knows the answer.
bool canStep(TileMap const* map, Coordinate const& from, Coordinate const& to, bool intoTarget, PathFinderFlags flags)
{
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    if (!(flags & PathFinder_BuildStreet) && (dx | dy) != 0 && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 &&
        map->isWithinMap(from.x, from.y)) {
        const float known =
            map->getWalkingSteps(static_cast<size_t>(from.x + from.y * map->getWidth()), flags)[directionFromOffset(dx, dy)];
        // A step allowed without intoTarget is allowed into a target as well.
        if (known >= 0.0f) {
            return true;
        }
        if (known == TileMap::kStepRefused) {
            return false;
        }
        if (known == TileMap::kStepOnlyIntoTarget) {
            return intoTarget;
        }
    }
    return map->canWalk(from.x, from.y, to.x, to.y, intoTarget, flags, nullptr);
}

}  // namespace

bool Path::isWalkable(TileMap const* map, PathFinderFlags flags) const
{
    if (nodes.empty()) {
        return false;
    }
    const Coordinate target = nodes.back().getCoordinate();
    Nodes::const_iterator it = nodes.begin();
    Coordinate from = it->getCoordinate();
    for (++it; it != nodes.end(); ++it) {
        const Coordinate to = it->getCoordinate();
        if (!canStep(map, from, to, to == target, flags)) {
            return false;
        }
        from = to;
    }
    return true;
}

bool Path::isWalkableReversed(TileMap const* map, PathFinderFlags flags) const
{
    if (nodes.empty()) {
        return false;
    }
    const Coordinate target = nodes.front().getCoordinate();
    Nodes::const_reverse_iterator it = nodes.rbegin();
    Coordinate from = it->getCoordinate();
    for (++it; it != nodes.rend(); ++it) {
        const Coordinate to = it->getCoordinate();
        if (!canStep(map, from, to, to == target, flags)) {
            return false;
        }
        from = to;
    }
    return true;
}

void Path::prepare(TileMap const* map)
{
    if (nodes.size() < 2) {
        return;
    }
    prepareEnd(map, nodes.front(), *std::next(nodes.begin()));
    prepareEnd(map, nodes.back(), *std::next(nodes.rbegin()));
}

void Path::randomize()
{
    randomize(zkutil::globalRand);
}

void Path::randomize(zkutil::Rand& rand)
{
    const double side = rand.nextBool() ? 270.0 : 90.0;
    const float magnitude = rand.nextFloat() * 0.25f;
    if (nodes.empty()) {
        return;
    }
    const Coordinate lastTile = nodes.back().getCoordinate();
    Nodes::iterator it = nodes.begin();
    Coordinate prev = it->getCoordinate();
    int lastDirection = Direction_None;
    float ox = 0.0f;
    float oy = 0.0f;
    for (++it; it != nodes.end(); ++it) {
        const Coordinate current = it->getCoordinate();
        if (current == lastTile) {
            break;
        }
        const int d = directionFromOffset(current.x - prev.x, current.y - prev.y);
        if (d != lastDirection) {
            const double base = d == Direction_None ? 0.0 : std::fmod((8 - d) * 45.0, 360.0);
            const double phi = std::fmod(base + side, 360.0) * M_PI / 180.0;
            ox = static_cast<float>(magnitude * std::sin(phi));
            oy = static_cast<float>(-magnitude * std::cos(phi));
        }
        it->x += ox;
        it->y += oy;
        CCAssert(current == it->getCoordinate(), "current_coordinate == current.getCoordinate()");
        prev = current;
        lastDirection = d;
    }
}

}  // namespace map
}  // namespace game

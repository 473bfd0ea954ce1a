// Streets, walking steps and the path cache of the tile map.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/street_hooks.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"

namespace game {
namespace map {

namespace {

// A building without a class counts as not volatile. canWalk lets a planned street run over
// volatile buildings and buildStreet clears them away, so both must ask this same question.
bool isVolatile(Building const* building)
{
    return building->getClass() && building->getClass()->hasFlag(Building_Volatile);
}

// A building without a class counts as not walkable, so it refuses corner steps to or from its
// tile when walking.
bool isWalkableClass(Building const* building)
{
    return building->getClass() && building->getClass()->hasFlag(Building_Walkable);
}

}  // namespace

// Bit d stands for the neighbour in direction d, so neighbours in directions 0 and 2 give 1 + 4 =
// 5. Both tiles must be level along the direction; a tile without a street gives 0.
uint8_t TileMap::streetMaskOf(int x, int y) const
{
    Tile const* tile = getTile(x, y);
    uint8_t mask = 0;
    if (tile->street) {
        for (int d = 0; d < 8; ++d) {
            const int nx = x + kDirectionDx[d];
            const int ny = y + kDirectionDy[d];
            if (!isWithinMap(nx, ny)) {
                continue;
            }
            Tile const* neighbour = getTile(nx, ny);
            const Direction dir = static_cast<Direction>(d);
            if (neighbour->connectsToStreets() && tile->isLevelAlong(dir) && neighbour->isLevelAlong(dir)) {
                mask = static_cast<uint8_t>(mask | (1u << d));
            }
        }
    }
    return mask;
}

// Recomputes the mask of every tile on the map. Without force, listeners hear only of tiles whose
// mask differs, so a change that leaves the mask alone, such as another street type, needs force
// or a separate notification.
void TileMap::updateStreetConnections(bool force)
{
    bool changed = false;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = width - 1; x >= 0; --x) {
            Tile* tile = getMutableTile(x, y);
            const uint8_t mask = tile->street ? streetMaskOf(x, y) : 0;
            if (mask != tile->streetConnections || force) {
                tile->streetConnections = mask;
                notifyTileChanged(tile);
                changed = true;
            }
        }
    }
    if (changed) {
        invalidatePaths();
    }
}

// The list must name every tile that carries a street, as x + y * width and in ascending order;
// tiles left out keep the mask they have. With listeners present the forced full pass runs
// instead, because they are to hear of each tile.
void TileMap::connectLaidStreets(std::vector<size_t> const& streetTiles)
{
    if (!getListeners().empty()) {
        updateStreetConnections(true);
        return;
    }
    // The other tiles keep their empty masks; in the same order as the full pass.
    for (size_t i = streetTiles.size(); i > 0; --i) {
        const size_t index = streetTiles[i - 1];
        // The reverse of x + y * width: on a map 10 wide, index 23 is x = 3, y = 2.
        const int x = static_cast<int>(index % static_cast<size_t>(width));
        const int y = static_cast<int>(index / static_cast<size_t>(width));
        getMutableTile(x, y)->streetConnections = streetMaskOf(x, y);
    }
    // Holds even for an empty list, as the forced full pass also drops the paths whenever the map
    // has tiles.
    if (!tiles.empty()) {
        invalidatePaths();
    }
}

// Nodes that cannot take the street are skipped and the rest is still laid, so the result may have
// gaps. A tile that already has a street changes type only when the new one has a strictly lower
// cost factor: 0.5 replaces 1.0, an equal factor leaves the old type.
void TileMap::buildStreet(Path const& path, StreetType const* type)
{
    CCAssert(type != nullptr, "street_type != NULL");
    bool changed = false;
    bool replaced = false;
    // New pieces that may end up without connections: their listeners still hear of them.
    std::vector<Tile*> laid;
    for (PathNode const& node : path.getNodes()) {
        const Coordinate c = node.getCoordinate();
        CCAssert(isWithinMap(c.x, c.y), "isWithinMap(x, y)");
        Tile* tile = getMutableTile(c.x, c.y);
        // Done before allow_streets is tested below: canWalk accepts tiles for a street path that
        // either allow streets or have a lock that can be cleared.
        if (tile->lock.canClear()) {
            tile->lock.clear();
        }
        if (Building* building = tile->building) {
            if (!isVolatile(building)) {
                continue;
            }
            remove(building);
            enqueueForDeletion(building);
        }
        if (!tile->lock.allow_streets) {
            continue;
        }
        if (!tile->street) {
            tile->street = type;
            changed = true;
            laid.push_back(tile);
        } else if (tile->street->getCostFactor() > type->getCostFactor()) {
            tile->street = type;
            changed = true;
            replaced = true;
        }
    }
    if (!changed) {
        return;
    }
    // A replaced type may leave the connection mask as it was, and only a forced pass reports such
    // a tile.
    updateStreetConnections(replaced);
    if (!replaced) {
        for (Tile* tile : laid) {
            // The tile had mask 0 before it got its street, so a mask other than 0 has already
            // been reported by the update; only pieces still at 0 remain.
            if (tile->streetConnections == 0) {
                notifyTileChanged(tile);
            }
        }
    }
    if (game && streetHooks().streetConstructed) {
        streetHooks().streetConstructed(game, path, type);
    }
}

void TileMap::removeStreet(int x, int y)
{
    if (!isAccessible(x, y)) {
        return;
    }
    Tile* tile = getMutableTile(x, y);
    if (!tile->street) {
        return;
    }
    // Must be read before the update, which sets the mask of the now streetless tile to 0 and so
    // wipes out the difference.
    const bool isolated = tile->streetConnections == 0;
    tile->street = nullptr;
    updateStreetConnections(false);
    if (isolated) {
        // Its mask stays 0, so the update did not report it.
        notifyTileChanged(tile);
    }
}

// Units are told to drop their pickup routes before the cache is emptied. Without the hook only
// the cache goes. The loop runs by index over objects, so a hook that removed an object from the
// list would make it skip one.
void TileMap::invalidatePaths()
{
    if (void (*clearRoute)(Unit*) = streetHooks().clearPickupRoute) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (Unit* unit = dynamic_cast<Unit*>(objects[i])) {
                clearRoute(unit);
            }
        }
    }
    pathCache.clear();
}

// Judges a single step to a neighbouring tile. A null cost asks only whether the step is possible;
// otherwise the cost is written on success alone and left untouched on refusal. intoTarget relaxes
// the rules for entering a tile that could not be walked across.
bool TileMap::canWalk(int fromX, int fromY, int toX, int toY, bool intoTarget, PathFinderFlags flags, float* cost) const
{
    if (!isWithinMap(fromX, fromY) || !isWithinMap(toX, toY) || !isPlayable(toX, toY, 0)) {
        return false;
    }
    const int dx = toX - fromX;
    const int dy = toY - fromY;
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1) {
        return false;
    }
    const Direction d = directionFromOffset(dx, dy);
    const bool corner = dx != 0 && dy != 0;
    if (corner && !(flags & PathFinder_Diagonal)) {
        return false;
    }
    const bool buildMode = (flags & PathFinder_BuildStreet) != 0;
    Tile const* from = &tiles[static_cast<size_t>(fromX + fromY * width)];
    Tile const* to = &tiles[static_cast<size_t>(toX + toY * width)];

    // An unwalkable tile can still be entered in three ways: along a connected street when streets
    // are used, as the target itself, or while planning a street if it is flat along the
    // direction.
    if (!to->isWalkable()) {
        bool allowed =
            (flags & PathFinder_UseStreets) && d != Direction_None && from->street && from->hasStreetConnectionTo(d);
        allowed = allowed || intoTarget || (buildMode && to->isFlatAlong(d));
        if (!allowed) {
            return false;
        }
    }
    if (buildMode) {
        if (!from->lock.allow_streets && !from->lock.canClear()) {
            return false;
        }
        if (!to->lock.allow_streets && !to->lock.canClear()) {
            return false;
        }
    }
    // The slope refuses a street and adds to a step's cost; a walking check without the
    // cost needs neither.
    const bool needsSlope = buildMode || cost;
    // For walking, a slope on either tile makes the step four times as dear but never refuses it;
    // for street building it is a refusal.
    float slope = 1.0f;
    if (needsSlope && (!from->isLevelAlong(d) || !to->isLevelAlong(d))) {
        if (buildMode) {
            return false;
        }
        slope = 4.0f;
    }
    Building const* fromBuilding = from->building;
    Building const* toBuilding = to->building;
    // Steps inside one building, or between two buildings of the same class, skip this check, and
    // so does leaving a building for open ground.
    if (toBuilding && toBuilding != fromBuilding &&
        !(fromBuilding && fromBuilding->getClass() == toBuilding->getClass())) {
        const bool edgeOpen = toBuilding->canPass(toX, toY, fromX, fromY);
        // Being the target waives only isPassable; the edge itself must still be open. A volatile
        // building does not hinder a planned street, since buildStreet removes it.
        const bool allowed =
            (edgeOpen && (intoTarget || toBuilding->isPassable(flags))) || (buildMode && isVolatile(toBuilding));
        if (!allowed) {
            return false;
        }
    }
    if (corner) {
        if (buildMode) {
            if ((fromBuilding && !isVolatile(fromBuilding)) || (toBuilding && !isVolatile(toBuilding))) {
                return false;
            }
            // The two tiles the corner step cuts between. They are examined only for street
            // building; a walking corner step looks at the buildings on its two ends.
            Building const* sideA = tiles[static_cast<size_t>(fromX + toY * width)].building;
            Building const* sideB = tiles[static_cast<size_t>(toX + fromY * width)].building;
            if ((sideA && !sideA->isPassable(flags)) || (sideB && !sideB->isPassable(flags))) {
                return false;
            }
        } else if ((fromBuilding && !isWalkableClass(fromBuilding)) || (toBuilding && !isWalkableClass(toBuilding))) {
            return false;
        }
    }
    if (cost) {
        float c = from->getCostFactor(d, (flags & PathFinder_UseStreets) != 0);
        if (!buildMode && d != Direction_None && !(c > 0.0f)) {
            // An edge without walkable ground (into or out of water taken as a target) would
            // cost nothing, which the path finder cannot order: such a step costs 1.0, as a
            // step of street building does.
            c = 1.0f;
        }
        *cost = corner ? slope * c * 1.4142135f : slope * c;
    }
    return true;
}

// Packs what walking needs to know of a tile into one byte: flags in the low bits and a speed code
// above them. The byte is stored with the current generation, so that older entries can be told
// apart, and is also returned.
uint8_t TileMap::fillWalkSummary(size_t index) const
{
    if (walkSummaries.size() != tiles.size()) {
        // Zeroed entries carry generation 0, which refreshStepCaches never hands out, so they
        // count as not filled.
        walkSummaries.assign(tiles.size(), uint16_t{0});
    }
    Tile const& tile = tiles[index];
    uint8_t summary = 0;
    if (tile.isWalkable()) {
        summary |= kSummaryWalkable;
    }
    if (tile.building) {
        summary |= kSummaryBuilding;
    }
    // One ground on every corner gives every step from the tile that ground's factor.
    const Tile::Nodes corners = tile.nodes();
    GroundType const* ground = corners.north->ground;
    if (!tile.street && ground && corners.east()->ground == ground && corners.south()->ground == ground &&
        corners.west()->ground == ground) {
        const float speed = ground->getSpeedFactor();
        const auto known = std::find(summarySpeeds.begin(), summarySpeeds.end(), speed);
        // Codes start at 1 because 0 means no single speed. With speeds {1.0, 0.5}, 0.5 gets code
        // 2; an unknown 0.25 gets code 3, the place it takes once pushed.
        const size_t code = static_cast<size_t>(known - summarySpeeds.begin()) + 1;
        // A new speed is added only if its code fits the bits left above the flags. Otherwise the
        // code stays 0 and getWalkingSpeedFactor asks the tile itself.
        if (known != summarySpeeds.end() || code < (1u << (8 - kSummarySpeedShift))) {
            if (known == summarySpeeds.end()) {
                summarySpeeds.push_back(speed);
            }
            summary |= static_cast<uint8_t>(code << kSummarySpeedShift);
        }
    }
    // The generation fills the upper byte: generation 3 with summary 5 is stored as 773.
    walkSummaries[index] = static_cast<uint16_t>(summaryGeneration << 8 | summary);
    return summary;
}

// A quick yes for the plain case: walkable target and no building on either tile, where none of
// canWalk's refusals for walking apply. False does not mean the step is refused, only that canWalk
// has to decide.
bool TileMap::isOpenWalkingStep(int fromX, int fromY, int toX, int toY) const
{
    if (!isWithinMap(fromX, fromY) || !isWithinMap(toX, toY) || !isPlayable(toX, toY, 0)) {
        return false;
    }
    if (std::abs(toX - fromX) > 1 || std::abs(toY - fromY) > 1) {
        return false;
    }
    static_assert((kWalkingFlags & PathFinder_Diagonal) != 0, "a walking step may be a corner step");
    const uint8_t from = walkSummaryOf(static_cast<size_t>(fromX + fromY * width));
    const uint8_t to = walkSummaryOf(static_cast<size_t>(toX + toY * width));
    return (to & kSummaryWalkable) && !((from | to) & kSummaryBuilding);
}

// The position is not checked and must lie within the map. Tiles with a street or mixed ground
// have code 0 and take the slower way through the tile.
float TileMap::getWalkingSpeedFactor(int x, int y, Direction d) const
{
    const size_t index = static_cast<size_t>(x + y * width);
    const unsigned code = walkSummaryOf(index) >> kSummarySpeedShift;
    if (code != 0 && d >= 0 && d < 8) {
        return summarySpeeds[code - 1];
    }
    return tiles[index].getSpeedFactor(d, true);
}

namespace {

// Walkability generations are drawn from one count for every map, so that no two maps (nor a
// map and one made later at its address) ever share one.
uint64_t nextWalkabilityGeneration()
{
    // The increment is atomic, so maps used on different threads also draw different numbers; the
    // first one handed out is 2.
    static std::atomic<uint64_t> last{1};
    return ++last;
}

}  // namespace

// Makes all cached steps and summaries stale by moving the generations on, which spares clearing
// the arrays except when a counter wraps.
void TileMap::refreshStepCaches() const
{
    stepsStale = false;
    walkabilityGeneration = nextWalkabilityGeneration();
    // The list of changes starts afresh here; getWalkabilityChangesSince can answer only for this
    // generation and those noted later.
    notedSince = walkabilityGeneration;
    notedChanges.clear();
    // Every tile is filled again before it is read: the costs met so far may go.
    for (StepCache& cache : stepCaches) {
        // The first three entries are the fixed results refused, only into target and not cached.
        // Shrinking keeps the reserved capacity, so the data stays where it is.
        if (cache.costOfCode.size() > 3) {
            cache.costOfCode.resize(3);
        }
    }
    // Speed codes are positions in this table, so it may be cleared only together with the new
    // summary generation below.
    summarySpeeds.clear();
    // The stamp has 8 bits: after 255 it goes back to 1, and 0 remains the mark of an entry not
    // filled.
    if (++summaryGeneration == 256) {
        // Wrapped: old stamps could pass for new ones.
        std::fill(walkSummaries.begin(), walkSummaries.end(), uint16_t{0});
        summaryGeneration = 1;
    }
    if (++stepGeneration == 0) {
        // Wrapped: old stamps could pass for new ones.
        for (StepCache& cache : stepCaches) {
            for (WalkingSteps& steps : cache.steps) {
                steps.stamp = 0u;
            }
        }
        stepGeneration = 1;
    }
}

// Drops only the records a building change can affect, and notes the area so that users of the
// walkability generation can catch up without starting over.
void TileMap::buildingTilesChanged(int x, int y, int w, int h)
{
    if (stepsStale) {
        // Every record is filled again anyway.
        return;
    }
    walkabilityGeneration = nextWalkabilityGeneration();
    if (notedChanges.size() == kMaxNotedChanges) {
        // The oldest change is about to be dropped. Whoever stands at its generation has already
        // seen it, so that generation becomes the new earliest starting point; it must be read
        // before the erase.
        notedSince = notedChanges.front().generation;
        notedChanges.erase(notedChanges.begin());
    }
    notedChanges.push_back(NotedChange{walkabilityGeneration, Area{x, y, w, h}});
    // Steps from the surrounding tiles lead into the area, so a ring of one tile is included: x =
    // 5 and w = 2 clear columns 4 to 7, cut off at the map edge.
    const int left = std::max(0, x - 1);
    const int top = std::max(0, y - 1);
    const int right = std::min(width - 1, x + w);
    const int bottom = std::min(height - 1, y + h);
    for (StepCache& cache : stepCaches) {
        if (cache.steps.size() != tiles.size()) {
            continue;
        }
        for (int ty = top; ty <= bottom; ++ty) {
            for (int tx = left; tx <= right; ++tx) {
                // No generation is 0.
                cache.steps[static_cast<size_t>(tx + ty * width)].stamp = 0u;
            }
        }
    }
    if (walkSummaries.size() == tiles.size()) {
        // A summary depends on its own tile alone, so no ring is needed here.
        for (int ty = std::max(0, y); ty <= std::min(height - 1, y + h - 1); ++ty) {
            for (int tx = std::max(0, x); tx <= std::min(width - 1, x + w - 1); ++tx) {
                walkSummaries[static_cast<size_t>(tx + ty * width)] = 0;
            }
        }
    }
}

// Appends the changed areas to out without clearing it. False means the generation is too old or
// unknown, and the caller must take the whole map as changed. With notedSince 10 and changes noted
// at 12 and 15, asking since 12 gives the area of 15, since 10 gives both, and since 11 fails.
bool TileMap::getWalkabilityChangesSince(uint64_t since, std::vector<Area>* out) const
{
    const uint64_t now = getWalkabilityGeneration();
    if (since == now) {
        return true;
    }
    // Every change after notedSince is noted, each with the generation it drew.
    size_t first = 0;
    if (since != notedSince) {
        while (first < notedChanges.size() && notedChanges[first].generation != since) {
            ++first;
        }
        if (first == notedChanges.size()) {
            return false;
        }
        ++first;
    }
    for (size_t i = first; i < notedChanges.size(); ++i) {
        out->push_back(notedChanges[i].area);
    }
    return true;
}

namespace {

// The code of a step result; adds a cost not met before while there is room.
uint8_t codeOfStep(std::vector<float>& costOfCode, float cost)
{
    if (cost >= 0.0f && !(cost > 0.0f)) {
        // A free step is left to canWalk, which the finder asks: it refuses such steps.
        return 2;
    }
    for (size_t i = 0; i < costOfCode.size(); ++i) {
        // Compares bit patterns, so even a value that is not equal to itself, such as NaN, would
        // find its entry again.
        if (std::memcmp(&costOfCode[i], &cost, sizeof cost) == 0) {
            return static_cast<uint8_t>(i);
        }
    }
    // A code is one byte, which allows 256 entries; that is also the reserved size, so push_back
    // never moves the data. Once full, further costs get code 2, not cached.
    if (costOfCode.size() < 256) {
        costOfCode.push_back(cost);
        return static_cast<uint8_t>(costOfCode.size() - 1);
    }
    return 2;
}

}  // namespace

// Fills the record of one tile for all 8 directions. The record does not say which flags it was
// made with, so a cache must be used with the same diagonal and street flags throughout.
void TileMap::fillWalkingSteps(StepCache& cache, size_t tile, PathFinderFlags flags) const
{
    if (cache.steps.size() != tiles.size()) {
        WalkingSteps unknown;
        std::fill(unknown.codes, unknown.codes + 8, uint8_t(2));
        unknown.stamp = 0u;
        unknown.offStreet = 0;
        cache.steps.assign(tiles.size(), unknown);
        cache.costs.assign(tiles.size() * 8, kStepNotCached);
        // Reserved in full: the finder keeps a pointer into it while tiles are filled.
        cache.costOfCode.reserve(256);
        // The order is fixed: codeOfStep returns 2 for not cached, and refreshStepCaches keeps
        // exactly these three.
        cache.costOfCode.assign({kStepRefused, kStepOnlyIntoTarget, kStepNotCached});
    }
    const PathFinderFlags stepFlags = flags & (PathFinder_Diagonal | PathFinder_UseStreets);
    const int x = static_cast<int>(tile % static_cast<size_t>(width));
    const int y = static_cast<int>(tile / static_cast<size_t>(width));
    Tile const& from = tiles[tile];
    WalkingSteps& steps = cache.steps[tile];
    // Bits of the directions in which the tile's street does not lead on: connections 5 give 250.
    // It stays 0 when streets are not used or the tile has none.
    steps.offStreet = (stepFlags & PathFinder_UseStreets) && from.street
                          ? static_cast<uint8_t>(~from.streetConnections & 0xffu)
                          : uint8_t(0);
    float* out = &cache.costs[tile * 8];
    for (int d = 0; d < 8; ++d) {
        const int nx = x + kDirectionDx[d];
        const int ny = y + kDirectionDy[d];
        if (!isWithinMap(nx, ny)) {
            out[d] = kStepRefused;
        } else if (Building const* other = tiles[static_cast<size_t>(nx + ny * width)].building;
                   from.building || other) {
            // Whether a building lets a unit through changes with its stock; a step that no
            // target opens, between buildings whose passage is fixed, stays refused while the
            // buildings stand (the most permissive question is asked).
            const bool fixed =
                !(from.building && from.building->isPassageByStock()) && !(other && other->isPassageByStock());
            out[d] = fixed && !canWalk(x, y, nx, ny, true, stepFlags, nullptr) ? kStepRefused : kStepNotCached;
        } else {
            float cost = 0.0f;
            if (canWalk(x, y, nx, ny, false, stepFlags, &cost)) {
                out[d] = cost >= 0.0f ? cost : kStepNotCached;
            } else {
                // Asked a second time as a target, to tell a tile that may only end a path from
                // one that can never be entered.
                out[d] = canWalk(x, y, nx, ny, true, stepFlags, nullptr) ? kStepOnlyIntoTarget : kStepRefused;
            }
        }
        const bool offStreet = out[d] > 0.0f && ((steps.offStreet >> d) & 1u);
        // The surcharge goes only into the code; the costs array keeps the plain cost of the step.
        steps.codes[d] = codeOfStep(cache.costOfCode, offStreet ? out[d] + kOffStreetSurcharge : out[d]);
    }
    steps.stamp = stepGeneration;
}

// intoTarget applies to each step of the line, not just the last. Every tile entered must be flat
// and at the height of the one before; the flatness of the starting tile is not tested. Equal
// points answer true even if the tile is not accessible.
bool TileMap::isLineWalkable(Coordinate const& from, Coordinate const& to, bool intoTarget) const
{
    if (from == to) {
        return true;
    }
    if (!isAccessible(from.x, from.y) || !isAccessible(to.x, to.y)) {
        return false;
    }
    // Bresenham's line, taking a corner step where both coordinates advance.
    const int dx = std::abs(to.x - from.x);
    const int dy = std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    int err = dx - dy;
    Coordinate current = from;
    while (current != to) {
        Coordinate next = current;
        // Taken before err changes, so that both tests judge the same value. From (0,0) to (3,1)
        // the line visits (1,0), (2,1) and (3,1), the second being a corner step.
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            next.x += sx;
        }
        if (e2 < dx) {
            err += dx;
            next.y += sy;
        }
        if (!getTile(next.x, next.y)->isFlat() ||
            getBaseZ(current.x, current.y, 1, 1) != getBaseZ(next.x, next.y, 1, 1) ||
            !canWalk(current.x, current.y, next.x, next.y, intoTarget, kWalkingFlags, nullptr)) {
            return false;
        }
        current = next;
    }
    return true;
}

}  // namespace map
}  // namespace game

#pragma once
// Template bodies of the path finder; included by pathfinder.h only.
#include <algorithm>
#include <list>

namespace game {
namespace map {
namespace pathfinding {

namespace detail {

inline void fillPath(SearchSpace const& space, int node, Path* path)
{
    path->clear();
    for (int i = node; i >= 0; i = space.nodes[static_cast<size_t>(i)].parent) {
        SearchNode const& n = space.nodes[static_cast<size_t>(i)];
        path->addNodeFront(Coordinate(n.x, n.y));
    }
}

// The least estimate over the candidates and the first candidate that has it.
template <class T>
float estimate(std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates, IPathFinderCallback<T>& cb,
               Coordinate const& c, int* best)
{
    float h = FLT_MAX;
    *best = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const float e = cb.estimateCostsTo(candidates[i], c);
        if (e < h) {
            h = e;
            *best = static_cast<int>(i);
        }
    }
    return h;
}

}  // namespace detail

template <class T>
PathFinderResult findPath(TileMap const* map, int x, int y, IPathFinderCallback<T>& cb, Path* path)
{
    if (path) {
        path->clear();
    }
    CCAssert(map->isWithinMap(x, y), "isWithinMap(x, y)");
    typename IPathFinderCallback<T>::Candidate candidate;
    if (cb.matchTile(map->getTile(x, y), &candidate)) {
        cb.result = candidate.target;
        return PathFinderResult_Found;
    }
    const std::vector<Coordinate> starts(1, Coordinate(x, y));
    return findPath(map, starts, cb, path);
}

template <class T>
PathFinderResult findPath(TileMap const* map, std::vector<Coordinate> const& starts, IPathFinderCallback<T>& cb,
                          Path* path)
{
    typedef typename IPathFinderCallback<T>::Candidate Candidate;
    if (path) {
        path->clear();
    }
    std::vector<Candidate> found;
    if (!cb.listCandidates(map, &found)) {
        Candidate candidate;
        for (int x = map->getWidth() - 1; x >= 0; --x) {
            for (int y = map->getHeight() - 1; y >= 0; --y) {
                if (!cb.matchTile(map->getTile(x, y), &candidate)) {
                    continue;
                }
                bool listed = false;
                for (Candidate const& c : found) {
                    if (c.sameAs(candidate)) {
                        listed = true;
                        break;
                    }
                }
                if (!listed) {
                    found.push_back(candidate);
                }
            }
        }
    }
    std::vector<Candidate> candidates;
    candidates.reserve(found.size());
    for (Candidate& c : found) {
        float least = FLT_MAX;
        for (Coordinate const& s : starts) {
            least = std::min(least, cb.estimateCostsTo(c, s));
        }
        c.estimate = least;
        if (least >= static_cast<float>(cb.minDistance)) {
            candidates.push_back(c);
        }
    }
    return findPath(map, starts, &candidates, cb, path);
}

template <class T>
PathFinderResult findPath(TileMap const* map, std::vector<Coordinate> const& starts,
                          std::vector<typename IPathFinderCallback<T>::Candidate>* candidates,
                          IPathFinderCallback<T>& cb, Path* path)
{
    typedef typename IPathFinderCallback<T>::Candidate Candidate;
    if (path) {
        path->clear();
    }
    std::stable_sort(candidates->begin(), candidates->end(),
                     [](Candidate const& a, Candidate const& b) { return a.estimate < b.estimate; });
    // Far candidates are cut down to 20; every candidate within 25 stays.
    while (candidates->size() >= 21 && candidates->back().estimate > 25.0f) {
        candidates->pop_back();
    }
    if (candidates->empty() || starts.empty()) {
        return PathFinderResult_NotFound;
    }
    if (!(cb.flags & PathFinder_NoCacheLookup) && findPathInCache(map, starts, *candidates, cb, path)) {
        CCAssert(!path || path->getLength(), "path->getLength()");
        return PathFinderResult_Found;
    }
    return findPathWithAStar(map, starts, *candidates, cb, path);
}

template <class T>
bool findPathInCache(TileMap const* map, std::vector<Coordinate> const& starts,
                     std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                     IPathFinderCallback<T>& cb, Path* path)
{
    std::list<PathCacheEntry>& cache = map->getPathCache();
    Path reversed;
    for (std::list<PathCacheEntry>::iterator it = cache.begin(); it != cache.end();) {
        Path const* selected = nullptr;
        for (Coordinate const& s : starts) {
            if (s == it->start) {
                selected = &it->path;
                break;
            }
            if (s == it->end) {
                reversed = Path::copyReversed(it->path);
                selected = &reversed;
                break;
            }
        }
        if (!selected) {
            ++it;
            continue;
        }
        if (!selected->isWalkable(map, cb.flags)) {
            it = cache.erase(it);
            continue;
        }
        const Coordinate end = selected->last().getCoordinate();
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (cb.estimateCostsTo(candidates[i], end) == 0.0f) {
                if (path) {
                    *path = *selected;
                }
                cb.result = candidates[i].target;
                cache.splice(cache.end(), cache, it);
                return true;
            }
        }
        ++it;
    }
    return false;
}

template <class T>
PathFinderResult findPathWithAStar(TileMap const* map, std::vector<Coordinate> const& starts,
                                   std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                                   IPathFinderCallback<T>& cb, Path* path)
{
    if (!(cb.flags & PathFinder_NoLimitation)) {
        CCAssert(!hasLimitationReached(), "!hasLimitationReached()");
    }
    countSearch();
    const PathFinderFlags flags = cb.flags;
    const int width = map->getWidth();
    const int height = map->getHeight();
    SearchSpace& space = searchSpace();
    space.begin(width * height);

    bool positiveEstimates = true;
    // The estimate of a tile is asked once per search.
    auto touch = [&](int nx, int ny) -> SearchSpace::TileState& {
        const int tileIndex = nx + ny * width;
        if (space.isTouched(tileIndex)) {
            return space.state(tileIndex);
        }
        SearchSpace::TileState& state = space.touch(tileIndex);
        state.h = detail::estimate(candidates, cb, Coordinate(nx, ny), &state.candidate);
        // With g > 0 and h >= 0 no f is 0, the mark of an unreached tile.
        positiveEstimates = positiveEstimates && state.h >= 0.0f;
        return state;
    };

    for (Coordinate const& s : starts) {
        CCAssert(map->isWithinMap(s.x, s.y), "isWithinMap(x, y)");
        SearchNode node;
        node.x = s.x;
        node.y = s.y;
        node.parent = -1;
        node.depth = 0;
        node.g = 0.0f;
        SearchSpace::TileState& state = touch(s.x, s.y);
        node.h = state.h;
        node.candidate = state.candidate;
        node.f = node.h;
        node.direction = Direction_None;
        space.open(node);
        state.bestF = node.f;
        state.latest = static_cast<int>(space.nodes.size()) - 1;
    }

    // The neighbour steps in the order they are tried.
    struct Step {
        int dx;
        int dy;
        int direction;
    };
    static const Step kSteps[8] = {
        {-1, -1, north}, {-1, 0, northwest}, {-1, 1, west},  {0, -1, northeast},
        {0, 1, southwest}, {1, -1, east},    {1, 0, southeast}, {1, 1, south},
    };
    const bool diagonal = (flags & PathFinder_Diagonal) != 0;
    // Walking steps come from the map's cache; it also tells when no building takes part.
    const bool cachedSteps = !(flags & PathFinder_BuildStreet);
    const bool defaultSteps = cachedSteps && !cb.hasCustomSteps();
    Tile const* const tiles = width * height > 0 ? map->getTile(0, 0) : nullptr;

    int iterations = 0;
    int found = -1;
    int foundCandidate = -1;
    int nearest = -1;
    while (++iterations <= cb.maxIterations) {
        const int index = space.closeBest();
        if (index < 0) {
            break;
        }
        // Copied: appending children may move the node list.
        const SearchNode node = space.nodes[static_cast<size_t>(index)];
        if (nearest < 0 || node.h < space.nodes[static_cast<size_t>(nearest)].h ||
            (node.h == space.nodes[static_cast<size_t>(nearest)].h && index < nearest)) {
            nearest = index;
        }
        const Coordinate here(node.x, node.y);
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (cb.hasReached(candidates[i], here)) {
                found = index;
                foundCandidate = static_cast<int>(i);
                break;
            }
        }
        if (found >= 0) {
            break;
        }

        const int tileIndex = node.x + node.y * width;
        // A later node of this tile has a smaller f (so a smaller g) and was expanded in
        // full already. With steps that ignore the previous tile, this node's children only
        // differ from that one's by the turn surcharge: only going on straight can still
        // improve a tile.
        const bool superseded = defaultSteps && positiveEstimates && space.state(tileIndex).latest != index;
        Tile const* tile = tiles + tileIndex;
        Tile const* previous = nullptr;
        if (node.parent >= 0) {
            SearchNode const& p = space.nodes[static_cast<size_t>(node.parent)];
            previous = tiles + (p.x + p.y * width);
        }
        float const* known = cachedSteps ? map->getWalkingSteps(static_cast<size_t>(tileIndex), flags) : nullptr;
        Building const* building = tile->building;
        const bool blocking = building && !building->isPassable(flags);
        const bool streetHere = (flags & PathFinder_UseStreets) && tile->street;
        const unsigned connections = tile->streetConnections;
        for (Step const& step : kSteps) {
            if ((step.dx != 0 && step.dy != 0 && !diagonal) || (superseded && step.direction != node.direction)) {
                continue;
            }
            const int nx = node.x + step.dx;
            const int ny = node.y + step.dy;
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) {
                continue;
            }
            const int nextIndex = nx + ny * width;
            Tile const* next = tiles + nextIndex;
            const int direction = step.direction;
            const float knownCost = known ? known[direction] : TileMap::kStepNotCached;
            float cost = 0.0f;
            if (defaultSteps && (knownCost >= 0.0f || knownCost == TileMap::kStepRefused)) {
#ifndef NDEBUG
                float asked = 0.0f;
                const bool accepted = cb.acceptStep(map, tile, next, previous, &asked);
                CCAssert(accepted == (knownCost >= 0.0f) && (!accepted || asked == knownCost),
                         "acceptStep overridden without hasCustomSteps(), or a stale walking step");
#endif
                if (knownCost < 0.0f) {
                    continue;
                }
                cost = knownCost;
            } else if (!cb.acceptStep(map, tile, next, previous, &cost)) {
                continue;
            }
            if (knownCost == TileMap::kStepNotCached) {
                Building const* other = next->building;
                if (blocking) {
                    if (!other && !building->canPass(node.x, node.y, nx, ny)) {
                        cost += 20.0f;
                    }
                    if (other && !other->isPassable(flags)) {
                        cost += 50.0f;
                    }
                } else if (other && !other->isPassable(flags) && !other->canPass(nx, ny, node.x, node.y)) {
                    cost += 20.0f;
                }
            }
            CCAssert(cost > 0.0f, "costs > 0");
            if (streetHere && !(connections & (1u << direction))) {
                cost += 5.0f;
            }
            if (direction != node.direction) {
                cost += 0.01f;
            }
            const float g = node.g + cost;
            SearchSpace::TileState& state = touch(nx, ny);
            const float f = g + state.h;
            if (state.bestF == 0.0f || f < state.bestF) {
                state.bestF = f;
                SearchNode child;
                child.x = nx;
                child.y = ny;
                child.parent = index;
                child.candidate = state.candidate;
                child.depth = node.depth + 1;
                child.g = g;
                child.h = state.h;
                child.f = f;
                child.direction = direction;
                state.latest = space.open(child);
            }
        }
    }

    if (found >= 0) {
        SearchNode const& end = space.nodes[static_cast<size_t>(found)];
        const bool store = end.parent >= 0 && !(flags & PathFinder_NoCacheStore);
        if (path || store) {
            Path local;
            Path* target = path ? path : &local;
            detail::fillPath(space, found, target);
            if (store) {
                std::list<PathCacheEntry>& cache = map->getPathCache();
                PathCacheEntry entry;
                entry.start = target->first().getCoordinate();
                entry.end = target->last().getCoordinate();
                entry.path = *target;
                cache.push_back(entry);
                while (cache.size() > 100) {
                    cache.pop_front();
                }
            }
        }
        cb.result = candidates[static_cast<size_t>(foundCandidate)].target;
        return PathFinderResult_Found;
    }
    if (nearest < 0) {
        return PathFinderResult_NotFound;
    }
    SearchNode const& best = space.nodes[static_cast<size_t>(nearest)];
    for (Coordinate const& s : starts) {
        if (s.x == best.x && s.y == best.y) {
            return PathFinderResult_NotFound;
        }
    }
    if (path) {
        detail::fillPath(space, nearest, path);
        if (path->getLength() > 10) {
            path->removeLast(path->getLength() / 4);
        }
    }
    cb.result = candidates[static_cast<size_t>(best.candidate)].target;
    return PathFinderResult_Partial;
}

}  // namespace pathfinding
}  // namespace map
}  // namespace game

#pragma once
// Template bodies of the path finder; included by pathfinder.h only.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace game {
namespace map {
namespace pathfinding {

namespace detail {

inline void fillPath(SearchSpace const& space, int node, Path* path)
{
    path->clear();
    // From the end back to the start, then turned round: no insertion at the front.
    for (int i = node; i >= 0; i = space.nodes[static_cast<size_t>(i)].parent) {
        SearchNode const& n = space.nodes[static_cast<size_t>(i)];
        path->addNode(Coordinate(n.x, n.y));
    }
    std::reverse(path->getNodes().begin(), path->getNodes().end());
}

// The neighbour steps in the order they are tried, all eight and the four edge steps.
struct Step {
    int dx;
    int dy;
    int direction;
};
constexpr Step kAllSteps[8] = {
    {-1, -1, north},   {-1, 0, northwest}, {-1, 1, west},     {0, -1, northeast},
    {0, 1, southwest}, {1, -1, east},      {1, 0, southeast}, {1, 1, south},
};
constexpr Step kEdgeSteps[4] = {{-1, 0, northwest}, {0, -1, northeast}, {0, 1, southwest}, {1, 0, southeast}};
// Surcharges by (street does not connect that way) and by (the step goes on straight).
constexpr float kOffStreetCost[2] = {0.0f, TileMap::kOffStreetSurcharge};
constexpr float kTurnCost[2] = {0.01f, 0.0f};
// The same by direction, in rows: one by the tile's off-street bits, one by the direction the
// node was reached in (Direction_None first). A step adds one entry of each.
struct Surcharges {
    float offStreet[256][8];
    float turn[9][8];
};
constexpr Surcharges makeSurcharges()
{
    Surcharges s{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        for (unsigned d = 0; d < 8; ++d) {
            s.offStreet[bits][d] = kOffStreetCost[(bits >> d) & 1u];
        }
    }
    for (int from = -1; from < 8; ++from) {
        for (int d = 0; d < 8; ++d) {
            s.turn[from + 1][d] = kTurnCost[d == from];
        }
    }
    return s;
}
alignas(64) inline constexpr Surcharges kSurcharges = makeSurcharges();

// Whether a superseded node, of a tile whose best f is bestF and estimate h, has nothing to
// offer: with steps that ignore the previous tile its children only differ from those of the
// tile's best node by the turn surcharge, so only going on straight (its own direction, when
// that step is tried) can improve a tile, and only while the node is less than a turn dearer
// than the best one (the margin covers the rounding of g). As bestF only falls, a node that
// has nothing to offer keeps having nothing.
inline bool offersNothing(SearchNode const& node, float bestF, float h, bool diagonal)
{
    return !(node.direction >= 0 && (diagonal || isEdgeDirection(node.direction)) &&
             node.g - (bestF - h) <= 0.02f + 1e-5f * node.g);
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

// The same with the candidates' own estimates (no callback overrides them).
template <class Candidate>
float plainEstimate(std::vector<Candidate> const& candidates, int x, int y, int* best)
{
    float h = FLT_MAX;
    *best = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const float e = candidates[i].estimateCostsFrom(x, y);
        if (e < h) {
            h = e;
            *best = static_cast<int>(i);
        }
    }
    return h;
}

// A sort key: the estimate, then the position. Keys compare as the estimates do (no NaN),
// and equal estimates keep their order: sorting keys is a stable sort by estimate.
inline uint64_t sortKey(float estimate, size_t position)
{
    uint32_t bits;
    const float e = estimate == 0.0f ? 0.0f : estimate;
    std::memcpy(&bits, &e, sizeof bits);
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return (static_cast<uint64_t>(bits) << 32) | static_cast<uint64_t>(position);
}

// Sorts the candidates by estimate, equal ones in their given order, and cuts far ones
// down to 20: every candidate within 25 stays. Only the candidates that stay are sorted;
// the 20 nearest of many are selected before they are sorted. No allocation once the
// reused buffers have grown (main thread only).
template <class Candidate>
void sortAndTrim(std::vector<Candidate>* candidates)
{
    const size_t count = candidates->size();
    if (count < 2) {
        return;
    }
    const size_t kKept = 20;
    // One pass: every key, and how many lie within 25.
    static std::vector<uint64_t> keys;
    keys.resize(count);
    size_t near = 0;
    for (size_t i = 0; i < count; ++i) {
        const float estimate = (*candidates)[i].estimate;
        near += estimate > 25.0f ? 0 : 1;
        keys[i] = sortKey(estimate, i);
    }
    if (count <= kKept) {
        std::sort(keys.begin(), keys.end());
    } else if (near >= kKept) {
        // Every one within 25.
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [candidates](uint64_t key) {
                                      return (*candidates)[static_cast<size_t>(key & 0xffffffffu)].estimate > 25.0f;
                                  }),
                   keys.end());
        std::sort(keys.begin(), keys.end());
    } else {
        // The 20 least keys (all keys differ): selected, then only they are sorted.
        std::nth_element(keys.begin(), keys.begin() + kKept - 1, keys.end());
        keys.resize(kKept);
        std::sort(keys.begin(), keys.end());
    }
    // The kept ones in order; the buffers change places instead of copying back.
    static std::vector<Candidate> sorted;
    sorted.clear();
    for (uint64_t key : keys) {
        sorted.push_back((*candidates)[static_cast<size_t>(key & 0xffffffffu)]);
    }
    candidates->swap(sorted);
}

}  // namespace detail

template <class T>
void scanCandidates(TileMap const* map, IPathFinderCallback<T>& cb,
                    std::vector<typename IPathFinderCallback<T>::Candidate>* out)
{
    typedef typename IPathFinderCallback<T>::Candidate Candidate;
    Candidate candidate;
    for (int x = map->getWidth() - 1; x >= 0; --x) {
        for (int y = map->getHeight() - 1; y >= 0; --y) {
            if (!cb.matchTile(map->getTile(x, y), &candidate)) {
                continue;
            }
            bool listed = false;
            for (Candidate const& c : *out) {
                if (c.sameAs(candidate)) {
                    listed = true;
                    break;
                }
            }
            if (!listed) {
                out->push_back(candidate);
            }
        }
    }
}

template <class T>
PathFinderResult findPath(TileMap const* map, int x, int y, IPathFinderCallback<T>& cb, Path* path)
{
    const LookupClock lookupClock(map->getSearchBudget());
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
    const LookupClock lookupClock(map->getSearchBudget());
    typedef typename IPathFinderCallback<T>::Candidate Candidate;
    if (path) {
        path->clear();
    }
    std::vector<Candidate> candidates;
    if (!cb.listCandidates(map, &candidates)) {
        scanCandidates(map, cb, &candidates);
    }
    size_t kept = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        Candidate& c = candidates[i];
        float least = FLT_MAX;
        for (Coordinate const& s : starts) {
            least = std::min(least, cb.estimateCostsTo(c, s));
        }
        c.estimate = least;
        if (least >= static_cast<float>(cb.minDistance)) {
            if (kept != i) {
                candidates[kept] = c;
            }
            ++kept;
        }
    }
    candidates.resize(kept);
    return findPath(map, starts, &candidates, cb, path);
}

template <class T>
PathFinderResult findPath(TileMap const* map, std::vector<Coordinate> const& starts,
                          std::vector<typename IPathFinderCallback<T>::Candidate>* candidates,
                          IPathFinderCallback<T>& cb, Path* path)
{
    const LookupClock lookupClock(map->getSearchBudget());
    if (path) {
        path->clear();
    }
    detail::sortAndTrim(candidates);
    return findPathAmongSorted(map, starts, *candidates, cb, path);
}

template <class T>
bool packRects(std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates, PackedRects* out)
{
    out->clear();
    for (auto const& c : candidates) {
        if (!out->push_back(c.x, c.y, c.width, c.height)) {
            out->clear();
            return false;
        }
    }
    return true;
}

inline bool PackedRects::push_back(int x, int y, int width, int height)
{
    // The sums the check makes must fit as well.
    if (x < 0 || y < 0 || width < 0 || height < 0 || x > INT16_MAX - width || y > INT16_MAX - height) {
        return false;
    }
    const size_t lane = count % kLanes;
    if (lane == 0) {
        blocks.push_back(Block{Lanes{}, Lanes{}, Lanes{}, Lanes{}});
    }
    Block& block = blocks.back();
    block.x[lane] = static_cast<uint16_t>(x);
    block.y[lane] = static_cast<uint16_t>(y);
    block.width[lane] = static_cast<uint16_t>(width);
    block.height[lane] = static_cast<uint16_t>(height);
    ++count;
    return true;
}

template <class T>
PathFinderResult findPathAmongSorted(TileMap const* map, std::vector<Coordinate> const& starts,
                                     std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                                     IPathFinderCallback<T>& cb, Path* path, PackedRects const* packed)
{
    if (candidates.empty() || starts.empty()) {
        return PathFinderResult_NotFound;
    }
    if (!(cb.flags & PathFinder_NoCacheLookup) && findPathInCachePacked(map, starts, candidates, cb, path, packed)) {
        CCAssert(!path || path->getLength(), "path->getLength()");
        return PathFinderResult_Found;
    }
    return findPathWithAStar(map, starts, candidates, cb, path);
}

namespace detail {

// Whether every building change since the walkability generation `since` is noted and lies
// apart from the path: a step's answer reads its own two tiles, which lie within the path's
// bounds (a margin of one tile is kept all the same).
inline bool unchangedAlong(TileMap const* map, uint64_t since, Path const& path)
{
    // Reused between checks (main thread only).
    static std::vector<TileMap::Area> areas;
    areas.clear();
    if (!map->getWalkabilityChangesSince(since, &areas)) {
        return false;
    }
    if (areas.empty()) {
        return true;
    }
    int left = INT_MAX;
    int top = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MIN;
    for (PathNode const& node : path.getNodes()) {
        const Coordinate c = node.getCoordinate();
        left = std::min(left, c.x);
        top = std::min(top, c.y);
        right = std::max(right, c.x);
        bottom = std::max(bottom, c.y);
    }
    for (TileMap::Area const& area : areas) {
        if (area.x <= right + 1 && area.x + area.width >= left && area.y <= bottom + 1 && area.y + area.height >= top) {
            return false;
        }
    }
    return true;
}

// Whether a cached path may still be walked in the given direction. A check that found it
// walkable is remembered with the map's walkability generation and the step flags, unless a
// building on the path lets walkers through by its stock; while neither changed, or the
// buildings changed only apart from the path, the answer stands without walking the path again.
inline bool isStillWalkable(PathCache::Listing& listing, TileMap const* map, PathFinderFlags flags)
{
    const PathFinderFlags stepFlags = flags & (PathFinder_Diagonal | PathFinder_UseStreets | PathFinder_BuildStreet);
    const uint64_t generation = map->getWalkabilityGeneration();
    const bool forward = listing.forward;
    Path const& path = listing.entry->path;
    if (listing.checkedFlags == stepFlags && listing.checkedGeneration != 0 &&
        (listing.checkedGeneration == generation || unchangedAlong(map, listing.checkedGeneration, path))) {
#ifndef NDEBUG
        CCAssert(forward ? path.isWalkable(map, flags) : path.isWalkableReversed(map, flags),
                 "a cached path changed walkability without a new generation");
#endif
        listing.checkedGeneration = generation;
        return true;
    }
    if (!(forward ? path.isWalkable(map, flags) : path.isWalkableReversed(map, flags))) {
        return false;
    }
    bool byStock = (stepFlags & PathFinder_BuildStreet) != 0;
    for (PathNode const& node : path.getNodes()) {
        const Coordinate c = node.getCoordinate();
        Building const* building = map->getTile(c.x, c.y)->building;
        if (building && building->isPassageByStock()) {
            byStock = true;
            break;
        }
    }
    listing.checkedGeneration = byStock ? 0 : generation;
    listing.checkedFlags = static_cast<uint8_t>(stepFlags);
    return true;
}

// The index of the first candidate whose rectangle holds the tile, or the count.
template <class Candidate>
size_t firstContaining(std::vector<Candidate> const& candidates, int x, int y)
{
    Candidate const* const first = candidates.data();
    Candidate const* const last = first + candidates.size();
    for (Candidate const* c = first; c != last; ++c) {
        if (c->contains(x, y)) {
            return static_cast<size_t>(c - first);
        }
    }
    return candidates.size();
}

// The same through the callback's arrivals: the first candidate the tile reaches.
template <class T>
size_t firstArrived(std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                    IPathFinderCallback<T>& cb, Coordinate const& tile)
{
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (cb.hasReached(candidates[i], tile)) {
            return i;
        }
    }
    return candidates.size();
}

// The same through the callback's estimate: the first candidate estimated 0 from the tile.
template <class T>
size_t firstReached(std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                    IPathFinderCallback<T>& cb, Coordinate const& tile)
{
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (cb.estimateCostsTo(candidates[i], tile) == 0.0f) {
            return i;
        }
    }
    return candidates.size();
}

}  // namespace detail

template <class T>
bool findPathInCache(TileMap const* map, std::vector<Coordinate> const& starts,
                     std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                     IPathFinderCallback<T>& cb, Path* path)
{
    return findPathInCachePacked(map, starts, candidates, cb, path, nullptr);
}

template <class T>
bool findPathInCachePacked(TileMap const* map, std::vector<Coordinate> const& starts,
                           std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                           IPathFinderCallback<T>& cb, Path* path, PackedRects const* packed)
{
    PathCache& cache = map->getPathCache();
    if (cache.empty()) {
        return false;
    }
    const bool plainEstimates = !cb.hasCustomEstimates();
    // The first candidate the stored path ends in; a rectangle's own estimate is 0 on its
    // tiles only.
    auto matchOf = [&](Coordinate const& end) {
        const size_t match = !plainEstimates ? detail::firstReached(candidates, cb, end)
                             : packed        ? packed->firstContaining(end.x, end.y)
                                             : detail::firstContaining(candidates, end.x, end.y);
#ifndef NDEBUG
        CCAssert(!plainEstimates || !packed || match == detail::firstContaining(candidates, end.x, end.y),
                 "packed rectangles that differ from the candidates'");
        if (plainEstimates) {
            for (size_t i = 0; i < candidates.size() && i <= match; ++i) {
                CCAssert(candidates[i].contains(end.x, end.y) == (cb.estimateCostsTo(candidates[i], end) == 0.0f),
                         "estimateCostsTo overridden without hasCustomEstimates()");
            }
        }
#endif
        return match;
    };
    // Answers with the hit whose path ends in a candidate (the caller makes it the newest).
    auto take = [&](PathCache::Handle entry, bool forward, size_t match) {
        if (path) {
            *path = forward ? entry->path : Path::copyReversed(entry->path);
        }
        cb.result = candidates[match].target;
    };
    if (starts.size() == 1) {
        // One tile's listings, oldest first, read without their entries until one is taken.
        PathCache::Listings* listings = cache.listedAt(starts[0]);
        for (size_t i = 0; listings && i < listings->size();) {
            PathCache::Listing& hit = (*listings)[i];
            // A stored path is walked backwards without a reversed copy until it is chosen.
            if (!detail::isStillWalkable(hit, map, cb.flags)) {
                // The later listings move down by one; a list left empty goes.
                cache.erase(hit.entry);
                listings = cache.listedAt(starts[0]);
                continue;
            }
            const size_t match = matchOf(hit.far());
            if (match < candidates.size()) {
                take(hit.entry, hit.forward, match);
                cache.touchListed(*listings, i);
                return true;
            }
            ++i;
        }
        return false;
    }
    // Reused between look-ups (main thread only).
    static std::vector<PathCache::Handle> hits;
    cache.findByEnds(starts.data(), starts.size(), &hits);
    for (PathCache::Handle entry : hits) {
        bool forward = false;
        bool backward = false;
        for (Coordinate const& s : starts) {
            forward = s == entry->start;
            backward = !forward && s == entry->end;
            if (forward || backward) {
                break;
            }
        }
        if (!detail::isStillWalkable(cache.listingOf(entry, forward), map, cb.flags)) {
            cache.erase(entry);
            continue;
        }
        const size_t match = matchOf(forward ? entry->end : entry->start);
        if (match < candidates.size()) {
            take(entry, forward, match);
            cache.touch(entry);
            return true;
        }
    }
    return false;
}

namespace detail {

// The search. kUsual is true for the usual case, so that its checks are constants and the
// code of the others drops out: one candidate, diagonal steps from the step cache, the
// candidate's own arrivals (estimates may be the callback's).
template <bool kUsual, class T>
PathFinderResult searchWithAStar(TileMap const* map, std::vector<Coordinate> const& starts,
                                 std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                                 IPathFinderCallback<T>& cb, Path* path);

// Counts the search against the map's budget, which must not be spent unless the search
// ignores it.
inline void chargeBudget(SearchBudget& budget, PathFinderFlags flags)
{
    if (!(flags & PathFinder_NoLimitation)) {
        CCAssert(!budget.isSpent(), "the search budget is spent");
    }
    budget.countSearch();
}

// The search without its charges: the usual case or the others.
template <class T>
PathFinderResult runAStar(TileMap const* map, std::vector<Coordinate> const& starts,
                          std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                          IPathFinderCallback<T>& cb, Path* path)
{
    const PathFinderFlags flags = cb.flags;
    if ((flags & PathFinder_Diagonal) && !(flags & PathFinder_BuildStreet) && candidates.size() == 1 &&
        !cb.hasCustomSteps() && !cb.hasCustomArrivals()) {
        return searchWithAStar<true>(map, starts, candidates, cb, path);
    }
    return searchWithAStar<false>(map, starts, candidates, cb, path);
}

}  // namespace detail

template <class T>
PathFinderResult findPathWithAStar(TileMap const* map, std::vector<Coordinate> const& starts,
                                   std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                                   IPathFinderCallback<T>& cb, Path* path)
{
    SearchBudget& budget = map->getSearchBudget();
    detail::chargeBudget(budget, cb.flags);
    const SearchClock searchClock(budget);
    if (!GivenUpSearchMemo<T>::remembers(cb)) {
        return detail::runAStar(map, starts, candidates, cb, path);
    }
    GivenUpSearchMemo<T>& memo = givenUpSearchMemo<T>();
    const uint64_t key = GivenUpSearchMemo<T>::keyOf(cb, starts, candidates);
    PathFinderResult remembered = PathFinderResult_NotFound;
    SearchStats stats;
    if (memo.answer(map, key, starts, candidates, cb, path, &remembered, &stats)) {
#ifndef NDEBUG
        // Searched again all the same: the answer must be the one remembered.
        const T target = cb.result;
        Path searched = path ? *path : Path();
        const PathFinderResult again = detail::runAStar(map, starts, candidates, cb, &searched);
        CCAssert(again == remembered && (!path || searched.getNodes() == path->getNodes()) &&
                     (remembered != PathFinderResult_Partial || cb.result == target) &&
                     searchSpace().stats.expanded == stats.expanded,
                 "a search answered from memory that differs from the search");
        cb.result = target;
#endif
        searchSpace().stats = stats;
        ++givenUpSettings().gaveUp;
        ++givenUpSettings().answered;
        return remembered;
    }
    // The path of a search that gives up is kept even when the caller wants none.
    Path local;
    Path* out = path ? path : &local;
    const PathFinderResult result = detail::runAStar(map, starts, candidates, cb, out);
    if (result != PathFinderResult_Found) {
        ++givenUpSettings().gaveUp;
        memo.keep(map, key, starts, candidates, cb, searchSpace(), result, *out);
    }
    return result;
}

template <class T>
uint64_t GivenUpSearchMemo<T>::keyOf(IPathFinderCallback<T> const& cb, std::vector<Coordinate> const& starts,
                                     std::vector<Candidate> const& candidates)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(reinterpret_cast<uintptr_t>(&typeid(cb)));
    mix(static_cast<uint64_t>(cb.flags));
    mix(static_cast<uint64_t>(static_cast<uint32_t>(cb.maxIterations)));
    for (Coordinate const& c : starts) {
        mix((static_cast<uint64_t>(static_cast<uint32_t>(c.x)) << 32) | static_cast<uint32_t>(c.y));
    }
    mix(starts.size());
    for (Candidate const& c : candidates) {
        mix(std::hash<T>()(c.target));
        mix((static_cast<uint64_t>(static_cast<uint32_t>(c.x)) << 32) | static_cast<uint32_t>(c.y));
        mix((static_cast<uint64_t>(static_cast<uint32_t>(c.width)) << 32) | static_cast<uint32_t>(c.height));
    }
    return h;
}

template <class T>
bool GivenUpSearchMemo<T>::sameInputs(Entry const& e, uint64_t key, IPathFinderCallback<T> const& cb,
                                      std::vector<Coordinate> const& starts,
                                      std::vector<Candidate> const& candidates) const
{
    if (!e.live || e.key != key || *e.kind != typeid(cb) || e.flags != cb.flags ||
        e.maxIterations != cb.maxIterations || e.startCount != starts.size() || e.candidateCount != candidates.size()) {
        return false;
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        if (!(e.starts[i] == starts[i])) {
            return false;
        }
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!e.candidates[i].sameAs(candidates[i])) {
            return false;
        }
    }
    return true;
}

template <class T>
bool GivenUpSearchMemo<T>::holds(Entry& e, TileMap const* map, IPathFinderCallback<T>& cb)
{
    const uint64_t generation = map->getWalkabilityGeneration();
    if (e.generation != generation) {
        // Only another map's generation or a change beyond the buildings' goes unnoted.
        areas.clear();
        if (!map->getWalkabilityChangesSince(e.generation, &areas)) {
            return false;
        }
        for (TileMap::Area const& area : areas) {
            if (area.x <= e.right + 1 && area.x + area.width >= e.left && area.y <= e.bottom + 1 &&
                area.y + area.height >= e.top) {
                return false;
            }
        }
    }
    const int width = map->getWidth();
    for (size_t i = 0; i < e.matchedCount; ++i) {
        const bool target = e.matched[i] >= 0;
        const int tile = target ? e.matched[i] : ~e.matched[i];
        const int x = tile % width;
        const int y = tile / width;
        bool matches = false;
        if (!cb.matchesCoordinate(x, y, &matches)) {
            matches = cb.matchTile(map->getTile(x, y), nullptr);
        }
        if (matches != target) {
            return false;
        }
    }
    Tile const* const tiles = map->getTile(0, 0);
    for (size_t i = 0; i < e.passageCount; ++i) {
        Building const* building = tiles[e.passages[i].tile].building;
        if (!building || building->isPassable(e.flags) != e.passages[i].passable) {
            return false;
        }
    }
    // Nothing it read changed up to this generation.
    e.generation = generation;
    return true;
}

template <class T>
bool GivenUpSearchMemo<T>::answer(TileMap const* map, uint64_t key, std::vector<Coordinate> const& starts,
                                  std::vector<Candidate> const& candidates, IPathFinderCallback<T>& cb, Path* path,
                                  PathFinderResult* result, SearchStats* stats)
{
    for (size_t i = 0; i < count; ++i) {
        if (keys[i] != key) {
            continue;
        }
        Entry& e = entries[i];
        if (!sameInputs(e, key, cb, starts, candidates)) {
            continue;
        }
        if (!e.answers || !holds(e, map, cb)) {
            // Searched again and kept anew.
            return false;
        }
        if (e.result == PathFinderResult_Partial) {
            if (path) {
                path->clear();
                for (size_t n = 0; n < e.pathLength; ++n) {
                    path->addNode(e.path[n]);
                }
            }
            cb.result = e.target;
        }
        *result = e.result;
        *stats = e.stats;
        return true;
    }
    return false;
}

template <class T>
bool GivenUpSearchMemo<T>::notePassages(TileMap const* map, SearchSpace const& space, Entry* e)
{
    Tile const* const tiles = map->getTile(0, 0);
    readBuildings.clear();
    for (size_t i = 0; i < space.passageCount(); ++i) {
        SearchSpace::PassageRead const& p = space.passageRead(i);
        // passageOf: 1, plus 2 when from's building lets walkers through by its stock, 1 for to's.
        Building const* from = tiles[p.from].building;
        Building const* to = tiles[p.to].building;
        if (from && from->isPassageByStock()) {
            readBuildings.push_back(ReadBuilding{from, p.from, ((p.passage - 1) & 2) != 0});
        }
        if (to && to->isPassageByStock()) {
            readBuildings.push_back(ReadBuilding{to, p.to, ((p.passage - 1) & 1) != 0});
        }
    }
    std::sort(readBuildings.begin(), readBuildings.end(), [](ReadBuilding const& a, ReadBuilding const& b) {
        return std::less<Building const*>()(a.building, b.building);
    });
    e->passageCount = 0;
    for (size_t i = 0; i < readBuildings.size(); ++i) {
        if (i > 0 && readBuildings[i].building == readBuildings[i - 1].building) {
            continue;
        }
        if (e->passageCount == kMaxPassages) {
            return false;
        }
        e->passages[e->passageCount++] = StockPassage{readBuildings[i].tile, readBuildings[i].passable};
    }
    return true;
}

template <class T>
void GivenUpSearchMemo<T>::keep(TileMap const* map, uint64_t key, std::vector<Coordinate> const& starts,
                                std::vector<Candidate> const& candidates, IPathFinderCallback<T> const& cb,
                                SearchSpace const& space, PathFinderResult result, Path const& path)
{
    if (starts.size() > kMaxStarts || candidates.size() > kMaxCandidates) {
        return;
    }
    Entry* e = nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (keys[i] == key && sameInputs(entries[i], key, cb, starts, candidates)) {
            e = &entries[i];
            break;
        }
    }
    if (!e) {
        // Seen once: its inputs only.
        size_t slot = count;
        if (count < kCapacity) {
            ++count;
        } else {
            slot = next;
            next = (next + 1) % kCapacity;
        }
        e = &entries[slot];
        keys[slot] = key;
        e->live = true;
        e->answers = false;
        e->key = key;
        e->kind = &typeid(cb);
        e->flags = cb.flags;
        e->maxIterations = cb.maxIterations;
        e->startCount = starts.size();
        std::copy(starts.begin(), starts.end(), e->starts);
        e->candidateCount = candidates.size();
        std::copy(candidates.begin(), candidates.end(), e->candidates);
        return;
    }
    // Asked again: the answer and what it read, when there is room for them.
    const size_t pathLength = result == PathFinderResult_Partial ? path.getNodes().size() : 0;
    e->answers = pathLength <= kMaxPath && space.matchedCount() <= kMaxMatched &&
                 space.readBounds(&e->left, &e->top, &e->right, &e->bottom) && notePassages(map, space, e);
    if (!e->answers) {
        return;
    }
    e->result = result;
    e->target = result == PathFinderResult_Partial ? cb.result : T();
    e->pathLength = pathLength;
    for (size_t i = 0; i < pathLength; ++i) {
        e->path[i] = path.getNodes()[i].getCoordinate();
    }
    e->stats = space.stats;
    e->generation = map->getWalkabilityGeneration();
    e->matchedCount = space.matchedCount();
    for (size_t i = 0; i < e->matchedCount; ++i) {
        const int32_t tile = space.matchedTile(i);
        e->matched[i] = space.matchedTarget(i) ? tile : ~tile;
    }
    ++givenUpSettings().kept;
}

namespace detail {

// The estimate of a tile, asked once per search at its first touch. Out of line, as most steps
// lead to a tile touched already; it holds copies, so that the search's own values can stay
// in registers. In the usual case (kUsual, see searchWithAStar) the one candidate is a
// constant, and so is that no best candidate is kept.
template <bool kUsual, class T>
struct FirstTouch {
    typedef typename IPathFinderCallback<T>::Candidate Candidate;

    SearchSpace::TileState& operator()(int tileIndex, int nx, int ny) const __attribute__((noinline))
    {
        const size_t candidateCount = kUsual ? 1 : candidateCountAsked;
        const bool keepCandidates = !kUsual && keepCandidatesAsked;
        int candidate = -1;
        float h;
        if (candidateCount == 1) {
            // As the loop over the candidates does it.
            const float e = plainEstimates ? (*candidates)[0].estimateCostsFrom(nx, ny)
                                           : cb->estimateCostsTo((*candidates)[0], Coordinate(nx, ny));
            h = e < FLT_MAX ? e : FLT_MAX;
            candidate = e < FLT_MAX ? 0 : -1;
        } else if (plainEstimates) {
            h = plainEstimate(*candidates, nx, ny, &candidate);
        } else {
            h = estimate(*candidates, *cb, Coordinate(nx, ny), &candidate);
        }
#ifndef NDEBUG
        if (plainEstimates && candidate >= 0) {
            CCAssert(h == cb->estimateCostsTo((*candidates)[static_cast<size_t>(candidate)], Coordinate(nx, ny)),
                     "estimateCostsTo overridden without hasCustomEstimates()");
        }
#endif
        return space->touch(tileIndex, h, candidate, keepCandidates);
    }

    SearchSpace* space;
    std::vector<Candidate> const* candidates;
    IPathFinderCallback<T>* cb;
    size_t candidateCountAsked;
    bool plainEstimates;
    bool keepCandidatesAsked;
};

// A step the step cache leaves to the callback or to the buildings on either tile: its cost,
// or -1 when refused. Out of line, as it is rare; it holds copies as FirstTouch does.
template <class T>
struct UnusualStep {
    float operator()(float knownCost, int tileIndex, int nextIndex, int nodeX, int nodeY, int dx, int dy,
                     int parent) const __attribute__((noinline))
    {
        const int nx = nodeX + dx;
        const int ny = nodeY + dy;
        Tile const* tile = tiles + tileIndex;
        Tile const* next = tiles + nextIndex;
        // The default acceptStep asks matchTile of the next tile, which is pure: the search's
        // remembered answer says the same.
        const bool intoTarget = space->matches(nextIndex, *cb, next, nx, ny);
        if (knownCost == TileMap::kStepOnlyIntoTarget && !intoTarget) {
            return -1.0f;
        }
        UnusualStepMemo::TileSteps& known = memo[tileIndex];
        if (known.epoch != epoch) {
            known.epoch = epoch;
            std::fill(&known.cost[0][0], &known.cost[0][0] + 16, UnusualStepMemo::kUnknown);
        }
        const int direction = directionFromOffset(dx, dy);
        const int into = intoTarget ? 1 : 0;
        float& remembered = known.cost[direction][into];
        uint8_t& passage = known.passage[direction][into];
        const uint8_t passageNow = UnusualStepMemo::passageOf(tile->building, next->building, flags);
        if (passageNow != 0) {
            space->notePassage(tileIndex, nextIndex, passageNow);
        }
        if (remembered != UnusualStepMemo::kUnknown && passage == passageNow) {
#ifndef NDEBUG
            CCAssert(remembered == ask(knownCost, tile, next, nodeX, nodeY, nx, ny, parent),
                     "a remembered step that changed without a new walkability generation");
#endif
            return remembered;
        }
        const float cost = ask(knownCost, tile, next, nodeX, nodeY, nx, ny, parent);
        remembered = cost;
        passage = passageNow;
        return cost;
    }

    // The step as the callback and the buildings answer it.
    float ask(float knownCost, Tile const* tile, Tile const* next, int nodeX, int nodeY, int nx, int ny,
              int parent) const
    {
        Tile const* previous = nullptr;
        if (parent >= 0) {
            SearchNode const& p = space->nodes[static_cast<size_t>(parent)];
            previous = tiles + (p.x + p.y * width);
        }
        float cost = 0.0f;
        if (!cb->acceptStep(map, tile, next, previous, &cost)) {
            return -1.0f;
        }
        if (knownCost == TileMap::kStepNotCached) {
            Building const* building = tile->building;
            Building const* other = next->building;
            if (building && !building->isPassable(flags)) {
                if (!other && !building->canPass(nodeX, nodeY, nx, ny)) {
                    cost += 20.0f;
                }
                if (other && !other->isPassable(flags)) {
                    cost += 50.0f;
                }
            } else if (other && !other->isPassable(flags) && !other->canPass(nx, ny, nodeX, nodeY)) {
                cost += 20.0f;
            }
        }
        CCAssert(cost > 0.0f, "costs > 0");
        return cost;
    }

    TileMap const* map;
    IPathFinderCallback<T>* cb;
    SearchSpace* space;
    Tile const* tiles;
    int width;
    PathFinderFlags flags;
    // The steps remembered at the map's generation and the search's step flags.
    UnusualStepMemo::TileSteps* memo;
    uint32_t epoch;
};

// The node likely expanded next: its step record and its tile's state are read then. Asked
// right after the pop, for the most time before them. Not faster: prefetching for the node
// after that one as well (the least of the root's children), either its step record and rows
// two expansions ahead or its record alone (3% more instructions; times no steadier), and the
// next node's tile read from a list of the nodes' tiles, four times as dense as the nodes (2%
// more instructions, a sixth more first-level cache misses). Nor asking again after the
// expansion when a child comes first: the node asked for here is the one taken next at 99% of
// the pops. Nor each open key's tile kept beside it by heap position, so that the next tile is
// read at the root without waiting for its node (the node prefetched with the rest): the heap's
// moves cost more than the wait saves (4% more CPU time per query). Nor prefetching the node of
// the root's least child, the one likely taken after it.
__attribute__((always_inline)) inline void prefetchNextExpansion(SearchSpace& space,
                                                                 TileMap::WalkingStepTable const& stepTable,
                                                                 SearchSpace::TileState const* tileStates, int width)
{
    const int following = space.peekBest();
    if (following >= 0) {
        SearchNode const& ahead = space.nodes[static_cast<size_t>(following)];
        const int followingTile = ahead.x + ahead.y * width;
        __builtin_prefetch(&stepTable.steps[followingTile]);
        // The rows above and below by address only: a prefetch outside the states does no
        // harm, a check whether the node is at the border costs branches. Not faster: the
        // lines of the left and right neighbours of each row as well (six prefetches; one
        // row's neighbours span two lines one time in four).
        const uintptr_t state = reinterpret_cast<uintptr_t>(tileStates + followingTile);
        const uintptr_t row = static_cast<uintptr_t>(width) * sizeof(SearchSpace::TileState);
        __builtin_prefetch(reinterpret_cast<void const*>(state));
        __builtin_prefetch(reinterpret_cast<void const*>(state - row));
        __builtin_prefetch(reinterpret_cast<void const*>(state + row));
    }
}

// The candidate the node taken arrives in, or candidateCount for none. `superseded`: the
// node's tile has a cheaper node taken before.
template <class T>
__attribute__((always_inline)) inline size_t arrivalOf(
    SearchNode const& node, float nodeH, bool superseded,
    std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
    typename IPathFinderCallback<T>::Candidate const& only, IPathFinderCallback<T>& cb, size_t candidateCount,
    bool plainEstimates, bool plainArrivals, bool keepCandidates)
{
    // A superseded node's tile lay in no rectangle when that cheaper node was taken, nor does
    // it now. A rectangle's own estimate is 0 on its tiles only: with plain estimates and
    // arrivals a tile estimated above 0 lies in none.
    if (superseded && plainArrivals) {
#ifndef NDEBUG
        CCAssert(firstContaining(candidates, node.x, node.y) == candidateCount, "a superseded node in a target");
#endif
        return candidateCount;
    }
    if (plainEstimates && plainArrivals && nodeH != 0.0f) {
#ifndef NDEBUG
        for (size_t i = 0; i < candidateCount; ++i) {
            CCAssert(!candidates[i].contains(node.x, node.y), "a tile estimated above 0 lies in a target");
        }
#endif
        return candidateCount;
    }
    const size_t reached = !plainArrivals   ? firstArrived(candidates, cb, Coordinate(node.x, node.y))
                           : keepCandidates ? firstContaining(candidates, node.x, node.y)
                                            : static_cast<size_t>(!only.contains(node.x, node.y));
#ifndef NDEBUG
    for (size_t i = 0; plainArrivals && i < candidateCount && i <= reached; ++i) {
        CCAssert(candidates[i].contains(node.x, node.y) == cb.hasReached(candidates[i], Coordinate(node.x, node.y)),
                 "hasReached overridden without hasCustomArrivals()");
    }
#endif
    return reached;
}

// What the open list needs while superseded nodes are set aside (see SearchSpace::openInstead):
// whether they are, whether every estimate so far is 0 or more, and the count of pops past
// which they go back to the open list (the least value once an estimate below 0 ends the
// setting aside, the greatest when none are set aside).
struct SetAside {
    bool active;
    bool positiveEstimates;
    long long limit;
};

// Expands the node from the walking step cache: every answer but a building's comes from the
// cache, without reading a tile. A superseded node only goes on straight.
template <class T, class Touch>
__attribute__((always_inline)) inline void expandCached(TileMap const* map, IPathFinderCallback<T>& cb,
                                                        SearchSpace& space, TileMap::WalkingStepTable const& stepTable,
                                                        SearchSpace::TileState* tileStates, Tile const* tiles,
                                                        int width, SearchNode const& node, int index, int tileIndex,
                                                        bool superseded, bool diagonal, PathFinderFlags flags,
                                                        SetAside& aside, Touch& touch,
                                                        UnusualStep<T> const& unusualStep)
{
    typedef SearchSpace::TileState TileState;
    [[maybe_unused]] Tile const* const tile = tiles + tileIndex;
    space.reserveChildren();
    // Not faster: 8-byte records (the street bits in an array of their own, one stamp per eight
    // records in an array of their own), the wait on the record moves to its codes.
    TileMap::WalkingSteps const* known = &stepTable.steps[tileIndex];
    if (known->stamp != stepTable.generation) {
        float const* costOfCode = nullptr;
        known = &map->getWalkingStepsOf(static_cast<size_t>(tileIndex), flags, &costOfCode);
    }
    float const* const costOfCode = stepTable.costOfCode;
    const int nodeX = node.x;
    const int nodeY = node.y;
    const int nodeDirection = node.direction;
    const float nodeG = node.g;
    float const* const turnCost = kSurcharges.turn[nodeDirection + 1];
    const int nodeParent = node.parent;
    // One step; inlined with constant arguments for each direction. Measured slower: the eight
    // steps in SSE lanes, a branch-free path when every neighbour is touched already (rare at
    // the frontier), every step's cost and touch first and the steps in a second pass that
    // calls nothing, and the step costs read as floats instead of codes (a second table, twice
    // the size). Not faster either (more instructions): one branch for both an untouched
    // neighbour (its NaN estimate fails the comparison) and no improvement, a second copy of
    // the eight steps without the code checks for tiles whose steps are all allowed, estimating
    // a row's four tiles at a first touch, and prefetching at a push the rows of states the
    // node's expansion reads or its step record, and heap groups aligned to half a cache line.
    // More instructions and no fewer mispredictions: a padding of states around the map, so
    // that one branch takes the usual step (allowed, into a touched tile), as the two rare
    // cases hardly overlap; and the first touch inlined into every step (a tenth more
    // instructions, as more values are kept on the stack). Not clearly faster: prefetching the
    // step records of the rows above and below at each expansion (within the noise over four
    // rounds run side by side).
    // The states of the node's row and the rows above and below: a neighbour's state is one of
    // them at a constant offset.
    TileState* const center = tileStates + tileIndex;
    TileState* const above = center - width;
    TileState* const below = center + width;
    // The step's cost, its street surcharge added already, with the turn surcharge, and the
    // neighbour opened when that improves on its best f.
    auto settle = [&](TileState & state, float cost, int direction, int dx, int dy) __attribute__((always_inline))
    {
        // Adding 0 to a positive cost changes nothing: read from a table, not branched.
        cost += turnCost[direction];
        const float g = nodeG + cost;
        const float f = g + state.h;
        if (f < state.bestF) {
            const float before = state.bestF;
            state.bestF = SearchSpace::reachedMark(f);
            const int next = tileIndex + dx + dy * width;
            // The tile's newest node, when still open, is superseded now; if it has nothing to
            // offer it leaves the open list, closed in its turn all the same.
            if (before != SearchSpace::kUnreached && aside.active && aside.positiveEstimates) {
                const int older = space.newestOpen(next);
                if (older >= 0 &&
                    offersNothing(space.nodes[static_cast<size_t>(older)], state.bestF, state.h, diagonal)) {
                    space.openInstead(older, nodeX + dx, nodeY + dy, direction, index, g, f, next);
                    --aside.limit;
                    return;
                }
            }
            space.open(nodeX + dx, nodeY + dy, direction, index, g, f, next);
        }
    };
    auto relax = [&](int direction, int dx, int dy) __attribute__((always_inline))
    {
        const unsigned code = known->codes[direction];
        if (__builtin_expect(code >= 3, 1)) {
#ifndef NDEBUG
            float asked = 0.0f;
            Tile const* previous = nullptr;
            if (node.parent >= 0) {
                SearchNode const& p = space.nodes[static_cast<size_t>(node.parent)];
                previous = tiles + (p.x + p.y * width);
            }
            const bool accepted = cb.acceptStep(map, tile, tiles + (tileIndex + dx + dy * width), previous, &asked);
            asked += kSurcharges.offStreet[known->offStreet][direction];
            CCAssert(accepted && asked == costOfCode[code],
                     "acceptStep overridden without hasCustomSteps(), or a stale walking step");
#endif
            // The coded cost holds the street surcharge already. Nothing but the state is
            // computed before a first touch, which calls out.
            TileState* state = (dy < 0 ? above : dy > 0 ? below : center) + dx;
            if (!SearchSpace::isTouched(*state)) {
                state = &touch(tileIndex + dx + dy * width, nodeX + dx, nodeY + dy);
            }
            settle(*state, costOfCode[code], direction, dx, dy);
            return;
        }
        const int nextIndex = tileIndex + dx + dy * width;
        const float knownCost = costOfCode[code];
        // Into a tile that is known to be no target, a step allowed only into a target is
        // refused without asking again.
        if (knownCost == TileMap::kStepRefused ||
            (knownCost == TileMap::kStepOnlyIntoTarget && space.isKnownNoTarget(nextIndex))) {
#ifndef NDEBUG
            if (map->isWithinMap(nodeX + dx, nodeY + dy)) {
                float asked = 0.0f;
                CCAssert(!cb.acceptStep(map, tile, tiles + nextIndex, nullptr, &asked),
                         "acceptStep overridden without hasCustomSteps(), or a stale walking step");
            }
#endif
            return;
        }
        const float cost = unusualStep(knownCost, tileIndex, nextIndex, nodeX, nodeY, dx, dy, nodeParent);
        if (cost < 0.0f) {
            return;
        }
        settle(touch(nextIndex, nodeX + dx, nodeY + dy), cost + kSurcharges.offStreet[known->offStreet][direction],
               direction, dx, dy);
    };
    if (superseded) {
        relax(nodeDirection, kDirectionDx[nodeDirection], kDirectionDy[nodeDirection]);
    } else if (diagonal) {
        relax(north, -1, -1);
        relax(northwest, -1, 0);
        relax(west, -1, 1);
        relax(northeast, 0, -1);
        relax(southwest, 0, 1);
        relax(east, 1, -1);
        relax(southeast, 1, 0);
        relax(south, 1, 1);
    } else {
        relax(northwest, -1, 0);
        relax(northeast, 0, -1);
        relax(southwest, 0, 1);
        relax(southeast, 1, 0);
    }
}

// Expands the node asking the callback for every step (street building, custom steps): the
// buildings on either tile add to a step the cache does not know, streets and turns add their
// surcharges.
template <class T, class Touch>
__attribute__((always_inline)) inline void expandAsked(TileMap const* map, IPathFinderCallback<T>& cb,
                                                       SearchSpace& space, Tile const* tiles, int width, int height,
                                                       SearchNode const& node, int index, int tileIndex,
                                                       Step const* stepsBegin, Step const* stepsEnd, bool cachedSteps,
                                                       bool useStreets, PathFinderFlags flags, Touch& touch)
{
    Tile const* const tile = tiles + tileIndex;
    Tile const* previous = nullptr;
    if (node.parent >= 0) {
        SearchNode const& p = space.nodes[static_cast<size_t>(node.parent)];
        previous = tiles + (p.x + p.y * width);
    }
    float const* known = cachedSteps ? map->getWalkingSteps(static_cast<size_t>(tileIndex), flags) : nullptr;
    Building const* building = tile->building;
    const bool blocking = building && !building->isPassable(flags);
    const bool streetHere = useStreets && tile->street;
    const unsigned connections = tile->streetConnections;
    for (Step const* step = stepsBegin; step != stepsEnd; ++step) {
        const int nx = node.x + step->dx;
        const int ny = node.y + step->dy;
        if (nx < 0 || nx >= width || ny < 0 || ny >= height) {
            continue;
        }
        const int nextIndex = nx + ny * width;
        Tile const* next = tiles + nextIndex;
        const int direction = step->direction;
        const float knownCost = known ? known[direction] : TileMap::kStepNotCached;
        float cost = 0.0f;
        if (!cb.acceptStep(map, tile, next, previous, &cost)) {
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
            cost += TileMap::kOffStreetSurcharge;
        }
        if (direction != node.direction) {
            cost += 0.01f;
        }
        const float g = node.g + cost;
        SearchSpace::TileState& state = touch(nextIndex, nx, ny);
        const float f = g + state.h;
        if (f < state.bestF) {
            state.bestF = SearchSpace::reachedMark(f);
            space.open(nx, ny, direction, index, g, f);
        }
    }
}

// The path of the node found, into `path` and, unless the search forbids it, into the map's
// path cache; a path of one tile is not stored.
inline void keepFoundPath(TileMap const* map, SearchSpace const& space, int found, PathFinderFlags flags, Path* path)
{
    SearchNode const& end = space.nodes[static_cast<size_t>(found)];
    const bool store = end.parent >= 0 && !(flags & PathFinder_NoCacheStore);
    if (!path && !store) {
        return;
    }
    Path local;
    Path* target = path ? path : &local;
    fillPath(space, found, target);
    if (store) {
        PathCache& cache = map->getPathCache();
        PathCacheEntry entry;
        entry.start = target->first().getCoordinate();
        entry.end = target->last().getCoordinate();
        entry.path = *target;
        cache.push_back(std::move(entry));
        cache.keepNewest(map->getPathCacheCapacity());
    }
}

// No node arrived: the way towards the closed node nearest to a target by its estimate (the
// earliest on ties), its last quarter dropped when longer than 10; not found when that node is
// a start.
template <class T>
PathFinderResult answerPartial(SearchSpace& space, int width, std::vector<Coordinate> const& starts,
                               std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                               IPathFinderCallback<T>& cb, Path* path)
{
    const int nearest = space.nearestClosed(width);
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
        fillPath(space, nearest, path);
        if (path->getLength() > 10) {
            path->removeLast(path->getLength() / 4);
        }
    }
    cb.result = candidates[static_cast<size_t>(space.candidate(best.x + best.y * width, candidates.size()))].target;
    return PathFinderResult_Partial;
}

template <bool kUsual, class T>
PathFinderResult searchWithAStar(TileMap const* map, std::vector<Coordinate> const& starts,
                                 std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                                 IPathFinderCallback<T>& cb, Path* path)
{
    typedef SearchSpace::TileState TileState;
    const PathFinderFlags flags = cb.flags;
    const int width = map->getWidth();
    const int height = map->getHeight();
    SearchSpace& space = searchSpace();
    space.begin(width, height);
    // The tiles' states stay where they are during the search.
    TileState* const tileStates = space.tileStates();

    const bool diagonal = kUsual || (flags & PathFinder_Diagonal) != 0;
    Step const* const stepsBegin = diagonal ? kAllSteps : kEdgeSteps;
    Step const* const stepsEnd = diagonal ? kAllSteps + 8 : kEdgeSteps + 4;
    // Walking steps come from the map's cache; it also tells when no building takes part.
    const bool cachedSteps = kUsual || !(flags & PathFinder_BuildStreet);
    const bool defaultSteps = kUsual || (cachedSteps && !cb.hasCustomSteps());
    const bool useStreets = (flags & PathFinder_UseStreets) != 0;
    Tile const* const tiles = width * height > 0 ? map->getTile(0, 0) : nullptr;
    // Searches do not change the map: the step records stay where they are.
    const TileMap::WalkingStepTable stepTable =
        defaultSteps ? map->getWalkingStepTable(flags) : TileMap::WalkingStepTable{nullptr, nullptr, 0u};
    // With one candidate the best one follows from the estimate.
    const size_t candidateCount = kUsual ? 1 : candidates.size();
    // Estimates and arrivals read straight from the candidates' rectangles.
    const bool plainEstimates = !cb.hasCustomEstimates();
    const bool plainArrivals = kUsual || !cb.hasCustomArrivals();
    const bool keepCandidates = candidateCount != 1;
    // The only candidate, checked at every node taken, from a local copy instead of through the
    // list.
    const typename IPathFinderCallback<T>::Candidate only =
        candidateCount == 1 ? candidates[0] : typename IPathFinderCallback<T>::Candidate();
    // Superseded nodes that have nothing to offer are set aside from the open list (see
    // openInstead), which needs the plain arrivals: only they skip such nodes' arrival check.
    SetAside aside{defaultSteps && plainArrivals, true, LLONG_MAX};
    const FirstTouch<kUsual, T> firstTouch{&space, &candidates, &cb, candidateCount, plainEstimates, keepCandidates};
    // The tile's state, touched first if need be. With g > 0 and h >= 0 no f is 0, the mark of
    // an unreached tile.
    auto touch = [&](int tileIndex, int nx, int ny) __attribute__((always_inline))->TileState&
    {
        TileState& state = tileStates[tileIndex];
        if (SearchSpace::isTouched(state)) {
            return state;
        }
        TileState& first = firstTouch(tileIndex, nx, ny);
        if (!(first.h >= 0.0f)) {
            aside.positiveEstimates = false;
            aside.limit = aside.active ? LLONG_MIN : LLONG_MAX;
        }
        return first;
    };
    // Only the searches that take the walking steps from the cache ask the unusual ones.
    UnusualStepMemo& memo = unusualStepMemo();
    UnusualStepMemo::TileSteps* const memoSteps =
        defaultSteps && tiles ? memo.begin(map, static_cast<size_t>(width) * static_cast<size_t>(height), flags)
                              : nullptr;
    const UnusualStep<T> unusualStep{map, &cb, &space, tiles, width, flags, memoSteps, memo.currentEpoch()};

    for (Coordinate const& s : starts) {
        CCAssert(map->isWithinMap(s.x, s.y), "isWithinMap(x, y)");
        TileState& state = touch(s.x + s.y * width, s.x, s.y);
        space.open(s.x, s.y, Direction_None, -1, 0.0f, state.h);
        state.bestF = SearchSpace::reachedMark(state.h);
    }

    int iterations = 0;
    int found = -1;
    int foundCandidate = -1;
    bool emptied = false;
    // Counted here and stored once the search ends.
    int supersededCount = 0;
    // Ends the setting aside: the nodes set aside and closed by now count as the pops they are.
    auto restoreSetAside = [&](bool emptiedList) {
        const int closed = space.restoreSetAside(emptiedList);
        iterations += closed;
        supersededCount += closed;
        aside.active = false;
        aside.limit = LLONG_MAX;
    };
    // Set before the search; read once, as calls to the callback could otherwise change it.
    const int maxIterations = cb.maxIterations;
    if (aside.active) {
        aside.limit = aside.positiveEstimates ? maxIterations : LLONG_MIN;
    }
    // While nodes are set aside, iterations counts the other pops only: once the budget could
    // run out among the pops of those set aside, they go back to the open list; so they do once
    // an estimate below 0 ends the superseding.
    while (++iterations <= maxIterations) {
        // Nodes are set aside and iterations + their count exceeds the budget, or an estimate
        // below 0 was seen: one comparison, as the limit follows both.
#ifndef NDEBUG
        CCAssert((iterations > aside.limit) == (aside.active && (!aside.positiveEstimates ||
                                                                 static_cast<long long>(iterations) +
                                                                         static_cast<long long>(space.setAsideCount()) >
                                                                     static_cast<long long>(maxIterations))),
                 "a set-aside limit that does not follow the count");
#endif
        if (iterations > aside.limit) {
            restoreSetAside(false);
            if (iterations > maxIterations) {
                break;
            }
        }
        const int index = space.closeBest();
        if (index < 0) {
            emptied = true;
            break;
        }
        if (defaultSteps) {
            prefetchNextExpansion(space, stepTable, tileStates, width);
        }
        // Copied: appending children may move the node list.
        const SearchNode node = space.nodes[static_cast<size_t>(index)];
        const int tileIndex = node.x + node.y * width;
        TileState const& here = space.state(tileIndex);
        const float nodeH = here.h;
        // The tile's best f is no longer this node's: a later node of the tile has a smaller f
        // (so a smaller g) and, taken first, was expanded in full already (see offersNothing).
        // A best f only falls from the f of the tile's first node, so it differs from this
        // node's f only by being less, or by being kUnreached, which no f is less than (an f of
        // 0 is a start's, appended before any other node).
        const bool superseded = defaultSteps && aside.positiveEstimates && here.bestF < node.g + nodeH;
        supersededCount += superseded ? 1 : 0;
        const size_t reached = arrivalOf(node, nodeH, superseded, candidates, only, cb, candidateCount, plainEstimates,
                                         plainArrivals, keepCandidates);
        if (reached < candidateCount) {
            found = index;
            foundCandidate = static_cast<int>(reached);
            break;
        }
        if (defaultSteps) {
            // Only going on straight, if anything.
            if (superseded && offersNothing(node, here.bestF, nodeH, diagonal)) {
                continue;
            }
            expandCached(map, cb, space, stepTable, tileStates, tiles, width, node, index, tileIndex, superseded,
                         diagonal, flags, aside, touch, unusualStep);
            continue;
        }
        expandAsked(map, cb, space, tiles, width, height, node, index, tileIndex, stepsBegin, stepsEnd, cachedSteps,
                    useStreets, flags, touch);
    }
    if (aside.active) {
        restoreSetAside(emptied);
    }
    space.stats.created = static_cast<int>(space.nodes.size());
    space.stats.superseded = supersededCount;

    if (found >= 0) {
        keepFoundPath(map, space, found, flags, path);
        cb.result = candidates[static_cast<size_t>(foundCandidate)].target;
        return PathFinderResult_Found;
    }
    return answerPartial(space, width, starts, candidates, cb, path);
}

}  // namespace detail

}  // namespace pathfinding
}  // namespace map
}  // namespace game

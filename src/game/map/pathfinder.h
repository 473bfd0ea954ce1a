#pragma once
// A* path search over the tile map, written once for every kind of target. A callback
// object decides which tiles are targets, which steps are allowed and how far a target is.
// Searches are rationed per frame and per game second; found paths are cached in the map.
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/map/building.h"
#include "game/map/coordinate.h"
#include "game/map/direction.h"
#include "game/map/path.h"
#include "game/map/pathfinderflags.h"
#include "game/map/tilemap.h"

namespace game {
namespace map {

enum PathFinderResult {
    PathFinderResult_NotFound = 0,
    PathFinderResult_Found = 1,
    // The search gave up; the path leads towards the target that looked nearest.
    PathFinderResult_Partial = 2,
};

template <class T>
class IPathFinderCallback {
public:
    // A target and the rectangle of tiles that counts as reaching it.
    struct Candidate {
        T target;
        float estimate;
        int x;
        int y;
        int width;
        int height;

        Candidate() : target(), estimate(0.0f), x(0), y(0), width(1), height(1) {}
        Candidate(T target_, int x_, int y_, int width_, int height_)
            : target(target_), estimate(0.0f), x(x_), y(y_), width(width_), height(height_)
        {
        }

        // Manhattan distance to the nearest tile of the rectangle.
        float estimateCostsFrom(int px, int py) const
        {
            const int cx = px < x ? x : (px > x + width - 1 ? x + width - 1 : px);
            const int cy = py < y ? y : (py > y + height - 1 ? y + height - 1 : py);
            const int dx = px - cx;
            const int dy = py - cy;
            return static_cast<float>((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy));
        }
        bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
        bool sameAs(Candidate const& o) const
        {
            return target == o.target && x == o.x && y == o.y && width == o.width && height == o.height;
        }
    };

    explicit IPathFinderCallback(PathFinderFlags flags_)
        : flags(flags_), maxIterations(1000), minDistance(0), result()
    {
    }
    virtual ~IPathFinderCallback() {}

    // Whether the search may step between adjacent tiles, and its cost. previous is the
    // tile before from on the path, null at a start.
    virtual bool acceptStep(TileMap const* map, Tile const* from, Tile const* to, Tile const* previous, float* cost)
    {
        const int dx = to->x - from->x;
        const int dy = to->y - from->y;
        if (!(flags & PathFinder_BuildStreet) && (dx | dy) != 0 && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
            // A step allowed without intoTarget is allowed the same into a target, and
            // matchTile is pure: the remembered answer saves asking it.
            const float known = map->getWalkingSteps(map->indexOf(from), flags)[directionFromOffset(dx, dy)];
            if (known >= 0.0f) {
                if (cost) {
                    *cost = known;
                }
                return true;
            }
            if (known == TileMap::kStepRefused) {
                return false;
            }
        }
        const bool intoTarget = matchTile(to, nullptr);
        return map->canWalk(from->x, from->y, to->x, to->y, intoTarget, flags, cost);
    }
    // True when acceptStep is overridden. Otherwise walking searches take the steps straight
    // from the map's cache without calling acceptStep (debug builds check that they agree).
    virtual bool hasCustomSteps() const { return false; }
    // Whether the tile belongs to a target; fills the candidate when one is given.
    virtual bool matchTile(Tile const* tile, Candidate* candidate) = 0;
    virtual float estimateCostsTo(Candidate const& candidate, Coordinate const& c)
    {
        return candidate.estimateCostsFrom(c.x, c.y);
    }
    virtual bool hasReached(Candidate const& candidate, Coordinate const& c) { return candidate.contains(c.x, c.y); }
    // Names the search for the debug log.
    virtual std::string description() const = 0;
    // Appends every candidate that asking matchTile of each tile would yield, in the same
    // order (columns from x = width - 1 down, rows from y = height - 1 down), when that is
    // cheaper; false lets the finder ask every tile.
    virtual bool listCandidates(TileMap const* map, std::vector<Candidate>* out) { return false; }

    PathFinderFlags flags;
    // Nodes one search may expand.
    int maxIterations;
    // Targets estimated nearer than this from every start are not considered.
    int minDistance;
    // The target of the last found or partial search.
    T result;
};

namespace pathfinding {

// ---- Search budget ----

// The limitation is on and a search ran this frame, or ten ran this game second.
bool hasLimitationReached();
void setLimitationEnabled(bool enabled);
bool isLimitationEnabled();
void countSearch();
void resetFrameCount();
void resetSecondCount();
int searchesThisFrame();
int searchesThisSecond();
// Limitation on, both counters 0 (tests).
void resetBudget();
// Lets the tile map's frame and second updates reset the counters.
void installBudgetHooks();

// ---- Search state shared by every search; kept between searches ----

struct SearchNode {
    int x;
    int y;
    int parent;
    int candidate;
    int depth;
    float g;
    float h;
    float f;
    int direction;
};

// What the last A* search did (benchmarks, tests).
struct SearchStats {
    int expanded = 0;
    int created = 0;
};

class SearchSpace {
public:
    // What one search knows of a tile: the best f a node of it was appended with (0 when
    // none reached it) and, once the tile was touched, its estimate and best candidate.
    struct TileState {
        uint32_t stamp;
        float bestF;
        float h;
        int candidate;
        // The node that set bestF.
        int latest;
    };

    // Starts a search over a map of tileCount tiles: no nodes, every tile unreached.
    void begin(int tileCount);

    float bestF(int tile) const
    {
        TileState const& s = tiles[static_cast<size_t>(tile)];
        return s.stamp == generation ? s.bestF : 0.0f;
    }
    void setBestF(int tile, float f) { touch(tile).bestF = f; }
    // Whether the tile was touched in this search.
    bool isTouched(int tile) const { return tiles[static_cast<size_t>(tile)].stamp == generation; }
    // The tile's state, unreached when first touched in this search; h and candidate are
    // for the caller to fill then.
    TileState& touch(int tile)
    {
        TileState& s = tiles[static_cast<size_t>(tile)];
        if (s.stamp != generation) {
            s.stamp = generation;
            s.bestF = 0.0f;
            s.h = 0.0f;
            s.candidate = -1;
            s.latest = -1;
        }
        return s;
    }
    TileState& state(int tile) { return tiles[static_cast<size_t>(tile)]; }

    // Appends an open node; answers its index.
    int open(SearchNode const& node)
    {
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(node);
        ++stats.created;
        pushHeap(orderKey(node.f, index));
        return index;
    }
    // Closes and answers the open node with the least f (the earliest on ties); -1 when none.
    int closeBest();

    std::vector<SearchNode> nodes;
    SearchStats stats;

private:
    // f in the high half, mapped so that unsigned order is float order (-0 counts as +0),
    // the node index in the low half: the least key is the least f, earliest on ties.
    static uint64_t orderKey(float f, int node)
    {
        f += 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        return (static_cast<uint64_t>(bits) << 32) | static_cast<uint32_t>(node);
    }
    // A 4-ary min-heap: shallower than a binary one, and four children share a cache line.
    void pushHeap(uint64_t key)
    {
        size_t hole = heap.size();
        heap.push_back(key);
        while (hole > 0) {
            const size_t parent = (hole - 1) / 4;
            if (key >= heap[parent]) {
                break;
            }
            heap[hole] = heap[parent];
            hole = parent;
        }
        heap[hole] = key;
    }
    std::vector<uint64_t> heap;
    std::vector<TileState> tiles;
    uint32_t generation = 0;
};

SearchSpace& searchSpace();
SearchStats const& lastSearchStats();

// ---- The search ----

template <class T>
PathFinderResult findPath(TileMap const* map, int x, int y, IPathFinderCallback<T>& cb, Path* path);
template <class T>
PathFinderResult findPath(TileMap const* map, std::vector<Coordinate> const& starts, IPathFinderCallback<T>& cb,
                          Path* path);
template <class T>
PathFinderResult findPath(TileMap const* map, std::vector<Coordinate> const& starts,
                          std::vector<typename IPathFinderCallback<T>::Candidate>* candidates,
                          IPathFinderCallback<T>& cb, Path* path);
template <class T>
bool findPathInCache(TileMap const* map, std::vector<Coordinate> const& starts,
                     std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                     IPathFinderCallback<T>& cb, Path* path);
template <class T>
PathFinderResult findPathWithAStar(TileMap const* map, std::vector<Coordinate> const& starts,
                                   std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates,
                                   IPathFinderCallback<T>& cb, Path* path);

}  // namespace pathfinding
}  // namespace map
}  // namespace game

#include "game/map/pathfinder_impl.h"

#pragma once
// A* path search over the tile map, written once for every kind of target. A callback
// object decides which tiles are targets, which steps are allowed and how far a target is.
// Searches are rationed per frame and per game second; found paths are cached in the map.
#include <cfloat>
#include <cstdint>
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
        const bool intoTarget = matchTile(to, nullptr);
        return map->canWalk(from->x, from->y, to->x, to->y, intoTarget, flags, cost);
    }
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
    // Starts a search over a map of tileCount tiles: no nodes, every tile unreached.
    void begin(int tileCount);

    // The best f a node of the tile was appended with; 0 when none reached it.
    float bestF(int tile) const { return stamps[static_cast<size_t>(tile)] == generation ? best[static_cast<size_t>(tile)] : 0.0f; }
    void setBestF(int tile, float f)
    {
        stamps[static_cast<size_t>(tile)] = generation;
        best[static_cast<size_t>(tile)] = f;
    }
    // Appends an open node; answers its index.
    int open(SearchNode const& node);
    // Closes and answers the open node with the least f (the earliest on ties); -1 when none.
    int closeBest();

    std::vector<SearchNode> nodes;
    SearchStats stats;

private:
    struct HeapEntry {
        float f;
        int node;
        bool before(HeapEntry const& o) const { return f < o.f || (f == o.f && node < o.node); }
    };
    std::vector<HeapEntry> heap;
    std::vector<float> best;
    std::vector<uint32_t> stamps;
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

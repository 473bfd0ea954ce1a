#pragma once
// Generated maps and an independent shortest-path reference (Boost Graph Library A*) for
// checking and measuring the path finder.
#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "game/map/pathfinder_callbacks.h"
#include "game/map/tilemap.h"

namespace pathref {

using game::map::Coordinate;
using game::map::Direction;
using game::map::TileMap;

const game::map::PathFinderFlags kSearchFlags = game::map::PathFinder_Diagonal | game::map::PathFinder_UseStreets |
                                                game::map::PathFinder_NoCacheLookup |
                                                game::map::PathFinder_NoCacheStore | game::map::PathFinder_NoLimitation;
// The cheapest straight step: a stone street.
const float kMinStepCost = 0.85f;
const float kCornerFactor = 1.4142135f;

// A lower bound of the remaining cost that never drops by more than a step's cost.
inline float octile(int x0, int y0, int x1, int y1)
{
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int diagonal = dx < dy ? dx : dy;
    const int straight = (dx < dy ? dy : dx) - diagonal;
    return kMinStepCost * (static_cast<float>(straight) + kCornerFactor * static_cast<float>(diagonal));
}

// Walking to a tile, guided by the octile bound instead of the Manhattan estimate, so that
// both searches find cheapest paths.
class OctileFindPathTo : public game::map::FindPathTo {
public:
    OctileFindPathTo(int x_, int y_) : FindPathTo(x_, y_, kSearchFlags) { maxIterations = 1 << 30; }
    float estimateCostsTo(Candidate const& candidate, Coordinate const& c) override
    {
        return octile(c.x, c.y, candidate.x, candidate.y);
    }
    bool hasCustomEstimates() const override { return true; }
};

// Grass with raised nodes (slopes), patches of bare earth and water (obstacles) and streets.
template <class Types>
void generateMap(TileMap& map, Types& types, int size, unsigned seed)
{
    std::mt19937 rng(seed);
    map.init(size, size);
    map.setTileGrounds(0, 0, size, size, &types.grass, 0);
    std::uniform_int_distribution<int> coord(0, size - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int y = 0; y <= size; ++y) {
        for (int x = 0; x <= size; ++x) {
            if (unit(rng) < 0.06f) {
                map.getGrid()->setHeight(x, y, 0.5f);
            }
        }
    }
    const int patches = size * size / 40;
    for (int i = 0; i < patches; ++i) {
        const int x = coord(rng);
        const int y = coord(rng);
        const int w = 1 + static_cast<int>(unit(rng) * 3.0f);
        const int h = 1 + static_cast<int>(unit(rng) * 3.0f);
        game::map::GroundType const* ground = unit(rng) < 0.5f ? &types.earth : &types.water;
        for (int j = y; j < y + h && j < size; ++j) {
            for (int k = x; k < x + w && k < size; ++k) {
                map.setTileGround(k, j, ground, 0);
            }
        }
    }
    const int streets = size / 2;
    for (int i = 0; i < streets; ++i) {
        // One draw a statement, so that every compiler makes the same map (the order in which a
        // call's arguments are evaluated is the compiler's).
        const int ay = coord(rng);
        const int ax = coord(rng);
        const Coordinate a(ax, ay);
        const int length = 4 + static_cast<int>(unit(rng) * size / 4);
        const float yDraw = unit(rng);
        const float xDraw = unit(rng);
        const Coordinate b(std::min(size - 1, a.x + (xDraw < 0.5f ? length : 0)),
                           std::min(size - 1, a.y + (yDraw < 0.5f ? 0 : length)));
        map.buildStreet(game::map::Path(a, b), unit(rng) < 0.5f ? &types.stone : &types.dirt);
    }
    map.updateStreetConnections(true);
}

// Random pairs of distinct walkable tiles in the play area.
inline std::vector<std::pair<Coordinate, Coordinate>> randomQueries(TileMap const& map, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, map.getWidth() - 1);
    auto pick = [&]() {
        for (;;) {
            const int y = coord(rng);
            const int x = coord(rng);
            const Coordinate c(x, y);
            if (map.isAccessible(c.x, c.y) && map.getTile(c.x, c.y)->isWalkable()) {
                return c;
            }
        }
    };
    std::vector<std::pair<Coordinate, Coordinate>> out;
    while (static_cast<int>(out.size()) < count) {
        const Coordinate a = pick();
        const Coordinate b = pick();
        if (a != b) {
            out.push_back(std::make_pair(a, b));
        }
    }
    return out;
}

// The cost of one step as the finder charges it, without the direction-change surcharge:
// the walking rule plus 5 for leaving a street where it does not connect. Negative when
// the step is not allowed.
inline float stepCost(TileMap const& map, int x, int y, int nx, int ny)
{
    float cost = 0.0f;
    if (!map.canWalk(x, y, nx, ny, false, kSearchFlags, &cost)) {
        return -1.0f;
    }
    game::map::Tile const* tile = map.getTile(x, y);
    const Direction d = game::map::directionFromOffset(nx - x, ny - y);
    if (tile->street && !tile->hasStreetConnectionTo(d)) {
        cost += 5.0f;
    }
    return cost;
}

typedef boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, float, boost::no_property, uint32_t,
                                           uint32_t>
    Graph;

struct FoundGoal {};

// Stops the search when a vertex of the goal tile is examined.
class GoalVisitor : public boost::default_astar_visitor {
public:
    GoalVisitor(uint32_t goalTile_, uint32_t statesPerTile_, long* examined_)
        : goalTile(goalTile_), statesPerTile(statesPerTile_), examined(examined_)
    {
    }
    void examine_vertex(uint32_t v, Graph const&)
    {
        ++*examined;
        if (v / statesPerTile == goalTile) {
            throw FoundGoal();
        }
    }

private:
    uint32_t goalTile;
    uint32_t statesPerTile;
    long* examined;
};

class OctileHeuristic : public boost::astar_heuristic<Graph, float> {
public:
    OctileHeuristic(int width_, int gx_, int gy_, uint32_t statesPerTile_)
        : width(width_), gx(gx_), gy(gy_), statesPerTile(statesPerTile_)
    {
    }
    float operator()(uint32_t v) const
    {
        const int tile = static_cast<int>(v / statesPerTile);
        return octile(tile % width, tile / width, gx, gy);
    }

private:
    int width;
    int gx;
    int gy;
    uint32_t statesPerTile;
};

// The map as a BGL graph. With directions, a vertex is a tile and the direction of the step
// that reached it (8 = a start), and every change of direction costs 0.01 more, exactly as
// the finder charges; without, a vertex is a tile.
class ReferenceGraph {
public:
    ReferenceGraph(TileMap const& map, bool withDirections)
        : width(map.getWidth()), statesPerTile(withDirections ? 9u : 1u)
    {
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        std::vector<float> weights;
        const int height = map.getHeight();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        if ((dx == 0 && dy == 0) || !map.isWithinMap(x + dx, y + dy)) {
                            continue;
                        }
                        const float step = stepCost(map, x, y, x + dx, y + dy);
                        if (step < 0.0f) {
                            continue;
                        }
                        const uint32_t d = static_cast<uint32_t>(game::map::directionFromOffset(dx, dy));
                        const uint32_t from = static_cast<uint32_t>(x + y * width);
                        const uint32_t to = static_cast<uint32_t>(x + dx + (y + dy) * width);
                        for (uint32_t in = 0; in < statesPerTile; ++in) {
                            const uint32_t target = to * statesPerTile + (statesPerTile == 1 ? 0 : d);
                            edges.push_back(std::make_pair(from * statesPerTile + in, target));
                            weights.push_back(statesPerTile == 1 ? step : step + (in != d ? 0.01f : 0.0f));
                        }
                    }
                }
            }
        }
        const uint32_t vertices = static_cast<uint32_t>(width * height) * statesPerTile;
        graph = Graph(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), weights.begin(), vertices);
        distance.resize(vertices);
        cost.resize(vertices);
        predecessor.resize(vertices);
        colour.resize(vertices);
    }

    // The cheapest cost from one tile to another; negative when unreachable.
    float shortest(Coordinate const& from, Coordinate const& to, long* examined)
    {
        const uint32_t start =
            static_cast<uint32_t>(from.x + from.y * width) * statesPerTile + (statesPerTile == 1 ? 0 : 8);
        const uint32_t goalTile = static_cast<uint32_t>(to.x + to.y * width);
        try {
            boost::astar_search(
                graph, start, OctileHeuristic(width, to.x, to.y, statesPerTile),
                boost::visitor(GoalVisitor(goalTile, statesPerTile, examined))
                    .weight_map(boost::get(boost::edge_bundle, graph))
                    .distance_map(
                        boost::make_iterator_property_map(distance.begin(), boost::get(boost::vertex_index, graph)))
                    .rank_map(boost::make_iterator_property_map(cost.begin(), boost::get(boost::vertex_index, graph)))
                    .predecessor_map(
                        boost::make_iterator_property_map(predecessor.begin(), boost::get(boost::vertex_index, graph)))
                    .color_map(
                        boost::make_iterator_property_map(colour.begin(), boost::get(boost::vertex_index, graph))));
        } catch (FoundGoal const&) {
            float best = -1.0f;
            for (uint32_t s = 0; s < statesPerTile; ++s) {
                const float d = distance[goalTile * statesPerTile + s];
                if (d < std::numeric_limits<float>::max() && (best < 0.0f || d < best)) {
                    best = d;
                }
            }
            return best;
        }
        return -1.0f;
    }

private:
    int width;
    uint32_t statesPerTile;
    Graph graph;
    std::vector<float> distance;
    std::vector<float> cost;
    std::vector<uint32_t> predecessor;
    std::vector<boost::default_color_type> colour;
};

// A plain textbook A* over the same steps and costs as ReferenceGraph without directions: a
// binary heap of (f, tile) with stale entries skipped when popped, g and a closed mark per
// tile, the octile bound as heuristic.
class TextbookAStar {
public:
    explicit TextbookAStar(TileMap const& map) : width(map.getWidth())
    {
        const int height = map.getHeight();
        const size_t tiles = static_cast<size_t>(width) * static_cast<size_t>(height);
        first.assign(tiles + 1, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t from = static_cast<size_t>(x + y * width);
                first[from] = static_cast<uint32_t>(targets.size());
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        if ((dx == 0 && dy == 0) || !map.isWithinMap(x + dx, y + dy)) {
                            continue;
                        }
                        const float cost = stepCost(map, x, y, x + dx, y + dy);
                        if (cost >= 0.0f) {
                            targets.push_back(static_cast<uint32_t>(x + dx + (y + dy) * width));
                            costs.push_back(cost);
                        }
                    }
                }
            }
        }
        first[tiles] = static_cast<uint32_t>(targets.size());
        g.assign(tiles, 0.0f);
        stamp.assign(tiles, 0u);
        closed.assign(tiles, 0u);
    }

    // The cheapest cost from one tile to another; negative when unreachable.
    float shortest(Coordinate const& from, Coordinate const& to, long* expanded)
    {
        ++generation;
        typedef std::pair<float, uint32_t> Entry;
        std::vector<Entry>& heap = open;
        heap.clear();
        const auto later = [](Entry const& a, Entry const& b) { return a.first > b.first; };
        const uint32_t start = static_cast<uint32_t>(from.x + from.y * width);
        const uint32_t goal = static_cast<uint32_t>(to.x + to.y * width);
        g[start] = 0.0f;
        stamp[start] = generation;
        heap.push_back(Entry(octile(from.x, from.y, to.x, to.y), start));
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const uint32_t v = heap.back().second;
            heap.pop_back();
            if (closed[v] == generation) {
                continue;
            }
            closed[v] = generation;
            ++*expanded;
            if (v == goal) {
                return g[v];
            }
            for (uint32_t e = first[v]; e < first[v + 1]; ++e) {
                const uint32_t n = targets[e];
                const float candidate = g[v] + costs[e];
                if (closed[n] == generation || (stamp[n] == generation && !(candidate < g[n]))) {
                    continue;
                }
                g[n] = candidate;
                stamp[n] = generation;
                heap.push_back(
                    Entry(candidate + octile(static_cast<int>(n) % width, static_cast<int>(n) / width, to.x, to.y), n));
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
        return -1.0f;
    }

private:
    int width;
    std::vector<uint32_t> first;
    std::vector<uint32_t> targets;
    std::vector<float> costs;
    std::vector<float> g;
    std::vector<uint32_t> stamp;
    std::vector<uint32_t> closed;
    std::vector<std::pair<float, uint32_t>> open;
    uint32_t generation = 0;
};

// What the finder's path costs; direction changes (the first step pays one) when asked.
inline float pathCost(TileMap const& map, game::map::Path const& path, bool withDirections)
{
    float total = 0.0f;
    int direction = game::map::Direction_None;
    game::map::Path::Nodes::const_iterator it = path.getNodes().begin();
    Coordinate from = it->getCoordinate();
    for (++it; it != path.getNodes().end(); ++it) {
        const Coordinate to = it->getCoordinate();
        const int d = game::map::directionFromOffset(to.x - from.x, to.y - from.y);
        total += stepCost(map, from.x, from.y, to.x, to.y) + (withDirections && d != direction ? 0.01f : 0.0f);
        direction = d;
        from = to;
    }
    return total;
}

}  // namespace pathref

// The path finder against the Boost Graph Library's A* and a plain textbook A* on the same
// generated maps, step costs and queries: median queries per second and the ratios. Before
// timing, every query is answered by all three and the costs are compared.
// --dump=FILE writes every query's outcome instead (result, path, cost, node counts and a
// digest of every node the search created), under several estimates, step rules and
// budgets, so that two builds of the path finder can be compared byte for byte.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../tests/support/pathfinder_reference.h"
#include "bench_times.h"
#include "game/map/groundtype.h"
#include "game/map/pathfinder.h"

namespace {

using namespace game::map;

const int kSizes[] = {64, 128, 256};
const int kQueries = 300;
const int kRepetitions = 41;

struct Types {
    GroundType grass{'g', "grass", Ground_Walkable | Ground_Buildable | Ground_Bridgeable, 1.2f, 2.0f};
    GroundType earth{'e', "earth", 0, 0.0f, 0.0f};
    GroundType water{'w', "water", Ground_Bridgeable, 0.0f, 0.0f};
    StreetType dirt{'g', "dirt", 0, 0.95f, 0.95f, 1.0f, 5.0f};
    StreetType stone{'s', "stone", 0, 0.85f, 0.85f, 5.0f, 10.0f};
};

struct Scenario {
    TileMap map;
    std::unique_ptr<pathref::ReferenceGraph> graph;
    std::unique_ptr<pathref::TextbookAStar> textbook;
    std::vector<std::pair<Coordinate, Coordinate>> queries;
};

Types& types()
{
    static Types t;
    return t;
}

Scenario& scenario(int size)
{
    static std::map<int, std::unique_ptr<Scenario>> all;
    std::unique_ptr<Scenario>& s = all[size];
    if (!s) {
        s.reset(new Scenario());
        pathref::generateMap(s->map, types(), size, 7u + static_cast<unsigned>(size));
        s->graph.reset(new pathref::ReferenceGraph(s->map, false));
        s->textbook.reset(new pathref::TextbookAStar(s->map));
        s->queries = pathref::randomQueries(s->map, kQueries, 99u + static_cast<unsigned>(size));
    }
    return *s;
}

bool sameCost(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f * std::fabs(b) + 1e-4f;
}

// Every query by all three: BGL and the textbook A* agree; ours costs the same, or a little
// more where the search rule (0.01 per turn, one best node per tile) misses the cheapest
// path, never more than 0.01 per step.
bool checkCosts(int size)
{
    bool ok = true;
    Scenario& s = scenario(size);
    s.map.getSearchBudget().setLimited(false);
    int equal = 0;
    int above = 0;
    int unreachable = 0;
    float worst = 0.0f;
    for (auto const& q : s.queries) {
        long ignored = 0;
        const float bgl = s.graph->shortest(q.first, q.second, &ignored);
        const float textbook = s.textbook->shortest(q.first, q.second, &ignored);
        pathref::OctileFindPathTo cb(q.second.x, q.second.y);
        Path path;
        const PathFinderResult result = pathfinding::findPath(&s.map, q.first.x, q.first.y, cb, &path);
        ok = benchtimes::requireSame(bgl < 0.0f ? textbook < 0.0f : sameCost(textbook, bgl), "textbook A* and BGL") &&
             ok;
        if (bgl < 0.0f) {
            ok = benchtimes::requireSame(result != PathFinderResult_Found, "ours finds an unreachable tile") && ok;
            ++unreachable;
            continue;
        }
        if (!benchtimes::requireSame(result == PathFinderResult_Found, "ours misses a reachable tile")) {
            ok = false;
            continue;
        }
        const float ours = pathref::pathCost(s.map, path, false);
        if (sameCost(ours, bgl)) {
            ++equal;
            continue;
        }
        ok = benchtimes::requireSame(ours > bgl, "ours below the optimum") && ok;
        ok = benchtimes::requireSame(ours - bgl <= 0.01f * static_cast<float>(path.getLength() - 1),
                                     "ours dearer than the turn rule explains") &&
             ok;
        ++above;
        worst = std::max(worst, ours - bgl);
    }
    s.map.getSearchBudget().reset();
    std::printf("%dx%d: %d queries, %d equal costs, %d unreachable, %d dearer by the turn rule (up to +%.3f)\n", size,
                size, kQueries, equal, unreachable, above, worst);
    return ok;
}

// FNV-1a over the bytes of a value.
template <class Value>
void digest(uint64_t* hash, Value const& value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (unsigned char b : bytes) {
        *hash = (*hash ^ b) * 1099511628211ull;
    }
}

// One search's outcome as a line: result, target, path, cost bits, node counts and a digest
// of the created nodes in order of creation.
template <class Callback>
void dumpSearch(std::FILE* out, Scenario& s, char const* label, size_t query, Callback& cb)
{
    auto const& q = s.queries[query];
    Path path;
    const PathFinderResult result = pathfinding::findPath(&s.map, q.first.x, q.first.y, cb, &path);
    pathfinding::SearchSpace const& space = pathfinding::searchSpace();
    uint64_t nodes = 14695981039346656037ull;
    for (size_t i = 0; i < space.nodes.size(); ++i) {
        pathfinding::SearchNode const& n = space.nodes[i];
        digest(&nodes, n.x);
        digest(&nodes, n.y);
        digest(&nodes, n.direction);
        digest(&nodes, n.parent);
        digest(&nodes, n.g);
    }
    const float cost = path.getLength() > 0 ? pathref::pathCost(s.map, path, true) : -1.0f;
    uint32_t costBits;
    std::memcpy(&costBits, &cost, sizeof costBits);
    pathfinding::SearchStats const& stats = pathfinding::lastSearchStats();
    std::fprintf(out,
                 "%s %zu result=%d target=%d,%d cost=%08" PRIx32
                 " expanded=%d created=%d superseded=%d nodes=%016" PRIx64 " searches=%ld path=",
                 label, query, static_cast<int>(result), cb.result ? cb.result->x : -1, cb.result ? cb.result->y : -1,
                 costBits, stats.expanded, stats.created, stats.superseded, nodes,
                 s.map.getSearchBudget().totalSearches());
    for (PathNode const& node : path.getNodes()) {
        std::fprintf(out, "%d,%d;", node.getCoordinate().x, node.getCoordinate().y);
    }
    std::fputc('\n', out);
}

// Every query of every map size under the octile and the game's own estimate, with and
// without diagonal steps and streets, with the full budget and with small ones.
bool dumpAll(char const* file)
{
    std::FILE* out = std::fopen(file, "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file);
        return false;
    }
    const PathFinderFlags plain = PathFinder_NoCacheLookup | PathFinder_NoCacheStore | PathFinder_NoLimitation;
    const PathFinderFlags flagSets[] = {plain | PathFinder_Diagonal | PathFinder_UseStreets,
                                        plain | PathFinder_Diagonal, plain | PathFinder_UseStreets};
    const int budgets[] = {1 << 30, 1000, 150};
    for (int size : kSizes) {
        Scenario& s = scenario(size);
        s.map.getSearchBudget().setLimited(false);
        for (size_t i = 0; i < s.queries.size(); ++i) {
            char label[64];
            auto const& q = s.queries[i];
            for (int budget : budgets) {
                pathref::OctileFindPathTo octile(q.second.x, q.second.y);
                octile.maxIterations = budget;
                std::snprintf(label, sizeof label, "%d octile budget=%d", size, budget);
                dumpSearch(out, s, label, i, octile);
                for (size_t f = 0; f < sizeof flagSets / sizeof flagSets[0]; ++f) {
                    FindPathTo manhattan(q.second.x, q.second.y, flagSets[f]);
                    manhattan.maxIterations = budget;
                    std::snprintf(label, sizeof label, "%d manhattan flags=%zu budget=%d", size, f, budget);
                    dumpSearch(out, s, label, i, manhattan);
                }
            }
        }
        s.map.getSearchBudget().reset();
    }
    return std::fclose(out) == 0;
}

// Every iteration answers each query once, in order, on every side: the sides time the
// same queries however many iterations each gets, and the printed figures are per query.
void BM_Ours(benchmark::State& state)
{
    Scenario& s = scenario(static_cast<int>(state.range(0)));
    s.map.getSearchBudget().setLimited(false);
    long expanded = 0;
    long created = 0;
    long superseded = 0;
    long searches = 0;
    Path path;
    for (auto _ : state) {
        for (auto const& q : s.queries) {
            pathref::OctileFindPathTo cb(q.second.x, q.second.y);
            benchmark::DoNotOptimize(pathfinding::findPath(&s.map, q.first.x, q.first.y, cb, &path));
            expanded += pathfinding::lastSearchStats().expanded;
            created += pathfinding::lastSearchStats().created;
            superseded += pathfinding::lastSearchStats().superseded;
        }
        searches += static_cast<long>(s.queries.size());
    }
    s.map.getSearchBudget().reset();
    const double perSearch = searches > 0 ? 1.0 / static_cast<double>(searches) : 0.0;
    state.counters["created/search"] = static_cast<double>(created) * perSearch;
    state.counters["nodes/search"] = static_cast<double>(expanded) * perSearch;
    state.counters["superseded/search"] = static_cast<double>(superseded) * perSearch;
}

// One of the references answering the queries in turn.
template <class Reference>
void runReference(benchmark::State& state, std::unique_ptr<Reference> Scenario::*reference)
{
    Scenario& s = scenario(static_cast<int>(state.range(0)));
    Reference& r = *(s.*reference);
    long expanded = 0;
    long searches = 0;
    for (auto _ : state) {
        for (auto const& q : s.queries) {
            benchmark::DoNotOptimize(r.shortest(q.first, q.second, &expanded));
        }
        searches += static_cast<long>(s.queries.size());
    }
    state.counters["nodes/search"] = searches > 0 ? static_cast<double>(expanded) / static_cast<double>(searches) : 0.0;
}

void BM_Bgl(benchmark::State& state)
{
    runReference(state, &Scenario::graph);
}

void BM_Textbook(benchmark::State& state)
{
    runReference(state, &Scenario::textbook);
}

const bool registered = [] {
    for (int size : kSizes) {
        benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->Arg(size)->MinTime(0.1);
        benchmark::RegisterBenchmark("BM_Bgl", BM_Bgl)->Arg(size)->MinTime(0.1);
        benchmark::RegisterBenchmark("BM_Textbook", BM_Textbook)->Arg(size)->MinTime(0.1);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dump=", 7) == 0) {
            return dumpAll(argv[i] + 7) ? 0 : 1;
        }
    }
    bool same = true;
    for (int size : kSizes) {
        same = checkCosts(size) && same;
    }
    if (!same) {
        return 2;
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
    // One repetition of the largest map is one pass over its queries (a fraction of a second):
    // the median of this many interleaved ones reads the same from run to run on a busy machine.
    if (!benchtimes::runBenchmarks(&argc, argv, times, &cpuTimes, kRepetitions)) {
        return 1;
    }
    // One table per measure; `show` turns a median time per query into the printed figure.
    auto printTable = [](char const* title, std::map<std::string, double> const& medians, char const* cell,
                         double (*show)(double)) {
        std::printf("\n%s\n%-8s %12s %12s %12s %9s %13s\n", title, "map", "ours", "BGL", "textbook", "ours/BGL",
                    "ours/textbook");
        for (int size : kSizes) {
            const std::string arg = "/" + std::to_string(size) + "/min_time:0.100";
            // An iteration answers every query once.
            const double ours = benchtimes::timeOf(medians, "BM_Ours" + arg) / kQueries;
            const double bgl = benchtimes::timeOf(medians, "BM_Bgl" + arg) / kQueries;
            const double textbook = benchtimes::timeOf(medians, "BM_Textbook" + arg) / kQueries;
            if (ours > 0.0 && bgl > 0.0 && textbook > 0.0) {
                std::printf("%3dx%-4d ", size, size);
                std::printf(cell, show(ours), show(bgl), show(textbook));
                std::printf(" %9.2f %13.2f\n", bgl / ours, textbook / ours);
            }
        }
    };
    printTable("median queries per second", times, "%12.0f %12.0f %12.0f", [](double t) { return 1.0 / t; });
    // CPU time varies less than the wall time on a busy machine.
    printTable("median CPU microseconds per query", cpuTimes, "%12.1f %12.1f %12.1f", [](double t) { return t * 1e6; });
    benchmark::Shutdown();
    return 0;
}

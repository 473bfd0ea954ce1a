// The path finder against the Boost Graph Library's A* and a plain textbook A* on the same
// generated maps, step costs and queries: median queries per second and the ratios. Before
// timing, every query is answered by all three and the costs are compared.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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

void BM_Ours(benchmark::State& state)
{
    Scenario& s = scenario(static_cast<int>(state.range(0)));
    s.map.getSearchBudget().setLimited(false);
    size_t i = 0;
    long expanded = 0;
    long created = 0;
    long superseded = 0;
    Path path;
    for (auto _ : state) {
        auto const& q = s.queries[i++ % s.queries.size()];
        pathref::OctileFindPathTo cb(q.second.x, q.second.y);
        benchmark::DoNotOptimize(pathfinding::findPath(&s.map, q.first.x, q.first.y, cb, &path));
        expanded += pathfinding::lastSearchStats().expanded;
        created += pathfinding::lastSearchStats().created;
        superseded += pathfinding::lastSearchStats().superseded;
    }
    s.map.getSearchBudget().reset();
    state.counters["created/search"] =
        benchmark::Counter(static_cast<double>(created), benchmark::Counter::kAvgIterations);
    state.counters["nodes/search"] =
        benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kAvgIterations);
    state.counters["superseded/search"] =
        benchmark::Counter(static_cast<double>(superseded), benchmark::Counter::kAvgIterations);
}

// One of the references answering the queries in turn.
template <class Reference>
void runReference(benchmark::State& state, std::unique_ptr<Reference> Scenario::*reference)
{
    Scenario& s = scenario(static_cast<int>(state.range(0)));
    Reference& r = *(s.*reference);
    size_t i = 0;
    long expanded = 0;
    for (auto _ : state) {
        auto const& q = s.queries[i++ % s.queries.size()];
        benchmark::DoNotOptimize(r.shortest(q.first, q.second, &expanded));
    }
    state.counters["nodes/search"] =
        benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kAvgIterations);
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
        benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->Arg(size)->MinTime(0.2);
        benchmark::RegisterBenchmark("BM_Bgl", BM_Bgl)->Arg(size)->MinTime(0.2);
        benchmark::RegisterBenchmark("BM_Textbook", BM_Textbook)->Arg(size)->MinTime(0.2);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv)
{
    bool same = true;
    for (int size : kSizes) {
        same = checkCosts(size) && same;
    }
    if (!same) {
        return 2;
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
    if (!benchtimes::runBenchmarks(&argc, argv, times, &cpuTimes)) {
        return 1;
    }
    // One table per measure; `show` turns a median time per query into the printed figure.
    auto printTable = [](char const* title, std::map<std::string, double> const& medians, char const* cell,
                         double (*show)(double)) {
        std::printf("\n%s\n%-8s %12s %12s %12s %9s %13s\n", title, "map", "ours", "BGL", "textbook", "ours/BGL",
                    "ours/textbook");
        for (int size : kSizes) {
            const std::string arg = "/" + std::to_string(size) + "/min_time:0.200";
            const double ours = benchtimes::timeOf(medians, "BM_Ours" + arg);
            const double bgl = benchtimes::timeOf(medians, "BM_Bgl" + arg);
            const double textbook = benchtimes::timeOf(medians, "BM_Textbook" + arg);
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

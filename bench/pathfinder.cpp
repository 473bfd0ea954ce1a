// The path finder against the Boost Graph Library's A* on the same generated maps, step
// costs and queries: searches per second, nodes expanded per second and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "../tests/support/pathfinder_reference.h"
#include "game/map/groundtype.h"
#include "game/map/pathfinder.h"

namespace {

using namespace game::map;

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
        s->queries = pathref::randomQueries(s->map, 300, 99u + static_cast<unsigned>(size));
    }
    return *s;
}

void BM_Ours(benchmark::State& state)
{
    Scenario& s = scenario(static_cast<int>(state.range(0)));
    pathfinding::setLimitationEnabled(false);
    size_t i = 0;
    long expanded = 0;
    long created = 0;
    Path path;
    for (auto _ : state) {
        auto const& q = s.queries[i++ % s.queries.size()];
        pathref::OctileFindPathTo cb(q.second.x, q.second.y);
        benchmark::DoNotOptimize(pathfinding::findPath(&s.map, q.first.x, q.first.y, cb, &path));
        expanded += pathfinding::lastSearchStats().expanded;
        created += pathfinding::lastSearchStats().created;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
    state.counters["created/search"] =
        benchmark::Counter(static_cast<double>(created), benchmark::Counter::kAvgIterations);
    state.counters["nodes/search"] =
        benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kAvgIterations);
}

void BM_Bgl(benchmark::State& state)
{
    Scenario& s = scenario(static_cast<int>(state.range(0)));
    size_t i = 0;
    long expanded = 0;
    for (auto _ : state) {
        auto const& q = s.queries[i++ % s.queries.size()];
        benchmark::DoNotOptimize(s.graph->shortest(q.first, q.second, &expanded));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
    state.counters["nodes/search"] =
        benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Ours)->Arg(64)->Arg(128)->Arg(256)->MinTime(1.0);
BENCHMARK(BM_Bgl)->Arg(64)->Arg(128)->Arg(256)->MinTime(1.0);

// Prints searches/s and nodes/s of each run, then the ratio ours / BGL per map size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            const std::string name = run.benchmark_name();
            const double seconds = run.real_accumulated_time;
            const double searches = seconds > 0.0 ? static_cast<double>(run.iterations) / seconds : 0.0;
            rates[name] = searches;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-8s %16s %16s %10s\n", "map", "ours searches/s", "BGL searches/s", "ours/BGL");
        for (int size : {64, 128, 256}) {
            const std::string arg = "/" + std::to_string(size) + "/min_time:1.000";
            const double ours = rates["BM_Ours" + arg];
            const double bgl = rates["BM_Bgl" + arg];
            std::printf("%3dx%-4d %16.0f %16.0f %10.2f\n", size, size, ours, bgl, bgl > 0.0 ? ours / bgl : 0.0);
        }
    }

private:
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

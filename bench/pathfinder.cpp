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
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate);
    state.counters["created/search"] =
        benchmark::Counter(static_cast<double>(created), benchmark::Counter::kAvgIterations);
    state.counters["nodes/search"] =
        benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kAvgIterations);
    state.counters["superseded/search"] =
        benchmark::Counter(static_cast<double>(superseded), benchmark::Counter::kAvgIterations);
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

// Both searches of a size run one after the other, so that a change in the machine's load
// falls on both alike.
const bool registered = [] {
    for (int size : {64, 128, 256}) {
        benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->Arg(size)->MinTime(1.0);
        benchmark::RegisterBenchmark("BM_Bgl", BM_Bgl)->Arg(size)->MinTime(1.0);
    }
    return true;
}();

// Prints searches/s and nodes/s of each run, then the ratio ours / BGL per map size, by
// processor time (a busy machine takes the processor away from either) and by wall time.
// With repetitions the best run of each counts.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            record(cpuRates[name], run.cpu_accumulated_time, run.iterations);
            record(wallRates[name], run.real_accumulated_time, run.iterations);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-8s %14s %14s %9s %14s %14s %9s\n", "map", "ours cpu s/s", "BGL cpu s/s", "ours/BGL",
                    "ours wall s/s", "BGL wall s/s", "ours/BGL");
        for (int size : {64, 128, 256}) {
            const std::string arg = "/" + std::to_string(size);
            const double ours = cpuRates["BM_Ours" + arg];
            const double bgl = cpuRates["BM_Bgl" + arg];
            const double oursWall = wallRates["BM_Ours" + arg];
            const double bglWall = wallRates["BM_Bgl" + arg];
            std::printf("%3dx%-4d %14.0f %14.0f %9.2f %14.0f %14.0f %9.2f\n", size, size, ours, bgl,
                        bgl > 0.0 ? ours / bgl : 0.0, oursWall, bglWall, bglWall > 0.0 ? oursWall / bglWall : 0.0);
        }
    }

private:
    static void record(double& best, double seconds, int64_t iterations)
    {
        const double rate = seconds > 0.0 ? static_cast<double>(iterations) / seconds : 0.0;
        best = rate > best ? rate : best;
    }
    std::map<std::string, double> cpuRates;
    std::map<std::string, double> wallRates;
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

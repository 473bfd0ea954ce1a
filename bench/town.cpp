// Model speed of the visits-only town (townsmen who only visit markets and taverns; dt 1/60,
// the search budget on; bench_content_town runs a town of the game's content): game seconds per wall
// second against the goal of 2,000 for 500 buildings and 1,000 townsmen on 256 x 256, with
// the shares of the time spent in building searches (whole look-ups: candidates, the path
// cache and A*) and in A* alone; by the size of the town (cost per building should stay
// flat from 100 to 1,000 buildings), by the number of townsmen on one map and by the map
// size for one town, and the teardown of a whole game alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "CCAutoreleasePool.h"
#include "bench_times.h"
#include "bench_town.h"
#include "game/map/pathfinder.h"

namespace {

using benchtown::Layout;

// The warm-up runs in steps of this many frames until a step runs no search (the town is past
// its first searches), at most kMaxWarmUpSteps: with one search budget per map, a large town
// needs more game time for them than a small one.
const int kWarmUpFrames = 600;
const int kMaxWarmUpSteps = 30;
const int kFramesPerIteration = 600;
const int kIterations = 3;

const double kGoal = 2000.0;

// The shares of the timed frames spent in look-ups and in A*, and the class look-ups and
// visits per game second, by benchmark arguments.
struct Shares {
    double lookups = 0.0;
    double aStar = 0.0;
    double classLookups = 0.0;
    double visits = 0.0;
    // Townsmen walking at the end of an iteration, on average.
    double walking = 0.0;
};
std::map<std::string, Shares>& pathShares()
{
    static std::map<std::string, Shares> shares;
    return shares;
}
// A town's key in pathShares.
std::string shareKey(int side, int buildings, int units)
{
    return std::to_string(side) + "/" + std::to_string(buildings) + "/" + std::to_string(units);
}

// The timed frames, apart so that a profiler can collect them alone
// (valgrind --tool=callgrind --toggle-collect='*timedFrames*').
__attribute__((noinline)) void timedFrames(game::GameInstance* g, int frames)
{
    for (int i = 0; i < frames; ++i) {
        g->update(1.0f / 60.0f);
    }
}

// A working town, past its first searches; one iteration is ten game seconds.
void BM_Town(benchmark::State& state)
{
    const Layout layout{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                        static_cast<int>(state.range(2)), true};
    benchtown::Town town;
    std::unique_ptr<game::GameInstance> g = town.build(layout);
    game::map::SearchBudget const& budget = g->getTileMap()->getSearchBudget();
    int warmUpSteps = 0;
    for (long searched = -1; searched != budget.totalSearches() && warmUpSteps < kMaxWarmUpSteps; ++warmUpSteps) {
        searched = budget.totalSearches();
        for (int i = 0; i < kWarmUpFrames; ++i) {
            g->update(1.0f / 60.0f);
        }
    }
    const long searchesBefore = budget.totalSearches();
    const long classLookupsBefore = budget.totalClassLookups();
    const long visitsBefore = benchtown::Townsman::visits;
    int walking = 0;
    double wall = 0.0;
    double searching = 0.0;
    double lookingUp = 0.0;
    for (auto _ : state) {
        const double searchBefore = budget.searchSeconds();
        const double lookupBefore = budget.lookupSeconds();
        const auto start = std::chrono::steady_clock::now();
        timedFrames(g.get(), kFramesPerIteration);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        searching += budget.searchSeconds() - searchBefore;
        lookingUp += budget.lookupSeconds() - lookupBefore;
        state.PauseTiming();
        for (game::map::MapObject* object : g->getTileMap()->getObjects()) {
            game::map::Unit* unit = dynamic_cast<game::map::Unit*>(object);
            walking += unit && unit->getState() == game::map::Unit_Walking ? 1 : 0;
        }
        state.ResumeTiming();
    }
    // Not timed: the loop is over.
    const double seconds = static_cast<double>(state.iterations()) * kFramesPerIteration / 60.0;
    state.counters["searches/game s"] = static_cast<double>(budget.totalSearches() - searchesBefore) / seconds;
    const double classLookups = static_cast<double>(budget.totalClassLookups() - classLookupsBefore) / seconds;
    const double visits = static_cast<double>(benchtown::Townsman::visits - visitsBefore) / seconds;
    state.counters["class look-ups/game s"] = classLookups;
    state.counters["visits/game s"] = visits;
    state.counters["warm-up game s"] = warmUpSteps * kWarmUpFrames / 60.0;
    state.counters["walking"] = benchmark::Counter(static_cast<double>(walking), benchmark::Counter::kAvgIterations);
    Shares shares;
    shares.aStar = wall > 0.0 ? searching / wall : 0.0;
    shares.lookups = wall > 0.0 ? lookingUp / wall : 0.0;
    shares.classLookups = classLookups;
    shares.visits = visits;
    shares.walking = static_cast<double>(walking) / static_cast<double>(state.iterations());
    state.counters["A* share"] = shares.aStar;
    state.counters["look-up share"] = shares.lookups;
    pathShares()[shareKey(layout.side, layout.buildings, layout.units)] = shares;
    g.reset();
    cocos2d::CCPoolManager::getInstance()->pop();
}

// Deleting a game of buildings and townsmen with tasks: the map's teardown alone.
void BM_Teardown(benchmark::State& state)
{
    const Layout layout{256, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true};
    benchtown::Town town;
    for (auto _ : state) {
        std::unique_ptr<game::GameInstance> g = town.build(layout);
        g->getTileMap()->getSearchBudget().setLimited(false);
        for (int i = 0; i < 120; ++i) {
            g->update(1.0f / 60.0f);
        }
        const auto start = std::chrono::steady_clock::now();
        g.reset();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        cocos2d::CCPoolManager::getInstance()->pop();
    }
    state.counters["objects"] = layout.buildings + layout.units;
}

struct Size {
    int side;
    int buildings;
    int units;
};
// By town size (two townsmen a building), by townsmen on 256 x 256, then one town on every
// map size.
const Size kByTown[] = {{256, 100, 200}, {256, 250, 500}, {256, 500, 1000}, {256, 1000, 2000}};
const Size kByUnits[] = {{256, 500, 250}, {256, 500, 500}, {256, 500, 1000}};
const Size kByArea[] = {{128, 500, 1000}, {256, 500, 1000}, {384, 500, 1000}, {512, 500, 1000}};

const bool registered = [] {
    for (Size const& s : kByTown) {
        benchmark::RegisterBenchmark("BM_Town", BM_Town)
            ->Args({s.side, s.buildings, s.units})
            ->Iterations(kIterations)
            ->Unit(benchmark::kMillisecond);
    }
    for (Size const& s : kByUnits) {
        if (s.units == 1000) {
            continue;
        }
        benchmark::RegisterBenchmark("BM_Town", BM_Town)
            ->Args({s.side, s.buildings, s.units})
            ->Iterations(kIterations)
            ->Unit(benchmark::kMillisecond);
    }
    for (Size const& s : kByArea) {
        if (s.side != 256) {
            benchmark::RegisterBenchmark("BM_Town", BM_Town)
                ->Args({s.side, s.buildings, s.units})
                ->Iterations(kIterations)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("BM_Teardown", BM_Teardown)
        ->Args({2000, 4000})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

std::string townName(Size const& s)
{
    return "BM_Town/" + std::to_string(s.side) + "/" + std::to_string(s.buildings) + "/" + std::to_string(s.units) +
           "/iterations:" + std::to_string(kIterations);
}

// Wall seconds per game second, 0 when the town did not run.
double secondsPerGameSecond(std::map<std::string, double> const& times, Size const& s)
{
    return benchtimes::timeOf(times, townName(s)) / (kFramesPerIteration / 60.0);
}

void printSeries(char const* title, Size const* begin, Size const* end, std::map<std::string, double> const& times,
                 std::map<std::string, double> const& cpuTimes)
{
    std::printf("\n%s\n%-10s %10s %8s %11s %12s %12s %9s %9s %12s\n", title, "map", "buildings", "units", "ms/game s",
                "x real time", "x (CPU time)", "look-ups", "A*", "ms/100 bldg");
    for (Size const* s = begin; s != end; ++s) {
        const double seconds = secondsPerGameSecond(times, *s);
        const double cpu = secondsPerGameSecond(cpuTimes, *s);
        if (seconds > 0.0 && cpu > 0.0) {
            const auto share = pathShares().find(shareKey(s->side, s->buildings, s->units));
            const Shares shares = share == pathShares().end() ? Shares() : share->second;
            std::printf("%4dx%-5d %10d %8d %11.3f %12.0f %12.0f %8.1f%% %8.1f%% %12.3f\n", s->side, s->side,
                        s->buildings, s->units, seconds * 1e3, 1.0 / seconds, 1.0 / cpu, shares.lookups * 100.0,
                        shares.aStar * 100.0, seconds * 1e3 * 100.0 / s->buildings);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
    if (!benchtimes::runBenchmarks(&argc, argv, times, &cpuTimes)) {
        return 1;
    }
    printSeries("Visits-only town by size (ms per 100 buildings should stay flat):", std::begin(kByTown),
                std::end(kByTown), times, cpuTimes);
    const double small = secondsPerGameSecond(times, kByTown[0]) / kByTown[0].buildings;
    const double large = secondsPerGameSecond(times, kByTown[3]) / kByTown[3].buildings;
    const double smallCpu = secondsPerGameSecond(cpuTimes, kByTown[0]) / kByTown[0].buildings;
    const double largeCpu = secondsPerGameSecond(cpuTimes, kByTown[3]) / kByTown[3].buildings;
    if (small > 0.0 && large > 0.0 && smallCpu > 0.0 && largeCpu > 0.0) {
        std::printf("cost per building, 1,000 against 100 buildings: %.2f x, in CPU time %.2f x (linear: 1.00)\n",
                    large / small, largeCpu / smallCpu);
    }
    // Whether the two towns do the same work per building: a larger town may walk farther
    // between its buildings, or visit less often.
    const auto smallShares = pathShares().find(shareKey(kByTown[0].side, kByTown[0].buildings, kByTown[0].units));
    const auto largeShares = pathShares().find(shareKey(kByTown[3].side, kByTown[3].buildings, kByTown[3].units));
    if (smallShares != pathShares().end() && largeShares != pathShares().end() && smallShares->second.visits > 0.0 &&
        smallShares->second.walking > 0.0) {
        const double ratio = static_cast<double>(kByTown[0].buildings) / kByTown[3].buildings;
        std::printf(
            "work per building, 1,000 against 100 buildings: visits %.2f x, townsmen walking %.2f x "
            "(the same work: 1.00)\n",
            largeShares->second.visits / smallShares->second.visits * ratio,
            largeShares->second.walking / smallShares->second.walking * ratio);
    }
    const double town = secondsPerGameSecond(times, kByTown[2]);
    const double townCpu = secondsPerGameSecond(cpuTimes, kByTown[2]);
    if (town > 0.0 && townCpu > 0.0) {
        std::printf(
            "visits-only town, 500 buildings, 1,000 townsmen: %.0f x real time, %.2f of the goal of %.0f x (CPU time: "
            "%.2f)\n",
            1.0 / town, 1.0 / town / kGoal, kGoal, 1.0 / townCpu / kGoal);
        const auto share = pathShares().find(shareKey(kByTown[2].side, kByTown[2].buildings, kByTown[2].units));
        if (share != pathShares().end() && share->second.visits > 0.0) {
            // Each visit searches once: more look-ups than visits are searches repeated.
            std::printf("class look-ups %.0f a game second for %.0f visits (%.2f a visit)\n",
                        share->second.classLookups, share->second.visits,
                        share->second.classLookups / share->second.visits);
        }
    }
    printSeries("By townsmen (cost should follow the units):", std::begin(kByUnits), std::end(kByUnits), times,
                cpuTimes);
    printSeries("By map size (cost should not follow the area):", std::begin(kByArea), std::end(kByArea), times,
                cpuTimes);
    const double teardown = benchtimes::timeOf(times, "BM_Teardown/2000/4000/iterations:1/manual_time");
    if (teardown > 0.0) {
        std::printf("\nteardown of 6000 objects: %.2f ms\n", teardown * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}

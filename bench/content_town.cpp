// Model speed of a town of the game's own content (dt 1/60, the search budget on): a
// generated map (forests around a headquarters) opened as a new game, then built through the
// player's placement: houses whose townsfolk move in as they are placed, and the working
// buildings of the production chains (wood, planks, water, corn, flour, bread, meat), a
// market, a tavern and a warehouse, each taking a worker as it is placed; two townsfolk a
// building. Game seconds per real second (wall and CPU) at 100 to 2,000 buildings, the cost
// per building, the shares of the frames spent in searches (whole look-ups) and in A* alone
// (bench_town runs the visits-only town beside it), and the searches that gave up and those
// answered from memory. Targets: the 500-building town >= 1,000 x real time (CPU), the cost
// per building at 2,000 <= 1.2 x that at 100. scripts/town-profile.sh splits the timed frames
// by part (callgrind).
// Every town is built and run from the same seeds (tests/support/content_town.h); each
// repetition's digest is printed, and the program fails when repetitions differ.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "bench_times.h"
#include "content_town.h"
#include "game/gameinstance.h"
#include "game/map/pathfinder.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "kelmora/kelmora.h"
#include "scratch_folder.h"

namespace {

const int kWarmUpFrames = 60 * 120;
const int kFramesPerIteration = 600;
const int kIterations = 3;
const double kGoal = 1000.0;
const double kFlatGoal = 1.2;

const int kSizes[] = {100, 250, 500, 1000, 2000};

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The town opened as a new game and built as the player builds, warmed up.
contenttown::Town buildTown(std::string const& folder, int buildings)
{
    std::string error;
    contenttown::Town town =
        contenttown::buildTown(folder, buildings, &error, std::getenv("KELMORA_BENCH_TOWN_REFUSALS") != nullptr);
    if (!town.game) {
        std::fprintf(stderr, "the town of %d buildings: %s\n", buildings, error.c_str());
        std::exit(2);
    }
    for (int i = 0; i < kWarmUpFrames; ++i) {
        town.game->update(1.0f / 60.0f);
    }
    return town;
}

// The frames timed, apart for a profiler (valgrind --tool=callgrind --toggle-collect='*timedFrames*').
__attribute__((noinline)) void timedFrames(game::GameInstance* g, int frames)
{
    for (int i = 0; i < frames; ++i) {
        g->update(1.0f / 60.0f);
    }
}

std::string gFolder;

struct Shares {
    // The town's digest and units after each repetition, in the order run.
    std::vector<uint64_t> digests;
    std::vector<int> unitCounts;
    double lookups = 0.0;
    double aStar = 0.0;
    double searches = 0.0;
    int townsfolk = 0;
    int units = 0;
    // Searches that gave up a game second, and those of them answered from memory.
    double gaveUp = 0.0;
    double remembered = 0.0;
};
std::map<int, Shares>& shares()
{
    static std::map<int, Shares> all;
    return all;
}

void BM_ContentTown(benchmark::State& state)
{
    const int buildings = static_cast<int>(state.range(0));
    contenttown::Town town = buildTown(gFolder, buildings);
    game::map::SearchBudget const& budget = town.game->getTileMap()->getSearchBudget();
    const long searchesBefore = budget.totalSearches();
    game::map::pathfinding::GivenUpSettings const& givenUp = game::map::pathfinding::givenUpSettings();
    const long gaveUpBefore = givenUp.gaveUp;
    const long answeredBefore = givenUp.answered;
    double wall = 0.0;
    double searching = 0.0;
    double lookingUp = 0.0;
    for (auto _ : state) {
        const double searchBefore = budget.searchSeconds();
        const double lookupBefore = budget.lookupSeconds();
        const auto start = std::chrono::steady_clock::now();
        timedFrames(town.game.get(), kFramesPerIteration);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        searching += budget.searchSeconds() - searchBefore;
        lookingUp += budget.lookupSeconds() - lookupBefore;
    }
    const double seconds = static_cast<double>(state.iterations()) * kFramesPerIteration / 60.0;
    Shares& s = shares()[buildings];
    s.aStar = wall > 0.0 ? searching / wall : 0.0;
    s.lookups = wall > 0.0 ? lookingUp / wall : 0.0;
    s.searches = static_cast<double>(budget.totalSearches() - searchesBefore) / seconds;
    s.remembered = static_cast<double>(givenUp.answered - answeredBefore) / seconds;
    s.gaveUp = static_cast<double>(givenUp.gaveUp - gaveUpBefore) / seconds;
    s.townsfolk = town.townsfolk;
    s.units = 0;
    for (game::map::MapObject* object : town.game->getTileMap()->getObjects()) {
        s.units += dynamic_cast<game::map::Unit*>(object) ? 1 : 0;
    }
    s.digests.push_back(contenttown::townDigest(*town.game));
    s.unitCounts.push_back(s.units);
    state.counters["searches/game s"] = s.searches;
    state.counters["townsfolk"] = s.townsfolk;
    town.game.reset();
    cocos2d::CCPoolManager::getInstance()->pop();
}

const bool registered = [] {
    for (int buildings : kSizes) {
        benchmark::RegisterBenchmark("BM_ContentTown", BM_ContentTown)
            ->Arg(buildings)
            ->Iterations(kIterations)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

bool repetitionsAlike(Shares const& s)
{
    return std::adjacent_find(s.digests.begin(), s.digests.end(), std::not_equal_to<uint64_t>()) == s.digests.end() &&
           std::adjacent_find(s.unitCounts.begin(), s.unitCounts.end(), std::not_equal_to<int>()) == s.unitCounts.end();
}

double perGameSecond(std::map<std::string, double> const& times, std::string const& name)
{
    return benchtimes::timeOf(times, name + "/iterations:" + std::to_string(kIterations)) /
           (kFramesPerIteration / 60.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string bundle = KELMORA_BUNDLE_DIR;
    testsupport::ScratchFolder data("bench-content-town");
    gFolder = data.path();
    cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
    cocos2d::CCFileUtils::setResourcePath(bundle + "/");
    cocos2d::CCLogSetSink([](std::string const&) {});
    kelmora::Kelmora::instance();
    const std::string loadBefore = loadAverage();
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
    if (!benchtimes::runBenchmarks(&argc, argv, times, &cpuTimes)) {
        return 1;
    }
    std::printf("\nmachine load (1, 5, 15 min): %s before, %s after; %d game s of warm-up, dt 1/60\n",
                loadBefore.c_str(), loadAverage().c_str(), kWarmUpFrames / 60);
    std::printf("%-18s %9s %9s %7s %10s %11s %12s %13s %9s %7s  %-16s\n", "town", "buildings", "townsfolk", "units",
                "ms/game s", "x real time", "x (CPU time)", "CPU ms/100 b.", "look-ups", "A*", "digest");
    for (int buildings : kSizes) {
        const std::string name = "BM_ContentTown/" + std::to_string(buildings);
        const double wall = perGameSecond(times, name);
        const double cpu = perGameSecond(cpuTimes, name);
        if (wall <= 0.0 || cpu <= 0.0) {
            continue;
        }
        Shares const& s = shares()[buildings];
        const bool alike = repetitionsAlike(s);
        char digest[24];
        std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(s.digests.front()));
        std::printf("%-18s %9d %9d %7d %10.3f %11.0f %12.0f %13.3f %8.1f%% %6.1f%%  %s\n", "content", buildings,
                    s.townsfolk, s.units, cpu * 1e3, 1.0 / wall, 1.0 / cpu, cpu * 1e3 * 100.0 / buildings,
                    s.lookups * 100.0, s.aStar * 100.0, alike ? digest : "differ (below)");
    }
    // Every repetition builds and plays the same town: their digests must agree.
    bool allAlike = true;
    for (int buildings : kSizes) {
        Shares const& s = shares()[buildings];
        if (s.digests.empty()) {
            continue;
        }
        const bool alike = repetitionsAlike(s);
        allAlike = allAlike && alike;
        std::printf("%d buildings, each repetition's digest (units):", buildings);
        for (size_t i = 0; i < s.digests.size(); ++i) {
            std::printf(" %016llx (%d)", static_cast<unsigned long long>(s.digests[i]), s.unitCounts[i]);
        }
        std::printf(": %s\n", alike ? "alike" : "REPETITIONS DIFFER");
    }
    for (int buildings : kSizes) {
        Shares const& s = shares()[buildings];
        if (s.searches > 0.0) {
            std::printf("%d buildings: %.1f searches a game second, %.1f gave up, %.1f of those answered from memory\n",
                        buildings, s.searches, s.gaveUp, s.remembered);
        }
    }
    const double town = perGameSecond(cpuTimes, "BM_ContentTown/500");
    const double small = perGameSecond(cpuTimes, "BM_ContentTown/100") / 100.0;
    const double large = perGameSecond(cpuTimes, "BM_ContentTown/2000") / 2000.0;
    if (town > 0.0) {
        std::printf("500 buildings: %.0f x real time (CPU), goal %.0f x: %s\n", 1.0 / town, kGoal,
                    1.0 / town >= kGoal ? "met" : "missed");
    }
    if (small > 0.0 && large > 0.0) {
        std::printf("CPU cost per building, 2,000 against 100 buildings: %.2f x, goal <= %.1f x: %s\n", large / small,
                    kFlatGoal, large / small <= kFlatGoal ? "met" : "missed");
    }
    benchmark::Shutdown();
    return allAlike ? 0 : 3;
}

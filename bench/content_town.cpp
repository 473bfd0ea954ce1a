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
// Every town is built and run from the same seeds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "bench_times.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/pathfinder.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/open_game.h"
#include "game/player_actions.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/scenario.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "map_description.h"
#include "scratch_folder.h"
#include "zkutil/rand.h"

namespace {

// A building stands in a cell of 7 x 7 tiles, one tile in from its corner (the largest
// class is 5 x 5; an entrance needs two walkable tiles before it); every eighth cell is forest.
const int kCell = 7;
const int kForestEvery = 8;
// Ten houses of four townsfolk and ten working buildings: two townsfolk a building.
const char* const kCycle[] = {
    "building_residence_00", "building_lumberjack",    "building_residence_00", "building_sawmill",
    "building_residence_00", "building_well",          "building_residence_00", "building_farm",
    "building_residence_00", "building_windmill",      "building_residence_00", "building_bakery",
    "building_residence_00", "building_hunters_cabin", "building_residence_00", "building_market",
    "building_residence_00", "building_tavern",        "building_residence_00", "building_warehouse",
};
const int kCycleLength = static_cast<int>(sizeof(kCycle) / sizeof(kCycle[0]));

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

// Cells per side for the town, its forests and the headquarters with room to spare.
int cellsPerSide(int buildings)
{
    // The play area is the diamond within the square.
    const double cells = 2.0 * (buildings * 1.15 * kForestEvery / (kForestEvery - 1) + 16);
    // The largest map the format holds.
    return std::min(512 / kCell, static_cast<int>(std::ceil(std::sqrt(cells))));
}

bool isForestCell(int cx, int cy)
{
    return (cx * 3 + cy) % kForestEvery == 0;
}

std::string describe(int buildings)
{
    const int cells = cellsPerSide(buildings);
    const int side = cells * kCell;
    const int hq = cells / 2;
    std::string text =
        "size " + std::to_string(side) + " " + std::to_string(side) + "\nground g 0\nsetting season summer\n";
    text += "town Benchford\nstock coins 30000\nstock wood 2000\nstock planks 2000\nstock stone 2000\n";
    text += "building building_hq " + std::to_string(hq * kCell + 1) + " " + std::to_string(hq * kCell + 1) + "\n";
    text += "building building_hq_place " + std::to_string(hq * kCell + 1) + " " +
            std::to_string((hq + 1) * kCell + 1) + "\n";
    for (int cy = 0; cy < cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            if (isForestCell(cx, cy) && !(cx == hq && (cy == hq || cy == hq + 1))) {
                text += "forest " + std::to_string(cx * kCell + 1) + " " + std::to_string(cy * kCell + 1) + " " +
                        std::to_string(kCell - 2) + " " + std::to_string(kCell - 2) + " 80\n";
            }
        }
    }
    return text;
}

// The generated maps, written once per size into the scratch folder.
std::string const& mapFile(std::string const& folder, int buildings)
{
    static std::map<int, std::string> files;
    std::string& file = files[buildings];
    if (file.empty()) {
        file = folder + "/town" + std::to_string(buildings) + ".tmm";
        std::string error;
        if (!tools::makeScenarioMap(describe(buildings), file, &error, nullptr)) {
            std::fprintf(stderr, "the map of %d buildings: %s\n", buildings, error.c_str());
            std::exit(2);
        }
    }
    return file;
}

struct Town {
    std::unique_ptr<game::GameInstance> game;
    int buildings = 0;
    int townsfolk = 0;
};

// The town opened as a new game and built as the player builds, warmed up.
Town buildTown(std::string const& folder, int buildings)
{
    zkutil::globalRand.setSeed(1);
    kelmora::Kelmora::instance().rand.setSeed(1);
    std::vector<std::string> row(game::Scenario::kFieldCount, std::string());
    row[0] = "town" + std::to_string(buildings) + ".tmm";
    game::Scenario scenario(row);
    std::string error;
    game::DataChunk* data = game::DataChunk::fromFile(mapFile(folder, buildings), &error);
    if (!data) {
        std::fprintf(stderr, "the map of %d buildings does not read: %s\n", buildings, error.c_str());
        std::exit(2);
    }
    scenario.setTileMapData(data);
    Town town;
    static const std::shared_ptr<game::ContentHooks const> content = kelmora::makeContent();
    town.game = game::openGame(scenario, content);
    if (!town.game) {
        std::fprintf(stderr, "the town of %d buildings does not open\n", buildings);
        std::exit(2);
    }
    game::runOpeningSteps(*town.game);
    const int cells = cellsPerSide(buildings);
    const int centre = cells / 2;
    std::vector<std::pair<int, int>> order;
    for (int cy = 0; cy < cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            if (!isForestCell(cx, cy)) {
                order.emplace_back(cx, cy);
            }
        }
    }
    std::stable_sort(order.begin(), order.end(), [centre](std::pair<int, int> const& a, std::pair<int, int> const& b) {
        return std::abs(a.first - centre) + std::abs(a.second - centre) <
               std::abs(b.first - centre) + std::abs(b.second - centre);
    });
    for (std::pair<int, int> const& cell : order) {
        if (town.buildings == buildings) {
            break;
        }
        game::map::BuildingClass const* kind =
            game::map::BuildingClass::findInstance(kCycle[town.buildings % kCycleLength]);
        game::PlacementOrder placement;
        placement.buildingClass = kind;
        placement.x = cell.first * kCell + 1;
        placement.y = cell.second * kCell + 1;
        placement.instant = true;
        const game::ActionResult placed = game::placeBuilding(*town.game, placement);
        if (placed.ok()) {
            ++town.buildings;
        } else if (std::getenv("KELMORA_BENCH_TOWN_REFUSALS")) {
            std::fprintf(stderr, "%s at %d %d: %s\n", kCycle[town.buildings % kCycleLength], placement.x, placement.y,
                         placed.reason.c_str());
        }
    }
    if (town.buildings != buildings) {
        std::fprintf(stderr, "%d of %d buildings placed\n", town.buildings, buildings);
        std::exit(2);
    }
    for (game::map::MapObject* object : town.game->getTileMap()->getObjects()) {
        game::map::Unit* unit = dynamic_cast<game::map::Unit*>(object);
        town.townsfolk += unit && unit->getHome() ? 1 : 0;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) {
        town.game->update(1.0f / 60.0f);
    }
    return town;
}

std::string gFolder;

// The frames timed, apart for a profiler (valgrind --tool=callgrind --toggle-collect='*timedFrames*').
__attribute__((noinline)) void timedFrames(game::GameInstance* g, int frames)
{
    for (int i = 0; i < frames; ++i) {
        g->update(1.0f / 60.0f);
    }
}

// FNV-1a over what the town's frames decide: every object's place, the units' states, timers
// and cargo, the buildings' stocks, in the map's order, and the count of searches run. Equal
// before and after a change that only makes the frames cheaper.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void add(void const* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            value = (value ^ static_cast<unsigned char const*>(bytes)[i]) * 1099511628211ull;
        }
    }
    template <class T>
    void add(T v)
    {
        add(&v, sizeof v);
    }
};

uint64_t townDigest(game::GameInstance const& g)
{
    Digest digest;
    for (game::map::MapObject* object : g.getTileMap()->getObjects()) {
        digest.add(object->getX());
        digest.add(object->getY());
        if (game::map::Unit* unit = object->asUnit()) {
            digest.add(static_cast<int>(unit->getState()));
            digest.add(unit->getTimer());
            game::eco::ResourceAmount const& cargo = unit->getCargo();
            digest.add(cargo.resource ? static_cast<int>(cargo.resource->getId()) : -1);
            digest.add(cargo.amount);
        } else if (game::map::Building* building = object->asBuilding()) {
            for (game::map::ResourceSlot const* slot : building->getResourceSlots()) {
                digest.add(slot->getStock()->getAmount());
            }
        }
    }
    digest.add(static_cast<long>(g.getTileMap()->getSearchBudget().totalSearches()));
    return digest.value;
}

struct Shares {
    uint64_t digest = 0;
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
    Town town = buildTown(gFolder, buildings);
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
    s.digest = townDigest(*town.game);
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
        std::printf("%-18s %9d %9d %7d %10.3f %11.0f %12.0f %13.3f %8.1f%% %6.1f%%  %016llx\n", "content", buildings,
                    s.townsfolk, s.units, cpu * 1e3, 1.0 / wall, 1.0 / cpu, cpu * 1e3 * 100.0 / buildings,
                    s.lookups * 100.0, s.aStar * 100.0, static_cast<unsigned long long>(s.digest));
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
    return 0;
}

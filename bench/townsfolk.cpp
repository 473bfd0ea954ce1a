// Task requests of townsfolk whose needs are due, in a town of 1,000 inhabitants with a
// tavern, a church, a jousting site, a marketplace and decorations: requests per second
// with the kept census and with a full walk of the map per request. Both sides must choose
// the same tasks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "bench_times.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "kelmora/buildings/abstractbuildingclass.h"
#include "kelmora/catalogue.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/census.h"
#include "kelmora/units/townie_controller.h"
#include "zkutil/rand.h"

namespace {

const int kInhabitants = 1000;
const int kSide = 96;
// Equal to kInhabitants, so one iteration asks each inhabitant exactly once.
const int kRequestsPerIteration = 1000;

// The class registered under the key, or one made for the benchmark.
game::map::BuildingClass const* classUnder(std::string const& key,
                                           std::vector<std::unique_ptr<game::map::BuildingClass>>* own)
{
    if (game::map::BuildingClass const* c = game::map::BuildingClass::findInstance(key)) {
        return c;
    }
    // The caller's vector keeps the new class alive. The returned pointer stays valid as the
    // vector grows, since only the unique_ptrs move.
    own->emplace_back(new game::map::BuildingClass(key, 2, 2, 0));
    return own->back().get();
}

class Town {
public:
    Town() : fountain("bench_fountain", 1, 1, 0)
    {
        // Called for its effect alone, ahead of the class look-ups below.
        kelmora::Kelmora::instance();
        game.reset(new game::GameInstance());
        map = new game::map::TileMap(kSide, kSide);
        map->setTileGrounds(0, 0, kSide, kSide, &kelmora::grounds::grass, 0);
        game->setTileMap(map);
        const char* keys[] = {"building_tavern", "building_church", "building_jousting", "building_market"};
        int x = 30;
        for (const char* key : keys) {
            place(*classUnder(key, &own), x, 40);
            x += 6;
        }
        for (int i = 0; i < 8; ++i) {
            place(fountain, 30 + 3 * i, 50);
        }
        for (int i = 0; i < kInhabitants; ++i) {
            game::map::Unit* u = new game::map::Unit();
            u->setController(new kelmora::TownieController());
            // Fills a block of 30 x 10 places and then starts over: i = 42 stands at (42, 56), and
            // i = 300 shares (30, 55) with i = 0. Every place holds three or four townies.
            u->setPosition(30 + i % 30, 55 + (i / 30) % 10);
            map->add(u);
            townies.push_back(u);
        }
    }
    ~Town()
    {
        // The game goes first, while the building classes still exist; the pool is popped after
        // it, so autoreleased objects don't pile up from one Town to the next.
        game.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
    }

    // Requests with every census need due, from the seed on; a fingerprint of the choices.
    unsigned long requests(int count, unsigned int seed, unsigned long fingerprint)
    {
        // Reseeding makes a call repeatable: the same seed, count and starting fingerprint can be
        // compared between the two census modes.
        zkutil::globalRand.setSeed(seed);
        for (int i = 0; i < count; ++i) {
            game::map::Unit* u = townies[static_cast<size_t>(i) % townies.size()];
            kelmora::TownieController* c = static_cast<kelmora::TownieController*>(u->getUnitController());
            // Set before every request, so that no level left by an earlier one carries over. The
            // cast relies on the constructor giving each unit a TownieController.
            c->tavernLevel = c->religionLevel = c->entertainmentLevel = c->decorationLevel = -0.1f;
            // The task is dropped at the end of the pass and never given to the unit, so nobody
            // walks off between requests.
            std::unique_ptr<game::map::UnitTask> task(c->requestNewTask(u));
            // Multiplying by 31 makes the order count: from 0, hashes 5 then 7 give 162, but 7
            // then 5 give 222. Overflow just wraps.
            fingerprint = fingerprint * 31 + std::hash<std::string>()(task->getTypeId());
            if (auto* visit = dynamic_cast<game::map::VisitBuildingTask*>(task.get())) {
                // The value counts in whole thousandths, 0.25 as 250.
                fingerprint = fingerprint * 31 + static_cast<unsigned long>(visit->getValue() * 1000.0f);
            }
        }
        return fingerprint;
    }

    game::GameInstance& getGame() { return *game; }

private:
    void place(game::map::BuildingClass const& c, int x, int y)
    {
        game::map::Building* b = c.createInstance();
        // A building the map turns down still belongs to this method; the town then goes without
        // it.
        if (!map->add(x, y, b)) {
            delete b;
        }
    }

    // Declared before game, as is fountain, so both outlive the buildings made from them.
    std::vector<std::unique_ptr<game::map::BuildingClass>> own;
    kelmora::DecoFameBuildingClass fountain;
    std::unique_ptr<game::GameInstance> game;
    game::map::TileMap* map = nullptr;
    std::vector<game::map::Unit*> townies;
};

void BM_Requests(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    Town town;
    kelmora::TownCensus::setCacheEnabled(town.getGame(), cached);
    unsigned int seed = 1;
    unsigned long fingerprint = 0;
    for (auto _ : state) {
        // The seed rises with each iteration, but both modes start from 1 and so go through the
        // same sequence.
        fingerprint = town.requests(kRequestsPerIteration, seed++, fingerprint);
    }
    benchmark::DoNotOptimize(fingerprint);
    kelmora::TownCensus::setCacheEnabled(town.getGame(), true);
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRequestsPerIteration,
                                                      benchmark::Counter::kIsRate);
}

const bool registered = [] {
    // The argument becomes part of the reported name, "BM_Requests/walk/0", which main looks up;
    // change both together.
    benchmark::RegisterBenchmark("BM_Requests/walk", BM_Requests)->Arg(0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Requests/cached", BM_Requests)->Arg(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

int main(int argc, char** argv)
{
    // Both sides choose the same tasks from the same seeds.
    unsigned long walked = 0;
    unsigned long kept = 0;
    {
        // One town serves both passes, so the census mode is the only difference; it is gone
        // before the timed towns are built.
        Town town;
        kelmora::TownCensus::setCacheEnabled(town.getGame(), false);
        walked = town.requests(3000, 7, 0);
        kelmora::TownCensus::setCacheEnabled(town.getGame(), true);
        kept = town.requests(3000, 7, 0);
    }
    if (!benchtimes::requireSame(walked == kept, "tasks chosen with the kept census and with a full walk")) {
        return 1;
    }
    std::map<std::string, double> times;
    if (!benchtimes::runBenchmarks(&argc, argv, times)) {
        return 1;
    }
    const double walk = benchtimes::timeOf(times, "BM_Requests/walk/0");
    const double cached = benchtimes::timeOf(times, "BM_Requests/cached/1");
    // With either side filtered out there is no ratio to print.
    if (walk > 0.0 && cached > 0.0) {
        std::printf("\ntask requests per second at %d inhabitants, all census needs due:\n", kInhabitants);
        // Times are seconds per iteration of 1,000 requests: 0.5 s gives 2,000 a second.
        std::printf("  full walk per request: %12.0f\n", kRequestsPerIteration / walk);
        std::printf("  kept census:           %12.0f\n", kRequestsPerIteration / cached);
        std::printf("  ratio (kept / walk):   %12.1f\n", walk / cached);
    }
    benchmark::Shutdown();
    return 0;
}

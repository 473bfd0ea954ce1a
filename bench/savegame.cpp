// Saving and loading a town of 256 x 256 tiles with 500 buildings and 1,000 units through the
// savegame files (the full map writer and reader), against plain zlib compressing and
// uncompressing the same map and data bytes.
#include <benchmark/benchmark.h>

#include "bench_times.h"
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "game/eco/resource.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/savegame.h"
#include "game/theme.h"

namespace {

const int kMapSide = 256;
const int kBuildings = 500;
const int kUnits = 1000;

class Townsman : public game::map::UnitController {
public:
    Townsman() : UnitController("bench_townsman") {}
    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return true; }
};

// Resources, a theme and the content set-up the town needs; a fresh writable folder.
struct Town {
    Town()
    {
        char tmpl[] = "/tmp/bench-savegame-XXXXXX";
        folder = ::mkdtemp(tmpl);
        cocos2d::CCFileUtils::setWriteablePath(folder + "/");
        game::eco::Resource::resetNextId();
        cocos2d::CCLogSetSink([](std::string const&) {});
        static char const* const kNames[] = {"coins", "wood", "stone", "bread", "fish", "tools", "cloth", "beer"};
        for (int i = 0; i < 8; ++i) {
            resources.emplace_back(new game::eco::Resource(static_cast<char>(20 + i), kNames[i], 0x0100 + i, 1, 2, 0.1f));
        }
        game::map::UnitController::registerType<Townsman>("bench_townsman");
        house.addResourceSlot(game::map::ResourceSlotClass(20.0f, resources[3].get(), game::map::ResourceSlot_Output));
        house.addResourceSlot(game::map::ResourceSlotClass(10.0f, resources[1].get(), game::map::ResourceSlot_Input));
        game::contentHooks().initializeContent = [this](game::GameInstance* g) {
            g->setTheme(&theme);
            for (auto const& r : resources) {
                g->getGlobalStock().createStock(r.get(), 10000.0f);
            }
            for (char const* need : {"food", "water", "home", "clothes"}) {
                g->getEconomy().addNeed(need, 30, 0.5f);
            }
            for (char const* wish : {"church", "tavern", "market", "jousting", "decoration"}) {
                g->getEconomy().addWish(wish, 30, 0.25f);
            }
        };
    }
    ~Town()
    {
        game::resetContentHooks();
        game::map::UnitController::unregisterType("bench_townsman");
        resources.clear();
        game::eco::Resource::resetNextId();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::unique_ptr<game::GameInstance> build()
    {
        std::unique_ptr<game::GameInstance> g(new game::GameInstance());
        g->setTownName("Benchford");
        game::map::TileMap* map = new game::map::TileMap(kMapSide, kMapSide);
        map->setTileGrounds(0, 0, kMapSide, kMapSide, &grass, 0);
        g->setTileMap(map);
        // Buildings on a grid in the play area, units on the free tiles between them.
        int buildings = 0;
        for (int y = 0; y < kMapSide && buildings < kBuildings; y += 3) {
            for (int x = 0; x < kMapSide && buildings < kBuildings; x += 3) {
                game::map::Building* b = house.createInstance();
                if (map->add(x, y, b)) {
                    b->getResourceSlots()[0]->getStock()->setAmount(static_cast<float>(buildings % 20));
                    ++buildings;
                } else {
                    delete b;
                }
            }
        }
        int units = 0;
        for (int y = 2; y < kMapSide && units < kUnits; y += 3) {
            for (int x = 2; x < kMapSide && units < kUnits; x += 3) {
                if (!map->isAccessible(x, y) || map->getTile(x, y)->building) {
                    continue;
                }
                game::map::Unit* u = new game::map::Unit();
                u->setController(new Townsman());
                u->setSkin("plain");
                u->setPosition(game::map::Coordinate(x, y));
                map->add(u);
                ++units;
            }
        }
        if (buildings != kBuildings || units != kUnits) {
            std::fprintf(stderr, "town: %d buildings, %d units\n", buildings, units);
            std::abort();
        }
        for (int i = 0; i < 200; ++i) {
            g->unlockKey("building_key_" + std::to_string(i));
        }
        for (auto const& r : resources) {
            g->getGlobalStock().getGlobalStockFor(r.get())->setAmount(1234.0f);
        }
        return g;
    }

    std::string folder;
    game::Theme theme{"summer"};
    game::map::GroundType grass{'g', "grass", game::map::Ground_Walkable | game::map::Ground_Buildable, 1.2f, 2.0f};
    game::map::BuildingClass house{"bench_house", 2, 2, 0};
    std::vector<std::unique_ptr<game::eco::Resource>> resources;
};

// Clears the compressed flag of every chunk of the tree.
void uncompressAll(game::DataChunk& chunk)
{
    chunk.setCompressed(false);
    for (game::DataChunk* child : chunk) {
        uncompressAll(*child);
    }
}

// The tree's bytes without any compression.
std::string plainBytes(game::DataChunk& root)
{
    uncompressAll(root);
    std::string bytes;
    root.toBytes(bytes);
    return bytes;
}

void BM_SaveTown(benchmark::State& state)
{
    Town town;
    std::unique_ptr<game::GameInstance> g = town.build();
    for (auto _ : state) {
        std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
        save->setSlot(game::SaveGameType_Slot, 0);
        if (!save->save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveTown)->Unit(benchmark::kMillisecond);

void BM_LoadTown(benchmark::State& state)
{
    Town town;
    {
        std::unique_ptr<game::GameInstance> g = town.build();
        std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
        save->setSlot(game::SaveGameType_Slot, 0);
        save->save();
    }
    for (auto _ : state) {
        std::vector<game::SaveGame*> all = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
        if (all.empty()) {
            state.SkipWithError("nothing listed");
            break;
        }
        std::unique_ptr<game::GameInstance> g(game::GameInstance::loadGame(all[0]));
        if (!g || !g->loadContent(all[0])) {
            state.SkipWithError("load failed");
        }
        g.reset();
        for (game::SaveGame* s : all) {
            delete s;
        }
    }
}
BENCHMARK(BM_LoadTown)->Unit(benchmark::kMillisecond);

void BM_ZlibSameBytes(benchmark::State& state)
{
    Town town;
    std::string plain;
    {
        std::unique_ptr<game::GameInstance> g = town.build();
        std::unique_ptr<game::DataChunk> map(game::mapSerializer().write(*g->getTileMap()));
        std::unique_ptr<game::DataChunk> data(g->serializeContent());
        plain = plainBytes(*map) + plainBytes(*data);
    }
    std::string packed(compressBound(static_cast<uLong>(plain.size())), '\0');
    std::string unpacked(plain.size(), '\0');
    for (auto _ : state) {
        uLongf packedSize = static_cast<uLongf>(packed.size());
        compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(plain.data()),
                 static_cast<uLong>(plain.size()));
        uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
        uncompress(reinterpret_cast<Bytef*>(&unpacked[0]), &unpackedSize,
                   reinterpret_cast<const Bytef*>(packed.data()), packedSize);
        benchmark::DoNotOptimize(unpacked.data());
    }
    state.counters["bytes"] = static_cast<double>(plain.size());
}
BENCHMARK(BM_ZlibSameBytes)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> times;
    if (!benchtimes::runBenchmarks(&argc, argv, times)) {
        return 1;
    }
    const double zlib = times.count("BM_ZlibSameBytes") ? times["BM_ZlibSameBytes"] : 0.0;
    for (char const* name : {"BM_SaveTown", "BM_LoadTown"}) {
        if (zlib > 0.0 && times.count(name)) {
            std::printf("%s: %.3f ms, %.1f x zlib compress+uncompress of the same bytes\n", name,
                        times[name], times[name] / zlib);
        }
    }
    benchmark::Shutdown();
    return 0;
}

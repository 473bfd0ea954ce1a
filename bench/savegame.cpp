// Saving and loading a town through the savegame files, against plain zlib compressing and
// uncompressing the same map and data bytes. The map is written by the installed map
// serializer.
#include <benchmark/benchmark.h>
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
#include "game/map/tilemap.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/savegame.h"
#include "game/theme.h"

namespace {

const int kMapSide = 256;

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
        resources.clear();
        game::eco::Resource::resetNextId();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::unique_ptr<game::GameInstance> build()
    {
        std::unique_ptr<game::GameInstance> g(new game::GameInstance());
        g->setTownName("Benchford");
        g->setTileMap(new game::map::TileMap(kMapSide, kMapSide));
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
    std::vector<std::unique_ptr<game::eco::Resource>> resources;
};

std::string plainBytes(game::DataChunk& root)
{
    const bool compressed = root.isCompressed();
    root.setCompressed(false);
    std::string bytes;
    root.toBytes(bytes);
    root.setCompressed(compressed);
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

// Keeps the time per iteration of each benchmark for the ratios printed at the end.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double zlib = reporter.times.count("BM_ZlibSameBytes") ? reporter.times["BM_ZlibSameBytes"] : 0.0;
    for (char const* name : {"BM_SaveTown", "BM_LoadTown"}) {
        if (zlib > 0.0 && reporter.times.count(name)) {
            std::printf("%s: %.3f ms, %.1f x zlib compress+uncompress of the same bytes\n", name,
                        reporter.times[name], reporter.times[name] / zlib);
        }
    }
    benchmark::Shutdown();
    return 0;
}

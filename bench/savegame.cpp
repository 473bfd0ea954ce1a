// Saving and loading a town of 256 x 256 tiles with 500 buildings and 1,000 units: in memory
// (serialise + deflate, inflate + deserialise) against plain zlib compressing and
// uncompressing the same bytes, and against plain libdeflate (which the savegame code uses)
// doing the same, then the savegame files (sync, backup) apart. Loading is timed without the
// teardown of the loaded game.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CCAutoreleasePool.h"
#include "bench_libdeflate.h"
#include "bench_times.h"
#include "bench_town.h"
#include "bench_zlib.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/savegame.h"
#include "game/open_game.h"

namespace {

const benchtown::Layout kTown{256, 500, 1000, false};

// The map and data trees of the game as savegame bytes.
struct Saved {
    std::string map;
    std::string data;
};

Saved saveInMemory(game::GameInstance* g)
{
    Saved out;
    std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g));
    if (!save->getTileMapData()->toBytes(out.map) || !save->getContentData()->toBytes(out.data)) {
        std::fprintf(stderr, "the town cannot be stored\n");
        std::abort();
    }
    return out;
}

// CPU seconds of this thread: on a busy machine they vary less than the wall time.
double threadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU seconds of one load (without the teardown), median over the repetitions.
std::vector<double>& loadCpuSeconds()
{
    static std::vector<double> all;
    return all;
}

// A savegame object of slot 0 (its folder made), ready to take the trees.
std::unique_ptr<game::SaveGame> slotZero()
{
    std::unique_ptr<game::SaveGame> save(new game::SaveGame());
    save->setSlot(game::SaveGameType_Slot, 0);
    return save;
}

// Reads the trees into the savegame object, loads the game and lets go of the trees.
std::unique_ptr<game::GameInstance> loadInMemory(Saved const& saved, std::unique_ptr<game::SaveGame> slot)
{
    game::SaveGame& save = *slot;
    save.setTileMapData(game::DataChunk::fromBytes(saved.map.data(), saved.map.size()));
    save.setContentData(game::DataChunk::fromBytes(saved.data.data(), saved.data.size()));
    std::unique_ptr<game::GameInstance> g = game::openGame(save);
    if (!g) {
        std::fprintf(stderr, "the town does not load\n");
        std::abort();
    }
    slot.reset();
    return g;
}

// Clears the compressed flag of every chunk of the tree.
void uncompressAll(game::DataChunk& chunk)
{
    chunk.setCompressed(false);
    for (game::DataChunk* child : chunk) {
        uncompressAll(*child);
    }
}

// The trees' bytes without any compression: what zlib gets on the other side.
std::string plainBytes(game::GameInstance* g)
{
    std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g));
    std::string map;
    std::string data;
    uncompressAll(*save->getTileMapData());
    uncompressAll(*save->getContentData());
    save->getTileMapData()->toBytes(map);
    save->getContentData()->toBytes(data);
    return map + data;
}

void BM_SaveInMemory(benchmark::State& state)
{
    benchtown::Town town;
    std::unique_ptr<game::GameInstance> g = town.build(kTown);
    Saved saved;
    for (auto _ : state) {
        saved = saveInMemory(g.get());
    }
    state.counters["bytes"] = static_cast<double>(saved.map.size() + saved.data.size());
}

void BM_LoadInMemory(benchmark::State& state)
{
    benchtown::Town town;
    Saved saved;
    {
        std::unique_ptr<game::GameInstance> g = town.build(kTown);
        saved = saveInMemory(g.get());
    }
    double cpu = 0.0;
    for (auto _ : state) {
        // The slot's folder is where files would go: not part of reading the trees.
        std::unique_ptr<game::SaveGame> slot = slotZero();
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<game::GameInstance> g = loadInMemory(saved, std::move(slot));
        const auto end = std::chrono::steady_clock::now();
        cpu += threadSeconds() - cpuStart;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        g.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
    }
    if (state.iterations() > 0) {
        loadCpuSeconds().push_back(cpu / static_cast<double>(state.iterations()));
    }
}

// The plain bytes of the town, as zlib gets them.
std::string townBytes()
{
    benchtown::Town town;
    std::unique_ptr<game::GameInstance> g = town.build(kTown);
    return plainBytes(g.get());
}

// Plain compress and uncompress of the town's bytes through one codec (zlib, or libdeflate,
// which the savegame code deflates and inflates with).
using PackFn = void (*)(std::string const&, std::string*);

template <PackFn pack>
void BM_PlainCompress(benchmark::State& state)
{
    const std::string plain = townBytes();
    std::string packed;
    for (auto _ : state) {
        pack(plain, &packed);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["bytes"] = static_cast<double>(plain.size());
}

template <PackFn pack, PackFn unpack>
void BM_PlainUncompress(benchmark::State& state, const char* codec)
{
    const std::string plain = townBytes();
    std::string packed;
    pack(plain, &packed);
    std::string unpacked;
    for (auto _ : state) {
        unpacked.resize(plain.size());
        unpack(packed, &unpacked);
        benchmark::DoNotOptimize(unpacked.data());
    }
    const std::string what = std::string(codec) + " round trip";
    if (!benchtimes::requireSame(unpacked == plain, what.c_str())) {
        state.SkipWithError(what.c_str());
    }
}

// The savegame files: the trees, the backup of the previous save and synced writes.
void BM_SaveFiles(benchmark::State& state)
{
    benchtown::Town town;
    std::unique_ptr<game::GameInstance> g = town.build(kTown);
    for (auto _ : state) {
        std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
        save->setSlot(game::SaveGameType_Slot, 0);
        if (!save->save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

void BM_LoadFiles(benchmark::State& state)
{
    benchtown::Town town;
    {
        std::unique_ptr<game::GameInstance> g = town.build(kTown);
        std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
        save->setSlot(game::SaveGameType_Slot, 0);
        save->save();
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<game::SaveGame*> all = game::SaveGame::getAvailableSaveGames(game::SaveGameType_Slot);
        if (all.empty()) {
            state.SkipWithError("nothing listed");
            break;
        }
        std::unique_ptr<game::GameInstance> g = game::openGame(*all[0]);
        const bool loaded = g != nullptr;
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!loaded) {
            state.SkipWithError("load failed");
        }
        g.reset();
        for (game::SaveGame* s : all) {
            delete s;
        }
        cocos2d::CCPoolManager::getInstance()->pop();
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_SaveInMemory", BM_SaveInMemory)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadInMemory", BM_LoadInMemory)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ZlibCompress", BM_PlainCompress<benchzlib::pack>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ZlibUncompress", BM_PlainUncompress<benchzlib::pack, benchzlib::unpack>, "zlib")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LibdeflateCompress", BM_PlainCompress<benchlibdeflate::pack>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LibdeflateUncompress",
                                 BM_PlainUncompress<benchlibdeflate::pack, benchlibdeflate::unpack>, "libdeflate")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SaveFiles", BM_SaveFiles)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadFiles", BM_LoadFiles)->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}();

// A saved town loads to a game with every object; after that first load (which starts the
// units afresh and notes the fast-forward) saving and loading give back the same bytes.
bool checkRoundTrip()
{
    benchtown::Town town;
    Saved first;
    size_t objects = 0;
    {
        std::unique_ptr<game::GameInstance> g = town.build(kTown);
        objects = g->getTileMap()->getObjects().size();
        first = saveInMemory(g.get());
    }
    std::unique_ptr<game::GameInstance> loaded = loadInMemory(first, slotZero());
    const bool complete = loaded->getTileMap()->getObjects().size() == objects;
    const Saved second = saveInMemory(loaded.get());
    // One game at a time.
    loaded.reset();
    loaded = loadInMemory(second, slotZero());
    const Saved third = saveInMemory(loaded.get());
    loaded.reset();
    cocos2d::CCPoolManager::getInstance()->pop();
    return benchtimes::requireSame(complete, "objects after a load") &&
           benchtimes::requireSame(second.map == third.map && second.data == third.data, "savegame bytes after a load");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!checkRoundTrip()) {
        return 2;
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
    if (!benchtimes::runBenchmarks(&argc, argv, times, &cpuTimes)) {
        return 1;
    }
    const double save = benchtimes::timeOf(times, "BM_SaveInMemory");
    const double load = benchtimes::timeOf(times, "BM_LoadInMemory/manual_time");
    const double compress = benchtimes::timeOf(times, "BM_ZlibCompress");
    const double uncompress = benchtimes::timeOf(times, "BM_ZlibUncompress");
    if (save > 0.0 && load > 0.0 && compress > 0.0 && uncompress > 0.0) {
        std::printf(
            "\nin memory (medians): save %.2f ms (%.2f x zlib compress), load %.2f ms (%.2f x zlib uncompress)\n",
            save * 1e3, save / compress, load * 1e3, load / uncompress);
        std::printf("save + load: %.2f x zlib compress + uncompress of the same bytes\n",
                    (save + load) / (compress + uncompress));
    }
    const double libCompress = benchtimes::timeOf(times, "BM_LibdeflateCompress");
    const double libUncompress = benchtimes::timeOf(times, "BM_LibdeflateUncompress");
    if (save > 0.0 && load > 0.0 && libCompress > 0.0 && libUncompress > 0.0) {
        std::printf("against plain libdeflate: save %.2f x compress, load %.2f x uncompress; save + load: %.2f x\n",
                    save / libCompress, load / libUncompress, (save + load) / (libCompress + libUncompress));
    }
    std::vector<double> loadCpu = loadCpuSeconds();
    const double saveCpu = benchtimes::timeOf(cpuTimes, "BM_SaveInMemory");
    const double compressCpu = benchtimes::timeOf(cpuTimes, "BM_ZlibCompress");
    const double uncompressCpu = benchtimes::timeOf(cpuTimes, "BM_ZlibUncompress");
    const double libCompressCpu = benchtimes::timeOf(cpuTimes, "BM_LibdeflateCompress");
    const double libUncompressCpu = benchtimes::timeOf(cpuTimes, "BM_LibdeflateUncompress");
    if (!loadCpu.empty() && saveCpu > 0.0 && compressCpu > 0.0 && uncompressCpu > 0.0 && libCompressCpu > 0.0 &&
        libUncompressCpu > 0.0) {
        std::sort(loadCpu.begin(), loadCpu.end());
        const double loadCpuMedian = loadCpu[loadCpu.size() / 2];
        std::printf("in CPU time (medians): save %.2f ms, load %.2f ms; save + load: %.2f x zlib, %.2f x libdeflate\n",
                    saveCpu * 1e3, loadCpuMedian * 1e3, (saveCpu + loadCpuMedian) / (compressCpu + uncompressCpu),
                    (saveCpu + loadCpuMedian) / (libCompressCpu + libUncompressCpu));
    }
    const double saveFiles = benchtimes::timeOf(times, "BM_SaveFiles");
    const double loadFiles = benchtimes::timeOf(times, "BM_LoadFiles/manual_time");
    if (saveFiles > 0.0 && loadFiles > 0.0) {
        std::printf("files (synced writes and backup): save %.2f ms, load %.2f ms\n", saveFiles * 1e3, loadFiles * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}

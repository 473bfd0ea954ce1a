// Saving and loading a town of the bundle as a player's game does, in memory: a bundled
// scenario (its headquarters, woods, ore veins, rocks, water and heights) opened as a new game
// and played for a few game minutes with the content's townsfolk. Timed are
//   - the first save of a run: on a thread that has saved nothing before (nothing kept),
//   - a save right after the game was loaded from its savegame,
//   - saves of the same game again and again,
//   - loading (trees from bytes, the game opened), without the teardown;
// against two yardsticks on the same bytes (the trees with every chunk stored plain) in the
// same run: zlib's compress + uncompress at the default level, and libdeflate's zlib format.
//
// Every benchmark runs a fixed number of iterations, so Google Benchmark makes no estimate
// runs; each prints the median of its interleaved repetitions, and the ratios below are made
// of those medians only.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "bench_libdeflate.h"
#include "bench_times.h"
#include "bench_zlib.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/open_game.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "scratch_folder.h"
#include "zkutil/rand.h"

namespace {

// The map of the bundle with the most content, and the game seconds played on it first.
const char* const kScenario = "sandbox_lakeview.tmm";
const float kPlayedSeconds = 300.0f;
const int kRepetitions = 15;

// The map and data trees of a game as savegame bytes.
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
        std::exit(2);
    }
    return out;
}

// A savegame object of slot 0, ready to take the trees.
std::unique_ptr<game::SaveGame> slotZero()
{
    std::unique_ptr<game::SaveGame> save(new game::SaveGame());
    save->setSlot(game::SaveGameType_Slot, 0);
    return save;
}

// Reads the trees into a savegame object and loads the game from it.
std::unique_ptr<game::GameInstance> loadInMemory(Saved const& saved)
{
    std::unique_ptr<game::SaveGame> save = slotZero();
    save->setTileMapData(game::DataChunk::fromBytes(saved.map.data(), saved.map.size()));
    save->setContentData(game::DataChunk::fromBytes(saved.data.data(), saved.data.size()));
    std::unique_ptr<game::GameInstance> g = game::openGame(*save, kelmora::makeContent());
    if (!g) {
        std::fprintf(stderr, "the town does not load\n");
        std::exit(2);
    }
    return g;
}

// The bundled scenario played for a few game minutes, saved: the town every benchmark starts
// from (made once).
Saved const& town()
{
    static const Saved saved = [] {
        std::unique_ptr<game::SaveGame> scenario;
        for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
            if (!scenario && s->getMapFile() == kScenario) {
                scenario.reset(s);
            } else {
                delete s;
            }
        }
        if (!scenario) {
            std::fprintf(stderr, "no scenario %s in the bundle\n", kScenario);
            std::exit(2);
        }
        std::unique_ptr<game::GameInstance> g = game::openGame(*scenario, kelmora::makeContent());
        if (!g) {
            std::fprintf(stderr, "the scenario does not load\n");
            std::exit(2);
        }
        game::runOpeningSteps(*g);
        for (float t = 0.0f; t < kPlayedSeconds; t += 0.1f) {
            g->update(0.1f);
        }
        Saved out = saveInMemory(g.get());
        g.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
        return out;
    }();
    return saved;
}

// Clears the compressed flag of every chunk of the tree.
void uncompressAll(game::DataChunk& chunk)
{
    chunk.setCompressed(false);
    for (game::DataChunk* child : chunk) {
        uncompressAll(*child);
    }
}

// The town's trees with every chunk stored plain: the bytes the yardsticks work on.
std::string const& plainBytes()
{
    static const std::string plain = [] {
        Saved const& saved = town();
        std::string out;
        for (std::string const* tree : {&saved.map, &saved.data}) {
            std::unique_ptr<game::DataChunk> chunk(game::DataChunk::fromBytes(tree->data(), tree->size()));
            uncompressAll(*chunk);
            std::string bytes;
            chunk->toBytes(bytes);
            out += bytes;
        }
        return out;
    }();
    return plain;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of the calling thread: on a loaded machine they vary far less than the wall time.
double threadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU seconds an iteration of the timed part took, one entry a repetition: with a fixed
// iteration count every call of a benchmark is one of its repetitions.
std::map<std::string, std::vector<double>>& cpuSamples()
{
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

void noteCpu(const char* name, double seconds, benchmark::State const& state)
{
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    cpuSamples()[name].push_back(seconds / iterations);
}

double cpuMedian(const char* name)
{
    std::vector<double> all = cpuSamples()[name];
    if (all.empty()) {
        return 0.0;
    }
    std::sort(all.begin(), all.end());
    return all[all.size() / 2];
}

// The first save of a run: the game loaded (not timed), then saved on a thread of its own,
// which has made no compressor, buffers or chunk places yet.
void BM_SaveFirstOfRun(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<game::GameInstance> g = loadInMemory(town());
        double seconds = 0.0;
        double cpu = 0.0;
        Saved saved;
        std::thread([&] {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadSeconds();
            saved = saveInMemory(g.get());
            cpu = threadSeconds() - cpuStart;
            seconds = secondsSince(start);
        }).join();
        state.SetIterationTime(seconds);
        noteCpu("first", cpu, state);
        benchmark::DoNotOptimize(saved.map.data());
        g.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
    }
}

// A save right after the game was loaded, on the thread that loaded it.
void BM_SaveAfterLoad(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<game::GameInstance> g = loadInMemory(town());
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        Saved saved = saveInMemory(g.get());
        noteCpu("afterLoad", threadSeconds() - cpuStart, state);
        state.SetIterationTime(secondsSince(start));
        benchmark::DoNotOptimize(saved.map.data());
        g.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
    }
}

// The same game saved again and again.
void BM_SaveRepeated(benchmark::State& state)
{
    std::unique_ptr<game::GameInstance> g = loadInMemory(town());
    saveInMemory(g.get());
    const double cpuStart = threadSeconds();
    for (auto _ : state) {
        Saved saved = saveInMemory(g.get());
        benchmark::DoNotOptimize(saved.map.data());
    }
    noteCpu("repeated", threadSeconds() - cpuStart, state);
    g.reset();
    cocos2d::CCPoolManager::getInstance()->pop();
}

// Loading: the trees read from the savegame's bytes and the game opened from them; the
// teardown of the loaded game is not timed.
void BM_Load(benchmark::State& state)
{
    Saved const& saved = town();
    double cpu = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        std::unique_ptr<game::GameInstance> g = loadInMemory(saved);
        cpu += threadSeconds() - cpuStart;
        state.SetIterationTime(secondsSince(start));
        g.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
    }
    noteCpu("load", cpu, state);
}

// The part of loading that is the chunk format's: the trees read from the savegame's bytes.
void BM_ReadTrees(benchmark::State& state)
{
    Saved const& saved = town();
    const double cpuStart = threadSeconds();
    for (auto _ : state) {
        std::unique_ptr<game::DataChunk> map(game::DataChunk::fromBytes(saved.map.data(), saved.map.size()));
        std::unique_ptr<game::DataChunk> data(game::DataChunk::fromBytes(saved.data.data(), saved.data.size()));
        benchmark::DoNotOptimize(map.get());
        benchmark::DoNotOptimize(data.get());
    }
    noteCpu("readTrees", threadSeconds() - cpuStart, state);
}

using PackFn = void (*)(std::string const&, std::string*);

template <PackFn pack>
void BM_Compress(benchmark::State& state, const char* name)
{
    std::string packed;
    const double cpuStart = threadSeconds();
    for (auto _ : state) {
        pack(plainBytes(), &packed);
        benchmark::DoNotOptimize(packed.data());
    }
    noteCpu(name, threadSeconds() - cpuStart, state);
}

template <PackFn pack, PackFn unpack>
void BM_Uncompress(benchmark::State& state, const char* name)
{
    std::string packed;
    pack(plainBytes(), &packed);
    std::string unpacked;
    const double cpuStart = threadSeconds();
    for (auto _ : state) {
        unpacked.resize(plainBytes().size());
        unpack(packed, &unpacked);
        benchmark::DoNotOptimize(unpacked.data());
    }
    noteCpu(name, threadSeconds() - cpuStart, state);
}

// Both yardsticks give back the bytes they were given; a loaded town saves as it was saved,
// and a save after a load, a save on a fresh thread and a repeated save give the same bytes.
bool checkSides()
{
    std::string packed;
    std::string unpacked(plainBytes().size(), '\0');
    benchzlib::pack(plainBytes(), &packed);
    benchzlib::unpack(packed, &unpacked);
    bool same = benchtimes::requireSame(unpacked == plainBytes(), "zlib round trip");
    unpacked.assign(plainBytes().size(), '\0');
    benchlibdeflate::pack(plainBytes(), &packed);
    benchlibdeflate::unpack(packed, &unpacked);
    same = benchtimes::requireSame(unpacked == plainBytes(), "libdeflate round trip") && same;

    std::unique_ptr<game::GameInstance> g = loadInMemory(town());
    const Saved afterLoad = saveInMemory(g.get());
    const Saved repeated = saveInMemory(g.get());
    Saved fresh;
    std::thread([&] { fresh = saveInMemory(g.get()); }).join();
    g.reset();
    g = loadInMemory(afterLoad);
    const Saved again = saveInMemory(g.get());
    g.reset();
    cocos2d::CCPoolManager::getInstance()->pop();
    same = benchtimes::requireSame(afterLoad.map == repeated.map && afterLoad.data == repeated.data &&
                                       afterLoad.map == fresh.map && afterLoad.data == fresh.data,
                                   "the saves of one game") &&
           same;
    same = benchtimes::requireSame(again.map == afterLoad.map && again.data == afterLoad.data,
                                   "a saved town loaded and saved again") &&
           same;
    return same;
}

const bool registered = [] {
    auto each = [](benchmark::internal::Benchmark* b, int iterations, bool manual) {
        b->Iterations(iterations)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
        if (manual) {
            b->UseManualTime();
        }
    };
    each(benchmark::RegisterBenchmark("BM_SaveFirstOfRun", BM_SaveFirstOfRun), 1, true);
    each(benchmark::RegisterBenchmark("BM_SaveAfterLoad", BM_SaveAfterLoad), 1, true);
    each(benchmark::RegisterBenchmark("BM_SaveRepeated", BM_SaveRepeated), 10, false);
    each(benchmark::RegisterBenchmark("BM_Load", BM_Load), 3, true);
    each(benchmark::RegisterBenchmark("BM_ReadTrees", BM_ReadTrees), 10, false);
    each(benchmark::RegisterBenchmark("BM_ZlibCompress", BM_Compress<benchzlib::pack>, "zlibCompress"), 10, false);
    each(benchmark::RegisterBenchmark("BM_ZlibUncompress", BM_Uncompress<benchzlib::pack, benchzlib::unpack>,
                                      "zlibUncompress"),
         10, false);
    each(benchmark::RegisterBenchmark("BM_LibdeflateCompress", BM_Compress<benchlibdeflate::pack>, "libCompress"), 10,
         false);
    each(benchmark::RegisterBenchmark("BM_LibdeflateUncompress",
                                      BM_Uncompress<benchlibdeflate::pack, benchlibdeflate::unpack>, "libUncompress"),
         10, false);
    return true;
}();

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string bundle = KELMORA_BUNDLE_DIR;
    testsupport::ScratchFolder data("bench-savegame");
    cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
    cocos2d::CCFileUtils::setResourcePath(bundle + "/");
    kelmora::Kelmora::instance();
    zkutil::globalRand.setSeed(1);
    kelmora::Kelmora::instance().rand.setSeed(1);
    std::printf("town: %s played %.0f game seconds; trees %zu + %zu bytes saved, %zu bytes plain\n", kScenario,
                kPlayedSeconds, town().map.size(), town().data.size(), plainBytes().size());
    if (!checkSides()) {
        return 2;
    }
    const std::string loadBefore = loadAverage();
    std::map<std::string, double> times;
    if (!benchtimes::runBenchmarks(&argc, argv, times, nullptr, kRepetitions)) {
        return 1;
    }
    // Names as Google Benchmark prints them with a fixed iteration count.
    auto median = [&times](std::string const& prefix) {
        for (auto const& t : times) {
            if (t.first.rfind(prefix + "/", 0) == 0) {
                return t.second;
            }
        }
        return 0.0;
    };
    const double first = median("BM_SaveFirstOfRun");
    const double afterLoad = median("BM_SaveAfterLoad");
    const double repeated = median("BM_SaveRepeated");
    const double load = median("BM_Load");
    const double zlib = median("BM_ZlibCompress") + median("BM_ZlibUncompress");
    const double libdeflate = median("BM_LibdeflateCompress") + median("BM_LibdeflateUncompress");
    std::printf("\nmachine load (1, 5, 15 min): %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    std::printf("medians of %d repetitions: zlib compress + uncompress %.2f ms, libdeflate %.2f ms, load %.2f ms\n",
                kRepetitions, zlib * 1e3, libdeflate * 1e3, load * 1e3);
    const struct {
        const char* what;
        double save;
    } saves[] = {{"first save of a run", first}, {"save after a load", afterLoad}, {"repeated save", repeated}};
    std::printf("wall time:\n");
    for (auto const& s : saves) {
        if (s.save > 0.0 && load > 0.0 && zlib > 0.0 && libdeflate > 0.0) {
            std::printf("  %-20s %.2f ms; save + load %.2f ms = %.2f x zlib, %.2f x libdeflate\n", s.what, s.save * 1e3,
                        (s.save + load) * 1e3, (s.save + load) / zlib, (s.save + load) / libdeflate);
        }
    }
    const double zlibCpu = cpuMedian("zlibCompress") + cpuMedian("zlibUncompress");
    const double libCpu = cpuMedian("libCompress") + cpuMedian("libUncompress");
    const double loadCpu = cpuMedian("load");
    const double readCpu = cpuMedian("readTrees");
    std::printf(
        "CPU time of the timed parts (medians of the same repetitions): zlib %.3f ms, libdeflate %.3f ms, "
        "load %.3f ms (of which reading the trees %.3f ms)\n",
        zlibCpu * 1e3, libCpu * 1e3, loadCpu * 1e3, readCpu * 1e3);
    const struct {
        const char* what;
        const char* name;
    } cpuSaves[] = {
        {"first save of a run", "first"}, {"save after a load", "afterLoad"}, {"repeated save", "repeated"}};
    for (auto const& s : cpuSaves) {
        const double save = cpuMedian(s.name);
        if (save > 0.0 && loadCpu > 0.0 && zlibCpu > 0.0 && libCpu > 0.0) {
            std::printf(
                "  %-20s %.3f ms; save + load %.3f ms = %.2f x zlib, %.2f x libdeflate; save + reading the "
                "trees %.2f x zlib, %.2f x libdeflate\n",
                s.what, save * 1e3, (save + loadCpu) * 1e3, (save + loadCpu) / zlibCpu, (save + loadCpu) / libCpu,
                (save + readCpu) / zlibCpu, (save + readCpu) / libCpu);
        }
    }
    benchmark::Shutdown();
    return 0;
}

// Saving and loading a town of 256 x 256 tiles with 500 buildings and 1,000 units: in memory
// (serialise + deflate, inflate + deserialise) against plain zlib compressing and
// uncompressing the same bytes, and against plain libdeflate (which the savegame code uses)
// doing the same, then the savegame files (sync, backup) apart. Loading is timed without the
// teardown of the loaded game.
//
// Both plain yardsticks deflate the trees' bytes with every chunk stored uncompressed, in one
// pass. The files deflate the tile map chunk (in parts of 32 KiB, one by one) and then the map
// root around it again (and the data root), so a third yardstick does the files' own
// compressions with plain libdeflate: the floor the file layout sets. Its inflates get bytes
// after each stream to look ahead into, as the savegame reader gives them.
//
// The town is saved again and again unchanged, and a save keeps the finished tile map chunk
// of an unchanged map from the save before: saves after a map change (a street, a node's
// height), which deflate again the part of the tile map chunk that changed, are timed and
// stated apart, with their own ratios.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

// The changes a save after a map change follows, made and undone by turns: a street laid on
// a tile and taken away (the node records stay those of the save before, as for every save
// of an unchanged map before the finished chunk was kept), or a node's height moved by a
// quarter and back (the node records are made again too). Either way the tile map chunk is
// made again, and the part of it that changed is deflated again.
enum class MapChange { Street, Height };

game::map::StreetType const* benchStreet()
{
    static game::map::StreetType const street('b', "bench_street", 0, 1.0f, 0.5f, 0.0f, 0.0f);
    return &street;
}

void changeMap(game::GameInstance* g, MapChange change, bool on)
{
    game::map::TileMap* map = g->getTileMap();
    if (change == MapChange::Street) {
        map->getMutableTile(2, 2)->street = on ? benchStreet() : nullptr;
    } else {
        map->getGrid()->setHeight(1, 1, on ? 0.25f : 0.0f);
    }
}

void BM_SaveInMemoryAfterMapChange(benchmark::State& state, MapChange change)
{
    benchtown::Town town;
    std::unique_ptr<game::GameInstance> g = town.build(kTown);
    Saved saved;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        changeMap(g.get(), change, on);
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

// ---- The files' own compressions ----

// A chunk record: type, flags, id, version, stored size, payload, checksum.
const size_t kRecordHead = 9;
const size_t kRecordTail = 4;

// One compressed chunk of the trees, or one part of a chunk deflated in parts: the payload
// the savegame deflates (with the records of compressed chunks inside it already deflated)
// and the bytes it stores for it.
struct Deflated {
    std::string plain;
    std::string stored;
    // Its record as the savegame writes it (a part: its stream), and the index of the
    // compressed chunk it lies in (-1 for a root).
    std::string record;
    int outer;
};

uint32_t u32At(std::string const& bytes, size_t at)
{
    if (at + 4 > bytes.size()) {
        std::fprintf(stderr, "a part table is cut short\n");
        std::abort();
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The parts of a chunk deflated in parts: each part's bytes and the stream stored for it
// (the stored payload is the plain size, the part size, each stream's size and the streams).
std::vector<Deflated> partsOf(std::string const& plain, std::string const& stored)
{
    const size_t partSize = u32At(stored, 4);
    if (u32At(stored, 0) != plain.size() || partSize == 0) {
        std::fprintf(stderr, "a part table does not fit its chunk\n");
        std::abort();
    }
    const size_t count = (plain.size() + partSize - 1) / partSize;
    std::vector<Deflated> parts;
    size_t streamAt = 8 + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        const size_t streamSize = u32At(stored, 8 + 4 * i);
        Deflated d;
        d.plain = plain.substr(i * partSize, partSize);
        d.stored = stored.substr(streamAt, streamSize);
        d.record = d.stored;
        d.outer = -1;
        streamAt += streamSize;
        parts.push_back(std::move(d));
    }
    return parts;
}

// The payload of a record.
std::string payloadOf(std::string const& record)
{
    if (record.size() < kRecordHead + kRecordTail) {
        std::fprintf(stderr, "a chunk cannot be stored\n");
        std::abort();
    }
    return record.substr(kRecordHead, record.size() - kRecordHead - kRecordTail);
}

// Appends the compressed chunks of a tree (the chunk itself included), each before the one
// it lies in; answers the indices of those that lie in no compressed chunk of this tree.
std::vector<size_t> collectDeflated(game::DataChunk& chunk, std::vector<Deflated>& out)
{
    std::vector<size_t> outermost;
    for (game::DataChunk* child : chunk) {
        const std::vector<size_t> inner = collectDeflated(*child, out);
        outermost.insert(outermost.end(), inner.begin(), inner.end());
    }
    if (!chunk.isCompressed()) {
        return outermost;
    }
    Deflated d;
    d.outer = -1;
    std::string plainRecord;
    const bool inParts = chunk.isDeflatedInParts();
    chunk.setCompressed(false);
    const bool plainOk = chunk.toBytes(plainRecord);
    chunk.setCompressed(true);
    chunk.setDeflatedInParts(inParts);
    if (!plainOk || !chunk.toBytes(d.record)) {
        std::fprintf(stderr, "a chunk cannot be stored\n");
        std::abort();
    }
    d.plain = payloadOf(plainRecord);
    d.stored = payloadOf(d.record);
    if (inParts) {
        // One deflate a part; the parts lie in the chunk around this one (a chunk in parts
        // holds no compressed chunks).
        std::vector<size_t> parts;
        for (Deflated& part : partsOf(d.plain, d.stored)) {
            out.push_back(std::move(part));
            parts.push_back(out.size() - 1);
        }
        return parts;
    }
    out.push_back(std::move(d));
    const size_t self = out.size() - 1;
    for (size_t i : outermost) {
        out[i].outer = static_cast<int>(self);
    }
    return {self};
}

// The compressed chunks of both trees of the town (map, then data; inner ones first) and the
// savegame's bytes of the trees.
struct FileCompressions {
    std::vector<Deflated> chunks;
    Saved saved;
};

FileCompressions fileCompressions()
{
    benchtown::Town town;
    std::unique_ptr<game::GameInstance> g = town.build(kTown);
    FileCompressions out;
    out.saved = saveInMemory(g.get());
    std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
    collectDeflated(*save->getTileMapData(), out.chunks);
    collectDeflated(*save->getContentData(), out.chunks);
    return out;
}

libdeflate_compressor* fileCompressor()
{
    static libdeflate_compressor* const compressor = libdeflate_alloc_compressor(benchlibdeflate::kLevel);
    return compressor;
}

libdeflate_decompressor* fileDecompressor()
{
    static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    return decompressor;
}

// Bytes of 0 after each deflated payload: libdeflate decodes the last few dozen bytes of its
// input slowly (for a highly compressed part, all of it), so the inflates get bytes to look
// ahead into, as the savegame reader gives them.
const size_t kLookahead = 64;

// Deflates each chunk's payload, inner ones first, into `packed` (one buffer a chunk, which
// keeps its room between calls), each stream followed by kLookahead bytes of 0.
void deflateFiles(std::vector<Deflated> const& chunks, std::vector<std::string>& packed)
{
    packed.resize(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        std::string const& plain = chunks[i].plain;
        std::string& out = packed[i];
        out.resize(libdeflate_zlib_compress_bound(fileCompressor(), plain.size()));
        out.resize(libdeflate_zlib_compress(fileCompressor(), plain.data(), plain.size(), &out[0], out.size()));
        out.resize(out.size() + kLookahead, '\0');
    }
}

// Inflates the deflated payloads, outer ones first, each to its known size; a stream that does
// not end where it should gives nothing.
void inflateFiles(std::vector<Deflated> const& chunks, std::vector<std::string> const& packed,
                  std::vector<std::string>& unpacked)
{
    unpacked.resize(chunks.size());
    for (size_t k = chunks.size(); k-- > 0;) {
        std::string& out = unpacked[k];
        out.resize(chunks[k].plain.size());
        size_t consumed = 0;
        size_t size = 0;
        if (libdeflate_zlib_decompress_ex(fileDecompressor(), packed[k].data(), packed[k].size(), &out[0], out.size(),
                                          &consumed, &size) != LIBDEFLATE_SUCCESS ||
            consumed + kLookahead != packed[k].size()) {
            size = 0;
        }
        out.resize(size);
    }
}

// The plain deflates give the savegame's bytes: each root's stored payload, each inner
// chunk's record inside the payload of the chunk it lies in; and the inflates give back the
// payloads.
bool sameAsSavegame(FileCompressions const& files, std::vector<std::string> const& packed,
                    std::vector<std::string> const& unpacked)
{
    const std::vector<std::string> trees = {files.saved.map, files.saved.data};
    size_t roots = 0;
    bool same = packed.size() == files.chunks.size() && unpacked.size() == files.chunks.size();
    for (size_t i = 0; same && i < files.chunks.size(); ++i) {
        Deflated const& d = files.chunks[i];
        same = packed[i] == d.stored + std::string(kLookahead, '\0') && unpacked[i] == d.plain;
        if (d.outer < 0) {
            same = same && roots < trees.size() && trees[roots] == d.record;
            ++roots;
        } else {
            std::string const& around = files.chunks[static_cast<size_t>(d.outer)].plain;
            same = same && around.find(d.record) != std::string::npos;
        }
    }
    return same && roots == trees.size();
}

void BM_FileDeflate(benchmark::State& state)
{
    const FileCompressions files = fileCompressions();
    std::vector<std::string> packed;
    for (auto _ : state) {
        deflateFiles(files.chunks, packed);
        benchmark::DoNotOptimize(packed.data());
    }
    std::vector<std::string> unpacked;
    inflateFiles(files.chunks, packed, unpacked);
    if (!benchtimes::requireSame(sameAsSavegame(files, packed, unpacked), "the files' own deflates")) {
        state.SkipWithError("the files' own deflates");
    }
}

void BM_FileInflate(benchmark::State& state)
{
    const FileCompressions files = fileCompressions();
    std::vector<std::string> packed;
    deflateFiles(files.chunks, packed);
    std::vector<std::string> unpacked;
    for (auto _ : state) {
        inflateFiles(files.chunks, packed, unpacked);
        benchmark::DoNotOptimize(unpacked.data());
    }
    if (!benchtimes::requireSame(sameAsSavegame(files, packed, unpacked), "the files' own inflates")) {
        state.SkipWithError("the files' own inflates");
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
    benchmark::RegisterBenchmark("BM_SaveInMemoryAfterStreetChange", BM_SaveInMemoryAfterMapChange, MapChange::Street)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SaveInMemoryAfterHeightChange", BM_SaveInMemoryAfterMapChange, MapChange::Height)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadInMemory", BM_LoadInMemory)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ZlibCompress", BM_PlainCompress<benchzlib::pack>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ZlibUncompress", BM_PlainUncompress<benchzlib::pack, benchzlib::unpack>, "zlib")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LibdeflateCompress", BM_PlainCompress<benchlibdeflate::pack>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LibdeflateUncompress",
                                 BM_PlainUncompress<benchlibdeflate::pack, benchlibdeflate::unpack>, "libdeflate")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FileDeflate", BM_FileDeflate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FileInflate", BM_FileInflate)->Unit(benchmark::kMillisecond);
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

// Saves on this thread (which keeps the tile map chunk of its last save) give the bytes of a
// save on a thread of its own, whether the map changed since the last save or not.
bool checkKeptChunk()
{
    benchtown::Town town;
    std::unique_ptr<game::GameInstance> g = town.build(kTown);
    bool same = true;
    for (MapChange change : {MapChange::Street, MapChange::Height}) {
        for (int step = 0; step < 4; ++step) {
            // Unchanged, changed, unchanged, changed back.
            if (step % 2 == 1) {
                changeMap(g.get(), change, step == 1);
            }
            const Saved here = saveInMemory(g.get());
            Saved fresh;
            std::thread([&] { fresh = saveInMemory(g.get()); }).join();
            same = same && here.map == fresh.map && here.data == fresh.data;
        }
    }
    return benchtimes::requireSame(same, "savegame bytes with the tile map chunk kept");
}

// Plain libdeflate doing the files' own compressions gives the savegame's bytes and back.
bool checkFileCompressions()
{
    const FileCompressions files = fileCompressions();
    std::vector<std::string> packed;
    std::vector<std::string> unpacked;
    deflateFiles(files.chunks, packed);
    inflateFiles(files.chunks, packed, unpacked);
    return benchtimes::requireSame(sameAsSavegame(files, packed, unpacked), "the files' own compressions");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!checkRoundTrip() || !checkKeptChunk() || !checkFileCompressions()) {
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
    const double fileDeflate = benchtimes::timeOf(times, "BM_FileDeflate");
    const double fileInflate = benchtimes::timeOf(times, "BM_FileInflate");
    if (save > 0.0 && load > 0.0 && fileDeflate > 0.0 && fileInflate > 0.0) {
        std::printf(
            "against libdeflate doing the files' own compressions: save %.2f x deflates, load %.2f x inflates; "
            "save + load: %.2f x\n",
            save / fileDeflate, load / fileInflate, (save + load) / (fileDeflate + fileInflate));
    }
    if (libCompress > 0.0 && libUncompress > 0.0 && fileDeflate > 0.0 && fileInflate > 0.0) {
        std::printf("the files' own compressions: %.2f x the one pass (deflates %.2f x, inflates %.2f x)\n",
                    (fileDeflate + fileInflate) / (libCompress + libUncompress), fileDeflate / libCompress,
                    fileInflate / libUncompress);
    }
    const char* const changes[][2] = {{"BM_SaveInMemoryAfterStreetChange", "a street laid or taken away"},
                                      {"BM_SaveInMemoryAfterHeightChange", "a node's height"}};
    for (auto const& change : changes) {
        const double saveChanged = benchtimes::timeOf(times, change[0]);
        if (saveChanged > 0.0 && load > 0.0 && libCompress > 0.0 && libUncompress > 0.0) {
            std::printf(
                "after a map change (%s: the tile map chunk made again, its changed part deflated again): save "
                "%.2f ms, %.2f x compress; save + load: %.2f x plain libdeflate",
                change[1], saveChanged * 1e3, saveChanged / libCompress,
                (saveChanged + load) / (libCompress + libUncompress));
            if (fileDeflate > 0.0 && fileInflate > 0.0) {
                std::printf(", %.2f x the files' own compressions", (saveChanged + load) / (fileDeflate + fileInflate));
            }
            std::printf("\n");
        }
    }
    std::vector<double> loadCpu = loadCpuSeconds();
    const double saveCpu = benchtimes::timeOf(cpuTimes, "BM_SaveInMemory");
    const double compressCpu = benchtimes::timeOf(cpuTimes, "BM_ZlibCompress");
    const double uncompressCpu = benchtimes::timeOf(cpuTimes, "BM_ZlibUncompress");
    const double libCompressCpu = benchtimes::timeOf(cpuTimes, "BM_LibdeflateCompress");
    const double libUncompressCpu = benchtimes::timeOf(cpuTimes, "BM_LibdeflateUncompress");
    const double fileDeflateCpu = benchtimes::timeOf(cpuTimes, "BM_FileDeflate");
    const double fileInflateCpu = benchtimes::timeOf(cpuTimes, "BM_FileInflate");
    double loadCpuMedian = 0.0;
    if (!loadCpu.empty()) {
        std::sort(loadCpu.begin(), loadCpu.end());
        loadCpuMedian = loadCpu[loadCpu.size() / 2];
        std::printf("in CPU time (medians): load %.3f ms\n", loadCpuMedian * 1e3);
    }
    if (saveCpu > 0.0) {
        std::printf("in CPU time (medians): save %.3f ms (an unchanged map: its tile map chunk kept)\n", saveCpu * 1e3);
    }
    for (auto const& change : changes) {
        const double saveChangedCpu = benchtimes::timeOf(cpuTimes, change[0]);
        if (saveChangedCpu > 0.0) {
            std::printf("in CPU time (medians): save after a map change (%s) %.3f ms\n", change[1],
                        saveChangedCpu * 1e3);
        }
    }
    if (loadCpuMedian > 0.0 && saveCpu > 0.0) {
        const double both = saveCpu + loadCpuMedian;
        if (compressCpu > 0.0 && uncompressCpu > 0.0 && libCompressCpu > 0.0 && libUncompressCpu > 0.0) {
            std::printf("in CPU time: save + load %.2f x zlib, %.2f x libdeflate\n",
                        both / (compressCpu + uncompressCpu), both / (libCompressCpu + libUncompressCpu));
            for (auto const& change : changes) {
                const double saveChangedCpu = benchtimes::timeOf(cpuTimes, change[0]);
                if (saveChangedCpu > 0.0) {
                    std::printf("in CPU time: save after a map change (%s) + load %.2f x libdeflate\n", change[1],
                                (saveChangedCpu + loadCpuMedian) / (libCompressCpu + libUncompressCpu));
                }
            }
        }
        if (fileDeflateCpu > 0.0 && fileInflateCpu > 0.0) {
            std::printf("in CPU time: save %.2f x, load %.2f x, save + load %.2f x the files' own compressions\n",
                        saveCpu / fileDeflateCpu, loadCpuMedian / fileInflateCpu,
                        both / (fileDeflateCpu + fileInflateCpu));
            for (auto const& change : changes) {
                const double saveChangedCpu = benchtimes::timeOf(cpuTimes, change[0]);
                if (saveChangedCpu > 0.0) {
                    std::printf("in CPU time: save after a map change (%s) + load %.2f x the files' own compressions\n",
                                change[1], (saveChangedCpu + loadCpuMedian) / (fileDeflateCpu + fileInflateCpu));
                }
            }
        }
    }
    if (libCompressCpu > 0.0 && libUncompressCpu > 0.0 && fileDeflateCpu > 0.0 && fileInflateCpu > 0.0) {
        std::printf("in CPU time: the files' own compressions take %.2f x the one pass\n",
                    (fileDeflateCpu + fileInflateCpu) / (libCompressCpu + libUncompressCpu));
    }
    const double saveFiles = benchtimes::timeOf(times, "BM_SaveFiles");
    const double loadFiles = benchtimes::timeOf(times, "BM_LoadFiles/manual_time");
    if (saveFiles > 0.0 && loadFiles > 0.0) {
        std::printf("files (synced writes and backup): save %.2f ms, load %.2f ms\n", saveFiles * 1e3, loadFiles * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}

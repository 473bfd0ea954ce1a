// Writing and reading a 2 MB chunk tree, against plain zlib on the same bytes.
#include <benchmark/benchmark.h>

#include "bench_times.h"
#include "bench_zlib.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/savegames/datachunk.h"

namespace {

using game::DataChunk;

// Times a write and read of a compressed chunk tree against zlib packing and unpacking the same
// uncompressed bytes. Both benchmarks call buildTree, whose fixed seed yields identical content,
// and plainPayload, which supplies the input for one and the byte count for the other. Each checks
// its round trip after the timed loop, and main prints the ratio of the two times.
const int kChildren = 64;
const size_t kChildBytes = 32 * 1024;

// A compressed root of 64 data chunks of about 32 KiB each: numbers and strings in the
// mix a map file holds.
std::unique_ptr<DataChunk> buildTree()
{
    std::unique_ptr<DataChunk> root(new DataChunk(game::DataChunkType_Container, game::SaveGameData_Root, 0));
    root->setCompressed(true);
    uint32_t x = 2024;
    for (int c = 0; c < kChildren; ++c) {
        DataChunk* child = new DataChunk(game::DataChunkType_Data, game::SaveGameData_Objects_Building, 0);
        // The size is tested before a whole group of five values is written, so a child ends at or
        // slightly past 32768 bytes.
        while (child->getPayload().size() < kChildBytes) {
            // Unsigned overflow wraps, so the sequence is the same on every run.
            x = x * 1103515245u + 12345u;
            child->write(static_cast<short>(x % 64));
            child->write(static_cast<int>(x >> 20));
            child->write(static_cast<float>(x % 1000) * 0.25f);
            child->write(static_cast<char>('a' + x % 7));
            child->writeString(x % 3 ? "building_bakery" : "townie");
        }
        root->add(child);
    }
    return root;
}

// The root's payload as it is before compression.
std::string plainPayload(DataChunk& root)
{
    root.setCompressed(false);
    std::string record;
    root.toBytes(record);
    root.setCompressed(true);
    // Drops 9 bytes in front of the payload and 4 behind it: a 100-byte record leaves 87 bytes
    // from offset 9. The root comes back compressed whatever it was before.
    return record.substr(9, record.size() - 9 - 4);
}

void BM_ChunkTreeWriteRead(benchmark::State& state)
{
    std::unique_ptr<DataChunk> root = buildTree();
    std::string bytes;
    std::unique_ptr<DataChunk> back;
    for (auto _ : state) {
        root->toBytes(bytes);
        // Resetting also destroys the previous pass's tree, so from the second pass on that cost
        // is timed too.
        back.reset(DataChunk::fromBytes(bytes.data(), bytes.size()));
        benchmark::DoNotOptimize(back.get());
    }
    std::string again;
    // Only the last tree read is checked, by writing it again; a null tree fails before it is
    // dereferenced.
    if (!benchtimes::requireSame(back && back->toBytes(again) && again == bytes, "chunk tree round trip")) {
        state.SkipWithError("chunk tree round trip");
    }
    // Counts the uncompressed payload once per pass, as the zlib benchmark does, so the two rates
    // compare.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(plainPayload(*root).size()));
}
BENCHMARK(BM_ChunkTreeWriteRead)->Unit(benchmark::kMillisecond);

void BM_ZlibCompressUncompress(benchmark::State& state)
{
    std::unique_ptr<DataChunk> root = buildTree();
    const std::string plain = plainPayload(*root);
    std::string packed;
    std::string unpacked;
    for (auto _ : state) {
        benchzlib::pack(plain, &packed);
        unpacked.resize(plain.size());
        benchzlib::unpack(packed, &unpacked);
        benchmark::DoNotOptimize(unpacked.data());
    }
    if (!benchtimes::requireSame(unpacked == plain, "zlib round trip")) {
        state.SkipWithError("zlib round trip");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_ZlibCompressUncompress)->Unit(benchmark::kMillisecond);

// Console output plus the time per iteration of each run, for the ratio.

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, double> times;
    if (!benchtimes::runBenchmarks(&argc, argv, times)) {
        return 1;
    }
    auto tree = times.find("BM_ChunkTreeWriteRead");
    auto zlib = times.find("BM_ZlibCompressUncompress");
    // A benchmark filter can leave either name out, and then no ratio is printed.
    if (tree != times.end() && zlib != times.end() && zlib->second > 0) {
        std::printf("chunk tree write+read / zlib compress+uncompress: %.2f\n", tree->second / zlib->second);
    }
    benchmark::Shutdown();
    return 0;
}

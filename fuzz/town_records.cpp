// A real town's records: the coast sandbox of the bundle, run for two game minutes and taken
// as a save would take it, made once per process. The input's first two bytes (little endian)
// choose one data record of its map and data trees (modulo their count); the rest replaces
// that record's payload. The trees are rebuilt around it, so the record reaches its reader as
// a checksummed one would. The town must load or be refused cleanly; one that loads starts and
// runs a step.
//
// The bundle is "Resources/" beside the program. With KELMORA_FUZZ_WRITE_SEEDS=DIR set the
// target writes one seed per record (its own payload) into DIR first.
#include <limits.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "default_flags.h"
#include "memory_folder.h"
#include "platform/call_recorder.h"
#include "town_trees.h"

namespace {

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    std::string p(path, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/'));
}

struct Town {
    Town()
    {
        cocos2d::CCLogSetSink([](std::string const&) {});
        cocos2d::CCFileUtils::setResourcePath(programFolder() + "/Resources/");
        cocos2d::CCFileUtils::setWriteablePath(folder.path() + "/");
        trees = towntrees::makeBundledTown("sandbox_coast.tmm", 120.0);
        if (!trees.map || !trees.data) {
            std::fprintf(stderr, "fuzz_town_records: the bundled town does not load (bundle %s/Resources)\n",
                         programFolder().c_str());
            std::abort();
        }
        towntrees::dataRecords(*trees.map, &records);
        towntrees::dataRecords(*trees.data, &records);
        if (const char* seeds = std::getenv("KELMORA_FUZZ_WRITE_SEEDS")) {
            for (size_t i = 0; i < records.size(); ++i) {
                const std::string payload = records[i]->getPayload();
                if (payload.size() + 2 > 65536) {
                    continue;
                }
                std::ofstream out(std::string(seeds) + "/record" + std::to_string(i), std::ios::binary);
                out.put(static_cast<char>(i & 0xff));
                out.put(static_cast<char>((i >> 8) & 0xff));
                out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
            }
        }
    }
    fuzzsupport::ScratchFolder folder{"kelmora-fuzz-town"};
    towntrees::Trees trees;
    std::vector<game::DataChunk const*> records;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzdefaults::prependFlags(argc, argv, {"-entropic=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    // Made by the first input that counts (libFuzzer's first, empty one does not), so that
    // the setup's coverage is kept too.
    static Town town;
    const size_t index = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % town.records.size();
    game::DataChunk const* record = town.records[index];
    const std::string payload(reinterpret_cast<const char*>(data + 2), size - 2);
    towntrees::loadTrees(towntrees::copyReplacing(*town.trees.map, record, &payload),
                         towntrees::copyReplacing(*town.trees.data, record, &payload), 1);
    // The stand-ins keep the calls a game makes (analytics events); forgotten, every input
    // frees what it took, and libFuzzer's leak check need not run it a second time.
    platform::CallRecorder::shared().clear();
    return 0;
}

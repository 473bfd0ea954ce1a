// A real town's records: the coast sandbox of the bundle, run for two game minutes and taken
// as a save would take it, made once per process. The input's first two bytes (little endian)
// choose one data record of its map and data trees (modulo their count); the rest replaces
// that record's payload. The trees are rebuilt around it, so the record reaches its reader as
// a checksummed one would. The town must load or be refused cleanly; one that loads starts and
// runs a step.
//
// The town's tiles are read once: the objects of an input that keeps the tile map record are
// read onto that map (lent to the game, which empties it again when it ends), with the ambient
// objects record only when the input replaces it; an input that replaces the tile map record
// makes a map of its own.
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
#include <memory>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "default_flags.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_serialization.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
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

// Reads a map tree onto the town's kept map, without its tile map record (and its ambient
// objects record unless `readAmbient`), and lends the map to the game; while `kept` is unset
// (the input replaces the tile map record) the full reader makes a map of the tree's own.
class KeptMapReader : public game::MapSerializer {
public:
    game::DataChunk* write(game::map::TileMap const& map) override { return full.write(map); }
    bool read(game::DataChunk& data, game::GameInstance& game) override
    {
        if (!kept || data.getType() == game::DataChunkType_Data) {
            return full.read(data, game);
        }
        kept->setGame(&game);
        bool ok = true;
        for (game::DataChunk* child : data) {
            const uint16_t id = child->getId();
            const bool onMap =
                id == game::SaveGameData_TileMap || (id == game::SaveGameData_AmbientObjects && !readAmbient);
            if (!onMap && !game::map::loadFrom(kept, child)) {
                ok = false;
                break;
            }
        }
        if (!ok) {
            kept->reset();
            kept->setGame(nullptr);
            return false;
        }
        game.lendTileMap(kept);
        return true;
    }

    game::map::TileMapSerializer full;
    game::map::TileMap* kept = nullptr;
    bool readAmbient = false;
};

// A copy of the tree whose record `target` carries `payload`; the record `skipped` (when
// given) is left empty, as the kept map's reader passes over it.
game::DataChunk* copyForInput(game::DataChunk const& node, game::DataChunk const* target, std::string const& payload,
                              game::DataChunk const* skipped)
{
    if (node.getType() == game::DataChunkType_Data && &node == skipped && &node != target) {
        game::DataChunk* copy = new game::DataChunk(node.getType(), node.getId(), node.getVersion());
        copy->setCompressed(node.isCompressed());
        return copy;
    }
    if (node.getType() == game::DataChunkType_Data) {
        return towntrees::copyReplacing(node, target, &payload);
    }
    game::DataChunk* copy = new game::DataChunk(node.getType(), node.getId(), node.getVersion());
    copy->setCompressed(node.isCompressed());
    for (game::DataChunk const* child : node) {
        copy->add(copyForInput(*child, target, payload, skipped));
    }
    return copy;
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
        // The town's tiles: its tile map and ambient objects records, read as a load reads them.
        for (game::DataChunk const* record : records) {
            const uint16_t id = record->getId();
            if (id == game::SaveGameData_TileMap) {
                tileRecord = record;
            } else if (id == game::SaveGameData_AmbientObjects) {
                ambientRecord = record;
            } else {
                continue;
            }
            std::unique_ptr<game::DataChunk> copy(towntrees::copyReplacing(*record));
            if (!game::map::loadFrom(&map, copy.get())) {
                std::fprintf(stderr, "fuzz_town_records: the town's tiles do not load\n");
                std::abort();
            }
        }
        map.keepAsBaseline();
        game::setMapSerializer(&reader);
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
    ~Town() { game::resetMapSerializer(); }

    fuzzsupport::ScratchFolder folder{"kelmora-fuzz-town"};
    towntrees::Trees trees;
    std::vector<game::DataChunk const*> records;
    game::DataChunk const* tileRecord = nullptr;
    game::DataChunk const* ambientRecord = nullptr;
    game::map::TileMap map;
    KeptMapReader reader;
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
    const bool ownTiles = record == town.tileRecord;
    town.reader.kept = ownTiles ? nullptr : &town.map;
    town.reader.readAmbient = record == town.ambientRecord;
    game::DataChunk const* skipped = ownTiles ? nullptr : town.tileRecord;
    towntrees::loadTrees(copyForInput(*town.trees.map, record, payload, skipped),
                         copyForInput(*town.trees.data, record, payload, skipped), 1);
    // The stand-ins keep the calls a game makes (analytics events); forgotten, every input
    // frees what it took, and libFuzzer's leak check need not run it a second time.
    platform::CallRecorder::shared().clear();
    return 0;
}

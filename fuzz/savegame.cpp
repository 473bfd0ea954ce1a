// Loads savegame folders made of arbitrary descriptor, map and data files: the listing, the
// two loading stages and the thumbnail reader must fail cleanly on anything. The game content
// is linked, and the trees that wrap the input are those of a small fixed town of real
// buildings and townsfolk (made once per process, no bundle read per input), so building,
// townsfolk and economy records reach their readers.
//
// Input: u32 descriptor length, u32 map length, one mode byte, then the descriptor, map and
// data file bytes (the rest). Mode bit 0 puts the files in the ".bak" twins, bit 1 also
// starts the map file as a scenario map, bit 2 wraps the data bytes as the payload of every
// record the town's data tree holds (valid checksums, so the record readers see the bytes),
// bit 3 does the same for the map file: the town's map tree whose building and unit records
// carry the map bytes (bit 4: the tile map record carries them instead). Bits 5 to 7 choose
// one of the town's building and unit records (0: all of them) for bit 3. All files of all
// inputs live in one scratch folder, removed when the run ends.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "default_flags.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/open_game.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/female_controller.h"
#include "kelmora/units/townie_controller.h"
#include "memory_folder.h"
#include "platform/call_recorder.h"
#include "town_trees.h"
#include "zkutil/properties.h"

namespace {

// The fixed town: a 24 x 24 grass valley with a farm, a lumberjack, a well, a town house, a
// street and four townsfolk, run for a game minute.
game::map::TileMap* townMap()
{
    game::map::TileMap* map = new game::map::TileMap(24, 24);
    map->setTileGrounds(0, 0, 24, 24, &kelmora::grounds::grass, 0);
    const struct {
        game::map::BuildingClass const* buildingClass;
        int x;
        int y;
    } buildings[] = {{&kelmora::buildings::farm, 3, 3},
                     {&kelmora::buildings::lumberjack, 14, 4},
                     {&kelmora::buildings::well, 4, 14},
                     {&kelmora::buildings::townHouse, 14, 14}};
    for (auto const& b : buildings) {
        game::map::Building* building = b.buildingClass->createInstance();
        if (!map->add(b.x, b.y, building)) {
            delete building;  // the map refused it: the town has one building less
        }
    }
    map->buildStreet(game::map::Path(game::map::Coordinate(2, 12), game::map::Coordinate(21, 12)),
                     &kelmora::streets::dirt);
    for (int i = 0; i < 4; ++i) {
        game::map::Unit* u = new game::map::Unit();
        u->setController(i < 3 ? static_cast<game::map::UnitController*>(new kelmora::TownieController())
                               : new kelmora::FemaleController());
        u->setSkin(i < 3 ? "townie" : "female");
        u->setPosition(10 + i, 11);
        map->add(u);
    }
    return map;
}

struct Setup {
    Setup()
    {
        root = folder.path();
        cocos2d::CCFileUtils::setWriteablePath(root + "/writable/");
        cocos2d::CCFileUtils::setResourcePath(root + "/bundle/");
        ::mkdir((root + "/bundle").c_str(), 0775);
        ::mkdir((root + "/bundle/maps").c_str(), 0775);
        cocos2d::CCLogSetSink([](std::string const&) {});
        game::SaveGame::setClock([] { return uint32_t(1); });
        towntrees::content();
        std::unique_ptr<game::map::TileMap> map(townMap());
        game::Properties settings;
        settings.put("season", "summer");
        if (!game::Scenario::writeMapFile(root + "/bundle/maps/town.tmm", *map, &settings)) {
            std::abort();
        }
        game::Scenario scenario({"town.tmm", "", "", "", "", "", "", "", ""});
        town = towntrees::makeTown(scenario, 60.0);
        if (!town.map || !town.data) {
            std::abort();
        }
        for (game::DataChunk const* c : *town.map) {
            if (c->getId() == game::SaveGameData_Objects) {
                towntrees::dataRecords(*c, &objects);
            }
        }
    }

    fuzzsupport::ScratchFolder folder{"kelmora-fuzz-savegame"};
    std::string root;
    towntrees::Trees town;
    std::vector<game::DataChunk const*> objects;  // the building and unit records
};

// One write, no stream buffer: an input writes six files.
void writeFile(std::string const& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            break;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
}

// The tree as a chunk file, written in place (no temporary file, no sync: fast).
bool writeTree(std::string const& path, game::DataChunk* tree)
{
    std::unique_ptr<game::DataChunk> root(tree);
    std::string bytes;
    if (!root->toBytes(bytes)) {
        return false;
    }
    bytes.insert(0, "ZKSV", 4);
    writeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

// The town's map tree whose object records (one of them: pick 1 to 7, modulo their count)
// carry the bytes, or whose tile map record does.
bool writeWrappedMap(Setup const& setup, std::string const& path, std::string const& bytes, bool asTiles, int pick)
{
    game::DataChunk const* one = pick > 0 && !setup.objects.empty()
                                     ? setup.objects[static_cast<size_t>(pick - 1) % setup.objects.size()]
                                     : nullptr;
    return writeTree(path, towntrees::copyReplacingWhere(
                               *setup.town.map,
                               [&](game::DataChunk const& record, game::DataChunk const* parent) {
                                   if (asTiles) {
                                       return record.getId() == game::SaveGameData_TileMap;
                                   }
                                   const bool object = parent && parent->getId() == game::SaveGameData_Objects;
                                   return object && (!one || &record == one);
                               },
                               bytes));
}

// The town's data tree whose every record carries the bytes.
bool writeWrappedData(Setup const& setup, std::string const& path, std::string const& bytes)
{
    return writeTree(path,
                     towntrees::copyReplacingWhere(
                         *setup.town.data, [](game::DataChunk const&, game::DataChunk const*) { return true; }, bytes));
}

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A game that loads also starts and runs a step, as the loading scene goes on.
void tryLoad(game::SaveGame* save)
{
    std::unique_ptr<game::GameInstance> g = game::openGame(*save, towntrees::content());
    if (g) {
        game::runOpeningSteps(*g);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzdefaults::prependFlags(argc, argv, {"-entropic=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9) {
        return 0;
    }
    // Destroyed at exit, which removes the scratch folder. Made by the first input that counts
    // (libFuzzer's first, empty one does not), so that the setup's coverage is kept too.
    static Setup setupAtExit;
    Setup* setup = &setupAtExit;
    size_t descLen = readU32(data);
    size_t mapLen = readU32(data + 4);
    const uint8_t mode = data[8];
    data += 9;
    size -= 9;
    descLen = descLen > size ? size : descLen;
    mapLen = mapLen > size - descLen ? size - descLen : mapLen;
    const size_t dataLen = size - descLen - mapLen;

    game::SaveGame place;
    place.setSlot(game::SaveGameType_Slot, 0);
    place.deleteFiles();
    place.createFolder();
    const char* suffix = (mode & 1) ? ".bak" : "";
    const std::string folder = place.getStoragePath();
    writeFile(folder + "save" + suffix, data, descLen);
    const std::string mapBytes(reinterpret_cast<const char*>(data + descLen), mapLen);
    const std::string dataBytes(reinterpret_cast<const char*>(data + descLen + mapLen), dataLen);
    if (mode & 8) {
        writeWrappedMap(*setup, folder + "map" + suffix, mapBytes, (mode & 16) != 0, mode >> 5);
    } else {
        writeFile(folder + "map" + suffix, data + descLen, mapLen);
    }
    if (mode & 4) {
        writeWrappedData(*setup, folder + "data" + suffix, dataBytes);
    } else {
        writeFile(folder + "data" + suffix, data + descLen + mapLen, dataLen);
    }
    writeFile(folder + "thumbnail.jpg" + suffix, data, descLen);

    for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(3, true)) {
        unsigned char* thumb = nullptr;
        unsigned long thumbSize = 0;
        if (s->loadThumbnail(&thumb, &thumbSize)) {
            delete[] thumb;
        }
        if (!s->isCorrupt()) {
            tryLoad(s);
        }
        delete s;
    }
    game::SaveGame::findFreeSlot(game::SaveGameType_Slot);

    // Loading without the listing's checks must fail cleanly too.
    game::SaveGame direct;
    direct.setSlot(game::SaveGameType_Slot, 0);
    direct.setUsingBackup((mode & 1) != 0);
    tryLoad(&direct);

    if (mode & 2) {
        writeFile(setup->root + "/bundle/maps/fuzz.tmm", data + descLen, mapLen);
        game::Scenario scenario({"fuzz.tmm", "", "", "", "", "", "", "", ""});
        tryLoad(&scenario);
    }
    // The games' analytics events, kept by the stand-in, go: each input then frees what it
    // took, and libFuzzer's leak check need not run it a second time.
    platform::CallRecorder::shared().clear();
    return 0;
}

// Loads savegame folders made of arbitrary descriptor, map and data files: the listing, the
// two loading stages and the thumbnail reader must fail cleanly on anything.
//
// Input: u32 descriptor length, u32 map length, one mode byte, then the descriptor, map and
// data file bytes (the rest). Mode bit 0 puts the files in the ".bak" twins, bit 1 also
// starts the map file as a scenario map, bit 2 wraps the data bytes as the payload of every
// chunk the data tree holds (valid checksums, so the chunk readers see the bytes), bit 3 does
// the same for the map file: a small valid tile map whose building and unit records carry
// the map bytes (bit 4: the tile map chunk carries them instead). All files of all inputs
// live in one scratch folder, removed when the run ends.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "game/eco/resource.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/season.h"
#include "game/theme.h"
#include "game/open_game.h"
#include "scratch_folder.h"

namespace {

struct Setup {
    Setup()
    {
        root = folder.path();
        cocos2d::CCFileUtils::setWriteablePath(root + "/writable/");
        cocos2d::CCFileUtils::setResourcePath(root + "/bundle/");
        ::mkdir((root + "/bundle").c_str(), 0775);
        ::mkdir((root + "/bundle/maps").c_str(), 0775);
        cocos2d::CCLogSetSink([](std::string const&) {});
        summer.setNext(&summer);
        summer.setTheme(&theme);
        summer.setDuration(100.0f);
        game::contentHooks().initializeContent = [this](game::GameInstance* g) {
            g->setTheme(&theme);
            g->getGlobalStock().createStock(&coins, 1000.0f);
            g->getEconomy().addNeed("food", 4, 0.5f);
        };
        game::SaveGame::setClock([] { return uint32_t(1); });
    }

    testsupport::ScratchFolder folder{"kelmora-fuzz-savegame"};
    std::string root;
    game::eco::Resource coins{20, "coins", 0x0101, 1, 1, 0.03f};
    game::map::GroundType grass{'g', "grass", 0, 1.0f, 1.0f};
    game::map::BuildingClass store{"store", 2, 2, 0};
    game::Theme theme{"summer"};
    game::Season summer{"summer"};
};

void writeFile(std::string const& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The tree as a chunk file, written in place (no temporary file, no sync: fast).
bool writeTree(std::string const& path, game::DataChunk& root)
{
    std::string bytes;
    if (!root.toBytes(bytes)) {
        return false;
    }
    writeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

game::DataChunk* dataChunk(int id, uint8_t version, const uint8_t* data, size_t size)
{
    game::DataChunk* c = new game::DataChunk(game::DataChunkType_Data, static_cast<uint16_t>(id), version);
    c->writeBytes(data, size);
    return c;
}

// A map tree: an 8 x 8 grass map (or the bytes as the tile map) and two object records
// carrying the bytes.
bool writeWrappedMap(std::string const& path, const uint8_t* data, size_t size, bool bytesAsTiles)
{
    game::DataChunk root(game::DataChunkType_Container, game::SaveGameData_Root, 0);
    root.setCompressed(true);
    if (bytesAsTiles) {
        root.add(dataChunk(game::SaveGameData_TileMap, 1, data, size));
    } else {
        const int side = 8;
        game::DataChunk* tiles = new game::DataChunk(game::DataChunkType_Data, game::SaveGameData_TileMap, 1);
        tiles->write(static_cast<int32_t>(side));
        tiles->write(static_cast<int32_t>(side));
        for (int i = 0; i < (side + 1) * (side + 1); ++i) {
            tiles->write(static_cast<uint8_t>('g'));
            tiles->write(static_cast<uint8_t>(0));
            tiles->write(static_cast<uint8_t>(0));
        }
        for (int i = 0; i < side * side; ++i) {
            tiles->write(static_cast<uint8_t>(0));
        }
        root.add(tiles);
    }
    game::DataChunk* objects = new game::DataChunk(game::DataChunkType_Container, game::SaveGameData_Objects, 0);
    objects->add(dataChunk(game::SaveGameData_Objects_Building, 0, data, size));
    objects->add(dataChunk(game::SaveGameData_Objects_Unit, 0, data, size));
    root.add(objects);
    return writeTree(path, root);
}

// A data tree whose chunks all carry the given payload.
bool writeWrappedData(std::string const& path, const uint8_t* data, size_t size, int oldVersion)
{
    game::DataChunk root(game::DataChunkType_Container, game::SaveGameData_Root, 0);
    root.setCompressed(true);
    const int ids[] = {game::SaveGameData_Properties, game::SaveGameData_Economy,    game::SaveGameData_Merchant,
                       game::SaveGameData_Resources,  game::SaveGameData_UnlockKeys, game::SaveGameData_OldModifiers};
    for (int id : ids) {
        game::DataChunk* c = new game::DataChunk(game::DataChunkType_Data, static_cast<uint16_t>(id), 0);
        c->writeBytes(data, size);
        root.add(c);
    }
    game::DataChunk* quests = new game::DataChunk(game::DataChunkType_Container, game::SaveGameData_QuestHandler, 1);
    game::DataChunk* state = new game::DataChunk(game::DataChunkType_Data, game::SaveGameData_QuestHandlerState, 1);
    state->writeBytes(data, size);
    quests->add(state);
    root.add(quests);
    game::DataChunk* old =
        new game::DataChunk(game::DataChunkType_Data, game::SaveGameData_OldGameData, static_cast<uint8_t>(oldVersion));
    old->writeBytes(data, size);
    game::DataChunk* oldRoot = new game::DataChunk(game::DataChunkType_Container, game::SaveGameData_OldRoot, 0);
    oldRoot->add(old);
    root.add(oldRoot);
    return writeTree(path, root);
}

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void tryLoad(game::SaveGame* save)
{
    game::openGame(*save);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Destroyed at exit, which removes the scratch folder.
    static Setup setupAtExit;
    Setup* setup = &setupAtExit;
    if (size < 9) {
        return 0;
    }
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
    if (mode & 8) {
        writeWrappedMap(folder + "map" + suffix, data + descLen, mapLen, (mode & 16) != 0);
    } else {
        writeFile(folder + "map" + suffix, data + descLen, mapLen);
    }
    if (mode & 4) {
        writeWrappedData(folder + "data" + suffix, data + descLen + mapLen, dataLen, mode >> 5);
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
    return 0;
}

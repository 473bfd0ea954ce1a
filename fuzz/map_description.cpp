// The map description tool's input (tools/maps/*.map): the input is a description, read with
// the game's catalogue registered. A description is built or refused with "line N: reason";
// a built map is written through the game's map writer and read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CCCommon.h"
#include "game/map/tilemap.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "kelmora/kelmora.h"
#include "map_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        kelmora::Kelmora::instance();
        cocos2d::CCLogSetSink([](std::string const&) {});
        return true;
    }();
    (void)ready;
    // Descriptions are hand-written text of a few kilobytes.
    if (size > 32768) {
        return 0;
    }
    tools::MapDescription description;
    std::string error;
    if (!description.parse(std::string(reinterpret_cast<const char*>(data), size), &error)) {
        if (error.empty()) {
            __builtin_trap();  // refused without a reason
        }
        return 0;
    }
    if (game::map::TileMap* map = description.getMap()) {
        std::unique_ptr<game::DataChunk> tree(game::mapSerializer().write(*map));
        std::string bytes;
        if (tree && tree->toBytes(bytes)) {
            std::unique_ptr<game::DataChunk> again(game::DataChunk::fromBytes(bytes.data(), bytes.size()));
            if (!again) {
                __builtin_trap();  // the game's writer wrote what its reader refuses
            }
        }
    }
    return 0;
}

/*
 * Stores a map's width and height in a small chunk tree, makes a map of that size from such a
 * tree, and holds the program's current choice of map serializer. Reading searches the tree for
 * the tile map chunk, checks its version and the size range, and gives a new map to the game as
 * the last step, so a refused tree leaves the game as it was. The choice is a plain pointer; null
 * stands for the full serializer, which is made on first use.
 */
#include "game/savegames/map_serializer.h"

#include <cstdint>

#include "CCCommon.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_serialization.h"
#include "game/savegames/datachunk.h"

namespace game {

namespace {

map::TileMapSerializer& fullSerializer()
{
    static map::TileMapSerializer serializer;
    return serializer;
}

MapSerializer* installed = nullptr;

// The first tile map chunk of a tree, searching containers depth first.
DataChunk* findTileMapChunk(DataChunk& chunk)
{
    if (chunk.getType() == DataChunkType_Data) {
        return chunk.getId() == SaveGameData_TileMap ? &chunk : nullptr;
    }
    for (DataChunk* child : chunk) {
        if (DataChunk* found = findTileMapChunk(*child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

DataChunk* MapSizeSerializer::write(map::TileMap const& map)
{
    DataChunk* root = new DataChunk(DataChunkType_Container, SaveGameData_Root, 0);
    root->setCompressed(true);
    DataChunk* tiles = new DataChunk(DataChunkType_Data, SaveGameData_TileMap, kVersion);
    tiles->write(static_cast<int32_t>(map.getWidth()));
    tiles->write(static_cast<int32_t>(map.getHeight()));
    root->add(tiles);
    return root;
}

bool MapSizeSerializer::read(DataChunk& data, GameInstance& game)
{
    DataChunk* tiles = findTileMapChunk(data);
    if (!tiles) {
        cocos2d::CCLog("map: no tile map chunk");
        return false;
    }
    if (tiles->getVersion() != kVersion) {
        cocos2d::CCLog("map: tile map chunk version %d is not readable here", tiles->getVersion());
        return false;
    }
    int32_t width = 0;
    int32_t height = 0;
    tiles->read(&width);
    tiles->read(&height);
    // A short payload reads as 0 and sets the error, so one test after both reads is enough. Sides
    // of 0 to 512 pass; -1 or 513 is refused.
    if (tiles->hasReadError() || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
        cocos2d::CCLog("map: bad map size");
        return false;
    }
    game.setTileMap(new map::TileMap(width, height));
    return true;
}

MapSerializer& mapSerializer()
{
    return installed ? *installed : fullSerializer();
}

void setMapSerializer(MapSerializer* serializer)
{
    installed = serializer;
}

void resetMapSerializer()
{
    installed = nullptr;
}

}  // namespace game

#pragma once
// The "map" tree of savegames and scenario maps: root container 2 holding the tile map (1),
// the ambient objects (14) and the objects container (4), plus the readers of the older
// layouts (tile map version 0, old root 100 with object data 102).
//
// Readers answer false when the tree cannot be read (the reason is logged); a map that
// failed is not usable and belongs deleted.
#include "game/savegames/map_serializer.h"

namespace game {
class DataChunk;
class GameInstance;
class SaveGame;

namespace map {

class TileMap;

// Largest width or height a map file may give.
static const int kMaxMapSide = 4096;

// The whole tree, owned by the caller; null when the map holds more objects than a save can
// number.
DataChunk* serializeMap(TileMap const* map);
// Tile map chunk (id 1, version 1: the size, a record of ground key, subtype and quarter
// height a node and a street key a tile, compressed) and ambient objects chunk (id 14,
// version 0).
DataChunk* serializeTileMap(TileMap const* map);
DataChunk* serializeAmbientObjects(TileMap const* map);

// A new map of the game filled from a "map" tree; null (nothing kept) when the tree holds no
// readable tile map or a record fails.
TileMap* loadMap(GameInstance* game, DataChunk* mapData);
// The same from the savegame's map data, once its map and content data are loaded; null (with
// a log line) when either is missing.
TileMap* loadMap(GameInstance* game, SaveGame* savegame);
// Reads one chunk of a map tree, recursing into root containers.
bool loadFrom(TileMap* map, DataChunk* chunk);
// The same for a chunk of the savegame's map tree: the chunk holds all that is read.
bool loadFrom(TileMap* map, SaveGame* savegame, DataChunk* chunk);
// Tile map bodies of version 0 and of versions 1 to 3 (1, and 2 of older builds: a record of
// three bytes a node; 3 of older builds: the nodes' planes); the map must be empty.
bool loadTileMap_01(TileMap* map, DataChunk* chunk);
bool loadTileMap_02(TileMap* map, DataChunk* chunk);
bool loadAmbientObjects_01(TileMap* map, DataChunk* chunk);
// The objects container: restores every record, then places buildings and adds units.
bool loadObjects_01(TileMap* map, DataChunk* chunk);
// Object data of the old layout (chunk 102).
bool loadLegacyObjects(TileMap* map, DataChunk* chunk);

// The full map writer and reader behind mapSerializer().
class TileMapSerializer : public MapSerializer {
public:
    DataChunk* write(TileMap const& map) override;
    bool read(DataChunk& data, GameInstance& game) override;
};

// Makes mapSerializer() answer with the full map writer and reader again (its default).
void installTileMapSerializer();

}  // namespace map
}  // namespace game

#pragma once
// Turns the tile map into the tree of a "map" file and back. The game and the savegames
// reach it through mapSerializer(): the full map writer and reader unless tests set another.
#include <string>

namespace game {

class DataChunk;
class GameInstance;

namespace map {
class TileMap;
}

class MapSerializer {
public:
    virtual ~MapSerializer() {}
    // A new tree (owned by the caller), or null when the map cannot be stored.
    virtual DataChunk* write(map::TileMap const& map) = 0;
    // Builds a map from the tree and gives it to the game; false (game untouched) when the
    // tree holds no usable map.
    virtual bool read(DataChunk& data, GameInstance& game) = 0;
};

// Stores the map size only (tests): root container 2 holding one tile map chunk (id 1) of its
// own version, so that a full reader skips it instead of misreading it.
class MapSizeSerializer : public MapSerializer {
public:
    static const int kVersion = 0xFF;
    // Largest width or height accepted when reading.
    static const int kMaxSide = 512;

    DataChunk* write(map::TileMap const& map) override;
    bool read(DataChunk& data, GameInstance& game) override;
};

// The installed serializer (game::map::TileMapSerializer until another is set).
MapSerializer& mapSerializer();
// Not owned; null puts the full one back.
void setMapSerializer(MapSerializer* serializer);
void resetMapSerializer();

}  // namespace game

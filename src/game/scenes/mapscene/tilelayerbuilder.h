#pragma once
// The map layer's builder of tile frames. The projection of the map uses its tile metrics:
// a tile is 64 x 32 points and one unit of ground height rises 32 points.
namespace game {
namespace scenes {
namespace mapscene {

class TileLayerBuilder {
public:
    static constexpr int TILE_WIDTH = 64;
    static constexpr int TILE_HEIGHT = 32;
    static constexpr int ELEVATION_STEP = 32;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

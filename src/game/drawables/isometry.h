#pragma once
// The map's isometric projection, in points: what the drawables, the content's looks and the
// tile layer agree on.
namespace game {
namespace drawables {

// A tile's width and height and the rise of one unit of ground height.
constexpr int kTileWidth = 64;
constexpr int kTileHeight = 32;
constexpr int kHeightStep = 32;
// The art draws a tile 64 x 32 points; the projection spaces tiles half that, so the map's
// sprites are drawn at this scale.
constexpr float kTileArtScale = 0.5f;

}  // namespace drawables
}  // namespace game

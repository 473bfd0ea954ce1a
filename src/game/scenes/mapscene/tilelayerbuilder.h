#pragma once
// The ground's tile frames: pictures of one or more tiles whose corners carry fixed ground
// kinds and heights, read from the frame lists of a theme's tile sets, and the one builder
// that holds them, assigns a frame to every tile of a map and finds the street pieces.
#include <cstdint>
#include <string>
#include <vector>

#include "CCSAXParser.h"
#include "game/drawables/isometry.h"

namespace cocos2d {
class CCAnimation;
class CCObject;
class CCSpriteFrame;
}  // namespace cocos2d

namespace game {
class GameInstance;
class Theme;
namespace map {
class GroundType;
class StreetType;
class TileMap;
}  // namespace map

namespace scenes {
namespace mapscene {

// Tile metrics of the map projection (game/drawables/isometry.h).
using drawables::kHeightStep;
using drawables::kTileArtScale;
using drawables::kTileHeight;
using drawables::kTileWidth;

class TileFrame {
public:
    struct Corner {
        map::GroundType const* ground = nullptr;
        int subtype = 0;
        float height = 0.0f;  // relative to the frame's lowest whole height
    };

    TileFrame();
    ~TileFrame();
    TileFrame(TileFrame const&) = delete;
    TileFrame& operator=(TileFrame const&) = delete;

    int width = 1;
    int height = 1;
    float heightOffset = 0.0f;
    // Street and bridge pieces: the street kind and one bit per direction it connects in.
    map::StreetType const* streetType = nullptr;
    uint8_t connectionMask = 0;
    // Without animation index and extension.
    std::string name;
    // (width + 1) * (height + 1), row by row, x fastest.
    std::vector<Corner> corners;
    // Index = animation frame; gaps are null. Retained.
    std::vector<cocos2d::CCSpriteFrame*> spriteFrames;
    // Made from the sprite frames on first use by the renderer; retained.
    cocos2d::CCAnimation* animation = nullptr;
    float frameDelay = 0.1f;

    Corner const& corner(int i, int j) const { return corners[static_cast<size_t>(i + j * (width + 1))]; }
    // The frame fits at (x, y): inside the map, every corner of the same ground (and
    // subtype) and at the same height above the area's base as the map's node.
    bool matches(int x, int y, map::TileMap const* tileMap, bool withSubtype) const;
    // Share of the corners whose ground has the key of `ground` (0 to 1).
    float getGroundShare(map::GroundType const* ground) const;
    // Grows the list with null entries as needed; retains the frame.
    void setSpriteFrame(int index, cocos2d::CCSpriteFrame* frame);
    // Number of animation frames (the highest index + 1).
    int getFrameCount() const { return static_cast<int>(spriteFrames.size()); }
};

class TileLayerBuilder {
public:
    TileLayerBuilder();
    ~TileLayerBuilder();
    TileLayerBuilder(TileLayerBuilder const&) = delete;
    TileLayerBuilder& operator=(TileLayerBuilder const&) = delete;

    // The process-wide builder.
    static TileLayerBuilder& shared();

    // Reads "<name>.xml" from the bundle; false when it is missing or not well-formed. The
    // sprite sheet of the list must be in the sprite-frame cache: frames that are not there
    // are skipped.
    bool parseTileFrameList(std::string const& name);
    // Decodes one frame name ("tile_1x1_gcgc_1_0_01.png", "street_1x1_g_00000001_0_g.png",
    // with an optional animation index before the extension); names of another kind or with
    // a bad field are dropped (a bad size with a log line).
    void parseTile(std::string const& name, cocos2d::CCSpriteFrame* frame);
    // Deletes every frame; the metrics and the largest sizes stay.
    void clear();

    // Fills table[x + W * y] with a square frame for the top-left tile of each area it
    // covers (others null), choosing at random among matching frames; without a seed, one drawn
    // from the map's grounds (the same town gets the same frames).
    void assignTileFrames(map::TileMap const* tileMap, TileFrame const** table, bool withSubtype);
    void assignTileFrames(map::TileMap const* tileMap, TileFrame const** table, bool withSubtype, unsigned seed);
    // Appends street frames for the tile with exactly `mask`, or with `allowSplit` for its
    // single directions and straight pairs; false when nothing fits.
    bool findStreetFrames(int x, int y, map::StreetType const* type, uint8_t mask, map::TileMap const* tileMap,
                          std::vector<TileFrame*>& out, uint8_t const* taken, bool allowSplit);

    // The name of the one-tile piece that would draw the tile's street towards `mask`
    // ("street_1x1_g_00100010_0202_g"; "bridge" where a corner's ground only a bridge crosses).
    static std::string streetPieceName(int x, int y, map::StreetType const* type, uint8_t mask,
                                       map::TileMap const* tileMap);
    // A street tile whose pieces leave the directions of `mask` undrawn: the single piece of
    // each is recorded (each name once, with a log line naming the tile) as a piece the bundle
    // lacks (`--strict-bundle` lists them).
    void noteMissingStreetPieces(int x, int y, map::StreetType const* type, uint8_t mask, map::TileMap const* tileMap);
    // In the order first met; kept by clear().
    std::vector<std::string> const& getMissingStreetPieces() const { return missingStreetPieces; }
    void clearMissingStreetPieces() { missingStreetPieces.clear(); }

    std::vector<TileFrame*> const& getTileFrames() const { return tileFrames; }
    std::vector<TileFrame*> const& getStreetFrames() const { return streetFrames; }
    TileFrame* findFrame(std::string const& key) const;
    int getLargestTileFrame() const { return largestTileFrame; }
    int getLargestStreetFrame() const { return largestStreetFrame; }

    int tileWidth = kTileWidth;
    int tileHeight = kTileHeight;
    int heightStep = kHeightStep;

private:
    std::vector<TileFrame*> tileFrames;
    std::vector<TileFrame*> streetFrames;
    int largestTileFrame = 0;
    int largestStreetFrame = 0;
    std::vector<std::string> missingStreetPieces;
};

// Reads a tile frame list: every `sprite` element's `n` attribute names a frame of the
// cached sprite sheet.
class TileFrameListParser : public cocos2d::CCSAXDelegator {
public:
    explicit TileFrameListParser(TileLayerBuilder& builder_) : builder(builder_) {}

    static bool parse(TileLayerBuilder& builder, std::string const& name);

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override {}
    void textHandler(void* ctx, const char* s, int len) override {}

private:
    TileLayerBuilder& builder;
};

// Puts the tile sheets of the theme into the sprite-frame cache: the frames of every other
// theme's sheets (which share their names) leave it first. False when a sheet cannot be loaded.
bool loadTileSheets(Theme const* theme);

// Sets the shared builder's metrics, clears it and reads the frame lists of the game's
// current theme (its sprite sheets must be loaded). False when a list could not be read.
bool loadTileSets(GameInstance* game);

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

#pragma once
// One square of 16 x 16 tiles of the map view: the ground and street pieces of its tiles in
// two batches of one draw call each. Only super tiles in view are in the scene graph and
// hold GL buffers.
#include <map>
#include <vector>

#include "CCNode.h"
#include "game/scenes/mapscene/tilemapbatchnode.h"

namespace cocos2d {
class CCSprite;
class CCSpriteBatchNode;
class CCSpriteFrame;
class CCTexture2D;
}  // namespace cocos2d

namespace game {
namespace map {
class TileMap;
}

namespace scenes {
namespace mapscene {

class TileFrame;
class TileMapLayer;

class SuperTile : public cocos2d::CCNode {
public:
    static constexpr int kGroundZ = 0;
    static constexpr int kStreetZ = 2;

    // Autoreleased: the super tile of grid column a and row b.
    static SuperTile* create(map::TileMap* tileMap, int a, int b);

    int getColumn() const { return column; }
    int getRow() const { return row; }
    // First and last tile, inclusive.
    int getX0() const { return x0; }
    int getY0() const { return y0; }
    int getX1() const { return x1; }
    int getY1() const { return y1; }
    cocos2d::CCRect const& getRect() const { return rect; }
    void setRect(cocos2d::CCRect const& r) { rect = r; }

    // The tile-set textures (null skipped), before the first piece.
    void addTexture(cocos2d::CCTexture2D* texture);
    void setQuadCache(TileQuadCache* cache) { quadCache = cache; }
    // The frame's first picture at p (anchor bottom centre), drawn in the order added.
    void addGroundFrame(TileFrame* frame, cocos2d::CCPoint const& p, int z);
    void addStreetFrame(TileFrame* frame, cocos2d::CCPoint const& p, int z);
    void clearStreets();
    // The sprites of the ambient objects (grass tufts, stones, fish) on its tiles, animated,
    // in one sprite batch per texture.
    void addAmbientSprites(TileMapLayer* layer, map::TileMap* tileMap);
    int countAmbientSprites() const;
    // An animated water sparkle centred on p (layer points), one of the ambient sprites.
    void addSparkle(std::vector<cocos2d::CCSpriteFrame*> const& frames, cocos2d::CCPoint const& p, int z);
    int countSparkles() const { return sparkles; }
    void animate(float dt);
    TileMapBatchNode* getGroundBatch();
    // The ground batch that draws pieces of that sheet: one batch serves both sheets.
    TileMapBatchNode* getGroundBatch(cocos2d::CCTexture2D* texture) { return getGroundBatch(); }
    TileMapBatchNode* getStreetBatch();
    // Pieces held (tests and benchmarks).
    int countGroundPieces() const;
    int countStreetPieces() const;

    void setActive(bool on);
    bool isActive() const { return active; }
    // Either batch holds GL buffers.
    bool hasBuffers() const;

private:
    TileMapBatchNode* makeBatch(int capacity, int z);
    void addToAmbientBatch(cocos2d::CCSprite* sprite, int z);

    int column = 0;
    int row = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cocos2d::CCRect rect;
    bool active = false;
    std::vector<cocos2d::CCTexture2D*> textures;
    TileQuadCache* quadCache = nullptr;
    TileMapBatchNode* ground = nullptr;
    TileMapBatchNode* streets = nullptr;
    std::map<cocos2d::CCTexture2D*, cocos2d::CCSpriteBatchNode*> ambientBatches;
    int sparkles = 0;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

#pragma once
// One square of 16 x 16 tiles of the map view: the ground and street pieces of its tiles,
// one sprite batch per tile-set texture. Only super tiles in view are in the scene graph.
#include <map>

#include "CCNode.h"

namespace cocos2d {
class CCSpriteBatchNode;
class CCTexture2D;
}  // namespace cocos2d

namespace game {
namespace map {
class TileMap;
}

namespace scenes {
namespace mapscene {

class TileFrame;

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

    // The frame's first picture at p (anchor bottom centre), drawn in order of z.
    void addGroundFrame(TileFrame const* frame, cocos2d::CCPoint const& p, int z);
    void addStreetFrame(TileFrame const* frame, cocos2d::CCPoint const& p, int z);
    void clearStreets();
    // Pieces held (tests and benchmarks).
    int countGroundPieces() const;
    int countStreetPieces() const;

    void setActive(bool on) { active = on; }
    bool isActive() const { return active; }

private:
    void addFrame(std::map<cocos2d::CCTexture2D*, cocos2d::CCSpriteBatchNode*>& batches, int batchZ,
                  TileFrame const* frame, cocos2d::CCPoint const& p, int z);

    int column = 0;
    int row = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cocos2d::CCRect rect;
    bool active = false;
    std::map<cocos2d::CCTexture2D*, cocos2d::CCSpriteBatchNode*> groundBatches;
    std::map<cocos2d::CCTexture2D*, cocos2d::CCSpriteBatchNode*> streetBatches;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

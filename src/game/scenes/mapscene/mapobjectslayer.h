#pragma once
// The map objects of the view: one node inside the tile map layer that holds a wrapper per
// map object. The wrapper carries the object's drawable node, draws it at the scale of the
// map's art and skips it while its box lies outside the visible part of the map.
#include "CCGeometry.h"
#include "CCNode.h"
#include "CCOrderedQuadBatch.h"

namespace game {
namespace map {
class MapObject;
class TileMap;
}  // namespace map

namespace scenes {
namespace mapscene {

class TileMapLayer;

class MapObjectsLayer : public cocos2d::CCNode {
public:
    // Autoreleased; anchor and position (0, 0).
    static MapObjectsLayer* create(map::TileMap* tileMap);
    map::TileMap* getTileMap() const { return tileMap; }

    // Draws the objects in depth order with their sprites merged into few draw calls per
    // texture sheet (the same pixels as one call a sprite); unbatched, each sprite draws alone,
    // its corners placed as the batch places them.
    void visit() override;
    void setBatched(bool on) { batched = on; }
    bool isBatched() const { return batched; }
    // Draw calls (those sampling nearest among them) and sprites of the last batched draw.
    unsigned int lastDrawCalls() const { return drawCalls; }
    unsigned int lastNearestCalls() const { return nearestCalls; }
    unsigned int lastQuads() const { return quads; }

private:
    map::TileMap* tileMap = nullptr;
    bool batched = true;
    cocos2d::CCOrderedQuadBatch batch;
    unsigned int drawCalls = 0;
    unsigned int nearestCalls = 0;
    unsigned int quads = 0;
};

class MapObjectWrapper : public cocos2d::CCNode {
public:
    // How far the culling box reaches past the drawable's bounds (layer points, each side).
    static constexpr float kCullMarginX = 16.0f;
    static constexpr float kCullMarginY = 8.0f;

    ~MapObjectWrapper() override;
    // Autoreleased. Makes the object's drawable when it has none yet; the culling box is the
    // drawable's bounds at this moment, widened.
    static MapObjectWrapper* create(TileMapLayer* layer, map::MapObject* object);

    // Draws itself and its children only while the culling box meets the visible rectangle.
    void visit() override;
    // Its children in its place while in view, else nothing.
    BatchRole batchRole() override;
    // The culling box in layer points, relative to the wrapper's position.
    cocos2d::CCRect const& getCullingBox() const { return cullingBox; }
    // The culling box moved to where the wrapper stands meets the map layer's visible
    // rectangle (touching counts).
    bool isInView();
    map::MapObject* getMapObject() const { return object; }
    // The map layer is going away; from now on the wrapper always draws.
    void forgetLayer() { layer = nullptr; }

private:
    TileMapLayer* layer = nullptr;
    map::MapObject* object = nullptr;
    cocos2d::CCRect cullingBox;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

#pragma once
// The map objects of the view: one node inside the tile map layer that holds a wrapper per
// map object. The wrapper carries the object's drawable node, draws it at the scale of the
// map's art and skips it while its box lies outside the visible part of the map.
#include "CCGeometry.h"
#include "CCNode.h"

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

private:
    map::TileMap* tileMap = nullptr;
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

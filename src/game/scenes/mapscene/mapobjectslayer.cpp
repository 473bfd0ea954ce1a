/*
 * Draws map objects through one batch and leaves out those outside the visible area. The layer's
 * visit() offers its children to the batch and then flushes it. A wrapper ties one map object to
 * the tile layer, whose visible rectangle it checks both when batched and when visited directly.
 */
#include "game/scenes/mapscene/mapobjectslayer.h"

#include "CCRenderer.h"
#include "game/drawables/drawable.h"
#include "game/map/mapobject.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

MapObjectsLayer* MapObjectsLayer::create(map::TileMap* tileMap)
{
    MapObjectsLayer* l = new MapObjectsLayer();
    l->tileMap = tileMap;
    l->setAnchorPoint(CCPoint(0, 0));
    l->setPosition(CCPoint(0, 0));
    l->autorelease();
    return l;
}

void MapObjectsLayer::visit()
{
    if (!getIsVisible()) return;
    CCRenderer* renderer = CCRenderer::current();
    if (renderer) renderer->pushMatrix();
    transform();
    batch.resetCounts();
    batch.setOneCallAQuad(!batched);
    CCArray* children = getChildren();
    for (unsigned i = 0; children && i < children->count(); ++i) {
        batch.collect(static_cast<CCNode*>(children->objectAtIndex(i)));
    }
    // Must run before the counters are read and while the layer's matrix is still pushed.
    batch.flush();
    drawCalls = batch.drawCalls();
    nearestCalls = batch.nearestCalls();
    quads = batch.quadsCollected();
    if (renderer) renderer->popMatrix();
}

MapObjectWrapper::~MapObjectWrapper()
{
    // Both pointers are borrowed, so they are cleared and not deleted.
    object = nullptr;
    layer = nullptr;
}

MapObjectWrapper* MapObjectWrapper::create(TileMapLayer* layer, map::MapObject* object)
{
    MapObjectWrapper* w = new MapObjectWrapper();
    w->layer = layer;
    w->object = object;
    // Drawables place their sprites in the art's points; the map spaces tiles at this scale.
    w->setScale(kTileArtScale);
    CCRect box(0, 0, 0, 0);
    if (drawables::Drawable* d = drawables::Drawable::of(object)) {
        box = d->getBoundingBox();
    }
    // Computed once, relative to the wrapper's position. With a scale of 0.5 and a margin of 10, a
    // box at x 40 and 100 wide becomes x 10 and 70 wide. Without a drawable only the margins
    // remain.
    w->cullingBox =
        CCRect(box.origin.x * kTileArtScale - kCullMarginX, box.origin.y * kTileArtScale - kCullMarginY,
               box.size.width * kTileArtScale + 2 * kCullMarginX, box.size.height * kTileArtScale + 2 * kCullMarginY);
    w->autorelease();
    return w;
}

bool MapObjectWrapper::isInView()
{
    if (!layer) {
        return true;
    }
    CCRect const& v = layer->getVisibleRect();
    const CCPoint p = getPosition();
    const float x0 = p.x + cullingBox.origin.x;
    const float y0 = p.y + cullingBox.origin.y;
    const float x1 = x0 + cullingBox.size.width;
    const float y1 = y0 + cullingBox.size.height;
    // Boxes that merely touch the edge count as visible.
    return x0 <= v.origin.x + v.size.width && x1 >= v.origin.x && y0 <= v.origin.y + v.size.height && y1 >= v.origin.y;
}

CCNode::BatchRole MapObjectWrapper::batchRole()
{
    // A wrapper with a non-zero vertexZ is skipped by the batch even when it is in view.
    return getIsVisible() && getVertexZ() == 0.f && isInView() ? kBatchChildren : kBatchSkip;
}

void MapObjectWrapper::visit()
{
    if (isInView()) {
        CCNode::visit();
    }
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

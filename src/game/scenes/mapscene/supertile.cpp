#include "game/scenes/mapscene/supertile.h"

#include <algorithm>

#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

SuperTile* SuperTile::create(map::TileMap* tileMap, int a, int b)
{
    SuperTile* t = new SuperTile();
    t->column = a;
    t->row = b;
    t->x0 = 16 * a;
    t->y0 = 16 * b;
    t->x1 = std::min(16 * a + 15, tileMap->getWidth() - 1);
    t->y1 = std::min(16 * b + 15, tileMap->getHeight() - 1);
    t->autorelease();
    return t;
}

void SuperTile::addGroundFrame(TileFrame const* frame, CCPoint const& p, int z)
{
    addFrame(groundBatches, kGroundZ, frame, p, z);
}

void SuperTile::addStreetFrame(TileFrame const* frame, CCPoint const& p, int z)
{
    addFrame(streetBatches, kStreetZ, frame, p, z);
}

void SuperTile::addFrame(std::map<CCTexture2D*, CCSpriteBatchNode*>& batches, int batchZ, TileFrame const* frame,
                         CCPoint const& p, int z)
{
    CCSpriteFrame* picture = frame->spriteFrames.empty() ? nullptr : frame->spriteFrames[0];
    if (!picture) {
        return;
    }
    CCSpriteBatchNode*& batch = batches[picture->getTexture()];
    if (!batch) {
        batch = CCSpriteBatchNode::batchNodeWithTexture(picture->getTexture(), 64);
        addChild(batch, batchZ);
    }
    CCSprite* sprite = CCSprite::spriteWithSpriteFrame(picture);
    sprite->setAnchorPoint(CCPoint(0.5f, 0.0f));
    sprite->setScale(kTileArtScale);
    sprite->setPosition(p);
    batch->addChild(sprite, z);
}

void SuperTile::clearStreets()
{
    for (auto& kv : streetBatches) {
        kv.second->removeAllChildrenWithCleanup(true);
    }
}

int SuperTile::countGroundPieces() const
{
    int n = 0;
    for (auto const& kv : groundBatches) n += static_cast<int>(kv.second->getChildrenCount());
    return n;
}

int SuperTile::countStreetPieces() const
{
    int n = 0;
    for (auto const& kv : streetBatches) n += static_cast<int>(kv.second->getChildrenCount());
    return n;
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

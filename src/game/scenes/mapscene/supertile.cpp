/*
 * Collects the drawable pieces of one block of tiles and leaves the drawing to child batches. The
 * ground and street batches are made on first request with the texture list and quad cache as they
 * stand then, so both have to be set before a piece is added. Ambient sprites and sparkles go into
 * sprite batches of their own, ordered between ground and streets. They are stored relative to the
 * block's position, which therefore has to be set before they are added.
 */
#include "game/scenes/mapscene/supertile.h"

#include <algorithm>

#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "game/gameinstance.h"
#include "game/map/ambientobject.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "zkutil/engine/spriteutil.h"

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
    // The last block in each direction is cut at the map's edge: with a map width of 40, column 2
    // covers x from 32 to 39 instead of 47.
    t->x1 = std::min(16 * a + 15, tileMap->getWidth() - 1);
    t->y1 = std::min(16 * b + 15, tileMap->getHeight() - 1);
    t->autorelease();
    return t;
}

void SuperTile::addTexture(CCTexture2D* texture)
{
    if (texture && std::find(textures.begin(), textures.end(), texture) == textures.end()) {
        textures.push_back(texture);
    }
}

TileMapBatchNode* SuperTile::makeBatch(int capacity, int z)
{
    TileMapBatchNode* batch = TileMapBatchNode::create(textures, capacity);
    batch->setAnchorPoint(CCPoint(0.5f, 0));
    batch->setPosition(CCPoint(0, 0));
    batch->setQuadCache(quadCache);
    // addChild retains the batch, which is what keeps the plain pointers in ground and streets
    // valid.
    addChild(batch, z);
    return batch;
}

TileMapBatchNode* SuperTile::getGroundBatch()
{
    if (!ground) ground = makeBatch(1000, kGroundZ);
    return ground;
}

TileMapBatchNode* SuperTile::getStreetBatch()
{
    if (!streets) streets = makeBatch(256, kStreetZ);
    return streets;
}

void SuperTile::addGroundFrame(TileFrame* frame, CCPoint const& p, int z)
{
    getGroundBatch()->addTileFrame(frame, p, z);
}

void SuperTile::addStreetFrame(TileFrame* frame, CCPoint const& p, int z)
{
    getStreetBatch()->addTileFrame(frame, p, z);
}

// Empties the batch but keeps the node, so streets laid out anew reuse it.
void SuperTile::clearStreets()
{
    if (streets) streets->clear();
}

void SuperTile::addAmbientSprites(TileMapLayer* layer, map::TileMap* tileMap)
{
    Theme const* theme = tileMap->getGame() ? tileMap->getGame()->getTheme() : nullptr;
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            map::AmbientObject const* object = tileMap->getTile(x, y)->ambientObject;
            if (!object) continue;
            std::string const& name = object->getFrameName(theme);
            if (name.empty()) continue;
            CCSprite* sprite = zkutil::loadAnimatedSprite(name, 0.05f, 1);
            if (!sprite) continue;
            sprite->setAnchorPoint(CCPoint(0.5f, 0));
            sprite->setScale(kTileArtScale);
            const CCPoint p = layer->tileToNodePosition(x, y);
            sprite->setPosition(CCPoint(p.x - getPosition().x, p.y - getPosition().y));
            // Within one batch, tiles with a larger x + y are drawn later and cover the earlier
            // ones; (3, 4) and (4, 3) share order 7.
            addToAmbientBatch(sprite, x + y);
        }
    }
}

void SuperTile::addToAmbientBatch(CCSprite* sprite, int z)
{
    // The reference lets the null entry of a new texture be filled in place. A sprite batch draws
    // with a single texture, hence the key; 16 is only a starting capacity, which grows on demand.
    CCSpriteBatchNode*& batch = ambientBatches[sprite->getTexture()];
    if (!batch) {
        batch = CCSpriteBatchNode::batchNodeWithTexture(sprite->getTexture(), 16);
        addChild(batch, 1);
    }
    batch->addChild(sprite, z);
}

void SuperTile::addSparkle(std::vector<CCSpriteFrame*> const& frames, CCPoint const& p, int z)
{
    CCSprite* sprite = zkutil::makeAnimatedSprite(frames, 0.2f, 1);
    if (!sprite) {
        return;
    }
    sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
    sprite->setScale(kTileArtScale);
    sprite->setPosition(CCPoint(p.x - getPosition().x, p.y - getPosition().y));
    addToAmbientBatch(sprite, z);
    ++sparkles;
}

// Sparkles are included, as they sit in the same batches.
int SuperTile::countAmbientSprites() const
{
    int n = 0;
    for (auto const& kv : ambientBatches) n += static_cast<int>(kv.second->getChildrenCount());
    return n;
}

void SuperTile::animate(float dt)
{
    if (ground) ground->animate(dt);
}

void SuperTile::setActive(bool on)
{
    active = on;
    if (ground) ground->setActive(on);
    if (streets) streets->setActive(on);
}

bool SuperTile::hasBuffers() const
{
    return (ground && ground->hasBuffers()) || (streets && streets->hasBuffers());
}

int SuperTile::countGroundPieces() const
{
    return ground ? ground->getQuadCount() : 0;
}

int SuperTile::countStreetPieces() const
{
    return streets ? streets->getQuadCount() : 0;
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

/*
 * Flies a small group of animated birds across the map as one layer: the layer moves while its
 * child sprites only flap. Creation stores the scene first, because initialisation takes the tile
 * map from it, then places the birds and starts the flight as a move followed by a callback. A
 * per-frame update waits for a chance to play the one sound, and the callback at the end takes the
 * layer out of its parent.
 */
#include "game/scenes/mapscene/decogoose.h"

#include <vector>

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCSprite.h"
#include "game/audio/gamesounds.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

DecoGoose* DecoGoose::create(MapScene* scene)
{
    DecoGoose* goose = new DecoGoose();
    goose->mapScene = scene;
    goose->rowCount = 1;
    if (!goose->init()) {
        delete goose;
        return nullptr;
    }
    goose->autorelease();
    return goose;
}

// Gives 2 * rows - 1 birds: row 0 is the single bird at the tip and each later row adds one per
// wing. Birds of an earlier call are removed first, so a second call replaces them.
void DecoGoose::layOut(int rows, int k)
{
    removeAllChildrenWithCleanup(true);
    rowCount = rows;
    std::vector<CCSpriteFrame*> frames;
    zkutil::loadAnimationFrames("birds_2", frames);
    if (frames.empty()) {
        return;
    }
    for (int n = 0; n < rowCount; ++n) {
        for (int side = 0; side < (n == 0 ? 1 : 2); ++side) {
            // Each bird starts elsewhere in the wing beat.
            const int j = zkutil::viewRand.nextInt(static_cast<int>(frames.size()));
            for (int i = 0; i < j; ++i) {
                frames.push_back(frames.front());
                frames.erase(frames.begin());
            }
            CCSprite* bird = CCSprite::spriteWithSpriteFrame(frames.front());
            if (side == 0) {
                // With k = 10, row 1 stands at (32, 10) on this wing and at (-10, -32) on the
                // other.
                bird->setPosition(CCPoint(32.0f * n, static_cast<float>(static_cast<int>(n * k))));
            } else {
                bird->setPosition(CCPoint(static_cast<float>(static_cast<int>(-n * k)), -32.0f * n));
            }
            bird->setAnchorPoint(CCPoint(0.5f, 0.5f));
            bird->runAction(CCRepeatForever::actionWithAction(
                CCAnimate::actionWithAnimation(zkutil::makeAnimation(frames, 0.08f), false)));
            addChild(bird);
        }
    }
}

bool DecoGoose::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    soundPlayed = false;
    CCAssert(mapScene, "mapScene");
    if (!mapScene) {
        return false;
    }
    const int rows = zkutil::viewRand.nextInt(1, 3);
    const int k = zkutil::viewRand.nextInt(-10, 15);
    layOut(rows, k);

    TileMapLayer* layer = mapScene->getTileMapLayer();
    map::TileMap* tiles = layer ? layer->getTileMap() : nullptr;
    // Without a tile map the goose stays where it is and flightTime keeps its 0; a map 100 tiles
    // wide gives 50 seconds.
    if (tiles) {
        const int W = tiles->getWidth();
        const int H = tiles->getHeight();
        const int y0 = zkutil::viewRand.nextInt(0, static_cast<int>(layer->tileToNodePosition(0, H / 2).y));
        flightTime = W / 2.0f;
        setPosition(CCPoint(layer->tileToNodePosition(W - 1, 0).x, static_cast<float>(y0)));
        runAction(CCSequence::actionOneTwo(
            CCMoveTo::actionWithDuration(flightTime, CCPoint(0, layer->tileToNodePosition(0, H - 1).y + y0)),
            CCCallFuncN::actionWithTarget(this, callfuncN_selector(DecoGoose::flightEnded))));
    }
    scheduleUpdate();
    return true;
}

void DecoGoose::update(ccTime dt)
{
    if (soundPlayed) {
        return;
    }
    // The draw is repeated each frame in view and passes about one time in five, so the moment of
    // the sound varies.
    if (CCRect::CCRectContainsPoint(audio::gameSounds.getVisibleArea(), getPosition()) &&
        zkutil::viewRand.nextInt(0, 100) > 80) {
        audio::gameSounds.playAt(rowCount == 1 ? "sfx_environment_goose_single" : "sfx_environment_geese", nullptr,
                                 1.0f);
        soundPlayed = true;
    }
}

void DecoGoose::flightEnded(CCNode* node)
{
    // The node is this goose. Removal drops the parent's hold on it, so nothing may touch it
    // afterwards.
    node->removeFromParentAndCleanup(true);
}

void DecoGoose::onExit()
{
    unscheduleUpdate();
    CCLayer::onExit();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

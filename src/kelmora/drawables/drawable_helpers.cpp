/*
 * Builds sprites for building drawables so that missing art yields an empty sprite instead of
 * null, which lets callers set anchors and add children without testing the result. Frames come
 * from cocos2d's shared frame cache, so they have to be loaded there before a sprite is asked for.
 */
#include "kelmora/drawables/drawable_helpers.h"

#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/drawable.h"
#include "game/map/mapobject.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace kelmora {

// The drawable itself must not be null; only its object may be missing.
std::string typeIdOf(game::drawables::Drawable const* drawable)
{
    game::map::MapObject* object = drawable->getMapObject();
    return object ? object->getObjectTypeId() : std::string();
}

namespace drawables {

namespace {

CCSpriteFrameCache* frames()
{
    return CCSpriteFrameCache::sharedSpriteFrameCache();
}

}  // namespace

CCSprite* frameSprite(std::string const& frameName)
{
    if (CCSpriteFrame* frame = frames()->spriteFrameByName(frameName.c_str())) {
        return CCSprite::spriteWithSpriteFrame(frame);
    }
    return CCSprite::node();
}

bool hasAnimation(std::string const& base)
{
    return frames()->findSpriteFrame((base + ".00.png").c_str()) ||
           frames()->findSpriteFrame((base + ".0.png").c_str()) || frames()->findSpriteFrame((base + ".png").c_str());
}

CCSprite* animatedSprite(std::string const& base, float frameDelay, int mode)
{
    // Testing first keeps the loader from running for a base that has no frame in the cache.
    if (hasAnimation(base)) {
        return zkutil::loadAnimatedSprite(base, frameDelay, mode);
    }
    // Records the name the art lacks.
    frames()->spriteFrameByName((base + ".0.png").c_str());
    return CCSprite::node();
}

CCSprite* runningSprite(std::string const& firstFrame, std::string const& base, float frameDelay,
                        game::drawables::Drawable* drawable)
{
    CCSprite* sprite = frameSprite(firstFrame);
    game::drawables::Drawable::runAnimation(base, sprite, drawable, frameDelay, 1);
    return sprite;
}

void stopAll(CCNode* node)
{
    if (!node) {
        return;
    }
    node->stopAllActions();
}

void removeTag(CCNode* parent, int tag)
{
    // cocos2d reports a removal whose tag is not found, so the child is looked up first. Passing
    // true also stops the child's actions.
    if (parent && parent->getChildByTag(tag)) {
        parent->removeChildByTag(tag, true);
    }
}

}  // namespace drawables
}  // namespace kelmora

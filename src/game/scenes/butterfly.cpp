/*
 * Steers each butterfly by a wish and lets its motion lag behind it. When the timer in update()
 * runs out, decide() picks a state, a pace and a heading; every frame the velocity eases towards
 * that heading, or towards the followed butterfly, and moves the layer. A touch close by overrides
 * the choice with a flight until the timer runs out again. The members of a flock hold plain,
 * unretained pointers to each other, so a followed butterfly must outlive its follower's updates.
 */
#include "game/scenes/butterfly.h"

#include <cmath>

#include "CCDirector.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {

namespace {

// Scales the vector in place to length 1, so (3, 4) becomes (0.6, 0.8); a zero vector stays zero
// instead of being divided by 0.
void normalise(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
    }
}

}  // namespace

// The decision timer is left at 0, so the first update() that passes time calls decide() and
// replaces the heading and speed of 0.
Butterfly* Butterfly::create(char const* colorName, CCRect const& area)
{
    Butterfly* b = new Butterfly();
    b->colorName = colorName ? colorName : "";
    b->flightArea = area;
    b->state = zkutil::viewRand.nextInt(2) == 0 ? ButterflyState_Return : ButterflyState_Spread;
    b->velocity[0] = 2 * zkutil::viewRand.nextFloat() - 1;
    b->velocity[1] = 2 * zkutil::viewRand.nextFloat() - 1;
    // Not yet in an autorelease pool, hence the plain delete.
    if (!b->init()) {
        delete b;
        return nullptr;
    }
    b->autorelease();
    return b;
}

Butterfly::~Butterfly()
{
    // onExit() gives up the sprite and clears the pointer; this covers a butterfly that was
    // destroyed without it.
    if (sprite) {
        sprite->release();
    }
}

void Butterfly::addFlock(CCNode* parent, CCRect const& area, int z)
{
    std::vector<Butterfly*> flock;
    for (const char* colour : {"red", "blue", "yellow"}) {
        if (Butterfly* b = create(colour, area)) {
            flock.push_back(b);
            parent->addChild(b, z);
        }
    }
    // A second pass, because all must exist before they can be introduced. A colour that could not
    // be created is left out.
    for (Butterfly* b : flock) {
        b->setOthers(flock);
    }
}

// Appends without clearing, so one call for each butterfly is enough.
void Butterfly::setOthers(std::vector<Butterfly*> const& flock)
{
    for (Butterfly* b : flock) {
        if (b != this) {
            others.push_back(b);
        }
    }
}

bool Butterfly::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    // Drawn in statements of their own: C++ leaves open in which order function arguments are
    // evaluated.
    const float u1 = zkutil::viewRand.nextFloat();
    const float u2 = zkutil::viewRand.nextFloat();
    setPosition(
        CCPoint(flightArea.origin.x + flightArea.size.width * u1, flightArea.origin.y + flightArea.size.height * u2));
    const std::string base = "menu_butterfly_" + colorName;
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    if (cache->findSpriteFrame((base + ".0.png").c_str()) || cache->findSpriteFrame((base + ".00.png").c_str()) ||
        cache->findSpriteFrame((base + ".png").c_str())) {
        sprite = zkutil::loadAnimatedSprite(base, 0.08f, 1);
    } else {
        cache->spriteFrameByName((base + ".0.png").c_str());  // recorded as missing
        // An empty sprite stands in, so the code below has a node to work on.
        sprite = CCSprite::node();
    }
    sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
    sprite->setPosition(CCPoint(0, 0));
    sprite->retain();
    addChild(sprite);
    scheduleUpdate();
    setIsTouchEnabled(true);
    return true;
}

bool Butterfly::inside()
{
    return CCRect::CCRectContainsPoint(flightArea, getPosition());
}

// Most draws keep the current state and change just the pace and heading; that also holds for a
// fleeing butterfly inside the area.
void Butterfly::decide()
{
    decisionTimer = 1.5f + 4 * zkutil::viewRand.nextFloat();
    const int c = zkutil::viewRand.nextInt(0, 10);
    if (c == 0 && inside()) {
        state = ButterflyState_Wander;
    } else if (c == 1 && !inside()) {
        state = ButterflyState_Return;
    } else if (c == 2 && inside()) {
        state = ButterflyState_Spread;
    } else if (c == 3 && !others.empty()) {
        state = ButterflyState_Follow;
        followed = others[zkutil::viewRand.nextInt(static_cast<int>(others.size()))];
    }
    // Being outside overrules the draw, even one to follow.
    if (!inside()) {
        state = ButterflyState_Return;
    }
    speed = 1 + 5 * zkutil::viewRand.nextFloat();
    heading[0] = 0.5f + zkutil::viewRand.nextFloat();
    heading[1] = 0.5f + zkutil::viewRand.nextFloat();
    if (zkutil::viewRand.nextInt(2) == 0) {
        heading[0] = -heading[0];
    }
    if (zkutil::viewRand.nextInt(2) == 0) {
        heading[1] = -heading[1];
    }
    normalise(heading);
    const CCPoint p = getPosition();
    // Offset from the centre, about 1 at the edge of a square area. In one of 300 by 100 the scale
    // is 0.01, giving 1.5 at the right edge and 0.5 at the top.
    const float scale = 4.0f / (flightArea.size.width + flightArea.size.height);
    const float o[2] = {(p.x - (flightArea.origin.x + flightArea.size.width / 2)) * scale,
                        (p.y - (flightArea.origin.y + flightArea.size.height / 2)) * scale};
    // The farther from the centre, the more the offset outweighs the random heading.
    if (state == ButterflyState_Return) {
        heading[0] -= o[0];
        heading[1] -= o[1];
    } else if (state == ButterflyState_Spread) {
        heading[0] += o[0];
        heading[1] += o[1];
    }
    normalise(heading);
}

void Butterfly::update(ccTime dt)
{
    decisionTimer -= dt;
    if (decisionTimer < 0) {
        decide();
    }
    float target[2] = {heading[0], heading[1]};
    if (state == ButterflyState_Flee) {
        // The flight's heading fades, so the butterfly slows down until the next decision.
        heading[0] *= 1 - dt;
        heading[1] *= 1 - dt;
        target[0] = heading[0];
        target[1] = heading[1];
    } else if (state == ButterflyState_Follow) {
        CCAssert(followed != nullptr, "followed != NULL");
        if (followed) {
            const CCPoint d =
                CCPoint(followed->getPosition().x - getPosition().x, followed->getPosition().y - getPosition().y);
            target[0] = d.x;
            target[1] = d.y;
            normalise(target);
        }
    }
    for (int i = 0; i < 2; ++i) {
        // Closes half the gap per second: 5% of it in a frame of 0.1 s.
        velocity[i] += 0.5f * dt * (target[i] - velocity[i]);
    }
    const CCPoint p = getPosition();
    setPosition(CCPoint(p.x + dt * speed * 10 * velocity[0], p.y + dt * speed * 10 * velocity[1]));
    if (sprite) {
        if (velocity[0] < 0) {
            sprite->setFlipX(true);
        } else if (velocity[0] > 0) {
            sprite->setFlipX(false);
        }
    }
}

void Butterfly::registerWithTouchDispatcher()
{
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, 10, false);
}

bool Butterfly::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    const CCPoint t = CCDirector::sharedDirector()->convertToGL(touch->locationInView());
    const CCPoint p = getPosition();
    const float d[2] = {t.x - p.x, t.y - p.y};
    const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (sprite && dist < 3 * sprite->getContentSize().width && dist > 0) {
        state = ButterflyState_Flee;
        decisionTimer = 1.0f;
        // Dividing by the speed gives each flight the same pace: at speed 5 the heading has length
        // 10, at speed 2 length 25. Before the first decision the speed is 0, so 1 is used.
        const float s = speed > 0 ? speed : 1.0f;
        heading[0] = d[0] / dist * (-50 / s);
        heading[1] = d[1] / dist * (-50 / s);
    }
    return false;
}

void Butterfly::onExit()
{
    CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    if (sprite) {
        sprite->release();
        sprite = nullptr;
    }
    CCLayer::onExit();
}

}  // namespace game

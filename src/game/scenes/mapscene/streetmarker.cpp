/*
 * Builds one end of a previewed street as a placement object: a bouncing arrow above a pool node,
 * both tinted to show whether the spot is valid. Whether a street may end on a tile is asked of
 * the layer's tile map, while the price follows from the path handed in with setPath. Two markers
 * can be linked as partners; the one that shows price or buttons then takes them off the other.
 */
#include "game/scenes/mapscene/streetmarker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCSprite.h"
#include "game/action.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "kelmora/catalogue.h"
#include "kelmora/street_action.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
// The light pool lies this far below the marker's position; the handle reaches down to it.
const float kPoolDepth = 32.0f;
}  // namespace

StreetMarker* StreetMarker::create(TileMapLayer* owner)
{
    StreetMarker* marker = new StreetMarker(owner);
    if (!marker->init()) {
        delete marker;
        return nullptr;
    }
    marker->autorelease();
    marker->updateValidity(true);
    return marker;
}

bool StreetMarker::init()
{
    if (!PlacementObject::init()) return false;
    CCSprite* pool = zkutil::loadAnimatedSprite("built_lightpool", 0.05f, 1);
    // A pool that fails to load is replaced by an empty node, while a missing arrow picture
    // further down makes init fail and create return null.
    base = pool ? static_cast<CCNode*>(pool) : CCNode::node();
    base->setAnchorPoint(CCPoint(0.5f, 0));
    base->setPosition(CCPoint(0, -kPoolDepth));
    arrow = CCSprite::spriteWithSpriteFrameName("streets_waypoint_00.0.png");
    if (!arrow) return false;
    arrow->setAnchorPoint(CCPoint(0.5f, 0));
    arrow->setPosition(CCPoint(0, -16));
    // One cycle takes a second, half of it up from -16 to 0 and half back, so the loop restarts
    // where it began without a jump.
    arrow->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actionOneTwo(
        CCEaseSineOut::actionWithAction(CCMoveTo::actionWithDuration(0.5f, CCPoint(0, 0))),
        CCEaseSineIn::actionWithAction(CCMoveTo::actionWithDuration(0.5f, CCPoint(0, -16)))))));
    addChild(base);
    addChild(arrow);
    setAnchorPoint(CCPoint(0.5f, 0));
    return true;
}

bool StreetMarker::validate(map::Coordinate const& c)
{
    return kelmora::canEndStreetAt(*mapLayer->getTileMap(), c);
}

// With the arrow's anchor at its foot (ay = 0), a picture 40 points high is hit for dy from -32 to
// 40. Sideways its whole width counts on either side of dx = 0.
bool StreetMarker::hitTest(float dx, float dy)
{
    if (!arrow) return false;
    const CCSize size = arrow->getContentSize();
    const float ay = arrow->getAnchorPoint().y;
    if (std::abs(std::trunc(dx)) > size.width) return false;
    if (dy < -std::max(kPoolDepth, ay * size.height)) return false;
    return dy <= size.height * (1 - ay);
}

void StreetMarker::onValidated(bool ok)
{
    PlacementObject::onValidated(ok);
    CCAssert(arrow, "arrow");
    CCAssert(base, "base");
    const ccColor3B c = ok ? ccc3(255, 255, 255) : ccc3(255, 0, 0);
    arrow->runAction(CCTintTo::actionWithDuration(0.15f, c.r, c.g, c.b));
    base->runAction(CCTintTo::actionWithDuration(0.15f, c.r, c.g, c.b));
}

void StreetMarker::addOkCancelNodes()
{
    PlacementObject::addOkCancelNodes();
    if (partner) partner->removeOkCancelNodes();
}

CCPoint StreetMarker::controlsOffset() const
{
    return CCPoint(0, -kPoolDepth - 4);
}

void StreetMarker::updateCosts()
{
    hideCosts();
    if (partner) partner->hideCosts();
    map::StreetType const* type = mapLayer->getStreetType();
    map::TileMap* tileMap = mapLayer->getTileMap();
    for (map::PathNode const& node : path.getNodes()) {
        const map::Coordinate c = node.getCoordinate();
        CCAssert(tileMap->isWithinMap(c.x, c.y), "isWithinMap(x, y)");
    }
    const float price = type ? kelmora::streetPrice(*tileMap, path, *type) : 0.0f;
    const eco::ResourceAmount cost(&kelmora::resources::coins, price);
    setSingleCost(cost);
    // Without a game the cost counts as unaffordable, even at a price of 0, so the marker is not
    // allowed.
    GameInstance* game = getGame();
    const bool affordable = game && priceHeld(*game, {cost});
    showCosts(cost, affordable);
    setAllowed(affordable);
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

/*
 * Holds the node that shows a map object, and places, orders, tints and decorates it. The node is
 * made on first demand by getNode, and a wrapper may stand between it and the map layer, so code
 * that places the object works on getRootNode. Icons live in a separately allocated set under the
 * node: keyed ones stay in a centred row until removed, volatile ones wait in a queue that a timer
 * empties one at a time. After detach the object is gone but the nodes remain, without running
 * actions, until the destructor.
 */
#include "game/drawables/drawable.h"

#include <algorithm>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "game/drawables/buildingdrawable.h"
#include "game/drawables/isometry.h"
#include "game/drawables/selectionshape.h"
#include "game/map/mapobject.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "util/rect_union.h"
#include "util/renderswitchnode.h"
#include "zkutil/engine/animationscript.h"
#include "zkutil/engine/spriteutil.h"

using namespace cocos2d;

namespace game {
namespace drawables {

namespace {

const int kIconGap = 2;
const float kVolatileInterval = 0.6f;
// High enough to lie above the decay and snow overlays, which share the same parent.
const int kIconRootZ = 9999;

// Calls fn on the node and every descendant, children last first.
template <class Fn>
void forEachDescendant(CCNode* n, Fn const& fn)
{
    fn(n);
    if (CCArray* children = n->getChildren()) {
        // Testing before the decrement lets the unsigned index end at zero and copes with an empty
        // list.
        for (unsigned i = children->count(); i-- > 0;) {
            forEachDescendant(static_cast<CCNode*>(children->objectAtIndex(i)), fn);
        }
    }
}

void addNodeBox(CCNode* n, CCRect& rect, CCPoint const& offset)
{
    const CCSize size = n->getContentSize();
    const CCPoint anchor = n->getAnchorPoint();
    // A 64 x 32 node with anchor (0.5, 0) at offset (0, 0) covers x from -32 to 32 and y from 0 to
    // 32. Positions are added up on the way down, while scale and rotation are not taken into
    // account.
    const CCRect box(offset.x - size.width * anchor.x, offset.y - size.height * anchor.y, size.width, size.height);
    const float left = std::min(rect.origin.x, box.origin.x);
    const float bottom = std::min(rect.origin.y, box.origin.y);
    const float right = std::max(rect.origin.x + rect.size.width, box.origin.x + box.size.width);
    const float top = std::max(rect.origin.y + rect.size.height, box.origin.y + box.size.height);
    rect = CCRect(left, bottom, right - left, top - bottom);
    if (CCArray* children = n->getChildren()) {
        for (unsigned i = children->count(); i-- > 0;) {
            CCNode* child = static_cast<CCNode*>(children->objectAtIndex(i));
            const CCPoint p = child->getPosition();
            addNodeBox(child, rect, CCPoint(offset.x + p.x, offset.y + p.y));
        }
    }
}

// The trimmed frames of the visible sprites under n, in the coordinates toNode leads to;
// overlays (icons) and smoke are no part of the picture.
void addPictures(CCNode* n, CCAffineTransform const& toNode, CCRect& box, bool& any)
{
    // Leaving here drops the whole subtree, so children of a hidden node do not count either.
    if (!n->getIsVisible() || dynamic_cast<RenderSwitchNode*>(n) || n->getTag() == BuildingDrawable::kSmokeTag) {
        return;
    }
    if (auto* sprite = dynamic_cast<CCSprite*>(n)) {
        const CCRect frame = sprite->getTextureRect();
        if (frame.size.width > 0 && frame.size.height > 0 && sprite->getOpacity() > 0) {
            // The offset of a trimmed frame is in pixels while its rectangle is in points, hence
            // the division by the scale factor.
            const CCPoint offset = sprite->getOffsetPositionInPixels();
            const float k = CC_CONTENT_SCALE_FACTOR();
            const CCRect local(offset.x / k, offset.y / k, frame.size.width, frame.size.height);
            const CCRect placed = CCRectApplyAffineTransform(local, toNode);
            // The first picture replaces the box. Joining it with the initial empty rectangle
            // would pull the origin into the result.
            box = any ? util::rectUnion(box, placed) : placed;
            any = true;
        }
    }
    if (CCArray* children = n->getChildren()) {
        for (unsigned i = 0; i < children->count(); ++i) {
            CCNode* child = static_cast<CCNode*>(children->objectAtIndex(i));
            // The child's own transform is applied first and the way up to the start node after
            // it; swapping the two would misplace nested sprites.
            addPictures(child, CCAffineTransformConcat(child->nodeToParentTransform(), toNode), box, any);
        }
    }
}

}  // namespace

// State of the icons, allocated by needIconNodes so that objects without icons do without it. The
// root, the keyed icons and the queued wrappers are each retained here; a wrapper's reference ends
// when it is shown.
struct Drawable::IconSet {
    CCNode* iconRoot = nullptr;
    // Byte-wise key order; each icon sits in a holder of its own under the icon root.
    std::map<std::string, CCNode*> keyedIcons;
    std::vector<CCNode*> volatileQueue;
    // True from the first queued icon until a timer call finds the queue empty, which keeps the
    // selector from being scheduled twice.
    bool timerRunning = false;
    bool nextOnLeft = false;
};

Drawable::Drawable(map::MapObject* object)
    : mapObject(object), selectionShape(NonSelectableShape::shared()), ownNode(nullptr), wrapperNode(nullptr),
      icons(nullptr), zOrder(0), groundLevel(false), iconsSuppressed(false)
{
}

Drawable::~Drawable()
{
    // Icons go first because they hang under the node, then the wrapper, then the node itself.
    // Each removal comes before the release that may destroy the node.
    if (icons) {
        for (auto& entry : icons->keyedIcons) {
            entry.second->removeFromParentAndCleanup(true);
            entry.second->release();
        }
        for (CCNode* wrapper : icons->volatileQueue) {
            wrapper->release();
        }
        icons->iconRoot->removeFromParentAndCleanup(true);
        icons->iconRoot->release();
        delete icons;
        icons = nullptr;
    }
    if (wrapperNode) {
        setWrapperNode(nullptr);
    }
    if (ownNode) {
        // A node without a parent gets no cleanup by removal, so its actions are stopped by hand.
        forEachDescendant(ownNode, [](CCNode* n) { n->stopAllActions(); });
        if (ownNode->getParent()) {
            ownNode->removeFromParentAndCleanup(true);
        }
        ownNode->release();
        ownNode = nullptr;
    }
}

Drawable* Drawable::of(map::MapObject* object)
{
    // Gives null for a null object and for one whose drawable is absent or of another kind, so
    // callers need a single test.
    return object ? dynamic_cast<Drawable*>(object->getDrawable()) : nullptr;
}

void Drawable::detach()
{
    // From here on setPosition does nothing and calculateZOrder repeats the last order.
    mapObject = nullptr;
    if (ownNode) {
        forEachDescendant(ownNode, [](CCNode* n) { n->stopAllActions(); });
    }
}

void Drawable::setIconsSuppressed(bool suppressed)
{
    // Hides the icons that exist. Keyed icons added meanwhile are dropped rather than postponed,
    // while volatile ones still pass through the queue under the hidden root.
    iconsSuppressed = suppressed;
    if (icons) {
        icons->iconRoot->setIsVisible(!suppressed);
    }
}

CCNode* Drawable::getNode()
{
    if (!ownNode) {
        ownNode = createNode();
        CCAssert(ownNode, "node");
        // The node has to be stored and retained before onNodeCreated, because that call may add
        // icons, which ask for the node again; otherwise a second one would be made.
        ownNode->retain();
        ownNode->setAnchorPoint(CCPoint(0.5f, 0));
        onNodeCreated(ownNode);
    }
    return ownNode;
}

CCNode* Drawable::getRootNode()
{
    return wrapperNode ? wrapperNode : getNode();
}

void Drawable::setPosition(float x, float y)
{
    map::MapObject* object = mapObject;
    if (!object || !object->getMap()) {
        return;
    }
    map::TileMap const* tileMap = object->getMap();
    const int w = object->getWidth();
    const int h = object->getHeight();
    const int s = tileMap->getWidth() + tileMap->getHeight();
    // Rounds to the nearest tile, as a tile reaches half a unit to either side of its coordinates.
    // The height below is read at the object's own position, so x and y should agree with it.
    const int tx = static_cast<int>(object->getX() + 0.5f);
    const int ty = static_cast<int>(object->getY() + 0.5f);
    float g;
    CCAssert(tileMap->isWithinMap(tx, ty), "isWithinMap(x, y)");
    map::Tile const* tile = tileMap->getTile(tx, ty);
    if (w == 1 && h == 1 && !tile->isFlat()) {
        // Between the four corners of the tile (north, east, south, west).
        const float fx = object->getX() - static_cast<float>(tx) + 0.5f;
        const float fy = object->getY() - static_cast<float>(ty) + 0.5f;
        const map::Tile::Nodes corners = tile->nodes();
        const float c0 = corners.north->height;
        const float c1 = corners.east()->height;
        const float c2 = corners.south()->height;
        const float c3 = corners.west()->height;
        // Blends the corner heights by distance: (0, 0) gives north, (1, 0) east, (1, 1) south and
        // (0, 1) west, so a unit walks up a slope without jumps.
        g = (1 - fy) * ((1 - fx) * c0 + fx * c1) + fy * ((1 - fx) * c3 + fx * c2);
    } else {
        g = tileMap->getBaseZ(tx, ty, w, h);
    }
    // The corner with the largest x and y is the one nearest the viewer: a 2 x 2 object at (3, 5)
    // is placed by (4, 6).
    const float farX = x + static_cast<float>(w - 1);
    const float farY = y + static_cast<float>(h - 1);
    const float tw = static_cast<float>(kTileWidth);
    const float th = static_cast<float>(kTileHeight);
    const float step = static_cast<float>(kHeightStep);
    // One step in x moves a quarter tile width right and a quarter tile height down, one step in y
    // the same amount left and down. One unit of ground height lifts the picture by half a height
    // step.
    const float screenX = static_cast<float>(kTileWidth * s) / 8 + tw * (farX - farY) / 4;
    const float screenY = static_cast<float>(kTileHeight * s) / 8 + th * (static_cast<float>(s / 2) - farX - farY) / 4 -
                          step * (1 - g) / 2 + static_cast<float>(kTileHeight / 2);
    getRootNode()->setPosition(CCPoint(screenX, screenY));
    // Comes last because the order depends on the object's coordinates as well.
    updateZOrder();
}

unsigned short Drawable::calculateZOrder()
{
    if (!mapObject) {
        return zOrder;
    }
    const int base = static_cast<int>((mapObject->getX() + mapObject->getY()) * 4 + 0.5f);
    // A larger x + y lies lower on screen and is drawn later. A 2 x 3 object at (10, 5) gets 60 +
    // 400 + 12 = 472, or 272 at ground level. The difference of 200 equals 50 tiles of x + y. The
    // sum has to fit an unsigned short.
    const int z = base + (groundLevel ? 200 : 400) + 4 * std::max(mapObject->getWidth(), mapObject->getHeight());
    return static_cast<unsigned short>(z);
}

void Drawable::updateZOrder()
{
    const unsigned short old = zOrder;
    zOrder = calculateZOrder();
    if (zOrder != old && mapObject && mapObject->getMap()) {
        // The map hears of the new order even when there is no node yet.
        mapObject->getMap()->notifyZOrderChanged(mapObject, zOrder);
    }
    // Reads the members instead of getRootNode, which would create the node merely to sort it.
    CCNode* root = wrapperNode ? wrapperNode : ownNode;
    if (!root || !root->getParent()) {
        return;
    }
    // Compared with the node's own order, since it may have been added to its parent under another
    // one.
    if (root->getZOrder() != zOrder) {
        root->getParent()->reorderChild(root, zOrder);
        onZOrderChanged(zOrder);
    }
}

void Drawable::setGroundLevel(bool on)
{
    groundLevel = on;
    updateZOrder();
}

void Drawable::setWrapperNode(CCNode* wrapper)
{
    CCNode* oldParent = nullptr;
    if (wrapperNode) {
        oldParent = wrapperNode->getParent();
        // No cleanup here, so the animations of the own node survive the change of wrapper; the
        // reference held in ownNode keeps it alive in between.
        wrapperNode->removeAllChildrenWithCleanup(false);
        wrapperNode->removeFromParentAndCleanup(true);
        wrapperNode->release();
        wrapperNode = nullptr;
    }
    if (wrapper) {
        wrapperNode = wrapper;
        wrapperNode->retain();
        // cocos2d asserts that an added child has no parent, so without an old wrapper the own
        // node must not be on the map yet. The new wrapper takes the place of the old one there;
        // passing null leaves the own node without a parent.
        wrapperNode->addChild(getNode());
        if (oldParent) {
            oldParent->addChild(wrapperNode, zOrder);
        }
    }
    if (ownNode) {
        // Inside a wrapper the own node sits at the origin, as the wrapper carries the map
        // position. Without one, setPosition below places the own node again.
        ownNode->setPosition(CCPoint(0, 0));
    }
    if (mapObject && mapObject->getMap()) {
        setPosition(mapObject->getX(), mapObject->getY());
    }
}

CCRect Drawable::getBoundingBox()
{
    // Starts as a point at the origin, so the result contains the origin even if the nodes lie
    // elsewhere. Icons count here, unlike in getPictureBox.
    CCRect rect(0, 0, 0, 0);
    addNodeBox(getRootNode(), rect, CCPoint(0, 0));
    return rect;
}

CCRect Drawable::getPictureBox()
{
    CCRect box(0, 0, 0, 0);
    bool any = false;
    // Starts with the identity, so the box is in the node's own coordinates; it stays empty when
    // nothing visible is found.
    addPictures(getNode(), CCAffineTransformIdentity, box, any);
    return box;
}

CCRect Drawable::getPreviewBox()
{
    auto empty = [](CCRect const& r) { return r.size.width <= 0 || r.size.height <= 0; };
    // Tries the visible picture, then the selection shape, then the node sizes, and ends with 64 x
    // 64, so the caller gets a box with a positive area.
    CCRect box = getPictureBox();
    if (empty(box) && selectionShape) {
        box = selectionShape->getBoundingBox();
    }
    if (empty(box)) {
        box = getBoundingBox();
    }
    return empty(box) ? CCRect(0, 0, 64, 64) : box;
}

void Drawable::setColor(unsigned char r, unsigned char g, unsigned char b, float duration)
{
    forEachSprite([&](CCSprite* sprite) {
        // Zero means at once, without an action. The walk reaches overlays and icons under the
        // node too, not just the object's own picture.
        if (duration == 0) {
            sprite->setColor(ccc3(r, g, b));
        } else {
            sprite->runAction(CCTintTo::actionWithDuration(duration, r, g, b));
        }
    });
}

void Drawable::setOpacity(unsigned char opacity, float duration)
{
    forEachSprite([&](CCSprite* sprite) {
        if (duration == 0) {
            sprite->setOpacity(opacity);
        } else {
            sprite->runAction(CCFadeTo::actionWithDuration(duration, opacity));
        }
    });
}

void Drawable::forEachSprite(std::function<void(CCSprite*)> const& fn)
{
    // Does not make the node: a colour or opacity set before it exists is not remembered.
    if (!ownNode) {
        return;
    }
    forEachDescendant(ownNode, [&](CCNode* n) {
        if (CCSprite* sprite = dynamic_cast<CCSprite*>(n)) {
            fn(sprite);
        }
    });
}

// ---- icons ----

void Drawable::needIconNodes()
{
    if (icons) {
        return;
    }
    // Tickets and produced amounts may arrive before the map layer asked for the node. Making
    // it may already have made the icons (onNodeCreated adds some).
    CCNode* n = getNode();
    if (icons) {
        return;
    }
    icons = new IconSet();
    icons->iconRoot = CCNode::node();
    icons->iconRoot->retain();
    icons->iconRoot->setAnchorPoint(CCPoint(0.5f, 0.5f));
    icons->iconRoot->setPosition(getIconPosition());
    icons->iconRoot->setIsVisible(!iconsSuppressed);
    // The switch node marks the icons as overlays, which keeps them out of getPictureBox.
    n->addChild(RenderSwitchNode::create(icons->iconRoot, RenderSwitchNode::kBitOverlays), kIconRootZ);
}

CCNode* Drawable::getIconRoot() const
{
    return icons ? icons->iconRoot : nullptr;
}

size_t Drawable::getVolatileQueueSize() const
{
    return icons ? icons->volatileQueue.size() : 0;
}

bool Drawable::isVolatileTimerRunning()
{
    return CCScheduler::sharedScheduler()->isScheduled(schedule_selector(Drawable::showNextVolatileIcon), this);
}

void Drawable::addIcon(std::string const& key, CCNode* icon, bool alert, bool bounce)
{
    if (iconsSuppressed || !icon) {
        return;
    }
    needIconNodes();
    std::map<std::string, CCNode*>::iterator it = icons->keyedIcons.find(key);
    if (it != icons->keyedIcons.end()) {
        CCNode* old = it->second;
        // The holder must be read before the icon leaves it, and goes too, or an empty node would
        // stay under the root for each replaced icon.
        CCNode* holder = old->getParent();
        old->removeFromParentAndCleanup(true);
        if (holder) {
            holder->removeFromParentAndCleanup(true);
        }
        old->release();
        icons->keyedIcons.erase(it);
    }
    icon->retain();
    icons->keyedIcons[key] = icon;
    // The layout moves the holder and the bounce moves the icon inside it. With a single node the
    // running move action would overwrite the place that layoutIcons assigns.
    CCNode* holder = CCNode::node();
    icon->setAnchorPoint(CCPoint(0.5f, 0.5f));
    holder->addChild(icon);
    icons->iconRoot->addChild(holder);
    if (alert) {
        if (CCSprite* badge = CCSprite::spriteWithSpriteFrameName("alert.0.png")) {
            badge->setAnchorPoint(CCPoint(0, 0));
            badge->setPosition(CCPoint(0, 0));
            // As a child of the icon the badge bounces, moves and disappears with it.
            icon->addChild(badge);
        }
    }
    if (bounce) {
        // Up and down cancel out, so the endless repeat does not drift.
        CCFiniteTimeAction* up = CCEaseSineInOut::actionWithAction(CCMoveBy::actionWithDuration(1.0f, CCPoint(0, 8)));
        CCFiniteTimeAction* down =
            CCEaseSineInOut::actionWithAction(CCMoveBy::actionWithDuration(1.0f, CCPoint(0, -8)));
        icon->runAction(
            CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actionOneTwo(up, down))));
    }
    layoutIcons();
}

void Drawable::addIcon(std::string const& key, std::string const& frameName, bool alert, bool bounce)
{
    if (iconsSuppressed) {
        return;
    }
    addIcon(key, CCSprite::spriteWithSpriteFrameName(frameName.c_str()), alert, bounce);
}

float Drawable::getIconsWidth() const
{
    if (!icons) {
        return 0;
    }
    // Starts one gap below zero because n icons have n - 1 gaps: widths 20 and 30 give -2 + 22 +
    // 32 = 52.
    float width = -kIconGap;
    for (auto const& entry : icons->keyedIcons) {
        width += entry.second->getContentSize().width + kIconGap;
    }
    return width;
}

void Drawable::layoutIcons()
{
    if (!icons || icons->keyedIcons.empty()) {
        return;
    }
    // Centres the row on the icon root. For widths 20 and 30 it runs from -26 to 26, with the
    // holders at -16 and 11.
    float a = -getIconsWidth() / 2;
    for (auto const& entry : icons->keyedIcons) {
        const float b = entry.second->getContentSize().width;
        if (CCNode* holder = entry.second->getParent()) {
            holder->setPosition(CCPoint(a + b / 2, 0));
        }
        a += b + kIconGap;
    }
}

CCNode* Drawable::takeIcon(std::string const& key)
{
    if (!icons) {
        return nullptr;
    }
    std::map<std::string, CCNode*>::iterator it = icons->keyedIcons.find(key);
    if (it == icons->keyedIcons.end()) {
        return nullptr;
    }
    CCNode* icon = it->second;
    CCNode* holder = icon->getParent();
    if (holder) {
        // Hands the icon over from its holder to the icon root at the same place and without
        // cleanup, so its actions go on and the caller can animate or remove it. The reference
        // from addIcon bridges the moment without a parent and is released once the root holds the
        // icon.
        icon->setPosition(holder->getPosition());
        holder->removeChild(icon, false);
        icons->iconRoot->addChild(icon);
        holder->removeFromParentAndCleanup(true);
    }
    icons->keyedIcons.erase(it);
    icon->release();
    layoutIcons();
    return icon;
}

void Drawable::removeIcon(std::string const& key)
{
    if (CCNode* icon = takeIcon(key)) {
        // An unknown key yields null above and changes nothing.
        icon->removeFromParentAndCleanup(true);
    }
}

void Drawable::removeIcon(CCNode* icon)
{
    if (!icons) {
        return;
    }
    for (auto const& entry : icons->keyedIcons) {
        if (entry.second == icon) {
            // The key is copied because takeIcon erases the entry it lives in; for the same reason
            // the loop must end right after the removal.
            const std::string key = entry.first;
            removeIcon(key);
            break;
        }
    }
    std::vector<CCNode*>& queue = icons->volatileQueue;
    // A wrapper that was already shown is no longer queued, so its reference is not released
    // twice.
    std::vector<CCNode*>::iterator it = std::find(queue.begin(), queue.end(), icon);
    if (it != queue.end()) {
        queue.erase(it);
        icon->release();
    }
}

bool Drawable::hasIcons() const
{
    return icons && !icons->keyedIcons.empty();
}

bool Drawable::hasIcon(std::string const& key) const
{
    return icons && icons->keyedIcons.count(key) > 0;
}

bool Drawable::iconCovers(CCPoint const& worldPoint) const
{
    if (!icons || iconsSuppressed || !icons->iconRoot->getIsVisible()) {
        return false;
    }
    for (auto const& entry : icons->keyedIcons) {
        CCNode* icon = entry.second;
        if (!icon->getIsVisible()) continue;
        // Node space starts at the icon's lower left corner, so the test runs from zero to its
        // size and follows bounce and scale. Volatile icons do not count.
        const CCPoint q = icon->convertToNodeSpace(worldPoint);
        const CCSize size = icon->getContentSize();
        if (q.x >= 0 && q.y >= 0 && q.x <= size.width && q.y <= size.height) {
            return true;
        }
    }
    return false;
}

CCPoint Drawable::getIconPosition()
{
    const CCRect box = selectionShape->getBoundingBox();
    // The middle of the upper edge: a box from (-32, 0) sized 64 x 48 gives (0, 48).
    return CCPoint(box.origin.x + box.size.width / 2, box.origin.y + box.size.height);
}

void Drawable::addVolatileIcon(CCNode* icon)
{
    if (!icon) {
        return;
    }
    needIconNodes();
    VolatileIconNodeWrapper* wrapper = VolatileIconNodeWrapper::withNode(this, icon);
    // The wrapper is autoreleased, so the queue needs a reference of its own until the icon is
    // shown.
    wrapper->retain();
    icons->volatileQueue.push_back(wrapper);
    if (!icons->timerRunning) {
        icons->timerRunning = true;
        // The first icon also waits for the interval, which spaces out effects that arrive in the
        // same frame.
        CCScheduler::sharedScheduler()->scheduleSelector(schedule_selector(Drawable::showNextVolatileIcon), this,
                                                         kVolatileInterval, false);
    }
}

void Drawable::showNextVolatileIcon(float dt)
{
    if (!icons) {
        return;
    }
    // The timer stops one interval after the last icon: three icons appear at about 0.6, 1.2 and
    // 1.8 seconds, and the call at 2.4 ends it. The next addVolatileIcon starts it again.
    if (icons->volatileQueue.empty()) {
        icons->timerRunning = false;
        CCScheduler::sharedScheduler()->unscheduleSelector(schedule_selector(Drawable::showNextVolatileIcon), this);
        return;
    }
    CCNode* wrapper = icons->volatileQueue.front();
    icons->volatileQueue.erase(icons->volatileQueue.begin());
    // Added to the root before the queue's reference is released, otherwise the wrapper could be
    // destroyed here.
    icons->iconRoot->addChild(wrapper);
    wrapper->release();
    const float side = icons->nextOnLeft ? -0.5f : 0.5f;
    // Places the icon beside the keyed row, right and left in turn. With a row 52 wide and an icon
    // 28 wide the centre is 40 out, so a centred icon just touches the row's edge.
    wrapper->setPosition(CCPoint((getIconsWidth() + wrapper->getContentSize().width) * side, 0));
    icons->nextOnLeft = !icons->nextOnLeft;
}

VolatileIconNodeWrapper* VolatileIconNodeWrapper::withNode(Drawable* drawable, CCNode* icon)
{
    VolatileIconNodeWrapper* wrapper = new VolatileIconNodeWrapper();
    wrapper->autorelease();
    wrapper->drawable = drawable;
    // The icon must not have a parent yet. Its size, anchor and position pass to the wrapper and
    // its own are reset, so moving the wrapper moves the icon as if it stood alone.
    wrapper->addChild(icon);
    wrapper->setContentSize(icon->getContentSize());
    wrapper->setAnchorPoint(icon->getAnchorPoint());
    wrapper->setPosition(icon->getPosition());
    icon->setAnchorPoint(CCPoint(0, 0));
    icon->setPosition(CCPoint(0, 0));
    return wrapper;
}

void VolatileIconNodeWrapper::removeChild(CCNode* child, bool cleanup)
{
    CCArray* children = getChildren();
    if (!children || !children->containsObject(child)) {
        return;
    }
    // An effect that ends removes itself from its parent, which leads here. The wrapper then
    // leaves the queue if it is still waiting, and leaves the icon root once it is empty, so no
    // shells pile up.
    CCNode::removeChild(child, cleanup);
    drawable->removeIcon(this);
    if (getChildrenCount() == 0 && getParent()) {
        // Kept alive until the removal is done: the parent may hold the last reference.
        retain();
        removeFromParentAndCleanup(true);
        release();
    }
}

// ---- animations ----

CCAction* Drawable::prepareAnimationAction(Drawable* drawable, CCAction* action)
{
    if (zkutil::AnimationScriptDelegateAction* script = dynamic_cast<zkutil::AnimationScriptDelegateAction*>(action)) {
        // Scripted animations get the map object under this name; a null drawable hands them null.
        // Other actions pass through unchanged.
        script->setUserData("object", drawable ? drawable->getMapObject() : nullptr);
    }
    return action;
}

void Drawable::runAnimationAction(CCAction* action, CCNode* target, Drawable* drawable)
{
    // A missing action or target is ignored, so callers can pass on what they have.
    if (action && target) {
        target->runAction(prepareAnimationAction(drawable, action));
    }
}

void Drawable::runAnimation(std::string const& name, CCNode* target, Drawable* drawable, float frameDelay, int mode)
{
    // If no animation of this name can be loaded, the target keeps its present picture.
    if (CCAction* action = zkutil::loadAnimationAction(name, frameDelay, mode)) {
        runAnimationAction(action, target, drawable);
    }
}

}  // namespace drawables
}  // namespace game

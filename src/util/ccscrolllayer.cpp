/*
 * Shows a column or row of nodes through a view by moving one container that holds them. Drags
 * feed motionX and motionY, which update() turns into positions, while the wheel and
 * scrollToShow() compute a position directly; all of them end in placeContainer(), which applies
 * the limits and moves the scrollbar thumb. In a column y points up, so the first item has the
 * highest y and the list's start shows at the lowest container position. A solved item leaves in
 * stages: animation, delayed detachment with shrunken content, then a slide in update() that
 * closes the gap.
 */
#include "util/ccscrolllayer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCArray.h"
#include "CCDirector.h"
#include "CCEGLView.h"
#include "CCGL.h"
#include "CCMenu.h"
#include "CCSet.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "CCTouchHandler.h"
#include "util/touchtakeover.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace util {

namespace {

// Quest slot parts the removal animates.
const int kSlotPieceTags[] = {101, 102, 103};
const int kRewardPlateTags[] = {110, 111, 112};
const int kRewardMenuTag = 115;
// The quest's description under its title fades with the slot's other texts.
const int kDescriptionTag = 140;

// The container: a plain node that can take a child at a given place in its child list.
class ScrollContainer : public CCNode {
public:
    static ScrollContainer* node()
    {
        auto* n = new ScrollContainer();
        n->autorelease();
        return n;
    }
    void insertChildAt(CCNode* child, unsigned int index)
    {
        // A node without children may have no array yet.
        if (!m_pChildren) {
            m_pChildren = new CCArray();
        }
        // An index past the end appends.
        index = std::min(index, m_pChildren->count());
        m_pChildren->insertObject(child, index);
        // Going around addChild() leaves the parent link and the enter callbacks to this method.
        // Without onEnter() a child added to a running container would keep its actions and touch
        // handling paused.
        child->setParent(this);
        if (m_bIsRunning) {
            child->onEnter();
            child->onEnterTransitionDidFinish();
        }
    }
};

// Calls a function when started.
class CallFunction : public CCActionInstant {
public:
    static CallFunction* action(std::function<void()> fn)
    {
        auto* a = new CallFunction();
        a->fn = std::move(fn);
        a->autorelease();
        return a;
    }
    void startWithTarget(CCNode* target) override
    {
        CCActionInstant::startWithTarget(target);
        if (fn) {
            fn();
        }
    }
    CCObject* copyWithZone(CCZone* zone) override
    {
        // This follows the cocos2d copy protocol: a zone that already carries an object wants that
        // one filled, otherwise a new one is made. The caller owns the result.
        CallFunction* copy =
            zone && zone->m_pCopyObject ? static_cast<CallFunction*>(zone->m_pCopyObject) : new CallFunction();
        copy->fn = fn;
        return copy;
    }

private:
    std::function<void()> fn;
};

CCSprite* spriteOf(char const* frame)
{
    if (!CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(frame)) {
        CCLog("CCScrollLayer: missing sprite frame %s", frame);
        // An empty sprite lets callers go on without a null check. Its size is zero, which is why
        // callers test a width or height before dividing by it.
        return CCSprite::node();
    }
    return CCSprite::spriteWithSpriteFrameName(frame);
}

CCNode* childAt(CCArray* children, unsigned int i)
{
    return static_cast<CCNode*>(children->objectAtIndex(i));
}

}  // namespace

CCScrollLayer::~CCScrollLayer()
{
    // Slots whose removal had not come yet when the layer left the scene.
    for (auto const& pending : pendingRemovals) {
        // removeSolvedItem() took one reference to each node of the pair. A callback that has run
        // has already erased its pair, so nothing is released twice.
        pending.first->release();
        pending.second->release();
    }
    CC_SAFE_RELEASE(container);
}

CCScrollLayer* CCScrollLayer::create(float viewWidth, float viewHeight, int orientation, bool clip, int spacing,
                                     int count, CCNode** items, CCPoint const& offset, CCSize const& extraSize)
{
    std::vector<CCNode*> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(items[i]);
    }
    return create(viewWidth, viewHeight, orientation, clip, spacing, list, offset, extraSize);
}

CCScrollLayer* CCScrollLayer::create(float viewWidth, float viewHeight, int orientation, bool clip, int spacing,
                                     std::vector<CCNode*> const& items, CCPoint const& offset, CCSize const& extraSize)
{
    auto* layer = new CCScrollLayer();
    if (!layer->initWithItems(viewWidth, viewHeight, orientation, clip, spacing, items, offset, extraSize)) {
        // The layer is not in the autorelease pool yet, so a failed one has to be deleted
        // directly.
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool CCScrollLayer::initWithItems(float viewWidth_, float viewHeight_, int orientation_, bool clip_, int spacing_,
                                  std::vector<CCNode*> const& items, CCPoint const& offset, CCSize const& extraSize)
{
    if (!CCLayer::init()) {
        return false;
    }
    viewWidth = viewWidth_;
    viewHeight = viewHeight_;
    orientation = orientation_;
    clip = clip_;
    spacing = spacing_;
    // A CCLayer by default ignores its anchor point when it is positioned; this makes it behave
    // like an ordinary node.
    setIsRelativeAnchorPoint(true);
    container = ScrollContainer::node();
    // This reference is separate from the one the child list takes in layout(), and the destructor
    // gives it back.
    container->retain();
    layout(items, offset, extraSize);
    setIsTouchEnabled(true);
    scheduleUpdate();
    return true;
}

void CCScrollLayer::layout(std::vector<CCNode*> const& items, CCPoint const& offset, CCSize const& extraSize)
{
    // Kept so that insertItem() can indent later items in the same way.
    offsetX = offset.x;
    contentWidth = offset.x + extraSize.width;
    contentHeight = offset.y + extraSize.height;
    CCPoint cursor = offset;
    if (orientation == kVertical) {
        // The loop adds one spacing per item, but n items have n - 1 gaps. Three items of height
        // 40 with spacing 10 and no offset or extra size give -10 + 3 x 50 = 140.
        contentHeight -= spacing;
        for (CCNode* item : items) {
            contentHeight += spacing + item->getContentSize().height;
            contentWidth = std::max(contentWidth, item->getContentSize().width);
        }
        // A second pass is needed because each y is measured down from the finished content
        // height. With content 140, a first item of height 40 and anchor 0.5 lands at 140 - 0 - 20
        // = 120, so its top edge touches 140. The item's own x is kept as an indent, while its own
        // y is dropped.
        for (CCNode* item : items) {
            CCSize const size = item->getContentSize();
            item->setPosition(CCPoint(cursor.x + item->getPosition().x,
                                      contentHeight - cursor.y - size.height * (1 - item->getAnchorPoint().y)));
            cursor.y += spacing + size.height;
            container->addChild(item);
        }
    } else {
        contentWidth -= spacing;
        for (CCNode* item : items) {
            CCSize const size = item->getContentSize();
            // In a row both coordinates the item came with are kept as a shift from the cursor.
            item->setPosition(CCPoint(cursor.x + item->getPosition().x, cursor.y + item->getPosition().y));
            cursor.x += spacing + size.width;
            contentWidth += spacing + size.width;
            contentHeight = std::max(contentHeight, size.height);
            container->addChild(item);
        }
    }
    float const layerHeight = fitSizes();
    addChild(container);
    if (orientation == kVertical) {
        // Lines up the top of the list with the top of the view: view 100 and content 140 give y =
        // -40.
        container->setPosition(CCPoint(0, layerHeight - contentHeight));
    }
    if (layerHeight < contentHeight) {
        addScrollbar();
    }
}

float CCScrollLayer::fitSizes()
{
    // A view size of 0 takes the content's size, so the layer grows and shrinks with its items and
    // has nothing to scroll along that axis.
    float const layerWidth = viewWidth != 0 ? viewWidth : contentWidth;
    float const layerHeight = viewHeight != 0 ? viewHeight : contentHeight;
    setContentSize(CCSize(layerWidth, layerHeight));
    container->setContentSize(CCSize(contentWidth, contentHeight));
    return layerHeight;
}

void CCScrollLayer::addScrollbar()
{
    CCSize const size = getContentSize();
    // The bar runs between the insets.
    float const low = barInsetBottom;
    float const high = size.height - barInsetTop;
    CCSprite* top = spriteOf("scrollbar_top.png");
    top->setAnchorPoint(CCPoint(1, 1));
    top->setPosition(CCPoint(size.width, high));
    addChild(top, 2, kScrollbarTopTag);

    CCSprite* mid = spriteOf("scrollbar_mid.png");
    mid->setAnchorPoint(CCPoint(1, 0.5f));
    mid->setPosition(CCPoint(size.width, (low + high) / 2));
    float const midHeight = mid->getContentSize().height;
    if (midHeight > 0) {
        // The stretched middle leaves out one and a half cap heights and lies beneath the caps (z
        // 1 against 2), so they cover its ends. With 200 between the insets, caps of 20 and a
        // middle of 10, the scale is 170 / 10 = 17. Insets that leave no room give 0 instead of a
        // negative, mirrored scale.
        mid->setScaleY(std::max(0.0f, high - low - 1.5f * top->getContentSize().height) / midHeight);
    }
    addChild(mid, 1, kScrollbarMidTag);

    CCSprite* bottom = spriteOf("scrollbar_bottom.png");
    bottom->setAnchorPoint(CCPoint(1, 0));
    bottom->setPosition(CCPoint(size.width, low));
    addChild(bottom, 2, kScrollbarBottomTag);

    // A non-null thumb also serves as the sign that a scrollbar exists. The child list owns the
    // sprite.
    thumb = spriteOf("scrollbar_button.png");
    thumb->setAnchorPoint(CCPoint(1, 0.5f));
    thumb->setPosition(CCPoint(size.width, high - thumb->getContentSize().height / 2));
    addChild(thumb, 3, kScrollbarThumbTag);
}

void CCScrollLayer::setScrollbarInsets(float top, float bottom)
{
    barInsetTop = std::max(0.0f, top);
    barInsetBottom = std::max(0.0f, bottom);
    // Without a bar the insets are only stored for a later addScrollbar(). An existing bar is
    // rebuilt because the stretch of its middle depends on them, and the thumb, which a new bar
    // puts at the top, is then moved back to the current scroll position.
    if (thumb) {
        removeScrollbar();
        addScrollbar();
        if (container) placeThumb(container->getPosition().y);
    }
}

void CCScrollLayer::removeScrollbar()
{
    // The loop relies on the tags of the middle and the bottom lying between those of the top and
    // the thumb.
    for (int tag = kScrollbarTopTag; tag <= kScrollbarThumbTag; ++tag) {
        if (CCNode* piece = getChildByTag(tag)) {
            removeChild(piece, true);
        }
    }
    // The sprite may be gone after removeChild(), and a null pointer also lets insertItem() add a
    // new bar.
    thumb = nullptr;
}

// A solved item still counts until its delayed removal has run.
unsigned int CCScrollLayer::getItemCount()
{
    return container ? container->getChildrenCount() : 0;
}

CCArray* CCScrollLayer::getItems()
{
    return container ? container->getChildren() : nullptr;
}

void CCScrollLayer::runActionOnItems(CCFiniteTimeAction* action)
{
    CCArray* items = getItems();
    for (unsigned int i = 0; items && i < items->count(); ++i) {
        // An action keeps its own target and elapsed time, so every item needs a copy. copy()
        // returns an owned reference, which the autorelease balances; the action passed in is
        // never run itself.
        childAt(items, i)->runAction(static_cast<CCAction*>(action->copy()->autorelease()));
    }
}

void CCScrollLayer::runActionOnItemsDelayed(float delay, bool reverse, CCFiniteTimeAction* action)
{
    CCArray* items = getItems();
    unsigned int const n = items ? items->count() : 0;
    for (unsigned int k = 0; k < n; ++k) {
        CCNode* item = childAt(items, reverse ? n - 1 - k : k);
        auto* copy = static_cast<CCFiniteTimeAction*>(action->copy()->autorelease());
        // The delay follows the starting order, not the index: three items in reverse with a delay
        // of 0.1 start at 0 for the last, 0.1 for the middle and 0.2 for the first.
        item->runAction(CCSequence::actionOneTwo(CCDelayTime::actionWithDuration(delay * static_cast<float>(k)), copy));
    }
}

void CCScrollLayer::stopItemActions()
{
    CCArray* items = getItems();
    for (unsigned int i = 0; items && i < items->count(); ++i) {
        childAt(items, i)->stopAllActions();
    }
}

// Only the node is exchanged. The neighbours, the content size and the scrollbar stay as they are,
// so a node of another size does not shift anything.
void CCScrollLayer::replaceItem(unsigned int index, CCNode* node)
{
    CCArray* items = getItems();
    if (!items || index >= items->count() || !node) {
        CCLog("CCScrollLayer#replaceItem: no item %u", index);
        return;
    }
    CCNode* old = childAt(items, index);
    node->setPosition(old->getPosition());
    // Inserting first moves the old node to index + 1, so it is then removed by pointer and not by
    // index.
    static_cast<ScrollContainer*>(container)->insertChildAt(node, index);
    container->removeChild(old, true);
}

void CCScrollLayer::insertItem(unsigned int index, CCNode* node)
{
    CCArray* items = getItems();
    unsigned int const count = items ? items->count() : 0;
    if (!node || orientation != kVertical || index > count) {
        CCLog("CCScrollLayer#insertItem: no place %u", index);
        return;
    }
    // The new item's top, counted from the content's top.
    float top = 0;
    // The new item takes over the top edge of the item it pushes down; at the end of the list it
    // starts one spacing below the last item's bottom edge.
    if (index < count) {
        CCNode* next = childAt(items, index);
        top = contentHeight - (next->getPosition().y + next->getContentSize().height * (1 - next->getAnchorPoint().y));
    } else if (count > 0) {
        CCNode* last = childAt(items, count - 1);
        top = contentHeight - (last->getPosition().y - last->getContentSize().height * last->getAnchorPoint().y) +
              static_cast<float>(spacing);
    }
    CCSize const size = node->getContentSize();
    // Take two items of height 40 with anchor 0, spacing 10 and content 90, and insert one of
    // height 30 at index 1. The old second item's top edge gives top = 50, and grow is 40. The
    // first item rises from 50 to 90, the content becomes 130 and the new item sits at 130 - 50 -
    // 30 = 50, with a gap of 10 on both sides.
    float const grow = static_cast<float>(spacing) + size.height;
    // The content grows upwards, so only the items above the new one move; those below keep their
    // y.
    for (unsigned int k = 0; k < index; ++k) {
        CCNode* item = childAt(items, k);
        item->setPosition(CCPoint(item->getPosition().x, item->getPosition().y + grow));
    }
    contentHeight += grow;
    contentWidth = std::max(contentWidth, size.width);
    node->setPosition(
        CCPoint(offsetX + node->getPosition().x, contentHeight - top - size.height * (1 - node->getAnchorPoint().y)));
    static_cast<ScrollContainer*>(container)->insertChildAt(node, index);
    float const layerHeight = fitSizes();
    if (!thumb && layerHeight < contentHeight) {
        addScrollbar();
    }
    // The short list is placed directly because placeContainer() allows no position above 0, while
    // a view of 100 with content 70 needs y = 30.
    if (layerHeight >= contentHeight) {
        // A list shorter than the view starts at its top, as laid out.
        container->setPosition(CCPoint(container->getPosition().x, layerHeight - contentHeight));
    } else {
        // What the view showed stays in view.
        placeContainer(container->getPosition().y - grow);
    }
}

bool CCScrollLayer::contentFits()
{
    CCSize const size = getContentSize();
    return orientation == kVertical ? size.height >= contentHeight : size.width >= contentWidth;
}

CCPoint CCScrollLayer::touchPoint(CCTouch* touch)
{
    return convertToNodeSpace(CCDirector::sharedDirector()->convertToGL(touch->locationInView()));
}

void CCScrollLayer::registerWithTouchDispatcher()
{
    // The last argument keeps the layer from swallowing touches, so the items' buttons get them as
    // well until a drag is claimed.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, touchPriority, false);
}

bool CCScrollLayer::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    if (!getIsVisible()) {
        return false;
    }
    CCPoint const p = touchPoint(touch);
    // The view rectangle; a view size of 0 is the content's size.
    CCSize const size = getContentSize();
    if (!CCRect::CCRectContainsPoint(CCRect(0, 0, size.width, size.height), p)) {
        return false;
    }
    // The touch is only observed at first. As long as it moves less than kClaimDistance along the
    // scroll axis, it stays a possible tap on an item.
    dragStart = orientation == kVertical ? p.y : p.x;
    claimed = false;
    lastTouch = p;
    touching = true;
    return true;
}

void CCScrollLayer::ccTouchMoved(CCTouch* touch, CCEvent* event)
{
    if (contentFits()) {
        return;
    }
    CCPoint const p = touchPoint(touch);
    if (!claimed) {
        float const along = orientation == kVertical ? p.y : p.x;
        if (std::fabs(along - dragStart) >= kClaimDistance) {
            // Every handler, the items' buttons included, drops the touch; then only this
            // layer takes it again (not from a control that drags with it).
            claimed = takeOverTouch(this, touch, event, claiming);
        }
    }
    // The drag starts with the distance since the previous move, so the way covered before the
    // claim is not made up in one jump. If the takeover was refused, claimed stays false and the
    // next move tries again.
    if (claimed) {
        motionX.drag(p.x - lastTouch.x);
        motionY.drag(p.y - lastTouch.y);
    }
    lastTouch = p;
}

void CCScrollLayer::claimTouch(CCTouch* touch)
{
    // The cast gives null when the layer is not registered as a targeted delegate, and there is
    // then no claim to record.
    auto* handler = dynamic_cast<CCTargetedTouchHandler*>(CCTouchDispatcher::sharedDispatcher()->findHandler(this));
    if (!handler || !touch) {
        return;
    }
    if (handler->getClaimedTouches()->containsObject(touch)) {
        CCLog("CCScrollLayer#claimTouch: touch is already claimed!");
        return;
    }
    // The dispatcher sends moves and endings only to handlers whose claimed set holds the touch.
    // It normally fills the set when ccTouchBegan() returns true, so a touch taken over later has
    // to be entered by hand.
    handler->getClaimedTouches()->addObject(touch);
}

void CCScrollLayer::ccTouchEnded(CCTouch*, CCEvent*)
{
    touching = false;
}

void CCScrollLayer::ccTouchCancelled(CCTouch*, CCEvent*)
{
    // The layer's own cancel while it takes the touch keeps the drag going.
    if (!claiming) {
        touching = false;
    }
}

CCWheelAnswer CCScrollLayer::wheelScrolled(CCPoint const& worldPoint, float notches)
{
    if (!getIsRunning() || !container) {
        return kCCWheelPass;
    }
    CCPoint const p = convertToNodeSpace(worldPoint);
    CCSize const size = getContentSize();
    if (!CCRect::CCRectContainsPoint(CCRect(0, 0, size.width, size.height), p)) {
        return kCCWheelPass;
    }
    // Over the view the wheel counts as taken even when it moves nothing, either because a finger
    // is dragging or because the whole list is visible.
    if (touching || contentFits()) {
        return kCCWheelTaken;
    }
    // Away from the player shows the start of the list: the top of a column, the left of a row.
    float const step = notches * cocos2d::kCCWheelStepShare * CCDirector::sharedDirector()->getWinSize().height;
    // Otherwise update() would go on coasting from an earlier drag on top of the wheel's step.
    motionX.stop();
    motionY.stop();
    CCPoint const pos = container->getPosition();
    placeContainer(orientation == kVertical ? pos.y - step : pos.x + step);
    return kCCWheelTaken;
}

void CCScrollLayer::update(ccTime dt)
{
    CCSize const size = getContentSize();
    if (motionX.isMoving() || motionY.isMoving()) {
        CCPoint const pos = container->getPosition();
        // Drags are collected on both axes, but only the one along the orientation moves the
        // container.
        placeContainer(orientation == kVertical ? motionY.coast(pos.y, lowestPosition(), 0.0f)
                                                : motionX.coast(pos.x, lowestPosition(), 0.0f));
    }
    motionX.decay(touching, dt);
    motionY.decay(touching, dt);
    if (orientation != kVertical) {
        return;
    }
    CCArray* items = getItems();
    // slideCounts[e] is the index of the removed item, noted when its animation starts, and
    // slideDistances[e] follows once it has left. The two pair up by position because all removals
    // wait the same delay and so finish in the order they began; a count without a distance is
    // still animating. Finished entries stay in the lists with nothing left to cover.
    for (size_t e = 0; e < slideCounts.size() && e < slideDistances.size(); ++e) {
        if (slideDistances[e] <= 0) {
            continue;
        }
        // The last step ends where the gap closes.
        float const stepSize = std::min(dt * (spacing + lastRemovedSize.height), slideDistances[e]);
        unsigned int const n =
            items ? std::min<unsigned int>(static_cast<unsigned int>(slideCounts[e]), items->count()) : 0;
        // Only the items above the gap sink to close it; those below keep their place in the
        // container. The count is capped because other removals may have shortened the list
        // meanwhile.
        for (unsigned int i = 0; i < n; ++i) {
            CCNode* item = childAt(items, i);
            item->setPosition(CCPoint(item->getPosition().x, item->getPosition().y - stepSize));
        }
        float const top = size.height - contentHeight;
        // The shortened content may leave the container too low. With view 100 and content shrunk
        // from 140 to 90, it climbs from -40 to 10 while the upper items sink by 50, so these seem
        // to stand still and the lower ones move up.
        if (container->getPosition().y < top) {
            container->setPosition(
                CCPoint(container->getPosition().x, std::min(top, container->getPosition().y + stepSize)));
        }
        slideDistances[e] -= stepSize;
    }
}

void CCScrollLayer::placeThumb(float containerY)
{
    CCSize const size = getContentSize();
    // The size test also keeps range from being zero in the division below.
    if (thumb && size.height < contentHeight) {
        float const th = thumb->getContentSize().height;
        float const range = (size.height - contentHeight) / 100;
        float const span = size.height - barInsetTop - barInsetBottom;
        // containerY / range is the scrolled share in percent, 100 at the start of the list. With
        // view 100, content 140, a thumb of 20 and no insets, y = -40 gives 100 x 80 / 100 + 10 =
        // 90, so the thumb touches the top; y = 0 gives 10, at the bottom.
        thumb->setPosition(
            CCPoint(thumb->getPosition().x, barInsetBottom + (containerY / range) * (span - th) / 100 + th / 2));
    }
}

void CCScrollLayer::scrollToShow(CCNode* node)
{
    if (orientation != kVertical || !node || !container) {
        return;
    }
    CCSize const size = getContentSize();
    CCSize const box = node->getContentSize();
    // The node's bottom and top in the layer's space.
    float const y = container->getPosition().y;
    // The way through world space lets the node sit at any depth below the container, not just be
    // an item.
    float const bottom = y + container->convertToNodeSpace(node->convertToWorldSpace(CCPoint(0, 0))).y;
    float const top = y + container->convertToNodeSpace(node->convertToWorldSpace(CCPoint(box.width, box.height))).y;
    float shift = 0;
    if (bottom < 0) {
        shift = -bottom;
    } else if (top > size.height) {
        // The shift down stops when the node's bottom reaches the view's bottom. In a view of 100,
        // a node from 30 to 150 would need -50 but moves by -30, so its lower part is shown and
        // its top sticks out.
        shift = std::max(size.height - top, -bottom);
    }
    placeContainer(y + shift);
}

float CCScrollLayer::lowestPosition()
{
    CCSize const size = getContentSize();
    // View 100 and content 140 give -40. Content that fits gives 0, which leaves a single
    // permitted position.
    return orientation == kVertical ? std::min(0.0f, size.height - contentHeight)
                                    : std::min(0.0f, size.width - contentWidth);
}

void CCScrollLayer::placeContainer(float at)
{
    CCPoint pos = container->getPosition();
    float const kept = std::min(0.0f, std::max(lowestPosition(), at));
    if (orientation == kVertical) {
        pos.y = kept;
        placeThumb(kept);
    } else {
        pos.x = kept;
    }
    container->setPosition(pos);
}

void CCScrollLayer::visit()
{
    if (!clip || !getIsVisible()) {
        CCLayer::visit();
        return;
    }
    CCPoint const corner = convertToWorldSpace(CCPoint(0, 0));
    float sx = 1;
    float sy = 1;
    // The content size is in the layer's own units, but the scissor box is in window pixels, so
    // the scales of the layer and all its ancestors are multiplied in. Rotation is not taken into
    // account.
    for (CCNode* n = this; n; n = n->getParent()) {
        sx *= n->getScaleX();
        sy *= n->getScaleY();
    }
    CCDirector* director = CCDirector::sharedDirector();
    float const f = director->getContentScaleFactor();
    CCSize const size = getContentSize();
    CCEGLView& view = CCEGLView::sharedOpenGLView();
    glEnable(GL_SCISSOR_TEST);
    view.setScissorInPoints(static_cast<float>(static_cast<int>(f * corner.x)),
                            static_cast<float>(static_cast<int>(f * corner.y)),
                            static_cast<float>(static_cast<int>(f * size.width * sx)),
                            static_cast<float>(static_cast<int>(f * size.height * sy)));
    CCLayer::visit();
    glDisable(GL_SCISSOR_TEST);
    CCSize const win = director->getWinSize();
    // Puts the box back to the whole window, so that a later user of the scissor test does not
    // inherit this layer's rectangle.
    view.setScissorInPoints(0, 0, f * win.width, f * win.height);
}

void CCScrollLayer::setRewardMenusEnabled(bool on)
{
    CCArray* items = getItems();
    for (unsigned int i = 0; items && i < items->count(); ++i) {
        // An item without such a menu gives null here and is skipped.
        if (auto* menu = dynamic_cast<CCMenu*>(childAt(items, i)->getChildByTag(kRewardMenuTag))) {
            menu->setIsTouchEnabled(on);
        }
    }
}

void CCScrollLayer::removeSolvedItem(unsigned int index)
{
    CCArray* items = getItems();
    if (!items || index >= items->count()) {
        CCLog("CCScrollLayer#removeSolvedItem: no item %u", index);
        return;
    }
    // The index equals the number of items above the slot, which are the ones that slide down
    // later.
    slideCounts.push_back(static_cast<int>(index));
    // The reward menus of all items stay off until onSolvedItemRemoved() turns them on again.
    setRewardMenusEnabled(false);

    CCNode* item = childAt(items, index);
    CCSize const itemSize = item->getContentSize();
    // This node is never shown; it only carries the slot's size to the delayed callback.
    CCNode* removedSize = CCNode::node();
    removedSize->setContentSize(itemSize);

    // The lit slot.
    CCNode* leftPiece = item->getChildByTag(kSlotPieceTags[0]);
    float const litScaleY = leftPiece ? leftPiece->getScaleY() : 1.0f;
    CCSprite* leftLit = spriteOf("questslot_lft_lit.png");
    CCSprite* rightLit = spriteOf("questslot_rt_lit.png");
    CCSprite* midLit = spriteOf("questslot_mid_lit.png");
    float const lw = leftLit->getContentSize().width;
    float const rw = rightLit->getContentSize().width;
    leftLit->setAnchorPoint(CCPoint(0, 0));
    leftLit->setPosition(CCPoint(lw, 0));
    rightLit->setAnchorPoint(CCPoint(1, 0));
    rightLit->setPosition(CCPoint(itemSize.width - rw, 0));
    midLit->setAnchorPoint(CCPoint(0, 0));
    midLit->setPosition(CCPoint(leftLit->getPosition().x + 0.75f * lw, 0));
    if (midLit->getContentSize().width > 0) {
        // The middle is stretched to reach under both ends. With an item width of 300 and ends of
        // 20, the left end covers 20 to 40 and the right one 260 to 280; the middle starts at 35
        // and is 280 - 50 = 230 wide, so it ends at 265. Its lower z hides the overlaps.
        midLit->setScaleX((rightLit->getPosition().x - 2.5f * rw) / midLit->getContentSize().width);
    }
    int const litZ[] = {-1, -1, -2};
    CCSprite* lit[] = {leftLit, rightLit, midLit};
    for (int i = 0; i < 3; ++i) {
        lit[i]->setOpacity(0);
        lit[i]->setScaleY(litScaleY);
        item->addChild(lit[i], litZ[i]);
        lit[i]->runAction(
            CCSequence::actionOneTwo(CCFadeIn::actionWithDuration(0.4f), CCFadeOut::actionWithDuration(0.1f)));
    }
    // The ordinary pieces fade out in the same 0.4 s in which the lit ones fade in, so one look
    // passes into the other.
    for (int tag : kSlotPieceTags) {
        if (CCNode* piece = item->getChildByTag(tag)) {
            piece->runAction(CCFadeOut::actionWithDuration(0.4f));
        }
    }

    // The slot's contents fade.
    auto fadeLater = [](CCNode* n) {
        n->runAction(
            CCSequence::actionOneTwo(CCDelayTime::actionWithDuration(0.2f), CCFadeOut::actionWithDuration(0.1f)));
    };
    for (int tag = 113; tag <= 125; ++tag) {
        if (CCNode* child = item->getChildByTag(tag)) {
            fadeLater(child);
            // A fade changes the opacity of its own target and not of the children, so the icons
            // inside these three parts need fades of their own.
            if (tag >= 123) {
                for (int iconTag = 130; iconTag <= 132; ++iconTag) {
                    if (CCNode* icon = child->getChildByTag(iconTag)) {
                        fadeLater(icon);
                    }
                }
            }
        }
    }
    if (CCNode* description = item->getChildByTag(kDescriptionTag)) {
        fadeLater(description);
    }

    // The reward plates pop and show a coin.
    std::vector<CCSpriteFrame*> coinFrames;
    zkutil::loadAnimationFrames("coin_collected", coinFrames);
    for (int tag : kRewardPlateTags) {
        CCNode* plate = item->getChildByTag(tag);
        if (!plate) {
            continue;
        }
        // The plate pops, rests and starts to shrink after 0.5 s. The coin appears at 0.4 s, so it
        // already covers the plate by then.
        plate->runAction(CCSequence::actions(
            CCScaleTo::actionWithDuration(0.2f, 1.5f), CCScaleTo::actionWithDuration(0.1f, 1.0f),
            CCDelayTime::actionWithDuration(0.2f), CCScaleTo::actionWithDuration(0.2f, 0.0f), nullptr));
        CCSprite* coin = spriteOf("coin_collected.0.png");
        coin->setOpacity(0);
        CCRect const box = plate->boundingBox();
        coin->setPosition(CCPoint(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
        // The coin is added to the slot and not to the plate, as it would otherwise shrink to
        // nothing with it. The bounding box is in the slot's coordinates and therefore gives the
        // centre for any anchor.
        item->addChild(coin, 3);
        std::vector<CCFiniteTimeAction*> steps = {CCDelayTime::actionWithDuration(0.4f),
                                                  CCFadeTo::actionWithDuration(0, 255)};
        // Without loaded frames the animation step is left out and the coin's sequence goes
        // straight to its last action.
        if (!coinFrames.empty()) {
            steps.push_back(CCAnimate::actionWithAnimation(zkutil::makeAnimation(coinFrames, 0.1f), false));
        }
        steps.push_back(zkutil::CCActionSuicide<CCNode>::action());
        coin->runAction(CCSequence::actionsWithArray(steps));
        // This runs beside the first sequence. Both wait 0.4 s, so the coin grows while its frames
        // play.
        coin->runAction(
            CCSequence::actionOneTwo(CCDelayTime::actionWithDuration(0.4f), CCScaleTo::actionWithDuration(0.2f, 1.5f)));
    }

    // Glitter rises.
    for (int i = 0; i < 24; ++i) {
        CCSprite* glitter =
            spriteOf(zkutil::viewRand.nextInt(0, 100) < 51 ? "solved_glitter_02.png" : "solved_glitter_01.png");
        glitter->setOpacity(0);
        // The glitter starts within the middle 80% of the width and in the lower half of the slot,
        // then rises by twice its own height while it fades.
        int const x =
            zkutil::viewRand.nextInt(static_cast<int>(0.1f * itemSize.width), static_cast<int>(0.9f * itemSize.width));
        int const y = zkutil::viewRand.nextInt(0, static_cast<int>(0.5f * itemSize.height));
        glitter->setPosition(CCPoint(static_cast<float>(x), static_cast<float>(y)));
        item->addChild(glitter, 3);
        float const rise = 2 * glitter->getContentSize().height;
        glitter->runAction(
            CCSequence::actions(CCDelayTime::actionWithDuration(0.4f), CCFadeIn::actionWithDuration(0.05f),
                                CCSpawn::actionOneTwo(CCFadeOut::actionWithDuration(0.5f),
                                                      CCMoveBy::actionWithDuration(0.5f, CCPoint(0, rise))),
                                nullptr));
    }

    // The slot leaves after the animation; should the layer go first, its destructor lets go.
    item->retain();
    removedSize->retain();
    pendingRemovals.emplace_back(item, removedSize);
    runAction(CCSequence::actionOneTwo(
        CCDelayTime::actionWithDuration(kSolvedRemovalDelay), CallFunction::action([this, item, removedSize]() {
            auto const it =
                std::find(pendingRemovals.begin(), pendingRemovals.end(), std::make_pair(item, removedSize));
            if (it != pendingRemovals.end()) {
                // Once the pair is erased, the releases below are the only ones; the destructor
                // will not find it again.
                pendingRemovals.erase(it);
            }
            onSolvedItemRemoved(removedSize);
            // The item may have left the container during the delay, for instance through
            // replaceItem(); the reference taken above keeps the pointer valid until here.
            if (item->getParent() == container) {
                container->removeChild(item, true);
            }
            item->release();
            removedSize->release();
        })));
}

void CCScrollLayer::onSolvedItemRemoved(CCNode* removedSize)
{
    CCSize const removed = removedSize->getContentSize();
    if (orientation == kVertical) {
        // The content shrinks at once, while the items still stand where they were; the distance
        // noted here lets update() close the gap bit by bit.
        contentHeight -= spacing + removed.height;
        slideDistances.push_back(spacing + removed.height);
    } else {
        contentWidth -= spacing + removed.width;
        slideDistances.push_back(spacing + removed.width);
    }
    // This size sets the speed of all slides in update(), including those already under way.
    lastRemovedSize = removed;
    float const layerWidth = viewWidth != 0 ? viewWidth : contentWidth;
    float const layerHeight = viewHeight != 0 ? viewHeight : contentHeight;
    setContentSize(CCSize(layerWidth, layerHeight));
    container->setContentSize(CCSize(contentWidth, contentHeight));
    if (layerHeight >= contentHeight) {
        removeScrollbar();
    }
    // The callback calls this before it detaches the item, so the leaving item is still counted
    // and fewer than two means that none will remain.
    bool const last = getItemCount() < 2;
    setRewardMenusEnabled(true);
    // The handler is optional, and calling an empty std::function would throw.
    if (last && lastItemRemoved) {
        lastItemRemoved();
    }
}

}  // namespace util

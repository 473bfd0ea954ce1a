/*
 * Places menu items around the middle of the window and turns a touch into a highlight and, on
 * release, an activation. ccTouchBegan moves the state from waiting to tracking when it hits an
 * item, ccTouchMoved shifts the highlight, and ccTouchEnded, ccTouchCancelled or onExit bring the
 * state back to waiting. Only ccTouchEnded activates. The selected item is held by a retained
 * reference shared by these handlers, so it changes through setSelectedItem, except where
 * ccTouchEnded takes the reference over. Layout, hit tests and colouring work on the children that
 * are CCMenuItem and skip others.
 */
#include "CCMenu.h"

#include <vector>

#include "CCDirector.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"

namespace cocos2d {

CCMenu::CCMenu() : m_eState(kCCMenuStateWaiting), m_pSelectedItem(nullptr), m_cOpacity(255), m_tColor(ccWHITE)
{
}

CCMenu::~CCMenu()
{
    CC_SAFE_RELEASE(m_pSelectedItem);
}

CCMenu* CCMenu::node()
{
    return menuWithItems(nullptr);
}

// The arguments must end with a null pointer, since initWithItems reads until it meets one. A null
// first item gives an empty menu.
CCMenu* CCMenu::menuWithItems(CCMenuItem* item, ...)
{
    va_list args;
    va_start(args, item);
    CCMenu* menu = new CCMenu();
    bool ok = menu->initWithItems(item, args);
    va_end(args);
    if (ok) {
        menu->autorelease();
        return menu;
    }
    delete menu;
    return nullptr;
}

CCMenu* CCMenu::menuWithItem(CCMenuItem* item)
{
    return menuWithItems(item, nullptr);
}

bool CCMenu::init()
{
    return initWithItemList(std::vector<CCMenuItem*>());
}

bool CCMenu::initWithItems(CCMenuItem* item, va_list args)
{
    std::vector<CCMenuItem*> items;
    if (item) {
        items.push_back(item);
        for (CCMenuItem* i = va_arg(args, CCMenuItem*); i; i = va_arg(args, CCMenuItem*)) items.push_back(i);
    }
    return initWithItemList(items);
}

bool CCMenu::initWithItemList(const std::vector<CCMenuItem*>& items)
{
    if (!CCLayer::init()) return false;
    setIsTouchEnabled(true);
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    // The position then places the menu's origin, not its anchor point: in a 480 x 320 window the
    // origin lies at (240, 160), so an item at (0, 0) sits in the middle of the window. The align
    // methods count on this.
    m_bIsRelativeAnchorPoint = false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setContentSize(win);
    setPosition(CCPoint(win.width / 2, win.height / 2));
    int z = 0;
    for (CCMenuItem* i : items) addChild(i, z++);
    setSelectedItem(nullptr);
    m_eState = kCCMenuStateWaiting;
    return true;
}

namespace {
// Appends the items in child order. The child array may be null for a node without children, which
// leaves the list as it was.
void itemsOf(CCNode* menu, std::vector<CCMenuItem*>& out)
{
    CCArray* children = menu->getChildren();
    if (!children) return;
    for (unsigned int i = 0; i < children->count(); ++i) {
        if (CCMenuItem* item = dynamic_cast<CCMenuItem*>(children->objectAtIndex(i))) out.push_back(item);
    }
}
}  // namespace

void CCMenu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(kCCMenuDefaultPadding);
}

void CCMenu::alignItemsVerticallyWithPadding(float padding)
{
    std::vector<CCMenuItem*> items;
    itemsOf(this, items);
    if (items.empty()) return;
    // Starting at minus one padding leaves a gap between items only. Two items 40 high with
    // padding 10 give -10 + 50 + 50 = 90, so y starts at 45 and the centres land at 25 and -25.
    // Positions are centres because items have their anchor in the middle.
    float height = -padding;
    for (CCMenuItem* i : items) height += i->getContentSize().height * i->getScaleY() + padding;
    float y = height / 2.f;
    for (CCMenuItem* i : items) {
        const float h = i->getContentSize().height * i->getScaleY();
        i->setPosition(CCPoint(0, y - h / 2.f));
        y -= h + padding;
    }
}

void CCMenu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(kCCMenuDefaultPadding);
}

void CCMenu::alignItemsHorizontallyWithPadding(float padding)
{
    std::vector<CCMenuItem*> items;
    itemsOf(this, items);
    if (items.empty()) return;
    // As in the vertical case, but from the left: widths 60 and 100 with padding 5 total 165, x
    // starts at -82.5 and the centres land at -52.5 and 32.5.
    float width = -padding;
    for (CCMenuItem* i : items) width += i->getContentSize().width * i->getScaleX() + padding;
    float x = -width / 2.f;
    for (CCMenuItem* i : items) {
        const float w = i->getContentSize().width * i->getScaleX();
        i->setPosition(CCPoint(x + w / 2.f, 0));
        x += w + padding;
    }
}

void CCMenu::registerWithTouchDispatcher()
{
    // The last argument makes the dispatcher swallow a touch that ccTouchBegan claims, so
    // delegates after the menu don't get it.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kCCMenuTouchPriority, true);
}

CCMenuItem* CCMenu::itemForTouch(CCTouch* touch)
{
    const CCPoint location = CCDirector::sharedDirector()->convertToGL(touch->locationInView(touch->view()));
    std::vector<CCMenuItem*> items;
    itemsOf(this, items);
    for (CCMenuItem* item : items) {
        if (!item->getIsVisible() || !item->getIsEnabled()) continue;
        const CCPoint local = item->convertToNodeSpace(location);
        CCRect r = item->rect();
        // The touch is already in the item's own space, where its lower left corner is (0, 0),
        // while rect() is placed in the parent's space; only the size of the rectangle is of use
        // here.
        r.origin = CCPointZero;
        if (CCRect::CCRectContainsPoint(r, local)) return item;
    }
    return nullptr;
}

void CCMenu::setSelectedItem(CCMenuItem* item)
{
    if (item == m_pSelectedItem) return;
    // Retaining before releasing keeps the new item alive even if the old one held the last other
    // reference to it.
    CC_SAFE_RETAIN(item);
    CC_SAFE_RELEASE(m_pSelectedItem);
    m_pSelectedItem = item;
}

bool CCMenu::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    if (m_eState != kCCMenuStateWaiting || !m_bIsVisible) return false;
    // The menu's own flag says nothing of its ancestors, and a hidden ancestor hides the menu too,
    // so the whole parent chain is checked before a touch is claimed.
    for (CCNode* c = m_pParent; c; c = c->getParent()) {
        if (!c->getIsVisible()) return false;
    }
    setSelectedItem(itemForTouch(touch));
    if (m_pSelectedItem) {
        m_eState = kCCMenuStateTrackingTouch;
        m_pSelectedItem->selected();
        return true;
    }
    return false;
}

void CCMenu::ccTouchEnded(CCTouch*, CCEvent*)
{
    if (m_eState != kCCMenuStateTrackingTouch) return;
    // The item's callback may remove the menu or the item: both stay alive until it returns.
    retain();
    CCMenuItem* item = m_pSelectedItem;
    // The reference moves to the local variable, and the state is reset before the callback runs:
    // if the callback takes the menu off the stage, onExit finds nothing left to undo. The item is
    // null when the finger was lifted away from all items, and then nothing is activated.
    m_pSelectedItem = nullptr;
    m_eState = kCCMenuStateWaiting;
    if (item) {
        item->unselected();
        item->activate();
        item->release();
    }
    release();
}

void CCMenu::ccTouchCancelled(CCTouch*, CCEvent*)
{
    if (m_eState != kCCMenuStateTrackingTouch) return;
    if (m_pSelectedItem) m_pSelectedItem->unselected();
    setSelectedItem(nullptr);
    m_eState = kCCMenuStateWaiting;
}

void CCMenu::ccTouchMoved(CCTouch* touch, CCEvent*)
{
    if (m_eState != kCCMenuStateTrackingTouch) return;
    CCMenuItem* current = itemForTouch(touch);
    // Staying on the same item must not call selected() again. Sliding off all items clears the
    // selection but keeps tracking, so sliding back highlights an item again.
    if (current == m_pSelectedItem) return;
    if (m_pSelectedItem) m_pSelectedItem->unselected();
    setSelectedItem(current);
    if (m_pSelectedItem) m_pSelectedItem->selected();
}

void CCMenu::onExit()
{
    // Leaving during a touch must reset the state, or ccTouchBegan would refuse new touches once
    // the menu is shown again.
    if (m_eState == kCCMenuStateTrackingTouch) {
        if (m_pSelectedItem) m_pSelectedItem->unselected();
        setSelectedItem(nullptr);
        m_eState = kCCMenuStateWaiting;
    }
    CCLayer::onExit();
}

void CCMenu::setColor(const ccColor3B& color)
{
    m_tColor = color;
    std::vector<CCMenuItem*> items;
    itemsOf(this, items);
    for (CCMenuItem* i : items) {
        if (CCRGBAProtocol* p = dynamic_cast<CCRGBAProtocol*>(i)) p->setColor(color);
    }
}

void CCMenu::setOpacity(unsigned char opacity)
{
    m_cOpacity = opacity;
    std::vector<CCMenuItem*> items;
    itemsOf(this, items);
    for (CCMenuItem* i : items) {
        if (CCRGBAProtocol* p = dynamic_cast<CCRGBAProtocol*>(i)) p->setOpacity(opacity);
    }
}

}  // namespace cocos2d

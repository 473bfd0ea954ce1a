/*
 * Lets the player drag a marker over the map, snaps it to a tile and asks for confirmation or
 * cancelling. A touch that hits the marker builds the buttons and remembers the grab offset; moves
 * and the final release run through moveTo, which finds the tile, drives edge scrolling and
 * reports tile changes. Validity combines the subclass's validate with the outside veto and
 * reaches the OK button through onValidated. Buttons and cost plate hang on one shared node, so
 * they can be pushed back onto the screen together. Payments, reservations and refunds are
 * executed as game actions.
 */
#include "game/scenes/mapscene/placementobject.h"
#include "game/action.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "game/construction_actions.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "util/menuitemspriteext.h"
#include "util/rect_union.h"
#include "zkutil/engine/action_flicker.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
const char* const kButtonBackground = "hud_but_free.png";
const char* const kPlateFrame = "res_count.png";
const char* const kFontAffordable = "images/font_01.png";
const char* const kFontShort = "images/font_03.png";

void removeAndRelease(CCNode*& node)
{
    // Gives up the parent's reference and then the marker's own. The pointer is cleared through
    // the reference parameter, so a second call does nothing.
    if (!node) return;
    if (node->getParent()) node->removeFromParentAndCleanup(true);
    node->release();
    node = nullptr;
}
}  // namespace

PlacementObject::PlacementObject(TileMapLayer* owner) : mapLayer(owner)
{
}

PlacementObject::~PlacementObject()
{
    // The plate is a child of the controls node, so it goes first, while that node still exists.
    removeCosts();
    removeAndRelease(controlsNode);
}

CCNode* PlacementObject::controls()
{
    if (!controlsNode) {
        controlsNode = CCNode::node();
        // The marker holds its own reference besides the parent's, which keeps the pointer usable
        // until the destructor even if the node is detached.
        controlsNode->retain();
        controlsNode->setPosition(controlsOffset());
        addChild(controlsNode, 1);
    }
    return controlsNode;
}

// Unites the boxes of the visible children in world points. The box is written only once a visible
// child is found, so the caller may read it only after a true result.
bool PlacementObject::controlsBoxOnScreen(CCRect& box)
{
    if (!controlsNode || !controlsNode->getParent() || !getIsVisible()) return false;
    bool any = false;
    CCArray* children = controlsNode->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (!child->getIsVisible()) continue;
        CCRect r = child->boundingBox();
        if (auto* menu = dynamic_cast<CCMenu*>(child)) {
            // A menu is as large as the screen: its items count.
            CCArray* items = menu->getChildren();
            bool found = false;
            for (unsigned int k = 0; items && k < items->count(); ++k) {
                auto* item = static_cast<CCNode*>(items->objectAtIndex(k));
                if (!item->getIsVisible()) continue;
                CCRect ir = item->boundingBox();
                // Item boxes are in the menu's space; adding the menu's position brings them into
                // the space of the controls node, like the boxes of the other children.
                ir.origin = CCPoint(ir.origin.x + menu->getPosition().x, ir.origin.y + menu->getPosition().y);
                r = found ? util::rectUnion(r, ir) : ir;
                found = true;
            }
            // Without a visible item the menu's own screen-sized box would count and make the
            // controls look far too large.
            if (!found) continue;
        }
        const CCRect world = CCRectApplyAffineTransform(r, controlsNode->nodeToWorldTransform());
        box = any ? util::rectUnion(box, world) : world;
        any = true;
    }
    return any;
}

void PlacementObject::keepControlsOnScreen()
{
    if (!controlsNode || !controlsNode->getParent()) return;
    // Back to the home position before measuring: the shift is then computed from there, so
    // repeated calls do not add up and the controls return home when there is room again.
    controlsNode->setPosition(controlsOffset());
    // The visible controls' box on the screen.
    CCRect box;
    if (!controlsBoxOnScreen(box)) return;
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const float margin = 4.0f;
    // Gives the smallest shift that brings a span inside the margins. With limit 480, a span from
    // -10 to 50 moves by 14 and one from 400 to 490 by -14. A span too long for the screen, such
    // as 10 to 500, moves by max(-6, -24) = -6: its low end stays at the margin and the high end
    // sticks out.
    auto shift = [margin](float low, float high, float limit) {
        if (low < margin) return margin - low;
        if (high > limit - margin) return std::max(margin - low, limit - margin - high);
        return 0.0f;
    };
    const float dx = shift(box.origin.x, box.origin.x + box.size.width, win.width);
    const float dy = shift(box.origin.y, box.origin.y + box.size.height, win.height);
    if (dx == 0 && dy == 0) return;
    // From screen points to the marker's own units.
    const CCPoint o = convertToWorldSpace(CCPoint(0, 0));
    // The distance between the two converted points is the number of screen points per marker
    // unit. On a map drawn at half size a shift of 14 points becomes 28 units. A zero distance is
    // replaced by 1 to keep the division defined.
    const CCPoint u = convertToWorldSpace(CCPoint(1, 1));
    const float sx = u.x - o.x != 0 ? u.x - o.x : 1.0f;
    const float sy = u.y - o.y != 0 ? u.y - o.y : 1.0f;
    const CCPoint home = controlsOffset();
    controlsNode->setPosition(CCPoint(home.x + dx / sx, home.y + dy / sy));
}

GameInstance* PlacementObject::getGame() const
{
    // Null without a map layer or a tile map; paying, reserving and refunding then do nothing.
    return mapLayer && mapLayer->getTileMap() ? mapLayer->getTileMap()->getGame() : nullptr;
}

bool PlacementObject::init()
{
    if (!CCLayer::init()) return false;
    // A layer starts window-sized; a marker is as large as its subclass makes it.
    setContentSize(CCSize(0, 0));
    setIsTouchEnabled(true);
    return true;
}

// ---- touches ----

void PlacementObject::registerWithTouchDispatcher()
{
    // Registered as a swallowing target: a touch that ccTouchBegan claims is not passed on to
    // delegates with a later priority.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kTouchPriority, true);
}

CCPoint PlacementObject::touchToMap(CCTouch* touch) const
{
    // The view counts y downwards and the engine upwards, so the point is flipped before it is
    // converted to map space.
    const CCPoint gl = CCDirector::sharedDirector()->convertToGL(touch->locationInView());
    return mapLayer->convertToMapSpace(gl);
}

bool PlacementObject::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    const CCPoint p = touchToMap(touch);
    const float dx = p.x - getPosition().x;
    const float dy = p.y - getPosition().y;
    if (!hitTest(dx, dy)) return false;
    addOkCancelNodes();
    updateCosts();
    // Keeps the finger's distance from the marker so that the marker does not jump to the finger.
    // A marker at (200, 300) touched at (210, 290) stores (10, -10); with the finger at (250, 290)
    // it stands at (240, 300).
    grabX = dx;
    grabY = dy;
    // Forced, so that onValidated runs for the freshly built buttons even when the validity has
    // not changed.
    updateValidity(true);
    return true;
}

void PlacementObject::ccTouchMoved(CCTouch* touch, CCEvent*)
{
    const CCPoint p = touchToMap(touch);
    moveTo(p.x - grabX, p.y - grabY, false);
    updateCosts();
}

void PlacementObject::ccTouchEnded(CCTouch* touch, CCEvent*)
{
    const CCPoint p = touchToMap(touch);
    moveTo(p.x - grabX, p.y - grabY, true);
    // Must follow moveTo, which starts scrolling again when the marker is released near a screen
    // edge.
    mapLayer->setAutoScroll(nullptr, 0, 0);
    updateCosts();
}

// A drag taken away (a pinch's finger) leaves the marker snapped where it was dragged.
void PlacementObject::ccTouchCancelled(CCTouch* touch, CCEvent* event)
{
    ccTouchEnded(touch, event);
}

void PlacementObject::onExit()
{
    removeCosts();
    CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    CCLayer::onExit();
}

// ---- moving ----

void PlacementObject::moveTo(float x, float y, bool snap)
{
    // The marker stands kTileOffsetY above its tile's lowest corner: the tile is read at the
    // middle of that tile, so that snapping a marker where it stands keeps its tile.
    const TilePosition t = mapLayer->nodePositionToTile(CCPoint(x, y - kTileOffsetY + 8));
    map::Coordinate tile(t.x, t.y);
    map::TileMap* tileMap = mapLayer->getTileMap();
    const int w = tileMap->getWidth();
    const int h = tileMap->getHeight();
    // Pulled into the play area's diamond.
    while (std::abs(tile.x - w / 2) + std::abs(tile.y - h / 2) >= (w + h) / 4 - 4) {
        tile.x += tile.x > w / 2 ? -1 : 1;
        tile.y += tile.y > h / 2 ? -1 : 1;
    }
    // Only the tile was pulled inward. While dragging, the marker stays under the finger even
    // outside the play area; snapping puts it on the tile.
    CCPoint position(x, y);
    if (snap) {
        if (!validate(tile)) {
            bool found = false;
            // Looks for a valid tile up to one step away, then up to two, diagonals included. The
            // offsets run downwards, so (+1, +1) is tried first, and the first hit wins rather
            // than the nearest to the finger.
            for (int i = 1; i <= 2 && !found; ++i) {
                for (int dy = i; dy >= -i && !found; --dy) {
                    for (int dx = i; dx >= -i && !found; --dx) {
                        const map::Coordinate c(tile.x + dx, tile.y + dy);
                        if (validate(c)) {
                            tile = c;
                            found = true;
                        }
                    }
                }
            }
            // The search has asked about other tiles since; asking again makes the painted
            // feedback belong to the tile the marker really lands on.
            if (!found) validate(tile);
        } else {
            validate(tile);
        }
        const CCPoint p = mapLayer->tileToNodePosition(tile.x, tile.y);
        position = CCPoint(p.x, p.y + kTileOffsetY);
    }
    // Set before the edge test below, which reads the marker's new place on the screen.
    setPosition(position);

    if (getParent()) {
        const CCPoint s = convertToWorldSpace(CCPoint(0, 0));
        const CCSize win = CCDirector::sharedDirector()->getWinSize();
        // Scrolls while the marker is in the outer sixth of the screen. On a width of 480 the
        // speed is about 6.9, positive up to x = 80, negative from x = 400 and zero between; the
        // zero also ends a scroll started at an edge.
        const float speed = win.width / 70;
        const float vx = s.x <= win.width / 6 ? speed : (s.x >= 5 * win.width / 6 ? -speed : 0.0f);
        const float vy = s.y <= win.height / 6 ? speed : (s.y >= 5 * win.height / 6 ? -speed : 0.0f);
        mapLayer->setAutoScroll(this, vx, vy);
    }

    if (!(tile == currentTile)) {
        const map::Coordinate old = currentTile;
        // Stored before the callbacks, so that a handler calling getCurrentTile gets the new tile;
        // the old one is passed as an argument. Moves within one tile skip this whole block.
        currentTile = tile;
        onTileChanged(old, tile);
        if (tileChangedHandler) tileChangedHandler(this);
        updateValidity(false);
    }
}

void PlacementObject::updateValidity(bool force)
{
    // validate stands first because it also paints the tile: with the operands swapped, a vetoed
    // marker would show no fresh feedback.
    const bool v = validate(currentTile) && allowed;
    const bool changed = v != valid;
    valid = v;
    if (changed || force) onValidated(v);
}

void PlacementObject::setAllowed(bool on)
{
    if (on == allowed) return;
    allowed = on;
    updateValidity(false);
}

void PlacementObject::onValidated(bool v)
{
    // Before the first touch there is no button to update; addOkCancelNodes applies the stored
    // validity when it makes one.
    if (okButton) {
        okButton->setIsVisible(v);
        if (okBackground) okBackground->setIsVisible(v);
    }
}

// ---- confirm and cancel ----

void PlacementObject::flicker()
{
    // A second refusal restarts the blink: two at once would toggle each other out.
    stopActionByTag(kFlickerTag);
    // The closing CCShow leaves the marker visible, whichever phase the flicker ends in.
    CCAction* blink = CCSequence::actionOneTwo(zkutil::CCActionFlicker::actionWithDuration(0.2f), CCShow::action());
    blink->setTag(kFlickerTag);
    runAction(blink);
}

bool PlacementObject::confirm()
{
    GameInstance* game = getGame();
    // A marker without a single cost is refused here, so a subclass that charges nothing or a
    // whole list needs its own confirm or a confirmHandler.
    if (!game || !singleCost.resource) return false;
    return executeAction(*game, payAction({singleCost})).ok();
}

void PlacementObject::onOkPressed(CCObject*)
{
    // The handlers may take the marker off the map.
    retain();
    // Asks about the tile again instead of relying on the stored validity, since the map may have
    // changed after the last move.
    if (!validate(currentTile)) {
        flicker();
    } else if (confirmHandler ? !confirmHandler(this) : !confirm()) {
        flicker();
    } else if (confirmedHandler) {
        confirmedHandler(this);
    }
    // The release is put off until the pool drains, because the button that made this call belongs
    // to the marker and is still running.
    autorelease();
}

void PlacementObject::onCancelPressed(CCObject*)
{
    retain();
    onCancel();
    // Comes after the subclass's onCancel and before the handler, so the handler runs when the
    // refund has already been executed.
    refundReservedCosts();
    if (cancelledHandler) cancelledHandler(this);
    autorelease();
}

void PlacementObject::reserveCosts(std::vector<eco::ResourceAmount> const& list)
{
    GameInstance* game = getGame();
    if (!game) return;
    executeAction(*game, reserveAction(list));
}

void PlacementObject::refundReservedCosts()
{
    GameInstance* game = getGame();
    if (!game) return;
    executeAction(*game, Action("refund"));
}

// ---- buttons ----

void PlacementObject::addOkCancelNodes()
{
    CCSpriteFrame* bgFrame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(kButtonBackground);
    CCAssert(bgFrame, "bg_frame");
    // CCAssert may be compiled out, hence the second test. It stands before the removal, so a
    // missing frame leaves existing buttons in place.
    if (!bgFrame) return;
    removeOkCancelNodes();
    // Keeps the buttons clear of the middle and of wide markers. With a background 60 wide, a
    // marker of no size gets max(42, 0) = 42 and one 200 wide gets 100. The top anchors hang the
    // buttons below the marker's position.
    const float d = std::max(0.7f * bgFrame->getRect().size.width, 0.5f * getContentSize().width);

    okBackground = CCSprite::spriteWithSpriteFrame(bgFrame);
    okBackground->setAnchorPoint(CCPoint(0.1f, 1.0f));
    okBackground->setPosition(CCPoint(d, 0));
    controls()->addChild(okBackground, 1);
    cancelBackground = CCSprite::spriteWithSpriteFrame(bgFrame);
    cancelBackground->setAnchorPoint(CCPoint(0.9f, 1.0f));
    cancelBackground->setPosition(CCPoint(-d, 0));
    controls()->addChild(cancelBackground, 1);

    okButton = util::MenuItemSpriteExt::create(CCSprite::spriteWithSpriteFrameName("but_ok.png"),
                                               CCSprite::spriteWithSpriteFrameName("but_ok.png"), this,
                                               menu_selector(PlacementObject::onOkPressed), "", true, false, false, "");
    okButton->setAnchorPoint(CCPoint(0.1f, 1.0f));
    okButton->setPosition(CCPoint(d, 0));
    cancelButton = util::MenuItemSpriteExt::create(
        CCSprite::spriteWithSpriteFrameName("but_cancel.png"), CCSprite::spriteWithSpriteFrameName("but_cancel.png"),
        this, menu_selector(PlacementObject::onCancelPressed), "", true, false, false, "");
    cancelButton->setAnchorPoint(CCPoint(0.9f, 1.0f));
    cancelButton->setPosition(CCPoint(-d, 0));
    // The whole wooden button takes a tap, not only the symbol on it (a tap on the wood beside
    // the tick once fell through to the map): each item is as large as its background, with
    // its symbol in the middle, so that item and background cover the same box.
    for (util::MenuItemSpriteExt* item : {okButton, cancelButton}) {
        const CCSize symbol = item->getContentSize();
        const CCSize wood = okBackground->getContentSize();
        // A larger content size grows to the right and up from the item's origin, so the symbols
        // must move to stay centred: a 40 by 30 symbol on 60 by 50 wood moves by (10, 10).
        const CCPoint shift((wood.width - symbol.width) / 2, (wood.height - symbol.height) / 2);
        item->setContentSize(wood);
        CCArray* children = item->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
            child->setPosition(CCPoint(child->getPosition().x + shift.x, child->getPosition().y + shift.y));
        }
    }
    okCancelMenu = CCMenu::menuWithItems(okButton, cancelButton, nullptr);
    // At the origin the items' coordinates equal those of the backgrounds, which are direct
    // children of the controls node.
    okCancelMenu->setPosition(CCPoint(0, 0));
    controls()->addChild(okCancelMenu, 1);
    // The new OK button takes over the last known validity first, since the measuring that follows
    // counts visible nodes only.
    onValidated(valid);
    keepControlsOnScreen();
}

void PlacementObject::removeOkCancelNodes()
{
    // The five pointers are set and cleared together, so the menu's stands for the others.
    // Clearing them also tells onValidated that there is no button.
    if (!okCancelMenu) return;
    okCancelMenu->removeFromParentAndCleanup(true);
    okBackground->removeFromParentAndCleanup(true);
    okButton->removeFromParentAndCleanup(true);
    cancelBackground->removeFromParentAndCleanup(true);
    cancelButton->removeFromParentAndCleanup(true);
    okCancelMenu = nullptr;
    okBackground = nullptr;
    okButton = nullptr;
    cancelBackground = nullptr;
    cancelButton = nullptr;
}

// ---- cost plate ----

void PlacementObject::showCosts(eco::ResourceAmount const& amount, bool affordable)
{
    // Built on the first call and then reused: later calls change the number and its font, while
    // the icon stays that of the first resource until removeCosts.
    if (!costPlate) {
        costPlate = CCSprite::spriteWithSpriteFrameName(kPlateFrame);
        if (!costPlate) return;
        costPlate->retain();
        const CCSize plate = costPlate->getContentSize();
        if (amount.resource) {
            if (CCSprite* icon = CCSprite::spriteWithSpriteFrameName(amount.resource->getIconFrameName().c_str())) {
                icon->setAnchorPoint(CCPoint(0.75f, 0.5f));
                icon->setPosition(CCPoint(icon->getContentSize().width / 2, plate.height / 2));
                costPlate->addChild(icon);
            }
        }
        // Two labels, one per font image, take turns. The atlas starts at '0' with cells of 7 by
        // 11, and the labels hang by their right edge, so longer numbers grow to the left.
        costLabel = CCLabelAtlas::labelWithString("0000", kFontAffordable, 7, 11, '0');
        costLabelShort = CCLabelAtlas::labelWithString("0000", kFontShort, 7, 11, '0');
        for (CCLabelAtlas* label : {costLabel, costLabelShort}) {
            // This reference is the marker's own, besides the plate's; removeCosts gives it back.
            label->retain();
            label->setIsVisible(false);
            label->setAnchorPoint(CCPoint(1.0f, 0.5f));
            label->setPosition(CCPoint(0.88f * plate.width, 0.5f * plate.height));
            costPlate->addChild(label);
        }
        costPlate->setAnchorPoint(CCPoint(0.425f, 0.5f));
        costPlate->setPosition(CCPoint(0, -1.05f * plate.height));
        controls()->addChild(costPlate, 5);
    }
    costPlate->setIsVisible(true);
    const std::string text = std::to_string(static_cast<long>(amount.amount));
    CCLabelAtlas* shown = affordable ? costLabel : costLabelShort;
    CCLabelAtlas* hidden = affordable ? costLabelShort : costLabel;
    shown->setString(text.c_str());
    shown->setIsVisible(true);
    hidden->setIsVisible(false);
}

void PlacementObject::hideCosts()
{
    // Hides without freeing, so that the next showCosts can reuse the plate.
    if (costLabel) costLabel->setIsVisible(false);
    if (costLabelShort) costLabelShort->setIsVisible(false);
    if (costPlate) costPlate->setIsVisible(false);
}

void PlacementObject::removeCosts()
{
    // Copied into CCNode pointers because removeAndRelease takes a reference to exactly that type.
    // The members are cleared first, so none of them points to a freed node, and the labels leave
    // the plate before it goes itself.
    CCNode* label = costLabel;
    CCNode* labelShort = costLabelShort;
    CCNode* plate = costPlate;
    costLabel = nullptr;
    costLabelShort = nullptr;
    costPlate = nullptr;
    removeAndRelease(label);
    removeAndRelease(labelShort);
    removeAndRelease(plate);
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

// The scroll layer: layout, the 30-point claim that takes a drag away from the items' buttons,
// limits, the scrollbar's thumb, coasting, clipping, item replacement and the removal of a
// collected quest slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CCActionInterval.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "ui_test_support.h"
#include "util/ccscrolllayer.h"
#include "util/menuitemspriteext.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using util::CCScrollLayer;
using util::MenuItemSpriteExt;

namespace {

// Counts the presses of the items' buttons by button tag.
class Presses : public CCObject {
public:
    void onButton(CCObject* sender) { pressed.push_back(static_cast<CCNode*>(sender)->getTag()); }
    std::vector<int> pressed;
};

// A list item: a coloured layer w x h with a button of (w - 20) x (h - 20) in its middle.
CCNode* item(float w, float h, ccColor4B colour, Presses* presses = nullptr, int tag = 0)
{
    CCLayerColor* node = CCLayerColor::layerWithColorWidthHeight(colour, w, h);
    node->setAnchorPoint(CCPoint(0, 0));
    // Without a Presses object the item is a plain coloured layer with no menu, and buttonOf()
    // must not be used on it.
    if (presses) {
        CCNode* face = CCNode::node();
        face->setContentSize(CCSize(w - 20, h - 20));
        MenuItemSpriteExt* button = MenuItemSpriteExt::create(face, nullptr, presses, menu_selector(Presses::onButton),
                                                              "", false, false, false, "");
        button->setTag(tag);
        button->setPosition(CCPoint(w / 2, h / 2));
        CCMenu* menu = CCMenu::menuWithItem(button);
        // A menu at the item's origin makes the button's position count from the item's lower left
        // corner. Tag 1 on the menu is what buttonOf() and questSlot() look up.
        menu->setPosition(CCPoint(0, 0));
        node->addChild(menu, 1, 1);
    }
    return node;
}

const ccColor4B kRed = {220, 30, 30, 255};
const ccColor4B kBlue = {30, 30, 220, 255};

class ScrollLayerTest : public testsupport::UiTest {
protected:
    // Ten items of 200 x 100, 10 apart, in a 200 x 200 view whose lower left corner is at (100, 60).
    CCScrollLayer* addList(bool clip = false, int count = 10, float viewHeight = 200)
    {
        std::vector<CCNode*> items;
        for (int i = 0; i < count; ++i) {
            // Even items are red and odd ones blue, so the pixel checks can tell the first item
            // from the last one, number 9.
            items.push_back(item(200, 100, i % 2 ? kBlue : kRed, &presses, i));
        }
        CCScrollLayer* list = CCScrollLayer::create(200, viewHeight, CCScrollLayer::kVertical, clip, 10, items);
        list->setAnchorPoint(CCPoint(0, 0));
        list->setPosition(CCPoint(100, 60));
        scene->addChild(list);
        frame(0.02);
        return list;
    }
    MenuItemSpriteExt* buttonOf(CCScrollLayer* list, unsigned int i)
    {
        CCNode* node = static_cast<CCNode*>(list->getItems()->objectAtIndex(i));
        return static_cast<MenuItemSpriteExt*>(node->getChildByTag(1)->getChildren()->objectAtIndex(0));
    }
    // Drags finger 1 by dy view points (negative: up) in steps of at most 10, a frame after each.
    void drag(float dy)
    {
        // At least one step, so a drag of under 10 points still moves the finger and nothing is
        // divided by zero.
        const float steps = std::max(1.0f, std::fabs(dy) / 10);
        // Starts where the finger is, so drags in a row add up: -30 and then -40 leave it 70
        // points further up.
        CCPoint p = touches.touch(1)->locationInView();
        for (int i = 0; i < static_cast<int>(steps); ++i) {
            p.y += dy / static_cast<int>(steps);
            touches.moved(1, p.x, p.y);
            frame(0.02);
        }
    }
    float thumbY(CCScrollLayer* list) { return list->getThumb()->getPosition().y; }

    Presses presses;
};

TEST_F(ScrollLayerTest, ItemsAreLaidOutFromTheTopWithSpacingAndTheTopOfTheContentShows)
{
    CCScrollLayer* list = addList();
    EXPECT_EQ(10u, list->getItemCount());
    // Ten items and the nine gaps between them make 1090, with no gap outside the ends. Item i
    // then sits at 990 - 110 * i, measured from the bottom of the content.
    EXPECT_FLOAT_EQ(10 * 100 + 9 * 10, list->getContentExtent().height);
    EXPECT_FLOAT_EQ(200, list->getContentExtent().width);
    EXPECT_FLOAT_EQ(200, list->getContentSize().height);
    CCArray* items = list->getItems();
    EXPECT_FLOAT_EQ(990, static_cast<CCNode*>(items->objectAtIndex(0))->getPosition().y) << "the first at the top";
    EXPECT_FLOAT_EQ(0, static_cast<CCNode*>(items->objectAtIndex(9))->getPosition().y);
    // At 200 - 1090 = -890 the content's top edge lies on the view's top edge. Scrolling towards
    // the end raises this value to 0.
    EXPECT_FLOAT_EQ(200 - 1090, list->getContainer()->getPosition().y);
    ASSERT_NE(nullptr, list->getThumb());
    EXPECT_NE(nullptr, list->getChildByTag(CCScrollLayer::kScrollbarTopTag));
    EXPECT_NE(nullptr, list->getChildByTag(CCScrollLayer::kScrollbarMidTag));
    EXPECT_NE(nullptr, list->getChildByTag(CCScrollLayer::kScrollbarBottomTag));
    const float th = list->getThumb()->getContentSize().height;
    // The thumb's position is its centre, so at the top it is half its height below the view's
    // edge.
    EXPECT_FLOAT_EQ(200 - th / 2, thumbY(list)) << "the thumb starts at the top";
    EXPECT_FLOAT_EQ(200, list->getThumb()->getPosition().x) << "on the right edge";
    EXPECT_TRUE(testsupport::colorNear(at(150, 250), {220, 30, 30, 255}, 8)) << "the first item at the view's top";
}

TEST_F(ScrollLayerTest, ATapOrAShortDragPressesAButtonAThirtyPointDragScrollsInstead)
{
    CCScrollLayer* list = addList();
    touchDown(buttonOf(list, 0));
    // 29 stays under the 30 at which the list takes the touch, so the button gets the release.
    drag(-29);
    touchUp();
    EXPECT_EQ((std::vector<int>{0}), presses.pressed) << "29 points are still a press";
    EXPECT_FALSE(list->isClaimed());

    const float before = list->getContainer()->getPosition().y;
    touchDown(buttonOf(list, 0));
    drag(-30);
    EXPECT_TRUE(list->isClaimed());
    EXPECT_FALSE(buttonOf(list, 0)->getIsSelected()) << "the button lost the touch";
    drag(-40);
    touchUp();
    advance(0.5);
    EXPECT_EQ(1u, presses.pressed.size()) << "a scroll presses nothing";
    // The finger went up 70 points in total. The check asks for more than 40, which leaves open
    // how much of the first 30 moves the list.
    EXPECT_GT(list->getContainer()->getPosition().y, before + 40) << "the list followed the finger up";
}

TEST_F(ScrollLayerTest, ClaimingATouchTwiceIsLoggedOnceAndALayerOffTheSceneClaimsNothing)
{
    CCScrollLayer* list = addList();
    // Begun outside the view: the layer's handler did not claim it.
    touches.began(2, 5, 5);
    frame(0.02);
    // The layer did not claim this touch by itself, so the first case starts with an unclaimed
    // one. The same touch serves the three cases and is ended after the loop.
    CCTouch* touch = touches.touch(2);
    struct Case {
        const char* name;
        bool inScene;
        bool logged;
    };
    // The order matters: the second case depends on the claim made by the first, and the third
    // takes the list off the scene and turns to a fresh layer that is not added to it.
    const Case cases[] = {{"first claim", true, false}, {"claimed again", true, true}, {"off the scene", false, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.inScene) list->removeFromParentAndCleanup(true);
        testsupport::LogCapture log;
        if (!c.inScene) {
            CCScrollLayer* loose =
                CCScrollLayer::create(200, 200, CCScrollLayer::kVertical, false, 10, std::vector<CCNode*>());
            loose->claimTouch(touch);
        } else {
            list->claimTouch(touch);
        }
        EXPECT_EQ(log.contains("CCScrollLayer#claimTouch: touch is already claimed!"), c.logged);
    }
    touches.ended(2);
    frame(0.02);
}

TEST_F(ScrollLayerTest, TheListStopsAtItsEndsAndTheThumbShowsWhere)
{
    CCScrollLayer* list = addList();
    const float th = list->getThumb()->getContentSize().height;
    const float top = list->getContainer()->getPosition().y;
    touches.began(1, 200, 160);
    drag(40);  // down at the top: nothing to show above
    EXPECT_FLOAT_EQ(top, list->getContainer()->getPosition().y);
    // 2000 is well over the 890 there is to scroll, so the list has to stop by itself at 0.
    drag(-2000);
    touchUp();
    advance(1.0);
    EXPECT_FLOAT_EQ(0, list->getContainer()->getPosition().y) << "the end of the content at the bottom";
    EXPECT_FLOAT_EQ(th / 2, thumbY(list)) << "the thumb at the bottom";
    EXPECT_TRUE(testsupport::colorNear(at(150, 70), {30, 30, 220, 255}, 8)) << "the last item shows";

    touches.began(1, 200, 160);
    drag(3000);
    touchUp();
    advance(1.0);
    EXPECT_FLOAT_EQ(top, list->getContainer()->getPosition().y);
    EXPECT_FLOAT_EQ(200 - th / 2, thumbY(list));
}

// Content 1090 high in a 200 view: the container's y runs from -890 (top shown) to 0 (end).
TEST_F(ScrollLayerTest, ScrollToShowMovesTheListByTheLeastThatShowsTheNodeWhole)
{
    // Item i's button spans 1000 - 110 * i to 1080 - 110 * i in the content; adding the
    // container's y gives its place in the view of 0 to 200. Item 2's bottom, 780, is brought to 0
    // by -780; item 0's top, 1080, to 200 by -880; item 9's bottom, 10, to 0 by -10.
    struct Case {
        const char* what;
        float startY;   // container y before
        unsigned item;  // the item whose button (180 x 80, 10 above the item's bottom) is shown
        float expectedY;
    } const cases[] = {
        {"already whole: no move", -890, 0, -890},
        {"below the view: its bottom at the view's bottom", -890, 2, -780},
        {"above the view: its top at the view's top", 0, 0, -880},
        {"the last item's", -890, 9, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCScrollLayer* list = addList();
        list->getContainer()->setPosition(CCPoint(0, c.startY));
        MenuItemSpriteExt* button = buttonOf(list, c.item);
        list->scrollToShow(button);
        EXPECT_FLOAT_EQ(c.expectedY, list->getContainer()->getPosition().y);
        const float bottom = button->convertToWorldSpace(CCPoint(0, 0)).y;
        EXPECT_GE(bottom, 60 - 0.01f);
        EXPECT_LE(bottom + button->getContentSize().height, 260 + 0.01f);
        const float th = list->getThumb()->getContentSize().height;
        // y / -890 is 1 at the top and 0 at the end, and the thumb's centre travels the view's
        // height less its own: y = 0 gives th / 2, y = -890 gives 200 - th / 2.
        EXPECT_FLOAT_EQ((c.expectedY / -890) * (200 - th) + th / 2, thumbY(list)) << "the thumb follows";
        list->removeFromParentAndCleanup(true);
    }
    // Taller than the view: its bottom shows.
    CCScrollLayer* list = addList(false, 3, 50);
    // The content is 3 * 100 + 2 * 10 = 320 high, so item 0 starts at 220. At 100 high it cannot
    // fit into 50, and its bottom edge goes to the view's bottom.
    list->scrollToShow(static_cast<CCNode*>(list->getItems()->objectAtIndex(0)));
    EXPECT_FLOAT_EQ(-220, list->getContainer()->getPosition().y);
}

TEST_F(ScrollLayerTest, AfterReleaseTheListCoastsAndStops)
{
    CCScrollLayer* list = addList();
    touches.began(1, 200, 250);
    // Twelve points a frame, 72 in total: past the 30-point claim and still fast, about 720 points
    // a second, at the moment of release.
    for (int i = 0; i < 6; ++i) {
        touches.moved(1, 200, 250 - 12.0f * (i + 1));
        frame(1.0 / 60);
    }
    touchUp();
    const float released = list->getContainer()->getPosition().y;
    EXPECT_NE(0, list->getVelocity().y);
    frame(1.0 / 60);
    EXPECT_GT(list->getContainer()->getPosition().y, released) << "it goes on moving";
    advance(3.0, 1.0 / 60);
    EXPECT_EQ(0, list->getVelocity().y) << "and stops once the velocity is small";
    const float stopped = list->getContainer()->getPosition().y;
    advance(0.5, 1.0 / 60);
    EXPECT_FLOAT_EQ(stopped, list->getContainer()->getPosition().y);
}

TEST_F(ScrollLayerTest, ContentThatFitsHasNoScrollbarAndIgnoresDrags)
{
    CCScrollLayer* list = addList(false, 2, 300);
    EXPECT_EQ(nullptr, list->getThumb());
    EXPECT_EQ(nullptr, list->getChildByTag(CCScrollLayer::kScrollbarMidTag));
    const float y = list->getContainer()->getPosition().y;
    // Two items and a gap make 210, and the container sits 90 up so that the spare room is below
    // the content.
    EXPECT_FLOAT_EQ(300 - 210, y) << "the content hangs from the top";
    touchDown(buttonOf(list, 1));
    // Twice the claim distance; with nothing to scroll, the list leaves the touch alone.
    drag(-60);
    EXPECT_FALSE(list->isClaimed());
    touchUp();
    advance(0.5);
    EXPECT_FLOAT_EQ(y, list->getContainer()->getPosition().y);
}

TEST_F(ScrollLayerTest, AViewSizeOfZeroTakesTheContentSizeAndStillTakesTouches)
{
    std::vector<CCNode*> items{item(120, 50, kRed, &presses, 4), item(80, 50, kBlue)};
    CCScrollLayer* list = CCScrollLayer::create(0, 0, CCScrollLayer::kVertical, false, 5, items);
    list->setAnchorPoint(CCPoint(0, 0));
    list->setPosition(CCPoint(50, 50));
    scene->addChild(list);
    frame(0.02);
    // In a column the width is the widest item's, 120, and the height the sum with spacing, 50 + 5
    // + 50 = 105.
    EXPECT_FLOAT_EQ(120, list->getContentSize().width);
    EXPECT_FLOAT_EQ(105, list->getContentSize().height);
    EXPECT_EQ(nullptr, list->getThumb());
    // Touch coordinates count y from the top of the window, so this is the point (60, 60) of the
    // scene, 10 inside the layer's corner at (50, 50).
    touches.began(1, 60, winSize().height - 60);
    EXPECT_TRUE(list->isTouching()) << "the view rectangle is the layer's size";
    touchUp();

    // A row: items side by side from the left.
    std::vector<CCNode*> row{item(60, 40, kRed), item(70, 30, kBlue), item(50, 40, kRed)};
    CCScrollLayer* across = CCScrollLayer::create(100, 0, CCScrollLayer::kHorizontal, false, 10, row);
    // create() has done the layout already; this list is not put on a scene. The extent of 200 is
    // more than the view's width of 100, while the height given as 0 becomes the tallest item's
    // 40.
    EXPECT_FLOAT_EQ(60 + 70 + 50 + 20, across->getContentExtent().width);
    EXPECT_FLOAT_EQ(40, across->getContentSize().height);
    EXPECT_FLOAT_EQ(60 + 10 + 70 + 10, static_cast<CCNode*>(across->getItems()->objectAtIndex(2))->getPosition().x);
}

TEST_F(ScrollLayerTest, WithClippingNothingIsDrawnOutsideTheView)
{
    CCScrollLayer* plain = addList(false);
    frame(0.02);
    EXPECT_TRUE(testsupport::colorNear(at(150, 30), {30, 30, 220, 255}, 8) ||
                testsupport::colorNear(at(150, 30), {220, 30, 30, 255}, 8))
        << "unclipped, the content shows below the view";
    // The unclipped list has to go first, or it would still paint the spots that must be black
    // below.
    plain->removeFromParentAndCleanup(true);

    addList(true);
    frame(0.02);
    EXPECT_TRUE(testsupport::colorNear(at(150, 30), {0, 0, 0, 255})) << "clipped below the view";
    EXPECT_TRUE(testsupport::colorNear(at(150, 62), {220, 30, 30, 255}, 8) ||
                testsupport::colorNear(at(150, 62), {30, 30, 220, 255}, 8))
        << "drawn inside the view";
    EXPECT_TRUE(testsupport::colorNear(at(50, 160), {0, 0, 0, 255}));
    // Nodes drawn after the list are not clipped.
    CCLayerColor* after = CCLayerColor::layerWithColorWidthHeight(ccc4(0, 200, 0, 255), 20, 20);
    // (15, 15) lies outside the list's view, so a clip rectangle left switched on would hide this
    // layer.
    after->setPosition(CCPoint(10, 10));
    scene->addChild(after);
    frame(0.02);
    EXPECT_TRUE(testsupport::colorNear(at(15, 15), {0, 200, 0, 255}, 4));
}

TEST_F(ScrollLayerTest, ReplacingAnItemKeepsItsPlaceAndOrder)
{
    CCScrollLayer* list = addList(false, 3, 400);
    CCNode* old = static_cast<CCNode*>(list->getItems()->objectAtIndex(1));
    const CCPoint place = old->getPosition();
    // The list gives up the old item when it is replaced; this reference keeps the node alive for
    // the checks until the release.
    old->retain();
    CCNode* replacement = item(200, 100, ccc4(0, 200, 0, 255));
    list->replaceItem(1, replacement);
    EXPECT_EQ(3u, list->getItemCount());
    EXPECT_EQ(replacement, list->getItems()->objectAtIndex(1));
    EXPECT_EQ(nullptr, old->getParent());
    EXPECT_FALSE(old->getIsRunning());
    old->release();
    EXPECT_TRUE(replacement->getIsRunning());
    EXPECT_FLOAT_EQ(place.y, replacement->getPosition().y);
    frame(0.02);
    const CCPoint mid = replacement->convertToWorldSpace(CCPoint(100, 50));
    EXPECT_TRUE(testsupport::colorNear(at(mid.x, mid.y), {0, 200, 0, 255}, 4));
}

TEST_F(ScrollLayerTest, DelayedActionsStartOneAfterAnotherFromEitherEnd)
{
    CCScrollLayer* list = addList(false, 3, 400);
    // Reversed with 0.5 s between starts: item 2 starts at 0, item 1 at 0.5 and item 0 at 1.0. At
    // 0.25 s item 2 alone has made its move of 0.1 s, and at 1.25 s the three are done.
    list->runActionOnItemsDelayed(0.5f, true, CCMoveBy::actionWithDuration(0.1f, CCPoint(30, 0)));
    advance(0.25);
    auto x = [&](unsigned int i) { return static_cast<CCNode*>(list->getItems()->objectAtIndex(i))->getPosition().x; };
    EXPECT_FLOAT_EQ(30, x(2)) << "reversed: the last item first";
    EXPECT_FLOAT_EQ(0, x(1));
    advance(1.0);
    EXPECT_FLOAT_EQ(30, x(0));
    // 100 points in 10 s is 10 a second, so after 0.5 s item 0 is near 35, past its earlier 30 and
    // still moving when stopped.
    list->runActionOnItems(CCMoveBy::actionWithDuration(10, CCPoint(100, 0)));
    advance(0.5);
    list->stopItemActions();
    const float stopped = x(0);
    advance(0.5);
    EXPECT_FLOAT_EQ(stopped, x(0));
    EXPECT_GT(stopped, 30);
}

// A quest slot: the three frame pieces, a reward plate and a reward menu.
CCNode* questSlot(Presses* presses, int tag)
{
    CCNode* slot = item(200, 100, kRed, presses, tag);
    for (int pieceTag : {101, 102, 103}) {
        CCSprite* piece = CCSprite::spriteWithSpriteFrameName("questslot_mid.png");
        piece->setAnchorPoint(CCPoint(0, 0));
        slot->addChild(piece, 0, pieceTag);
    }
    CCSprite* plate = CCSprite::spriteWithSpriteFrameName("res_count.png");
    plate->setPosition(CCPoint(150, 50));
    slot->addChild(plate, 2, 110);
    // Moves the menu from tag 1 to tag 115, so buttonOf() does not find it on a slot. The menu was
    // created autoreleased in this same frame, and that reference keeps it alive while it has no
    // parent. Cleanup is off because the menu goes straight back in.
    CCNode* rewards = slot->getChildByTag(1);
    slot->removeChild(rewards, false);
    slot->addChild(rewards, 1, 115);
    return slot;
}

TEST_F(ScrollLayerTest, ARemovedSolvedSlotLeavesAfterItsAnimationAndTheSlotsAboveSlideDown)
{
    zkutil::globalRand.setSeed(7);
    zkutil::viewRand.setSeed(7);
    std::vector<CCNode*> slots;
    for (int i = 0; i < 3; ++i) slots.push_back(questSlot(&presses, i));
    // Three slots with gaps are 320 high in a view of 220, so there is a thumb at first; with one
    // slot gone the content is 210 and fits.
    CCScrollLayer* list = CCScrollLayer::create(200, 220, CCScrollLayer::kVertical, true, 10, slots);
    scene->addChild(list);
    frame(0.02);
    int emptied = 0;
    list->setLastItemRemovedHandler([&emptied]() { ++emptied; });
    ASSERT_NE(nullptr, list->getThumb());
    const float firstY = slots[0]->getPosition().y;

    list->removeSolvedItem(1);
    auto* rewards = static_cast<CCMenu*>(slots[0]->getChildByTag(115));
    EXPECT_FALSE(rewards->getIsTouchEnabled()) << "rewards wait while a slot goes";
    advance(0.3);
    // slots[1] is read while the list still holds it; after the removal the pointer must not be
    // relied on.
    EXPECT_GT(slots[1]->getChildByTag(110)->getScale(), 1.0f) << "the reward plate pops";
    EXPECT_EQ(3u, list->getItemCount());
    advance(1.2);
    EXPECT_EQ(2u, list->getItemCount()) << "gone after 1.4 s";
    EXPECT_TRUE(rewards->getIsTouchEnabled());
    EXPECT_EQ(nullptr, list->getThumb()) << "the rest fits the view";
    EXPECT_FLOAT_EQ(100 + 10 + 100, list->getContentExtent().height);
    EXPECT_EQ(0, emptied);
    advance(1.2);
    // slots[0] slides from 220 to 110, the height of the removed slot plus one gap; the tolerance
    // of 3 accepts an end position that is not exact.
    EXPECT_NEAR(firstY - 110, slots[0]->getPosition().y, 3) << "the slot above slid down by the gap";
    EXPECT_FLOAT_EQ(0, slots[2]->getPosition().y) << "the slot below stays";
    EXPECT_NEAR(220 - 210, list->getContainer()->getPosition().y, 3) << "the content's top is at the view's top";

    list->removeSolvedItem(0);
    advance(1.5);
    EXPECT_EQ(0, emptied);
    // Indexes close up after a removal, so 0 is now the slot that began as number 2.
    list->removeSolvedItem(0);
    advance(1.5);
    EXPECT_EQ(0u, list->getItemCount());
    EXPECT_EQ(1, emptied) << "the last slot's removal tells the owner";
}

TEST_F(ScrollLayerTest, ALayerThatLeavesDuringTheSolvedAnimationLetsTheSlotGo)
{
    std::vector<CCNode*> slots;
    for (int i = 0; i < 2; ++i) slots.push_back(questSlot(&presses, i));
    CCScrollLayer* list = CCScrollLayer::create(200, 220, CCScrollLayer::kVertical, true, 10, slots);
    scene->addChild(list);
    frame(0.02);
    int emptied = 0;
    list->setLastItemRemovedHandler([&emptied]() { ++emptied; });
    list->removeSolvedItem(0);
    // 0.5 s is inside the 1.4 s that a removal takes, so the slot is still waiting to go when the
    // list is taken off.
    advance(0.5);
    // The screen closes before the slot's removal: nothing is called, nothing leaks.
    scene->removeChild(list, true);
    advance(1.5);
    EXPECT_EQ(0, emptied);
}

}  // namespace

namespace {

// A full-window screen that keeps the wheel from what lies below it, as a modal screen does.
class WheelBlocker : public CCLayer, public CCWheelTarget {
public:
    static WheelBlocker* create()
    {
        auto* b = new WheelBlocker();
        b->init();
        b->autorelease();
        return b;
    }
    // Blocks at whatever point it is asked, so ccDispatchWheel() returns false instead of going on
    // to the list below.
    CCWheelAnswer wheelScrolled(const CCPoint&, float) override { return kCCWheelBlocked; }
};

// The wheel over a list moves it an eighth of the window's height a notch within its ends (the
// container's y from -890, the top shown, to 0); beside the list, or below a screen that blocks
// the wheel, it is nobody's (the map's zoom then), and a list drawn above everything takes it.
TEST_F(ScrollLayerTest, TheWheelOverAListMovesItWithinItsEndsUnlessAScreenCoversIt)
{
    CCScrollLayer* list = addList();
    const float step = winSize().height / 8;
    auto y = [&] { return list->getContainer()->getPosition().y; };
    struct Case {
        CCPoint at;
        float notches;
        bool taken;
        float y;
    };
    // The cases share one list and run in order. With a step of 40 in a window 320 high, -1 moves
    // from -890 to -850, -100 is cut off at 0, 2 goes back to -80 and 100 is cut off at -890,
    // where the two misses leave it.
    const Case cases[] = {
        {CCPoint(200, 160), -1, true, -890 + step}, {CCPoint(200, 160), -100, true, 0},
        {CCPoint(200, 160), 2, true, -2 * step},    {CCPoint(200, 160), 100, true, -890},
        {CCPoint(50, 160), -1, false, -890},   // beside the list
        {CCPoint(200, 270), -1, false, -890},  // above its view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y) + " by " + std::to_string(c.notches));
        EXPECT_EQ(c.taken, ccDispatchWheel(c.at, c.notches));
        EXPECT_FLOAT_EQ(c.y, y());
    }
    EXPECT_FLOAT_EQ(200 - list->getThumb()->getContentSize().height / 2, thumbY(list));

    WheelBlocker* cover = WheelBlocker::create();
    // z 10 draws the cover over the list, which was added at the default z of 0, so the cover is
    // asked first.
    scene->addChild(cover, 10);
    EXPECT_FALSE(ccDispatchWheel(CCPoint(200, 160), -1));
    EXPECT_FLOAT_EQ(-890, y()) << "covered";
    cover->setIsVisible(false);
    EXPECT_TRUE(ccDispatchWheel(CCPoint(200, 160), -1));
    EXPECT_FLOAT_EQ(-890 + step, y()) << "a hidden screen covers nothing";
    cover->setIsVisible(true);
    // Content of 300 in a view of 200 starts at -100. As a child of the cover this list is drawn
    // after it, so it gets the wheel before the cover can block.
    CCScrollLayer* above =
        CCScrollLayer::create(200, 200, CCScrollLayer::kVertical, false, 10, {item(200, 300, kRed, &presses, 0)});
    above->setPosition(CCPoint(100, 60));
    cover->addChild(above);
    frame(0.02);
    EXPECT_TRUE(ccDispatchWheel(CCPoint(200, 160), -1));
    EXPECT_FLOAT_EQ(-100 + step, above->getContainer()->getPosition().y);
    // One layer takes the notch: the covered list still has the position from the step before.
    EXPECT_FLOAT_EQ(-890 + step, y());
}

}  // namespace

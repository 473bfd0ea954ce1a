// The standard button under the fake clock: press flash and zoom, repetition while held, long
// press, lock, click sounds, and the highlights of game::ButtonHandler that make it twinkle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CCSprite.h"
#include "game/buttonhandler.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using util::MenuExt;
using util::MenuItemSpriteExt;

namespace {

// Given to the items as their click sound and looked for in the recorded sounds by clicks().
const char* const kClick = "sfx_playeractions_button_click";

// Counts the calls of the item's target and of its long-press handler.
class Target : public CCObject {
public:
    void onItem(CCObject*) { ++calls; }
    void onLongPress(CCObject* sender)
    {
        ++longPresses;
        longPressSender = sender;
    }
    int calls = 0;
    int longPresses = 0;
    CCObject* longPressSender = nullptr;
};

// The node comes back autoreleased, so an item or parent must take hold of it before the pool
// drains. Its size is what gives a button without artwork an area to touch.
CCNode* box(float w, float h)
{
    CCNode* n = CCNode::node();
    n->setContentSize(CCSize(w, h));
    return n;
}

// Sparkles are the item's children at z-order 1000.
int sparkles(CCNode* item)
{
    int n = 0;
    // The child array can be null while a node has no children, hence the test inside the loop
    // condition.
    CCArray* children = item->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        if (static_cast<CCNode*>(children->objectAtIndex(i))->getZOrder() == 1000) ++n;
    }
    return n;
}

// Puts buttons into the scene of the UI fixture and counts what they call and play. The button
// handler is a global shared by all tests, so its state has to be undone after each one.
class ButtonTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Fixed seeds make whatever is random in the buttons come out the same on each run.
        zkutil::globalRand.setSeed(12345);
        zkutil::viewRand.setSeed(12345);
    }
    void TearDown() override
    {
        // Done while the scene still exists, before the base class takes it down, so that no
        // highlight or root node reaches the next test.
        game::buttonHandler.clearHighlights();
        game::buttonHandler.clearPersistentHighlights();
        game::buttonHandler.setRootNode(nullptr);
        UiTest::TearDown();
    }
    // An item in a menu in the scene, 60 x 40 at the window's centre.
    MenuItemSpriteExt* addItem(bool pressImage, bool scale, bool repeat, const std::string& id = "",
                               bool longPress = false, CCNode* parent = nullptr)
    {
        MenuItemSpriteExt* item =
            longPress ? MenuItemSpriteExt::createWithLongPress(box(60, 40), nullptr, &target,
                                                               menu_selector(Target::onItem), kClick, pressImage, scale,
                                                               repeat, id, &target, menu_selector(Target::onLongPress))
                      : MenuItemSpriteExt::create(box(60, 40), nullptr, &target, menu_selector(Target::onItem), kClick,
                                                  pressImage, scale, repeat, id);
        // Only an EXPECT can be used here, since a failed ASSERT returns without a value and this
        // method must return the item.
        EXPECT_NE(nullptr, item);
        // Each item gets a menu of its own, so two items made here are never siblings. The
        // highlight walk test depends on that.
        CCMenu* menu = CCMenu::menuWithItem(item);
        (parent ? parent : scene)->addChild(menu);
        return item;
    }
    // Taking the sounds also empties the record, so each call counts the clicks since the one
    // before. A call may stand in a test just to start the next count from zero.
    int clicks()
    {
        int n = 0;
        for (const std::string& s : takeSounds()) n += s == kClick;
        return n;
    }

    // A member of the fixture, so its counters start at zero in every test.
    Target target;
};

TEST_F(ButtonTest, HoldingARepeatButtonCallsSilentlyEveryTenthAfterSixTenthsThenOnceWithTheClick)
{
    touchDown(addItem(false, false, true));
    std::vector<int> callFrames;
    // Stops at 0.85 s, before a further repetition could come at 0.9 s in frame 18.
    for (int f = 1; f <= 17; ++f) {  // 0.85 s in frames of 0.05 s
        const int before = target.calls;
        frame(0.05);
        // Notes the frame and not the number of calls. The total of 4 after the release, 3
        // repetitions and 1 final call, shows that each noted frame made exactly one.
        if (target.calls != before) callFrames.push_back(f);
    }
    EXPECT_EQ((std::vector<int>{12, 14, 16}), callFrames) << "at 0.6, 0.7 and 0.8 s";
    EXPECT_EQ(0, clicks()) << "repetitions are silent";
    touchUp();
    EXPECT_EQ(4, target.calls) << "the release calls once more";
    EXPECT_EQ(1, clicks());
}

TEST_F(ButtonTest, ALongPressFiresAfterEightTenthsWithTheClickAndItsReleaseDoesNothing)
{
    MenuItemSpriteExt* item = addItem(false, false, false, "", true);
    touchDown(item);
    // Stays one frame short of the limit: 0.75 s does nothing, and the next 0.05 s reaches 0.8 s.
    advance(0.75);
    EXPECT_EQ(0, target.longPresses);
    frame(0.05);
    EXPECT_EQ(1, target.longPresses);
    EXPECT_EQ(item, target.longPressSender);
    // Takes the long press's own click out of the record, so the zero after the release speaks for
    // the release alone.
    EXPECT_EQ(1, clicks());
    // Held for longer than a second long press would need, counted from the first.
    advance(1.0);
    EXPECT_EQ(1, target.longPresses) << "once per press";
    touchUp();
    EXPECT_EQ(0, target.calls);
    EXPECT_EQ(0, clicks());
    // The next press is a plain tap again.
    tap(item);
    // Shows that the mark which silenced the release was cleared and does not swallow the
    // following tap.
    EXPECT_EQ(1, target.calls);
    EXPECT_EQ(1, clicks());
}

TEST_F(ButtonTest, ALockedItemNeitherZoomsNorFlashesNorCalls)
{
    MenuItemSpriteExt* zoom = addItem(false, true, false);
    zoom->setLocked(true);
    touchDown(zoom);
    advance(0.2);
    // A locked item is not even selected by the touch, so neither the zoom nor the release has
    // anything to act on.
    EXPECT_FALSE(zoom->getIsSelected());
    EXPECT_FLOAT_EQ(1.0f, zoom->getScale());
    touchUp();
    advance(0.2);
    EXPECT_EQ(0, target.calls);
    EXPECT_EQ(0, clicks());

    // The same item now reacts, which shows that the lock alone held it back.
    zoom->setLocked(false);
    touchDown(zoom);
    // Looked up before any time passes: the zoom starts with the touch itself.
    EXPECT_NE(nullptr, zoom->getActionByTag(MenuItemSpriteExt::kZoomActionTag));
    advance(0.2);
    // The zoom has reached 1.2 after 0.2 s and takes as long to go back. The tolerance allows for
    // float rounding in the action.
    EXPECT_NEAR(1.2f, zoom->getScale(), 1e-4);
    touchUp();
    advance(0.2);
    EXPECT_NEAR(1.0f, zoom->getScale(), 1e-4);
    EXPECT_EQ(1, target.calls);
}

TEST_F(ButtonTest, ThePressImageFlashesOnlyWhileEnabled)
{
    MenuItemSpriteExt* item = addItem(true, false, false);
    CCSprite* flash = item->getPressImage();
    ASSERT_NE(nullptr, flash);
    EXPECT_EQ(flash, item->getChildByTag(MenuItemSpriteExt::kPressImageTag));
    // The flash exists from the start and is merely transparent, so a press only has to change its
    // opacity.
    EXPECT_EQ(0, flash->getOpacity());
    // Half of the item's width of 60.
    EXPECT_FLOAT_EQ(30.f, flash->getPosition().x);
    touchDown(item);
    advance(0.1);
    EXPECT_EQ(170, flash->getOpacity());
    touchUp();
    advance(0.3);
    EXPECT_EQ(0, flash->getOpacity());
    // Also empties the record, so that the later zero covers only the disabled item.
    EXPECT_EQ(1, clicks());

    item->setIsEnabled(false);
    touchDown(item);
    advance(0.1);
    touchUp();
    EXPECT_EQ(0, flash->getOpacity());
    // The total stays at the 1 call of the first tap, so the disabled press added none.
    EXPECT_EQ(0, target.calls - 1);
    EXPECT_EQ(0, clicks());

    // A new face gets a flash of its own, centred on it.
    CCNode* face = box(80, 50);
    // The first flash was found under the item, while this one is found under the new face. Its
    // position is thus in the face's coordinates: half of 80 x 50 is 40, 25.
    item->setNormalImage(face);
    CCSprite* second = item->getPressImage();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(flash, second);
    EXPECT_EQ(second, face->getChildByTag(MenuItemSpriteExt::kPressImageTag));
    EXPECT_FLOAT_EQ(40.f, second->getPosition().x);
    EXPECT_FLOAT_EQ(25.f, second->getPosition().y);
}

TEST_F(ButtonTest, ANormalHighlightEndsOnPressAPersistentOneSurvives)
{
    game::buttonHandler.addHighlight("BTN_A");
    game::buttonHandler.addHighlight("BTN_B");
    // "BTN_B" now stands in both sets. Its press can end the normal highlight and still leave the
    // item lit by the persistent one.
    game::buttonHandler.addPersistentHighlight("BTN_B");
    MenuItemSpriteExt* a = addItem(false, false, false, "BTN_A");
    MenuItemSpriteExt* b = addItem(false, false, false, "BTN_B");
    // Both menus sit at the same place, so without the shift the items would cover each other. At
    // 40 high, 100 units keep the taps apart.
    b->setPosition(CCPoint(0, 100));
    EXPECT_TRUE(a->isHighlighted()) << "an item made while its id is highlighted";
    EXPECT_TRUE(b->isHighlighted());
    tap(a);
    tap(b);
    EXPECT_EQ(2, target.calls);
    EXPECT_FALSE(a->isHighlighted());
    EXPECT_FALSE(game::buttonHandler.isHighlighted("BTN_A"));
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_TRUE(game::buttonHandler.isHighlighted("BTN_B"));
    // Unlike a press, stopping the highlight through the item removes its id from the persistent
    // set too.
    b->stopHighlight();
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_FALSE(game::buttonHandler.isHighlighted("BTN_B"));
}

TEST_F(ButtonTest, AnItemMadeWhileItsIdIsHighlightedTwinklesAtOnce)
{
    // Must come before the item is made, since this test sets no root node and the item has to
    // find the highlight by itself.
    game::buttonHandler.addHighlight("BTN_T");
    MenuItemSpriteExt* item = addItem(false, false, false, "BTN_T");
    MenuItemSpriteExt* plain = addItem(false, false, false, "BTN_OTHER");
    int seen = 0;
    for (int f = 0; f < 20; ++f) {  // one second
        frame(0.05);
        // Keeps the highest count, because sparkles come and go and the last frame alone might
        // show none.
        seen = std::max(seen, sparkles(item));
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(0, sparkles(plain));
    // Twinkling can be switched on directly, without the item's id being highlighted.
    plain->setTwinkling(true);
    // 0x180 is 384, and 384 - 256 leaves 128, which the sparkle's opacity must equal.
    plain->setTwinkleOpacity(0x180);  // low 8 bits: 128
    int opacity = -1;
    // Waits at most 40 frames, two seconds, and ends at the first sparkle. If none appears,
    // opacity stays at -1 and the check after the loop fails.
    for (int f = 0; f < 40 && opacity < 0; ++f) {
        frame(0.05);
        CCArray* children = plain->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            // Not every child is a sprite: the item's face is a plain node, for which the cast
            // gives null.
            auto* s = dynamic_cast<CCSprite*>(static_cast<CCNode*>(children->objectAtIndex(i)));
            if (s && s->getZOrder() == 1000) opacity = s->getOpacity();
        }
    }
    EXPECT_EQ(128, opacity);
}

TEST_F(ButtonTest, TheWalkSwitchesTheLaterOfTwoSiblingsWithOneIdAndItemsUnderOtherParents)
{
    CCLayer* root = CCLayer::node();
    scene->addChild(root);
    CCNode* parentA = CCNode::node();
    CCNode* parentB = CCNode::node();
    root->addChild(parentA);
    root->addChild(parentB);
    MenuItemSpriteExt* first = addItem(false, false, false, "BTN_X", false, parentA);
    MenuItemSpriteExt* second = addItem(false, false, false, "BTN_X", false, parentA);
    MenuItemSpriteExt* other = addItem(false, false, false, "BTN_X", false, parentB);
    // Siblings in one menu.
    CCMenu* menu = CCMenu::node();
    parentB->addChild(menu);
    MenuItemSpriteExt* early = MenuItemSpriteExt::create(box(10, 10), nullptr, &target, menu_selector(Target::onItem),
                                                         "", false, false, false, "BTN_Y");
    MenuItemSpriteExt* late = MenuItemSpriteExt::create(box(10, 10), nullptr, &target, menu_selector(Target::onItem),
                                                        "", false, false, false, "BTN_Y");
    // The order of adding decides which of the two is the later sibling, and only that one is
    // switched.
    menu->addChild(early);
    menu->addChild(late);

    // The items were made before their ids were highlighted, so they can light up only through the
    // walk from this root. It has to be set before the highlights are added.
    game::buttonHandler.setRootNode(root);
    game::buttonHandler.addHighlight("BTN_X");
    game::buttonHandler.addHighlight("BTN_Y");
    EXPECT_TRUE(first->isHighlighted() && second->isHighlighted() && other->isHighlighted())
        << "each item sits in a menu of its own";
    EXPECT_FALSE(early->isHighlighted());
    EXPECT_TRUE(late->isHighlighted());

    // With the id in both sets, removing the normal highlight must leave the items lit. They go
    // dark only once the persistent set is cleared as well.
    game::buttonHandler.addPersistentHighlight("BTN_X");
    game::buttonHandler.removeHighlight("BTN_X");
    EXPECT_TRUE(other->isHighlighted()) << "still in the persistent set";
    game::buttonHandler.clearPersistentHighlights();
    EXPECT_FALSE(first->isHighlighted() || second->isHighlighted() || other->isHighlighted());
    game::buttonHandler.clearHighlights();
    EXPECT_FALSE(late->isHighlighted());
}

TEST_F(ButtonTest, ARootNodeDeletedWhileSetIsForgotten)
{
    CCLayer* root = CCLayer::node();
    // The root is never added to the scene, so its life hangs on this reference and the pool's.
    // The release below drops the first and the drained pool the second.
    root->retain();
    addItem(false, false, false, "BTN_R", false, root);
    game::buttonHandler.setRootNode(root);
    EXPECT_EQ(root, game::buttonHandler.getRootNode());
    root->release();
    frame(0);  // the pool drains: the root goes
    // The handler must not keep the root alive itself, and must drop its pointer when the root
    // goes, or the next highlight would walk a deleted tree.
    EXPECT_EQ(nullptr, game::buttonHandler.getRootNode());
    game::buttonHandler.addHighlight("BTN_R");  // walks nothing
    game::buttonHandler.removeHighlight("BTN_R");
    EXPECT_FALSE(game::buttonHandler.isHighlighted("BTN_R"));
}

TEST_F(ButtonTest, AMenuExtHearsTouchesFirstAndLetsThemPass)
{
    // A second target tells the two items apart, since both lie at the same place and one tap
    // touches both.
    Target other;
    MenuItemSpriteExt* low = MenuItemSpriteExt::create(box(60, 40), nullptr, &other, menu_selector(Target::onItem), "",
                                                       false, false, false, "");
    MenuItemSpriteExt* high = MenuItemSpriteExt::create(box(60, 40), nullptr, &target, menu_selector(Target::onItem),
                                                        "", false, false, false, "");
    scene->addChild(CCMenu::menuWithItem(low));
    // The list of items ends with a null pointer, which must not be left out.
    MenuExt* ext = MenuExt::create(high, nullptr);
    ASSERT_NE(nullptr, ext);
    scene->addChild(ext);
    tap(high);
    EXPECT_EQ(1, target.calls);
    EXPECT_EQ(1, other.calls) << "the touch went on to the ordinary menu";
}

}  // namespace

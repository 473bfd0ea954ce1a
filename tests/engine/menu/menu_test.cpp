/*
 * Drives CCMenu with injected touches and checks which item is selected, which image is visible
 * and which callbacks run. The fixture stacks two 100 x 40 items in a 480 x 320 scene; a press or
 * drag selects the item under the touch, a release activates it, and the callback lands in the
 * shared Recorder. The Recorder stores the sender's tag, so the tags set in SetUp tell the items
 * apart. Nodes are laid out with y up while touches are injected with y down, so the tests convert
 * through vy().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "engine_test_support.h"

using namespace cocos2d;

namespace {

// Records what happens to the items.
class Recorder : public CCObject {
public:
    void onItem(CCObject* sender)
    {
        // The cast is unchecked, so use this only as a callback of nodes. The tag is stored before
        // the hook runs, because the hook may remove the sender's menu.
        activated.push_back(static_cast<CCNode*>(sender)->getTag());
        if (onActivate) onActivate();
    }
    std::vector<int> activated;
    // Optional extra step during a callback; empty unless a test sets it.
    std::function<void()> onActivate;
};

// A plain node as an item image: content size only.
CCNode* box(float w, float h)
{
    CCNode* n = CCNode::node();
    n->setContentSize(CCSize(w, h));
    return n;
}

// A layer that claims and swallows every touch at a priority.
class Blocker : public CCLayer {
public:
    explicit Blocker(int priority) : m_priority(priority) {}
    void registerWithTouchDispatcher() override
    {
        // Dispatch goes from low to high priority, and the final true swallows a claimed touch so
        // that later delegates do not get it.
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, m_priority, true);
    }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        ++began;
        return true;
    }
    int began = 0;

private:
    int m_priority;
};

// An item whose normal image setter is overridden.
class CountingItem : public CCMenuItemSprite {
public:
    // Counts and then lets the base class do the work, which shows whether the item's own
    // initialiser goes through this virtual setter.
    void setNormalImage(CCNode* image) override
    {
        ++normalImageCalls;
        CCMenuItemSprite::setNormalImage(image);
    }
    int normalImageCalls = 0;
};

class MenuTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Created with new, so the fixture owns a reference until TearDown releases it.
        recorder = new Recorder();
        item1 = CCMenuItemSprite::itemFromNormalSprite(box(100, 40), box(100, 40), box(100, 40), recorder,
                                                       menu_selector(Recorder::onItem));
        // Has no disabled image, unlike item1; the test for disabled items therefore works on
        // item1.
        item2 = CCMenuItemSprite::itemFromNormalSprite(box(100, 40), box(100, 40), recorder,
                                                       menu_selector(Recorder::onItem));
        item1->setTag(1);
        item2->setTag(2);
        // The argument list is variadic and needs the closing nullptr.
        menu = CCMenu::menuWithItems(item1, item2, nullptr);
        // Two heights of 40 and the default gap of 5 make 85. The top is at 42.5, so the first
        // centre is at 42.5 - 20 = 22.5, and the menu's own y of 160 gives 182.5.
        menu->alignItemsVertically();  // item1 centre (240, 182.5), item2 centre (240, 137.5) in GL
        scene->addChild(menu);
        frame(1.0 / 60);
    }
    void TearDown() override
    {
        touches.reset();
        EngineTest::TearDown();
        // Released last, because the items were built with it as their callback target.
        recorder->release();
    }
    // View coordinates (y down) of a GL point on a 480x320 window.
    static float vy(float glY) { return 320.f - glY; }

    Recorder* recorder = nullptr;
    CCMenuItemSprite* item1 = nullptr;
    CCMenuItemSprite* item2 = nullptr;
    // Borrowed, like the items: the scene keeps it alive, so it must not be used after a test has
    // removed and freed it.
    CCMenu* menu = nullptr;
    std::unique_ptr<testsupport::TouchInjector> touches{new testsupport::TouchInjector()};
};

TEST_F(MenuTest, SitsAtTheWindowCentreAndAlignsItems)
{
    EXPECT_EQ(CCPoint(240, 160), menu->getPosition());
    EXPECT_EQ(CCSize(480, 320), menu->getContentSize());
    EXPECT_FLOAT_EQ(22.5f, item1->getPosition().y);
    EXPECT_FLOAT_EQ(-22.5f, item2->getPosition().y);
    EXPECT_EQ(CCSize(100, 40), item1->getContentSize());

    // Now 40 + 20 + 40 = 100, so the centres lie at 50 - 20 = 30 and at -30.
    menu->alignItemsVerticallyWithPadding(20);
    EXPECT_FLOAT_EQ(30.f, item1->getPosition().y);
    EXPECT_FLOAT_EQ(-30.f, item2->getPosition().y);

    item2->setScale(0.5f);  // 50 x 20
    menu->alignItemsHorizontally();
    // The row starts at -77.5. Half of 100 further is -27.5, and 100 + 5 + 25 further is 52.5, so
    // the scaled width counts, not the content size.
    EXPECT_FLOAT_EQ(-27.5f, item1->getPosition().x);  // total 100 + 5 + 50 = 155
    EXPECT_FLOAT_EQ(52.5f, item2->getPosition().x);
    EXPECT_FLOAT_EQ(0.f, item1->getPosition().y);
    menu->alignItemsHorizontallyWithPadding(0);
    // Without a gap the row is 150 wide and starts at -75, giving -75 + 50 = -25 and -75 + 100 +
    // 25 = 50.
    EXPECT_FLOAT_EQ(-25.f, item1->getPosition().x);
    EXPECT_FLOAT_EQ(50.f, item2->getPosition().x);
}

TEST_F(MenuTest, TapSelectsThenActivatesOnce)
{
    touches->began(0, 240, vy(182.5f));
    EXPECT_TRUE(item1->getIsSelected());
    EXPECT_EQ(item1, menu->getSelectedItem());
    // Pressing only selects; the callback has to wait for the release.
    EXPECT_TRUE(recorder->activated.empty());
    EXPECT_TRUE(item1->getSelectedImage()->getIsVisible());
    EXPECT_FALSE(item1->getNormalImage()->getIsVisible());
    touches->ended(0);
    EXPECT_FALSE(item1->getIsSelected());
    EXPECT_TRUE(item1->getNormalImage()->getIsVisible());
    EXPECT_EQ(std::vector<int>({1}), recorder->activated);
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
}

TEST_F(MenuTest, DraggingOntoAnotherItemSwitchesAndActivatesIt)
{
    touches->began(0, 240, vy(182.5f));
    // Item2 covers y 117.5 to 157.5 and item1 starts at 162.5, so 140 hits item2 alone.
    touches->moved(0, 250, vy(140.f));
    EXPECT_FALSE(item1->getIsSelected());
    EXPECT_TRUE(item2->getIsSelected());
    touches->ended(0);
    EXPECT_EQ(std::vector<int>({2}), recorder->activated);

    // Dragging off every item and releasing activates nothing.
    touches->began(0, 240, vy(182.5f));
    touches->moved(0, 20, vy(20));
    EXPECT_FALSE(item1->getIsSelected());
    EXPECT_EQ(nullptr, menu->getSelectedItem());
    touches->ended(0);
    // The recorder is not cleared between the two halves, so the single 2 is the earlier
    // activation.
    EXPECT_EQ(std::vector<int>({2}), recorder->activated);
}

TEST_F(MenuTest, TouchesOutsideItemsAreNotClaimed)
{
    touches->began(0, 20, vy(20));
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
    touches->ended(0);
    EXPECT_TRUE(recorder->activated.empty());
}

TEST_F(MenuTest, DisabledItemNeverActivates)
{
    item1->setIsEnabled(false);
    EXPECT_TRUE(item1->getDisabledImage()->getIsVisible());
    EXPECT_FALSE(item1->getNormalImage()->getIsVisible());
    touches->began(0, 240, vy(182.5f));
    touches->ended(0);
    // Calling activate() directly must respect the disabled state as well, not only the touch
    // path.
    item1->activate();
    // Pressing the enabled item and dragging onto the disabled one selects nothing there.
    touches->began(0, 240, vy(137.5f));
    touches->moved(0, 240, vy(182.5f));
    EXPECT_FALSE(item1->getIsSelected());
    touches->ended(0);
    EXPECT_TRUE(recorder->activated.empty());

    item1->setIsEnabled(true);
    EXPECT_TRUE(item1->getNormalImage()->getIsVisible());
    EXPECT_FALSE(item1->getDisabledImage()->getIsVisible());
}

TEST_F(MenuTest, CancelledTouchOnlyUnselects)
{
    touches->began(0, 240, vy(182.5f));
    touches->cancelled(0);
    EXPECT_FALSE(item1->getIsSelected());
    EXPECT_TRUE(recorder->activated.empty());
    EXPECT_EQ(kCCMenuStateWaiting, menu->getState());
}

struct BlockCase {
    const char* name;
    int priority;
    bool menuGetsTouch;
};

class MenuPriority : public MenuTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(MenuPriority, SwallowingLayerBeforeTheMenuBlocksIt)
{
    Blocker* blocker = new Blocker(GetParam().priority);
    blocker->init();
    blocker->setIsTouchEnabled(true);
    scene->addChild(blocker);
    // The scene holds its own reference after addChild, so the one from new can go; blocker stays
    // valid for the checks below.
    blocker->release();
    frame(1.0 / 60);
    touches->began(0, 240, vy(182.5f));
    touches->ended(0);
    EXPECT_EQ(GetParam().menuGetsTouch, !recorder->activated.empty());
    // Exactly one of the two gets the touch: when the menu comes first it swallows it, and the
    // blocker counts 0.
    EXPECT_EQ(GetParam().menuGetsTouch ? 0 : 1, blocker->began);
}

// The values -129 and -127 lie on either side of the menu's own priority of -128.
INSTANTIATE_TEST_SUITE_P(Table, MenuPriority,
                         ::testing::Values(BlockCase{"Minus129Blocks", -129, false},
                                           BlockCase{"Minus127DoesNot", -127, true}, BlockCase{"ZeroDoesNot", 0, true}),
                         [](const ::testing::TestParamInfo<BlockCase>& paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

TEST_F(MenuTest, InvisibleMenuOrAncestorOrDisabledTouchIgnoresTouches)
{
    CCNode* parent = CCNode::node();
    // The item fills the window, so a tap anywhere would hit it and silence can only come from
    // visibility or the touch setting.
    CCMenu* inner = CCMenu::menuWithItem(
        CCMenuItemSprite::itemFromNormalSprite(box(480, 320), nullptr, recorder, menu_selector(Recorder::onItem)));
    parent->addChild(inner);
    scene->addChild(parent);
    // Stays hidden for the whole test so that every recorded activation belongs to the inner menu.
    menu->setIsVisible(false);
    parent->setIsVisible(false);
    frame(1.0 / 60);
    touches->began(0, 240, vy(182.5f));
    touches->ended(0);
    EXPECT_TRUE(recorder->activated.empty());

    parent->setIsVisible(true);
    inner->setIsTouchEnabled(false);
    touches->began(0, 240, vy(182.5f));
    touches->ended(0);
    EXPECT_TRUE(recorder->activated.empty());

    inner->setIsTouchEnabled(true);
    touches->began(0, 240, vy(182.5f));
    touches->ended(0);
    // The inner item has no tag of its own, so the test counts activations instead of comparing
    // tags.
    EXPECT_EQ(1u, recorder->activated.size());
}

TEST_F(MenuTest, CallbackMayRemoveTheMenu)
{
    // Removes the menu while it is still handling the release that triggered this callback.
    recorder->onActivate = [this] { menu->removeFromParentAndCleanup(true); };
    touches->began(0, 240, vy(182.5f));
    touches->ended(0);  // the menu is freed once the dispatch is over
    EXPECT_EQ(std::vector<int>({1}), recorder->activated);
    EXPECT_EQ(0u, scene->getChildrenCount());
    frame(1.0 / 60);
}

TEST_F(MenuTest, ExitWhileTrackingUnselects)
{
    touches->began(0, 240, vy(182.5f));
    // Keeps the item alive past the removal of its menu, since its state is read afterwards.
    item1->retain();
    menu->removeFromParentAndCleanup(true);
    EXPECT_FALSE(item1->getIsSelected());
    touches->ended(0);
    EXPECT_TRUE(recorder->activated.empty());
    item1->release();
}

TEST_F(MenuTest, ScaledAndMovedItemsAreHitInTheirOwnSpace)
{
    item1->setScale(2.f);  // 200 x 80 around (240, 182.5)
    // Inside only because of the scale: unscaled, the item would end at x 290 and y 202.5.
    touches->began(0, 330, vy(215));
    EXPECT_TRUE(item1->getIsSelected());
    touches->ended(0);
    menu->setPosition(CCPoint(100, 100));  // item2 now around (100, 77.5)
    touches->began(0, 100, vy(77.5f));
    touches->ended(0);
    EXPECT_EQ(std::vector<int>({1, 2}), recorder->activated);
}

TEST_F(MenuTest, ItemImagesOverridesColourAndOpacity)
{
    CountingItem* item = new CountingItem();
    CCSprite* normal = CCSprite::node();
    item->initFromNormalSprite(normal, box(10, 10), nullptr, nullptr, nullptr);
    // Initialisation calls the overridden setter once.
    EXPECT_EQ(1, item->normalImageCalls);
    EXPECT_EQ(normal, item->getChildByTag(kCCMenuItemNormalTag));
    CCNode* replacement = box(64, 32);
    item->setNormalImage(replacement);
    EXPECT_EQ(2, item->normalImageCalls);
    EXPECT_EQ(CCSize(64, 32), item->getContentSize());
    EXPECT_EQ(replacement, item->getChildByTag(kCCMenuItemNormalTag));
    // The old normal image was removed, not just hidden: the new one and the selected image are
    // left.
    EXPECT_EQ(2u, item->getChildrenCount());
    EXPECT_EQ(CCPoint(0, 0), replacement->getAnchorPoint());

    // Plain-node images take no colour; sprites do.
    item->setColor(ccc3(10, 20, 30));
    item->setOpacity(99);
    // The item reports 255 because its normal image is a plain node that cannot store the 99.
    EXPECT_EQ(255, item->getOpacity());
    // The sprite was taken off the item earlier but is autoreleased, and no frame has run since,
    // so it is still alive here.
    item->setNormalImage(normal);
    item->setOpacity(77);
    EXPECT_EQ(77, item->getOpacity());
    EXPECT_EQ(77, normal->getOpacity());
    menu->addChild(item);
    // Colour and opacity set on the menu are passed down to its items and on to their sprites.
    menu->setOpacity(12);
    EXPECT_EQ(12, normal->getOpacity());
    menu->setColor(ccc3(1, 2, 3));
    EXPECT_EQ(ccc3(1, 2, 3), normal->getColor());
    item->release();
}

TEST_F(MenuTest, PlainMenuItemActivatesItsTarget)
{
    CCMenuItem* item = CCMenuItem::itemWithTarget(recorder, menu_selector(Recorder::onItem));
    item->setTag(7);
    item->setContentSize(CCSize(20, 20));
    item->setPosition(CCPoint(30, 40));
    // The anchor is the centre, so the origin is (30 - 10, 40 - 10).
    EXPECT_EQ(CCRect(20, 30, 20, 20), item->rect());
    item->activate();
    item->setIsEnabled(false);
    item->activate();
    EXPECT_EQ(std::vector<int>({7}), recorder->activated);
}

}  // namespace

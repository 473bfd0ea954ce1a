// The menu's butterflies: they come home when outside their area, flee from a finger nearby,
// follow only others of their flock, and the menu shows three of them.
#include <gtest/gtest.h>

#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTouch.h"
#include "game/scenes/butterfly.h"
#include "game/scenes/menuscene.h"
#include "ui_test_support.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using game::Butterfly;

namespace {

// Places butterflies by hand on the headless screen and steps them with small update() times
// instead of waiting for them to wander. The tests set the decision timer to -1 when they want a
// new decision in the next update, and to a large value when they want none. Decisions are random,
// so the loops repeat them some hundred times and check a rule on every pass.
class ButterflyTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("images/menu/menu.plist");
        // Both generators get a fixed seed before a butterfly is created, so whatever is drawn
        // from them repeats from run to run.
        zkutil::globalRand.setSeed(1234);
        zkutil::viewRand.setSeed(1234);
    }
    Butterfly* add(const char* colour)
    {
        Butterfly* b = Butterfly::create(colour, area);
        EXPECT_NE(nullptr, b);
        scene->addChild(b);
        return b;
    }
    // A touch at the GL point (x, y), in view coordinates.
    bool touchAt(Butterfly* b, float x, float y)
    {
        // View coordinates count y down from the top: on a screen 320 high, GL y 140 becomes 180.
        CCTouch touch(0, x, winSize().height - y);
        return b->ccTouchBegan(&touch, nullptr);
    }

    // Spans x 100 to 300 and y 80 to 200, so (20, 20) lies outside and (200, 140) is the centre.
    CCRect area = CCRect(100, 80, 200, 120);
};

TEST_F(ButterflyTest, ItStartsInsideItsAreaWithItsColour)
{
    for (const char* colour : {"red", "blue", "yellow"}) {
        Butterfly* b = add(colour);
        EXPECT_TRUE(CCRect::CCRectContainsPoint(area, b->getPosition()));
        EXPECT_TRUE(b->getState() == game::ButterflyState_Return || b->getState() == game::ButterflyState_Spread);
        EXPECT_TRUE(b->getSprite()->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(
            (std::string("menu_butterfly_") + colour + ".0.png").c_str())));
    }
}

TEST_F(ButterflyTest, OutsideItsAreaItAlwaysReturnsAndAloneItNeverFollows)
{
    Butterfly* b = add("red");
    for (int i = 0; i < 200; ++i) {
        b->setPosition(CCPoint(20, 20));
        b->setDecisionTimer(-1);
        b->update(0.01f);
        ASSERT_EQ(game::ButterflyState_Return, b->getState()) << i;
    }
    for (int i = 0; i < 400; ++i) {
        b->setPosition(CCPoint(200, 140));
        b->setDecisionTimer(-1);
        b->update(0.01f);
        ASSERT_NE(game::ButterflyState_Follow, b->getState()) << "nobody to follow";
        // The new time may already have lost this update's 0.01 s; 1e-4 covers rounding.
        ASSERT_GE(b->getDecisionTimer(), 1.5f - 0.01f - 1e-4f);
        ASSERT_LT(b->getDecisionTimer(), 5.5f);
        ASSERT_GE(b->getSpeed(), 1.0f);
        ASSERT_LE(b->getSpeed(), 6.0f);
    }
}

TEST_F(ButterflyTest, AFlockFollowsEachOther)
{
    Butterfly::addFlock(scene, area, 3);
    std::vector<Butterfly*> flock;
    for (CCObject* o : *scene->getChildren()) {
        if (Butterfly* b = dynamic_cast<Butterfly*>(o)) flock.push_back(b);
    }
    ASSERT_EQ(3u, flock.size());
    bool followed = false;
    for (Butterfly* b : flock) {
        EXPECT_EQ(2u, b->getOthers().size());
        // Once one butterfly has followed, the others skip this loop and only have their list of
        // others checked.
        for (int i = 0; i < 300 && !followed; ++i) {
            b->setPosition(CCPoint(200, 140));
            b->setDecisionTimer(-1);
            b->update(0.01f);
            if (b->getState() == game::ButterflyState_Follow) {
                followed = true;
                EXPECT_NE(b, b->getFollowed());
                EXPECT_NE(nullptr, b->getFollowed());
            }
        }
    }
    EXPECT_TRUE(followed);
    advance(3.0, 0.05);  // flying with followers does not trip
}

TEST_F(ButterflyTest, AFingerNearerThanThreeWidthsScaresItAway)
{
    Butterfly* b = add("blue");
    b->setPosition(CCPoint(200, 140));
    b->setDecisionTimer(-1);
    b->update(0.001f);  // the first decision sets its speed
    // The update may have moved it, so it is put back; the timer of 10 keeps a new decision out of
    // the touch checks.
    b->setPosition(CCPoint(200, 140));
    b->setDecisionTimer(10);
    const float w = b->getSprite()->getContentSize().width;
    ASSERT_GT(w, 0);
    // Exactly three widths is still too far. With a width of 20, a touch at x 260 is ignored and
    // one at 250 scares it.
    EXPECT_FALSE(touchAt(b, 200 + 3.0f * w, 140));
    EXPECT_NE(game::ButterflyState_Flee, b->getState());
    EXPECT_FALSE(touchAt(b, 200 + 2.5f * w, 140)) << "the touch goes on to the menu";
    EXPECT_EQ(game::ButterflyState_Flee, b->getState());
    EXPECT_FLOAT_EQ(1.0f, b->getDecisionTimer());
    EXPECT_LT(b->getHeading().x, 0) << "away from the finger";
    const float x = b->getPosition().x;
    // Ten steps make 0.5 s, within the 1 s set by the flight, so no new decision can turn it
    // round.
    for (int i = 0; i < 10; ++i) b->update(0.05f);
    EXPECT_LT(b->getPosition().x, x);
    EXPECT_TRUE(b->getSprite()->isFlipX()) << "mirrored while flying left";
}

}  // namespace

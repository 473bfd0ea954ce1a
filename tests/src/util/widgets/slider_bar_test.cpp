// The slider of the book pages: values and the snapping middle, dragging inside the grab area,
// the plus and minus buttons stepping to multiples of 25, touches passing on and the dragging
// touch held from page swipes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCLayer.h"
#include "CCSprite.h"
#include "CCTouchDispatcher.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"
#include "util/sliderbar.h"
#include "util/touchtakeover.h"

using namespace cocos2d;
using util::SliderBar;

namespace {

// Records the tags the slider calls back with and the value it had then.
class Owner : public CCObject {
public:
    void onSlider(int tag)
    {
        tags.push_back(tag);
        // The value is read inside the call, so a test can tell that the slider had already taken
        // its new value before it called. Without a slider set, -1 is recorded, which lies outside
        // the range 0 to 100.
        values.push_back(slider ? slider->getValue() : -1);
    }
    // A plain pointer that holds no reference. addSlider points it at the newest slider, so it
    // must not be used between the removal of one slider and the next addSlider.
    SliderBar* slider = nullptr;
    std::vector<int> tags;
    std::vector<float> values;
};

// A targeted delegate below the slider that records the touches it is offered.
class Below : public CCLayer {
public:
    void registerWithTouchDispatcher() override
    {
        // The last argument makes this layer swallow each touch it claims, and ccTouchBegan claims
        // them all. A delegate served after it would therefore get nothing.
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, 0, true);
    }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        ++began;
        return true;
    }
    int began = 0;
};

class SliderTest : public testsupport::UiTest {
protected:
    SliderBar* addSlider(bool buttons)
    {
        SliderBar* s = SliderBar::create(&owner, slider_selector(Owner::onSlider), 7, buttons, "mood_tax_button.png");
        EXPECT_NE(nullptr, s);
        s->setPosition(CCPoint(240, 160));
        scene->addChild(s);
        owner.slider = s;
        frame(0);
        return s;
    }
    // The view point of a point along the track (fraction of its width) and above its centre.
    CCPoint trackPoint(SliderBar* s, float fraction, float above = 0)
    {
        CCSprite* inner = s->getInnerBar();
        const CCSize size = inner->getContentSize();
        // A fraction below 0 or above 1 gives a point beyond the ends of the track, which the grab
        // area cases use.
        const CCPoint world = inner->convertToWorldSpace(CCPoint(fraction * size.width, size.height / 2 + above));
        // World y grows upwards and view y downwards, so it is flipped: in a window 320 high,
        // world y 200 becomes view y 120.
        return CCPoint(world.x, winSize().height - world.y);
    }
    void touchAt(CCPoint p) { touches.began(1, p.x, p.y); }

    // One owner serves every slider of a test, so its records pile up. The loops clear only tags;
    // values keeps the entries of earlier cases.
    Owner owner;
};

TEST_F(SliderTest, ValuesSnapInTheMiddleAreClampedAndPlaceTheKnobOnTheTrack)
{
    SliderBar* s = addSlider(false);
    EXPECT_FLOAT_EQ(0, s->getValue());
    const float w = s->getInnerBar()->getContentSize().width;
    struct Case {
        float set, value;
    };
    // The snap takes in what lies strictly between 49 and 51: 49.5 and 50.9 become 50, while 49
    // and 51 stay as they are.
    const Case cases[] = {{49.5f, 50}, {49.0f, 49}, {50.9f, 50}, {51.0f, 51}, {-5, 0}, {130, 100}, {25, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        s->setValue(c.set);
        EXPECT_FLOAT_EQ(c.value, s->getValue());
        // The knob travels over the middle 90 % of the track with 5 % left free at each end: value
        // 0 puts it at 0.05 w, 25 at 0.275 w and 100 at 0.95 w.
        EXPECT_FLOAT_EQ(0.05f * w + c.value / 100 * 0.9f * w, s->getKnob()->getPosition().x);
    }
    EXPECT_TRUE(owner.tags.empty()) << "setValue is no player change";
    // The fill lies on the track: both share their middle line.
    CCNode* fill = s->getFill();
    ASSERT_NE(nullptr, fill);
    // Half a height is in the node's own coordinates, so both middles are turned into world points
    // before they are compared.
    const float fillMiddle = fill->convertToWorldSpace(CCPoint(0, fill->getContentSize().height / 2)).y;
    CCSprite* inner = s->getInnerBar();
    const float trackMiddle = inner->convertToWorldSpace(CCPoint(0, inner->getContentSize().height / 2)).y;
    EXPECT_NEAR(trackMiddle, fillMiddle, 0.01f);
    EXPECT_FLOAT_EQ(s->getBar()->getContentSize().width, s->getContentSize().width);
    EXPECT_FLOAT_EQ(s->getKnob()->getContentSize().height, s->getContentSize().height);
}

TEST_F(SliderTest, DraggingSetsTheValueAndCallsTheOwnerWithTheTag)
{
    SliderBar* s = addSlider(false);
    // The value is still 0 and the knob stands at the left end, so this touch lands far from it.
    // The press alone grabs, sets the value and calls the owner, without any move.
    touchAt(trackPoint(s, 0.495f));
    EXPECT_FLOAT_EQ(50, s->getValue()) << "49.5 % of the track snaps to the middle";
    ASSERT_EQ(1u, owner.tags.size());
    EXPECT_EQ(7, owner.tags[0]);
    EXPECT_FLOAT_EQ(50, owner.values[0]);
    EXPECT_TRUE(s->isDragging());

    const CCPoint p = trackPoint(s, 0.8f);
    touches.moved(1, p.x, p.y);
    // A drag takes the fraction of the full track width as the percentage, so 0.8 gives 80,
    // although the knob for 80 is drawn at 0.05 + 0.72 = 0.77 of the width.
    EXPECT_NEAR(80, s->getValue(), 0.01f);
    EXPECT_EQ(2u, owner.tags.size());
    // Had this move counted, the value would have dropped to 20.
    const CCPoint far = trackPoint(s, 0.2f, 100);
    touches.moved(1, far.x, far.y);
    EXPECT_NEAR(80, s->getValue(), 0.01f) << "a move outside the grab area changes nothing";
    EXPECT_EQ(2u, owner.tags.size());
    touches.ended(1);
    EXPECT_FALSE(s->isDragging());
}

TEST_F(SliderTest, TheGrabAreaReaches18PointsAboveAndBelowTheKnobAndBeyondTheEndsOnlyWithoutButtons)
{
    struct Case {
        bool buttons;
        float fraction, above;
        bool grabs;
    };
    const Case cases[] = {
        {false, 0.3f, 0, true},  {false, 0.3f, 17, true},  {false, 0.3f, -17, true}, {false, 0.3f, 20, false},
        {false, 1.10f, 0, true}, {false, -0.10f, 0, true}, {false, 1.20f, 0, false}, {false, 1.10f, 5, true},
        {true, 1.10f, 5, false}, {true, 0.3f, 17, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " at " << c.fraction << " above " << c.above);
        SliderBar* s = addSlider(c.buttons);
        const float halfKnob = s->getKnob()->getContentSize().height / 2;
        // The distance in a case starts at the knob's edge, so half the knob's height is added
        // away from the centre. With a knob 30 high, 17 becomes 32 and -17 becomes -32, both
        // within the limit of 18 + 15 = 33, while 20 becomes 35 and misses. Zero stays on the
        // middle line.
        const float above = c.above > 0 ? c.above + halfKnob : c.above < 0 ? c.above - halfKnob : 0;
        owner.tags.clear();
        touchAt(trackPoint(s, c.fraction, above));
        // A touch beside the track may still press the plus button: only the knob's grab counts.
        EXPECT_EQ(c.grabs, s->isDragging());
        // Counted while the finger is still down; whatever lifting it brings is cleared before the
        // next case.
        EXPECT_EQ(c.grabs ? 1u : 0u, owner.tags.size());
        touches.ended(1);
        // The next slider is placed at the same point with the same owner, so one left here would
        // answer its touches too.
        s->removeFromParentAndCleanup(true);
    }
}

TEST_F(SliderTest, PlusAndMinusStepToTheNextMultipleOf25)
{
    struct Case {
        float start;
        bool plus;
        float value;
    };
    // A value between two steps goes to the nearest multiple in the button's direction, and one
    // already on a multiple moves a full 25. At 0 and 100 the value stays within the range.
    const Case cases[] = {{30, false, 25}, {30, true, 50},  {100, true, 100}, {0, false, 0},      {37, true, 50},
                          {37, false, 25}, {50, false, 25}, {50, true, 75},   {99.99f, true, 100}};
    SliderBar* s = addSlider(true);
    ASSERT_NE(nullptr, s->getPlusButton());
    ASSERT_NE(nullptr, s->getMinusButton());
    EXPECT_GT(s->getPlusButton()->getPosition().x, 0);
    EXPECT_LT(s->getMinusButton()->getPosition().x, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.plus ? " plus" : " minus"));
        s->setValue(c.start);
        owner.tags.clear();
        tap(c.plus ? s->getPlusButton() : s->getMinusButton());
        EXPECT_FLOAT_EQ(c.value, s->getValue());
        // The owner is called once for every press, even when the value cannot change, as with
        // plus at 100.
        EXPECT_EQ((std::vector<int>{7}), owner.tags);
        EXPECT_EQ(1u, takeSounds().size()) << "a press clicks";
    }
}

TEST_F(SliderTest, TouchesOnTheSliderAlsoReachDelegatesBelowIt)
{
    Below* below = new Below();
    below->init();
    // The scene takes its own reference in addChild below, which keeps the layer alive once the
    // pool lets go of this one.
    below->autorelease();
    below->setIsTouchEnabled(true);
    scene->addChild(below);
    SliderBar* s = addSlider(false);
    touchAt(trackPoint(s, 0.6f));
    EXPECT_EQ(1u, owner.tags.size());
    // Below swallows what it claims, so both counts being 1 shows that the slider was served first
    // and let the touch pass on.
    EXPECT_EQ(1, below->began);
    touches.ended(1);
}

// The touch that drags the knob is held, so that a page swipe of the book leaves the stroke to
// the knob; it is given back however the drag ends. A touch beside the knob is not held.
TEST_F(SliderTest, TheKnobsTouchIsHeldUntilTheDragEnds)
{
    enum End { Lifted, Cancelled, SliderRemoved };
    for (End end : {Lifted, Cancelled, SliderRemoved}) {
        SCOPED_TRACE(end);
        SliderBar* s = addSlider(false);
        touchAt(trackPoint(s, 0.5f, 100));
        EXPECT_FALSE(util::isTouchHeld(touches.touch(1))) << "beside the knob";
        touches.ended(1);
        touchAt(trackPoint(s, 0.5f));
        ASSERT_TRUE(s->isDragging());
        EXPECT_TRUE(util::isTouchHeld(touches.touch(1)));
        const CCPoint p = trackPoint(s, 0.9f);
        touches.moved(1, p.x, p.y);
        EXPECT_TRUE(util::isTouchHeld(touches.touch(1)));
        switch (end) {
        case Lifted: touches.ended(1); break;
        case Cancelled: touches.cancelled(1); break;
        // The finger is still down here, so the removal itself has to give the touch back.
        case SliderRemoved: s->removeFromParentAndCleanup(true); break;
        }
        EXPECT_FALSE(util::isTouchHeld(touches.touch(1)));
        // A removed slider may already be deleted, so s is not used again in that case and only
        // the touch is ended.
        if (end != SliderRemoved) {
            EXPECT_FALSE(s->isDragging());
            s->removeFromParentAndCleanup(true);
        } else {
            touches.ended(1);
        }
    }
}

TEST_F(SliderTest, ColourAndOpacityReachTheBarAndTheKnob)
{
    SliderBar* s = addSlider(false);
    s->setOpacity(100);
    EXPECT_EQ(100, s->getOpacity());
    EXPECT_EQ(100, s->getKnob()->getOpacity());
    EXPECT_EQ(100, s->getInnerBar()->getOpacity());
    // The three channels differ, so a mix-up of red and blue would show in the checks.
    s->setColor(ccc3(10, 20, 30));
    EXPECT_EQ(10, s->getColor().r);
    EXPECT_EQ(30, s->getBar()->getColor().b);
}

}  // namespace

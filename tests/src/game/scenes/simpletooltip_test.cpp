// The simple tooltip: one current tooltip at a time, the wrapped framed text, the elastic pop,
// hiding after a delay, and a tooltip whose parent goes first.
#include <gtest/gtest.h>

#include <string>

#include "CCLabelTTF.h"
#include "game/scenes/simpletooltip.h"
#include "ui_test_support.h"

using namespace cocos2d;
using game::SimpleTooltip;

namespace {

class SimpleTooltipTest : public testsupport::UiTest {
protected:
    SimpleTooltip* make(std::string const& text, CCNode* parent = nullptr)
    {
        // Without a parent the tooltip goes straight into the scene, so the tests can count the
        // scene's children. The position given here is replaced by the one passed to show.
        SimpleTooltip* t = SimpleTooltip::create(text, parent ? parent : scene, CCPoint(100, 200), 1);
        EXPECT_NE(nullptr, t);
        return t;
    }
};

TEST_F(SimpleTooltipTest, TheTextWrapsAtTwoSeventhsOfTheWindowInAParchmentFrame)
{
    SimpleTooltip* t = make(
        "a long text of many short words that cannot fit on one line and so wraps over several lines of the bubble");
    EXPECT_EQ(SimpleTooltip::kZOrder, t->getZOrder());
    // Dividing by 3.5 gives two sevenths: a window 1024 wide allows lines of about 292.6.
    EXPECT_FLOAT_EQ(winSize().width / 3.5f, t->getLabel()->getDimensions().width);
    EXPECT_LE(t->getLabel()->getContentSize().width, winSize().width / 3.5f + 4);
    EXPECT_GT(t->getLabel()->getContentSize().height, 40) << "several lines";
    EXPECT_FLOAT_EQ(t->getLabel()->getContentSize().width, t->getContentSize().width);
    EXPECT_EQ(82, t->getLabel()->getColor().r);
    EXPECT_EQ(nullptr, SimpleTooltip::current()) << "not current before show";

    t->show(CCPoint(120, 300));
    EXPECT_EQ(t, SimpleTooltip::current());
    EXPECT_FLOAT_EQ(0, t->getScale()) << "grows from nothing";
    // Long enough for the elastic pop to swing out and rest at full size.
    advance(0.8);
    EXPECT_NEAR(1.0f, t->getScale(), 1e-3);
    // Its top left corner at the position: parchment just inside, nothing just outside.
    const CCSize size = t->getContentSize();
    // As y counts upwards, the bubble hangs down from 300: with a height of 100 this samples y
    // 210, and the check after it looks 12 above the top edge.
    const testsupport::Rgba inside = at(120 + size.width / 2, 300 - size.height * 0.9f);
    EXPECT_GT(inside.r, 150) << inside;
    EXPECT_TRUE(testsupport::colorNear(at(120 + size.width / 2, 300 + 12), {0, 0, 0, 255}));
}

TEST_F(SimpleTooltipTest, ShowingASecondTooltipShrinksTheFirstAway)
{
    SimpleTooltip* first = make("T_ONE");
    first->show(CCPoint(100, 200));
    advance(0.8);
    SimpleTooltip* second = make("T_TWO");
    second->show(CCPoint(200, 200));
    EXPECT_EQ(second, SimpleTooltip::current());
    // Partway through the shrinking: the first is smaller but still a child of the scene. The next
    // 0.2 seconds finish it and remove it.
    advance(0.125);
    EXPECT_LT(first->getScale(), 0.9f) << "the first shrinks";
    EXPECT_EQ(2u, scene->getChildrenCount());
    advance(0.2);
    ASSERT_EQ(1u, scene->getChildrenCount()) << "the first left";
    EXPECT_EQ(second, scene->getChildren()->objectAtIndex(0));
}

TEST_F(SimpleTooltipTest, HideAfterHidesAfterTheDelayAndATooltipWhoseParentGoesIsNoLongerCurrent)
{
    SimpleTooltip* t = make("T_ONE");
    t->show(CCPoint(100, 200));
    t->hideAfter(3.0f);
    advance(2.9);
    EXPECT_EQ(t, SimpleTooltip::current());
    // 3.3 seconds in all: the delay of 3 and then time for the shrinking and the removal.
    advance(0.4);
    EXPECT_EQ(nullptr, SimpleTooltip::current());
    EXPECT_EQ(0u, scene->getChildrenCount()) << "removed after shrinking";

    CCNode* tab = CCNode::node();
    scene->addChild(tab);
    SimpleTooltip* inTab = make("T_TWO", tab);
    inTab->show(CCPoint(10, 10));
    // Leaves a hide pending when the parent is removed.
    inTab->hideAfter(3.0f);
    scene->removeChild(tab, true);
    // Checked before another frame runs, so the removal itself must clear the current tooltip;
    // otherwise the next show would reach for a node that is gone.
    EXPECT_EQ(nullptr, SimpleTooltip::current());
    // Goes past the 3 seconds at which the pending hide would have come.
    advance(3.5);  // nothing fires on the removed tooltip
    SimpleTooltip* next = make("T_THREE");
    next->show(CCPoint(10, 10));
    EXPECT_EQ(next, SimpleTooltip::current());
}

}  // namespace

/*
 * Starts animations on views, moves the animator's clock by hand and reads the properties between
 * steps. The block passed to animate sets the end values, while the view goes on from the values
 * it had before. Completions are gathered as counts or as a list of their done flags, true for a
 * run that ended and false for one that was replaced or stopped. They arrive during a later step
 * of the clock, so a test has to advance before it looks for them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "viewkit_test_support.h"
#include "vk/animation.h"
#include "vk/view.h"

using vk::Animator;
using vk::Point;
using vk::Rect;
using vk::View;

namespace {

class Animations : public vktest::KitTest {};

TEST_F(Animations, LinearAlphaReadsHalfwayAtHalfTimeAndCompletesOnce)
{
    View* v = View::create(Rect(0, 0, 10, 10));
    v->setAlpha(0);
    int completions = 0;
    bool finished = false;
    vk::AnimationOptions o;
    o.duration = 0.3;
    o.curve = vk::Curve_Linear;
    vk::animate(
        o, [v] { v->setAlpha(1); },
        [&](bool done) {
            ++completions;
            finished = done;
        });
    EXPECT_FLOAT_EQ(0, v->alpha()) << "the animation starts where the view was";
    // Half of the 0.3 seconds, so a linear run from 0 to 1 stands at 0.5.
    Animator::shared().advance(0.15);
    EXPECT_NEAR(0.5, v->alpha(), 1e-5);
    EXPECT_EQ(0, completions);
    Animator::shared().advance(0.15);
    EXPECT_FLOAT_EQ(1, v->alpha());
    EXPECT_EQ(1, completions);
    EXPECT_TRUE(finished);
    // Time well past the end, to show that the completion is not called again.
    advance(1);
    EXPECT_EQ(1, completions);
    EXPECT_FALSE(Animator::shared().isAnimating(v));
}

TEST_F(Animations, CurvesAndDelay)
{
    View* v = View::create(Rect(0, 0, 10, 10));
    // The curve is left at its default, which the checks below expect to ease in and out.
    vk::AnimationOptions o;
    o.duration = 1;
    o.delay = 0.5;
    // The view's centre starts at (5, 5), so it travels 100 points along x and the distance
    // covered reads as a percentage.
    vk::animate(o, [v] { v->setCenter(Point(105, 5)); });
    Animator::shared().advance(0.4);
    EXPECT_EQ(Point(5, 5), v->center()) << "held during the delay";
    // The clock is now at 0.75, which is 0.25 into the run after the 0.5 delay. A linear curve
    // would have covered 25 points by now.
    Animator::shared().advance(0.35);
    float const quarter = v->center().x - 5;
    Animator::shared().advance(0.25);
    EXPECT_NEAR(50, v->center().x - 5, 0.01) << "ease in and out passes half at half time";
    EXPECT_LT(quarter, 25) << "slow at first";
    // Reaches 1.5, the delay plus the duration.
    Animator::shared().advance(0.5);
    EXPECT_EQ(Point(105, 5), v->center());
}

TEST_F(Animations, ANewAnimationOfAPropertyReplacesTheRunningOne)
{
    View* v = View::create(Rect(0, 0, 10, 10));
    std::vector<bool> heard;
    vk::animate(
        1, [v] { v->setAlpha(0); }, [&](bool done) { heard.push_back(done); });
    Animator::shared().advance(0.5);
    vk::animate(
        1, [v] { v->setAlpha(1); }, [&](bool done) { heard.push_back(done); });
    Animator::shared().advance(0.01);
    EXPECT_EQ(std::vector<bool>{false}, heard) << "the first hears it did not finish";
    // With the 0.01 before it, this passes the second animation's full second, so that one reports
    // true.
    Animator::shared().advance(1);
    EXPECT_EQ((std::vector<bool>{false, true}), heard);
    EXPECT_FLOAT_EQ(1, v->alpha());
    // Set outside an animation, a value wins over the running one.
    vk::animate(
        1, [v] { v->setAlpha(0); }, [&](bool done) { heard.push_back(done); });
    v->setAlpha(0.7f);
    Animator::shared().advance(0.5);
    EXPECT_FLOAT_EQ(0.7f, v->alpha());
    // The last entry was true before this animation began, so false here must come from the run
    // that the direct set cut short.
    EXPECT_EQ(false, heard.back());
}

TEST_F(Animations, FramesMoveTheResizedSubviewsAlong)
{
    View* parent = View::create(Rect(0, 0, 100, 100));
    View* child = View::create(Rect(10, 10, 80, 80));
    // The margins stay at 10 on each side and the child takes up the growth: a parent 200 wide
    // leaves 180, and halfway there 130. The parent's height does not change, so the child's stays
    // at 80.
    child->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    parent->addSubview(child);
    vk::AnimationOptions o;
    o.duration = 1;
    o.curve = vk::Curve_Linear;
    // The block sets just the parent's frame. The child's new frame follows from autoresizing
    // inside the block and so is animated with it.
    vk::animate(o, [parent] { parent->setFrame(Rect(0, 0, 200, 100)); });
    EXPECT_EQ(Rect(10, 10, 80, 80), child->frame());
    Animator::shared().advance(0.5);
    EXPECT_NEAR(130, child->frame().size.width, 0.01);
    Animator::shared().advance(0.5);
    EXPECT_EQ(Rect(10, 10, 180, 80), child->frame());
}

TEST_F(Animations, KeyframeScales)
{
    View* v = View::create(Rect(0, 0, 10, 10));
    int completions = 0;
    // Key times are fractions of the 0.4 seconds: the values 0.3, 1.1, 0.9 and 1.0 fall at 0, 0.2,
    // 0.3 and 0.4 seconds.
    ASSERT_TRUE(vk::animateKeyframes(v, vk::KeyframeProperty_Scale, {0.3f, 1.1f, 0.9f, 1.0f}, {0, 0.5f, 0.75f, 1}, 0.4,
                                     [&](bool) { ++completions; }));
    EXPECT_FLOAT_EQ(0.3f, v->scale());
    // Halfway to the second key, so the scale is the middle of 0.3 and 1.1, which is 0.7.
    Animator::shared().advance(0.1);
    EXPECT_NEAR(0.7f, v->scale(), 1e-5);
    Animator::shared().advance(0.1);
    EXPECT_NEAR(1.1f, v->scale(), 1e-5);
    Animator::shared().advance(0.1);
    EXPECT_NEAR(0.9f, v->scale(), 1e-5);
    Animator::shared().advance(0.1);
    EXPECT_FLOAT_EQ(1.0f, v->scale());
    EXPECT_EQ(1, completions);
    // Refused: no values, key times that do not match or go backwards, values that are not numbers.
    EXPECT_FALSE(vk::animateKeyframes(v, vk::KeyframeProperty_Alpha, {}, {}, 1));
    EXPECT_FALSE(vk::animateKeyframes(v, vk::KeyframeProperty_Alpha, {0, 1}, {0}, 1));
    EXPECT_FALSE(vk::animateKeyframes(v, vk::KeyframeProperty_Alpha, {0, 1}, {0.6f, 0.5f}, 1));
    EXPECT_FALSE(vk::animateKeyframes(v, vk::KeyframeProperty_Alpha, {0, NAN}, {}, 1));
    // The scale run has ended and a refused call must leave nothing behind in the animator.
    EXPECT_EQ(0u, Animator::shared().runningCount());
}

TEST_F(Animations, StoppedAndInstantAnimationsCompleteOnTheNextStep)
{
    View* v = View::create(Rect(0, 0, 10, 10));
    std::vector<bool> heard;
    vk::animate(
        0, [v] { v->setAlpha(0.2f); }, [&](bool done) { heard.push_back(done); });
    EXPECT_FLOAT_EQ(0.2f, v->alpha()) << "no duration: at once";
    EXPECT_TRUE(heard.empty()) << "never from inside animate";
    // A step of no length is enough to deliver the waiting completion.
    Animator::shared().advance(0);
    EXPECT_EQ(std::vector<bool>{true}, heard);
    vk::animate(
        1, [v] { v->setCenter(Point(50, 50)); }, [&](bool done) { heard.push_back(done); });
    Animator::shared().advance(0.5);
    Point const mid = v->center();
    v->removeAllAnimations();
    // The step would move the view on if the animation were still there; it also delivers the
    // false of the stopped run.
    Animator::shared().advance(0.5);
    EXPECT_EQ(mid, v->center()) << "stopped where it was";
    EXPECT_EQ((std::vector<bool>{true, false}), heard);
}

// The view's only owner lets go inside the completion: it lives until the completion returned.
TEST_F(Animations, AViewRemovedAndReleasedInItsCompletionIsClean)
{
    View* parent = View::create(Rect(0, 0, 100, 100));
    View* v = View::create(Rect(0, 0, 10, 10));
    parent->addSubview(v);
    // The pool holds the parent's first reference, so it must be retained before the drain. The
    // child needs no retain because its parent owns it.
    parent->retain();
    drain();  // the parent holds the only reference to the view
    int completions = 0;
    vk::animate(
        0.2, [v] { v->setAlpha(0); },
        [&, v](bool) {
            ++completions;
            // Drops the last owner's reference. The next line still reads the view, so the
            // animator has to hold it until the completion returns.
            v->removeFromSuperview();
            EXPECT_EQ(0.f, v->alpha()) << "still alive inside the completion";
        });
    advance(0.3);
    EXPECT_EQ(1, completions);
    EXPECT_TRUE(parent->subviews().empty());
    // Balances the retain above and frees the parent.
    parent->release();
}

}  // namespace

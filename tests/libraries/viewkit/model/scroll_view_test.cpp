// Scroll views on a hand-moved clock: drags, coasting, bouncing, paging, zooming, the
// indicators, nested scroll views, and delegates that go away.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "viewkit_test_support.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/scroll_view.h"

using vk::Point;
using vk::Rect;
using vk::Size;

namespace {

class Scrolling : public vktest::KitTest {};

// A paging view of three 300-point pages across, with a list 1,000 points tall on its first.
std::pair<vk::ScrollView*, vk::ScrollView*> addListInPages(vk::Window* w)
{
    vk::ScrollView* pages = vk::ScrollView::create(Rect(0, 0, 300, 300));
    pages->setContentSize(Size(900, 300));
    pages->setPagingEnabled(true);
    w->addSubview(pages);
    vk::ScrollView* list = vk::ScrollView::create(Rect(0, 0, 300, 300));
    list->setContentSize(Size(300, 1000));
    pages->addSubview(list);
    return {pages, list};
}

// Hears every event; the offsets it saw on did-scroll, the rest as lines.
class Events : public vk::ScrollViewDelegate {
public:
    bool implements(Op) const override { return true; }
    void scrollViewDidScroll(vk::ScrollView* s) override { offsets.push_back(s->contentOffset()); }
    void scrollViewWillBeginDragging(vk::ScrollView*) override { lines.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(vk::ScrollView*, bool decelerate) override
    {
        lines.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(vk::ScrollView*) override { lines.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(vk::ScrollView*) override { lines.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(vk::ScrollView*) override { lines.push_back("didEndScrollingAnimation"); }
    vk::View* viewForZooming(vk::ScrollView*) override { return zoom; }
    void scrollViewDidZoom(vk::ScrollView*) override { ++zooms; }
    void scrollViewDidEndZooming(vk::ScrollView*, vk::View* v, float scale) override
    {
        lines.push_back("didEndZooming " + std::to_string(scale).substr(0, 3));
        EXPECT_EQ(zoom, v);
    }
    std::vector<Point> offsets;
    std::vector<std::string> lines;
    vk::View* zoom = nullptr;
    int zooms = 0;
};

class Presses : public cocos2d::CCObject {
public:
    void pressed(cocos2d::CCObject*) { ++count; }
    int count = 0;
};

TEST_F(Scrolling, AFlickCoastsAndStopsWithinTheContent)
{
    vk::Window* w = makeWindow();
    vk::ScrollView* s = vk::ScrollView::create(Rect(0, 0, 320, 320));
    s->setContentSize(Size(320, 2000));
    Events events;
    s->setDelegate(&events);
    w->addSubview(s);

    // Six moves of 30 points up, a frame apart: the content follows from the 10-point mark.
    drag(w, Point(100, 300), Point(100, 120));
    EXPECT_FLOAT_EQ(170, events.offsets.back().y);
    EXPECT_TRUE(s->isDecelerating());
    float const released = s->contentOffset().y;
    advance(3);
    EXPECT_FALSE(s->isDecelerating());
    EXPECT_GT(s->contentOffset().y, released + 50) << "it coasts on";
    EXPECT_EQ((std::vector<std::string>{"willBeginDragging", "didEndDragging decelerate", "willBeginDecelerating",
                                        "didEndDecelerating"}),
              events.lines);
    float const stopped = s->contentOffset().y;
    advance(1);
    EXPECT_EQ(stopped, s->contentOffset().y) << "and stays";

    // A flick towards the end stops at the end: no offset past it is ever shown.
    s->setContentOffset(Point(0, 1500));
    events.offsets.clear();
    drag(w, Point(100, 300), Point(100, 180), 4);
    advance(3);
    EXPECT_FLOAT_EQ(1680, s->contentOffset().y);
    for (Point const& p : events.offsets) EXPECT_LE(p.y, 1680.f);
    EXPECT_FLOAT_EQ(0, s->contentOffset().x) << "an axis whose content fits never moves";
}

TEST_F(Scrolling, ShortTouchesReachTheContentLongOnesScroll)
{
    struct Case {
        const char* what;
        float dx, dy;
        int presses;
        float offsetY;
    };
    const Case cases[] = {
        {"a tap", 0, 0, 1, 0},
        {"5 points up", 0, -5, 1, 0},
        {"15 points up", 0, -15, 0, 5},
        {"15 points across a fitting width", 15, 0, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        vktest::resetKit();
        vk::Window* w = makeWindow();
        vk::ScrollView* s = vk::ScrollView::create(Rect(0, 0, 320, 320));
        s->setContentSize(Size(320, 1000));
        w->addSubview(s);
        vk::Button* b = vk::Button::create(Rect(20, 100, 100, 40));
        s->addSubview(b);
        Presses presses;
        b->addTarget(&presses, menu_selector(Presses::pressed), vk::ControlEvent_TouchUpInside);
        drag(w, Point(70, 120), Point(70 + c.dx, 120 + c.dy), 3, 10);
        advance(1);
        EXPECT_EQ(c.presses, presses.count);
        EXPECT_FLOAT_EQ(c.offsetY, s->contentOffset().y);
        EXPECT_FALSE(b->isHighlighted());
    }
}

TEST_F(Scrolling, PulledPastAnEndTheContentSpringsBack)
{
    vk::Window* w = makeWindow();
    vk::ScrollView* s = vk::ScrollView::create(Rect(0, 0, 320, 320));
    s->setContentSize(Size(320, 1000));
    Events events;
    s->setDelegate(&events);
    w->addSubview(s);
    // 100 points down from the top: half of the 90 past the threshold.
    w->touchBegan(0, Point(100, 50));
    w->touchMoved(0, Point(100, 150));
    EXPECT_FLOAT_EQ(-45, s->contentOffset().y);
    advance(0.5);
    w->touchEnded(0, Point(100, 150));
    EXPECT_EQ("didEndDragging decelerate", events.lines[1]);
    advance(0.15);
    EXPECT_LT(s->contentOffset().y, 0);
    EXPECT_GT(s->contentOffset().y, -45);
    advance(0.2);
    EXPECT_FLOAT_EQ(0, s->contentOffset().y);
    EXPECT_EQ("didEndDecelerating", events.lines.back());

    // Without bouncing the content stops at its end.
    s->setBounces(false);
    events.lines.clear();
    drag(w, Point(100, 50), Point(100, 150), 3, 30);
    EXPECT_FLOAT_EQ(0, s->contentOffset().y);
    EXPECT_EQ("didEndDragging", events.lines.back());
    // A content that fits does not move at all, unless it always bounces.
    s->setBounces(true);
    s->setContentSize(Size(320, 100));
    drag(w, Point(100, 50), Point(100, 150), 3, 30);
    EXPECT_FLOAT_EQ(0, s->contentOffset().y);
    s->setAlwaysBounceVertical(true);
    w->touchBegan(0, Point(100, 50));
    w->touchMoved(0, Point(100, 150));
    EXPECT_FLOAT_EQ(-45, s->contentOffset().y);
    w->touchEnded(0, Point(100, 150));
    advance(0.5);
    EXPECT_FLOAT_EQ(0, s->contentOffset().y);
}

TEST_F(Scrolling, PagingComesToRestOnAPageEdge)
{
    struct Case {
        const char* what;
        float startPage;
        float dx;  // finger movement
        int steps, hold;
        float page;
    };
    const Case cases[] = {
        {"a slow third of a page springs back", 0, -100, 6, 30, 0},
        {"a slow two thirds goes on", 0, -200, 6, 30, 1},
        {"a quick short flick goes on", 0, -60, 2, 0, 1},
        {"a long flick goes one page only", 0, -500, 2, 0, 1},
        {"a flick back", 2, 60, 2, 0, 1},
        {"pulled before the first page", 0, 100, 3, 0, 0},
        {"pulled past the last page", 4, -150, 3, 0, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        vktest::resetKit();
        vk::Window* w = makeWindow();
        vk::ScrollView* s = vk::ScrollView::create(Rect(0, 0, 300, 200));
        s->setContentSize(Size(1500, 200));
        s->setPagingEnabled(true);
        Events events;
        s->setDelegate(&events);
        w->addSubview(s);
        s->setContentOffset(Point(300 * c.startPage, 0));
        drag(w, Point(150, 100), Point(150 + c.dx, 100), c.steps, c.hold);
        advance(1);
        EXPECT_FLOAT_EQ(300 * c.page, s->contentOffset().x);
        EXPECT_EQ(1, std::count(events.lines.begin(), events.lines.end(), "didEndDecelerating"));
        EXPECT_FALSE(s->isDecelerating());
    }

    // A scroll view that lost its size while dragged pages without dividing by it.
    vktest::resetKit();
    vk::Window* w = makeWindow();
    vk::ScrollView* s = vk::ScrollView::create(Rect(0, 0, 300, 200));
    s->setContentSize(Size(1500, 200));
    s->setPagingEnabled(true);
    w->addSubview(s);
    w->touchBegan(0, Point(150, 100));
    w->touchMoved(0, Point(50, 100));
    s->setFrame(Rect(0, 0, 0, 0));
    w->touchEnded(0, Point(40, 100));
    advance(1);
    EXPECT_TRUE(std::isfinite(s->contentOffset().x));
    vk::ScrollView::Indicators const bars = s->indicators();
    EXPECT_TRUE(bars.horizontal.isEmpty() && bars.vertical.isEmpty());
}

TEST_F(Scrolling, TwoFingersZoomTheDelegatesViewWithinItsScales)
{
    vk::Window* w = makeWindow();
    vk::ScrollView* s = vk::ScrollView::create(Rect(0, 0, 200, 200));
    vk::ImageView* photo =
        vk::ImageView::create(Rect(0, 0, 200, 200), vk::Image::withPixels(std::vector<unsigned char>(16, 200), 2, 2));
    s->addSubview(photo);
    s->setContentSize(Size(200, 200));
    s->setMinimumZoomScale(1);
    s->setMaximumZoomScale(2);
    Events events;
    events.zoom = photo;
    s->setDelegate(&events);
    w->addSubview(s);

    // Fingers 80 points apart spread to 120: 1.5; then to 200: 2.5, held at 2.
    w->touchBegan(1, Point(60, 100));
    w->touchBegan(2, Point(140, 100));
    w->touchMoved(2, Point(180, 100));
    EXPECT_FLOAT_EQ(1.5f, s->zoomScale());
    EXPECT_TRUE(s->isZooming());
    w->touchMoved(1, Point(-20, 100));
    EXPECT_FLOAT_EQ(2, s->zoomScale());
    w->touchEnded(1, Point(-20, 100));
    w->touchEnded(2, Point(180, 100));
    EXPECT_EQ(Size(400, 400), s->contentSize());
    EXPECT_EQ(Rect(0, 0, 400, 400), photo->frame());
    EXPECT_EQ("didEndZooming 2.0", events.lines.back());
    EXPECT_GT(events.zooms, 0);
    Point const o = s->contentOffset();
    EXPECT_TRUE(o.x >= 0 && o.x <= 200 && o.y >= 0 && o.y <= 200) << o.x << " " << o.y;

    // By code: clamped, about the middle, animated or not.
    s->setZoomScale(1);
    EXPECT_EQ(Size(200, 200), s->contentSize());
    EXPECT_EQ(Point(0, 0), s->contentOffset());
    s->setZoomScale(5, true);
    advance(0.5);
    EXPECT_FLOAT_EQ(2, s->zoomScale());
    EXPECT_NEAR(100, s->contentOffset().x, 1e-3) << "the middle stays in the middle";
    EXPECT_NEAR(100, s->contentOffset().y, 1e-3);

    // Without a view to zoom two fingers change nothing.
    events.zoom = nullptr;
    s->setZoomScale(1);
    w->touchBegan(1, Point(60, 100));
    w->touchBegan(2, Point(140, 100));
    w->touchMoved(2, Point(180, 100));
    w->touchEnded(1, Point(60, 100));
    w->touchEnded(2, Point(180, 100));
    EXPECT_FLOAT_EQ(2, s->zoomScale());
}

TEST_F(Scrolling, IndicatorsShowWhileMovingAndFadeAfterwards)
{
    vk::Window* w = makeWindow();
    vk::ScrollView* s = vk::ScrollView::create(Rect(0, 0, 320, 400));
    s->setContentSize(Size(320, 1600));
    w->addSubview(s);
    advance(1);
    EXPECT_EQ(0, s->indicators().alpha) << "hidden at rest";
    s->setContentOffset(Point(0, 600));
    vk::ScrollView::Indicators bars = s->indicators();
    EXPECT_EQ(1, bars.alpha);
    EXPECT_TRUE(bars.horizontal.isEmpty()) << "the width fits";
    // A quarter of the content shows: a quarter of the track long; halfway down the range.
    EXPECT_FLOAT_EQ(396.f / 4, bars.vertical.size.height);
    EXPECT_FLOAT_EQ(2 + (396.f - 99) / 2, bars.vertical.minY());
    EXPECT_FLOAT_EQ(315, bars.vertical.minX());
    advance(0.6);
    EXPECT_GT(s->indicators().alpha, 0);
    EXPECT_LT(s->indicators().alpha, 1);
    advance(0.2);
    EXPECT_EQ(0, s->indicators().alpha);
    s->setShowsVerticalScrollIndicator(false);
    s->flashScrollIndicators();
    EXPECT_TRUE(s->indicators().vertical.isEmpty());
}

TEST_F(Scrolling, NestedScrollViewsEachTakeTheirOwnDirection)
{
    vk::Window* w = makeWindow();
    auto [pages, list] = addListInPages(w);

    drag(w, Point(150, 250), Point(150, 100), 3, 20);
    advance(1);
    EXPECT_FLOAT_EQ(140, list->contentOffset().y);
    EXPECT_FLOAT_EQ(0, pages->contentOffset().x);

    drag(w, Point(250, 150), Point(50, 150), 3);
    advance(1);
    EXPECT_FLOAT_EQ(300, pages->contentOffset().x);
    EXPECT_FLOAT_EQ(140, list->contentOffset().y);
}

TEST_F(Scrolling, ScrollingByCodeAndADelegateThatGoesAwayMidway)
{
    vk::Window* w = makeWindow();
    vk::ScrollView* s = vk::ScrollView::create(Rect(0, 0, 320, 320));
    s->setContentSize(Size(320, 2000));
    w->addSubview(s);
    {
        Events events;
        s->setDelegate(&events);
        s->setContentOffset(Point(0, 500), true);
        advance(0.15);
        EXPECT_GT(s->contentOffset().y, 0);
        EXPECT_LT(s->contentOffset().y, 500);
        advance(0.2);
        EXPECT_EQ(Point(0, 500), s->contentOffset());
        EXPECT_EQ((std::vector<std::string>{"didEndScrollingAnimation"}), events.lines);
        s->scrollRectToVisible(Rect(0, 1000, 320, 44), false);
        EXPECT_FLOAT_EQ(1044 - 320, s->contentOffset().y);
        s->scrollRectToVisible(Rect(0, 600, 320, 44), false);
        EXPECT_FLOAT_EQ(600, s->contentOffset().y);
        // A flick, and the delegate goes while the content coasts.
        drag(w, Point(100, 300), Point(100, 100), 3);
        EXPECT_TRUE(s->isDecelerating());
    }
    advance(3);
    EXPECT_FALSE(s->isDecelerating());
    EXPECT_EQ(nullptr, s->delegate());

    // A scroll view let go of while it coasts is gone, and the clock goes on without it.
    s->retain();
    drag(w, Point(100, 300), Point(100, 100), 3);
    s->removeFromSuperview();
    s->release();
    drain();
    advance(1);
    // A touch on coasting content stops it and reaches nothing under it.
    vk::ScrollView* t = vk::ScrollView::create(Rect(0, 0, 320, 320));
    t->setContentSize(Size(320, 2000));
    w->addSubview(t);
    vk::Button* b = vk::Button::create(Rect(0, 0, 320, 2000));
    t->addSubview(b);
    Presses presses;
    b->addTarget(&presses, menu_selector(Presses::pressed), vk::ControlEvent_TouchUpInside);
    drag(w, Point(100, 300), Point(100, 100), 3);
    advance(0.1);
    float const y = t->contentOffset().y;
    tap(w, Point(100, 100));
    advance(1);
    EXPECT_FLOAT_EQ(y, t->contentOffset().y);
    EXPECT_EQ(0, presses.count);
}

}  // namespace

namespace {

// The mouse wheel moves the nearest view under the pointer that scrolls, 40 points a notch on a
// 320-point window, and never past the content; a paging view turns a page a notch and leaves
// the wheel over a list inside it to the list, a finger on the kit holds everything, and a
// point outside every view is not the kit's.
TEST_F(Scrolling, TheWheelMovesTheNearestListUnderThePointerWithinItsContent)
{
    vk::Window* w = makeWindow();
    auto [pages, list] = addListInPages(w);
    list->addSubview(vk::View::create(Rect(0, 0, 300, 40)));
    vk::ScrollView* strip = vk::ScrollView::create(Rect(320, 0, 160, 100));
    strip->setContentSize(Size(400, 100));
    w->addSubview(strip);
    vk::ScrollView* carousel = vk::ScrollView::create(Rect(320, 100, 160, 100));
    carousel->setContentSize(Size(480, 100));
    carousel->setPagingEnabled(true);
    w->addSubview(carousel);
    vk::ScrollView* fits = vk::ScrollView::create(Rect(320, 200, 160, 100));
    fits->setContentSize(Size(160, 100));
    w->addSubview(fits);

    struct Case {
        Point at;
        float notches;
        float listY;  // the offsets after the notches
        float stripX;
        float carouselX;
    };
    const Case cases[] = {
        {Point(20, 20), -2, 80, 0, 0},       // over a row of the list, towards the end
        {Point(150, 250), -100, 700, 0, 0},  // stops at the end of the content
        {Point(150, 250), 3, 580, 0, 0},     // back towards the start
        {Point(150, 250), 100, 0, 0, 0},     // stops at the start
        {Point(400, 50), -1, 0, 40, 0},      // a row scrolls sideways
        {Point(400, 50), -20, 0, 240, 0},   {Point(400, 150), -1, 0, 240, 160},  // a page a notch
        {Point(400, 150), -5, 0, 240, 320}, {Point(400, 150), 1, 0, 240, 160},
        {Point(400, 250), -1, 0, 240, 160},  // a view whose content fits: taken, nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y) + " by " + std::to_string(c.notches));
        EXPECT_TRUE(w->wheel(c.at, c.notches));
        advance(1);
        EXPECT_FLOAT_EQ(c.listY, list->contentOffset().y);
        EXPECT_FLOAT_EQ(c.stripX, strip->contentOffset().x);
        EXPECT_FLOAT_EQ(c.carouselX, carousel->contentOffset().x);
        EXPECT_FLOAT_EQ(0, pages->contentOffset().x);
        EXPECT_FLOAT_EQ(0, fits->contentOffset().y);
    }
    EXPECT_FALSE(w->wheel(Point(400, 310), -1)) << "the window itself is no view of the kit";

    // A finger on the list holds the list and everything around it.
    w->touchBegan(0, Point(150, 150));
    EXPECT_TRUE(w->wheel(Point(150, 150), -2));
    EXPECT_TRUE(w->wheel(Point(400, 50), 2));
    advance(1);
    EXPECT_FLOAT_EQ(0, list->contentOffset().y);
    EXPECT_FLOAT_EQ(240, strip->contentOffset().x);
    EXPECT_FLOAT_EQ(0, pages->contentOffset().x);
    w->touchEnded(0, Point(150, 150));
}

}  // namespace

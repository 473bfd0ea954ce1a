// The paging flow view without GL: the window of materialised pages for resting places and
// scroll positions, the reuse pool, head and end views, the end of a scroll, and page sizes of
// zero.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "community_client_support.h"
#include "qp/qp_scoll_view.h"
#include "vk/animation.h"
#include "vk/window.h"

using qp::QPScollView;
using vk::Point;
using vk::Rect;
using vk::Size;

namespace {

// Pages of one size, taken from the pool first; records what it is asked and told.
class Pages : public qp::QPScollViewDataSource, public qp::QPScollViewDelegate {
public:
    int numberOfPagesInQPScollView(QPScollView*) override { return count; }
    vk::View* cellForPageAtIndex(QPScollView* view, int index) override
    {
        vk::View* cell = view->dequeueReusableCell();
        if (!cell) {
            cell = vk::View::create(Rect(0, 0, page.width, page.height));
            made.push_back(cell);
        }
        cell->setTag(index);
        return cell;
    }
    bool implements(qp::QPScollViewDataSource::Op) const override { return true; }
    bool implements(qp::QPScollViewDelegate::Op) const override { return true; }
    Size sizeForPageInQPScollView(QPScollView*) override { return page; }
    void didScrollToPage(int index, QPScollView*) override { log.push_back("page " + std::to_string(index)); }
    void isScrollBeforeHead(QPScollView*) override { log.push_back("head"); }
    void isScrollAfterEnd(QPScollView*) override { log.push_back("end"); }

    int count = 10;
    Size page = Size(480, 320);
    std::vector<vk::View*> made;  // every page ever built (the view keeps them alive)
    std::vector<std::string> log;
};

class ScollViewTest : public qptest::CommunityTest {
protected:
    void TearDown() override
    {
        if (view) view->release();
        vk::Animator::shared().reset();
        CommunityTest::TearDown();
    }

    // A view of the width over `pages`, resting on `current`.
    QPScollView* make(float width, int current = 0)
    {
        view = QPScollView::create(Rect(0, 0, width, 320));
        view->retain();
        view->setDataSource(&pages);
        view->setDelegate(&pages);
        view->setCurrentPageIndex(current);
        view->reloadData();
        return view;
    }
    // The first and last materialised page (-1, -1 when none), checking that the pages between
    // are there too and sit at their places.
    std::pair<int, int> window() const
    {
        int first = -1;
        int last = -1;
        for (int i = 0; i < pages.count; ++i) {
            vk::View* cell = view->cellAt(i);
            if (!cell) continue;
            if (first < 0) first = i;
            last = i;
            EXPECT_EQ(i, cell->tag());
            EXPECT_EQ(pages.page.width * static_cast<float>(i), cell->frame().origin.x);
            EXPECT_EQ(view->scrollView(), cell->superview());
        }
        for (int i = first; i >= 0 && i <= last; ++i) EXPECT_NE(nullptr, view->cellAt(i)) << i;
        return {first, last};
    }
    void scrollTo(float x) { view->scrollView()->setContentOffset(Point(x, 0)); }

    Pages pages;
    QPScollView* view = nullptr;
};

TEST_F(ScollViewTest, TheWindowHoldsTheVisiblePagesAndOneOnEachSide)
{
    struct Case {
        const char* name;
        float viewWidth;
        int current;
        float offset;  // < 0: resting on `current`
        int first, last;
    };
    const Case cases[] = {
        {"on page 3 of 10", 480, 3, -1, 2, 5},
        {"on page 0", 480, 0, -1, 0, 2},
        {"halfway between 2 and 3", 480, 2, 1200, 1, 4},
        {"on the last page", 480, 9, -1, 8, 9},
        {"three pages wide, on page 3", 1440, 3, -1, 1, 6},
        {"three pages wide, on page 0", 1440, 0, -1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.viewWidth, c.current);
        if (c.offset >= 0) scrollTo(c.offset);
        EXPECT_EQ(std::make_pair(c.first, c.last), window());
        EXPECT_EQ(static_cast<unsigned>(c.first), view->visibleRange().location);
        EXPECT_EQ(static_cast<unsigned>(c.last - c.first + 1), view->visibleRange().length);
        // The scroll view is one page wide, in the middle of the view.
        EXPECT_EQ(Rect((c.viewWidth - 480) / 2, 0, 480, 320), view->scrollView()->frame());
        EXPECT_EQ(Size(4800, 320), view->scrollView()->contentSize());
        view->release();
        view = nullptr;
    }
}

TEST_F(ScollViewTest, PagesLeavingTheWindowAreReusedAndAReloadWithoutPagesKeepsWhatShows)
{
    make(480);
    EXPECT_EQ(3u, pages.made.size());
    // Resting on page 5 its right edge falls on page 6's start: pages 4 to 7.
    scrollTo(5 * 480);
    EXPECT_EQ(std::make_pair(4, 7), window());
    EXPECT_EQ(3u, view->reusableCount()) << "pages 0 to 2 went to the pool";
    const std::vector<vk::View*> before = pages.made;
    scrollTo(8 * 480);
    EXPECT_EQ(std::make_pair(7, 9), window());
    EXPECT_EQ(before.size(), pages.made.size()) << "pages 8 and 9 came from the pool";
    EXPECT_EQ(nullptr, view->cellAt(4));
    EXPECT_EQ(nullptr, view->cellAt(5));

    // No pages now: what shows stays.
    vk::View* eight = view->cellAt(8);
    pages.count = 0;
    view->reloadData();
    EXPECT_EQ(0, view->pageCount());
    EXPECT_EQ(eight, view->cellAt(8));
    EXPECT_EQ(view->scrollView(), eight->superview());
    EXPECT_EQ(Point(8 * 480, 0), view->scrollView()->contentOffset());
    // Back to ten: a fresh window on the current page, the old pages dropped with the pool.
    pages.count = 10;
    view->setCurrentPageIndex(1);
    view->reloadData();
    EXPECT_EQ(std::make_pair(0, 3), window());
    EXPECT_EQ(0u, view->reusableCount());
}

TEST_F(ScollViewTest, HeadAndEndViewsTellTheDelegatePastAThirdOfTheirWidth)
{
    make(480);
    vk::View* head = vk::View::create(Rect(0, 0, 50, 40));
    vk::View* end = vk::View::create(Rect(0, 0, 50, 40));
    view->setHeadView(head);
    view->setEndView(end);
    view->reloadData();
    EXPECT_EQ(Rect(-50, 140, 50, 40), head->frame());
    EXPECT_EQ(Rect(4800, 140, 50, 40), end->frame());
    EXPECT_EQ(view->scrollView(), head->superview());
    struct Case {
        float offset;
        std::vector<std::string> log;
    };
    // Threshold 16 points (50 / 3, truncated) on either side.
    const Case cases[] = {
        {-20, {"head"}},         {-10, {}},          {-17, {"head"}},         {-16, {}},
        {9 * 480 + 20, {"end"}}, {9 * 480 + 10, {}}, {9 * 480 + 17, {"end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        scrollTo(0);
        pages.log.clear();
        scrollTo(c.offset);
        EXPECT_EQ(c.log, pages.log);
    }
    // A reload takes every subview off the scroll view and puts the two back.
    view->reloadData();
    EXPECT_EQ(view->scrollView(), head->superview());
    EXPECT_EQ(view->scrollView(), end->superview());
}

TEST_F(ScollViewTest, TheCurrentPageChangesWhenAScrollEndsOnAnotherPage)
{
    make(480, 3);
    scrollTo(4 * 480 - 100);
    EXPECT_EQ(3, view->currentPageIndex()) << "not while it moves";
    scrollTo(4 * 480);
    view->scrollViewDidEndDecelerating(view->scrollView());
    EXPECT_EQ(4, view->currentPageIndex());
    view->scrollViewDidEndDecelerating(view->scrollView());
    EXPECT_EQ(std::vector<std::string>{"page 4"}, pages.log) << "not again for the same page";

    // A real swipe in a window: the finger drags a page to the left and lets go.
    vk::Window* w = vk::Window::create(Size(480, 320), false);
    w->retain();
    w->addSubview(view);
    pages.log.clear();
    w->touchBegan(0, Point(400, 160));
    for (int i = 1; i <= 6; ++i) {
        w->touchMoved(0, Point(400 - 40.0f * static_cast<float>(i), 160));
        vk::Animator::shared().advance(1.0 / 60);
    }
    w->touchEnded(0, Point(160, 160));
    for (int i = 0; i < 60; ++i) vk::Animator::shared().advance(1.0 / 60);
    EXPECT_EQ(std::vector<std::string>{"page 5"}, pages.log);
    EXPECT_EQ(5, view->currentPageIndex());
    EXPECT_EQ(std::make_pair(4, 7), window());
    view->removeFromSuperview();
    w->release();
}

TEST_F(ScollViewTest, PagesAndViewsOfNoSizeDivideNothing)
{
    pages.page = Size(0, 320);
    make(480, 3);
    scrollTo(100);
    view->scrollViewDidEndDecelerating(view->scrollView());
    EXPECT_EQ(3, view->currentPageIndex());
    EXPECT_TRUE(pages.log.empty());
    // A view of no size, and one whose page count falls to nothing.
    QPScollView* empty = QPScollView::create(Rect());
    empty->setDataSource(&pages);
    empty->setDelegate(&pages);
    empty->reloadData();
    empty->setPagesAtContentOffset(Point(50, 0));
    empty->scrollViewDidEndDecelerating(empty->scrollView());
    EXPECT_EQ(0, empty->currentPageIndex());
    QPScollView* none = QPScollView::create(Rect(0, 0, 480, 320));
    none->setPagesAtContentOffset(Point(480, 0));
    none->scrollViewDidScroll(none->scrollView());
    EXPECT_EQ(0u, none->visibleRange().length);
}

}  // namespace

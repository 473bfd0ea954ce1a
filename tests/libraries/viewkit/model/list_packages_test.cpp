// The packages on the table view: the grid, the pull-to-refresh header and load-more footer,
// the page control and the progress overlay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "viewkit_test_support.h"
#include "vk/activity_indicator.h"
#include "vk/button.h"
#include "vk/grid_view.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/page_control.h"
#include "vk/progress_overlay.h"
#include "vk/pull_view.h"

using vk::Point;
using vk::Rect;
using vk::Size;

namespace {

class Lists : public vktest::KitTest {};

// Cells numbered by index; selection drawn as a tag of 1.
class Photo : public vk::GridViewCell {
public:
    static Photo* create()
    {
        // The cell starts with one reference and autorelease gives that one to the pool, so it
        // lives past the pool's next drain only if the grid has retained it.
        auto* p = new Photo();
        p->autorelease();
        return p;
    }
    void setSelected(bool selected) override
    {
        GridViewCell::setSelected(selected);
        marked = selected;
    }
    bool marked = false;

private:
    // The reuse name must match the one Photos asks for in dequeueReusableCell. With another name
    // no spare would be found and made would grow with the scrolling.
    Photo() : GridViewCell("photo") {}
};

// Data source and delegate of the grid in one. made counts cells built because no spare was at
// hand, which is how the test measures reuse; selected keeps the tapped indexes in order.
class Photos : public vk::GridViewDataSource, public vk::GridViewDelegate {
public:
    int columns = 4;
    int cells = 10;
    int made = 0;
    std::vector<int> selected;
    using vk::GridViewDelegate::implements;
    bool implements(vk::GridViewDataSource::Op) const override { return false; }
    bool implements(vk::GridViewDelegate::Op) const override { return true; }
    int numberOfColumns(vk::GridView*) override { return columns; }
    int numberOfCells(vk::GridView*) override { return cells; }
    vk::GridViewCell* cellAt(vk::GridView* grid, int row, int column) override
    {
        vk::GridViewCell* c = grid->dequeueReusableCell("photo");
        if (!c) {
            c = Photo::create();
            ++made;
        }
        // A spare must have lost its old index before it comes back here, or the grid would know
        // one cell under two indexes.
        EXPECT_EQ(-1, c->index()) << "a cell handed out shows nothing";
        // The tag is derived from the place asked for, so the test can tell which cell it got: row
        // 2, column 1 of four columns gives 100 + 2 * 4 + 1 = 109, the cell of index 9.
        c->setTag(100 + row * columns + column);
        return c;
    }
    void didSelectCell(vk::GridView*, int index) override { selected.push_back(index); }
};

TEST_F(Lists, AGridLaysCellsInColumnsAndTellsTheIndexTapped)
{
    vk::Window* w = makeWindow();
    vk::GridView* grid = vk::GridView::create(Rect(0, 0, 320, 200));
    w->addSubview(grid);
    Photos photos;
    grid->setGridDataSource(&photos);
    grid->setGridDelegate(&photos);
    grid->reloadGrid();
    // Four columns of 80 x 80: rows 0 to 2 reach into 200 points; the last row has two cells.
    EXPECT_FLOAT_EQ(80, grid->columnWidth());
    // Ten cells in fours need three rows, the last one partly filled, so the height is 3 * 80 =
    // 240.
    EXPECT_EQ(Size(320, 240), grid->contentSize());
    ASSERT_EQ(10u, grid->visibleGridCells().size());
    vk::GridViewCell* nine = grid->cellAtIndex(9);
    ASSERT_NE(nullptr, nine);
    EXPECT_EQ(109, nine->tag());
    EXPECT_EQ(Rect(80, 160, 80, 80), nine->convertRect(nine->bounds(), grid));
    // Point (100, 180) lies in column 1 of row 2, index 9, and (250, 20) in column 3 of row 0,
    // index 3. The third tap would be index 11, past the ten cells, so it must select nothing and
    // leave 3 selected.
    tap(w, Point(100, 180));
    tap(w, Point(250, 20));
    tap(w, Point(250, 190));  // beside the last cell
    EXPECT_EQ((std::vector<int>{9, 3}), photos.selected);
    EXPECT_EQ(3, grid->selectedIndex());
    EXPECT_TRUE(static_cast<Photo*>(grid->cellAtIndex(3))->marked);
    EXPECT_FALSE(static_cast<Photo*>(nine)->marked);

    // A long grid: cells only for the rows in sight, spares for two rows.
    photos.cells = 400;
    grid->reloadGrid();
    EXPECT_EQ(-1, grid->selectedIndex()) << "a reload forgets the selection";
    // 400 cells make 100 rows, 8000 points high, so 7800 is the last offset for a 200-point view.
    // Steps of 55 do not line up with the 80-point rows, so rows are cut at both edges; at most
    // four rows, 16 cells, are then in sight.
    for (float y = 0; y <= 7800; y += 55) {
        grid->setContentOffset(Point(0, y));
        drain();
        EXPECT_LE(grid->spareGridCellCount(), 8u);
        EXPECT_LE(grid->visibleGridCells().size(), 16u);
    }
    // Sixteen cells in sight and eight spares bound what is ever built, although the scroll passes
    // hundreds of indexes.
    EXPECT_LE(photos.made, 16 + 8);
    tap(w, Point(10, 10));
    // The loop ends at offset 7755, so the tap lands at 7765 in the content: row 97, column 0,
    // index 388. The cast drops the fraction before the result is multiplied by the four columns.
    EXPECT_EQ(4 * static_cast<int>((grid->contentOffset().y + 10) / 80), grid->selectedIndex());

    // No columns, or counts below zero: an empty grid, no division.
    for (int columns : {0, -3}) {
        photos.columns = columns;
        photos.cells = -5;
        grid->reloadGrid();
        EXPECT_EQ(0, grid->numberOfRows(0));
        EXPECT_TRUE(grid->visibleGridCells().empty());
        EXPECT_EQ(-1, grid->indexAtPoint(Point(10, 10)));
        tap(w, Point(10, 10));
    }
}

// The owner of a table with a pull-to-refresh header and a load-more footer: it passes the
// table's events on and loads when told.
class Feed : public vk::TableViewDataSource, public vk::TableViewDelegate, public vk::PullViewDelegate {
public:
    // The three views are plain pointers that Feed does not retain; their superviews keep them
    // alive. header and footer must be set before the table scrolls, since the scroll handlers use
    // them unchecked.
    vk::TableView* table = nullptr;
    vk::RefreshHeaderView* header = nullptr;
    vk::LoadMoreFooterView* footer = nullptr;
    int rows = 20;
    int refreshes = 0;
    int loads = 0;
    // The two flags are the answer to pullViewIsLoading. A trigger raises one, and the test lowers
    // it before it reports the load as done.
    bool refreshing = false;
    bool loading = false;

    using vk::TableViewDelegate::implements;
    bool implements(vk::TableViewDataSource::Op) const override { return false; }
    // Only the two scroll events that Feed passes on are claimed here. The using declaration above
    // keeps the table delegate's other overloads of implements from being hidden by this one.
    bool implements(vk::ScrollViewDelegate::Op op) const override
    {
        return op == Op_DidScroll || op == Op_DidEndDragging;
    }
    bool implements(vk::PullViewDelegate::Op) const override { return true; }
    int numberOfRows(vk::TableView*, int) override { return rows; }
    vk::TableViewCell* cellForRow(vk::TableView* t, vk::IndexPath const& p) override
    {
        vk::TableViewCell* c = t->dequeueReusableCellWithIdentifier("c");
        if (!c) c = vk::TableViewCell::create(vk::TableViewCellStyle_Default, "c");
        // The text is set on reused cells too, as a spare still carries the row it showed before.
        c->textLabel()->setText(std::to_string(p.row));
        return c;
    }
    void scrollViewDidScroll(vk::ScrollView* s) override
    {
        // The sign of the offset picks the view: below zero the content is pulled down from its
        // top, which concerns the header; zero and above goes to the footer.
        if (s->contentOffset().y < 0) {
            header->scrollViewDidScroll(s);
        } else {
            footer->scrollViewDidScroll(s);
        }
    }
    void scrollViewDidEndDragging(vk::ScrollView* s, bool) override
    {
        // The same split as in scrollViewDidScroll, so the view that followed the pull also hears
        // that the finger let go.
        if (s->contentOffset().y < 0) {
            header->scrollViewDidEndDragging(s);
        } else {
            footer->scrollViewDidEndDragging(s);
        }
    }
    // Raises the flag within the call, so that pullViewIsLoading answers true from here on and a
    // further pull cannot start a second load.
    void pullViewDidTrigger(vk::PullView* v) override
    {
        if (v == header) {
            ++refreshes;
            refreshing = true;
        } else {
            ++loads;
            loading = true;
        }
    }
    bool pullViewIsLoading(vk::PullView* v) override { return v == header ? refreshing : loading; }
    std::string pullViewLastUpdated(vk::PullView*) override { return "today"; }

    // A table of the window with the feed's header above its rows and its footer below.
    vk::TableView* showIn(vk::Window* w)
    {
        table = vk::TableView::create(Rect(0, 0, 320, 320));
        w->addSubview(table);
        // The header ends at y 0, just above the first row, so it comes into sight only at
        // negative offsets. The footer's frame gives no final place: the footer moves itself to
        // the end of the content.
        header = vk::RefreshHeaderView::create(Rect(0, -320, 320, 320));
        footer = vk::LoadMoreFooterView::create(Rect(0, 0, 320, 320));
        header->setDelegate(this);
        footer->setDelegate(this);
        table->addSubview(header);
        table->addSubview(footer);
        table->setDataSource(this);
        table->setDelegate(this);
        // Loaded last, when the data source, the delegate and both pull views are in place,
        // because a reload may already ask for rows.
        table->reloadData();
        return table;
    }
};

TEST_F(Lists, PullToRefreshTriggersOnceAndTheOwnersDoneEndsIt)
{
    vk::Window* w = makeWindow();
    Feed feed;
    vk::TableView* t = feed.showIn(w);

    // Short of the threshold: back to idle, nothing loads.
    drag(w, Point(100, 20), Point(100, 120), 4, 10);
    advance(1);
    EXPECT_EQ(0, feed.refreshes);
    EXPECT_EQ(vk::PullState_Idle, feed.header->state());
    // Past it: "release" shows; let go, it loads once and stays in sight.
    w->touchBegan(0, Point(100, 20));
    w->touchMoved(0, Point(100, 200));
    EXPECT_EQ(vk::PullState_Pulling, feed.header->state());
    EXPECT_EQ("Release to refresh...", feed.header->statusLabel()->text());
    w->touchEnded(0, Point(100, 200));
    EXPECT_EQ(1, feed.refreshes);
    EXPECT_EQ(vk::PullState_Loading, feed.header->state());
    EXPECT_TRUE(feed.header->activityIndicator()->isAnimating());
    advance(1);
    // While loading the table rests 60 points above its normal start instead of springing back to
    // 0.
    EXPECT_FLOAT_EQ(-60, t->contentOffset().y) << "the header stays in sight";
    // Pulled again while loading: nothing more.
    drag(w, Point(100, 20), Point(100, 250), 4);
    advance(1);
    EXPECT_EQ(1, feed.refreshes);
    // The owner's done: idle, the content slides back.
    feed.refreshing = false;
    feed.header->dataSourceDidFinishLoading(t);
    EXPECT_EQ(vk::PullState_Idle, feed.header->state());
    EXPECT_EQ("Last updated: today", feed.header->lastUpdatedLabel()->text());
    advance(1);
    EXPECT_FLOAT_EQ(0, t->contentOffset().y);
    // The inset must go along with the offset; one left behind would keep a gap above the first
    // row.
    EXPECT_FLOAT_EQ(0, t->contentInset().top);
    drag(w, Point(100, 20), Point(100, 200), 4);
    EXPECT_EQ(2, feed.refreshes) << "and the next pull loads again";
}

// The wheel over a feed: notches down that reach the end stop there; a notch down at rest at
// the end pulls as a finger would and the footer loads once; an ended footer takes no pull.
TEST_F(Lists, AWheelNotchAtTheEndPullsTheFooterAsAFingerDoes)
{
    vk::Window* w = makeWindow();
    Feed feed;
    vk::TableView* t = feed.showIn(w);
    // Read before anything loads, because the inset of a loading footer moves the largest offset.
    const float end = t->maximumContentOffset().y;
    ASSERT_GT(end, 0);

    // A hundred notches of 40 points ask for 4000 points, and the offset is held at the end.
    // Arriving there is not yet a pull, so nothing loads.
    EXPECT_TRUE(t->scrollByWheel(-100, 40));
    EXPECT_FLOAT_EQ(end, t->contentOffset().y) << "the notches that reach the end stop there";
    EXPECT_EQ(0, feed.loads);
    EXPECT_TRUE(t->scrollByWheel(-1, 40));
    EXPECT_EQ(1, feed.loads) << "a notch at the end loads";
    EXPECT_EQ(vk::PullState_Loading, feed.footer->state());
    // The single call both begins and ends the pull; a drag left open would make the table act as
    // if a finger still held it.
    EXPECT_FALSE(t->isDragging());
    EXPECT_EQ(0, feed.refreshes);
    advance(1);
    EXPECT_TRUE(t->scrollByWheel(-1, 40));
    EXPECT_EQ(1, feed.loads) << "nothing more while it loads";
    // The owner's done; the end came: the footer hides and a notch only stays at the end.
    feed.loading = false;
    feed.footer->dataSourceDidFinishLoading(t);
    feed.footer->setEnded(true);
    advance(1);
    EXPECT_TRUE(t->scrollByWheel(-1, 40));
    // The largest offset is read anew, since the inset has changed since end was taken.
    EXPECT_FLOAT_EQ(t->maximumContentOffset().y, t->contentOffset().y);
    EXPECT_EQ(1, feed.loads);
    // Upwards it scrolls as ever.
    EXPECT_TRUE(t->scrollByWheel(1, 40));
    EXPECT_FLOAT_EQ(t->maximumContentOffset().y - 40, t->contentOffset().y);
}

TEST_F(Lists, LoadMoreTriggersOncePerBatchUntilTheEndCame)
{
    vk::Window* w = makeWindow();
    vk::TableView* t = vk::TableView::create(Rect(0, 0, 320, 320));
    w->addSubview(t);
    Feed feed;
    // This header is not added to the table. It exists because Feed hands negative offsets to
    // header without a null check.
    feed.header = vk::RefreshHeaderView::create(Rect(0, -320, 320, 320));
    feed.footer = vk::LoadMoreFooterView::create(Rect(0, 0, 320, 320));
    feed.footer->setDelegate(&feed);
    t->addSubview(feed.footer);
    t->setDataSource(&feed);
    t->setDelegate(&feed);
    t->reloadData();
    for (int batch = 1; batch <= 3; ++batch) {
        SCOPED_TRACE(batch);
        // To the end, then up past it.
        t->scrollToRow(vk::IndexPath(0, feed.rows - 1), vk::TableViewScrollPosition_Bottom, false);
        EXPECT_FLOAT_EQ(t->contentSize().height, feed.footer->frame().minY()) << "it keeps to the end";
        // The first pull goes about (150 - 10) / 2 = 70 points past the end and loads; the second
        // comes while loading is still true and must not count.
        drag(w, Point(100, 300), Point(100, 150), 4, 5);
        drag(w, Point(100, 300), Point(100, 150), 4, 5);
        EXPECT_EQ(batch, feed.loads) << "once, however often it is pulled while loading";
        advance(1);
        EXPECT_FLOAT_EQ(60, t->contentInset().bottom);
        // The new rows are in the table before the footer hears that loading is done, so it
        // settles below the longer content: 40, 60, then 80 rows.
        feed.rows += 20;
        t->reloadData();
        feed.loading = false;
        feed.footer->dataSourceDidFinishLoading(t);
        advance(1);
        EXPECT_FLOAT_EQ(0, t->contentInset().bottom);
    }
    // The end came: pulls past the end load nothing.
    feed.footer->setEnded(true);
    EXPECT_TRUE(feed.footer->isHidden());
    t->scrollToRow(vk::IndexPath(0, feed.rows - 1), vk::TableViewScrollPosition_Bottom, false);
    drag(w, Point(100, 300), Point(100, 150), 4, 5);
    EXPECT_EQ(3, feed.loads);
    EXPECT_EQ(vk::PullState_Idle, feed.footer->state());
}

// Draws its own dots: the current one wide.
class WideDots : public vk::PageControl {
public:
    static WideDots* create(Rect const& frame)
    {
        auto* p = new WideDots();
        p->setFrame(frame);
        p->autorelease();
        return p;
    }
    void updateDots() override
    {
        // The base class goes first, since it places the dots; the wider frame is put on top of
        // its result.
        PageControl::updateDots();
        ++updates;
        // With no pages there are no dots, while the current page is still a number, so indexing
        // without this check would read past the end.
        if (currentPage() < static_cast<int>(dotViews().size())) {
            vk::ImageView* d = dotViews()[static_cast<size_t>(currentPage())];
            Rect f = d->frame();
            // Only the width grows, to the right: a dot from 80.5 now ends at 92.5, still clear of
            // the next one at 96.5.
            f.size.width = 12;
            d->setFrame(f);
        }
    }
    int updates = 0;
};

class PageTarget : public cocos2d::CCObject {
public:
    // The cast is unchecked, so this target may be added to page controls only.
    void changed(cocos2d::CCObject* sender) { pages.push_back(static_cast<vk::PageControl*>(sender)->currentPage()); }
    std::vector<int> pages;
};

TEST_F(Lists, APageControlStepsByATapOnEitherHalf)
{
    vk::Window* w = makeWindow();
    WideDots* dots = WideDots::create(Rect(100, 100, 200, 36));
    w->addSubview(dots);
    PageTarget target;
    dots->addTarget(&target, menu_selector(PageTarget::changed), vk::ControlEvent_ValueChanged);
    dots->setNumberOfPages(3);
    ASSERT_EQ(3u, dots->dotViews().size());
    // 3 dots of 7 with gaps of 9: 39 wide, centred.
    EXPECT_EQ(Rect(80.5f, 14.5f, 12, 7), dots->dotViews()[0]->frame()) << "the subclass's own dot";
    EXPECT_EQ(Rect(96.5f, 14.5f, 7, 7), dots->dotViews()[1]->frame());
    // The control spans x 100 to 300, so 250 is in its right half and 110 in its left. The pages
    // go 1, 2, then stay at 2 without an event, then back to 1.
    tap(w, Point(250, 118));
    tap(w, Point(250, 118));
    tap(w, Point(250, 118));
    tap(w, Point(110, 118));
    EXPECT_EQ((std::vector<int>{1, 2, 1}), target.pages) << "no change past the last page";
    EXPECT_EQ(vk::Color::white(), dots->dotViews()[1]->backgroundColor());
    EXPECT_FLOAT_EQ(12, dots->dotViews()[1]->frame().size.width);
    EXPECT_GT(dots->updates, 3);
    // Fewer pages: the current page stays within them; none: no dots.
    dots->setNumberOfPages(1);
    EXPECT_EQ(0, dots->currentPage());
    dots->setHidesForSinglePage(true);
    EXPECT_TRUE(dots->dotViews()[0]->isHidden());
    dots->setNumberOfPages(-2);
    EXPECT_TRUE(dots->dotViews().empty());
    tap(w, Point(250, 118));
    EXPECT_EQ(3u, target.pages.size());
}

class Hidden : public vk::ProgressOverlayDelegate {
public:
    bool implements(Op) const override { return true; }
    // The tag is copied during the call, because an overlay that removes itself may be gone
    // afterwards.
    void progressOverlayWasHidden(vk::ProgressOverlay* o) override { tags.push_back(o->tag()); }
    std::vector<int> tags;
};

class Presses : public cocos2d::CCObject {
public:
    void pressed(cocos2d::CCObject*) { ++count; }
    int count = 0;
};

TEST_F(Lists, AProgressOverlayCoversHidesAfterItsDelayAndLeaves)
{
    vk::Window* w = makeWindow();
    vk::View* page = vk::View::create(Rect(40, 20, 400, 280));
    w->addSubview(page);
    vk::Button* button = vk::Button::create(Rect(10, 10, 100, 40));
    page->addSubview(button);
    Presses presses;
    button->addTarget(&presses, menu_selector(Presses::pressed), vk::ControlEvent_TouchUpInside);
    Hidden hidden;

    // A tip: text only, gone one second (and a fade) later.
    vk::ProgressOverlay* tip = vk::ProgressOverlay::create(page);
    tip->setMode(vk::ProgressOverlayMode_Text);
    tip->setLabelText("text");
    tip->setRemovesFromSuperviewOnHide(true);
    tip->setDelegate(&hidden);
    tip->setTag(7);
    page->addSubview(tip);
    tip->show(true);
    tip->hide(true, 1.0);
    // The overlay takes the page's bounds, not its frame: the origin is 0, 0 although the page
    // lies at 40, 20 in the window.
    EXPECT_EQ(Rect(0, 0, 400, 280), tip->frame());
    advance(0.5);
    w->layoutIfNeeded();
    EXPECT_EQ(1, tip->alpha());
    EXPECT_TRUE(tip->box()->frame().size.width > 40) << "the box holds the label";
    EXPECT_TRUE(tip->box()->frame().center() == Point(200, 140));
    EXPECT_TRUE(tip->activityIndicator()->isHidden()) << "text only";
    // The button covers 50 to 150 by 30 to 70 in the window, so this point would press it if the
    // overlay were not above it. The same tap counts once the overlay has left.
    tap(w, Point(90, 50));
    EXPECT_EQ(0, presses.count) << "what the overlay covers takes no touch";
    // The clock is now at 0.95, just short of the one-second delay; the next step takes it to
    // 1.35, past the delay and the fade. From then on tip may be deleted, so the test asks find
    // instead.
    advance(0.45);
    EXPECT_EQ(page, tip->superview());
    advance(0.4);
    EXPECT_EQ(nullptr, vk::ProgressOverlay::find(page));
    EXPECT_EQ((std::vector<int>{7}), hidden.tags);
    tap(w, Point(90, 50));
    EXPECT_EQ(1, presses.count);

    // Two overlays, each hidden by its tag.
    vk::ProgressOverlay* one = vk::ProgressOverlay::showOn(page, false);
    one->setTag(1);
    one->setDelegate(&hidden);
    vk::ProgressOverlay* two = vk::ProgressOverlay::showOn(page, true);
    two->setTag(2);
    two->setDelegate(&hidden);
    two->setMode(vk::ProgressOverlayMode_CustomView);
    two->setCustomView(vk::View::create(Rect(0, 0, 50, 30)));
    EXPECT_EQ(vk::ProgressOverlayMode_Indeterminate, one->mode());
    w->layoutIfNeeded();
    EXPECT_TRUE(one->activityIndicator()->isAnimating());
    EXPECT_FALSE(one->activityIndicator()->isHidden());
    EXPECT_EQ(Rect(20, 20, 50, 30), two->customView()->frame()) << "the owner's view in the box";
    EXPECT_TRUE(two->activityIndicator()->isHidden());
    // Hidden without animation, the overlay is gone before the clock moves, so a second call with
    // the same tag finds nothing and returns false.
    EXPECT_TRUE(vk::ProgressOverlay::hideOn(page, 1, false));
    EXPECT_EQ(nullptr, vk::ProgressOverlay::find(page, 1));
    EXPECT_EQ(two, vk::ProgressOverlay::find(page, 2));
    EXPECT_FALSE(vk::ProgressOverlay::hideOn(page, 1, false));
    EXPECT_TRUE(vk::ProgressOverlay::hideOn(page, 2, true));
    advance(0.5);
    EXPECT_EQ(nullptr, vk::ProgressOverlay::find(page));
    EXPECT_EQ((std::vector<int>{7, 1, 2}), hidden.tags);

    // Shown again before its delay ran out, an overlay stays.
    vk::ProgressOverlay* again = vk::ProgressOverlay::showOn(page, false);
    again->hide(false, 0.5);
    // show comes 0.2 into a delay of 0.5 and must cancel the pending hide; the full second after
    // it runs well past the moment the hide was due.
    advance(0.2);
    again->show(false);
    advance(1);
    EXPECT_EQ(page, again->superview());
    EXPECT_TRUE(again->isShown());
}

}  // namespace

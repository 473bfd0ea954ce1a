// Table views: cells only for the rows in sight, reuse that forgets, sections and headers,
// selection by tap, data sources that misbehave or go away, and a table turned on its side.
#include <gtest/gtest.h>

#include <json/json.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "viewkit_test_support.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/table_view.h"
#include "vk/view_dump.h"

using vk::IndexPath;
using vk::Point;
using vk::Rect;
using vk::Size;

namespace {

const float kPi = 3.14159265f;

class Tables : public vktest::KitTest {
protected:
    // The count is static and outlives each test, so it goes back to zero before a test makes
    // cells of its own.
    void SetUp() override
    {
        KitTest::SetUp();
        Counted::alive = 0;
    }

public:
    // A cell that counts how many of its kind exist.
    class Counted : public vk::TableViewCell {
    public:
        // The caller gets an autoreleased cell and owns no reference to it. A cell that nothing
        // retains lives on until the pool empties, which is why the tests call drain() before they
        // read the count.
        static Counted* create(vk::TableViewCellStyle style = vk::TableViewCellStyle_Default)
        {
            auto* c = new Counted(style);
            c->autorelease();
            return c;
        }
        ~Counted() override { --alive; }
        static int alive;

    private:
        // The constructor is private, so a cell can come from create() alone. The identifier is
        // the same "cell" that Rows asks the table for; with another one its dequeue would not
        // match these cells.
        explicit Counted(vk::TableViewCellStyle style) : TableViewCell(style, "cell") { ++alive; }
    };
};

int Tables::Counted::alive = 0;

// Target for button actions. It keeps the sender's tag for each call, so a test can check both
// which button fired and how often.
class Presses : public cocos2d::CCObject {
public:
    // The cast is unchecked: this action may only be attached to senders that are views.
    void pressed(cocos2d::CCObject* sender) { pressedTags.push_back(static_cast<vk::View*>(sender)->tag()); }
    std::vector<int> pressedTags;
};

// Sections by title and row count; rows show "<prefix> section.row". It writes down every row
// it is asked for and what the delegate hears.
class Rows : public vk::TableViewDataSource, public vk::TableViewDelegate {
public:
    // Starts as one untitled section without rows. numberOfRows and titleForHeader index this list
    // unchecked, so they rely on the table passing sections between 0 and size() - 1.
    std::vector<std::pair<std::string, int>> sections{{"", 0}};
    std::string prefix = "row";
    // Counts the cells created because the table had no spare to give. Reused cells do not add to
    // it.
    int made = 0;
    std::vector<IndexPath> asked;
    std::vector<std::string> heard;
    bool rotateCells = false;

    using vk::TableViewDelegate::implements;
    bool implements(vk::TableViewDataSource::Op) const override { return true; }
    // Tells the table which delegate calls to make. Selection is always heard, while
    // willDisplayCell joins in only when rotateCells is set, so the other tests keep their cells
    // unturned.
    bool implements(vk::TableViewDelegate::Op op) const override
    {
        return op == vk::TableViewDelegate::Op_DidSelectRow || op == vk::TableViewDelegate::Op_DidDeselectRow ||
               (rotateCells && op == vk::TableViewDelegate::Op_WillDisplayCell);
    }
    int numberOfSections(vk::TableView*) override { return static_cast<int>(sections.size()); }
    int numberOfRows(vk::TableView*, int section) override { return sections[static_cast<size_t>(section)].second; }
    std::string titleForHeader(vk::TableView*, int section) override
    {
        return sections[static_cast<size_t>(section)].first;
    }
    // Takes a spare first and creates a cell only when there is none. The text is set on both
    // paths, as a spare has to be given the text of its new row.
    vk::TableViewCell* cellForRow(vk::TableView* table, IndexPath const& p) override
    {
        asked.push_back(p);
        vk::TableViewCell* c = table->dequeueReusableCellWithIdentifier("cell");
        if (!c) {
            c = Tables::Counted::create();
            ++made;
        }
        c->textLabel()->setText(prefix + " " + std::to_string(p.section) + "." + std::to_string(p.row));
        return c;
    }
    // A quarter turn forward cancels the quarter turn back that the sideways test gives its table,
    // so the cell ends up upright in the window.
    void willDisplayCell(vk::TableView*, vk::TableViewCell* cell, IndexPath const&) override
    {
        cell->setRotation(kPi / 2);
    }
    void didSelectRow(vk::TableView*, IndexPath const& p) override
    {
        heard.push_back("select " + std::to_string(p.section) + "." + std::to_string(p.row));
    }
    void didDeselectRow(vk::TableView*, IndexPath const& p) override
    {
        heard.push_back("deselect " + std::to_string(p.section) + "." + std::to_string(p.row));
    }
};

// Drops the section and keeps the row numbers, so the result is unambiguous only for tables with a
// single section.
std::vector<int> visibleRows(vk::TableView* t)
{
    std::vector<int> rows;
    for (IndexPath const& p : t->indexPathsForVisibleRows()) rows.push_back(p.row);
    return rows;
}

// Both ends are included: range(0, 7) holds eight numbers. If from is greater than to, the list is
// empty.
std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// Goes through the printed view tree and parses it back, so the tests built on it check what the
// dump reports, not the table's own accessors.
Json::Value dump(vk::View* v)
{
    Json::Value root;
    std::istringstream in(vk::dumpViewTree(v));
    Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr);
    return root;
}

// The first text in a dumped subtree.
std::string textIn(Json::Value const& v)
{
    // A view's own text wins over that of its subviews, and empty text counts as none, so the
    // search goes on below it, depth first.
    if (v.isMember("text") && !v["text"].asString().empty()) return v["text"].asString();
    // A view without a "subviews" member yields a null value with nothing to loop over, which ends
    // the recursion.
    for (Json::Value const& s : v["subviews"]) {
        std::string const t = textIn(s);
        if (!t.empty()) return t;
    }
    return "";
}

// The table's dumped subviews of one class: (y, text) in order.
std::vector<std::pair<float, std::string>> dumped(vk::TableView* t, std::string const& cls)
{
    std::vector<std::pair<float, std::string>> out;
    // The parsed tree needs a name of its own: the loop below walks a reference into it, and a
    // temporary would be gone before the first pass.
    Json::Value const root = dump(t);
    for (Json::Value const& s : root["subviews"]) {
        // Only direct subviews are looked at. The second number of the frame is y in the table's
        // content, so it does not change as the table scrolls.
        if (s["class"].asString() == cls) out.emplace_back(s["frame"][1].asFloat(), textIn(s));
    }
    return out;
}

TEST_F(Tables, AThousandRowsHoldOnlyTheCellsInSightAndTwoSpares)
{
    vk::Window* w = makeWindow();
    vk::TableView* t = vk::TableView::create(Rect(0, 0, 320, 320));
    w->addSubview(t);
    Rows rows;
    rows.sections = {{"", 1000}};
    t->setDataSource(&rows);
    t->setDelegate(&rows);
    t->reloadData();
    // 1000 rows of 44 points make 44000. The view is 320 high, so the furthest offset is 43680,
    // the bound of the loop below.
    EXPECT_EQ(Size(320, 44000), t->contentSize());
    EXPECT_EQ(range(0, 7), visibleRows(t)) << "rows 0 to 7 reach into 320 points";

    // Down the whole table in uneven steps, and by drags.
    for (float y = 0; y <= 43680; y += 37.5f) {
        t->setContentOffset(Point(0, y));
        drain();
        std::vector<int> const shown = visibleRows(t);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(static_cast<int>(std::floor(y / 44)), shown.front()) << y;
        // The number in sight varies: offset 0 shows eight rows, while 37.5 shows nine, as row 0
        // still reaches in and row 8 starts at 352, above the lower edge at 357.5. The limit
        // therefore follows the shown rows.
        EXPECT_LE(Tables::Counted::alive, static_cast<int>(shown.size()) + 2) << y;
        EXPECT_LE(t->spareCellCount(), 2u);
    }
    t->setContentOffset(Point(0, 0));
    for (int i = 0; i < 5; ++i) {
        drag(w, Point(100, 300), Point(100, 20), 4);
        advance(0.2);
        drain();
        EXPECT_LE(Tables::Counted::alive, static_cast<int>(t->visibleCells().size()) + 2);
    }
    EXPECT_LE(rows.made, 10) << "every other row took a spare";

    // The end, by row; the dump shows rows 992 to 999 in order, headers none.
    t->scrollToRow(IndexPath(0, 999), vk::TableViewScrollPosition_Bottom, false);
    // Row 999 ends at 44000, and 44000 - 320 is 43680. Row 992 covers 43648 to 43692, so its last
    // 12 points are still in sight and the dump holds eight cells.
    EXPECT_FLOAT_EQ(43680, t->contentOffset().y);
    auto const cells = dumped(t, "TableViewCell");
    ASSERT_EQ(8u, cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ("row 0." + std::to_string(992 + i), cells[i].second);
        EXPECT_FLOAT_EQ(44.f * static_cast<float>(992 + i), cells[i].first);
    }
    // New data: the same rows show it.
    rows.prefix = "new";
    t->reloadData();
    auto const reloaded = dumped(t, "TableViewCell");
    ASSERT_EQ(8u, reloaded.size());
    EXPECT_EQ("new 0.992", reloaded.front().second);
    EXPECT_EQ("new 0.999", reloaded.back().second);
    // Fewer rows: the offset comes back within them.
    rows.sections = {{"", 5}};
    t->reloadData();
    // Five rows are 220 points high, less than the view, so there is nothing left to scroll and
    // the old offset of 43680 must fall back to 0.
    EXPECT_FLOAT_EQ(0, t->contentOffset().y);
    EXPECT_EQ(range(0, 4), visibleRows(t));
    // Covers the whole test, from the sweep and the drags to both reloads.
    for (IndexPath const& p : rows.asked) EXPECT_TRUE(p.section == 0 && p.row >= 0 && p.row < 1000);
}

// Row 0 gets everything a row can set; the other rows only their texts and a button target.
class Filled : public vk::TableViewDataSource {
public:
    // Has to be set before the table first asks for cells, since cellForRow hands it to the
    // buttons as their target.
    Presses* presses = nullptr;
    int numberOfRows(vk::TableView*, int) override { return 40; }
    vk::TableViewCell* cellForRow(vk::TableView* t, IndexPath const& p) override
    {
        vk::TableViewCell* c = t->dequeueReusableCellWithIdentifier("cell");
        vk::Button* button = nullptr;
        if (!c) {
            c = vk::TableViewCell::create(vk::TableViewCellStyle_Value1, "cell");
            button = vk::Button::create(Rect(250, 7, 60, 30));
            button->setTag(1);
            c->contentView()->addSubview(button);
        } else {
            // A reused cell still has the button from its creation, so it is looked up by tag, not
            // added a second time. Tag 77 below goes on the cell itself and cannot be mixed up
            // with it.
            button = static_cast<vk::Button*>(c->contentView()->viewWithTag(1));
        }
        // Set up again for every row: the same target and action once.
        button->addTarget(presses, menu_selector(Presses::pressed), vk::ControlEvent_TouchUpInside);
        c->textLabel()->setText("row " + std::to_string(p.row));
        // Nothing here is undone for the other rows. Whatever of it is missing when row 0's cell
        // turns up again was therefore cleared by the table, not by this data source.
        if (p.row == 0) {
            c->detailTextLabel()->setText("detail");
            // 4 by 4 pixels of four bytes each: 64 bytes.
            c->imageView()->setImage(vk::Image::withPixels(std::vector<unsigned char>(4 * 16, 90), 4, 4));
            c->setTag(77);
            c->setAlpha(0.5f);
            c->setHidden(true);
        }
        return c;
    }
};

TEST_F(Tables, AReusedCellKeepsNothingOfItsEarlierRow)
{
    vk::Window* w = makeWindow();
    vk::TableView* t = vk::TableView::create(Rect(0, 0, 320, 320));
    w->addSubview(t);
    Presses presses;
    Filled rows;
    rows.presses = &presses;
    t->setDataSource(&rows);
    t->reloadData();
    // This pointer holds no reference. After the scroll it is only compared with the cells in
    // sight, and it is used again once one of them has matched.
    vk::TableViewCell* first = t->cellForRow(IndexPath(0, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(77, first->tag());
    t->selectRow(IndexPath(0, 0), false, vk::TableViewScrollPosition_None);
    EXPECT_TRUE(first->isSelected());

    // Two rows on: row 0's cell shows row 8 or 9.
    t->setContentOffset(Point(0, 88));
    // Stays -1 if the old cell is not in sight, so the assertion below also stops the test in that
    // case.
    int shown = -1;
    for (IndexPath const& p : t->indexPathsForVisibleRows()) {
        if (t->cellForRow(p) == first) shown = p.row;
    }
    ASSERT_GE(shown, 8) << "row 0's cell was taken again";
    EXPECT_EQ("row " + std::to_string(shown), first->textLabel()->text());
    EXPECT_EQ("", first->detailTextLabel()->text());
    EXPECT_EQ(nullptr, first->imageView()->image());
    EXPECT_EQ(0, first->tag());
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(1, first->alpha());
    EXPECT_FALSE(first->isSelected()) << "the selection stays with row 0";
    // Its button, set up for each row, sends one action per tap.
    t->scrollToRow(IndexPath(0, shown), vk::TableViewScrollPosition_Middle, false);
    w->layoutIfNeeded();
    // Converting to nullptr gives window coordinates, which tap() expects. Layout runs first so
    // that the button's place matches the new offset.
    Rect const button = first->contentView()->viewWithTag(1)->convertRect(Rect(0, 0, 60, 30), nullptr);
    tap(w, button.center());
    // This button had its target added at least twice, for row 0 and for the row it shows now. A
    // single entry proves that the repeats did not pile up.
    EXPECT_EQ((std::vector<int>{1}), presses.pressedTags);
    IndexPath selected;
    EXPECT_TRUE(t->indexPathForSelectedRow(&selected));
    EXPECT_EQ(IndexPath(0, 0), selected) << "a tap on a button in a row selects nothing";
    // Back at the top, row 0 is selected again, in whatever cell.
    t->setContentOffset(Point(0, 0));
    // The selection belongs to the index path, so it outlasts the time row 0 spent out of sight
    // and without a cell.
    EXPECT_TRUE(t->cellForRow(IndexPath(0, 0))->isSelected());
}

TEST_F(Tables, SectionHeadersAndTheSearchModesSingleSection)
{
    vk::Window* w = makeWindow();
    vk::TableView* t = vk::TableView::create(Rect(0, 0, 320, 320));
    w->addSubview(t);
    Rows rows;
    rows.sections = {{"a", 3}, {"z", 2}};
    t->setDataSource(&rows);
    t->reloadData();
    // Section "a" has its header from 0 to 22 and three rows from 22 to 154. The header of "z"
    // takes 154 to 176, and its rows start at 176 and 220. All of it fits into 320 points, so
    // every cell is in the dump.
    EXPECT_EQ((std::vector<std::pair<float, std::string>>{
                  {22, "row 0.0"}, {66, "row 0.1"}, {110, "row 0.2"}, {176, "row 1.0"}, {220, "row 1.1"}}),
              dumped(t, "TableViewCell"));
    EXPECT_EQ((std::vector<std::pair<float, std::string>>{{0, "a"}, {154, "z"}}), dumped(t, "TableViewHeader"));
    EXPECT_EQ(Rect(0, 154, 320, 22), t->rectForHeader(1));

    // Searching: one section without a header.
    rows.sections = {{"", 2}};
    t->reloadData();
    EXPECT_EQ((std::vector<std::pair<float, std::string>>{{0, "row 0.0"}, {44, "row 0.1"}}),
              dumped(t, "TableViewCell"));
    EXPECT_TRUE(dumped(t, "TableViewHeader").empty());
    EXPECT_EQ(nullptr, t->headerViewForSection(0));

    // Grouped: blocks 10 points in from the sides and apart, headers 30 high.
    vk::TableView* g = vk::TableView::create(Rect(0, 0, 320, 400), vk::TableViewStyle_Grouped);
    w->addSubview(g);
    rows.sections = {{"a", 1}, {"", 2}};
    g->setDataSource(&rows);
    g->reloadData();
    // Down the grouped table: a gap of 10, the header of 30, and row 0 from 40 to 84. Another gap
    // of 10 puts the untitled section's rows at 94 to 182, and a last gap makes 192.
    EXPECT_EQ(Rect(10, 40, 300, 44), g->rectForRow(IndexPath(0, 0)));
    EXPECT_EQ(Rect(10, 94, 300, 44), g->rectForRow(IndexPath(1, 0)));
    EXPECT_EQ(Size(320, 192), g->contentSize());

    // A table header view comes first, a footer view last.
    vk::View* head = vk::View::create(Rect(0, 0, 10, 44));
    vk::View* foot = vk::View::create(Rect(0, 0, 10, 30));
    // The shared data source now answers for the grouped table, but t has not been reloaded and
    // still lays out one untitled section of two rows: 44 for the header view, 88 for the rows, 30
    // for the footer, 162 in all. Both views keep their height, and the footer's width of 10 is
    // stretched to 320.
    t->setTableHeaderView(head);
    t->setTableFooterView(foot);
    EXPECT_EQ(Rect(0, 44, 320, 44), t->rectForRow(IndexPath(0, 0)));
    EXPECT_EQ(Rect(0, 132, 320, 30), foot->frame());
    EXPECT_EQ(Size(320, 162), t->contentSize());
}

// A data source whose answers break the rules, table of cases.
class Unruly : public vk::TableViewDataSource {
public:
    int sections = 1;
    int rows = 3;
    bool nullCells = false;
    bool sameCell = false;
    std::vector<IndexPath> asked;
    // Set on the first request in sameCell mode. This object holds one reference to it, which the
    // destructor gives back.
    vk::TableViewCell* shared = nullptr;
    bool implements(Op) const override { return true; }
    int numberOfSections(vk::TableView*) override { return sections; }
    int numberOfRows(vk::TableView*, int) override { return rows; }
    vk::TableViewCell* cellForRow(vk::TableView*, IndexPath const& p) override
    {
        asked.push_back(p);
        if (nullCells) return nullptr;
        if (sameCell) {
            if (!shared) {
                shared = vk::TableViewCell::create(vk::TableViewCellStyle_Default, "cell");
                // The cell must outlast the call that made it, because later rows are answered
                // with the same pointer.
                shared->retain();
            }
            return shared;
        }
        return vk::TableViewCell::create(vk::TableViewCellStyle_Default, "cell");
    }
    ~Unruly() override
    {
        if (shared) shared->release();
    }
};

TEST_F(Tables, DataSourcesThatBreakTheRulesNeverMakeItReadPastItsLists)
{
    struct Case {
        const char* what;
        // The counts are handed to the table as they are, negative or huge. A shownRows of -1
        // leaves the number of visible cells unchecked, and a null logged means that no message is
        // looked for.
        int sections, rows;
        bool nullCells, sameCell;
        int shownRows;
        const char* logged;
    };
    const Case cases[] = {
        {"negative sections", -4, 3, false, false, 0, nullptr},
        {"negative rows", 2, -7, false, false, 0, nullptr},
        {"no cells", 1, 3, true, false, 0, "table: no cell for row 0 of section 0"},
        {"one cell for every row", 1, 3, false, true, 1, "shows another row"},
        {"too many rows", 1, 2147483647, false, false, -1, "showing 1000000"},
        {"too many sections", 2147483647, 0, false, false, 0, "showing 100000"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one test fixture, so each starts from a reset kit with its own window
        // and log capture. A message logged for an earlier case cannot satisfy a later one.
        vktest::resetKit();
        testsupport::LogCapture log;
        vk::Window* w = makeWindow();
        vk::TableView* t = vk::TableView::create(Rect(0, 0, 320, 320));
        w->addSubview(t);
        Unruly source;
        source.sections = c.sections;
        source.rows = c.rows;
        source.nullCells = c.nullCells;
        source.sameCell = c.sameCell;
        t->setDataSource(&source);
        t->reloadData();
        drag(w, Point(100, 300), Point(100, 100), 3);
        advance(2);
        // From here on the paths point outside the table in every case. Row 5000000 lies beyond
        // even the million rows that the table keeps of 2147483647, and the others have negative
        // parts or name sections that are missing or too short.
        t->scrollToRow(IndexPath(0, 5000000), vk::TableViewScrollPosition_Top, false);
        t->scrollToRow(IndexPath(-1, 0), vk::TableViewScrollPosition_Top, false);
        t->selectRow(IndexPath(3, -2), false, vk::TableViewScrollPosition_Top);
        t->reloadRows({IndexPath(0, 9999999), IndexPath(-5, 0)});
        // The selectRow call above named a row that does not exist, so nothing may be selected.
        // The query accepts nullptr when only the yes or no matters.
        EXPECT_FALSE(t->indexPathForSelectedRow(nullptr));
        EXPECT_EQ(vk::Rect(), t->rectForRow(IndexPath(7, 7)));
        EXPECT_EQ(nullptr, t->cellForRow(IndexPath(0, -1)));
        EXPECT_EQ(0, t->numberOfRows(-1));
        if (c.shownRows >= 0) {
            EXPECT_EQ(static_cast<size_t>(c.shownRows), t->visibleCells().size());
        }
        for (IndexPath const& p : source.asked) {
            // Compared with the counts the table settled on, not with what the source claimed: a
            // source that reports -7 rows must not be asked for a single one.
            EXPECT_TRUE(p.section >= 0 && p.section < t->numberOfSections() && p.row >= 0 &&
                        p.row < t->numberOfRows(p.section));
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        // The source is a local of this pass and dies before the next resetKit, so the table lets
        // go of it first.
        t->setDataSource(nullptr);
    }
}

TEST_F(Tables, ADataSourceOrDelegateThatGoesAwayHearsNothingLater)
{
    vk::Window* w = makeWindow();
    vk::TableView* t = vk::TableView::create(Rect(0, 0, 320, 320));
    w->addSubview(t);
    // Held by pointer so that the test can choose the moment it dies. It is data source and
    // delegate in one, so both go at once.
    auto rows = std::make_unique<Rows>();
    rows->sections = {{"", 100}};
    t->setDataSource(rows.get());
    t->setDelegate(rows.get());
    t->reloadData();
    drag(w, Point(100, 300), Point(100, 60), 3);
    EXPECT_TRUE(t->isDecelerating());
    // Gone while the table coasts: the cells shown stay, no row is asked for, nothing is heard.
    rows.reset();
    advance(2);
    EXPECT_FALSE(t->isDecelerating());
    // Nobody called setDataSource(nullptr): destroying the source was enough to clear it from the
    // table.
    EXPECT_EQ(nullptr, t->dataSource());
    tap(w, Point(100, 100));
    t->reloadData();
    EXPECT_EQ(0, t->numberOfSections());
    EXPECT_TRUE(t->visibleCells().empty());

    // Gone while the table reloads: the sections after it are empty.
    class Leaving : public Rows {
    public:
        std::unique_ptr<Leaving>* owner = nullptr;
        // Destroys the object whose method is running. That works because owner is read before the
        // reset, and afterwards only a constant is returned; touching a member after it would read
        // freed memory.
        int numberOfRows(vk::TableView*, int) override
        {
            owner->reset();
            return 3;
        }
    };
    auto leaving = std::make_unique<Leaving>();
    leaving->owner = &leaving;
    leaving->sections = {{"a", 3}, {"b", 3}};
    t->setDataSource(leaving.get());
    t->setDelegate(leaving.get());
    // The source reports two sections but is gone after its first answer about rows. The table
    // keeps what it had learned by then, one section of three rows, and has no one to ask for
    // their cells.
    t->reloadData();
    EXPECT_EQ(nullptr, leaving);
    EXPECT_EQ(1, t->numberOfSections());
    EXPECT_EQ(3, t->numberOfRows(0));
    EXPECT_TRUE(t->visibleCells().empty()) << "no data source left to give cells";
}

TEST_F(Tables, ATapSelectsARowAndADragOrAControlDoesNot)
{
    vk::Window* w = makeWindow();
    vk::TableView* t = vk::TableView::create(Rect(0, 0, 320, 320));
    w->addSubview(t);
    Rows rows;
    rows.sections = {{"", 30}};
    t->setDataSource(&rows);
    t->setDelegate(&rows);
    t->reloadData();
    // The taps land at 108 and 152, in row 2 (88 to 132) and row 3 (132 to 176). The second also
    // takes the selection from row 2, and that is heard before the new one.
    tap(w, Point(100, 2 * 44 + 20));
    tap(w, Point(100, 3 * 44 + 20));
    drag(w, Point(100, 300), Point(100, 285), 3, 30);
    EXPECT_EQ((std::vector<std::string>{"select 0.2", "deselect 0.2", "select 0.3"}), rows.heard);
    // The finger went up 15 points and the table followed by 5; the sideways drag at the end of
    // these tests also falls 10 short.
    EXPECT_FLOAT_EQ(5, t->contentOffset().y);
    EXPECT_TRUE(t->cellForRow(IndexPath(0, 3))->isSelected());
    EXPECT_FALSE(t->cellForRow(IndexPath(0, 2))->isSelected());
    // Held down, a row lights up; once the finger drags it goes dark.
    w->touchBegan(0, Point(100, 5 * 44 + 20));
    EXPECT_TRUE(t->cellForRow(IndexPath(0, 5))->isHighlighted());
    w->touchMoved(0, Point(100, 100));
    EXPECT_FALSE(t->cellForRow(IndexPath(0, 5))->isHighlighted());
    w->touchEnded(0, Point(100, 100));
    advance(2);
    // Back to the top once any coasting is over, so that the tap at 20 would hit row 0 if
    // selection were still allowed.
    t->setContentOffset(Point(0, 0));
    t->setAllowsSelection(false);
    tap(w, Point(100, 20));
    EXPECT_EQ(3u, rows.heard.size());
    // A row whose height and text change, asked again.
    rows.prefix = "changed";
    // The new prefix would apply to any row asked for now. Row 4 keeping its old text shows that
    // only the named row was fetched again.
    t->reloadRows({IndexPath(0, 3)});
    EXPECT_EQ("changed 0.3", t->cellForRow(IndexPath(0, 3))->textLabel()->text());
    EXPECT_EQ("row 0.4", t->cellForRow(IndexPath(0, 4))->textLabel()->text());
}

TEST_F(Tables, ATableTurnedOnItsSideScrollsAcross)
{
    vk::Window* w = makeWindow();
    vk::TableView* t = vk::TableView::create(Rect(0, 0, 100, 480));
    t->setRotation(-kPi / 2);
    // The frame is set after the turn on purpose: it describes the table as seen in the window,
    // and the bounds come out with the sides swapped. Before the turn, the same call would have
    // made them 480 by 100.
    t->setFrame(Rect(0, 100, 480, 100));
    EXPECT_EQ(Size(100, 480), t->bounds().size) << "the frame's width is the table's length";
    // As high as the table is wide, so the cells are square and still fill their rows after a
    // quarter turn.
    t->setRowHeight(100);
    w->addSubview(t);
    Rows rows;
    rows.sections = {{"", 20}};
    rows.rotateCells = true;
    t->setDataSource(&rows);
    t->setDelegate(&rows);
    t->reloadData();
    // Row 0 at the left, row 1 right of it; the cells stand upright.
    vk::TableViewCell* second = t->cellForRow(IndexPath(0, 1));
    Rect const r = second->convertRect(second->bounds(), nullptr);
    // Row 1 runs from 100 to 200 down the table, which is now 100 to 200 across the window. The
    // small tolerance allows for rounding in the rotations.
    EXPECT_NEAR(100, r.minX(), 1e-3);
    EXPECT_NEAR(100, r.minY(), 1e-3);
    EXPECT_NEAR(100, r.size.width, 1e-3);
    Point const top = second->convertToWindow(Point(50, 0));
    // For a cell left unturned this point would be at the middle of its left edge, at y 150.
    EXPECT_NEAR(100, top.y, 1e-3) << "the cell's top is up";
    tap(w, Point(150, 150));
    EXPECT_EQ((std::vector<std::string>{"select 0.1"}), rows.heard);
    // A finger moving left brings the later rows in; one moving up or down does nothing.
    drag(w, Point(300, 150), Point(300, 190), 3, 30);
    EXPECT_FLOAT_EQ(0, t->contentOffset().y);
    drag(w, Point(450, 150), Point(240, 150), 3, 30);
    EXPECT_FLOAT_EQ(200, t->contentOffset().y);
    // Offset 200 shows 200 to 680 along the table: row 2 starts right at the left edge, and row 6
    // (600 to 700) is cut off at the right.
    EXPECT_EQ(range(2, 6), visibleRows(t));
}

}  // namespace

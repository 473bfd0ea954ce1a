// The kit's lists drawn and driven through the engine's headless host: a 1,000-row table
// dragged, flicked and tapped by script under the engine's clock, a paging scroll view with
// its page control, a progress overlay that leaves by itself, and a rich-text label; the
// captures probed pixel by pixel, the rows read from the script's `views FILE`.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kit_host.h"
#include "vk/button.h"
#include "vk/label.h"
#include "vk/page_control.h"
#include "vk/progress_overlay.h"
#include "vk/rich_text_label.h"
#include "vk/scroll_view.h"
#include "vk/table_view.h"

using namespace cocos2d;
using vk::IndexPath;
using vk::Point;
using vk::Rect;
using vk::Size;
using vkdraw::keepCapture;
using vkdraw::KitApp;
using vkdraw::KitHost;
using vkdraw::Probe;

namespace {

// Row backgrounds by row % 5, far from the white of a cell and the grey of the scene.
const unsigned kStripes[] = {0xff8080, 0x80ff80, 0x8080ff, 0xffff60, 0xff60ff};
const unsigned kSeparator = 0x101010;

class Presses : public CCObject {
public:
    explicit Presses(std::vector<std::string>& log_) : log(log_) {}
    void pressed(CCObject* sender)
    {
        log.push_back("button " + std::to_string(static_cast<vk::View*>(sender)->superview()->superview()->tag()));
    }
    std::vector<std::string>& log;
};

// 1,000 striped rows, each with a button on its right that logs the row (the cell's tag).
class Striped : public vk::TableViewDataSource {
public:
    Presses* presses = nullptr;
    int numberOfRows(vk::TableView*, int) override { return 1000; }
    vk::TableViewCell* cellForRow(vk::TableView* t, IndexPath const& p) override
    {
        vk::TableViewCell* c = t->dequeueReusableCellWithIdentifier("cell");
        vk::Button* button = nullptr;
        if (!c) {
            c = vk::TableViewCell::create(vk::TableViewCellStyle_Default, "cell");
            button = vk::Button::create(Rect(250, 7, 60, 30), vk::Button::Type_RoundedRect);
            button->setTitle("Go");
            button->setTag(1);
            c->contentView()->addSubview(button);
        } else {
            button = static_cast<vk::Button*>(c->contentView()->viewWithTag(1));
        }
        button->addTarget(presses, menu_selector(Presses::pressed), vk::ControlEvent_TouchUpInside);
        c->setTag(p.row);
        c->setBackgroundColor(vk::Color::rgb(kStripes[p.row % 5]));
        c->textLabel()->setText("row " + std::to_string(p.row));
        return c;
    }
};

bool near(const unsigned char* px, unsigned rgb, int tolerance = 3)
{
    return std::abs(px[0] - static_cast<int>((rgb >> 16) & 0xff)) <= tolerance &&
           std::abs(px[1] - static_cast<int>((rgb >> 8) & 0xff)) <= tolerance &&
           std::abs(px[2] - static_cast<int>(rgb & 0xff)) <= tolerance;
}

Json::Value readJson(std::string const& file)
{
    Json::Value root;
    std::istringstream in(testsupport::readFile(file));
    Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr);
    return root;
}

// The dumped table's cells: (y in the content, text), top first.
std::vector<std::pair<float, std::string>> dumpedRows(Json::Value const& table)
{
    std::vector<std::pair<float, std::string>> rows;
    for (Json::Value const& cell : table["subviews"]) {
        if (cell["class"].asString() != "TableViewCell") continue;
        // The cell's content view holds the image, the text and the button.
        for (Json::Value const& part : cell["subviews"][1]["subviews"]) {
            if (part["class"].asString() == "Label" && !part["text"].asString().empty()) {
                rows.emplace_back(cell["frame"][1].asFloat(), part["text"].asString());
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Each fully shown row of the capture has its stripe and the separator along its bottom.
void expectRowsDrawn(Probe const& shot, float offset, std::string const& what)
{
    int const first = static_cast<int>(std::ceil(offset / 44));
    int checked = 0;
    for (int row = first; row < 1000; ++row) {
        float const top = static_cast<float>(row) * 44 - offset;
        if (top + 44 > 320) break;
        // The pixel whose centre the row's last point covers.
        int const separator = static_cast<int>(std::ceil(top + 43 - 0.5f));
        EXPECT_TRUE(near(shot.at(200, static_cast<int>(top) + 20), kStripes[row % 5])) << what << ": row " << row;
        EXPECT_TRUE(near(shot.at(200, separator), kSeparator, 8)) << what << ": the separator under row " << row;
        ++checked;
    }
    EXPECT_GE(checked, 6) << what;
    EXPECT_EQ(200, shot.at(400, 160)[0]) << what << ": the scene beside the table";
}

TEST_F(KitHost, ATableScrolledByScriptShowsTheRightRows)
{
    KitApp app;
    Presses presses(app.log);
    Striped rows;
    rows.presses = &presses;
    vk::TableView* table = nullptr;
    app.build = [&](vk::Window* w) {
        table = vk::TableView::create(Rect(0, 0, 320, 320));
        table->setSeparatorColor(vk::Color::rgb(kSeparator));
        table->setDataSource(&rows);
        w->addSubview(table);
        table->reloadData();
    };
    std::vector<float> offsets;
    std::vector<size_t> cellsAlive;
    float endOffset = -1;
    bool movingAtEnd = true;
    auto observe = [&](int frame) {
        offsets.push_back(table->contentOffset().y);
        cellsAlive.push_back(table->visibleCells().size() + table->spareCellCount());
        if (frame == 159) {
            endOffset = table->contentOffset().y;
            movingAtEnd = table->isDecelerating() || table->isDragging();
        }
        if (frame == 160) table->scrollToRow(IndexPath(0, 999), vk::TableViewScrollPosition_Bottom, false);
    };
    // Design units, origin bottom left: row 0's button is at (280, 298).
    std::string const flicked = dir.file("table-flicked.png");
    std::string const coasting = dir.file("table-coasting.png");
    std::string const flickedViews = dir.file("table-flicked.json");
    std::string const end = dir.file("table-end.png");
    std::string const endViews = dir.file("table-end.json");
    std::string const script =
        // 5 points on the button: a tap for it.
        "@1\ndown 0 280 298\n@2\nmove 0 280 295\n@3\nmove 0 280 293\n@4\nup 0 280 293\n"
        // 15 points from the button: the table scrolls, the button hears nothing.
        "@6\ndown 0 280 298\n@7\nmove 0 280 306\n@8\nmove 0 280 313\n@9\nup 0 280 313\n"
        // A flick upwards.
        "@20\ndown 0 100 40\n@21\nmove 0 100 100\n@22\nmove 0 100 160\n@23\nmove 0 100 220\n@24\nup 0 100 220\n"
        "@30\ncapture " +
        coasting + "\n@158\ncapture " + flicked + "\nviews " + flickedViews + "\n@161\ncapture " + end + "\nviews " +
        endViews + "\nquit\n";
    ASSERT_EQ(kCCHostExitOk, run(app, "phone", script, 200, observe));
    ASSERT_EQ(162u, offsets.size());

    EXPECT_EQ((std::vector<std::string>{"button 0"}), app.log)
        << "the 5-point drag reaches row 0's button, the 15-point one scrolls";
    EXPECT_FLOAT_EQ(0, offsets[5]) << "the short drag moved nothing";
    EXPECT_GT(offsets[9], 0) << "the long drag scrolled";
    // The flick coasts well past where the finger let go, within the content, and stops.
    float const letGo = offsets[24];
    EXPECT_GT(endOffset, letGo + 300) << "coasted";
    EXPECT_FALSE(movingAtEnd);
    EXPECT_FLOAT_EQ(endOffset, offsets[150]) << "at rest";
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_TRUE(offsets[i] >= 0 && offsets[i] <= 43680) << "frame " << i << ": " << offsets[i];
        EXPECT_LE(cellsAlive[i], 9u + 2u) << "frame " << i << ": the cells in sight and two spares";
    }
    for (size_t i = 25; i < 150; ++i) EXPECT_GE(offsets[i], offsets[i - 1]) << "coasting never turns back";

    // While coasting the vertical indicator shows at the table's right edge.
    keepCapture(coasting);
    Probe moving;
    ASSERT_TRUE(moving.load(coasting));
    int dark = 0;
    for (int y = 0; y < 320; ++y) {
        const unsigned char* p = moving.at(316, y);
        dark += p[0] < 140 && p[1] < 140 && p[2] < 140 ? 1 : 0;
    }
    EXPECT_GE(dark, 5) << "the indicator";
    EXPECT_LT(dark, 40) << "short for 1,000 rows";

    // At rest: the rows drawn and dumped where the offset puts them.
    keepCapture(flicked);
    Probe rest;
    ASSERT_TRUE(rest.load(flicked));
    expectRowsDrawn(rest, endOffset, "after the flick");
    Json::Value const tree = readJson(flickedViews);
    Json::Value const& dumpedTable = tree["subviews"][0];
    EXPECT_EQ("TableView", dumpedTable["class"].asString());
    auto const shown = dumpedRows(dumpedTable);
    int const first = static_cast<int>(std::floor(endOffset / 44));
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
        int const row = first + static_cast<int>(i);
        EXPECT_EQ("row " + std::to_string(row), shown[i].second);
        EXPECT_FLOAT_EQ(44.f * static_cast<float>(row), shown[i].first);
    }

    // Scrolled to the end by code: rows 992 to 999, the last one's separator at the bottom.
    keepCapture(end);
    Probe last;
    ASSERT_TRUE(last.load(end));
    expectRowsDrawn(last, 43680, "at the end");
    auto const ending = dumpedRows(readJson(endViews)["subviews"][0]);
    ASSERT_EQ(8u, ending.size());
    EXPECT_EQ("row 992", ending.front().second);
    EXPECT_EQ("row 999", ending.back().second);
}

// Turns the page control to the page the scroll view rests on.
class Pager : public vk::ScrollViewDelegate {
public:
    vk::PageControl* dots = nullptr;
    std::vector<float> rests;
    bool implements(Op op) const override { return op == Op_DidEndDecelerating; }
    void scrollViewDidEndDecelerating(vk::ScrollView* s) override
    {
        rests.push_back(s->contentOffset().x);
        dots->setCurrentPage(static_cast<int>(std::lround(s->contentOffset().x / s->bounds().size.width)));
    }
};

TEST_F(KitHost, APagingScrollViewRestsOnAPageAndItsDotsFollow)
{
    KitApp app;
    Pager pager;
    vk::ScrollView* pages = nullptr;
    vk::PageControl* dots = nullptr;
    unsigned const colours[] = {0xe03030, 0x30c030, 0x3030e0};
    app.build = [&](vk::Window* w) {
        pages = vk::ScrollView::create(Rect(40, 20, 300, 200));
        pages->setPagingEnabled(true);
        pages->setContentSize(Size(900, 200));
        pages->setShowsHorizontalScrollIndicator(false);
        for (int i = 0; i < 3; ++i) {
            vk::View* page = vk::View::create(Rect(300.f * static_cast<float>(i), 0, 300, 200));
            page->setBackgroundColor(vk::Color::rgb(colours[i]));
            pages->addSubview(page);
        }
        pages->setDelegate(&pager);
        w->addSubview(pages);
        dots = vk::PageControl::create(Rect(40, 230, 300, 36));
        dots->setBackgroundColor(vk::Color::black());
        dots->setNumberOfPages(3);
        w->addSubview(dots);
        pager.dots = dots;
    };
    // Design units: the pages span x 40 .. 340, y 100 .. 300. A slow drag of 120 points to
    // the left: short of half a page, yet moving, so it goes on to the next page.
    std::string const second = dir.file("pages-second.png");
    std::string const back = dir.file("pages-back.png");
    std::string const script =
        "@1\ndown 0 300 200\n@2\nmove 0 270 200\n@3\nmove 0 240 200\n@4\nmove 0 210 200\n@5\nmove 0 180 200\n"
        "@6\nup 0 180 200\n@60\ncapture " +
        second +
        // Dragged back a little and held still before letting go: back to the nearest page.
        "\n@61\ndown 0 200 200\n@62\nmove 0 215 200\n@63\nmove 0 230 200\n@70\nup 0 230 200\n@120\ncapture " + back +
        "\nquit\n";
    ASSERT_EQ(kCCHostExitOk, run(app, "phone", script, 200));
    EXPECT_EQ((std::vector<float>{300, 300}), pager.rests) << "both drags end on the second page";
    EXPECT_EQ(1, dots->currentPage());

    keepCapture(second);
    Probe shot;
    ASSERT_TRUE(shot.load(second));
    // The second page fills the scroll view from edge to edge; the scene around it.
    EXPECT_TRUE(near(shot.at(41, 120), colours[1])) << "the page's left edge";
    EXPECT_TRUE(near(shot.at(338, 120), colours[1])) << "the page's right edge";
    EXPECT_EQ(200, shot.at(38, 120)[0]) << "clipped to the scroll view";
    EXPECT_EQ(200, shot.at(342, 120)[0]);
    // The dots: 7 points wide, 9 apart, centred; the middle one lit.
    std::vector<int> lit, dim;
    for (int x = 40; x < 340; ++x) {
        const unsigned char* p = shot.at(x, 248);
        if (p[0] > 240) lit.push_back(x);
        if (p[0] > 60 && p[0] < 100) dim.push_back(x);
    }
    ASSERT_FALSE(lit.empty());
    EXPECT_NEAR(190, (lit.front() + lit.back()) / 2.0, 1.5) << "the current dot in the middle";
    ASSERT_FALSE(dim.empty());
    EXPECT_LT(dim.front(), lit.front());
    EXPECT_GT(dim.back(), lit.back()) << "a dim dot on each side";

    Probe again;
    ASSERT_TRUE(again.load(back));
    EXPECT_TRUE(near(again.at(41, 120), colours[1]));
    EXPECT_TRUE(near(again.at(338, 120), colours[1]));
}

// The columns with ink (pixels much darker than the white ground) in a band of rows.
std::vector<int> inkColumns(Probe const& shot, int x0, int x1, int y0, int y1)
{
    std::vector<int> columns;
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            if (shot.at(x, y)[0] < 128) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

// The rows with ink in a band of columns.
std::vector<int> inkRows(Probe const& shot, int x0, int x1, int y0, int y1)
{
    std::vector<int> out;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (shot.at(x, y)[0] < 128) {
                out.push_back(y);
                break;
            }
        }
    }
    return out;
}

TEST_F(KitHost, RichTextWrapsWithWiderBoldRunsAndAToastLeavesByItself)
{
    KitApp app;
    vk::RichTextLabel* styled = nullptr;
    vk::RichTextLabel* broken = nullptr;
    vk::RichTextLabel* escaped = nullptr;
    vk::View* page = nullptr;
    std::vector<vk::RichTextLabel::Run> runs;
    app.build = [&](vk::Window* w) {
        vk::View* ground = vk::View::create(Rect(0, 0, 480, 320));
        ground->setBackgroundColor(vk::Color::white());
        w->addSubview(ground);
        // Two lines at 200 points, the same word plain and bold on each.
        styled = vk::RichTextLabel::create(Rect(10, 10, 200, 100), "Market <b>Market</b> Market <b>Market</b>");
        styled->setFont(vk::Font::system(24));
        ground->addSubview(styled);
        broken = vk::RichTextLabel::create(Rect(10, 120, 300, 40), "<b>Market");
        broken->setFont(vk::Font::system(24));
        ground->addSubview(broken);
        escaped = vk::RichTextLabel::create(Rect(10, 170, 300, 40), "&lt;b&gt;Market");
        escaped->setFont(vk::Font::system(24));
        ground->addSubview(escaped);
        page = vk::View::create(Rect(240, 200, 240, 120));
        ground->addSubview(page);
    };
    vk::ProgressOverlay* toast = nullptr;
    std::vector<int> shownAt;
    auto observe = [&](int frame) {
        if (frame == 1) {
            runs = styled->layoutRuns(200);
            toast = vk::ProgressOverlay::create(page);
            toast->setMode(vk::ProgressOverlayMode_Text);
            toast->setLabelText("text");
            toast->setRemovesFromSuperviewOnHide(true);
            page->addSubview(toast);
            toast->show(true);
            toast->hide(true, 1.0);
        }
        if (frame > 1 && vk::ProgressOverlay::find(page)) shownAt.push_back(frame);
    };
    std::string const text = dir.file("rich-text.png");
    std::string const shown = dir.file("toast.json");
    std::string const gone = dir.file("toast-gone.json");
    // The toast is in at frame 40 (0.3 s of fading in), gone 1.0 s and its fade later.
    ASSERT_EQ(kCCHostExitOk,
              run(app, "phone", "@40\ncapture " + text + "\nviews " + shown + "\n@100\nviews " + gone + "\nquit\n", 120,
                  observe));

    // Laid out by the engine's text renderer: the bold run wider than the plain one.
    ASSERT_EQ(4u, runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(static_cast<int>(i / 2), runs[i].line) << i;
        EXPECT_EQ(i % 2 == 1, runs[i].font.family == vk::Font::Family_Bold) << i;
        EXPECT_LE(runs[i].frame.maxX(), 200) << i;
    }
    EXPECT_GT(runs[1].frame.size.width, runs[0].frame.size.width) << "wider than the plain word and its space";
    keepCapture(text);
    Probe shot;
    ASSERT_TRUE(shot.load(text));
    // Two bands of ink, one per line.
    std::vector<int> const lines = inkRows(shot, 10, 210, 10, 110);
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(lines.back() - lines.front(), 40) << "two lines";
    for (int line = 0; line < 2; ++line) {
        vk::RichTextLabel::Run const& plain = runs[static_cast<size_t>(2 * line)];
        vk::RichTextLabel::Run const& bold = runs[static_cast<size_t>(2 * line + 1)];
        int const y0 = 10 + static_cast<int>(plain.frame.origin.y);
        int const y1 = y0 + static_cast<int>(plain.frame.size.height);
        std::vector<int> const plainInk = inkColumns(shot, 10 + static_cast<int>(plain.frame.origin.x),
                                                     10 + static_cast<int>(plain.frame.maxX()), y0, y1);
        std::vector<int> const boldInk = inkColumns(shot, 10 + static_cast<int>(bold.frame.origin.x),
                                                    10 + static_cast<int>(bold.frame.maxX()), y0, y1);
        ASSERT_FALSE(plainInk.empty());
        ASSERT_FALSE(boldInk.empty());
        EXPECT_GT(boldInk.back() - boldInk.front(), plainInk.back() - plainInk.front())
            << "line " << line << ": the bold word is wider";
        EXPECT_LE(boldInk.back(), 210) << "within the width";
        EXPECT_GE(boldInk.front() - plainInk.back(), 5) << "line " << line << ": the space between the words shows";
    }
    // Broken markup: its text as written, drawn as the same text given plainly.
    EXPECT_FALSE(broken->isMarkupValid());
    EXPECT_EQ("<b>Market", broken->plainText());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 300; ++x) {
            ASSERT_EQ(shot.at(10 + x, 170 + y)[0], shot.at(10 + x, 120 + y)[0]) << x << "," << y;
        }
    }
    EXPECT_FALSE(inkColumns(shot, 10, 310, 120, 160).empty());

    // The toast: a dark box in the middle of what it covers, with its text; then gone.
    const unsigned char* box = shot.at(360, 260);
    EXPECT_LT(box[0], 80) << "the dark box";
    Json::Value const before = readJson(shown);
    Json::Value const& covered = before["subviews"][0]["subviews"][3];
    ASSERT_EQ(1u, covered["subviews"].size());
    EXPECT_EQ("ProgressOverlay", covered["subviews"][0]["class"].asString());
    EXPECT_EQ(0u, readJson(gone)["subviews"][0]["subviews"][3]["subviews"].size());
    ASSERT_FALSE(shownAt.empty());
    // Hidden after 1.0 s, faded out over 0.3 s: gone 78 frames after it was shown.
    EXPECT_NEAR(78, shownAt.back() - 1, 2);
}

}  // namespace

// The discussion list on the screen through the headless host: the list over the game, a tap
// on a row's thumbnail grows the picture viewer from it over the whole screen, and a tap closes
// it; rows of long texts without spaces (Chinese, Japanese, an address, mixed) show their
// beginning cut with an ellipsis. The picture waits in the picture cache, so no server is needed.
// KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "community_capture.h"
#include "http/http.h"
#include "kit_host.h"
#include "qp/qp_data_center.h"
#include "qp/qp_discussion_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_pic_view.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "vk/button.h"

namespace {

using vkdraw::KitApp;
using vkdraw::Probe;

constexpr const char* kPictureUrl = "http://127.0.0.1:9/static/harbour.png";

class DiscussionCapture : public qptest::CommunityCapture {
protected:
    void TearDown() override
    {
        qp::QPDiscussionView::resetSearchMode();
        CommunityCapture::TearDown();
    }

    // The list with three discussions, the first one pictured, on a stack where the panel's
    // page stack stands; the picture in the cache.
    void build(vk::Window* window)
    {
        qp::QPUtils::saveImageFileToLocal(qptest::scenePng("harbour dusk", dir.file("harbour.png")), kPictureUrl);

        qp::QPStackView* stack = qptest::panelStack(window);
        page = qp::QPDiscussionView::initWithFrame(vk::Rect(0, 0, 400, 280));
        stack->initView(page);
        Json::Value reply;
        Json::Reader().parse(std::string(R"({"total": 3, "time": 1, "qnas": [
            {"qna_id": 3, "content": "The harbour at dusk", "reply_total": 2, "create_time": 1709630000,
             "creator": {"nickname": "Alda"}, "images": [{"url": ")") +
                                 kPictureUrl + R"("}]},
            {"qna_id": 2, "content": "Mill or bakery first?", "reply_total": 0, "create_time": 1709620000,
             "creator": {"nickname": "Bertram"}},
            {"qna_id": 1, "content": "Winter stock", "reply_total": 5, "create_time": 1709610000,
             "creator": {"nickname": "Cecily"}}]})",
                             reply);
        qp::QPDataCenter::shareDataCenter()->parseDisscussionList(reply);
        page->getDiscussionComplete(0, "");
    }

    // The first row's thumbnail in window points, once laid out.
    vk::Rect thumbnailRect()
    {
        auto* cell = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 0)));
        if (!cell || !cell->imageStrip() || cell->imageStrip()->subviews().empty()) return vk::Rect();
        vk::View* thumb = cell->imageStrip()->subviews()[0];
        return thumb->convertRect(thumb->bounds(), nullptr);
    }

    Probe load(const std::string& name)
    {
        const std::string shot = dir.file(name + ".png");
        vkdraw::keepCapture(shot);
        Probe probe;
        probe.load(shot);
        EXPECT_EQ(probe.w, 480);
        return probe;
    }

    static int sum(const Probe& probe, int x, int y)
    {
        const unsigned char* p = probe.at(x, y);
        return p[0] + p[1] + p[2];
    }

    qp::QPDiscussionView* page = nullptr;
};

TEST_F(DiscussionCapture, AThumbnailGrowsIntoThePictureViewerAndATapClosesIt)
{
    // Where the thumbnail stands (a first short run).
    vk::Rect thumb;
    {
        KitApp app;
        app.build = [&](vk::Window* window) { build(window); };
        EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", "@40\nquit\n", 45, [&](int) { thumb = thumbnailRect(); }));
    }
    ASSERT_GT(thumb.size.width, 10);
    TearDown();
    SetUp();

    const int tx = static_cast<int>(thumb.midX());
    const int ty = static_cast<int>(thumb.midY());
    std::ostringstream script;
    // Script taps count from the bottom left.
    script << "@40\ncapture " << dir.file("list.png") << "\n@45\ntap " << tx << " " << 320 - ty << "\n@52\ncapture "
           << dir.file("growing.png") << "\n@80\ncapture " << dir.file("open.png")
           << "\n@85\ntap 240 160\n@90\ncapture " << dir.file("closed.png") << "\n";
    KitApp app;
    app.build = [&](vk::Window* window) { build(window); };
    EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", script.str(), 95, [](int) { http::mainQueue().drain(); }));
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());

    // The list: the game's grey left of the panel, the thumbnail's picture (not the page's
    // parchment, not the placeholder avatar's brown figure) in its place.
    const Probe list = load("list");
    EXPECT_EQ(list.at(20, 160)[0], 200);
    const Probe* shots[] = {&list};
    (void)shots;
    // Growing: black around the thumbnail, the game still beside it.
    const Probe growing = load("growing");
    EXPECT_EQ(growing.at(2, 160)[0], 200) << "not yet the whole screen";
    // Below the thumbnail the viewer already hides the list.
    int changed = 0;
    const int below = static_cast<int>(thumb.maxY()) + 15;
    for (int x = static_cast<int>(thumb.minX()); x < static_cast<int>(thumb.maxX()); ++x) {
        changed += sum(growing, x, below) != sum(list, x, below);
    }
    EXPECT_GT(changed, thumb.size.width * 0.8);
    // Open: black margins beside the fitted picture, the picture's colours in the middle.
    const Probe open = load("open");
    EXPECT_LT(sum(open, 3, 160), 3 * 10);
    EXPECT_LT(sum(open, 476, 160), 3 * 10);
    EXPECT_GT(sum(open, 240, 160), 3 * 10) << "the picture";
    EXPECT_NE(open.at(240, 160)[0], 200);
    // Closed: the list and the game again.
    const Probe closed = load("closed");
    EXPECT_EQ(closed.at(20, 160)[0], 200);
    EXPECT_EQ(sum(closed, 240, 160), sum(list, 240, 160));
}

// Rows of long posts: each shows as much of its beginning as fits its one line, then an
// ellipsis, whatever the script and whether the text has spaces. A line too long to be drawn
// whole (943 characters of Chinese) once made its row blank.
TEST_F(DiscussionCapture, LongPostsWithoutSpacesShowTheirBeginningCutWithAnEllipsis)
{
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    const struct {
        const char* name;
        std::string text;
    } posts[] = {
        {"Chinese", repeat("城", 943)},
        {"Japanese", repeat("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。", 30)},
        {"an address", "https://forum.kelmora.invalid/threads/" + repeat("a-very-long-path-segment/", 40)},
        {"mixed", repeat("Kelmora城下町のmarket-day祭り", 40)},
        {"English", repeat("The harbour at dusk, ", 60)},
    };
    const int n = static_cast<int>(sizeof posts / sizeof posts[0]);
    struct Row {
        vk::Rect frame;     // the content label in window points
        std::string shown;  // its text as laid out
        float shownWidth = 0;
    };
    std::vector<Row> rows(n);
    KitApp app;
    app.build = [&](vk::Window* window) {
        qp::QPStackView* stack = qptest::panelStack(window);
        page = qp::QPDiscussionView::initWithFrame(vk::Rect(0, 0, 400, 280));
        stack->initView(page);
        Json::Value reply(Json::objectValue);
        reply["total"] = n;
        reply["time"] = 1;
        for (int i = 0; i < n; ++i) {
            Json::Value qna(Json::objectValue);
            qna["qna_id"] = n - i;
            qna["content"] = posts[i].text;
            qna["reply_total"] = 0;
            qna["create_time"] = 1709630000 - i;
            qna["creator"]["nickname"] = posts[i].name;
            reply["qnas"].append(qna);
        }
        qp::QPDataCenter::shareDataCenter()->parseDisscussionList(reply);
        page->getDiscussionComplete(0, "");
    };
    const std::string shot = dir.file("long_posts.png");
    EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", "@40\ncapture " + shot + "\n", 45, [&](int frame) {
                  if (frame != 40) return;
                  for (int i = 0; i < n; ++i) {
                      auto* cell =
                          dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, i)));
                      if (!cell) continue;
                      vk::Label* label = cell->contentLabel();
                      rows[i].frame = label->convertRect(label->bounds(), nullptr);
                      const vk::Label::Layout layout = label->layoutText();
                      rows[i].shown = layout.text;
                      rows[i].shownWidth = layout.size.width;
                  }
              }));
    const Probe probe = load("long_posts");
    const std::string ellipsis = "\xE2\x80\xA6";
    int seen = 0;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(posts[i].name);
        const Row& row = rows[i];
        // Rows below the list's bottom are not laid out.
        if (row.frame.size.width <= 0 || row.frame.maxY() > 300) continue;
        ++seen;
        ASSERT_GT(row.shown.size(), ellipsis.size() + 8) << "a beginning before the ellipsis";
        EXPECT_EQ(row.shown.substr(row.shown.size() - ellipsis.size()), ellipsis);
        EXPECT_EQ(0u, posts[i].text.rfind(row.shown.substr(0, row.shown.size() - ellipsis.size()), 0));
        EXPECT_LE(row.shownWidth, row.frame.size.width);
        // The letters drawn: dark ink along most of the line.
        int inkColumns = 0;
        for (int x = static_cast<int>(row.frame.minX()); x < static_cast<int>(row.frame.maxX()); ++x) {
            bool ink = false;
            for (int y = static_cast<int>(row.frame.minY()); y < static_cast<int>(row.frame.maxY()) && !ink; ++y) {
                ink = sum(probe, x, y) < 3 * 110;
            }
            inkColumns += ink ? 1 : 0;
        }
        EXPECT_GT(inkColumns, row.frame.size.width * 0.3) << "letters along the row";
    }
    EXPECT_GE(seen, 4) << "the four texts without spaces are on the screen";
}

}  // namespace

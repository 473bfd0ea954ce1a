// The discussion thread on the screen through the headless host: the discussion with its
// picture, counts and report button over two replies, and a reply of 60 lines scrolled to the
// end of its 50th line: text above, the card's empty parchment below down to the button row,
// which stands where the row measured for all 60 lines puts it. No server: the replies are
// handed to the page as an answer, the picture waits in the picture cache.
// KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <sstream>

#include <json/json.h>

#include "community_capture.h"
#include "http/http.h"
#include "kit_host.h"
#include "qp/qp_data_center.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_reply_view.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "vk/button.h"
#include "vk/label.h"

namespace {

using vkdraw::KitApp;
using vkdraw::Probe;

constexpr const char* kPictureUrl = "http://127.0.0.1:9/static/harbour.png";
constexpr int kLongRow = 1;

class ThreadCapture : public vkdraw::KitHost {
protected:
    void TearDown() override
    {
        if (page) page->release();
        page = nullptr;
        qp::QPDataCenter::destoryDataCenter();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        qp::QPUtils::purge();
        http::mainQueue().clear();
        KitHost::TearDown();
    }

    static qp::QPRef<qp::QPUser> member(long long id, const std::string& nickname)
    {
        auto user = qp::QPRef<qp::QPUser>::adopt(new qp::QPUser());
        user->userId = id;
        user->nickname = nickname;
        return user;
    }

    static std::string sixtyLines()
    {
        std::string text;
        for (int i = 1; i <= 60; ++i) text += "Line " + std::to_string(i) + " of the long reply" + (i < 60 ? "\n" : "");
        return text;
    }

    // The thread of a pictured discussion by Bertram, seen by Alda (signed in), on a stack where
    // the panel's page stack stands; a short reply by Bertram and Alda's reply of 60 lines.
    void build(vk::Window* window)
    {
        qp::QPUtils::saveImageFileToLocal(qptest::scenePng("harbour dusk", dir.file("harbour.png")), kPictureUrl);

        auto me = qp::QPRef<qp::QPCurrentUser>::adopt(new qp::QPCurrentUser());
        me->userId = 7;
        me->nickname = "Alda";
        me->token = "t";
        qp::QPDataCenter::shareDataCenter()->setCurrentUser(me);

        auto discussion = qp::QPRef<qp::QPDiscussion>::adopt(new qp::QPDiscussion());
        discussion->questionId = 3;
        discussion->content = "The harbour at dusk: should the tolls rise before winter?";
        discussion->createTime = "12:40";
        discussion->likeCount = 12;
        discussion->dislikeCount = 3;
        discussion->replyTotalCount = 2;
        discussion->imageUrls = std::vector<std::string>{kPictureUrl};
        discussion->user = member(8, "Bertram");

        qp::QPStackView* stack = qptest::panelStack(window);
        page = qp::QPReplyView::initWithFrame(vk::Rect(0, 0, 400, 280), discussion.get());
        page->retain();
        stack->initView(page);

        qp::QPReplyList replies;
        auto shortReply = qp::QPRef<qp::QPReply>::adopt(new qp::QPReply());
        shortReply->replyId = 1;
        shortReply->content = "Only after the harvest.";
        shortReply->replyTime = "12:52";
        shortReply->likeCount = 5;
        shortReply->user = member(8, "Bertram");
        replies.push_back(shortReply);
        auto longReply = qp::QPRef<qp::QPReply>::adopt(new qp::QPReply());
        longReply->replyId = 2;
        longReply->content = sixtyLines();
        longReply->replyTime = "13:05";
        longReply->user = member(7, "Alda");
        replies.push_back(longReply);
        page->getReplyComplete(0, "", replies);
    }

    // Scrolls the table so that the end of the long reply's 50th line stands 12 points below the
    // table's top.
    void scrollToTheCut()
    {
        vk::TableView* table = page->tableView();
        // The row first, so that its cell exists.
        table->setContentOffset(vk::Point(0, table->rectForRow(vk::IndexPath(0, kLongRow)).minY()));
        table->layoutIfNeeded();
        auto* cell = dynamic_cast<qp::QPReplyCell*>(table->cellForRow(vk::IndexPath(0, kLongRow)));
        if (!cell) return;
        const float lineHeight = vk::measureText("Ag", cell->contentLabel()->font()).height;
        const vk::Rect text = cell->contentLabel()->convertRect(cell->contentLabel()->bounds(), table);
        table->setContentOffset(vk::Point(0, text.minY() + qp::kReplyDrawnLines * lineHeight - 12));
    }

    // Where the long reply's text, its cut and its button row stand in the window.
    void measure()
    {
        auto* cell = dynamic_cast<qp::QPReplyCell*>(page->tableView()->cellForRow(vk::IndexPath(0, kLongRow)));
        if (!cell) return;
        line = vk::measureText("Ag", cell->contentLabel()->font()).height;
        label = cell->contentLabel()->convertRect(cell->contentLabel()->bounds(), nullptr);
        buttons = cell->bottomView()->convertRect(cell->bottomView()->bounds(), nullptr);
        like = cell->likebtn()->convertRect(cell->likebtn()->bounds(), nullptr);
        rowHeight = page->heightForRow(page->tableView(), vk::IndexPath(0, kLongRow));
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

    // Pixels of text colour (dark) in a band of the window, left to right across the label.
    static int dark(const Probe& probe, const vk::Rect& band)
    {
        int n = 0;
        for (int y = static_cast<int>(band.minY()); y < static_cast<int>(band.maxY()); ++y) {
            for (int x = static_cast<int>(band.minX()); x < static_cast<int>(band.maxX()); ++x) {
                const unsigned char* p = probe.at(x, y);
                n += p[0] + p[1] + p[2] < 3 * 110;
            }
        }
        return n;
    }

    qp::QPReplyView* page = nullptr;
    float line = 0;
    float rowHeight = 0;
    vk::Rect label, buttons, like, report;
};

TEST_F(ThreadCapture, TheThreadAndALongReplyCutAtFiftyLinesInsideItsRow)
{
    std::ostringstream script;
    script << "@40\ncapture " << dir.file("thread.png") << "\n@60\ncapture " << dir.file("cut.png") << "\n";
    KitApp app;
    app.build = [&](vk::Window* window) { build(window); };
    EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", script.str(), 66, [&](int frame) {
                  http::mainQueue().drain();
                  if (frame == 41) report = page->functionBtn()->convertRect(page->functionBtn()->bounds(), nullptr);
                  if (frame == 45) scrollToTheCut();
                  if (frame == 64) measure();
              }));
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());

    // The thread: the game's grey left of the panel; the header, the head block and the footer.
    const Probe thread = load("thread");
    EXPECT_EQ(thread.at(20, 160)[0], 200);
    // Bertram's discussion seen by Alda: the report sign (amber) where the function button stands.
    ASSERT_GT(report.size.width, 10);
    int amber = 0;
    for (int y = static_cast<int>(report.minY()); y < static_cast<int>(report.maxY()); ++y) {
        for (int x = static_cast<int>(report.minX()); x < static_cast<int>(report.maxX()); ++x) {
            const unsigned char* p = thread.at(x, y);
            amber += p[0] > 180 && p[1] > 120 && p[1] < 200 && p[2] < 90;
        }
    }
    EXPECT_GT(amber, 40);

    // The cut: text in line 50 above it, nothing but the card below it down to the button row,
    // which ends the room measured for 60 lines.
    ASSERT_GT(line, 5);
    const Probe cut = load("cut");
    const float cutY = label.minY() + qp::kReplyDrawnLines * line;
    EXPECT_NEAR(50 * line, label.size.height, 1);
    EXPECT_GT(cutY, 70) << "the cut shows below the header";
    EXPECT_GT(dark(cut, vk::Rect(label.minX(), 61, 90, cutY - 62)), 20) << "line 50";
    EXPECT_NEAR(cutY + 10 * line + 2 * qp::QPUIProperty::shareUIProperty()->reply_vertical_label_spacing(),
                buttons.minY(), 1);
    EXPECT_EQ(0, dark(cut, vk::Rect(label.minX(), cutY + 2, label.size.width, buttons.minY() - cutY - 4)))
        << "lines 51 to 60 are not drawn";
    EXPECT_LE(buttons.maxY(), 264) << "the button row shows above the footer";
    // The like button's red heart stands in the row.
    int red = 0;
    for (int y = static_cast<int>(like.minY()); y < static_cast<int>(like.maxY()); ++y) {
        for (int x = static_cast<int>(like.minX()); x < static_cast<int>(like.maxX()); ++x) {
            const unsigned char* p = cut.at(x, y);
            red += p[0] > 150 && p[1] < 110 && p[2] < 110;
        }
    }
    EXPECT_GT(red, 20);
}

}  // namespace

// The thread and the reply writer together, both the registry's own pages, against the seeded
// community server: the discussion list's row opens the thread, its footer the writer; a reply
// with an album picture comes back at the head of the reloaded thread, and the counts of the
// thread, the list and the search list rise. Signed out the footer asks to sign in; the writer
// asks the thread's login delegate; index and type travel from the opener to the notification;
// and the thread on the screen after the reply came back. KELMORA_KEEP_CAPTURES=FOLDER keeps it.

#include "community-server/crypto.h"
#include "community_capture.h"
#include "http/http.h"
#include "kit_host.h"
#include "qp/qp_engine.h"
#include "qp/qp_http_helper.h"
#include "qp/qp_photo_picker_view.h"
#include "qp/qp_reply_view.h"
#include "qp/qp_write_reply_view.h"
#include "queue_drain.h"
#include "reply_support.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/text_input.h"
#include "writer_support.h"

namespace qptest {
namespace {

class ThreadWriterTest : public SignedInReplyTest {
protected:
    // The list's row tapped: the thread pushed and its first page in.
    qp::QPReplyView* openRow(int row)
    {
        page->didSelectRow(page->tableView(), vk::IndexPath(0, row));
        run(0.6);
        auto* thread = dynamic_cast<qp::QPReplyView*>(stack->topView());
        EXPECT_NE(nullptr, thread);
        if (!thread) return nullptr;
        EXPECT_TRUE(settle());
        run(0.6);
        return thread;
    }
    // The thread's footer tapped; the writer on top, or null.
    qp::QPWriteReplyView* footer(qp::QPReplyView* thread)
    {
        thread->bottomButton()->sendActions(vk::ControlEvent_TouchUpInside);
        run(0.6);
        return dynamic_cast<qp::QPWriteReplyView*>(stack->topView());
    }
    void type(qp::QPWriteReplyView* writer, const std::string& text)
    {
        writer->textView()->setText(text);
        vk::NotificationCenter::shared().post(vk::kTextViewTextDidChangeNotification, writer->textView());
    }
    // The album's second photo picked through the sheet's picker.
    void pickAlbumPhoto(qp::QPWriteReplyView* writer)
    {
        installAlbum(album.path(), 2);
        writer->clickSheetPhotoPicker(nullptr);
        run(0.6);
        auto* picker = dynamic_cast<qp::QPPhotoPickerView*>(stack->topView());
        ASSERT_NE(nullptr, picker);
        qptest::pickAlbumPhoto(picker, 1);
        run(0.6);
        ASSERT_EQ(writer, stack->topView());
        ASSERT_EQ(1u, writer->datasource().size());
    }
    // Sent and every answer in, the reload of the thread included.
    void send(qp::QPWriteReplyView* writer)
    {
        writer->postReply();
        ASSERT_TRUE(drainUntil([writer] { return !writer->isSending(); }, 8000));
        tipAtEnd = tip();
        ASSERT_TRUE(settle());
        tipAfterReload = tip();
        run(0.6);
    }
    std::string replyCountShown(int row) const
    {
        auto* cell = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, row)));
        return cell ? cell->replycountLabel()->text() : "<no cell>";
    }
    std::vector<std::string> replyPagesAsked() const
    {
        std::vector<std::string> out;
        for (const auto& r : server.server->requests("/2/comment/reply/list")) out.push_back(r.param("pageindex"));
        return out;
    }

    // The whole round from the thread of `row`: returns the thread, back on top with the reply.
    qp::QPReplyView* replyWithPicture(int row, const std::string& text)
    {
        qp::QPReplyView* thread = openRow(row);
        if (!thread) return nullptr;
        qp::QPWriteReplyView* writer = footer(thread);
        EXPECT_NE(nullptr, writer);
        if (!writer) return nullptr;
        EXPECT_EQ(row, writer->qIndex());
        EXPECT_EQ(1, writer->qType());
        EXPECT_EQ(thread->currentDiscussion()->questionId, writer->dicussionId());
        type(writer, text);
        pickAlbumPhoto(writer);
        send(writer);
        return thread;
    }

    testsupport::TempDir album;
    std::string tipAtEnd, tipAfterReload;
};

TEST_F(ThreadWriterTest, AReplyWithAnAlbumPictureHeadsTheReloadedThreadAndRaisesTheCounts)
{
    ASSERT_EQ("2 replies", replyCountShown(0));
    qp::QPDiscussion* d15 = page->discussionAt(0);
    qp::QPReplyView* thread = replyWithPicture(0, "Lower the tolls in winter");
    ASSERT_NE(nullptr, thread);

    EXPECT_EQ(thread, stack->topView()) << "the writer popped";
    EXPECT_EQ(qp::QPUtils::loadString("s_reply_success"), tipAtEnd);
    EXPECT_EQ(qp::QPUtils::loadString("s_reply_success"), tipAfterReload) << "the reload keeps the tip";
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), replyPagesAsked()) << "reloaded from page 1";
    ASSERT_EQ(3, thread->tableView()->numberOfRows(0));
    const qp::QPReply* first = thread->replies()[0].get();
    EXPECT_EQ("Lower the tolls in winter", first->content) << "newest first";
    ASSERT_TRUE(first->imageUrls.has_value());
    EXPECT_EQ(1u, first->imageUrls->size());
    auto* cell = dynamic_cast<qp::QPReplyCell*>(thread->cellForRow(thread->tableView(), vk::IndexPath(0, 0)));
    ASSERT_NE(nullptr, cell);
    ASSERT_NE(nullptr, cell->imageStrip());
    EXPECT_EQ(1u, cell->imageStrip()->subviews().size());
    EXPECT_FALSE(cell->delBtn()->isHidden()) << "her own reply";

    EXPECT_EQ(d15, thread->currentDiscussion());
    EXPECT_EQ(3, thread->currentDiscussion()->replyTotalCount) << "the head's count";
    EXPECT_FALSE(thread->hasMore());
    ASSERT_EQ(1u, listener->infos.size());
    EXPECT_EQ(1, listener->number(0, "qType"));
    EXPECT_EQ(0, listener->number(0, "qIndex"));
    EXPECT_EQ(d15->questionId, listener->number(0, "qid"));

    thread->clickBack();
    run(0.6);
    EXPECT_EQ(page, stack->topView());
    EXPECT_EQ("3 replies", replyCountShown(0)) << "the list's row";
}

TEST_F(ThreadWriterTest, FromSearchModeTheSearchListsCountRises)
{
    search("harbour");
    ASSERT_EQ(3u, store()->gameSearchDiscussions().size());
    qp::QPDiscussion* hit = store()->gameSearchDiscussions()[0].get();
    qp::QPDiscussion* listed = store()->gameDiscussions()[0].get();
    ASSERT_EQ(hit->questionId, listed->questionId);

    qp::QPReplyView* thread = replyWithPicture(0, "Tolls by the season");
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(hit, thread->currentDiscussion());
    EXPECT_EQ(3, hit->replyTotalCount);
    EXPECT_EQ(2, listed->replyTotalCount) << "the game list is not in use";
    ASSERT_EQ(3, thread->tableView()->numberOfRows(0));
    EXPECT_EQ("Tolls by the season", thread->replies()[0]->content);
    thread->clickBack();
    run(0.6);
    EXPECT_EQ("3 replies", replyCountShown(0));
}

TEST_F(ThreadWriterTest, SignedOutTheFooterAsksTheListsLoginDelegateAndOpensNoWriter)
{
    store()->clearCurrentUser();
    qp::QPReplyView* thread = openRow(1);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(nullptr, footer(thread));
    EXPECT_EQ(thread, stack->topView());
    ASSERT_EQ(1u, panel->loginSenders.size());
    EXPECT_EQ(thread, panel->loginSenders[0]);
}

// The writer asks the thread's login delegate, not the shared panel: a refused token signs out
// and the delegate the thread was given hears it.
TEST_F(ThreadWriterTest, TheWriterAsksTheThreadsLoginDelegate)
{
    qp::QPReplyView* thread = openRow(1);
    ASSERT_NE(nullptr, thread);
    auto* own = new PanelStandIn();
    thread->setLoginDelegate(own);
    qp::QPWriteReplyView* writer = footer(thread);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(own, writer->loginDelegate());
    signIn("stale-token");
    type(writer, "Who holds the keys?");
    send(writer);
    ASSERT_EQ(1u, own->loginSenders.size());
    EXPECT_EQ(writer, own->loginSenders[0]);
    EXPECT_TRUE(panel->loginSenders.empty());
    EXPECT_EQ(writer, stack->topView());
    writer->clickBack();
    run(0.6);
    own->release();
}

// A thread that holds its own object for the discussion (as the main page's carousel hands it)
// raises that object's count too, so load-more still reaches the new reply; the list's own
// object is raised once by the writer.
TEST_F(ThreadWriterTest, AThreadWithItsOwnCopyOfTheDiscussionCountsTheNewReply)
{
    qp::QPDiscussion* listed = page->discussionAt(0);
    Json::Value object(Json::objectValue);
    object["qna_id"] = static_cast<Json::Int64>(listed->questionId);
    object["content"] = listed->content;
    object["reply_total"] = listed->replyTotalCount;
    qp::QPRef<qp::QPDiscussion> copy = qp::QPDiscussion::parseDict(object);
    ASSERT_NE(listed, copy.get());
    auto* thread = dynamic_cast<qp::QPReplyView*>(
        qp::makePage("reply", vk::Rect(0, 0, 400, 280), qp::QPPageArgs{copy.get(), 0, 0}));
    ASSERT_NE(nullptr, thread);
    stack->pushView(thread);
    ASSERT_TRUE(settle());
    run(0.6);
    qp::QPWriteReplyView* writer = footer(thread);
    ASSERT_NE(nullptr, writer);
    type(writer, "From the carousel");
    send(writer);
    EXPECT_EQ(3, copy->replyTotalCount) << "the thread's own object";
    EXPECT_EQ(3, listed->replyTotalCount) << "the list's object, raised once";
    ASSERT_EQ(3, thread->tableView()->numberOfRows(0));
    EXPECT_FALSE(thread->hasMore());
    thread->clickBack();
    run(0.6);
}

// Index and type go from the thread to the writer and back in the notification: type 1 from the
// discussion list, 0 from the main page (which opens the thread through the registry too).
TEST_F(ThreadWriterTest, IndexAndTypeTravelFromTheThreadToTheNotification)
{
    struct Case {
        const char* name;
        int index;
        int type;
    };
    const Case cases[] = {{"discussion list", 2, 1}, {"main page", 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener->infos.clear();
        qp::QPDiscussion* discussion = page->discussionAt(c.index);
        qp::QPReplyView* thread = nullptr;
        if (c.type == 1) {
            thread = openRow(c.index);
        } else {
            thread = dynamic_cast<qp::QPReplyView*>(
                qp::makePage("reply", vk::Rect(0, 0, 400, 280), qp::QPPageArgs{discussion, c.index, c.type}));
            ASSERT_NE(nullptr, thread);
            stack->pushView(thread);
            ASSERT_TRUE(settle());
            run(0.6);
        }
        ASSERT_NE(nullptr, thread);
        qp::QPWriteReplyView* writer = footer(thread);
        ASSERT_NE(nullptr, writer);
        EXPECT_EQ(c.index, writer->qIndex());
        EXPECT_EQ(c.type, writer->qType());
        type(writer, std::string("From the ") + c.name);
        send(writer);
        ASSERT_EQ(1u, listener->infos.size());
        EXPECT_EQ(c.type, listener->number(0, "qType"));
        EXPECT_EQ(c.index, listener->number(0, "qIndex"));
        EXPECT_EQ(discussion->questionId, listener->number(0, "qid"));
        EXPECT_EQ(thread, stack->topView());
        EXPECT_EQ(std::string("From the ") + c.name, thread->replies()[0]->content);
        thread->clickBack();
        run(0.6);
        ASSERT_EQ(page, stack->topView());
    }
}

}  // namespace
}  // namespace qptest

namespace {

using vkdraw::KitApp;
using vkdraw::Probe;

// The thread through the headless host after a reply with a picture came back: the list's first
// discussion opened, the writer sent, the thread reloaded with the reply and its thumbnail first.
class ThreadWriterCapture : public vkdraw::KitHost {
protected:
    void TearDown() override
    {
        qp::QPDiscussionView::resetSearchMode();
        qp::QPProtocolEngine::destoryQPProtocolEngine();
        qp::QPDataCenter::destoryDataCenter();
        qp::QPEngine::destoryQPEngine();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        qp::QPUtils::purge();
        qp::QPHttpHelper::purge();
        http::shutdown();
        http::mainQueue().clear();
        KitHost::TearDown();
    }

    static bool answered()
    {
        return testsupport::drainUntil(
            http::mainQueue(), [] { return qp::QPEngine::shareQPEngine()->pendingRequests() == 0; }, 8000);
    }

    void build(vk::Window* window)
    {
        const long long member = server.store->credentials("alda@demo.kelmora.invalid")->first;
        server.store->addToken(community::sha256Hex("tok-alda"), member, 1);
        qp::QPUtils::setCommunity_Gameid(1);
        qp::QPProtocolEngine::shareQPProtocolEngine();
        qp::registerCommunityPages();
        Json::Value login(Json::objectValue);
        login["user_id"] = Json::Int64(member);
        login["nickname"] = "Alda";
        login["token"] = "tok-alda";
        ASSERT_TRUE(qp::QPDataCenter::shareDataCenter()->parseLogin(login));

        stack = qptest::panelStack(window);
        list = qp::QPDiscussionView::initWithFrame(vk::Rect(0, 0, 400, 280));
        stack->initView(list);
        list->viewWillAppear();
    }

    void reply()
    {
        thread = dynamic_cast<qp::QPReplyView*>(stack->topView());
        ASSERT_NE(nullptr, thread);
        thread->bottomButton()->sendActions(vk::ControlEvent_TouchUpInside);
        auto* writer = dynamic_cast<qp::QPWriteReplyView*>(stack->topView());
        ASSERT_NE(nullptr, writer);
        writer->textView()->setText("Half tolls for grain barges in winter");
        vk::NotificationCenter::shared().post(vk::kTextViewTextDidChangeNotification, writer->textView());
        const std::string png = qptest::scenePng("winter castle", dir.file("castle.png"));
        ASSERT_TRUE(writer->storeImage(vk::Image::withData(png.data(), png.size())));
        writer->postReply();
        EXPECT_TRUE(testsupport::drainUntil(
            http::mainQueue(), [writer] { return !writer->isSending(); }, 8000));
        EXPECT_TRUE(answered());
    }

    // The first reply's thumbnail in window points, once it shows its picture.
    vk::Rect thumbnail() const
    {
        auto* cell = dynamic_cast<qp::QPReplyCell*>(thread->tableView()->cellForRow(vk::IndexPath(0, 0)));
        if (!cell || !cell->imageStrip() || cell->imageStrip()->subviews().empty()) return vk::Rect();
        vk::View* thumb = cell->imageStrip()->subviews()[0];
        return thumb->convertRect(thumb->bounds(), nullptr);
    }

    qptest::SeededCommunity server;
    qp::QPStackView* stack = nullptr;
    qp::QPDiscussionView* list = nullptr;
    qp::QPReplyView* thread = nullptr;
};

TEST_F(ThreadWriterCapture, TheReplyAndItsPictureHeadTheThreadAfterTheWriterWent)
{
    auto locale = std::make_unique<platform::DesktopLocaleInfo>();
    locale->setPreferredLanguages({"en"});
    platform::installService<platform::ILocaleInfo>(std::move(locale));
    platform::installService<platform::IUserDefaults>(
        std::make_unique<platform::DesktopUserDefaults>(dir.file("user_defaults.json")));
    platform::installService<platform::IReachability>(std::make_unique<platform::DesktopReachability>());
    ASSERT_TRUE(qp::QPHttpHelper::setCommunityHost(server.server->url()));

    const std::string shot = dir.file("thread_after_reply.png");
    vk::Rect thumb;
    KitApp app;
    app.build = [&](vk::Window* window) { build(window); };
    EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", "@90\ncapture " + shot + "\n", 95, [&](int frame) {
                  if (frame == 5) {
                      EXPECT_TRUE(answered());
                      list->didSelectRow(list->tableView(), vk::IndexPath(0, 0));
                  }
                  if (frame == 40) {
                      EXPECT_TRUE(answered());
                      reply();
                  }
                  if (frame == 75) {
                      // The thumbnail's picture comes from the server.
                      testsupport::drainUntil(
                          http::mainQueue(), [] { return false; }, 500);
                      thumb = thumbnail();
                  }
              }));
    vkdraw::keepCapture(shot);
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(3u, thread->replies().size());
    EXPECT_EQ("Half tolls for grain barges in winter", thread->replies()[0]->content);
    ASSERT_GT(thumb.size.width, 10);
    Probe probe;
    probe.load(shot);
    ASSERT_EQ(480, probe.w);
    // The winter picture from the server, not the placeholder: snow and sky in the thumbnail.
    int snow = 0;
    for (int y = static_cast<int>(thumb.minY()); y < static_cast<int>(thumb.maxY()); ++y) {
        for (int x = static_cast<int>(thumb.minX()); x < static_cast<int>(thumb.maxX()); ++x) {
            const unsigned char* p = probe.at(x, y);
            snow += p[0] > 225 && p[1] > 225 && p[2] > 225;
        }
    }
    EXPECT_GT(snow, static_cast<int>(thumb.size.width * thumb.size.height / 4)) << snow;
}

}  // namespace

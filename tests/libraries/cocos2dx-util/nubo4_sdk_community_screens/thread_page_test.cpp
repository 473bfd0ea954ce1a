// The discussion thread against the seeded community server in the kit's window without GL:
// paging in fives up to the reply total, refresh and load-more in either order, the head's
// delete or report button by viewer, likes by the answer's action, time-outs and answers after
// the thread went, confirmations (report, cancel, deletions, a reload under a confirmation),
// signed-out actions, a refused token, the writer's door and the row height of long replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "CCAutoreleasePool.h"
#include "platform/call_recorder.h"
#include "qp/qp_http_helper.h"
#include "thread_support.h"
#include "vk/image.h"
#include "vk/label.h"

namespace qptest {
namespace {

// The discussion has twelve replies, so three pages of five bring 5, 5 and 2 rows. The first page
// is asked for by the thread's first appearance, the others by load-more, and a page that leaves
// nothing to fetch ends the footer.
TEST_F(ThreadTest, PagesOfFiveComeOnAppearanceAndLoadMoreUntilTheReplyTotal)
{
    // The false leaves the first page still on its way, so the overlay can be seen before settle()
    // lets the answer in. Tests that open without this argument read the rows straight away.
    open(tolls.get(), 1, false);
    EXPECT_EQ("*", tip()) << "the first page loads under the overlay";
    EXPECT_FALSE(page->firstShow());
    ASSERT_TRUE(settle());
    EXPECT_EQ("", tip());
    const auto asked = server.requests("/comment/reply/list");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("1", asked[0].param("pageindex"));
    EXPECT_EQ("5", asked[0].param("pagesize"));
    EXPECT_EQ(std::to_string(tolls->questionId), asked[0].param("qna_id"));
    EXPECT_EQ("480,320", asked[0].param("sizetype"));
    EXPECT_EQ(5, rows());
    // pageIndex names the next page to ask for, not the last one held: 2 after page 1, and 4 after
    // page 3 below.
    EXPECT_EQ(2, page->pageIndex());
    EXPECT_TRUE(page->hasMore());

    // A second appearance asks for nothing.
    page->viewWillAppear();
    ASSERT_TRUE(settle());
    EXPECT_EQ(1u, pagesAsked().size());

    // The trigger is called directly with the footer as its sender, in place of a drag. The page
    // tells load-more from refresh by which of its two pull views it is handed.
    page->pullViewDidTrigger(page->loadMoreTableFooter());
    ASSERT_TRUE(settle());
    EXPECT_EQ(10, rows());
    page->pullViewDidTrigger(page->loadMoreTableFooter());
    ASSERT_TRUE(settle());
    EXPECT_EQ(12, rows());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), pagesAsked());
    EXPECT_EQ(4, page->pageIndex());
    EXPECT_FALSE(page->hasMore());
    EXPECT_TRUE(page->loadMoreTableFooter()->isEnded());
    // A set drops repeated ids, so twelve ids for twelve rows prove that the three pages neither
    // overlap nor repeat a reply.
    std::set<long long> ids;
    for (const auto& reply : page->replies()) ids.insert(reply->replyId);
    EXPECT_EQ(12u, ids.size()) << "no reply twice, none skipped";

    // Every reply held: a further load-more sends nothing.
    page->pullViewDidTrigger(page->loadMoreTableFooter());
    ASSERT_TRUE(settle());
    EXPECT_EQ(3u, pagesAsked().size());
    EXPECT_FALSE(page->loadingMore());
}

// A refresh starts again from page 1 and load-more asks for pageIndex, so their answers must be
// taken one after the other. Refresh first asks 1 then 2 and ends with ten rows and index 3.
// Load-more first asks 2, which makes ten rows, then 1, which replaces them with five and sets the
// index back to 2.
TEST_F(ThreadTest, RefreshAndLoadMoreNeverOverlap)
{
    struct Case {
        bool refreshFirst;
        std::vector<std::string> pages;  // after the first page 1
        int rows;
        int pageIndex;
    };
    for (const Case& c : {Case{true, {"1", "2"}, 10, 3}, Case{false, {"2", "1"}, 5, 2}}) {
        SCOPED_TRACE(c.refreshFirst ? "refresh first" : "load-more first");
        open(tolls.get());
        vk::PullView* first = c.refreshFirst ? static_cast<vk::PullView*>(page->refreshHeaderView())
                                             : static_cast<vk::PullView*>(page->loadMoreTableFooter());
        vk::PullView* second = c.refreshFirst ? static_cast<vk::PullView*>(page->loadMoreTableFooter())
                                              : static_cast<vk::PullView*>(page->refreshHeaderView());
        // Both are triggered with no settle() between them, so the second arrives while the first
        // is unanswered. It is kept waiting and not dropped, which is why both flags are up at
        // once.
        page->pullViewDidTrigger(first);
        page->pullViewDidTrigger(second);
        EXPECT_TRUE(page->reloading());
        EXPECT_TRUE(page->loadingMore());
        ASSERT_TRUE(settle());
        ASSERT_TRUE(settle()) << "the waiting one went after the first answer";
        std::vector<std::string> expected{"1"};
        expected.insert(expected.end(), c.pages.begin(), c.pages.end());
        EXPECT_EQ(expected, pagesAsked());
        EXPECT_EQ(c.rows, rows());
        EXPECT_EQ(c.pageIndex, page->pageIndex());
        EXPECT_FALSE(page->reloading());
        EXPECT_FALSE(page->loadingMore());
        // The requests are cleared so that the second case counts from its own first page. The
        // thread is then left and the test's reference given up, because the next open() puts a
        // new page in its place.
        server.server->clearRequests();
        page->clickBack();
        run(0.6);
        page->release();
        page = nullptr;
    }
}

TEST_F(ThreadTest, AFailedPageKeepsTheRowsAndShowsItsMessage)
{
    // Page 1 comes from the working server, so there are five rows to lose when the next page
    // fails. The host is changed after that.
    open(tolls.get());
    testsupport::LoopbackServer slow;
    testsupport::ScriptedReply late = testsupport::ScriptedReply::text(200, "{}", "application/json");
    // The answer is held for 1500 ms against a timeout of 700, so the client gives up first and
    // the page sees a time-out, not an empty answer.
    late.delayMs = 1500;
    slow.reply("/2/comment/reply/list", late);
    qp::QPHttpHelper::setTimeouts(700, 700);
    useHost(slow.url());
    page->pullViewDidTrigger(page->loadMoreTableFooter());
    ASSERT_TRUE(settle());
    EXPECT_EQ(qp::kTimeoutErrorText, tip());
    EXPECT_EQ(5, rows());
    EXPECT_EQ(2, page->pageIndex()) << "the next load-more asks for the same page";
    EXPECT_FALSE(page->loadingMore());
    slow.stop();
}

// The load-more footer of a thread with replies still to come sits below the head and the rows,
// whether page 1 came or failed (its text showed over the head when the page failed).
TEST_F(ThreadTest, TheLoadMoreFooterStaysBelowTheHeadAndTheRows)
{
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "page 1 answered" : "page 1 failed");
        // The host is changed before the thread opens, because opening already asks for page 1. A
        // closed port refuses the connection, and this case comes last since the host is not set
        // back within the loop.
        if (!reachable) useHost("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
        open(tolls.get());
        EXPECT_EQ(reachable ? 5 : 0, rows());
        vk::LoadMoreFooterView* footer = page->loadMoreTableFooter();
        ASSERT_NE(nullptr, footer);
        EXPECT_FALSE(footer->isHidden()) << "replies still to come";
        vk::TableView* table = page->tableView();
        ASSERT_NE(nullptr, table->tableHeaderView());
        // With few or no rows the content can be shorter than the table, and the footer then
        // belongs below the table's visible height. Content of 180 in a table of 240, for
        // instance, puts the limit at 240; content of 500 puts it at 500.
        const float end = std::max(table->contentSize().height, table->bounds().size.height);
        EXPECT_GE(table->contentSize().height, table->tableHeaderView()->frame().maxY());
        EXPECT_GE(footer->frame().minY(), end);
        page->clickBack();
        run(0.6);
        page->release();
        page = nullptr;
    }
}

TEST_F(ThreadTest, TheHeadShowsDeleteToTheAuthorAndReportToEverybodyElse)
{
    struct Case {
        const char* member;
        int tag;
        const char* image;
    };
    // The empty name stands for a viewer who is signed out and who gets the report button like
    // other strangers to the discussion. The viewer is set before the thread opens, so the head is
    // built for that viewer.
    for (const Case& c : {Case{"alda", qp::kReplyDeleteTag, "cell_del_btn.png"},
                          Case{"bertram", qp::kReplyReportTag, "cell_report_btn.png"},
                          Case{"", qp::kReplyReportTag, "cell_report_btn.png"}}) {
        SCOPED_TRACE(*c.member ? c.member : "signed out");
        signIn(c.member);
        open(tolls.get());
        EXPECT_EQ(c.tag, page->functionBtn()->tag());
        ASSERT_NE(nullptr, page->functionBtn()->currentImage());
        EXPECT_EQ(c.image, page->functionBtn()->currentImage()->name());
        EXPECT_EQ("4", page->likeBtn()->currentTitle());
        EXPECT_EQ("1", page->disLikeBtn()->currentTitle());
        EXPECT_NE(nullptr, page->tableView()->tableHeaderView()->viewWithTag(qp::kReplyImageStripTag));
        // Replies: delete only on the viewer's own.
        const long long me = store()->currentUser() ? store()->currentUser()->userId : 0;
        for (int row = 0; row < rows(); ++row) {
            const qp::QPReply* reply = page->replies()[static_cast<size_t>(row)].get();
            // The delete button is expected hidden unless somebody is signed in and wrote the
            // reply. The test for 0 comes first so that a signed-out viewer, whose id is taken as
            // 0, can own no reply.
            EXPECT_EQ(me == 0 || reply->user->userId != me, cell(row)->delBtn()->isHidden()) << row;
        }
        page->release();
        page = nullptr;
        stack->popView(false);
    }
}

TEST_F(ThreadTest, LikesRaiseTheCountTheAnswerNames)
{
    signIn("bertram");
    open(tolls.get());
    // Through the server: dislike the discussion, like the reply of row 1.
    page->clickFunction(page->disLikeBtn());
    ASSERT_TRUE(settle());
    // The thread holds the same discussion object as the test, not a copy, so a count raised in
    // the thread shows here without reloading the list.
    EXPECT_EQ(2, tolls->dislikeCount) << "the list's own discussion object";
    EXPECT_EQ("2", page->disLikeBtn()->currentTitle());
    EXPECT_EQ(4, tolls->likeCount);
    const auto liked = server.requests("/comment/game/like");
    ASSERT_EQ(1u, liked.size());
    EXPECT_EQ("2", liked[0].field("action"));
    EXPECT_EQ(store()->currentUser()->token, liked[0].field("token"));
    EXPECT_EQ(std::to_string(tolls->questionId), liked[0].field("qna_id"));
    // The seeded replies start with 2 likes, so after this tap row 1 stands at 3 and the other
    // rows stay at 2. That shows the answer is matched to its reply by id.
    cell(1)->clickFunction(cell(1)->likebtn());
    ASSERT_TRUE(settle());
    for (int row = 0; row < rows(); ++row) {
        EXPECT_EQ(row == 1 ? 3 : 2, page->replies()[static_cast<size_t>(row)]->likeCount) << row;
    }
    EXPECT_EQ("3", cell(1)->likebtn()->currentTitle());
    EXPECT_EQ(std::to_string(page->replies()[1]->replyId), server.requests("/comment/reply/like")[0].field("reply_id"));

    // Answers by their action, on the head and on a reply.
    struct Case {
        Json::Value action;
        int likes;
        int dislikes;
    };
    const long long id = page->replies()[2]->replyId;
    // The counts carry over from case to case, starting at 4 likes and 2 dislikes. Action 2 adds a
    // dislike (4, 3), 1 adds a like (5, 3), and "1" as a string counts the same (6, 3). The
    // actions 0, 3 and a missing value change nothing, so the order of the cases matters.
    for (const Case& c :
         {Case{2, 4, 3}, Case{1, 5, 3}, Case{"1", 6, 3}, Case{0, 6, 3}, Case{3, 6, 3}, Case{Json::Value(), 6, 3}}) {
        SCOPED_TRACE(c.action.toStyledString());
        // The answers are handed to the page without a request. The discussion's answer needs no
        // id, as the page has one discussion; the reply's answer must name its reply_id.
        page->likeDiscussionComplete(0, "", object({{"action", c.action}}));
        page->likeComplete(0, "", object({{"action", c.action}, {"reply_id", Json::Value::Int64(id)}}));
        EXPECT_EQ(c.likes, tolls->likeCount);
        EXPECT_EQ(c.dislikes, tolls->dislikeCount);
        EXPECT_EQ(std::to_string(c.likes), page->likeBtn()->currentTitle());
        // The reply in row 2 began two likes and two dislikes below the discussion (2 and 0
        // against 4 and 2). Both get the same actions, so the distance stays the same through the
        // cases.
        EXPECT_EQ(c.likes - 2, page->replies()[2]->likeCount);
        EXPECT_EQ(c.dislikes - 2, page->replies()[2]->dislikeCount);
        EXPECT_EQ(0, page->replies()[3]->dislikeCount);
    }
}

TEST_F(ThreadTest, ALikeThatTimesOutChangesNothingAndOneAnsweredAfterTheThreadWentTouchesNothing)
{
    signIn("bertram");
    open(tolls.get());
    qp::QPHttpHelper::setTimeouts(700, 700);
    useHost(server.slow->url());
    page->clickFunction(page->likeBtn());
    ASSERT_TRUE(settle());
    EXPECT_EQ(qp::kTimeoutErrorText, tip());
    EXPECT_EQ("4", page->likeBtn()->currentTitle());
    EXPECT_EQ(4, tolls->likeCount);

    // Answered in time, but after back (the page's callbacks go) or after the page itself went.
    qp::QPHttpHelper::setTimeouts(3000, 3000);
    for (bool back : {true, false}) {
        SCOPED_TRACE(back ? "back" : "page gone");
        page->clickFunction(page->likeBtn());
        // Two answers are outstanding when the thread goes, one for the head and one for a cell,
        // so both ways back into the page are covered.
        cell(0)->clickFunction(cell(0)->dislikebtn());
        if (back) {
            page->clickBack();
        } else {
            stack->popView(false);
        }
        // The weak reference is taken while the page still lives. It becomes null when the page is
        // freed, which the raw pointer could not show.
        vk::Weak<qp::QPReplyCellDelegate> gone(page);
        page->release();
        page = nullptr;
        run(0.6);
        // References waiting in the autorelease pool would keep the page alive past release().
        // Emptying the pool here makes sure that the page is freed before the answers come.
        cocos2d::CCPoolManager::getInstance()->finalize();  // as the next frame does
        EXPECT_EQ(nullptr, gone.get()) << "the thread is freed before the answers come";
        ASSERT_TRUE(settle());
        EXPECT_EQ(4, tolls->likeCount) << "the server counted it; the thread that asked is gone";
        // The slow server saw the like that timed out and then one for each pass, which makes 2
        // after the first pass and 3 after the second.
        EXPECT_EQ(back ? 2u : 3u, server.slow->requests("/2/comment/game/like").size());
        if (back) {
            // The second pass needs a loaded thread, so page 1 is fetched from the quick server.
            // The slow one is put back for the likes that follow.
            useHost(server.server->url());
            open(tolls.get());
            useHost(server.slow->url());
        }
    }
}

TEST_F(ThreadTest, AReportIsSentOnlyWhenConfirmed)
{
    signIn("bertram");
    open(tolls.get());
    // The tap just raises the alert, and the request leaves from the alert's answer. Button 0
    // cancels and sends nothing; button 1 confirms.
    page->clickFunction(page->functionBtn());
    ASSERT_TRUE(alertUp());
    EXPECT_EQ(qp::kConfirmReportTag, page->alert()->tag());
    EXPECT_EQ(text("s_confirm_report"), page->alert()->title());
    EXPECT_EQ(text("s_cancel"), page->alert()->buttonTitle(0));
    EXPECT_EQ(text("s_ok"), page->alert()->buttonTitle(1));
    answer(0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(server.requests("/message/report/create").empty());

    page->clickFunction(page->functionBtn());
    answer(1);
    ASSERT_TRUE(settle());
    const auto sent = server.requests("/message/report/create");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("5", sent[0].field("type"));
    EXPECT_EQ(std::to_string(tolls->questionId), sent[0].field("type_id"));
    EXPECT_EQ("默认举报理由", sent[0].field("content"));
    EXPECT_EQ(store()->currentUser()->token, sent[0].field("token"));
    EXPECT_EQ(text("s_report_success"), tip());
}

// Once reported, a discussion's report button shows dimmed for that member, also when the
// thread opens again, and a second tap says so and sends nothing; another member still reports.
TEST_F(ThreadTest, AMemberReportsADiscussionOnce)
{
    // This leaves the thread and opens a new page on the same discussion, so a button that is
    // still dimmed must take its state from something that outlives the page.
    const auto reopen = [&] {
        page->clickBack();
        run(0.6);
        page->release();
        page = nullptr;
        open(tolls.get());
    };
    signIn("bertram");
    open(tolls.get());
    EXPECT_EQ(1.0f, page->functionBtn()->alpha());
    page->clickFunction(page->functionBtn());
    answer(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("s_report_success"), tip());
    EXPECT_EQ(qp::kReportedButtonAlpha, page->functionBtn()->alpha());
    run(3);
    page->clickFunction(page->functionBtn());
    EXPECT_FALSE(alertUp()) << "no confirmation for a second report";
    EXPECT_EQ(text("s_report_already"), tip());
    ASSERT_TRUE(settle());
    EXPECT_EQ(1u, server.requests("/message/report/create").size());

    reopen();
    EXPECT_EQ(qp::kReportedButtonAlpha, page->functionBtn()->alpha()) << "the thread opened again";
    page->clickFunction(page->functionBtn());
    EXPECT_FALSE(alertUp());
    ASSERT_TRUE(settle());
    EXPECT_EQ(1u, server.requests("/message/report/create").size());

    // The new member signs in before the thread is opened again. The discussion is the same one
    // Bertram reported, so the full alpha shows that the report is remembered by member and not by
    // discussion alone.
    signIn("cecily");
    reopen();
    EXPECT_EQ(qp::kReplyReportTag, page->functionBtn()->tag());
    EXPECT_EQ(1.0f, page->functionBtn()->alpha()) << "Bertram's report is his own";
    page->clickFunction(page->functionBtn());
    answer(1);
    ASSERT_TRUE(settle());
    const auto sent = server.requests("/message/report/create");
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(store()->currentUser()->token, sent[1].field("token"));
}

TEST_F(ThreadTest, DeletionsRemoveTheReplyOrLeaveTheThread)
{
    signIn("alda");
    open(tolls.get());
    page->pullViewDidTrigger(page->loadMoreTableFooter());
    ASSERT_TRUE(settle());
    ASSERT_EQ(10, rows());
    // One of Alda's replies below row 5: asked, then the list reloads to five rows.
    int own = -1;
    // Just the rows from 5 to 9 will do, because the refresh below cuts the list to rows 0 to 4
    // and the confirmed row must then lie outside it.
    for (int row = 9; row >= 5 && own < 0; --row) {
        if (!cell(row)->delBtn()->isHidden()) own = row;
    }
    ASSERT_GE(own, 5);
    cell(own)->clickFunction(cell(own)->delBtn());
    ASSERT_TRUE(alertUp());
    EXPECT_EQ(qp::kConfirmDeleteReplyTag, page->alert()->tag());
    EXPECT_EQ(text("s_confirm_reply"), page->alert()->title());
    EXPECT_EQ(own, page->currentRow());
    // The refresh runs while the confirmation is still up. The row it was asked for is gone when
    // button 1 is pressed, so the answer must be checked against the rows as they are then.
    page->pullViewDidTrigger(page->refreshHeaderView());
    ASSERT_TRUE(settle());
    ASSERT_EQ(5, rows());
    answer(1);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(server.requests("/comment/reply/delete").empty()) << "the row is gone: nothing happens";
    EXPECT_EQ(5, rows());

    // Asked on a row that a new reply then shifts (newest first): the row holds another reply
    // by the time of the answer, so nothing is deleted.
    int mine = -1;
    for (int row = 0; row < rows() && mine < 0; ++row) {
        if (!cell(row)->delBtn()->isHidden()) mine = row;
    }
    ASSERT_GE(mine, 0);
    const long long asked = page->replies()[static_cast<size_t>(mine)]->replyId;
    cell(mine)->clickFunction(cell(mine)->delBtn());
    auto* writer = new DataPage();
    Json::Value parameters = object({{"token", store()->currentUser()->token},
                                     {"qna_id", std::to_string(tolls->questionId)},
                                     {"content", "A late word"}});
    // The reply is posted past the page, which knows nothing of it until postReplySuccess() below.
    // The writer receives the answer, so it is released after settle() and not before.
    qp::QPProtocolEngine::shareQPProtocolEngine()->reqCreateReply(parameters, writer, &DataPage::complete);
    ASSERT_TRUE(settle());
    writer->release();
    // The total goes from 12 to 13 by hand, the writer's part, and the page then loads page 1
    // again. The new reply takes row 0 and pushes the others down by one, so the row in the open
    // alert now holds a different reply. The assertion makes sure of this before the alert is
    // answered.
    tolls->setReplyTotalCount(13);
    page->postReplySuccess();
    ASSERT_TRUE(settle());
    ASSERT_NE(asked, page->replies()[static_cast<size_t>(mine)]->replyId);
    answer(1);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(server.requests("/comment/reply/delete").empty()) << "not the reply confirmed";

    // Asked and confirmed on the same reply: deleted and gone from the rows.
    mine = -1;
    for (int row = 0; row < rows() && mine < 0; ++row) {
        if (!cell(row)->delBtn()->isHidden()) mine = row;
    }
    ASSERT_GE(mine, 0);
    const long long id = page->replies()[static_cast<size_t>(mine)]->replyId;
    cell(mine)->clickFunction(cell(mine)->delBtn());
    answer(1);
    ASSERT_TRUE(settle());
    const auto deleted = server.requests("/comment/reply/delete");
    ASSERT_EQ(1u, deleted.size());
    EXPECT_EQ(std::to_string(id), deleted[0].field("reply_id"));
    EXPECT_EQ(store()->currentUser()->token, deleted[0].field("token"));
    // The reply is taken out of the rows held, 5 - 1 = 4. A reload of page 1 would show five
    // again, as twelve replies are left on the server.
    EXPECT_EQ(4, rows());
    for (const auto& reply : page->replies()) EXPECT_NE(id, reply->replyId);

    // The discussion itself: confirmed, deleted, the thread leaves.
    page->clickFunction(page->functionBtn());
    EXPECT_EQ(qp::kConfirmDeleteDiscussionTag, page->alert()->tag());
    EXPECT_EQ(text("s_confirm_discussion"), page->alert()->title());
    answer(1);
    ASSERT_TRUE(settle());
    // The pause lets the thread slide out before its superview is checked. The test's own
    // reference keeps the page valid although the stack has let it go.
    run(0.6);
    ASSERT_EQ(1u, server.requests("/comment/game/delete").size());
    EXPECT_EQ(std::to_string(tolls->questionId), server.requests("/comment/game/delete")[0].field("qna_id"));
    EXPECT_EQ(nullptr, page->superview());
    EXPECT_NE(page, stack->topView());
}

TEST_F(ThreadTest, SignedOutEveryActionAsksToSignInAndSendsNothing)
{
    open(tolls.get());
    recordPage("write_reply");
    // Opening the thread has already sent a request, so the count is taken here and compared at
    // the end.
    const size_t before = server.server->requests().size();
    page->clickFunction(page->likeBtn());
    page->clickFunction(page->disLikeBtn());
    cell(0)->clickFunction(cell(0)->likebtn());
    cell(0)->clickFunction(cell(0)->dislikebtn());
    page->clickBottomBtn();
    EXPECT_EQ(5u, panel->loginSenders.size());
    // Report and deletions ask once confirmed.
    page->clickFunction(page->functionBtn());
    answer(1);
    // A signed-out viewer has no delete button to tap, so the two deletions are called directly.
    // With the report they add three sign-in requests to the five above, which makes eight. These
    // three ask for sign-in after the confirmation, not at the tap.
    page->deleteReply(0);
    answer(1);
    page->reqDelDiscussion();
    answer(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(8u, panel->loginSenders.size());
    // Taps inside a cell also reach the panel with the page as sender, because the cells pass
    // their actions on to the page.
    for (cocos2d::CCObject* sender : panel->loginSenders) EXPECT_EQ(page, sender);
    EXPECT_EQ(before, server.server->requests().size());
    EXPECT_TRUE(opened.empty());
}

TEST_F(ThreadTest, ARefusedTokenSignsOutAndAsksToSignInWithoutATip)
{
    signIn("bertram");
    open(tolls.get());
    const std::function<void()> actions[] = {
        [this] { page->clickFunction(page->likeBtn()); },
        [this] { page->reqLikeReply(2, 0); },
        [this] {
            page->clickFunction(page->functionBtn());
            answer(1);
        },
    };
    for (const auto& action : actions) {
        // The refusal in the previous pass signed the member out, so each pass signs in again. The
        // token is spoilt afterwards: the page then takes the viewer for signed in and sends the
        // request, and it is the server that refuses it.
        signIn("bertram");
        store()->currentUser()->token = "not-a-token";
        panel->loginSenders.clear();
        action();
        ASSERT_TRUE(settle());
        EXPECT_FALSE(store()->currentUser()) << "signed out";
        EXPECT_EQ(1u, panel->loginSenders.size());
        EXPECT_EQ("", tip());
        EXPECT_EQ("4", page->likeBtn()->currentTitle());
    }
}

TEST_F(ThreadTest, TheFooterOpensTheWriterWithTheThreadAndASentReplyReloadsPageOne)
{
    signIn("alda");
    recordPage("write_reply");
    open(mill.get(), 0);
    EXPECT_EQ(0, page->qIndex());
    EXPECT_EQ(1, page->qType());
    EXPECT_EQ(text("s_create_reply"), page->bottomButton()->currentTitle());
    page->clickBottomBtn();
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ("write_reply", opened[0].name);
    EXPECT_EQ(page, opened[0].model);
    EXPECT_EQ(0, opened[0].index);
    EXPECT_EQ(1, opened[0].type);
    // The writer is given the thread as a plain model and finds the delegate in it by a cast. The
    // thread must therefore go on implementing PostReplyDelegate, or the writer cannot report
    // back.
    auto* delegate = dynamic_cast<qp::PostReplyDelegate*>(opened[0].model);
    ASSERT_NE(nullptr, delegate);
    EXPECT_EQ(mill->questionId, delegate->replyDiscussionId());

    // The writer posts a reply and tells the thread: page 1 again, with the new reply.
    auto* writer = new DataPage();
    Json::Value parameters = object({{"token", store()->currentUser()->token},
                                     {"qna_id", std::to_string(mill->questionId)},
                                     {"content", "Bakery next"}});
    // The writer's page was recorded and not built, so the test does its work in the same order:
    // post the reply, raise the total, then tell the delegate, which loads page 1 again.
    qp::QPProtocolEngine::shareQPProtocolEngine()->reqCreateReply(parameters, writer, &DataPage::complete);
    ASSERT_TRUE(settle());
    writer->release();
    mill->setReplyTotalCount(mill->replyTotalCount + 1);
    delegate->postReplySuccess();
    ASSERT_TRUE(settle());
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), pagesAsked());
    EXPECT_EQ(2, rows());
    EXPECT_FALSE(page->hasMore());

    // From the main page the thread carries type 0 on to the writer.
    qp::QPBaseView* fromMain = qp::makePage("reply", vk::Rect(0, 0, 400, 280), qp::QPPageArgs{mill.get(), 4, 0});
    auto* thread = dynamic_cast<qp::QPReplyView*>(fromMain);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(0, thread->qType());
    EXPECT_EQ(4, thread->qIndex());
    EXPECT_EQ(nullptr, qp::makePage("reply", vk::Rect(0, 0, 400, 280), qp::QPPageArgs{panel, 0, 1}))
        << "no discussion, no thread";
}

TEST_F(ThreadTest, TheThreadKeepsItsDiscussionWhenTheListDropsIt)
{
    open(tolls.get());
    qp::QPDiscussion* shown = tolls.get();
    const std::string content = shown->content;
    // The test gives up its references and the store is replaced, so the thread's own reference is
    // what keeps the discussion alive. The content was copied beforehand for the comparison.
    tolls = {};
    mill = {};
    // A new store: the list holds other objects now.
    restartStore();
    EXPECT_EQ(content, page->currentDiscussion()->content);
    page->clickFunction(page->likeBtn());
    EXPECT_EQ(1u, panel->loginSenders.size());
}

TEST_F(ThreadTest, ALongReplyIsMeasuredForAllItsLinesAndDrawsFifty)
{
    open(tolls.get());
    // The capture must be in place before the cells are filled, since it is their log line that
    // the end of the test looks for.
    testsupport::LogCapture console;
    std::string sixty;
    for (int i = 1; i <= 60; ++i) sixty += "line " + std::to_string(i) + (i < 60 ? "\n" : "");
    auto reply = qp::QPRef<qp::QPReply>::adopt(new qp::QPReply());
    reply->content = sixty;
    const qp::QPUIProperty* theme = qp::QPUIProperty::shareUIProperty();
    // The height of one line is measured in the reply font of the theme, or in the system font at
    // 12 if the theme has none. The expected heights below are multiples of it.
    const float line = vk::measureText("Ag", theme->reply_content_font().value_or(vk::Font::system(12))).height;
    auto one = qp::QPRef<qp::QPReply>::adopt(new qp::QPReply());
    one->content = "line 1";
    const float tall = qp::replyRowHeight(reply.get());
    const float low = qp::replyRowHeight(one.get());
    // The two rows differ just in their text, so spacing, nickname and buttons cancel out and 60 -
    // 1 = 59 lines remain. In the same way 600 lines measured as 500 leave 499.
    EXPECT_NEAR(59 * line, tall - low, 2) << "every line counts in the row";
    // 600 lines: measured for 500.
    std::string many;
    for (int i = 0; i < 600; ++i) many += "x\n";
    reply->content = many;
    EXPECT_NEAR(499 * line, qp::replyRowHeight(reply.get()) - low, 2);
    // Pictures add the thumbnail and two spacings.
    one->imageUrls = std::vector<std::string>{"http://127.0.0.1:9/a.png"};
    EXPECT_EQ(low + theme->discussion_cell_image_width() + 2 * theme->reply_vertical_label_spacing(),
              qp::replyRowHeight(one.get()));

    qp::QPReplyCell* c = cell(0);
    // The cell is refilled directly to compare drawing with measuring. The label stops at 50 lines
    // while the button row stays below the room for 60, so the cut leaves an empty space and the
    // row keeps its measured height.
    c->setContentText(sixty);
    c->setImage(std::nullopt);
    const vk::Label::Layout drawn = c->contentLabel()->layoutText();
    EXPECT_NEAR(50 * line, drawn.maxHeight, 0.01);
    EXPECT_NEAR(50 * line, drawn.size.height, 1);
    EXPECT_NEAR(50 * line, c->contentLabel()->frame().size.height, 1) << "the text starts under the nickname";
    EXPECT_GE(c->bottomView()->frame().minY(), c->contentLabel()->frame().minY() + 60 * line)
        << "the button row keeps room for all 60 lines";
    EXPECT_LE(c->frame().size.height, tall);
    // A strip moves the button row below it.
    c->setImage(std::vector<std::string>{"http://127.0.0.1:9/a.png", "http://127.0.0.1:9/b.png"});
    ASSERT_NE(nullptr, c->imageStrip());
    EXPECT_EQ(2u, c->imageStrip()->subviews().size());
    EXPECT_GT(c->bottomView()->frame().minY(), c->imageStrip()->frame().maxY());
    c->setImage(std::nullopt);
    EXPECT_EQ(nullptr, c->imageStrip());

    // Every filled row writes its height and index.
    cell(3);
    bool logged = false;
    for (const std::string& l : console.lines()) {
        // Both pieces must stand in the same log line, so a height logged for another row does not
        // count. A match once found is kept through the remaining lines.
        logged = logged ||
                 (l.find("====== cell height = ") != std::string::npos && l.find(" index = 3") != std::string::npos);
    }
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace qptest

namespace qptest {
namespace {

TEST_F(ThreadTest, AvatarsOpenProfilesAndTheHeadsPictureOpensTheViewer)
{
    recordPage("profile");
    open(tolls.get());
    page->clickHead();
    page->didHead(2);
    // With five rows the valid indexes are 0 to 4, so rows() and -1 lie just outside on either
    // side. They open nothing, and the two records come from the head and from row 2.
    page->didHead(rows());
    page->didHead(-1);
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ(tolls->user.get(), opened[0].model);
    EXPECT_EQ(page->replies()[2]->user.get(), opened[1].model);

    vk::View* strip = page->tableView()->tableHeaderView()->viewWithTag(qp::kReplyImageStripTag);
    ASSERT_NE(nullptr, strip);
    ASSERT_EQ(1u, strip->subviews().size());
    const auto viewers = [this] {
        int n = 0;
        for (vk::View* view : parent->subviews()) n += std::string(view->className()) == "PicView";
        return n;
    };
    auto* outside = vk::Button::create();
    // The button's tag tells which picture to open, counted from 0. The discussion has one
    // picture, so tag 1 points past the end and no viewer may appear.
    outside->setTag(1);
    page->clickScreenshot(outside);
    EXPECT_EQ(0, viewers()) << "no second picture";
    page->clickScreenshot(strip->subviews()[0]);
    EXPECT_EQ(1, viewers());
}

}  // namespace
}  // namespace qptest

namespace qptest {
namespace {

// The discussion list's row opens the thread through the registry; the counts the thread
// raises are those of the list's own discussion.
TEST_F(ThreadTest, AListRowOpensItsThreadWhichRaisesTheListsCounts)
{
    signIn("bertram");
    // The search mode is static and outlives a list, so it is reset before this test and again at
    // its end to keep it from reaching other tests.
    qp::QPDiscussionView::resetSearchMode();
    qp::QPDiscussionView* list = qp::QPDiscussionView::initWithFrame(vk::Rect(0, 0, 400, 280));
    list->setLoginDelegate(panel);
    stack->pushView(list, false);
    list->viewWillAppear();
    ASSERT_TRUE(settle());
    ASSERT_EQ(2, list->tableView()->numberOfRows(0));
    list->didSelectRow(list->tableView(), vk::IndexPath(0, 1));
    run(0.6);
    auto* thread = dynamic_cast<qp::QPReplyView*>(stack->topView());
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(1, thread->qIndex());
    EXPECT_EQ(1, thread->qType());
    qp::QPDiscussion* row = list->discussionAt(1);
    // The list and the thread share one discussion object. That is why the like below raises the
    // list's count without a reload.
    EXPECT_EQ(row, thread->currentDiscussion());
    ASSERT_TRUE(settle());
    EXPECT_EQ(5, thread->tableView()->numberOfRows(0));
    const int likes = row->likeCount;
    thread->clickFunction(thread->likeBtn());
    ASSERT_TRUE(settle());
    EXPECT_EQ(likes + 1, list->discussionAt(1)->likeCount);
    // The stack may free the thread once it has slid out, and this test holds no reference to it.
    // The checks after this go through the list.
    thread->clickBack();
    run(0.6);
    EXPECT_EQ(list, stack->topView());
    qp::QPDiscussionView::resetSearchMode();
}

}  // namespace
}  // namespace qptest

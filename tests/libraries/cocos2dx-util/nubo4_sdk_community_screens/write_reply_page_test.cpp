// The reply writer against the seeded community server, opened through the registry by a small
// thread stand-in pushed over the discussion list: what it sends, the order of a success (the
// count raised in the list in use, the notification, the pop, the tip, the folder, the thread),
// search mode, an id listed twice, a page that always starts empty and takes its images with it,
// signed out, a refused token and a refusal.
#include <filesystem>

#include "CCAutoreleasePool.h"

#include "community-server/crypto.h"
#include "qp/qp_drafts.h"
#include "qp/qp_post_reply_delegate.h"
#include "qp/qp_sheet_view.h"
#include "qp/qp_write_reply_view.h"
#include "reply_support.h"
#include "vk/button.h"
#include "vk/label.h"
#include "vk/text_input.h"
#include "vk/utf.h"
#include "writer_support.h"

namespace qptest {
namespace {

// The thread that opens the writer: a blank page that answers for one discussion.
class ThreadStandIn : public qp::QPBaseView, public qp::PostReplyDelegate, public qp::LoginDelegate {
public:
    // The new page is autoreleased, so the returned pointer holds only until the pool is drained
    // unless something retains it. Pushing it on the stack or calling retain() by hand must come
    // first.
    static ThreadStandIn* create(long long id)
    {
        auto* page = new ThreadStandIn();
        page->setFrame(vk::Rect(0, 0, 400, 280));
        page->id = id;
        page->autorelease();
        return page;
    }
    // This id, not the row number, ends up as the request's qna_id, which is how a test can point
    // the writer at a discussion that its row does not show.
    long long replyDiscussionId() const override { return id; }
    // The count goes up before the hook runs, so a hook already finds this call in told. The hook
    // is optional: an empty std::function would throw if called, hence the check.
    void postReplySuccess() override
    {
        ++told;
        if (onTold) onTold();
    }
    // Senders are kept as plain pointers without a retain. The tests compare them with the
    // writer's address and do not call through them.
    void willLogin(cocos2d::CCObject* sender) override { loginSenders.push_back(sender); }
    void willBindSns(int) override {}

    long long id = 0;
    int told = 0;
    std::function<void()> onTold;
    std::vector<cocos2d::CCObject*> loginSenders;
};

// The path as the server records it. The engine's callback table is asked for the same call
// without the leading "/2".
const char* const kCreate = "/2/comment/reply/create";

std::string field(const testsupport::RecordedRequest& request, const std::string& name)
{
    for (const auto& pair : request.fields) {
        if (pair.first == name) return pair.second;
    }
    return "<none>";
}

// A test opens a thread and its writer, fills the page with type() and addPicture(), calls
// postReply() and waits in settleCreate() before it reads what reached the server, the lists, the
// listener and the thread.
class WriteReplyTest : public SignedInReplyTest {
protected:
    // The thread of a row of the list in use pushed over the list, and its writer over it.
    qp::QPWriteReplyView* open(int row, int type = 1, long long idOffset = 0)
    {
        // The row counts in whichever list is in use at this moment, so a test that wants search
        // results has to enter search mode before it calls open().
        const qp::QPList<qp::QPDiscussion>& list =
            qp::QPDiscussionView::isSearchDiscussion() ? store()->gameSearchDiscussions() : store()->gameDiscussions();
        // at() throws for a row outside the list instead of reading past its end. A nonzero
        // idOffset moves the thread's id away from the row's discussion while the writer still
        // gets the row itself.
        thread = ThreadStandIn::create(list.at(static_cast<size_t>(row))->questionId + idOffset);
        stack->pushView(thread);
        run(0.6);
        return openOver(thread, row, type);
    }
    qp::QPWriteReplyView* openOver(ThreadStandIn* opener, int row, int type)
    {
        auto* writer =
            pushWriter<qp::QPWriteReplyView>(stack, "write_reply", qp::QPPageArgs{opener, row, type}, opener);
        // EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
        // function that returns a pointer. Callers therefore check the result again with ASSERT_NE
        // before they use it.
        EXPECT_NE(nullptr, writer);
        return writer;
    }
    void type(qp::QPWriteReplyView* writer, const std::string& text)
    {
        writer->textView()->setText(text);
        // The change is posted by hand so that the writer handles the new text as an edit, which
        // is when its counter and the length limit are brought up to date.
        vk::NotificationCenter::shared().post(vk::kTextViewTextDidChangeNotification, writer->textView());
    }
    // Callers pass a different width for each picture of a page, so the image bytes differ. The
    // ASSERT inside ends this helper and not the calling test.
    void addPicture(qp::QPWriteReplyView* writer, int width)
    {
        const std::string png = pictureBytes(width, 30, 90);
        ASSERT_TRUE(writer->storeImage(vk::Image::withData(png.data(), png.size())));
    }
    // False means the request was still running when the wait ran out. The writer is read through
    // a plain pointer at each poll, so it has to stay alive for the whole wait.
    bool settleCreate(qp::QPWriteReplyView* writer)
    {
        return drainUntil([writer] { return !writer->isSending(); }, 8000);
    }
    std::string replyFolder() const { return data.file("Library/Caches/replyDraft"); }
    // The error_code form of the iterator does not throw when the folder is missing, so a folder
    // that is gone and one that is empty both count as 0.
    size_t filesInFolder() const
    {
        std::error_code error;
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(replyFolder(), error);
             !error && it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }
    // Reads the label of the cell and not the model, so it shows whether the list on screen was
    // refreshed. With no cell for the row, dynamic_cast passes the null on and the text "<no
    // cell>" makes the comparison fail legibly.
    std::string replyCountShown(int row) const
    {
        auto* cell = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, row)));
        return cell ? cell->replycountLabel()->text() : "<no cell>";
    }
    // Takes what is left of the 1000 and not what was typed, counted in UTF-16 units.
    static std::string counter(int left) { return qp::formatText(qp::QPUtils::loadString("s_wordcount_tip"), {left}); }

    // Set by open() alone. A test that calls openOver() with its own opener has to look at that
    // opener instead.
    ThreadStandIn* thread = nullptr;
};

TEST_F(WriteReplyTest, ASuccessRaisesTheListsCountPostsTheNotificationPopsTipsClearsTheFolderAndTellsTheThread)
{
    // The row starts at 0, so a single raise is plain in the model as 1 and in the cell as "1
    // reply".
    ASSERT_EQ("0 replies", replyCountShown(1));
    qp::QPWriteReplyView* writer = open(1);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(1, writer->qType());
    EXPECT_EQ(1, writer->qIndex());
    type(writer, "Build the mill by the river");
    addPicture(writer, 30);
    addPicture(writer, 31);
    // A listed image whose file went is left out of the upload.
    addPicture(writer, 32);
    // The writer's list still names three images after this; the upload below is expected to carry
    // two, numbered 0 and 1.
    std::filesystem::remove(qp::QPUtils::imageDraftPath(writer->datasource()[2], 1));

    // What each step of a success finds done.
    struct Seen {
        // These defaults alone would satisfy the checks that the thread finds the page popped and
        // the folder gone. The told count and the tip text are what prove that the thread's hook
        // ran.
        bool raised = false;
        bool onTop = false;
        std::string tip;
        bool folder = false;
    };
    Seen atNotification, atThread;
    qp::QPDiscussion* d14 = store()->gameDiscussions()[1].get();
    // The hooks set below reach the Seen records through references to locals, so they may fire
    // only while this test body runs. Waiting in settleCreate() keeps the success inside it.
    const auto look = [&](Seen& seen) {
        seen.raised = d14->replyTotalCount == 1;
        seen.onTop = stack->topView() == writer;
        seen.tip = tip();
        seen.folder = std::filesystem::exists(replyFolder());
    };
    listener->onHeard = [&] { look(atNotification); };
    thread->onTold = [&] { look(atThread); };

    writer->postReply();
    writer->postReply();  // a second tap while the first runs
    EXPECT_EQ("*", tip());
    EXPECT_FALSE(writer->textView()->isFirstResponder()) << "the keyboard went";
    ASSERT_TRUE(settleCreate(writer));

    const auto sent = server.server->requests(kCreate);
    // Two calls of postReply() gave one request.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("tok-alda", field(sent[0], "token"));
    EXPECT_EQ(std::to_string(d14->questionId), field(sent[0], "qna_id"));
    EXPECT_EQ("Build the mill by the river", field(sent[0], "content"));
    // The reply is tied to its discussion by qna_id, and no game is sent along.
    EXPECT_EQ("<none>", field(sent[0], "game_id"));
    ASSERT_EQ(2u, sent[0].files.size());
    EXPECT_EQ("images0", sent[0].files[0].field);
    EXPECT_EQ("images1", sent[0].files[1].field);

    ASSERT_EQ(1u, listener->infos.size());
    EXPECT_EQ(1, listener->number(0, "qType"));
    EXPECT_EQ(1, listener->number(0, "qIndex"));
    EXPECT_EQ(d14->questionId, listener->number(0, "qid"));
    EXPECT_TRUE(atNotification.raised) << "the count first";
    EXPECT_TRUE(atNotification.onTop) << "then the notification, before the pop";
    EXPECT_EQ(1, thread->told);
    EXPECT_FALSE(atThread.onTop) << "popped";
    EXPECT_EQ(qp::QPUtils::loadString("s_reply_success"), atThread.tip);
    EXPECT_FALSE(atThread.folder) << "the folder went before the thread heard";
    EXPECT_FALSE(qp::QPEngine::shareQPEngine()->hasFunction("/comment/reply/create")) << "callbacks forgotten";

    EXPECT_EQ(1, d14->replyTotalCount);
    EXPECT_EQ(2, store()->gameDiscussions()[0]->replyTotalCount) << "no other discussion";
    EXPECT_EQ("1 reply", replyCountShown(1)) << "the list shows it";
    run(0.6);
    EXPECT_EQ(thread, stack->topView());
}

TEST_F(WriteReplyTest, FromSearchModeTheCountRisesInTheSearchListOnly)
{
    search("harbour");
    ASSERT_EQ(3u, store()->gameSearchDiscussions().size());
    qp::QPDiscussion* hit = store()->gameSearchDiscussions()[0].get();
    // The same discussion exists as two objects, one in each list, with equal ids and different
    // addresses. A raise in one therefore does not show in the other, and the test can tell which
    // list was touched.
    qp::QPDiscussion* inGameList = store()->gameDiscussions()[0].get();
    ASSERT_EQ(hit->questionId, inGameList->questionId) << "d15 in both lists";
    ASSERT_NE(hit, inGameList);
    ASSERT_EQ(2, hit->replyTotalCount);

    qp::QPWriteReplyView* writer = open(0);
    ASSERT_NE(nullptr, writer);
    type(writer, "Tolls are too high");
    writer->postReply();
    ASSERT_TRUE(settleCreate(writer));
    EXPECT_EQ(3, hit->replyTotalCount);
    EXPECT_EQ(2, inGameList->replyTotalCount);
    EXPECT_EQ("3 replies", replyCountShown(0));
    ASSERT_EQ(1u, listener->infos.size());
    EXPECT_EQ(hit->questionId, listener->number(0, "qid"));
}

TEST_F(WriteReplyTest, OfTwoDiscussionsWithTheSameIdOnlyTheFirstIsRaised)
{
    // Search mode with a result list that holds one id twice.
    const long long id = store()->gameDiscussions()[1]->questionId;
    page->searchBarView()->textField()->becomeFirstResponder();
    // Typing into the focused field is enough to enter search mode. The results are then parsed
    // from a hand-made answer, since the test needs one id twice.
    page->searchBarView()->textField()->insertText("x");
    ASSERT_TRUE(qp::QPDiscussionView::isSearchDiscussion());
    Json::Value reply(Json::objectValue);
    reply["total"] = 2;
    for (const char* text : {"first", "second"}) {
        Json::Value qna(Json::objectValue);
        qna["qna_id"] = Json::Int64(id);
        qna["content"] = text;
        qna["reply_total"] = 4;
        reply["qnas"].append(qna);
    }
    store()->parseSearchDisscussionList(reply);
    ASSERT_EQ(2u, store()->gameSearchDiscussions().size());

    // The writer is opened from row 1, the second of the twins, yet the first goes from 4 to 5.
    // The discussion to raise is thus found by id from the front of the list, not by the row the
    // writer was given.
    qp::QPWriteReplyView* writer = open(1);
    ASSERT_NE(nullptr, writer);
    type(writer, "Twice?");
    writer->postReply();
    ASSERT_TRUE(settleCreate(writer));
    EXPECT_EQ(5, store()->gameSearchDiscussions()[0]->replyTotalCount);
    EXPECT_EQ(4, store()->gameSearchDiscussions()[1]->replyTotalCount);
    // The game list holds this id too and stays at 0, because search mode is on.
    EXPECT_EQ(0, store()->gameDiscussions()[1]->replyTotalCount);
}

TEST_F(WriteReplyTest, AReplyToADiscussionOutsideTheListInUseRaisesNothingButStillTellsEveryone)
{
    // The thread was opened from the main page (type 0) for a discussion past the first page.
    community::ListQuery query;
    query.snapshot = INT64_MAX;
    // The discussion is looked up in the server's own store, as the list on the page does not hold
    // it.
    const auto d01 = server.store->discussions(1, "d01", query);
    ASSERT_EQ(1u, d01.items.size());
    auto* opener = ThreadStandIn::create(d01.items[0].id);
    stack->pushView(opener);
    run(0.6);
    // Row 1 of the game list belongs to another discussion. If the raise went by row, that one
    // would change from 0 to 1, which the loop and the cell check below would catch.
    qp::QPWriteReplyView* writer = openOver(opener, 1, 0);
    ASSERT_NE(nullptr, writer);
    type(writer, "Old news");
    writer->postReply();
    ASSERT_TRUE(settleCreate(writer));
    ASSERT_EQ(1u, server.server->requests(kCreate).size());
    ASSERT_EQ(1u, listener->infos.size());
    EXPECT_EQ(0, listener->number(0, "qType"));
    // Type and row are passed on as the writer got them, even though the row does not match here.
    // A receiver has to go by qid to know the discussion.
    EXPECT_EQ(1, listener->number(0, "qIndex"));
    EXPECT_EQ(opener->id, listener->number(0, "qid"));
    for (const auto& d : store()->gameDiscussions())
        EXPECT_EQ(d->content == "Harbour tolls, post d15" ? 2 : 0, d->replyTotalCount);
    EXPECT_EQ("0 replies", replyCountShown(1));
    EXPECT_EQ(1, opener->told);
}

TEST_F(WriteReplyTest, ANewPageIsEmptyEvenAfterOneWasLeftWithTextAndTheLeftImagesGoWithIt)
{
    qp::QPWriteReplyView* writer = open(2);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ("1000字", writer->labelLimit()->text()) << "until the first edit";
    EXPECT_EQ(qp::QPUtils::loadString("s_input_reply_tip"), writer->textView()->placeholder());
    EXPECT_TRUE(writer->textView()->isFirstResponder()) << "the keyboard comes at once";
    type(writer, "Half a thought");
    // "Half a thought" is 14 characters long, and 1000 - 14 = 986.
    EXPECT_EQ(counter(986), writer->labelLimit()->text());
    addPicture(writer, 40);
    addPicture(writer, 41);
    EXPECT_EQ(2u, filesInFolder());
    EXPECT_TRUE(qp::QPUtils::loadDraftWithType(1).isNull()) << "no text draft";
    cocos2d::CCWeakRef<qp::QPWriteReplyView> weak(writer);
    writer->clickBack();
    run(0.6);
    // The run lets the pop finish, and draining the pool then drops the references still waiting
    // there. Only after both can the page be gone, so the folder is checked after this. The old
    // writer pointer must not be used until it is assigned again below.
    cocos2d::CCPoolManager::getInstance()->finalize();
    ASSERT_EQ(nullptr, weak.get());
    EXPECT_EQ(0u, filesInFolder()) << "the images went with the page";
    EXPECT_EQ(thread, stack->topView());

    // The first thread is still on the stack, so openOver() reuses it where open() would push a
    // second one.
    writer = openOver(thread, 2, 1);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ("", writer->textView()->text());
    EXPECT_TRUE(writer->datasource().empty());
    EXPECT_EQ(0, writer->tableView()->numberOfRows(0));
    EXPECT_EQ("1000字", writer->labelLimit()->text());
}

TEST_F(WriteReplyTest, TheTextIsCutBeforeACharacterThatWouldCrossTheLimitAndTheSheetCancelsWithSCancel)
{
    qp::QPWriteReplyView* writer = open(0);
    ASSERT_NE(nullptr, writer);
    // An emoji (two UTF-16 units) across the limit: cut before it, never half of it.
    window->insertText(std::string(999, 'b') + "\xF0\x9F\x8F\xB0" + "c");
    std::string text = writer->textView()->text();
    EXPECT_TRUE(vk::isValidUtf8(text));
    EXPECT_EQ(999u, vk::utf16Length(text));
    EXPECT_EQ(counter(1), writer->labelLimit()->text());
    // 998 + 2 is exactly 1000, so the emoji stays and just the "e" goes. In UTF-8 bytes this text
    // is 1002 long, which shows that the limit does not count bytes.
    type(writer, std::string(998, 'd') + "\xF0\x9F\x8F\xB0" + "e");
    EXPECT_EQ(std::string(998, 'd') + "\xF0\x9F\x8F\xB0", writer->textView()->text()) << "the emoji fits whole";
    EXPECT_EQ(counter(0), writer->labelLimit()->text());

    writer->clickAddImgBtn();
    // The sheet sits on the same view stack as the pages, so it is found as the top view, and
    // cancelling has to bring the writer back to the top.
    auto* sheet = dynamic_cast<qp::QPSheetView*>(stack->topView());
    ASSERT_NE(nullptr, sheet);
    ASSERT_EQ(2, sheet->buttonCount());
    EXPECT_EQ(qp::QPUtils::loadString("s_sheet_photo"), sheet->buttonAt(0)->currentTitle());
    EXPECT_EQ(qp::QPUtils::loadString("s_cancel"), sheet->buttonAt(1)->currentTitle());
    sheet->buttonAt(1)->sendActions(vk::ControlEvent_TouchUpInside);
    run(0.3);
    EXPECT_EQ(writer, stack->topView());
}

TEST_F(WriteReplyTest, SignedOutAsksToSignInAndSendsNothing)
{
    qp::QPWriteReplyView* writer = open(0);
    ASSERT_NE(nullptr, writer);
    type(writer, "Who runs the market?");
    // The user is cleared after the writer has opened, so it is postReply() that has to notice it.
    store()->clearCurrentUser();
    writer->postReply();
    ASSERT_EQ(1u, thread->loginSenders.size());
    EXPECT_EQ(writer, thread->loginSenders[0]);
    EXPECT_FALSE(writer->isSending());
    EXPECT_EQ("", tip());
    // Pending work is run out first; otherwise an empty request list could merely mean that the
    // server was asked too early.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(server.server->requests(kCreate).empty());
    EXPECT_EQ(writer, stack->topView());
    EXPECT_TRUE(listener->infos.empty());
}

TEST_F(WriteReplyTest, ARefusedTokenOrARefusalKeepsPageTextAndImagesAndRaisesNothing)
{
    struct Case {
        const char* name;
        const char* token;
        long long idOffset;  // from the row's discussion
        bool signsOut;
    };
    // Each case breaks one thing: a bad token with a real discussion, then a good token with an id
    // 1000 away from the row's own.
    const Case cases[] = {{"refused token", "stale-token", 0, true}, {"no such discussion", "tok-alda", 1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signing in belongs inside the loop because the first case ends with the user signed out.
        signIn(c.token);
        qp::QPWriteReplyView* writer = open(1, 1, c.idOffset);
        ASSERT_NE(nullptr, writer);
        type(writer, "Granary or church?");
        addPicture(writer, 30);
        writer->postReply();
        ASSERT_TRUE(settleCreate(writer));
        EXPECT_EQ(writer, stack->topView());
        EXPECT_EQ("Granary or church?", writer->textView()->text());
        ASSERT_EQ(1u, writer->datasource().size());
        EXPECT_FALSE(qp::QPUtils::imageDraftPath(writer->datasource()[0], 1).empty());
        EXPECT_EQ(0, store()->gameDiscussions()[1]->replyTotalCount);
        EXPECT_TRUE(listener->infos.empty());
        EXPECT_EQ(0, thread->told);
        if (c.signsOut) {
            // A refused token signs the user out both in memory and in the saved defaults.
            EXPECT_EQ(nullptr, store()->currentUser().get());
            EXPECT_FALSE(defaultsOnDisk().isMember("qpcurrentuser"));
            ASSERT_EQ(1u, thread->loginSenders.size());
            EXPECT_EQ(writer, thread->loginSenders[0]);
            EXPECT_FALSE(writer->textView()->isFirstResponder());
            EXPECT_FALSE(qp::QPEngine::shareQPEngine()->hasFunction("/comment/reply/create")) << "callbacks forgotten";
        } else {
            EXPECT_EQ("no such discussion", tip());
            EXPECT_TRUE(thread->loginSenders.empty());
        }
        // Both the writer and its thread are taken off, so the next case starts from the list. Its
        // new thread also starts with told at 0 and no login senders.
        writer->clickBack();
        run(0.6);
        stack->popView();
        run(1.5);
    }
}

// Failed answers of every kind tip; one that says nothing tips "s_post_failed". The writer
// keeps text and picture each time.
TEST_F(WriteReplyTest, EveryFailedAnswerTipsAndKeepsTextAndImages)
{
    using testsupport::ScriptedReply;
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string tip;
    };
    // The cases cover a server message under an HTTP error, a body that is not JSON, an error with
    // no message at all, and a refusal under status 200, where the nonzero error_code alone marks
    // the failure.
    const Case cases[] = {
        {"413 with a message",
         ScriptedReply::text(413, "{\"error_code\":150110,\"error_msg\":\"too large\"}", "application/json"),
         "too large"},
        {"503 HTML", ScriptedReply::text(503, "<html>busy</html>", "text/html"), "返回格式错误"},
        {"400 without a message", ScriptedReply::text(400, "{\"error_code\":400}", "application/json"),
         qp::QPUtils::loadString("s_post_failed")},
        {"refusal with an empty message",
         ScriptedReply::text(200, "{\"error_code\":7,\"error_msg\":\"\"}", "application/json"),
         qp::QPUtils::loadString("s_post_failed")},
    };
    // One writer serves all the cases, so each round also shows that a reply can be posted again
    // after a failure.
    qp::QPWriteReplyView* writer = open(1);
    ASSERT_NE(nullptr, writer);
    type(writer, "Granary or church?");
    addPicture(writer, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted answer has to be in place before postReply() sends the request.
        server.server->reply(kCreate, c.reply);
        writer->postReply();
        ASSERT_TRUE(settleCreate(writer));
        EXPECT_EQ(c.tip, tip());
        EXPECT_EQ(writer, stack->topView());
        EXPECT_EQ("Granary or church?", writer->textView()->text());
        ASSERT_EQ(1u, writer->datasource().size());
        EXPECT_FALSE(qp::QPUtils::imageDraftPath(writer->datasource()[0], 1).empty());
        EXPECT_TRUE(listener->infos.empty());
        EXPECT_EQ(0, thread->told);
        run(1.5);
    }
    writer->clickBack();
    run(0.6);
}

TEST_F(WriteReplyTest, TheThreadIsHeldWeaklyAndOnlyAThreadOpensTheWriter)
{
    // The pages are registered here because makePage() is called directly. It gives null both for
    // an opener that is not a thread and for no opener at all.
    qp::registerCommunityPages();
    EXPECT_EQ(nullptr, qp::makePage("write_reply", vk::Rect(0, 0, 400, 280), qp::QPPageArgs{page, 0, 1}))
        << "the list is no thread";
    EXPECT_EQ(nullptr, qp::makePage("write_reply", vk::Rect(0, 0, 400, 280)));

    ThreadStandIn* opener = ThreadStandIn::create(store()->gameDiscussions()[0]->questionId);
    // This thread is not pushed on the stack, so the retain is what keeps it alive until the test
    // lets go.
    opener->retain();
    cocos2d::CCWeakRef<ThreadStandIn> weak(opener);
    qp::QPWriteReplyView* writer = openOver(opener, 0, 1);
    ASSERT_NE(nullptr, writer);
    type(writer, "Gone already");
    writer->postReply();
    // The reply is already on its way when the thread loses both references, the retained one here
    // and the autoreleased one when the pool is drained. The answer then finds no thread to tell.
    opener->release();
    cocos2d::CCPoolManager::getInstance()->finalize();
    ASSERT_EQ(nullptr, weak.get()) << "the writer keeps no thread alive";
    ASSERT_TRUE(settleCreate(writer));
    EXPECT_EQ(1u, listener->infos.size());
    // Without a thread the rest of the success still happens: the notification goes out and the
    // count rises from 2 to 3.
    EXPECT_EQ(3, store()->gameDiscussions()[0]->replyTotalCount);
}

}  // namespace
}  // namespace qptest

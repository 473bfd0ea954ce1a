// The discussion writer against the community server: the text limit and counter, images from
// the album and the game's screenshot, the draft across openings, sending with its three
// outcomes, and the page's registration.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "CCAutoreleasePool.h"

#include "community-server/crypto.h"
#include "cut_short_picture.h"
#include "qp/qp_data_center.h"
#include "qp/qp_drafts.h"
#include "qp/qp_pic_view.h"
#include "qp/qp_post_discussion_delegate.h"
#include "qp/qp_sheet_view.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "qp/qp_write_discussion_view.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/text_input.h"
#include "vk/utf.h"
#include "writer_support.h"

namespace {

// The list that opened the writer and the panel asked to sign in.
class Opener : public cocos2d::CCObject, public qp::PostDiscussionDelegate, public qp::LoginDelegate {
public:
    void postDiscussionSuccess() override { ++posted; }
    // The sender is stored without a retain and serves only to be compared with the page's
    // address.
    void willLogin(cocos2d::CCObject* sender) override { loginSenders.push_back(sender); }
    void willBindSns(int) override {}
    int posted = 0;
    std::vector<cocos2d::CCObject*> loginSenders;
};

std::string field(const testsupport::RecordedRequest& request, const std::string& name)
{
    for (const auto& pair : request.fields) {
        if (pair.first == name) return pair.second;
    }
    return "<none>";
}

// A screenshot supplier: a picture, or none.
class Supplier : public platform::Nubo4CommunityScreenshotDelegate {
public:
    cocos2d::CCObject* nubo4CommuntiyScreenshot() override
    {
        // Counted before the checks below, so a call that yields no picture is counted as well.
        ++asked;
        if (!give) return nullptr;
        if (unencodable) {
            // This picture exists but cannot be stored as JPEG, which is a different failure from
            // returning none.
            vk::Image* image = qptest::cutShortPicture();
            image->retain();
            return image;
        }
        // The width of 64 is what a test reads back from the draft to recognise the screenshot.
        // Both kinds of picture are retained before the return, so the caller gets a reference
        // that draining a pool does not take away.
        const std::string png = qptest::pictureBytes(64, 40, 180);
        vk::Image* image = vk::Image::withData(png.data(), png.size());
        image->retain();
        return image;
    }
    bool give = true;
    bool unencodable = false;
    int asked = 0;
};

class WriteDiscussionTest : public qptest::WriterTest {
protected:
    // The member has to be on the server and signed in before a test opens the writer, because
    // sending uses the token and the draft is tied to the user id.
    void SetUp() override
    {
        WriterTest::SetUp();
        opener = new Opener();
        member = addMember(server);
        signIn(member);
    }
    void TearDown() override
    {
        // The supplier and the wait clock are shared settings, while the tests hand in local
        // objects and lambdas that refer to local variables. Both are therefore reset first,
        // before the opener and the inherited fixture go.
        qp::QPUtils::setNubo4CommunityScreenshotDelegate(nullptr);
        qp::QPUtils::setScreenshotWaitClock({}, {});
        opener->release();
        WriterTest::TearDown();
    }

    // Takes the server as a parameter, because a test with a faulty server has to add the member
    // there too. The store is given the token's SHA-256 while signIn() uses the plain token, so
    // the two literals must stay the same.
    static long long addMember(qptest::CommunityServer& on)
    {
        community::NewMember m;
        m.email = "alda@test.invalid";
        m.nickname = "Alda";
        int64_t id = 0;
        EXPECT_EQ(community::Outcome::Ok, on.store->addMember(m, &id));
        on.store->addToken(community::sha256Hex("tok-alda"), id, 1);
        return id;
    }
    // Feeds a login reply straight to the data center, without a request. The qna_count of 4 is
    // the discussion count that a successful send later raises to 5.
    static void signIn(long long id)
    {
        Json::Value reply(Json::objectValue);
        reply["user_id"] = Json::Int64(id);
        reply["nickname"] = "Alda";
        reply["token"] = "tok-alda";
        reply["qna_count"] = 4;
        ASSERT_TRUE(qp::QPDataCenter::shareDataCenter()->parseLogin(reply));
    }

    // The registry's page, pushed over the root as the list does.
    qp::QPWriteDiscussionView* open()
    {
        auto* page = qptest::pushWriter<qp::QPWriteDiscussionView>(stack, "write_discussion",
                                                                   qp::QPPageArgs{opener, -1}, opener);
        EXPECT_NE(nullptr, page);
        return page;
    }
    void leave(qp::QPWriteDiscussionView* page)
    {
        // Back starts the leaving, the run lets it finish, and emptying the autorelease pools
        // drops the last references they hold. Without that the page could outlive this call, and
        // the test of the abandoned screenshot wait depends on it being gone.
        page->clickBack();
        run(0.6);
        cocos2d::CCPoolManager::getInstance()->finalize();
    }
    // Builds the expected label from the same string resource as the page, so a new wording does
    // not break the tests; left is the number of units still free.
    static std::string counter(int left) { return qp::formatText(qp::QPUtils::loadString("s_wordcount_tip"), {left}); }
    // The width is the picture's mark: tests store pictures of different widths and tell them
    // apart when reading them back. Storing has to succeed, or the later counts would mislead.
    void addPicture(qp::QPWriteDiscussionView* page, int width)
    {
        const std::string png = qptest::pictureBytes(width, 30, 90);
        ASSERT_TRUE(page->storeImage(vk::Image::withData(png.data(), png.size())));
    }
    std::string draftFolder() const { return data.file("Library/Caches/disscussionDraft"); }
    // Replies to the create call.
    bool settleCreate(qp::QPWriteDiscussionView* page)
    {
        // Waits on the page's own flag, which falls after success and failure alike, so the tests
        // of both can use it.
        return drainUntil([page] { return !page->isSending(); }, 8000);
    }

    Opener* opener = nullptr;
    long long member = 0;
};

TEST_F(WriteDiscussionTest, PastingPastTheLimitKeepsAThousandUnitsAndNeverHalfACharacter)
{
    qp::QPWriteDiscussionView* page = open();
    ASSERT_NE(nullptr, page);
    EXPECT_TRUE(page->textView()->isFirstResponder()) << "the keyboard comes at once";
    EXPECT_EQ(counter(1000), page->labelLimit()->text());

    // One unit over the limit: the last letter is dropped and the counter stands at 0, not at -1.
    window->insertText(std::string(1001, 'a'));
    EXPECT_EQ(std::string(1000, 'a'), page->textView()->text());
    EXPECT_EQ(counter(0), page->labelLimit()->text());

    // An emoji (two UTF-16 units) across the limit: cut before it.
    page->textView()->setText("");
    // 999 letters and the emoji's two units make 1001, so a cut at 1000 would split the emoji. It
    // goes whole, leaving 999 units and one free; the "c" behind it is not moved up into the free
    // place.
    window->insertText(std::string(999, 'b') + "\xF0\x9F\x8F\xB0" + "c");
    const std::string text = page->textView()->text();
    EXPECT_TRUE(vk::isValidUtf8(text));
    EXPECT_EQ(999u, vk::utf16Length(text));
    EXPECT_EQ(counter(1), page->labelLimit()->text());
    // The draft holds the cut text.
    EXPECT_EQ(text, qp::QPUtils::loadDraftWithType(0)["content"].asString());
}

TEST_F(WriteDiscussionTest, TextAndImagesComeBackFromTheDraftAndTwoImagesOfOneSecondBothSurvive)
{
    qp::QPWriteDiscussionView* page = open();
    window->insertText("Harbour tolls");
    addPicture(page, 41);
    addPicture(page, 42);  // the same second
    ASSERT_EQ(2u, page->datasource().size());
    EXPECT_NE(page->datasource()[0], page->datasource()[1]);
    EXPECT_EQ("1709631000.jpg", page->datasource()[0]);
    // The plain name is already taken by the first picture, so the second gets a suffix; with the
    // same name it would replace the first one's file.
    EXPECT_EQ("1709631000-1.jpg", page->datasource()[1]);
    // Deleting all text keeps the earlier text in the draft.
    page->textView()->setText("");
    // setText() is followed by the notification, posted by hand, so that the page handles the
    // change as it would handle typing.
    vk::NotificationCenter::shared().post(vk::kTextViewTextDidChangeNotification, page->textView());
    leave(page);

    page = open();
    EXPECT_EQ("Harbour tolls", page->textView()->text());
    EXPECT_EQ(counter(1000 - 13), page->labelLimit()->text()) << "the restored text is counted at once";
    ASSERT_EQ(2, page->tableView()->numberOfRows(0));
    // The two widths show that each name still leads to its own picture and that the order
    // survived the reopening.
    int widths[2] = {0, 0};
    for (int row = 0; row < 2; ++row) {
        vk::Image* image = qp::QPUtils::loadImageFromDraft(page->datasource()[static_cast<size_t>(row)], 0);
        ASSERT_NE(nullptr, image);
        widths[row] = image->pixelsWide();
    }
    EXPECT_EQ(41, widths[0]);
    EXPECT_EQ(42, widths[1]);
    auto* cell = dynamic_cast<qp::QPSelectedPhotoCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 0)));
    ASSERT_NE(nullptr, cell);
    EXPECT_NE(nullptr, cell->imgView()->image());

    // Deleting a row removes its file and its key.
    const std::string gone = page->datasource()[0];
    // The name was copied beforehand, since the tap takes it out of the list. The other picture
    // keeps its "-1" name, so names are not handed out anew after a deletion.
    tap(cell->deleteButton());
    EXPECT_EQ(std::vector<std::string>{"1709631000-1.jpg"}, page->datasource());
    EXPECT_EQ("", qp::QPUtils::imageDraftPath(gone, 0));
    EXPECT_EQ(1u, qp::QPUtils::loadDraftWithType(0)["filepaths"].size());
}

// A draft comes back to its writer only: after a refused token signed the member out (text
// typed meanwhile included) and after a draft of an older version that named nobody; another
// member finds an empty writer and the draft's text and pictures gone.
TEST_F(WriteDiscussionTest, ADraftComesBackToItsWriterAndNeverToAnotherMember)
{
    struct Case {
        const char* name;
        long long reader;  // 0: the writer again
        bool ownerless;    // the draft file written without its writer
        bool restored;
    };
    const Case cases[] = {{"the writer, signed out between", 0, false, true},
                          {"another member", 4242, false, false},
                          {"a draft naming nobody", 0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs the writer in afresh, because the case before ended with the reader's login in
        // place.
        signIn(member);
        qp::QPWriteDiscussionView* page = open();
        window->insertText("Harbour tolls");
        addPicture(page, 41);
        // Signed out as a refused token does, then one more letter.
        qp::QPDataCenter::shareDataCenter()->clearCurrentUser();
        // This letter is saved while nobody is signed in; the draft must still belong to the
        // member who began it, or the first case could not get it back.
        window->insertText("!");
        leave(page);
        // Done after the page has gone, so no later save of the page can put the writer's id back.
        if (c.ownerless) {
            Json::Value draft = qp::QPUtils::loadDraftWithType(0);
            draft.removeMember("user_id");
            qp::QPUtils::saveDraftWithType(0, draft);
        }

        Json::Value other(Json::objectValue);
        // A reader of 0 stands for the writer's own id. The token differs from the first one in
        // all cases, so it is the id that decides whose draft it is.
        other["user_id"] = Json::Int64(c.reader ? c.reader : member);
        other["nickname"] = c.reader ? "Bertram" : "Alda";
        other["token"] = "tok-other";
        ASSERT_TRUE(qp::QPDataCenter::shareDataCenter()->parseLogin(other));
        page = open();
        EXPECT_EQ(c.restored ? "Harbour tolls!" : "", page->textView()->text());
        EXPECT_EQ(c.restored ? 1u : 0u, page->datasource().size());
        // "Harbour tolls" has 13 units and the letter typed after signing out makes 14.
        EXPECT_EQ(counter(c.restored ? 1000 - 14 : 1000), page->labelLimit()->text());
        if (!c.restored) {
            EXPECT_FALSE(qp::QPUtils::loadDraftWithType(0).isMember("content"));
            // The draft file itself may remain, so one file is allowed; a picture left beside it
            // would make two.
            size_t files = 0;
            if (std::filesystem::exists(draftFolder())) {
                for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(draftFolder())) ++files;
            }
            EXPECT_LE(files, 1u) << "the other's pictures removed";
        }
        leave(page);
        // Removes what this case left behind, so that the next one starts without a draft.
        qp::QPUtils::delDraft(0);
    }
}

TEST_F(WriteDiscussionTest, TheSheetOffersTheScreenshotOnlyWithASupplierAndASixthImageIsRefused)
{
    qp::QPWriteDiscussionView* page = open();
    tap(page->addImageButton());
    EXPECT_FALSE(page->textView()->isFirstResponder()) << "the keyboard went";
    auto* sheet = dynamic_cast<qp::QPSheetView*>(stack->topView());
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ(2, sheet->buttonCount()) << "album and cancel";
    // Without a supplier the button at index 1 is cancel, and the writer is on top again. With a
    // supplier the screenshot takes index 0 and the sheet has three buttons.
    tap(sheet->buttonAt(1));
    run(0.3);
    EXPECT_EQ(page, stack->topView());

    Supplier supplier;
    qp::QPUtils::setNubo4CommunityScreenshotDelegate(&supplier);
    tap(page->addImageButton());
    sheet = dynamic_cast<qp::QPSheetView*>(stack->topView());
    ASSERT_NE(nullptr, sheet);
    ASSERT_EQ(3, sheet->buttonCount());
    tap(sheet->buttonAt(0));
    run(0.3);
    // Runs what was posted back to the main queue; the picture and the vanished overlay are
    // checked after that.
    http::mainQueue().drain();
    EXPECT_EQ(1, supplier.asked);
    ASSERT_EQ(1u, page->datasource().size());
    EXPECT_EQ("", tip()) << "the overlay went";
    vk::Image* shot = qp::QPUtils::loadImageFromDraft(page->datasource()[0], 0);
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(64, shot->pixelsWide());

    // The screenshot and these four make five, the most the page takes. The next tap then shows a
    // tip where the sheet would have opened.
    for (int i = 0; i < 4; ++i) addPicture(page, 20 + i);
    ASSERT_EQ(5u, page->datasource().size());
    tap(page->addImageButton());
    EXPECT_EQ(page, stack->topView()) << "no sheet";
    EXPECT_EQ(qp::QPUtils::loadString("s_uppic_limit"), tip());
}

TEST_F(WriteDiscussionTest, ASupplierWithoutAPictureDropsTheOverlayAfterTheWaitAndAddsNothing)
{
    Supplier supplier;
    supplier.give = false;
    qp::QPUtils::setNubo4CommunityScreenshotDelegate(&supplier);
    // The wait reads this variable as its clock and its sleep just adds to it, so the whole wait
    // passes without real time being spent.
    double now = 0;
    qp::QPUtils::setScreenshotWaitClock([&now] { return now; }, [&now](double s) { now += s; });
    qp::QPWriteDiscussionView* page = open();
    page->clickSheetScreenshot(nullptr);
    // "*" is what tip() reads while the wheel is up, as opposed to a tip with words.
    EXPECT_EQ("*", tip());
    // The wait runs on the page's own queue and changes now from there, so it has to be over
    // before now is read here.
    page->localQueue().waitUntilAllOperationsAreFinished();
    EXPECT_GE(now, 11);
    http::mainQueue().drain();
    EXPECT_EQ("", tip());
    EXPECT_TRUE(page->datasource().empty());
}

TEST_F(WriteDiscussionTest, APickedAlbumPhotoBecomesAnImage)
{
    testsupport::TempDir album;
    qptest::installAlbum(album.path(), 2);
    qp::QPWriteDiscussionView* page = open();
    page->clickSheetPhotoPicker(nullptr);
    run(0.6);
    auto* picker = dynamic_cast<qp::QPPhotoPickerView*>(stack->topView());
    ASSERT_NE(nullptr, picker);
    qptest::pickAlbumPhoto(picker, 1);
    ASSERT_EQ(1u, page->datasource().size());
    // The width read back shows that the photo at index 1 was stored, not merely that some photo
    // was.
    EXPECT_EQ(21, qp::QPUtils::loadImageFromDraft(page->datasource()[0], 0)->pixelsWide());
}

// A picture that cannot be stored as JPEG (its pixels cut short), or an album photo that no longer decodes, adds
// nothing and is told; the text and the images already there stay.
TEST_F(WriteDiscussionTest, APictureThatCannotBeUsedIsToldAndAddsNothing)
{
    Supplier supplier;
    supplier.unencodable = true;
    qp::QPUtils::setNubo4CommunityScreenshotDelegate(&supplier);
    qp::QPWriteDiscussionView* page = open();
    page->textView()->insertText("the mill");
    addPicture(page, 20);
    // A copy taken before the failures, so that a name added, lost or changed by any of them
    // shows.
    const std::vector<std::string> kept = page->datasource();
    // Three ways to the same tip: a screenshot that cannot be encoded, a picked photo that cannot
    // be encoded, and a picked photo that arrives as null because it did not decode.
    const struct {
        const char* name;
        std::function<void()> give;
    } cases[] = {
        {"screenshot",
         [&] {
             page->clickSheetScreenshot(nullptr);
             http::mainQueue().drain();
         }},
        {"a photo the encoder refuses", [&] { page->photoPicked(nullptr, qptest::cutShortPicture()); }},
        {"a photo that no longer decodes", [&] { page->photoPicked(nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.give();
        EXPECT_EQ(qp::QPUtils::loadString("s_pic_unusable"), tip());
        EXPECT_EQ(kept, page->datasource());
        EXPECT_EQ("the mill", page->textView()->text());
        // Lets the tip go, so that the next case cannot pass on the tip of the one before.
        run(2);
    }
    // A picture that cannot be used ends the attempt: the supplier is not asked a second time for
    // a better one.
    EXPECT_EQ(1, supplier.asked);
}

TEST_F(WriteDiscussionTest, ASendUploadsEveryImageAndSuccessClearsTheDraft)
{
    qp::QPWriteDiscussionView* page = open();
    window->insertText("Mill or bakery first?");
    addPicture(page, 30);
    addPicture(page, 31);
    addPicture(page, 32);
    // A listed image whose file went is left out of the upload.
    std::filesystem::remove(qp::QPUtils::imageDraftPath(page->datasource()[2], 0));
    page->postDiscussion();
    // The first send is still running, so this one must be dropped; the single request counted
    // below shows it.
    page->postDiscussion();  // a second tap while the first runs
    EXPECT_EQ("*", tip());
    EXPECT_FALSE(page->textView()->isFirstResponder());
    ASSERT_TRUE(settleCreate(page));

    const auto sent = server.server->requests("/2/comment/game/create");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("tok-alda", field(sent[0], "token"));
    EXPECT_EQ("1", field(sent[0], "game_id"));
    EXPECT_EQ("Mill or bakery first?", field(sent[0], "content"));
    // Three images are listed and one file is missing, so two go out, in fields numbered from 0.
    ASSERT_EQ(2u, sent[0].files.size());
    EXPECT_EQ("images0", sent[0].files[0].field);
    EXPECT_EQ("images1", sent[0].files[1].field);

    EXPECT_EQ(1, opener->posted);
    EXPECT_EQ(root, stack->topView()) << "popped";
    EXPECT_EQ(qp::QPUtils::loadString("s_create_discussion_success"), tip());
    EXPECT_FALSE(std::filesystem::exists(draftFolder()));
    // signIn() started the count at 4. The raised count has to be in memory and in the stored user
    // as well, so that it is still right after a restart.
    EXPECT_EQ(5, qp::QPDataCenter::shareDataCenter()->currentUser()->postDiscussionCount);
    EXPECT_EQ(5, defaultsOnDisk()["qpcurrentuser"]["postDiscussionCount"].asInt());
}

TEST_F(WriteDiscussionTest, EmptyTextSendsNothing)
{
    qp::QPWriteDiscussionView* page = open();
    addPicture(page, 30);
    // The picture alone is not enough: without text the page shows the tip and does not even start
    // sending.
    page->postDiscussion();
    EXPECT_EQ(qp::QPUtils::loadString("s_content_empty_limit"), tip());
    EXPECT_FALSE(page->isSending());
    EXPECT_TRUE(server.server->requests("/2/comment/game/create").empty());
}

// Back while the discussion is on its way: the list under the writer is left without the
// writer's wheel, and the draft stays for the next opening.
TEST_F(WriteDiscussionTest, BackWhileSendingTakesTheWheelAlongAndKeepsTheDraft)
{
    // The delay holds the answer back, which gives the test time to go back while the send is
    // still open.
    community::Fault fault;
    std::string error;
    ASSERT_TRUE(community::parseFault("/comment/game/create=delay:1500", &fault, &error));
    qptest::CommunityServer slow({fault});
    // This server has a store of its own, so the member and token must be added there and the
    // login repeated with the id it gives.
    signIn(addMember(slow));
    useHost(slow.url());
    qp::QPWriteDiscussionView* page = open();
    page->textView()->setText("Winter stock");
    vk::NotificationCenter::shared().post(vk::kTextViewTextDidChangeNotification, page->textView());
    page->postDiscussion();
    EXPECT_EQ("*", tip());
    page->clickBack();
    // Checked right after the tap, before the page has finished leaving: the wheel must not wait
    // for the answer or for the end of the move.
    EXPECT_EQ("", tip()) << "no wheel over the list";
    run(0.6);
    EXPECT_EQ(root, stack->topView());
    EXPECT_EQ("Winter stock", qp::QPUtils::loadDraftWithType(0)["content"].asString());
}

TEST_F(WriteDiscussionTest, ARefusedTokenATimeOutAndADroppedConnectionKeepPageTextImagesAndDraft)
{
    struct Case {
        const char* name;
        const char* fault;  // "" : the token is refused
    };
    const Case cases[] = {{"refused token", ""}, {"time-out", "delay:4000"}, {"dropped", "drop"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<community::Fault> faults;
        // The refused token needs no fault: the server runs normally and turns the request down
        // because it has never been given "stale-token".
        if (*c.fault) {
            community::Fault fault;
            std::string error;
            ASSERT_TRUE(community::parseFault(std::string("/comment/game/create=") + c.fault, &fault, &error));
            faults.push_back(fault);
        }
        qptest::CommunityServer faulty(faults);
        const long long id = addMember(faulty);
        if (*c.fault)
            signIn(id);
        else {
            // The id is a real member of this server and just the token is unknown, so the refusal
            // can come from nothing else.
            Json::Value stale(Json::objectValue);
            stale["user_id"] = Json::Int64(id);
            stale["nickname"] = "Alda";
            stale["token"] = "stale-token";
            ASSERT_TRUE(qp::QPDataCenter::shareDataCenter()->parseLogin(stale));
        }
        useHost(faulty.url());
        // One opener serves all three cases, so its records are emptied before each.
        opener->loginSenders.clear();
        opener->posted = 0;

        qp::QPWriteDiscussionView* page = open();
        page->textView()->setText("Winter stock");
        vk::NotificationCenter::shared().post(vk::kTextViewTextDidChangeNotification, page->textView());
        addPicture(page, 30);
        page->postDiscussion();
        ASSERT_TRUE(settleCreate(page));
        // Exactly one request: neither a time-out nor a dropped connection may lead to a silent
        // second send, which could post the discussion twice.
        EXPECT_EQ(1u, faulty.server->requests("/2/comment/game/create").size());
        EXPECT_EQ(page, stack->topView());
        EXPECT_EQ("Winter stock", page->textView()->text());
        EXPECT_EQ(1u, page->datasource().size());
        EXPECT_EQ("Winter stock", qp::QPUtils::loadDraftWithType(0)["content"].asString());
        EXPECT_FALSE(qp::QPUtils::imageDraftPath(page->datasource()[0], 0).empty());
        EXPECT_EQ(0, opener->posted);
        // A refused token signs the member out, in memory and on disk, and the page asks for a
        // login naming itself as the sender. The two connection failures ask for no login, since
        // they say nothing about the token.
        if (!*c.fault) {
            EXPECT_FALSE(defaultsOnDisk().isMember("qpcurrentuser"));
            EXPECT_EQ(nullptr, qp::QPDataCenter::shareDataCenter()->currentUser().get());
            ASSERT_EQ(1u, opener->loginSenders.size());
            EXPECT_EQ(page, opener->loginSenders[0]);
        } else {
            EXPECT_FALSE(tip().empty()) << "the transport's message";
            EXPECT_TRUE(opener->loginSenders.empty());
        }
        // The page, its draft and its tip all have to go before the next case, which opens a new
        // writer with another server.
        leave(page);
        qp::QPUtils::delDraft(0);
        run(1.5);
    }
}

// Every failed answer to the create call, whatever its status and body, tips (the server's
// message, the dispatcher's text, or "s_post_failed" when the answer says nothing) and keeps
// page, text, image and draft.
TEST_F(WriteDiscussionTest, EveryFailedAnswerTipsAndKeepsPageTextImagesAndDraft)
{
    testsupport::ScriptedReply cut =
        testsupport::ScriptedReply::text(200, "{\"error_code\":0,\"error_msg\":\"\"}", "application/json");
    // The reply would be a success if it arrived whole; it stops after 10 bytes, so it must count
    // as a failed connection and not as a posted discussion.
    cut.cutAfter = 10;
    struct Case {
        const char* name;
        testsupport::ScriptedReply reply;
        std::string tip;
    };
    // The status does not decide the tip: the 413 shows the server's own words, while a 200 with
    // error_code 7 and an empty message still counts as a failure and gets the general text.
    const Case cases[] = {
        {"413 with a message",
         testsupport::ScriptedReply::text(413, "{\"error_code\":150110,\"error_msg\":\"too large\"}",
                                          "application/json"),
         "too large"},
        {"404 HTML", testsupport::ScriptedReply::text(404, "<html><body>Not Found</body></html>", "text/html"),
         "返回格式错误"},
        {"502 plain text", testsupport::ScriptedReply::text(502, "Bad Gateway", "text/plain"), "返回格式错误"},
        {"400 without a message", testsupport::ScriptedReply::text(400, "{\"error_code\":400}", "application/json"),
         qp::QPUtils::loadString("s_post_failed")},
        {"200 refusal with an empty message",
         testsupport::ScriptedReply::text(200, "{\"error_code\":7,\"error_msg\":\"\"}", "application/json"),
         qp::QPUtils::loadString("s_post_failed")},
        {"cut off", cut, "连接失败"},
    };
    // One page goes through all the cases, so each send also shows that the failure before it left
    // the writer able to send again.
    qp::QPWriteDiscussionView* page = open();
    page->textView()->setText("Winter stock");
    vk::NotificationCenter::shared().post(vk::kTextViewTextDidChangeNotification, page->textView());
    addPicture(page, 30);
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.server->reply("/2/comment/game/create", c.reply);
        page->postDiscussion();
        ASSERT_TRUE(settleCreate(page));
        // The server's record grows over the whole test, so the expected number rises by one for
        // each case.
        EXPECT_EQ(++sent, server.server->requests("/2/comment/game/create").size());
        EXPECT_EQ(c.tip, tip());
        // If the text were empty, a case that expects it would pass with no tip shown at all.
        EXPECT_NE("", qp::QPUtils::loadString("s_post_failed"));
        EXPECT_EQ(page, stack->topView());
        EXPECT_EQ("Winter stock", page->textView()->text());
        ASSERT_EQ(1u, page->datasource().size());
        EXPECT_FALSE(qp::QPUtils::imageDraftPath(page->datasource()[0], 0).empty());
        EXPECT_EQ("Winter stock", qp::QPUtils::loadDraftWithType(0)["content"].asString());
        EXPECT_EQ(0, opener->posted);
        EXPECT_TRUE(opener->loginSenders.empty());
        run(1.5);  // the tip goes
    }
    // Catches a string key that is looked up but has no text in the resources.
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
    leave(page);
}

TEST_F(WriteDiscussionTest, TheKeyboardShrinksTheTextAndBringsTheKeyboardButtonAndHidingUndoesBoth)
{
    qp::QPWriteDiscussionView* page = open();
    // Gives the keyboard time to come up; the heights below hold once it stands.
    run(0.5);
    ASSERT_TRUE(window->isKeyboardVisible());
    EXPECT_EQ(page->minHeight2(), static_cast<int>(page->textView()->frame().size.height)) << "the standard keyboard";
    EXPECT_LT(page->minHeight2(), page->maxHeight());
    EXPECT_NE(nullptr, page->viewWithTag(3)) << "the keyboard button beside send";
    page->clickKeyBoard();
    run(0.5);
    EXPECT_FALSE(window->isKeyboardVisible());
    EXPECT_EQ(page->maxHeight(), static_cast<int>(page->textView()->frame().size.height));
    // The view with tag 3 is the keyboard button, so finding none means it was taken away together
    // with the keyboard.
    EXPECT_EQ(nullptr, page->viewWithTag(3)) << "send alone";
}

TEST_F(WriteDiscussionTest, ADraftThatDoesNotParseCountsAsNone)
{
    // Three kinds of damage: JSON that breaks off, valid JSON that is no object, and an object
    // whose text is a number and whose file list is a string. The last one parses, so the types of
    // the fields have to be checked as well.
    for (const char* bytes : {"{\"content\": \"half", "[1, 2]", "{\"content\": 7, \"filepaths\": \"x.jpg\"}"}) {
        SCOPED_TRACE(bytes);
        // Written before the page opens, because the draft is read on opening.
        qptest::writeBytes(draftFolder() + "/disscussion", bytes);
        qp::QPWriteDiscussionView* page = open();
        EXPECT_EQ("", page->textView()->text());
        EXPECT_TRUE(page->datasource().empty());
        leave(page);
    }
}

TEST_F(WriteDiscussionTest, AScreenshotWaitThatOutlivesThePageTouchesNothing)
{
    Supplier supplier;
    supplier.give = false;
    qp::QPUtils::setNubo4CommunityScreenshotDelegate(&supplier);
    // A clock that never moves: the wait lasts until it is cancelled.
    qp::QPUtils::setScreenshotWaitClock([] { return 0.0; },
                                        [](double) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    qp::QPWriteDiscussionView* page = open();
    page->clickSheetScreenshot(nullptr);
    // A weak reference does not retain the page and turns null once the page is destroyed, so it
    // can tell whether the running wait still holds it.
    cocos2d::CCWeakRef<qp::QPWriteDiscussionView> weak(page);
    leave(page);  // the page goes while the wait runs
    EXPECT_EQ(nullptr, weak.get()) << "the wait keeps nothing alive";
    // Real time, several times the 5 ms step of the clock above, lets the waiting thread see that
    // it was cancelled. The drain then runs anything it posted, which must not touch the page that
    // is gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    http::mainQueue().drain();
    EXPECT_EQ(root, stack->topView());
    EXPECT_EQ(0u, qp::QPUtils::loadDraftWithType(0)["filepaths"].size());
}

TEST_F(WriteDiscussionTest, TappingAThumbnailOpensThePhotoZoomOverTheGame)
{
    qp::QPWriteDiscussionView* page = open();
    addPicture(page, 44);
    auto* cell = dynamic_cast<qp::QPSelectedPhotoCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 0)));
    ASSERT_NE(nullptr, cell);
    // The zoom is added to the view that holds the panel and not pushed on the page stack, so the
    // subviews are counted before the touch.
    const size_t before = parent->subviews().size();
    ASSERT_FALSE(cell->imgView()->subviews().empty());
    // The thumbnail's first subview is the control that takes the touch; the zoom opens on
    // touch-down, without waiting for the finger to lift.
    auto* touch = dynamic_cast<vk::Control*>(cell->imgView()->subviews()[0]);
    ASSERT_NE(nullptr, touch);
    touch->sendActions(vk::ControlEvent_TouchDown);
    ASSERT_EQ(before + 1, parent->subviews().size());
    auto* zoom = dynamic_cast<qp::PicView*>(parent->subviews().back());
    ASSERT_NE(nullptr, zoom);
    // Lets the zoom reach its final frame, which is the whole of the parent's bounds.
    run(0.4);
    EXPECT_EQ(parent->bounds(), zoom->frame());
    ASSERT_NE(nullptr, zoom->imgView()->image());
    // The width of 44 shows that the zoom holds the picture that was added and tapped.
    EXPECT_EQ(44, zoom->imgView()->image()->pixelsWide());
}

}  // namespace

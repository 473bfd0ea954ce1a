// The SNS client against the publisher server on the loopback address: requests held back
// until the user authorised on the server's page, the token stored and the request sent once,
// cancellation, expired SNS tokens, refused application tokens, the parameters and picture
// rules, cookies between authorisations, and no token in any log.
#include <mutex>

#include "nubo4/nubo4_sns_auth_view.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4_requests_support.h"
#include "platform/call_recorder.h"
#include "publisher_server/publisher_routes.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/text_input.h"

using nubo4::Nubo4SnsHelper;
using nubo4::snsString;
using testsupport::ScriptedReply;

namespace {

// Copies each response, so tests can look at results in order and by number after the request has
// gone. The count keeps growing within a test, which is why the waits below name totals.
class Receiver : public cocos2d::CCObject, public nubo4::Nubo4RequestDelegate {
public:
    void onNubo4RequestComplete(const nubo4::Nubo4SDKResponse& response) override { results.push_back(response); }
    // Returning false declines the request before it is sent; such a request brings no response
    // either.
    bool onNubo4RequestPrepare(int) override { return allow; }
    std::vector<nubo4::Nubo4SDKResponse> results;
    bool allow = true;
};

// Opens the authorisation page as the share interface would, and notes each call.
class PageOpener : public nubo4::Nubo4SnsAuthProcessDelegate {
public:
    // The tag is the id of the request that needs the authorisation. The url is empty when there
    // is no page address to open.
    struct Call {
        std::string sns;
        std::optional<std::string> url;
        int tag;
    };
    // Notes the call before anything else, so it is counted even when no page is opened. With open
    // set to false the authorisation stays unanswered and the request keeps waiting; without an
    // address it is failed through the delegate under its own tag.
    void processNubo4SnsAuth(const std::string& sns, const std::optional<std::string>& url,
                             nubo4::Nubo4SnsAuthDelegate* authDelegate, int tag) override
    {
        calls.push_back({sns, url, tag});
        if (!open) return;
        if (!url) {
            authDelegate->onNubo4SnsAuthFailed(tag);
            return;
        }
        // The old page is let go when a new one replaces it, not when it closes, so a test can
        // still ask a closed page for its superview.
        if (page) page->release();
        page = nubo4::Nubo4SnsAuthView::newInstance();
        page->retain();
        // Address, delegate and tag are set before show(). The tag is what ties the outcome of the
        // page to the waiting request.
        page->setUrl(*url);
        page->setDelegate(authDelegate);
        page->setAuthTag(tag);
        page->show();
    }
    ~PageOpener() override
    {
        if (page) page->release();
    }
    std::vector<Call> calls;
    nubo4::Nubo4SnsAuthView* page = nullptr;
    bool open = true;
};

// Runs the real helper against the publisher server's own routes, with the opener standing in for
// the share interface. Tests that need a page install the opener themselves, because the behaviour
// without one is tested too.
class SnsHelperTest : public nubo4test::RequestTest {
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        publisherserver::Seed seed;
        std::string error;
        ASSERT_TRUE(publisherserver::loadSeed(KELMORA_PUBLISHER_SEED_DIR, &seed, &error)) << error;
        // Gives the server the same secret that the fixture uses for this application key.
        seed.apps["key-7"] = nubo4test::kSecret;
        routes = std::make_unique<publisherserver::Routes>(server, seed);
        routes->setLog([this](const std::string& line) {
            // The same lock is taken in log(), so a line being added and a reading of the text
            // cannot overlap.
            std::lock_guard<std::mutex> lock(logMutex);
            serverLog += line + "\n";
        });
        vk::Window* window = vk::Window::create(vk::Size(480, 320), false);
        window->makeKey();
        // The authorisation page is expected inside this view and not directly in the window.
        root = vk::View::create(window->bounds());
        window->addSubview(root);
        helper = Nubo4SnsHelper::helper();
        // An own reference keeps this pointer valid when a test purges the shared helper; TearDown
        // gives it back.
        helper->retain();
        // Created with one reference, which TearDown releases.
        receiver = new Receiver();
    }

    void TearDown() override
    {
        // The page was given an authorisation delegate, so it is cleared and the opener dropped
        // before the helper is released. The purges after that empty the shared state, tokens'
        // helper, theme, cookies and loaders, for the next test.
        if (opener->page) opener->page->clear();
        opener.reset();
        helper->release();
        receiver->release();
        Nubo4SnsHelper::purge();
        nubo4::Nubo4SNSTheme::purge();
        vk::CookieStore::shared().deleteAll();
        vk::Animator::shared().reset();
        nubo4::Nubo4AuthManager::purge();
        nubo4::Nubo4HttpLoader::cancelAll();
        RequestTest::TearDown();
    }

    // Adds the version prefix: "users/show.json" looks up "/2/users/show.json".
    std::vector<testsupport::RecordedRequest> calls(const std::string& path) { return server.requests("/2/" + path); }

    // Signs in on the page the opener shows and waits for the request's reply.
    void signIn(size_t replies = 1)
    {
        ASSERT_TRUE(opener->page);
        vk::WebView* web = opener->page->webView();
        // The form appears once the page has loaded; before that there is no field to fill in.
        ASSERT_TRUE(drainUntil([&] { return web->page().forms.size() == 1; })) << web->text();
        web->fieldView(0, 1)->setText("ann");
        web->submitForm(0);
        // The number is a total since the start of the test, not the replies to this sign-in.
        ASSERT_TRUE(drainUntil([&] { return receiver->results.size() >= replies; }));
    }

    std::string log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return serverLog;
    }

    std::unique_ptr<publisherserver::Routes> routes;
    std::mutex logMutex;
    std::string serverLog;
    vk::View* root = nullptr;
    Nubo4SnsHelper* helper = nullptr;
    Receiver* receiver = nullptr;
    // Held by pointer so that TearDown can destroy it, and its page, ahead of the helper.
    std::unique_ptr<PageOpener> opener = std::make_unique<PageOpener>();
};

// Follows one request all the way: held back, page opened, user signed in, callback caught, token
// stored, request sent. The rest checks that the page closes, that nothing is sent twice and that
// the token is in no log.
TEST_F(SnsHelperTest, AHeldRequestGoesOutOnceAfterTheUserAuthorisedAndThePageCloses)
{
    // The diagnostic mode: the SDK's debug lines go to the console too.
    writeLogSlot(static_cast<long long>(nubo4test::kNow) + 3600, server.url("/log"));
    // Installed before the request is made: without a delegate and without a share interface the
    // request would fail at once instead of waiting.
    helper->setAuthProcessDelagete(opener.get());
    helper->netGetFriends("sina_weibo", 20, 0, receiver);
    ASSERT_TRUE(drainUntil([&] { return opener->page && opener->page->webView()->page().forms.size() == 1; }));
    EXPECT_TRUE(calls("friendships/friends.json").empty()) << "nothing is sent before the authorisation";
    ASSERT_EQ(opener->calls.size(), 1u);
    EXPECT_EQ(opener->calls[0].tag, nubo4::kSnsRequestFriends);
    EXPECT_EQ(opener->calls[0].url, server.url("/sns/page?sns_id=sina_weibo"));
    EXPECT_EQ(opener->page->superview(), root);
    EXPECT_EQ(opener->page->viewWithTag(416), nullptr) << "the loading box went once the page was in";

    signIn();
    const auto sent = calls("friendships/friends.json");
    ASSERT_EQ(sent.size(), 1u);
    // The caller passed neither value. The helper took both from the callback of the sign-in page
    // and added them to the request it had held back.
    EXPECT_EQ(sent[0].param("sns_access_token"), "abc");
    EXPECT_EQ(sent[0].param("uid"), "1");
    EXPECT_EQ(sent[0].param("count"), "20");
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_TRUE(receiver->results[0].success());
    const auto* page = nubo4::snsParsedRecord<nubo4::Nubo4SnsUsersPagination>(receiver->results[0]);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->users.size(), 3u);
    EXPECT_TRUE(server.requests("cb").empty());
    EXPECT_EQ(log().find("nubo4://"), std::string::npos) << "the callback is never fetched";

    // The page goes 0.3 s after the callback.
    vk::Animator::shared().advance(0.25);
    EXPECT_EQ(opener->page->superview(), root);
    vk::Animator::shared().advance(0.06);
    EXPECT_EQ(opener->page->superview(), nullptr);

    // Stored, also for a new process; nothing more goes out.
    restart();
    // Dropping the shared helper and making a new one means the token has to come from storage,
    // not from memory.
    Nubo4SnsHelper::purge();
    Nubo4SnsHelper::helper();
    EXPECT_EQ(Nubo4SnsHelper::getAccessToken("sina_weibo")->token, "abc");
    drainUntil([] { return false; }, 100);
    EXPECT_EQ(calls("friendships/friends.json").size(), 1u);
    EXPECT_EQ(receiver->results.size(), 1u);

    // The token reached no log: console and debug lines, the platform log, the server's log.
    EXPECT_NE(console.find("webview.load-> " + server.url("/sns/page?sns_id=sina_weibo")), std::string::npos);
    EXPECT_NE(console.find("webview.load-> nubo4://cb?sns_id=sina_weibo&uid=1&access_token="), std::string::npos)
        << console;
    EXPECT_EQ(console.find("abc"), std::string::npos) << console;
    // Goes through the records of every kind, not just the log, so a token passed to another
    // recorded platform call would be found too.
    for (const auto& record : platform::CallRecorder::shared().records()) {
        EXPECT_EQ(record.toJson().find("abc"), std::string::npos) << record.toJson();
    }
    EXPECT_EQ(log().find("abc"), std::string::npos) << log();
}

// Going back counts as a refusal: the waiting request fails with the authorisation error and is
// dropped.
TEST_F(SnsHelperTest, BackOnThePageFailsTheWaitingRequestWithItsId)
{
    helper->setAuthProcessDelagete(opener.get());
    helper->netGetUserInfo("tencent_weibo", receiver);
    ASSERT_TRUE(drainUntil([&] { return opener->page != nullptr; }));
    // The failure is delivered within the press, so the result is read without draining. The page
    // also goes at once, unlike after a successful callback.
    opener->page->backButton()->sendActions(vk::ControlEvent_TouchUpInside);
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_FALSE(receiver->results[0].success());
    EXPECT_EQ(receiver->results[0].errorCode(), nubo4::kErrorSnsAuthorization);
    EXPECT_EQ(receiver->results[0].requestId(), nubo4::kSnsRequestUserInfo);
    EXPECT_EQ(opener->page->superview(), nullptr);
    // Nothing may stay held, or a later authorisation would send a request its caller was already
    // told had failed.
    EXPECT_EQ(helper->pendingLoader(), nullptr);
    EXPECT_FALSE(Nubo4SnsHelper::isAuthorized("tencent_weibo"));
    drainUntil([] { return false; }, 100);
    EXPECT_TRUE(calls("users/show.json").empty());
}

// No process delegate is installed here. A request that needs a token fails on the spot, while the
// list and the authorisation address, which are needed before there is a token, go out regardless.
TEST_F(SnsHelperTest, WithoutAWayToAuthoriseARequestFailsAtOnceAndTheListAndAddressSkipTheCheck)
{
    helper->netFollowNubo4Accounts("sina_weibo", receiver);
    ASSERT_EQ(receiver->results.size(), 1u) << "no process delegate, no share interface: 10004 at once";
    EXPECT_EQ(receiver->results[0].errorCode(), nubo4::kErrorSnsAuthorization);
    EXPECT_EQ(receiver->results[0].requestId(), nubo4::kSnsRequestFollowNubo4);

    helper->netGetSNSInfos(receiver);
    helper->netGetSNSAuthorizeUrl("sina_weibo", receiver);
    ASSERT_TRUE(drainUntil([&] { return receiver->results.size() == 3; }));
    // The two replies come in either order.
    const bool listFirst = receiver->results[1].requestId() == nubo4::kSnsRequestList;
    const auto& listReply = receiver->results[listFirst ? 1 : 2];
    const auto& addressReply = receiver->results[listFirst ? 2 : 1];
    const auto* list = nubo4::snsParsedRecord<std::vector<nubo4::Nubo4SNSInfo>>(listReply);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ(Nubo4SnsHelper::getSNSInfos()->size(), 3u) << "the reply becomes the list";
    EXPECT_FALSE(calls("sns/list.json")[0].hasField("sns_id"));
    EXPECT_EQ(calls("sns/list.json")[0].param("sns_id"), "");
    EXPECT_TRUE(addressReply.success());
    EXPECT_EQ(snsString(addressReply.response(), "url"), server.url("/sns/page?sns_id=sina_weibo"));
    EXPECT_EQ(calls("sns/authorize.json")[0].field("sns_id"), "sina_weibo");

    // Declined by the receiver: nothing goes out, nothing comes back.
    receiver->allow = false;
    helper->netGetSNSInfos(receiver);
    drainUntil([] { return false; }, 100);
    // Both counts are those from before the declined request: one list call, three results.
    EXPECT_EQ(calls("sns/list.json").size(), 1u);
    EXPECT_EQ(receiver->results.size(), 3u);
}

// The token is stored beforehand, so these requests go out without an authorisation.
TEST_F(SnsHelperTest, CoordinatesGoOnlyWithANonZeroLatitudeAndPicturesFollowTheirRules)
{
    Nubo4SnsHelper::setSNSAccessToken("sina_weibo", nubo4::Nubo4SNSAccessToken{"sina_weibo", "1", "abc"}, false);
    // The latitude alone decides. Latitude 0 with longitude 7.5 sends neither value; 51.25 with
    // longitude 0 sends both, the longitude as "0".
    helper->netUpdateStatus("sina_weibo", "zero", 0, 7.5, receiver);
    helper->netUpdateStatus("sina_weibo", "here", 51.25, 0, receiver);
    ASSERT_TRUE(drainUntil([&] { return receiver->results.size() == 2; }));
    auto posted = calls("statuses/update.json");
    ASSERT_EQ(posted.size(), 2u);
    // The two posts may reach the server in either order, so they are told apart by their text.
    const auto& zero = posted[0].field("status") == "zero" ? posted[0] : posted[1];
    const auto& here = posted[0].field("status") == "here" ? posted[0] : posted[1];
    EXPECT_FALSE(zero.hasField("lat"));
    EXPECT_FALSE(zero.hasField("long"));
    EXPECT_EQ(here.field("lat"), "51.25");
    EXPECT_EQ(here.field("long"), "0");

    // Larger than 1600 points: 10003 at once, nothing sent.
    vk::Image* wide = vk::Image::withPixels(std::vector<unsigned char>(1601 * 2 * 4, 200), 1601, 2);
    helper->netUpdateStatusWithPic("sina_weibo", "wide", wide, receiver);
    ASSERT_EQ(receiver->results.size(), 3u);
    EXPECT_EQ(receiver->results[2].errorCode(), nubo4::kErrorSnsPictureTooLarge);
    EXPECT_EQ(receiver->results[2].requestId(), nubo4::kSnsRequestUpdateStatusWithPic);

    std::vector<unsigned char> jpeg;
    // Every byte is 255, so the picture looks opaque but still has an alpha channel and goes as
    // PNG. Encoding it as JPEG and loading it again gives one without the channel, which goes as
    // image/jpg. The channel decides, not the pixels.
    vk::Image* pixels = vk::Image::withPixels(std::vector<unsigned char>(8 * 8 * 4, 255), 8, 8);
    ASSERT_TRUE(pixels->encodeJPEG(jpeg));
    vk::Image* opaque = vk::Image::withData(jpeg.data(), jpeg.size());
    ASSERT_TRUE(opaque && !opaque->hasAlpha());
    helper->netUpdateStatusWithPic("sina_weibo", "png", pixels, receiver);
    helper->netUpdateStatusWithPic("sina_weibo", "jpg", opaque, receiver);
    // Five in total: two statuses, the refused picture and these two.
    ASSERT_TRUE(drainUntil([&] { return receiver->results.size() == 5; }));
    const auto pictures = calls("statuses/pic_update.json");
    ASSERT_EQ(pictures.size(), 2u);
    for (const auto& picture : pictures) {
        ASSERT_TRUE(picture.file("pic")) << picture.field("status");
        EXPECT_EQ(picture.file("pic")->contentType, picture.field("status") == "png" ? "image/png" : "image/jpg");
    }
}

// A session cookie left from the first sign-in could let the server skip its form, so the second
// page must start without one.
TEST_F(SnsHelperTest, ASecondAuthorisationReachesTheServerWithoutTheFirstOnesCookie)
{
    helper->setAuthProcessDelagete(opener.get());
    helper->netGetFriendsIds("sina_weibo", 10, 0, receiver);
    ASSERT_TRUE(drainUntil([&] { return opener->page != nullptr; }));
    signIn();
    EXPECT_EQ(vk::CookieStore::shared().count(), 1u) << "the server's page set its session cookie";

    // Removes the stored token; otherwise the next request would go straight out and open no page.
    Nubo4SnsHelper::clearAuthorization("sina_weibo");
    helper->netGetFriendsIds("sina_weibo", 10, 0, receiver);
    // Both conditions are needed: the first page has already finished loading, so the second call
    // must have come before "not loading" says anything about the new page.
    ASSERT_TRUE(drainUntil([&] { return opener->calls.size() == 2 && !opener->page->webView()->isLoading(); }));
    const auto pages = server.requests("/sns/page");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].header("cookie"), "") << "the page emptied the cookie store";
    EXPECT_EQ(opener->page->webView()->page().forms.size(), 1u) << "the sign-in is asked for again";
}

// The same refusal is handled in two ways. Without a process delegate the caller gets the error
// and the token stays; with one the token is removed, the request is held and a new authorisation
// is asked for.
TEST_F(SnsHelperTest, AnExpiredSnsTokenReachesTheCallerUnlessAProcessDelegateReauthorises)
{
    Nubo4SnsHelper::setSNSAccessToken("sina_weibo", nubo4::Nubo4SNSAccessToken{"sina_weibo", "1", "stale"}, true);
    helper->netGetUserInfo("sina_weibo", receiver);
    ASSERT_TRUE(drainUntil([&] { return receiver->results.size() == 1; }));
    EXPECT_EQ(receiver->results[0].errorCode(), nubo4::kErrorSnsTokenExpired);
    EXPECT_TRUE(Nubo4SnsHelper::isAuthorized("sina_weibo"));

    // Opens no page, so the request stays pending and the test can deliver the callback itself.
    opener->open = false;
    helper->setAuthProcessDelagete(opener.get());
    helper->netGetUserInfo("sina_weibo", receiver);
    ASSERT_TRUE(drainUntil([&] { return opener->calls.size() == 1; }));
    EXPECT_EQ(opener->calls[0].tag, nubo4::kSnsRequestUserInfo) << "the request id is the tag";
    EXPECT_FALSE(Nubo4SnsHelper::isAuthorized("sina_weibo")) << "the stale token is gone";
    // Still the one result from before: the second refusal is kept from the caller while a new
    // authorisation is possible.
    EXPECT_EQ(receiver->results.size(), 1u);
    ASSERT_NE(helper->pendingLoader(), nullptr) << "the request waits for the new authorisation";

    // A successful callback sends it once more with the new token.
    ASSERT_TRUE(Nubo4SnsHelper::parseAuthResultFromUrl("nubo4://cb?sns_id=sina_weibo&uid=1&access_token=abc", helper,
                                                       opener->calls[0].tag));
    ASSERT_TRUE(drainUntil([&] { return receiver->results.size() == 2; }));
    EXPECT_TRUE(receiver->results[1].success());
    // The last call is the one to look at; the earlier ones were sent with the stale token.
    EXPECT_EQ(calls("users/show.json").back().param("sns_access_token"), "abc");
}

TEST_F(SnsHelperTest, ARefusedApplicationTokenIsRenewedOncePerRequest)
{
    Nubo4SnsHelper::setSNSAccessToken("sina_weibo", nubo4::Nubo4SNSAccessToken{"sina_weibo", "1", "abc"}, false);
    // Replaces the normal route and refuses each time, with HTTP status 200 and the error in the
    // body. The renewed token is refused as well, which shows whether the renewing stops.
    server.reply("/2/users/show.json", ScriptedReply::text(200, "{\"error_code\":100104}", "application/json"));
    helper->netGetUserInfo("sina_weibo", receiver);
    ASSERT_TRUE(drainUntil([&] { return receiver->results.size() == 1; }));
    // Time for a third send, if there were one.
    drainUntil([] { return false; }, 200);
    EXPECT_EQ(calls("users/show.json").size(), 2u) << "one new token, one resend";
    // One call for the first application token and one for its renewal. The second refusal goes to
    // the receiver instead of starting another round.
    EXPECT_EQ(calls("oauth2/authorize.json").size(), 2u);
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_EQ(receiver->results[0].errorCode(), nubo4::kErrorTokenRefused);
    EXPECT_TRUE(helper->connectingLoaders().empty());
}

TEST_F(SnsHelperTest, CancellingEveryConnectionSilencesTheReceivers)
{
    Nubo4SnsHelper::setSNSAccessToken("sina_weibo", nubo4::Nubo4SNSAccessToken{"sina_weibo", "1", "abc"}, false);
    server.reply("/2/statuses/user_timeline.json", [](const testsupport::RecordedRequest&) {
        // The delay keeps both requests running when they are cancelled.
        ScriptedReply slow = ScriptedReply::text(200, "{}", "application/json");
        slow.delayMs = 300;
        return slow;
    });
    helper->netGetUserStatuses("sina_weibo", 5, 0, receiver);
    helper->netGetUserStatuses("sina_weibo", 5, 0, receiver);
    // Two identical requests are two connections; they are not merged.
    EXPECT_EQ(helper->connectingLoaders().size(), 2u);
    helper->cancelAllConnections();
    EXPECT_TRUE(helper->connectingLoaders().empty());
    // Waits twice the reply's delay of 300, so a late answer would have arrived by now.
    drainUntil([] { return false; }, 600);
    EXPECT_TRUE(receiver->results.empty());
}

}  // namespace

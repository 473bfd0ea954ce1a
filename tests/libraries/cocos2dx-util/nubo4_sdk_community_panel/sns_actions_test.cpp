// The panel's social-network actions against the community server and the publisher server on
// loopback: network sign-in (first time with the profile update and its picture, then with the
// stored id), sharing with the renewal after a refused token, following, binding, and the
// authorisation failures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "community_data_support.h"
#include "loopback_server/loopback_server.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sns_helper.h"
#include "platform/call_recorder.h"
#include "platform/nubo4_community.h"
#include "publisher_server/publisher_routes.h"
#include "qp/nubo4_community.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_login_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view.h"
#include "qp/qp_view_category.h"
#include "vk/alert_view.h"
#include "vk/animation.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/progress_overlay.h"
#include "vk/table_view.h"
#include "vk/web_view.h"
#include "vk/window.h"

using qp::QPView;

namespace {

// The seed's entry for "key-7" and the SDK's own setAppKey both take this value, so the two sides
// hold the same secret.
constexpr const char* kSecret = "s3cr3t-of-the-app";
// The callback address handed to the authorisation page in place of a real redirect. Its uid of 1
// is the Sina id that the first test reads back from the member.
constexpr const char* kGrant = "nubo4://cb?sns_id=sina_weibo&uid=1&access_token=abc";

// The panel needs a delegate to be added to the window. These tests check nothing about expanding
// or collapsing, so both callbacks are empty.
class Host : public platform::Nubo4CommunityViewDelegate {
public:
    void nubo4CommunityViewExpanded() override {}
    void nubo4CommunityViewCollapsed() override {}
};

// Counts sign-in notifications. It derives from CCObject so that notification_selector can address
// its method, and the tests wait on the count to know that a sign-in has run to its end.
class Listener : public cocos2d::CCObject {
public:
    void heard(const vk::Notification&) { ++count; }
    int count = 0;
};

class SnsActionsTest : public qptest::CommunityDataTest {
protected:
    // Builds the world from the outside in: device and parameters, then the publisher and the SDK
    // settings, then the community host, and last the window and the panel, which find all of that
    // in place when they are created.
    void SetUp() override
    {
        CommunityDataTest::SetUp();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("phone")));
        auto parameters = std::make_unique<platform::DesktopOnlineParameters>();
        parameters->set("nubo4_community_gameid", "1");
        platform::installService<platform::IOnlineParameters>(std::move(parameters));
        platform::CallRecorder::shared().clear();
        // The publisher's API with the application registered.
        publisherserver::Seed seed;
        std::string error;
        ASSERT_TRUE(publisherserver::loadSeed(KELMORA_PUBLISHER_SEED_DIR, &seed, &error)) << error;
        // The application has to be in the seed before Routes is built from it on the next line.
        seed.apps["key-7"] = kSecret;
        routes = std::make_unique<publisherserver::Routes>(publisher, seed);
        nubo4::Nubo4SDKDynamicConfig::defaultInstance().setApiServer(publisher.url(), 1);
        nubo4::Nubo4SDKDynamicConfig::defaultInstance().setApiEnv(1);
        ASSERT_TRUE(nubo4::Nubo4SDK::setAppKey("key-7", kSecret));
        useHost(server.url());
        window = vk::Window::createForDevice();
        // The fixture keeps its own reference, given back by the release in TearDown.
        window->retain();
        window->makeKey();
        qp::Nubo4Community::addToParentView(window, &host);
        // This pointer is borrowed, not retained. Once removeFromParentView has run, as one test
        // does itself, panel must not be used again.
        panel = QPView::currentShareQPView();
        ASSERT_NE(nullptr, panel);
        // A new CCObject starts with one reference, which belongs to the fixture until TearDown
        // releases it.
        listener = new Listener();
        vk::NotificationCenter::shared().addObserver(listener, notification_selector(Listener::heard),
                                                     qp::kLoginSuccessNotification);
    }
    void TearDown() override
    {
        // The observer is taken out before its release, so the centre is not left with a pointer
        // to a deleted target. The panel then goes before its window, and the shared objects are
        // reset last so that the next test starts afresh.
        vk::NotificationCenter::shared().removeObserver(listener);
        listener->release();
        qp::Nubo4Community::removeFromParentView();
        // The time-out is a static setting that outlives the panel, and the slow-picture test sets
        // it to 600.
        QPView::setProfilePictureTimeoutMs(0);
        window->release();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
        vk::CookieStore::shared().deleteAll();
        nubo4::Nubo4SnsHelper::purge();
        nubo4::Nubo4SDKDynamicConfig::purge();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        CommunityDataTest::TearDown();
    }

    // Advances the animation clock in steps of 1/60 s without waiting in real time. The 0.5 rounds
    // to the nearest frame: 1.5 s gives 90 frames, 0.2 s gives 12. It does not drain the main
    // queue, so replies are not delivered here.
    static void run(double seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) vk::Animator::shared().advance(1.0 / 60);
    }
    // Polls through drainUntil and moves the animations on by one frame before each look at the
    // condition, so that replies and the transitions they start progress together. The number of
    // frames depends on how often it polls, so a test that needs a set animation time calls run
    // instead.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 8000)
    {
        return drainUntil(
            [&] {
                run(1.0 / 60);
                return done();
            },
            timeoutMs);
    }

    // Null both when no view carries the tag and when the view is of another type, since
    // dynamic_cast passes a null pointer through.
    qp::QPVerfyContainerView* overlay() const
    {
        return dynamic_cast<qp::QPVerfyContainerView*>(panel->contentView()->viewWithTag(qp::kQPAccountOverlayTag));
    }
    // Looks at the top page alone, so it stays null while the sign-in page is in front. Tests
    // therefore wait for it to become non-null after starting an authorisation.
    qp::QPSNSAuthorizationView* authPage() const
    {
        qp::QPVerfyContainerView* o = overlay();
        return o ? dynamic_cast<qp::QPSNSAuthorizationView*>(o->topView()) : nullptr;
    }
    // The tip over the panel, and the account overlay's own tip ("" when none).
    std::string panelTip() const
    {
        // The search starts at the panel's superview, and an overlay in another mode than text
        // counts as no tip.
        vk::ProgressOverlay* tip = vk::ProgressOverlay::find(panel->superview(), qp::kOverlayTag);
        return tip && tip->mode() == vk::ProgressOverlayMode_Text ? tip->labelText() : "";
    }
    std::string overlayTip() const
    {
        // This tip hangs on the content view rather than in the account overlay, so it can still
        // be read after the overlay has gone. Unlike panelTip it does not check the mode.
        vk::ProgressOverlay* tip = vk::ProgressOverlay::find(panel->contentView(), qp::kContainerTipTag);
        return tip ? tip->labelText() : "";
    }
    static std::string text(const char* key) { return qp::QPUtils::loadString(key); }

    // The user grants access on the network's page.
    void grant(const std::string& callback = kGrant)
    {
        // Feeds the callback straight to the web view's delegate method. The answer must be false:
        // the page deals with the address itself and the web view does not load it. A failed
        // ASSERT here leaves this helper but not the calling test.
        qp::QPSNSAuthorizationView* page = authPage();
        ASSERT_NE(nullptr, page);
        EXPECT_FALSE(page->webViewShouldStartLoad(page->webView(), callback, vk::WebNavigationType_Other));
    }
    std::vector<std::string> communityPaths() const
    {
        // Reads the fixture's own server. Requests sent to another host, as in the dropped-update
        // test, do not appear here.
        std::vector<std::string> out;
        for (const auto& request : server.server->requests()) out.push_back(request.path);
        return out;
    }
    // Matches part of the path, so "/user/sns/login" is found whatever version prefix, such as
    // "/2", stands before it.
    size_t countPath(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& p : communityPaths()) n += p.find(path) != std::string::npos ? 1 : 0;
        return n;
    }
    // SetUp clears the recorder, so the list holds the share events of the current test in the
    // order they were recorded.
    std::vector<std::string> shareEvents() const
    {
        std::vector<std::string> out;
        for (const auto& r : platform::CallRecorder::shared().records("analytics2", "event")) {
            if (r.arguments.getString("name") == QPView::kShareEvent) out.push_back(r.toJson());
        }
        return out;
    }

    // Signs in with Sina Weibo from the tab-4 page for the first time, granting on its page.
    void firstSignIn()
    {
        // Choosing tab 4 while signed out brings up the account overlay. The authorisation page
        // comes later, hence the first wait. The last wait is for a count of exactly 1, so this
        // works as the first sign-in of a test and not after another one.
        panel->setCurrentIndex(4, true);
        ASSERT_NE(nullptr, overlay());
        panel->didSnsLogin(qp::kSnsLoginSina);
        ASSERT_TRUE(waitFor([&] { return authPage() != nullptr; }));
        EXPECT_EQ(qp::kSnsLoginSina, authPage()->snstag());
        grant();
        ASSERT_TRUE(waitFor([&] { return listener->count == 1; }));
    }

    qptest::CommunityServer server;
    testsupport::LoopbackServer publisher;
    // Declared after publisher, so it is destroyed before the server it was given.
    std::unique_ptr<publisherserver::Routes> routes;
    vk::Window* window = nullptr;
    QPView* panel = nullptr;
    Listener* listener = nullptr;
    Host host;
};

// Request counts tell the two ways in apart: the second sign-in raises the login count from 1 to 2
// while the update count stays at 1.
TEST_F(SnsActionsTest, FirstSignInSavesTheNetworkProfileThenSignsInWithTheStoredId)
{
    firstSignIn();
    // The sign-in page stayed under the authorisation page.
    EXPECT_EQ(1u, countPath("/user/sns/login"));
    EXPECT_EQ(1u, countPath("/user/account/update"));
    const auto& user = qp::QPDataCenter::shareDataCenter()->currentUser();
    ASSERT_TRUE(user && user->isLogined());
    // The callback address carries no name, so this one comes from the profile fetched after the
    // grant.
    EXPECT_EQ("townsfolk1", user->nickname);
    EXPECT_EQ("1", user->getSNSId(qp::kSnsLoginSina).value_or(""));
    EXPECT_EQ("menu_logout", panel->iconNames()[4]);
    EXPECT_EQ(nullptr, overlay());
    EXPECT_EQ(text("s_login_success"), overlayTip());

    // Next time the stored id signs in at once: tip and notification, no profile update.
    qp::QPDataCenter::shareDataCenter()->setCurrentUser(qp::QPRef<qp::QPCurrentUser>());
    // Replacing the member is followed by the notification, on which the panel puts the sign-in
    // overlay back. The check right after needs no wait because the post reaches its observers
    // before it returns.
    vk::NotificationCenter::shared().post(qp::kLogoutSuccessNotification);
    ASSERT_NE(nullptr, overlay());
    panel->didSnsLogin(qp::kSnsLoginSina);
    EXPECT_EQ(nullptr, authPage());
    ASSERT_TRUE(waitFor([&] { return listener->count == 2; }));
    EXPECT_EQ(2u, countPath("/user/sns/login"));
    EXPECT_EQ(1u, countPath("/user/account/update"));
    EXPECT_EQ(nullptr, overlay());
    EXPECT_EQ("menu_logout", panel->iconNames()[4]);
}

// A dropped profile update: the name stays on the member here and the alert offers a retry; the
// panel going takes the alert with it.
TEST_F(SnsActionsTest, ADroppedProfileUpdateKeepsTheNameAndItsAlertGoesWithThePanel)
{
    qptest::CommunityServer dropping({{"/2/user/account/update", "drop", 0, 1}});
    useHost(dropping.url());
    firstSignIn();
    vk::AlertView* alert = panel->profileRetryAlert();
    ASSERT_NE(nullptr, alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(text("s_profile_not_saved"), alert->title());
    EXPECT_EQ("连接失败", alert->message());
    EXPECT_EQ("townsfolk1", qp::QPDataCenter::shareDataCenter()->currentUser()->nickname);
    EXPECT_EQ(nullptr, overlay());
    // The extra reference keeps the alert readable after the panel is gone; without it the checks
    // below could touch a deleted object.
    alert->retain();
    qp::Nubo4Community::removeFromParentView();
    // Sixty frames, enough for the alert to leave the screen.
    run(1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(nullptr, alert->superview());
    alert->release();
    // Asked of the local server, which took over from the fixture's with useHost. One request
    // means that closing the panel did not send the update again.
    EXPECT_EQ(1u, dropping.server->requests("/2/user/account/update").size());
}

// Checks the icon in two places: the name the panel reports and the picture the menu's cell really
// shows, which must change together.
TEST_F(SnsActionsTest, AnAccountSignInOnTheServerTurnsTheFifthIconToSignOutAndASignOutTurnsItBack)
{
    // A member the server knows, signed out here.
    Json::Value member;
    member["email"] = "ann@kelmora.invalid";
    member["password"] = "s3cret-pass";
    member["nickname"] = "Ann";
    auto* page = new qptest::DataPage();
    qp::QPProtocolEngine::shareQPProtocolEngine()->reqRegister(member, page, &qptest::DataPage::complete);
    ASSERT_TRUE(settle());
    ASSERT_EQ(1u, page->calls.size());
    ASSERT_EQ(0, page->calls[0].code) << page->calls[0].message;
    // Released after its recorded calls have been read, as they belong to the page.
    page->release();
    qp::QPDataCenter::shareDataCenter()->clearCurrentUser();

    vk::TableView* menu = panel->tableView();
    // Lays the table out first, so that the cell for the fifth row exists when it is looked up.
    menu->layoutIfNeeded();
    // Looks the cell up afresh at each call, since the menu may have replaced it in between. A
    // missing cell, icon or image gives an empty string, which fails the comparison instead of
    // crashing.
    auto fifthIcon = [&] {
        vk::TableViewCell* cell = menu->cellForRow(vk::IndexPath(0, 4));
        auto* icon = cell ? dynamic_cast<vk::ImageView*>(cell->viewWithTag(qp::kQPMenuIconTag)) : nullptr;
        return icon && icon->image() ? icon->image()->name() : std::string();
    };
    EXPECT_EQ("menu_login", panel->iconNames()[4]);
    EXPECT_EQ("menu_login_normal.png", fifthIcon());

    // The sign-in page over tab 4, filled in as a player would.
    panel->setCurrentIndex(4, true);
    ASSERT_NE(nullptr, overlay());
    auto* login = dynamic_cast<qp::QPLoginView*>(overlay()->topView());
    ASSERT_NE(nullptr, login);
    login->emailField()->setText("ann@kelmora.invalid");
    login->passwordField()->setText("s3cret-pass");
    login->clickLogin(nullptr);
    ASSERT_TRUE(waitFor([&] { return listener->count == 1; }));
    EXPECT_EQ(1u, countPath("/user/account/login"));
    EXPECT_EQ("menu_logout", panel->iconNames()[4]);
    EXPECT_EQ("menu_logout_normal.png", fifthIcon());
    EXPECT_EQ(nullptr, overlay());
    EXPECT_EQ(4, panel->currentIndex());

    // Signed out: the sign-in page covers tab 4 again and the icon turns back.
    qp::QPDataCenter::shareDataCenter()->clearCurrentUser();
    // The member is cleared before the post, so the panel finds nobody signed in when it redraws
    // on the notification.
    vk::NotificationCenter::shared().post(qp::kLogoutSuccessNotification);
    EXPECT_EQ("menu_login", panel->iconNames()[4]);
    EXPECT_EQ("menu_login_normal.png", fifthIcon());
    ASSERT_NE(nullptr, overlay());
    EXPECT_NE(nullptr, dynamic_cast<qp::QPLoginView*>(overlay()->topView()));
}

// The picture takes 4000 ms and the panel may wait 600 ms for it, so the update has to leave
// without it. The profile's other fields must still arrive.
TEST_F(SnsActionsTest, AProfilePictureThatNeverAnswersDelaysTheUpdateOnlyUntilItsTimeOut)
{
    testsupport::LoopbackServer pictures;
    testsupport::ScriptedReply slow = testsupport::ScriptedReply::text(200, "late", "image/png");
    slow.delayMs = 4000;
    pictures.reply("/face.png", slow);
    const std::string face = pictures.url("/face.png");
    // The handler copies the address because publisher, a fixture member, keeps it beyond this
    // test's local variables.
    publisher.reply("/2/users/show.json", [face](const testsupport::RecordedRequest&) {
        return testsupport::ScriptedReply::text(
            200, "{\"screen_name\":\"miller\",\"gender\":\"f\",\"profile_image_url\":\"" + face + "\"}",
            "application/json");
    });
    // Set before the sign-in starts, so that it is in force when the picture is requested.
    QPView::setProfilePictureTimeoutMs(600);
    panel->setCurrentIndex(4, true);
    panel->didSnsLogin(qp::kSnsLoginSina);
    ASSERT_TRUE(waitFor([&] { return authPage() != nullptr; }));
    grant();
    // Catches the state in between: the grant is done and the picture has not come yet.
    ASSERT_TRUE(waitFor([&] { return panel->fetchingProfilePicture(); }));
    // Frames go on while the picture is awaited.
    int frames = 0;
    // waitFor calls the condition once per frame, so counting the calls counts the frames. More
    // than 10 of them show that the wait for the picture does not block the main loop.
    ASSERT_TRUE(waitFor([&] {
        ++frames;
        return listener->count == 1;
    }));
    EXPECT_GT(frames, 10);
    ASSERT_EQ(1u, countPath("/user/account/update"));
    for (const auto& request : server.server->requests()) {
        if (request.path.find("/user/account/update") == std::string::npos) continue;
        EXPECT_TRUE(request.file("head") == nullptr && !request.hasField("head")) << "sent without the picture";
        EXPECT_EQ("miller", request.field("nickname"));
    }
    EXPECT_EQ("miller", qp::QPDataCenter::shareDataCenter()->currentUser()->nickname);
    // The sign-in ended on the 600 ms limit, so the 4000 ms answer can still be outstanding here.
    pictures.stop();
}

// A refused token costs the user one grant and one repeat: the first share ends in the renewal
// page and is not sent again by itself, so the publisher records a single post.
TEST_F(SnsActionsTest, ShareRenewsARefusedTokenThenPostsAndReports)
{
    firstSignIn();
    // Ninety frames for whatever the sign-in left on the screen to finish.
    run(1.5);
    QPView::setProfilePictureTimeoutMs(0);
    Json::Value item;
    item["description"] = "The mill at dawn";
    qp::QPDataCenter::shareDataCenter()->recvImageData({qp::QPGameImage::parseDict(item)});
    // The network no longer takes the stored token: a renewal page in an overlay of its own.
    nubo4::Nubo4SnsHelper::setSNSAccessToken("sina_weibo", nubo4::Nubo4SNSAccessToken{"sina_weibo", "1", "old"}, true);
    panel->shareImgWithType(0, qp::kSnsLoginSina, QPView::kShareAllImages);
    ASSERT_TRUE(waitFor([&] { return authPage() != nullptr; }));
    EXPECT_EQ(0xff40002, authPage()->snstag());
    EXPECT_EQ(0xff40002, panel->snstag());
    grant();
    // Checked without a wait, because the grant closes the renewal overlay within the call.
    EXPECT_EQ(nullptr, overlay());
    EXPECT_EQ(text("s_reoperate"), panelTip());
    // Repeated, the share goes out as text (the item has no picture).
    panel->shareImgWithType(0, qp::kSnsLoginSina, QPView::kShareAllImages);
    // The event marks the end of the share, so once it is there the recorded post and the tip can
    // be checked directly.
    ASSERT_TRUE(waitFor([&] { return !shareEvents().empty(); }));
    ASSERT_EQ(1u, routes->posts().size());
    EXPECT_EQ("The mill at dawn", routes->posts()[0].status);
    EXPECT_EQ("", routes->posts()[0].picType);
    EXPECT_EQ(text("s_share_sina_success"), panelTip());
    EXPECT_NE(std::string::npos, shareEvents()[0].find("sina_weibo"));
}

// Hands made-up responses directly to the panel's completion method, with no server involved. For
// a successful share the tip follows the sns_id in the reply, while for a failure it follows the
// request id and the code.
TEST_F(SnsActionsTest, RequestResultsGiveTheirTipsAndEvents)
{
    struct Case {
        int id;
        bool success;
        // Used for failures; a successful row builds its response from the reply instead.
        int code;
        const char* snsId;
        const char* tip;  // "" for none
    };
    const Case cases[] = {
        {10102, true, 0, "sina_weibo", "s_share_sina_success"},
        {10101, true, 0, "tencent_weibo", "s_share_tencent_success"},
        {10101, true, 0, "tencent_qzone", "s_share_qzone_success"},
        {10102, true, 0, "elsewhere", ""},
        {10308, true, 0, "", "s_follow_success"},
        {10308, false, 110601, "", "s_follow_error1"},
        {10308, false, 500, "", "s_follow_error2"},
        {10102, false, 110502, "", "s_share_content_repeat"},
        {10101, false, -1, "", "s_share_error1"},
    };
    // Counts the events expected so far. The first four rows are successful shares, "elsewhere"
    // included although it shows no tip, so the total ends at 4.
    size_t events = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.code) + " " + c.snsId);
        // Following on QQ zone raises the flag without sending a request, so each row starts with
        // it set and shows that its result clears it.
        panel->followeUserWithType("42", qp::kSnsQQZone);
        EXPECT_TRUE(panel->followingSNS());
        Json::Value reply(Json::objectValue);
        reply["sns_id"] = c.snsId;
        nubo4::Nubo4SDKResponse response =
            c.success ? nubo4::Nubo4SDKResponse(reply) : nubo4::Nubo4SDKResponse::initWithErrorCode(c.code);
        response.setRequestId(c.id);
        // Clears the panel's overlay so that the tip read below belongs to this row. The
        // "elsewhere" row needs this: it expects none, right after a row that shows one.
        qp::hideLoading(panel);
        panel->onNubo4RequestComplete(response);
        EXPECT_EQ(*c.tip ? text(c.tip) : "", panelTip());
        EXPECT_FALSE(panel->followingSNS());
        if (c.success && (c.id == 10101 || c.id == 10102)) {
            ++events;
            ASSERT_EQ(events, shareEvents().size());
            EXPECT_NE(std::string::npos, shareEvents().back().find(c.snsId));
        }
    }
    EXPECT_EQ(4u, events);
}

TEST_F(SnsActionsTest, FollowGoesOnlyToWeiboNetworksAndRenewsWithoutABoundAccount)
{
    // QQ zone: nothing is sent.
    panel->followeUserWithType("42", qp::kSnsQQZone);
    // Twelve frames and a drain give a request the chance to go out before the list is checked.
    // Nobody has signed in during this test, so the publisher has no earlier requests either.
    run(0.2);
    http::mainQueue().drain();
    EXPECT_TRUE(publisher.requests().empty());
    EXPECT_EQ(nullptr, overlay());
    // Sina Weibo without a bound account: the renewal authorisation opens.
    panel->followeUserWithType("42", qp::kSnsLoginSina);
    EXPECT_TRUE(panel->followingSNS());
    ASSERT_TRUE(waitFor([&] { return authPage() != nullptr; }));
    EXPECT_EQ(0xff40002, authPage()->snstag());
    // Opening the renewal page ends the attempt: the flag, set while the bound account was looked
    // up, is down again before the user grants anything.
    EXPECT_FALSE(panel->followingSNS());
    // Granted, but the community account has no Sina id: already bound elsewhere, forgotten.
    grant();
    EXPECT_EQ(text("s_snsexisted"), panelTip());
    EXPECT_FALSE(nubo4::Nubo4SnsHelper::isAuthorized("sina_weibo"));
}

// Covers a missing address, a script and a local file. Each must end in the failure tip with no
// overlay opened.
TEST_F(SnsActionsTest, AuthorisationAddressesThatAreNoWebPagesOpenNothing)
{
    for (const std::optional<std::string>& url :
         {std::optional<std::string>(), std::optional<std::string>("javascript:alert(1)"),
          std::optional<std::string>("file:///etc/passwd")}) {
        panel->processNubo4SnsAuth("sina_weibo", url, nullptr, 0xff30002);
        EXPECT_EQ(nullptr, overlay());
        EXPECT_EQ(text("s_auth_fail"), panelTip());
    }
    // A refused authorisation forgets all three networks.
    for (const char* name : {"tencent_qzone", "sina_weibo", "tencent_weibo"}) {
        // Stored first, so that the later checks show a removal and not networks that were never
        // authorised.
        nubo4::Nubo4SnsHelper::setSNSAccessToken(name, nubo4::Nubo4SNSAccessToken{name, "1", "abc"}, true);
    }
    panel->snsAuthorizationFail(qp::kSnsLoginSina);
    for (const char* name : {"tencent_qzone", "sina_weibo", "tencent_weibo"}) {
        EXPECT_FALSE(nubo4::Nubo4SnsHelper::isAuthorized(name)) << name;
    }
}

// Two kinds of failure are told apart: an unreachable server says nothing about the account, so
// the authorisation is kept, whereas a refusal by the server drops it.
TEST_F(SnsActionsTest, BindingKeepsTheAuthorisationWhenTheServerCannotBeReached)
{
    firstSignIn();
    // The wait below accepts any panel tip, so one from the sign-in must not still be showing.
    run(1.5);
    // A transport failure: its message, the authorisation stays.
    panel->willBindSns(0xff30002);
    server.server->stop();
    ASSERT_TRUE(waitFor([&] { return !panelTip().empty(); }));
    // The wording of a transport failure is left open; it must merely differ from the
    // already-bound tip.
    EXPECT_NE(text("s_snsexisted"), panelTip());
    EXPECT_TRUE(nubo4::Nubo4SnsHelper::isAuthorized("sina_weibo"));
    // A refusal: already bound elsewhere, the authorisation goes.
    panel->bindSnsComplete(20005, "bound");
    EXPECT_EQ(text("s_snsexisted"), panelTip());
    EXPECT_FALSE(nubo4::Nubo4SnsHelper::isAuthorized("sina_weibo"));
    panel->bindSnsComplete(0, "");
    EXPECT_EQ(text("s_bindsuccess"), panelTip());
}

// The reason passed in appears word for word at once, and the overlay follows within the next 60
// frames.
TEST_F(SnsActionsTest, AFailedNetworkSignInShowsItsReasonBeforeTheOverlayGoes)
{
    panel->setCurrentIndex(4, true);
    ASSERT_NE(nullptr, overlay());
    panel->snsloginComplete(-3, "No connection");
    EXPECT_EQ("No connection", overlayTip());
    run(1.0);
    EXPECT_EQ(nullptr, overlay());
}

}  // namespace

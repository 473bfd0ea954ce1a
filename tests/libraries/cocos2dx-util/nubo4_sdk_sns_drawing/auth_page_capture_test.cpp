// The authorisation page on the screen: a held friends request opens the publisher server's
// sign-in page in the panel over the container view, drawn by the kit through the headless
// host; allowing it ends on the callback, the request goes out once and the page goes.
#include <thread>

#include "http/http.h"
#include "loopback_server/loopback_server.h"
#include "nubo4/nubo4_auth_manager.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_auth_view.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_theme.h"
#include "publisher_server/publisher_routes.h"
#include "queue_drain.h"
#include "sns_capture_host.h"
#include "vk/text_input.h"

using vkdraw::keepCapture;
using vkdraw::KitApp;
using vkdraw::KitHost;
using vkdraw::Probe;

namespace {

// Keeps every response in order of arrival, so the test can check both the outcome and that there
// was exactly one. As a CCObject it is reference counted: the test creates it with new and gives
// it up with release at the end.
class Receiver : public cocos2d::CCObject, public nubo4::Nubo4RequestDelegate {
public:
    void onNubo4RequestComplete(const nubo4::Nubo4SDKResponse& response) override { results.push_back(response); }
    std::vector<nubo4::Nubo4SDKResponse> results;
};

// Stands in for the game's side of the sign-in: it is handed the page's address and puts the view
// on the screen, passing on the delegate and tag it was given.
class Opener : public nubo4::Nubo4SnsAuthProcessDelegate {
public:
    void processNubo4SnsAuth(const std::string&, const std::optional<std::string>& url,
                             nubo4::Nubo4SnsAuthDelegate* authDelegate, int tag) override
    {
        // Without an address nothing is opened and page stays null, which the checks on
        // opener.page further down allow for.
        if (!url) return;
        page = nubo4::Nubo4SnsAuthView::newInstance();
        // This reference keeps the view alive after it has left the screen, so the test can still
        // ask for its superview. The release at the end of the test pairs with it.
        page->retain();
        page->setUrl(*url);
        page->setDelegate(authDelegate);
        page->setAuthTag(tag);
        page->show();
    }
    nubo4::Nubo4SnsAuthView* page = nullptr;
};

using AuthPageCapture = SnsCaptureHost;

TEST_F(AuthPageCapture, TheSignInPageShowsInThePanelAndAllowingItSendsTheHeldRequest)
{
    testsupport::LoopbackServer server;
    publisherserver::Seed seed;
    std::string error;
    ASSERT_TRUE(publisherserver::loadSeed(KELMORA_PUBLISHER_SEED_DIR, &seed, &error)) << error;
    // The server must know the same key and secret that the build step hands to the SDK.
    seed.apps["key-7"] = "secret-7";
    publisherserver::Routes routes(server, seed);
    platform::installService<platform::IUserDefaults>(
        std::make_unique<platform::DesktopUserDefaults>(dir.file("user_defaults.json")));
    http::setDefaultQueue(nullptr);

    Opener opener;
    auto* receiver = new Receiver();
    nubo4::Nubo4SnsHelper* helper = nullptr;
    KitApp app;
    // Runs inside run() and captures by reference, so the server, the opener and the receiver have
    // to outlive that call.
    app.build = [&](vk::Window* window) {
        nubo4::Nubo4SDK::setAppKey("key-7", "secret-7");
        // The address is stored under 1 and environment 1 is then selected; the two numbers belong
        // together.
        nubo4::Nubo4SDKDynamicConfig::defaultInstance().setApiServer(server.url(), 1);
        nubo4::Nubo4SDKDynamicConfig::defaultInstance().setApiEnv(1);
        window->addSubview(vk::View::create(window->bounds()));
        helper = nubo4::Nubo4SnsHelper::helper();
        helper->retain();
        // The delegate has to be in place before the request. No access token was stored for this
        // SNS, so the request is held and the delegate is asked to open the sign-in page.
        helper->setAuthProcessDelagete(&opener);
        helper->netGetFriends("sina_weibo", 20, 0, receiver);
    };
    const std::string shot = dir.file("sns-auth-page.png");
    // -1 means the event has not happened; otherwise these hold the frame number.
    int loadedAt = -1;
    int sentAt = -1;
    ASSERT_EQ(cocos2d::kCCHostExitOk, run(app, "phone", "@30\ncapture " + shot + "\n", 70, [&](int frame) {
                  // The page's exchanges finish on the workers: give them a moment each frame.
                  testsupport::drainUntil(
                      http::mainQueue(),
                      [&] { return opener.page && opener.page->webView()->page().forms.size() == 1; }, 400);
                  // The first frame with the form present is kept; later frames do not overwrite
                  // it.
                  if (loadedAt < 0 && opener.page && opener.page->webView()->page().forms.size() == 1) {
                      loadedAt = frame;
                  }
                  // Two frames after the capture, so the picture shows the form before anything is
                  // typed.
                  if (frame == 32 && opener.page) {
                      opener.page->webView()->fieldView(0, 1)->setText("ann");
                      opener.page->webView()->submitForm(0);
                      testsupport::drainUntil(http::mainQueue(), [&] { return !receiver->results.empty(); });
                      sentAt = frame;
                  }
              }));
    // Has to come first, since the initial -1 would also pass the check for being below 30.
    ASSERT_GE(loadedAt, 0);
    EXPECT_LT(loadedAt, 30) << "the page was in before the capture";
    EXPECT_EQ(sentAt, 32);
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_TRUE(receiver->results[0].success());
    // One request in total: the held one did not reach the server a second time.
    EXPECT_EQ(server.requests("/2/friendships/friends.json").size(), 1u);
    ASSERT_TRUE(opener.page);
    EXPECT_EQ(opener.page->superview(), nullptr) << "gone 0.3 s after the callback";

    keepCapture(shot);
    Probe capture;
    capture.load(shot);
    // The sample points below assume this width. A 440 wide panel leaves 20 pixels on each side,
    // so x = 8 lies outside it and x = 21 just inside its edge.
    ASSERT_EQ(capture.w, 480);
    // The dimmed screen outside the 440 x 300 panel, the parchment frame, the white page.
    const unsigned char* dim = capture.at(8, 160);
    // An overlay of 0.45 black leaves 55 percent of the brightness, so even pure white would drop
    // to about 140.
    EXPECT_LT(dim[0], 150) << "the grey scene under the 0.45 black overlay";
    const unsigned char* frame = capture.at(21, 160);
    EXPECT_GT(frame[0], frame[2] + 20) << "the parchment's warm edge";
    int white = 0;
    int ink = 0;
    // Every third pixel both ways gives 80 rows of 140, or 11200 samples, so the white threshold
    // of 5000 is a little under half of them.
    for (int y = 60; y < 300; y += 3) {
        for (int x = 30; x < 450; x += 3) {
            const unsigned char* p = capture.at(x, y);
            if (p[0] > 245 && p[1] > 245 && p[2] > 245) ++white;
            if (p[0] < 90 && p[1] < 90 && p[2] < 90) ++ink;
        }
    }
    EXPECT_GT(white, 5000) << "the page is white";
    EXPECT_GT(ink, 40) << "its text is drawn";
    opener.page->release();
    helper->release();
    receiver->release();
}

}  // namespace

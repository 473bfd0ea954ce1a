// The share flow on the screen, drawn by the kit through the headless host against the
// publisher server: the game's share (the glue the main menu's button calls) shows the SNS
// choice; picking the authorised "sina_weibo" opens the compose view with the text and the
// picture; the mention button fetches the friend pages and opens the picker; sending posts the
// picture and the glue hears success.
#include "glue/nubo4.h"
#include "http/http.h"
#include "loopback_server/loopback_server.h"
#include "nubo4/nubo4_auth_manager.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4/nubo4_sns_ui.h"
#include "nubo4/nubo4_wb_friends_view.h"
#include "nubo4/nubo4_wb_share_view.h"
#include "platform/call_recorder.h"
#include "publisher_server/publisher_routes.h"
#include "queue_drain.h"
#include "sns_capture_host.h"
#include "vk/button.h"
#include "zkutil/analytics_manager.h"

using vkdraw::keepCapture;
using vkdraw::KitApp;
using vkdraw::KitHost;
using vkdraw::Probe;

namespace {

// Searches depth first and tests the view itself before its children, so the first match in
// subview order wins. A null view gives null. The result is a borrowed pointer, which is why each
// frame below looks its view up again instead of keeping it.
template <class T>
T* findView(vk::View* view)
{
    if (!view) return nullptr;
    if (auto* found = dynamic_cast<T*>(view)) return found;
    for (vk::View* sub : view->subviews()) {
        if (T* found = findView<T>(sub)) return found;
    }
    return nullptr;
}

using ShareCapture = SnsCaptureHost;

// Counts pixels of a capture's rectangle that pass a test.
template <class Test>
int count(const Probe& capture, int x0, int y0, int x1, int y1, Test test)
{
    // Steps by 2 in both directions, so about a quarter of the pixels are tested and the
    // thresholds below count samples. The right and bottom edges are excluded: 100 to 380 by 90 to
    // 230 makes 140 x 70 = 9800 samples.
    int n = 0;
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) {
            if (test(capture.at(x, y))) ++n;
        }
    }
    return n;
}

TEST_F(ShareCapture, TheSheetTheComposeViewWithPictureAndThePickerAreDrawnAndTheShareSucceeds)
{
    testsupport::LoopbackServer server;
    publisherserver::Seed seed;
    std::string error;
    ASSERT_TRUE(publisherserver::loadSeed(KELMORA_PUBLISHER_SEED_DIR, &seed, &error)) << error;
    seed.apps["key-7"] = "secret-7";
    publisherserver::Routes routes(server, seed);
    platform::installService<platform::IUserDefaults>(
        std::make_unique<platform::DesktopUserDefaults>(dir.file("user_defaults.json")));
    http::setDefaultQueue(nullptr);

    // Null until the build step runs inside run(); the frame steps then search from it.
    vk::View* root = nullptr;
    KitApp app;
    app.build = [&](vk::Window* window) {
        nubo4::Nubo4SDK::setAppKey("key-7", "secret-7");
        nubo4::Nubo4SDKDynamicConfig::defaultInstance().setApiServer(server.url(), 1);
        nubo4::Nubo4SDKDynamicConfig::defaultInstance().setApiEnv(1);
        root = vk::View::create(window->bounds());
        window->addSubview(root);
        // With a token already stored, choosing this SNS leads straight to the compose view, with
        // no sign-in page in between.
        nubo4::Nubo4SnsHelper::setSNSAccessToken("sina_weibo", nubo4::Nubo4SNSAccessToken{"sina_weibo", "1", "abc"},
                                                 true);
    };
    const std::string sheetShot = dir.file("sns-share-sheet.png");
    const std::string composeShot = dir.file("sns-share-compose.png");
    const std::string pickerShot = dir.file("sns-share-picker.png");
    auto& recorder = platform::CallRecorder::shared();
    // Each capture comes a few frames before the action that leaves its screen: the sheet at 40
    // before the press at 45, the compose view at 90 before the mention at 95, the picker at 130
    // before the pick at 140. Moving one number means checking its partner.
    const std::string script =
        "@40\ncapture " + sheetShot + "\n@90\ncapture " + composeShot + "\n@130\ncapture " + pickerShot + "\n";
    // An ASSERT inside the frame lambda returns from that one call and the run goes on. These
    // flags let the test body see afterwards whether the later steps were reached.
    bool picked = false;
    bool sent = false;
    ASSERT_EQ(
        cocos2d::kCCHostExitOk, run(app, "phone", script, 320, [&](int frame) {
            if (frame == 2) Nubo4Bridge::share("");
            if (frame == 45) {
                // The first SNS button of the sheet, pressed as a finger would.
                vk::View* sheet = root->viewWithTag(nubo4::Nubo4SnsUI::kSheetTag);
                ASSERT_TRUE(sheet);
                vk::Button* first = findView<vk::Button>(sheet);
                ASSERT_TRUE(first);
                // Takes a point inside the button in window coordinates and asks which view would
                // get a touch there. That may be a subview of the button, so the loop climbs the
                // superviews until it meets the button or runs out.
                vk::View* hit = root->window()->hitTest(first->convertToWindow(vk::Point(26, 26)));
                while (hit && hit != first) hit = hit->superview();
                EXPECT_EQ(hit, first) << "nothing covers the button";
                // Fires the button's action directly without going through touch handling, so the
                // hit test above is what shows that a finger could reach it.
                first->sendActions(vk::ControlEvent_TouchUpInside);
            }
            if (frame == 95) {
                auto* compose = findView<nubo4::Nubo4WBShareView>(root);
                ASSERT_TRUE(compose);
                compose->button(nubo4::Nubo4WBShareView::kTagMention)->sendActions(vk::ControlEvent_TouchUpInside);
            }
            // The friend pages arrive through the main queue, so it is drained on each frame from
            // 96 to 124. The wait ends as soon as the picker is found, in time for the capture at
            // 130.
            if (frame > 95 && frame < 125) {
                testsupport::drainUntil(
                    http::mainQueue(), [&] { return findView<nubo4::Nubo4WBFriendsView>(root) != nullptr; }, 200);
            }
            if (frame == 140) {
                auto* picker = findView<nubo4::Nubo4WBFriendsView>(root);
                ASSERT_TRUE(picker);
                // The picked friend becomes the mention that the posted status is checked for
                // below.
                picker->pickRow(vk::IndexPath(1, 0));
                picked = true;
            }
            // By now the picker has had ten frames to hand over to the compose view.
            if (frame == 150) {
                auto* compose = findView<nubo4::Nubo4WBShareView>(root);
                ASSERT_TRUE(compose);
                vk::Button* send = compose->button(nubo4::Nubo4WBShareView::kTagSend);
                send->sendActions(vk::ControlEvent_TouchUpInside);
                // Waits for the success event and not just for the post, since the event is
                // recorded after the server's answer has been handled. The result tells whether it
                // was seen before the wait gave up.
                sent = testsupport::drainUntil(http::mainQueue(), [&] {
                    for (const auto& r : recorder.records("analytics2", "event")) {
                        if (r.arguments.getString("name") == "sdk_sns_sharing_success") return true;
                    }
                    return false;
                });
            }
        }));
    EXPECT_TRUE(picked);
    ASSERT_TRUE(sent);
    const auto posts = routes.posts();
    // Exactly one post, so a single press did not send twice; the assertion also guards the index
    // used below.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/2/statuses/pic_update.json");
    EXPECT_EQ(posts[0].picType, "image/jpg") << "the share picture has no alpha";
    // A mention is appended as a space, "@", the name and a closing space, so " @" shows that the
    // picked friend reached the status.
    EXPECT_NE(posts[0].status.find(" @"), std::string::npos) << posts[0].status;
    const std::vector<std::string> texts(Nubo4SDKWrapper::kShareTexts,
                                         Nubo4SDKWrapper::kShareTexts + Nubo4SDKWrapper::kShareTextCount);
    bool promotional = false;
    // rfind with position 0 can match at the very start alone, which makes it a prefix test. The
    // test does not fix which of the texts is used, so one match among them is enough.
    for (const auto& text : texts) promotional = promotional || posts[0].status.rfind(text, 0) == 0;
    EXPECT_TRUE(promotional) << posts[0].status;
    // The friend list came in three pages, each fetched once.
    EXPECT_EQ(server.requests("/2/friendships/mutual_friends.json").size(), 3u);
    bool imageEvent = false;
    for (const auto& r : recorder.records("analytics2", "event")) {
        if (r.arguments.getString("name") == "sdk_sns_sharing_success") {
            // The parameters are one flat list in which names and values alternate: media_type is
            // image, sns is sina_weibo.
            imageEvent = r.arguments.getList("parameters") ==
                         std::vector<std::string>{"media_type", "image", "sns", "sina_weibo"};
        }
    }
    EXPECT_TRUE(imageEvent);
    // These come from "analytics", a separate recorder channel from the "analytics2" events above.
    // Comparing the whole list checks the order and also that nothing else was logged there, such
    // as a failure.
    std::vector<std::string> events;
    for (const auto& r : recorder.records("analytics", "logEvent")) events.push_back(r.arguments.getString("name"));
    EXPECT_EQ(events, (std::vector<std::string>{"SNS_CLICKED", "SNS_SUCCESSED"})) << "result 0 reached the glue";
    // The last action is at frame 150 of 320, which leaves time for the notice to run out and the
    // view to close.
    EXPECT_FALSE(findView<nubo4::Nubo4WBShareView>(root)) << "the compose view went after the notice";

    // The sheet: three badges in their colours on the parchment, the screen dimmed around it.
    keepCapture(sheetShot);
    Probe sheet;
    sheet.load(sheetShot);
    ASSERT_EQ(sheet.w, 480);
    EXPECT_LT(sheet.at(20, 20)[0], 150) << "dimmed";
    // A strong red with little green picks out the badge; light parchment has a high red too, but
    // its green is well above 110.
    const int red = count(sheet, 100, 90, 380, 230, [](const unsigned char* p) { return p[0] > 190 && p[1] < 110; });
    const int blue = count(sheet, 100, 90, 380, 230, [](const unsigned char* p) { return p[2] > 170 && p[0] < 100; });
    EXPECT_GT(red, 40) << "Sina Weibo's badge";
    EXPECT_GT(blue, 40) << "Tencent Weibo's badge";

    // The compose view: the white writing paper with dark text, and the picture's thumbnail.
    keepCapture(composeShot);
    Probe compose;
    compose.load(composeShot);
    // The limits fall from red to blue, so slightly warm paper passes as well as pure white. The
    // area gives 190 x 55 = 10450 samples, of which about a fifth must be paper.
    const int paper =
        count(compose, 50, 80, 430, 190, [](const unsigned char* p) { return p[0] > 235 && p[1] > 230 && p[2] > 215; });
    const int ink =
        count(compose, 50, 80, 430, 190, [](const unsigned char* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; });
    EXPECT_GT(paper, 2000);
    EXPECT_GT(ink, 30) << "the promotional text";

    keepCapture(pickerShot);
    Probe picker;
    picker.load(pickerShot);
    // A band of mid browns: (135, 100, 60) counts, while dark text at (80, 80, 80) fails on red
    // and the light paper is too bright in all three channels.
    const int letters = count(picker, 40, 80, 440, 290, [](const unsigned char* p) {
        return p[0] > 110 && p[0] < 160 && p[1] > 80 && p[1] < 120 && p[2] < 80;
    });
    EXPECT_GT(letters, 50) << "the letter bars";
}

}  // namespace

// The main page on the screen through the headless host, in the side panel opened over a
// running map against the community server in test mode: the title and the red test label, the
// carousel with its right arrow, the screenshot strip with the pictures upright and their
// descriptions readable on the mask, and the player heads. KELMORA_KEEP_CAPTURES=FOLDER keeps the capture.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture_contrast.h"
#include "capture_pictures.h"
#include "community_client_support.h"
#include "http/http.h"
#include "mapscene_test_support.h"
#include "nubo4/nubo4_sns_helper.h"
#include "platform/platform.h"
#include "qp/nubo4_community.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_main_page_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "queue_drain.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace {

// The test body saves bitmaps in the local picture store under these two strings and later writes
// the same strings into the models. They serve as lookup keys, so both places have to use the same
// constant.
constexpr const char* kPictureUrl = "http://127.0.0.1:9/town.png";
constexpr const char* kHeadUrl = "http://127.0.0.1:9/head.png";

// Fixture that puts the services, a map, the kit's window and a hand-drained picture queue in
// place before the test. Time moves only when the test asks: run() steps frames, and settle() also
// drains the two queues that bring answers and pictures in.
class MainPageCapture : public maptest::MapSceneTest {
protected:
    void SetUp() override
    {
        MapSceneTest::SetUp();
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(data.file("user_defaults.json")));
        // The discussion check further down compares with the English word "replies", so the
        // language is pinned here instead of being taken from the machine.
        auto locale = std::make_unique<platform::DesktopLocaleInfo>();
        locale->setPreferredLanguages({"en"});
        platform::installService<platform::ILocaleInfo>(std::move(locale));
        platform::installService<platform::IReachability>(std::make_unique<platform::DesktopReachability>());
        auto parameters = std::make_unique<platform::DesktopOnlineParameters>();
        parameters->set("nubo4_community_gameid", "1");
        parameters->set("nubo4_community_always_use_sandbox", "on");
        platform::installService<platform::IOnlineParameters>(std::move(parameters));
        // A failed assertion here leaves SetUp() at once: gtest then skips the test body but still
        // calls TearDown(), with no map shown and `window` still null.
        ASSERT_TRUE(qp::QPHttpHelper::setCommunityTestHost(server.url()));
        show(newGame(40, 40));
        window = vk::drawing::WindowNode::install()->window();
        // Pictures the pool delivers wait in this queue until settle() drains it, so they reach
        // the buttons on the test's own thread and between frames.
        qp::QPImagePool::setMainQueue(deliveries);
    }
    void TearDown() override
    {
        // The panel goes first, while the engine, data centre and image pool behind its pages
        // still exist; the window node follows once those are gone. The base class comes last,
        // mirroring SetUp().
        qp::Nubo4Community::removeFromParentView();
        qp::QPProtocolEngine::destoryQPProtocolEngine();
        qp::QPDataCenter::destoryDataCenter();
        qp::QPEngine::destoryQPEngine();
        qp::QPImagePool::purge();
        // The pool is reached through static calls and outlives this fixture, so it must let go of
        // the fixture's queue before the next test.
        qp::QPImagePool::setMainQueue(nullptr);
        qp::QPUIProperty::destoryShareUIProperty();
        qp::QPUtils::purge();
        qp::QPHttpHelper::purge();
        nubo4::Nubo4SnsHelper::purge();
        vk::drawing::WindowNode::uninstall();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
        // Shutting down before clearing means that whatever requests queued up to the shutdown is
        // dropped too and cannot run in a later test.
        http::shutdown();
        http::mainQueue().clear();
        MapSceneTest::TearDown();
    }
    // The 0.5 rounds to the nearest whole frame: run(1) is 60 frames, and run(1.0 / 60) stays one
    // frame even if the product comes out slightly below 1.
    void run(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5), 1.0 / 60); }
    // Frames while the page's requests and pictures come in.
    bool settle(const std::function<bool()>& done)
    {
        // At most 600 rounds of one frame, which is 10 seconds of kit time. The condition is
        // tested after both drains, so it sees what this round delivered, and at least one frame
        // has passed before it can succeed.
        for (int i = 0; i < 600; ++i) {
            run(1.0 / 60);
            http::mainQueue().drain();
            deliveries->drain();
            if (done()) return true;
            // The server and the picture workers run in real time while the frames only advance
            // the kit's clock; without this pause the 600 rounds could be used up before an answer
            // arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The share of pixels in a rectangle (window points, y down) that pass a test.
    template <class Test>
    static double share(const std::vector<unsigned char>& px, vk::Rect const& r, Test test)
    {
        // Four bytes per pixel, rows from the top, one window point to one pixel. Coordinates are
        // not clipped, so a caller has to pass a rectangle that lies inside the frame.
        const int width = cocos2d::CCHeadlessGL::width();
        int hits = 0, all = 0;
        // Edges are cut to whole pixels and the far edge is left out: x from 10.5 with width 4
        // covers columns 10 to 13.
        for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
            for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
                const unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 4];
                hits += test(p) ? 1 : 0;
                ++all;
            }
        }
        // An empty rectangle yields 0, so a check for "more than" a share fails instead of
        // dividing by zero.
        return all ? static_cast<double>(hits) / all : 0;
    }
    static vk::Rect onScreen(vk::View* view) { return view->convertRect(view->bounds(), nullptr); }

    // Built with the fixture, so its URL is ready in SetUp(), and destroyed only after TearDown()
    // has shut the client down.
    qptest::CommunityServer server;
    std::shared_ptr<http::ManualQueue> deliveries = std::make_shared<http::ManualQueue>();
    // Not owned: it belongs to the window node and is not to be used after TearDown() uninstalls
    // that node.
    vk::Window* window = nullptr;
};

TEST_F(MainPageCapture, TheMainPageInTheOpenedPanelOverTheMap)
{
    const long long alda = server.member("Alda");
    // Post 0 has the long text, 7 replies and 9 ups; post 2 has the highest time value but 5
    // replies and 7 ups. Order by time and order by popularity therefore run opposite ways.
    for (int i = 0; i < 3; ++i) {
        community::Post post =
            server.post(alda,
                        i == 0 ? "Who trades stone for wool near the river? We need a lot of it for the new walls "
                                 "and the keep, and the quarry is far."
                               : "The harvest came in early",
                        1709631000000LL + i * 60000);
        post.replyCount = 7 - i;
        server.store->addDiscussion(post);
        // The same object becomes the picture's record, so its text changes only after the
        // discussion has been stored.
        post.content = "The keep at noon";
        post.up = 9 - i;
        server.store->addPicture(post, "iphone");
    }
    // With Alda this makes four members for the player strip.
    for (const char* name : {"Bram", "Cira", "Dane"}) server.member(name);
    qp::QPUtils::saveImageFileToLocal(qptest::townPicture(180, 120, 60, 20, 60, 60), kPictureUrl);
    qp::QPUtils::saveImageFileToLocal(qptest::headPicture(), kHeadUrl);

    qp::Nubo4Community::addToParentView(window, nullptr);
    qp::QPView* panel = qp::QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    panel->tapQPTag(nullptr);
    panel->setCurrentIndex(0, true);
    auto* page = dynamic_cast<qp::QPMainPageView*>(panel->stackAt(0)->topView());
    ASSERT_NE(nullptr, page);
    // The panel slides open; its first settling shows the page, which asks its lists.
    run(1);
    ASSERT_TRUE(page->isFirstShow());
    // Zero pending requests would also be true before the page had asked for anything; the check
    // above and the two counts below keep that from passing as a loaded page.
    ASSERT_TRUE(settle([] { return qp::QPEngine::shareQPEngine()->pendingRequests() == 0; }));
    ASSERT_EQ(3u, qp::QPDataCenter::shareDataCenter()->livenessDiscussions().size());
    ASSERT_EQ(3u, qp::QPDataCenter::shareDataCenter()->gameLivenessImages().size());
    // The server's pictures live on its static path; these stand in from the cache.
    qp::QPDataCenter* store = qp::QPDataCenter::shareDataCenter();
    for (const auto& image : store->gameLivenessImages()) {
        image->urlString = kPictureUrl;
        image->creator->headurl = kHeadUrl;
    }
    for (const auto& player : store->gameLivenessPlayer()) player->headurl = kHeadUrl;
    for (const auto& discussion : store->livenessDiscussions()) discussion->user->headurl = kHeadUrl;
    // The models were changed in place, which the cells do not see by themselves. Reloading makes
    // them read the new URLs, and the cells below are fetched afterwards so that they are the
    // reloaded ones.
    page->livenessQPDiscussionScrollView()->reloadData();
    page->livenessQPGameImageScrollView()->reloadData();
    page->livenessQPUserScrollView()->reloadData();
    auto* shot = dynamic_cast<qp::QPMainPageScreenshotCell*>(
        page->livenessQPGameImageScrollView()->cellForRow(vk::IndexPath(0, 0)));
    auto* head =
        dynamic_cast<qp::QPMainPageUserHeadCell*>(page->livenessQPUserScrollView()->cellForRow(vk::IndexPath(0, 0)));
    auto* first = dynamic_cast<qp::QPMainPageDiscussionView*>(page->livenessQPDiscussionScrollView()->pageAt(0));
    ASSERT_TRUE(shot && head && first);
    ASSERT_TRUE(settle([&] {
        return shot->imageBtn()->currentImage() && head->headBtn()->currentImage() && first->headBtn()->currentImage();
    }));
    run(1);
    const std::vector<unsigned char> px = testsupport::captureFrame();
    keepCapture("community_main_page");
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());

    // The menu's selected icon lies over the home icon, not beside it.
    vk::TableViewCell* home = panel->tableView()->cellForRow(vk::IndexPath(0, 0));
    ASSERT_NE(nullptr, home);
    vk::View* marker = home->viewWithTag(qp::kQPMenuMarkerTag);
    vk::View* icon = home->viewWithTag(qp::kQPMenuIconTag);
    ASSERT_TRUE(marker && icon);
    EXPECT_FALSE(marker->isHidden());
    EXPECT_EQ(onScreen(icon), onScreen(marker));
    const vk::Rect m = onScreen(marker);
    // The patch is 4 by 4, so a share above 0.9 needs at least 15 of its 16 pixels to be gold
    // (15/16 = 0.94, 14/16 = 0.88).
    EXPECT_GT(share(px, vk::Rect(m.minX() + 4, m.midY() - 2, 4, 4),
                    [](const unsigned char* p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; }),
              0.9)
        << "the gold of the selected icon at its left edge";

    // The red test label beside the title.
    ASSERT_NE(nullptr, page->testLabel());
    // The threshold is low because the letters fill only a small part of the label's frame.
    EXPECT_GT(share(px, onScreen(page->testLabel()), [](const unsigned char* p) { return p[0] > 180 && p[1] < 80; }),
              0.05);
    // The measured width of the text is used, not the label's frame, which can be wider than the
    // words in it.
    const vk::Rect title = onScreen(page->titleLabel());
    EXPECT_LE(title.minX() + vk::measureText(page->titleLabel()->text(), page->titleLabel()->font()).width,
              onScreen(page->testLabel()).minX())
        << "the test label never covers the title";
    EXPECT_LE(onScreen(page->testLabel()).maxX(), onScreen(page->refreshButton()).minX());
    // Page 0 of three: only the right arrow, light on the box.
    EXPECT_TRUE(page->leftArrowView()->isHidden());
    ASSERT_FALSE(page->rightArrowView()->isHidden());
    EXPECT_GT(share(px, onScreen(page->rightArrowView()),
                    [](const unsigned char* p) { return p[0] > 230 && p[1] > 220 && p[2] > 190; }),
              0.1);
    // The author's amber head in the carousel, and the texts beside it.
    const auto amber = [](const unsigned char* p) { return p[0] > 200 && p[1] > 140 && p[1] < 200 && p[2] < 80; };
    vk::Rect h = onScreen(first->headBtn());
    // Leaves out 4 points on each side, so that the picture's edge does not count against the
    // share.
    EXPECT_GT(share(px, vk::Rect(h.minX() + 4, h.minY() + 4, h.size.width - 8, h.size.height - 8), amber), 0.9);
    EXPECT_EQ("Alda", first->nicknameLabel()->text());
    // Taken from the store and not from the seeded values, so the check holds whichever of the
    // three posts the server lists first.
    const qp::QPDiscussion& shown = *store->livenessDiscussions()[0];
    EXPECT_EQ(shown.createTime + "  " + std::to_string(shown.replyTotalCount) + " replies", first->tipLabel()->text());
    // The screenshot upright: sky at its top, the red keep in the middle, the mask at the foot.
    const vk::Rect s = onScreen(shot->imageBtn());
    EXPECT_GT(s.size.width, s.size.height) << "a landscape picture, standing upright";
    EXPECT_GT(share(px, vk::Rect(s.minX() + 4, s.minY() + 3, 12, 6), [](const unsigned char* p) { return p[2] > 180; }),
              0.9)
        << "sky at the top";
    // A 12 by 8 patch centred across the picture and starting 30% down from its top; in a picture
    // 100 points high that is rows 30 to 37.
    EXPECT_GT(share(px, vk::Rect(s.midX() - 6, s.minY() + s.size.height * 0.3f, 12, 8),
                    [](const unsigned char* p) { return p[0] > 150 && p[1] < 90; }),
              0.9)
        << "the keep in the middle";
    // The uploader's head at the foot of the picture, whole, with the description beside it.
    const vk::Rect up = onScreen(shot->headBtn());
    EXPECT_GT(share(px, vk::Rect(up.minX() + 2, up.minY() + 2, up.size.width - 4, up.size.height - 4), amber), 0.9);
    EXPECT_GE(onScreen(shot->label()).minX(), up.maxX()) << "the description starts right of the head";
    EXPECT_EQ("The keep at noon", shot->label()->text());
    // The description reads on the dark mask.
    const auto pixel = [&](int x, int y) {
        return &px[(static_cast<size_t>(y) * cocos2d::CCHeadlessGL::width() + x) * 4];
    };
    EXPECT_GE(qptest::textContrast(pixel, onScreen(shot->label())), 4.5) << "the description against its mask";
    // A player's head in the strip below.
    h = onScreen(head->headBtn());
    EXPECT_GT(share(px, vk::Rect(h.minX() + 4, h.minY() + 4, h.size.width - 8, h.size.height - 8), amber), 0.9);
    EXPECT_LE(h.maxY(), onScreen(panel->stackAt(0)).maxY()) << "the heads fit on the page";
}

}  // namespace

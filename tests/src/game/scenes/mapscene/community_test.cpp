// The community panel's delegate: the phone's banner while the panel is open, the watermarked
// screenshot it posts, and the HUD adding the panel only while its online switch is on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CCRenderTexture.h"
#include "game/scenes/mapscene/parlo_view_delegate.h"
#include "mapscene_test_support.h"
#include "platform/platform.h"
#include "qp/nubo4_community.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "test_support.h"
#include "vk/animation.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/window.h"
#include "zkutil/engine/ad_manager.h"

using namespace cocos2d;
using game::scenes::mapscene::ParloViewDelegate;
using maptest::MapScene;

namespace {

// Fixture for the panel tests. What they touch is mostly process-wide (ads, hooks, the delegate,
// the installed services), so each test sets up what it needs and the teardown puts the shared
// parts back.
class CommunityTest : public maptest::MapSceneTest {
protected:
    // Order matters. The hooks, the delegate's scene, the panel and the window go first, while the
    // map and director still exist; then the base takes the map down. The shared image pool,
    // properties and animator are emptied last, once the views that could use them have been
    // removed.
    void TearDown() override
    {
        zkutil::AdManager::sharedInstance()->reset();
        game::scenes::mapscene::resetHudHooks();
        ParloViewDelegate::sharedInstance()->setMapScene(nullptr);
        qp::Nubo4Community::removeFromParentView();
        vk::drawing::WindowNode::uninstall();
        MapSceneTest::TearDown();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        qp::QPUtils::purge();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
    }
    // Replaces the installed device service. The name must be that of a known profile, because the
    // search result is dereferenced without a check.
    void useDevice(const char* name)
    {
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile(name)));
    }
    // Installs a new parameter set holding just this key. A second call does not add to the first
    // but replaces it, so a test that needs two keys has to build the set itself.
    void setOnline(const char* key, const char* value)
    {
        auto online = std::make_unique<platform::DesktopOnlineParameters>();
        online->set(key, value);
        platform::installService<platform::IOnlineParameters>(std::move(online));
    }
    // The screenshot the panel asks for, released by the fixture; null when none came.
    vk::Image* screenshot()
    {
        // The delegate returns a reference the caller owns. Autoreleasing it here balances that,
        // so the tests must not release the image themselves.
        CCObject* object = ParloViewDelegate::sharedInstance()->nubo4CommuntiyScreenshot();
        if (!object) return nullptr;
        object->autorelease();
        return dynamic_cast<vk::Image*>(object);
    }
    std::string screenshotPath() { return data.file(ParloViewDelegate::kScreenshotFile); }
    // Writes the image as a PNG only when KELMORA_KEEP_CAPTURES names a directory; otherwise it
    // does nothing. A failed encoding is reported, but the assertion leaves only this helper and
    // the calling test goes on.
    void keepImage(vk::Image* image, std::string const& name)
    {
        if (const char* keep = std::getenv("KELMORA_KEEP_CAPTURES")) {
            std::vector<unsigned char> png;
            ASSERT_TRUE(image->encodePNG(png));
            std::ofstream out(std::string(keep) + "/" + name + ".png", std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
    }
};

// Pixels of a rectangle that pass a test of (r, g, b).
template <class Test>
int pixelsWhere(CCImage* image, int x0, int y0, int x1, int y1, Test test)
{
    const int w = image->getWidth();
    // Bytes per pixel follow from the buffer size: 480 by 320 pixels in 614400 bytes gives 4, in
    // 460800 bytes 3. The rectangle is half open, with x1 and y1 outside it, and is not clipped,
    // so callers must stay within the image.
    const int bytes = image->getDataLen() / (w * image->getHeight());
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = image->getData() + (y * w + x) * bytes;
            n += test(p[0], p[1], p[2]) ? 1 : 0;
        }
    }
    return n;
}

// The scroll's brown wood (red above green, unlike grass) and the name's gold letters.
bool scrollBrown(int r, int g, int b)
{
    // A wood tone such as (150, 110, 70) passes because 150 is above 130; a green such as (90,
    // 140, 60) does not.
    return r > g + 20;
}
bool gold(int r, int g, int b)
{
    // The limit on blue keeps this apart from the watermark's test, which needs blue above 200: no
    // pixel can count as both.
    return r > 170 && g > 140 && b < 110;
}
// The watermark's letters: all channels above 200.
bool light(int r, int g, int b)
{
    return r > 200 && g > 200 && b > 200;
}

}  // namespace

TEST_F(CommunityTest, OnAPhoneTheOpenPanelHidesTheBannerWhichReturnsOnlyWithAds)
{
    struct Case {
        const char* device;
        bool hasAds;
        std::vector<std::string> states;  // banner and offline banner hidden: before, expanded, collapsed
    };
    // In the state strings a 1 means hidden, b is the banner and o the offline one. Without ads
    // the phone's banners stay hidden after collapsing although they showed before; on the tablet
    // nothing changes at any point.
    const Case cases[] = {
        {"phone", true, {"b0 o0", "b1 o1", "b0 o0"}},
        {"phone", false, {"b0 o0", "b1 o1", "b1 o1"}},
        {"tablet", true, {"b0 o0", "b0 o0", "b0 o0"}},
    };
    for (const Case& c : cases) {
        useDevice(c.device);
        zkutil::AdManager* ads = zkutil::AdManager::sharedInstance();
        ads->reset();
        ads->init();
        // Both banners are registered in every case, so whichever spot the device leads to has an
        // id.
        ads->registerAdId(zkutil::AdSpotPhoneBanner, "phone-banner");
        ads->registerAdId(zkutil::AdSpotTabletBanner, "tablet-banner");
        ads->requestAd(zkutil::AdSpotMetaBanner);
        ads->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, true);
        game::UserProfile::getInstance()->setHasAds(c.hasAds);
        // The meta spot is resolved after the device is installed, because the result depends on
        // it. The state is then read from the banner that is really in use.
        const zkutil::AdSpot spot = zkutil::AdManagerWrapper::mapMetaSpot(zkutil::AdSpotMetaBanner);
        auto state = [&] {
            return std::string("b") + (ads->getPlatform()->bannerView(spot)->isHidden() ? "1" : "0") + " o" +
                   (ads->getPlatform()->offlineBanner(spot)->isHidden() ? "1" : "0");
        };
        // Taken before the panel opens; the two later entries follow the calls, in the order the
        // cases list them.
        std::vector<std::string> states{state()};
        ParloViewDelegate::sharedInstance()->nubo4CommunityViewExpanded();
        states.push_back(state());
        ParloViewDelegate::sharedInstance()->nubo4CommunityViewCollapsed();
        states.push_back(state());
        EXPECT_EQ(c.states, states) << c.device << " hasAds " << c.hasAds;
    }
}

TEST_F(CommunityTest, TheScreenshotIsTheMapWithTheWatermarkAndTheTownsName)
{
    show(newGame());
    frames(30, 1.0 / 30);
    // The community hooks are not installed in this test, so the delegate has to be given the
    // scene by hand.
    ParloViewDelegate::sharedInstance()->setMapScene(scene);
    struct Case {
        const char* town;
        bool nameShown;
    };
    for (const Case& c : {Case{"Eastbrook", true}, Case{"", false}}) {
        scene->getGame()->setTownName(c.town);
        // Removes the previous round's file, so a file that is not empty below was written by this
        // call.
        std::remove(screenshotPath().c_str());
        vk::Image* image = screenshot();
        ASSERT_NE(nullptr, image) << c.town;
        keepImage(image, std::string("community_screenshot_") + (c.nameShown ? "named" : "unnamed"));
        EXPECT_FALSE(image->isFrame());
        EXPECT_FALSE(testsupport::readFile(screenshotPath()).empty());
        CCImage* px = image->pixels();
        ASSERT_NE(nullptr, px);
        const int w = px->getWidth();
        const int h = px->getHeight();
        // The size is asserted first because the windows below are measured from the edges in
        // fixed pixels. At 480 by 320 the watermark is looked for in x 360 to 480, y 290 to 320,
        // and the strip that must be free of it is x 120 to 240.
        ASSERT_EQ(480, w);
        ASSERT_EQ(320, h);
        // The watermark's light letters in the lower right corner, none beside it.
        EXPECT_GT(pixelsWhere(px, w - 120, h - 30, w, h, light), 150) << c.town;
        EXPECT_EQ(0, pixelsWhere(px, w - 360, h - 30, w - 240, h, light)) << c.town;
        // The name in gold on its scroll at the top centre, nothing of it elsewhere at the top.
        const int wood = pixelsWhere(px, w / 2 - 50, 0, w / 2 + 50, 40, scrollBrown);
        const int letters = pixelsWhere(px, w / 2 - 50, 0, w / 2 + 50, 40, gold);
        if (c.nameShown) {
            EXPECT_GT(wood, 1000) << c.town;
            EXPECT_GT(letters, 10) << c.town;
        } else {
            EXPECT_EQ(0, wood) << c.town;
            EXPECT_EQ(0, letters) << c.town;
        }
        // The top left corner must have no brown in either round, which shows that the map itself
        // does not pass for the scroll.
        EXPECT_EQ(0, pixelsWhere(px, 0, 0, 100, 40, scrollBrown)) << c.town;
    }
}

TEST_F(CommunityTest, WithoutAMapSceneOrARenderThereIsNoScreenshot)
{
    // No map scene.
    EXPECT_EQ(nullptr, screenshot());
    EXPECT_TRUE(testsupport::readFile(screenshotPath()).empty());

    show(newGame());
    ParloViewDelegate::sharedInstance()->setMapScene(scene);
    // The map cannot be rendered.
    game::scenes::mapscene::hudHooks().renderMap = [](MapScene*, float) -> CCRenderTexture* { return nullptr; };
    EXPECT_EQ(nullptr, screenshot());
    EXPECT_TRUE(testsupport::readFile(screenshotPath()).empty());
    // A null hook brings the normal rendering back. The screenshot that now succeeds shows that
    // the hook alone caused the failure above.
    game::scenes::mapscene::hudHooks().renderMap = nullptr;

    // A scene that is gone is no scene.
    EXPECT_NE(nullptr, screenshot());
    // The frames carry out the scene change, and the release drops the fixture's own reference.
    // The pointer is cleared so that nothing uses it again. The delegate must have forgotten the
    // scene by then without being told by the test.
    director->replaceScene(CCScene::node());
    frame(0);
    frame(0);
    scene->release();
    scene = nullptr;
    EXPECT_EQ(nullptr, ParloViewDelegate::sharedInstance()->getMapScene());
    EXPECT_EQ(nullptr, screenshot());
}

TEST_F(CommunityTest, TheHudAddsThePanelOnlyWhileItsSwitchIsOn)
{
    game::scenes::mapscene::installCommunityHooks();
    vk::Window* window = vk::drawing::WindowNode::install()->window();
    struct Case {
        const char* value;  // null: absent
        bool attached;
    };
    // A missing switch counts as on, so only an explicit "off" keeps the panel away.
    for (const Case& c : {Case{nullptr, true}, Case{"on", true}, Case{"off", false}}) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        // Both parameters have to be in one set, since installing a second service would drop the
        // first; setOnline() is therefore not enough here.
        auto online = std::make_unique<platform::DesktopOnlineParameters>();
        if (c.value) online->set("Nubo4Community", c.value);
        online->set("nubo4_community_gameid", "1");
        platform::installService<platform::IOnlineParameters>(std::move(online));
        platform::CallRecorder::shared().clear();
        show(newGame());
        frames(5, 1.0 / 30);
        qp::QPView* panel = qp::QPView::currentShareQPView();
        EXPECT_EQ(c.attached, panel != nullptr);
        // Expected in all three rounds: the delegate learns of the map scene even when no panel is
        // added.
        EXPECT_EQ(scene, ParloViewDelegate::sharedInstance()->getMapScene());
        if (panel) {
            EXPECT_EQ(window, panel->superview());
            EXPECT_EQ(ParloViewDelegate::sharedInstance(), panel->delegate());
            EXPECT_EQ(ParloViewDelegate::sharedInstance(), qp::QPUtils::screenshotDelegate());
        }
        // Leaving the map removes the panel.
        director->replaceScene(CCScene::node());
        frame(0);
        frame(0);
        scene->release();
        scene = nullptr;
        EXPECT_EQ(nullptr, qp::QPView::currentShareQPView());
        // Asked of the window as well as of the shared pointer, so a view that is forgotten but
        // still attached would be noticed.
        EXPECT_EQ(nullptr, window->viewWithTag(qp::kQPViewTag));
    }
}

TEST_F(CommunityTest, OverARunningMapATapOpensThePanelAndTheMapBesideItStillPans)
{
    game::scenes::mapscene::installCommunityHooks();
    useDevice("phone");
    vk::drawing::WindowNode::install();
    // Only the game id is set. The panel's own switch is absent, which counts as on.
    setOnline("nubo4_community_gameid", "1");
    game::GameInstance* g = newGame();
    ASSERT_NE(nullptr, place(g, kelmora::buildings::headquarters, 30, 30));
    show(g);
    frames(5, 1.0 / 30);
    qp::QPView* panel = qp::QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, panel->tagView());
    keepCapture("community_panel_closed");
    const std::vector<unsigned char> closed = testsupport::captureFrame();

    // A drag on the map beside the panel pans the map.
    const CCPoint start = layer->getPosition();
    // The finger goes from x 200 to 240 in twenty moves of 2 points, so the layer has to end 40
    // further right, give or take half a point. The 30 frames after lifting leave time for any
    // movement to settle before the position is read.
    touches.began(1, 200, 160);
    for (int i = 1; i <= 20; ++i) {
        touches.moved(1, 200 + 2.0f * i, 160);
        frame(1.0 / 60);
    }
    touches.ended(1);
    frames(30, 1.0 / 60);
    EXPECT_NEAR(start.x + 40, layer->getPosition().x, 0.5);
    // True while the panel rests closed: the drag beside it has not pulled it open. The same check
    // ends the test after the closing tap.
    EXPECT_TRUE(panel->checklimit());

    // A tap on the tag opens the panel without moving the map; a tap on the open tag closes it.
    const vk::Rect tag = panel->tagView()->frame();
    // The tag's centre is turned into window coordinates, which the touches use. It is read while
    // the panel is closed and so holds for that position only.
    const vk::Point at = panel->convertToWindow(vk::Point(tag.midX(), tag.midY()));
    const CCPoint before = layer->getPosition();
    // A tap is a touch that begins and ends at one point with no move between; half a second of
    // frames then lets the panel slide. The map's position is compared exactly, because the tap
    // must not reach it at all.
    touches.began(2, at.x, at.y);
    frame(1.0 / 60);
    touches.ended(2);
    frames(30, 1.0 / 60);
    EXPECT_EQ(panel->maxY(), panel->travel());
    EXPECT_EQ(before.x, layer->getPosition().x);
    EXPECT_EQ(before.y, layer->getPosition().y);
    keepCapture("community_panel_open");
    // Most pixels of the open body (the tag strip left out) changed from the map it covers.
    const std::vector<unsigned char> open = testsupport::captureFrame();
    const int w = CCHeadlessGL::width();
    const int h = CCHeadlessGL::height();
    // Views are measured in points and the capture in pixels. A capture 960 wide over a window 480
    // wide would give a scale of 2.
    const float scale = w / winSize().width;
    const vk::Rect body = panel->contentView()->frame();
    const vk::Point origin = panel->convertToWindow(body.origin);
    int changed = 0;
    int total = 0;
    // The body is drawn in by 4 points on each side to leave out its edges, and clamped to the
    // capture, so a part that lies off screen cannot index outside the buffer.
    for (int y = std::max(0, static_cast<int>((origin.y + 4) * scale));
         y < std::min(h, static_cast<int>((origin.y + body.size.height - 4) * scale)); ++y) {
        for (int x = std::max(0, static_cast<int>((origin.x + 4) * scale));
             x < std::min(w, static_cast<int>((origin.x + body.size.width - 4) * scale)); ++x) {
            // Four bytes per pixel, row by row: in a capture 480 wide, x 2 in row 1 starts at (480
            // + 2) * 4 = 1928. Only the three colour bytes are compared, not the fourth.
            const size_t i = (static_cast<size_t>(y) * w + x) * 4;
            ++total;
            changed += (closed[i] != open[i] || closed[i + 1] != open[i + 1] || closed[i + 2] != open[i + 2]) ? 1 : 0;
        }
    }
    // Tells a body that lies wholly off screen from one that is there but did not change.
    ASSERT_GT(total, 0);
    EXPECT_GT(changed, total * 3 / 4) << changed << " of " << total;

    // The tag has moved with the panel, so the tap moves by the same distance, maxY less minY.
    // With minY at -200 and maxY at 0, a tag first tapped at y 15 is now at 215.
    touches.began(3, at.x, at.y - panel->minY() + panel->maxY());
    frame(1.0 / 60);
    touches.ended(3);
    frames(30, 1.0 / 60);
    EXPECT_TRUE(panel->checklimit());
}

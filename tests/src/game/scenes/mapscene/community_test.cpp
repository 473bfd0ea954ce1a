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
#include "test_support.h"
#include "vk/image_view.h"
#include "vk/image.h"
#include "zkutil/engine/ad_manager.h"

using namespace cocos2d;
using game::scenes::mapscene::ParloViewDelegate;
using maptest::MapScene;

namespace {

class CommunityTest : public maptest::MapSceneTest {
protected:
    void TearDown() override
    {
        zkutil::AdManager::sharedInstance()->reset();
        game::scenes::mapscene::resetHudHooks();
        ParloViewDelegate::sharedInstance()->setMapScene(nullptr);
        MapSceneTest::TearDown();
    }
    void useDevice(const char* name)
    {
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile(name)));
    }
    void setOnline(const char* key, const char* value)
    {
        auto online = std::make_unique<platform::DesktopOnlineParameters>();
        online->set(key, value);
        platform::installService<platform::IOnlineParameters>(std::move(online));
    }
    // The screenshot the panel asks for, released by the fixture; null when none came.
    vk::Image* screenshot()
    {
        CCObject* object = ParloViewDelegate::sharedInstance()->nubo4CommuntiyScreenshot();
        if (!object) return nullptr;
        object->autorelease();
        return dynamic_cast<vk::Image*>(object);
    }
    std::string screenshotPath() { return data.file(ParloViewDelegate::kScreenshotFile); }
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
    return r > g + 20;
}
bool gold(int r, int g, int b)
{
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
        ads->registerAdId(zkutil::AdSpotPhoneBanner, "phone-banner");
        ads->registerAdId(zkutil::AdSpotTabletBanner, "tablet-banner");
        ads->requestAd(zkutil::AdSpotMetaBanner);
        ads->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, true);
        game::UserProfile::getInstance()->setHasAds(c.hasAds);
        const zkutil::AdSpot spot = zkutil::AdManagerWrapper::mapMetaSpot(zkutil::AdSpotMetaBanner);
        auto state = [&] {
            return std::string("b") + (ads->getPlatform()->bannerView(spot)->isHidden() ? "1" : "0") + " o" +
                   (ads->getPlatform()->offlineBanner(spot)->isHidden() ? "1" : "0");
        };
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
    ParloViewDelegate::sharedInstance()->setMapScene(scene);
    struct Case {
        const char* town;
        bool nameShown;
    };
    for (const Case& c : {Case{"Eastbrook", true}, Case{"", false}}) {
        scene->getGame()->setTownName(c.town);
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
    game::scenes::mapscene::hudHooks().renderMap = nullptr;

    // A scene that is gone is no scene.
    EXPECT_NE(nullptr, screenshot());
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
    struct Case {
        const char* value;  // null: absent
        bool attached;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"on", true}, Case{"off", false}}) {
        if (c.value) {
            setOnline("Nubo4Community", c.value);
        } else {
            platform::installService<platform::IOnlineParameters>(nullptr);
        }
        platform::CallRecorder::shared().clear();
        show(newGame());
        frames(5, 1.0 / 30);
        EXPECT_EQ(c.attached, platform::Nubo4Community::isAttached()) << (c.value ? c.value : "absent");
        EXPECT_EQ(c.attached ? 1u : 0u,
                  platform::CallRecorder::shared().count("community", "registerScreenshotDelegate"));
        EXPECT_EQ(scene, ParloViewDelegate::sharedInstance()->getMapScene());
        if (c.attached) {
            // The panel reaches the delegate: a screenshot of the running map.
            CCObject* image = platform::Nubo4Community::requestScreenshot();
            ASSERT_NE(nullptr, image);
            image->release();
            EXPECT_TRUE(platform::Nubo4Community::expand());
        } else {
            EXPECT_FALSE(platform::Nubo4Community::expand());
            EXPECT_EQ(nullptr, platform::Nubo4Community::requestScreenshot());
        }
        // Leaving the map removes the panel.
        director->replaceScene(CCScene::node());
        frame(0);
        frame(0);
        scene->release();
        scene = nullptr;
        EXPECT_FALSE(platform::Nubo4Community::isAttached());
        EXPECT_EQ(1u, platform::CallRecorder::shared().count("community", "removeFromParentView"));
    }
}

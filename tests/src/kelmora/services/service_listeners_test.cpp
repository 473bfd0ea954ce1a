#include "kelmora/services/service_listeners.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CCEGLView.h"
#include "CCFileUtils.h"
#include "engine_test_support.h"
#include "game/eco/stockyard.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "kelmora/services/interstitial_scene.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vk/image_view.h"
#include "zkutil/offer_wall.h"

using zkutil::AdManager;

namespace {

// A phone with a fresh profile in a temporary writable folder and the recording platform.
class ServiceListeners : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        platform::reset();
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        const platform::DeviceProfile* phone = platform::findDeviceProfile("phone");
        platform::installService<platform::IDeviceInfo>(std::make_unique<platform::DesktopDeviceInfo>(*phone));
        AdManager::sharedInstance()->reset();
    }
    void TearDown() override
    {
        AdManager::sharedInstance()->reset();
        zkutil::RateMe::sharedInstance()->reset();
        zkutil::AdOfferWallWrapper::setPointsSink(nullptr);
        game::UserProfile::purgeInstance();
        platform::reset();
        EngineTest::TearDown();
    }

    float prestige()
    {
        return game::UserProfile::getInstance()->getStockFor(&kelmora::resources::prestige)->getAmount();
    }

    testsupport::TempDir data;
};

TEST_F(ServiceListeners, AFailedAdShowsTheHouseBannerUntilAnAdArrives)
{
    AdManager* manager = AdManager::sharedInstance();
    manager->init();
    manager->setAdListener(kelmora::GlobalAdListener::create());

    // A banner spot without an ad id fails at once with code 1.
    testsupport::LogCapture log;
    manager->requestAd(zkutil::AdSpotPhoneBanner);
    EXPECT_TRUE(log.contains("Ad Failed: 1"));
    vk::ImageView* banner = manager->getPlatform()->offlineBanner(zkutil::AdSpotPhoneBanner);
    ASSERT_NE(nullptr, banner);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_FLOAT_EQ(320, banner->frame().size.width);

    manager->onAdReceived(zkutil::AdSpotPhoneBanner);
    EXPECT_TRUE(banner->isHidden());

    // A later failure of the meta spot (the phone's spot 0 here) shows the same banner again.
    testsupport::LogCapture second;
    manager->onAdFailed(zkutil::AdSpotMetaBanner, 6);
    EXPECT_TRUE(second.contains("Ad Failed: 6"));
    EXPECT_EQ(banner, manager->getPlatform()->offlineBanner(zkutil::AdSpotPhoneBanner));
    EXPECT_FALSE(banner->isHidden());
}

TEST_F(ServiceListeners, ChoosingToRateIsRewardedWithPrestigeLaterIsNot)
{
    zkutil::RateMe* rateMe = zkutil::RateMe::sharedInstance();
    rateMe->init("Rate", "Like it?", "Rate now", "Later", 1234);
    rateMe->setListener(kelmora::GlobalRateMeListener::create());
    ASSERT_FLOAT_EQ(525.0f, prestige());

    rateMe->onButtonClicked(0);
    EXPECT_FLOAT_EQ(525.0f, prestige());
    rateMe->onButtonClicked(1);
    EXPECT_FLOAT_EQ(575.0f, prestige());

    game::UserProfile::purgeInstance();  // what the profile saved
    EXPECT_FLOAT_EQ(575.0f, prestige());
}

// The wall's points become prestige once and only once; the profile's stock keeps its cap.
TEST_F(ServiceListeners, OfferWallPointsBecomePrestigeAndAreConsumed)
{
    platform::OfferWall& wall = platform::OfferWall::shared();
    zkutil::AdOfferWallManager* manager = zkutil::AdOfferWallManager::sharedInstance();
    game::eco::Stock* stock = game::UserProfile::getInstance()->getStockFor(&kelmora::resources::prestige);
    stock->setAmount(40);

    // Nothing redeems them yet: the points wait at the service.
    wall.earn(150);
    manager->checkPoints();
    EXPECT_EQ(150, wall.points());
    EXPECT_FLOAT_EQ(40.0f, prestige());

    zkutil::AdOfferWallWrapper::setPointsSink(&kelmora::creditOfferWallPoints);
    manager->checkPoints();
    EXPECT_EQ(0, wall.points());
    EXPECT_FLOAT_EQ(190.0f, prestige());
    manager->checkPoints();
    EXPECT_FLOAT_EQ(190.0f, prestige());
    EXPECT_EQ(1u, platform::CallRecorder::shared().count("offerwall", "consumePoints"));
    platform::CallRecord start;
    ASSERT_TRUE(platform::CallRecorder::shared().last("offerwall", "start", &start));
    EXPECT_EQ("QRT29384756102938475vk7m2xq9pd4s", start.arguments.getString("key"));
    EXPECT_FALSE(start.arguments.getBool("testMode"));
    EXPECT_TRUE(start.arguments.getBool("logMode"));

    // Closing the wall redeems too; the stock's capacity caps what arrives.
    const float capacity = stock->getStockyard()->getCapacity();
    stock->setAmount(capacity - 10);
    wall.earn(25);
    wall.closeWall();
    EXPECT_EQ(0, wall.points());
    EXPECT_FLOAT_EQ(capacity, prestige());

    // Nothing earned, or a service that reports less than nothing: no change, nothing consumed.
    stock->setAmount(40);
    for (int points : {0, -5}) {
        wall.earn(points - wall.points());
        manager->checkPoints();
        EXPECT_EQ(points, wall.points());
        EXPECT_FLOAT_EQ(40.0f, prestige());
    }
    kelmora::creditOfferWallPoints(-7);
    EXPECT_FLOAT_EQ(40.0f, prestige());
    EXPECT_EQ(2u, platform::CallRecorder::shared().count("offerwall", "consumePoints"));
}

}  // namespace

namespace {

class InterstitialScenes : public ServiceListeners {
protected:
    // Frames until the predicate holds; whether it did within the bound.
    template <class Predicate>
    bool framesUntil(Predicate done)
    {
        for (int i = 0; i < 120 && !done(); ++i) {
            frame(1.0 / 60);
        }
        return done();
    }
    // An interstitial scene pushed over the running scene, once it runs.
    kelmora::InterstitialScene* pushInterstitial()
    {
        kelmora::InterstitialScene* shown = kelmora::InterstitialScene::create();
        director->pushScene(shown);
        EXPECT_TRUE(framesUntil([&] { return kelmora::InterstitialScene::running() == shown; }));
        return shown;
    }
};

}  // namespace

TEST_F(InterstitialScenes, AFinishedSceneLeavesOnItsNextUpdate)
{
    kelmora::InterstitialScene* shown = pushInterstitial();
    ASSERT_NE(nullptr, shown);
    frames(30, 1.0 / 60);
    EXPECT_EQ(shown, director->getRunningScene()) << "it stays until it is finished";
    EXPECT_FALSE(shown->isFinished());

    shown->setFinished();
    EXPECT_TRUE(framesUntil([&] { return director->getRunningScene() == scene; }));
    EXPECT_EQ(1u, director->getScenesStackCount());

    // Alone on the stack it has nowhere to go back to: it stays, and says so.
    kelmora::InterstitialScene* alone = kelmora::InterstitialScene::create();
    director->replaceScene(alone);
    ASSERT_TRUE(framesUntil([&] { return kelmora::InterstitialScene::running() == alone; }));
    testsupport::LogCapture log;
    alone->setFinished();
    ASSERT_TRUE(framesUntil([&] { return log.contains("no scene to go back to"); }));
    EXPECT_EQ(alone, director->getRunningScene());
}

// The end of spot 5's interstitial, as the ad manager reports it, finishes the scene; other
// spots and other failures leave it.
TEST_F(InterstitialScenes, TheEndOfTheInterstitialFinishesTheScene)
{
    AdManager* manager = AdManager::sharedInstance();
    manager->init();
    manager->setAdListener(kelmora::GlobalAdListener::create());
    const struct {
        const char* name;
        std::function<void()> report;
        bool finishes;
    } cases[] = {
        {"failed to load", [&] { manager->onAdFailed(zkutil::AdSpotInterstitial, 6); }, true},
        {"failed without an id", [&] { manager->onAdFailed(zkutil::AdSpotInterstitial, 1); }, false},
        {"the other interstitial failed", [&] { manager->onAdFailed(zkutil::AdSpotInterstitial2, 6); }, false},
        {"dismissed", [&] { manager->onAdDismissed(zkutil::AdSpotInterstitial); }, true},
        {"the other dismissed", [&] { manager->onAdDismissed(zkutil::AdSpotInterstitial2); }, false},
        {"out of sight", [&] { manager->onAdVisibilityChanged(zkutil::AdSpotInterstitial, false); }, true},
        {"in sight", [&] { manager->onAdVisibilityChanged(zkutil::AdSpotInterstitial, true); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kelmora::InterstitialScene* shown = pushInterstitial();
        ASSERT_NE(nullptr, shown);
        c.report();
        EXPECT_EQ(c.finishes, shown->isFinished());
        if (c.finishes) {
            EXPECT_TRUE(framesUntil([&] { return director->getRunningScene() == scene; }));
        } else {
            frames(2, 1.0 / 60);
            EXPECT_EQ(shown, director->getRunningScene());
            shown->setFinished();
            ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == scene; }));
        }
    }
    // No interstitial scene running: the reports change nothing.
    manager->onAdDismissed(zkutil::AdSpotInterstitial);
    EXPECT_EQ(scene, director->getRunningScene());
}

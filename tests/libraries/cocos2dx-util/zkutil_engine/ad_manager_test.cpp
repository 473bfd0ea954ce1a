/*
 * Exercises the ad manager from a request for a spot down to the views and SDK calls it causes,
 * and back up to the listener. The fixture installs desktop services whose answers are scripted,
 * and their events reach the manager when callbacks are pumped or time is advanced. Tests
 * therefore choose a device, start the manager, script an answer, request a spot and then pump
 * before reading the listener's log. The manager is a shared instance, so it is reset around each
 * test.
 */
#include "zkutil/engine/ad_manager.h"

#include <memory>
#include <string>
#include <vector>

#include "CCEGLView.h"
#include "CCFileUtils.h"
#include "engine_test_support.h"
#include "nubo4/nubo4_image_cache.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vk/animation.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/window.h"

using namespace cocos2d;
using zkutil::AdManager;
using zkutil::AdSpot;

namespace {

// Writes each callback as one line of text, such as "failed 5 6" for spot 5 with code 6, so a test
// can compare the whole order of events at once. It is a CCObject because the manager retains its
// listener.
class Listener : public CCObject, public zkutil::AdListener {
public:
    void onAdReceived(AdSpot spot) override { log.push_back("received " + std::to_string(spot)); }
    void onAdFailed(AdSpot spot, int code) override
    {
        log.push_back("failed " + std::to_string(spot) + " " + std::to_string(code));
    }
    void onAdDismissed(AdSpot spot) override { log.push_back("dismissed " + std::to_string(spot)); }
    void onAdVisibilityChanged(AdSpot spot, bool visible) override
    {
        log.push_back("visible " + std::to_string(spot) + " " + (visible ? "1" : "0"));
    }
    std::vector<std::string> log;
};

class AdManagerTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        platform::reset();
        AdManager::sharedInstance()->reset();
        // The query reads the member when it is called, so a test can flip hasAds after the
        // manager has started. It captures the fixture, which is why TearDown() has to replace it.
        AdManager::setHasAdsQuery([this] { return hasAds; });
        // The promotions go through the interstitial-ad SDK, whose loads answer from a script.
        ads = new platform::DesktopInterstitialAdSdk();
        platform::installService<platform::IInterstitialAdSdk>(std::unique_ptr<platform::IInterstitialAdSdk>(ads));
        online = new platform::DesktopOnlineParameters();
        // With this switch on, the promotions use the interstitial-ad SDK; the exchange test turns
        // it off to get the other source. It has to be set before init(), where the promotions are
        // made and loaded.
        online->set("nubo4_interstitalad_switcher_adhub", "on");
        platform::installService<platform::IOnlineParameters>(std::unique_ptr<platform::IOnlineParameters>(online));
        listener = new Listener();
        mediation = new platform::DesktopBannerMediation();
        platform::installService<platform::IBannerMediation>(std::unique_ptr<platform::IBannerMediation>(mediation));
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(data.file("user_defaults.json")));
        window = vk::Window::create(vk::Size(480, 320), false);
        window->retain();
        // Banners are added to the key window, so one must exist before a spot is requested.
        window->makeKey();
    }
    void TearDown() override
    {
        AdManager::sharedInstance()->reset();
        // The shared manager outlives the fixture, and the old query would keep a dangling pointer
        // to it.
        AdManager::setHasAdsQuery(nullptr);
        listener->release();
        vk::Window::clearKey();
        window->release();
        nubo4::Nubo4SDK::purge();
        nubo4::Nubo4SDKFeatureNotifier::purge();
        nubo4::Nubo4LogCenter::purge();
        nubo4::Nubo4SDKUtils::purge();
        platform::reset();
        EngineTest::TearDown();
    }
    // The publisher SDK registered, with its service keys from a fresh cache.
    void adKeysKnown()
    {
        nubo4::Nubo4SDK::setAppKey("key-7", "secret-7");
        Json::Value keys;
        keys["keys"][0]["type"] = "AD";
        keys["keys"][0]["app_key"] = "ad-key-1";
        keys["keys"][1]["type"] = "data_analytic";
        keys["keys"][1]["app_key"] = "da-key-1";
        // The expiry lies 1800 ahead of the wall clock, so refreshConfig() finds the cached keys
        // still valid.
        keys["expiration"] = static_cast<Json::Int64>(platform::wallClock().now()) + 1800;
        nubo4::Nubo4SDKUtils::saveDataToPersistence(nubo4::Nubo4SDK::kCacheKey, &keys);
        nubo4::Nubo4SDK::defaultInstance()->refreshConfig();
        // A fatal assertion leaves just this helper; the calling test goes on after it.
        ASSERT_EQ("ad-key-1", nubo4::Nubo4SDK::adAppKey());
    }
    nubo4::Nubo4BannerAdView* banner(AdSpot spot)
    {
        // Null until a request has made the banner of this concrete spot, which lets tests also
        // prove that none was made.
        return AdManager::sharedInstance()->getPlatform()->bannerView(spot);
    }
    // Switches both the device information and the GL view's frame, because the choice of spots
    // and the screen factor have to agree on one device. Call it before start(), and with a name
    // that findDeviceProfile() knows.
    void onDevice(const char* profile)
    {
        const platform::DeviceProfile* p = platform::findDeviceProfile(profile);
        platform::installService<platform::IDeviceInfo>(std::make_unique<platform::DesktopDeviceInfo>(*p));
        CCEGLViewFrame f;
        f.widthInPoints = static_cast<float>(p->screenWidth);
        f.heightInPoints = static_cast<float>(p->screenHeight);
        f.screenScale = p->screenScale;
        f.isTablet = p->idiom == platform::DeviceIdiomTablet;
        CCEGLView::sharedOpenGLView().setFrame(f);
    }
    // The listener is set after init() although init() already starts loads. Nothing is lost,
    // because the answers to those loads wait until callbacks are pumped.
    AdManager* start()
    {
        AdManager* m = AdManager::sharedInstance();
        m->init();
        m->setAdListener(listener);
        return m;
    }
    size_t calls(const char* call) { return platform::CallRecorder::shared().count("interstitial", call); }
    // The SDK addresses its ads by controller id, not by spot. This walks from a spot's promotion
    // down to that id so a test can post or dismiss for exactly one of the two promotions.
    int controllerOf(AdSpot spot)
    {
        return AdManager::sharedInstance()->getPlatform()->interstitial(spot)->promotionImpl()->adSDK()->controllerId();
    }

    // These service pointers are borrowed: the installed unique_ptr owns each object, and the
    // fixture keeps the address just to script it. They must not be deleted here.
    platform::DesktopInterstitialAdSdk* ads = nullptr;
    platform::DesktopBannerMediation* mediation = nullptr;
    platform::DesktopOnlineParameters* online = nullptr;
    testsupport::TempDir data;
    vk::Window* window = nullptr;
    Listener* listener = nullptr;
    bool hasAds = true;
};

}  // namespace

TEST_F(AdManagerTest, MetaBannerOnAPhoneMakesOneBannerForSpotZero)
{
    onDevice("phone");
    adKeysKnown();
    AdManager* m = start();
    // Both promotions load at init: each controller loads when it is made, then the load itself.
    EXPECT_EQ(2u, calls("createController"));
    EXPECT_EQ(4u, calls("load"));
    // The id belongs to the concrete phone spot, while the requests below name the meta spot. On a
    // phone the manager resolves the one to the other.
    m->registerAdId(zkutil::AdSpotPhoneBanner, "banner-id");
    mediation->scriptLoad({{platform::MediationEvent::WillLoad}, {platform::MediationEvent::Received}});
    // Hiding comes before any banner exists, so the manager has to remember the wish and apply it
    // to the view made later.
    m->setAdVisibility(zkutil::AdSpotMetaBanner, false);
    m->requestAd(zkutil::AdSpotMetaBanner);
    // A repeated request must reuse the banner already there; the count below stays at 1.
    m->requestAd(zkutil::AdSpotMetaBanner);
    EXPECT_EQ(1u, mediation->bannerCount());
    nubo4::Nubo4BannerAdView* view = banner(zkutil::AdSpotPhoneBanner);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(window, view->superview()) << "the container is a view of the key window";
    EXPECT_EQ(1, view->preferSize());
    EXPECT_TRUE(view->logEnable());
    EXPECT_NE(nullptr, view->adImpl());
    EXPECT_TRUE(listener->log.empty()) << "the load answers later";
    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"received 6"}), listener->log);
    EXPECT_TRUE(view->isHidden()) << "hidden before it loaded, so it comes up hidden";
    EXPECT_TRUE(m->wasAdReceived());
    // The container has the ad's size at its origin (the listener's resize animates to it).
    vk::Animator::shared().advance(0.75);
    const vk::Rect frame = view->frame();
    EXPECT_FLOAT_EQ(0, frame.origin.x);
    EXPECT_FLOAT_EQ(0, frame.origin.y);
    EXPECT_FLOAT_EQ(320, frame.size.width);
    EXPECT_FLOAT_EQ(50, frame.size.height);

    m->setAdVisibility(zkutil::AdSpotMetaBanner, true);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ("visible 6 1", listener->log.back());

    // A failure with a backup hides the banner; the manager is not told.
    listener->log.clear();
    // The event has to name the banner it is for, and the id is known only to the mediation
    // implementation, hence the cast. The true in the event marks that a backup exists.
    mediation->post(dynamic_cast<nubo4::Nubo4BannerAd4Mediation*>(view->adImpl())->bannerId(),
                    {platform::MediationEvent::FailedToReceive, true});
    platform::pumpCallbacks();
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(listener->log.empty());
}

TEST_F(AdManagerTest, ABannerRequestedBeforeTheKeysStaysEmpty)
{
    onDevice("phone");
    AdManager* m = start();
    m->registerAdId(zkutil::AdSpotPhoneBanner, "banner-id");
    m->requestAd(zkutil::AdSpotMetaBanner);
    nubo4::Nubo4BannerAdView* view = banner(zkutil::AdSpotPhoneBanner);
    ASSERT_NE(nullptr, view);
    // Without the service keys the view is made but gets no implementation, so the mediation sees
    // no banner. The listener hears nothing either, neither a success nor a failure.
    EXPECT_EQ(nullptr, view->adImpl());
    EXPECT_EQ(0u, mediation->bannerCount());
    platform::pumpCallbacks();
    EXPECT_TRUE(listener->log.empty());
}

TEST_F(AdManagerTest, MissingIdsMetaRegistrationAndUnknownSpotsFailWithCodeOne)
{
    onDevice("tablet");
    AdManager* m = start();
    testsupport::LogCapture log;
    // A meta spot only stands for a concrete one, so it cannot hold an id of its own. The call is
    // logged and ignored, and the request below then fails for want of an id.
    m->registerAdId(zkutil::AdSpotMetaBanner2, "x");
    EXPECT_TRUE(log.contains("You are not allowed to register an ID for a meta spot"));
    EXPECT_FALSE(m->hasAdId(zkutil::AdSpotMetaBanner2));
    m->requestAd(zkutil::AdSpotMetaBanner2);
    // Values that name no spot are reported back unchanged with code 1, the same code as for a
    // missing id.
    m->requestAd(static_cast<AdSpot>(9));
    m->requestAd(static_cast<AdSpot>(-1));
    EXPECT_EQ((std::vector<std::string>{"failed 3 1", "failed 9 1", "failed -1 1"}), listener->log);
    EXPECT_FALSE(m->isRetryPending()) << "no retry on this path";
    EXPECT_EQ(nullptr, banner(zkutil::AdSpotTabletBanner2));
}

TEST_F(AdManagerTest, InterstitialFailureRetriesOnceAfterFortySecondsUntilAnAdWasReceived)
{
    onDevice("phone");
    // This has to be scripted before start(), because the loads begin inside init(). The first
    // scripted answer goes to the first promotion, which is spot 5 in the log below.
    ads->scriptLoad(platform::InterstitialEvent::Failed);  // the first promotion's load at init
    AdManager* m = start();
    m->registerAdId(zkutil::AdSpotInterstitial, "int-id");
    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"failed 5 6"}), listener->log);
    EXPECT_TRUE(m->isRetryPending());
    const size_t loads = calls("load");

    // At 39.5 s the retry is just short of its 40 s. The second failure reported here must not
    // restart the wait: one more second reaches 40.5 s and the load has to be there, whereas a
    // restarted wait would end at 79.5 s.
    advance(39.5);
    EXPECT_EQ(loads, calls("load"));
    // A second failure while the retry waits schedules no other.
    m->onAdFailed(zkutil::AdSpotInterstitial, 6);
    advance(1.0);
    EXPECT_EQ(loads + 1, calls("load")) << "one retry, 40 s later";
    EXPECT_FALSE(m->isRetryPending());
    // This reaches 85.5 s, past the point where a second retry counted from either the repeated
    // failure or the first retry would have come due.
    advance(45.0);
    EXPECT_EQ(loads + 1, calls("load"));

    // Once any ad arrived, failures schedule nothing.
    m->onAdReceived(zkutil::AdSpotMetaBanner);
    m->onAdFailed(zkutil::AdSpotInterstitial, 6);
    EXPECT_FALSE(m->isRetryPending());
}

TEST_F(AdManagerTest, HidingTheBannerCancelsAPendingRetry)
{
    onDevice("phone");
    AdManager* m = start();
    // The failure is handed straight to the manager, so the retry is pending without a scripted
    // load.
    m->onAdFailed(zkutil::AdSpotInterstitial, 6);
    ASSERT_TRUE(m->isRetryPending());
    m->onAdVisibilityChanged(zkutil::AdSpotMetaBanner, false);
    EXPECT_FALSE(m->isRetryPending());
    const size_t loads = calls("load");
    // Runs past the 40 s of the cancelled retry; the unchanged load count proves that the timer is
    // gone and not merely its flag.
    advance(41.0);
    EXPECT_EQ(loads, calls("load"));
}

TEST_F(AdManagerTest, OnlineSwitchesAndTheProfileTurnAdsOff)
{
    onDevice("phone");
    AdManager* m = start();
    m->registerAdId(zkutil::AdSpotPhoneBanner, "b");
    m->registerAdId(zkutil::AdSpotInterstitial, "i");
    // Leaving the parameter unset lets ads through, as the other tests rely on. Turning it off
    // stops the request before a view is made.
    online->set("BannerAd", "off");
    m->requestAd(zkutil::AdSpotMetaBanner);
    EXPECT_EQ(nullptr, banner(zkutil::AdSpotPhoneBanner));
    EXPECT_TRUE(listener->log.empty()) << "nothing is reported";

    const size_t loads = calls("load");
    // Any value but "on" need not be "off" to block: "yes" already keeps the interstitial from
    // loading.
    online->set("FullScreenAd", "yes");
    m->requestAd(zkutil::AdSpotInterstitial);
    online->set("FullScreenAd", "on");
    hasAds = false;
    // The switch is on again here, so the unchanged load count is due to the hasAds query alone.
    // Both conditions must hold for a request to reach the SDK.
    m->requestAd(zkutil::AdSpotInterstitial);
    EXPECT_EQ(loads, calls("load"));
    hasAds = true;
    m->requestAd(zkutil::AdSpotInterstitial);
    EXPECT_EQ(loads + 1, calls("load")) << "not loaded yet: load";

    online->set("BannerAd", "on");
    m->requestAd(zkutil::AdSpotMetaBanner);
    EXPECT_NE(nullptr, banner(zkutil::AdSpotPhoneBanner));
}

TEST_F(AdManagerTest, LoadedInterstitialIsPresentedAndItsDismissalReported)
{
    onDevice("phone");
    AdManager* m = start();
    // The second promotion (spot 4) gets an ad.
    ads->post(controllerOf(zkutil::AdSpotInterstitial2), platform::InterstitialEvent::Loaded);
    m->registerAdId(zkutil::AdSpotInterstitial2, "i2");
    platform::pumpCallbacks();
    m->requestAd(zkutil::AdSpotInterstitial2);
    EXPECT_EQ(1u, calls("present"));
    ads->dismiss(controllerOf(zkutil::AdSpotInterstitial2));
    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"dismissed 4"}), listener->log);
}

TEST_F(AdManagerTest, AdSizeAndPositionsFollowTheScreenFactor)
{
    const struct {
        const char* profile;
        bool hasAds;
        // The factor turns ad points into the manager's units: sizes are divided by it and margins
        // multiplied. On the tablet a width of 728 becomes about 303.3 and a height of 90 becomes
        // 37.5, while margins of 10 and 20 become 24 and 48.
        float f;
        CCSize expected;  // at f = 1
    } cases[] = {
        {"phone", true, 1.f, CCSize(320, 50)},
        {"tablet", true, 2.4f, CCSize(728, 90)},
        {"phone", false, 1.f, CCSize(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        onDevice(c.profile);
        // Each row changes the device, so the manager is reset and started again to choose its
        // spots and factor afresh.
        AdManager::sharedInstance()->reset();
        AdManager* m = start();
        hasAds = c.hasAds;
        CCEGLView& view = CCEGLView::sharedOpenGLView();
        const float f = view.getDesignScale() / view.getViewScale();
        EXPECT_FLOAT_EQ(c.f, f);
        const CCSize size = m->getAdSize(zkutil::AdSpotMetaBanner);
        EXPECT_FLOAT_EQ(c.expected.width / f, size.width);
        EXPECT_FLOAT_EQ(c.expected.height / f, size.height);

        m->setPosition(zkutil::AdSpotMetaBanner, 0x14, 10, 20, 0, 0);
        const AdSpot concrete =
            c.profile == std::string("tablet") ? zkutil::AdSpotTabletBanner : zkutil::AdSpotPhoneBanner;
        // A position set for the meta spot must be readable under the concrete spot too, since
        // that is the one whose view is placed.
        for (AdSpot spot : {zkutil::AdSpotMetaBanner, concrete}) {
            const zkutil::AdPosition* p = m->getPlatform()->position(spot);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0x14, p->anchor);
            EXPECT_EQ(static_cast<int>(10 * f), p->marginLeft);
            EXPECT_EQ(static_cast<int>(20 * f), p->marginTop);
        }
    }
    hasAds = true;
}

TEST_F(AdManagerTest, ScreenPositionByAnchorBits)
{
    onDevice("phone");
    AdManager* m = start();
    const CCSize win = director->getWinSize();
    const float s = CCEGLView::sharedOpenGLView().getDesignScale();
    const float W = win.width * s, H = win.height * s;
    // Opposite margins cancel into one shift in every row: 5 - 1 = 4 across and 7 - 2 = 5 down.
    // The anchor bits pick the base point it is added to, so with the right bit x is W - 100 + 4.
    // No bit for an axis means its origin.
    const struct {
        int anchor;
        float x, y;
    } cases[] = {
        {0, 5 - 1, 7 - 2},
        {zkutil::kAdAnchorCenterX, (W - 100) / 2 + 4, 5},
        {zkutil::kAdAnchorRight | zkutil::kAdAnchorBottom, W - 100 + 4, H - 30 + 5},
        {zkutil::kAdAnchorCenterY | 0x10, 4, (H - 30) / 2 + 5},
    };
    for (const auto& c : cases) {
        zkutil::AdPosition p;
        p.anchor = c.anchor;
        p.marginLeft = 5;
        p.marginRight = 1;
        p.marginTop = 7;
        p.marginBottom = 2;
        const CCRect r = m->getPlatform()->getScreenPosition(p, 100, 30);
        EXPECT_FLOAT_EQ(c.x, r.origin.x) << c.anchor;
        EXPECT_FLOAT_EQ(c.y, r.origin.y) << c.anchor;
        EXPECT_FLOAT_EQ(100, r.size.width);
    }
}

TEST_F(AdManagerTest, OfflineBannersAreMadeOnceAndFollowTheFlag)
{
    onDevice("phone");
    AdManager* m = start();
    m->setPosition(zkutil::AdSpotMetaBanner, zkutil::kAdAnchorBottom, 10, 0, 0, 0);
    m->getPlatform()->requestOfflineBanner(zkutil::AdSpotMetaBanner);
    m->getPlatform()->requestOfflineBanner(zkutil::AdSpotMetaBanner);
    // The banner was requested for the meta spot but is kept under the phone spot, and the second
    // request added no further subview.
    vk::ImageView* view = m->getPlatform()->offlineBanner(zkutil::AdSpotPhoneBanner);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(1u, window->subviews().size());
    EXPECT_EQ(window, view->superview());
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(view->isUserInteractionEnabled()) << "it swallows touches";
    EXPECT_FLOAT_EQ(320, view->frame().size.width);
    EXPECT_FLOAT_EQ(50, view->frame().size.height);
    for (bool visible : {true, false}) {
        m->setOfflineBannerVisibility(zkutil::AdSpotMetaBanner, visible);
        EXPECT_EQ(!visible, view->isHidden());
    }

    // A spot without a banner gets one when it is first shown, and none when hidden.
    m->setOfflineBannerVisibility(zkutil::AdSpotPhoneBanner2, false);
    EXPECT_EQ(nullptr, m->getPlatform()->offlineBanner(zkutil::AdSpotPhoneBanner2));
    m->setOfflineBannerVisibility(zkutil::AdSpotPhoneBanner2, true);
    ASSERT_NE(nullptr, m->getPlatform()->offlineBanner(zkutil::AdSpotPhoneBanner2));
    EXPECT_FALSE(m->getPlatform()->offlineBanner(zkutil::AdSpotPhoneBanner2)->isHidden());
    EXPECT_EQ(2u, window->subviews().size());
}

TEST_F(AdManagerTest, TabletBannerAndTheForcedAdsDialog)
{
    onDevice("tablet");
    AdManager* m = start();
    // The keys may arrive after init(), as here, as long as they are known before the banner is
    // requested.
    adKeysKnown();
    m->registerAdId(zkutil::AdSpotTabletBanner, "t");
    m->requestAd(zkutil::AdSpotMetaBanner);
    ASSERT_NE(nullptr, banner(zkutil::AdSpotTabletBanner));
    EXPECT_EQ(4, banner(zkutil::AdSpotTabletBanner)->preferSize());
    EXPECT_EQ(0.f, banner(zkutil::AdSpotTabletBanner)->backgroundColor().a);
    platform::CallRecord asked;
    ASSERT_TRUE(platform::CallRecorder::shared().last("mediation", "refreshConfig", &asked));
    // The size code sent to the mediation is 5 although the view's preferred size is 4; the two
    // numbers are not interchangeable.
    EXPECT_EQ(5, asked.arguments.getInt("sizeCode"));

    // Adds the two dialog callbacks to the log. The flag passed to showForceAdsDialog() has to
    // come back in them unchanged.
    struct Forced : Listener {
        void onForcedAdsConfirmed(bool forced) override { log.push_back(forced ? "confirmed 1" : "confirmed 0"); }
        void onForcedAdsCancelled(bool forced) override { log.push_back(forced ? "cancelled 1" : "cancelled 0"); }
    };
    Forced* forced = new Forced();
    m->setAdListener(forced);
    EXPECT_EQ(1u, listener->retainCount()) << "the previous listener is released";
    // One reference is from new and one from the manager.
    EXPECT_EQ(2u, forced->retainCount());
    auto* alerts = new platform::DesktopAlertViews();
    // Answers are used in the order scripted: 1 confirms the first dialog and 0 cancels the
    // second, which has an empty text for its other button.
    alerts->scriptAnswer(1);
    alerts->scriptAnswer(0);
    platform::installService<platform::IAlertViews>(std::unique_ptr<platform::IAlertViews>(alerts));
    m->getPlatform()->showForceAdsDialog("Ads", "Watch one?", "No", "Yes", true);
    platform::pumpCallbacks();
    m->getPlatform()->showForceAdsDialog("Ads", "Watch one?", "No", "", false);
    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"confirmed 1", "cancelled 0"}), forced->log);
    // The manager gives up its reference first, so the release() below drops the last one.
    m->setAdListener(nullptr);
    forced->release();
}

TEST_F(AdManagerTest, SpotFivePresentsTheExchangesPromotionOnceLoaded)
{
    onDevice("phone");
    online->set("nubo4_interstitalad_switcher_adhub", "off");
    online->set("nubo4_gmg_interstitial_slotid", "slot-15");
    auto* exchange = new platform::DesktopExchangeSdk();
    platform::installService<platform::IExchangeSdk>(std::unique_ptr<platform::IExchangeSdk>(exchange));
    Json::Value record;
    record["promoter"] = 11;
    record["img"] = "https://img.nubo4.invalid/11.png";
    record["url"] = "https://store.nubo4.invalid/app/id311";
    Json::Value page(Json::arrayValue);
    page.append(record);
    exchange->setPages({page});
    vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(8 * 4 * 4, 220), 8, 4);
    // The picture is put into the cache under the record's address beforehand, so the promotion
    // can finish loading without fetching it.
    nubo4::Nubo4ImageCacheHelper::cacheImage(record["img"].asString(), image, false);

    AdManager* m = start();
    m->registerAdId(zkutil::AdSpotInterstitial, "i");
    nubo4::Nubo4InterstitialPromotion* first = m->getPlatform()->interstitial(zkutil::AdSpotInterstitial);
    EXPECT_FALSE(first->isLoaded()) << "the load answers later";
    platform::pumpCallbacks();
    ASSERT_TRUE(first->isLoaded());
    m->requestAd(zkutil::AdSpotInterstitial);
    nubo4::Nubo4InterstitialPromotion4Exchange* view = first->promotionImpl()->exchange();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(window, view->superview());
    EXPECT_EQ(1u, platform::CallRecorder::shared().count("exchange", "impression"));
    view->didClickCloseButton(nullptr);
    EXPECT_EQ((std::vector<std::string>{"dismissed 5"}), listener->log);

    // The exchange without data and nothing kept: the spot fails with code 6.
    nubo4::Nubo4SDKUtils::clearDataInPersistence(nubo4::Nubo4InterstitialPromotion4Exchange::kPersistenceKey);
    exchange->setFailure("down");
    // No new request is made: the failure comes from a load still waiting after the dismissal,
    // which is why the failure is set before this pump.
    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"dismissed 5", "failed 5 6"}), listener->log);
}

// The ad layer: the banner container over the mediation SDK's stand-in, and the interstitial ad
// over the interstitial-ad SDK's stand-in.
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "nubo4/nubo4_banner_ad.h"
#include "nubo4/nubo4_interstitial_ad.h"
#include "nubo4_requests_support.h"
#include "vk/application.h"
#include "vk/image_view.h"
#include "vk/window.h"

using nubo4::Nubo4BannerAdDelegate;
using nubo4::Nubo4BannerAdView;
using platform::MediationEvent;

namespace {

// Hears every operation, as one line each.
class BannerLog : public Nubo4BannerAdDelegate {
public:
    // Claims the time-out question as well as the events, so a subclass that counts calls to it
    // cannot read zero merely because the delegate declined the operation.
    bool implements(Op) const override { return true; }
    void nubo4BannerAdWillLoad(Nubo4BannerAdView*) override { log.push_back("willLoad"); }
    void nubo4BannerAdDidLoad(Nubo4BannerAdView*) override { log.push_back("didLoad"); }
    // Domain and code share one line, so domain "timed out" with code -1 is logged as "failed
    // timed out -1".
    void nubo4BannerAdDidFailToLoadWithError(Nubo4BannerAdView*, const std::string& domain, int code) override
    {
        log.push_back("failed " + domain + " " + std::to_string(code));
    }
    void nubo4BannerAdDidFailToLoadUsingBackup(Nubo4BannerAdView*, bool usingBackup) override
    {
        log.push_back(std::string("backup ") + (usingBackup ? "1" : "0"));
    }
    void nubo4BannerAdDidAnimateToNewAdIn(Nubo4BannerAdView*) override { log.push_back("newAd"); }
    void nubo4BannerAdWillBeginAction(Nubo4BannerAdView*) override { log.push_back("beginAction"); }
    void nubo4BannerAdDidFinishAction(Nubo4BannerAdView*) override { log.push_back("finishAction"); }
    void nubo4BannerAdDidClickAd(Nubo4BannerAdView*) override { log.push_back("click"); }
    void nubo4BannerAdDidDisableAllAds(Nubo4BannerAdView*) override { log.push_back("disabled"); }
    std::vector<std::string> log;
};

// Hears the interstitial's operations as one line each and declines a single one, the dismissal of
// a modal view, so that a test can tell whether the ad asks implements() before it calls.
class InterstitialLog : public nubo4::Nubo4InterstitialAdDelegate {
public:
    bool implements(Op op) const override { return op != Op_DidDismissModalView; }
    void nubo4InterstitialAdWillLoad(nubo4::Nubo4InterstitialAd*) override { log.push_back("willLoad"); }
    void nubo4InterstitialAdDidLoad(nubo4::Nubo4InterstitialAd*) override { log.push_back("didLoad"); }
    void nubo4InterstitialAdDidFailToLoad(nubo4::Nubo4InterstitialAd*, const std::string& error) override
    {
        log.push_back("failed " + error);
    }
    void nubo4InterstitialAdWillPresentScreen(nubo4::Nubo4InterstitialAd*) override { log.push_back("present"); }
    void nubo4InterstitialAdDidDismissScreen(nubo4::Nubo4InterstitialAd*) override { log.push_back("dismiss"); }
    void nubo4InterstitialAdWillPresentModalView(nubo4::Nubo4InterstitialAd*) override { log.push_back("modal"); }
    // Logged only if the ad calls an operation this delegate declined; the expected log of the
    // interstitial test therefore has no "unmodal".
    void nubo4InterstitialAdDidDismissModalView(nubo4::Nubo4InterstitialAd*) override { log.push_back("unmodal"); }
    void nubo4InterstitialAdWillBeginAction(nubo4::Nubo4InterstitialAd*, bool leave) override
    {
        log.push_back(std::string("action ") + (leave ? "1" : "0"));
    }
    std::vector<std::string> log;
};

class AdLayerTest : public nubo4test::RequestTest {
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        auto sdk = std::make_unique<platform::DesktopBannerMediation>();
        // The raw pointer is taken before the move, because installService takes the ownership and
        // leaves the unique_ptr empty. The tests script and question the SDK through it.
        mediation = sdk.get();
        platform::installService<platform::IBannerMediation>(std::move(sdk));
        auto interstitials = std::make_unique<platform::DesktopInterstitialAdSdk>();
        interstitialSdk = interstitials.get();
        platform::installService<platform::IInterstitialAdSdk>(std::move(interstitials));
        window = vk::Window::create(vk::Size(480, 320), false);
        // The fixture holds its own reference, since one test empties the autorelease pools midway
        // and still uses the window's root afterwards.
        window->retain();
        window->makeKey();
        root = vk::View::create(vk::Rect(0, 0, 480, 320));
        window->addSubview(root);
    }

    void TearDown() override
    {
        // Balances the retain in SetUp, before the base fixture takes its own world down.
        window->release();
        RequestTest::TearDown();
    }

    // The service keys come from a fresh cache when the application becomes active.
    void keysArrive()
    {
        // The reply has no use as a cache entry until it carries an expiration; 1800 past the
        // test's time keeps it fresh.
        Json::Value cache = parse(keysReply());
        cache["expiration"] = static_cast<Json::Int64>(nubo4test::kNow) + 1800;
        // Must be stored before the notification below, which is what makes the SDK look for its
        // keys.
        nubo4::Nubo4SDKUtils::saveDataToPersistence(nubo4::Nubo4SDK::kCacheKey, &cache);
        vk::NotificationCenter::shared().post(vk::kApplicationDidBecomeActiveNotification);
        // A fatal assertion leaves only this helper, not the test that called it, so a failure
        // here is usually followed by further failures in the caller.
        ASSERT_TRUE(drainUntil([] { return nubo4::Nubo4SDK::defaultInstance()->update3rdAppKeysCompleted(); }));
    }

    // Null while the container has no implementation, because dynamic_cast passes a null pointer
    // through. Tests that dereference the result directly must first call keysArrive() and then
    // add the view to the root.
    nubo4::Nubo4BannerAd4Mediation* impl(Nubo4BannerAdView* view)
    {
        return dynamic_cast<nubo4::Nubo4BannerAd4Mediation*>(view->adImpl());
    }

    // Borrowed pointers: the installed services own both SDK objects, so these are good only while
    // those services stay installed.
    platform::DesktopBannerMediation* mediation = nullptr;
    platform::DesktopInterstitialAdSdk* interstitialSdk = nullptr;
    vk::Window* window = nullptr;
    vk::View* root = nullptr;
};

// Follows one container from before the keys to after its first ad. The same view is added three
// times: without keys, with keys, and once more to show that its implementation is reused.
TEST_F(AdLayerTest, AContainerGetsItsImplementationOnceTheKeysCameAndTakesTheSizeOfTheAd)
{
    BannerLog delegate;
    Nubo4BannerAdView* view = Nubo4BannerAdView::create(&delegate);
    // The 1 x 1 size is a placeholder that the loaded ad must replace with 320 x 50, while the
    // origin (40, 270) has to survive.
    view->setFrame(vk::Rect(40, 270, 1, 1));
    root->addSubview(view);
    EXPECT_EQ(nullptr, view->adImpl()) << "no ad key yet";
    EXPECT_EQ(0u, mediation->bannerCount());
    view->removeFromSuperview();
    // Once the root lets go of the view, the autorelease pool's reference is what keeps it;
    // emptying the pool here would destroy it before it is added again.
    ASSERT_NE(0u, view->retainCount()) << "kept by the autorelease pool";

    keysArrive();
    // The script has to be in place before the view is added, because adding it creates the
    // implementation and starts the load. The two events then wait for pumpCallbacks().
    mediation->scriptLoad({{MediationEvent::WillLoad}, {MediationEvent::Received}});
    root->addSubview(view);
    nubo4::Nubo4BannerAd4Mediation* mediationImpl = impl(view);
    ASSERT_NE(nullptr, mediationImpl);
    ASSERT_EQ(1u, view->subviews().size());
    EXPECT_EQ(mediationImpl->originalAdView(), view->subviews()[0]);
    platform::CallRecord asked;
    ASSERT_TRUE(platform::CallRecorder::shared().last("mediation", "refreshConfig", &asked));
    EXPECT_EQ("ad-key-1", asked.arguments.getString("appKey"));
    EXPECT_EQ(2, asked.arguments.getInt("sizeCode")) << "preferred size 1 asks for code 2";
    EXPECT_DOUBLE_EQ(15.0, asked.arguments.getDouble("timeOut"));
    EXPECT_FALSE(asked.arguments.getBool("testMode"));
    EXPECT_TRUE(mediation->isAutoRefreshing(mediationImpl->bannerId()));
    EXPECT_TRUE(delegate.log.empty()) << "events come later";

    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"willLoad", "didLoad"}), delegate.log);
    const vk::Rect frame = view->frame();
    EXPECT_FLOAT_EQ(40, frame.origin.x) << "the origin stays";
    EXPECT_FLOAT_EQ(270, frame.origin.y);
    EXPECT_FLOAT_EQ(320, frame.size.width);
    EXPECT_FLOAT_EQ(50, frame.size.height);
    // The ad's frame is relative to the container, so its x is 0 although the container itself
    // stands at 40.
    const vk::Rect adFrame = mediationImpl->originalAdView()->frame();
    EXPECT_FLOAT_EQ(0, adFrame.origin.x);
    EXPECT_FLOAT_EQ(320, adFrame.size.width);
    EXPECT_FLOAT_EQ(50, adFrame.size.height);
    EXPECT_EQ("mediation_banner_phone.png", mediation->adImage(mediationImpl->bannerId()));
    EXPECT_EQ(platform::DesktopBannerMediation::kNetworkName, view->currentAdPlatform());
    EXPECT_FLOAT_EQ(50, view->actualAdSize().height);

    // Once made, the implementation stays for the container's life.
    view->removeFromSuperview();
    // The count of one banner shows that the second adding made nothing new, beyond the pointer
    // being equal.
    root->addSubview(view);
    EXPECT_EQ(mediationImpl, impl(view));
    EXPECT_EQ(1u, mediation->bannerCount());
}

TEST_F(AdLayerTest, SizeCodesAndThePreferredSizeTwo)
{
    // Each pair is a preferred size and the code expected for it. Sizes 1 and 2 share code 2, and
    // values outside the known range, such as 5 and -1, fall back to 0 like size 0.
    const int codes[][2] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}, {4, 5}, {5, 0}, {-1, 0}};
    for (const auto& c : codes) {
        EXPECT_EQ(c[1], nubo4::Nubo4BannerAd4Mediation::mediationSizeCode(c[0])) << c[0];
    }
    keysArrive();
    Nubo4BannerAdView* view = Nubo4BannerAdView::create();
    // Size 2 is stored as 1, which asks the SDK for the same code; size 4 below is kept and
    // becomes code 5.
    view->setPreferSize(2);
    EXPECT_EQ(1, view->preferSize());
    view->setPreferSize(4);
    // Test mode and time-out are set before the view is added, since the configuration is sent to
    // the SDK at that moment and the record read below is that one.
    view->setTestMode(true);
    view->setTimeOutInterval(8);
    root->addSubview(view);
    platform::CallRecord asked;
    ASSERT_TRUE(platform::CallRecorder::shared().last("mediation", "refreshConfig", &asked));
    EXPECT_EQ(5, asked.arguments.getInt("sizeCode"));
    EXPECT_TRUE(asked.arguments.getBool("testMode"));
    EXPECT_DOUBLE_EQ(8.0, asked.arguments.getDouble("timeOut"));
    EXPECT_EQ(0.f, Nubo4BannerAdView::create()->actualAdSize().width) << "no implementation: 0 x 0";
}

// A delegate with a time-out of its own, which counts the times it is asked.
class TimeOutAnswer : public BannerLog {
public:
    // 99 differs from the container's 15, so an answer that was used would show in the recorded
    // configuration as well as in the counter.
    double nubo4BannerAdTimeOutInterval() override
    {
        ++asked;
        return 99.0;
    }
    int asked = 0;
};

// The delegate's time-out is the container's default unless a delegate answers otherwise, and
// the container never asks it: the mediation SDK gets the container's own.
TEST_F(AdLayerTest, TheDelegatesTimeOutIsNeverAsked)
{
    Nubo4BannerAdDelegate plain;
    EXPECT_FALSE(plain.implements(Nubo4BannerAdDelegate::Op_TimeOutInterval));
    EXPECT_DOUBLE_EQ(Nubo4BannerAdView::create()->timeOutInterval(), plain.nubo4BannerAdTimeOutInterval());
    EXPECT_DOUBLE_EQ(15.0, plain.nubo4BannerAdTimeOutInterval());

    keysArrive();
    TimeOutAnswer delegate;
    // Calling it directly proves that the override answers, but also counts as one question; the
    // counter is set back to 0 so that it measures the container's calls alone.
    EXPECT_DOUBLE_EQ(99.0, delegate.nubo4BannerAdTimeOutInterval());
    delegate.asked = 0;
    Nubo4BannerAdView* view = Nubo4BannerAdView::create(&delegate);
    root->addSubview(view);
    platform::CallRecord config;
    ASSERT_TRUE(platform::CallRecorder::shared().last("mediation", "refreshConfig", &config));
    EXPECT_DOUBLE_EQ(15.0, config.arguments.getDouble("timeOut"));
    // The event proves that the delegate is really connected: it hears "willLoad", so a counter of
    // 0 cannot come from a delegate nobody talks to.
    mediation->post(impl(view)->bannerId(), {MediationEvent::WillLoad});
    platform::pumpCallbacks();
    EXPECT_EQ(std::vector<std::string>{"willLoad"}, delegate.log);
    EXPECT_EQ(0, delegate.asked);
    view->removeFromSuperview();
}

TEST_F(AdLayerTest, EveryEventBecomesItsOperationAndNoneWhilePaused)
{
    keysArrive();
    BannerLog delegate;
    Nubo4BannerAdView* view = Nubo4BannerAdView::create(&delegate);
    root->addSubview(view);
    const int id = impl(view)->bannerId();
    // Each case pairs a posted event with the exact lines it must cause, in order. One event can
    // cause two: a failure to receive with the backup flag set first reports "backup 1" and then a
    // failure with a fixed text and code -1. A failed request passes its own text on as the
    // domain.
    const struct {
        platform::MediationEventItem event;
        std::vector<std::string> heard;
    } cases[] = {
        {{MediationEvent::RequestFailed, false, "timed out"}, {"failed timed out -1"}},
        {{MediationEvent::FailedToReceive, true}, {"backup 1", "failed Switch to next Ad platform failed -1"}},
        {{MediationEvent::AdsDisabled}, {"disabled"}},
        {{MediationEvent::WillLoad}, {"willLoad"}},
        {{MediationEvent::AnimatedToNewAd}, {"newAd"}},
        {{MediationEvent::WillBeginAction}, {"beginAction"}},
        {{MediationEvent::DidFinishAction}, {"finishAction"}},
        {{MediationEvent::Clicked}, {"click"}},
    };
    for (const auto& c : cases) {
        // Clearing the log and pumping within each turn ties the lines heard to one event, so
        // nothing carries over from the case before.
        delegate.log.clear();
        mediation->post(id, c.event);
        platform::pumpCallbacks();
        EXPECT_EQ(c.heard, delegate.log) << platform::mediationEventName(c.event.event);
    }

    // Removed from its superview: paused, refresh stopped, events dropped.
    delegate.log.clear();
    view->removeFromSuperview();
    EXPECT_TRUE(impl(view)->isPaused());
    EXPECT_FALSE(mediation->isAutoRefreshing(id));
    // The SDK still accepts events for the banner's id after the removal; they are dropped on
    // delivery, which is why the test pumps before it checks the log.
    mediation->post(id, {MediationEvent::Clicked});
    mediation->post(id, {MediationEvent::Received});
    platform::pumpCallbacks();
    EXPECT_TRUE(delegate.log.empty());
    // No earlier case posted Received, so the view still has the zero width it was created with,
    // and 320 here would mean that a paused container handled the ad.
    EXPECT_EQ(0.f, view->frame().size.width) << "a dropped ad does not resize the container";

    // Hidden is paused too; shown again, events pass.
    root->addSubview(view);
    view->hideAd();
    EXPECT_TRUE(view->isHidden());
    mediation->post(id, {MediationEvent::Clicked});
    platform::pumpCallbacks();
    EXPECT_TRUE(delegate.log.empty());
    // The click delivered while the view was hidden is lost, not kept for later: after showing,
    // the log holds only the one click posted next.
    view->showAd();
    EXPECT_FALSE(view->isHidden());
    mediation->post(id, {MediationEvent::Clicked});
    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"click"}), delegate.log);
}

TEST_F(AdLayerTest, BannerAdSwitchedOffLogsAndMakesNothingButTheFeatureIsReported)
{
    // With the keys present, the missing implementation below can be put down to the switch and
    // not to absent keys.
    keysArrive();
    onlineParameters->set("BannerAd", "off");
    onlineParameters->set(nubo4::Nubo4SDKFeatureNotifier::kSwitch, "on");
    nubo4::Nubo4SDKDynamicConfig::defaultInstance().setApiServer(server.url(), 1);
    // The reply is scripted before the container is made, because making and displaying it is what
    // sends the report.
    server.reply("/portalapi/2/sdk/notify_feature_implemented.json",
                 testsupport::ScriptedReply::text(200, "{\"success\":true,\"feature_id\":17}", "application/json"));
    // Emptied so that the message found below was written for this container.
    console.clear();
    Nubo4BannerAdView* view = Nubo4BannerAdView::create();
    root->addSubview(view);
    EXPECT_EQ(nullptr, view->adImpl());
    EXPECT_EQ(0u, mediation->bannerCount());
    EXPECT_NE(std::string::npos, console.find("Banner Ad function is disabled!!!"));
    ASSERT_TRUE(drainUntil([] { return nubo4::Nubo4SDKFeatureNotifier::isFeatureNotified(17); }, 30000));
    const auto reports = server.requests("/portalapi/2/sdk/notify_feature_implemented.json");
    ASSERT_FALSE(reports.empty()) << "made and displayed: reported until a reply recorded it";
    // More than one report may have gone out before the first reply was recorded, so every one of
    // them is checked.
    for (const auto& report : reports) {
        EXPECT_EQ("17", report.field("feature_id"));
        EXPECT_EQ("ad", report.field("feature_name"));
    }
}

TEST_F(AdLayerTest, AGoneContainerOrDelegateHearsNothingOfTheEventsStillOwed)
{
    keysArrive();
    {
        BannerLog delegate;
        Nubo4BannerAdView* view = Nubo4BannerAdView::create(&delegate);
        root->addSubview(view);
        const int id = impl(view)->bannerId();
        // Posted but not pumped, so the event is still waiting when the container is destroyed.
        mediation->post(id, {MediationEvent::Clicked});
        view->removeFromSuperview();
        // Emptying the pools drops the last reference to the removed view, which destroys it on
        // the spot instead of at some later frame.
        cocos2d::CCPoolManager::getInstance()->finalize();
        EXPECT_EQ(0u, mediation->bannerCount()) << "the container went, and its banner view with it";
        platform::pumpCallbacks();  // ASan: nothing reaches the container or its implementation
        EXPECT_TRUE(delegate.log.empty());
    }
    Nubo4BannerAdView* view = Nubo4BannerAdView::create();
    {
        // The inner scope ends the delegate's life while the root still holds the container, the
        // reverse of the first half.
        BannerLog delegate;
        view->setDelegate(&delegate);
        root->addSubview(view);
    }
    EXPECT_EQ(nullptr, view->delegate()) << "a destroyed delegate is forgotten";
    // Without a delegate the event must still do the container's own work: the width becomes 320.
    mediation->post(impl(view)->bannerId(), {MediationEvent::Received});
    platform::pumpCallbacks();
    EXPECT_FLOAT_EQ(320, view->frame().size.width);
}

TEST_F(AdLayerTest, PlatformsComeFromTheMediationTable)
{
    keysArrive();
    Nubo4BannerAdView* view = Nubo4BannerAdView::create();
    EXPECT_TRUE(view->supportedAdPlatforms().empty()) << "no implementation yet";
    root->addSubview(view);
    // The key is the platform's number as text and the value a comma-separated list whose first
    // field is the name: "Acorn Ads,video,banner" gives "Acorn Ads", and "Pine" without a comma is
    // taken whole. The result is not sorted by number, as 12 comes before 3.
    mediation->setPlatformTable({{"12", "Acorn Ads,video,banner"}, {"3", "Pine"}});
    const std::vector<nubo4::Nubo4BannerAdPlatform> platforms = view->supportedAdPlatforms();
    ASSERT_EQ(2u, platforms.size());
    EXPECT_EQ(12, platforms[0].type);
    EXPECT_EQ("Acorn Ads", platforms[0].name);
    EXPECT_EQ(3, platforms[1].type);
    EXPECT_EQ("Pine", platforms[1].name);
    // The list is read from the table on each call, so it empties with the table even though the
    // implementation remains.
    mediation->removePlatformTable();
    EXPECT_TRUE(view->supportedAdPlatforms().empty());
}

TEST_F(AdLayerTest, InterstitialSizesLoadPresentAndEvents)
{
    // Codes 0 and 2 name the same size. Code 3, 488 x 80, is the one used for the ad made below.
    const struct {
        int code;
        float width, height;
    } sizes[] = {{0, 300, 250}, {1, 320, 50}, {2, 300, 250}, {3, 488, 80}, {4, 728, 90}, {5, 600, 500}};
    for (const auto& s : sizes) {
        EXPECT_FLOAT_EQ(s.width, nubo4::interstitialAdSize(s.code).width) << s.code;
        EXPECT_FLOAT_EQ(s.height, nubo4::interstitialAdSize(s.code).height) << s.code;
    }

    keysArrive();
    InterstitialLog delegate;
    // Set before the ad is made, because making it starts the load. "willLoad" is heard during
    // creation, while the loaded event and the ready state wait for the pump.
    interstitialSdk->scriptLoad(platform::InterstitialEvent::Loaded);
    nubo4::Nubo4InterstitialAd* ad = nubo4::Nubo4Ad::interstitialAdWithDelegate(&delegate, nullptr, 3);
    platform::CallRecord made;
    ASSERT_TRUE(platform::CallRecorder::shared().last("interstitial", "createController", &made));
    EXPECT_EQ("adl-key-1", made.arguments.getString("publisherId"));
    EXPECT_EQ(488, made.arguments.getInt("width"));
    EXPECT_EQ((std::vector<std::string>{"willLoad"}), delegate.log) << "it loads at once";
    EXPECT_FALSE(ad->isAdReady());
    platform::pumpCallbacks();
    EXPECT_TRUE(ad->isAdReady());
    ad->showAd();
    const int id = ad->adImpl()->controllerId();
    interstitialSdk->post(id, platform::InterstitialEvent::WillPresentModal);
    // Leaves no line in the log, since the delegate declines this operation; "modal" is followed
    // directly by "action 1".
    interstitialSdk->post(id, platform::InterstitialEvent::DidDismissModal);
    interstitialSdk->post(id, platform::InterstitialEvent::WillLeaveApplication);
    // Delivers the three events before the dismissal is asked for, which fixes their place ahead
    // of "dismiss" in the log.
    platform::pumpCallbacks();
    interstitialSdk->dismiss(id);
    platform::pumpCallbacks();
    // Replaces the earlier script, so that the same ad object fails on its second load and reports
    // "failed no fill" after a new "willLoad".
    interstitialSdk->scriptLoad(platform::InterstitialEvent::Failed);
    ad->loadAd();
    platform::pumpCallbacks();
    EXPECT_EQ((std::vector<std::string>{"willLoad", "didLoad", "present", "modal", "action 1", "dismiss", "willLoad",
                                        "failed no fill"}),
              delegate.log)
        << "an operation the delegate does not implement is not sent";
    // Leaving out the size gives code 0, which is 300 x 250, and a null delegate is accepted.
    EXPECT_EQ(0, nubo4::Nubo4Ad::interstitialAdWithDelegate(nullptr)->adSize());
}

}  // namespace

/*
 * Exercises the desktop versions of publisher ads, online parameters and analytics as local
 * objects, judged by the callbacks a listener hears and the calls the shared recorder keeps. A
 * load is not answered at once: the scripted answer arrives when dispatchAnswers runs, so the test
 * decides when the listener is called.
 */
#include "platform/platform.h"

#include <string>
#include <vector>

#include "platform_fixture.h"

namespace {

// Turns each callback into a line of text with its id, so one vector comparison checks kind, id
// and order together.
class Recorder : public platform::PublisherAdsListener {
public:
    void onInterstitialDidLoad(int id) override { log.push_back("interstitial loaded " + std::to_string(id)); }
    void onInterstitialDidFail(int id) override { log.push_back("interstitial failed " + std::to_string(id)); }
    void onInterstitialDidDismiss(int id) override { log.push_back("dismissed " + std::to_string(id)); }
    std::vector<std::string> log;
};

class PublisherAdsTest : public PlatformTest {};

}  // namespace

TEST_F(PublisherAdsTest, InterstitialLoadPresentDismissAndReload)
{
    platform::DesktopPublisherAds ads;
    Recorder r;
    const int id = ads.createInterstitial(&r);
    ads.scriptInterstitialAnswer(platform::AdLoadLoaded);
    ads.loadInterstitial(id);
    ads.presentInterstitial(id);
    EXPECT_EQ(0u, recorder().count("ads", "presentInterstitial")) << "not loaded yet";
    platform::pumpCallbacks();  // the ads service is not the registry's: nothing
    ads.dispatchAnswers();
    ASSERT_TRUE(ads.isInterstitialLoaded(id));
    ads.presentInterstitial(id);
    // Presenting uses up the loaded ad; the id has to load again before it can be shown again.
    EXPECT_FALSE(ads.isInterstitialLoaded(id));
    // Scripted before the dismissal because dismissing starts the next load by itself: no
    // loadInterstitial call leads to the failure in the log.
    ads.scriptInterstitialAnswer(platform::AdLoadFailed);
    ads.dismissInterstitial(id);
    ads.dispatchAnswers();
    EXPECT_EQ((std::vector<std::string>{"interstitial loaded " + std::to_string(id), "dismissed " + std::to_string(id),
                                        "interstitial failed " + std::to_string(id)}),
              r.log);
    ads.forgetListener(&r);
    ads.loadInterstitial(id);
    ads.scriptInterstitialAnswer(platform::AdLoadLoaded);
    ads.loadInterstitial(id);
    ads.dispatchAnswers();
    EXPECT_EQ(3u, r.log.size()) << "a forgotten listener hears nothing";
}

TEST_F(PublisherAdsTest, OnlineParametersAndAnalyticsRecordTheirCalls)
{
    platform::DesktopOnlineParameters online;
    online.set("BannerAd", "off");
    std::string value;
    EXPECT_TRUE(online.get("BannerAd", &value));
    EXPECT_EQ("off", value);
    // A key that was not set gives false, yet the lookup is still recorded, hence two gets.
    EXPECT_FALSE(online.get("FullScreenAd", &value));
    EXPECT_EQ(2u, recorder().count("online", "get"));

    platform::DesktopAnalyticsSdk sdk;
    sdk.startSession("k");
    sdk.logEvent("e", {{"b", "2"}, {"a", "1"}}, true);
    platform::CallRecord last;
    ASSERT_TRUE(recorder().last("analytics", "logEvent", &last));
    // Recorded as a flat list of key and value in key order, though "b" was given first.
    EXPECT_EQ((std::vector<std::string>{"a", "1", "b", "2"}), last.arguments.getList("parameters"));
    EXPECT_TRUE(sdk.sessionStarted());
}

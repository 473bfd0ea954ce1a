// The banner container on the screen: the mediation stand-in's ad drawn by the kit at the
// bottom of a phone, through the headless host.
#include "kit_host.h"
#include "nubo4/nubo4_banner_ad.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"

using vkdraw::keepCapture;
using vkdraw::KitApp;
using vkdraw::KitHost;
using vkdraw::Probe;

namespace {

// Announces only the load callback as implemented and counts its calls, so the test can tell one
// load from none or several.
class Loaded : public nubo4::Nubo4BannerAdDelegate {
public:
    bool implements(Op op) const override { return op == Op_DidLoad; }
    void nubo4BannerAdDidLoad(nubo4::Nubo4BannerAdView*) override { ++loads; }
    int loads = 0;
};

class BannerCapture : public KitHost {
protected:
    // The SDK's shared objects outlive a single test, so they are purged here, before the host is
    // taken down.
    void TearDown() override
    {
        nubo4::Nubo4SDK::purge();
        nubo4::Nubo4SDKFeatureNotifier::purge();
        nubo4::Nubo4LogCenter::purge();
        nubo4::Nubo4SDKUtils::purge();
        KitHost::TearDown();
    }
};

// The ad's events are scripted before the run, and the view is built inside it. Frame 20 is
// written to a picture, whose pixels are then checked.
TEST_F(BannerCapture, TheReceivedAdShowsAtTheBottomOfThePhone)
{
    auto* mediation = new platform::DesktopBannerMediation();
    // The service takes ownership. The raw pointer is kept only to script the ad and must not be
    // deleted here.
    platform::installService<platform::IBannerMediation>(std::unique_ptr<platform::IBannerMediation>(mediation));
    platform::installService<platform::IUserDefaults>(
        std::make_unique<platform::DesktopUserDefaults>(dir.file("user_defaults.json")));
    mediation->scriptLoad({{platform::MediationEvent::WillLoad}, {platform::MediationEvent::Received}});
    Loaded delegate;
    nubo4::Nubo4BannerAdView* banner = nullptr;
    KitApp app;
    app.build = [&](vk::Window* window) {
        // The service keys from a fresh cache.
        nubo4::Nubo4SDK::setAppKey("key-7", "secret-7");
        Json::Value keys;
        keys["keys"][0]["type"] = "AD";
        keys["keys"][0]["app_key"] = "ad-key-1";
        keys["keys"][1]["type"] = "data_analytic";
        keys["keys"][1]["app_key"] = "da-key-1";
        // The expiry is put 1800 ahead of the platform's clock, so the keys still hold when
        // refreshConfig runs. They have to be saved before that call.
        keys["expiration"] = static_cast<Json::Int64>(platform::wallClock().now()) + 1800;
        nubo4::Nubo4SDKUtils::saveDataToPersistence(nubo4::Nubo4SDK::kCacheKey, &keys);
        nubo4::Nubo4SDK::defaultInstance()->refreshConfig();
        banner = nubo4::Nubo4Ad::bannerAdWithDelegate(&delegate);
        // Only the position is given. The size comes with the ad: the banner is expected to reach
        // (400, 320), which makes it 320 x 50.
        banner->setFrame(vk::Rect(80, 270, 0, 0));
        window->addSubview(banner);
    };
    const std::string shot = dir.file("phone-banner.png");
    // Pumping the platform's callbacks on every frame lets the scripted events reach the banner
    // before the capture.
    ASSERT_EQ(cocos2d::kCCHostExitOk,
              run(app, "phone", "@20\ncapture " + shot + "\n", 21, [](int) { platform::pumpCallbacks(); }));
    EXPECT_EQ(1, delegate.loads);
    ASSERT_NE(nullptr, banner->adImpl());
    keepCapture(shot);
    Probe capture;
    capture.load(shot);
    ASSERT_EQ(480, capture.w);
    // The banner's pixels differ from the grey scene; above and beside it the scene shows.
    int differing = 0;
    // 79 samples along the middle of the banner's height. More than 60 must differ from the scene,
    // which leaves room for 18 grey ones inside the ad.
    for (int x = 82; x < 398; x += 4) {
        const unsigned char* p = capture.at(x, 295);
        if (p[0] != 200 || p[1] != 200 || p[2] != 200) ++differing;
    }
    EXPECT_GT(differing, 60) << "the banner covers (80, 270) to (400, 320)";
    // One point to the left of the banner's 80 and one to the right of its 400.
    for (int x : {20, 460}) {
        const unsigned char* p = capture.at(x, 295);
        EXPECT_EQ(200, p[0]) << x;
    }
    const unsigned char* above = capture.at(240, 250);
    EXPECT_EQ(200, above[1]);
}

}  // namespace

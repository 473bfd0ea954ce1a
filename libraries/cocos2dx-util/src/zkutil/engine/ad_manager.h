#pragma once
// Ads: banners at named spots and two interstitials, over the publisher SDK's banner container
// (a view of the kit's key window) and interstitial promotions (nubo4::Nubo4InterstitialPromotion).
// One listener hears when an ad arrived, failed, was dismissed or changed visibility; a failed request is retried once
// after 40 s while no ad has been received yet.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCGeometry.h"
#include "CCObject.h"
#include "nubo4/nubo4_banner_ad.h"
#include "nubo4/nubo4_interstitial_promotion.h"
#include "zkutil/alert_wrapper.h"
#include "zkutil/retained_listener.h"

namespace vk {
class ImageView;
}

namespace zkutil {

enum AdSpot : int {
    AdSpotPhoneBanner = 0,
    AdSpotPhoneBanner2 = 1,
    AdSpotTabletBanner = 2,
    AdSpotTabletBanner2 = 3,
    AdSpotInterstitial2 = 4,  // the second promotion object
    AdSpotInterstitial = 5,   // the first promotion object
    AdSpotMetaBanner = 6,     // 2 on a tablet, else 0
    AdSpotMetaBanner2 = 7,    // 3 on a tablet, else 1
};

// Error codes of onAdFailed.
enum {
    kAdErrorNoAdId = 1,
    kAdErrorInterstitialFailed = 6,
};

// Implemented by engine objects; the manager retains its listener.
class AdListener {
public:
    virtual ~AdListener() = default;
    virtual void onAdReceived(AdSpot spot) {}
    virtual void onAdFailed(AdSpot spot, int errorCode) {}
    virtual void onAdDismissed(AdSpot spot) {}
    virtual void onAdVisibilityChanged(AdSpot spot, bool visible) {}
    virtual void onForcedAdsConfirmed(bool forcedAds) {}
    virtual void onForcedAdsCancelled(bool forcedAds) {}
};

// Anchor bits of positions.
enum {
    kAdAnchorCenterX = 0x1,
    kAdAnchorCenterY = 0x2,
    kAdAnchorRight = 0x8,
    kAdAnchorBottom = 0x20,
};

struct AdPosition {
    int anchor = 0;
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;  // screen points
};

class AdManagerWrapper;

// Receives the SDK's notices for one banner container or promotion and reports them for its
// meta spot.
class ZKAdListener : public nubo4::Nubo4BannerAdDelegate, public nubo4::Nubo4InterstitialPromotionDelegate {
public:
    // The name and length of the banner's resize animation.
    static constexpr const char* kResizeAnimation = "AdResize";
    static constexpr double kResizeSeconds = 0.7;

    ZKAdListener(AdManagerWrapper* wrapper, AdSpot metaSpot) : m_wrapper(wrapper), m_metaSpot(metaSpot) {}
    AdSpot metaSpot() const { return m_metaSpot; }

    // Animates the container to its origin with the ad's size.
    static void adjustAdSize(nubo4::Nubo4BannerAdView* view);
    bool implements(nubo4::Nubo4BannerAdDelegate::Op op) const override;
    bool implements(nubo4::Nubo4InterstitialPromotionDelegate::Op op) const override;
    void nubo4BannerAdWillLoad(nubo4::Nubo4BannerAdView* view) override;
    void nubo4BannerAdDidLoad(nubo4::Nubo4BannerAdView* view) override;
    void nubo4BannerAdDidFailToLoadUsingBackup(nubo4::Nubo4BannerAdView* view, bool usingBackup) override;
    void nubo4BannerAdDidDisableAllAds(nubo4::Nubo4BannerAdView* view) override;

    void nubo4InterstitialPromotionDidDismiss(nubo4::Nubo4InterstitialPromotion* promotion) override;
    void nubo4InterstitialPromotionDidFailWithError(nubo4::Nubo4InterstitialPromotion* promotion,
                                                    const std::string& error) override;

private:
    AdManagerWrapper* m_wrapper;
    AdSpot m_metaSpot;
};

// The platform side: banner views, positions, offline banners and the two promotions.
class AdManagerWrapper {
public:
    AdManagerWrapper();
    ~AdManagerWrapper();

    void setup() {}
    void dispose() {}
    void prepareAd(AdSpot, AdSpot, const std::string&) {}
    bool isInterstitialReady() const { return true; }

    static AdSpot mapMetaSpot(AdSpot spot);
    void requestAd(AdSpot concreteSpot, AdSpot metaSpot, const std::string& adId);
    void setAdVisibility(AdSpot spot, bool visible);
    void setPosition(AdSpot spot, int anchor, int left, int top, int right, int bottom);
    // The frame, in screen points, of a width x height view placed by the position.
    cocos2d::CCRect getScreenPosition(const AdPosition& position, float width, float height) const;
    int getAdWidth(AdSpot spot) const;
    int getAdHeight(AdSpot spot) const;
    void requestOfflineBanner(AdSpot spot);
    void generateOfflineBanner(AdSpot spot, bool visible);
    // Shows or hides the house banner of the spot (meta spots resolved); showing a spot
    // that has none makes it.
    void setOfflineBannerVisibility(AdSpot spot, bool visible);
    void showForceAdsDialog(const std::string& title, const std::string& message, const std::string& cancelButton,
                            const std::string& otherButton, bool forcedAds);

    bool adVisible() const { return m_adVisible; }
    void setAdVisible(bool visible) { m_adVisible = visible; }

    bool hasBanner(AdSpot spot) const { return m_adViews.count(spot) != 0; }
    // The spot's banner container, or null.
    nubo4::Nubo4BannerAdView* bannerView(AdSpot spot) const;
    // The spot's offline banner, or null.
    vk::ImageView* offlineBanner(AdSpot spot) const;
    const AdPosition* position(AdSpot spot) const;
    // The promotion of an interstitial spot (5 the first, 4 the second), else null.
    nubo4::Nubo4InterstitialPromotion* interstitial(AdSpot spot) const;

private:
    std::map<int, nubo4::Nubo4BannerAdView*> m_adViews;  // retained
    std::map<int, AdPosition> m_positions;
    std::map<int, vk::ImageView*> m_offlineBanners;  // retained
    std::vector<std::unique_ptr<ZKAdListener>> m_listeners;
    std::unique_ptr<ZKAdListener> m_firstListener, m_secondListener;
    nubo4::Nubo4InterstitialPromotion* m_firstInterstitial = nullptr;  // retained
    nubo4::Nubo4InterstitialPromotion* m_secondInterstitial = nullptr;
    bool m_adVisible = false;
    bool m_forcedAds = false;
    AlertWrapper m_forcedAdsAlert;
};

class AdManager : public cocos2d::CCObject {
public:
    static AdManager* sharedInstance();

    // Whether the player still has ads (the game installs the user profile's flag; true
    // when none is installed).
    static void setHasAdsQuery(std::function<bool()> query);
    static bool hasAds();

    void init();
    void setAdListener(AdListener* listener);
    void registerAdId(AdSpot spot, const std::string& adId);
    // Spots outside 0 to 7 fail at once with code 1.
    void requestAd(AdSpot spot);
    void setAdVisibility(AdSpot spot, bool visible);
    void setOfflineBannerVisibility(AdSpot spot, bool visible);
    // Margins in design units (scaled to screen points by f = design scale / view scale).
    void setPosition(AdSpot spot, int anchor, float marginLeft, float marginTop, float marginRight, float marginBottom,
                     float extra1 = 0, float extra2 = 0);
    // In design units.
    cocos2d::CCSize getAdSize(AdSpot spot);

    // Platform notices.
    void onAdReceived(AdSpot spot);
    void onAdFailed(AdSpot spot, int errorCode);
    void onAdDismissed(AdSpot spot);
    void onAdVisibilityChanged(AdSpot spot, bool visible);
    void onForcedAdsConfirmed(bool forcedAds);
    void onForcedAdsCancelled(bool forcedAds);

    AdManagerWrapper* getPlatform() const { return m_platform.get(); }
    bool hasAdId(AdSpot spot) const { return m_adIds.count(spot) != 0; }
    bool isRetryPending() const { return m_retryPending; }
    bool wasAdReceived() const { return m_adReceived; }
    // Back to the state before init (tests).
    void reset();

    ~AdManager() override;

private:
    AdManager() = default;
    void retryAd(float dt);
    void cancelRetry();
    static float screenFactor();

    RetainedListener<AdListener> m_listener;
    std::unique_ptr<AdManagerWrapper> m_platform;
    std::map<int, std::string> m_adIds;
    bool m_adReceived = false;
    bool m_retryPending = false;
    AdSpot m_retrySpot = AdSpotPhoneBanner;
};

}  // namespace zkutil

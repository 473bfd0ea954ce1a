#pragma once
// The publisher SDK's banner views and interstitial promotions. Each load is answered
// later (never from inside the call), through dispatchAnswers(), by a script: loaded,
// failed or nothing.
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum AdLoadAnswer {
    AdLoadNothing,  // the load never answers
    AdLoadLoaded,
    AdLoadFailed,
};

class PublisherAdsListener {
public:
    virtual ~PublisherAdsListener() = default;
    virtual void onBannerDidLoad(int bannerId) {}
    virtual void onBannerDidFail(int bannerId) {}
    virtual void onInterstitialDidLoad(int interstitialId) {}
    virtual void onInterstitialDidFail(int interstitialId) {}
    virtual void onInterstitialDidDismiss(int interstitialId) {}
};

struct BannerAdSize {
    int width = 0;
    int height = 0;
};

class IPublisherAds {
public:
    static constexpr const char* kServiceName = "ads";

    virtual ~IPublisherAds() = default;

    // A banner view with logging on and the preferred size code (1 phone, 4 tablet); it
    // starts loading when added to the root view. Ids are > 0.
    virtual int createBanner(int preferSize, bool transparentBackground, PublisherAdsListener* listener) = 0;
    virtual void addBannerToRootView(int bannerId) = 0;
    virtual void setBannerHidden(int bannerId, bool hidden) = 0;
    virtual bool isBannerHidden(int bannerId) = 0;
    // The size of the ad shown (0 x 0 before one loaded).
    virtual BannerAdSize actualAdSize(int bannerId) = 0;

    // An interstitial promotion; load() starts a load, present() shows a loaded one.
    virtual int createInterstitial(PublisherAdsListener* listener) = 0;
    virtual void loadInterstitial(int interstitialId) = 0;
    virtual bool isInterstitialLoaded(int interstitialId) = 0;
    virtual void presentInterstitial(int interstitialId) = 0;

    // A view showing a bundle image (offline banner) at a frame in screen points.
    virtual int addImageView(const std::string& image, float x, float y, float width, float height, bool hidden) = 0;
    virtual void setImageViewHidden(int viewId, bool hidden) = 0;

    // Drops the answers still owed to a listener that is going away.
    virtual void forgetListener(PublisherAdsListener* listener) = 0;
    // Delivers the answers due (called once per frame through pumpCallbacks()).
    virtual void dispatchAnswers() = 0;

    static std::unique_ptr<IPublisherAds> createDefault();
};

class DesktopPublisherAds : public IPublisherAds {
public:
    int createBanner(int preferSize, bool transparentBackground, PublisherAdsListener* listener) override;
    void addBannerToRootView(int bannerId) override;
    void setBannerHidden(int bannerId, bool hidden) override;
    bool isBannerHidden(int bannerId) override;
    BannerAdSize actualAdSize(int bannerId) override;
    int createInterstitial(PublisherAdsListener* listener) override;
    void loadInterstitial(int interstitialId) override;
    bool isInterstitialLoaded(int interstitialId) override;
    void presentInterstitial(int interstitialId) override;
    int addImageView(const std::string& image, float x, float y, float width, float height, bool hidden) override;
    void setImageViewHidden(int viewId, bool hidden) override;
    void forgetListener(PublisherAdsListener* listener) override;
    void dispatchAnswers() override;

    // Answers for the next banner and interstitial loads, in order; with the queue empty
    // a load answers nothing.
    void scriptBannerAnswer(AdLoadAnswer answer) { m_bannerScript.push_back(answer); }
    void scriptInterstitialAnswer(AdLoadAnswer answer) { m_interstitialScript.push_back(answer); }
    // Dismisses a presented interstitial (the player closed it).
    void dismissInterstitial(int interstitialId);

    size_t bannerCount() const { return m_banners.size(); }
    size_t imageViewCount() const { return m_imageViews.size(); }

private:
    struct Banner {
        int id;
        int preferSize;
        PublisherAdsListener* listener;
        bool hidden = false;
        bool inRootView = false;
        bool loaded = false;
    };
    struct Interstitial {
        int id;
        PublisherAdsListener* listener;
        bool loaded = false;
        bool presented = false;
    };
    struct Pending {
        bool banner;
        int id;
        AdLoadAnswer answer;
        bool dismiss = false;
    };
    Banner* banner(int id);
    Interstitial* interstitial(int id);
    AdLoadAnswer nextAnswer(std::deque<AdLoadAnswer>& script);

    std::vector<Banner> m_banners;
    std::vector<Interstitial> m_interstitials;
    std::vector<std::pair<int, bool>> m_imageViews;  // id, hidden
    std::deque<AdLoadAnswer> m_bannerScript;
    std::deque<AdLoadAnswer> m_interstitialScript;
    std::vector<Pending> m_pending;
    int m_nextId = 1;
};

const char* adLoadAnswerName(AdLoadAnswer answer);

}  // namespace platform

#pragma once
// Banner ads: a container view the game places itself (Nubo4BannerAdView), filled on its
// first display by an implementation over the banner-ad mediation SDK
// (Nubo4BannerAd4Mediation), which answers the SDK's questions from the container and turns
// its events into the container delegate's operations, none while paused. Main thread only.
#include <string>
#include <vector>

#include "platform/banner_mediation.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {
class ImageView;
}

namespace nubo4 {

class Nubo4BannerAdView;

// The time-out a container hands the mediation SDK unless it is given another, in seconds.
constexpr double kBannerAdDefaultTimeOutInterval = 15.0;

// Every operation is optional: the container asks implements() before it calls.
class Nubo4BannerAdDelegate : public vk::WeakTarget {
public:
    enum Op {
        Op_WillLoad,
        Op_DidLoad,
        Op_DidFailToLoadWithError,
        Op_DidFailToLoadUsingBackup,
        Op_DidAnimateToNewAdIn,
        Op_WillBeginAction,
        Op_DidFinishAction,
        Op_DidClickAd,
        Op_DidDisableAllAds,
        Op_TimeOutInterval,
    };
    virtual bool implements(Op op) const
    {
        (void)op;
        return false;
    }
    virtual void nubo4BannerAdWillLoad(Nubo4BannerAdView* ad) { (void)ad; }
    virtual void nubo4BannerAdDidLoad(Nubo4BannerAdView* ad) { (void)ad; }
    virtual void nubo4BannerAdDidFailToLoadWithError(Nubo4BannerAdView* ad, const std::string& domain, int code)
    {
        (void)ad;
        (void)domain;
        (void)code;
    }
    virtual void nubo4BannerAdDidFailToLoadUsingBackup(Nubo4BannerAdView* ad, bool usingBackup)
    {
        (void)ad;
        (void)usingBackup;
    }
    virtual void nubo4BannerAdDidAnimateToNewAdIn(Nubo4BannerAdView* ad) { (void)ad; }
    virtual void nubo4BannerAdWillBeginAction(Nubo4BannerAdView* ad) { (void)ad; }
    virtual void nubo4BannerAdDidFinishAction(Nubo4BannerAdView* ad) { (void)ad; }
    virtual void nubo4BannerAdDidClickAd(Nubo4BannerAdView* ad) { (void)ad; }
    virtual void nubo4BannerAdDidDisableAllAds(Nubo4BannerAdView* ad) { (void)ad; }
    // A time-out the delegate would have its banners wait, in seconds; the container's default
    // unless overridden. Part of the delegate's operations, but nothing asks it: a container
    // hands the mediation SDK its own timeOutInterval.
    virtual double nubo4BannerAdTimeOutInterval() { return kBannerAdDefaultTimeOutInterval; }
};

// One ad network known to the mediation SDK.
struct Nubo4BannerAdPlatform {
    int type = 0;
    std::string name;
};

// What fills a container.
class Nubo4BannerAdImplDelegate {
public:
    virtual ~Nubo4BannerAdImplDelegate() = default;
    virtual vk::View* provideAdView() = 0;
    virtual std::string currentAdPlatform() = 0;
    virtual std::vector<Nubo4BannerAdPlatform> supportedAdPlatforms() = 0;
    virtual vk::Size actualAdSize() = 0;
    virtual void rotateToOrientation(int orientation) = 0;
    virtual void startAutoRefresh() = 0;
    virtual void stopAutoRefresh() = 0;
    virtual void pauseAd() = 0;
    virtual void resumeAd() = 0;
};

class Nubo4BannerAdView : public vk::View {
public:
    // Autoreleased; reports feature 17 ("ad").
    static Nubo4BannerAdView* create(Nubo4BannerAdDelegate* delegate = nullptr);
    ~Nubo4BannerAdView() override;
    const char* className() const override { return "Nubo4BannerAdView"; }

    // Not owned: a delegate that goes away is forgotten.
    Nubo4BannerAdDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(Nubo4BannerAdDelegate* delegate) { m_delegate.set(delegate); }
    // Size codes 0-4; 2 is stored as 1.
    int preferSize() const { return m_preferSize; }
    void setPreferSize(int size) { m_preferSize = size == 2 ? 1 : size; }
    bool testMode() const { return m_testMode; }
    void setTestMode(bool on) { m_testMode = on; }
    bool logEnable() const { return m_logEnable; }
    void setLogEnable(bool on) { m_logEnable = on; }
    double timeOutInterval() const { return m_timeOutInterval; }
    void setTimeOutInterval(double seconds) { m_timeOutInterval = seconds; }
    int currentOrientation() const { return m_currentOrientation; }
    void setCurrentOrientation(int orientation) { m_currentOrientation = orientation; }
    // The implementation, made on the first display with the feature on and an ad key known.
    Nubo4BannerAdImplDelegate* adImpl() const { return m_adImpl; }

    void pauseAd();
    void resumeAd();
    void hideAd();
    void showAd();
    // The implementation's ad size, else 0 x 0.
    vk::Size actualAdSize() const;
    void rotateToOrientation(int orientation);
    std::string currentAdPlatform() const;
    std::vector<Nubo4BannerAdPlatform> supportedAdPlatforms() const;

    void willMoveToSuperview(vk::View* newSuperview) override;

    // Sends an operation to the delegate when it implements it (the implementation's events).
    template <class Call>
    void tell(Nubo4BannerAdDelegate::Op op, Call call)
    {
        vk::tellDelegate(m_delegate.get(), op, [&](Nubo4BannerAdDelegate* d) { call(d); });
    }

protected:
    Nubo4BannerAdView();

private:
    vk::Weak<Nubo4BannerAdDelegate> m_delegate;
    int m_preferSize = 1;
    bool m_testMode = false;
    bool m_logEnable = false;
    double m_timeOutInterval = kBannerAdDefaultTimeOutInterval;
    int m_currentOrientation = 0;
    Nubo4BannerAdImplDelegate* m_adImpl = nullptr;  // owned
};

// The implementation over the mediation SDK. Its banner view shows the SDK's ad image.
class Nubo4BannerAd4Mediation : public Nubo4BannerAdImplDelegate, public platform::BannerMediationDelegate {
public:
    // Container preferSize -> mediation size code: 0 -> 0, 1 -> 2, 2 -> 2, 3 -> 4, 4 -> 5, else 0.
    static int mediationSizeCode(int preferSize);

    explicit Nubo4BannerAd4Mediation(Nubo4BannerAdView* containerView);
    ~Nubo4BannerAd4Mediation() override;

    Nubo4BannerAdView* containerView() const { return m_containerView; }
    vk::ImageView* originalAdView() const { return m_originalAdView; }
    int bannerId() const { return m_bannerId; }
    bool isPaused() const { return m_isPaused; }

    vk::View* provideAdView() override;
    std::string currentAdPlatform() override;
    std::vector<Nubo4BannerAdPlatform> supportedAdPlatforms() override;
    vk::Size actualAdSize() override;
    void rotateToOrientation(int orientation) override;
    void startAutoRefresh() override;
    void stopAutoRefresh() override;
    void pauseAd() override;
    void resumeAd() override;

    // The SDK's questions.
    std::string mediationApplicationKey() override;
    bool mediationTestMode() override;
    bool mediationLogMode() override;
    double mediationTimeOut() override;
    int mediationOrientation() override;
    int mediationPreferredSize() override;
    // The SDK's events.
    void mediationDidReceiveAd(int bannerId) override;
    void mediationRequestFailed(int bannerId, const std::string& error) override;
    void mediationFailedToReceiveAd(int bannerId, bool usingBackup) override;
    void mediationAdsDisabled(int bannerId) override;
    void mediationWillLoad(int bannerId) override;
    void mediationAnimatedToNewAd(int bannerId) override;
    void mediationWillBeginAction(int bannerId) override;
    void mediationDidFinishAction(int bannerId) override;
    void mediationClicked(int bannerId) override;

private:
    // The container when events may pass (not paused, container still there).
    Nubo4BannerAdView* live(const char* event);

    Nubo4BannerAdView* m_containerView;         // not owned: the container owns this object
    vk::ImageView* m_originalAdView = nullptr;  // retained
    int m_bannerId = 0;
    bool m_isPaused = false;
};

// Factory of the ad objects.
class Nubo4InterstitialAd;
class Nubo4InterstitialAdDelegate;
class Nubo4Ad {
public:
    // Autoreleased.
    static Nubo4BannerAdView* bannerAdWithDelegate(Nubo4BannerAdDelegate* delegate);
    // Autoreleased; size 0, or the given size (the view controller is not used).
    static Nubo4InterstitialAd* interstitialAdWithDelegate(Nubo4InterstitialAdDelegate* delegate);
    static Nubo4InterstitialAd* interstitialAdWithDelegate(Nubo4InterstitialAdDelegate* delegate,
                                                           const void* presentRootViewController, int adSize);
};

}  // namespace nubo4

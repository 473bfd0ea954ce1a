/*
 * Shows mediated banner ads inside a view and relays the mediation SDK's events to the view's
 * delegate. The view builds its mediation object on entering a superview, provided that the banner
 * feature is enabled and an app key is set, and forwards pausing, resuming and queries to it. The
 * mediation object holds the SDK's banner id, answers the SDK's questions from the container
 * view's settings, and passes events through live(), which drops them while the ad is paused.
 * Leaving a superview pauses the ad and entering one resumes it. A small factory at the end
 * creates banner and interstitial ads.
 */
#include "nubo4/nubo4_banner_ad.h"

#include <cstdlib>

#include "nubo4/nubo4_interstitial_ad.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "platform/platform.h"
#include "vk/image.h"
#include "vk/image_view.h"

namespace nubo4 {

// ---- Nubo4BannerAdView ----

Nubo4BannerAdView::Nubo4BannerAdView()
{
    // Either switch is enough. Both are sampled here, so turning one on later does not change this
    // view by itself.
    m_logEnable = Nubo4LogCenter::isLogEnabled() || Nubo4SDK::isLogEnabled();
    setUserInteractionEnabled(true);
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
}

// The view comes back autoreleased, so a caller that wants to keep it has to retain it or add it
// to a superview.
Nubo4BannerAdView* Nubo4BannerAdView::create(Nubo4BannerAdDelegate* delegate)
{
    auto* view = new Nubo4BannerAdView();
    view->setDelegate(delegate);
    view->autorelease();
    return view;
}

Nubo4BannerAdView::~Nubo4BannerAdView()
{
    // m_adImpl is still null if the view was never shown with the feature on and a key set;
    // deleting null does nothing.
    delete m_adImpl;
}

void Nubo4BannerAdView::willMoveToSuperview(vk::View* newSuperview)
{
    // A null superview means that the view is being removed. The mediation object is kept, so a
    // later move into a superview resumes the same banner.
    if (!newSuperview) {
        pauseAd();
        return;
    }
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    if (Nubo4SDKFeatureManager::isFeatureEnabled(Nubo4SDKFeatureManager::kFeatureBannerAd)) {
        // Built at most once per view. With an empty app key nothing is created and resumeAd below
        // has no effect, but the next move into a superview tries again.
        if (!m_adImpl && !Nubo4SDK::adAppKey().empty()) {
            auto* impl = new Nubo4BannerAd4Mediation(this);
            m_adImpl = impl;
            // The mediation object keeps its own reference to this subview, so it can go on
            // updating the image whatever happens to the view tree.
            addSubview(impl->provideAdView());
        }
        resumeAd();
    } else {
        NUBO4_LOG_RELEASE("Banner Ad function is disabled!!!");
    }
}

void Nubo4BannerAdView::pauseAd()
{
    if (m_adImpl) m_adImpl->pauseAd();
}

void Nubo4BannerAdView::resumeAd()
{
    if (m_adImpl) m_adImpl->resumeAd();
}

void Nubo4BannerAdView::hideAd()
{
    // Pausing also sets the flag that live() checks, so a hidden banner reports no load, failure
    // or tap to the delegate until showAd resumes it.
    pauseAd();
    setHidden(true);
}

void Nubo4BannerAdView::showAd()
{
    setHidden(false);
    resumeAd();
}

vk::Size Nubo4BannerAdView::actualAdSize() const
{
    // Before the mediation object exists there is no ad to measure, so a default Size is returned.
    return m_adImpl ? m_adImpl->actualAdSize() : vk::Size();
}

void Nubo4BannerAdView::rotateToOrientation(int orientation)
{
    if (m_adImpl) m_adImpl->rotateToOrientation(orientation);
}

std::string Nubo4BannerAdView::currentAdPlatform() const
{
    return m_adImpl ? m_adImpl->currentAdPlatform() : "";
}

std::vector<Nubo4BannerAdPlatform> Nubo4BannerAdView::supportedAdPlatforms() const
{
    return m_adImpl ? m_adImpl->supportedAdPlatforms() : std::vector<Nubo4BannerAdPlatform>();
}

// ---- Nubo4BannerAd4Mediation ----

int Nubo4BannerAd4Mediation::mediationSizeCode(int preferSize)
{
    // Turns the view's size preference into the SDK's code. Preferences 1 and 2 share code 2,
    // while 3 becomes 4 and 4 becomes 5. Anything else gives 0, including the 0 that
    // mediationPreferredSize passes when there is no container.
    switch (preferSize) {
    case 1:
    case 2: return 2;
    case 3: return 4;
    case 4: return 5;
    default: return 0;
    }
}

Nubo4BannerAd4Mediation::Nubo4BannerAd4Mediation(Nubo4BannerAdView* containerView) : m_containerView(containerView)
{
    // The image view is made before the SDK gets a pointer to this object, so it is already there
    // when the banner exists.
    m_originalAdView = vk::ImageView::create(vk::Rect());
    // This reference belongs to the mediation object and is given back in the destructor. It is
    // separate from the container's hold on its subview.
    m_originalAdView->retain();
    platform::IBannerMediation& sdk = platform::bannerMediation();
    m_bannerId = sdk.createBannerView(this);
    sdk.refreshConfig(m_bannerId);
}

Nubo4BannerAd4Mediation::~Nubo4BannerAd4Mediation()
{
    // The container link and the SDK's delegate go before the banner view does.
    m_containerView = nullptr;
    // At shutdown the service may be gone before the last banner view. The SDK calls are then
    // skipped, and just the image view is released.
    if (platform::hasService<platform::IBannerMediation>()) {
        platform::IBannerMediation& sdk = platform::bannerMediation();
        sdk.setDelegate(m_bannerId, nullptr);
        sdk.destroyBannerView(m_bannerId);
    }
    m_originalAdView->release();
}

vk::View* Nubo4BannerAd4Mediation::provideAdView()
{
    return m_originalAdView;
}

std::string Nubo4BannerAd4Mediation::currentAdPlatform()
{
    return platform::bannerMediation().currentAdPlatform(m_bannerId);
}

std::vector<Nubo4BannerAdPlatform> Nubo4BannerAd4Mediation::supportedAdPlatforms()
{
    std::vector<Nubo4BannerAdPlatform> result;
    std::map<std::string, std::string> table;
    // A table that cannot be read gives an empty list, not an error.
    if (!platform::bannerMediation().platformTable(&table)) return result;
    for (const auto& entry : table) {
        Nubo4BannerAdPlatform p;
        // The table's keys are decimal numbers as text. strtol gives 0 for a key that does not
        // start with a number.
        p.type = static_cast<int>(std::strtol(entry.first.c_str(), nullptr, 10));
        // The name is the part before the first comma, so "abc,1" gives "abc". Without a comma
        // find returns npos and substr keeps the whole text.
        p.name = entry.second.substr(0, entry.second.find(','));
        result.push_back(p);
    }
    return result;
}

vk::Size Nubo4BannerAd4Mediation::actualAdSize()
{
    const platform::MediationSize size = platform::bannerMediation().actualAdSize(m_bannerId);
    return vk::Size(static_cast<float>(size.width), static_cast<float>(size.height));
}

void Nubo4BannerAd4Mediation::rotateToOrientation(int orientation)
{
    // The call leaves the banner as it is. The SDK learns the orientation by asking
    // mediationOrientation, which reads it from the container.
    NUBO4_LOG_DEBUG("rotate to orientation " + std::to_string(orientation));
}

void Nubo4BannerAd4Mediation::startAutoRefresh()
{
    platform::bannerMediation().startAutoRefresh(m_bannerId);
}

void Nubo4BannerAd4Mediation::stopAutoRefresh()
{
    platform::bannerMediation().stopAutoRefresh(m_bannerId);
}

void Nubo4BannerAd4Mediation::pauseAd()
{
    // The flag is set before the refresh stops, so an event raised during the stop is already
    // dropped.
    m_isPaused = true;
    stopAutoRefresh();
}

void Nubo4BannerAd4Mediation::resumeAd()
{
    // The flag is cleared last, so after a pause an event raised from inside either SDK call is
    // still dropped, and delivery starts when both are done.
    startAutoRefresh();
    platform::bannerMediation().setDelegate(m_bannerId, this);
    m_isPaused = false;
}

std::string Nubo4BannerAd4Mediation::mediationApplicationKey()
{
    const std::string key = Nubo4SDK::adAppKey();
    NUBO4_LOG_DEBUG("application key " + key);
    return key;
}

bool Nubo4BannerAd4Mediation::mediationTestMode()
{
    // Test mode and log mode both count as off when there is no container.
    const bool on = m_containerView && m_containerView->testMode();
    NUBO4_LOG_DEBUG(std::string("test mode ") + (on ? "on" : "off"));
    return on;
}

bool Nubo4BannerAd4Mediation::mediationLogMode()
{
    const bool on = m_containerView && m_containerView->logEnable();
    NUBO4_LOG_DEBUG(std::string("log mode ") + (on ? "on" : "off"));
    return on;
}

double Nubo4BannerAd4Mediation::mediationTimeOut()
{
    // The time-out is in seconds; 15 is used when there is no container to ask.
    const double seconds = m_containerView ? m_containerView->timeOutInterval() : 15.0;
    NUBO4_LOG_DEBUG("time-out " + std::to_string(seconds));
    return seconds;
}

int Nubo4BannerAd4Mediation::mediationOrientation()
{
    const int orientation = m_containerView ? m_containerView->currentOrientation() : 0;
    NUBO4_LOG_DEBUG("orientation " + std::to_string(orientation));
    return orientation;
}

int Nubo4BannerAd4Mediation::mediationPreferredSize()
{
    const int code = mediationSizeCode(m_containerView ? m_containerView->preferSize() : 0);
    NUBO4_LOG_DEBUG("preferred size " + std::to_string(code));
    return code;
}

// The gate that the event handlers below pass first. It logs the event and returns the container
// to notify, or null while paused. The container is also null once destruction has begun, so a
// handler has to check the result before using it.
Nubo4BannerAdView* Nubo4BannerAd4Mediation::live(const char* event)
{
    NUBO4_LOG_DEBUG(std::string(event) + (m_isPaused ? " (paused, dropped)" : ""));
    return m_isPaused ? nullptr : m_containerView;
}

void Nubo4BannerAd4Mediation::mediationDidReceiveAd(int)
{
    Nubo4BannerAdView* container = live("ad received");
    if (!container) return;
    // The container takes the ad's size but keeps its place: a frame at (10, 20) with a 320 by 50
    // ad becomes (10, 20, 320, 50). The image view fills it from (0, 0), as its frame is relative
    // to the container. The delegate is told last and so sees the final size and image.
    const vk::Size size = actualAdSize();
    const vk::Rect frame = container->frame();
    container->setFrame(vk::Rect(frame.origin.x, frame.origin.y, size.width, size.height));
    m_originalAdView->setFrame(vk::Rect(0, 0, size.width, size.height));
    m_originalAdView->setImage(vk::Image::named(platform::bannerMediation().adImage(m_bannerId)));
    container->tell(Nubo4BannerAdDelegate::Op_DidLoad,
                    [&](Nubo4BannerAdDelegate* d) { d->nubo4BannerAdDidLoad(container); });
}

void Nubo4BannerAd4Mediation::mediationRequestFailed(int, const std::string& error)
{
    Nubo4BannerAdView* container = live("request failed");
    if (!container) return;
    // The SDK supplies a text but no number here, so the delegate gets -1 as the error code.
    container->tell(Nubo4BannerAdDelegate::Op_DidFailToLoadWithError,
                    [&](Nubo4BannerAdDelegate* d) { d->nubo4BannerAdDidFailToLoadWithError(container, error, -1); });
}

void Nubo4BannerAd4Mediation::mediationFailedToReceiveAd(int, bool usingBackup)
{
    Nubo4BannerAdView* container = live("failed to receive an ad");
    if (!container) return;
    vk::CallGuard keep(container);  // and so this object, through the second call
    // One SDK event is reported in two steps: first whether a backup is being used, then a general
    // load failure with a fixed text. The delegate may drop the container during the first step,
    // which is why the guard above is needed.
    container->tell(Nubo4BannerAdDelegate::Op_DidFailToLoadUsingBackup, [&](Nubo4BannerAdDelegate* d) {
        d->nubo4BannerAdDidFailToLoadUsingBackup(container, usingBackup);
    });
    container->tell(Nubo4BannerAdDelegate::Op_DidFailToLoadWithError, [&](Nubo4BannerAdDelegate* d) {
        d->nubo4BannerAdDidFailToLoadWithError(container, "Switch to next Ad platform failed", -1);
    });
}

void Nubo4BannerAd4Mediation::mediationAdsDisabled(int)
{
    // This handler and the ones after it make a single call and touch nothing afterwards, so they
    // do without the CallGuard that mediationFailedToReceiveAd keeps between its two calls.
    if (Nubo4BannerAdView* container = live("ads disabled")) {
        container->tell(Nubo4BannerAdDelegate::Op_DidDisableAllAds,
                        [&](Nubo4BannerAdDelegate* d) { d->nubo4BannerAdDidDisableAllAds(container); });
    }
}

void Nubo4BannerAd4Mediation::mediationWillLoad(int)
{
    if (Nubo4BannerAdView* container = live("will load")) {
        container->tell(Nubo4BannerAdDelegate::Op_WillLoad,
                        [&](Nubo4BannerAdDelegate* d) { d->nubo4BannerAdWillLoad(container); });
    }
}

void Nubo4BannerAd4Mediation::mediationAnimatedToNewAd(int)
{
    if (Nubo4BannerAdView* container = live("animated to a new ad")) {
        container->tell(Nubo4BannerAdDelegate::Op_DidAnimateToNewAdIn,
                        [&](Nubo4BannerAdDelegate* d) { d->nubo4BannerAdDidAnimateToNewAdIn(container); });
    }
}

void Nubo4BannerAd4Mediation::mediationWillBeginAction(int)
{
    if (Nubo4BannerAdView* container = live("will begin action")) {
        container->tell(Nubo4BannerAdDelegate::Op_WillBeginAction,
                        [&](Nubo4BannerAdDelegate* d) { d->nubo4BannerAdWillBeginAction(container); });
    }
}

void Nubo4BannerAd4Mediation::mediationDidFinishAction(int)
{
    if (Nubo4BannerAdView* container = live("did finish action")) {
        container->tell(Nubo4BannerAdDelegate::Op_DidFinishAction,
                        [&](Nubo4BannerAdDelegate* d) { d->nubo4BannerAdDidFinishAction(container); });
    }
}

void Nubo4BannerAd4Mediation::mediationClicked(int)
{
    if (Nubo4BannerAdView* container = live("ad tapped")) {
        container->tell(Nubo4BannerAdDelegate::Op_DidClickAd,
                        [&](Nubo4BannerAdDelegate* d) { d->nubo4BannerAdDidClickAd(container); });
    }
}

// ---- Nubo4Ad ----

Nubo4BannerAdView* Nubo4Ad::bannerAdWithDelegate(Nubo4BannerAdDelegate* delegate)
{
    return Nubo4BannerAdView::create(delegate);
}

Nubo4InterstitialAd* Nubo4Ad::interstitialAdWithDelegate(Nubo4InterstitialAdDelegate* delegate)
{
    // An ad size of 0 stands for no size given by the caller.
    return Nubo4InterstitialAd::create(delegate, 0);
}

Nubo4InterstitialAd* Nubo4Ad::interstitialAdWithDelegate(Nubo4InterstitialAdDelegate* delegate, const void*, int adSize)
{
    // The unnamed pointer argument is ignored; the result depends on the delegate and the size
    // alone.
    return Nubo4InterstitialAd::create(delegate, adSize);
}

}  // namespace nubo4

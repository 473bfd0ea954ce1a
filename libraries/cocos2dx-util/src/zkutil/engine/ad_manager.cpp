/*
 * Shows banners, offline banners and interstitials and reports their events to one listener.
 * AdManager resolves a meta spot to the phone or tablet spot, requires a registered id and hands
 * the request to AdManagerWrapper, which holds the views and promotions. Events return through a
 * ZKAdListener to AdManager, which forwards them and runs a single retry timer. Until init() has
 * created the wrapper, a request with a registered id does nothing. Set a spot's position before
 * its offline banner is made, because the frame is computed once, at creation.
 */
#include "zkutil/engine/ad_manager.h"

#include "CCCommon.h"
#include "CCDirector.h"
#include "CCEGLView.h"
#include "CCScheduler.h"
#include "platform/platform.h"
#include "vk/animation.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/window.h"

using namespace cocos2d;

namespace zkutil {

namespace {

// A function-local static is constructed on first use, so the query can be set during static
// initialisation too.
std::function<bool()>& hasAdsQuery()
{
    static std::function<bool()> query;
    return query;
}

bool isTablet()
{
    return platform::device().idiom() == platform::DeviceIdiomTablet;
}

// An absent online switch counts as "on".
bool onlineSwitchOn(const char* key)
{
    // A switch that is present must hold exactly "on"; any other text turns the ads off.
    std::string value;
    return !platform::onlineParameters().get(key, &value) || value == "on";
}

}  // namespace

// ---- ZKAdListener ----

void ZKAdListener::adjustAdSize(nubo4::Nubo4BannerAdView* view)
{
    const vk::Size size = view->actualAdSize();
    // Only the size is animated; the origin is read from the current frame and kept.
    vk::animate(kResizeSeconds, [view, size] {
        const vk::Rect frame = view->frame();
        view->setFrame(vk::Rect(frame.origin.x, frame.origin.y, size.width, size.height));
    });
}

bool ZKAdListener::implements(nubo4::Nubo4BannerAdDelegate::Op op) const
{
    using D = nubo4::Nubo4BannerAdDelegate;
    // The ops answered with true are the ones with a handler below; keep the two in step.
    return op == D::Op_WillLoad || op == D::Op_DidLoad || op == D::Op_DidFailToLoadUsingBackup ||
           op == D::Op_DidDisableAllAds;
}

bool ZKAdListener::implements(nubo4::Nubo4InterstitialPromotionDelegate::Op op) const
{
    using D = nubo4::Nubo4InterstitialPromotionDelegate;
    return op == D::Op_DidDismiss || op == D::Op_DidFail;
}

void ZKAdListener::nubo4BannerAdWillLoad(nubo4::Nubo4BannerAdView* view)
{
    adjustAdSize(view);
}

void ZKAdListener::nubo4BannerAdDidLoad(nubo4::Nubo4BannerAdView* view)
{
    adjustAdSize(view);
    // Loading can finish after the game has hidden its ads, so the view takes the visibility last
    // requested. That flag is shared by all spots of the wrapper.
    view->setHidden(!m_wrapper->adVisible());
    view->setUserInteractionEnabled(true);
    AdManager::sharedInstance()->onAdReceived(m_metaSpot);
}

void ZKAdListener::nubo4BannerAdDidFailToLoadUsingBackup(nubo4::Nubo4BannerAdView* view, bool)
{
    // A banner failure only hides the view. It does not reach AdManager::onAdFailed, so it starts
    // no retry.
    view->setHidden(true);
}

void ZKAdListener::nubo4BannerAdDidDisableAllAds(nubo4::Nubo4BannerAdView* view)
{
    view->setHidden(true);
}

void ZKAdListener::nubo4InterstitialPromotionDidFailWithError(nubo4::Nubo4InterstitialPromotion*, const std::string&)
{
    AdManager::sharedInstance()->onAdFailed(m_metaSpot, kAdErrorInterstitialFailed);
}

void ZKAdListener::nubo4InterstitialPromotionDidDismiss(nubo4::Nubo4InterstitialPromotion*)
{
    AdManager::sharedInstance()->onAdDismissed(m_metaSpot);
}

// ---- AdManagerWrapper ----

AdManagerWrapper::AdManagerWrapper()
    : m_forcedAdsAlert([this](int index) {
          // Index 1 is the one other button and index 0 is cancel. The alert returns just an
          // index, so m_forcedAds carries the value from the time the dialog was shown.
          if (index == 1) {
              AdManager::sharedInstance()->onForcedAdsConfirmed(m_forcedAds);
          } else if (index == 0) {
              AdManager::sharedInstance()->onForcedAdsCancelled(m_forcedAds);
          }
      })
{
    m_firstListener = std::make_unique<ZKAdListener>(this, AdSpotInterstitial);
    m_secondListener = std::make_unique<ZKAdListener>(this, AdSpotInterstitial2);
    m_firstInterstitial = nubo4::Nubo4InterstitialPromotion::create();
    m_firstInterstitial->retain();
    m_firstInterstitial->setDelegate(m_firstListener.get());
    m_secondInterstitial = nubo4::Nubo4InterstitialPromotion::create();
    m_secondInterstitial->retain();
    m_secondInterstitial->setDelegate(m_secondListener.get());
    // Loading starts once both delegates are set, so that the outcome reaches the listeners.
    // Loading this early also lets a later request present at once.
    m_firstInterstitial->load();
    m_secondInterstitial->load();
}

AdManagerWrapper::~AdManagerWrapper()
{
    m_firstInterstitial->release();
    m_secondInterstitial->release();
    // The views stay in the window for the process; a new wrapper (tests) takes them out.
    for (auto& entry : m_adViews) {
        // The delegate is cleared first because the listener dies with this wrapper, while
        // something else may still hold the view.
        entry.second->setDelegate(nullptr);
        entry.second->removeFromSuperview();
        entry.second->release();
    }
    for (auto& entry : m_offlineBanners) {
        entry.second->removeFromSuperview();
        entry.second->release();
    }
}

AdSpot AdManagerWrapper::mapMetaSpot(AdSpot spot)
{
    // On a tablet AdSpotMetaBanner2 becomes AdSpotTabletBanner2. Concrete spots come back
    // unchanged, so mapping twice does no harm.
    if (spot == AdSpotMetaBanner) return isTablet() ? AdSpotTabletBanner : AdSpotPhoneBanner;
    if (spot == AdSpotMetaBanner2) return isTablet() ? AdSpotTabletBanner2 : AdSpotPhoneBanner2;
    return spot;
}

void AdManagerWrapper::requestAd(AdSpot concreteSpot, AdSpot metaSpot, const std::string&)
{
    if (concreteSpot == AdSpotInterstitial || concreteSpot == AdSpotInterstitial2) {
        // The hasAds() query is checked for interstitials only; a banner request depends on its
        // online switch alone.
        if (!AdManager::hasAds() || !onlineSwitchOn("FullScreenAd")) {
            return;
        }
        nubo4::Nubo4InterstitialPromotion* promotion = interstitial(concreteSpot);
        if (promotion->isLoaded()) {
            promotion->present();
        } else {
            // This request shows nothing. No handler here presents the promotion when loading
            // ends, so it takes another request after that to show it.
            promotion->load();
        }
        return;
    }
    if (!onlineSwitchOn("BannerAd") || hasBanner(concreteSpot)) {
        return;
    }
    // The range test relies on the four banner spots being consecutive in the enum, from
    // AdSpotPhoneBanner to AdSpotTabletBanner2.
    if (concreteSpot < AdSpotPhoneBanner || concreteSpot > AdSpotTabletBanner2) {
        return;
    }
    // The listener keeps the spot as the caller named it, so events report AdSpotMetaBanner rather
    // than the spot it resolved to. The view gets a raw pointer, which stays valid as the vector
    // grows because each listener is allocated separately.
    m_listeners.push_back(std::make_unique<ZKAdListener>(this, metaSpot));
    nubo4::Nubo4BannerAdView* view = nubo4::Nubo4BannerAdView::create(m_listeners.back().get());
    view->setLogEnable(true);
    view->setPreferSize(isTablet() ? 4 : 1);
    if (concreteSpot == AdSpotTabletBanner || concreteSpot == AdSpotTabletBanner2) {
        view->setBackgroundColor(vk::Color::clear());
    }
    view->retain();
    m_adViews[concreteSpot] = view;
    if (vk::Window* window = vk::Window::key()) window->addSubview(view);
}

void AdManagerWrapper::setAdVisibility(AdSpot spot, bool visible)
{
    const AdSpot concrete = mapMetaSpot(spot);
    // Stored even when the spot has no banner yet, for a banner that loads later. The listener
    // hears of the change only when a view exists.
    m_adVisible = visible;
    auto it = m_adViews.find(concrete);
    if (it != m_adViews.end()) {
        it->second->setHidden(!visible);
        AdManager::sharedInstance()->onAdVisibilityChanged(spot, visible);
    }
}

void AdManagerWrapper::setPosition(AdSpot spot, int anchor, int left, int top, int right, int bottom)
{
    AdPosition p;
    p.anchor = anchor;
    p.marginLeft = left;
    p.marginTop = top;
    p.marginRight = right;
    p.marginBottom = bottom;
    m_positions[spot] = p;
    const AdSpot concrete = mapMetaSpot(spot);
    // The position is stored under the resolved spot as well, because generateOfflineBanner()
    // looks it up by that one.
    if (concrete != spot) {
        m_positions[concrete] = p;
    }
}

CCRect AdManagerWrapper::getScreenPosition(const AdPosition& position, float width, float height) const
{
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const float scale = CCEGLView::sharedOpenGLView().getDesignScale();
    const float w = win.width * scale;
    const float h = win.height * scale;
    float x = 0, y = 0;
    // Centring wins over the right or bottom flag, and with neither flag the offset starts at 0.
    // Margins then shift the result: with w 1024 and width 728, centring gives x = 148, and a left
    // margin of 10 makes it 158.
    if (position.anchor & kAdAnchorCenterX) {
        x = (w - width) / 2;
    } else if (position.anchor & kAdAnchorRight) {
        x = w - width;
    }
    x += position.marginLeft - position.marginRight;
    if (position.anchor & kAdAnchorCenterY) {
        y = (h - height) / 2;
    } else if (position.anchor & kAdAnchorBottom) {
        y = h - height;
    }
    y += position.marginTop - position.marginBottom;
    return CCRect(x, y, width, height);
}

int AdManagerWrapper::getAdWidth(AdSpot) const
{
    // With ads off the size is 0, so a layout based on getAdSize() reserves no room. Otherwise the
    // device type decides and the spot is ignored.
    if (!AdManager::hasAds()) return 0;
    return isTablet() ? 728 : 320;
}

int AdManagerWrapper::getAdHeight(AdSpot) const
{
    if (!AdManager::hasAds()) return 0;
    return isTablet() ? 90 : 50;
}

void AdManagerWrapper::requestOfflineBanner(AdSpot spot)
{
    // Creates the banner hidden, so that a later showing only has to reveal it.
    generateOfflineBanner(mapMetaSpot(spot), false);
}

void AdManagerWrapper::generateOfflineBanner(AdSpot spot, bool visible)
{
    // An existing banner is not rebuilt, so a later setPosition() does not move it.
    if (spot < AdSpotPhoneBanner || spot > AdSpotTabletBanner2 || m_offlineBanners.count(spot)) {
        return;
    }
    const bool phone = spot == AdSpotPhoneBanner || spot == AdSpotPhoneBanner2;
    const char* image = phone ? "offline_banner_phone.jpg" : "offline_banner_tablet.jpg";
    const float width = phone ? 320.f : 728.f;
    const float height = phone ? 50.f : 90.f;
    auto it = m_positions.find(spot);
    const CCRect frame = getScreenPosition(it != m_positions.end() ? it->second : AdPosition(), width, height);
    // Its touches go nowhere: the banner swallows them.
    vk::ImageView* view = vk::ImageView::create(
        vk::Rect(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height), vk::Image::named(image));
    view->setHidden(!visible);
    view->setUserInteractionEnabled(true);
    view->retain();
    m_offlineBanners[spot] = view;
    if (vk::Window* window = vk::Window::key()) window->addSubview(view);
}

void AdManagerWrapper::setOfflineBannerVisibility(AdSpot spot, bool visible)
{
    const AdSpot concrete = mapMetaSpot(spot);
    auto it = m_offlineBanners.find(concrete);
    if (it != m_offlineBanners.end()) {
        // Hiding a spot that has no offline banner creates nothing.
        it->second->setHidden(!visible);
    } else if (visible) {
        // The first showing makes the banner, at the spot's position.
        generateOfflineBanner(concrete, true);
    }
}

void AdManagerWrapper::showForceAdsDialog(const std::string& title, const std::string& message,
                                          const std::string& cancelButton, const std::string& otherButton,
                                          bool forcedAds)
{
    m_forcedAds = forcedAds;
    m_forcedAdsAlert.show(title, message, cancelButton, {otherButton});
}

nubo4::Nubo4BannerAdView* AdManagerWrapper::bannerView(AdSpot spot) const
{
    // Views are stored under concrete spots, so map a meta spot first or the lookup yields null.
    auto it = m_adViews.find(spot);
    return it == m_adViews.end() ? nullptr : it->second;
}

vk::ImageView* AdManagerWrapper::offlineBanner(AdSpot spot) const
{
    auto it = m_offlineBanners.find(spot);
    return it == m_offlineBanners.end() ? nullptr : it->second;
}

const AdPosition* AdManagerWrapper::position(AdSpot spot) const
{
    auto it = m_positions.find(spot);
    // The pointer leads into the map, so a later setPosition() for the spot shows through it.
    return it == m_positions.end() ? nullptr : &it->second;
}

nubo4::Nubo4InterstitialPromotion* AdManagerWrapper::interstitial(AdSpot spot) const
{
    return spot == AdSpotInterstitial    ? m_firstInterstitial
           : spot == AdSpotInterstitial2 ? m_secondInterstitial
                                         : nullptr;
}

// ---- AdManager ----

AdManager* AdManager::sharedInstance()
{
    // Lives for the process and is never destroyed: at exit the platform services it
    // talks to may already be gone.
    static AdManager* instance = new AdManager();
    return instance;
}

void AdManager::setHasAdsQuery(std::function<bool()> query)
{
    hasAdsQuery() = std::move(query);
}

bool AdManager::hasAds()
{
    // Without a query ads count as on. The query runs on each call, so its answer may change
    // during a session.
    return hasAdsQuery() ? hasAdsQuery()() : true;
}

AdManager::~AdManager() = default;

void AdManager::reset()
{
    // The timer must go first: the scheduler would otherwise still call retryAd() after the reset.
    if (m_retryPending) {
        cancelRetry();
    }
    setAdListener(nullptr);
    m_platform.reset();
    m_adIds.clear();
    m_adReceived = false;
    m_retryPending = false;
    m_retrySpot = AdSpotPhoneBanner;
}

void AdManager::init()
{
    // On a repeated init() the new wrapper is built before the old one is destroyed by the
    // assignment.
    m_platform = std::make_unique<AdManagerWrapper>();
    m_platform->setup();
}

void AdManager::setAdListener(AdListener* listener)
{
    m_listener.set(listener);
}

void AdManager::registerAdId(AdSpot spot, const std::string& adId)
{
    // requestAd() looks ids up after mapping, so an id stored under a meta spot would not be
    // found.
    if (spot == AdSpotMetaBanner || spot == AdSpotMetaBanner2) {
        CCLog("You are not allowed to register an ID for a meta spot");
        return;
    }
    m_adIds[spot] = adId;
}

void AdManager::requestAd(AdSpot spot)
{
    // The range test relies on AdSpotPhoneBanner being the lowest spot and AdSpotMetaBanner2 the
    // highest.
    if (spot < AdSpotPhoneBanner || spot > AdSpotMetaBanner2) {
        if (m_listener) m_listener->onAdFailed(spot, kAdErrorNoAdId);
        return;
    }
    const AdSpot concrete = AdManagerWrapper::mapMetaSpot(spot);
    auto it = m_adIds.find(concrete);
    if (it == m_adIds.end()) {
        // The listener is told directly, not through AdManager::onAdFailed(), so a missing id
        // starts no retry. The reported spot is the resolved one, not the meta spot.
        if (m_listener) m_listener->onAdFailed(concrete, kAdErrorNoAdId);
        return;
    }
    if (m_platform) {
        m_platform->requestAd(concrete, spot, it->second);
    }
}

void AdManager::setAdVisibility(AdSpot spot, bool visible)
{
    if (m_platform) m_platform->setAdVisibility(spot, visible);
}

void AdManager::setOfflineBannerVisibility(AdSpot spot, bool visible)
{
    if (m_platform) m_platform->setOfflineBannerVisibility(spot, visible);
}

float AdManager::screenFactor()
{
    CCEGLView& view = CCEGLView::sharedOpenGLView();
    const float viewScale = view.getViewScale();
    // setPosition() multiplies by this factor and getAdSize() divides by it. With design scale 2
    // and view scale 1 it is 2: a margin of 10 becomes 20, and a width of 320 is reported as 160.
    // A view scale of 0 yields 1 instead of a division by zero.
    return viewScale > 0 ? view.getDesignScale() / viewScale : 1.f;
}

void AdManager::setPosition(AdSpot spot, int anchor, float marginLeft, float marginTop, float marginRight,
                            float marginBottom, float, float)
{
    const float f = screenFactor();
    if (m_platform) {
        // The casts drop the fraction: a margin of 10.5 at factor 1.5 is 15.75 and becomes 15.
        m_platform->setPosition(spot, anchor, static_cast<int>(marginLeft * f), static_cast<int>(marginTop * f),
                                static_cast<int>(marginRight * f), static_cast<int>(marginBottom * f));
    }
}

CCSize AdManager::getAdSize(AdSpot spot)
{
    if (!m_platform) {
        return CCSizeZero;
    }
    const float f = screenFactor();
    return CCSize(m_platform->getAdWidth(spot) / f, m_platform->getAdHeight(spot) / f);
}

void AdManager::onAdReceived(AdSpot spot)
{
    if (m_listener) m_listener->onAdReceived(spot);
    // Stays set until reset(), so once any ad has arrived, later failures no longer start a retry.
    m_adReceived = true;
    if (m_retryPending) cancelRetry();
}

void AdManager::onAdFailed(AdSpot spot, int errorCode)
{
    if (m_listener) m_listener->onAdFailed(spot, errorCode);
    // One timer serves all spots. A failure while it is pending is still reported, but m_retrySpot
    // keeps the spot that failed first.
    if (m_retryPending || m_adReceived) {
        return;
    }
    m_retrySpot = spot;
    m_retryPending = true;
    // The selector repeats every 40 seconds until cancelRetry() removes it.
    CCScheduler::sharedScheduler()->scheduleSelector(schedule_selector(AdManager::retryAd), this, 40.0f, false);
}

void AdManager::retryAd(float)
{
    // Unscheduling first makes the repeating timer fire once per failure. It also clears
    // m_retryPending, so that a new failure can schedule the next attempt.
    cancelRetry();
    requestAd(m_retrySpot);
}

void AdManager::cancelRetry()
{
    // The timer and the flag change together; a flag left set would block every later retry.
    CCScheduler::sharedScheduler()->unscheduleSelector(schedule_selector(AdManager::retryAd), this);
    m_retryPending = false;
}

void AdManager::onAdDismissed(AdSpot spot)
{
    if (m_listener) m_listener->onAdDismissed(spot);
}

void AdManager::onAdVisibilityChanged(AdSpot spot, bool visible)
{
    if (m_listener) m_listener->onAdVisibilityChanged(spot, visible);
    // Hiding a banner drops the pending retry, even when the retry is for another spot.
    if (!visible && m_retryPending) cancelRetry();
}

void AdManager::onForcedAdsConfirmed(bool forcedAds)
{
    if (m_listener) m_listener->onForcedAdsConfirmed(forcedAds);
}

void AdManager::onForcedAdsCancelled(bool forcedAds)
{
    if (m_listener) m_listener->onForcedAdsCancelled(forcedAds);
}

}  // namespace zkutil

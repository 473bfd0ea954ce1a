/*
 * Wraps an interstitial ad in two layers: a reference-counted ad object the game holds, and an
 * implementation object it owns that talks to the platform ad service through a controller id.
 * Requests go down from the ad to the implementation to the service, while service events come
 * back through interstitialSdkEvent and are turned into delegate calls that carry the outer ad.
 * Ads are built through create, which also starts the first load. Deleting the ad deletes the
 * implementation, which detaches itself from the service.
 */
#include "nubo4/nubo4_interstitial_ad.h"

#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"

namespace nubo4 {

// Code 2 and unknown codes fall to 300 x 250, so a bad code still yields a usable size; code 4,
// for example, gives 728 x 90.
vk::Size interstitialAdSize(int code)
{
    switch (code) {
    case 1: return vk::Size(320, 50);
    case 3: return vk::Size(488, 80);
    case 4: return vk::Size(728, 90);
    case 5: return vk::Size(600, 500);
    default: return vk::Size(300, 250);
    }
}

// ---- Nubo4InterstitialAd4AdSDK ----

Nubo4InterstitialAd4AdSDK::Nubo4InterstitialAd4AdSDK(Nubo4InterstitialAd* interstitialAd,
                                                     Nubo4InterstitialAdDelegate* delegate, int size)
    : m_interstitialAd(interstitialAd), m_delegate(delegate)
{
    const vk::Size points = interstitialAdSize(size);
    m_controllerId = platform::interstitialAdSdk().createController(
        Nubo4SDK::adLargeKey(), static_cast<int>(points.width), static_cast<int>(points.height), this);
    // The first load starts here, so the delegate can hear will-load before create has returned
    // the ad to its caller.
    loadAd();
}

Nubo4InterstitialAd4AdSDK::~Nubo4InterstitialAd4AdSDK()
{
    // The service may already be gone when an ad dies late in shutdown, hence the check before
    // fetching it.
    if (platform::hasService<platform::IInterstitialAdSdk>()) {
        platform::IInterstitialAdSdk& sdk = platform::interstitialAdSdk();
        // The listener is cleared before the controller is destroyed, so that no event reaches
        // this object during its destruction.
        sdk.setDelegate(m_controllerId, nullptr);
        sdk.destroyController(m_controllerId);
    }
}

void Nubo4InterstitialAd4AdSDK::loadAd()
{
    vk::tellDelegate(m_delegate.get(), Nubo4InterstitialAdDelegate::Op_WillLoad,
                     [&](Nubo4InterstitialAdDelegate* d) { d->nubo4InterstitialAdWillLoad(m_interstitialAd); });
    platform::interstitialAdSdk().load(m_controllerId);
}

void Nubo4InterstitialAd4AdSDK::presentInView(vk::View*)
{
    platform::interstitialAdSdk().present(m_controllerId);
}

bool Nubo4InterstitialAd4AdSDK::isLoaded()
{
    return platform::interstitialAdSdk().isReady(m_controllerId);
}

void Nubo4InterstitialAd4AdSDK::interstitialSdkEvent(int, platform::InterstitialEvent event, const std::string& error)
{
    using Delegate = Nubo4InterstitialAdDelegate;
    // The callbacks use these locals instead of the members, because the ad owns this object and a
    // delegate may let go of the ad from inside a callback.
    Nubo4InterstitialAd* ad = m_interstitialAd;
    vk::CallGuard keep(ad);
    Delegate* delegate = m_delegate.get();
    switch (event) {
    case platform::InterstitialEvent::Loaded:
        vk::tellDelegate(delegate, Delegate::Op_DidLoad, [&](Delegate* d) { d->nubo4InterstitialAdDidLoad(ad); });
        break;
    case platform::InterstitialEvent::Failed:
        vk::tellDelegate(delegate, Delegate::Op_DidFailToLoad,
                         [&](Delegate* d) { d->nubo4InterstitialAdDidFailToLoad(ad, error); });
        break;
    case platform::InterstitialEvent::WillPresentScreen:
        vk::tellDelegate(delegate, Delegate::Op_WillPresentScreen,
                         [&](Delegate* d) { d->nubo4InterstitialAdWillPresentScreen(ad); });
        break;
    case platform::InterstitialEvent::DidDismissScreen:
        vk::tellDelegate(delegate, Delegate::Op_DidDismissScreen,
                         [&](Delegate* d) { d->nubo4InterstitialAdDidDismissScreen(ad); });
        break;
    case platform::InterstitialEvent::WillPresentModal:
        vk::tellDelegate(delegate, Delegate::Op_WillPresentModalView,
                         [&](Delegate* d) { d->nubo4InterstitialAdWillPresentModalView(ad); });
        break;
    case platform::InterstitialEvent::DidDismissModal:
        vk::tellDelegate(delegate, Delegate::Op_DidDismissModalView,
                         [&](Delegate* d) { d->nubo4InterstitialAdDidDismissModalView(ad); });
        break;
    case platform::InterstitialEvent::WillLeaveApplication:
        vk::tellDelegate(delegate, Delegate::Op_WillBeginAction,
                         [&](Delegate* d) { d->nubo4InterstitialAdWillBeginAction(ad, true); });
        break;
    }
}

// ---- Nubo4InterstitialAd ----

Nubo4InterstitialAd::Nubo4InterstitialAd(Nubo4InterstitialAdDelegate* delegate, int size)
    : m_delegate(delegate), m_adSize(size)
{
}

Nubo4InterstitialAd* Nubo4InterstitialAd::create(Nubo4InterstitialAdDelegate* delegate, int size)
{
    auto* ad = new Nubo4InterstitialAd(delegate, size);
    ad->autorelease();
    // Set before the ad is returned, so the other methods use m_adImpl without a null check. The
    // ad is already autoreleased, so a caller that wants to keep it must retain it.
    ad->m_adImpl = new Nubo4InterstitialAd4AdSDK(ad, delegate, size);
    return ad;
}

Nubo4InterstitialAd::~Nubo4InterstitialAd()
{
    delete m_adImpl;
}

void Nubo4InterstitialAd::loadAd()
{
    // The notification belongs to explicit loads: the load made during creation goes straight to
    // the implementation and skips it.
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAd);
    m_adImpl->loadAd();
}

void Nubo4InterstitialAd::showAd()
{
    m_adImpl->presentInView(Nubo4SDKUtils::rootView());
}

bool Nubo4InterstitialAd::isAdReady() const
{
    return m_adImpl->isLoaded();
}

}  // namespace nubo4

/*
 * Each shortcut calls service<T>(), which looks up the slot for its interface under the registry
 * lock and builds the default on first use. Nothing is cached here, so a service put in by
 * installService() is seen from the next call on. The lock covers the lookup only, not the calls
 * made on the returned reference. OfferWall and SocialSdk have no shortcut and are reached through
 * their own shared().
 */
#pragma once
// Every platform service, with a shortcut to reach each through the registry.
#include "platform/alert_views.h"
#include "platform/analytics_sdk.h"
#include "platform/application_badge.h"
#include "platform/banner_mediation.h"
#include "platform/call_recorder.h"
#include "platform/device_info.h"
#include "platform/exchange_sdk.h"
#include "platform/interstitial_ad_sdk.h"
#include "platform/local_notifications.h"
#include "platform/locale_info.h"
#include "platform/nubo4_community.h"
#include "platform/offer_wall.h"
#include "platform/online_parameters.h"
#include "platform/photo_album.h"
#include "platform/publisher_sdk.h"
#include "platform/reachability.h"
#include "platform/services.h"
#include "platform/social_sdk.h"
#include "platform/store_sheet.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"
#include "platform/wall_clock.h"

namespace platform {

inline IWallClock& wallClock()
{
    return service<IWallClock>();
}
inline IApplicationBadge& badge()
{
    return service<IApplicationBadge>();
}
inline ILocalNotifications& notifications()
{
    return service<ILocalNotifications>();
}
inline IAlertViews& alerts()
{
    return service<IAlertViews>();
}
inline IUrlOpener& urlOpener()
{
    return service<IUrlOpener>();
}
inline IPhotoAlbum& photoAlbum()
{
    return service<IPhotoAlbum>();
}
inline IDeviceInfo& device()
{
    return service<IDeviceInfo>();
}
// Registration lives in the instance: after reset() a new default starts unregistered and needs
// setAppKey() again.
inline IPublisherSdk& publisherSdk()
{
    return service<IPublisherSdk>();
}
inline ILocaleInfo& localeInfo()
{
    return service<ILocaleInfo>();
}
inline IUserDefaults& userDefaults()
{
    return service<IUserDefaults>();
}
inline IAnalyticsSdk& analyticsSdk()
{
    return service<IAnalyticsSdk>();
}
inline ISecondAnalyticsSdk& secondAnalyticsSdk()
{
    return service<ISecondAnalyticsSdk>();
}
inline IOnlineParameters& onlineParameters()
{
    return service<IOnlineParameters>();
}
// Observers are stored in the instance, so replacing the service drops them and they must be added
// again.
inline IReachability& reachability()
{
    return service<IReachability>();
}
inline IBannerMediation& bannerMediation()
{
    return service<IBannerMediation>();
}
inline IInterstitialAdSdk& interstitialAdSdk()
{
    return service<IInterstitialAdSdk>();
}
inline IExchangeSdk& exchangeSdk()
{
    return service<IExchangeSdk>();
}
// Desktop sheet ids restart at 1 in a new instance; don't keep one across a replacement.
inline IStoreSheet& storeSheet()
{
    return service<IStoreSheet>();
}

}  // namespace platform

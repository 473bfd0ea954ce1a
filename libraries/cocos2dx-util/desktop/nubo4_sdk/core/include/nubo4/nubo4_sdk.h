#pragma once
// The publisher SDK's core object: the application key and secret registered once at launch,
// the keys of the outside services ("AD", "AD_large", "data_analytic") kept fresh from a cache
// of 1800 s, the publisher's server or the bundle's "thirdparty_sdk_appkeys.plist", the second
// analytics SDK started with its key, and what follows its online configuration (the
// cross-promotion preload on Wi-Fi, the install-tracking ping). Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "CCObject.h"
#include "nubo4/nubo4_http.h"
#include "platform/reachability.h"

namespace vk {
struct Notification;
}

namespace nubo4 {

// Receivers of the service status; each report is optional: an operation answering false
// counts as not implemented.
class Nubo4SDKStatusDelegate {
public:
    virtual ~Nubo4SDKStatusDelegate() = default;
    virtual bool didCheckedNubo4AdSDKStatus(bool available)
    {
        (void)available;
        return false;
    }
    virtual bool onNubo4AdStatusChecked(bool available)
    {
        (void)available;
        return false;
    }
    virtual bool didCheckedNubo4AnalyticsSDKStatus(bool available)
    {
        (void)available;
        return false;
    }
    virtual bool onNubo4AnalyticsStatusChecked(bool available)
    {
        (void)available;
        return false;
    }
};

class Nubo4SDK : public cocos2d::CCObject,
                 public HttpConnDelegate,
                 public Nubo4RequestDelegate,
                 public Nubo4ResponseParseDelegate {
public:
    static constexpr const char* kAppKeysPath = "app/thirdparty_appkeys.json";
    static constexpr const char* kCacheKey = "nubo4_3rd_appkeys";
    static constexpr const char* kBundleFile = "thirdparty_sdk_appkeys";
    static constexpr int kCacheSeconds = 1800;
    static constexpr int64_t kRefreshThrottleMs = 200;
    static constexpr int kVersionMajor = 2, kVersionMinor = 0, kVersionPatch = 10;
    static constexpr const char* kBuildId = "_nubo4Core_Release_armv7_6.0_3_2.0.10_6183";

    enum Source { kFromServer = 0, kFromCache = 1, kFromBundle = 2 };

    // The one object, made on first use; it refreshes the keys whenever the application
    // becomes active.
    static Nubo4SDK* defaultInstance();
    // Forgets the object, the token holder and every request in flight (shutdown, tests).
    static void purge();

    // Start-up, the first call only (true): stores key and secret, registers them with the
    // platform's publisher service, starts the diagnostic log and watches reachability.
    static bool setAppKey(const std::string& appKey, const std::string& appSecret);
    static std::string appKey();
    static std::string appSecret();

    // The first entry of "keys" whose "type" is the given one; "" when none.
    static std::string findAppKey(const std::string& type);
    static std::string adAppKey() { return findAppKey("AD"); }
    static std::string adLargeKey() { return findAppKey("AD_large"); }
    static std::string analyticAppKey() { return findAppKey("data_analytic"); }

    // Serves the delegate at once when the keys are settled, else after the next server
    // reply (retained meanwhile; should derive from Nubo4SDKStatusDelegate).
    static void checkSDKStatus(cocos2d::CCObject* delegate);
    static void dispatchInitEvent(cocos2d::CCObject* delegate);
    // The SDK's own log switch: release lines are printed outside the diagnostic mode too.
    static void setLogEnabled(bool enabled);
    static bool isLogEnabled();
    static void refresh() {}
    static void activateApp() {}

    // The cross-promotion data load, started once the online configuration arrived on Wi-Fi
    // (unset: none).
    static void setCrossPromotionPreload(std::function<void()> preload);

    // The throttled key refresh: a fresh cache, else the server.
    void refreshConfig();
    // The server request for the keys; with force a new token is fetched first.
    void refresh3rdAppKeys(bool forceAuth);
    void didInitialized3rdAppKeys(bool reportFeature, int source);
    void didUpdateOnlineConfig();
    void reachabilityChanged(platform::NetworkStatus status);
    void onDidBecomeActive(const vk::Notification& notification);

    bool update3rdAppKeysCompleted() const { return m_completed; }
    const Json::Value& thirdpartyAppKeys() const { return m_keys; }
    bool isCrossPromotionInitialized() const { return m_crossPromotionInitialized; }
    int64_t lastRefreshConfigTime() const { return m_lastRefreshConfigTime; }
    size_t waitingDelegates() const { return m_delegates.size(); }

    // HttpConnDelegate, Nubo4RequestDelegate, Nubo4ResponseParseDelegate
    void onPostConnect(Nubo4HttpLoader* loader) override;
    void onFailed(Nubo4HttpLoader* loader) override;
    void onNubo4RequestComplete(const Nubo4SDKResponse& response) override;
    cocos2d::CCObject* parseResponse(int requestId, const Json::Value& response) override;

    ~Nubo4SDK() override;

private:
    Nubo4SDK();
    void serveWaitingDelegates();
    void settle(const Json::Value& keys, bool reportFeature, int source);

    std::string m_appKey;
    std::string m_appSecret;
    bool m_completed = false;
    Json::Value m_keys;
    bool m_logEnabled = false;
    bool m_crossPromotionInitialized = false;
    std::vector<cocos2d::CCObject*> m_delegates;  // retained
    std::string m_lastAnalyticsAppKey;
    int64_t m_lastRefreshConfigTime = 0;
    bool m_observingOnlineConfig = false;
    int m_reachabilityObserver = 0;
    std::function<void()> m_crossPromotionPreload;
};

// The install-tracking ping: a GET of host + "/ping/" + key + "/" with "devicename", "udid"
// and "mac" (30 s), until one succeeds in the run; success stores true under
// "insttrack_sign". There is no host unless one is set, so no ping leaves the machine by
// default; only https or the loopback address.
class Nubo4InstallTracker {
public:
    static constexpr const char* kSignKey = "insttrack_sign";
    static void setHost(const std::string& host);
    static void sendTrackingPingWithAppKey(const std::string& appKey);
    static bool hasSucceeded();
    static bool isInFlight();
    static void purge();
};

}  // namespace nubo4

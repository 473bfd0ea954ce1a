/*
 * Keeps the application's registration, obtains a document of third-party keys and starts
 * analytics with the key found in it. setAppKey() has to come first; after that refreshConfig()
 * runs when the application becomes active or the network is reachable, and uses a fresh cached
 * document or asks the server. A failed request falls back to the cache and then to the bundled
 * file. Delegates queued by checkSDKStatus() are served when that exchange ends. The online
 * configuration that analytics fetches can then start cross promotion and the install ping.
 */
#include "nubo4/nubo4_sdk.h"

#include <cstdio>

#include "CCFileUtils.h"
#include "nubo4/nubo4_auth_manager.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "vk/application.h"
#include "vk/notification_center.h"

namespace nubo4 {

namespace {

Nubo4SDK* s_sdk = nullptr;
// Counts SDK objects: a configuration reply meant for a purged one is dropped.
unsigned s_generation = 0;

// The main bundle: the application's resource folder.
std::string mainBundle()
{
    std::string path = cocos2d::CCFileUtils::getResourcePath();
    // A path of just "/" is left alone, so the root folder does not turn into an empty path.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// A key document: an object whose "keys" is an array.
bool isKeyDocument(const Json::Value& document)
{
    // The type is tested first because looking up a member by name in an array or a text is an
    // error in jsoncpp.
    return document.isObject() && document["keys"].isArray();
}

}  // namespace

Nubo4SDK* Nubo4SDK::defaultInstance()
{
    if (!s_sdk) {
        s_sdk = new Nubo4SDK();
        ++s_generation;
        vk::NotificationCenter::shared().addObserver(s_sdk, notification_selector(Nubo4SDK::onDidBecomeActive),
                                                     vk::kApplicationDidBecomeActiveNotification);
    }
    return s_sdk;
}

// Work that may refer to the SDK object is stopped first: authentication, HTTP loaders and the
// install tracker. The notification observer holds the object's address, so it is removed before
// the release.
void Nubo4SDK::purge()
{
    Nubo4AuthManager::purge();
    Nubo4HttpLoader::cancelAll();
    Nubo4InstallTracker::purge();
    if (s_sdk) {
        vk::NotificationCenter::shared().removeObserver(s_sdk);
        if (s_sdk->m_reachabilityObserver) {
            platform::reachability().removeObserver(s_sdk->m_reachabilityObserver);
        }
        s_sdk->release();
        s_sdk = nullptr;
        Nubo4LogCenter::setSdkLogSwitch(nullptr);
    }
}

Nubo4SDK::Nubo4SDK() = default;

// Delegates still waiting were retained by checkSDKStatus(); they are released here without being
// told anything.
Nubo4SDK::~Nubo4SDK()
{
    for (cocos2d::CCObject* delegate : m_delegates) {
        delegate->release();
    }
}

// Registers once for each SDK object. An empty key, or a second call after a successful one,
// returns false and leaves the first registration as it was; after purge() a new key is accepted.
bool Nubo4SDK::setAppKey(const std::string& appKey, const std::string& appSecret)
{
    if (appKey.empty() || (s_sdk && !s_sdk->m_appKey.empty())) {
        return false;
    }
    Nubo4SDK* sdk = defaultInstance();
    sdk->m_appKey = appKey;
    sdk->m_appSecret = appSecret;
    // The platform's publisher service keeps the registration for the SDK's other parts.
    platform::publisherSdk().setAppKey(appKey, appSecret);
    // Installed before init(), so the setting from setLogEnabled() can already be asked for there.
    Nubo4LogCenter::setSdkLogSwitch([] { return isLogEnabled(); });
    Nubo4LogCenter::init();
    char line[256];
    std::snprintf(line, sizeof line, "[NUBO4SDK][Nubo4SDK][setAppKey] SDK v %d.%d.%d init  id=%s", kVersionMajor,
                  kVersionMinor, kVersionPatch, kBuildId);
    NUBO4_LOG_RELEASE(line);
    // The callback captures nothing and looks up s_sdk when it runs, so a report that arrives
    // after purge() is ignored.
    sdk->m_reachabilityObserver = platform::reachability().addObserver([](platform::NetworkStatus status) {
        if (s_sdk) {
            s_sdk->reachabilityChanged(status);
        }
    });
    return true;
}

std::string Nubo4SDK::appKey()
{
    return s_sdk ? s_sdk->m_appKey : std::string();
}

std::string Nubo4SDK::appSecret()
{
    return s_sdk ? s_sdk->m_appSecret : std::string();
}

// The first entry of the type decides: if its app_key is not a string the result is empty, and
// later entries of that type are not tried. Callers take an empty result as "no key".
std::string Nubo4SDK::findAppKey(const std::string& type)
{
    if (!s_sdk || !isKeyDocument(s_sdk->m_keys)) {
        return "";
    }
    for (const Json::Value& entry : s_sdk->m_keys["keys"]) {
        if (entry.isObject() && entry["type"].isString() && entry["type"].asString() == type) {
            const Json::Value& key = entry["app_key"];
            return key.isString() ? key.asString() : "";
        }
    }
    return "";
}

// Answers at once when keys are settled; otherwise the delegate is retained and queued for
// serveWaitingDelegates(). A delegate queued twice is told twice.
void Nubo4SDK::checkSDKStatus(cocos2d::CCObject* delegate)
{
    if (!delegate) {
        return;
    }
    Nubo4SDK* sdk = defaultInstance();
    if (sdk->m_completed) {
        dispatchInitEvent(delegate);
        return;
    }
    delegate->retain();
    sdk->m_delegates.push_back(delegate);
}

// Objects that are not status delegates are ignored. For ads the second callback runs only if the
// first returns false, while for analytics both run.
void Nubo4SDK::dispatchInitEvent(cocos2d::CCObject* object)
{
    auto* delegate = dynamic_cast<Nubo4SDKStatusDelegate*>(object);
    if (!delegate) {
        return;
    }
    const bool ad = !adAppKey().empty();
    const bool analytics = !analyticAppKey().empty();
    if (!delegate->didCheckedNubo4AdSDKStatus(ad)) {
        delegate->onNubo4AdStatusChecked(ad);
    }
    delegate->didCheckedNubo4AnalyticsSDKStatus(analytics);
    delegate->onNubo4AnalyticsStatusChecked(analytics);
}

void Nubo4SDK::setLogEnabled(bool enabled)
{
    defaultInstance()->m_logEnabled = enabled;
}

bool Nubo4SDK::isLogEnabled()
{
    return s_sdk && s_sdk->m_logEnabled;
}

void Nubo4SDK::setCrossPromotionPreload(std::function<void()> preload)
{
    defaultInstance()->m_crossPromotionPreload = std::move(preload);
}

void Nubo4SDK::onDidBecomeActive(const vk::Notification&)
{
    refreshConfig();
}

void Nubo4SDK::reachabilityChanged(platform::NetworkStatus status)
{
    if (status != platform::NetworkStatus_NotReachable) {
        refreshConfig();
    }
}

void Nubo4SDK::refreshConfig()
{
    if (m_appKey.empty()) {
        return;  // nothing to ask before the application registered
    }
    const int64_t now = Nubo4SDKUtils::timeNowAsMillis();
    // Activation and network changes can come close together, and the throttle lets one attempt
    // through. The time is stamped before the outcome is known, so a failed attempt also uses up
    // the interval. A stored time of 0 means no attempt yet.
    if (m_lastRefreshConfigTime > 0 && now - m_lastRefreshConfigTime < kRefreshThrottleMs) {
        return;
    }
    m_lastRefreshConfigTime = now;
    const Json::Value cached = Nubo4SDKUtils::loadDataFromPersistence(kCacheKey, true);
    if (cached.isObject()) {
        // The expiration is in seconds and `now` in milliseconds. A `now` of 5999 becomes 5, so a
        // document that expires at 5 is still fresh.
        const bool fresh = cached.isMember("expiration") && integerValue(cached["expiration"]) >= now / 1000;
        if (fresh) {
            // Assigned before the test below because findAppKey() searches m_keys. A fresh
            // document that lacks either key is not accepted, and the server is asked instead.
            m_keys = cached;
            if (!adAppKey().empty() && !analyticAppKey().empty()) {
                m_completed = true;
                didInitialized3rdAppKeys(false, kFromCache);
                return;
            }
        }
        // Expired or incomplete keys are not offered while the request runs. The failure path
        // loads the cache again by itself.
        m_keys = Json::Value();
    }
    refresh3rdAppKeys(false);
}

// Sends the key request through the authentication manager, which receives the loader. Id 0 marks
// the request, and onNubo4RequestComplete() ignores any other id. With forceAuth the current token
// is marked invalid before the check, so that it is not reused.
void Nubo4SDK::refresh3rdAppKeys(bool forceAuth)
{
    const std::string url = Nubo4SDKDynamicConfig::defaultInstance().apiBase() + kAppKeysPath;
    Nubo4HttpLoader* loader = Nubo4HttpLoader::initWithId(0);
    loader->setDelegate(this);
    loader->setAppDelegate(this);
    loader->setConnectionInfo(Nubo4HttpConnInfo::initWithGetRequest(url, {{"os", std::string("ios")}}));
    Nubo4AuthManager* auth = Nubo4AuthManager::defaultInstance();
    if (forceAuth) {
        auth->markAccessTokenInvalid();
    }
    auth->checkAuth(loader, forceAuth);
}

void Nubo4SDK::onPostConnect(Nubo4HttpLoader* loader)
{
    processSDKResponse(loader, this);
}

void Nubo4SDK::onFailed(Nubo4HttpLoader* loader)
{
    processSDKResponseError(loader);
}

cocos2d::CCObject* Nubo4SDK::parseResponse(int, const Json::Value&)
{
    return nullptr;  // the dictionary itself is the result
}

void Nubo4SDK::onNubo4RequestComplete(const Nubo4SDKResponse& response)
{
    if (response.requestId() != 0) {
        return;
    }
    if (response.success() && isKeyDocument(response.response())) {
        // The expiration goes into a copy meant for the cache, so m_keys holds the document as the
        // server sent it. It is in seconds, as refreshConfig() expects.
        Json::Value copy = response.response();
        copy["expiration"] = static_cast<Json::Int64>(platform::wallClock().now() + static_cast<double>(kCacheSeconds));
        Nubo4SDKUtils::saveDataToPersistence(kCacheKey, &copy);
        settle(response.response(), true, kFromServer);
    } else {
        // A refused token was already retried once by the request layer: any failure falls
        // back to the cache (even a stale one), then the bundle.
        const Json::Value cached = Nubo4SDKUtils::loadDataFromPersistence(kCacheKey, true);
        if (isKeyDocument(cached)) {
            settle(cached, false, kFromCache);
        } else {
            const Json::Value bundled = Nubo4SDKUtils::loadPropertyList(mainBundle(), kBundleFile);
            if (isKeyDocument(bundled)) {
                settle(bundled, false, kFromBundle);
            }
        }
    }
    // Runs after each of the outcomes above, so delegates are not left waiting when no source has
    // a usable document. They are then told what the current m_keys yields.
    serveWaitingDelegates();
}

// Keys and the completed flag are set before the announcement, which reads the keys. Only a server
// reply asks for the feature report; cached and bundled keys do not.
void Nubo4SDK::settle(const Json::Value& keys, bool reportFeature, int source)
{
    m_keys = keys;
    m_completed = true;
    didInitialized3rdAppKeys(reportFeature, source);
}

void Nubo4SDK::serveWaitingDelegates()
{
    std::vector<cocos2d::CCObject*> delegates;
    // The queue is swapped out before callbacks run, so a delegate that calls checkSDKStatus()
    // from its callback does not change the vector being iterated. The release below matches the
    // retain made when it was queued.
    delegates.swap(m_delegates);
    for (cocos2d::CCObject* delegate : delegates) {
        dispatchInitEvent(delegate);
        delegate->release();
    }
}

void Nubo4SDK::didInitialized3rdAppKeys(bool reportFeature, int source)
{
    if (reportFeature) {
        Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kAnalytics);
    }
    static const char* const kSources[] = {"Server", "Cache", "Bundle"};
    // A source outside 0 to 2 prints "?" instead of reading past the array.
    const char* from = source >= 0 && source <= 2 ? kSources[source] : "?";
    NUBO4_LOG_RELEASE(std::string("Initialized 3rd-party app kyes:(From ") + from + ")\n" + writeJson(m_keys));
    const std::string analyticsKey = analyticAppKey();
    if (analyticsKey.empty()) {
        return;
    }
    platform::ISecondAnalyticsSdk& analytics = platform::secondAnalyticsSdk();
    const bool diagnostic = Nubo4LogCenter::isLogEnabled();
    analytics.setLogEnabled(diagnostic);
    // This method runs again after later refreshes, but analytics is started only when the key
    // differs from the last one used, so the same key does not open another session.
    if (analyticsKey != m_lastAnalyticsAppKey) {
        m_lastAnalyticsAppKey = analyticsKey;
        analytics.startWithAppKey(analyticsKey, 0, "");
        analytics.startSession();
    }
    if (diagnostic) {
        // Crashes go to the diagnostic log.
        analytics.setCrashReportEnabled(false);
        Nubo4LogCenter::resetUncaughtExceptionHandler();
    }
    // Set before the request, so a reply delivered immediately is accepted too.
    // didUpdateOnlineConfig() clears it, and a further reply without a new request is ignored.
    m_observingOnlineConfig = true;
    const unsigned generation = s_generation;
    // A reply requested under generation 1 finds 2 after a purge and a new SDK object, and is
    // dropped instead of reaching the wrong one.
    analytics.updateOnlineConfig([generation] {
        if (s_sdk && s_generation == generation) {
            s_sdk->didUpdateOnlineConfig();
        }
    });
}

void Nubo4SDK::didUpdateOnlineConfig()
{
    if (!m_observingOnlineConfig) {
        return;
    }
    m_observingOnlineConfig = false;
    // The flag is set before the call, so the preload runs at most once for this SDK object. Away
    // from wifi it stays unset, and a later configuration update can still start it.
    if (!m_crossPromotionInitialized && m_crossPromotionPreload && Nubo4SDKUtils::currentNetworkType() == "wifi") {
        m_crossPromotionInitialized = true;
        m_crossPromotionPreload();
    }
    std::string trackingKey;
    // A value of one or two characters is treated like a missing key, and no ping is sent.
    if (platform::onlineParameters().get("nubo4_insttrack_appkey", &trackingKey) && trackingKey.size() > 2) {
        Nubo4InstallTracker::sendTrackingPingWithAppKey(trackingKey);
    }
}

// ---- Install tracking ----

namespace {

// Kept outside the SDK object, so the tracker's methods work whether or not one exists. purge()
// restores these defaults, which also forgets the host.
struct TrackerState {
    std::string host;
    bool succeeded = false;
    http::Handle inFlight;
};

TrackerState& tracker()
{
    static TrackerState state;
    return state;
}

}  // namespace

void Nubo4InstallTracker::setHost(const std::string& host)
{
    tracker().host = host;
}

bool Nubo4InstallTracker::hasSucceeded()
{
    return tracker().succeeded;
}

bool Nubo4InstallTracker::isInFlight()
{
    const TrackerState& state = tracker();
    // An empty handle means that nothing was sent or the reply has been handled; isDone() covers a
    // finished request whose handle is still stored.
    return state.inFlight && !state.inFlight.isDone();
}

void Nubo4InstallTracker::sendTrackingPingWithAppKey(const std::string& appKey)
{
    TrackerState& state = tracker();
    // Each of these cases returns quietly, so the method can be called on every configuration
    // update without sending a second ping after a success or during a running one.
    if (state.succeeded || isInFlight() || state.host.empty() || appKey.empty()) {
        return;
    }
    // The query carries the device's name and identifiers, which plain http would expose on the
    // way.
    if (!http::isSecureOrLoopbackUrl(state.host)) {
        NUBO4_LOG_DEBUG("no install ping to " + http::loggableUrl(state.host) + ": only https or the loopback address");
        return;
    }
    const std::string url = state.host + "/ping/" + URLEncodedString(appKey) + "/?" +
                            Nubo4HttpConnInfo::stringFromDictionary({
                                {"devicename", platform::device().deviceName()},
                                {"udid", Nubo4SDKUtils::deviceId()},
                                {"mac", Nubo4SDKUtils::macAddress()},
                            });
    http::Request request = http::Request::get(url);
    request.timeoutMs = 30000;
    // The handle is cleared first whatever the outcome, so a failed ping does not block the next
    // one. Only status 200 counts as success; any other status leaves the way open for another
    // try.
    state.inFlight = http::send(std::move(request), [](const http::Response& response) {
        TrackerState& current = tracker();
        current.inFlight = http::Handle();
        if (!response.transferred()) {
            return;  // the next configuration update tries again
        }
        NUBO4_LOG_DEBUG("install ping: HTTP status " + std::to_string(response.status));
        if (response.status == 200) {
            current.succeeded = true;
            platform::userDefaults().setBool(kSignKey, true);
            platform::userDefaults().synchronize();
        }
    });
}

void Nubo4InstallTracker::purge()
{
    TrackerState& state = tracker();
    // Cancelled before the reset, because the handle needed for it is lost with the old state.
    state.inFlight.cancel();
    state = TrackerState();
}

}  // namespace nubo4

/*
 * Tells which SDK features are switched on, reports implemented features to the portal and builds
 * server addresses from the API configuration. notifyFeatureImplemented() posts a feature that has
 * not been acknowledged yet and keeps a retained FeatureReport until the exchange ends.
 * handleReply() then records the id named in the reply, in memory and in persistent storage. That
 * list is loaded at first use and stops later reports of the same feature.
 */
#include "nubo4/nubo4_sdk_features.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <list>
#include <memory>

#include <json/json.h>

#include "CCWeakRef.h"
#include "http/http.h"
#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"

namespace nubo4 {

// ---- Feature flags and names ----

bool Nubo4SDKFeatureManager::isFeatureEnabled(int featureId)
{
    // A listed feature is on unless its online switch is reported off, and an id that is not
    // listed counts as enabled.
    switch (featureId) {
    case kFeatureMoreGames: return !Nubo4SDKUtils::isOnlineSwitcherOff("Nubo4SDK_GMG");
    case kFeatureFullScreenAd: return !Nubo4SDKUtils::isOnlineSwitcherOff("FullScreenAd");
    case kFeatureBannerAd: return !Nubo4SDKUtils::isOnlineSwitcherOff("BannerAd");
    default: return true;
    }
}

std::string Nubo4SDKFeatures::featureNameById(int featureId)
{
    switch (featureId) {
    case kSns: return "sns";
    case kCrossPromotion: return "cross_promotion";
    case kAnalytics: return "analytics";
    case kCommunity: return "community";
    case kAd: return "ad";
    default: return "";
    }
}

// ---- Feature reports ----

namespace {

// One report in flight: its loader's events and its result.
class FeatureReport : public cocos2d::CCObject, public HttpConnDelegate, public Nubo4RequestDelegate {
public:
    // The layer's while in flight; null once it is gone (also when the layer cancelled every
    // loader at shutdown first).
    cocos2d::CCWeakRef<Nubo4HttpLoader> loader;

    // Success and failure both pass through the response processor and come back in
    // onNubo4RequestComplete(), where the report leaves the list.
    void onPostConnect(Nubo4HttpLoader* from) override { processSDKResponse(from, nullptr); }
    void onFailed(Nubo4HttpLoader* from) override
    {
        NUBO4_LOG_DEBUG(std::string("SDK Feature Notify failed: ") + http::failureName(from->responseError()));
        processSDKResponseError(from);
    }
    void onNubo4RequestComplete(const Nubo4SDKResponse& response) override;
};

// Main thread only: the notifier's state.
struct NotifierState {
    // False until notifiedList() has read the store; purge() clears it so that the next use reads
    // again.
    bool loaded = false;
    std::vector<int> notified;
    std::list<FeatureReport*> inFlight;  // retained
};

NotifierState& notifier()
{
    static NotifierState state;
    return state;
}

// A feature id: an integral number or a text starting with an integer.
bool featureIdOf(const Json::Value& value, int* id)
{
    // Text is read up to its first non-digit, so "12abc" gives 12, while "abc" and an empty text
    // fail. `id` is written only on success.
    long long n = 0;
    if (value.isNumeric()) {
        n = integerValue(value);
    } else if (value.isString()) {
        const std::string text = value.asString();
        char* end = nullptr;
        // strtoll() signals an out-of-range number through errno and does not clear it on success,
        // so an old ERANGE would spoil the test below.
        errno = 0;
        n = std::strtoll(text.c_str(), &end, 10);
        if (end == text.c_str() || errno == ERANGE) {
            return false;
        }
    } else {
        return false;
    }
    // The range is checked before narrowing: with a 32-bit int, 3000000000 is refused instead of
    // turning into another id.
    if (n < INT_MIN || n > INT_MAX) {
        return false;
    }
    *id = static_cast<int>(n);
    return true;
}

// Loads the acknowledged ids on first use. `loaded` is set before the read, so a missing or
// malformed store counts as an empty list and is not read again until purge(). Unreadable ids and
// duplicates are skipped.
std::vector<int>& notifiedList()
{
    NotifierState& state = notifier();
    if (!state.loaded) {
        state.loaded = true;
        state.notified.clear();
        const Json::Value stored =
            Nubo4SDKUtils::loadDataFromPersistence(Nubo4SDKFeatureNotifier::kPersistenceKey, true);
        const Json::Value& list = stored["notified_features"];
        if (list.isArray()) {
            for (const Json::Value& item : list) {
                int id = 0;
                if (featureIdOf(item, &id) &&
                    std::find(state.notified.begin(), state.notified.end(), id) == state.notified.end()) {
                    state.notified.push_back(id);
                }
            }
        }
    }
    return state.notified;
}

}  // namespace

bool Nubo4SDKFeatureNotifier::isFeatureNotified(int featureId)
{
    const std::vector<int>& list = notifiedList();
    return std::find(list.begin(), list.end(), featureId) != list.end();
}

std::vector<int> Nubo4SDKFeatureNotifier::notifiedFeatures()
{
    return notifiedList();
}

void Nubo4SDKFeatureNotifier::notifyFeatureImplemented(int featureId)
{
    platform::IPublisherSdk& sdk = platform::publisherSdk();
    if (!sdk.isRegistered() || !Nubo4SDKUtils::isOnlineSwitcherOn(kSwitch) || isFeatureNotified(featureId)) {
        return;
    }
    // One exchange per report: each reply is its own.
    auto* report = new FeatureReport();
    // The list takes over the creation reference. The report is listed before connect(), so an
    // exchange that ends immediately still finds its entry.
    notifier().inFlight.push_back(report);
    Nubo4HttpLoader* loader = Nubo4HttpLoader::initWithId(featureId);
    loader->setDelegate(report);
    loader->setAppDelegate(report);
    report->loader.set(loader);
    loader->connect(
        Nubo4HttpConnInfo::initWithPostRequest(Nubo4SDKDynamicConfig::defaultInstance().portalServer() + kPath,
                                               {
                                                   {"app_key", sdk.appKey()},
                                                   {"package_name", Nubo4SDKUtils::appBundleId()},
                                                   {"os", std::string("ios")},
                                                   {"feature_id", static_cast<long long>(featureId)},
                                                   {"feature_name", Nubo4SDKFeatures::featureNameById(featureId)},
                                               }));
}

namespace {

void FeatureReport::onNubo4RequestComplete(const Nubo4SDKResponse& response)
{
    // The exchange is over, so a purge() reached from the handling below has no loader left to
    // abandon.
    loader.set(nullptr);
    if (response.success()) {
        Nubo4SDKFeatureNotifier::handleReply(writeJson(response.response()));
    } else {
        NUBO4_LOG_DEBUG("SDK Feature Notify: error " + std::to_string(response.errorCode()));
    }
    // Unreported ids are tried again at the next call.
    std::list<FeatureReport*>& inFlight = notifier().inFlight;
    auto it = std::find(inFlight.begin(), inFlight.end(), this);
    // After purge() the entry is gone and its reference already given up, so the report must not
    // be released a second time.
    if (it != inFlight.end()) {
        inFlight.erase(it);
        release();  // the processor holds the receiver through this call
    }
}

}  // namespace

// Returns true only when a new id was added. Invalid JSON, a reply without success, an unusable id
// and an id already recorded all give false. The id is taken from the reply, not from the request.
bool Nubo4SDKFeatureNotifier::handleReply(const std::string& body)
{
    Json::Value reply;
    if (body.empty() || !parseJson(body, &reply)) {
        NUBO4_LOG_DEBUG("SDK Feature Notify Response: not JSON");
        return false;
    }
    NUBO4_LOG_DEBUG("SDK Feature Notify Response:" + writeJson(reply));
    if (!reply.isObject() || !boolValue(reply["success"])) {
        return false;
    }
    int id = 0;
    if (!featureIdOf(reply["feature_id"], &id)) {
        return false;  // a reply that names no feature records none
    }
    std::vector<int>& list = notifiedList();
    // Two reports of one feature can be under way together, since only acknowledged ids stop a new
    // one; the second reply ends here.
    if (std::find(list.begin(), list.end(), id) != list.end()) {
        return false;
    }
    list.push_back(id);
    Json::Value stored(Json::objectValue);
    // `ids` refers to the array inside `stored`, so the loop fills the document itself. The whole
    // list is written, for example {"notified_features":[1,3]}, in the form notifiedList() reads.
    Json::Value& ids = stored["notified_features"] = Json::Value(Json::arrayValue);
    for (int notified : list) {
        ids.append(notified);
    }
    Nubo4SDKUtils::saveDataToPersistence(kPersistenceKey, &stored);
    return true;
}

int Nubo4SDKFeatureNotifier::reportsInFlight()
{
    return static_cast<int>(notifier().inFlight.size());
}

void Nubo4SDKFeatureNotifier::purge()
{
    NotifierState& state = notifier();
    std::list<FeatureReport*> inFlight;
    // The list is emptied first, so a completion reached through abandon() finds no entry and
    // leaves the release to this loop. Only memory is cleared; stored ids come back at the next
    // use.
    inFlight.swap(state.inFlight);
    for (FeatureReport* report : inFlight) {
        if (Nubo4HttpLoader* loader = report->loader.get()) {
            loader->abandon();
        }
        report->release();
    }
    state.loaded = false;
    state.notified.clear();
}

// ---- API configuration ----

const char* const Nubo4SDKDynamicConfig::kProductionApiServer = "https://api.nubo4.invalid";
const char* const Nubo4SDKDynamicConfig::kTestApiServer = "https://api-test.nubo4.invalid";
const char* const Nubo4SDKDynamicConfig::kPortalServer = "http://portal.nubo4.invalid";

Nubo4SDKDynamicConfig& Nubo4SDKDynamicConfig::defaultInstance()
{
    static Nubo4SDKDynamicConfig config;
    return config;
}

// Environments are keyed by their number as text, so 2 is stored under "2". An empty server
// cancels an override, because the lookups skip empty values.
void Nubo4SDKDynamicConfig::setApiServer(const std::string& server, int environment)
{
    m_apiServers[std::to_string(environment)] = server;
}

// Environments 1 and 2 use their override if there is one; otherwise 2 gives the test server and 1
// the production server. Any other environment gives production, even if setApiServer() stored a
// server for it.
std::string Nubo4SDKDynamicConfig::apiServer() const
{
    if (m_apiEnv == 1 || m_apiEnv == 2) {
        auto it = m_apiServers.find(std::to_string(m_apiEnv));
        if (it != m_apiServers.end() && !it->second.empty()) {
            return it->second;
        }
        return m_apiEnv == 2 ? kTestApiServer : kProductionApiServer;
    }
    return kProductionApiServer;
}

std::string Nubo4SDKDynamicConfig::apiVersion() const
{
    return m_apiVersion.empty() ? "2" : m_apiVersion;
}

// With no version set, a server S gives S/2/. The slash at the end is included, so callers append
// a relative path.
std::string Nubo4SDKDynamicConfig::apiBase() const
{
    return apiServer() + "/" + apiVersion() + "/";
}

// Reads the same overrides as apiServer(), so a server set for the active environment 1 or 2 moves
// the portal as well. Without one, both environments share the default portal.
std::string Nubo4SDKDynamicConfig::portalServer() const
{
    if (m_apiEnv == 1 || m_apiEnv == 2) {
        auto it = m_apiServers.find(std::to_string(m_apiEnv));
        if (it != m_apiServers.end() && !it->second.empty()) {
            return it->second;
        }
    }
    return kPortalServer;
}

// removeAllKeys() clears more than the image cache's data: other values in the user defaults go
// too, such as the mark left by a successful install ping. State already in memory is not touched.
void Nubo4SDKDynamicConfig::clearCachedData()
{
    Nubo4SDKUtils::clearFolderContents(Nubo4SDKUtils::libraryPath("Caches/nubo4_images"));
    platform::IUserDefaults& defaults = platform::userDefaults();
    defaults.removeAllKeys();
    defaults.synchronize();
}

void Nubo4SDKDynamicConfig::purge()
{
    // The object is reset in place, so references obtained earlier from defaultInstance() stay
    // valid and see the default values.
    defaultInstance() = Nubo4SDKDynamicConfig();
}

}  // namespace nubo4

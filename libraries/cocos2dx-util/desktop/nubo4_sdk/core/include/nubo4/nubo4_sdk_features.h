#pragma once
// Remotely switched SDK features, the names of the features the SDK reports, the one-time
// report of each feature used to the publisher's portal, and the API configuration.
#include <map>
#include <string>
#include <vector>

namespace nubo4 {

// Feature flags switched by online parameters.
class Nubo4SDKFeatureManager {
public:
    enum {
        kFeatureMoreGames = 2,     // "Nubo4SDK_GMG"
        kFeatureFullScreenAd = 3,  // "FullScreenAd"
        kFeatureBannerAd = 4,      // "BannerAd"
    };
    // On unless the flag's parameter is "off" (any case); unknown ids are always on.
    static bool isFeatureEnabled(int featureId);
};

// The features the SDK reports.
class Nubo4SDKFeatures {
public:
    enum {
        kSns = 11,
        kCrossPromotion = 12,
        kAnalytics = 14,
        kCommunity = 15,
        kAd = 17,
    };
    // "sns", "cross_promotion", "analytics", "community", "ad"; "" for any other id.
    static std::string featureNameById(int featureId);
};

// Reports each feature once to the portal, when the online switch
// "nubo4_sdkfeatures_implementation_notify" is "on" and the application is registered.
// Every report is an exchange of its own; the reported ids are kept under
// "nubo4_notified_features" across runs.
class Nubo4SDKFeatureNotifier {
public:
    static constexpr const char* kSwitch = "nubo4_sdkfeatures_implementation_notify";
    static constexpr const char* kPersistenceKey = "nubo4_notified_features";
    static constexpr const char* kPath = "/portalapi/2/sdk/notify_feature_implemented.json";

    // A POST of "app_key", "package_name", "os", "feature_id", "feature_name"; the reply
    // comes back on the HTTP package's default queue (the main thread).
    static void notifyFeatureImplemented(int featureId);
    static bool isFeatureNotified(int featureId);
    // The ids reported so far (loaded once per process).
    static std::vector<int> notifiedFeatures();
    // Applies a reply body: {"success": true, "feature_id": N} records N (a number or a
    // numeric text). True when an id was added; anything else changes nothing.
    static bool handleReply(const std::string& body);
    // Reports sent whose reply has not been handled.
    static int reportsInFlight();
    // Cancels the reports in flight and forgets the loaded list (shutdown, tests).
    static void purge();
};

// Where the API and the portal are. Environment 0 is production; 1 and 2 take the servers set
// for them (a test server, the command line's --publisher-server).
class Nubo4SDKDynamicConfig {
public:
    static const char* const kProductionApiServer;  // "https://api.nubo4.invalid"
    static const char* const kTestApiServer;        // "https://api-test.nubo4.invalid"
    static const char* const kPortalServer;         // "http://portal.nubo4.invalid"

    static Nubo4SDKDynamicConfig& defaultInstance();

    int apiEnv() const { return m_apiEnv; }
    void setApiEnv(int environment) { m_apiEnv = environment; }
    void setApiServer(const std::string& server, int environment);
    // Environment 2: its server, else the test server; 1: its server, else production;
    // any other: production.
    std::string apiServer() const;
    // The version set, else "2".
    std::string apiVersion() const;
    // "" forgets the version.
    void setApiVersion(const std::string& version) { m_apiVersion = version; }
    // apiServer() + "/" + apiVersion() + "/".
    std::string apiBase() const;
    // The portal: the server set for environment 1 or 2 when that environment is chosen,
    // else kPortalServer.
    std::string portalServer() const;
    // Forgets the version (back to "2").
    void resetAll() { m_apiVersion.clear(); }
    // Removes the image cache ("Library/Caches/nubo4_images") and every user default.
    void clearCachedData();

    // Back to production with no overrides (tests).
    static void purge();

private:
    int m_apiEnv = 0;
    std::map<std::string, std::string> m_apiServers;  // by environment number
    std::string m_apiVersion;
};

}  // namespace nubo4

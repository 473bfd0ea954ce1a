#pragma once
// Usage events to the analytics service: one session per run, plain, timed and
// parameterised events. Inert unless the feature "config.key.analytics" is configured
// when the manager is first used.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zkutil {

// Forwards each call to the platform's analytics SDK.
class AnalyticsPlatform {
public:
    void startSession(std::string applicationKey);
    void logEvent(std::string name);
    void logEvent(std::string name, bool timed);
    // Parameters as key, value, key, value, ...; a later equal key replaces an earlier
    // one; a last key without a value is dropped.
    void logEvent(std::string name, std::vector<std::string> parameters, bool timed = false);
    void endTimedEvent(std::string name);

    static std::map<std::string, std::string> pairsToMap(const std::vector<std::string>& parameters);
};

class AnalyticsManager {
public:
    static AnalyticsManager* sharedInstance();
    // Drops the singleton; the next sharedInstance() decides anew (tests).
    static void purgeSharedInstance();

    virtual ~AnalyticsManager();

    void startSession(const std::string& applicationKey);
    void logEvent(const std::string& name);
    void logTimedEvent(const std::string& name, bool timed);
    void logEvent(const std::string& name, const std::vector<std::string>& parameters);
    void endTimedEvent(const std::string& name);

    // Whether the feature was configured when the manager was created.
    bool isActive() const { return m_platform != nullptr; }

private:
    AnalyticsManager();

    std::unique_ptr<AnalyticsPlatform> m_platform;
};

}  // namespace zkutil

/*
 * Sends usage events to the platform's analytics SDK if the analytics feature is configured. The
 * manager decides once, in its constructor, by creating the AnalyticsPlatform or leaving it null;
 * each call is then forwarded or silently ignored. The first sharedInstance call therefore also
 * loads Config if nothing has done so before.
 */
#include "zkutil/analytics_manager.h"

#include "platform/platform.h"
#include "zkutil/config.h"

namespace zkutil {

namespace {
AnalyticsManager* s_instance = nullptr;
}

std::map<std::string, std::string> AnalyticsPlatform::pairsToMap(const std::vector<std::string>& parameters)
{
    std::map<std::string, std::string> map;
    // Testing i + 1 keeps an empty list out without unsigned wrap and drops an unpaired last key:
    // of three strings only the first two are used.
    for (size_t i = 0; i + 1 < parameters.size(); i += 2) {
        map[parameters[i]] = parameters[i + 1];
    }
    return map;
}

void AnalyticsPlatform::startSession(std::string applicationKey)
{
    platform::IAnalyticsSdk& sdk = platform::analyticsSdk();
    // Set before the session starts, so the setting is in place from its beginning.
    sdk.setSessionReportsOnPause(false);
    sdk.startSession(applicationKey);
}

void AnalyticsPlatform::logEvent(std::string name)
{
    platform::analyticsSdk().logEvent(name, false);
}

void AnalyticsPlatform::logEvent(std::string name, bool timed)
{
    platform::analyticsSdk().logEvent(name, timed);
}

void AnalyticsPlatform::logEvent(std::string name, std::vector<std::string> parameters, bool timed)
{
    platform::analyticsSdk().logEvent(name, pairsToMap(parameters), timed);
}

void AnalyticsPlatform::endTimedEvent(std::string name)
{
    // The empty map means no parameters are added when the event ends.
    platform::analyticsSdk().endTimedEvent(name, {});
}

AnalyticsManager* AnalyticsManager::sharedInstance()
{
    // Creation is not locked, so the first call must not race with another thread.
    if (!s_instance) {
        s_instance = new AnalyticsManager();
    }
    return s_instance;
}

// Pointers obtained earlier from sharedInstance dangle after this. Calling it without an instance
// does nothing.
void AnalyticsManager::purgeSharedInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

AnalyticsManager::AnalyticsManager()
{
    // A later change of the configuration has no effect on an existing manager.
    if (Config::sharedInstance()->isFeatureEnabled(CONFIG_KEY_ANALYTICS)) {
        m_platform = std::make_unique<AnalyticsPlatform>();
    }
}

AnalyticsManager::~AnalyticsManager() = default;

void AnalyticsManager::startSession(const std::string& applicationKey)
{
    if (m_platform) m_platform->startSession(applicationKey);
}

void AnalyticsManager::logEvent(const std::string& name)
{
    if (m_platform) m_platform->logEvent(name);
}

void AnalyticsManager::logTimedEvent(const std::string& name, bool timed)
{
    if (m_platform) m_platform->logEvent(name, timed);
}

void AnalyticsManager::logEvent(const std::string& name, const std::vector<std::string>& parameters)
{
    // The platform's timed argument is left at its default, false, so events with parameters are
    // logged untimed here.
    if (m_platform) m_platform->logEvent(name, parameters);
}

void AnalyticsManager::endTimedEvent(const std::string& name)
{
    if (m_platform) m_platform->endTimedEvent(name);
}

}  // namespace zkutil

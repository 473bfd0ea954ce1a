/*
 * Two analytics services whose reporting calls end as entries in the call recorder. Event
 * parameters are flattened into a list of strings on the way. The one piece of deferred work is
 * the completion of updateOnlineConfig: it goes to the poster if there is one, and otherwise waits
 * in m_pending until runPending is called.
 */
#include "platform/analytics_sdk.h"

#include <vector>

#include "platform/call_recorder.h"

namespace platform {

namespace {

// Lays the map out as key, value, key, value in key order: b=2 and a=1 become a, 1, b, 2. A call
// argument can hold a list of strings but no map.
std::vector<std::string> flatten(const std::map<std::string, std::string>& parameters)
{
    std::vector<std::string> list;
    for (const auto& kv : parameters) {
        list.push_back(kv.first);
        list.push_back(kv.second);
    }
    return list;
}

}  // namespace

std::unique_ptr<IAnalyticsSdk> IAnalyticsSdk::createDefault()
{
    return std::make_unique<DesktopAnalyticsSdk>();
}

void DesktopAnalyticsSdk::setSessionReportsOnPause(bool send)
{
    recordCall(kServiceName, "setSessionReportsOnPause", CallArgs().set("send", send));
}

void DesktopAnalyticsSdk::startSession(const std::string& applicationKey)
{
    m_started = true;
    recordCall(kServiceName, "startSession", CallArgs().set("key", applicationKey));
}

void DesktopAnalyticsSdk::logEvent(const std::string& name, bool timed)
{
    recordCall(kServiceName, "logEvent", CallArgs().set("name", name).set("timed", timed));
}

// The parameters go under one argument of their own, so a parameter called "name" or "timed"
// cannot replace the event's own entries.
void DesktopAnalyticsSdk::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters,
                                   bool timed)
{
    recordCall(kServiceName, "logEvent",
               CallArgs().set("name", name).set("timed", timed).set("parameters", flatten(parameters)));
}

void DesktopAnalyticsSdk::endTimedEvent(const std::string& name, const std::map<std::string, std::string>& parameters)
{
    recordCall(kServiceName, "endTimedEvent", CallArgs().set("name", name).set("parameters", flatten(parameters)));
}

std::unique_ptr<ISecondAnalyticsSdk> ISecondAnalyticsSdk::createDefault()
{
    return std::make_unique<DesktopSecondAnalyticsSdk>();
}

void DesktopSecondAnalyticsSdk::setLogEnabled(bool enabled)
{
    recordCall(kServiceName, "setLogEnabled", CallArgs().set("enabled", enabled));
}

void DesktopSecondAnalyticsSdk::startWithAppKey(const std::string& appKey, int reportPolicy,
                                                const std::string& channelId)
{
    m_appKey = appKey;
    recordCall(kServiceName, "startWithAppKey",
               CallArgs().set("key", appKey).set("policy", reportPolicy).set("channel", channelId));
}

void DesktopSecondAnalyticsSdk::startSession()
{
    m_sessionStarted = true;
    recordCall(kServiceName, "startSession", CallArgs());
}

void DesktopSecondAnalyticsSdk::setCrashReportEnabled(bool enabled)
{
    m_crashReports = enabled;
    recordCall(kServiceName, "setCrashReportEnabled", CallArgs().set("enabled", enabled));
}

void DesktopSecondAnalyticsSdk::updateOnlineConfig(std::function<void()> finished)
{
    recordCall(kServiceName, "updateOnlineConfig", CallArgs());
    // The task owns the callback until it runs. The finish is recorded first, so it stands before
    // whatever the callback records, and an empty callback still leaves that record.
    auto task = [finished = std::move(finished)] {
        recordCall(kServiceName, "onlineConfigFinished", CallArgs());
        if (finished) {
            finished();
        }
    };
    if (m_poster) {
        m_poster(std::move(task));
    } else {
        m_pending.push_back(std::move(task));
    }
}

void DesktopSecondAnalyticsSdk::event(const std::string& name)
{
    recordCall(kServiceName, "event", CallArgs().set("name", name));
}

void DesktopSecondAnalyticsSdk::event(const std::string& name, const std::string& label)
{
    recordCall(kServiceName, "event", CallArgs().set("name", name).set("label", label));
}

void DesktopSecondAnalyticsSdk::event(const std::string& name, const std::map<std::string, std::string>& attributes)
{
    recordCall(kServiceName, "event", CallArgs().set("name", name).set("parameters", flatten(attributes)));
}

size_t DesktopSecondAnalyticsSdk::runPending()
{
    std::vector<std::function<void()>> tasks;
    // Swapped out before running, so a callback that calls updateOnlineConfig again does not grow
    // the list being walked. Without a poster, that new task waits for the next call and is not in
    // the returned count.
    tasks.swap(m_pending);
    for (auto& task : tasks) {
        task();
    }
    return tasks.size();
}

}  // namespace platform

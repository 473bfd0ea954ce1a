#include "platform/analytics_sdk.h"

#include <vector>

#include "platform/call_recorder.h"

namespace platform {

namespace {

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

}  // namespace platform

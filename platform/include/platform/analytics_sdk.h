#pragma once
// The analytics SDK: one session per run, named events with string parameters, timed events.
#include <map>
#include <memory>
#include <string>

namespace platform {

class IAnalyticsSdk {
public:
    static constexpr const char* kServiceName = "analytics";

    virtual ~IAnalyticsSdk() = default;
    // Whether session reports are sent when the application pauses (before startSession).
    virtual void setSessionReportsOnPause(bool send) = 0;
    virtual void startSession(const std::string& applicationKey) = 0;
    virtual void logEvent(const std::string& name, bool timed) = 0;
    virtual void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters,
                          bool timed) = 0;
    virtual void endTimedEvent(const std::string& name, const std::map<std::string, std::string>& parameters) = 0;

    static std::unique_ptr<IAnalyticsSdk> createDefault();
};

// Sends nothing; records each call ("parameters" as a list key, value, key, value, ...
// in key order).
class DesktopAnalyticsSdk : public IAnalyticsSdk {
public:
    void setSessionReportsOnPause(bool send) override;
    void startSession(const std::string& applicationKey) override;
    void logEvent(const std::string& name, bool timed) override;
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool timed) override;
    void endTimedEvent(const std::string& name, const std::map<std::string, std::string>& parameters) override;

    bool sessionStarted() const { return m_started; }

private:
    bool m_started = false;
};

}  // namespace platform

#pragma once
// The analytics SDK: one session per run, named events with string parameters, timed events.
// The second analytics SDK, which the publisher SDK starts with its own key: its log and crash
// switches, its session and its online configuration (the values stay with IOnlineParameters).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

class ISecondAnalyticsSdk {
public:
    static constexpr const char* kServiceName = "analytics2";

    virtual ~ISecondAnalyticsSdk() = default;
    virtual void setLogEnabled(bool enabled) = 0;
    virtual void startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channelId) = 0;
    virtual void startSession() = 0;
    virtual void setCrashReportEnabled(bool enabled) = 0;
    // Asks for the online configuration; `finished` runs once it arrived, in a later frame,
    // never inside this call.
    virtual void updateOnlineConfig(std::function<void()> finished) = 0;
    // Events: plain, with a label, with attributes.
    virtual void event(const std::string& name) = 0;
    virtual void event(const std::string& name, const std::string& label) = 0;
    virtual void event(const std::string& name, const std::map<std::string, std::string>& attributes) = 0;

    static std::unique_ptr<ISecondAnalyticsSdk> createDefault();
};

// Sends nothing and records each call. The configuration arrives at once: "finished" goes to
// the poster (the shell posts it to the next frame); without a poster it waits for
// runPending().
class DesktopSecondAnalyticsSdk : public ISecondAnalyticsSdk {
public:
    using Poster = std::function<void(std::function<void()> task)>;

    void setLogEnabled(bool enabled) override;
    void startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channelId) override;
    void startSession() override;
    void setCrashReportEnabled(bool enabled) override;
    void updateOnlineConfig(std::function<void()> finished) override;
    // Recorded as "event" with "name" and "label" or "parameters" (key, value, ... in key order).
    void event(const std::string& name) override;
    void event(const std::string& name, const std::string& label) override;
    void event(const std::string& name, const std::map<std::string, std::string>& attributes) override;

    void setPoster(Poster poster) { m_poster = std::move(poster); }
    // Runs the "finished" tasks waiting; their number.
    size_t runPending();
    const std::string& appKey() const { return m_appKey; }
    bool sessionStarted() const { return m_sessionStarted; }
    bool crashReportEnabled() const { return m_crashReports; }

private:
    Poster m_poster;
    std::vector<std::function<void()>> m_pending;
    std::string m_appKey;
    bool m_sessionStarted = false;
    bool m_crashReports = true;
};

}  // namespace platform

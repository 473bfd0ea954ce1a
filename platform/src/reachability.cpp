/*
 * Keeps one network status and tells observers when it changes. setStatus stores the new value
 * before it calls notifyChanged, so an observer that asks status() already gets the new one. The
 * short names used in the records are the same ones parseNetworkStatus accepts, matched exactly
 * and in lower case.
 */
#include "platform/reachability.h"

#include "platform/call_recorder.h"

namespace platform {

const char* networkStatusName(NetworkStatus status)
{
    switch (status) {
    case NetworkStatus_WiFi: return "wifi";
    case NetworkStatus_Mobile: return "mobile";
    case NetworkStatus_NotReachable: return "none";
    }
    return "none";
}

bool parseNetworkStatus(const std::string& text, NetworkStatus* status, std::string* error)
{
    for (NetworkStatus candidate : {NetworkStatus_WiFi, NetworkStatus_Mobile, NetworkStatus_NotReachable}) {
        if (text == networkStatusName(candidate)) {
            *status = candidate;
            return true;
        }
    }
    if (error) *error = "unknown network \"" + text + "\" (wifi, mobile or none)";
    return false;
}

std::unique_ptr<IReachability> IReachability::createDefault()
{
    return std::make_unique<DesktopReachability>();
}

int IReachability::addObserver(Observer observer)
{
    // Ids count up and are not reused, so a late removeObserver cannot hit a newer observer.
    const int id = m_nextObserver++;
    m_observers[id] = std::move(observer);
    return id;
}

void IReachability::removeObserver(int id)
{
    m_observers.erase(id);
}

void IReachability::notifyChanged(NetworkStatus status)
{
    // A copy: an observer may remove itself.
    const std::map<int, Observer> observers = m_observers;
    for (const auto& entry : observers) {
        // An observer called earlier in this round may have removed this one. One added during the
        // round is not in the copy and waits for the next change.
        if (m_observers.count(entry.first)) {
            entry.second(status);
        }
    }
}

void DesktopReachability::setStatus(NetworkStatus status)
{
    if (status == m_status) {
        return;
    }
    m_status = status;
    notifyChanged(status);
}

NetworkStatus DesktopReachability::status()
{
    recordCall(kServiceName, "status", CallArgs().set("result", networkStatusName(m_status)));
    return m_status;
}

}  // namespace platform

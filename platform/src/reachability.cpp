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

NetworkStatus DesktopReachability::status()
{
    recordCall(kServiceName, "status", CallArgs().set("result", networkStatusName(m_status)));
    return m_status;
}

}  // namespace platform

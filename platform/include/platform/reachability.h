#pragma once
// Reachability of the internet: not reachable, over Wi-Fi or over a mobile network.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

enum NetworkStatus {
    NetworkStatus_NotReachable,
    NetworkStatus_WiFi,
    NetworkStatus_Mobile,
};

// "none", "wifi", "mobile".
const char* networkStatusName(NetworkStatus status);
// The names above; false with a reason on anything else.
bool parseNetworkStatus(const std::string& text, NetworkStatus* status, std::string* error = nullptr);

class IReachability {
public:
    static constexpr const char* kServiceName = "reachability";

    virtual ~IReachability() = default;
    virtual NetworkStatus status() = 0;
    // The cellular provider's country and network codes ("26201"); "" without a provider.
    virtual std::string carrierCode() { return ""; }

    // Observers of status changes, called with the new status on the thread that changed it.
    using Observer = std::function<void(NetworkStatus status)>;
    int addObserver(Observer observer);
    void removeObserver(int id);

    static std::unique_ptr<IReachability> createDefault();

protected:
    void notifyChanged(NetworkStatus status);

private:
    std::map<int, Observer> m_observers;
    int m_nextObserver = 1;
};

// Reports the status it was given (the command line's --network); Wi-Fi by default.
class DesktopReachability : public IReachability {
public:
    NetworkStatus status() override;
    // A new status notifies the observers.
    void setStatus(NetworkStatus status);
    std::string carrierCode() override { return m_carrier; }
    // The command line's --carrier; none by default.
    void setCarrierCode(std::string code) { m_carrier = std::move(code); }

private:
    NetworkStatus m_status = NetworkStatus_WiFi;
    std::string m_carrier;
};

}  // namespace platform

#pragma once
// Local notifications scheduled with the system.
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The sound name that asks for the system's default notification sound.
extern const char* const kDefaultNotificationSound;

struct LocalNotification {
    double fireDate = 0.0;  // seconds since 1970 UTC
    std::string body;
    std::string action;
    std::string soundName;  // empty: silent
    int badgeNumber = 0;    // 0: leaves the badge alone
};

class ILocalNotifications {
public:
    static constexpr const char* kServiceName = "notifications";

    virtual ~ILocalNotifications() = default;
    virtual void schedule(const LocalNotification& notification) = 0;
    virtual void cancelAll() = 0;
    // Notifications whose fire date has not passed yet, in fire-date order.
    virtual std::vector<LocalNotification> pending() = 0;

    static std::unique_ptr<ILocalNotifications> createDefault();
};

// Keeps the scheduled notifications in memory; fire dates are judged by the
// registry's wall clock.
class DesktopLocalNotifications : public ILocalNotifications {
public:
    void schedule(const LocalNotification& notification) override;
    void cancelAll() override;
    std::vector<LocalNotification> pending() override;

private:
    // Those due have fired and are gone.
    void dropFired();

    std::vector<LocalNotification> m_scheduled;
};

}  // namespace platform

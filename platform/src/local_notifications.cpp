/*
 * Keeps scheduled notifications in memory and records the calls, without showing anything. No
 * timer removes an entry: cancelAll and pending first drop those whose time has passed on the
 * IWallClock service, so their results depend on that clock at the moment of the call.
 */
#include "platform/local_notifications.h"

#include <algorithm>

#include "platform/call_recorder.h"
#include "platform/services.h"
#include "platform/wall_clock.h"

namespace platform {

// The text is the name of the UIKit constant for the default sound.
const char* const kDefaultNotificationSound = "UILocalNotificationDefaultSoundName";

std::unique_ptr<ILocalNotifications> ILocalNotifications::createDefault()
{
    return std::make_unique<DesktopLocalNotifications>();
}

// A fire date in the past is accepted: it is recorded with a negative delay and stays in the list
// until the next dropFired.
void DesktopLocalNotifications::schedule(const LocalNotification& notification)
{
    IWallClock& clock = service<IWallClock>();
    double now = clock.now();
    m_scheduled.push_back(notification);
    recordCall(kServiceName, "schedule",
               CallArgs()
                   .set("fireDate", notification.fireDate)
                   .set("fireDateLocal", formatLocalDateTime(clock.toLocal(notification.fireDate)))
                   .set("delay", notification.fireDate - now)
                   .set("body", notification.body)
                   .set("action", notification.action)
                   .set("sound", notification.soundName)
                   .set("badge", notification.badgeNumber));
}

void DesktopLocalNotifications::dropFired()
{
    double now = service<IWallClock>().now();
    // A date equal to now counts as fired. At now = 100, entries for 90 and 100 go and one for 130
    // stays.
    m_scheduled.erase(std::remove_if(m_scheduled.begin(), m_scheduled.end(),
                                     [now](const LocalNotification& n) { return n.fireDate <= now; }),
                      m_scheduled.end());
}

void DesktopLocalNotifications::cancelAll()
{
    // Dropping first keeps fired notifications out of the recorded count.
    dropFired();
    size_t cancelled = m_scheduled.size();
    m_scheduled.clear();
    recordCall(kServiceName, "cancelAll", CallArgs().set("cancelled", cancelled));
}

std::vector<LocalNotification> DesktopLocalNotifications::pending()
{
    dropFired();
    std::vector<LocalNotification> out = m_scheduled;
    // Sorts a copy, so m_scheduled keeps its scheduling order; the stable sort leaves
    // notifications with equal dates in that order.
    std::stable_sort(out.begin(), out.end(),
                     [](const LocalNotification& a, const LocalNotification& b) { return a.fireDate < b.fireDate; });
    recordCall(kServiceName, "pending", CallArgs().set("count", out.size()));
    return out;
}

}  // namespace platform

/*
 * Turns a delay into a dated notification and hands it to the platform's service.
 */
#include "zkutil/local_notification.h"

#include "platform/platform.h"

namespace zkutil {

void LocalNotification::schedule(int seconds, const std::string& action, const std::string& body,
                                 const std::string& sound)
{
    platform::LocalNotification n;
    // An absolute time in seconds: at 1000, a delay of 60 gives 1060.
    n.fireDate = platform::wallClock().now() + seconds;
    n.action = action;
    n.body = body;
    n.soundName = sound;
    platform::notifications().schedule(n);
}

void LocalNotification::cancelAll()
{
    platform::notifications().cancelAll();
}

}  // namespace zkutil

/*
 * Gives the notification names for the application becoming active, entering the background and
 * being about to terminate.
 */
#include "vk/application.h"

namespace vk {

const char* const kApplicationDidBecomeActiveNotification = "vk.applicationDidBecomeActive";
const char* const kApplicationDidEnterBackgroundNotification = "vk.applicationDidEnterBackground";
const char* const kApplicationWillTerminateNotification = "vk.applicationWillTerminate";

}  // namespace vk

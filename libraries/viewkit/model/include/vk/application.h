#pragma once
// The application's lifecycle notifications: the shell posts them to
// NotificationCenter::shared() (no sender, no user info) as the application becomes active,
// goes to the background and terminates.
namespace vk {

extern const char* const kApplicationDidBecomeActiveNotification;     // "vk.applicationDidBecomeActive"
extern const char* const kApplicationDidEnterBackgroundNotification;  // "vk.applicationDidEnterBackground"
extern const char* const kApplicationWillTerminateNotification;       // "vk.applicationWillTerminate"

}  // namespace vk

#pragma once
// The system's local notifications.
#include <string>

namespace zkutil {

class LocalNotification {
public:
    // A notification firing `seconds` from now (by the platform's wall clock); no badge.
    static void schedule(int seconds, const std::string& action, const std::string& body, const std::string& sound);
    // Cancels every scheduled notification of the application, the shell's reminder too.
    static void cancelAll();
};

}  // namespace zkutil

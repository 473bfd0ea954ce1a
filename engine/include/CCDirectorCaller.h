#pragma once
#include <functional>

namespace cocos2d {

// Starts the host's frame loop (display link, window loop). The host installs the
// starter; without one, starting only records that it was asked for.
class CCDirectorCaller {
public:
    using Starter = std::function<void()>;

    static void startMainLoop();
    static bool hasStarted();
    static void setStarter(Starter starter);
    // Forgets the starter and the started flag.
    static void reset();
};

}  // namespace cocos2d

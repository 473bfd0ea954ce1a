#pragma once
// Work handed to another thread whose result a later frame takes (a picture decoded for a view):
// while such a token lives, a host script's `settle` waits, as it does on the host's busy probe.
// Any thread may make or drop one; hold it in a std::shared_ptr where the work moves between
// threads.

namespace cocos2d {

class CCPendingWork {
public:
    CCPendingWork();
    ~CCPendingWork();
    CCPendingWork(const CCPendingWork&) = delete;
    CCPendingWork& operator=(const CCPendingWork&) = delete;
    // Tokens alive now.
    static int outstanding();
};

}  // namespace cocos2d

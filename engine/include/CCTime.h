#pragma once
#include <functional>

namespace cocos2d {

struct cc_timeval {
    long tv_sec;   // seconds
    long tv_usec;  // microseconds
};

// The time of day used by the frame clock. A test or a host may replace the
// source; a source answering false is a failed read.
class CCTime {
public:
    using Source = std::function<bool(cc_timeval* now)>;

    // 0 on success, -1 when the read failed.
    static int gettimeofdayCocos2d(cc_timeval* tp, void* tzp);
    // Seconds from start to end.
    static double timersubCocos2d(const cc_timeval* start, const cc_timeval* end);

    // An empty source restores the system clock.
    static void setSource(Source source);
};

}  // namespace cocos2d

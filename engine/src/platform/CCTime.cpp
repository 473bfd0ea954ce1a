/*
 * Gives wall-clock time and time differences, with a replaceable source in place of the system
 * clock; setting an empty source brings the system clock back.
 */
#include "CCTime.h"

#include <sys/time.h>

#include <mutex>

namespace cocos2d {

namespace {
std::mutex g_sourceMutex;
CCTime::Source& sourceSlot()
{
    static CCTime::Source source;
    return source;
}
}  // namespace

int CCTime::gettimeofdayCocos2d(cc_timeval* tp, void*)
{
    if (!tp) {
        return -1;
    }
    Source source;
    {
        // Only the copy is made under the lock. The source runs outside it, so it may itself call
        // setSource() without a deadlock.
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = sourceSlot();
    }
    if (source) {
        return source(tp) ? 0 : -1;
    }
    timeval tv;
    if (::gettimeofday(&tv, nullptr) != 0) {
        return -1;
    }
    tp->tv_sec = tv.tv_sec;
    tp->tv_usec = tv.tv_usec;
    return 0;
}

double CCTime::timersubCocos2d(const cc_timeval* start, const cc_timeval* end)
{
    if (!start || !end) {
        return 0;
    }
    // The microsecond part may be negative and still add up: from 10 s 900000 us to 12 s 100000 us
    // is 2 - 0.8 = 1.2 s.
    return static_cast<double>(end->tv_sec - start->tv_sec) +
           static_cast<double>(end->tv_usec - start->tv_usec) / 1000000.0;
}

void CCTime::setSource(Source source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    sourceSlot() = std::move(source);
}

}  // namespace cocos2d

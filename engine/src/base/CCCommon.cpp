/*
 * Formats log lines for a replaceable sink or stderr, reports failed assertions and holds the
 * content scale factor. One mutex guards the sink and stays locked while the sink runs, so a sink
 * must not call CCLog() or CCLogSetSink() itself. Message boxes are only logged.
 */
#include "CCCommon.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace cocos2d {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}
CCLogSink& sinkSlot()
{
    static CCLogSink sink;
    return sink;
}
std::atomic<float> g_contentScale{1.0f};
}  // namespace

void CCLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up an argument list, so it works on a copy. For "%d" and 42 it returns 2,
    // without the terminator, hence the extra byte below.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line = "Cocos2d: ";
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        line.append(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    line.push_back('\n');

    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sinkSlot()) {
        sinkSlot()(line);
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

void CCLogSetSink(CCLogSink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void CCMessageBox(const char* message, const char* title)
{
    CCLog("%s: %s", title ? title : "", message ? message : "");
}

void CCAssertFailed(const char* file, int line, const char* function, const char* expression, const char* message)
{
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.%s%s\n", expression, function, file,
                 line, message && *message ? " " : "", message ? message : "");
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

float CCContentScaleFactorValue()
{
    return g_contentScale.load(std::memory_order_relaxed);
}

void CCSetContentScaleFactorValue(float factor)
{
    g_contentScale.store(factor, std::memory_order_relaxed);
}

}  // namespace cocos2d

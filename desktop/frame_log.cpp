/*
 * Truncates the log on opening, then appends one line of stopwatch readings per frame.
 */
#include "frame_log.h"

bool FrameLog::open(const std::string& path)
{
    out_.open(path, std::ios::trunc);
    return static_cast<bool>(out_);
}

void FrameLog::frameEnded(int frame)
{
    const platform::ThreadLap lap = stopwatch_.lap();
    out_ << frame << ' ' << lap.wallMs << ' ';
    if (lap.asleepMs) {
        out_ << *lap.asleepMs;
    } else {
        // Keeps three columns when no sleep time was measured.
        out_ << '-';
    }
    out_ << '\n';
}

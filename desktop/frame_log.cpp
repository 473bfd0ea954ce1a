#include "frame_log.h"

#include <algorithm>
#include <cstdio>

std::optional<ThreadSchedule> readThreadSchedule()
{
    // "<ns running> <ns ready> <time slices>"
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file) return std::nullopt;
    unsigned long long running = 0, ready = 0;
    const bool read = std::fscanf(file, "%llu %llu", &running, &ready) == 2;
    std::fclose(file);
    if (!read) return std::nullopt;
    return ThreadSchedule{running / 1e6, ready / 1e6};
}

bool FrameLog::open(const std::string& path)
{
    out_.open(path, std::ios::trunc);
    return static_cast<bool>(out_);
}

void FrameLog::frameEnded(int frame)
{
    const auto now = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    out_ << frame << ' ' << wall << ' ';
    const std::optional<ThreadSchedule> schedule = readThreadSchedule();
    if (schedule && schedule_) {
        // What the wall time holds beyond running and waiting for a processor: a busy machine
        // makes frames longer but not this.
        const double used = (schedule->runningMs - schedule_->runningMs) + (schedule->readyMs - schedule_->readyMs);
        out_ << std::max(0.0, wall - used);
    } else {
        out_ << '-';
    }
    out_ << '\n';
    schedule_ = schedule;
}

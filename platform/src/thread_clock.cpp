/*
 * Splits a thread's elapsed time into wall time and time asleep, using the running and waiting
 * times the Linux kernel keeps for the calling thread.
 */
#include "platform/thread_clock.h"

#include <algorithm>
#include <cstdio>

namespace platform {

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

ThreadLap ThreadStopwatch::lap()
{
    const auto now = std::chrono::steady_clock::now();
    ThreadLap lap;
    lap.wallMs = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    const std::optional<ThreadSchedule> schedule = readThreadSchedule();
    // Needs a reading at both ends; otherwise asleepMs keeps its default.
    if (schedule && schedule_) {
        const double used = (schedule->runningMs - schedule_->runningMs) + (schedule->readyMs - schedule_->readyMs);
        // With 10 ms of wall time, 3 running and 1 ready, 6 were asleep. The two clocks are read
        // apart, so a small negative result becomes 0.
        lap.asleepMs = std::max(0.0, lap.wallMs - used);
    }
    schedule_ = schedule;
    return lap;
}

}  // namespace platform

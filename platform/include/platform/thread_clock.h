#pragma once
// A thread's own clock, read from the kernel's scheduler statistics: the time the thread ran
// and the time it waited, ready, for a processor. What a stretch of wall time holds beyond
// both is the time the thread slept (blocked on a socket, a lock, a disk read); a busy
// machine makes stretches longer but not that.
#include <chrono>
#include <optional>

namespace platform {

struct ThreadSchedule {
    double runningMs = 0, readyMs = 0;
};
// The calling thread's figures; empty where the system does not keep them.
std::optional<ThreadSchedule> readThreadSchedule();

struct ThreadLap {
    double wallMs = 0;
    std::optional<double> asleepMs;  // empty without scheduler statistics

    double asleepOrWallMs() const { return asleepMs.value_or(wallMs); }
};

// Times stretches of the thread that made it.
class ThreadStopwatch {
public:
    // The stretch since the last lap (or since the stopwatch was made); the next one starts.
    ThreadLap lap();

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::optional<ThreadSchedule> schedule_ = readThreadSchedule();
};

}  // namespace platform

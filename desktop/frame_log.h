#pragma once
// The frame log of --frame-log: one line a frame with its number, its wall time and the part of
// it the frame's thread spent asleep (neither running nor waiting to run), in milliseconds.
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

// A thread's own clock, read from the kernel's scheduler statistics: the time it ran and the
// time it waited, ready, for a processor. Empty where the system does not keep them.
struct ThreadSchedule {
    double runningMs = 0, readyMs = 0;
};
std::optional<ThreadSchedule> readThreadSchedule();

class FrameLog {
public:
    // False when the file cannot be written.
    bool open(const std::string& path);
    // Writes the line of the frame that just ended; call it on the thread that draws.
    void frameEnded(int frame);

private:
    std::ofstream out_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::optional<ThreadSchedule> schedule_ = readThreadSchedule();
};

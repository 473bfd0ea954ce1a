#pragma once
// The frame log of --frame-log: one line a frame with its number, its wall time and the part of
// it the frame's thread spent asleep (neither running nor waiting to run), in milliseconds.
#include <fstream>
#include <string>

#include "platform/thread_clock.h"

class FrameLog {
public:
    // False when the file cannot be written.
    bool open(const std::string& path);
    // Writes the line of the frame that just ended; call it on the thread that draws.
    void frameEnded(int frame);

private:
    std::ofstream out_;
    platform::ThreadStopwatch stopwatch_;
};

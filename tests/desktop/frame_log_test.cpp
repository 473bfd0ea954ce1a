#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "frame_log.h"
#include "test_support.h"

namespace {

// A frame that waits for a reply sleeps for the whole wait; one that works does not, however
// long a busy machine keeps it from a processor.
TEST(FrameLog, CountsTheTimeAFrameWaitsButNotTheTimeItWorks)
{
    if (!platform::readThreadSchedule()) GTEST_SKIP() << "no scheduler statistics on this system";
    // Until the thread has run 300 ms and 300 ms have passed: the scheduler's count of the
    // time run moves in steps, so its first reading may lag behind and end the work early.
    const auto spin = [] {
        const double start = platform::readThreadSchedule()->runningMs;
        const auto begun = std::chrono::steady_clock::now();
        while (platform::readThreadSchedule()->runningMs - start < 300 ||
               std::chrono::steady_clock::now() - begun < std::chrono::milliseconds(300)) {
        }
    };
    const auto waitForReply = [] {
        int ends[2];
        ASSERT_EQ(0, ::pipe(ends));
        pollfd reply{ends[0], POLLIN, 0};
        EXPECT_EQ(0, ::poll(&reply, 1, 300));
        ::close(ends[0]);
        ::close(ends[1]);
    };
    const auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    const std::function<void()> frames[] = {spin, waitForReply, sleep, spin};

    testsupport::TempDir dir;
    const std::string path = dir.file("frames.txt");
    {
        FrameLog log;
        ASSERT_TRUE(log.open(path));
        for (int frame = 0; frame < 4; ++frame) {
            frames[frame]();
            log.frameEnded(frame);
        }
    }
    std::ifstream in(path);
    const bool waits[] = {false, true, true, false};
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        int number = -1;
        double wall = 0, asleep = 0;
        ASSERT_TRUE(in >> number >> wall >> asleep);
        EXPECT_EQ(frame, number);
        EXPECT_GE(wall, 299.0);
        EXPECT_LE(asleep, wall);
        if (waits[frame]) {
            EXPECT_GE(asleep, 250.0);
        } else {
            EXPECT_LT(asleep, 100.0);
        }
    }
}

TEST(FrameLog, RefusesAFileItCannotWrite)
{
    FrameLog log;
    EXPECT_FALSE(log.open("/nonexistent-folder/frames.txt"));
}

}  // namespace

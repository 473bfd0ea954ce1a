// The director's queue for the HTTP package's completions: a task posted from any thread runs
// on the main thread at the start of the next frame, and is work a host script's settle waits
// for until it has run (also when the director is paused meanwhile).
#include <gtest/gtest.h>

#include <thread>

#include "CCPendingWork.h"
#include "engine_test_support.h"
#include "zkutil/engine/director_queue.h"

using namespace cocos2d;

namespace {

using DirectorQueueTest = testsupport::EngineTest;

TEST_F(DirectorQueueTest, APostedTaskIsPendingWorkUntilItRanOnTheMainThread)
{
    const int before = CCPendingWork::outstanding();
    const std::shared_ptr<zkutil::DirectorQueue> queue = zkutil::DirectorQueue::forSharedDirector();
    const std::thread::id main = std::this_thread::get_id();
    int ran = 0;
    bool onMain = false;
    std::thread([&] {
        queue->post([&] {
            ++ran;
            onMain = std::this_thread::get_id() == main;
        });
    }).join();
    EXPECT_EQ(CCPendingWork::outstanding(), before + 1);
    director->pause();
    frame(1.0 / 60);
    EXPECT_EQ(0, ran) << "a paused director runs no task";
    EXPECT_EQ(CCPendingWork::outstanding(), before + 1);
    director->resume();
    frame(1.0 / 60);
    EXPECT_EQ(1, ran);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(CCPendingWork::outstanding(), before);
}

}  // namespace

/*
 * Checks the director's task queue: tasks posted from this or other threads run on the main thread
 * inside a frame, in posting order and ahead of scheduled updates. Running tasks and the ticker
 * append to one shared log, so a test reads the order of events from it. Reference counts and a
 * destruction counter show who still holds a task. Worker threads only post; the log is written as
 * frames run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_test_support.h"

using namespace cocos2d;
using testsupport::EngineTest;

namespace {

// Log of what ran on the main thread, in order.
struct Log {
    std::vector<std::string> entries;
};

class Ticker : public CCObject {
public:
    explicit Ticker(Log* log) : m_log(log) {}
    void update(ccTime) override { m_log->entries.push_back("tick"); }

private:
    // Borrowed from the fixture, whose log outlives TearDown and so the ticker's last release.
    Log* m_log;
};

// A task like the system's: the creator's reference is given up by run().
class NamedTask : public CCSelector {
public:
    NamedTask(Log* log, std::string name, std::atomic<int>* destroyed = nullptr)
        : m_log(log), m_name(std::move(name)), m_destroyed(destroyed)
    {
    }
    ~NamedTask() override
    {
        if (m_destroyed) ++*m_destroyed;
    }
    // Optional extra work inside run(), used to post another task or read the reference count
    // mid-run.
    std::function<void()> also;
    // Set to false when the test must look at the task after its run; the test then calls
    // release() itself.
    bool releaseCreatorRef = true;
    void run() override
    {
        m_log->entries.push_back(m_name);
        if (also) also();
        // Kept last, since giving up this reference may leave the queue's as the only one keeping
        // the task alive.
        if (releaseCreatorRef) release();
    }

private:
    Log* m_log;
    std::string m_name;
    std::atomic<int>* m_destroyed;
};

class TaskQueueTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ticker = new Ticker(&log);
        // Lower priorities update first, so at -100 a task logged before "tick" also ran before
        // updates of higher priority values.
        CCScheduler::sharedScheduler()->scheduleUpdateForTarget(ticker, -100, false);
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        ticker->release();
    }
    Log log;
    Ticker* ticker = nullptr;
};

TEST_F(TaskQueueTest, TasksFromAWorkerRunInPostingOrderBeforeTheTick)
{
    std::atomic<int> destroyed{0};
    std::thread worker([&] {
        for (const char* name : {"A", "B", "C"}) {
            director->queueSelector(new NamedTask(&log, name, &destroyed));
        }
    });
    // Joining first makes the pending count exact: all three posts are done and no frame has run.
    worker.join();
    EXPECT_EQ(3u, director->pendingTaskCount());
    frame(0.01);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "tick"}), log.entries);
    EXPECT_EQ(3, destroyed.load()) << "each task is released after it ran";
    EXPECT_EQ(0u, director->pendingTaskCount());
}

TEST_F(TaskQueueTest, TaskPostedByATaskRunsNextFrame)
{
    NamedTask* first = new NamedTask(&log, "first");
    // Posts while the queue is being worked through; "second" has to wait for the next frame.
    first->also = [this] { director->queueSelector(new NamedTask(&log, "second")); };
    director->queueSelector(first);
    frame(0.01);
    EXPECT_EQ((std::vector<std::string>{"first", "tick"}), log.entries);
    frame(0.01);
    EXPECT_EQ((std::vector<std::string>{"first", "tick", "second", "tick"}), log.entries);
}

TEST_F(TaskQueueTest, TasksPostedWhilePausedRunInTheFirstFrameAfterResume)
{
    director->pause();
    std::thread worker([&] { director->queueSelector(new NamedTask(&log, "late")); });
    worker.join();
    frames(3, 0.25);
    // Empty also of ticks, so the pause held back the scheduler as well as the task.
    EXPECT_TRUE(log.entries.empty());
    director->resume();
    frame(0.01);
    EXPECT_EQ((std::vector<std::string>{"late", "tick"}), log.entries);
}

TEST_F(TaskQueueTest, QueueHoldsOneReferenceUntilAfterTheRun)
{
    NamedTask* task = new NamedTask(&log, "held");
    task->releaseCreatorRef = false;
    unsigned int countDuringRun = 0;
    task->also = [&] { countDuringRun = task->retainCount(); };
    director->queueSelector(task);
    // One reference from new, one from the queue.
    EXPECT_EQ(2u, task->retainCount());
    frame(0.01);
    EXPECT_EQ(2u, countDuringRun);
    EXPECT_EQ(1u, task->retainCount());
    frame(0.01);
    EXPECT_EQ((std::vector<std::string>{"held", "tick", "tick"}), log.entries) << "a task runs once";
    task->release();
}

TEST_F(TaskQueueTest, NullTaskIsIgnored)
{
    director->queueSelector(nullptr);
    EXPECT_EQ(0u, director->pendingTaskCount());
    frame(0.01);
    EXPECT_EQ((std::vector<std::string>{"tick"}), log.entries);
}

TEST_F(TaskQueueTest, TasksLeftAtDestructionAreReleasedWithoutRunning)
{
    NamedTask* task = new NamedTask(&log, "never");
    task->releaseCreatorRef = false;
    director->queueSelector(task);
    CCDirector::purgeSharedDirector();
    // The queue's reference is gone, and the test's own keeps the task readable here.
    EXPECT_EQ(1u, task->retainCount());
    EXPECT_TRUE(log.entries.empty());
    task->release();
}

TEST_F(TaskQueueTest, ManyPostersWhileFramesRun)
{
    constexpr int kPerThread = 400;
    constexpr int kThreads = 3;
    std::atomic<int> destroyed{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kPerThread; ++i) {
                director->queueSelector(new NamedTask(&log, std::to_string(w) + ":" + std::to_string(i), &destroyed));
                if (i % 50 == 0) std::this_thread::yield();
            }
        });
    }
    int guard = 0;
    // The destruction count tells when all 1200 tasks are finished; the frame limit makes a lost
    // task fail the test instead of hanging it.
    while (destroyed.load() < kPerThread * kThreads && guard++ < 100000) {
        frame(0.001);
    }
    for (auto& t : workers) t.join();
    // Runs whatever was posted after the loop reached its limit.
    frame(0.001);
    EXPECT_EQ(kPerThread * kThreads, destroyed.load());
    // Each poster's tasks ran in its posting order.
    std::vector<int> next(kThreads, 0);
    for (const std::string& e : log.entries) {
        if (e == "tick") continue;
        // An entry "2:17" is poster 2's task 17, so next[2] must be 17 and then becomes 18.
        // Posters may interleave freely.
        const int w = std::stoi(e.substr(0, e.find(':')));
        const int i = std::stoi(e.substr(e.find(':') + 1));
        ASSERT_EQ(next[w], i) << "poster " << w;
        ++next[w];
    }
}

}  // namespace

// The loading scene's worker protocol: one worker at a time, the finished flag and the
// progress written under the scene's mutex, the join only after the flag, and a scene that
// leaves while its worker runs waits for it and frees the result nobody took. Runs under
// ThreadSanitizer as well (test.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "game/scenes/loadingscene.h"

namespace {

// A scene with the base's worker and no screen.
class WorkerScene : public LoadingScene {
public:
    using LoadingScene::stopThread;
};

struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> steps{0};
};

// Writes its progress in steps, then waits at the gate, then sets the flag and returns a
// new int.
void* gatedWorker(LoadingThreadArgs* args)
{
    LoadingScene* scene = args->scene;
    Gate* gate = static_cast<Gate*>(args->arg);
    delete args;
    for (int i = 1; i <= 10; ++i) {
        scene->setLoadProgress(i / 10.0f);
        gate->steps.fetch_add(1);
    }
    while (!gate->open.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    scene->setThreadFinished();
    return new int(42);
}

int discarded = 0;
void discardInt(void* result)
{
    ++discarded;
    delete static_cast<int*>(result);
}

}  // namespace

TEST(LoadingWorker, JoinsOnlyAfterTheFinishedFlagAndHandsBackTheResult)
{
    WorkerScene scene;
    Gate gate;
    scene.runThread(&gatedWorker, &gate, &discardInt);
    EXPECT_TRUE(scene.hasThread());

    // The per-frame steps poll under the mutex while the worker writes.
    void* result = nullptr;
    while (gate.steps.load() < 10) {
        std::lock_guard<LoadingScene> step(scene);
        EXPECT_FALSE(scene.joinThreadIfFinished(result));
        const float p = scene.getLoadProgress();
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 1.0f);
    }
    // Not finished yet: false at once, the handle stays.
    EXPECT_FALSE(scene.joinThreadIfFinished(result));
    EXPECT_TRUE(scene.hasThread());
    EXPECT_EQ(result, nullptr);

    gate.open = true;
    bool joined = false;
    for (int i = 0; i < 5000 && !joined; ++i) {
        std::lock_guard<LoadingScene> step(scene);
        joined = scene.joinThreadIfFinished(result);
        if (!joined) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(joined);
    EXPECT_FALSE(scene.hasThread());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int*>(result), 42);
    EXPECT_FLOAT_EQ(scene.getLoadProgress(), 1.0f);
    delete static_cast<int*>(result);

    // A second worker after the join is allowed.
    Gate second;
    second.open = true;
    scene.runThread(&gatedWorker, &second, &discardInt);
    while (!scene.isThreadFinished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(scene.joinThreadIfFinished(result));
    delete static_cast<int*>(result);
}

TEST(LoadingWorker, LeavingWhileTheWorkerRunsWaitsForItAndFreesItsResult)
{
    discarded = 0;
    Gate gate;
    {
        WorkerScene* scene = new WorkerScene();
        scene->runThread(&gatedWorker, &gate, &discardInt);
        // The worker is still at the gate when the scene leaves; it is let go a little later.
        std::thread opener([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            gate.open = true;
        });
        scene->onExit();
        EXPECT_FALSE(scene->hasThread());
        EXPECT_TRUE(gate.open.load());
        opener.join();
        scene->release();
    }
    // The result nobody took was freed (LeakSanitizer would report it otherwise).
    EXPECT_EQ(discarded, 1);

    // Destroyed without leaving: the destructor waits as well.
    discarded = 0;
    Gate late;
    late.open = true;
    {
        WorkerScene* scene = new WorkerScene();
        scene->runThread(&gatedWorker, &late, &discardInt);
        scene->release();
    }
    EXPECT_EQ(discarded, 1);
}

TEST(LoadingWorkerDeathTest, ASecondWorkerBeforeTheJoinIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            WorkerScene scene;
            Gate gate;
            gate.open = true;
            scene.runThread(&gatedWorker, &gate, &discardInt);
            scene.runThread(&gatedWorker, &gate, &discardInt);
        },
        "loading_thread == 0L");
}

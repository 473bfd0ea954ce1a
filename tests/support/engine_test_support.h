#pragma once
// Helpers for tests of the scene graph, the director and input (link the engine library).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cocos2d.h"
#include "test_support.h"

namespace testsupport {

// A frame clock under the test's control. Installing it replaces the time of day
// the director reads; the destructor restores the system clock.
class FakeClock {
public:
    explicit FakeClock(long startSeconds = 1000)
    {
        m_micros = static_cast<int64_t>(startSeconds) * 1000000;
        cocos2d::CCTime::setSource([this](cocos2d::cc_timeval* tv) { return read(tv); });
    }
    ~FakeClock() { cocos2d::CCTime::setSource(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Moves the clock by seconds (negative: backwards), to the microsecond.
    void advance(double seconds)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_micros += static_cast<int64_t>(seconds * 1e6 + (seconds >= 0 ? 0.5 : -0.5));
    }
    // While failing, every read of the clock fails.
    void setFailing(bool failing)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failing = failing;
    }
    double now()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<double>(m_micros) / 1e6;
    }

private:
    bool read(cocos2d::cc_timeval* tv)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failing) {
            return false;
        }
        tv->tv_sec = static_cast<long>(m_micros / 1000000);
        tv->tv_usec = static_cast<long>(m_micros % 1000000);
        return true;
    }

    std::mutex m_mutex;
    int64_t m_micros = 0;
    bool m_failing = false;
};

// Puts every engine singleton back to its starting state: director (running scene,
// stack, queued tasks), scheduler, action manager, touch and keypad dispatchers,
// GL view, configuration, main-loop starter, clock source, renderer, and the
// engine core (autorelease pool, file utils, content scale). Destroy any
// CCApplication of the test before calling it.
inline void resetEngine()
{
    using namespace cocos2d;
    CCDirector::purgeSharedDirector();
    CCActionManager::purgeSharedManager();
    CCScheduler::purgeSharedScheduler();
    CCTouchDispatcher::purgeSharedDispatcher();
    CCKeypadDispatcher::purgeSharedDispatcher();
    CCIMEDispatcher::purgeSharedDispatcher();
    CCEGLView::sharedOpenGLView().reset();
    CCConfiguration::purgeConfiguration();
    CCDirectorCaller::reset();
    CCTime::setSource(nullptr);
    CCRenderer::setCurrent(nullptr);
    resetEngineCore();
}

// Attaches the GL view to the director and starts the frame loop.
inline cocos2d::CCDirector* startDirector()
{
    cocos2d::CCDirector* d = cocos2d::CCDirector::sharedDirector();
    d->setOpenGLView(&cocos2d::CCEGLView::sharedOpenGLView());
    d->startAnimation();
    return d;
}

// One frame: the clock moves by dt, then the director's loop runs once (which
// also drains the autorelease pool).
inline void runFrame(FakeClock& clock, double dt)
{
    clock.advance(dt);
    cocos2d::CCDirector::sharedDirector()->mainLoop();
}

inline void runFrames(FakeClock& clock, int n, double dt)
{
    for (int i = 0; i < n; ++i) {
        runFrame(clock, dt);
    }
}

// Frames of step seconds (the director caps a frame at 0.1 s) until seconds have passed.
inline void runFor(FakeClock& clock, double seconds, double step = 0.0625)
{
    for (double done = 0; done + 1e-9 < seconds; done += step) {
        runFrame(clock, step);
    }
}

// Sends touches to the touch dispatcher, one CCTouch per finger id for the whole
// gesture. Locations are view coordinates in design units (y down).
class TouchInjector {
public:
    ~TouchInjector()
    {
        for (auto& kv : m_touches) {
            kv.second->release();
        }
    }

    cocos2d::CCTouch* touch(int id) { return m_touches.count(id) ? m_touches[id] : nullptr; }

    void began(int id, float x, float y) { send(cocos2d::CCTOUCHBEGAN, {{id, cocos2d::CCPoint(x, y)}}); }
    void moved(int id, float x, float y) { send(cocos2d::CCTOUCHMOVED, {{id, cocos2d::CCPoint(x, y)}}); }
    void ended(int id) { send(cocos2d::CCTOUCHENDED, {{id, location(id)}}); }
    void cancelled(int id) { send(cocos2d::CCTOUCHCANCELLED, {{id, location(id)}}); }

    // Several fingers in one event.
    void send(unsigned int phase, const std::vector<std::pair<int, cocos2d::CCPoint>>& fingers)
    {
        using namespace cocos2d;
        CCSet* set = new CCSet();
        for (const auto& f : fingers) {
            CCTouch*& t = m_touches[f.first];
            if (!t) {
                t = new CCTouch(0, f.second.x, f.second.y);
            } else {
                t->SetTouchInfo(0, f.second.x, f.second.y);
            }
            set->addObject(t);
        }
        CCEvent* event = new CCEvent();
        CCTouchDispatcher* d = CCTouchDispatcher::sharedDispatcher();
        switch (phase) {
        case CCTOUCHBEGAN: d->touchesBegan(set, event); break;
        case CCTOUCHMOVED: d->touchesMoved(set, event); break;
        case CCTOUCHENDED: d->touchesEnded(set, event); break;
        default: d->touchesCancelled(set, event); break;
        }
        event->release();
        set->release();
        if (phase == CCTOUCHENDED || phase == CCTOUCHCANCELLED) {
            for (const auto& f : fingers) {
                m_touches[f.first]->release();
                m_touches.erase(f.first);
            }
        }
    }

private:
    cocos2d::CCPoint location(int id)
    {
        auto it = m_touches.find(id);
        return it == m_touches.end() ? cocos2d::CCPoint() : it->second->locationInView();
    }
    std::map<int, cocos2d::CCTouch*> m_touches;
};

inline bool pressBack()
{
    return cocos2d::CCKeypadDispatcher::sharedDispatcher()->dispatchKeypadMSG(cocos2d::kTypeBackClicked);
}

inline bool pressMenu()
{
    return cocos2d::CCKeypadDispatcher::sharedDispatcher()->dispatchKeypadMSG(cocos2d::kTypeMenuClicked);
}

// An application for tests: records the lifecycle calls; the launch results and
// the high-definition decision can be set (by default the engine's own decision).
class TestApplication : public cocos2d::CCApplication {
public:
    bool initResult = true;
    bool launchResult = true;
    std::function<bool()> hdDecision;
    std::vector<std::string> calls;

    bool initInstance() override
    {
        calls.push_back("initInstance");
        return initResult;
    }
    bool applicationDidFinishLaunching() override
    {
        calls.push_back("applicationDidFinishLaunching");
        return launchResult;
    }
    void applicationDidEnterBackground() override { calls.push_back("applicationDidEnterBackground"); }
    void applicationWillEnterForeground() override { calls.push_back("applicationWillEnterForeground"); }
    void applicationWillTerminate() override { calls.push_back("applicationWillTerminate"); }
    bool shouldUseHDAssets() override
    {
        return hdDecision ? hdDecision() : cocos2d::CCApplication::shouldUseHDAssets();
    }
};

// A clean engine with a fake clock, the director started and an empty scene
// running (entered in the first frame, with dt 0).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngine();
        clock = std::make_unique<FakeClock>();
        director = startDirector();
        scene = cocos2d::CCScene::node();
        director->runWithScene(scene);
        runFrame(*clock, 0);
    }
    void TearDown() override
    {
        resetEngine();
        clock.reset();
    }
    void frame(double dt) { runFrame(*clock, dt); }
    void frames(int n, double dt) { runFrames(*clock, n, dt); }
    void advance(double seconds, double step = 0.0625) { runFor(*clock, seconds, step); }

    std::unique_ptr<FakeClock> clock;
    cocos2d::CCDirector* director = nullptr;
    cocos2d::CCScene* scene = nullptr;
};

}  // namespace testsupport

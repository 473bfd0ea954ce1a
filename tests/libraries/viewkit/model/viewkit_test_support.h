#pragma once
// The small world of the view kit's model tests: a clean kit (clock at 0, no observers, no key
// window, fresh platform services) and helpers to tap and drag through a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vk/animation.h"
#include "vk/font.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace vktest {

inline void resetKit()
{
    vk::Window::clearKey();
    vk::Animator::shared().reset();
    vk::NotificationCenter::shared().reset();
    vk::setTextMeasure(nullptr);
    platform::reset();
    testsupport::resetEngineCore();
}

class KitTest : public ::testing::Test {
protected:
    void SetUp() override { resetKit(); }
    void TearDown() override { resetKit(); }

    // A key window of the screen in points.
    vk::Window* makeWindow(float w = 480, float h = 320, bool tablet = false)
    {
        vk::Window* window = vk::Window::create(vk::Size(w, h), tablet);
        window->makeKey();
        return window;
    }
    // Drains the autorelease pool, as the end of a frame does.
    static void drain() { cocos2d::CCPoolManager::getInstance()->finalize(); }
    static void advance(double seconds, double step = 1.0 / 60)
    {
        for (double t = 0; t < seconds - 1e-9; t += step) vk::Animator::shared().advance(std::min(step, seconds - t));
    }
    // Finger 0 down and up at a window point; answers whether the window took it.
    static bool tap(vk::Window* w, vk::Point p, int id = 0)
    {
        bool const taken = w->touchBegan(id, p);
        w->touchEnded(id, p);
        return taken;
    }
    // Finger 0 goes down at `from`, moves to `to` in `steps` even moves with a frame of the
    // clock (1/60 s) after each, rests there for `hold` frames (a slow drag lets its speed
    // die away) and lifts.
    static void drag(vk::Window* w, vk::Point from, vk::Point to, int steps = 6, int hold = 0)
    {
        w->touchBegan(0, from);
        for (int i = 1; i <= steps; ++i) {
            float const f = static_cast<float>(i) / static_cast<float>(steps);
            w->touchMoved(0, vk::Point(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
            vk::Animator::shared().advance(1.0 / 60);
        }
        for (int i = 0; i < hold; ++i) vk::Animator::shared().advance(1.0 / 60);
        w->touchEnded(0, to);
    }
};

// Records the notifications it hears, by name.
class Listener : public cocos2d::CCObject {
public:
    static Listener* create()
    {
        auto* l = new Listener();
        l->autorelease();
        return l;
    }
    void heard(vk::Notification const& n)
    {
        names.push_back(n.name);
        last = n;
    }
    std::vector<std::string> names;
    vk::Notification last;
};

}  // namespace vktest

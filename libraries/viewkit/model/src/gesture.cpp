/*
 * Turns touches into tap and pan gestures and tells the registered targets about them. The base
 * class follows one touch at a time, records its location and then calls the began, moved, ended
 * or cancelled hook, where the recognizer decides on its state. setState stores a state and calls
 * the targets, while writing m_state directly changes it silently. The state outlives the touch
 * and goes back to Possible when the next one begins.
 */
#include "vk/gesture.h"

#include <algorithm>
#include <cmath>

#include "vk/animation.h"
#include "vk/weak.h"

namespace vk {

namespace {

const float kTapSlop = 10.f;
const double kTapInterval = 0.35;
const float kPanThreshold = 10.f;

float distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(cocos2d::CCObject* target, Action action)
{
    // Targets are held weakly, so registering one does not keep it alive; setState skips those
    // that are gone.
    if (!target || !action) return;
    m_targets.push_back(Target{cocos2d::CCWeakRef<cocos2d::CCObject>(target), action});
}

void GestureRecognizer::removeTarget(cocos2d::CCObject* target)
{
    // A null target removes every registration.
    m_targets.erase(std::remove_if(m_targets.begin(), m_targets.end(),
                                   [&](Target const& t) { return !target || t.object.get() == target; }),
                    m_targets.end());
}

Point GestureRecognizer::locationIn(View const* v) const
{
    return v ? v->convertFromWindow(m_location) : m_location;
}

bool GestureRecognizer::hasRecognized() const
{
    return m_state == GestureState_Began || m_state == GestureState_Changed || m_state == GestureState_Ended;
}

void GestureRecognizer::setState(GestureState state)
{
    // The state is stored before the calls, so an action that reads it sees the new one. Possible
    // and Failed are never announced.
    m_state = state;
    if (state == GestureState_Possible || state == GestureState_Failed) return;
    // An action may drop the last outside reference to this recognizer, and the loop still needs
    // it afterwards.
    CallGuard keep(this);
    // A snapshot: an action may add or remove targets.
    std::vector<Target> const targets = m_targets;
    for (Target const& t : targets) {
        cocos2d::CCObject* object = t.object.get();
        if (!object) continue;
        CallGuard keepTarget(object);
        (object->*t.action)(this);
    }
}

void GestureRecognizer::touchBegan(Touch const& touch)
{
    // A second finger is ignored while one is being followed; -1 in m_touchId means that none is.
    if (!m_enabled || m_touchId >= 0) return;
    if (m_state != GestureState_Possible && m_state != GestureState_Ended && m_state != GestureState_Failed &&
        m_state != GestureState_Cancelled) {
        return;
    }
    if (m_state != GestureState_Possible) m_state = GestureState_Possible;
    m_touchId = touch.id;
    m_location = touch.location;
    began(touch);
}

void GestureRecognizer::touchMoved(Touch const& touch)
{
    if (touch.id != m_touchId) return;
    m_location = touch.location;
    moved(touch);
}

void GestureRecognizer::touchEnded(Touch const& touch)
{
    if (touch.id != m_touchId) return;
    m_location = touch.location;
    ended(touch);
    // The id is cleared only after the hook, so a touch that arrives from inside an action is
    // still turned away.
    m_touchId = -1;
    reset();
}

void GestureRecognizer::touchCancelled(Touch const& touch)
{
    if (touch.id != m_touchId) return;
    m_location = touch.location;
    cancelled(touch);
    m_touchId = -1;
    reset();
}

void GestureRecognizer::cancelled(Touch const&)
{
    // Targets hear of a cancellation only if they were told that the gesture had begun; otherwise
    // it fails quietly.
    if (m_state == GestureState_Began || m_state == GestureState_Changed) {
        setState(GestureState_Cancelled);
    } else {
        m_state = GestureState_Failed;
    }
}

// ---- tap

TapGestureRecognizer* TapGestureRecognizer::create(cocos2d::CCObject* target, Action action)
{
    auto* r = new TapGestureRecognizer();
    r->addTarget(target, action);
    r->autorelease();
    return r;
}

void TapGestureRecognizer::began(Touch const& touch)
{
    double const now = Animator::shared().now();
    // The gap runs from the release of the last tap to this press. With the values above, a press
    // 0.3 later and 20 away continues the run; one 0.4 later, or 31 away, starts a new count.
    bool const continues =
        m_taps > 0 && now - m_lastTapTime <= kTapInterval && distance(touch.location, m_lastTap) <= kTapSlop * 3;
    if (!continues) m_taps = 0;
}

void TapGestureRecognizer::moved(Touch const& touch)
{
    if (m_state == GestureState_Possible && distance(touch.location, touch.startLocation) > kTapSlop) {
        m_state = GestureState_Failed;
        m_taps = 0;
    }
}

void TapGestureRecognizer::ended(Touch const& touch)
{
    if (m_state != GestureState_Possible) return;
    // Checked again because the final location may lie outside the slop without a move having
    // reported it.
    if (distance(touch.location, touch.startLocation) > kTapSlop) {
        m_state = GestureState_Failed;
        m_taps = 0;
        return;
    }
    ++m_taps;
    m_lastTapTime = Animator::shared().now();
    m_lastTap = touch.location;
    // With two taps required, the first leaves the count at 1 and the state at Possible, with no
    // call. The second clears the count and then fires, so a third tap starts a new run.
    if (m_taps >= m_tapsRequired) {
        m_taps = 0;
        setState(GestureState_Ended);
    }
}

void TapGestureRecognizer::reset()
{
    // The state stays readable until the next touch begins.
}

// ---- pan

PanGestureRecognizer* PanGestureRecognizer::create(cocos2d::CCObject* target, Action action)
{
    auto* r = new PanGestureRecognizer();
    r->addTarget(target, action);
    r->autorelease();
    return r;
}

Point PanGestureRecognizer::translationIn(View const* v) const
{
    // Both points are converted with the view's present geometry before subtracting, so the result
    // is in the view's own units and a shift of its origin cancels out.
    Point const a = v ? v->convertFromWindow(m_start) : m_start;
    Point const b = v ? v->convertFromWindow(m_location) : m_location;
    return b - a;
}

void PanGestureRecognizer::setTranslation(Point translation, View const* v)
{
    // The start moves so that the translation reads as given.
    Point const here = v ? v->convertFromWindow(m_location) : m_location;
    // With the start at x 100 and the finger at 120 the translation is 20. Setting it to zero
    // moves the start to 120, so a finger at 125 then reads 5; an action can use this to take the
    // pan in steps.
    Point const start = here - translation;
    m_start = v ? v->convertToWindow(start) : start;
}

void PanGestureRecognizer::began(Touch const& touch)
{
    m_start = touch.location;
    m_velocity = Point();
    m_lastTime = touch.timestamp;
}

void PanGestureRecognizer::moved(Touch const& touch)
{
    double const dt = touch.timestamp - m_lastTime;
    // Two moves with the same timestamp would divide by zero, so the earlier velocity is kept.
    if (dt > 0) {
        m_velocity = Point(static_cast<float>((touch.location.x - touch.previousLocation.x) / dt),
                           static_cast<float>((touch.location.y - touch.previousLocation.y) / dt));
    }
    m_lastTime = touch.timestamp;
    if (m_state == GestureState_Possible) {
        if (distance(touch.location, touch.startLocation) >= kPanThreshold) {
            // The start moves to where the pan is recognized, so the distance spent on the
            // threshold is not counted. A touch that goes from 0 to 12 begins with translation 0,
            // and at 15 it reads 3. This must come before setState, whose actions may read the
            // translation.
            m_start = touch.location;
            setState(GestureState_Began);
        }
    } else if (m_state == GestureState_Began || m_state == GestureState_Changed) {
        setState(GestureState_Changed);
    }
}

void PanGestureRecognizer::ended(Touch const&)
{
    if (m_state == GestureState_Began || m_state == GestureState_Changed) {
        setState(GestureState_Ended);
    } else {
        m_state = GestureState_Failed;
    }
}

void PanGestureRecognizer::reset()
{
}

}  // namespace vk

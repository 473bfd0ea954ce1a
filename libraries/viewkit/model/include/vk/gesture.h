#pragma once
// Gesture recognisers: attached to a view, they see the touches that begin on it or on its
// subviews before the views do; once one recognises its gesture it sends its action to its
// targets (held weakly, kept alive for the call) and, by default, the views hear the touch
// cancelled. Recognisers above an enabled control leave the control's touches alone.
#include <vector>

#include "CCObject.h"
#include "CCWeakRef.h"
#include "vk/geometry.h"
#include "vk/view.h"

namespace vk {

enum GestureState {
    GestureState_Possible,
    GestureState_Began,
    GestureState_Changed,
    GestureState_Ended,  // also: recognised, for a discrete gesture such as a tap
    GestureState_Cancelled,
    GestureState_Failed,
};

class GestureRecognizer : public cocos2d::CCObject {
public:
    using Action = void (cocos2d::CCObject::*)(GestureRecognizer* recognizer);

    ~GestureRecognizer() override;

    void addTarget(cocos2d::CCObject* target, Action action);
    void removeTarget(cocos2d::CCObject* target);

    GestureState state() const { return m_state; }
    // The view it is attached to, or null.
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouches = cancels; }
    // Where the gesture is, in a view's space (null: the window's).
    Point locationIn(View const* v) const;
    // Began, changed or ended: the views no longer get the touch when it cancels touches.
    bool hasRecognized() const;

    // ---- from the window: the first touch on the view is followed, others are ignored
    virtual void touchBegan(Touch const& touch);
    virtual void touchMoved(Touch const& touch);
    virtual void touchEnded(Touch const& touch);
    virtual void touchCancelled(Touch const& touch);
    // Whether it also sees the touches that begin on an enabled control or a text view among
    // its view's descendants (a scroll view's drag does).
    virtual bool seesTouchesOfControls() const { return false; }

protected:
    GestureRecognizer() = default;
    virtual void began(Touch const& touch) {}
    virtual void moved(Touch const& touch) {}
    virtual void ended(Touch const& touch) {}
    virtual void cancelled(Touch const& touch);
    // Began, changed, ended and cancelled send the action.
    void setState(GestureState state);
    // Back to possible once the touch is over.
    virtual void reset() {}

    Point m_location;  // window points
    GestureState m_state = GestureState_Possible;

private:
    friend class View;
    struct Target {
        cocos2d::CCWeakRef<cocos2d::CCObject> object;
        Action action;
    };
    View* m_view = nullptr;
    std::vector<Target> m_targets;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
    int m_touchId = -1;
};

// Recognises a finger lifted within 10 points of where it went down; several taps in a row
// when asked, each within 0.35 s of the last.
class TapGestureRecognizer : public GestureRecognizer {
public:
    // Autoreleased.
    static TapGestureRecognizer* create(cocos2d::CCObject* target, Action action);
    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps < 1 ? 1 : taps; }

protected:
    void began(Touch const& touch) override;
    void moved(Touch const& touch) override;
    void ended(Touch const& touch) override;
    void reset() override;

private:
    int m_tapsRequired = 1;
    int m_taps = 0;
    double m_lastTapTime = -1;
    Point m_lastTap;
};

// Begins once the finger moved 10 points, changes with every move after, ends when it lifts.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static PanGestureRecognizer* create(cocos2d::CCObject* target, Action action);
    // Movement since the pan began, in a view's space (null: the window's).
    Point translationIn(View const* v) const;
    void setTranslation(Point translation, View const* v);
    // Points per second over the last move, in the window's space.
    Point velocity() const { return m_velocity; }

protected:
    void began(Touch const& touch) override;
    void moved(Touch const& touch) override;
    void ended(Touch const& touch) override;
    void reset() override;

private:
    Point m_start;
    Point m_velocity;
    double m_lastTime = 0;
};

}  // namespace vk

#define gesture_selector(_SELECTOR) static_cast<::vk::GestureRecognizer::Action>(&_SELECTOR)

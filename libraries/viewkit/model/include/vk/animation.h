#pragma once
// View animations on the kit's own clock, which the drawing library moves on every frame
// (the engine's scheduler) and tests move by hand. Inside `animate`'s changes, the frames,
// centres, bounds, alphas and scales set on views are recorded; they then move from their old
// values to the new ones over the duration, and reading them back shows where they are.
// Subviews resized by an animated superview move along.
#include <functional>
#include <memory>
#include <vector>

#include "CCObject.h"
#include "vk/geometry.h"

namespace vk {

class View;

enum Curve {
    Curve_EaseInOut,
    Curve_EaseIn,
    Curve_EaseOut,
    Curve_Linear,
};

struct AnimationOptions {
    double duration = 0.2;
    double delay = 0;
    Curve curve = Curve_EaseInOut;
};

// Hears true when the animation ran to its end, false when it was stopped or replaced.
using Completion = std::function<void(bool finished)>;

// Runs `changes` and animates what they set. Completions run from Animator::advance, never
// from inside this call, one frame later at the soonest.
void animate(AnimationOptions const& options, std::function<void()> const& changes, Completion completion = {});
void animate(double duration, std::function<void()> const& changes, Completion completion = {});

enum KeyframeProperty {
    KeyframeProperty_Scale,
    KeyframeProperty_Alpha,
};

// Moves a view's scale or alpha through `values`, value i at keyTimes[i] x duration, linearly
// between them. Key times run from 0 to 1 and do not decrease; without key times the values
// are spread evenly. The property ends at the last value. False (nothing changes) for no
// values or key times that do not match them.
bool animateKeyframes(View* view, KeyframeProperty property, std::vector<float> const& values,
                      std::vector<float> const& keyTimes, double duration, Completion completion = {});

class Animator {
public:
    static Animator& shared();

    // Moves the clock on by `seconds` (negative counts as 0): every animation takes its value
    // for the new time, then the completions of those that ended run, in the order the
    // animations began. Views animated are retained until their completion returned.
    void advance(double seconds);
    // Seconds since the start (or the last reset).
    double now() const { return m_now; }
    bool isAnimating(View const* view) const;
    size_t runningCount() const;
    // Stops a view's animations where they are; their completions hear false at the next advance.
    void removeAnimations(View* view);
    // Forgets every animation and ticker without calling completions and sets the clock to 0.
    void reset();

    // ---- per-frame work of views that move by themselves (scroll views coasting)
    // Returns false when it wants no more calls.
    using Tick = std::function<bool(double seconds)>;
    // Calls `tick` on every advance from the next one on, after the animations took their
    // values and before their completions; the owner is held weakly (a ticker whose owner is
    // gone is dropped) and kept alive for the call.
    void addTicker(cocos2d::CCObject* owner, Tick tick);
    void removeTickers(cocos2d::CCObject* owner);
    bool hasTicker(cocos2d::CCObject const* owner) const;

    // ---- used by the views' setters
    enum Property {
        Property_Geometry,  // centre and size together
        Property_Alpha,
        Property_Scale,
    };
    // Before a view changes an animatable property: inside `changes` the old value is kept.
    void willChange(View* view, Property property);

    struct Group;
    struct Capture;

private:
    friend void animate(AnimationOptions const&, std::function<void()> const&, Completion);
    friend bool animateKeyframes(View*, KeyframeProperty, std::vector<float> const&, std::vector<float> const&, double,
                                 Completion);
    Animator();
    ~Animator();
    void start(std::unique_ptr<Group> group);
    void dropTracks(View* view, Property property);
    void write(View* view, Property property, float const in[4]);

    double m_now = 0;
    bool m_applying = false;  // the animator itself sets values: nothing is recorded
    std::vector<std::unique_ptr<Group>> m_groups;
    std::vector<Capture*> m_captures;
    struct Ticker;
    std::vector<std::shared_ptr<Ticker>> m_tickers;
};

}  // namespace vk

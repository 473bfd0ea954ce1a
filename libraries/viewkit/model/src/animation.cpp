/*
 * Moves view properties over time on a clock that advance() pushes forward. animate() opens a
 * capture, runs the caller's changes while willChange() notes the old values, then puts those old
 * values back and queues a group that runs from old to new. Each advance() writes the values
 * between, calls the tickers, and runs the completions of ended groups last. Groups, tickers,
 * captures and the clock sit in one shared animator, and its m_applying flag makes willChange()
 * ignore the animator's own writes. A newer animation of the same view and property takes it away
 * from the older group.
 */
#include "vk/animation.h"

#include <algorithm>
#include <cmath>

#include "CCWeakRef.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {

namespace {

// The x of a cubic Bezier curve from (0, 0) to (1, 1) with control points (x1, y1), (x2, y2),
// solved for t; then its y.
float bezier(float x1, float y1, float x2, float y2, float x)
{
    // The end points 0 and 1 are fixed, so the term for the first vanishes and the last is just t
    // cubed.
    auto coord = [](float a, float b, float t) {
        float const u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // Bisection that begins with x itself as the guess. For ease-in at x = 0.5 the first guess
    // gives about 0.66, too far, so hi becomes 0.5 and the next guess is 0.25.
    float lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        float const cx = coord(x1, x2, t);
        if (std::fabs(cx - x) < 1e-6f) break;
        if (cx < x) {
            lo = t;
        } else {
            hi = t;
        }
        t = (lo + hi) / 2;
    }
    return coord(y1, y2, t);
}

float ease(Curve curve, float t)
{
    switch (curve) {
    case Curve_Linear: return t;
    case Curve_EaseIn: return bezier(0.42f, 0, 1, 1, t);
    case Curve_EaseOut: return bezier(0, 0, 0.58f, 1, t);
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case Curve_EaseInOut: break;
    }
    return bezier(0.42f, 0, 0.58f, 1, t);
}

}  // namespace

// One animate() or animateKeyframes() call. A group marked done stays in m_groups until the end of
// the next advance(), which hands finished to the completion.
struct Animator::Group {
    struct Track {
        View* view;
        Property property;
        // Geometry fills four slots with center x, center y, width and height; alpha and scale use
        // only the first.
        float from[4];
        float to[4];
    };
    std::vector<Track> tracks;
    std::vector<View*> views;  // retained, each once
    double start = 0;
    double delay = 0;
    double duration = 0;
    Curve curve = Curve_EaseInOut;
    Completion completion;
    bool done = false;
    bool finished = true;
    std::vector<float> values;  // key frames of the one track
    std::vector<float> keyTimes;

    // Views stay retained even after their tracks are dropped, until the completion has run or
    // reset() lets them go.
    void hold(View* v)
    {
        if (std::find(views.begin(), views.end(), v) == views.end()) {
            v->retain();
            views.push_back(v);
        }
    }
    void releaseViews()
    {
        for (View* v : views) v->release();
        views.clear();
    }
};

struct Animator::Ticker {
    cocos2d::CCWeakRef<cocos2d::CCObject> owner;
    Tick tick;
    // Set instead of erasing at once, because advance() may be walking a snapshot that still
    // contains this ticker.
    bool removed = false;
};

// Lives on the stack of animate() while the changes run.
struct Animator::Capture {
    struct Seen {
        View* view;
        Property property;
        float from[4];
    };
    std::vector<Seen> seen;  // views retained
};

namespace {

void readProperty(View* v, Animator::Property p, float out[4])
{
    switch (p) {
    case Animator::Property_Geometry:
        out[0] = v->center().x;
        out[1] = v->center().y;
        out[2] = v->bounds().size.width;
        out[3] = v->bounds().size.height;
        return;
    case Animator::Property_Alpha: out[0] = v->alpha(); break;
    case Animator::Property_Scale: out[0] = v->scale(); break;
    }
    out[1] = out[2] = out[3] = 0;
}

}  // namespace

Animator& Animator::shared()
{
    // Never destroyed: views it may still hold are released by reset(), not at exit.
    static Animator* animator = new Animator();
    return *animator;
}

Animator::Animator() = default;

Animator::~Animator()
{
    reset();
}

void Animator::willChange(View* view, Property property)
{
    if (m_applying) return;
    if (m_captures.empty()) {
        // Set outside an animation: the new value wins over a running one.
        if (!m_groups.empty()) dropTracks(view, property);
        return;
    }
    // With nested animate() calls the innermost one takes the change.
    Capture* c = m_captures.back();
    for (auto const& s : c->seen) {
        // The first value seen is the starting one: alpha set from 1 to 0.5 and then to 0 still
        // starts at 1.
        if (s.view == view && s.property == property) return;
    }
    Capture::Seen s{view, property, {0, 0, 0, 0}};
    readProperty(view, property, s.from);
    // Keeps the view alive should the changes let go of it; animate() releases it once the group
    // holds its own reference.
    view->retain();
    c->seen.push_back(s);
}

void Animator::write(View* v, Property p, float const in[4])
{
    switch (p) {
    case Property_Geometry: v->applyGeometry(Point(in[0], in[1]), Size(in[2], in[3])); break;
    case Property_Alpha: v->applyAlpha(in[0]); break;
    case Property_Scale: v->applyScale(in[0]); break;
    }
}

void animate(AnimationOptions const& options, std::function<void()> const& changes, Completion completion)
{
    Animator& a = Animator::shared();
    Animator::Capture capture;
    a.m_captures.push_back(&capture);
    if (changes) changes();
    a.m_captures.pop_back();

    auto g = std::make_unique<Animator::Group>();
    // A negative, infinite or NaN time counts as 0, so the progress computed later stays a real
    // number.
    double const duration = std::isfinite(options.duration) ? std::max(options.duration, 0.0) : 0.0;
    double const delay = std::isfinite(options.delay) ? std::max(options.delay, 0.0) : 0.0;
    g->start = a.m_now;
    g->delay = delay;
    g->duration = duration;
    g->curve = options.curve;
    g->completion = std::move(completion);
    // Without duration and delay no tracks are made: the views keep the values just set, and the
    // completion comes with the next advance().
    bool const immediate = duration <= 0 && delay <= 0;
    for (auto const& s : capture.seen) {
        Animator::Group::Track t{s.view, s.property, {s.from[0], s.from[1], s.from[2], s.from[3]}, {0, 0, 0, 0}};
        // Must be read before the old values are written back, while the view still has what the
        // changes gave it.
        readProperty(s.view, s.property, t.to);
        a.dropTracks(s.view, s.property);
        g->hold(s.view);
        if (!immediate) g->tracks.push_back(t);
    }
    // Back to where each property started; the clock moves it from there.
    a.m_applying = true;
    for (auto const& t : g->tracks) a.write(t.view, t.property, t.from);
    a.m_applying = false;
    for (auto const& s : capture.seen) s.view->release();
    // Also the case when the changes touched nothing: a two-second animation without tracks ends
    // at the next advance(), not after two seconds.
    if (g->tracks.empty()) g->done = true;
    a.start(std::move(g));
}

void animate(double duration, std::function<void()> const& changes, Completion completion)
{
    AnimationOptions o;
    o.duration = duration;
    animate(o, changes, std::move(completion));
}

bool animateKeyframes(View* view, KeyframeProperty property, std::vector<float> const& values,
                      std::vector<float> const& keyTimes, double duration, Completion completion)
{
    // Bad input is refused before anything is touched, and the completion is then not called.
    if (!view || values.empty() || (!keyTimes.empty() && keyTimes.size() != values.size())) return false;
    std::vector<float> times = keyTimes;
    if (times.empty()) {
        for (size_t i = 0; i < values.size(); ++i) {
            // Three values get the times 0, 0.5 and 1. A single value is handled apart, as the
            // division would be 0 / 0.
            times.push_back(values.size() == 1 ? 1.f : static_cast<float>(i) / static_cast<float>(values.size() - 1));
        }
    }
    for (size_t i = 0; i < times.size(); ++i) {
        // Times may repeat but not go back, since advance() searches them in ascending order.
        if (!std::isfinite(times[i]) || times[i] < 0 || times[i] > 1 || (i > 0 && times[i] < times[i - 1])) {
            return false;
        }
        if (!std::isfinite(values[i])) return false;
    }
    Animator& a = Animator::shared();
    Animator::Property const p =
        property == KeyframeProperty_Scale ? Animator::Property_Scale : Animator::Property_Alpha;
    auto g = std::make_unique<Animator::Group>();
    g->start = a.m_now;
    g->duration = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    g->curve = Curve_Linear;
    g->completion = std::move(completion);
    g->values = values;
    g->keyTimes = times;
    Animator::Group::Track t{view, p, {values.front(), 0, 0, 0}, {values.back(), 0, 0, 0}};
    a.dropTracks(view, p);
    g->hold(view);
    g->tracks.push_back(t);
    a.m_applying = true;
    // Shows the first key frame at once, or the last one if there is no time to animate.
    a.write(view, p, g->duration > 0 ? t.from : t.to);
    a.m_applying = false;
    if (g->duration <= 0) {
        g->tracks.clear();
        g->done = true;
    }
    a.start(std::move(g));
    return true;
}

void Animator::start(std::unique_ptr<Group> group)
{
    m_groups.push_back(std::move(group));
}

// Groups are only marked here, not erased. One that loses its last track reports false to its
// completion at the next advance(); one with tracks left carries on and still reports true.
void Animator::dropTracks(View* view, Property property)
{
    for (auto& g : m_groups) {
        if (g->done) continue;
        auto& tr = g->tracks;
        size_t const before = tr.size();
        tr.erase(std::remove_if(tr.begin(), tr.end(),
                                [&](Group::Track const& t) { return t.view == view && t.property == property; }),
                 tr.end());
        if (before != tr.size() && tr.empty()) {
            g->done = true;
            g->finished = false;
        }
    }
}

void Animator::removeAnimations(View* view)
{
    for (auto& g : m_groups) {
        if (g->done) continue;
        auto& tr = g->tracks;
        size_t const before = tr.size();
        tr.erase(std::remove_if(tr.begin(), tr.end(), [&](Group::Track const& t) { return t.view == view; }), tr.end());
        if (before != tr.size() && tr.empty()) {
            g->done = true;
            g->finished = false;
        }
    }
}

void Animator::advance(double seconds)
{
    // A zero, negative or non-finite step leaves the clock alone, yet tickers are still called,
    // with 0, and waiting completions still run.
    if (std::isfinite(seconds) && seconds > 0) m_now += seconds;
    m_applying = true;
    for (auto& g : m_groups) {
        if (g->done) continue;
        double const elapsed = m_now - g->start - g->delay;
        // Still in the delay; the view keeps the starting value written when the animation was
        // made.
        if (elapsed < 0) continue;
        float progress = g->duration > 0 ? static_cast<float>(std::min(elapsed / g->duration, 1.0)) : 1.f;
        for (auto const& t : g->tracks) {
            float v[4];
            if (!g->values.empty()) {
                // Linear between the key frames around the progress.
                size_t i = 1;
                while (i < g->keyTimes.size() && g->keyTimes[i] < progress) ++i;
                // Past the last key time the last value holds.
                if (i >= g->keyTimes.size() || g->values.size() == 1) {
                    v[0] = g->values.back();
                } else {
                    float const t0 = g->keyTimes[i - 1], t1 = g->keyTimes[i];
                    // Values 0, 1, 0 at times 0, 0.5, 1 with progress 0.75 give f = 0.5 and the
                    // value 0.5. Before the first key time f is negative, and the clamp holds the
                    // first value.
                    float const f = t1 > t0 ? (progress - t0) / (t1 - t0) : 1.f;
                    v[0] = g->values[i - 1] + (g->values[i] - g->values[i - 1]) * std::clamp(f, 0.f, 1.f);
                }
                v[1] = v[2] = v[3] = 0;
            } else {
                float const e = ease(g->curve, progress);
                for (int k = 0; k < 4; ++k) v[k] = t.from[k] + (t.to[k] - t.from[k]) * e;
                // Copies the target so that rounding cannot leave the view slightly off it.
                if (progress >= 1) std::copy(t.to, t.to + 4, v);
            }
            write(t.view, t.property, v);
        }
        if (progress >= 1) g->done = true;
    }
    m_applying = false;

    // Tickers, in the order they came; a snapshot, as a tick may add or remove tickers.
    std::vector<std::shared_ptr<Ticker>> const tickers = m_tickers;
    for (auto const& t : tickers) {
        // Catches a ticker removed by an earlier one in this same pass. One added during the pass
        // is not in the snapshot and waits for the next advance().
        if (t->removed) continue;
        cocos2d::CCObject* owner = t->owner.get();
        bool again = false;
        if (owner) {
            CallGuard keep(owner);
            Tick const tick = t->tick;
            again = tick(seconds > 0 && std::isfinite(seconds) ? seconds : 0);
        }
        // A ticker goes when its tick returns false or its owner no longer exists.
        if (!again) t->removed = true;
    }
    m_tickers.erase(
        std::remove_if(m_tickers.begin(), m_tickers.end(), [](std::shared_ptr<Ticker> const& t) { return t->removed; }),
        m_tickers.end());

    // Completions last, oldest first; they may start or stop animations.
    std::vector<std::unique_ptr<Group>> ended;
    // Ended groups are moved out before any completion runs, since a completion may add to
    // m_groups and upset the iteration.
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        if ((*it)->done) {
            ended.push_back(std::move(*it));
            it = m_groups.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& g : ended) {
        if (g->completion) {
            Completion c = std::move(g->completion);
            c(g->finished);
        }
        // Released after the completion, which can therefore still use the views.
        g->releaseViews();
    }
}

// A view waiting out a delay counts as animating, as its tracks already exist.
bool Animator::isAnimating(View const* view) const
{
    for (auto const& g : m_groups) {
        if (g->done) continue;
        for (auto const& t : g->tracks) {
            if (t.view == view) return true;
        }
    }
    return false;
}

size_t Animator::runningCount() const
{
    size_t n = 0;
    for (auto const& g : m_groups) n += g->done ? 0 : 1;
    return n;
}

void Animator::addTicker(cocos2d::CCObject* owner, Tick tick)
{
    if (!owner || !tick) return;
    auto t = std::make_shared<Ticker>();
    t->owner.set(owner);
    t->tick = std::move(tick);
    m_tickers.push_back(std::move(t));
}

// Only marks; the next advance() erases. This makes it usable from inside a tick.
void Animator::removeTickers(cocos2d::CCObject* owner)
{
    for (auto& t : m_tickers) {
        if (t->owner.get() == owner) t->removed = true;
    }
}

bool Animator::hasTicker(cocos2d::CCObject const* owner) const
{
    for (auto const& t : m_tickers) {
        // Without the check on owner, a null argument would match a ticker whose owner is gone.
        if (!t->removed && t->owner.get() == owner && owner) return true;
    }
    return false;
}

// Drops everything without running completions and sets the clock back to 0.
void Animator::reset()
{
    // The marks stop an advance() in progress from calling the rest of its snapshot.
    for (auto& t : m_tickers) t->removed = true;
    m_tickers.clear();
    std::vector<std::unique_ptr<Group>> groups;
    // Emptied before the views are released, so code run by a release finds no groups left.
    groups.swap(m_groups);
    for (auto& g : groups) g->releaseViews();
    m_now = 0;
}

}  // namespace vk

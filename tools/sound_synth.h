#pragma once
// The synthesis primitives of make-bundle-sounds: a seeded noise source, envelopes and a
// mono or stereo float buffer with tones, noise, plucked strings, bells and loop folding.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bundlesounds {

const int kRate = 22050;
const double kPi = 3.14159265358979323846;

// A small deterministic generator (xorshift64*), seeded per sound.
class Noise {
public:
    explicit Noise(uint64_t seed) : m_state(seed ? seed : 0x9e3779b97f4a7c15ULL) {}
    uint64_t next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545f4914f6cdd1dULL;
    }
    // Uniform in [-1, 1).
    double bipolar() { return static_cast<double>(next() >> 11) / 4503599627370496.0 - 1.0; }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t m_state;
};

inline uint64_t hashName(const std::string& name)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : name) {
        h = (h ^ c) * 1099511628211ULL;
    }
    return h;
}

inline double midiHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Attack, then hold, then an exponential or linear release to silence at the end.
struct Env {
    double attack = 0.005;
    double decay = 0.0;     // exponential decay time constant in seconds; 0: none
    double release = 0.02;  // linear fade at the end
};

inline double envAt(const Env& e, double t, double dur)
{
    if (t < 0 || t >= dur) {
        return 0.0;
    }
    double v = e.attack > 0 && t < e.attack ? t / e.attack : 1.0;
    if (e.decay > 0) {
        v *= std::exp(-t / e.decay);
    }
    if (e.release > 0 && dur - t < e.release) {
        v *= (dur - t) / e.release;
    }
    return v;
}

// A mono or stereo float buffer with the synthesis primitives.
class Synth {
public:
    Synth(int channels, double seconds, uint64_t seed)
        : m_channels(channels), m_frames(static_cast<size_t>(seconds * kRate)), m_noise(seed)
    {
        m_l.assign(m_frames, 0.f);
        m_r.assign(m_frames, 0.f);
    }

    Noise& rng() { return m_noise; }
    double seconds() const { return static_cast<double>(m_frames) / kRate; }
    int channels() const { return m_channels; }

    // A tone: partials given as (frequency multiple, amplitude); vibrato depth in semitones.
    void tone(double start, double dur, double hz, double amp, const Env& env,
              const std::vector<std::pair<double, double>>& partials = {{1, 1}}, double pan = 0, double vibratoHz = 0,
              double vibratoDepth = 0, double glideTo = 0)
    {
        std::vector<double> phase(partials.size(), 0.0);
        forRange(start, dur, pan, [&](double t) {
            double f = hz;
            if (glideTo > 0) {
                f = hz * std::pow(glideTo / hz, t / dur);
            }
            if (vibratoDepth > 0) {
                f *= std::pow(2.0, vibratoDepth * std::sin(2 * kPi * vibratoHz * t) / 12.0);
            }
            double s = 0;
            for (size_t i = 0; i < partials.size(); ++i) {
                phase[i] += 2 * kPi * f * partials[i].first / kRate;
                s += partials[i].second * std::sin(phase[i]);
            }
            return s * amp * envAt(env, t, dur);
        });
    }

    // Low-passed noise; `smooth` in (0, 1): higher is darker. `wobbleHz` modulates the level.
    void noise(double start, double dur, double amp, double smooth, const Env& env, double pan = 0, double wobbleHz = 0,
               double wobbleDepth = 0)
    {
        double lp = 0, lp2 = 0;
        forRange(start, dur, pan, [&](double t) {
            lp += (1 - smooth) * (m_noise.bipolar() - lp);
            lp2 += (1 - smooth) * (lp - lp2);
            double level = 1.0;
            if (wobbleDepth > 0) {
                level = 1.0 - wobbleDepth * 0.5 * (1 + std::sin(2 * kPi * wobbleHz * t));
            }
            // Darker noise is quieter; make up part of the loss.
            return lp2 * amp * level * envAt(env, t, dur) * (1.0 + 4.0 * smooth);
        });
    }

    // A plucked string (Karplus-Strong).
    void pluck(double start, double dur, double hz, double amp, double pan = 0, double damping = 0.996)
    {
        const size_t period = std::max<size_t>(2, static_cast<size_t>(kRate / hz));
        std::vector<double> line(period);
        for (double& v : line) {
            v = m_noise.bipolar();
        }
        size_t i = 0;
        double dc = 0;
        Env env;
        env.attack = 0.002;
        env.release = 0.05;
        forRange(start, dur, pan, [&](double t) {
            const size_t j = (i + 1) % period;
            const double out = line[i];
            line[i] = damping * 0.5 * (line[i] + line[j]);
            i = j;
            dc += 0.002 * (out - dc);
            return (out - dc) * amp * envAt(env, t, dur);
        });
    }

    // A bell or metal strike: inharmonic partials with their own decays.
    void bell(double start, double dur, double hz, double amp, double pan = 0, double decay = 1.2)
    {
        static const double ratios[] = {0.5, 1.0, 1.19, 1.56, 2.0, 2.51, 3.01};
        static const double levels[] = {0.35, 1.0, 0.45, 0.3, 0.35, 0.18, 0.12};
        for (int k = 0; k < 7; ++k) {
            Env e;
            e.attack = 0.002;
            e.decay = decay / (1.0 + 0.6 * k);
            e.release = 0.05;
            tone(start, dur, hz * ratios[k], amp * levels[k] * 0.4, e, {{1, 1}}, pan);
        }
    }

    // A knock: a short pitched thump with a click of noise.
    void knock(double start, double hz, double amp, double pan = 0)
    {
        Env e;
        e.attack = 0.001;
        e.decay = 0.04;
        e.release = 0.01;
        tone(start, 0.18, hz, amp, e, {{1, 1}, {2.3, 0.4}}, pan, 0, 0, hz * 0.7);
        Env n;
        n.attack = 0.0005;
        n.decay = 0.01;
        n.release = 0.005;
        noise(start, 0.05, amp * 0.5, 0.3, n, pan);
    }

    // A bird chirp: a fast sine sweep.
    void chirp(double start, double dur, double f0, double f1, double amp, double pan = 0)
    {
        Env e;
        e.attack = dur * 0.2;
        e.release = dur * 0.4;
        tone(start, dur, f0, amp, e, {{1, 1}, {2, 0.1}}, pan, 0, 0, f1);
    }

    // Makes the end join the start: the tail past `loopSeconds` is faded into the beginning.
    // The buffer then holds exactly loopSeconds.
    void foldLoop(double loopSeconds)
    {
        const size_t n = static_cast<size_t>(loopSeconds * kRate);
        const size_t tail = m_frames - n;
        for (size_t i = 0; i < tail; ++i) {
            const double w = static_cast<double>(i) / tail;
            m_l[i] = static_cast<float>(m_l[i] * w + m_l[n + i] * (1 - w));
            m_r[i] = static_cast<float>(m_r[i] * w + m_r[n + i] * (1 - w));
        }
        m_frames = n;
        m_l.resize(n);
        m_r.resize(n);
    }

    // For one-shots, fades the first and last samples in and out; then scales the peak to `peak`.
    void finish(double peak, bool oneShot)
    {
        const size_t fade = std::min<size_t>(m_frames / 4, oneShot ? 256 : 0);
        for (size_t i = 0; i < fade; ++i) {
            const float g = static_cast<float>(i) / fade;
            m_l[i] *= g;
            m_r[i] *= g;
            m_l[m_frames - 1 - i] *= g;
            m_r[m_frames - 1 - i] *= g;
        }
        float top = 1e-6f;
        for (size_t i = 0; i < m_frames; ++i) {
            top = std::max(top, std::max(std::fabs(m_l[i]), std::fabs(m_r[i])));
        }
        const float gain = static_cast<float>(peak) / top;
        for (size_t i = 0; i < m_frames; ++i) {
            m_l[i] *= gain;
            m_r[i] *= gain;
        }
    }

    const std::vector<float>& left() const { return m_l; }
    const std::vector<float>& right() const { return m_r; }
    size_t frames() const { return m_frames; }

private:
    template <typename F>
    void forRange(double start, double dur, double pan, F&& sample)
    {
        const double gl = std::min(1.0, 1.0 - pan), gr = std::min(1.0, 1.0 + pan);
        const size_t from = static_cast<size_t>(std::max(0.0, start) * kRate);
        const size_t count = static_cast<size_t>(dur * kRate);
        for (size_t k = 0; k < count && from + k < m_frames; ++k) {
            const double v = sample(static_cast<double>(k) / kRate);
            if (m_channels == 1) {
                m_l[from + k] += static_cast<float>(v);
            } else {
                m_l[from + k] += static_cast<float>(v * gl);
                m_r[from + k] += static_cast<float>(v * gr);
            }
        }
    }

    int m_channels;
    size_t m_frames;
    Noise m_noise;
    std::vector<float> m_l, m_r;
};

}  // namespace bundlesounds

#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CCPlatformMacros.h"

namespace zkutil {

// 32-bit linear congruential generator, state' = 1 - 1255789435 * state (mod 2^32).
// Outputs are built from the top two bits of successive states, so k bits take k/2 steps.
class Rand {
public:
    // Seeded with the current time in whole seconds.
    Rand();
    explicit Rand(unsigned int seed);

    void setSeed(unsigned int seed) { m_state = seed; }
    unsigned int getState() const { return m_state; }

    // One step; the top bit of the new state.
    bool nextBool();
    // 16 bits (8 steps).
    unsigned short nextShort();
    // 32 bits (16 steps) scaled by 2^-32; lies in [0, 1].
    float nextFloat();
    // 32 bits; 0 <= result < n for n > 0, 0 for n == 0.
    int nextInt(int n);
    // 32 bits; min(a, b) <= result <= max(a, b).
    int nextInt(int a, int b);
    // Standard normal value by the polar method (32 steps per attempt).
    float nextGaussian();

    // A random element; one element is returned without drawing.
    template <typename T>
    const T& oneOf(const std::vector<T>& vec)
    {
        CCAssert(vec.size(), "Rand::oneOf needs at least one element");
        if (vec.size() == 1) {
            return vec[0];
        }
        return vec[static_cast<size_t>(nextInt(0, static_cast<int>(vec.size()) - 1))];
    }

    // The raw step and bit assembly, public for tests and tools.
    unsigned int step();
    uint32_t nextBits(int bits);

private:
    uint32_t m_state;
};

// The process-wide generator of the game's rules, seeded from the clock at start-up; setSeed
// makes a run repeatable.
extern Rand globalRand;
// The interface's own generator (scenery, sounds, particles, looks): what the screens draw never
// moves the rules' generator, so a town runs the same with a view and without one.
extern Rand viewRand;

// A generator's state as it stands, put back when the guard ends unless kept: what a refused
// or merely checked step drew leaves no trace.
class RandGuard {
public:
    explicit RandGuard(Rand& rand = globalRand) : m_rand(rand), m_state(rand.getState()) {}
    ~RandGuard()
    {
        if (!m_kept) m_rand.setSeed(m_state);
    }
    RandGuard(const RandGuard&) = delete;
    RandGuard& operator=(const RandGuard&) = delete;
    void keep() { m_kept = true; }

private:
    Rand& m_rand;
    unsigned int m_state;
    bool m_kept = false;
};

}  // namespace zkutil

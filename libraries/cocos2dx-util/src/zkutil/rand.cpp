/*
 * Turns one 32-bit state into random bits, bools, integers and floats. Each draw goes through
 * step, so the number and order of calls decide all later results, and equal seeds with equal
 * calls repeat a sequence. The two global generators share no state.
 */
#include "zkutil/rand.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace zkutil {

namespace {
constexpr double kMaxBits = 4294967295.0;
}

Rand globalRand;
Rand viewRand;

Rand::Rand() : m_state(static_cast<uint32_t>(std::time(nullptr)))
{
}

Rand::Rand(unsigned int seed) : m_state(seed)
{
}

unsigned int Rand::step()
{
    m_state = 1u - 1255789435u * m_state;
    return m_state;
}

uint32_t Rand::nextBits(int bits)
{
    uint32_t result = 0;
    for (int i = 0; i < bits / 2; ++i) {
        // The high bits are used because the low bits of a generator modulo a power of two repeat
        // after short periods. Top bits 10 and then 01 assemble to 1001, or 9.
        result = (result << 2) + (step() >> 30);
    }
    return result;
}

bool Rand::nextBool()
{
    return (step() >> 31) != 0;
}

unsigned short Rand::nextShort()
{
    return static_cast<unsigned short>(nextBits(16));
}

float Rand::nextFloat()
{
    // Exact scaling: multiplying by a power of two does not round again.
    return static_cast<float>(nextBits(32)) * (1.0f / 4294967296.0f);
}

int Rand::nextInt(int n)
{
    uint32_t bits = nextBits(32);
    int result = static_cast<int>(std::trunc(bits / kMaxBits * n));
    // The largest draw divides to exactly 1, so n = 6 would give 6 without this limit.
    if (n > 0 && result > n - 1) {
        result = n - 1;
    }
    return result;
}

int Rand::nextInt(int a, int b)
{
    int lo = std::min(a, b);
    int hi = std::max(a, b);
    uint32_t bits = nextBits(32);
    // 64-bit arithmetic: the span of two extreme ints does not fit in an int.
    double span = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
    long long value = static_cast<long long>(lo) + static_cast<long long>(std::trunc(bits / kMaxBits * span));
    return static_cast<int>(std::min(static_cast<long long>(hi), value));
}

float Rand::nextGaussian()
{
    for (;;) {
        uint32_t b1 = nextBits(32);
        uint32_t b2 = nextBits(32);
        double u = 2.0 * b1 / kMaxBits - 1.0;
        double v = 2.0 * b2 / kMaxBits - 1.0;
        double s = u * u + v * v;
        // Points outside the unit circle are redrawn, as is the origin, where the logarithm has no
        // finite value.
        if (s >= 1.0 || s == 0.0) {
            continue;
        }
        float f = static_cast<float>(std::sqrt(-2.0 * std::log(s) / s));
        return static_cast<float>(u * f);
    }
}

}  // namespace zkutil

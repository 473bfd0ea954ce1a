/*
 * Pins the exact sequence of the Rand generator as well as its ranges. Draws are built from two
 * bits per step, so the tests count steps and compare states as well as values. Exact numbers
 * matter because a change in how many steps a draw takes shifts the later draws from the same
 * seed. Seeds are fixed, so even the statistical test gives the same result each run.
 */
#include "zkutil/rand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <string>

using zkutil::Rand;

namespace {

// Number of steps between two states (bounded search).
int stepsBetween(unsigned int from, unsigned int to, int limit = 10000)
{
    Rand r(from);
    // The state is compared before stepping, so a draw that uses no steps gives 0.
    for (int n = 0; n <= limit; ++n) {
        if (r.getState() == to) return n;
        r.step();
    }
    return -1;
}

// Top 25 bits of its first 32-bit draw are ones: the float draw rounds up to 1.
constexpr unsigned int kSeedNearMax = 39727766u;

}  // namespace

TEST(RandTest, StepSequenceFromZero)
{
    Rand r(0);
    EXPECT_EQ(r.step(), 1u);
    EXPECT_EQ(r.step(), 3039177862u);
    EXPECT_EQ(r.step(), 106965407u);
}

TEST(RandTest, KnownDrawsFromSeedZero)
{
    EXPECT_FALSE(Rand(0).nextBool());
    // The first states are 1, 3039177862 and 106965407, whose top two bits are 00, 10 and 00.
    // These begin the 16 bits of 8652: 00 10 00 01 11 00 11 00.
    EXPECT_EQ(Rand(0).nextShort(), 8652);
    Rand r(0);
    EXPECT_EQ(r.nextInt(100), 13);
    EXPECT_EQ(r.nextInt(100), 53);
}

TEST(RandTest, BitsAreTopTwoBitsOfSuccessiveStates)
{
    Rand r(12345);
    Rand manual(12345);
    unsigned int expected = 0;
    for (int i = 0; i < 8; ++i) {
        // The first pair ends up highest: eight steps of two bits fill the 16 bits of a short.
        expected = (expected << 2) | (manual.step() >> 30);
    }
    EXPECT_EQ(r.nextShort(), expected);
}

TEST(RandTest, DrawCounts)
{
    struct Case {
        const char* op;
        std::function<void(Rand&)> draw;
        int steps;
    };
    const std::vector<int> one{7};
    const std::vector<int> two{1, 2};
    // Sixteen steps give 32 bits. Picking from a single element needs no choice and must leave the
    // state alone.
    const Case cases[] = {
        {"nextBool", [](Rand& r) { r.nextBool(); }, 1},
        {"nextShort", [](Rand& r) { r.nextShort(); }, 8},
        {"nextFloat", [](Rand& r) { r.nextFloat(); }, 16},
        {"nextInt(n)", [](Rand& r) { r.nextInt(10); }, 16},
        {"nextInt(a,b)", [](Rand& r) { r.nextInt(3, 9); }, 16},
        {"oneOf one", [&](Rand& r) { EXPECT_EQ(r.oneOf(one), 7); }, 0},
        {"oneOf two", [&](Rand& r) { r.oneOf(two); }, 16},
    };
    for (unsigned int seed : {0u, 1u, 987654321u}) {
        for (const auto& c : cases) {
            Rand r(seed);
            c.draw(r);
            EXPECT_EQ(stepsBetween(seed, r.getState()), c.steps) << c.op << " seed " << seed;
        }
    }
}

TEST(RandTest, GaussianUsesWholeAttemptsOf32Steps)
{
    for (unsigned int seed = 0; seed < 50; ++seed) {
        Rand r(seed);
        float g = r.nextGaussian();
        EXPECT_TRUE(std::isfinite(g));
        int steps = stepsBetween(seed, r.getState());
        ASSERT_GT(steps, 0);
        // An attempt may have to be repeated, so only a multiple of 32 can be required, not a
        // fixed number.
        EXPECT_EQ(steps % 32, 0) << "seed " << seed;
    }
}

TEST(RandTest, GaussianLooksStandardNormal)
{
    Rand r(42);
    const int n = 20000;
    double sum = 0, sumSq = 0;
    for (int i = 0; i < n; ++i) {
        double g = r.nextGaussian();
        sum += g;
        sumSq += g * g;
    }
    double mean = sum / n;
    double variance = sumSq / n - mean * mean;
    // The standard error of the mean over 20000 samples is about 0.007, so 0.05 leaves ample room.
    // For the variance it is about 0.01.
    EXPECT_NEAR(mean, 0.0, 0.05);
    EXPECT_NEAR(variance, 1.0, 0.05);
}

TEST(RandTest, RangesHold)
{
    Rand r(7);
    std::set<int> seenSwapped;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(r.nextInt(1), 0);
        EXPECT_EQ(r.nextInt(0), 0);
        // Bounds given in reverse are swapped, and both ends are included. With one argument the
        // upper limit is excluded, and a limit of 0 gives 0.
        int v = r.nextInt(5, 2);
        ASSERT_GE(v, 2);
        ASSERT_LE(v, 5);
        seenSwapped.insert(v);
        int w = r.nextInt(10);
        ASSERT_GE(w, 0);
        ASSERT_LT(w, 10);
        int m = r.nextInt(-3, -3);
        ASSERT_EQ(m, -3);
        float f = r.nextFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_EQ(seenSwapped, (std::set<int>{2, 3, 4, 5}));
}

TEST(RandTest, ExtremeDrawsStayInRange)
{
    EXPECT_EQ(Rand(kSeedNearMax).nextFloat(), 1.0f);
    // A fraction of 1.0 times 100 would be 100, outside the range, so the result has to be capped
    // at 99.
    EXPECT_EQ(Rand(kSeedNearMax).nextInt(100), 99);
    EXPECT_EQ(Rand(kSeedNearMax).nextInt(-5, 5), 5);
    // The span of the whole int range must not overflow.
    int full = Rand(kSeedNearMax).nextInt(INT_MIN, INT_MAX);
    EXPECT_GT(full, INT_MAX - 100);
    // Swapping the bounds has to work at the extremes too, and give the same draw.
    EXPECT_EQ(Rand(0).nextInt(INT_MAX, INT_MIN), Rand(0).nextInt(INT_MIN, INT_MAX));
    EXPECT_LE(Rand(kSeedNearMax).nextInt(INT_MAX), INT_MAX - 1);
}

TEST(RandTest, SameSeedSameSequence)
{
    Rand a(2024), b(2024);
    const std::vector<std::string> names{"a", "b", "c"};
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(a.nextBool(), b.nextBool());
        ASSERT_EQ(a.nextShort(), b.nextShort());
        ASSERT_EQ(a.nextFloat(), b.nextFloat());
        ASSERT_EQ(a.nextInt(17), b.nextInt(17));
        ASSERT_EQ(a.nextInt(-4, 9), b.nextInt(-4, 9));
        ASSERT_EQ(a.nextGaussian(), b.nextGaussian());
        // Comparing addresses shows that both generators picked the same position in the shared
        // vector.
        ASSERT_EQ(&a.oneOf(names), &b.oneOf(names));
    }
    EXPECT_EQ(a.getState(), b.getState());
}

TEST(RandTest, GlobalGeneratorIsSeedable)
{
    zkutil::globalRand.setSeed(0);
    EXPECT_EQ(zkutil::globalRand.nextShort(), 8652);
    zkutil::globalRand.setSeed(0);
    EXPECT_EQ(zkutil::globalRand.nextShort(), 8652);
}

TEST(RandDeathTest, OneOfEmptyStops)
{
    Rand r(1);
    const std::vector<int> empty;
    // The pattern is a regular expression matched against the error output of the dying child
    // process, hence the escaped parentheses.
    EXPECT_DEATH(r.oneOf(empty), "vec.size\\(\\)");
}

// Weighted random choice.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zkutil/weighted_choice.h"

namespace {

typedef std::vector<std::pair<float, std::string>> Choices;

TEST(WeightedChoiceTest, SharesPickInListOrder)
{
    // The weights add up to 4, so u = 0.25 gives a share of 1.0, which still belongs to "a", while
    // 0.26 gives 1.04 and passes to "b". Each upper bound is inclusive.
    const Choices choices = {{1.0f, "a"}, {2.0f, "b"}, {1.0f, "c"}};
    struct Case {
        float u;
        const char* expected;
    };
    const Case cases[] = {{0.0f, "a"}, {0.25f, "a"}, {0.26f, "b"}, {0.75f, "b"}, {0.76f, "c"}, {1.0f, "c"}};
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, zkutil::chooseWeighted(choices, c.u)) << c.u;
    }
}

TEST(WeightedChoiceTest, RoundingNeverRunsOffTheList)
{
    // Summed and then subtracted in float, these weights leave a small positive share at u = 1.
    const Choices choices = {{0.1f, "a"}, {0.9f, "b"}, {1.1f, "c"}, {0.7f, "d"}};
    float share = 0.0f;
    for (auto const& c : choices) share += c.first;
    for (auto const& c : choices) share -= c.first;
    // Makes sure the rounding case really arises on this build; without a leftover share the check
    // below would prove nothing.
    ASSERT_GT(share, 0.0f);
    EXPECT_EQ("d", zkutil::chooseWeighted(choices, 1.0f));
}

TEST(WeightedChoiceTest, SingleChoiceDrawsNothingAndWeightsHold)
{
    zkutil::Rand rand(12345u);
    // Even a weight of 0 is returned when it is the sole choice, and the generator state stays at
    // its seed.
    const Choices one = {{0.0f, "only"}};
    EXPECT_EQ("only", zkutil::oneOf(one, rand));
    EXPECT_EQ(12345u, rand.getState());

    const Choices choices = {{1.0f, "rare"}, {3.0f, "common"}, {0.0f, "never"}};
    std::map<std::string, int> counts;
    for (int i = 0; i < 4000; ++i) {
        ++counts[zkutil::oneOf(choices, rand)];
    }
    EXPECT_EQ(0, counts["never"]);
    // A quarter of 4000 draws is 1000, with a standard deviation of about 27, so 150 leaves ample
    // room.
    EXPECT_NEAR(1000, counts["rare"], 150);
    EXPECT_NEAR(3000, counts["common"], 150);
}

}  // namespace

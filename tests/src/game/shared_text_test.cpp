#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "game/shared_text.h"

namespace {

using game::sharedText;

// Each text has one copy, asked for in any order, texts that differ in a single byte or in
// their length included, and from another thread.
TEST(SharedTextTest, OneCopyPerText)
{
    const std::vector<std::string> texts = {
        "",
        "a",
        "b",
        "ab",
        "house_1",
        "house_2",
        "house_10",
        "aXbcd",
        "aYbcd",
        "abcXd",
        "abcYd",
        "townsman",
        "townswoman",
        "skin_red",
        "skin_rex",
        std::string(300, 'z'),
        std::string(301, 'z'),
        std::string("a\0b", 3),
    };
    std::vector<std::string const*> first;
    for (std::string const& text : texts) {
        first.push_back(sharedText(text));
    }
    // Over and over, forwards and backwards, as a load mixes its ids.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
            const size_t k = round % 2 == 0 ? i : texts.size() - 1 - i;
            std::string const* shared = sharedText(texts[k]);
            ASSERT_EQ(texts[k], *shared) << k;
            EXPECT_EQ(first[k], shared) << k;
        }
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
            EXPECT_NE(first[i], first[j]) << i << " " << j;
        }
    }
    std::vector<std::string const*> elsewhere(texts.size());
    std::thread other([&] {
        for (size_t i = texts.size(); i > 0; --i) {
            elsewhere[i - 1] = sharedText(texts[i - 1]);
        }
    });
    other.join();
    EXPECT_EQ(first, elsewhere);
}

}  // namespace

/*
 * Checks string helpers that trim, change case, compare affixes, split and print integers, using
 * literal inputs and expected results. Table tests loop over rows and stream the inputs into the
 * failure message, so a failing row can be told from its neighbours. The tests share no state and
 * may run in any order.
 */
#include "zkutil/strutil.h"

#include <gtest/gtest.h>

using zkutil::StrUtil;

TEST(StrUtilTest, TrimRemovesCWhiteSpaceAtBothEnds)
{
    EXPECT_EQ(StrUtil::trim(" \t\v\f a b \f\v\t "), "a b");
    EXPECT_EQ(StrUtil::trim("   "), "");
    EXPECT_EQ(StrUtil::trim(""), "");
    EXPECT_EQ(StrUtil::trim("x"), "x");
}

TEST(StrUtilTest, CaseMappingIsBytewise)
{
    // The two bytes after "abc-1" are one UTF-8 letter. They must come through unchanged, since
    // mapping them one at a time would break the encoding.
    EXPECT_EQ(StrUtil::toLower("AbC-1\xC3\x84"), "abc-1\xC3\x84");
    EXPECT_EQ(StrUtil::toUpper("aBc_z"), "ABC_Z");
}

TEST(StrUtilTest, PrefixAndSuffix)
{
    struct Case {
        const char* text;
        const char* affix;
        bool starts;
        bool ends;
    };
    const Case cases[] = {
        {"building_bakery", "building_", true, false},
        {"abc", "", true, true},
        {"", "", true, true},
        {"ab", "abc", false, false},
        {"abcabc", "abc", true, true},
        {"xabc", "abc", false, true},
        {"mod_tax", "tax", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrUtil::startsWith(c.text, c.affix), c.starts) << c.text << " / " << c.affix;
        EXPECT_EQ(StrUtil::endsWith(c.text, c.affix), c.ends) << c.text << " / " << c.affix;
    }
}

TEST(StrUtilTest, SplitTable)
{
    struct Case {
        const char* text;
        const char* sep;
        bool keepEmpty;
        // The result counts separators found, not items: "a,,b" gives 2 whether two or three items
        // come out, and text without a separator gives 0 and no items.
        int count;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a,,b", ",", false, 2, {"a", "b"}},
        {"a,,b", ",", true, 2, {"a", "", "b"}},
        {"abc", ",", true, 0, {}},
        {"a,", ",", true, 1, {"a", ""}},
        {"a,", ",", false, 1, {"a"}},
        {",", ",", true, 1, {"", ""}},
        {"", ",", true, 0, {}},
        {"abc", "", true, 0, {}},
        {"a::b::c", "::", false, 2, {"a", "b", "c"}},
        {"aaa", "aa", true, 1, {"", "a"}},  // occurrences do not overlap
        {"1;2;3;4;5;6", ";", false, 5, {"1", "2", "3", "4", "5", "6"}},
    };
    for (const auto& c : cases) {
        // split() appends to the vector, so the entry put in beforehand must survive in front of
        // the new items.
        std::vector<std::string> out{"keep"};
        EXPECT_EQ(StrUtil::split(c.text, c.sep, out, c.keepEmpty), c.count) << c.text;
        std::vector<std::string> expected{"keep"};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(out, expected) << c.text << " sep " << c.sep << " keepEmpty " << c.keepEmpty;
    }
}

TEST(StrUtilTest, IntegersToDecimalText)
{
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // its sign is applied.
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-12, "-12"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases) {
        EXPECT_EQ(zkutil::toString<int>(c.first), c.second);
    }
}

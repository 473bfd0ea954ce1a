#include "game/map/object_serialization.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using game::map::SortedMapping;

template <class K, class V>
std::vector<std::pair<K, V>> entriesOf(SortedMapping<K, V> const& mapping)
{
    return std::vector<std::pair<K, V>>(mapping.begin(), mapping.end());
}

TEST(ObjectMapping, RecordIndicesInLoadOrderAreFoundAtTheirPlace)
{
    SortedMapping<unsigned short, int> mapping;
    for (unsigned short i = 0; i < 300; ++i) {
        mapping.emplace_hint(mapping.end(), i, 1000 + i);
    }
    for (unsigned short i = 0; i < 300; ++i) {
        auto it = mapping.find(i);
        ASSERT_NE(it, mapping.end());
        EXPECT_EQ(it->second, 1000 + i);
    }
    EXPECT_EQ(mapping.find(300), mapping.end());
    EXPECT_EQ(mapping.find(0xFFFF), mapping.end());
}

// A record without an object leaves a gap: the later indices no longer sit at their own
// position and are searched for.
TEST(ObjectMapping, IndicesAfterAGapAreStillFound)
{
    SortedMapping<unsigned short, int> mapping;
    for (unsigned short i : {0, 1, 3, 4, 9}) {
        mapping.emplace(i, i * 10);
    }
    EXPECT_EQ(mapping.find(2), mapping.end());
    EXPECT_EQ(mapping.count(2), 0u);
    for (unsigned short i : {0, 1, 3, 4, 9}) {
        ASSERT_NE(mapping.find(i), mapping.end());
        EXPECT_EQ(mapping.find(i)->second, i * 10);
    }
    EXPECT_EQ(mapping.find(5), mapping.end());
    EXPECT_EQ(mapping.find(8), mapping.end());
}

TEST(ObjectMapping, EntriesInAnyOrderStaySortedAndTheFirstOfAKeyStays)
{
    SortedMapping<unsigned short, int> mapping{{7, 70}, {2, 20}, {5, 50}, {2, 99}};
    EXPECT_EQ(entriesOf(mapping), (std::vector<std::pair<unsigned short, int>>{{2, 20}, {5, 50}, {7, 70}}));
    auto again = mapping.emplace(5, 51);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->second, 50);
    auto added = mapping.emplace(0, 1);
    EXPECT_TRUE(added.second);
    EXPECT_EQ(added.first, mapping.begin());
    mapping[3] = 30;
    mapping[7] = 71;
    EXPECT_EQ(entriesOf(mapping),
              (std::vector<std::pair<unsigned short, int>>{{0, 1}, {2, 20}, {3, 30}, {5, 50}, {7, 71}}));
    mapping = {{1, 1}};
    EXPECT_EQ(mapping.size(), 1u);
    EXPECT_EQ(mapping.find(2), mapping.end());
}

// Saving numbers objects by address; a repeated object keeps its first number.
TEST(ObjectMapping, ObjectsByAddress)
{
    int objects[4] = {};
    SortedMapping<int const*, unsigned short> mapping;
    for (int const* object : {&objects[2], &objects[0], &objects[3], &objects[0]}) {
        mapping.emplace(object, static_cast<unsigned short>(mapping.size()));
    }
    ASSERT_EQ(mapping.size(), 3u);
    EXPECT_EQ(mapping.find(&objects[2])->second, 0);
    EXPECT_EQ(mapping.find(&objects[0])->second, 1);
    EXPECT_EQ(mapping.find(&objects[3])->second, 2);
    EXPECT_EQ(mapping.find(&objects[1]), mapping.end());
    EXPECT_EQ(mapping.find(nullptr), mapping.end());
    EXPECT_EQ(mapping.begin()->first, &objects[0]);
}

}  // namespace

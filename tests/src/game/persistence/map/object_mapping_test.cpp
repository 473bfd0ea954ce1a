#include "game/map/object_serialization.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using game::map::MapObject;
using game::map::ObjectNumbering;
using game::map::SortedMapping;

// Copies the entries in iteration order, so that a comparison checks the sorting as well as the
// contents.
template <class K, class V>
std::vector<std::pair<K, V>> entriesOf(SortedMapping<K, V> const& mapping)
{
    return std::vector<std::pair<K, V>>(mapping.begin(), mapping.end());
}

TEST(ObjectMapping, RecordIndicesInLoadOrderAreFoundAtTheirPlace)
{
    SortedMapping<unsigned short, int> mapping;
    for (unsigned short i = 0; i < 300; ++i) {
        // Ascending keys with the end as hint leave key i at position i, the case in which an
        // index can be found without a search.
        mapping.emplace_hint(mapping.end(), i, 1000 + i);
    }
    for (unsigned short i = 0; i < 300; ++i) {
        auto it = mapping.find(i);
        ASSERT_NE(it, mapping.end());
        EXPECT_EQ(it->second, 1000 + i);
    }
    // 300 is the size, so it is the first position past the end: a direct look at that place has
    // to be bounded. The largest key tests the same far outside.
    EXPECT_EQ(mapping.find(300), mapping.end());
    EXPECT_EQ(mapping.find(0xFFFF), mapping.end());
}

// A record without an object leaves a gap: the later indices no longer sit at their own
// position and are searched for.
TEST(ObjectMapping, IndicesAfterAGapAreStillFound)
{
    SortedMapping<unsigned short, int> mapping;
    // Key 3 sits at position 2, 4 at position 3 and 9 at position 4.
    for (unsigned short i : {0, 1, 3, 4, 9}) {
        mapping.emplace(i, i * 10);
    }
    // Position 2 exists but holds key 3, so the key found there has to be compared before it is
    // returned.
    EXPECT_EQ(mapping.find(2), mapping.end());
    EXPECT_EQ(mapping.count(2), 0u);
    for (unsigned short i : {0, 1, 3, 4, 9}) {
        ASSERT_NE(mapping.find(i), mapping.end());
        EXPECT_EQ(mapping.find(i)->second, i * 10);
    }
    // 5 equals the size and 8 exceeds it; both fall between the keys 4 and 9, so the search must
    // not return its neighbour 9.
    EXPECT_EQ(mapping.find(5), mapping.end());
    EXPECT_EQ(mapping.find(8), mapping.end());
}

TEST(ObjectMapping, EntriesInAnyOrderStaySortedAndTheFirstOfAKeyStays)
{
    // Key 2 comes twice: 20 stays and 99 is dropped.
    SortedMapping<unsigned short, int> mapping{{7, 70}, {2, 20}, {5, 50}, {2, 99}};
    EXPECT_EQ(entriesOf(mapping), (std::vector<std::pair<unsigned short, int>>{{2, 20}, {5, 50}, {7, 70}}));
    // A refused insertion returns the entry already there, still with 50.
    auto again = mapping.emplace(5, 51);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->second, 50);
    auto added = mapping.emplace(0, 1);
    EXPECT_TRUE(added.second);
    EXPECT_EQ(added.first, mapping.begin());
    // Unlike `emplace`, the index operator overwrites: 3 is new and goes between 2 and 5, while 7
    // changes from 70 to 71.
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
        // The size is taken before the insertion, so the numbers run 0, 1, 2. The second
        // `&objects[0]` offers 3 and is refused, which leaves the size at 3 and no number skipped.
        mapping.emplace(object, static_cast<unsigned short>(mapping.size()));
    }
    ASSERT_EQ(mapping.size(), 3u);
    EXPECT_EQ(mapping.find(&objects[2])->second, 0);
    EXPECT_EQ(mapping.find(&objects[0])->second, 1);
    EXPECT_EQ(mapping.find(&objects[3])->second, 2);
    EXPECT_EQ(mapping.find(&objects[1]), mapping.end());
    EXPECT_EQ(mapping.find(nullptr), mapping.end());
    // Sorted by address, not by number: `&objects[0]` is first although it was added second.
    EXPECT_EQ(mapping.begin()->first, &objects[0]);
}

// Stand-ins for objects at `stride` bytes apart: only their addresses are used.
MapObject const* placeAt(std::vector<unsigned char> const& block, size_t stride, size_t i)
{
    // The result must never be dereferenced, as no `MapObject` lives there.
    return reinterpret_cast<MapObject const*>(block.data() + i * stride);
}

// Numbering a save's objects: each gets the count of distinct objects before it in the list
// (a repeated one keeps its first number), whatever their addresses, so that layouts
// which make the addresses' hashes collide or wrap around the table number alike.
TEST(ObjectNumbering, NumbersFollowTheListWhateverTheAddresses)
{
    struct Case {
        const char* what;
        size_t stride;
        size_t count;
        // The list: positions into the block, in list order (from `count` and `reversed`
        // when empty), with repeats where `repeatEvery` is not 0.
        bool reversed;
        // With 7, the seventh object (i = 6) is followed by a repeat of `list[3]`, and so on after
        // every seventh.
        size_t repeatEvery;
        bool reserved;
    } const cases[] = {
        {"one object", 16, 1, false, 0, true},
        {"neighbours in address order", 16, 3000, false, 0, true},
        {"neighbours against address order", 16, 3000, true, 0, true},
        {"odd spacing", 48, 2000, false, 0, true},
        {"a page apart", 4096, 1500, false, 0, true},
        {"a megabyte apart", size_t(1) << 20, 300, true, 0, true},
        {"repeats, table grown while numbering", 32, 2500, false, 7, false},
        {"repeats, against address order", 4096, 1200, true, 3, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Real memory backs every address, so the megabyte case takes about 300 MB while it runs.
        std::vector<unsigned char> block(c.stride * c.count + 1);
        std::vector<MapObject const*> list;
        for (size_t i = 0; i < c.count; ++i) {
            const size_t at = c.reversed ? c.count - 1 - i : i;
            list.push_back(placeAt(block, c.stride, at));
            if (c.repeatEvery && i % c.repeatEvery == c.repeatEvery - 1) {
                // The list has at least i + 1 entries here, so i / 2 is always a valid position.
                list.push_back(list[i / 2]);
            }
        }
        // The reference result: `std::map` also ignores a repeated key, so its size is the count
        // of distinct objects so far.
        std::map<MapObject const*, unsigned short> expected;
        for (MapObject const* object : list) {
            expected.emplace(object, static_cast<unsigned short>(expected.size()));
        }
        ObjectNumbering numbering;
        if (c.reserved) {
            // The list's length counts repeats too, so it is enough for all distinct objects.
            // Without it the table has to grow and keep the numbers already given.
            numbering.reserve(list.size());
        }
        for (MapObject const* object : list) {
            auto added = numbering.emplace(object, static_cast<unsigned short>(numbering.size()));
            ASSERT_NE(added.first, numbering.end());
            EXPECT_EQ(added.first->first, object);
            EXPECT_EQ(added.first->second, expected.at(object));
        }
        EXPECT_EQ(numbering.size(), expected.size());
        for (auto const& entry : expected) {
            auto it = numbering.find(entry.first);
            ASSERT_NE(it, numbering.end());
            EXPECT_EQ(it->second, entry.second);
        }
        // Places between the objects were never numbered.
        if (c.stride > 1) {
            for (size_t i = 0; i < c.count; ++i) {
                MapObject const* between =
                    reinterpret_cast<MapObject const*>(block.data() + i * c.stride + c.stride / 2);
                // Half a stride past each object, such as 8 bytes at stride 16. The assertion
                // stops at the first failure instead of reporting thousands.
                ASSERT_EQ(numbering.find(between), numbering.end());
            }
        }
        EXPECT_EQ(numbering.find(nullptr), numbering.end());
        EXPECT_EQ(numbering.count(nullptr), 0u);
    }
}

TEST(ObjectNumbering, EmptyNullAndClearedTablesFindNothing)
{
    std::vector<unsigned char> block(64);
    MapObject const* a = placeAt(block, 16, 0);
    MapObject const* b = placeAt(block, 16, 1);

    // Lookups have to work before anything was inserted or reserved.
    ObjectNumbering none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.find(a), none.end());
    EXPECT_EQ(none.count(a), 0u);

    // `a` is given twice and keeps 4, so two entries remain.
    ObjectNumbering numbering{{a, 4}, {b, 9}, {a, 5}};
    EXPECT_EQ(numbering.size(), 2u);
    EXPECT_EQ(numbering.find(a)->second, 4);
    EXPECT_EQ(numbering.find(b)->second, 9);
    // Null is no object and can't be a key: nothing is added and the returned iterator is the end.
    auto refused = numbering.emplace(nullptr, 1);
    EXPECT_FALSE(refused.second);
    EXPECT_EQ(refused.first, numbering.end());
    EXPECT_EQ(numbering.size(), 2u);

    MapObject const* c = placeAt(block, 16, 2);
    numbering[c] = 7;
    EXPECT_EQ(numbering.find(c)->second, 7);
    // Reading a known key through the index operator adds nothing; the size of 3 comes from `c`
    // alone.
    EXPECT_EQ(numbering[a], 4);
    EXPECT_EQ(numbering.size(), 3u);
    // The assignment has to be harmless: the value goes nowhere that a lookup finds, and the size
    // stays.
    numbering[nullptr] = 3;
    EXPECT_EQ(numbering.find(nullptr), numbering.end());
    EXPECT_EQ(numbering.size(), 3u);

    numbering.clear();
    EXPECT_TRUE(numbering.empty());
    EXPECT_EQ(numbering.find(a), numbering.end());
    EXPECT_EQ(numbering.find(b), numbering.end());
    // After clearing, `b` counts as new and takes 0 in place of its old 9, and adding it must not
    // bring `a` back.
    EXPECT_TRUE(numbering.emplace(b, 0).second);
    EXPECT_EQ(numbering.find(b)->second, 0);
    EXPECT_EQ(numbering.find(a), numbering.end());
}

}  // namespace

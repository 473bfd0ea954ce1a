/*
 * Tests resource ids, the registry, ordering, localized names and the merging of amounts.
 * Constructing a Resource registers it and destroying it removes it again, so each test keeps its
 * resources as locals. The id counter and the string table are shared, and the fixture resets them
 * so that no test depends on another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/eco/resource.h"
#include "zklang/string_table.h"

namespace {

using game::eco::Resource;
using game::eco::ResourceAmount;

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override { Resource::resetNextId(); }
    void TearDown() override
    {
        Resource::resetNextId();
        zkutil::StringTable::purgeSharedTable();
    }
};

TEST_F(ResourceTest, IdsCountOnFromExplicitIds)
{
    Resource none(0, "none", 0x0000, 0, 0, 0);
    Resource prestige(1, "prestige", 0x0001, 0, 0, 1.0f);
    Resource wood("wood", 0x0101, 1, 2, 0.1f);
    Resource stone("stone", 0x0102, 1, 2, 0.1f);
    // 150 does not fit a signed char, so ids are cast on the way in and compared as unsigned char.
    // An explicit id also moves the counter: bread gets 151, not 4.
    Resource fish(static_cast<char>(150), "fish", 0x0201, 1, 2, 0.1f);
    Resource bread("bread", 0x0202, 1, 2, 0.1f);

    EXPECT_EQ(2, wood.getId());
    EXPECT_EQ(3, stone.getId());
    EXPECT_EQ(150, static_cast<unsigned char>(fish.getId()));
    EXPECT_EQ(151, static_cast<unsigned char>(bread.getId()));

    EXPECT_EQ(&fish, (game::TypeRegistry<char, const Resource>::findInstance(static_cast<char>(150))));
    EXPECT_EQ(&stone, Resource::findByName("stone"));
    EXPECT_EQ(nullptr, Resource::findByName("gold"));
    EXPECT_EQ("res_wood.png", wood.getIconFrameName());
}

TEST_F(ResourceTest, DestroyedResourceIsUnregistered)
{
    {
        Resource temp(7, "temp", 1, 0, 0, 0);
        EXPECT_EQ(&temp, Resource::findByName("temp"));
    }
    EXPECT_EQ(nullptr, Resource::findByName("temp"));
    EXPECT_EQ(nullptr, (game::TypeRegistry<char, const Resource>::findInstance(7)));
}

TEST_F(ResourceTest, EqualityByIdOrderBySortKey)
{
    // a has the lower id but the higher sort key, so the comparisons tell the two apart.
    Resource a(10, "a", 0x0201, 0, 0, 0);
    Resource b(11, "b", 0x0101, 0, 0, 0);
    EXPECT_TRUE(a == a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    // Only the resource decides the order: 9 of b still sorts before 1 of a. The empty amount has
    // no resource and comes first.
    EXPECT_TRUE(ResourceAmount(&b, 9) < ResourceAmount(&a, 1));
    EXPECT_TRUE(ResourceAmount::empty < ResourceAmount(&b, 0));
    EXPECT_EQ(ResourceAmount(&a, 1.5f), ResourceAmount(&a, 1.5f));
    EXPECT_NE(ResourceAmount(&a, 1.5f), ResourceAmount(&b, 1.5f));
    EXPECT_NE(ResourceAmount(&a, 1.5f), ResourceAmount(&a, 2.0f));
    EXPECT_EQ(nullptr, ResourceAmount::empty.resource);
}

TEST_F(ResourceTest, LocalizedNamesAndHarvestFallback)
{
    Resource grain(20, "grain", 1, 0, 0, 0);
    Resource fish(21, "fish", 2, 0, 0, 0);
    auto& table = zkutil::StringTable::sharedTable();
    table.insert("T_GAME_RESSOURCE_GRAIN", "Grain");
    table.insert("T_GAME_HARVEST_GRAIN", "Harvested grain");
    table.insert("T_GAME_RESSOURCE_FISH", "Fish");

    EXPECT_EQ("Grain", grain.getLocalizedName());
    EXPECT_EQ("Harvested grain", grain.getLocalizedHarvestName());
    // Fish has no harvest entry, so its plain name is used.
    EXPECT_EQ("Fish", fish.getLocalizedHarvestName());
}

TEST_F(ResourceTest, MergeAddsToSameResourceOrAppends)
{
    Resource a(30, "a", 1, 0, 0, 0);
    Resource b(31, "b", 2, 0, 0, 0);
    std::vector<ResourceAmount> list = {ResourceAmount(&a, 1.0f)};
    game::eco::mergeResourceAmount(list, ResourceAmount(&a, 2.5f));
    // a adds up to 1 + 2.5 + 1 = 4.5. b is appended once and then grows to 1.5, so duplicates
    // within the added list merge too.
    game::eco::mergeResourceAmounts(list,
                                    {ResourceAmount(&b, 1.0f), ResourceAmount(&a, 1.0f), ResourceAmount(&b, 0.5f)});
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(ResourceAmount(&a, 4.5f), list[0]);
    EXPECT_EQ(ResourceAmount(&b, 1.5f), list[1]);
}

TEST_F(ResourceTest, AutomaticIdPastTheRangeStops)
{
    Resource last(static_cast<char>(254), "last", 1, 0, 0, 0);
    // 254 is accepted as an explicit id, but the next automatic one ends the process. EXPECT_DEATH
    // runs this in a child process, and the empty pattern accepts any message.
    EXPECT_DEATH(Resource("overflow", 2, 0, 0, 0), "");
}

}  // namespace

/*
 * Checks how seasons and themes are linked, registered and looked up by id. The fixture builds a
 * ring of four seasons that point to each other and to two themes, and the tests walk it both
 * ways, compare lookups with the objects and destroy one season. An object can be found from its
 * construction to its destruction, so what the fixture owns decides what the lookups return. The
 * last two tests need no ring and check the defaults of a single season and theme.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/season.h"
#include "game/theme.h"

namespace {

using game::Season;
using game::Theme;

// A year like the content's: four seasons, two themes, registered in this order.
class SeasonCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        summerTheme = std::make_unique<Theme>("t_summer");
        winterTheme = std::make_unique<Theme>("t_winter");
        const char* ids[] = {"s_summer", "s_autumn", "s_winter", "s_spring"};
        // All seasons are created before any is linked, since each link needs its neighbour to
        // exist. The order of the ids sets the registration order and the index used below.
        for (const char* id : ids) seasons.push_back(std::make_unique<Season>(id));
        for (size_t i = 0; i < seasons.size(); ++i) {
            Season* s = seasons[i].get();
            s->setNext(seasons[(i + 1) % 4].get());
            // Adding 3 modulo 4 steps one back without going negative: for index 0 it gives 3, so
            // spring comes before summer.
            s->setPrevious(seasons[(i + 3) % 4].get());
            s->setTheme(i == 2 ? winterTheme.get() : summerTheme.get());
            s->setDuration(900.0f);
            s->setClockAngle(90.0f * static_cast<float>(i));
            s->setIcon(std::string("icon_") + ids[i] + ".png");
        }
    }

    // The themes are declared before the seasons and are therefore destroyed after them, so no
    // season outlives the theme it points to.
    std::unique_ptr<Theme> summerTheme;
    std::unique_ptr<Theme> winterTheme;
    std::vector<std::unique_ptr<Season>> seasons;
};

TEST_F(SeasonCycleTest, SeasonsChainAsRegistered)
{
    const Season* s = Season::find("s_summer");
    ASSERT_NE(nullptr, s);
    std::vector<std::string> forward;
    // Five steps over four seasons, so that the walk shows the ring closing on its start.
    for (int i = 0; i < 5; ++i, s = s->getNext()) forward.push_back(s->getId());
    EXPECT_EQ((std::vector<std::string>{"s_summer", "s_autumn", "s_winter", "s_spring", "s_summer"}), forward);

    std::vector<std::string> backward;
    s = Season::find("s_summer");
    for (int i = 0; i < 4; ++i, s = s->getPrevious()) backward.push_back(s->getId());
    EXPECT_EQ((std::vector<std::string>{"s_summer", "s_spring", "s_winter", "s_autumn"}), backward);

    // The clock walks the instance list in registration order.
    const auto& all = game::TypeRegistry<std::string, const Season>::getInstances();
    // The exact count also relies on no other test leaving a season registered.
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ("s_summer", all[0]->getId());
    EXPECT_EQ("s_spring", all[3]->getId());
    EXPECT_FLOAT_EQ(270.0f, all[3]->getClockAngle());
}

TEST_F(SeasonCycleTest, SeasonThemeIsFound)
{
    struct Case {
        const char* season;
        const char* theme;
    };
    const Case cases[] = {
        {"s_summer", "t_summer"}, {"s_autumn", "t_summer"}, {"s_winter", "t_winter"}, {"s_spring", "t_summer"}};
    for (const Case& tc : cases) {
        const Season* s = Season::find(tc.season);
        ASSERT_NE(nullptr, s) << tc.season;
        ASSERT_NE(nullptr, s->getTheme()) << tc.season;
        EXPECT_EQ(tc.theme, s->getTheme()->getId()) << tc.season;
        // Compares addresses: the lookup has to return the very object the season points to, not
        // one with the same id.
        EXPECT_EQ(s->getTheme(), Theme::find(tc.theme)) << tc.season;
    }
    EXPECT_EQ(nullptr, Season::find("t_summer"));  // themes and seasons are separate registries
    EXPECT_EQ(nullptr, Theme::find("nope"));
}

TEST_F(SeasonCycleTest, DestroyedSeasonLeavesTheRegistry)
{
    seasons[1].reset();
    EXPECT_EQ(nullptr, Season::find("s_autumn"));
    EXPECT_EQ(3u, (game::TypeRegistry<std::string, const Season>::getInstances().size()));
    seasons[0]->setNext(seasons[2].get());  // keep the cycle valid for the rest of the fixture
}

TEST(SeasonTest, NewSeasonIsEmptyUntilFilledIn)
{
    Season s("lonely");
    EXPECT_EQ("lonely", s.getId());
    EXPECT_EQ("", s.getIcon());
    EXPECT_EQ(nullptr, s.getNext());
    EXPECT_EQ(nullptr, s.getPrevious());
    EXPECT_EQ(nullptr, s.getTheme());
    EXPECT_EQ(0.0f, s.getDuration());
    EXPECT_EQ(0.0f, s.getClockAngle());
}

TEST(ThemeTest, ProductionFactorDefaultsToOne)
{
    Theme theme("factors");
    // Made-up addresses that serve only as distinct keys for the factors; they must never be
    // dereferenced.
    auto* farm = reinterpret_cast<const game::map::BuildingClass*>(0x10);
    auto* mill = reinterpret_cast<const game::map::BuildingClass*>(0x20);
    EXPECT_EQ(1.0f, theme.getProductionFactor(farm));
    EXPECT_EQ(1.0f, theme.getProductionFactor(nullptr));
    theme.setProductionFactor(farm, 0.5f);
    EXPECT_EQ(0.5f, theme.getProductionFactor(farm));
    // A factor set for one class leaves the others at the default of one.
    EXPECT_EQ(1.0f, theme.getProductionFactor(mill));
}

}  // namespace

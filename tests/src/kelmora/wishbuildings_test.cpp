// The church and the jousting site: their data, the wish each satisfies when placed or when a
// new game starts, where units come and go, and the church's bells by a set wall clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/eco/economy.h"
#include "game/map/visitorslot.h"
#include "kelmora/buildings/church.h"
#include "kelmora/buildings/jousting.h"
#include "platform/platform.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
using game::map::Building;
using game::map::BuildingClass;
using game::map::Coordinate;
using kelmora::BellStroke;
using kelmora::Church;
using kelmora::ChurchBells;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;
namespace needs = kelmora::needs;

// Compares the lists entry by entry, so the order in which a class lists its costs is checked
// along with the amounts.
void expectCosts(BuildingClass const& c, std::vector<game::eco::ResourceAmount> const& costs)
{
    // Fatal, because the loop below indexes both lists by the expected size. A failure returns
    // from this helper only; the calling test goes on with its next check.
    ASSERT_EQ(costs.size(), c.getConstructionCosts().size());
    for (size_t i = 0; i < costs.size(); ++i) {
        EXPECT_EQ(costs[i].resource, c.getConstructionCosts()[i].resource) << i;
        EXPECT_FLOAT_EQ(costs[i].amount, c.getConstructionCosts()[i].amount) << i;
    }
}

TEST(WishBuildingsTest, ChurchAndJoustingData)
{
    EXPECT_EQ(&b::church, BuildingClass::findInstance("building_church"));
    EXPECT_EQ(3, b::church.getWidth());
    EXPECT_EQ("wish_religion.png", b::church.getIconFrameName());
    EXPECT_EQ("T_GAME_BUILDING_CHURCH", b::church.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_CHURCH", b::church.getInfoTextKey());
    expectCosts(b::church, {{&r::planks, 8}, {&r::stone, 16}, {&r::coins, 130}});
    EXPECT_EQ(std::set<std::string>{"building_sawmill_constructed"}, b::church.getRequiredKeys());
    EXPECT_FLOAT_EQ(0.00004f, b::church.getDecayRate());
    EXPECT_FLOAT_EQ(65.0f, b::church.getRepairCosts()[0].amount);
    EXPECT_EQ(std::vector<Coordinate>{Coordinate(1, 2)}, b::church.getVisitorSlotClass("carpenter")->getPositions());
    EXPECT_EQ(game::map::UpdateInterval_EveryTenSeconds, b::church.getUpdateInterval(nullptr));

    EXPECT_EQ(&b::jousting, BuildingClass::findInstance("building_jousting"));
    EXPECT_EQ(5, b::jousting.getWidth());
    EXPECT_EQ("wish_entertainment.png", b::jousting.getIconFrameName());
    EXPECT_EQ("T_GAME_BUILDING_JOUSTINGSITE", b::jousting.getNameTextKey());
    EXPECT_EQ("T_GAME_BUILDING_INFO_JOUSTINGSITE", b::jousting.getInfoTextKey());
    expectCosts(b::jousting, {{&r::planks, 20}, {&r::stone, 6}, {&r::tools, 15}, {&r::coins, 850}});
    EXPECT_EQ((std::set<std::string>{"building_sawmill_constructed", "building_mine_constructed",
                                     "building_blacksmith_constructed"}),
              b::jousting.getRequiredKeys());
    EXPECT_FLOAT_EQ(1.0f / 11500.0f, b::jousting.getDecayRate());
    EXPECT_FLOAT_EQ(425.0f, b::jousting.getRepairCosts()[0].amount);
    EXPECT_EQ((std::vector<Coordinate>{Coordinate(0, 0), Coordinate(1, 0), Coordinate(2, 0), Coordinate(3, 0),
                                       Coordinate(4, 0)}),
              b::jousting.getVisitorSlotClass("carpenter")->getPositions());
}

// Gives the game the two wishes under test, each averaged over ten samples and starting at zero. A
// single sample s therefore moves a level from 0 to s / 10, which the expected values below rely
// on.
class WishTown : public ContentTown {
protected:
    WishTown()
    {
        game->getEconomy().addWish(needs::religion, 10, 0.0f);
        game->getEconomy().addWish(needs::entertainment, 10, 0.0f);
    }
    float level(std::string const& wish) const { return game->getEconomy().getSatisfactionValue(wish); }
};

// Calls the placement hook by hand after adding the worn building, so each case yields one sample:
// 0.3 / 0.6 = 0.5, and 0.5 / 10 = 0.05. A second sample of the same size would give 0.1.
TEST_F(WishTown, PlacingSatisfiesTheWishOnceByConditionAndANewGameFullyTenTimes)
{
    const struct {
        BuildingClass const* c;
        std::string const* wish;
    } cases[] = {{&b::church, &needs::religion}, {&b::jousting, &needs::entertainment}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.c->getTypeId());
        // A worn building counts for its condition: durability 0.3 of the 0.6 that counts fully.
        Building* worn = c.c->createInstance();
        worn->setDurability(0.3f);
        ASSERT_TRUE(map->add(12, 14, worn));
        c.c->onBuildingPlaced(worn, map, 12, 14);
        EXPECT_NEAR(0.05f, level(*c.wish), 1e-5f) << "one sample of 0.5 out of ten";
        // Frees (12, 14) for the next building and keeps the worn one out of the new game below.
        // Once off the map it is the test's to delete.
        map->remove(worn);
        delete worn;
    }

    // A new game with both on the map: ten full samples each.
    Building* church = b::church.createInstance();
    Building* jousting = b::jousting.createInstance();
    ASSERT_TRUE(map->add(12, 14, church));
    ASSERT_TRUE(map->add(20, 20, jousting));
    // Each wish still holds its 0.5 sample from the loop. Ten full samples push it out and give 1;
    // nine would leave it in and give 9.5 / 10 = 0.95.
    game->start(true);
    EXPECT_FLOAT_EQ(1.0f, level(needs::religion));
    EXPECT_FLOAT_EQ(1.0f, level(needs::entertainment));
}

TEST_F(WishTown, AnimalsOnTheFootprintStayWhenAChurchIsPlaced)
{
    contenttest::TestUnit* deer = addUnit("animal", 13, 15);
    Building* church = place(b::church, 12, 14);
    ASSERT_NE(nullptr, church);
    EXPECT_TRUE(isOnMap(deer));
}

// The site covers (18, 18) to (22, 22) with its front on the low y side. Each case steps from an
// inner tile to the outer tile next to it: (22, 18) to (23, 18) is let through, while (22, 19) to
// (23, 19), one row further back, is not.
TEST_F(ContentTown, UnitsLeaveTheJoustingSiteByItsFrontAndTheFirstLateralTiles)
{
    Building* site = place(b::jousting, 18, 18);
    ASSERT_NE(nullptr, site);
    const int x = 18;
    const int y = 18;
    const struct {
        const char* name;
        int inX, inY, outX, outY;
        bool passes;
    } cases[] = {
        {"front, first tile", x, y, x, y - 1, true},
        {"front, middle", x + 2, y, x + 2, y - 1, true},
        {"front, last tile", x + 4, y, x + 4, y - 1, true},
        {"right side, first tile", x + 4, y, x + 5, y, true},
        {"right side, second tile", x + 4, y + 1, x + 5, y + 1, false},
        {"left side, first tile", x, y, x - 1, y, true},
        {"left side, last tile", x, y + 4, x - 1, y + 4, false},
        {"back", x + 2, y + 4, x + 2, y + 5, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.passes, site->canPass(c.inX, c.inY, c.outX, c.outY));
    }
}

// A church on the map with the wall clock set by the test.
class BellTown : public ContentTown {
protected:
    // Keeps a raw pointer before the clock is moved into the platform, which owns it from then on.
    // With an offset of zero local time equals UTC, so the quarter in a test's time string is also
    // the quarter of the epoch.
    BellTown()
    {
        auto wall = std::make_unique<platform::DesktopWallClock>();
        wall->setUtcOffsetSeconds(0);
        clock = wall.get();
        platform::installService<platform::IWallClock>(std::move(wall));
    }
    // Drops the installed clock so that later tests do not run on it. The body runs before the
    // base fixture is torn down.
    ~BellTown() override { platform::reset(); }

    void setLocalTime(std::string const& text)
    {
        std::string error;
        ASSERT_TRUE(clock->setStartTime(text, &error)) << error;
    }

    Building* addChurch(int x, int y)
    {
        Building* church = b::church.createInstance();
        EXPECT_TRUE(map->add(x, y, church));
        return church;
    }

    static ChurchBells* bellsOf(Building* church) { return dynamic_cast<ChurchBells*>(church->getDrawable()); }

    // Adds up the pause of every stroke, the last one included, so four quarter strokes come to 4
    // * 1.6 = 6.4.
    static float seconds(std::vector<BellStroke> const& strokes)
    {
        float total = 0.0f;
        for (BellStroke const& s : strokes) {
            total += s.pause;
        }
        return total;
    }

    platform::DesktopWallClock* clock = nullptr;
};

// A quarter rings at a moment inside it, not just on its first second: 10:31:10 gives the two
// strokes of 10:30, and 10:59:59 the three of 10:45. A full hour adds hour strokes on a
// twelve-hour dial, so midnight strikes 12 and 13:00 strikes 1.
TEST_F(BellTown, EachQuarterRingsItsStrokesAndTheFullHourStrikesTheHour)
{
    const struct {
        const char* time;
        int bells;
        int hours;
    } cases[] = {
        {"2026-03-01 10:15:00", 1, 0},  {"2026-03-01 10:31:10", 2, 0},  {"2026-03-01 10:59:59", 3, 0},
        {"2026-03-01 11:00:00", 4, 11}, {"2026-03-01 12:00:30", 4, 12}, {"2026-03-02 00:00:00", 4, 12},
        {"2026-03-02 13:00:00", 4, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.time);
        // The last rung quarter is held per game, not per church, so a new church alone does not
        // start afresh. Clearing it keeps each case independent of the one before.
        Church::resetBellClock(*game);
        setLocalTime(c.time);
        Building* church = addChurch(12, 14);
        church->update(10.0f);
        ChurchBells* bells = bellsOf(church);
        ASSERT_NE(nullptr, bells);
        ASSERT_EQ(1, bells->getRingingCount());
        EXPECT_TRUE(bells->isBellAnimated());
        std::vector<BellStroke> const& strokes = bells->getLastRinging();
        ASSERT_EQ(static_cast<size_t>(c.bells + c.hours), strokes.size());
        for (size_t i = 0; i < strokes.size(); ++i) {
            // Quarter strokes come first. At 11:00, indices 0 to 3 are quarter bells and 4 to 14
            // strike the hour: 15 strokes lasting 4 * 1.6 + 11 * 2.0 = 28.4 seconds.
            const bool hour = i >= static_cast<size_t>(c.bells);
            EXPECT_EQ(hour ? "sfx_buildings_churchbell_fullhour" : "sfx_buildings_churchbell", strokes[i].sound);
        }
        EXPECT_NEAR(c.bells * 1.6f + c.hours * 2.0f, seconds(strokes), 1e-4f);
        map->remove(church);
        delete church;
    }
}

TEST_F(BellTown, QuartersFollowTheEpochAndHoursTheLocalClock)
{
    // Ninety minutes east of UTC: local noon is half past ten UTC, a half hour of the epoch.
    clock->setUtcOffsetSeconds(5400);
    setLocalTime("2026-03-01 12:00:00");
    Building* church = addChurch(12, 14);
    church->update(10.0f);
    // Had the quarter come from the local clock, noon would give 4 + 12 = 16 strokes here.
    EXPECT_EQ(2u, bellsOf(church)->getLastRinging().size());

    // Local 12:30 is 11:00 UTC: the full hour strikes the local twelve.
    Church::resetBellClock(*game);
    setLocalTime("2026-03-01 12:30:00");
    church->update(10.0f);
    EXPECT_EQ(16u, bellsOf(church)->getLastRinging().size());
}

TEST_F(BellTown, NoonTakesSixPointFourAndTwentyFourSeconds)
{
    // The first argument counts quarters, so a multiple of four is a full hour; the second is the
    // hour to strike.
    const std::vector<BellStroke> noon = Church::strokesFor(4 * 1000, 12);
    ASSERT_EQ(16u, noon.size());
    std::vector<BellStroke> const quarters(noon.begin(), noon.begin() + 4);
    std::vector<BellStroke> const hours(noon.begin() + 4, noon.end());
    EXPECT_NEAR(6.4f, seconds(quarters), 1e-4f);
    EXPECT_NEAR(24.0f, seconds(hours), 1e-4f);
}

// Both churches share the game's last rung quarter, so the order of the update calls decides which
// one rings. 09:44 lies in the quarter begun at 09:30: the first church takes it, and the second
// finds it already rung.
TEST_F(BellTown, TwoChurchesRingOncePerQuarterTogether)
{
    setLocalTime("2026-03-01 09:44:00");
    Building* first = addChurch(12, 14);
    Building* second = addChurch(20, 14);
    first->update(10.0f);
    second->update(10.0f);
    EXPECT_EQ(1, bellsOf(first)->getRingingCount());
    EXPECT_EQ(0, bellsOf(second)->getRingingCount());

    // The same quarter stays silent; the next rings at whichever church comes first.
    clock->setNow(clock->now() + 50.0);
    first->update(10.0f);
    second->update(10.0f);
    EXPECT_EQ(1, bellsOf(first)->getRingingCount());
    clock->setNow(clock->now() + 60.0);  // 09:45:50
    second->update(10.0f);
    first->update(10.0f);
    EXPECT_EQ(1, bellsOf(first)->getRingingCount());
    ASSERT_EQ(1, bellsOf(second)->getRingingCount());
    EXPECT_EQ(3u, bellsOf(second)->getLastRinging().size());
}

// The bell clock belongs to the game and reads the game's wall clock: another clock given to
// the game rings its quarter, and a new game rings the quarter the old one rang already.
TEST_F(BellTown, EachGameRingsByItsOwnClockAndRemembersItsOwnQuarter)
{
    setLocalTime("2026-03-01 10:15:00");
    Building* church = addChurch(12, 14);
    church->update(10.0f);
    church->update(10.0f);
    ASSERT_EQ(1, bellsOf(church)->getRingingCount());
    EXPECT_EQ(1u, bellsOf(church)->getLastRinging().size());

    platform::DesktopWallClock later;
    later.setUtcOffsetSeconds(0);
    std::string error;
    ASSERT_TRUE(later.setStartTime("2026-03-01 10:30:00", &error)) << error;
    game->setWallClock(&later);
    church->update(10.0f);
    ASSERT_EQ(2, bellsOf(church)->getRingingCount());
    EXPECT_EQ(2u, bellsOf(church)->getLastRinging().size());
    // The other clock is a local of this test and the game was given its address, so it is
    // unhooked before it goes out of scope.
    game->setWallClock(nullptr);

    game->removeListener(&log);
    // A reset of its own destroys the old game before the next one is constructed; the following
    // line alone would construct the new game first.
    game.reset();
    game.reset(new game::GameInstance());
    map = new game::map::TileMap(40, 40);
    map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
    game->setTileMap(map);
    log.map = map;
    game->addListener(&log);
    EXPECT_EQ(0, Church::getLastRungQuarter(*game));
    Building* next = addChurch(12, 14);
    next->update(10.0f);
    EXPECT_EQ(1, bellsOf(next)->getRingingCount()) << "10:15 again, in a game of its own";
}

}  // namespace

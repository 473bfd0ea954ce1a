// Deer come back around the forests.
#include <cmath>

#include "../units/unit_test_support.h"
#include "game/map/building.h"
#include "game/map/respawn.h"

namespace unittest {
namespace {

// Checks how a respawn handler keeps a group of animals near its home buildings. The fixture gives
// the handler one group with a spawn function; tests place forests and deer, call handler.update()
// and then read the deer on the map and the group's countdown. A round adds at most one deer up to
// a limit taken from the number of forests, then sets the wait for the next round.
class RespawnTest : public UnitWorld {
protected:
    RespawnTest() : handler(game.get())
    {
        forest = &makeClass("test_forest", 1, 1, 0, false, true);
        RespawnGroup* group = new RespawnGroup();
        group->buildingClasses.push_back(forest);
        group->skins.push_back("deer");
        // Only builds the unit; putting it on the map is left to the handler. The counter tells
        // whether the handler asked for a unit at all.
        group->spawn = [this]() {
            ++spawned;
            Unit* unit = new Unit();
            ScriptController* c = new ScriptController();
            c->inhabitant = false;
            unit->setController(c);
            unit->setSkin("deer");
            return unit;
        };
        group->minInterval = 5.0f;
        group->maxInterval = 60.0f;
        handler.add(group);
    }

    RespawnGroup& group() { return *handler.getGroups().front(); }

    void forests(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Spread over the middle of the map, two tiles apart.
            forestTiles.push_back(Coordinate(14 + 3 * (i % 4), 14 + 3 * (i / 4)));
            ASSERT_TRUE(place(*forest, forestTiles.back().x, forestTiles.back().y));
        }
    }

    // Counts by skin, so deer added by a test and deer from the handler both count.
    int deer() const
    {
        int n = 0;
        for (MapObject* o : map->getObjects()) {
            Unit* u = dynamic_cast<Unit*>(o);
            n += u && u->getSkin() == "deer" ? 1 : 0;
        }
        return n;
    }

    void addDeer(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Column 30 lies clear of the forests, which reach x = 23 at most.
            addUnit(30, 20 + i)->setSkin("deer");
        }
    }

    maptest::TestBuildingClass* forest = nullptr;
    std::vector<Coordinate> forestTiles;
    RespawnHandler handler;
    int spawned = 0;
};

// The limit is the root rounded down: 9 forests keep 3 deer, 3 forests keep 1. The wait is 5 +
// deer x 55 / limit with the deer counted after spawning, so 2 of 3 give about 41.7 s and a full
// group 60 s.
TEST_F(RespawnTest, GroupKeepsTheSquareRootOfItsForestsAndWaitsByItsSize)
{
    struct Case {
        int forests;
        int deerBefore;
        int deerAfter;
        float countdown;
    };
    const Case cases[] = {
        {9, 3, 3, 60.0f},
        {9, 2, 3, 60.0f},
        {9, 1, 2, 5.0f + 2.0f * 55.0f / 3.0f},
        {3, 0, 1, 60.0f},
        // No home buildings: nothing to keep, no division by a limit of 0.
        {0, 0, 0, 60.0f},
        {0, 2, 2, 60.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.forests) + " forests, " + std::to_string(c.deerBefore) + " deer");
        forests(c.forests);
        addDeer(c.deerBefore);
        // The round before left up to 60 s here; 0 makes the next update act at once.
        group().countdown = 0.0f;
        handler.update(1.0f);
        EXPECT_EQ(c.deerAfter, deer());
        EXPECT_FALSE(std::isnan(group().countdown));
        EXPECT_NEAR(c.countdown, group().countdown, 1e-3f);

        const std::vector<MapObject*> objects = map->getObjects();
        for (MapObject* o : objects) {
            map->enqueueForDeletion(o);
        }
        frames(1, 0.0f);
        forestTiles.clear();
    }
}

TEST_F(RespawnTest, NewDeerAppearsInFrontOfAForest)
{
    forests(1);
    handler.update(1.0f);
    ASSERT_EQ(1, deer());
    Unit* spawnedDeer = nullptr;
    for (MapObject* o : map->getObjects()) {
        if (Unit* u = dynamic_cast<Unit*>(o)) {
            spawnedDeer = u;
        }
    }
    const Coordinate f = forestTiles.front();
    const Coordinate d = spawnedDeer->getCoordinate();
    // In front means the row at y - 1 and the column at x - 1, five tiles in all with their shared
    // corner. For the forest at (14, 14) these run from (13, 13) to (15, 13) and to (13, 15).
    const bool inFront =
        (d.y == f.y - 1 && d.x >= f.x - 1 && d.x <= f.x + 1) || (d.x == f.x - 1 && d.y >= f.y - 1 && d.y <= f.y + 1);
    EXPECT_TRUE(inFront) << d.x << "," << d.y;
    EXPECT_EQ(map, spawnedDeer->getMap());
}

TEST_F(RespawnTest, CountsDownBeforeTheNextRound)
{
    forests(4);
    handler.update(1.0f);
    EXPECT_EQ(1, deer());
    // 5 + 1 x 55 / 2 = 32.5 s.
    EXPECT_NEAR(32.5f, group().countdown, 1e-4f);
    // 32 s leave 0.5 s of the wait, so only the update after the loop spawns.
    for (int i = 0; i < 32; ++i) {
        handler.update(1.0f);
    }
    EXPECT_EQ(1, deer());
    handler.update(1.0f);
    EXPECT_EQ(2, deer());
}

TEST_F(RespawnTest, ForestsWithoutFreeGroundInFrontSpawnNothing)
{
    forests(1);
    const Coordinate f = forestTiles.front();
    // Rock in front of the x and y sides.
    map->setTileGrounds(f.x - 1, f.y - 1, 3, 1, &rock, 0);
    map->setTileGrounds(f.x - 1, f.y - 1, 1, 3, &rock, 0);
    handler.update(1.0f);
    EXPECT_EQ(0, deer());
    // A free tile is looked for before the spawn function is called, so no unit is made in vain.
    // With 0 deer the wait is the minimum of 5 s.
    EXPECT_EQ(0, spawned);
    EXPECT_NEAR(5.0f, group().countdown, 1e-4f);
}

TEST_F(RespawnTest, MembersAreKnownByControllerIdOrElseBySkin)
{
    RespawnGroup g;
    g.controllerIds.push_back("test_walker");
    g.skins.push_back("deer");
    Unit* walker = addUnit(20, 20);
    EXPECT_TRUE(g.isMember(walker));
    // Has no controller, so only its skin can make it a member.
    Unit bare;
    EXPECT_FALSE(g.isMember(&bare));
    bare.setSkin("deer");
    EXPECT_TRUE(g.isMember(&bare));
}

}  // namespace
}  // namespace unittest

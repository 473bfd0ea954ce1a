// Map preparation of a new scenario: grass patches, deep water, wild animals and ambient
// objects, on bare maps of the catalogue's grounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "game/map/ambientobject.h"
#include "game/map/building.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "kelmora/catalogue.h"
#include "kelmora/kelmora.h"
#include "test_support.h"
#include "town_fixture.h"
#include "zkutil/rand.h"

namespace {

using game::map::AmbientObject;
using game::map::Building;
using game::map::GridNode;
using game::map::TileMap;
using game::map::Unit;
using kelmora::Kelmora;

// Bare maps without a game around them: a test makes a map, calls one preparation step of Kelmora
// on it and inspects nodes, tiles and objects. The singleton and the global generator outlive each
// test, so both are seeded afresh in the constructor and no result depends on which tests ran
// before.
class PrepareMapTest : public ::testing::Test {
protected:
    PrepareMapTest()
    {
        contenttest::registerTestControllers();
        Kelmora::instance().rand.setSeed(1234);
        zkutil::globalRand.setSeed(5678);
    }
    ~PrepareMapTest() override
    {
        // The map must go while the autorelease pool and the engine core are still there. Left to
        // the member's own destruction it would go only after this body, when both have been torn
        // down.
        map.reset();
        cocos2d::CCPoolManager::getInstance()->pop();
        testsupport::resetEngineCore();
    }

    // Replaces the fixture's map and deletes the one before it, so pointers to units, tiles or the
    // grid of an earlier map are dead after this call.
    TileMap* makeMap(int w, int h, game::map::GroundType const& ground)
    {
        map.reset(new TileMap(w, h));
        map->setTileGrounds(0, 0, w, h, &ground, 0);
        return map.get();
    }

    // Nodes of the ground whose subtype is not 0.
    int paintedNodes(game::map::GroundType const& ground) const
    {
        int n = 0;
        // The bounds are inclusive because nodes are the corners of tiles: a map of 12 x 12 tiles
        // has 13 x 13 nodes.
        for (int y = 0; y <= map->getHeight(); ++y) {
            for (int x = 0; x <= map->getWidth(); ++x) {
                GridNode const* node = map->getConstGrid()->getNode(x, y);
                n += node->ground == &ground && node->subtype != 0 ? 1 : 0;
            }
        }
        return n;
    }

    int subtypeAt(int x, int y) const { return map->getConstGrid()->getNode(x, y)->subtype; }

    // The pointers hold until the next makeMap.
    std::vector<Unit*> animals(std::string const& skin) const
    {
        std::vector<Unit*> found;
        for (game::map::MapObject* o : map->getObjects()) {
            Unit* u = dynamic_cast<Unit*>(o);
            if (u && u->getSkin() == skin) {
                found.push_back(u);
            }
        }
        return found;
    }

    // Every tile's ambient object and building class, as text.
    std::string dressing() const
    {
        // Text rather than pointers, because two runs create different objects that are
        // nevertheless meant to be alike.
        std::string out;
        for (int y = 0; y < map->getHeight(); ++y) {
            for (int x = 0; x < map->getWidth(); ++x) {
                game::map::Tile const* t = map->getTile(x, y);
                if (t->ambientObject) {
                    out += std::to_string(x) + "," + std::to_string(y) + " " + t->ambientObject->getId() + "\n";
                }
                if (t->building) {
                    out += std::to_string(x) + "," + std::to_string(y) + " " + t->building->getObjectTypeId() + "\n";
                }
            }
        }
        // Units are added in the order of the map's object list, so two maps with the same units
        // in another order give different texts.
        for (game::map::MapObject* o : map->getObjects()) {
            if (Unit* u = dynamic_cast<Unit*>(o)) {
                out += u->getSkin() + " " + std::to_string(u->getX()) + "," + std::to_string(u->getY()) + "\n";
            }
        }
        return out;
    }

    std::unique_ptr<TileMap> map;
};

TEST_F(PrepareMapTest, GrassPatchesNeedThreeHundredFiftyTiles)
{
    Kelmora& kelmora = Kelmora::instance();
    // 10 x 30 is 300 tiles, too few for a patch, while the 20 x 20 map below has 400 and must get
    // at least one painted node with every seed.
    makeMap(10, 30, kelmora::grounds::grass);
    kelmora.growGrassPatches(map.get());
    EXPECT_EQ(0, paintedNodes(kelmora::grounds::grass));

    for (unsigned seed : {1u, 2u, 3u, 99u}) {
        kelmora.rand.setSeed(seed);
        makeMap(20, 20, kelmora::grounds::grass);
        kelmora.growGrassPatches(map.get());
        EXPECT_GE(paintedNodes(kelmora::grounds::grass), 1) << seed;
        for (int y = 0; y <= 20; ++y) {
            for (int x = 0; x <= 20; ++x) {
                // Grass may carry the subtypes 0 to 3, where 0 is unpainted.
                EXPECT_LE(subtypeAt(x, y), 3);
            }
        }
    }
}

TEST_F(PrepareMapTest, GrassPatchesGiveUpWhereNothingCanGrow)
{
    Kelmora& kelmora = Kelmora::instance();
    // Earth takes no grass; a grass map of one-step hills has no flat node.
    makeMap(100, 100, kelmora::grounds::earth);
    // At 10,000 tiles the map is large enough for patches, so only the ground can prevent them.
    // That the call returns at all is part of the check.
    kelmora.growGrassPatches(map.get());
    EXPECT_EQ(0, paintedNodes(kelmora::grounds::grass));

    makeMap(60, 60, kelmora::grounds::grass);
    for (int y = 0; y <= 60; ++y) {
        for (int x = 0; x <= 60; ++x) {
            // A checkerboard of heights 0 and 0.5: node (0,0) is at 0, (1,0) at 0.5, (1,1) at 0
            // again. Every node thus differs from its direct neighbours, and the map's 3,600 tiles
            // rule out size as the reason for finding no patch.
            map->getGrid()->setHeight(x, y, static_cast<float>((x + y) % 2) * 0.5f);
        }
    }
    kelmora.growGrassPatches(map.get());
    EXPECT_EQ(0, paintedNodes(kelmora::grounds::grass));
}

TEST_F(PrepareMapTest, DeepWaterKeepsFourNodesFromTheShoreAndLosesThinArms)
{
    makeMap(50, 50, kelmora::grounds::grass);
    game::map::TileGrid* grid = map->getGrid();
    // A lake over nodes 10..29 and a bay nine rows wide to its east (x 30..38, y 15..23).
    grid->setGroundArea(10, 10, 20, 20, &kelmora::grounds::water, 0);
    // The bay's rows run from 15 to 23, so only row 19 has four water nodes on both sides. That
    // would leave an arm a single node wide, which must be dropped; hence no deep node east of x
    // 25 below.
    grid->setGroundArea(30, 15, 9, 9, &kelmora::grounds::water, 0);
    Kelmora::instance().markDeepWater(map.get());

    for (int y = 0; y <= 50; ++y) {
        for (int x = 0; x <= 50; ++x) {
            // The lake's nodes 10 to 29 less four on each side: 10 + 4 = 14 and 29 - 4 = 25.
            const bool deep = x >= 14 && x <= 25 && y >= 14 && y <= 25;
            EXPECT_EQ(deep ? 1 : 0, subtypeAt(x, y)) << x << "," << y;
        }
    }

    // Water up to the edge needs less water around it.
    makeMap(12, 12, kelmora::grounds::water);
    Kelmora::instance().markDeepWater(map.get());
    // All 169 nodes become deep, the corners included, so the edge of the map does not count as a
    // shore.
    EXPECT_EQ(13 * 13, paintedNodes(kelmora::grounds::water));
}

TEST_F(PrepareMapTest, AnimalsStartAwayFromWorkingBuildingsAndDecorations)
{
    Kelmora& kelmora = Kelmora::instance();
    makeMap(100, 100, kelmora::grounds::grass);
    kelmora.placeAnimals(map.get());
    EXPECT_EQ(12u, animals("bunny").size());
    EXPECT_EQ(7u, animals("deer").size());
    for (Unit* bunny : animals("bunny")) {
        EXPECT_FLOAT_EQ(1.5f, bunny->getSpeed());
        ASSERT_NE(nullptr, bunny->getUnitController());
        EXPECT_EQ("animal", bunny->getUnitController()->getTypeId());
    }
    // Only the bunnies get a speed of their own; deer keep that of a newly made unit.
    EXPECT_FLOAT_EQ(Unit().getSpeed(), animals("deer")[0]->getSpeed());

    // Lumberjacks all over a map, and a map that is not square: the play area reaches the
    // short sides, so the neighbourhood test looks beyond them.
    for (auto const& [w, h] : {std::pair<int, int>{100, 100}, {12, 130}}) {
        makeMap(w, h, kelmora::grounds::grass);
        std::vector<Building*> buildings;
        // The step of 17 leaves free ground between the buildings and the margin of 3 keeps them
        // off the far edge. A 100 x 100 map gets up to 6 x 6 of them, the 12 x 130 map a single
        // column at x 2 with up to 8.
        for (int y = 2; y + 3 < h; y += 17) {
            for (int x = 2; x + 3 < w; x += 17) {
                Building* b = kelmora::buildings::lumberjack.createInstance();
                // When the map refuses the building it stays with the caller, who has to delete
                // it.
                if (map->addWithoutCheck(x, y, b)) {
                    buildings.push_back(b);
                } else {
                    delete b;
                }
            }
        }
        ASSERT_FALSE(buildings.empty());
        kelmora.placeAnimals(map.get());
        // Guards the loops below, which would pass without checking anything if no animal had been
        // placed.
        EXPECT_FALSE(animals("bunny").empty()) << w << "x" << h;
        for (char const* skin : {"bunny", "deer"}) {
            for (Unit* u : animals(skin)) {
                EXPECT_TRUE(map->isAccessible(u->getX(), u->getY()));
                for (Building* b : buildings) {
                    // Two rectangles overlap when they do so on both axes. The unit's window runs
                    // from 5 tiles before it to 4 after it: for x 20 that is 15 to 24. A building
                    // two tiles wide at x 13 ends at 14 and is clear of it, while at x 14 it ends
                    // at 15 and is near if the rows overlap as well.
                    const bool near =
                        b->getTileX() + b->getWidth() - 1 >= u->getX() - 5 && b->getTileX() <= u->getX() + 4 &&
                        b->getTileY() + b->getHeight() - 1 >= u->getY() - 5 && b->getTileY() <= u->getY() + 4;
                    EXPECT_FALSE(near) << skin << " at " << u->getX() << "," << u->getY();
                }
            }
        }
    }

    // No walkable tile, no animals.
    makeMap(100, 100, kelmora::grounds::water);
    // Not even a single object may be added, where a search for a free tile can never succeed.
    kelmora.placeAnimals(map.get());
    EXPECT_TRUE(map->getObjects().empty());
}

TEST_F(PrepareMapTest, TheAmbientPickTakesTheLastCandidateWhenRoundingRunsOver)
{
    AmbientObject const* grass = AmbientObject::findInstance("ambient_1x1_grass_00");
    AmbientObject const* stone = AmbientObject::findInstance("ambient_1x1_stone_00");
    const std::vector<AmbientObject const*> candidates = {grass, stone};
    struct Case {
        float r;
        AmbientObject const* chosen;
    };
    // Up to and including 5.0 the pick is the first candidate, from 5.5 on the second. A value
    // beyond all the candidates, slightly as 7.0001 or wildly as 1e9, still gives the last one
    // rather than null; only an empty list gives null.
    const Case cases[] = {{0.0f, grass}, {5.0f, grass}, {5.5f, stone}, {7.0f, stone}, {7.0001f, stone}, {1e9f, stone}};
    for (Case const& c : cases) {
        EXPECT_EQ(c.chosen, Kelmora::pickAmbientObject(candidates, c.r)) << c.r;
    }
    EXPECT_EQ(nullptr, Kelmora::pickAmbientObject({}, 0.0f));
}

TEST_F(PrepareMapTest, AmbientObjectsDressGrassAndWaterByTheirRules)
{
    Kelmora& kelmora = Kelmora::instance();
    // Grass around a lake.
    makeMap(80, 80, kelmora::grounds::grass);
    map->getGrid()->setGroundArea(25, 25, 30, 30, &kelmora::grounds::water, 0);
    // Has to come before the ambient objects, whose subtype masks tell deep water (subtype 1) from
    // shallow (0). Without it there would be no deep node for ducks to be placed on.
    kelmora.markDeepWater(map.get());
    Kelmora::placeAmbientObjects(map.get());

    std::set<std::string> seen;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            AmbientObject const* o = map->getTile(x, y)->ambientObject;
            if (!o) {
                continue;
            }
            seen.insert(o->getId());
            EXPECT_NE("ambient_1x1_dixi", o->getId());
            // Ducks and open water only on deep water, ice only on shallow water.
            for (int i = 0; i <= o->getWidth(); ++i) {
                for (int j = 0; j <= o->getHeight(); ++j) {
                    GridNode const* node = map->getConstGrid()->getNode(x + i, y + j);
                    EXPECT_EQ(o->getRequiredGround(), node->ground) << o->getId();
                    // Bit n of the mask permits subtype n: 0x02 means subtype 1 only, 0x01 subtype
                    // 0 only. Objects with any other mask are checked for their ground alone.
                    if (o->getSubtypeMask() == 0x02) {
                        EXPECT_EQ(1, node->subtype) << o->getId() << " at " << x << "," << y;
                    } else if (o->getSubtypeMask() == 0x01) {
                        EXPECT_EQ(0, node->subtype) << o->getId() << " at " << x << "," << y;
                    }
                }
            }
        }
    }
    // Placement is a matter of chance, so one kind out of each group is enough; together the two
    // lines show that both land and water were dressed.
    EXPECT_TRUE(seen.count("ambient_1x1_grass_00") || seen.count("flowers_1x1_00"));
    EXPECT_TRUE(seen.count("ani_duck_00") || seen.count("ani_duck_01") || seen.count("water_var_01"));
    for (game::map::MapObject* o : map->getObjects()) {
        Building* b = dynamic_cast<Building*>(o);
        // No animals were placed on this map, so whatever stands in the object list has to be a
        // building, and one of a volatile decoration class.
        ASSERT_NE(nullptr, b);
        EXPECT_NE(&kelmora::buildings::ambientDixi, b->getClass());
        EXPECT_NE(nullptr, dynamic_cast<kelmora::VolatileDecoration const*>(b->getClass()));
    }
}

TEST_F(PrepareMapTest, FixedSeedsDressAMapTheSameWay)
{
    Kelmora& kelmora = Kelmora::instance();
    std::string first;
    for (int run = 0; run < 2; ++run) {
        // The first run has moved both generators on, so both must be set back before the second.
        // A step that drew from any other source would show up as a difference between the texts.
        kelmora.rand.setSeed(77);
        zkutil::globalRand.setSeed(88);
        makeMap(60, 60, kelmora::grounds::grass);
        map->getGrid()->setGroundArea(20, 20, 20, 20, &kelmora::grounds::water, 0);
        kelmora.prepareMap(map.get());
        if (run == 0) {
            first = dressing();
            // Makes sure the text compared in the second run has content, animals among it.
            EXPECT_NE(std::string::npos, first.find("bunny"));
        } else {
            EXPECT_EQ(first, dressing());
        }
    }
}

}  // namespace

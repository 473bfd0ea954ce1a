// Vine fields growing, withering and regrowing, and the fields a vineyard plants around
// itself when it is placed.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "game/eco/broker.h"
#include "game/eco/stock.h"
#include "kelmora/buildings/vineyard.h"
#include "town_fixture.h"

namespace {

using contenttest::ContentTown;
using game::map::Building;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

using Tiles = std::set<std::pair<int, int>>;

float grapesOf(Building const* field)
{
    return field->getResourceSlots()[0]->getStock()->getAmount();
}

// Something solid on a tile.
class Boulder : public game::map::BuildingClass {
public:
    Boulder() : BuildingClass("test_boulder", 1, 1, 0) {}
};

class VineyardPlanting : public ContentTown {
protected:
    // A vineyard on (17, 17) to (20, 20) whose surroundings, from 14 to 24 on both axes, are
    // blocked except its border rows and the open tiles; then its placement hook runs.
    void placeVineyard(Tiles const& open, bool blockTheRest)
    {
        vineyard = b::vineyard.createInstance();
        ASSERT_TRUE(map->add(17, 17, vineyard));
        for (int x = 14; blockTheRest && x <= 24; ++x) {
            for (int y = 14; y <= 24; ++y) {
                const bool corner = (x == 16 || x == 21) && (y == 16 || y == 21);
                const bool nearVineyard = x >= 16 && x <= 21 && y >= 16 && y <= 21 && !corner;
                if (!nearVineyard && !open.count({x, y})) {
                    ASSERT_TRUE(map->add(x, y, boulder.createInstance())) << x << "," << y;
                }
            }
        }
        b::vineyard.onBuildingPlaced(vineyard, map, 17, 17);
    }

    Tiles fieldTiles() const
    {
        Tiles tiles;
        for (Building* field : buildingsOf(&b::vinefield)) {
            tiles.insert({field->getTileX(), field->getTileY()});
            EXPECT_EQ(10.0f, grapesOf(field)) << field->getTileX() << "," << field->getTileY();
            EXPECT_EQ("vinefield_1x1_0", field->getObjectTypeId());
        }
        return tiles;
    }

    ~VineyardPlanting() override
    {
        // The boulders go before their class.
        for (Building* stone : buildingsOf(&boulder)) {
            stone->demolish();
        }
        endFrame();
    }

    Boulder boulder;
    Building* vineyard = nullptr;
};

TEST_F(VineyardPlanting, AFreeBlockBeyondTheFarCornerGetsNineFullFields)
{
    placeVineyard({}, false);
    Tiles expected;
    for (int x = 22; x <= 24; ++x) {
        for (int y = 22; y <= 24; ++y) {
            expected.insert({x, y});
        }
    }
    // The first window of the first search is full: nothing is planted anywhere else.
    EXPECT_EQ(expected, fieldTiles());
    EXPECT_TRUE(game->isKeyUnlocked("building_vineyard_constructed"));
}

TEST_F(VineyardPlanting, WithoutAFullBlockTheBestWindowIsPlantedTowardsTheNearYSide)
{
    struct Case {
        const char* name;
        Tiles open;
        Tiles planted;
    };
    const Case cases[] = {
        // Found along the far x side: windows (22, 20) and (22, 19) score 5; the earlier wins.
        {"far x side",
         {{22, 19}, {23, 19}, {24, 19}, {22, 18}, {23, 18}},
         {{22, 19}, {23, 19}, {24, 19}, {22, 18}, {23, 18}}},
        // Found along the far y side with directions (+1, +1), yet planted downwards from its
        // origin (22, 22): (23, 23) is left out.
        {"far y side", {{23, 22}, {24, 22}, {23, 23}}, {{23, 22}, {24, 22}}},
        // Along the near y side, on the blocked map's edge of the searched area.
        {"near y side", {{20, 15}, {21, 15}, {21, 14}}, {{20, 15}, {21, 15}, {21, 14}}},
        {"nothing buildable", {}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        placeVineyard(c.open, true);
        EXPECT_EQ(c.planted, fieldTiles());
        for (Building* building : buildingsOf(&b::vinefield)) {
            building->demolish();
        }
        for (Building* stone : buildingsOf(&boulder)) {
            stone->demolish();
        }
        vineyard->demolish();
        for (Building* ruin : buildingsOf(&b::ruins)) {
            ruin->demolish();
        }
        endFrame();
    }
}

TEST_F(VineyardPlanting, PlantingSkipsTilesTheFieldClassRefuses)
{
    // Off the play area the tiles are buildable ground, but no field may stand there.
    kelmora::Vineyard::plantVinefields(map, kelmora::FieldBlock{1, 1, 1, 1, 9});
    EXPECT_EQ(Tiles(), fieldTiles());
    kelmora::Vineyard::plantVinefields(map, kelmora::FieldBlock{6, 20, -1, 1, 9});
    EXPECT_EQ((Tiles{{6, 20}, {5, 20}, {6, 21}}), fieldTiles());
    endFrame();
}

class VinefieldSeasons : public ContentTown {
protected:
    VinefieldSeasons() { game->setTheme(&kelmora::themes::summer); }

    Building* layOut(int x, int y)
    {
        Building* field = place(b::vinefield, x, y);
        EXPECT_NE(nullptr, field);
        return field;
    }

    static void seconds(Building* field, int n)
    {
        for (int i = 0; i < n; ++i) {
            field->update(1.0f);
        }
    }
};

TEST_F(VinefieldSeasons, ALaidOutFieldStartsEmptyAndRipensInAbout167Seconds)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        zkutil::globalRand.setSeed(seed);
        Building* field = layOut(16 + static_cast<int>(seed) * 2, 16);
        EXPECT_EQ(0.0f, grapesOf(field));
        EXPECT_EQ(game::map::BuildingState_Growing, field->getState());
        seconds(field, 166);
        EXPECT_GT(10.0f, grapesOf(field));
        EXPECT_EQ(game::map::BuildingState_Growing, field->getState());
        seconds(field, 2);
        EXPECT_EQ(10.0f, grapesOf(field));
        EXPECT_EQ(game::map::BuildingState_Active, field->getState());
    }
    // One standing when a game starts is full at once.
    Building* old = layOut(16, 20);
    old->initializeForNewGame();
    EXPECT_EQ(10.0f, grapesOf(old));
    endFrame();
}

TEST_F(VinefieldSeasons, WinterWithersIdleFieldsAndSummerRegrowsThem)
{
    Building* idle = layOut(16, 16);
    Building* booked = layOut(20, 16);
    idle->initializeForNewGame();
    booked->initializeForNewGame();
    contenttest::TestUnit* harvester = addUnit("townie", 20, 18);
    game::eco::Transaction* pickUp = booked->getResourceSlots()[0]->bookPickUp(harvester, 3.0f);
    ASSERT_NE(nullptr, pickUp);

    game->setTheme(&kelmora::themes::winter);
    // A step of no time never withers; one of ten seconds always does.
    idle->update(0.0f);
    EXPECT_EQ(game::map::BuildingState_Active, idle->getState());
    idle->update(10.0f);
    EXPECT_EQ(game::map::BuildingState_Harvested, idle->getState());
    EXPECT_EQ(0.0f, grapesOf(idle));
    // Booked by a harvester on its way: spared until the pick-up is over.
    booked->update(10.0f);
    EXPECT_EQ(game::map::BuildingState_Active, booked->getState());
    EXPECT_EQ(10.0f, grapesOf(booked));
    map->getBroker().cancelTransaction(pickUp);
    booked->update(10.0f);
    EXPECT_EQ(game::map::BuildingState_Harvested, booked->getState());
    // Withered fields do not grow in winter.
    seconds(idle, 30);
    EXPECT_EQ(0.0f, grapesOf(idle));

    game->setTheme(&kelmora::themes::summer);
    idle->update(1.0f);
    EXPECT_EQ(game::map::BuildingState_Growing, idle->getState());
    seconds(idle, 200);
    EXPECT_EQ(10.0f, grapesOf(idle));
    endFrame();
}

TEST_F(VinefieldSeasons, IdleFieldsWitherAfterTenSecondsOnAverage)
{
    game->setTheme(&kelmora::themes::winter);
    std::vector<Building*> fields;
    for (int x = 15; x < 25; ++x) {
        for (int y = 15; y < 25; ++y) {
            Building* field = layOut(x, y);
            field->initializeForNewGame();
            fields.push_back(field);
        }
    }
    zkutil::globalRand.setSeed(77);
    int withered = 0;
    for (Building* field : fields) {
        field->update(1.0f);
        withered += field->getState() == game::map::BuildingState_Harvested ? 1 : 0;
    }
    // 100 fields, 10 % each.
    EXPECT_LE(3, withered);
    EXPECT_GE(20, withered);
    endFrame();
}

TEST_F(VinefieldSeasons, AHarvestedFieldWaitsForItsWholeGroup)
{
    Building* left = layOut(16, 16);
    Building* right = layOut(17, 16);
    Building* apart = layOut(20, 16);
    for (Building* field : {left, right, apart}) {
        field->initializeForNewGame();
        field->update(1.0f);
        ASSERT_EQ(game::map::BuildingState_Active, field->getState());
    }
    left->getResourceSlots()[0]->getStock()->remove(10.0f);
    EXPECT_EQ(game::map::BuildingState_Active, left->getState());
    seconds(left, 20);
    EXPECT_EQ(0.0f, grapesOf(left));
    apart->getResourceSlots()[0]->getStock()->remove(10.0f);
    EXPECT_EQ(game::map::BuildingState_Growing, apart->getState());

    right->getResourceSlots()[0]->getStock()->remove(10.0f);
    EXPECT_EQ(game::map::BuildingState_Growing, left->getState());
    EXPECT_EQ(game::map::BuildingState_Growing, right->getState());
    endFrame();
}

}  // namespace

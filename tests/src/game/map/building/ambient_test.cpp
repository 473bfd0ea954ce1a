/*
 * Checks how ambient objects are registered, which frame they show for a theme, and where they may
 * be placed. The fixture supplies a grass map of 8 by 40 tiles, and the placement tests change
 * single heights or grounds on it before asking canBePlacedAt again.
 */
#include <gtest/gtest.h>

#include <memory>

#include "building_test_support.h"
#include "game/map/ambientobject.h"
#include "game/theme.h"

namespace {

using namespace buildingtest;

class AmbientTest : public World, public ::testing::Test {
protected:
    // Tall and narrow: the play area reaches the right edge around row 20.
    AmbientTest() : map(grassMap(&grass, 8))
    {
        map->init(8, 40);
        map->setTileGrounds(0, 0, 8, 40, &grass, 0);
    }
    std::unique_ptr<TileMap> map;
    game::Theme summer{"summer"};
    game::Theme winter{"winter"};
};

TEST_F(AmbientTest, RegisteredWithThemedFrames)
{
    AmbientObject rock("rock", 1, 1, 5.0f, nullptr, 255, nullptr, "rock.png", {{&winter, "rock_snow.png"}});
    // Construction alone registers the object under its id. A theme without a frame of its own, or
    // no theme at all, gives the default frame.
    EXPECT_EQ(&rock, AmbientObject::findInstance("rock"));
    EXPECT_EQ("rock_snow.png", rock.getFrameName(&winter));
    EXPECT_EQ("rock.png", rock.getFrameName(&summer));
    EXPECT_EQ("rock.png", rock.getFrameName(nullptr));
    EXPECT_EQ(nullptr, rock.getSpawnsBuilding());
}

TEST_F(AmbientTest, LastColumnsOfTheMap)
{
    AmbientObject bush("bush", 1, 1, 2.0f, nullptr, 255, nullptr, "bush.png");
    ASSERT_TRUE(map->isAccessible(7, 20));
    EXPECT_TRUE(bush.canBePlacedAt(map.get(), 6, 20));
    // The column beyond the footprint must be flat as well.
    map->getGrid()->setHeight(8, 20, 1.0f);
    // Height node (8, 20) is a corner of tile (7, 20) but not of tile (6, 20), so the refusal
    // below comes from the neighbour and not from the footprint.
    EXPECT_FALSE(map->getTile(7, 20)->isFlat());
    EXPECT_TRUE(map->getTile(6, 20)->isFlat());
    EXPECT_FALSE(bush.canBePlacedAt(map.get(), 6, 20));
    map->getGrid()->setHeight(8, 20, 0.0f);
    // The last column is refused outright.
    EXPECT_FALSE(bush.canBePlacedAt(map.get(), 7, 20));
    EXPECT_FALSE(bush.canBePlacedAt(map.get(), 3, 39));
    // Outside the play area.
    EXPECT_FALSE(bush.canBePlacedAt(map.get(), 5, 2));
}

TEST_F(AmbientTest, RequiredGroundAndSubtypes)
{
    AmbientObject any("reeds_any", 1, 1, 0.1f, &grass, 255, nullptr, "reeds.png");
    // The mask 0x6 has bits 1 and 2 set, so subtype 2 passes and 200 does not, while 255 lets even
    // subtype 200 through.
    AmbientObject some("reeds_some", 1, 1, 0.1f, &grass, 0x6, nullptr, "reeds.png");
    map->setTileGrounds(3, 20, 2, 2, &grass, 2);
    EXPECT_TRUE(any.canBePlacedAt(map.get(), 3, 20));
    EXPECT_TRUE(some.canBePlacedAt(map.get(), 3, 20));
    map->setTileGrounds(3, 20, 2, 2, &grass, 200);
    EXPECT_TRUE(any.canBePlacedAt(map.get(), 3, 20));
    EXPECT_FALSE(some.canBePlacedAt(map.get(), 3, 20));
    // Node (4, 21) is the far corner of tile (3, 20); one corner of another ground is enough for a
    // refusal.
    map->getGrid()->setGround(4, 21, &water, 2);
    EXPECT_FALSE(any.canBePlacedAt(map.get(), 3, 20));
}

}  // namespace

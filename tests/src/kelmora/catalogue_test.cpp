// The content catalogue: registries and their order, resources, seasons over a running game,
// grounds and streets with their prices, and the prestige worth of amounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "game/gameinstance.h"
#include "game/map/path.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "test_support.h"

namespace {

using game::eco::Resource;
using game::eco::ResourceAmount;
using game::map::GroundType;
using game::map::StreetType;
using game::map::Tile;
using game::map::TileMap;

// The ids come back in registry order, so comparing the whole list checks order, count and content
// at once. The type is deduced together with its const, which lets registries of constant entries
// be passed.
template <class Registered>
std::vector<std::string> idsOf(std::vector<Registered*> const& instances)
{
    std::vector<std::string> ids;
    for (Registered* entry : instances) {
        ids.push_back(entry->getId());
    }
    return ids;
}

TEST(ResourceCatalogueTest, IdsNamesAndRegistryOrder)
{
    struct Case {
        int id;
        const char* name;
    };
    const Case cases[] = {{0, "none"},   {1, "prestige"}, {2, "coins"},     {3, "gold"},
                          {20, "wood"},  {28, "nuggets"}, {50, "water"},    {54, "fish"},
                          {100, "wool"}, {101, "grapes"}, {104, "jewelry"}, {150, "meat"}};
    for (Case const& c : cases) {
        // The registry is keyed by char, and 150 does not fit where char is signed: there it
        // becomes -106. The lookup still works because the stored key went through the same
        // conversion.
        Resource const* r = Resource::findInstance(static_cast<char>(c.id));
        ASSERT_NE(nullptr, r) << c.id;
        // The name comes back as a string object, so this compares the text and not two pointers.
        EXPECT_EQ(c.name, r->getName()) << c.id;
        EXPECT_EQ(r, Resource::findByName(c.name)) << c.name;
    }
    // The ids come in blocks with gaps between them: 0 to 3, 20 to 28, 50 to 54, 100 to 104, and
    // 150. This loop covers the whole first gap.
    for (int id = 4; id <= 19; ++id) {
        EXPECT_EQ(nullptr, Resource::findInstance(static_cast<char>(id))) << id;
    }
    // The later gaps are probed at their edges, for instance 29 and 49 between the second and
    // third block, so a resource added just outside a block is noticed.
    for (int id : {29, 49, 55, 99, 105, 149, 151, 254}) {
        EXPECT_EQ(nullptr, Resource::findInstance(static_cast<char>(id))) << id;
    }

    std::vector<std::string> names;
    for (Resource const* r : Resource::getInstances()) {
        names.push_back(r->getName());
    }
    // The blocks hold 4, 9, 5, 5 and 1 resources, 24 in all, and the registry lists them by rising
    // id.
    const std::vector<std::string> expected = {"none",    "prestige", "coins", "gold",   "wood",    "planks",
                                               "stone",   "iron",     "tools", "fabric", "ore",     "coal",
                                               "nuggets", "water",    "corn",  "flour",  "bread",   "fish",
                                               "wool",    "grapes",   "juice", "cloths", "jewelry", "meat"};
    EXPECT_EQ(expected, names);
    // 150 is also the id of meat, the last entry, so the counter stands at that id and not one
    // past it.
    EXPECT_EQ(150, Resource::getNextId());
}

TEST(ResourceCatalogueTest, PricesTextKeysAndIcons)
{
    Resource const& jewelry = kelmora::resources::jewelry;
    EXPECT_EQ(0x411, jewelry.getOrder());
    EXPECT_FLOAT_EQ(25.0f, jewelry.getSellPrice());  // what the merchant pays
    EXPECT_FLOAT_EQ(50.0f, jewelry.getBuyPrice());   // what the merchant asks
    // The value is independent of the two prices. It is the prestige worth of one unit, which the
    // test of prestigeWorth() below adds up.
    EXPECT_FLOAT_EQ(5.5f, jewelry.getValue());
    EXPECT_FLOAT_EQ(0.03f, kelmora::resources::coins.getValue());
    EXPECT_EQ("res_jewelry.png", jewelry.getIconFrameName());
    // Without a language table the text key itself comes back.
    EXPECT_EQ("T_GAME_RESSOURCE_JEWELRY", jewelry.getLocalizedName());
}

TEST(ResourceCatalogueTest, AmountsSortBySortKey)
{
    using namespace kelmora::resources;
    std::vector<ResourceAmount> amounts = {{&jewelry, 1.0f}, {&wood, 2.0f}, {&bread, 3.0f}};
    // The list starts out of order, and the amounts 1, 2 and 3 play no part: the sort looks at the
    // resource alone.
    std::sort(amounts.begin(), amounts.end());
    ASSERT_EQ(3u, amounts.size());
    EXPECT_EQ(&wood, amounts[0].resource);
    EXPECT_EQ(&bread, amounts[1].resource);
    EXPECT_EQ(&jewelry, amounts[2].resource);
    // Grapes have id 101 and wood has 20, yet grapes come first, so the order follows the sort key
    // and not the id. Equal amounts leave the resource as the only difference.
    EXPECT_TRUE(ResourceAmount(&grapes, 1.0f) < ResourceAmount(&wood, 1.0f));
    EXPECT_FALSE(ResourceAmount(&wood, 1.0f) < ResourceAmount(&grapes, 1.0f));
}

TEST(ResourceCatalogueTest, PrestigeWorthRoundsTheSum)
{
    using namespace kelmora::resources;
    struct Case {
        std::vector<ResourceAmount> amounts;
        int worth;
    };
    // The first sum is 10 wood at 0.2 and 5 bread at 1.8. The coin cases sit on both sides of one
    // half, at 0.03 a coin. An entry without a resource adds nothing, and prestige counts 1 for 1,
    // which gives 3 in the last case.
    const Case cases[] = {
        {{}, 0},
        {{{&wood, 10.0f}, {&bread, 5.0f}}, 11},  // 2 + 9
        {{{&coins, 16.0f}}, 0},                  // 0.48
        {{{&coins, 17.0f}}, 1},                  // 0.51
        {{{&jewelry, 1.0f}}, 6},                 // 5.5 rounds up
        {{{nullptr, 5.0f}, {&prestige, 3.0f}}, 3},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.worth, kelmora::prestigeWorth(c.amounts)) << c.amounts.size();
    }
}

TEST(SeasonCatalogueTest, YearAndThemes)
{
    using game::Season;
    // The parentheses around the vector keep the commas in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"summer", "autumn", "winter", "spring"}),
              idsOf(game::TypeRegistry<std::string, const Season>::getInstances()));
    // Four seasons share two themes: only winter has its own, and the other three use summer's.
    EXPECT_EQ((std::vector<std::string>{"summer", "winter"}),
              idsOf(game::TypeRegistry<std::string, const game::Theme>::getInstances()));

    struct Case {
        const char* id;
        const char* icon;
        const char* previous;
        const char* next;
        const char* theme;
        float angle;
    };
    // The neighbours form a ring in which spring leads back to summer, and the clock hand moves 90
    // degrees a season. The icon of autumn is named after fall, so file names cannot be built from
    // the ids.
    const Case cases[] = {
        {"summer", "season_summer.png", "spring", "autumn", "summer", 0.0f},
        {"autumn", "season_fall.png", "summer", "winter", "summer", 90.0f},
        {"winter", "season_winter.png", "autumn", "spring", "winter", 180.0f},
        {"spring", "season_spring.png", "winter", "summer", "summer", 270.0f},
    };
    for (Case const& c : cases) {
        Season const* s = Season::find(c.id);
        ASSERT_NE(nullptr, s) << c.id;
        EXPECT_EQ(c.icon, s->getIcon()) << c.id;
        // Both sides must be the same registered object, since the seasons are compared by
        // address.
        EXPECT_EQ(Season::find(c.previous), s->getPrevious()) << c.id;
        EXPECT_EQ(Season::find(c.next), s->getNext()) << c.id;
        EXPECT_EQ(game::Theme::find(c.theme), s->getTheme()) << c.id;
        EXPECT_FLOAT_EQ(900.0f, s->getDuration()) << c.id;
        EXPECT_FLOAT_EQ(c.angle, s->getClockAngle()) << c.id;
    }
    EXPECT_EQ("season_winter.png", game::Theme::find("winter")->getIcon());
}

// A running game without a map: the calendar alone.
class SeasonGameTest : public ::testing::Test {
protected:
    SeasonGameTest()
    {
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
    }
    ~SeasonGameTest() override
    {
        // The game has to go before the profile is purged and the engine core is reset. Left to
        // the member's own destructor it would be destroyed after both.
        game.reset();
        game::UserProfile::purgeInstance();
        testsupport::resetEngineCore();
    }

    void tick(int seconds)
    {
        // Time passes in steps of one second, as in a running game, so a season change is reached
        // step by step and not jumped over. Sums of 1.0 are exact in float, which makes the change
        // fall on a precise tick.
        for (int i = 0; i < seconds; ++i) {
            game->update(1.0f);
        }
    }

    // Members are destroyed in reverse order of declaration, so the directory outlives the game
    // that may still write to it.
    testsupport::TempDir dir;
    std::unique_ptr<game::GameInstance> game{new game::GameInstance()};
};

TEST_F(SeasonGameTest, WinterBringsItsThemeAndSpringTakesItAway)
{
    game->setSeason(&kelmora::seasons::summer);
    EXPECT_EQ(&kelmora::themes::summer, game->getTheme());
    // Summer lasts 900 seconds and so does autumn, so second 1799 is the last one of autumn and
    // the next tick begins winter at 1800. Spring follows at 2700 and summer again at 3600.
    tick(1799);
    EXPECT_EQ(&kelmora::seasons::autumn, game->getSeason());
    tick(1);
    EXPECT_EQ(&kelmora::seasons::winter, game->getSeason());
    EXPECT_EQ(&kelmora::themes::winter, game->getTheme());
    tick(900);
    EXPECT_EQ(&kelmora::seasons::spring, game->getSeason());
    EXPECT_EQ(&kelmora::themes::summer, game->getTheme());
    tick(900);
    EXPECT_EQ(&kelmora::seasons::summer, game->getSeason());
}

TEST(GroundCatalogueTest, KeysFlagsAndFactors)
{
    using game::map::Ground_Bridgeable;
    using game::map::Ground_Buildable;
    using game::map::Ground_Walkable;
    struct Case {
        char key;
        const char* name;
        int flags;
        float speed;
        float cost;
    };
    // Only grass can be walked on, and only grass has speed and cost factors above zero. Water can
    // carry a bridge but nothing else. The rows are also in registry order, as the loop matches
    // them by index.
    const Case cases[] = {{'g', "grass", Ground_Walkable | Ground_Buildable | Ground_Bridgeable, 1.2f, 2.0f},
                          {'e', "earth", 0, 0.0f, 0.0f},
                          {'w', "water", Ground_Bridgeable, 0.0f, 0.0f},
                          {'c', "canyon", 0, 0.0f, 0.0f},
                          {'r', "rock", 0, 0.0f, 0.0f}};
    std::vector<GroundType const*> const& all = game::TypeRegistry<char, GroundType const>::getInstances();
    // The count is asserted first because the loop indexes five entries.
    ASSERT_EQ(5u, all.size());
    for (size_t i = 0; i < 5; ++i) {
        Case const& c = cases[i];
        EXPECT_EQ(all[i], GroundType::find(c.key)) << c.name;
        EXPECT_EQ(c.name, all[i]->getName());
        EXPECT_EQ(c.flags, all[i]->getFlags()) << c.name;
        EXPECT_FLOAT_EQ(c.speed, all[i]->getSpeedFactor()) << c.name;
        EXPECT_FLOAT_EQ(c.cost, all[i]->getCostFactor()) << c.name;
    }
    // Street keys are their own registry: the dirt street shares grass's key.
    EXPECT_EQ(&kelmora::streets::dirt, StreetType::find('g'));
    EXPECT_EQ(&kelmora::streets::stone, StreetType::find('s'));
    EXPECT_EQ(nullptr, GroundType::find('s'));
}

TEST(StreetCatalogueTest, StreetsAreFoundByNameAndAnUnknownNameBuildsDirt)
{
    EXPECT_EQ(&kelmora::streets::dirt, &kelmora::streets::byName("dirt"));
    EXPECT_EQ(&kelmora::streets::stone, &kelmora::streets::byName("stone"));
    // The names cover an empty one, one that is not registered, one with the wrong case, and the
    // key of the stone street, which is not accepted as a name.
    for (const char* unknown : {"", "marble", "Stone", "s"}) {
        // Each name gets a fresh capture, so a warning logged for an earlier one cannot satisfy
        // the check.
        testsupport::LogCapture log;
        EXPECT_EQ(&kelmora::streets::dirt, &kelmora::streets::byName(unknown)) << unknown;
        EXPECT_TRUE(log.contains(std::string("unknown street type \"") + unknown + "\"")) << unknown;
    }
}

// A flat map; tile (2, 2) gets its own corners.
class StreetPriceTest : public ::testing::Test {
protected:
    StreetPriceTest() : map(8, 8) { map.setTileGrounds(0, 0, 8, 8, &kelmora::grounds::grass, 0); }

    // Corners in the order north, east, south, west.
    Tile const& tileWithCorners(GroundType const* n, GroundType const* e, GroundType const* s, GroundType const* w)
    {
        // The corners of tile (2, 2) are the grid points (2, 2), (3, 2), (3, 3) and (2, 3), which
        // neighbouring tiles share. All four are set on each call, so nothing remains from the
        // case before.
        game::map::TileGrid* grid = map.getGrid();
        grid->setGround(2, 2, n, 0);
        grid->setGround(3, 2, e, 0);
        grid->setGround(3, 3, s, 0);
        grid->setGround(2, 3, w, 0);
        return *map.getTile(2, 2);
    }

    TileMap map;
};

TEST_F(StreetPriceTest, GroundDecidesThePrice)
{
    using namespace kelmora::grounds;
    GroundType const* g = &grass;
    GroundType const* w = &water;
    struct Case {
        const char* what;
        GroundType const* corners[4];
        bool flat;
        float dirt;
        float stone;
    };
    // A single water corner is enough for the water price, as the shore shows. One corner of
    // earth, canyon or rock makes the tile not flat, and its price is then 0, whatever the other
    // corners are.
    const Case cases[] = {
        {"grass", {g, g, g, g}, true, 1.0f, 5.0f},
        {"water", {w, w, w, w}, true, 5.0f, 10.0f},
        {"shore", {g, w, w, g}, true, 5.0f, 10.0f},
        {"earth corner", {g, &earth, g, g}, false, 0.0f, 0.0f},
        {"canyon corner", {w, w, &canyon, w}, false, 0.0f, 0.0f},
        {"rock corner", {&rock, g, g, g}, false, 0.0f, 0.0f},
    };
    for (Case const& c : cases) {
        Tile const& tile = tileWithCorners(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
        for (game::map::Direction d : {game::map::northwest, game::map::southwest}) {
            EXPECT_EQ(c.flat, tile.isFlatAlong(d)) << c.what;
            EXPECT_FLOAT_EQ(c.dirt, kelmora::streetTilePrice(tile, kelmora::streets::dirt, d)) << c.what;
            EXPECT_FLOAT_EQ(c.stone, kelmora::streetTilePrice(tile, kelmora::streets::stone, d)) << c.what;
        }
    }
}

TEST_F(StreetPriceTest, OnlyUpgradesCostOverStreets)
{
    using kelmora::streets::dirt;
    using kelmora::streets::stone;
    // Five walkable tiles in a row.
    game::map::Path path;
    for (int x = 1; x <= 5; ++x) {
        path.addNode(game::map::Coordinate(x, 4));
    }
    // The map is captured by reference, so calling this again after buildStreet() gives the prices
    // over the street now lying there.
    auto pathPrice = [&](StreetType const& type) {
        float sum = 0.0f;
        for (game::map::PathNode const& node : path.getNodes()) {
            game::map::Coordinate c = node.getCoordinate();
            sum += kelmora::streetTilePrice(*map.getTile(c.x, c.y), type, game::map::southeast);
        }
        return sum;
    };
    EXPECT_FLOAT_EQ(5.0f, pathPrice(dirt));
    EXPECT_FLOAT_EQ(25.0f, pathPrice(stone));

    map.buildStreet(path, &dirt);
    EXPECT_FLOAT_EQ(0.0f, pathPrice(dirt));
    // The upgrade costs 5 less the 1 that dirt is worth on grass, so 4 for each of the five tiles.
    EXPECT_FLOAT_EQ(20.0f, pathPrice(stone));

    map.buildStreet(path, &stone);
    EXPECT_EQ(&stone, map.getTile(3, 4)->street);
    EXPECT_FLOAT_EQ(0.0f, pathPrice(stone));
    // Dirt over stone costs 0 and not a negative amount, so a downgrade never pays money back.
    EXPECT_FLOAT_EQ(0.0f, pathPrice(dirt));

    map.buildStreet(path, &dirt);
    EXPECT_EQ(&stone, map.getTile(3, 4)->street) << "dirt never replaces stone";

    // Water under a dirt street: the upgrade costs the difference of the second prices.
    Tile* bridge = map.getMutableTile(2, 2);
    // This changes grid points in rows 2 and 3 only, away from the path in row 4.
    tileWithCorners(&kelmora::grounds::water, &kelmora::grounds::water, &kelmora::grounds::water,
                    &kelmora::grounds::water);
    // The street is set on the tile directly, so the price depends only on the ground and on this
    // pointer. Stone at 10 less dirt at 5 leaves 5.
    bridge->street = &dirt;
    EXPECT_FLOAT_EQ(5.0f, kelmora::streetTilePrice(*bridge, stone, game::map::southeast));
}

}  // namespace

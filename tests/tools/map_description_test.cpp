/*
 * Feeds small text descriptions to makeScenarioMap and checks what it writes, what it refuses and
 * what it leaves behind. The fixture declares a few grounds, a street, a building class and
 * resources, which the map maker then finds by name or letter without being handed them. Written
 * maps are read back through the game's own serializer, or chunk by chunk, so the tests judge the
 * file and not the maker's internals. Refused descriptions must give an error naming the place and
 * leave no new file. Further tests cover repeatable random looks, the shared random generator and
 * the optional check against the tile art.
 */
#include "map_description.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "CCFileUtils.h"
#include "game/eco/resource.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/tilemap.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "game/userprofile.h"
#include "test_support.h"
#include "zkutil/rand.h"

using game::map::BuildingClass;
using game::map::GroundType;
using game::map::StreetType;

namespace {

// The definitions are members because descriptions refer to them by name: they must exist before a
// map is made and for as long as a loaded game points to them. A class that only one test needs is
// a local there, so that the other tests still see it as unknown.
class MapDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile is a process-wide instance, so one left by an earlier test would go on
        // living here. It is dropped before the writable path changes, and a profile made during
        // the test then belongs to this test's folder.
        game::UserProfile::purgeInstance();
        // The trailing slash is added by hand because file names are appended to this path.
        cocos2d::CCFileUtils::setWriteablePath(dir.path() + "/");
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the temporary folder and the
        // definitions still exist while the profile and the engine go.
        game::UserProfile::purgeInstance();
        testsupport::resetEngineCore();
    }

    // Loads a written map file the way a game does.
    std::unique_ptr<game::GameInstance> load(const std::string& path)
    {
        // The caller owns the returned tree. It is needed only while the serializer reads, and is
        // freed on return while the game lives on.
        std::unique_ptr<game::DataChunk> tree(game::DataChunk::fromFile(path));
        if (!tree) return nullptr;
        std::unique_ptr<game::GameInstance> game(new game::GameInstance());
        // On a failed read the partly filled game is freed here, so a caller gets either a
        // complete game or null.
        if (!game::mapSerializer().read(*tree, *game)) return nullptr;
        return game;
    }

    // Declared first and therefore destroyed last, after the definitions below.
    testsupport::TempDir dir;
    // The letter and the name both work in a description: "ground grass 2" and "ground w 1" in the
    // valley text use one each. Node rows have room for letters only.
    GroundType grass{'g', "grass", 7, 1.2f, 2.0f};
    GroundType water{'w', "water", 4, 0.0f, 0.0f};
    StreetType stone{'s', "stone", 0, 0.85f, 0.85f, 5.0f, 10.0f};
    // Three tiles wide and two deep. The unequal sides let a test notice swapped axes: placed at
    // (20, 20) it covers x 20 to 22 and y 20 to 21.
    BuildingClass hall{"test_hall", 3, 2, 0};
    game::eco::Resource silver{"test_silver", 1, 1.0f, 1.0f, 0.03f};
    game::eco::Resource salt{"test_salt", 2, 1.0f, 1.0f, 0.03f};
};

// Buildings stand in the play area, a diamond around the centre (20, 20).
const char* const kValley = R"(# a small valley
size 40 40
setting season winter
setting town_name Old Mill   # the rest of the line
ground grass 2
ground w 1 0 0 4 41        # a lake on the west side
height 1.5 30 0 11 41
height 63.75 40 40 1 1
street s 15 14 15 24
street stone 16 18 19 18
building test_hall 20 20
nodes 40 ..www.g 0012300
heights 39 0 0.25 0.5 # the rest of the row stays
)";

}  // namespace

TEST_F(MapDescriptionTest, WritesTheDescribedMap)
{
    const std::string out = dir.file("valley.tmm");
    std::string error;
    ASSERT_TRUE(tools::makeScenarioMap(kValley, out, &error)) << error;
    // The ".part" name is where output goes until it is complete; none may remain after a success.
    EXPECT_FALSE(cocos2d::CCFileUtils::fileExists(out + ".part"));

    std::unique_ptr<game::GameInstance> game = load(out);
    ASSERT_TRUE(game);
    game::map::TileMap* map = game->getTileMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(40, map->getWidth());
    EXPECT_EQ(40, map->getHeight());
    // A map of 40 by 40 tiles has 41 by 41 nodes, since nodes are the tile corners. Blocks are
    // given as start and size, so the lake "0 0 4 41" covers x 0 to 3: node 3 is water and node 4
    // is still grass.
    game::map::TileGrid const* grid = map->getConstGrid();
    EXPECT_EQ(&water, grid->getNode(3, 39)->ground);
    EXPECT_EQ(1, grid->getNode(3, 39)->subtype);
    EXPECT_EQ(&grass, grid->getNode(4, 0)->ground);
    EXPECT_EQ(2, grid->getNode(4, 0)->subtype);
    // The raised block starts at x 30 and is 11 wide, reaching the last node, 40. Nodes 29 and 30
    // check both sides of its edge.
    EXPECT_FLOAT_EQ(0.0f, grid->getNode(29, 4)->height);
    EXPECT_FLOAT_EQ(1.5f, grid->getNode(30, 4)->height);
    EXPECT_FLOAT_EQ(63.75f, grid->getNode(40, 40)->height);
    // Node rows: "." keeps what the blocks set.
    EXPECT_EQ(&water, grid->getNode(1, 40)->ground);
    // The row gives this node a "." with the digit 0, yet subtype 1 from the lake stays: a dot
    // keeps the ground and the subtype together, and its digit only fills the place. Node 4 has a
    // letter, so its digit 3 counts.
    EXPECT_EQ(1, grid->getNode(1, 40)->subtype);
    EXPECT_EQ(&water, grid->getNode(4, 40)->ground);
    EXPECT_EQ(3, grid->getNode(4, 40)->subtype);
    EXPECT_EQ(&grass, grid->getNode(5, 40)->ground);
    EXPECT_EQ(2, grid->getNode(5, 40)->subtype);  // kept
    EXPECT_EQ(&grass, grid->getNode(6, 40)->ground);
    EXPECT_EQ(0, grid->getNode(6, 40)->subtype);
    EXPECT_FLOAT_EQ(0.5f, grid->getNode(2, 39)->height);
    // The heights row names values for nodes 0 to 2 only, so node 35 keeps the 1.5 of the raised
    // block.
    EXPECT_FLOAT_EQ(1.5f, grid->getNode(35, 39)->height);
    // A street is given by its two end tiles, both included: y 14 to 24 is eleven tiles, and tile
    // 25 must stay empty.
    for (int y = 14; y <= 24; ++y) EXPECT_EQ(&stone, map->getTile(15, y)->street) << y;
    EXPECT_EQ(&stone, map->getTile(19, 18)->street);
    EXPECT_EQ(nullptr, map->getTile(15, 25)->street);
    ASSERT_EQ(1u, map->getObjects().size());
    // Looked up at the far corner of the 3 by 2 hall placed at (20, 20), which shows that the
    // whole footprint is entered in the tiles and not just the origin.
    game::map::Building const* building = map->getTile(22, 21)->building;
    ASSERT_TRUE(building);
    EXPECT_EQ(&hall, building->getClass());

    // The settings travel in the map file's properties chunk.
    std::unique_ptr<game::DataChunk> tree(game::DataChunk::fromFile(out));
    ASSERT_TRUE(tree);
    game::DataChunk* settings = tree->findChild(game::SaveGameData_Properties);
    ASSERT_TRUE(settings);
    const std::string text = settings->getPayload();
    EXPECT_NE(text.find("season"), std::string::npos);
    EXPECT_NE(text.find("Old Mill"), std::string::npos);
}

// The town's name and stocks travel in the game data chunk that both loading stages read.
TEST_F(MapDescriptionTest, TownNameAndStocksAtTheStart)
{
    const std::string out = dir.file("harbour.tmm");
    std::string error;
    ASSERT_TRUE(
        tools::makeScenarioMap("size 8 8\ntown  T_TOWN_HARBOUR of old  # a key or a name\n"
                               "stock test_silver 300\nstock test_salt 0\n",
                               out, &error))
        << error;
    std::unique_ptr<game::DataChunk> tree(game::DataChunk::fromFile(out));
    ASSERT_TRUE(tree);
    game::DataChunk* data = tree->findChild(game::SaveGameData_OldGameData);
    ASSERT_TRUE(data);
    // The chunk is a stream without field names, so the reads must follow the order of writing:
    // the name, a one-byte count, then a name and a two-byte amount per stock. The spaces around
    // the town's name and the trailing comment are gone, while the spaces inside it stay.
    EXPECT_EQ("T_TOWN_HARBOUR of old", data->readString());
    int8_t count = 0;
    ASSERT_TRUE(data->read(&count));
    // A stock of 0 is still written as an entry, so it differs from a resource that is not
    // mentioned.
    ASSERT_EQ(2, count);
    int16_t amount = -1;
    EXPECT_EQ("test_silver", data->readString());
    EXPECT_TRUE(data->read(&amount));
    EXPECT_EQ(300, amount);
    EXPECT_EQ("test_salt", data->readString());
    EXPECT_TRUE(data->read(&amount));
    EXPECT_EQ(0, amount);
    EXPECT_FALSE(data->hasReadError());

    // Without either statement the map carries no such chunk.
    ASSERT_TRUE(tools::makeScenarioMap("size 8 8\n", out, &error)) << error;
    // The second map was written over the first under the same name, so the file must be read
    // again; the old tree still holds the first one's chunks.
    tree.reset(game::DataChunk::fromFile(out));
    ASSERT_TRUE(tree);
    EXPECT_EQ(nullptr, tree->findChild(game::SaveGameData_OldGameData));
}

namespace {
// Shared by the tests for refused text. The error is the expected beginning of the message, not
// always the whole of it.
struct Case {
    std::string text;
    std::string error;
};
}  // namespace

TEST_F(MapDescriptionTest, ErrorsNameTheLineAndLeaveNoFile)
{
    const Case cases[] = {
        {"size 4 4\nground x 0\n", "line 2: unknown ground type \"x\""},
        {"size 4 4\n\n# lake\nground lava 0 0 0 2 2\n", "line 4: unknown ground type \"lava\""},
        {"size 4 4\nstreet d 0 0 0 3\n", "line 2: unknown street type \"d\""},
        {"size 4 4\nbuilding test_castle 0 0\n", "line 2: unknown building class \"test_castle\""},
        {"size 4 4\nheight 64\n", "line 2: the height 64 is not one of 0 to 63.75"},
        {"size 4 4\nheight -0.25\n", "line 2: the height -0.25 is not one of"},
        {"size 4 4\nheight 1.1\n", "line 2: the height 1.1 is not one of"},
        {"size 4 4\nnodes 2 ggxgg\n", "line 2: unknown ground type \"x\" at node 2"},
        {"size 4 4\nnodes 5 ggggg\n", "line 2: the node row 5 is not 0 to 4"},
        {"size 4 4\nnodes 0 gggggg\n", "line 2: a node row holds 1 to 5 nodes"},
        {"size 4 4\nnodes 0 ggggg 0012\n", "line 2: the subtypes must give one digit per node"},
        {"size 4 4\nnodes 0 gg 0a\n", "line 2: the subtypes must give one digit per node"},
        {"size 4 4\nheights 1 0 0.5 70\n", "line 2: the height 70 is not one of"},
        {"size 4 4\nheights 1 0 high\n", "line 2: \"high\" is not a height"},
        {"size 4 4\nheight 1 3 3 3 3\n", "line 2: the block lies outside the node grid of 5 x 5"},
        {"size 4 4\nground g 256\n", "line 2: the subtype must be 0 to 255"},
        {"ground g 0\nsize 4 4\n", "line 1: \"ground\" before \"size\""},
        {"size 4 4\nsize 5 5\n", "line 2: the size is already set"},
        {"size 0 4\n", "line 1: the size must be 1 to 512"},
        {"size 4 4\nriver w 0\n", "line 2: unknown statement \"river\""},
        {"size 4 4\nstreet s 0 0 2 2\n", "line 2: a street runs along one row or one column"},
        {"size 4 4\nstreet s 0 0 0 4\n", "line 2: the street leaves the map"},
        {"size 4 4\nbuilding test_hall 2 3\n", "line 2: the building \"test_hall\" does not fit"},
        {"size 40 40\nground g 0\nbuilding test_hall 20 20\nbuilding test_hall 21 21\n",
         "line 4: the map refuses the building \"test_hall\" at (21, 21)"},
        {"size 40 40\nbuilding test_hall 20 20\n", "line 2: the map refuses the building"},  // no ground
        {"size 40 40\nground g 0\nbuilding test_hall 0 0\n", "line 3: the map refuses"},     // outside the play area
        {"size 4 four\n", "line 1: expected \"size W H\""},
        {"size 4 4\ntown\n", "line 2: expected \"town NAME\""},
        {"size 4 4\nstock test_silver\n", "line 2: expected \"stock RESOURCE AMOUNT\""},
        {"size 4 4\nstock gold 10\n", "line 2: no resource \"gold\""},
        {"size 4 4\nstock test_silver 32768\n", "line 2: the amount must be 0 to 32767"},
        {"size 4 4\nstock test_silver -1\n", "line 2: the amount must be 0 to 32767"},
        {"size 4 4\nstock test_silver 5\nstock test_silver 6\n", "line 3: the stock of test_silver is already set"},
        {"# nothing\n", "no \"size\" statement"},
    };
    const std::string out = dir.file("broken.tmm");
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(tools::makeScenarioMap(c.text, out, &error)) << c.text;
        // Finding the text at position 0 makes this a prefix test, so a message may go on with
        // details that the table leaves out.
        EXPECT_EQ(0u, error.find(c.error)) << "got: " << error;
        EXPECT_FALSE(cocos2d::CCFileUtils::fileExists(out)) << c.text;
        EXPECT_FALSE(cocos2d::CCFileUtils::fileExists(out + ".part")) << c.text;
    }

    // A failed run leaves an earlier map in place.
    ASSERT_TRUE(tools::makeScenarioMap("size 3 3\n", out, nullptr));
    // The bytes are kept for comparison, because a check that the file exists would also pass if
    // the failed run had replaced it. These calls also show that the error pointer may be null.
    const std::string before = testsupport::readFile(out);
    EXPECT_FALSE(tools::makeScenarioMap("size 3 3\nground x 0\n", out, nullptr));
    EXPECT_EQ(before, testsupport::readFile(out));
}

// A class that draws its look from the process generator, as the game's houses do.
class DrawnLookClass : public BuildingClass {
public:
    DrawnLookClass() : BuildingClass("test_cottage", 1, 1, 0) {}
    using BuildingClass::createInstance;
    // Takes one draw from the shared generator per building, so the name written to the map
    // depends on the generator's state at that moment.
    game::map::Building* createInstance() const override
    {
        return new game::map::Building(getTypeId() + "_" + std::to_string(zkutil::globalRand.nextInt(0, 99)), this);
    }
};

TEST_F(MapDescriptionTest, DrawnLooksAreTheSameOnEveryBuild)
{
    DrawnLookClass cottage;
    const char* const text = "size 40 40\nground grass 0\nbuilding test_cottage 20 20\nbuilding test_cottage 22 20\n";
    std::string files[2];
    // Two different starting states must give the same bytes, which holds only if the map maker
    // sets its own seed before the cottages draw.
    for (unsigned seed : {7u, 4242u}) {
        // Whatever the generator held before, as a clock-seeded process would.
        zkutil::globalRand.setSeed(seed);
        const std::string out = dir.file("cottages" + std::to_string(seed) + ".tmm");
        std::string error;
        ASSERT_TRUE(tools::makeScenarioMap(text, out, &error)) << error;
        files[seed == 7u ? 0 : 1] = testsupport::readFile(out);
    }
    // Two unreadable files would also compare equal, so the first must have content.
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[0], files[1]);
}

// The map's own seed never reaches the caller: a game seeded before a map is made draws as one
// seeded after, whether the map is written or refused.
TEST_F(MapDescriptionTest, TheCallersStreamGoesOnAsItWas)
{
    DrawnLookClass cottage;
    const struct {
        const char* text;
        bool written;
    } cases[] = {
        {"size 40 40\nground grass 0\nbuilding test_cottage 20 20\n", true},
        {"size 40 40\nground grass 0\nbuilding test_cottage 20 20\nbuilding no_such_class 24 24\n", false},
        {"size 3 3\nground x 0\n", false},
    };
    // The second text is refused after a valid cottage statement, and the third before any
    // building is named. The state must come back on both of these early exits as well as on
    // success.
    for (auto const& c : cases) {
        zkutil::globalRand.setSeed(4242u);
        std::string error;
        EXPECT_EQ(c.written, tools::makeScenarioMap(c.text, dir.file("stream.tmm"), &error)) << c.text << error;
        // The state right after seeding is the seed itself, so comparing with 4242 shows that not
        // even one draw was left behind.
        EXPECT_EQ(4242u, zkutil::globalRand.getState()) << c.text;
    }
}

TEST_F(MapDescriptionTest, LevelRowsAndForestBlocks)
{
    // Forest blocks look up these two classes by name. They must be declared before the map is
    // made and outlive the loaded game, whose buildings point to them.
    BuildingClass forest1{"forest_1x1", 1, 1, 0};
    BuildingClass forest2{"forest_2x2", 2, 2, 0};
    const char* const text = R"(size 40 40
ground grass 0
levels 20 0123456789az..1
building test_hall 14 14
forest 12 12 10 10 60
)";
    const std::string out = dir.file("woods.tmm");
    std::string error;
    ASSERT_TRUE(tools::makeScenarioMap(text, out, &error)) << error;
    std::unique_ptr<game::GameInstance> game = load(out);
    ASSERT_TRUE(game);
    game::map::TileMap* map = game->getTileMap();
    game::map::TileGrid const* grid = map->getConstGrid();
    EXPECT_FLOAT_EQ(0.0f, grid->getNode(0, 20)->height);
    // One level is half a height unit: "9" gives 4.5, and letters carry on from there, so "a" is
    // 10 and gives 5.0, and "z" is 35 and gives 17.5. Such steep steps pass because no tile
    // vocabulary is given here.
    EXPECT_FLOAT_EQ(4.5f, grid->getNode(9, 20)->height);
    EXPECT_FLOAT_EQ(5.0f, grid->getNode(10, 20)->height);
    EXPECT_FLOAT_EQ(17.5f, grid->getNode(11, 20)->height);
    EXPECT_FLOAT_EQ(0.0f, grid->getNode(12, 20)->height);  // "." keeps the height
    EXPECT_FLOAT_EQ(0.5f, grid->getNode(14, 20)->height);

    // Forests cover part of the block, both sizes, never the hall and never outside.
    int small = 0;
    int large = 0;
    std::set<std::pair<int, int>> covered;
    for (game::map::MapObject* o : map->getObjects()) {
        game::map::Building* b = dynamic_cast<game::map::Building*>(o);
        ASSERT_TRUE(b);
        if (b->getClass() == &hall) continue;
        (b->getClass() == &forest1 ? small : large) += 1;
        // Walks every tile under the forest, since a 2 by 2 forest could start inside the block
        // and still stick out. The block from 12 with size 10 ends at 21.
        for (int y = b->getTileY(); y < b->getTileY() + b->getHeight(); ++y) {
            for (int x = b->getTileX(); x < b->getTileX() + b->getWidth(); ++x) {
                EXPECT_TRUE(x >= 12 && x < 22 && y >= 12 && y < 22) << x << ", " << y;
                EXPECT_NE(&hall, map->getTile(x, y)->building->getClass());
                // The insertion fails if the tile is already in the set, so two forests may not
                // share one.
                EXPECT_TRUE(covered.insert({x, y}).second);
            }
        }
    }
    EXPECT_GT(small, 0);
    EXPECT_GT(large, 0);
    // The block has 100 tiles and the hall takes 6 of them. At a share of 60 percent at least one
    // of the remaining 94 must stay free.
    EXPECT_LT(covered.size(), 100u - 6u);
    game.reset();

    // The same description writes the same file.
    const std::string again = dir.file("woods2.tmm");
    ASSERT_TRUE(tools::makeScenarioMap(text, again, &error)) << error;
    EXPECT_EQ(testsupport::readFile(out), testsupport::readFile(again));

    // Forests need both classes; a block must lie on the map.
    const Case cases[] = {
        {"size 40 40\nforest 0 0 41 4\n", "line 2: the forest block leaves the map"},
        {"size 40 40\nforest 0 0 4 4 0\n", "line 2: the forest share must be 1 to 100 percent"},
        {"size 40 40\nforest 0 0 4\n", "line 2: expected \"forest X Y W H [PERCENT]\""},
        {"size 4 4\nlevels 0 00A00\n", "line 2: the level \"A\" at node 2 is not 0-9 or a-z"},
        {"size 4 4\nlevels 0 000000\n", "line 2: a node row holds 1 to 5 nodes"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(tools::makeScenarioMap(c.text, dir.file("bad.tmm"), &error)) << c.text;
        // The error string is reused without being cleared, so a match also shows that each failed
        // call replaces the previous text.
        EXPECT_EQ(0u, error.find(c.error)) << "got: " << error;
    }
}

TEST_F(MapDescriptionTest, ForestsNeedTheirClasses)
{
    // The fixture itself has no forest classes, which is what makes this description fail.
    std::string error;
    EXPECT_FALSE(tools::makeScenarioMap("size 40 40\nground g 0\nforest 10 10 4 4\n", dir.file("f.tmm"), &error));
    EXPECT_EQ("line 3: forests need the building classes \"forest_1x1\" and \"forest_2x2\"", error);
}

TEST_F(MapDescriptionTest, ARefusedBuildingNamesItsBadTiles)
{
    std::string error;
    EXPECT_FALSE(tools::makeScenarioMap("size 40 40\nground g 0\nground w 0 21 20 1 1\nbuilding test_hall 20 20\n",
                                        dir.file("f.tmm"), &error));
    // The single water node (21, 20) is a corner of four tiles, (20, 19) to (21, 20). Only the two
    // in row 20 lie under the hall, so just those are listed. The full comparison fixes their
    // order too.
    EXPECT_EQ("line 4: the map refuses the building \"test_hall\" at (20, 20): (21, 20) (20, 20)", error);
}

// A map whose tile no tile frame of a theme draws is a hole in the ground: refused.
TEST_F(MapDescriptionTest, TilesTheTileSetsCannotDrawAreRefused)
{
    // The manifest below never mentions the letter "c", so this is a known ground for which no
    // theme has tiles.
    GroundType canyon{'c', "canyon", 0, 0.0f, 0.0f};
    const char* const manifest = R"(themes summer winter
sheet s1 images/tilesets/s1 xml
sheet w1 images/tilesets/w1 xml
tileset s1 theme=summer slopes=g flat=w pairs=gw subtypes=w1 streets=s streetgrounds=g bridges=w
tileset w1 theme=winter slopes=g flat=w pairs=gw subtypes=w1
)";
    // Passed to the map maker as an optional last argument; the tests above leave it out, and
    // their maps are not checked against any art.
    tools::TileVocabulary vocabulary;
    std::string error;
    ASSERT_TRUE(vocabulary.load(manifest, &error)) << error;
    // The broken manifests are loaded into temporaries, so the vocabulary used below keeps its
    // contents.
    EXPECT_FALSE(tools::TileVocabulary().load("frames nowhere x tile\n", &error));
    EXPECT_EQ(0u, error.find("the art manifest: line 1")) << error;
    EXPECT_FALSE(tools::TileVocabulary().load("themes summer\n", &error));
    EXPECT_EQ("the art manifest holds no tile frames", error);

    // Hides the struct of the same name above within this test. An empty error stands for a map
    // that must be written.
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // empty: written
    };
    // The lake covers nodes x 16 to 21 and y 16 to 20 in flat grass, and the cases add one change
    // each.
    const std::string lake = "size 40 40\nground g 0\nground w 0 16 16 6 5\n";
    // A tile is judged by its four corner nodes, so one changed node affects four tiles and the
    // first of them is named: raising node (10, 20) by 1 is reported at tile (9, 19), whose last
    // corner it is. Neighbouring nodes may differ by 0.5, so the raised plain climbs to 1 in two
    // rings. The hole at (0, 0) passes because it lies outside the play area. Streets on flat
    // grass satisfy summer and then fail in winter, which has no street pieces.
    const Case cases[] = {
        {"a lake on a meadow", lake, ""},
        {"half a step up", lake + "height 0.5 20 10 1 1\n", ""},
        {"a raised plain", lake + "height 0.5 8 8 7 7\nheight 1 9 9 5 5\n", ""},
        {"deep water inside the lake", lake + "ground w 1 18 18 2 1\n", ""},
        {"a whole step up", lake + "height 1 10 20 1 1\n",
         "theme summer: no tile frame draws tile (9, 19) with corners g0@0 g0@0 g0@0 g0@1"},
        {"water on a slope", lake + "height 0.5 18 18 1 1\n", "theme summer: no tile frame draws tile (17, 17)"},
        {"a ground without tiles", lake + "ground c 0 10 20 1 1\n", "theme summer: no tile frame draws tile (9, 19)"},
        {"deep water on the shore", lake + "ground w 1 16 18 1 1\n", "theme summer: no tile frame draws tile (15, 17)"},
        {"a hole where nothing is drawn", lake + "height 2 0 0 1 1\n", ""},
        {"a street up a slope", lake + "height 0.5 10 10 1 1\nstreet s 8 9 12 9\n",
         "theme summer: no street piece draws the stone street on tile (9, 9)"},
        {"a street on the shore", lake + "street s 10 18 20 18\n",
         "theme summer: no street piece draws the stone street on tile (15, 18)"},
        {"a street the winter set lacks", lake + "street s 8 9 12 9\n",
         "theme winter: no street piece draws the stone street on tile (8, 9)"},
    };
    const std::string out = dir.file("drawn.tmm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        const bool written = tools::makeScenarioMap(c.text, out, &reason, &vocabulary);
        EXPECT_EQ(c.error.empty(), written) << reason;
        // For a written map the expected text is empty and is found at position 0 in any string,
        // so the check on the result above is the one that counts there.
        EXPECT_EQ(0u, reason.find(c.error)) << "got: " << reason;
        EXPECT_EQ(written, cocos2d::CCFileUtils::fileExists(out));
        EXPECT_FALSE(cocos2d::CCFileUtils::fileExists(out + ".part"));
        // All cases share one file name. Without this, a map written by one case would still be
        // there when the next one is refused, and the check for no file would fail.
        std::remove(out.c_str());
    }
}

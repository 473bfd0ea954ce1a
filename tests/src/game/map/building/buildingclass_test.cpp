/*
 * Checks what a BuildingClass decides for its buildings: the values derived from its
 * configuration, the tiles it locks around a footprint, and the places where it lets a building
 * stand. The first tests need only World and ask the class directly, while the placement tests run
 * on a Town. There, adding a building to the map leads through the class's check, its hook before
 * placing and the border locks, so several tests interfere between those steps. Buildings point to
 * their class, which therefore has to outlive them.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "building_test_support.h"

namespace {

using namespace buildingtest;

// Keeps the last verdict for each tile. Tests read it with at(), which throws for a tile that was
// not reported, so they also prove that the tile was reported.
struct Verdict : IPlacementFeedbackReceiver {
    void setTileValid(int x, int y, bool valid) override { tiles[Coordinate(x, y)] = valid; }
    std::map<Coordinate, bool> tiles;
};

class DummyJob : public UnitClass {
public:
    bool acceptsUnit(Unit const*) const override { return true; }
};

// ---- Border locks by facing ----

struct FacingCase {
    Direction facing;
    // In the order a std::map iterates its Coordinate keys, because the test compares the whole
    // list.
    std::vector<Coordinate> locked;
};

class BorderLockTest : public World, public ::testing::TestWithParam<FacingCase> {};

TEST_P(BorderLockTest, RequiredSideTurnsWithTheFacing)
{
    AnyFacingClass c("bordered", 2, 2, 0);
    // The side is named for a building that faces northeast and turns along with it: facing
    // southwest, the same requirement lands on row y + 2 = 12.
    c.requiresBorder(northeast, true);
    Building b("bordered", &c);
    b.setDirection(GetParam().facing);

    std::unique_ptr<TileMap> map(grassMap(&grass, 24));
    // The building is not added to the map; the locks are worked out from the position passed in
    // and the map is only read.
    const std::map<Coordinate, TileLockInfo> locks = c.getTileLockFor(&b, map.get(), 10, 10);

    std::vector<Coordinate> got;
    for (auto const& entry : locks) {
        got.push_back(entry.first);
        EXPECT_TRUE(entry.second.lockedBy(&b));
        // The tile is kept free for access: a street may run over it, another building may not
        // stand on it.
        EXPECT_FALSE(entry.second.allow_buildings);
        EXPECT_TRUE(entry.second.allow_streets);
        EXPECT_TRUE(entry.second.requires_border);
    }
    EXPECT_EQ(GetParam().locked, got);
}

// The 2 x 2 footprint covers x 10 to 11 and y 10 to 11, so its sides are row 9, column 9, row 12
// and column 12.
INSTANTIATE_TEST_SUITE_P(Facings, BorderLockTest,
                         ::testing::Values(FacingCase{northeast, {{10, 9}, {11, 9}}},
                                           FacingCase{northwest, {{9, 10}, {9, 11}}},
                                           FacingCase{southwest, {{10, 12}, {11, 12}}},
                                           FacingCase{southeast, {{12, 10}, {12, 11}}}));

class BuildingClassTest : public World, public ::testing::Test {};

TEST_F(BuildingClassTest, TwoRequiredSidesLockBothRowsAndNoCorners)
{
    // Unequal sides show up a swap of width and height: the northeast side has 2 tiles, the
    // southeast side 3.
    AnyFacingClass c("two_sides", 2, 3, 0);
    c.requiresBorder(northeast, true);
    c.requiresBorder(southeast, true);
    Building b("two_sides", &c);
    std::unique_ptr<TileMap> map(grassMap(&grass, 24));
    const auto locks = c.getTileLockFor(&b, map.get(), 10, 10);
    std::vector<Coordinate> got;
    for (auto const& entry : locks) got.push_back(entry.first);
    // Row y - 1 over the width, column x + w over the height; the corner (12, 9) is no side.
    std::vector<Coordinate> expected = {{10, 9}, {11, 9}, {12, 10}, {12, 11}, {12, 12}};
    EXPECT_EQ(expected, got);

    // Locks follow the sides required at the time of the call: without the southeast side only the
    // 2 tiles of row 9 remain.
    c.requiresBorder(southeast, false);
    EXPECT_EQ(2u, c.getTileLockFor(&b, map.get(), 10, 10).size());
}

TEST_F(BuildingClassTest, ConfigurationDefaultsAndDerivedValues)
{
    BuildingClass c("workshop", 2, 2, 0);
    EXPECT_EQ("T_GAME_CONSTRUCT_ON_DIRT", c.getPlacementHintTextKey());
    EXPECT_EQ(0, c.getMaxWorkers());
    // The plus edges are open along their whole length by default and the minus edge is closed, so
    // a neighbour can be blocked from one side and open from the other.
    EXPECT_EQ(0xFFFF, c.getPassableEdge(BuildingEdge_XPlus));
    EXPECT_EQ(0xFFFF, c.getPassableEdge(BuildingEdge_YPlus));
    EXPECT_EQ(0, c.getPassableEdge(BuildingEdge_XMinus));
    EXPECT_EQ(1 << northeast, c.getPossibleDirections());
    // Constructing the class is enough to make it findable by its id.
    EXPECT_EQ(&c, BuildingClass::findInstance("workshop"));

    // An input slot first and a plain output second: the icon comes from the output.
    c.addResourceSlot(ResourceSlotClass(10, wood.get(), ResourceSlot_Input));
    EXPECT_EQ("", c.getIconFrameName());
    c.addResourceSlot(ResourceSlotClass(10, grain.get(), ResourceSlot_Output));
    EXPECT_EQ("res_grain.png", c.getIconFrameName());
    c.addResourceSlot(ResourceSlotClass(10, stone.get(), ResourceSlot_Output));
    // A later output slot does not replace the icon the first one gave.
    EXPECT_EQ("res_grain.png", c.getIconFrameName());
    // The slots were passed as temporaries, so it is the class's own copies that have to point
    // back to it.
    for (ResourceSlotClass const& s : c.getResourceSlotClasses()) EXPECT_EQ(&c, s.getBuildingClass());

    // A cost turns into a material slot that wants the whole amount from the start: capacity and
    // initial minimum are both 20.
    c.addConstructionCost(wood.get(), 20);
    ASSERT_EQ(1u, c.getMaterialSlotClasses().size());
    ResourceSlotClass const& material = c.getMaterialSlotClasses()[0];
    EXPECT_EQ(ResourceSlot_Input | ResourceSlot_Material, material.getType());
    EXPECT_EQ(20.0f, material.getCapacity());
    EXPECT_EQ(20.0f, material.getInitialMinimum());
    EXPECT_EQ(&c, material.getBuildingClass());

    // The second call replaces the first instead of adding to it: the 5 wood are gone and only the
    // 7 stone remain.
    c.setRepairCost(wood.get(), 5);
    c.setRepairCost(stone.get(), 7);
    ASSERT_EQ(1u, c.getRepairCosts().size());
    EXPECT_EQ(ResourceAmount(stone.get(), 7), c.getRepairCosts()[0]);

    DummyJob* job = new DummyJob();
    c.add(job);
    EXPECT_EQ(1, c.getMaxWorkers());
    EXPECT_EQ(&c, job->getBuildingClass());
    // Another job leaves the maximum at 1, so the number is not a count of the jobs added.
    c.add(new DummyJob());
    EXPECT_EQ(1, c.getMaxWorkers());

    VisitorSlotClass* stove = new VisitorSlotClass("stove");
    c.addVisitorSlot(stove);
    EXPECT_EQ(&c, stove->getOwner());
    EXPECT_EQ(stove, c.getVisitorSlotClass("stove"));
    // An unknown id gives null instead of failing.
    EXPECT_EQ(nullptr, c.getVisitorSlotClass("oven"));
}

TEST_F(BuildingClassTest, UpdateIntervalPrefersGrowthOverDecay)
{
    BuildingClass plain("plain", 1, 1, 0);
    // These configurations are answered from the class alone, so no building is needed.
    EXPECT_EQ(UpdateInterval_None, plain.getUpdateInterval(nullptr));

    BuildingClass decaying("decaying", 1, 1, 0);
    decaying.setDecayRate(0.001f);
    EXPECT_EQ(UpdateInterval_EveryTenSeconds, decaying.getUpdateInterval(nullptr));

    BuildingClass field("field", 1, 1, 0);
    field.setDecayRate(0.001f);
    ResourceSlotClass grows(10, grain.get(), ResourceSlot_Output | ResourceSlot_SelfGrowing);
    // Set before the slot is added, since the class keeps a copy and would not see a later change
    // to this local.
    grows.setGrowthRate(5);
    field.addResourceSlot(grows);
    // The decay rate alone would give ten seconds, as above; the growing slot brings it down to
    // one.
    EXPECT_EQ(UpdateInterval_EverySecond, field.getUpdateInterval(nullptr));
}

TEST_F(BuildingClassTest, CreateInstanceVariants)
{
    BuildingClass c("house", 2, 2, 0);
    std::unique_ptr<Building> a(c.createInstance());
    EXPECT_EQ("house", a->getObjectTypeId());
    EXPECT_EQ(BuildingState_Active, a->getState());
    EXPECT_EQ(northeast, a->getDirection());
    EXPECT_EQ(1.0f, a->getDurability());

    // An empty id falls back to the id of the class, just like passing none.
    std::unique_ptr<Building> b(c.createInstance(""));
    EXPECT_EQ("house", b->getObjectTypeId());
    std::unique_ptr<Building> d(c.createInstance("house_2"));
    EXPECT_EQ("house_2", d->getObjectTypeId());
    std::unique_ptr<Building> e(c.createInactiveInstance("house_3"));
    // The id is handled as before; what differs is the state the building starts in.
    EXPECT_EQ(BuildingState_Inactive, e->getState());
    EXPECT_EQ("house_3", e->getObjectTypeId());
}

// ---- Placement on a map ----

class PlacementTest : public Town, public ::testing::Test {
protected:
    // shop is the building being placed and needs its northeast side free. The others are
    // neighbours to put in its way, differing in flags and passable edges.
    PlacementTest()
        : shop("shop", 2, 2, 0), deco("deco", 1, 1, Building_Volatile), field("field", 1, 1, Building_Volatile),
          wall("wall", 1, 1, 0)
    {
        shop.requiresBorder(northeast, true);
        // A harvested field can be walked into from every side.
        field.setPassableEdges(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        ResourceSlotClass crop(0, 10, grain.get(), ResourceSlot_Output | ResourceSlot_SelfGrowing);
        // The slot starts empty, which gives the fill ratio of 0 that counts as harvested.
        crop.setInitialRange(0, 0);
        field.addResourceSlot(crop);
    }
    // The buildings go before their classes.
    ~PlacementTest() override { game.reset(); }
    // Members of this fixture are destroyed before Town's destructor runs. Without the reset
    // above, buildings on the map would outlive their classes.
    AnyFacingClass shop;
    BuildingClass deco;
    BuildingClass field;
    BuildingClass wall;
    BuildingClass path{"path_deco", 1, 1, Building_Volatile | Building_Walkable};
};

TEST_F(PlacementTest, VolatileBuildingOnTheBorderPassesAndIsCleared)
{
    Building* flowers = place(field, 10, 9);
    ASSERT_NE(nullptr, flowers);
    ASSERT_EQ(0.0f, flowers->getFillRatio());
    BuildingLog log;
    flowers->addListener(&log);

    Building* b = place(shop, 10, 10);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1u, log.count("demolished"));
    EXPECT_EQ(nullptr, map->getTile(10, 9)->building);
    // Demolition clears the tile at once but only queues the object, so flowers can still be
    // compared here.
    EXPECT_TRUE(map->isEnqueuedForDeletion(flowers));
    EXPECT_TRUE(map->getTile(10, 9)->lock.lockedBy(b));
    EXPECT_TRUE(map->getTile(11, 9)->lock.requires_border);
    // Works off the deletion queue while log is still alive, as flowers has it as a listener.
    game->update(0.0f);
}

// ---- The border locks a placement check worked out, reused by the placement ----

// Counts the lock look-ups; after its own check it may turn the building, or place another
// building from its hook.
class CountingClass : public AnyFacingClass {
public:
    CountingClass(std::string const& id) : AnyFacingClass(id, 2, 2, 0) { requiresBorder(northeast, true); }
    std::map<Coordinate, TileLockInfo> getTileLockFor(Building const* b, TileMap const* map, int x,
                                                      int y) const override
    {
        // Counted here and passed on unchanged, so a test can tell reused locks from ones worked
        // out again.
        ++lookUps;
        return AnyFacingClass::getTileLockFor(b, map, x, y);
    }
    bool canBePlacedAt(Building* b, TileMap const* map, int x, int y,
                       IPlacementFeedbackReceiver* receiver) const override
    {
        const bool fits = AnyFacingClass::canBePlacedAt(b, map, x, y, receiver);
        if (fits && turnAfterCheck) {
            // The check has just worked out locks for the old facing; turning now makes them
            // outdated.
            b->setDirection(southwest);
        }
        return fits;
    }
    void beforeBuildingPlaced(Building* b, TileMap* map, int x, int y) const override
    {
        // Placed once only. The inner add is a complete placement of its own, run in the middle of
        // the outer one.
        if (neighbour && !placedNeighbour) {
            placedNeighbour = neighbour->createInstance();
            if (!map->add(neighbourAt.x, neighbourAt.y, placedNeighbour)) {
                // A refused neighbour is freed and the pointer cleared, so the test's null check
                // notices it.
                delete placedNeighbour;
                placedNeighbour = nullptr;
            }
        }
    }
    // Mutable because the overrides that change it are const.
    mutable int lookUps = 0;
    bool turnAfterCheck = false;
    BuildingClass const* neighbour = nullptr;
    Coordinate neighbourAt{0, 0};
    mutable Building* placedNeighbour = nullptr;
};

// Which of the tiles around a 2 x 2 footprint at x, y the building locks, by side.
std::vector<std::string> lockedSides(TileMap const* map, Building const* b, int x, int y)
{
    const struct {
        const char* side;
        Coordinate a;
        Coordinate b;
    } sides[] = {{"northeast", {x, y - 1}, {x + 1, y - 1}},
                 {"northwest", {x - 1, y}, {x - 1, y + 1}},
                 {"southwest", {x, y + 2}, {x + 1, y + 2}},
                 {"southeast", {x + 2, y}, {x + 2, y + 1}}};
    std::vector<std::string> locked;
    for (auto const& s : sides) {
        // A side counts only when both of its tiles are locked by this building; half a side is
        // left out. The surrounding tiles have to lie on the map.
        if (map->getTile(s.a.x, s.a.y)->lock.lockedBy(b) && map->getTile(s.b.x, s.b.y)->lock.lockedBy(b)) {
            locked.push_back(s.side);
        }
    }
    return locked;
}

TEST_F(PlacementTest, PlacingWorksTheLocksOutOnceAndLocksTheCheckedSide)
{
    CountingClass inn("inn");
    Building* b = inn.createInstance();
    // Goes to the map directly, not through place(), so only the look-ups of the map's own
    // placement are counted.
    ASSERT_TRUE(map->add(10, 10, b));
    EXPECT_EQ(1, inn.lookUps) << "the check's locks are the ones placed";
    EXPECT_EQ(std::vector<std::string>{"northeast"}, lockedSides(map, b, 10, 10));

    // A refused placement keeps nothing for the next one.
    inn.lookUps = 0;
    Building* other = inn.createInstance();
    // The footprints share tile (11, 11), so the map refuses it and the test has to free it.
    EXPECT_FALSE(map->add(11, 11, other));
    delete other;
    // Faces another way than the refused building, so locks left over from that check would turn
    // up on the northeast side.
    Building* third = place(inn, 14, 14, northwest);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(std::vector<std::string>{"northwest"}, lockedSides(map, third, 14, 14));
}

TEST_F(PlacementTest, ABuildingTurnedAfterItsCheckLocksTheSideItFacesThen)
{
    CountingClass inn("inn");
    inn.turnAfterCheck = true;
    // The check passes facing northeast and then turns the building. Reusing its locks would block
    // row 9, while the building ends up needing row 12.
    Building* b = place(inn, 10, 10);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(southwest, b->getDirection());
    EXPECT_EQ(std::vector<std::string>{"southwest"}, lockedSides(map, b, 10, 10));
}

TEST_F(PlacementTest, ABuildingPlacedFromThePlacementHookKeepsItsOwnLocks)
{
    CountingClass inn("inn");
    CountingClass stable("stable");
    inn.neighbour = &stable;
    // Far enough away for both to fit: inn locks (10, 9) and (11, 9), its neighbour (14, 9) and
    // (15, 9).
    inn.neighbourAt = Coordinate(14, 10);
    // The neighbour's check and locks fall between inn's own check and its locks, so locks
    // remembered for one building must not be given to the other.
    Building* b = place(inn, 10, 10);
    ASSERT_NE(nullptr, b);
    ASSERT_NE(nullptr, inn.placedNeighbour);
    EXPECT_EQ(std::vector<std::string>{"northeast"}, lockedSides(map, b, 10, 10));
    EXPECT_EQ(std::vector<std::string>{"northeast"}, lockedSides(map, inn.placedNeighbour, 14, 10));
    EXPECT_FALSE(map->getTile(14, 9)->lock.lockedBy(b));
    EXPECT_FALSE(map->getTile(10, 9)->lock.lockedBy(inn.placedNeighbour));
}

TEST_F(PlacementTest, BorderTileThatCannotBeEnteredFailsEvenWhenVolatile)
{
    // A volatile decoration closed towards y - 1 cannot be walked into from outside.
    ASSERT_NE(nullptr, place(deco, 10, 9));
    // On the same tile the harvested field lets the shop through, because all its edges are open.
    std::unique_ptr<Building> b(shop.createInstance());
    EXPECT_FALSE(shop.canBePlacedAt(b.get(), map, 10, 10, nullptr));
}

TEST_F(PlacementTest, ClearingDemolishesVolatileAndKeepsWalkableBuildings)
{
    Building* flowers = place(deco, 10, 9);
    Building* stones = place(path, 11, 9);
    ASSERT_NE(nullptr, flowers);
    ASSERT_NE(nullptr, stones);
    std::unique_ptr<Building> b(shop.createInstance());
    // map->add would refuse the shop, as the decoration is closed towards y - 1. It is set down by
    // hand so that the clearing runs on its own.
    b->placeOnMap(map, 10, 10);
    shop.clearBorderTiles(b.get(), map, 10, 10);
    EXPECT_TRUE(map->isEnqueuedForDeletion(flowers));
    // This one is volatile too, but units can walk over it, so it does not have to go.
    EXPECT_EQ(stones, map->getTile(11, 9)->building);
    // The unique_ptr owns the shop, so it is taken off the map before it is freed.
    b->placeOnMap(nullptr, 10, 10);
    game->update(0.0f);
}

TEST_F(PlacementTest, SolidBuildingOnTheBorderFailsAndEveryTileIsReported)
{
    ASSERT_NE(nullptr, place(wall, 11, 9));
    std::unique_ptr<Building> b(shop.createInstance());
    EXPECT_FALSE(shop.canBePlacedAt(b.get(), map, 10, 10, nullptr));

    // With a receiver the check goes on past the first bad tile: the wall fails (11, 9), and the
    // free border tile and all four footprint tiles are still reported as valid.
    Verdict verdict;
    EXPECT_FALSE(shop.canBePlacedAt(b.get(), map, 10, 10, &verdict));
    EXPECT_TRUE(verdict.tiles.at(Coordinate(10, 9)));
    EXPECT_FALSE(verdict.tiles.at(Coordinate(11, 9)));
    for (int x = 10; x < 12; ++x) {
        for (int y = 10; y < 12; ++y) EXPECT_TRUE(verdict.tiles.at(Coordinate(x, y)));
    }

    // Facing another way the wall is not in the way.
    b->setDirection(southwest);
    // The border is now row 12, where (10, 12) and (11, 12) are free grass.
    EXPECT_TRUE(shop.canBePlacedAt(b.get(), map, 10, 10, nullptr));
}

TEST_F(PlacementTest, BorderMustBeWalkableAndReachableFromOutside)
{
    std::unique_ptr<Building> b(shop.createInstance());
    map->setTileGround(11, 9, &water, 0);
    EXPECT_FALSE(shop.canBePlacedAt(b.get(), map, 10, 10, nullptr));
    // Putting the grass back turns the answer round, so the water alone was the reason for the
    // refusal.
    map->setTileGround(11, 9, &grass, 0);
    EXPECT_TRUE(shop.canBePlacedAt(b.get(), map, 10, 10, nullptr));
}

// Without a receiver the answer is the one a receiver's check gives, at every place of the
// map: across its edges, the play area's edges and tiles that refuse a building.
TEST_F(PlacementTest, EveryPlaceAnswersAlikeWithAndWithoutReceiver)
{
    // A building, a water tile and a height step stand inside the play area, so places are refused
    // there as well as at its edges.
    ASSERT_NE(nullptr, place(wall, 12, 12));
    map->setTileGround(6, 12, &water, 0);
    map->setTileHeight(15, 8, 1.0f);
    BuildingClass wide("wide", 3, 2, 0);
    BuildingClass single("single", 1, 1, 0);
    int fitting = 0;
    // One class that needs a border and two that need none, in three footprint sizes.
    const std::vector<BuildingClass const*> classes = {&shop, &wide, &single};
    for (BuildingClass const* c : classes) {
        std::unique_ptr<Building> b(c->createInstance());
        // From -2 to 25, which is two past either edge of the 24 x 24 map.
        for (int y = -2; y < 26; ++y) {
            for (int x = -2; x < 26; ++x) {
                Verdict verdict;
                const bool reported = c->canBePlacedAt(b.get(), map, x, y, &verdict);
                ASSERT_EQ(reported, c->canBePlacedAt(b.get(), map, x, y, nullptr))
                    << c->getTypeId() << " at " << x << ", " << y;
                fitting += reported ? 1 : 0;
            }
        }
    }
    // Some places fit and many do not.
    EXPECT_GT(fitting, 50);
    // Equal answers would also come from a check that refuses or accepts everything. Of the 3 * 28
    // * 28 = 2352 places, more than 200 have to be refused.
    EXPECT_LT(fitting, 3 * 28 * 28 - 200);
}

// A single corner node of the footprint that is no buildable ground, or not level with the
// others, refuses the building, with or without a receiver; a node beside the footprint's
// corners does not.
TEST_F(PlacementTest, EveryCornerNodeOfTheFootprintCounts)
{
    BuildingClass wide("wide_corners", 3, 2, 0);
    std::unique_ptr<Building> b(wide.createInstance());
    const int x = 10;
    const int y = 10;
    // Confirms that the untouched ground takes the building, so each refusal below comes from the
    // one changed node.
    ASSERT_TRUE(wide.canBePlacedAt(b.get(), map, x, y, nullptr));
    struct Change {
        const char* what;
        void (*apply)(GridNode* node, GroundType const* wet);
    };
    // Uneven ground counts in both directions, and a node without any ground is refused like
    // water.
    const Change changes[] = {
        {"raised", [](GridNode* node, GroundType const*) { node->height += 0.5f; }},
        {"lowered", [](GridNode* node, GroundType const*) { node->height -= 0.25f; }},
        {"water", [](GridNode* node, GroundType const* wet) { node->ground = wet; }},
        {"no ground", [](GridNode* node, GroundType const*) { node->ground = nullptr; }},
    };
    for (Change const& change : changes) {
        // Covers the corner nodes and one ring around them: y 9 to 13 and x 9 to 14, 30 nodes for
        // each change.
        for (int ny = y - 1; ny <= y + 3; ++ny) {
            for (int nx = x - 1; nx <= x + 4; ++nx) {
                GridNode* node = map->getGrid()->getMutableNode(nx, ny);
                // The node is put back after both checks, so no more than one is changed at a
                // time.
                const GridNode kept = *node;
                change.apply(node, &water);
                // A footprint of 3 x 2 tiles has 4 x 3 corner nodes, here x 10 to 13 and y 10 to
                // 12, hence the inclusive upper bounds.
                const bool corner = nx >= x && nx <= x + 3 && ny >= y && ny <= y + 2;
                Verdict verdict;
                EXPECT_EQ(!corner, wide.canBePlacedAt(b.get(), map, x, y, nullptr))
                    << change.what << " node " << nx << ", " << ny;
                EXPECT_EQ(!corner, wide.canBePlacedAt(b.get(), map, x, y, &verdict))
                    << change.what << " node " << nx << ", " << ny << " with a receiver";
                *node = kept;
            }
        }
    }
}

TEST_F(PlacementTest, OutsideThePlayAreaFailsWithOrWithoutReceiver)
{
    std::unique_ptr<Building> b(shop.createInstance());
    // The ground here is free, level grass, so it is the position that is refused.
    EXPECT_FALSE(shop.canBePlacedAt(b.get(), map, 1, 1, nullptr));
    Verdict verdict;
    EXPECT_FALSE(shop.canBePlacedAt(b.get(), map, 1, 1, &verdict));
    EXPECT_FALSE(verdict.tiles.at(Coordinate(1, 1)));
    // The border row above lies off the map and is reported as well.
    EXPECT_FALSE(verdict.tiles.at(Coordinate(1, 0)));
}

}  // namespace

// The model's path finder callbacks: street building with bridges, resource slots,
// buildings and visitor slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "../streets/street_test_support.h"
#include "game/eco/broker.h"
#include "game/eco/resource.h"
#include "game/map/buildingclass.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/resourceslot.h"
#include "game/map/visitorslot.h"

using namespace game::map;
using namespace streettest;
using maptest::TestBuilding;

namespace {

// Checks the path finder callbacks at three levels: single calls of acceptStep and matchTile,
// whole searches through findPath, and candidate lists compared with a scan of every tile. This
// fixture adds helpers that read a path's tiles and its water crossings, and the slot fixture
// derived from it adds resources and building classes with known slots. Many tests keep one
// callback and change stock, bookings, state or durability between calls, so the order of the
// steps decides what each check proves.
class CallbackTest : public StreetMapTest {
protected:
    std::vector<Coordinate> tilesOf(Path const& path) const
    {
        std::vector<Coordinate> out;
        for (PathNode const& n : path.getNodes()) {
            out.push_back(n.getCoordinate());
        }
        return out;
    }
    // The rows on which the path crosses unwalkable tiles; fails when it turns there.
    std::vector<int> crossings(Path const& path)
    {
        std::vector<int> rows;
        const std::vector<Coordinate> tiles = tilesOf(path);
        // Each tile is compared with the one before it, so the loop starts at the second and the
        // start tile is never counted.
        for (size_t i = 1; i < tiles.size(); ++i) {
            if (map.getTile(tiles[i].x, tiles[i].y)->isWalkable()) {
                continue;
            }
            // Only the row is compared, so a diagonal step or one along y fails here. The row is
            // recorded all the same, because the expectation does not end the loop.
            EXPECT_EQ(tiles[i - 1].y, tiles[i].y) << "a bridge piece is entered straight along x";
            rows.push_back(tiles[i].y);
        }
        return rows;
    }
};

TEST_F(CallbackTest, BuildStreetToBridgesStraightAcrossWater)
{
    // A river: tiles 20..22 of every row are water, 19 and 23 its banks (not walkable).
    map.setTileGrounds(20, 0, 3, 40, &types.water, 0);
    BuildStreetTo cb(26, 24);
    // Only the target was given, so these are the defaults of the constructor.
    EXPECT_EQ(kStreetBuildingFlags, cb.flags);
    EXPECT_EQ(2000, cb.maxIterations);
    EXPECT_EQ("BuildStreetTo [26,24]", cb.description());
    Path path;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 15, 20, cb, &path));
    const std::vector<int> rows = crossings(path);
    // One row for each unwalkable tile: the banks 19 and 23 and the water 20, 21 and 22 make five.
    ASSERT_EQ(5u, rows.size());
    for (int r : rows) {
        EXPECT_EQ(rows[0], r) << "never turns on the water";
    }
    EXPECT_TRUE(map.getPathCache().empty()) << "street searches are not remembered";

    // A street across the river on row 21: no bridge may run beside it.
    for (int x = 18; x <= 24; ++x) {
        // Columns 18 to 24 take in the water, both banks and one tile of open land on either side.
        // The street is written straight into the tiles, so the connections are brought up to date
        // once after the loop.
        map.getMutableTile(x, 21)->street = &types.stone;
    }
    map.updateStreetConnections(false);
    // Start and target both lie on row 22, so the shortest crossing would run right beside the
    // street on row 21. The route has to avoid rows 20 and 22 where it crosses.
    BuildStreetTo beside(26, 22);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 15, 22, beside, &path));
    for (int r : crossings(path)) {
        EXPECT_NE(20, r);
        EXPECT_NE(22, r);
    }
}

TEST_F(CallbackTest, BuildStreetToStepRules)
{
    map.setTileGrounds(20, 0, 3, 40, &types.water, 0);
    BuildStreetTo cb(30, 30);
    float cost = 0.0f;
    // Three neighbours on row 20: column 18 is open land, 19 the bank and 20 the first water
    // column.
    Tile const* land = map.getTile(18, 20);
    Tile const* bank = map.getTile(19, 20);
    Tile const* water = map.getTile(20, 20);
    // After the map come the tile being left, the tile being entered and the tile before those,
    // which is null for the first step. The last one lets the callback see a change of direction.
    EXPECT_TRUE(cb.acceptStep(&map, land, bank, nullptr, &cost));
    EXPECT_FLOAT_EQ(1.0f, cost) << "every street step costs 1";
    EXPECT_TRUE(cb.acceptStep(&map, bank, water, land, &cost));
    EXPECT_FALSE(cb.acceptStep(&map, bank, map.getTile(20, 21), land, &cost)) << "no corner step onto water";
    // The step before went along x from (19,20) to (20,20), and this one would go along y. Going
    // on to (21,20) keeps the direction and is accepted.
    EXPECT_FALSE(cb.acceptStep(&map, water, map.getTile(20, 21), bank, &cost)) << "no turn on the water";
    EXPECT_TRUE(cb.acceptStep(&map, water, map.getTile(21, 20), bank, &cost));
    EXPECT_FALSE(cb.acceptStep(&map, land, map.getTile(19, 19), nullptr, &cost)) << "corner step onto a bank";
}

class SlotCallbackTest : public CallbackTest {
protected:
    SlotCallbackTest()
        : wood("test_wood", 1, 1.0f, 1.0f, 1.0f), stone("test_stone", 2, 1.0f, 1.0f, 1.0f),
          store(makeClass("slot_store", 2, 2, 0, false, true)), field(makeClass("slot_field", 1, 1, 0, false, true)),
          mill(makeClass("slot_mill", 2, 2, 0, false, true))
    {
        // The order of adding gives the indexes used with slotOf: in a store, slot 0 takes wood in
        // and slot 1 gives stone out.
        store.addResourceSlot(ResourceSlotClass(10.0f, &wood, ResourceSlot_Input));
        store.addResourceSlot(ResourceSlotClass(10.0f, &stone, ResourceSlot_Output));
        field.addResourceSlot(ResourceSlotClass(0.0f, 10.0f, &wood, ResourceSlot_SelfGrowing));
        // The place is an offset within the 2 x 2 building, so a mill at (20,20) is served at tile
        // (21,21).
        pickUp = addFlour(mill, "pickup", Coordinate(1, 1));
    }
    // A stone output slot taken at a one-place pick-up visitor slot of the class.
    VisitorSlotClass* addFlour(maptest::TestBuildingClass& c, char const* name, Coordinate const& place)
    {
        VisitorSlotClass* slot = new VisitorSlotClass(name);
        slot->addPosition(place);
        // The queue ties the resource slot to its pick-up place. The listing test later sets it to
        // 0 to see the other behaviour.
        slot->setQueued(1);
        c.addVisitorSlot(slot);
        ResourceSlotClass flour(10.0f, &stone, ResourceSlot_Output);
        flour.setPickUpVisitorSlot(slot);
        c.addResourceSlot(flour);
        return slot;
    }
    // The slot classes point to wood and stone, which are members here and are destroyed before
    // the base fixture. The destructor body runs ahead of that, so the objects are cleared while
    // both resources still exist.
    ~SlotCallbackTest() override { clearObjects(); }
    ResourceSlot* slotOf(Building* b, size_t i) { return b->getResourceSlots().at(i); }
    // Asks for one tile without a search. The slot is written only on a match, so after a miss the
    // caller's pointer keeps its old value.
    bool matches(IPathFinderCallback<ResourceSlot*>& cb, int x, int y, ResourceSlot** slot = nullptr)
    {
        IPathFinderCallback<ResourceSlot*>::Candidate c;
        const bool ok = cb.matchTile(map.getTile(x, y), &c);
        if (ok && slot) {
            *slot = c.target;
        }
        return ok;
    }

    game::eco::Resource wood;
    game::eco::Resource stone;
    maptest::TestBuildingClass& store;
    maptest::TestBuildingClass& field;
    maptest::TestBuildingClass& mill;
    VisitorSlotClass* pickUp;
};

// The three callbacks are reused while stock, bookings and state change, which shows that each
// call judges the building as it is at that moment.
TEST_F(SlotCallbackTest, FindResourceSlotRules)
{
    TestBuilding* depot = place(&store, 20, 20);
    TestBuilding* crop = place(&field, 24, 20);
    ASSERT_TRUE(depot && crop);
    game::eco::Broker& broker = map.getBroker();

    // An input slot with capacity 10, amount 6 and 4 incoming is full.
    FindResourceSlot input(&wood, ResourceSlot_Input, kWalkingFlags);
    slotOf(depot, 0)->getStock()->setAmount(6.0f);
    ResourceSlot* found = nullptr;
    EXPECT_TRUE(matches(input, 21, 21, &found));
    EXPECT_EQ(slotOf(depot, 0), found);
    broker.bookDelivery(slotOf(depot, 0), nullptr, 4.0f);
    EXPECT_FALSE(matches(input, 21, 21));

    // An output slot whose whole amount is booked for pick-up is ignored.
    FindResourceSlot output(&stone, ResourceSlot_Output, kWalkingFlags);
    EXPECT_FALSE(matches(output, 20, 20)) << "empty";
    slotOf(depot, 1)->getStock()->setAmount(5.0f);
    EXPECT_TRUE(matches(output, 20, 20));
    broker.bookPickUp(slotOf(depot, 1), nullptr, 5.0f);
    EXPECT_FALSE(matches(output, 20, 20));
    EXPECT_FALSE(matches(output, 22, 20)) << "no building";

    // One collector at a time at a self-growing slot.
    FindResourceSlot harvest(&wood, ResourceSlot_SelfGrowing, kWalkingFlags);
    slotOf(crop, 0)->getStock()->setAmount(5.0f);
    EXPECT_TRUE(matches(harvest, 24, 20));
    crop->setState(BuildingState_Growing);
    EXPECT_FALSE(matches(harvest, 24, 20)) << "still growing";
    // Back to active before the booking, otherwise the next refusal could come from the state and
    // prove nothing about bookings.
    crop->setState(BuildingState_Active);
    // Only 1 of the 5 units is booked, yet the slot is closed to others. At an output slot the
    // remaining 4 would still be on offer.
    broker.bookPickUp(slotOf(crop, 0), nullptr, 1.0f);
    EXPECT_FALSE(matches(harvest, 24, 20));
    EXPECT_EQ("FindResourceSlot resource: test_wood, type: 16", harvest.description());

    // The candidate is the building's footprint: found from a start next to it.
    broker.purge();
    Path path;
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 20, 24, input, &path));
    EXPECT_EQ(slotOf(depot, 0), input.result);
    EXPECT_EQ(Coordinate(20, 21), path.last().getCoordinate()) << "enters over y + h";
}

TEST_F(SlotCallbackTest, PickUpPlaceAndVisitorSlots)
{
    TestBuilding* building = place(&mill, 20, 20);
    ASSERT_NE(nullptr, building);
    // With stock in the slot, the refusal at (20,20) can only be due to the place and not to an
    // empty slot.
    slotOf(building, 0)->getStock()->setAmount(5.0f);
    FindResourceSlot output(&stone, ResourceSlot_Output, kWalkingFlags);
    EXPECT_FALSE(matches(output, 20, 20)) << "only the pick-up place matches";
    EXPECT_TRUE(matches(output, 21, 21));

    VisitorSlot* slot = building->findVisitorSlot(pickUp);
    ASSERT_NE(nullptr, slot);
    FindBuildingSlot cb(slot, kWalkingFlags);
    IPathFinderCallback<VisitorSlot*>::Candidate c;
    // This tile belongs to the same mill but is not the visitor place, so it must not match.
    EXPECT_FALSE(cb.matchTile(map.getTile(20, 21), &c));
    ASSERT_TRUE(cb.matchTile(map.getTile(21, 21), &c));
    EXPECT_EQ(slot, c.target);
    EXPECT_EQ(21, c.x);
    EXPECT_EQ(21, c.y);
    // The candidate is the single tile of the visitor place, not the 2 x 2 footprint of the mill.
    EXPECT_EQ(1, c.width);
    EXPECT_EQ("FindBuildingSlot of slot_mill[20:20]", cb.description());
}

TEST_F(CallbackTest, FindBuildingAndTypeIds)
{
    // The class is walkable, so a search may start on one of its tiles, as the first one below
    // does.
    maptest::TestBuildingClass& forest = makeClass("forest_2x2", 2, 2, Building_Walkable, false, true);
    TestBuilding* near = place(&forest, 22, 20);
    TestBuilding* far = place(&forest, 30, 20);
    ASSERT_TRUE(near && far);

    FindBuilding inside(near, kWalkingFlags);
    Path path;
    EXPECT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 23, 21, inside, &path));
    EXPECT_EQ(0, path.getLength());
    EXPECT_EQ(near, inside.result);
    // The start (23,21) already lies in the near forest, which covers (22,20) to (23,21). Such an
    // answer has no steps and is not counted as a search.
    EXPECT_EQ(0, map.getSearchBudget().searchesThisSecond());
    EXPECT_EQ("FindBuilding forest_2x2[22:20]", inside.description());

    FindBuildingByTypeId any("forest_2x2", 0x50);
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 18, 20, any, &path));
    EXPECT_EQ(near, any.result);
    EXPECT_EQ("FindBuildingByTypeId forest_2x2", any.description());

    FindBuildingByTypeId distant("forest_2x2", 0x50);
    distant.minDistance = 10;  // the near forest is 4 away, the far one 12
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 18, 20, distant, &path));
    EXPECT_EQ(far, distant.result);
    distant.minDistance = 40;
    // The search before left the far forest here. Clearing it lets the last check show that a
    // failed search sets no result.
    distant.result = nullptr;
    EXPECT_EQ(PathFinderResult_NotFound, pathfinding::findPath(&map, 18, 20, distant, &path));
    EXPECT_EQ(nullptr, distant.result);

    FindBuildingByClass byClass(&forest, kForcedWalkingFlags);
    // From column 33 the far forest ends 2 columns away at 31 and the near one 10 away at 23, so
    // this time the other building wins.
    ASSERT_EQ(PathFinderResult_Found, pathfinding::findPath(&map, 33, 21, byClass, &path));
    EXPECT_EQ(far, byClass.result);
    EXPECT_EQ("FindBuildingByClass forest_2x2", byClass.description());
    EXPECT_EQ("FindPathTo [3,4]", FindPathTo(3, 4, 0).description());
}

TEST_F(CallbackTest, UsedUpBuildingsAreNotUsable)
{
    maptest::TestBuildingClass& tavern = makeClass("used_tavern", 1, 1, 0, false, true);
    tavern.setDecayRate(0.01f);
    TestBuilding* building = place(&tavern, 22, 20);
    ASSERT_NE(nullptr, building);
    FindBuildingByClass cb(&tavern, kWalkingFlags);
    IPathFinderCallback<Building*>::Candidate c;
    EXPECT_TRUE(cb.matchTile(map.getTile(22, 20), &c));
    // Nothing but the durability changes between the calls, so the same tile turns from match to
    // refusal because of it.
    building->setDurability(0.0f);
    EXPECT_FALSE(cb.matchTile(map.getTile(22, 20), &c));
    cb.flags |= PathFinder_IgnoreDurability;
    EXPECT_TRUE(cb.matchTile(map.getTile(22, 20), &c));
    // The search by type id gets plain walking flags, since the class search above now ignores
    // durability.
    FindBuildingByTypeId byId("used_tavern", kWalkingFlags);
    EXPECT_FALSE(byId.matchTile(map.getTile(22, 20), nullptr));
}

}  // namespace

// ---- Candidates listed from the map's placed buildings ----

template <class T>
std::vector<std::tuple<T, int, int, int, int>> asTuples(
    std::vector<typename IPathFinderCallback<T>::Candidate> const& candidates)
{
    // Tuples compare member by member, so two lists are equal only if target, position, size and
    // order all agree.
    std::vector<std::tuple<T, int, int, int, int>> out;
    for (auto const& c : candidates) {
        out.push_back(std::make_tuple(c.target, c.x, c.y, c.width, c.height));
    }
    return out;
}

// The candidates a scan of every tile finds, as the finder collects them without a list.
template <class T>
std::vector<std::tuple<T, int, int, int, int>> scanEveryTile(TileMap const& map, IPathFinderCallback<T>& cb)
{
    std::vector<typename IPathFinderCallback<T>::Candidate> candidates;
    pathfinding::scanCandidates(&map, cb, &candidates);
    return asTuples<T>(candidates);
}

// Fails the test when the callback declines to list, then still returns whatever was collected so
// that the comparison can report it too.
template <class T>
std::vector<std::tuple<T, int, int, int, int>> listed(TileMap const& map, IPathFinderCallback<T>& cb)
{
    std::vector<typename IPathFinderCallback<T>::Candidate> candidates;
    EXPECT_TRUE(cb.listCandidates(&map, &candidates)) << cb.description();
    return asTuples<T>(candidates);
}

// Compares the candidates a callback lists from the placed buildings with those a full scan finds,
// first on a mixed map and again after buildings, stock and queues have changed.
TEST_F(SlotCallbackTest, PlacedBuildingsListWhatAScanOfEveryTileFinds)
{
    // A mill whose flour is taken at the pick-up place and whose bran anywhere: the tile
    // decides which slot a tile offers.
    maptest::TestBuildingClass& twoSlots = makeClass("slot_mill2", 2, 2, 0, false, true);
    // The flour slot comes first and is tied to the lower left tile. For the mill placed at
    // (21,23) below that is tile (21,24).
    addFlour(twoSlots, "pickup2", Coordinate(0, 1));
    twoSlots.addResourceSlot(ResourceSlotClass(10.0f, &stone, ResourceSlot_Output));

    // Footprints whose scan orders interleave: columns from the right, rows from the bottom.
    std::vector<TestBuilding*> all;
    // The position in this list is the index into all used below: 1 and 3 are two-slot mills, 5 is
    // the mill with one slot, 0 and 4 are stores, 2 and 6 are fields.
    for (auto const& at : std::vector<std::pair<BuildingClass const*, Coordinate>>{{&store, {20, 20}},
                                                                                   {&twoSlots, {21, 23}},
                                                                                   {&field, {21, 18}},
                                                                                   {&twoSlots, {17, 20}},
                                                                                   {&store, {23, 17}},
                                                                                   {&mill, {18, 24}},
                                                                                   {&field, {20, 26}}}) {
        TestBuilding* b = place(at.first, at.second.x, at.second.y);
        ASSERT_NE(nullptr, b) << at.second.x << "," << at.second.y;
        for (ResourceSlot* slot : b->getResourceSlots()) {
            slot->getStock()->setAmount(3.0f);
        }
        all.push_back(b);
    }
    // One unusable, one removed again.
    all[4]->getResourceSlots()[1]->getStock()->setAmount(0.0f);
    TestBuilding* gone = place(&store, 26, 26);
    ASSERT_NE(nullptr, gone);
    ASSERT_TRUE(map.remove(gone));
    // Once the map has removed the building, the test has to delete it itself.
    delete gone;

    FindResourceSlot output(&stone, ResourceSlot_Output, kWalkingFlags);
    FindResourceSlot input(&wood, ResourceSlot_Input, kWalkingFlags);
    FindResourceSlot harvest(&wood, ResourceSlot_SelfGrowing, kWalkingFlags);
    FindBuildingByClass byClass(&twoSlots, kWalkingFlags);
    FindBuildingByTypeId byId("slot_store", kWalkingFlags);
    // One building is named twice and the order is not that of the map. The list must still hold
    // each once and in scan order, hence the three candidates expected below.
    FindBuilding some(std::vector<Building const*>{all[5], all[0], all[5], all[2]}, kWalkingFlags);
    std::vector<VisitorSlot*> slots;
    for (TestBuilding* b : {all[1], all[5], all[3]}) {
        slots.push_back(b->getVisitorSlots().at(0));
    }
    FindBuildingSlot visits(slots, kWalkingFlags);

    // The order is compared as well as the contents, so a list with the right buildings in another
    // sequence fails.
    EXPECT_EQ(scanEveryTile(map, output), listed(map, output));
    // Two slots for each of the two mills make 4, the single-slot mill adds 1 and the store at
    // (20,20) adds 1. The other store's output is empty.
    EXPECT_GE(listed(map, output).size(), 6u) << "both slots of each two-slot mill";
    EXPECT_EQ(scanEveryTile(map, input), listed(map, input));
    EXPECT_EQ(scanEveryTile(map, harvest), listed(map, harvest));
    EXPECT_EQ(scanEveryTile(map, byClass), listed(map, byClass));
    EXPECT_EQ(2u, listed(map, byClass).size());
    EXPECT_EQ(scanEveryTile(map, byId), listed(map, byId));
    EXPECT_EQ(scanEveryTile(map, some), listed(map, some));
    EXPECT_EQ(3u, listed(map, some).size());
    EXPECT_EQ(scanEveryTile(map, visits), listed(map, visits));
    EXPECT_EQ(3u, listed(map, visits).size());

    // The class's list follows the map: one building gone, two others placed.
    ASSERT_TRUE(map.remove(all[1]));
    // The visitor slot search still names a slot of this building, so it is not used again from
    // here on.
    delete all[1];
    ASSERT_NE(nullptr, place(&twoSlots, 25, 20));
    ASSERT_NE(nullptr, place(&twoSlots, 14, 14));
    EXPECT_EQ(scanEveryTile(map, byClass), listed(map, byClass));
    // Two mills before, one removed and two placed leave three.
    EXPECT_EQ(3u, listed(map, byClass).size());
    // So do the resource slot searches, with their buildings remembered by resource; and
    // without a queue at the pick-up places every tile of a mill answers alike.
    for (FindResourceSlot* cb : {&output, &input, &harvest}) {
        EXPECT_EQ(scanEveryTile(map, *cb), listed(map, *cb)) << cb->description();
    }
    // The newly placed mills start with empty slots, so the comparison above ran without their
    // output. Now the one at (25,20) gets stock while the one at (14,14) stays empty.
    for (ResourceSlot* slot : map.getTile(25, 20)->building->getResourceSlots()) {
        slot->getStock()->setAmount(3.0f);
    }
    EXPECT_EQ(scanEveryTile(map, output), listed(map, output));
    for (VisitorSlotClass* queue : {pickUp, twoSlots.getVisitorSlotClass("pickup2")}) {
        ASSERT_NE(nullptr, queue);
        // The queue is changed on the class while its buildings already stand, so the list has to
        // follow the class's present setting and not one remembered at placing.
        queue->setQueued(0);
    }
    EXPECT_EQ(scanEveryTile(map, output), listed(map, output));

    // A subclass may match other tiles: it is left to the scan.
    struct AnyTile : FindBuildingByClass {
        using FindBuildingByClass::FindBuildingByClass;
        // This override matches the same tiles as its base, but a list built from the class's
        // buildings could not know that of a subclass.
        bool matchTile(Tile const* tile, Candidate* c) override { return FindBuildingByClass::matchTile(tile, c); }
    } subclass(&twoSlots, kWalkingFlags);
    std::vector<IPathFinderCallback<Building*>::Candidate> ignored;
    // Returning false is what sends the finder to the full scan, so the contents of the vector do
    // not matter.
    EXPECT_FALSE(subclass.listCandidates(&map, &ignored));
}

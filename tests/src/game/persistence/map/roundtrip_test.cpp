// Random towns saved and loaded again keep every saved field, and save to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "persistence_test_support.h"

namespace persisttest {
namespace {

// A map object that writes no record (as a bullet in flight).
class Recordless : public MapObject {
public:
    Recordless() : MapObject("recordless", 1, 1) {}
    UpdateInterval getUpdateInterval() const override { return UpdateInterval_None; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    // Null is how an object tells the save that it has no record; it must not use up a number that
    // references to other objects count by.
    DataChunk* serialize(std::map<MapObject const*, unsigned short> const&) const override { return nullptr; }
    void deserialize(DataChunk*, std::map<unsigned short, MapObject*> const&) override {}
};

// Builds a town from draws of rng alone, so one seed gives the same town each time within a build.
// Values are drawn in steps the file can hold, because a rounded value would make the descriptions
// differ.
class RoundTripTest : public Content, public ::testing::TestWithParam<int> {
protected:
    // Gives 0 to n - 1, and n must be above 0. Each call uses up one draw, so adding or dropping a
    // call anywhere changes the rest of the town for every seed.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    // Both ends are included: quarter(1) gives 0, 0.25, 0.5, 0.75 or 1. Heights are stored in
    // quarters, so these values come back exactly.
    float quarter(int max) { return pick(max * 4 + 1) * 0.25f; }

    void randomTown()
    {
        const int size = 30 + pick(21);
        map = new TileMap(size, size);
        game->setTileMap(map);
        addRecordless(kFirst);
        TileGrid* grid = map->getGrid();
        // Runs to size inclusive, as nodes outnumber tiles by one per side.
        for (int y = 0; y <= size; ++y) {
            for (int x = 0; x <= size; ++x) {
                grid->setGround(x, y, pick(4) == 0 ? &water : &grass, pick(256));
                grid->setHeight(x, y, quarter(63));
            }
        }
        // All buildings share one ground height. Levelling the ground of a later building
        // therefore does not tilt an earlier one that shares nodes with it.
        const float base = quarter(20);
        // The pick(7) below has to match the number of entries here.
        BuildingClass const* classes[] = {&store, &mine, &hut, &vein, &residence, &bakery, &tavern};
        for (int i = 0; i < 40; ++i) {
            // Around the middle, where the play area lies.
            BuildingClass const* c = classes[pick(7)];
            // With a size of 40 this gives 10 to 29.
            const int x = size / 4 + pick(size / 2);
            const int y = size / 4 + pick(size / 2);
            map->setTileGrounds(x, y, c->getWidth(), c->getHeight(), &grass, pick(256));
            map->setTileHeights(x, y, c->getWidth(), c->getHeight(), base);
            const Direction sides[] = {northeast, northwest, southwest, southeast};
            Building* b = c->createInstance();
            // About one building in three gets a type id unlike that of its class, such as
            // "store_2", so a load that mixes up the two ids is noticed.
            if (pick(3) == 0) {
                b->setObjectTypeId(c->getTypeId() + "_" + std::to_string(pick(3)));
            }
            b->setDirection(c == &store ? sides[pick(4)] : northeast);
            // Refused places are skipped and not tried again, so a town has fewer than 40
            // buildings; the round trip test checks that enough objects remain.
            if (!map->add(x, y, b)) {
                delete b;
                continue;
            }
            const BuildingState states[] = {BuildingState_Active, BuildingState_Finished, BuildingState_Growing,
                                            BuildingState_Inactive, BuildingState_Harvested};
            b->setState(states[pick(5)]);
            b->setDurability(quarter(1));
            b->setCountdown(pick(1000) / 8.0f);
            // The slot class belongs to the vein, so the record has to name a class other than
            // that of the building.
            if (c == &mine && pick(2)) {
                b->addResourceSlot(new ResourceSlot(b, &vein.getResourceSlotClasses()[1]), false);
            }
            for (ResourceSlot* s : b->getResourceSlots()) {
                // Half units from empty to full: a capacity of 20 gives pick(41) * 0.5, which is 0
                // to 20. Slots taken over just above are filled as well.
                s->getStock()->setAmount(pick(static_cast<int>(s->getClass()->capacity) * 2 + 1) * 0.5f);
            }
        }
        for (int i = 0; i < 80; ++i) {
            Tile* t = map->getMutableTile(pick(size), pick(size));
            if (!t->building) {
                t->street = pick(2) ? &path : &road;
            }
        }
        // The streets were written straight into the tiles, which leaves their connections stale.
        // The loaded map works out its own, and describe prints them.
        map->updateStreetConnections(true);
        addRecordless(kAfterBuildings);
        // Units come after the buildings because they pick homes, work places and task targets
        // among those already on the map.
        randomUnits();
        addRecordless(kLast);
        for (int i = 0; i < 40; ++i) {
            const int x = pick(size);
            const int y = pick(size);
            if (map->isAccessible(x, y)) {
                map->getMutableTile(x, y)->ambientObject = pick(2) ? &rock : &bush;
            }
        }
    }

    // Keeps the order of the map's objects and passes over everything that is not a building, so
    // objects without a record do not change which building a draw selects.
    template <class T>
    std::vector<Building*> buildingsOf(T match)
    {
        std::vector<Building*> out;
        for (MapObject* o : map->getObjects()) {
            Building* b = dynamic_cast<Building*>(o);
            if (b && match(b)) out.push_back(b);
        }
        return out;
    }

    UnitClass* randomJob()
    {
        std::vector<UnitClass*> const& jobs = bakery.getWorkerUnitClasses();
        return pick(3) == 0 ? nullptr : jobs[static_cast<size_t>(pick(static_cast<int>(jobs.size())))];
    }

    void randomUnits()
    {
        // Homes are drawn with pick(all.size()), so at least one building must have been placed.
        std::vector<Building*> all = buildingsOf([](Building*) { return true; });
        std::vector<Building*> bakeries = buildingsOf([&](Building* b) { return b->getClass() == &bakery; });
        std::vector<Building*> taverns = buildingsOf([&](Building* b) { return b->getClass() == &tavern; });
        const int n = 3 + pick(10);
        // Made up front; odd seeds hand them to the map in reverse, so that saving numbers
        // objects listed against the order of their addresses as well as along it.
        std::vector<Unit*> made;
        for (int i = 0; i < n; ++i) {
            made.push_back(new Unit());
        }
        if (GetParam() % 2) {
            std::reverse(made.begin(), made.end());
        }
        for (Unit* u : made) {
            if (pick(4)) {
                TestController* ctl = new TestController();
                ctl->age = quarter(80);
                u->setController(ctl);
            }
            u->setPosition(quarter(map->getWidth() - 1), quarter(map->getHeight() - 1));
            map->add(u);
            if (pick(2)) u->setHome(all[static_cast<size_t>(pick(static_cast<int>(all.size())))]);
            // Without a bakery on the map the unit gets neither work house nor current job. The
            // future job is set regardless, as it comes from the class and needs no building.
            if (!bakeries.empty() && pick(3)) {
                Building* b = bakeries[static_cast<size_t>(pick(static_cast<int>(bakeries.size())))];
                u->setWorkHouse(b);
                u->setUnitClass(randomJob());
            }
            u->setFutureUnitClass(randomJob());
            u->setSkin(pick(2) ? "skin" + std::to_string(pick(5)) : "");
            // Covers -1 to 7, so the signed byte of the record is tested with a negative value
            // too.
            u->setDirection(static_cast<Direction>(pick(9) - 1));
            const UnitState kept[] = {Unit_Idle,           Unit_WaitingOutside,    Unit_WaitingInBuilding, Unit_Working,
                                      Unit_WorkingVariant, Unit_WorkingInBuilding, Unit_HandingOver};
            u->setState(kept[pick(7)]);
            u->setTimer(quarter(30));
            const int tasks = pick(4);
            for (int k = 0; k < tasks; ++k) {
                UnitTask* t = nullptr;
                switch (pick(4)) {
                // Both the job and the building may be null here, which the record has to carry as
                // well.
                case 0: t = new AssignToTask(u, randomJob(), bakeries.empty() ? nullptr : bakeries.front()); break;
                case 1:
                    if (!taverns.empty()) {
                        Building* tb = taverns.back();
                        VisitBuildingTask* v = new VisitBuildingTask(u, tb, tb->getVisitorSlots()[pick(2)]);
                        v->setVisitDuration(quarter(20));
                        v->setSatisfactionFor(pick(2) ? "food" : "fun", pick(5) / 4.0f);
                        t = v;
                    }
                    break;
                case 2:
                    // Names the tavern class and not a building, so this task is possible even
                    // when no tavern was placed.
                    t = new VisitBuildingAndConsumeTask(u, &tavern,
                                                        game::eco::ResourceAmount(grain.get(), 1.0f + pick(4)));
                    break;
                default:
                    if (!bakeries.empty()) {
                        t = new PickUpTask(u, game::eco::ResourceAmount(grain.get(), 1.0f + pick(9)),
                                           bakeries.front()->getResourceSlots()[0], ResourceSlot_Output, quarter(5));
                    }
                }
                // Stays null when the building that the task needs is not in this town; the unit
                // then gets one task less.
                if (t) {
                    t->setWeight(quarter(4));
                    u->addTask(t);
                }
            }
        }
    }

    // Where objects without a record go among the objects (none by default).
    static const unsigned kFirst = 1;
    // The three places are separate bits, so they combine: 1 | 2 | 4 puts an object in each.
    static const unsigned kAfterBuildings = 2;
    static const unsigned kLast = 4;
    void addRecordless(unsigned where)
    {
        // Takes no draw from rng, so a town with these objects is otherwise the same as the one
        // without them.
        if (recordless & where) {
            map->add(new Recordless());
        }
    }

    std::mt19937 rng;
    unsigned recordless = 0;
};

TEST_P(RoundTripTest, SavedAndLoadedTownsAreEqual)
{
    rng.seed(static_cast<unsigned>(GetParam()));
    randomTown();
    ASSERT_GE(map->getObjects().size(), 8u);
    // Taken now, because loading ends the game this map belongs to.
    const std::string before = describe(map);
    std::string bytes;
    std::unique_ptr<DataChunk> tree(serializeMap(map));
    ASSERT_TRUE(tree->toBytes(bytes));
    std::unique_ptr<DataChunk> back(DataChunk::fromBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(back);

    TileMap* loaded = loadIntoNewGame(back.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(before, describe(loaded));
    std::string again;
    std::unique_ptr<DataChunk> tree2(serializeMap(loaded));
    ASSERT_TRUE(tree2->toBytes(again));
    // Equal bytes also cover what describe leaves out or rounds. Comparing inside EXPECT_TRUE
    // keeps binary data out of the failure message.
    EXPECT_TRUE(bytes == again) << "the second save differs";
}

// The end of Range is excluded, so the seeds are 1 to 20.
INSTANTIATE_TEST_SUITE_P(Seeds, RoundTripTest, ::testing::Range(1, 21));

// A suite of its own, so that it can run with fewer seeds: each run builds five towns, one plain
// and four with added objects.
class RecordlessObjectsTest : public RoundTripTest {};

TEST_P(RecordlessObjectsTest, ObjectsWithoutARecordLeaveTheSameBytes)
{
    // The other objects are numbered without them: references to buildings and units after
    // them keep pointing at the right records.
    rng.seed(static_cast<unsigned>(GetParam()));
    randomTown();
    const size_t objects = map->getObjects().size();
    std::string plain;
    std::unique_ptr<DataChunk> tree(serializeMap(map));
    ASSERT_TRUE(tree->toBytes(plain));
    for (unsigned where : {kFirst, kAfterBuildings, kLast, kFirst | kAfterBuildings | kLast}) {
        SCOPED_TRACE("places " + std::to_string(where));
        // Seeding again repeats the very same draws, so the added objects are the only difference
        // from the plain town.
        rng.seed(static_cast<unsigned>(GetParam()));
        recordless = where;
        randomTown();
        // Makes sure that objects were really added; otherwise equal bytes would prove nothing.
        ASSERT_GT(map->getObjects().size(), objects);
        std::string bytes;
        std::unique_ptr<DataChunk> withThem(serializeMap(map));
        ASSERT_TRUE(withThem->toBytes(bytes));
        EXPECT_TRUE(bytes == plain) << "the records differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecordlessObjectsTest, ::testing::Range(1, 4));

}  // namespace
}  // namespace persisttest

// The errand and leisure tasks on a running map: strolls, idling with chatter, household
// errands, complaints, forest retreats, the merchant, and their records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/map/pathfinder.h"
#include "game/map/tilemap_serialization.h"
#include "game/savegames/datachunk.h"
#include "townsfolk_fixture.h"

namespace townsfolktest {
namespace {

// Runs strolls, idling, errands, visits and complaints on a town map, either by calling a task's
// own methods directly or by queueing it on a unit and letting frames pass. The fixture adds the
// clock that drives the map, and a save and load step that swaps the running map for the reloaded
// one; units must then be looked up again in the new map. Results are read from the unit's state
// and timer, the task's path and the shared recorder. Several tests take the controller off the
// unit, so that no task of its own follows the one under test.
class TownsfolkTaskTest : public TownsfolkTown {
protected:
    // Runs the map's frames until the condition holds; false after the time is up.
    template <class Condition>
    bool runUntil(Condition done, float seconds)
    {
        // One second is 20 frames of 0.05 s, with the once-a-second update on the first of them: 5
        // s gives 100 frames and second updates on frames 0, 20, 40, 60 and 80.
        for (int frame = 0; frame < static_cast<int>(seconds * 20.0f); ++frame) {
            map->updateFrame(0.05f);
            if (frame % 20 == 0) {
                map->updateSecond(1.0f);
            }
            if (done()) {
                return true;
            }
        }
        return false;
    }

    // Saves the map and loads it into the running game; the loaded map or null.
    game::map::TileMap* saveAndLoad()
    {
        std::unique_ptr<game::DataChunk> tree(game::map::serializeMap(map));
        EXPECT_TRUE(tree);
        std::string bytes;
        EXPECT_TRUE(tree->toBytes(bytes));
        std::unique_ptr<game::DataChunk> back(game::DataChunk::fromBytes(bytes.data(), bytes.size()));
        game::map::TileMap* loaded = back ? game::map::loadMap(game.get(), back.get()) : nullptr;
        if (loaded) {
            // The game and the fixture's own map pointer must change together, because runUntil
            // drives the latter.
            game->setTileMap(loaded);
            map = loaded;
        }
        return loaded;
    }

    Unit* unitOn(game::map::TileMap* m, std::string const& controllerKey) const
    {
        for (game::map::MapObject* o : m->getObjects()) {
            Unit* u = dynamic_cast<Unit*>(o);
            if (u && u->getUnitController() && u->getUnitController()->getTypeId() == controllerKey) {
                return u;
            }
        }
        return nullptr;
    }
};

TEST_F(TownsfolkTaskTest, StrollsStepToNeighboursAndKeepTheirLength)
{
    Unit* u = townie(20, 20);
    struct Case {
        int maxNodes;
        int directions;
    };
    const Case cases[] = {{10, 8}, {5, 4}, {10, 4}, {1, 8}};
    for (Case const& k : cases) {
        bool diagonal = false;
        for (unsigned int seed = 1; seed <= 50; ++seed) {
            zkutil::globalRand.setSeed(seed);
            // The task is never queued on the unit, so onStarted only lays out the path and the
            // unit stands on 20, 20 again for the next seed.
            kelmora::CruiseTask cruise(u, k.maxNodes, k.directions);
            cruise.onStarted();
            game::map::Path::Nodes const& nodes = cruise.getPath().getNodes();
            ASSERT_FALSE(nodes.empty());
            EXPECT_EQ(game::map::Coordinate(20, 20), nodes.front().getCoordinate());
            EXPECT_EQ(k.maxNodes, static_cast<int>(nodes.size()));  // open grass: every step succeeds
            game::map::Coordinate previous = nodes.front().getCoordinate();
            for (auto it = std::next(nodes.begin()); it != nodes.end(); ++it) {
                const game::map::Coordinate c = it->getCoordinate();
                const int dx = std::abs(c.x - previous.x);
                const int dy = std::abs(c.y - previous.y);
                EXPECT_TRUE(dx <= 1 && dy <= 1 && dx + dy > 0);
                diagonal = diagonal || (dx == 1 && dy == 1);
                previous = c;
            }
        }
        // With eight directions and 10 nodes, 50 seeds give 450 steps, among which a diagonal must
        // turn up; with four directions none may. The case of 1 node has no step at all, so no
        // diagonal is expected there either.
        EXPECT_EQ(k.directions > 4 && k.maxNodes > 1, diagonal) << k.maxNodes << " " << k.directions;
    }
}

TEST_F(TownsfolkTaskTest, StrollLeavesABuildingFirstAndStaysWhenWalledIn)
{
    BuildingClass block("test_block", 1, 1, 0);
    BuildingClass barn("test_barn", 2, 2, 0);
    ASSERT_TRUE(place(barn, 20, 20));
    // Standing inside the barn: the first step leads out of it.
    Unit* inside = townie(20, 20);
    // A single draw could lead out by luck, hence forty. Two nodes are the start and one step, so
    // the last node is the first step.
    for (unsigned int seed = 1; seed <= 40; ++seed) {
        zkutil::globalRand.setSeed(seed);
        kelmora::CruiseTask cruise(inside, 2, 8);
        cruise.onStarted();
        ASSERT_EQ(2, cruise.getPath().getLength());
        const game::map::Coordinate step = cruise.getPath().getNodes().back().getCoordinate();
        EXPECT_EQ(nullptr, map->getTile(step.x, step.y)->building) << step.x << "," << step.y;
    }
    // Walled in by buildings on all eight sides: the stroll is the start tile alone.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx != 0 || dy != 0) {
                ASSERT_TRUE(place(block, 14 + dx, 14 + dy));
            }
        }
    }
    Unit* walled = townie(14, 14);
    // Without a controller nothing hands out a new task, so the wait below can see the unit end up
    // with none.
    walled->setController(nullptr);
    walled->setState(game::map::Unit_Idle);
    kelmora::CruiseTask* cruise = new kelmora::CruiseTask(walled, 10, 8);
    walled->addTask(cruise);
    ASSERT_TRUE(walled->startNextTask());
    EXPECT_EQ(1, cruise->getPath().getLength());
    ASSERT_TRUE(runUntil([&] { return walled->getActiveTask() == nullptr; }, 5.0f));
    EXPECT_EQ(game::map::Coordinate(14, 14), walled->getCoordinate());
    // The classes end with the test: their buildings go first.
    for (game::map::MapObject* o : std::vector<game::map::MapObject*>(map->getObjects())) {
        if (Building* b = dynamic_cast<Building*>(o)) {
            map->remove(b);
            delete b;
        }
    }
}

TEST_F(TownsfolkTaskTest, StrollWalksThenEnds)
{
    Unit* u = townie(20, 20);
    u->setController(nullptr);
    u->setState(game::map::Unit_Idle);
    kelmora::CruiseTask* cruise = new kelmora::CruiseTask(u, 4, 8);
    u->addTask(cruise);
    ASSERT_TRUE(u->startNextTask());
    const game::map::Coordinate last = cruise->getPath().getNodes().back().getCoordinate();
    EXPECT_FALSE(cruise->update(0.05f));
    EXPECT_TRUE(cruise->isStarted());
    EXPECT_EQ(game::map::Unit_Walking, u->getState());
    ASSERT_TRUE(runUntil([&] { return u->getActiveTask() == nullptr; }, 20.0f));
    EXPECT_EQ(last, u->getCoordinate());
}

TEST_F(TownsfolkTaskTest, IdleChattersOnlyBesideADecoration)
{
    ASSERT_TRUE(place(fountain, 21, 21));
    struct Case {
        const char* who;
        int x, y;
        const char* prefix;  // null: silent
    };
    // The fountain covers the tile 21, 21. The first two stand diagonally next to it, the animal
    // directly beside it but silent by kind, and the last townie two tiles off, too far to
    // chatter.
    const Case cases[] = {{"townie", 20, 20, "sfx_townies_chatter_male_deco_object_"},
                          {"female", 22, 22, "sfx_townies_chatter_female_deco_object_"},
                          {"animal", 20, 21, nullptr},
                          {"townie", 19, 19, nullptr}};
    for (Case const& k : cases) {
        recorder.sounds.clear();
        Unit* u = k.who == std::string("townie")   ? townie(k.x, k.y)
                  : k.who == std::string("female") ? woman(k.x, k.y)
                                                   : resident(k.x, k.y, new kelmora::AnimalController(false));
        kelmora::IdleTask idle(u);
        idle.onStarted();
        if (!k.prefix) {
            EXPECT_TRUE(recorder.sounds.empty()) << k.who << k.x;
            continue;
        }
        ASSERT_EQ(1u, recorder.sounds.size()) << k.who;
        EXPECT_EQ(0u, recorder.sounds[0].find(k.prefix));
    }
    // Every male chatter sound is heard sooner or later; nothing beyond the seventh.
    std::set<std::string> heard;
    Unit* u = townie(20, 20);
    // This test sets no seed, so there are plenty of draws: with seven equally likely sounds, the
    // chance that a given one is missed is (6/7)^200, less than one in ten trillion.
    for (int i = 0; i < 200; ++i) {
        recorder.sounds.clear();
        kelmora::IdleTask idle(u);
        idle.onStarted();
        heard.insert(recorder.sounds.at(0));
    }
    EXPECT_EQ(7u, heard.size());
    EXPECT_EQ(1u, heard.count("sfx_townies_chatter_male_deco_object_7"));
}

TEST_F(TownsfolkTaskTest, IdleCountsOnlyWhileIdle)
{
    Unit* u = townie(20, 20);
    kelmora::IdleTask idle(u);
    idle.setDuration(2.0f);
    // Waiting is not idling: an update of 5 s leaves the full 2 s in place. Once idle, 1.5 s
    // leaves 0.5 s, and the next 0.5 s brings it to zero, which already counts as finished.
    u->wait(3.0f, false);
    EXPECT_FALSE(idle.update(5.0f));
    EXPECT_EQ(2.0f, idle.getDuration());
    u->setState(game::map::Unit_Idle);
    EXPECT_FALSE(idle.update(1.5f));
    EXPECT_TRUE(idle.update(0.5f));
}

TEST_F(TownsfolkTaskTest, ErrandEmptiesTheHouseholdSlotOnDelivery)
{
    Building* home = place(house, 10, 18);
    Building* shop = place(store, 24, 18);
    ASSERT_TRUE(home && shop);
    game::map::ResourceSlot* target = home->getResourceSlot(&r::bread, game::map::ResourceSlot_Input);
    target->getStock()->setAmount(3.0f);
    shop->getResourceSlot(&r::bread, game::map::ResourceSlot_Output)->getStock()->setAmount(20.0f);
    Unit* u = womanOf(home, 18, 18);
    kelmora::PickUpAndConsumeTask* errand =
        new kelmora::PickUpAndConsumeTask(u, game::eco::ResourceAmount(&r::bread, 2.0f), target, 2);
    errand->setSatisfaction(kelmora::needs::food, 0.75f);
    u->addTask(errand);
    ASSERT_TRUE(runUntil([&] { return recorder.count(kelmora::needs::food) > 0; }, 60.0f));
    // The 3 units already at home go as well as the 2 delivered, so the slot ends at 0 and not at
    // 3. The shop gives up just the 2 that were wanted, 20 to 18.
    EXPECT_EQ(0.0f, target->getStock()->getAmount());
    EXPECT_EQ(18.0f, shop->getResourceSlot(&r::bread, game::map::ResourceSlot_Output)->getStock()->getAmount());
    EXPECT_EQ(0.75f, recorder.samples.back().second);  // a sound house: the full value
    EXPECT_EQ(game::map::Unit_WaitingInBuilding, u->getState());
    // The wait starts at 5 s, and a frame may already have taken 0.05 s off it, hence the
    // tolerance.
    EXPECT_NEAR(5.0f, u->getTimer(), 0.06f);
}

TEST_F(TownsfolkTaskTest, ErrandWithNothingToFetchComplains)
{
    // No store is placed, so there is no fish to fetch on the whole map.
    Building* home = place(house, 10, 18);
    ASSERT_TRUE(home);
    Unit* u = womanOf(home, 18, 18);
    kelmora::PickUpAndConsumeTask* errand = new kelmora::PickUpAndConsumeTask(
        u, game::eco::ResourceAmount(&r::fish, 2.0f), home->getResourceSlot(&r::fish, 1), 2);
    errand->setSatisfaction(kelmora::needs::food, 1.0f);
    errand->setComplainWhenMissing(false);
    u->addTask(errand);
    ASSERT_TRUE(runUntil([&] { return recorder.count(kelmora::needs::food) > 0; }, 60.0f));
    // The sample is 0 and not the errand's 1, since nothing was consumed. With
    // setComplainWhenMissing off the unit still shows its displeasure, but no ticket is raised.
    EXPECT_EQ(0.0f, recorder.samples.back().second);
    EXPECT_EQ(game::map::Unit_Complaining, u->getState());
    EXPECT_TRUE(game->getTicketHandler().getTickets().empty());
}

TEST_F(TownsfolkTaskTest, ComplaintEndsAngryButLoadsAsACalmStroll)
{
    Unit* u = townie(20, 20);
    u->setController(nullptr);
    kelmora::ComplainTask* complaint = new kelmora::ComplainTask(u);
    u->addTask(complaint);
    ASSERT_TRUE(u->startNextTask());
    ASSERT_TRUE(runUntil([&] { return u->getState() == game::map::Unit_Angry; }, 20.0f));
    EXPECT_NEAR(5.0f, u->getTimer(), 0.06f);

    // Saved mid-stroll: back as a cruise that ends without anger.
    kelmora::ComplainTask* again = new kelmora::ComplainTask(u);
    // The unit is still angry from the first complaint; the wait below lets that pass until the
    // second stroll is under way.
    u->addTask(again);
    ASSERT_TRUE(
        runUntil([&] { return u->getActiveTask() == again && u->getState() == game::map::Unit_Walking; }, 20.0f));
    game::map::TileMap* loaded = saveAndLoad();
    ASSERT_TRUE(loaded);
    Unit* back = dynamic_cast<Unit*>(loaded->getObjects().front());
    ASSERT_TRUE(back);
    kelmora::CruiseTask* cruise = dynamic_cast<kelmora::CruiseTask*>(back->getActiveTask());
    ASSERT_TRUE(cruise);
    EXPECT_FALSE(dynamic_cast<kelmora::ComplainTask*>(cruise));
    // The weight is saved and so survives the change of class; a cruise made fresh from its key
    // would have -3.
    EXPECT_EQ(-0.5f, cruise->getWeight());
    bool angry = false;
    ASSERT_TRUE(runUntil(
        [&] {
            angry = angry || back->getState() == game::map::Unit_Angry;
            return back->getActiveTask() == nullptr;
        },
        20.0f));
    EXPECT_FALSE(angry);
}

TEST_F(TownsfolkTaskTest, RecordsKeepWhatTheTasksNeed)
{
    Building* home = place(house, 10, 18);
    ASSERT_TRUE(home);
    Unit* u = womanOf(home, 20, 20);
    u->setController(nullptr);
    kelmora::IdleTask* idle = new kelmora::IdleTask(u);
    idle->setDuration(30.0f);
    u->addTask(idle);
    kelmora::PickUpAndConsumeTask* errand = new kelmora::PickUpAndConsumeTask(
        u, game::eco::ResourceAmount(&r::water, 1.0f), home->getResourceSlot(&r::water, 1), 0x12);
    errand->setSatisfaction(kelmora::needs::water, 0.5f);
    u->addTask(errand);
    kelmora::VisitHomeTask* visit = new kelmora::VisitHomeTask(u, home);
    visit->setSatisfactionFor(kelmora::needs::decay, 1.0f);
    u->addTask(visit);
    u->addTask(new kelmora::VisitDecorationObjectTask(u, home));
    // The task added first starts first, though the errand's weight of 1 is above the idle task's
    // -3.
    ASSERT_TRUE(u->startNextTask());
    ASSERT_EQ(idle, u->getActiveTask());

    game::map::TileMap* loaded = saveAndLoad();
    ASSERT_TRUE(loaded);
    Unit* back = nullptr;
    for (game::map::MapObject* o : loaded->getObjects()) {
        // Keeps the first unit found; the house is on the map too, so the front object need not be
        // the unit.
        back = back ? back : dynamic_cast<Unit*>(o);
    }
    ASSERT_TRUE(back);
    auto* idleBack = dynamic_cast<kelmora::IdleTask*>(back->getActiveTask());
    ASSERT_TRUE(idleBack);
    EXPECT_EQ(5.0f, idleBack->getDuration());  // durations are not saved
    EXPECT_EQ(-3.0f, idleBack->getWeight());
    // The running task is not in this list; the other three wait in the order they were added.
    ASSERT_EQ(3u, back->getTasks().size());
    auto* errandBack = dynamic_cast<kelmora::PickUpAndConsumeTask*>(back->getTasks()[0]);
    ASSERT_TRUE(errandBack);
    EXPECT_EQ(kelmora::needs::water, errandBack->getSatisfactionName());
    EXPECT_EQ(0.5f, errandBack->getSatisfactionValue());
    EXPECT_EQ(0x12, errandBack->getSourceTypes());
    auto* visitBack = dynamic_cast<kelmora::VisitHomeTask*>(back->getTasks()[1]);
    ASSERT_TRUE(visitBack);
    EXPECT_EQ(kelmora::needs::decay, visitBack->getNeed());
    EXPECT_TRUE(dynamic_cast<kelmora::VisitDecorationObjectTask*>(back->getTasks()[2]));
}

TEST_F(TownsfolkTaskTest, DecorationVisitChattersAndWaits)
{
    Building* deco = place(fountain, 24, 20);
    ASSERT_TRUE(deco);
    Unit* u = woman(20, 20);
    u->setController(new kelmora::FemaleController());
    kelmora::VisitDecorationObjectTask visit(u, deco);
    visit.setVisitDuration(10.0f);
    visit.setVisitInside(false);
    visit.onTargetReached(deco, nullptr);
    ASSERT_EQ(1u, recorder.sounds.size());
    EXPECT_EQ(0u, recorder.sounds[0].find("sfx_townies_chatter_female_deco_object_"));
    EXPECT_EQ(game::map::Unit_WaitingOutside, u->getState());
    EXPECT_FLOAT_EQ(10.0f, u->getTimer());
    // A visit that fails adds neither a second sound nor a satisfaction sample.
    visit.onTargetUnreachable();
    EXPECT_EQ(1u, recorder.sounds.size());
    EXPECT_TRUE(recorder.samples.empty());
}

TEST_F(TownsfolkTaskTest, MerchantStandsStillAndIsNoInhabitant)
{
    Unit* merchant = resident(20, 20, new kelmora::MerchantController());
    EXPECT_EQ(game::map::UpdateInterval_None, merchant->getUpdateInterval());
    EXPECT_FALSE(merchant->isInhabitant());
    EXPECT_EQ(0, map->countInhabitants());
    // The condition never holds, so this runs the full 5 s; the returned false is of no interest.
    runUntil([] { return false; }, 5.0f);
    EXPECT_EQ(game::map::Coordinate(20, 20), merchant->getCoordinate());
    EXPECT_EQ(nullptr, merchant->getActiveTask());
    game::map::TileMap* loaded = saveAndLoad();
    ASSERT_TRUE(loaded);
    Unit* back = unitOn(loaded, "merchant");
    ASSERT_TRUE(back);
    EXPECT_TRUE(dynamic_cast<kelmora::MerchantController*>(back->getUnitController()));
    EXPECT_EQ(game::map::UpdateInterval_None, back->getUpdateInterval());
}

// Comes before the town in the base list below, so these classes are built before the map and
// destroyed after it, and the buildings placed on it do not outlive them.
struct ForestClasses {
    ClassUnderKey forest{"forest_2x2", true};
    BuildingClass shed{"test_shed", 1, 1, game::map::Building_Volatile};
};

// A wide map: forests are sought at least 30 to 100 tiles away.
class ForestRetreatTest : protected ForestClasses, public TownsfolkTaskTest {
protected:
    ForestRetreatTest()
    {
        // The wider map replaces the town's own, and each holder of the map pointer has to follow:
        // the fixture, the game and the log.
        map = new game::map::TileMap(160, 160);
        map->setTileGrounds(0, 0, 160, 160, &kelmora::grounds::grass, 0);
        game->setTileMap(map);
        log.map = map;
    }
};

TEST_F(ForestRetreatTest, WildAnimalsFleeToAForestPetsDoNot)
{
    // The forest's nearest tile is 36 steps away: sought only when the drawn minimum
    // distance (30 to 100) allows it.
    Building* woods = place(*forest, 80, 46);
    ASSERT_TRUE(woods);
    // This volatile building next to the animals is what makes the deer flee; without one nearby
    // it strolls, as the end of the test shows.
    ASSERT_TRUE(place(shed, 81, 11));
    Unit* deer = resident(80, 10, new kelmora::AnimalController(false));
    Unit* cat = resident(80, 10, new kelmora::AnimalController(true));
    int fled = 0;
    int waited = 0;
    for (unsigned int seed = 1; seed <= 80; ++seed) {
        zkutil::globalRand.setSeed(seed);
        // Repeats the draw the flight will make: the same seed gives the same first number. It
        // holds only as long as the minimum distance is the first thing a starting flight draws.
        const int minDistance = zkutil::Rand(seed).nextInt(30, 100);
        deer->setState(game::map::Unit_Idle);
        kelmora::CruiseTask flight(deer, 5, 4);
        flight.onStarted();
        // A minimum of 36 still accepts the forest, 37 does not. The values 30 to 36 are about a
        // tenth of the range, so roughly eight of the 80 seeds flee.
        if (minDistance <= 36) {
            ++fled;
            ASSERT_FALSE(flight.getPath().isEmpty()) << seed;
            const game::map::Coordinate end = flight.getPath().getNodes().back().getCoordinate();
            // One step short of the forest's footprint.
            EXPECT_EQ(game::map::Coordinate(80, 45), end) << seed;
            EXPECT_EQ(game::map::Unit_Idle, deer->getState());
        } else {
            ++waited;
            EXPECT_TRUE(flight.getPath().isEmpty()) << seed;
            EXPECT_EQ(game::map::Unit_WaitingOutside, deer->getState());
            EXPECT_FLOAT_EQ(10.0f, deer->getTimer());
        }
        // The pet starts from the same tile beside the same shed, yet gets an ordinary stroll of
        // up to 5 nodes.
        kelmora::CruiseTask stroll(cat, 5, 4);
        stroll.onStarted();
        EXPECT_GE(stroll.getPath().getLength(), 2);
        EXPECT_LE(stroll.getPath().getLength(), 5);
        EXPECT_EQ(game::map::Coordinate(80, 10), stroll.getPath().getNodes().front().getCoordinate());
    }
    EXPECT_GT(fled, 0);
    EXPECT_GT(waited, 0);

    // A forest beyond the search budget: the deer heads towards it.
    ASSERT_TRUE(place(*forest, 80, 140));
    zkutil::globalRand.setSeed(1);
    deer->setState(game::map::Unit_Idle);
    kelmora::CruiseTask flight(deer, 5, 4);
    flight.onStarted();
    ASSERT_FALSE(flight.getPath().isEmpty());
    // A stroll of 5 nodes from row 10 could get no further than row 14, so a path ending beyond 30
    // shows a real flight.
    EXPECT_GT(flight.getPath().getNodes().back().y, 30.0f);

    // Far from volatile buildings a deer just strolls.
    deer->setPosition(80, 80);
    kelmora::CruiseTask stroll(deer, 5, 4);
    stroll.onStarted();
    EXPECT_EQ(game::map::Coordinate(80, 80), stroll.getPath().getNodes().front().getCoordinate());
    EXPECT_LE(stroll.getPath().getLength(), 5);
}

TEST_F(TownsfolkTaskTest, AnimalsStrollOrIdleAboutHalfAndHalf)
{
    Unit* deer = resident(20, 20, new kelmora::AnimalController(false));
    zkutil::globalRand.setSeed(31337);
    int strolls = 0;
    for (int i = 0; i < 400; ++i) {
        // The task is owned here and dropped unstarted, so the deer stays as it was for the next
        // request.
        std::unique_ptr<UnitTask> task = request(deer);
        if (auto* cruise = dynamic_cast<kelmora::CruiseTask*>(task.get())) {
            ++strolls;
            EXPECT_EQ(5, cruise->getMaxNodes());
            EXPECT_EQ(4, cruise->getDirections());
        } else {
            auto* idle = dynamic_cast<kelmora::IdleTask*>(task.get());
            ASSERT_TRUE(idle);
            EXPECT_GE(idle->getDuration(), 4.0f);
            EXPECT_LE(idle->getDuration(), 8.0f);
        }
    }
    // 400 even draws give 200 strolls with a standard deviation of 10, so the margin of 40 is four
    // deviations; the fixed seed keeps the result the same in each run.
    EXPECT_NEAR(200, strolls, 40);
    EXPECT_TRUE(recorder.samples.empty());
}

}  // namespace
}  // namespace townsfolktest

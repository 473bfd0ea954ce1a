/*
 * Exercises buildings through their life on a small town map: decay and repair, removal, listener
 * order, entrances and passability, workers, and the tickets that report trouble to the player.
 * The fixture defines a handful of building classes, and tests either place an instance on the
 * map, where game updates and the ticket handler reach it, or create one on its own to check plain
 * calculations. Logs attached as listeners record events as words, so a test can compare their
 * order. Classes and listeners are referred to by pointer, so the game has to be torn down before
 * the fixture's classes go.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "building_test_support.h"
#include "game/map/buildingtickets.h"
#include "game/map/pathfinderflags.h"
#include "zklang/string_table.h"

namespace {

using namespace buildingtest;

// A job whose answers are plain fields. A test can change open or resolves after the job was added
// to a class, and the building sees the new answer on its next question.
class Job : public UnitClass {
public:
    explicit Job(bool worker_ = true) : worker(worker_) {}
    bool acceptsUnit(Unit const*) const override { return true; }
    bool canWorkAt(Building const*) const override { return open; }
    bool isWorkerClass() const override { return worker; }
    std::string getSkin() const override { return "worker"; }
    bool resolvesTicket(game::Ticket const* t) const override { return t->getType() == resolves; }
    bool worker;
    bool open = true;
    int resolves = -1;
};

// Keeps the repaired buildings in order of arrival, so a test can tell one message from none or
// from several.
class RepairLog : public game::BuildingRepairedListener {
public:
    void onBuildingRepaired(Building* b) override { repaired.push_back(b); }
    std::vector<Building*> repaired;
};

class BuildingTest : public Town, public ::testing::Test {
protected:
    BuildingTest()
        : workshop("workshop", 2, 2, 0), ruinable("ruinable", 1, 1, Building_RemovedWhenDecayed),
          field("field", 1, 1, 0), walkway("walkway", 1, 1, Building_Walkable),
          flowers("flowers", 1, 1, Building_Volatile)
    {
        workshop.setDecayRate(0.001f);
        // The decay level is the number of these thresholds that lie strictly below the
        // durability. At 0.5 that is 0 and 0.25, so level 2; at exactly 0.25 only 0 counts, so
        // level 1.
        workshop.setDecayLevels({0.0f, 0.25f, 0.6f});
        workshop.setRepairCost(wood.get(), 20);
        workshop.setNameTextKey("T_WORKSHOP");
        job = new Job();
        workshop.add(job);
        ruinable.setDecayRate(0.0125f);
        ruinable.setDecayLevels({0.0f, 0.25f, 0.6f});
        ResourceSlotClass crop(10, grain.get(), ResourceSlot_Output | ResourceSlot_SelfGrowing);
        field.addResourceSlot(crop);
        game->addListener(static_cast<game::BuildingRepairedListener*>(&repairs));
    }
    ~BuildingTest() override
    {
        // Some tests reset the game themselves, so it can be null here. Otherwise the listener has
        // to be taken off first, because repairs is a member of this fixture.
        if (game) game->removeListener(static_cast<game::BuildingRepairedListener*>(&repairs));
        // The building classes are members of this fixture and are destroyed before the Town base.
        // Resetting the game here removes it while the classes that its buildings refer to still
        // exist.
        game.reset();
        zkutil::StringTable::purgeSharedTable();
    }

    bool ticketOpen(int type, Building* b) const
    {
        // The null third argument does not narrow the search: a resource ticket opened for wood is
        // found as well.
        return game->getTicketHandler().findTicket(type, static_cast<MapObject*>(b), nullptr) != nullptr;
    }
    void tenSeconds()
    {
        // Ten small updates instead of a single long one, so that time passes as in a running
        // game. For the workshop this comes to 10 * 0.001 = 0.01 durability.
        for (int i = 0; i < 10; ++i) game->update(1.0f);
    }

    AnyFacingClass workshop;
    BuildingClass ruinable;
    BuildingClass field;
    BuildingClass walkway;
    BuildingClass flowers;
    Job* job;
    RepairLog repairs;
};

TEST_F(BuildingTest, DecayOpensTheDecayTicketsAndAFullRepairClosesThem)
{
    Building* b = place(workshop, 10, 10);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(UpdateInterval_EveryTenSeconds, b->getUpdateInterval());
    BuildingLog log;
    b->addListener(&log);

    float openedAt = -1.0f;
    // From 1.0 at 0.01 a round, zero is reached after about 100 rounds. The limit of 120 leaves
    // room for rounding and ends the loop even if the ticket does not open.
    for (int step = 0; step < 120 && !ticketOpen(game::TicketType_BuildingDecayDown, b); ++step) {
        const float before = b->getDurability();
        tenSeconds();
        // The last round can take only what is left, hence the smaller of 0.01 and the durability
        // before it.
        EXPECT_NEAR(std::min(0.01f, before), before - b->getDurability(), 1e-4f);
        if (openedAt < 0 && ticketOpen(game::TicketType_BuildingDecay, b)) openedAt = b->getDurability();
    }
    EXPECT_LE(openedAt, 0.25f);
    // The first ticket belongs to the step down to level 1 at 0.25. Rounding may leave the
    // durability just above that and delay the ticket by one round, to about 0.24, which the lower
    // bound still admits.
    EXPECT_GT(openedAt, 0.235f);
    EXPECT_EQ(0.0f, b->getDurability());
    EXPECT_EQ(0, b->getDecayLevel());
    EXPECT_TRUE(ticketOpen(game::TicketType_BuildingDecayDown, b));
    EXPECT_FALSE(ticketOpen(game::TicketType_BuildingDecay, b));
    EXPECT_EQ((std::vector<std::string>{"decay3>2", "decay2>1", "decay1>0"}), log.words);
    // Nothing is left to lose, so no further events.
    tenSeconds();
    EXPECT_EQ(3u, log.words.size());

    // At 0.99 the building is back on level 3, yet the ticket stays open and no repair is
    // reported: only full durability counts as repaired.
    b->repair(0.99f);
    EXPECT_TRUE(ticketOpen(game::TicketType_BuildingDecayDown, b));
    EXPECT_TRUE(repairs.repaired.empty());
    // 0.99 + 0.5 would be 1.49; the durability is capped at 1. The level does not change again, so
    // the last logged word still stems from the first repair.
    b->repair(0.5f);
    EXPECT_EQ(1.0f, b->getDurability());
    EXPECT_FALSE(ticketOpen(game::TicketType_BuildingDecayDown, b));
    EXPECT_FALSE(ticketOpen(game::TicketType_BuildingDecay, b));
    EXPECT_EQ(std::vector<Building*>{b}, repairs.repaired);
    EXPECT_EQ("decay0>3", log.words.back());
    // The log is a local, while the building stays on the map until the fixture is destroyed.
    b->removeListener(&log);
}

TEST_F(BuildingTest, RepairFromLevelOneClosesTheFirstTicket)
{
    Building* b = place(workshop, 10, 10);
    // The argument is an amount of durability, not a time: 1.0 - 0.8 leaves 0.2, which skips level
    // 2 and lands on level 1.
    b->decay(0.8f);
    EXPECT_EQ(1, b->getDecayLevel());
    EXPECT_TRUE(ticketOpen(game::TicketType_BuildingDecay, b));
    b->repair(1.0f);
    EXPECT_FALSE(ticketOpen(game::TicketType_BuildingDecay, b));
    EXPECT_EQ(1u, repairs.repaired.size());
}

TEST_F(BuildingTest, DecayLevelsAndRepairCosts)
{
    std::unique_ptr<Building> b(workshop.createInstance());
    struct Case {
        float durability;
        int level;
        float wood;
    };
    // The cost is 20 wood times the missing durability, rounded down but at least 1. At 0.61 that
    // is 20 * 0.39 = 7.8, so 7; at 0.98 it is 0.4, which is raised to 1. The durabilities lie on
    // both sides of the level thresholds.
    const Case cases[] = {{1.0f, 3, 1},   {0.98f, 3, 1},  {0.61f, 3, 7},  {0.5f, 2, 10},
                          {0.26f, 2, 14}, {0.25f, 1, 15}, {0.01f, 1, 19}, {0.0f, 0, 20}};
    for (Case const& c : cases) {
        b->setDurability(c.durability);
        EXPECT_EQ(c.level, b->getDecayLevel()) << c.durability;
        std::vector<ResourceAmount> costs = b->getRepairCosts();
        ASSERT_EQ(1u, costs.size());
        EXPECT_EQ(ResourceAmount(wood.get(), c.wood), costs[0]) << c.durability;
    }
}

TEST_F(BuildingTest, NoDecayRateMeansNoDecay)
{
    std::unique_ptr<Building> b(walkway.createInstance());
    // Even an explicit call takes nothing from a class without a decay rate.
    b->decay(0.5f);
    EXPECT_EQ(1.0f, b->getDurability());
}

TEST_F(BuildingTest, BuildingsRemovedWhenDecayedLeaveTheMap)
{
    Building* b = place(ruinable, 10, 10);
    ASSERT_NE(nullptr, b);
    int removed = 0;
    struct Watch : BuildingListener {
        int* removed;
        void onRemovedFromMap() override { ++*removed; }
    } watch;
    watch.removed = &removed;
    b->addListener(&watch);
    // An eighth of the durability every ten seconds.
    for (int i = 0; i < 7; ++i) tenSeconds();
    EXPECT_EQ(b, map->getTile(10, 10)->building);
    tenSeconds();
    EXPECT_EQ(nullptr, map->getTile(10, 10)->building);
    EXPECT_EQ(1, removed);
}

TEST_F(BuildingTest, VetoOfTheDemolishedStateDoesNotStopDemolition)
{
    Building* b = place(workshop, 10, 10);
    BuildingLog first("1:"), second("2:");
    first.veto.insert(BuildingState_Demolished);
    b->addListener(&first);
    b->addListener(&second);

    // Asking for the state can be refused, and the building then stays active. demolish does not
    // depend on that answer.
    EXPECT_FALSE(b->setState(BuildingState_Demolished));
    EXPECT_EQ(BuildingState_Active, b->getState());
    // The first listener's veto ends the question before the second hears it.
    EXPECT_TRUE(second.words.empty());

    b->demolish();
    EXPECT_EQ(nullptr, map->getTile(10, 10)->building);
    EXPECT_TRUE(map->isEnqueuedForDeletion(b));
    // Removal goes last to first, demolition first to last.
    EXPECT_EQ("2:removed", second.words[0]);
    EXPECT_EQ("1:demolished", first.words.back());
    EXPECT_EQ("2:demolished", second.words.back());
    // The building is only queued for deletion at this point, so the listeners can still be taken
    // off. This has to happen before the next update, which may delete it.
    b->removeListener(&first);
    b->removeListener(&second);
    game->update(0.0f);
}

TEST_F(BuildingTest, StateChangesGoFirstToLast)
{
    std::unique_ptr<Building> b(workshop.createInstance());
    std::vector<std::string> order;
    struct Ordered : BuildingListener {
        std::vector<std::string>* order;
        std::string name;
        void onEnterState(BuildingState, BuildingState) override { order->push_back(name); }
        void onDecayLevelChanged(int, int) override { order->push_back(name); }
    } a, c;
    a.order = c.order = &order;
    a.name = "a";
    c.name = "c";
    b->addListener(&a);
    b->addListener(&c);
    EXPECT_TRUE(b->setState(BuildingState_Inactive));
    // Setting the state it already has succeeds but notifies nobody, so only one pair of words
    // comes from the two calls.
    EXPECT_TRUE(b->setState(BuildingState_Inactive));
    // Going from 1.0 to 0.5 crosses one threshold, from level 3 to 2, and gives one word per
    // listener. Decay events run last to first, which accounts for the reversed second pair.
    b->decay(0.5f);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "c", "a"}), order);
}

TEST_F(BuildingTest, FacingIsLimitedToTheClassDirections)
{
    std::unique_ptr<Building> b(workshop.createInstance());
    BuildingLog log;
    b->addListener(&log);
    // A direction that brings no change is silent, while southwest is taken over and reported as a
    // single animation change.
    b->setDirection(northeast);
    EXPECT_TRUE(log.words.empty());
    b->setDirection(southwest);
    EXPECT_EQ(southwest, b->getDirection());
    EXPECT_EQ(std::vector<std::string>{"animation"}, log.words);
}

TEST_F(BuildingTest, EntranceTilesRunAlongTheOpenSides)
{
    Building* b = place(workshop, 10, 10);
    // The workshop covers tiles 10 to 11 both ways, so its open sides face column 12 and row 12.
    // Each side is listed from the high end down, and the corner (12, 12) belongs to both and
    // appears twice.
    std::vector<Coordinate> expected = {{12, 12}, {12, 11}, {12, 10}, {12, 12}, {11, 12}, {10, 12}};
    EXPECT_EQ(expected, b->getEntranceTiles());

    map->setTileGround(12, 12, &water, 0);
    Coordinate first;
    ASSERT_TRUE(b->findEntranceTile(first));
    // Water covers the corner tile and, through the shared nodes, part of its neighbours.
    EXPECT_EQ(b->getEntranceTiles().front(), first);
    EXPECT_NE(Coordinate(12, 12), first);

    // The water now covers tiles 9 to 14 both ways and with them the whole ring of entrances. The
    // search then reports failure by its return value.
    map->setTileGrounds(9, 9, 6, 6, &water, 0);
    EXPECT_FALSE(b->findEntranceTile(first));
}

TEST_F(BuildingTest, PassabilityAndOpenEdges)
{
    std::unique_ptr<Building> f(field.createInstance());
    // A field blocks walkers only while its crop has stock; with the amount at 0 it can be
    // crossed.
    f->getResourceSlots()[0]->getStock()->setAmount(4);
    EXPECT_FALSE(f->isPassable(kWalkingFlags));
    f->getResourceSlots()[0]->getStock()->setAmount(0);
    EXPECT_TRUE(f->isPassable(kWalkingFlags));

    std::unique_ptr<Building> w(walkway.createInstance());
    EXPECT_TRUE(w->isPassable(kWalkingFlags));
    EXPECT_FALSE(w->isPassable(kStreetBuildingFlags));
    std::unique_ptr<Building> v(flowers.createInstance());
    EXPECT_FALSE(v->isPassable(kWalkingFlags));
    EXPECT_TRUE(v->isPassable(kStreetBuildingFlags));

    Building* b = place(workshop, 10, 10);
    // Steps out are allowed over the two open sides only, toward column 12 and row 12. The last
    // two checks refuse a diagonal step and a jump over a tile, even though both lead to the open
    // sides.
    EXPECT_TRUE(b->canPass(11, 10, 12, 10));
    EXPECT_TRUE(b->canPass(10, 11, 10, 12));
    EXPECT_FALSE(b->canPass(10, 10, 9, 10));
    EXPECT_FALSE(b->canPass(10, 10, 10, 9));
    EXPECT_FALSE(b->canPass(11, 11, 12, 12));
    EXPECT_FALSE(b->canPass(10, 10, 12, 10));

    AnyFacingClass gate("gate", 3, 3, 0);
    // One mask per side, in the order low y, high x, high y, low x; bit n opens the nth tile
    // counted from the low end. The gate starts at (14, 12), so 0x2 opens x = 14 + 1 = 15 at the
    // top row, 0x4 opens x = 16 at row 14, and 0x1 opens y = 12 on the left. The 0 keeps the high
    // x side shut.
    gate.setPassableEdges(0x2, 0, 0x4, 0x1);
    Building* g = place(gate, 14, 12);
    ASSERT_NE(nullptr, g);
    EXPECT_TRUE(g->canPass(15, 12, 15, 11));
    EXPECT_FALSE(g->canPass(14, 12, 14, 11));
    EXPECT_TRUE(g->canPass(16, 14, 16, 15));
    EXPECT_TRUE(g->canPass(14, 12, 13, 12));
    EXPECT_FALSE(g->canPass(14, 13, 13, 13));
    EXPECT_FALSE(g->canPass(16, 12, 17, 12));
    // The class gate is a local of this test, so its building is demolished and the game updated
    // once more while the class still exists.
    g->demolish();
    game->update(0.0f);
}

TEST_F(BuildingTest, ConnectedBuildingsKeepToTheClass)
{
    Building* a = place(field, 10, 10);
    Building* b = place(field, 10, 11);
    Building* c = place(field, 11, 11);
    Building* other = place(walkway, 11, 10);
    Building* far = place(field, 14, 14);
    ASSERT_TRUE(a && b && c && other && far);
    // The result starts with the building asked and follows neighbours of the same class. Here a
    // and c touch only diagonally and are joined through b, while the walkway next to both is left
    // out. A building without such neighbours returns just itself.
    EXPECT_EQ((std::vector<Building*>{a, b, c}), a->getConnectedBuildings());
    EXPECT_EQ((std::vector<Building*>{c, b, a}), c->getConnectedBuildings());
    EXPECT_EQ(std::vector<Building*>{far}, far->getConnectedBuildings());
}

TEST_F(BuildingTest, WorkersUpToTheLimit)
{
    Building* b = place(workshop, 10, 10);
    Building* old = place(workshop, 14, 12);
    ASSERT_TRUE(b && old);
    TestUnit* first = addUnit(13, 13);
    TestUnit* second = addUnit(13, 14);
    game->getTicketHandler().openTicket(new BuildingHasNoWorkerTicket(b));
    first->setWorkHouse(old);
    BuildingLog log, oldLog;
    // Attached after setWorkHouse, so the logs hold only what the assignment itself causes.
    b->addListener(&log);
    old->addListener(&oldLog);

    EXPECT_TRUE(b->tryAssignWorker(first));
    EXPECT_EQ(std::vector<Unit*>{first}, b->getWorkers());
    EXPECT_TRUE(old->getWorkers().empty());
    EXPECT_TRUE(oldLog.words.empty());
    EXPECT_EQ(std::vector<std::string>{"assign"}, log.words);
    EXPECT_EQ(job, first->getFutureUnitClass());
    EXPECT_FALSE(ticketOpen(game::TicketType_BuildingHasNoWorker, b));

    // The workshop takes one worker, so the second is refused and left without a future job.
    EXPECT_FALSE(b->tryAssignWorker(second));
    EXPECT_EQ(1u, b->getWorkers().size());
    EXPECT_EQ(nullptr, second->getFutureUnitClass());

    // This frees the place again, so that the next refusal can only come from the closed job and
    // not from the limit.
    b->removeUnit(first);
    job->open = false;
    EXPECT_FALSE(b->tryAssignWorker(second));
    EXPECT_EQ("unassign", log.words.back());

    b->removeListener(&log);
    old->removeListener(&oldLog);
}

TEST_F(BuildingTest, TicketsOnlyTheDepartingJobResolvedAreClosed)
{
    Building* b = place(workshop, 10, 10);
    TestUnit* worker = addUnit(13, 13);
    b->assignUnit(worker);
    job->resolves = game::TicketType_BuildingRequiresResource;
    game::TicketHandler& tickets = game->getTicketHandler();
    tickets.openTicket(new BuildingRequiresResourceTicket(b, wood.get(), 0));
    tickets.openTicket(new BuildingDecayTicket(b));

    Job next;
    next.resolves = game::TicketType_BuildingRequiresResource;
    // The next job resolves the same ticket type, so the resource ticket must survive the change
    // of jobs. With no next job it is closed, and the decay ticket stays because the departing job
    // never resolved that type.
    b->closeTicketsResolvedBy(worker, job, &next);
    EXPECT_TRUE(ticketOpen(game::TicketType_BuildingRequiresResource, b));
    b->closeTicketsResolvedBy(worker, job, nullptr);
    EXPECT_FALSE(ticketOpen(game::TicketType_BuildingRequiresResource, b));
    EXPECT_TRUE(ticketOpen(game::TicketType_BuildingDecay, b));
}

TEST_F(BuildingTest, LeavingTheMapSendsWorkersOffAndWithdrawsTheGoods)
{
    AnyFacingClass depot("depot", 1, 1, 0);
    depot.addResourceSlot(ResourceSlotClass(10, wood.get(), ResourceSlot_Output));
    Building* d = place(depot, 10, 10);
    // Goods in an output slot are what the broker offers, so the slot is registered while the
    // building is on the map.
    d->getResourceSlots()[0]->getStock()->setAmount(5);
    EXPECT_TRUE(map->getBroker().isRegistered(d->getResourceSlots()[0]));
    TestUnit* worker = addUnit(13, 13);
    worker->setFutureUnitClass(job);
    d->assignUnit(worker);

    // Unlike demolish, this leaves the building alive and in the hands of the test, which deletes
    // it below.
    map->remove(d);
    EXPECT_FALSE(map->getBroker().isRegistered(d->getResourceSlots()[0]));
    EXPECT_EQ(nullptr, worker->getFutureUnitClass());
    // Still nobody offers the goods of a building that left the map.
    d->getResourceSlots()[0]->getStock()->setAmount(7);
    EXPECT_FALSE(map->getBroker().isRegistered(d->getResourceSlots()[0]));
    // Cuts the ties between unit and building in both directions before the delete, since the unit
    // stays in the game and would otherwise keep a dangling pointer.
    worker->setWorkHouse(nullptr);
    d->removeUnit(worker);
    delete d;
}

// Counts as both inhabitant and worker, which makes a unit eligible as a free worker. It has to be
// registered under its name for as long as units use it.
class WorkerController : public UnitController {
public:
    WorkerController() : UnitController("townie") {}
    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return true; }
};

TEST_F(BuildingTest, FreeWorkerTakesTheJobAtOnce)
{
    UnitController::registerType<WorkerController>("townie");
    Building* b = place(workshop, 10, 10);
    Building* plain = place(walkway, 14, 14);
    TestUnit* idle = addUnit(13, 13);
    idle->setController(new WorkerController());
    // The walkway class has no job to give, so nobody is taken and the idle unit stays free for
    // the workshop.
    EXPECT_EQ(nullptr, plain->assignFreeWorker());
    EXPECT_EQ(nullptr, idle->getFutureUnitClass());

    EXPECT_EQ(idle, b->assignFreeWorker());
    EXPECT_EQ(std::vector<Unit*>{idle}, b->getWorkers());
    EXPECT_EQ(job, idle->getFutureUnitClass());
    // The unit class is already the new one, not just the future class, and no task is queued: the
    // worker changes jobs without walking there first.
    EXPECT_EQ(job, idle->getUnitClass());
    EXPECT_EQ(b, idle->getWorkHouse());
    EXPECT_TRUE(idle->getTasks().empty());
    // The building is full, and nobody is left for a second one.
    EXPECT_EQ(nullptr, b->assignFreeWorker());
    Building* other = place(workshop, 14, 10);
    EXPECT_EQ(nullptr, other->assignFreeWorker());
    EXPECT_TRUE(other->getWorkers().empty());
    // The units and their controllers go with the game, so the controller type is unregistered
    // only afterwards.
    game.reset();
    UnitController::unregisterType("townie");
}

TEST_F(BuildingTest, NewGameGivesEachBuildingOneFreeWorker)
{
    UnitController::registerType<WorkerController>("townie");
    Building* first = place(workshop, 10, 10);
    Building* second = place(workshop, 14, 10);
    ASSERT_TRUE(first && second);
    // With three places each, the first workshop could take all three units. The test shows that a
    // new game still hands out one worker per building, which leaves 3 - 2 = 1 unit jobless.
    workshop.setMaxWorkers(3);
    std::vector<TestUnit*> units;
    for (int i = 0; i < 3; ++i) {
        units.push_back(addUnit(12 + i, 14));
        units.back()->setController(new WorkerController());
    }
    // Fixes the random sequence so that runs repeat. The checks do not depend on which unit gets
    // which building.
    zkutil::globalRand.setSeed(7);
    game->start(true);
    ASSERT_EQ(1u, first->getWorkers().size());
    ASSERT_EQ(1u, second->getWorkers().size());
    EXPECT_NE(first->getWorkers()[0], second->getWorkers()[0]);
    int jobless = 0;
    for (TestUnit* u : units) {
        jobless += u->getUnitClass() ? 0 : 1;
    }
    EXPECT_EQ(1, jobless);
    game.reset();
    UnitController::unregisterType("townie");
}

// ---- Ticket texts ----

class BuildingTicketTest : public BuildingTest {
protected:
    BuildingTicketTest()
    {
        // The texts for the two down tickets are left out on purpose of the checks below: a key
        // without an entry comes back as the key itself. The fixture's destructor purges the
        // table.
        zkutil::StringTable& t = zkutil::StringTable::sharedTable();
        t.insert("T_WORKSHOP", "Workshop");
        t.insert("T_GAME_RESSOURCE_GRAIN", "grain");
        t.insert("T_GAME_HARVEST_GRAIN", "sheaves");
        t.insert("T_GAME_TICKET_BUILDINGREQUIRESRESSOURCE", "{BUILDINGNAME} needs {RESSOURCE}");
        t.insert("T_GAME_TICKET_NOWORKER", "{BUILDINGNAME} has no worker");
    }
};

TEST_F(BuildingTicketTest, TextsNameTheBuildingAndTheResource)
{
    Building* b = place(workshop, 10, 10);
    // With 0x10 in the last argument the name is taken from the harvest key, giving sheaves; with
    // 0 it is the ordinary resource name, grain.
    EXPECT_EQ("Workshop needs sheaves", BuildingRequiresResourceTicket(b, grain.get(), 0x10).getText());
    EXPECT_EQ("Workshop needs grain", BuildingRequiresResourceTicket(b, grain.get(), 0).getText());
    BuildingRequiresResourceTicket custom(b, grain.get(), 0);
    // Replaces only the text key. The placeholders are still filled in, and the resource and the
    // goto target stay as they were.
    custom.setText("T_GAME_TICKET_NOWORKER");
    EXPECT_EQ("Workshop has no worker", custom.getText());
    EXPECT_EQ("Workshop has no worker", BuildingHasNoWorkerTicket(b).getText());
    EXPECT_EQ(grain.get(), custom.getData());
    EXPECT_EQ(b, custom.getGotoTarget());

    EXPECT_EQ("T_GAME_TICKET_BUILDINGDOWN", BuildingDecayDownTicket(b).getText());
    AnyFacingClass residence("residence", 2, 2, 0);
    // Only a class with a worker job gets the building text. A job that is not a worker class
    // leads to the townhouse text, and so does having no job at all, as with the walkway.
    residence.add(new Job(false));
    std::unique_ptr<Building> house(residence.createInstance());
    EXPECT_EQ("T_GAME_TICKET_TOWNHOUSEDOWN", BuildingDecayDownTicket(house.get()).getText());
    std::unique_ptr<Building> path(walkway.createInstance());
    EXPECT_EQ("T_GAME_TICKET_TOWNHOUSEDOWN", BuildingDecayDownTicket(path.get()).getText());
    EXPECT_EQ(nullptr, BuildingDecayTicket(nullptr).getSender());
}

}  // namespace

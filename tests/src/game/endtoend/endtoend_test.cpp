// A small town from a scenario file through a few hundred game seconds, a save, a load and
// the same seconds again: the loaded game must be the saved one and go on the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCCommon.h"
#include "CCFileUtils.h"
#include "game/eco/broker.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/path.h"
#include "game/map/pathfinder.h"
#include "game/map/resourceslot.h"
#include "game/map/respawn.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_hooks.h"
#include "game/map/tilemap_serialization.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "game/map/unitclass.h"
#include "game/map/unitcontroller.h"
#include "game/open_game.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/season.h"
#include "game/theme.h"
#include "game/userprofile.h"
#include "test_support.h"
#include "zkutil/properties.h"
#include "zkutil/rand.h"

namespace {

using namespace game::map;
using game::GameInstance;
using game::eco::Resource;
using game::eco::ResourceAmount;

// A frame time that adds up to whole seconds exactly, so that saves at whole ten seconds
// leave no unsaved part of a second behind.
const float kFrame = 0.125f;

// ---- Content of the town ----

class Townie : public UnitController {
public:
    Townie() : UnitController("e2e_townie") {}
    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return true; }
};

// Neither inhabitant nor worker, so the acceptsUnit of both jobs turns it down and the work places
// stay with the townsfolk.
class Deer : public UnitController {
public:
    Deer() : UnitController("e2e_deer") {}
    bool isInhabitant() const override { return false; }
    bool isWorker() const override { return false; }
    int getUpdateInterval() const override { return UpdateInterval_EverySecond; }
};

// Looked up on each call instead of being kept in a static: Content creates and destroys the
// resource for each test, so a kept pointer would dangle in the second one.
Resource const* grainOf()
{
    return Resource::findByName("grain");
}

// Works two seconds, then puts one grain into the work house's output.
class ProduceTask : public UnitTask {
public:
    ProduceTask() : UnitTask("e2e_produce", nullptr, 1.0f) {}
    explicit ProduceTask(Unit* unit_) : UnitTask("e2e_produce", unit_, 1.0f) {}

    // Called until it returns true. The first call that finds the unit idle starts two seconds of
    // work; calls during the work return false; the next idle call delivers the grain and ends the
    // task.
    bool update(float) override
    {
        Unit* owner = getUnit();
        // Has to come before the look at worked: otherwise the update right after the work began
        // would already deliver the grain.
        if (owner->getState() != Unit_Idle) {
            return false;
        }
        if (!worked) {
            worked = true;
            owner->work(2.0f, false);
            return false;
        }
        // A unit without a work house, or a house without a grain output, still ends the task,
        // only without a yield.
        Building* house = owner->getWorkHouse();
        ResourceSlot* out = house ? house->getResourceSlot(grainOf(), ResourceSlot_Output) : nullptr;
        if (out) {
            out->getStock()->add(1.0f);
            if (GameInstance* g = house->getMap()->getGame()) {
                // Announces the 1 produced, whatever part of it the output had room for, so the
                // Watcher's total is a count of finished tasks and not of stored grain.
                g->notifyResourceProduced(owner, grainOf(), 1.0f);
            }
        }
        return true;
    }
    void serialize(game::DataChunk* chunk,
                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const override
    {
        UnitTask::serialize(chunk, mapping);
        // Without this flag a farmer loaded during or after its work would start the two seconds
        // again, and the loaded game would fall behind the recorded trace.
        chunk->write(worked);
    }
    bool deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const&) override
    {
        return chunk->read(&worked);
    }

    bool worked = false;
};

class FarmerJob : public UnitClass {
public:
    bool acceptsUnit(Unit const* unit) const override { return unit->isWorker(); }
    std::string getSkin() const override { return "farmer"; }
    UnitTask* requestNewTask(Unit* unit) override { return new ProduceTask(unit); }
};

// Fetches grain from any output into the store while it has room.
class CarrierJob : public UnitClass {
public:
    bool acceptsUnit(Unit const* unit) const override { return unit->isWorker(); }
    std::string getSkin() const override { return "carrier"; }
    // Returns null when the unit has no store to fill or when a full load would not fit; otherwise
    // hands out one trip of 2 grain from an output slot to the store's input.
    UnitTask* requestNewTask(Unit* unit) override
    {
        Building* store = unit->getWorkHouse();
        ResourceSlot* in = store ? store->getResourceSlot(grainOf(), ResourceSlot_Input) : nullptr;
        if (!in) {
            return nullptr;
        }
        game::eco::Stock const* stock = in->getStock();
        // Goods already on their way count as stored, so that trips under way are not promised the
        // same room twice. With a capacity of 60, 55 stored and 4 incoming leave 1, less than a
        // load of 2, and no trip starts.
        if (stock->getStockyard()->getCapacity() - stock->getAmount() - stock->getIncomingAmount() < 2.0f) {
            return nullptr;
        }
        return new PickUpTask(unit, ResourceAmount(grainOf(), 2.0f), in, ResourceSlot_Output, 1.0f);
    }
};

// Process-wide content: resources, ground, streets, seasons, classes and factories.
class Content {
public:
    Content()
    {
        // Drops a profile left by an earlier test before the paths move to this test's own
        // directories.
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(writable.path() + "/");
        cocos2d::CCFileUtils::setResourcePath(bundle.path() + "/");
        Resource::resetNextId();
        coins.reset(new Resource(20, "coins", 0x0101, 1, 1, 0.03f));
        wood.reset(new Resource(21, "wood", 0x0201, 1, 2, 0.1f));
        grain.reset(new Resource(22, "grain", 0x0301, 1, 2, 0.1f));
        // The two seasons form a ring, so the game can run for as long as a test likes without
        // coming to a last season.
        spring.setNext(&autumn);
        autumn.setNext(&spring);
        spring.setTheme(&greenTheme);
        autumn.setTheme(&brownTheme);
        spring.setDuration(100.0f);
        autumn.setDuration(70.0f);

        // Each id must equal the one the class passes to its base constructor: a savegame names
        // controllers and tasks by id, and loading finds the type through this registration.
        UnitController::registerType<Townie>("e2e_townie");
        UnitController::registerType<Deer>("e2e_deer");
        UnitTask::registerType<ProduceTask>("e2e_produce");
        registerCoreUnitTasks();

        // No work places at home, which leaves the farm and the store as the only ones to take on
        // townsfolk.
        house.setMaxWorkers(0);
        farm.addResourceSlot(ResourceSlotClass(20.0f, grain.get(), ResourceSlot_Output));
        farm.add(new FarmerJob());
        // Global ties the slot to the game's global stock: the test expects the slot and
        // findStockFor to give the very same Stock object, so what the carrier delivers counts for
        // the whole town.
        store.addResourceSlot(ResourceSlotClass(60.0f, grain.get(), ResourceSlot_Input | ResourceSlot_Global));
        store.add(new CarrierJob());
        // This key is what makes the merchant available once the store stands; the test checks for
        // it right after opening.
        store.addUnlockKey("merchant-available");

        // Captures this and hands out pointers to members, so Content must outlive every game made
        // with these hooks, even though the hooks themselves are shared.
        hooks->initializeContent = [this](GameInstance* g) {
            g->setTheme(&greenTheme);
            g->getGlobalStock().createStock(coins.get(), 5000.0f);
            g->getGlobalStock().createStock(grain.get(), 500.0f);
            g->getEconomy().addNeed("food", 4, 0.5f);
            RespawnGroup* deer = new RespawnGroup();
            deer->buildingClasses.push_back(&forest);
            deer->controllerIds.push_back("e2e_deer");
            deer->skins.push_back("deer");
            // The longest wait, 60 seconds, fits several times into the 300 second run, so a deer
            // is due well before the checks.
            deer->minInterval = 20.0f;
            deer->maxInterval = 60.0f;
            deer->spawn = []() {
                Unit* unit = new Unit();
                unit->setController(new Deer());
                // The test counts deer by this skin, so it must stay the same as the name compared
                // there.
                unit->setSkin("deer");
                return unit;
            };
            g->getRespawnHandler().add(deer);
        };
        // A fixed time keeps the real clock out of the savegames, so that runs do not differ by
        // when they were made.
        game::SaveGame::setClock([] { return uint32_t(1700000000); });
    }

    // Undoes the process-wide changes of the constructor, so that the next test starts from
    // nothing. The body runs before the members are destroyed, which is why the resources are
    // released by hand: the id counter is to be reset only when none of them is left.
    ~Content()
    {
        game::SaveGame::resetClock();
        resetTileMapHooks();
        UnitTask::unregisterType("e2e_produce");
        UnitController::unregisterType("e2e_deer");
        UnitController::unregisterType("e2e_townie");
        game::UserProfile::purgeInstance();
        grain.reset();
        wood.reset();
        coins.reset();
        Resource::resetNextId();
        // Autoreleased objects are let go while the engine core still stands; the core is reset
        // last.
        cocos2d::CCPoolManager::getInstance()->pop();
        testsupport::resetEngineCore();
    }

    // The scenario map: grass, a street, a house with four townsfolk, a farm, a store and a
    // forest, written as the bundle's map file with the season as its setting.
    void writeScenario()
    {
        // A throwaway map: it exists only to be written out, and the tests meet the town again
        // through the file.
        TileMap map(40, 40);
        map.setTileGrounds(0, 0, 40, 40, &grass, 0);
        // Raises the nodes from (24,12) on, clear of the street. The test later reads (25,13),
        // inside the raised patch, to see that heights survive the file.
        map.setTileHeights(24, 12, 3, 3, 0.5f);
        Path street;
        for (int x = 14; x <= 24; ++x) {
            street.addNode(Coordinate(x, 22));
        }
        map.buildStreet(street, &road);
        place(map, house, 16, 20);
        place(map, farm, 22, 18);
        place(map, store, 18, 24);
        place(map, forest, 25, 23);
        // The house must already be on the map here, as its tile is where the pointer comes from.
        Building* home = map.getTile(16, 20)->building;
        for (int i = 0; i < 4; ++i) {
            Unit* unit = new Unit();
            unit->setController(new Townie());
            unit->setSkin("plain");
            unit->setPosition(Coordinate(14 + i, 23));
            unit->setHome(home);
            map.add(unit);
        }
        game::Properties settings;
        // Stored by id; the opened game has to turn it back into the spring object itself.
        settings.put("season", "e2e_spring");
        // Writing a file here makes the maps directory exist before the map file goes into it.
        bundle.write("maps/.keep", "");
        ASSERT_TRUE(game::Scenario::writeMapFile(bundle.file("maps/e2e_valley.tmm"), map, &settings));
        // Lists the map file written above; a name that differs from it would leave the scenario
        // without its map.
        bundle.write("maps/maps.csv", "e2e_valley.tmm;T_TITLE;T_SUB;banner.png;T_INFO;;;;0\n");
    }

    // Must return void, as ASSERT_TRUE does. A failure leaves only this function, so writeScenario
    // goes on with its next building.
    static void place(TileMap& map, BuildingClass const& c, int x, int y)
    {
        Building* b = c.createInstance();
        ASSERT_TRUE(map.add(x, y, b)) << c.getTypeId();
    }

    // Both directories are declared first and so destroyed last, after everything else that
    // belongs to the content.
    testsupport::TempDir writable;
    testsupport::TempDir bundle;
    std::unique_ptr<Resource> coins;
    std::unique_ptr<Resource> wood;
    std::unique_ptr<Resource> grain;
    GroundType grass{'g', "grass", Ground_Walkable | Ground_Buildable | Ground_Bridgeable, 1.2f, 2.0f};
    StreetType road{'r', "road", 0, 0.5f, 0.5f, 0.0f, 0.0f};
    game::Theme greenTheme{"e2e_green"};
    game::Theme brownTheme{"e2e_brown"};
    game::Season spring{"e2e_spring"};
    game::Season autumn{"e2e_autumn"};
    BuildingClass house{"e2e_house", 2, 2, 0};
    BuildingClass farm{"e2e_farm", 2, 2, 0};
    BuildingClass store{"e2e_store", 2, 2, 0};
    BuildingClass forest{"e2e_forest", 1, 1, 0};
    // What the town's games are made with.
    std::shared_ptr<game::ContentHooks> hooks = std::make_shared<game::ContentHooks>();
};

// ---- What the game does ----

class Watcher : public TileMapListener, public game::ProductionListener, public game::GameListener {
public:
    void onObjectMoved(MapObject const* object, int, int, int, int) override
    {
        // Buildings are map objects too, so only the moves of units are counted.
        if (dynamic_cast<Unit const*>(object)) ++unitSteps;
    }
    void onResourceProduced(Unit*, Resource const*, float amount) override { produced += amount; }
    void onSeasonChanged(game::Season const*, game::Season const*) override { ++seasonChanges; }

    // The game has one addListener for each listener type. The Watcher is both a production and a
    // game listener, so without the casts the call would be ambiguous.
    void attach(GameInstance* g)
    {
        g->getTileMap()->addListener(this);
        g->addListener(static_cast<game::ProductionListener*>(this));
        g->addListener(static_cast<game::GameListener*>(this));
    }
    // Has to be called while both the game and the Watcher exist, since the map and the game are
    // given bare pointers.
    void detach(GameInstance* g)
    {
        g->getTileMap()->removeListener(this);
        g->removeListener(static_cast<game::ProductionListener*>(this));
        g->removeListener(static_cast<game::GameListener*>(this));
    }

    int unitSteps = 0;
    float produced = 0.0f;
    int seasonChanges = 0;
};

// Advances in equal frames: one second is 8 updates and 300 seconds are 2400. Games that are to be
// compared must be run through here, as other frame lengths could split the same time differently.
void run(GameInstance* g, int seconds)
{
    const int frames = static_cast<int>(std::lround(seconds / kFrame));
    for (int i = 0; i < frames; ++i) {
        g->update(kFrame);
    }
}

// Takes over the tree and returns its bytes, or an empty string for no tree.
std::string bytesOf(game::DataChunk* tree)
{
    std::unique_ptr<game::DataChunk> owned(tree);
    if (!owned) {
        return std::string();
    }
    // Compression is switched off for the root and its direct children, so that the comparison is
    // of the saved fields themselves and not of packed data.
    owned->setCompressed(false);
    for (game::DataChunk* child : *owned) {
        child->setCompressed(false);
    }
    std::string bytes;
    EXPECT_TRUE(owned->toBytes(bytes));
    return bytes;
}

// Everything a running game shows of itself, beyond what it saves.
std::string describe(GameInstance* g)
{
    // The stream prints six significant digits, so 0.1234567 and 0.1234568 look alike here.
    // Smaller differences are left to the byte comparison of the trees.
    std::ostringstream out;
    TileMap* map = g->getTileMap();
    std::vector<MapObject*> const& objects = map->getObjects();
    // Names an object by its place in the list, because pointers differ between the saved and the
    // loaded game. An object not in the list, null included, gives the list's size: with 8 objects
    // a unit without work prints 8.
    auto indexOf = [&](MapObject const* o) {
        return static_cast<int>(std::find(objects.begin(), objects.end(), o) - objects.begin());
    };
    for (MapObject const* o : objects) {
        if (Unit const* u = dynamic_cast<Unit const*>(o)) {
            out << "unit " << u->getX() << "," << u->getY() << " s" << u->getState() << " t" << u->getTimer() << " d"
                << u->getDirection() << " " << u->getSkin() << " home" << indexOf(u->getHome()) << " work"
                << indexOf(u->getWorkHouse()) << " cargo" << u->getCargo().amount << " task"
                << (u->getActiveTask() ? u->getActiveTask()->getTypeId() : std::string("-"));
            // The phase of a trip is printed as well, since two carriers with the same task type
            // and cargo may be at different points of it.
            if (auto p = dynamic_cast<PickUpTask const*>(u->getActiveTask())) {
                out << " pickup" << p->getState();
            }
            out << " queued" << u->getTasks().size() << "\n";
        } else if (Building const* b = dynamic_cast<Building const*>(o)) {
            out << b->getClass()->getTypeId() << " " << b->getX() << "," << b->getY() << " s" << b->getState() << " "
                << b->getDurability();
            // Stored, incoming and outgoing amounts: the bookings show whether the transactions
            // came back with the stocks.
            for (ResourceSlot const* s : b->getResourceSlots()) {
                out << " " << s->getStock()->getAmount() << "+" << s->getStock()->getIncomingAmount() << "-"
                    << s->getStock()->getOutgoingAmount();
            }
            out << " workers" << b->getWorkers().size() << "\n";
        }
    }
    out << "grain " << g->getGlobalStock().findStockFor(grainOf())->getAmount() << " happiness "
        << g->getEconomy().getHappiness() << " merchant " << g->getMerchant().getState() << " "
        << g->getMerchant().getRemaining() << " season " << (g->getSeason() ? g->getSeason()->getId() : "-") << " "
        << g->getSeasonCountdown() << " theme " << g->getTheme()->getId() << " transactions "
        << g->getTileMap()->getBroker().getTransactions().size() << "\n";
    return out.str();
}

// The saved trees and the description of a game.
struct State {
    std::string map;
    std::string data;
    std::string text;
};

State stateOf(GameInstance* g)
{
    // Comes before the content is serialized, so that the season's time is stored by the time the
    // tree is built.
    g->storeSeasonTimeout();
    State s;
    s.map = bytesOf(serializeMap(g->getTileMap()));
    s.data = bytesOf(g->serializeContent());
    s.text = describe(g);
    return s;
}

class EndToEndTest : public ::testing::Test {
protected:
    // Built anew for each test and destroyed after the test body, and thus after the games the
    // body owns.
    Content content;
};

TEST_F(EndToEndTest, ScenarioRunsSavesLoadsAndGoesOnTheSameWay)
{
    content.writeScenario();
    std::vector<game::Scenario*> scenarios = game::Scenario::getAvailableScenarios();
    ASSERT_EQ(1u, scenarios.size());
    // The list holds plain pointers that the caller has to delete.
    std::unique_ptr<game::Scenario> scenario(scenarios[0]);

    // Both generators are seeded before the game opens, so that opening it and the run that
    // follows draw the same numbers each time the test runs.
    zkutil::globalRand.setSeed(2024);

    zkutil::viewRand.setSeed(2024);
    std::unique_ptr<GameInstance> g = game::openGame(*scenario, content.hooks);
    ASSERT_TRUE(g);
    EXPECT_EQ(&content.spring, g->getSeason());
    EXPECT_EQ("e2e_valley.tmm", g->getMapName());
    ASSERT_EQ(40, g->getTileMap()->getWidth());
    EXPECT_EQ(&content.road, g->getTileMap()->getTile(20, 22)->street);
    EXPECT_FLOAT_EQ(0.5f, g->getTileMap()->getConstGrid()->getNode(25, 13)->height);
    // Four buildings and four townsfolk; no deer yet.
    ASSERT_EQ(8u, g->getTileMap()->getObjects().size());
    // The store brings the merchant; the farm and the store got a worker each.
    EXPECT_EQ(game::eco::MerchantState_Available, g->getMerchant().getState());
    Building* farm = g->getTileMap()->getTile(22, 18)->building;
    Building* store = g->getTileMap()->getTile(18, 24)->building;
    ASSERT_TRUE(farm && store);
    EXPECT_EQ(1u, farm->getWorkers().size());
    EXPECT_EQ(1u, store->getWorkers().size());

    // Declared after the game and so destroyed before it, which is why it must be detached by
    // hand.
    Watcher watcher;
    watcher.attach(g.get());
    run(g.get(), 300);
    watcher.detach(g.get());

    // Units walked, the farm produced, the carrier brought grain through the broker into
    // the global stock, seasons went by and a deer came back to the forest.
    EXPECT_GT(watcher.unitSteps, 20);
    EXPECT_GE(watcher.produced, 20.0f);
    const float stored = g->getGlobalStock().findStockFor(content.grain.get())->getAmount();
    EXPECT_GE(stored, 10.0f);
    // Compares the pointers: the store's slot must be the global stock and not a copy with the
    // same amount.
    EXPECT_EQ(store->getResourceSlot(content.grain.get(), ResourceSlot_Input)->getStock(),
              g->getGlobalStock().findStockFor(content.grain.get()));
    // Spring lasts 100 seconds and autumn 70, so the changes fall at 100, 170 and 270 seconds. The
    // third one brings autumn, which would last until 340.
    EXPECT_EQ(3, watcher.seasonChanges);
    EXPECT_EQ(&content.autumn, g->getSeason());
    EXPECT_EQ(&content.brownTheme, g->getTheme());
    int deer = 0;
    for (MapObject* o : g->getTileMap()->getObjects()) {
        Unit* u = dynamic_cast<Unit*>(o);
        deer += u && u->getSkin() == "deer" ? 1 : 0;
    }
    EXPECT_EQ(1, deer);

    // Save at a whole ten seconds while nobody walks: a walking unit's path and the part of
    // a second already run are not part of a savegame.
    auto walking = [](GameInstance* game) {
        for (MapObject* o : game->getTileMap()->getObjects()) {
            Unit* u = dynamic_cast<Unit*>(o);
            // A unit waiting to step is still in the middle of its path, so it counts as walking.
            if (u && (u->getState() == Unit_Walking || u->getState() == Unit_WaitingToStep)) {
                return true;
            }
        }
        return false;
    };
    // Runs on in whole tens, so the time stays a multiple of ten seconds: 300, 310, 320 and so on.
    // The limit of 60 tries keeps the test from hanging if somebody never stops.
    for (int tries = 0; tries < 60 && walking(g.get()); ++tries) {
        run(g.get(), 10);
    }
    ASSERT_FALSE(walking(g.get()));
    {
        std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
        save->setSlot(game::SaveGameType_Slot, 1);
        ASSERT_TRUE(save->save());
    }
    // Taken right after saving with no update in between, so it describes what went into the slot.
    const State saved = stateOf(g.get());

    // The saved game goes on with a fixed seed; its state is recorded every second. Like the
    // loaded game it starts without remembered paths and with a fresh search budget, as
    // neither is part of a savegame.
    const int kMoreSeconds = 200;
    g->getTileMap()->invalidatePaths();
    g->getTileMap()->getSearchBudget().reset();
    zkutil::globalRand.setSeed(77);
    zkutil::viewRand.setSeed(77);
    std::vector<std::string> trace;
    for (int i = 0; i < kMoreSeconds; ++i) {
        // Entry i holds the state after i + 1 seconds.
        run(g.get(), 1);
        trace.push_back(describe(g.get()));
    }
    const State later = stateOf(g.get());
    // If the game stood still, the later comparisons would pass without proving anything.
    EXPECT_NE(saved.text, later.text);
    // The first game is destroyed before the slot is opened, so the loaded one has to stand on the
    // files alone.
    g.reset();

    // Load the slot as the loading scene does and compare every saved field.
    std::vector<game::SaveGame*> listed =
        game::SaveGame::getAvailableSaveGames(static_cast<unsigned>(game::SaveGameType_Slot));
    // The writable directory is this test's own, so the slot just saved is the only one.
    ASSERT_EQ(1u, listed.size());
    std::unique_ptr<game::SaveGame> slot(listed[0]);
    EXPECT_FALSE(slot->isCorrupt());
    std::unique_ptr<GameInstance> loaded = game::openGame(*slot, content.hooks);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->getIsNewGame());
    EXPECT_EQ(1, loaded->getSaveGameSlot());
    const State back = stateOf(loaded.get());
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two long binary
    // strings. The text below is readable and is printed in full.
    EXPECT_TRUE(saved.map == back.map) << "the map trees differ";
    EXPECT_TRUE(saved.data == back.data) << "the data trees differ";
    EXPECT_EQ(saved.text, back.text);

    // The loaded game goes the same way, second by second.
    zkutil::globalRand.setSeed(77);
    // Seeded again after loading: the numbers drawn while opening must not shift the sequence,
    // which has to start where the trace started.
    zkutil::viewRand.setSeed(77);
    for (int i = 0; i < kMoreSeconds; ++i) {
        run(loaded.get(), 1);
        const std::string now = describe(loaded.get());
        if (now != trace[i]) {
            EXPECT_EQ(trace[i], now) << "first difference after " << i + 1 << " s";
            // Stops at the first difference, since later ones would mostly follow from it. The
            // loaded game has then run for less time, so the tree comparisons below are likely to
            // fail too.
            break;
        }
    }
    const State loadedLater = stateOf(loaded.get());
    EXPECT_TRUE(later.map == loadedLater.map) << "the map trees differ";
    EXPECT_TRUE(later.data == loadedLater.data) << "the data trees differ";
}

// A savegame whose map file was damaged is listed as corrupt and does not load.
TEST_F(EndToEndTest, DamagedMapFileFailsCleanlyAndIsListedCorrupt)
{
    content.writeScenario();
    struct Damage {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Flipping with a
        // mask that is not zero changes the byte whatever it held, so the damage is real for any
        // content.
        void (*apply)(std::string& bytes);
    } const damages[] = {
        {"flipped byte", [](std::string& b) { b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x5a); }},
        {"cut in half", [](std::string& b) { b.resize(b.size() / 2); }},
        {"emptied", [](std::string& b) { b.clear(); }},
    };
    // Each kind of damage gets its own slot, 2, 3 and 4. Earlier damaged saves stay in the list,
    // which is why the loops below pick by slot number.
    int slotNumber = 2;
    for (Damage const& d : damages) {
        SCOPED_TRACE(d.name);
        {
            // A scenario object serves one load, as in the menu.
            std::vector<game::Scenario*> scenarios = game::Scenario::getAvailableScenarios();
            ASSERT_EQ(1u, scenarios.size());
            std::unique_ptr<game::Scenario> scenario(scenarios[0]);
            // Lives only in this block: the game must be gone before the listing and before the
            // check that no game is current.
            std::unique_ptr<GameInstance> g = game::openGame(*scenario, content.hooks);
            ASSERT_TRUE(g);
            run(g.get(), 20);
            std::unique_ptr<game::SaveGame> save(game::SaveGame::create(g.get()));
            save->setSlot(game::SaveGameType_Slot, slotNumber);
            ASSERT_TRUE(save->save());
            // Only the map file is damaged; the other parts of the savegame stay as saved.
            const std::string path = save->getFilenameOfTileMap();
            std::string bytes;
            {
                // The inner block closes the file before it is opened again for writing.
                std::ifstream in(path, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            // The byte flip indexes the middle of the data, so there must be at least one byte.
            ASSERT_FALSE(bytes.empty());
            d.apply(bytes);
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the file before the saves are listed.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        }

        const unsigned mask = static_cast<unsigned>(game::SaveGameType_Slot);
        bool listedAsLoadable = false;
        for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(mask)) {
            // Goes on after a match, because each listed save still has to be deleted.
            listedAsLoadable = listedAsLoadable || s->getSlot() == slotNumber;
            delete s;
        }
        EXPECT_FALSE(listedAsLoadable);
        std::unique_ptr<game::SaveGame> damaged;
        // The second argument asks for corrupt saves as well; the same call without it has just
        // been shown to leave this slot out.
        for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(mask, true)) {
            if (s->getSlot() == slotNumber && !damaged) {
                // The unique_ptr takes over the first match; the other saves are deleted at once.
                damaged.reset(s);
            } else {
                delete s;
            }
        }
        ASSERT_TRUE(damaged);
        EXPECT_TRUE(damaged->isCorrupt());
        testsupport::LogCapture log;
        EXPECT_FALSE(game::openGame(*damaged, content.hooks));
        // A failed load must not leave a half-built game behind as the current one.
        EXPECT_EQ(nullptr, GameInstance::getCurrent());
        ++slotNumber;
    }
}

}  // namespace

/*
 * Builds a game around one TileMap and supplies a controller, job and task whose behaviour a test
 * sets through public fields and callbacks. UnitWorld registers the scripted types, creates the
 * game and then hands out units, buildings and paths, while frames() moves the map forward.
 * ScriptTask and UnitLog append to a Log owned by the test, so the order of calls can be compared
 * as plain text.
 */
#pragma once
// A game on a 40 x 40 meadow with scripted controllers, jobs and tasks for the
// unit and task tests. The play area is the diamond |x - 20| + |y - 20| < 16.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../map_test_support.h"
#include "game/eco/broker.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/pathfinder.h"
#include "game/map/street_hooks.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/map/unitcontroller.h"
#include "game/map/unittask.h"

namespace unittest {

using namespace game::map;

// Writes what happens to the tasks, in order.
typedef std::vector<std::string> Log;

// Default stream formatting keeps log entries short: 1.0f becomes "1" and 0.5f becomes "0.5".
inline std::string num(float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

class ScriptTask : public UnitTask {
public:
    // Leaves log null and finishAfter at -1, so such a task writes nothing and never finishes by
    // itself.
    ScriptTask() : UnitTask("test_script", nullptr, 0.0f) {}
    ScriptTask(Unit* unit_, std::string const& name_, Log* log_, bool cancelable_ = true, int finishAfter_ = -1)
        : UnitTask("test_script", unit_, 0.0f), name(name_), log(log_), cancelable(cancelable_),
          finishAfter(finishAfter_)
    {
    }
    // The destructor writes too, so the log must outlive the task. Locals of a test body are gone
    // before the fixture's destructor ends the game.
    ~ScriptTask() override { write("deleted"); }

    bool update(float dt) override
    {
        write("update(" + num(dt) + ")");
        ++updates;
        // With finishAfter 2 the first update returns false and the second true. Zero finishes on
        // the first update, just as 1 does; a negative value never finishes.
        return finishAfter >= 0 && updates >= finishAfter;
    }
    bool isCancelable() const override { return cancelable; }
    bool isIdleWhileUnitBusy() const override { return idleWhileBusy; }
    void onStarted() override
    {
        UnitTask::onStarted();
        write("started");
    }
    void onFinished() override
    {
        UnitTask::onFinished();
        write("finished");
    }
    void onCancelled() override
    {
        UnitTask::onCancelled();
        write("cancelled");
    }
    // Compares addresses only. While dependency is null no real object matches, but a null
    // argument would.
    bool dependsOn(MapObject* object) override { return object == dependency; }

    void write(std::string const& what)
    {
        if (log) {
            // An entry reads "name:event", for example "a:update(0.5)" for a task named a.
            log->push_back(name + ":" + what);
        }
    }

    std::string name;
    Log* log = nullptr;
    bool cancelable = true;
    int finishAfter = -1;
    int updates = 0;
    // Claimed, not checked: the unit trusts it.
    bool idleWhileBusy = false;
    MapObject* dependency = nullptr;
};

class ScriptController : public UnitController {
public:
    ScriptController() : UnitController("test_walker") {}
    bool isInhabitant() const override { return inhabitant; }
    bool isWorker() const override { return true; }
    UnitTask* requestNewTask(Unit* unit) override
    {
        // Requests that yield no task count as well; an empty callback means null is returned.
        ++requests;
        return next ? next(unit) : nullptr;
    }
    void update(Unit*, float) override { ++frameUpdates; }
    bool actsEveryFrame() const override { return acts; }
    bool inhabitant = true;
    bool acts = true;
    int frameUpdates = 0;
    int requests = 0;
    std::function<UnitTask*(Unit*)> next;
};

class ScriptJob : public UnitClass {
public:
    explicit ScriptJob(std::string const& skin_ = "worker") : skin(skin_) {}
    bool acceptsUnit(Unit const*) const override { return true; }
    std::string getSkin() const override { return skin; }
    UnitTask* requestNewTask(Unit* unit) override
    {
        ++requests;
        return next ? next(unit) : nullptr;
    }
    std::string skin;
    int requests = 0;
    std::function<UnitTask*(Unit*)> next;
};

// Records what a unit tells its listeners.
class UnitLog : public UnitListener {
public:
    explicit UnitLog(Log* log_) : log(log_) {}
    void onUnitTaskStarted(Unit*, UnitTask* task) override
    {
        // The cast is unchecked, so a unit with this listener may only be given ScriptTasks.
        log->push_back("heard:started:" + static_cast<ScriptTask*>(task)->name);
    }
    void onUnitTaskFinished(Unit*, UnitTask* task) override
    {
        log->push_back("heard:finished:" + static_cast<ScriptTask*>(task)->name);
    }
    // Not owned, and used without a null check, unlike the log of ScriptTask.
    Log* log;
};

class UnitWorld : public ::testing::Test {
protected:
    UnitWorld()
    {
        // The names must match those the two constructors pass to their base classes.
        UnitController::registerType<ScriptController>("test_walker");
        UnitTask::registerType<ScriptTask>("test_script");
        game.reset(new game::GameInstance());
        map = new TileMap(40, 40);
        game->setTileMap(map);
        map->setTileGrounds(0, 0, 40, 40, &meadow, 0);
    }
    ~UnitWorld() override
    {
        // The game goes first, while the building classes, ground types and registrations its
        // objects may refer to still exist.
        game.reset();
        classes.clear();
        UnitController::unregisterType("test_walker");
        UnitTask::unregisterType("test_script");
        resetStreetHooks();
        maptest::drainAutorelease();
    }

    // The unit asks its controller once whether it acts every frame.
    Unit* addUnit(int x, int y, ScriptController** controller = nullptr, bool acts = true)
    {
        Unit* unit = new Unit();
        ScriptController* c = new ScriptController();
        // Set before the controller is attached, because a later change could come after the unit
        // has asked.
        c->acts = acts;
        unit->setController(c);
        unit->setPosition(x, y);
        map->add(unit);
        if (controller) {
            *controller = c;
        }
        return unit;
    }

    // Lets the unit stand its first second and become idle.
    void settle(Unit* unit)
    {
        // Timer and state are set directly, so no frame passes and no other unit moves.
        unit->setTimer(0.0f);
        unit->setState(Unit_Idle);
    }

    // dt is the length of each frame, not the total: frames(3, 0.5f) advances 1.5 seconds. Zero
    // runs the frames without game time passing.
    void frames(int n, float dt)
    {
        for (int i = 0; i < n; ++i) {
            map->updateFrame(dt);
        }
    }

    // Everything rock except the given tiles, each walkable on its own.
    void islands(std::vector<Coordinate> const& walkable)
    {
        // Repaints the whole map first, so islands from an earlier call disappear unless they are
        // listed again.
        map->setTileGrounds(0, 0, 40, 40, &rock, 0);
        for (Coordinate const& c : walkable) {
            map->setTileGround(c.x, c.y, &meadow, 0);
        }
    }

    template <class... Args>
    maptest::TestBuildingClass& makeClass(Args&&... args)
    {
        // The vector holds pointers, so its growth does not move the classes and references
        // returned earlier stay valid.
        classes.emplace_back(new maptest::TestBuildingClass(std::forward<Args>(args)...));
        return *classes.back();
    }

    maptest::TestBuilding* place(BuildingClass const& c, int x, int y)
    {
        maptest::TestBuilding* b = new maptest::TestBuilding(&c);
        // A refused building is still ours, so it is deleted here and the caller gets null to
        // check for.
        if (!map->add(x, y, b)) {
            delete b;
            return nullptr;
        }
        return b;
    }

    static Path line(int x0, int y0, int dx, int dy, int steps)
    {
        Path p;
        // Both ends are included, giving steps + 1 nodes: line(2, 3, 1, 0, 2) yields (2,3), (3,3)
        // and (4,3). Zero steps give just the start.
        for (int i = 0; i <= steps; ++i) {
            p.addNode(Coordinate(x0 + dx * i, y0 + dy * i));
        }
        return p;
    }

    // The map is given the addresses of these ground types, so they must live as long as it does.
    GroundType meadow{'m', "meadow", Ground_Walkable | Ground_Buildable, 1.0f, 1.0f};
    GroundType mud{'u', "mud", Ground_Walkable | Ground_Buildable, 2.0f, 2.0f};
    GroundType rock{'r', "rock", 0, 0.0f, 0.0f};
    // Classes outlive the game and its buildings.
    std::vector<std::unique_ptr<maptest::TestBuildingClass>> classes;
    // Declared after the classes and ground types, so member destruction in reverse order would
    // also end the game before them.
    std::unique_ptr<game::GameInstance> game;
    // Handed to the game in the constructor; the fixture never deletes it, and it must not be used
    // after game.reset().
    TileMap* map = nullptr;
};

}  // namespace unittest

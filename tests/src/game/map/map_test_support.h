/*
 * Derives small concrete types from the map's own classes, with just enough behaviour to be
 * placed, updated and deleted, plus counters and switches that a test reads or sets. Destruction
 * is counted in an int owned by the test, because the object is gone when the test looks.
 * TestBuildingClass decides where a building fits, and placeEach and replaceBuilding create
 * TestBuildings and delete those the map refuses. Serialization returns null throughout, so these
 * objects cannot be used to test saving.
 */
#pragma once
// Map objects, building classes and units for the map tests.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/idrawable.h"
#include "game/map/mapobject.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"

namespace maptest {

using namespace game::map;

// Records what happens to it; counts its own destruction.
class Probe : public MapObject {
public:
    // The counter behind destroyed_ must outlive the probe; null means that nobody counts.
    explicit Probe(UpdateInterval interval_, int* destroyed_ = nullptr, int w = 1, int h = 1)
        : MapObject("probe", w, h), interval(interval_), destroyed(destroyed_)
    {
    }
    ~Probe() override
    {
        if (destroyed) {
            ++*destroyed;
        }
    }
    UpdateInterval getUpdateInterval() const override { return interval; }
    game::drawables::IDrawable* createDrawable() override
    {
        ++drawablesCreated;
        return game::drawables::NullDrawable::create();
    }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
    void update(float dt) override
    {
        // The base update runs first and the callback last, so onUpdate already sees the current
        // call counted: during the first update, updates is 1.
        MapObject::update(dt);
        ++updates;
        lastDt = dt;
        if (onUpdate) {
            onUpdate(this);
        }
    }
    // The pointers are kept for comparison only, since the objects they name are being deleted.
    void onObjectDeleted(MapObject* object) override { deletedNotices.push_back(object); }

    UpdateInterval interval;
    int* destroyed;
    int updates = 0;
    float lastDt = 0.0f;
    int drawablesCreated = 0;
    std::vector<MapObject*> deletedNotices;
    std::function<void(Probe*)> onUpdate;
};

// A class whose buildings fit wherever their footprint is buildable and in the play area
// (anywhere, when permissive), and that keeps the row in front (y - 1) free as a border
// when it has one.
class TestBuildingClass : public BuildingClass {
public:
    // By default a class has a border and checks its ground; a test must ask for permissive
    // placement.
    TestBuildingClass(std::string const& id, int w, int h, int flags_, bool border_ = true, bool permissive_ = false)
        : BuildingClass(id, w, h, flags_), border(border_), permissive(permissive_)
    {
    }
    bool border;
    bool permissive;

    // A building of width 2 at (5, 5) locks (5, 4) and (6, 4). Without a border the map is empty,
    // and the footprint itself is never listed.
    std::map<Coordinate, TileLockInfo> getTileLockFor(Building const* b, TileMap const*, int x, int y) const override
    {
        std::map<Coordinate, TileLockInfo> locks;
        // The lock stores a non-const building, while this method is handed a const one.
        TileLockInfo lock(const_cast<Building*>(b));
        lock.requires_border = true;
        for (int i = 0; border && i < getWidth(); ++i) {
            locks[Coordinate(x + i, y - 1)] = lock;
        }
        return locks;
    }
    bool canBePlacedAt(Building*, TileMap const* map, int x, int y, IPlacementFeedbackReceiver*) const override
    {
        // Skips the play area test as well as the ground test, so a permissive class itself
        // refuses no position.
        if (permissive) {
            return true;
        }
        // Comes before the loop, which dereferences getTile() unchecked and so relies on the whole
        // footprint being inside the play area.
        if (!map->isInPlayArea(x, y, getWidth(), getHeight(), 0, nullptr)) {
            return false;
        }
        for (int i = 0; i < getWidth(); ++i) {
            for (int j = 0; j < getHeight(); ++j) {
                // One unbuildable tile anywhere in the footprint is enough to refuse the place.
                if (!map->getTile(x + i, y + j)->isBuildable()) {
                    return false;
                }
            }
        }
        return true;
    }
};

class TestBuilding : public Building {
public:
    // The class is dereferenced for its type id, so it must not be null.
    TestBuilding(BuildingClass const* c, int* destroyed_ = nullptr) : Building(c->getTypeId(), c), destroyed(destroyed_)
    {
    }
    ~TestBuilding() override
    {
        if (destroyed) {
            ++*destroyed;
        }
    }
    UpdateInterval getUpdateInterval() const override { return UpdateInterval_None; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
    // Counts removals from the map apart from destruction, so a test can tell a building taken off
    // from one deleted.
    void onRemovedFromMap() override { ++removedFromMap; }

    int* destroyed;
    int removedFromMap = 0;
};

class TestController : public UnitController {
public:
    // Reports itself as both inhabitant and worker, so the score is what sets one test unit apart
    // from another.
    TestController() : UnitController("townie") {}
    bool isInhabitant() const override { return true; }
    bool isWorker() const override { return true; }
    float getWorkerScore() const override { return score; }
    float score = 0.0f;
};

class TestUnit : public Unit {
public:
    TestUnit(std::string const& skin_, float score)
    {
        setSkin(skin_);
        TestController* c = new TestController();
        // The score is set before the controller is handed over, so the unit never has one with
        // the default of 0.
        c->score = score;
        setController(c);
    }
    UpdateInterval getUpdateInterval() const override { return UpdateInterval_None; }
    game::drawables::IDrawable* createDrawable() override { return game::drawables::NullDrawable::create(); }
    void initializeForNewGame() override {}
    game::DataChunk* serialize(std::map<game::map::MapObject const*, unsigned short> const&) const override
    {
        return nullptr;
    }
    void deserialize(game::DataChunk*, std::map<unsigned short, game::map::MapObject*> const&) override {}
};

class TestJob : public UnitClass {
public:
    explicit TestJob(std::string const& skin_) : skin(skin_) {}
    // Units are refused by address: a job takes everyone until a test adds a unit to rejected.
    bool acceptsUnit(Unit const* unit) const override { return rejected.count(unit) == 0; }
    std::string getSkin() const override { return skin; }
    std::string skin;
    std::set<Unit const*> rejected;
};

// Ground and street types as the content layer registers them.
struct TestTypes {
    // The three grounds differ in their flags: grass can be walked, built and bridged, earth
    // allows none of these, and water can only be bridged.
    GroundType grass{'g', "grass", Ground_Walkable | Ground_Buildable | Ground_Bridgeable, 1.2f, 2.0f};
    GroundType earth{'e', "earth", 0, 0.0f, 0.0f};
    GroundType water{'w', "water", Ground_Bridgeable, 0.0f, 0.0f};
    StreetType dirt{'g', "dirt", 0, 0.95f, 0.95f, 1.0f, 5.0f};
    StreetType stone{'s', "stone", 0, 0.85f, 0.85f, 5.0f, 10.0f};
};

inline void drainAutorelease()
{
    // Popping the current pool releases its autoreleased objects now, as the engine's main loop
    // does after a frame; a test has no such loop.
    cocos2d::CCPoolManager::getInstance()->pop();
}

// A building of the class added at each place where it fits; the ones added, in order.
inline std::vector<TestBuilding*> placeEach(game::map::TileMap& map, game::map::BuildingClass const* c,
                                            std::vector<game::map::Coordinate> const& places)
{
    // Refused places are skipped, so indices need not match those of places: if the second of
    // three does not fit, the result has two entries and the third building is at index 1.
    std::vector<TestBuilding*> added;
    for (game::map::Coordinate const& p : places) {
        TestBuilding* b = new TestBuilding(c);
        if (map.add(p.x, p.y, b)) {
            added.push_back(b);
        } else {
            // The map did not take the building, so it has to be freed here.
            delete b;
        }
    }
    return added;
}

// Moves the building *placed (none when null) to (x, y): the old one is removed and deleted,
// a new one of the class added there. *placed is null afterwards for x < 0 or where it does
// not fit.
inline void replaceBuilding(game::map::TileMap& map, game::map::BuildingClass const* c, TestBuilding** placed, int x,
                            int y)
{
    if (*placed) {
        const bool removed = map.remove(*placed);
        EXPECT_TRUE(removed);
        // After a failed removal the map may still hold the building, so it is not deleted and
        // *placed keeps pointing to it.
        if (!removed) return;
        delete *placed;
        *placed = nullptr;
    }
    // A negative x asks only for the removal above.
    if (x < 0) return;
    *placed = new TestBuilding(c);
    if (!map.add(x, y, *placed)) {
        // Freed and set to null, so the next call does not try to remove a building that was never
        // on the map.
        delete *placed;
        *placed = nullptr;
    }
}

}  // namespace maptest

#pragma once
// The kind of creature a unit is (townsperson, woman, animal, merchant): owned by its unit,
// ticks with it and proposes the tasks of daily life. Made by key.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "game/map/object_serialization.h"
#include "game/type_registry.h"

namespace game {
class DataChunk;

namespace drawables {
class IDrawable;
}

namespace map {

class MapObject;
class Unit;
class UnitTask;

class UnitController : public TypeFactory<std::string, UnitController> {
public:
    // The key must be registered with registerType.
    explicit UnitController(std::string const& key) : TypeFactory<std::string, UnitController>(key) {}
    ~UnitController() override {}

    // From the pools by size (PlacePool): a map makes and frees one a unit.
    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size) noexcept;

    // Reads a controller record: its key, then its data. An empty key means no controller
    // (null, *failed false); a key no factory knows or unreadable data gives null with
    // *failed true, so the caller can reject the file.
    static UnitController* load(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping,
                                bool* failed = nullptr);

    // Counts as a resident.
    virtual bool isInhabitant() const = 0;
    // Can take jobs.
    virtual bool isWorker() const = 0;
    // Rank in the worker search; the smallest wins.
    virtual float getWorkerScore() const { return 0.0f; }
    // Null gives the unit the standard look.
    virtual drawables::IDrawable* createDrawable(Unit* unit) { return nullptr; }
    // The unit's update list (an UpdateInterval); every frame by default.
    virtual int getUpdateInterval() const { return 1; }
    virtual void initializeForNewGame(Unit* unit) {}
    // A residence spawned the unit.
    virtual void initializeForSpawn(Unit* unit) {}
    // The next task when the unit's queue is empty; null for none.
    virtual UnitTask* requestNewTask(Unit* unit) { return nullptr; }
    // Every unit update, after the state handler, while actsEveryFrame answers true.
    virtual void update(Unit* unit, float dt) {}
    // Whether update() may do anything; false (for a controller whose update does nothing)
    // spares the frames its calls and lets the frames of a unit in a timed state only count
    // its timer down. Asked once, as the unit takes the controller.
    virtual bool actsEveryFrame() const { return true; }
    // Whether update() changes nothing but the controller's own fields, from dt, the game and
    // the unit's active task alone: a unit walking or in a timed state may then sleep, and
    // the frames it skipped call update() as it catches up (before its fields are read
    // through getUnitController). Asked once, as the unit takes the controller.
    virtual bool replaysSkippedFrames() const { return false; }
    // update(unit, dt) called the given number of times in a row, as a sleeper catches up; a
    // controller may override it with a loop of its own that ends in the same fields.
    virtual void replayFrames(Unit* unit, float dt, uint64_t frames)
    {
        for (uint64_t i = 0; i < frames; ++i) {
            update(unit, dt);
        }
    }
    // Writes the key, then the controller's data.
    virtual void serialize(DataChunk* chunk, std::map<MapObject const*, unsigned short> const& mapping) const;
    // Reads the data after the key; false when it is unreadable.
    virtual bool deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping) { return true; }
};

}  // namespace map
}  // namespace game

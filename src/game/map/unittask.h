#pragma once
// One step of a unit's work, run by the unit until it reports that it is finished. Tasks
// are made by key, owned by their unit and act only while it is idle.
#include <cstddef>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/map/object_serialization.h"
#include "game/type_registry.h"

namespace game {
class DataChunk;

namespace map {

class MapObject;
class Unit;

class UnitTask : public TypeFactory<std::string, UnitTask> {
public:
    // The key must be registered with registerType.
    UnitTask(std::string const& key, Unit* unit, float weight);
    ~UnitTask() override {}

    // Each task starts on a cache line (alone in sanitized builds): the fields a frame reads
    // lie on as few lines as they fill.
    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size) noexcept;

    // Reads a task record for the unit: its key, then its data. An empty key means no task
    // (null, *failed false); a key no factory knows or unreadable data gives null with
    // *failed true, so the caller can reject the file.
    static UnitTask* load(DataChunk* chunk, Unit* unit, std::map<unsigned short, MapObject*> const& mapping,
                          bool* failed = nullptr);

    Unit* getUnit() const { return unit; }
    // Factory-made tasks get their unit after creation.
    void setUnit(Unit* u) { unit = u; }
    float getWeight() const { return weight; }
    void setWeight(float w) { weight = w; }

    // One step; true when finished.
    virtual bool update(float dt) = 0;
    // True when update() answers false and changes nothing while the unit is not idle, as
    // things stand: the frames of a unit in a timed state then skip the task.
    virtual bool isIdleWhileUnitBusy() const { return false; }
    // True when update(), on an idle unit, first asks the unit's shouldDeferPathFinding (its
    // flag false) and, told to defer, answers false and has done nothing else: the frames of a
    // unit waiting for the search budget then skip the task. A subclass that overrides
    // update() overrides this too.
    virtual bool onlyAwaitsSearch() const { return false; }
    // Unit::cancelTasks stops at the first task that answers false.
    virtual bool isCancelable() const { return true; }
    // True for a task that gives its unit goods to carry (and takes them away again before
    // it finishes); a unit whose active task answers false carries nothing.
    virtual bool carriesGoods() const { return false; }
    // The unit carries nothing and holds no transaction.
    virtual void onStarted();
    virtual void onFinished();
    // Cancels the unit's transaction, makes it idle and empties its cargo.
    virtual void onCancelled();
    // The task must go because the object is being deleted.
    virtual bool dependsOn(MapObject* object) { return false; }
    // Appends every object dependsOn may answer true for or act on; false when the task
    // cannot tell (the base), so that its unit hears of every deletion.
    virtual bool listReferences(std::vector<MapObject const*>* out) const { return false; }
    // Writes the key, then the task's data.
    virtual void serialize(DataChunk* chunk, std::map<MapObject const*, unsigned short> const& mapping) const;
    // Reads the data after the key; false when it is unreadable.
    virtual bool deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping) { return true; }
    // The own fields of a task derived from one of the model's tasks (assign-to, pick-up,
    // visit), written after its base's fields; nothing by default.
    virtual void serializeOwnFields(DataChunk* chunk, std::map<MapObject const*, unsigned short> const& mapping) const
    {
    }
    // Reads them back; false when they are unreadable.
    virtual bool deserializeOwnFields(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping)
    {
        return true;
    }

protected:
    // listReferences of a task of exactly class T whose dependsOn acts on one object, ref.
    template <class T>
    static bool listOneReference(T const* self, MapObject const* ref, std::vector<MapObject const*>* out)
    {
        if (typeid(*self) != typeid(T)) {
            return false;
        }
        if (ref) {
            out->push_back(ref);
        }
        return true;
    }

private:
    float weight;
    Unit* unit;
};

// Registers the model's own task types ("assign_to", "pick_up", "visit_building",
// "visit_building_consume") unless they are registered already.
void registerCoreUnitTasks();

}  // namespace map
}  // namespace game

#pragma once
// The unit record (id 6): the unit's own fields, its controller's record and the records of
// its active and queued tasks, controllers and tasks written with their factory key first.
#include "game/map/object_serialization.h"

namespace game {
class DataChunk;

namespace map {

class AssignToTask;
class PickUpTask;
class Unit;
class UnitTask;
class VisitBuildingTask;

struct UnitSerializer {
    // A new record owned by the caller.
    static DataChunk* write(Unit const* unit, std::map<MapObject const*, unsigned short> const& mapping);
    // Fills a new unit from its record; a record that does not fit the content (unknown
    // keys, ids, classes or objects) fails the running map load. A pick-up task books again
    // what its state had booked.
    static void read(Unit* unit, DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping);

    // One task record. The model's own tasks (and tasks derived from them) are written
    // field by field, then the derived task's serializeOwnFields; any other task writes its
    // whole record through its serialize.
    static void writeTask(UnitTask const* task, DataChunk* chunk,
                          std::map<MapObject const*, unsigned short> const& mapping);
    // Null with *failed false for an empty key; null with *failed true for a record that
    // cannot be read.
    static UnitTask* readTask(Unit* unit, DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping,
                              bool* failed);

private:
    // The fields after key and weight; false when the load failed.
    static bool readAssignTo(AssignToTask* task, DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping);
    static bool readPickUp(PickUpTask* task, DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping);
    static bool readVisit(VisitBuildingTask* task, DataChunk* chunk,
                          std::map<unsigned short, MapObject*> const& mapping);
};

}  // namespace map
}  // namespace game

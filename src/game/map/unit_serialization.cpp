/*
 * Saves a unit with its tasks into one data chunk and rebuilds them from it. The fields carry no
 * names, so each reading function must take them in the order and width its writing counterpart
 * used. Pointers are stored indirectly: map objects as indices from the mapping, resources as
 * one-byte ids, jobs and slots as a position in their owner's list. Reading a unit restores
 * position, buildings, controller, jobs, cargo and state before its tasks, because a pick-up task
 * books its transaction again from the unit's cargo. Bad data is reported through failMapLoad and
 * ends the reading at once, leaving the unit with the fields set so far.
 */
#include "game/map/unit_serialization.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CCPlatformMacros.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/eco/transaction.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "game/map/unitclass.h"
#include "game/map/unitcontroller.h"
#include "game/map/unittask.h"
#include "game/map/visitorslot.h"
#include "game/savegames/datachunk.h"

namespace game {
namespace map {

namespace {

// Written into each unit chunk and compared before its first field is read. As the fields have no
// tags, only this number can tell one layout from another.
const uint8_t kUnitRecordVersion = 0;
// Positions a unit record may hold: tile coordinates that round into 0 to 65535.
const float kMinPosition = -0.5f;
// Exclusive, while the minimum is inclusive: 65535.4 still rounds to 65535, but 65535.5 would
// round to 65536, which no longer fits 16 bits.
const float kMaxPosition = 65535.5f;
// Job indices are stored in one byte, below this.
const int kMaxUnitClassIndex = 127;

// Either a missing resource or a zero amount makes it empty. A negative or NaN amount does not, so
// code that needs goods must also test that the amount is above zero.
bool isEmptyAmount(eco::ResourceAmount const& a)
{
    return a.resource == nullptr || a.amount == 0.0f;
}

// States a loaded unit keeps; any other (walking, changing clothes, ...) becomes idle.
bool keepsState(int state)
{
    switch (state) {
    case Unit_Idle:
    case Unit_WaitingOutside:
    case Unit_WaitingInBuilding:
    case Unit_Working:
    case Unit_WorkingVariant:
    case Unit_WorkingInBuilding:
    case Unit_HandingOver: return true;
    // Also takes bytes that name no state, such as 200, so the caller casts to UnitState only
    // values listed above.
    default: return false;
    }
}

// The position found here goes into the save, which makes the order of a class's job list part of
// the format: a job inserted in front shifts what older records refer to.
int indexOf(std::vector<UnitClass*> const& list, UnitClass const* c)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == c) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// No resource becomes 0, the id readResource takes as none.
uint8_t resourceByte(eco::Resource const* r)
{
    return static_cast<uint8_t>(r ? r->getId() : 0);
}

// Id 0 is none; false (load failed) for an unknown id.
bool readResource(DataChunk* c, eco::Resource const** out)
{
    uint8_t id = 0;
    c->read(&id);
    *out = nullptr;
    if (id == 0) {
        return true;
    }
    *out = eco::Resource::findInstance(static_cast<char>(id));
    // Only a non-zero id gets here, so a null result means the resource is unknown, not that none
    // was saved.
    if (!*out) {
        failMapLoad("unknown resource id %d in a unit record", id);
        return false;
    }
    return true;
}

// ---- Fields shared by several records ----

uint16_t plainIndex(Building const* b, std::map<MapObject const*, unsigned short> const& mapping)
{
    if (!b) {
        return kNoObjectIndex;
    }
    auto it = mapping.find(b);
    // Precondition: the home and work house have been given an index in the mapping before the
    // unit is written.
    CCAssert(it != mapping.end(), "ptr != mapping.end()");
    return it->second;
}

// Returns true with a null building when none was saved. An index that is not in the mapping, maps
// to null or belongs to an object other than a building fails the load.
bool readPlainBuilding(DataChunk* c, std::map<unsigned short, MapObject*> const& mapping, Building** out)
{
    uint16_t index = kNoObjectIndex;
    c->read(&index);
    *out = nullptr;
    if (index == kNoObjectIndex) {
        return true;
    }
    auto it = mapping.find(index);
    *out = it == mapping.end() || !it->second ? nullptr : it->second->asBuilding();
    if (!*out) {
        failMapLoad("a unit's home or work house %d is not a saved building", index);
        return false;
    }
    return true;
}

// A job is stored as its building class's type id and its position among that class's jobs: the
// third job of a class gives the id and 2. The caller passes the assertion text so that it names
// the field concerned.
void writeUnitClass(DataChunk* c, UnitClass const* uc, const char* classAssert)
{
    if (!uc) {
        c->writeString(std::string());
        // The index is written even without a job, because readUnitClass takes both fields before
        // it looks at the id.
        c->write(uint8_t(0));
        return;
    }
    BuildingClass const* bc = uc->getBuildingClass();
    CCAssert(bc != nullptr, classAssert);
    const int index = indexOf(bc->getWorkerUnitClasses(), uc);
    CCAssert(index != -1, "index != -1");
    CCAssert(index < kMaxUnitClassIndex, "index < 127");
    c->writeString(bc->getTypeId());
    c->write(static_cast<uint8_t>(index));
}

bool readUnitClass(DataChunk* c, UnitClass** out)
{
    const std::string_view id = c->readStringView();
    uint8_t index = 0;
    c->read(&index);
    *out = nullptr;
    if (id.empty()) {
        return true;
    }
    BuildingClass const* bc = BuildingClass::findInstanceByView(id);
    if (!bc) {
        // A string view need not end in a zero byte, so its length is passed along.
        failMapLoad("unknown building class \"%.*s\" of a job", static_cast<int>(id.size()), id.data());
        return false;
    }
    std::vector<UnitClass*> const& list = bc->getWorkerUnitClasses();
    // With three jobs left in the class, a saved index of 3 gives true and a null job: the unit
    // loads jobless and the load goes on.
    if (index >= list.size()) {
        return true;  // the job is gone: no job
    }
    if (!list[index]) {
        failMapLoad("job %d of \"%s\" is empty", index, bc->getTypeId().c_str());
        return false;
    }
    *out = list[index];
    return true;
}

// A slot is stored as its building and its position there. A null slot, or one without a building,
// is written as no building and -1.
void writeResourceSlot(DataChunk* c, ResourceSlot const* slot,
                       std::map<MapObject const*, unsigned short> const& mapping)
{
    Building const* b = slot ? slot->getBuilding() : nullptr;
    int index = -1;
    if (b) {
        Building::ResourceSlots const& slots = b->getResourceSlots();
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i] == slot) {
                index = static_cast<int>(i);
            }
        }
        CCAssert(index >= 0, "index >= 0");
    }
    c->writeMappedObject(b, mapping);
    c->write(static_cast<int16_t>(index));
}

bool readResourceSlot(DataChunk* c, std::map<unsigned short, MapObject*> const& mapping, ResourceSlot** out)
{
    Building* b = c->readMappedObject<Building>(mapping);
    int16_t index = -1;
    c->read(&index);
    *out = nullptr;
    // Asked before the building is looked at, so that a failed read is not mistaken for a task
    // without a slot.
    if (c->hasReadError()) {
        failMapLoad("a task's resource slot is not on a saved building");
        return false;
    }
    if (!b) {
        return true;
    }
    // The building's present slots decide what is valid: with two slots, 0 and 1 pass, while -1
    // and 2 fail the load.
    if (index < 0 || static_cast<size_t>(index) >= b->getResourceSlots().size()) {
        failMapLoad("a \"%s\" has no resource slot %d", b->getClass()->getTypeId().c_str(), index);
        return false;
    }
    *out = b->getResourceSlots()[static_cast<size_t>(index)];
    return true;
}

// True means failure, the reverse of the read functions here. Callers read a run of fields, ask
// once, and only then look up or use what they read.
bool truncatedTask(DataChunk* c, std::string const& key)
{
    if (c->hasReadError()) {
        failMapLoad("the \"%s\" task record is truncated or names an object that is not saved", key.c_str());
        return true;
    }
    return false;
}

}  // namespace

// ---- Tasks ----

void UnitSerializer::writeTask(UnitTask const* task, DataChunk* c,
                               std::map<MapObject const*, unsigned short> const& mapping)
{
    // The three kinds handled here share a layout of key, weight, common fields and own fields.
    // Another task writes its whole record itself and must begin with its key too, since readTask
    // takes the key before it knows the kind. The casts also match derived classes, whose
    // additions follow through serializeOwnFields.
    VisitBuildingTask const* visit = dynamic_cast<VisitBuildingTask const*>(task);
    PickUpTask const* pickUp = dynamic_cast<PickUpTask const*>(task);
    AssignToTask const* assign = dynamic_cast<AssignToTask const*>(task);
    if (!visit && !pickUp && !assign) {
        task->serialize(c, mapping);
        return;
    }
    c->writeString(task->getTypeId());
    c->write(task->getWeight());
    if (assign) {
        c->writeMappedObject(assign->building, mapping);
        UnitClass const* uc = assign->newUnitClass;
        BuildingClass const* bc = uc ? uc->getBuildingClass() : nullptr;
        // A new job without a building class is written like no job at all: an empty id and an
        // index that readAssignTo ignores.
        if (bc) {
            const int index = indexOf(bc->getWorkerUnitClasses(), uc);
            CCAssert(index >= 0, "index >= 0");
            c->writeString(bc->getTypeId());
            c->write(static_cast<int16_t>(index));
        } else {
            c->writeString(std::string());
            c->write(int16_t(0));
        }
    } else if (pickUp) {
        c->write(static_cast<int32_t>(pickUp->sourceTypes));
        c->write(resourceByte(pickUp->resourceToReceive.resource));
        c->write(pickUp->resourceToReceive.amount);
        writeResourceSlot(c, pickUp->slotFrom, mapping);
        writeResourceSlot(c, pickUp->slotTo, mapping);
        c->write(pickUp->pickUpSeconds);
        c->write(pickUp->pickUpInside);
        c->write(pickUp->deliverySeconds);
        c->write(pickUp->deliveryInside);
        c->write(pickUp->complainWhenMissing);
        // The state also stands for the booking: the transaction itself is not written, and
        // readPickUp decides from this value whether to book a pick-up, a delivery or nothing.
        c->write(static_cast<int32_t>(pickUp->state));
    } else {
        c->write(visit->visitDuration);
        c->write(visit->visitInside);
        c->writeString(visit->buildingClass ? visit->buildingClass->getTypeId() : std::string());
        c->writeMappedObject(visit->building, mapping);
        VisitorSlot const* slot = visit->slotToVisit;
        // The slot's building is written apart from the building to visit, as the two are separate
        // fields and either may be null.
        Building const* slotBuilding = slot ? slot->getBuilding() : nullptr;
        // Stays 0 without a slot. readVisit uses the index only when a slot building came with it,
        // so this 0 is not taken for the first slot.
        int index = 0;
        if (slotBuilding) {
            Building::VisitorSlots const& slots = slotBuilding->getVisitorSlots();
            for (size_t i = 0; i < slots.size(); ++i) {
                if (slots[i] == slot) {
                    index = static_cast<int>(i);
                }
            }
        }
        c->writeMappedObject(slotBuilding, mapping);
        c->write(static_cast<int16_t>(index));
        c->writeString(visit->satisfactionNeed);
        c->write(visit->satisfactionValue);
        // No flag marks these extra fields: the key at the start of the record already makes
        // readTask create the type that expects them.
        if (VisitBuildingAndConsumeTask const* consume = dynamic_cast<VisitBuildingAndConsumeTask const*>(task)) {
            c->write(resourceByte(consume->consumed.resource));
            c->write(consume->consumed.amount);
            c->writeString(consume->visitNeed);
            c->write(consume->visitValue);
            c->writeString(consume->consumeNeed);
            c->write(consume->consumeValue);
        }
    }
    task->serializeOwnFields(c, mapping);
}

// There are three outcomes: a task the caller then owns; null with *failed false for an empty key;
// null with *failed true after a reported error. Both callers expect a task where they call, so
// they report the empty key themselves.
UnitTask* UnitSerializer::readTask(Unit* unit, DataChunk* c, std::map<unsigned short, MapObject*> const& mapping,
                                   bool* failed)
{
    *failed = false;
    const std::string_view key = c->readStringView();
    if (c->hasReadError()) {
        failMapLoad("a task record is truncated");
        *failed = true;
        return nullptr;
    }
    if (key.empty()) {
        return nullptr;
    }
    UnitTask* task = UnitTask::createByView(key);
    if (!task) {
        failMapLoad("unknown task key \"%.*s\"", static_cast<int>(key.size()), key.data());
        *failed = true;
        return nullptr;
    }
    // Must come before the fields are read: readPickUp reaches the unit's cargo and books its
    // transaction through the task.
    task->setUnit(unit);
    VisitBuildingTask* visit = dynamic_cast<VisitBuildingTask*>(task);
    PickUpTask* pickUp = dynamic_cast<PickUpTask*>(task);
    AssignToTask* assign = dynamic_cast<AssignToTask*>(task);
    bool ok = true;
    if (!visit && !pickUp && !assign) {
        // The chunk's error flag counts as well, so a record that ran short fails even if the task
        // itself returned true.
        ok = task->deserialize(c, mapping) && !c->hasReadError();
        if (!ok) {
            failMapLoad("the \"%s\" task record cannot be read", task->getTypeId().c_str());
        }
    } else {
        float weight = 0.0f;
        c->read(&weight);
        task->setWeight(weight);
        if (!std::isfinite(weight)) {
            failMapLoad("the weight of the \"%s\" task record is not a number", task->getTypeId().c_str());
            ok = false;
        } else if (assign) {
            ok = readAssignTo(assign, c, mapping);
        } else if (pickUp) {
            ok = readPickUp(pickUp, c, mapping);
        } else {
            ok = readVisit(visit, c, mapping);
        }
        // Own fields are read only after the common ones succeeded; otherwise reading would go on
        // from the wrong place in the chunk.
        if (ok && (!task->deserializeOwnFields(c, mapping) || c->hasReadError())) {
            failMapLoad("the own fields of the \"%s\" task record cannot be read", task->getTypeId().c_str());
            ok = false;
        }
    }
    if (!ok) {
        // The task is neither active nor queued yet, so no one else would delete it.
        delete task;
        *failed = true;
        return nullptr;
    }
    return task;
}

bool UnitSerializer::readAssignTo(AssignToTask* task, DataChunk* c, std::map<unsigned short, MapObject*> const& mapping)
{
    task->building = c->readMappedObject<Building>(mapping);
    const std::string classId = c->readString();
    int16_t index = 0;
    c->read(&index);
    if (truncatedTask(c, task->getTypeId())) {
        return false;
    }
    task->newUnitClass = nullptr;
    if (classId.empty()) {
        return true;
    }
    BuildingClass const* bc = BuildingClass::findInstance(classId);
    if (!bc) {
        failMapLoad("unknown building class \"%s\" of a new job", classId.c_str());
        return false;
    }
    std::vector<UnitClass*> const& list = bc->getWorkerUnitClasses();
    // Stricter than readUnitClass: a job that no longer exists fails the load here instead of
    // turning into no job.
    if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[static_cast<size_t>(index)]) {
        failMapLoad("\"%s\" has no job %d", classId.c_str(), index);
        return false;
    }
    task->newUnitClass = list[static_cast<size_t>(index)];
    return true;
}

// Restores the fields, then makes the booking that the saved state implies. The unit's cargo must
// already be restored, and the unit must not have a transaction yet.
bool UnitSerializer::readPickUp(PickUpTask* task, DataChunk* c, std::map<unsigned short, MapObject*> const& mapping)
{
    int32_t sourceTypes = 0;
    c->read(&sourceTypes);
    eco::Resource const* wanted = nullptr;
    if (!readResource(c, &wanted)) {
        return false;
    }
    float amount = 0.0f;
    c->read(&amount);
    ResourceSlot* from = nullptr;
    ResourceSlot* to = nullptr;
    if (!readResourceSlot(c, mapping, &from) || !readResourceSlot(c, mapping, &to)) {
        return false;
    }
    // These go straight into the task, before the check for truncation. That is harmless because
    // readTask deletes the task when this returns false.
    c->read(&task->pickUpSeconds);
    c->read(&task->pickUpInside);
    c->read(&task->deliverySeconds);
    c->read(&task->deliveryInside);
    c->read(&task->complainWhenMissing);
    int32_t state = 0;
    c->read(&state);
    if (truncatedTask(c, task->getTypeId())) {
        return false;
    }
    task->sourceTypes = sourceTypes;
    task->resourceToReceive = eco::ResourceAmount(wanted, amount);
    task->slotFrom = from;
    task->slotTo = to;
    task->state = static_cast<PickUpTask::PickupTaskState>(state);

    // Transactions are not saved: book again what the state had booked.
    Unit* unit = task->getUnit();
    eco::ResourceAmount const& cargo = unit->getCargo();
    switch (state) {
    case PickUpTask::PickupTaskState_ToSource:
    case PickUpTask::PickupTaskState_PickingUp: {
        // The negated comparison also rejects NaN, which would slip through a test for amount <=
        // 0. A unit has one transaction, so a second task that needs a booking fails here too.
        if (!from || !(amount > 0.0f) || unit->getTransaction()) {
            failMapLoad("a pick-up on its way to the source has no source or amount");
            return false;
        }
        eco::Transaction* t = from->bookPickUp(unit, amount);
        // Derived from the slot's type again, as the record does not hold it.
        t->production = from->getClass()->hasType(ResourceSlot_SelfGrowing);
        break;
    }
    case PickUpTask::PickupTaskState_ToTarget:
    case PickUpTask::PickupTaskState_Delivering: {
        eco::Resource const* slotResource = to ? to->getStock()->getResource() : nullptr;
        // The order matters: the empty test comes first and the slot's resource is tested for null
        // before the ids are compared, so both pointers are valid there.
        if (isEmptyAmount(cargo) || !(cargo.amount > 0.0f) || !to || !slotResource ||
            slotResource->getId() != cargo.resource->getId() || unit->getTransaction()) {
            failMapLoad("a delivery has no cargo or no matching destination");
            return false;
        }
        // Books what the unit really carries, not what the task asked for: with 10 wanted and 6 in
        // the cargo, the delivery is booked for 6.
        to->bookDelivery(unit, cargo.amount);
        break;
    }
    case PickUpTask::PickupTaskState_Delivered:
    case PickUpTask::PickupTaskState_Failed:
        if (!isEmptyAmount(cargo)) {
            failMapLoad("a finished pick-up still carries goods");
            return false;
        }
        break;
    default: break;
    }
    return true;
}

bool UnitSerializer::readVisit(VisitBuildingTask* task, DataChunk* c,
                               std::map<unsigned short, MapObject*> const& mapping)
{
    c->read(&task->visitDuration);
    c->read(&task->visitInside);
    const std::string classId = c->readString();
    Building* building = c->readMappedObject<Building>(mapping);
    Building* slotBuilding = c->readMappedObject<Building>(mapping);
    int16_t slotIndex = 0;
    c->read(&slotIndex);
    task->satisfactionNeed = c->readString();
    c->read(&task->satisfactionValue);
    if (truncatedTask(c, task->getTypeId())) {
        return false;
    }
    task->buildingClass = nullptr;
    if (!classId.empty()) {
        task->buildingClass = BuildingClass::findInstance(classId);
        if (!task->buildingClass) {
            failMapLoad("unknown building class \"%s\" of a visit", classId.c_str());
            return false;
        }
    }
    task->building = building;
    task->slotToVisit = nullptr;
    if (slotBuilding) {
        Building::VisitorSlots const& slots = slotBuilding->getVisitorSlots();
        // Checked against the slots the building has now, as its list may be shorter than the
        // saved index expects.
        if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= slots.size()) {
            failMapLoad("a \"%s\" has no visitor slot %d", slotBuilding->getClass()->getTypeId().c_str(), slotIndex);
            return false;
        }
        task->slotToVisit = slots[static_cast<size_t>(slotIndex)];
    }
    // Neither flag is in the record, so a loaded visit begins as one that has not searched yet,
    // even if the unit was saved at its destination.
    task->searched = false;
    task->reached = false;
    if (VisitBuildingAndConsumeTask* consume = dynamic_cast<VisitBuildingAndConsumeTask*>(task)) {
        eco::Resource const* resource = nullptr;
        if (!readResource(c, &resource)) {
            return false;
        }
        float amount = 0.0f;
        c->read(&amount);
        consume->visitNeed = c->readString();
        c->read(&consume->visitValue);
        consume->consumeNeed = c->readString();
        c->read(&consume->consumeValue);
        if (truncatedTask(c, task->getTypeId())) {
            return false;
        }
        // Without a resource the amount read is dropped and the shared empty value used, whatever
        // number the record held.
        consume->consumed = resource ? eco::ResourceAmount(resource, amount) : eco::ResourceAmount::empty;
    }
    return true;
}

// ---- Units ----

DataChunk* UnitSerializer::write(Unit const* u, std::map<MapObject const*, unsigned short> const& mapping)
{
    // The new chunk is handed to the caller, who has to delete it or pass it on.
    DataChunk* c = new DataChunk(DataChunkType_Data, SaveGameData_Objects_Unit, kUnitRecordVersion);
    c->write(u->getX());
    c->write(u->getY());
    c->write(plainIndex(u->home, mapping));
    c->write(plainIndex(u->workHouse, mapping));
    if (u->controller) {
        u->controller->serialize(c, mapping);
    } else {
        // An empty string takes the place of the controller's key, so the load finds a string
        // there in either case.
        c->writeString(std::string());
    }
    writeUnitClass(c, u->unitclass, "unitclass->getBuildingClass() != NULL");
    writeUnitClass(c, u->futureUnitclass, "futureUnitclass->getBuildingClass() != NULL");
    c->write(resourceByte(u->cargo.resource));
    c->write(u->cargo.amount);
    c->writeString(u->getSkin());
    c->write(static_cast<int8_t>(u->direction));
    c->write(static_cast<uint8_t>(u->state));
    c->write(u->timer);
    // Tells the reader whether a task record comes next; without it, the queue's length follows
    // directly.
    c->write(u->activeTask != nullptr);
    if (u->activeTask) {
        writeTask(u->activeTask, c, mapping);
    }
    CCAssert(u->tasklist.size() < 0xffff, "tasklist.size() < 0xffff");
    c->write(static_cast<uint16_t>(u->tasklist.size()));
    // Written front to back, so that adding them one by one on loading gives the same order.
    for (UnitTask const* task : u->tasklist) {
        writeTask(task, c, mapping);
    }
    return c;
}

// Meant for a newly made unit: it expects no active task and an empty queue. Nothing is rolled
// back on an error, so after a failed load the unit may be only partly filled.
void UnitSerializer::read(Unit* u, DataChunk* c, std::map<unsigned short, MapObject*> const& mapping)
{
    if (!c || c->getType() != DataChunkType_Data || c->getId() != SaveGameData_Objects_Unit) {
        failMapLoad("a unit record is not a unit data chunk");
        return;
    }
    std::string reason;
    if (!c->hasReadableVersion(kUnitRecordVersion, "the unit", &reason)) {
        failMapLoad("%s", reason.c_str());
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    c->read(&x);
    c->read(&y);
    if (c->hasReadError()) {
        failMapLoad("a unit record is truncated");
        return;
    }
    // Tile coordinates are stored in 16 bits; the loader then checks the map's own size.
    if (!std::isfinite(x) || !std::isfinite(y) || x < kMinPosition || y < kMinPosition || x >= kMaxPosition ||
        y >= kMaxPosition) {
        failMapLoad("a unit stands at %g, %g", static_cast<double>(x), static_cast<double>(y));
        return;
    }
    u->setPosition(x, y);
    Building* home = nullptr;
    Building* work = nullptr;
    if (!readPlainBuilding(c, mapping, &home) || !readPlainBuilding(c, mapping, &work)) {
        return;
    }
    // The buildings restore their own worker lists.
    u->home = home;
    u->workHouse = work;

    bool failed = false;
    // A null controller with failed still false is a valid result: the unit was saved without one.
    UnitController* controller = UnitController::load(c, mapping, &failed);
    if (failed) {
        failMapLoad("a unit's controller record cannot be read (unknown key or bad data)");
        return;
    }
    u->replaceController(controller);
    u->quietWhileBusy = false;

    UnitClass* current = nullptr;
    UnitClass* future = nullptr;
    if (!readUnitClass(c, &current) || !readUnitClass(c, &future)) {
        return;
    }
    eco::Resource const* cargoResource = nullptr;
    if (!readResource(c, &cargoResource)) {
        return;
    }
    float cargoAmount = 0.0f;
    c->read(&cargoAmount);
    // Copied by setSkin, while the record still holds it.
    const std::string_view skin = c->readStringView();
    int8_t direction = 0;
    uint8_t state = 0;
    float timer = 0.0f;
    bool hasActiveTask = false;
    c->read(&direction);
    c->read(&state);
    c->read(&timer);
    c->read(&hasActiveTask);
    if (c->hasReadError()) {
        failMapLoad("a unit record is truncated");
        return;
    }
    // The record may hold -1 to 7; the test runs before the value is cast to a Direction.
    if (direction < -1 || direction > 7) {
        failMapLoad("a unit faces direction %d", direction);
        return;
    }
    // Stored without the calls of setUnitClass; the job still hears its unit's events.
    u->unitclass = current;
    if (current) {
        u->addListener(current);
    }
    u->futureUnitclass = future;
    u->cargo = cargoResource ? eco::ResourceAmount(cargoResource, cargoAmount) : eco::ResourceAmount::empty;
    u->setSkin(std::string(skin));
    u->setDirection(static_cast<Direction>(direction));
    // A unit saved while working with 3.2 seconds left goes on with 3.2. One saved while walking
    // becomes idle with 0, since its path is not in the record. The fields are assigned directly,
    // because a listener could veto setState.
    if (keepsState(state)) {
        u->state = static_cast<UnitState>(state);
        u->timer = timer;
    } else {
        u->state = Unit_Idle;
        u->timer = 0.0f;
    }

    CCAssert(u->activeTask == nullptr, "active_task == NULL");
    if (hasActiveTask) {
        UnitTask* task = readTask(u, c, mapping, &failed);
        if (!task) {
            if (!failed) {
                failMapLoad("a unit's active task has no key");
            }
            return;
        }
        u->setActiveTask(task);
        // Can be asked only now, as the task itself tells whether it carries goods. Only the
        // active task counts; a queued one cannot account for the cargo.
        if (!task->carriesGoods() && !isEmptyAmount(u->cargo)) {
            failMapLoad("a unit whose task \"%s\" carries nothing carries goods", task->getTypeId().c_str());
            return;
        }
    } else if (!isEmptyAmount(u->cargo)) {
        failMapLoad("a unit without task carries goods");
        return;
    }
    CCAssert(u->tasklist.empty(), "tasklist.empty()");
    uint16_t count = 0;
    if (!c->read(&count)) {
        failMapLoad("a unit record is truncated");
        return;
    }
    for (int i = 0; i < count; ++i) {
        UnitTask* task = readTask(u, c, mapping, &failed);
        if (!task) {
            if (!failed) {
                failMapLoad("a queued task has no key");
            }
            return;
        }
        // The unit owns the task from here on. If a later record fails, the tasks already added
        // stay in its queue.
        u->addTask(task);
    }
}

}  // namespace map
}  // namespace game

/*
 * Supplies what unit tasks share: pooled memory, loading from a savegame, and the default hooks
 * for starting, finishing and cancelling. By default a task begins and ends with its unit carrying
 * nothing and holding no transaction. The start and finish hooks assert this, while the cancel
 * hook brings it about.
 */
#include "game/map/unittask.h"

#include "game/eco/broker.h"
#include "game/map/keyed_record.h"
#include "game/map/unit.h"
#include "game/place_pool.h"
#include "game/savegames/datachunk.h"

namespace game {
namespace map {

namespace {

bool isEmpty(eco::ResourceAmount const& a)
{
    // A cargo that names a resource but holds exactly 0 of it also counts as empty.
    return a.resource == nullptr || a.amount == 0.0f;
}

}  // namespace

// The base (its key a pointer) leaves half of a task's first line to the task's own fields,
// which every frame's update reads.
static_assert(sizeof(UnitTask) <= 32, "a task's own fields start in its first half line");

// The visits are two lines long.
void* UnitTask::operator new(std::size_t size)
{
    // Two lines are 128 bytes, so sizes from 65 to 128 share the pool; a task of another size gets
    // aligned memory of its own.
    return takeLinePlace<UnitTask, 2>(size);
}

void UnitTask::operator delete(void* place, std::size_t size) noexcept
{
    // The size must be the one given to new, as it decides between pool and plain release.
    giveLinePlace<UnitTask, 2>(place, size);
}

UnitTask::UnitTask(std::string const& key, Unit* unit_, float weight_)
    : TypeFactory<std::string, UnitTask>(key), weight(weight_), unit(unit_)
{
}

UnitTask* UnitTask::load(DataChunk* chunk, Unit* unit, std::map<unsigned short, MapObject*> const& mapping,
                         bool* failed)
{
    return loadKeyedRecord<UnitTask>(chunk, mapping, failed, [unit](UnitTask* task) { task->setUnit(unit); });
}

void UnitTask::onStarted()
{
    CCAssert(isEmpty(getUnit()->getCargo()), "getUnit()->getCargo().isEmpty()");
    CCAssert(getUnit()->getTransaction() == nullptr, "getUnit()->getTransaction() == 0");
}

void UnitTask::onFinished()
{
    CCAssert(getUnit()->getTransaction() == nullptr, "getUnit()->getTransaction() == NULL");
    CCAssert(isEmpty(getUnit()->getCargo()), "getUnit()->getCargo().isEmpty()");
}

void UnitTask::onCancelled()
{
    Unit* u = getUnit();
    if (u->getTransaction()) {
        u->cancelTransaction(u->getTransaction());
    }
    u->setState(Unit_Idle);
    CCAssert(u->getTransaction() == nullptr, "getUnit()->getTransaction() == 0");
    // Emptied last, so the unit ends without cargo whatever the calls before have left in it.
    u->setCargo(eco::ResourceAmount::empty);
}

void UnitTask::serialize(DataChunk* chunk, std::map<MapObject const*, unsigned short> const& mapping) const
{
    chunk->writeString(getTypeId());
}

}  // namespace map
}  // namespace game

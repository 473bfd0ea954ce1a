/*
 * Takes controllers from pools by size and saves them as records headed by their type key.
 */
#include "game/map/unitcontroller.h"

#include "game/map/keyed_record.h"
#include "game/place_pool.h"
#include "game/savegames/datachunk.h"

namespace game {
namespace map {

void* UnitController::operator new(std::size_t size)
{
    return takeSized(size);
}

void UnitController::operator delete(void* place, std::size_t size) noexcept
{
    // Deleting through the base passes the derived class's size, thanks to the virtual destructor,
    // matching the size taken.
    giveSized(place, size);
}

UnitController* UnitController::load(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping,
                                     bool* failed)
{
    return loadKeyedRecord<UnitController>(chunk, mapping, failed, [](UnitController*) {});
}

void UnitController::serialize(DataChunk* chunk, std::map<MapObject const*, unsigned short> const& mapping) const
{
    // An override must write this key before its own data, because loading reads the key first.
    chunk->writeString(getTypeId());
}

}  // namespace map
}  // namespace game

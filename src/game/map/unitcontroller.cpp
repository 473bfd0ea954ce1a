#include "game/map/unitcontroller.h"

#include "game/savegames/datachunk.h"

namespace game {
namespace map {

UnitController* UnitController::load(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping,
                                     bool* failed)
{
    if (failed) {
        *failed = false;
    }
    const std::string key = chunk->readString();
    if (chunk->hasReadError()) {
        if (failed) {
            *failed = true;
        }
        return nullptr;
    }
    if (key.empty()) {
        return nullptr;
    }
    UnitController* controller = create(key);
    if (!controller || !controller->deserialize(chunk, mapping) || chunk->hasReadError()) {
        delete controller;
        if (failed) {
            *failed = true;
        }
        return nullptr;
    }
    return controller;
}

void UnitController::serialize(DataChunk* chunk, std::map<MapObject const*, unsigned short> const& mapping) const
{
    chunk->writeString(getTypeId());
}

}  // namespace map
}  // namespace game

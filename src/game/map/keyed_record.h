#pragma once
// Records written by factory key: the key, then the object's own fields.
#include <map>
#include <string>
#include <string_view>

#include "game/map/object_serialization.h"
#include "game/savegames/datachunk.h"

namespace game {
namespace map {

class MapObject;

// Reads one keyed record. An empty key means no object was written: null, not failed. An
// unreadable or unknown key, or fields the object refuses: null and *failed. prepare(object)
// runs before the object reads its fields.
template <class T, class Prepare>
T* loadKeyedRecord(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping, bool* failed, Prepare prepare)
{
    if (failed) {
        *failed = false;
    }
    const std::string_view key = chunk->readStringView();
    if (!chunk->hasReadError() && key.empty()) {
        return nullptr;
    }
    T* object = chunk->hasReadError() ? nullptr : T::createByView(key);
    if (object) {
        prepare(object);
    }
    if (!object || !object->deserialize(chunk, mapping) || chunk->hasReadError()) {
        delete object;
        if (failed) {
            *failed = true;
        }
        return nullptr;
    }
    return object;
}

}  // namespace map
}  // namespace game

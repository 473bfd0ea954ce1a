#pragma once
// Shared pieces of the map object records: the failure flag of a running map load. Records
// name other objects through the mappings of MapObject::serialize and deserialize: writing,
// object to its index among the saved records; reading, record index to the object made
// from it.
#include <cstdint>
#include <map>

namespace game {
namespace map {

class MapObject;

// Home and work house references store the plain index; this value means none.
static const uint16_t kNoObjectIndex = 0xFFFF;

// Marks the map load running on this thread as failed and logs the reason. Records that do
// not fit the registered content (unknown keys, ids or indices) report here instead of
// stopping the program; the loader then rejects the whole file.
void failMapLoad(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Whether a failure was reported since the outermost MapLoadScope of this thread began.
bool hasMapLoadFailed();

// Brackets one map load on this thread; nested scopes share the outermost one's flag.
class MapLoadScope {
public:
    MapLoadScope();
    ~MapLoadScope();
    MapLoadScope(MapLoadScope const&) = delete;
    MapLoadScope& operator=(MapLoadScope const&) = delete;
};

}  // namespace map
}  // namespace game

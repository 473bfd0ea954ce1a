// The building record (id 5) and the two steps that recreate a building from it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCPlatformMacros.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/map/ambientobject.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/object_serialization.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/savegames/datachunk.h"

namespace game {
namespace map {

namespace {

// Written by serialize and handed to hasReadableVersion by both restore and deserialize, so a
// change to the order or width of the fields concerns all three.
const uint8_t kBuildingRecordVersion = 0;

// A slot taken over from another class: not the building's own class, and not a material
// slot of the class it is built for.
bool isForeignSlot(BuildingClass const* own, ResourceSlotClass const* slotClass)
{
    BuildingClass const* owner = slotClass->bclass;
    if (owner == own) {
        return false;
    }
    // Compared by address: a slot class counts as a material only when it is the very element of
    // the owner's vector. An equal copy held elsewhere would be taken for a foreign slot.
    for (ResourceSlotClass const& material : owner->getMaterialSlotClasses()) {
        if (&material == slotClass) {
            return false;
        }
    }
    return true;
}

// Index of the slot class among its owner's resource slot classes, searched from the back.
int indexInOwner(ResourceSlotClass const* slotClass)
{
    // The position in this vector goes into the save, and deserialize uses it to index the same
    // vector. The order in which a class adds its resource slots is therefore part of the save
    // format.
    std::vector<ResourceSlotClass> const& classes = slotClass->bclass->getResourceSlotClasses();
    for (int i = static_cast<int>(classes.size()) - 1; i >= 0; --i) {
        if (&classes[static_cast<size_t>(i)] == slotClass) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// Writes the record in the exact order the two readers take it: restore reads the two ids,
// deserialize goes on from the width. The chunk is allocated here and handed to the caller.
DataChunk* Building::serialize(std::map<MapObject const*, unsigned short> const& mapping) const
{
    DataChunk* chunk = new DataChunk(DataChunkType_Data, SaveGameData_Objects_Building, kBuildingRecordVersion);
    chunk->writeString(getObjectTypeId());
    chunk->writeString(buildingClass->getTypeId());
    // The casts set the ranges that survive a save: 0 to 255 for the size, 0 to 65535 for the
    // position. A width of 300 would be stored as 44.
    chunk->write(static_cast<uint8_t>(getWidth()));
    chunk->write(static_cast<uint8_t>(getHeight()));
    chunk->write(static_cast<uint16_t>(getTileX()));
    chunk->write(static_cast<uint16_t>(getTileY()));
    chunk->write(static_cast<uint8_t>(direction));
    chunk->write(static_cast<uint8_t>(state));
    chunk->write(durability);
    chunk->write(countdown);

    // Collected first because the count has to stand in the record before the entries.
    std::vector<ResourceSlot const*> foreign;
    for (ResourceSlot const* slot : resourceSlots) {
        CCAssert(slot->getClass(), "slot->getClass()");
        CCAssert(slot->getClass()->bclass, "slot->getClass()->bclass");
        if (isForeignSlot(buildingClass, slot->getClass())) {
            foreign.push_back(slot);
        }
    }
    CCAssert(foreign.size() <= 255, "num_foreign_resource_slots <= 255");
    chunk->write(static_cast<uint8_t>(foreign.size()));
    for (ResourceSlot const* slot : foreign) {
        const int index = indexInOwner(slot->getClass());
        CCAssert(index >= 0, "slot_index >= 0");
        chunk->writeString(slot->getClass()->bclass->getTypeId());
        // Stored as a signed byte, so positions up to 127 survive; deserialize refuses a negative
        // index.
        chunk->write(static_cast<int8_t>(index));
    }

    CCAssert(resourceSlots.size() <= 255, "num_resource_slots <= 255");
    chunk->write(static_cast<uint8_t>(resourceSlots.size()));
    // This list covers the foreign slots too, in their present order, which deserialize uses to
    // put them back in place. Resource id and type together are the key it matches on, with id 0
    // for a slot without a resource.
    for (ResourceSlot const* slot : resourceSlots) {
        eco::Resource const* resource = slot->getStock()->getResource();
        chunk->write(static_cast<uint8_t>(resource ? resource->getId() : 0));
        chunk->write(static_cast<uint16_t>(slot->getClass()->type));
        chunk->write(slot->getStock()->getAmount());
    }

    CCAssert(workers.size() <= 255, "num_units <= 255");
    chunk->write(static_cast<uint8_t>(workers.size()));
    for (Unit const* unit : workers) {
        // Workers are saved as their numbers in the mapping, not as records of their own. Each one
        // must be in the mapping beforehand, since the entry is read right after the assertion.
        auto it = mapping.find(unit);
        CCAssert(it != mapping.end(), "unit != mapping.end()");
        chunk->write(static_cast<uint16_t>(it->second));
    }

    // The class data comes last, so a class can write as much as it likes without shifting the
    // common fields.
    buildingClass->serializeBuilding(this, chunk, mapping);
    return chunk;
}

// First step: reads just the two ids and creates the building, leaving the chunk positioned at the
// width for deserialize. The rest waits because workers can be resolved only through a mapping of
// numbers to objects.
Building* Building::restore(DataChunk* chunk, TileMap* map)
{
    if (!chunk || chunk->getType() != DataChunkType_Data || chunk->getId() != SaveGameData_Objects_Building) {
        failMapLoad("a building record is not a building data chunk");
        return nullptr;
    }
    std::string reason;
    if (!chunk->hasReadableVersion(kBuildingRecordVersion, "the building", &reason)) {
        failMapLoad("%s", reason.c_str());
        return nullptr;
    }
    const std::string_view id = chunk->readStringView();
    const std::string_view className = chunk->readStringView();
    if (chunk->hasReadError() || id.empty() || className.empty()) {
        failMapLoad("a building record has no object type id or class id");
        return nullptr;
    }
    // Building classes are looked up before ambient objects, so a name known to both gives a
    // building.
    if (BuildingClass const* buildingClass = BuildingClass::findInstanceByView(className)) {
        // The id is looked up as read: no copy of it is made when it is kept already.
        return new Building(sharedText(id), buildingClass);
    }
    AmbientObject const* ambient = AmbientObject::findInstanceByView(className);
    if (!ambient) {
        failMapLoad("unknown building class \"%.*s\"", static_cast<int>(className.size()), className.data());
        return nullptr;
    }
    // Older saves kept ambient objects as building records.
    uint8_t width = 0;
    uint8_t height = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    // The size is read only to get to the position behind it; the rest of the record stays unread.
    chunk->read(&width);
    chunk->read(&height);
    chunk->read(&x);
    chunk->read(&y);
    if (chunk->hasReadError()) {
        failMapLoad("the ambient object record \"%s\" is truncated", ambient->getId().c_str());
        return nullptr;
    }
    if (map) {
        map->addAmbientObject(x, y, ambient);
    }
    // Null here does not mean a failed load: failMapLoad was not called, and the record simply
    // yields no building.
    return nullptr;
}

// Second step, run on the building that restore made and with the same chunk. It does not read the
// ids again, so a chunk rewound to its start would have string bytes taken for sizes. An early
// return leaves the fields set so far as they are, after failMapLoad has reported the reason.
void Building::deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping)
{
    if (!chunk || chunk->getType() != DataChunkType_Data || chunk->getId() != SaveGameData_Objects_Building) {
        failMapLoad("a building record is not a building data chunk");
        return;
    }
    std::string reason;
    if (!chunk->hasReadableVersion(kBuildingRecordVersion, "the building", &reason)) {
        failMapLoad("%s", reason.c_str());
        return;
    }
    uint8_t savedWidth = 0;
    uint8_t savedHeight = 0;
    uint16_t savedX = 0;
    uint16_t savedY = 0;
    uint8_t savedDirection = 0;
    uint8_t savedState = 0;
    float savedDurability = 1.0f;
    float savedCountdown = 0.0f;
    // Width and height are read to keep the position in the record but are not applied to the
    // building.
    chunk->read(&savedWidth);
    chunk->read(&savedHeight);
    chunk->read(&savedX);
    chunk->read(&savedY);
    chunk->read(&savedDirection);
    chunk->read(&savedState);
    chunk->read(&savedDurability);
    chunk->read(&savedCountdown);
    if (chunk->hasReadError()) {
        failMapLoad("the record of a \"%s\" is truncated", buildingClass->getTypeId().c_str());
        return;
    }
    setPosition(static_cast<int>(savedX), static_cast<int>(savedY));
    const Direction facing = static_cast<Direction>(savedDirection);
    // The range test comes first because it keeps the shift within the eight direction bits. With
    // the default mask of 1 << northeast, a saved northwest fails the second test and the facing
    // is left alone.
    if (savedDirection < 8 && (buildingClass->getPossibleDirections() & (1 << savedDirection))) {
        setDirection(facing);
    } else {
        // Kept at the default facing: the class no longer turns that way.
        cocos2d::CCLog("map: a \"%s\" cannot face direction %d", buildingClass->getTypeId().c_str(), savedDirection);
    }
    setState(static_cast<BuildingState>(savedState));
    setDurability(savedDurability);
    countdown = savedCountdown;

    uint8_t foreignCount = 0;
    chunk->read(&foreignCount);
    for (int i = 0; i < foreignCount; ++i) {
        const std::string ownerId = chunk->readString();
        int8_t index = -1;
        chunk->read(&index);
        if (chunk->hasReadError()) {
            failMapLoad("the slots of a \"%s\" are truncated", buildingClass->getTypeId().c_str());
            return;
        }
        BuildingClass const* owner = BuildingClass::findInstance(ownerId);
        if (!owner) {
            failMapLoad("unknown slot owner class \"%s\"", ownerId.c_str());
            return;
        }
        std::vector<ResourceSlotClass> const& classes = owner->getResourceSlotClasses();
        // The negative test must precede the cast: -1 as size_t would be a huge number, not an
        // index.
        if (index < 0 || static_cast<size_t>(index) >= classes.size()) {
            failMapLoad("\"%s\" has no resource slot %d", ownerId.c_str(), index);
            return;
        }
        // The slot points at the element in the owner's vector, not at a copy, so that
        // indexInOwner can find it again at the next save.
        addResourceSlot(new ResourceSlot(this, &classes[static_cast<size_t>(index)]), false);
    }

    uint8_t slotCount = 0;
    chunk->read(&slotCount);
    // With slots taken over, the saved list gives the order they had (some sit at the front).
    ResourceSlots unplaced;
    ResourceSlots ordered;
    // Without foreign slots both lists stay empty, the matching below does nothing and the
    // building keeps the slot order it already has.
    if (foreignCount > 0) {
        unplaced = resourceSlots;
    }
    for (int i = 0; i < slotCount; ++i) {
        uint8_t resourceId = 0;
        uint16_t type = 0;
        float amount = 0.0f;
        chunk->read(&resourceId);
        chunk->read(&type);
        chunk->read(&amount);
        if (chunk->hasReadError()) {
            failMapLoad("the slots of a \"%s\" are truncated", buildingClass->getTypeId().c_str());
            return;
        }
        // Takes the first unplaced slot with the same resource and type. Erasing it lets a second
        // saved entry with the same key match the next slot, and the break is needed because the
        // erase invalidates the iterator. This runs before the skip for id 0, so slots without a
        // resource are ordered as well.
        for (auto it = unplaced.begin(); it != unplaced.end(); ++it) {
            eco::Resource const* held = (*it)->getStock()->getResource();
            if ((held ? held->getId() : 0) == resourceId && (*it)->getClass()->type == type) {
                ordered.push_back(*it);
                unplaced.erase(it);
                break;
            }
        }
        if (resourceId == 0) {
            continue;  // a slot without a resource holds nothing
        }
        eco::Resource const* resource = eco::Resource::findInstance(static_cast<char>(resourceId));
        if (!resource) {
            failMapLoad("unknown resource id %d", resourceId);
            return;
        }
        // A saved slot that the building no longer has is passed over: its amount is dropped and
        // the load goes on.
        if (ResourceSlot* slot = getResourceSlot(resource, type)) {
            slot->getStock()->setAmount(amount);
        }
    }
    // With slots A, B and foreign F in memory and F, A saved, the result is F, A, B: slots that no
    // saved entry matched are kept at the end instead of being lost.
    if (!ordered.empty()) {
        ordered.insert(ordered.end(), unplaced.begin(), unplaced.end());
        resourceSlots = ordered;
    }

    uint8_t workerCount = 0;
    chunk->read(&workerCount);
    for (int i = 0; i < workerCount; ++i) {
        uint16_t index = 0;
        if (!chunk->read(&index)) {
            failMapLoad("the workers of a \"%s\" are truncated", buildingClass->getTypeId().c_str());
            return;
        }
        auto it = mapping.find(index);
        // An unknown number, a null object and an object that is not a unit all end up as null and
        // stop the load.
        Unit* unit = it == mapping.end() || !it->second ? nullptr : it->second->asUnit();
        if (!unit) {
            failMapLoad("worker %d of a \"%s\" is not a saved unit", index, buildingClass->getTypeId().c_str());
            return;
        }
        // A unit that is already among the workers, or listed twice, is entered once.
        if (std::find(workers.begin(), workers.end(), unit) == workers.end()) {
            workers.push_back(unit);
        }
    }
    // The count bytes are read without a check of their own, so a failed read has to be caught
    // here before the class data is touched.
    if (chunk->hasReadError()) {
        failMapLoad("the record of a \"%s\" is truncated", buildingClass->getTypeId().c_str());
        return;
    }

    buildingClass->deserializeBuilding(this, chunk, mapping);
    // Checked after the hook, so a class need not report a truncated record itself.
    if (chunk->hasReadError()) {
        failMapLoad("the class data of a \"%s\" is truncated", buildingClass->getTypeId().c_str());
    }
}

}  // namespace map
}  // namespace game

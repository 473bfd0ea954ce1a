/*
 * Keeps a map object's position, drawable and references to other objects consistent. setPosition
 * is where the parts meet: it wakes a sleeper, stores the position, reports a change of tile and
 * moves the drawable, which getDrawable creates on demand and dropDrawable lets go. For group
 * deletions, DeletedObjects indexes the listed objects once, and onObjectsDeleted uses that index
 * to pick the deletions an object must hear of.
 */
#include "game/map/mapobject.h"

#include <algorithm>

#include "game/map/idrawable.h"
#include "game/map/tilemap.h"

namespace game {
namespace map {

MapObject::MapObject(std::string const& objectTypeId_, int width_, int height_)
    : MapObject(sharedText(objectTypeId_), width_, height_)
{
}

MapObject::MapObject(std::string const* sharedTypeId, int width_, int height_)
    : drawable(nullptr), map(nullptr), x(-1000.0f), y(-1000.0f), width(width_), height(height_),
      objectTypeId(sharedTypeId)
{
}

MapObject::~MapObject()
{
    dropDrawable();
}

void MapObject::dropDrawable()
{
    // Detached while the reference is still held, then released. Clearing the pointer makes a
    // second call do nothing, so the destructor may follow a subclass's earlier call.
    if (drawable) {
        drawable->detach();
        drawable->release();
        drawable = nullptr;
    }
}

audio::AudioBundle const* MapObject::getAudioBundle() const
{
    return nullptr;
}

void MapObject::onObjectDeleted(MapObject* object)
{
}

DeletedObjects::DeletedObjects(std::vector<MapObject*> const& objects_) : objects(objects_)
{
    positions.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        // An object listed twice hears its first place.
        positions.emplace(objects[i], i);
    }
    std::vector<MapObject const*> references;
    for (MapObject const* object : objects) {
        references.clear();
        // The result is ignored: an object that cannot tell adds only what it appended. The index
        // holds the references as they are now, before any deletion is heard.
        object->listReferences(&references);
        for (MapObject const* named : references) {
            namers[named].push_back(object);
        }
    }
}

void DeletedObjects::addNamers(MapObject const* object, std::vector<MapObject const*>* out) const
{
    std::unordered_map<MapObject const*, std::vector<MapObject const*>>::const_iterator it = namers.find(object);
    if (it != namers.end()) {
        out->insert(out->end(), it->second.begin(), it->second.end());
    }
}

void MapObject::onObjectsDeleted(DeletedObjects const& deleted)
{
    // Below limit: the places not heard of yet. References may change with each deletion
    // heard (a new home, say): they are asked again every time.
    size_t limit = deleted.size();
    std::vector<MapObject const*> references;
    while (limit > 0) {
        references.clear();
        // An object that cannot tell hears of all remaining places, last to first. As this is
        // asked each round, it can also take over midway.
        if (!listReferences(&references)) {
            while (limit > 0) {
                --limit;
                onObjectDeleted(deleted[limit]);
            }
            return;
        }
        deleted.addNamers(this, &references);
        long next = -1;
        for (MapObject const* object : references) {
            const long at = deleted.positionOf(object);
            // Picks the highest place below limit. With five objects deleted and references at
            // places 1 and 3, limit goes 5, 3, 1 and then nothing is left. As limit falls each
            // round, no place is heard twice and the loop ends.
            if (at >= 0 && static_cast<size_t>(at) < limit && at > next) {
                next = at;
            }
        }
        if (next < 0) {
            return;
        }
        limit = static_cast<size_t>(next);
        onObjectDeleted(deleted[limit]);
    }
}

bool MapObject::mayReferTo(MapObject const* object) const
{
    // Kept between calls: asked for every object at each deletion (main thread only).
    static std::vector<MapObject const*> references;
    references.clear();
    if (!listReferences(&references)) {
        return true;
    }
    return std::find(references.begin(), references.end(), object) != references.end();
}

void MapObject::onTilePositionChanged(int oldX, int oldY, int newX, int newY)
{
    if (map) {
        map->notifyObjectMoved(this, oldX, oldY, newX, newY);
    }
}

void MapObject::updateDrawable(float dt)
{
    // Callers check for null first; the header only forward-declares the drawable's class, so the
    // call has to be made here.
    drawable->update(dt);
}

void MapObject::placeDrawable()
{
    drawable->setPosition(x, y);
}

void MapObject::setObjectTypeId(std::string const& id)
{
    CCAssert(drawable == nullptr, "drawable == NULL");
    objectTypeId = sharedText(id);
}

void MapObject::setMap(TileMap* map_)
{
    map = map_;
}

void MapObject::placeOnMap(TileMap* map_, float x_, float y_)
{
    // Positioned before the map pointer is set: an object on no map yet passes neither the bounds
    // check nor the move notification.
    setPosition(x_, y_);
    map = map_;
}

Coordinate MapObject::getCoordinate() const
{
    return Coordinate(getTileX(), getTileY());
}

void MapObject::catchUp() const
{
    // Only the skipped frames' own fields change: the object is not const for its owner.
    const_cast<MapObject*>(this)->catchUpSkippedFrames();
}

void MapObject::setPosition(float x_, float y_)
{
    // Comes before the position is read or overwritten, so that the wake-up still finds the old
    // one.
    if (asleep) {
        wakeUp();
    }
    // Rounds to the nearest tile, as getTileX does: 3.4 gives tile 3, 3.5 gives tile 4.
    const int newTileX = static_cast<int>(x_ + .5f);
    const int newTileY = static_cast<int>(y_ + .5f);
    if (map) {
        CCAssert(getMap()->isWithinMap(newTileX, newTileY),
                 "getMap()->isWithinMap(static_cast<int>(x + .5f), static_cast<int>(y + .5f))");
    }
    const int oldTileX = getTileX();
    const int oldTileY = getTileY();
    x = x_;
    y = y_;
    // Reported after x and y are stored, so whoever is told already reads the new position. A move
    // from 3.6 to 4.2 stays on tile 4 and is not reported.
    if (map && (oldTileX != newTileX || oldTileY != newTileY)) {
        onTilePositionChanged(oldTileX, oldTileY, newTileX, newTileY);
    }
    if (drawable) {
        drawable->setPosition(x_, y_);
    }
}

void MapObject::setPosition(int x_, int y_)
{
    setPosition(static_cast<float>(x_), static_cast<float>(y_));
}

void MapObject::setPosition(Coordinate const& c)
{
    setPosition(c.x, c.y);
}

void MapObject::resize(int width_, int height_)
{
    CCAssert(getMap() == nullptr, "getMap() == 0L");
    width = width_;
    height = height_;
}

drawables::IDrawable* MapObject::getDrawable()
{
    if (!drawable && asleep) {
        // A drawable is updated every frame.
        wakeUp();
    }
    if (!drawable) {
        drawable = createDrawable();
        // The new drawable is autoreleased, so it is retained to outlive the pool; dropDrawable
        // gives that reference back. A null result is not remembered, and the next call tries
        // again.
        if (drawable) {
            drawable->retain();
            // A new drawable stands where the object is from the start.
            if (map) {
                drawable->setPosition(x, y);
            }
        }
    }
    return drawable;
}

void MapObject::enqueueForDeletion()
{
    CCAssert(this->map, "this->map");
    map->enqueueForDeletion(this);
}

}  // namespace map
}  // namespace game

#pragma once
// Base of everything that stands on the tile map and takes part in the game's tick.
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/map/coordinate.h"
#include "game/map/object_serialization.h"
#include "game/shared_text.h"
#include "game/ticket.h"

namespace game {
class DataChunk;

namespace audio {
class AudioBundle;
}
namespace drawables {
class IDrawable;
}
namespace eco {
class Broker;
}

namespace map {

class Building;
class MapObject;
class TileMap;
class Unit;

// Objects that are deleted together, in the order of the map's object list, with their
// places for quick look-ups and, for each object, the listed ones that name it among their
// references.
class DeletedObjects {
public:
    explicit DeletedObjects(std::vector<MapObject*> const& objects);

    size_t size() const { return objects.size(); }
    MapObject* operator[](size_t i) const { return objects[i]; }
    // The object's place in the list, or -1.
    long positionOf(MapObject const* object) const
    {
        std::unordered_map<MapObject const*, size_t>::const_iterator it = positions.find(object);
        return it == positions.end() ? -1 : static_cast<long>(it->second);
    }
    // Appends the listed objects whose references name the object.
    void addNamers(MapObject const* object, std::vector<MapObject const*>* out) const;

private:
    std::vector<MapObject*> objects;
    std::unordered_map<MapObject const*, size_t> positions;
    std::unordered_map<MapObject const*, std::vector<MapObject const*>> namers;
};

using game::sharedText;

// Which update list of the tile map an object joins.
enum UpdateInterval {
    UpdateInterval_None = 0,
    UpdateInterval_EveryFrame = 1,
    UpdateInterval_EverySecond = 2,
    UpdateInterval_EveryTenSeconds = 3,
};

class MapObject : public ITicketSender {
public:
    MapObject(std::string const& objectTypeId, int width, int height);
    // The type id as a shared text (sharedText) already.
    MapObject(std::string const* sharedTypeId, int width, int height);
    ~MapObject() override;

    MapObject(MapObject const&) = delete;
    MapObject& operator=(MapObject const&) = delete;

    // Asked once, when the object is added to a map.
    virtual UpdateInterval getUpdateInterval() const = 0;
    // A new, autoreleased drawable for this object.
    virtual drawables::IDrawable* createDrawable() = 0;
    // Ambient sounds near the object; none in the base.
    virtual audio::AudioBundle const* getAudioBundle() const;
    virtual void initializeForNewGame() = 0;
    // Another object is about to be deleted: drop every reference to it.
    virtual void onObjectDeleted(MapObject* object);
    // Appends every map object whose deletion onObjectDeleted acts on; false when the object
    // cannot tell (the base), so that it hears of every deletion.
    virtual bool listReferences(std::vector<MapObject const*>* out) const { return false; }
    // Hears of each of the objects, from the last to the first, as onObjectDeleted would
    // one by one; when listReferences can tell, only of those it names and those that name
    // it (a relation may be kept on one side only).
    void onObjectsDeleted(DeletedObjects const& deleted);
    // Whether onObjectDeleted(object) may act: this object names it or cannot tell.
    bool mayReferTo(MapObject const* object) const;
    // The object's tile changed while on a map; tells the map's listeners.
    virtual void onTilePositionChanged(int oldX, int oldY, int newX, int newY);
    // Updates the drawable, when there is one.
    virtual void update(float dt)
    {
        if (drawable) {
            updateDrawable(dt);
        }
    }
    // The object as a unit or a building, else null: what dynamic_cast would answer, for the
    // cost of a call.
    virtual Unit* asUnit() { return nullptr; }
    virtual Building* asBuilding() { return nullptr; }
    // The save record, or null when the object is not saved.
    virtual DataChunk* serialize(std::map<MapObject const*, unsigned short> const& mapping) const = 0;
    virtual void deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping) = 0;

    std::string const& getObjectTypeId() const { return *objectTypeId; }
    // Only before the drawable exists: the drawable is chosen by the type id.
    void setObjectTypeId(std::string const& id);

    TileMap* getMap() const { return map; }
    // Stores the pointer only; the tile map calls it when adding the object.
    void setMap(TileMap* map);
    // Positions the object and points it at a map without adding it (previews).
    void placeOnMap(TileMap* map, float x, float y);
    // The broker of the map the object is on, was on last or is being loaded into; null before
    // a map took it (previews never get one).
    eco::Broker* getBroker() const { return broker; }
    // The tile map sets it when it takes the object, the map loader before the object reads
    // its record.
    virtual void setBroker(eco::Broker* broker_) { broker = broker_; }

    float getX() const
    {
        if (asleep) {
            catchUp();
        }
        return x;
    }
    float getY() const
    {
        if (asleep) {
            catchUp();
        }
        return y;
    }
    // The rounded tile of the position.
    Coordinate getCoordinate() const;
    int getTileX() const { return static_cast<int>(getX() + 0.5f); }
    int getTileY() const { return static_cast<int>(getY() + 0.5f); }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    void setPosition(float x, float y);
    void setPosition(int x, int y);
    void setPosition(Coordinate const& c);
    // Only while the object is on no map.
    void resize(int width, int height);

    // Creates the drawable on first use and keeps it; on a map, places it at once.
    drawables::IDrawable* getDrawable();
    // The drawable if it was created, else null.
    drawables::IDrawable* peekDrawable() const { return drawable; }

    // Asks the object's map to delete it at the end of the frame.
    void enqueueForDeletion();

protected:
    // setPosition for a position on the tile the object stands on, on a map that holds that
    // tile: nothing but the position and the drawable changes.
    void moveWithinTile(float x_, float y_)
    {
        x = x_;
        y = y_;
        if (drawable) {
            placeDrawable();
        }
    }
    // Detaches and lets go of the drawable (the destructor does it too); for subclasses whose
    // drawable listens to parts that go before the map object's own destructor runs.
    void dropDrawable();

    // Asleep: the map skips the object's frames (TileMap::letSleep); the fields those frames
    // would change are brought up to date where they are read.
    bool isAsleep() const { return asleep; }
    void setAsleep(bool on) { asleep = on; }
    // Brings the fields up to date with the frames skipped so far; the object sleeps on.
    virtual void catchUpSkippedFrames() {}
    // Something from outside changes the object: it takes part in every frame again.
    virtual void wakeUp() {}

    void catchUp() const;

private:
    friend class TileMap;

    void updateDrawable(float dt);
    void placeDrawable();

    // What every frame reads first; all of it fills one cache line.
    drawables::IDrawable* drawable;
    TileMap* map;
    eco::Broker* broker = nullptr;
    float x;
    float y;
    int width;
    int height;
    bool asleep = false;
    std::string const* objectTypeId;
};

}  // namespace map
}  // namespace game

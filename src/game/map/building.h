#pragma once
// A building standing on the tile map: its class, resource and visitor slots, state,
// facing, workers and durability.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "game/eco/resource.h"
#include "game/eco/stockyard.h"
#include "game/map/coordinate.h"
#include "game/map/direction.h"
#include "game/map/mapobject.h"
#include "zkutil/listener_support.h"

namespace game {
namespace eco {
class Satisfaction;
}

namespace map {

class BuildingClass;
class ResourceSlot;
class Unit;
class UnitClass;
class VisitorSlot;
class VisitorSlotClass;
enum VisitorSlotState : int;

// States used by the model; the content layer sets further values (2, 4, 7).
enum BuildingState : int {
    BuildingState_Active = 0,
    BuildingState_Finished = 2,
    BuildingState_Demolished = 3,
    BuildingState_Growing = 5,
    BuildingState_Inactive = 6,
    BuildingState_Harvested = 7,
};

// Everything defaults to doing nothing (or allowing the change).
class BuildingListener {
public:
    virtual ~BuildingListener() {}
    // False vetoes the change.
    virtual bool onLeaveState(BuildingState oldState, BuildingState newState) { return true; }
    virtual void onEnterState(BuildingState newState, BuildingState oldState) {}
    virtual void onResourceAmountChanged(ResourceSlot const* slot, float oldAmount, float newAmount) {}
    virtual void onVisitorStateChanged(VisitorSlot* slot, VisitorSlotState state, Unit* unit) {}
    virtual void onDecayLevelChanged(int oldLevel, int newLevel) {}
    virtual void onVisitorSatisfied(eco::Satisfaction* satisfaction, float amount) {}
    virtual void updateAnimation() {}
    virtual void onRemovedFromMap() {}
    virtual void onDemolished() {}
    virtual void onAssignUnit() {}
    virtual void onRemoveUnit() {}
};

class Building : public eco::IStockyardProvider, public zkutil::ListenerSupport<BuildingListener>, public MapObject {
public:
    // Made by the class's createInstance operations; creates the slots of the class.
    Building(std::string const& objectTypeId, BuildingClass const* buildingClass);
    // The same with the type id as a shared text (sharedText) already.
    Building(std::string const* sharedTypeId, BuildingClass const* buildingClass);
    // The tile map must have taken the building off its tiles.
    ~Building() override;
    // From the pool of buildings (PlacePool): a load makes hundreds at once.
    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size) noexcept;

    // ---- Map object ----
    float getStockyardCapacity() const override;
    void onTicketOpened(Ticket* ticket) override;
    void onTicketClosed(Ticket* ticket) override;
    UpdateInterval getUpdateInterval() const override;
    drawables::IDrawable* createDrawable() override;
    audio::AudioBundle const* getAudioBundle() const override;
    void initializeForNewGame() override;
    void onObjectDeleted(MapObject* object) override;
    Building* asBuilding() override { return this; }
    // Its workers and the visitors and reservations of its visitor slots.
    bool listReferences(std::vector<MapObject const*>* out) const override;
    void update(float dt) override;
    // ---- Persistence (building_serialization.cpp) ----
    // The building record (id 5).
    DataChunk* serialize(std::map<MapObject const*, unsigned short> const& mapping) const override;
    // Second step of reading: the record's fields after those restore consumed. A record
    // that does not fit the content fails the running map load.
    void deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping) override;
    // First step of reading: a new building of the record's class. Null for a record that
    // names an ambient object (put on the map here) or cannot be read (the load fails).
    static Building* restore(DataChunk* chunk, TileMap* map);

    // ---- State ----
    BuildingClass const* getClass() const { return buildingClass; }
    BuildingState getState() const { return state; }
    // False when a listener vetoes the change.
    bool setState(BuildingState s);
    Direction getDirection() const { return direction; }
    // Only directions the class allows.
    void setDirection(Direction d);
    float getDurability() const { return durability; }
    // For restoring saved buildings; clamped to [0, 1], no events.
    void setDurability(float d);
    float getCountdown() const { return countdown; }
    void setCountdown(float c) { countdown = c; }

    // ---- Slots ----
    // A building has a few slots of each kind: kept inside it, without an allocation.
    typedef boost::container::small_vector<ResourceSlot*, 4> ResourceSlots;
    typedef boost::container::small_vector<VisitorSlot*, 2> VisitorSlots;
    ResourceSlots const& getResourceSlots() const { return resourceSlots; }
    VisitorSlots const& getVisitorSlots() const { return visitorSlots; }
    // Takes ownership.
    void addResourceSlot(ResourceSlot* slot, bool atFront);
    ResourceSlot* getResourceSlot(eco::Resource const* resource, int typeMask) const;
    // Mean stockyard fill ratio of the slots; 0 without slots.
    float getFillRatio() const;
    // Mean fill ratio of the material slots; 1 without any.
    float getMaterialFillRatio() const;

    // ---- Decay ----
    int getDecayLevel() const;
    std::vector<eco::ResourceAmount> getRepairCosts() const;
    void decay(float amount);
    void repair(float amount);

    // ---- Workers ----
    std::vector<Unit*> const& getWorkers() const { return workers; }
    // New games: when the class employs workers, the first free worker of the first job
    // that can work here becomes a worker at once (half of the time moved to the entrance).
    // The worker, or null.
    Unit* assignFreeWorker();
    bool tryAssignWorker(Unit* unit);
    void assignUnit(Unit* unit);
    void removeUnit(Unit* unit);
    void closeTicketsResolvedBy(Unit* unit, UnitClass* former, UnitClass* next);

    // ---- Visitors ----
    VisitorSlot* findVisitorSlot(UnitClass const* unitClass) const;
    VisitorSlot* findVisitorSlot(std::string const& name) const;
    VisitorSlot* findVisitorSlot(VisitorSlotClass const* slotClass) const;
    bool canEnter(Unit* unit) const;
    bool enter(Unit* unit);
    void leave(Unit* unit);
    void cancelReservations(Unit* unit);
    void notifyVisitorSatisfied(eco::Satisfaction* satisfaction, float amount);

    // ---- Position ----
    // Walkable tiles along the open sides (x + w column, then y + h row).
    std::vector<Coordinate> getEntranceTiles() const;
    bool findEntranceTile(Coordinate& out) const;
    // This building, then every building of its class reached through shared sides.
    std::vector<Building*> getConnectedBuildings();
    bool isPassable(int pathFinderFlags) const;
    // Whether isPassable for walking may change while the building stands: it follows the
    // stock of its self-growing slots.
    bool isPassageByStock() const;
    // A straight step from a tile of the building to the tile outside.
    bool canPass(int inX, int inY, int outX, int outY) const;
    bool isWithin(int x, int y) const;

    // ---- Lifecycle ----
    // Called by the tile map when it took the building off its tiles.
    virtual void onRemovedFromMap();
    // A first broker hears of the goods the output slots hold already.
    void setBroker(eco::Broker* broker_) override;
    // Taken off a map and not on one now: its goods are no longer offered.
    bool hasLeftMap() const { return leftMap && !getMap(); }
    void demolish();

    // Listener calls in the order each event uses.
    template <class Fn>
    void notifyForward(Fn&& fn);
    template <class Fn>
    void notifyBackward(Fn&& fn);

private:
    // Sets the durability; tells the map when the building becomes worn (0) or stops being so.
    void changeDurability(float d);
    template <class Match>
    VisitorSlot* findVisitorSlotWhere(Match&& match) const;
    void collectConnected(std::vector<Building*>& out);
    void createSlots();

    BuildingClass const* buildingClass;
    ResourceSlots resourceSlots;
    BuildingState state;
    Direction direction;
    std::vector<Unit*> workers;
    VisitorSlots visitorSlots;
    float durability;
    float countdown;
    bool leftMap;
    // The building's entry among its map's placed buildings (TileMap keeps it).
    friend class TileMap;
    size_t placedEntry = static_cast<size_t>(-1);
};

template <class Fn>
void Building::notifyForward(Fn&& fn)
{
    const Listeners snapshot = getListeners();
    for (BuildingListener* l : snapshot) {
        if (hasListener(l)) {
            fn(l);
        }
    }
}

template <class Fn>
void Building::notifyBackward(Fn&& fn)
{
    const Listeners snapshot = getListeners();
    for (size_t i = snapshot.size(); i > 0; --i) {
        if (hasListener(snapshot[i - 1])) {
            fn(snapshot[i - 1]);
        }
    }
}

}  // namespace map
}  // namespace game

#pragma once
// The model's own unit tasks: taking up a job, fetching goods, and visiting buildings.
// They act only while their unit is idle.
#include <string>

#include "game/eco/resource.h"
#include "game/map/path.h"
#include "game/map/resourceslot.h"
#include "game/map/unittask.h"

namespace game {
class Ticket;

namespace eco {
class Economy;
}

namespace map {

class Building;
class BuildingClass;
class ResourceSlot;
class UnitClass;
class VisitorSlot;

// Walks to a new work building and takes up the new job there; without a job, gives the
// current one up.
class AssignToTask : public UnitTask {
public:
    static const std::string factoryKey;
    // Failed path searches after which the unit gives up the new job.
    static const int kMaxFailures = 4;

    AssignToTask();
    // Puts the unit on the building's worker list at once and tells the game's listeners
    // that the unit will be assigned (or deassigned, without a building or a job).
    AssignToTask(Unit* unit, UnitClass* newClass, Building* building);

    bool update(float dt) override;
    bool isIdleWhileUnitBusy() const override { return true; }
    bool isCancelable() const override { return false; }
    // Takes the unit off the building's worker list.
    void onCancelled() override;
    bool dependsOn(MapObject* object) override;
    bool listReferences(std::vector<MapObject const*>* out) const override;
    // Takes up the new job (or gives the job up).
    virtual void apply();

    Building* getBuilding() const { return building; }
    UnitClass* getNewUnitClass() const { return newUnitClass; }
    int getFailures() const { return failures; }

private:
    friend struct UnitSerializer;

    Building* building;
    UnitClass* newUnitClass;
    int failures;
};

// Fetches an amount of a resource from a source slot (given or searched) and delivers it to
// a destination slot, through broker transactions.
class PickUpTask : public UnitTask {
public:
    static const std::string factoryKey;

    bool carriesGoods() const override { return true; }

    enum PickupTaskState : int32_t {
        PickupTaskState_Start = 0,
        PickupTaskState_FindSource = 1,
        PickupTaskState_Deferred = 2,
        PickupTaskState_ToSource = 3,
        PickupTaskState_NothingFound = 4,
        PickupTaskState_PickingUp = 5,
        PickupTaskState_PickedUp = 6,
        PickupTaskState_ToTarget = 8,
        PickupTaskState_Delivering = 9,
        PickupTaskState_Delivered = 10,
        PickupTaskState_Failed = 11,
    };

    // Failed path searches to the source after which the pick-up ends.
    static const int kMaxFailures = 4;

    PickUpTask();
    // Searches a source among slots of the given types (ResourceSlotType bits).
    PickUpTask(Unit* unit, eco::ResourceAmount const& wanted, ResourceSlot* to, ResourceSlotType sourceTypes,
               float pickUpSeconds);
    // A fixed source.
    PickUpTask(Unit* unit, eco::ResourceAmount const& wanted, ResourceSlot* from, ResourceSlot* to,
               float pickUpSeconds);

    bool update(float dt) override;
    bool isIdleWhileUnitBusy() const override { return true; }
    // Only before anything was booked or loaded.
    bool isCancelable() const override;
    bool dependsOn(MapObject* object) override;
    bool listReferences(std::vector<MapObject const*>* out) const override;

    // Books the pick-up at the slot and walks the path there.
    virtual bool startPickupFrom(ResourceSlot* slot, Path const& path);
    virtual Ticket* createMissingResourceTicket();
    // Finds a source and starts the pick-up; false while nothing was started.
    virtual bool startPickUp();
    // Books the delivery of the cargo; false (and failed) when there is nothing to deliver.
    virtual bool startDelivery();
    virtual void onPickedUp() {}
    virtual void onDelivered() {}
    virtual void onFailed() {}

    void setPickUpWork(float seconds, bool inside);
    void setDeliveryWork(float seconds, bool inside);
    void setComplainWhenMissing(bool complain) { complainWhenMissing = complain; }

    PickupTaskState getState() const { return state; }
    int getFailures() const { return failures; }
    eco::ResourceAmount const& getWanted() const { return resourceToReceive; }
    ResourceSlot* getSource() const { return slotFrom; }
    ResourceSlot* getDestination() const { return slotTo; }
    int getSourceTypes() const { return sourceTypes; }

protected:
    // listReferences without its check of the type: for a subclass whose dependsOn is this one.
    bool listPickUpReferences(std::vector<MapObject const*>* out) const;
    explicit PickUpTask(std::string const& key);
    PickUpTask(std::string const& key, Unit* unit, eco::ResourceAmount const& wanted, ResourceSlot* to,
               ResourceSlotType sourceTypes, float pickUpSeconds);

    // For pick-ups that choose what to fetch, and from where, when they start.
    void setWanted(eco::ResourceAmount const& wanted) { resourceToReceive = wanted; }
    void setSource(ResourceSlot* slot) { slotFrom = slot; }
    void setDestination(ResourceSlot* slot) { slotTo = slot; }

    PickupTaskState state;

private:
    friend struct UnitSerializer;

    int failures;
    eco::ResourceAmount resourceToReceive;
    ResourceSlot* slotFrom;
    ResourceSlot* slotTo;
    int sourceTypes;
    float pickUpSeconds;
    bool pickUpInside;
    float deliverySeconds;
    bool deliveryInside;
    bool complainWhenMissing;
};

// Walks to a building, a visitor slot or the nearest building of a class, stays there and
// records a satisfaction sample.
class VisitBuildingTask : public UnitTask {
public:
    static const std::string factoryKey;
    // Failed walks towards the target after which the visit counts as unreachable.
    static const int kMaxFailures = 4;

    VisitBuildingTask();
    // The nearest building of the class.
    VisitBuildingTask(Unit* unit, BuildingClass const* buildingClass);
    // That building or visitor slot; one of both must be given.
    VisitBuildingTask(Unit* unit, Building* building, VisitorSlot* slot);

    bool update(float dt) override;
    // Finished once it reached its target, whatever the unit does.
    bool isIdleWhileUnitBusy() const override { return !(searched && reached); }
    bool onlyAwaitsSearch() const override { return !searched; }
    bool dependsOn(MapObject* object) override;
    bool listReferences(std::vector<MapObject const*>* out) const override;

    // value within [0, 1].
    virtual void setSatisfactionFor(std::string const& need, float value);
    // A search for the target; fills building when it searched by class.
    virtual int findPathToTarget(Path* path, bool forced);
    virtual void onTargetReached(Building* building, VisitorSlot* slot);
    virtual void onTargetUnreachable();

    void setVisitDuration(float seconds) { visitDuration = seconds; }
    void setVisitInside(bool inside) { visitInside = inside; }
    float getVisitDuration() const { return visitDuration; }
    bool getVisitInside() const { return visitInside; }
    Building* getBuilding() const { return building; }
    BuildingClass const* getBuildingClass() const { return buildingClass; }
    VisitorSlot* getSlot() const { return slotToVisit; }
    std::string const& getNeed() const { return satisfactionNeed; }
    float getValue() const { return satisfactionValue; }
    int getFailures() const { return failures; }

protected:
    // listReferences without its check of the type: for a subclass whose dependsOn is this one.
    bool listVisitReferences(std::vector<MapObject const*>* out) const;
    explicit VisitBuildingTask(std::string const& key);
    VisitBuildingTask(std::string const& key, Unit* unit, BuildingClass const* buildingClass);
    VisitBuildingTask(std::string const& key, Unit* unit, Building* building, VisitorSlot* slot);

    // The economy of the unit's game, or null.
    eco::Economy* economy() const;
    // For visits that search their target themselves (findPathToTarget).
    void setTarget(Building* b, VisitorSlot* slot)
    {
        building = b;
        slotToVisit = slot;
    }

private:
    friend struct UnitSerializer;

    // The update of a frame in which the unit is idle.
    bool updateIdle();

    // Read by every frame's update: next to the base's fields. Measured without gain: the stay
    // and the need (as a shared text) in the first line as well, for the walk's end; the second
    // line, written as the task is made, is then missed there instead.
    bool searched;
    bool reached;
    bool buildingDeleted;
    bool visitInside;
    int failures;
    Building* building;
    BuildingClass const* buildingClass;
    VisitorSlot* slotToVisit;
    float visitDuration;
    float satisfactionValue;
    std::string satisfactionNeed;
};

// A visit that also takes an amount of a resource from the building; the consumption
// sample scales with the share it got.
class VisitBuildingAndConsumeTask : public VisitBuildingTask {
public:
    static const std::string factoryKey;

    VisitBuildingAndConsumeTask();
    // The nearest building of the class, 10 seconds inside.
    VisitBuildingAndConsumeTask(Unit* unit, BuildingClass const* buildingClass, eco::ResourceAmount const& consumed);
    ~VisitBuildingAndConsumeTask() override {}

    void onTargetReached(Building* building, VisitorSlot* slot) override;
    void onTargetUnreachable() override;
    // Not for this task: it has a visit and a consume satisfaction.
    void setSatisfactionFor(std::string const& need, float value) override;
    virtual void setVisitSatisfaction(std::string const& need, float value);
    virtual void setConsumeSatisfaction(std::string const& need, float value);

    eco::ResourceAmount const& getConsumed() const { return consumed; }

private:
    friend struct UnitSerializer;

    eco::ResourceAmount consumed;
    std::string visitNeed;
    float visitValue;
    std::string consumeNeed;
    float consumeValue;
};

}  // namespace map
}  // namespace game

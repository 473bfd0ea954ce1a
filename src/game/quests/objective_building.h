/*
 * Splits each goal into two objects. An objective holds what the quest asks for, is filled by
 * parse and is then only read through const pointers; a tracker holds the state of one running
 * quest and listens to the game. createTracker links the two, after which the tracker must be
 * initialized before its callbacks can arrive. Most trackers here build on
 * ObjectiveCountingTracker and add just the listener interface and the filter for their event.
 */
#pragma once
// Objectives about buildings and streets: how many buildings of a class stand, and how many
// were constructed, begun, repaired, staffed or emptied, and how many streets were built.
#include "game/game_listeners.h"
#include "game/map/tilemap.h"
#include "game/quests/quest.h"

namespace game {

namespace map {
// Declared only, which is enough because this header uses nothing but pointers to these two.
class BuildingClass;
class StreetType;
}  // namespace map

// A building class (null: any building) and a count of at least 1.
class ObjectiveBuildingBase : public Objective {
public:
    // `type` must name a registered building class when given; `count` at least 1 (absent: 1).
    bool parse(QuestAttributes const& attributes) override;
    float getTargetValue() const override { return static_cast<float>(count); }
    std::string getIcon() const override { return "res_building.png"; }

    map::BuildingClass const* getBuildingClass() const { return buildingClass; }
    int getCount() const { return count; }
    // No class, or the building's class.
    bool matches(map::Building const* building) const;

protected:
    // Taken from BuildingClass::findInstance and not deleted here. Null stands for any building.
    map::BuildingClass const* buildingClass = nullptr;
    // Trackers divide by this for their progress, so it must not become 0.
    int count = 1;
};

// Buildings of the class standing on the map.
class ObjectiveBuildingAvailable : public ObjectiveBuildingBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Counts buildings finished while the tracker is listening. Those that stood before don't help,
// unlike with ObjectiveBuildingAvailable.
class ObjectiveBuildingConstructed : public ObjectiveBuildingBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Counts at the start of construction, judged by the class announced with the event.
class ObjectiveBuildingConstructionStarted : public ObjectiveBuildingBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Uses the shared class and count and differs in the event its tracker listens for and in the
// icon.
class ObjectiveBuildingRepaired : public ObjectiveBuildingBase {
public:
    std::string getIcon() const override { return "res_repair.png"; }
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Staff changes; with trigger "command" the player's orders count instead of completed ones.
class ObjectiveBuildingStaffBase : public ObjectiveBuildingBase {
public:
    // Reads the trigger in addition to the attributes of the base class, and fails only where the
    // base class fails.
    bool parse(QuestAttributes const& attributes) override;
    bool countsCommands() const { return commandTrigger; }

private:
    // Chooses which of the tracker's two callbacks counts: true for the one before the change,
    // false for the one after it.
    bool commandTrigger = false;
};

// Workers assigned.
class ObjectiveBuildingAssigned : public ObjectiveBuildingStaffBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Workers taken away.
class ObjectiveBuildingDeassigned : public ObjectiveBuildingStaffBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Street constructions of a type (null: any), one per event whatever the street's length.
class ObjectiveStreetConstructed : public Objective {
public:
    bool parse(QuestAttributes const& attributes) override;
    float getTargetValue() const override { return static_cast<float>(count); }
    std::string getIcon() const override { return "res_streets.png"; }
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;

    map::StreetType const* getStreetType() const { return streetType; }
    int getCount() const { return count; }

private:
    // Found by name among StreetType::getInstances() and not deleted here.
    map::StreetType const* streetType = nullptr;
    // Stays 0 until parse succeeds, as the count has no default for streets. A tracker made from
    // an unparsed objective would have a goal of 0.
    int count = 0;
};

}  // namespace game

// A tracker that counts events up to its goal and saves the count; once satisfied it stays so.
class ObjectiveCountingTracker : public game::ObjectiveTracker {
public:
    // Copies the goal, so that counting and progress don't depend on the concrete type of the
    // objective.
    ObjectiveCountingTracker(game::QuestTracker* owner, game::Objective const* objective, int goal)
        : ObjectiveTracker(owner, objective), m_goal(goal)
    {
    }
    // A goal of 0 gives 0 instead of a division by zero. The count isn't capped, so 6 events for a
    // goal of 5 would read as 1.2.
    float getProgress() const override { return m_goal > 0 ? static_cast<float>(m_count) / m_goal : 0.0f; }
    bool serialize(game::DataChunk* chunk) const override;
    bool deserialize(game::DataChunk* chunk) override;
    int getCount() const { return m_count; }
    // Compares the count with the goal; runs after each counted event and after loading.
    void checkCondition();

protected:
    // Derived trackers call this once per event that passed their filter. It also tests the goal,
    // so they needn't do so themselves.
    void countOne();

private:
    int m_goal;
    // The only value this tracker saves. It grows by one per counted event and is never negative
    // after loading.
    int m_count = 0;
};

// Derives the state from the map instead of from a saved count, so it has nothing of its own to
// serialize and overrides only deserialize, to check again.
class ObjectiveBuildingAvailableTracker : public game::ObjectiveTracker, public game::map::TileMapListener {
public:
    ObjectiveBuildingAvailableTracker(game::QuestTracker* owner, game::ObjectiveBuildingAvailable const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    float getProgress() const override;
    bool deserialize(game::DataChunk* chunk) override;
    void onObjectAdded(game::map::MapObject const* object) override;
    void checkCondition();

private:
    // Matching buildings on the map, counting no further than `limit` when it is positive.
    int countBuildings(int limit) const;
    game::ObjectiveBuildingAvailable const* objective() const;
    // The map this tracker is registered with, kept so that the listener is removed from the same
    // map it was added to. Null before initialize and after stopWatching.
    game::map::TileMap* m_map = nullptr;
};

// The listener base comes second, so its address can differ from that of the tracker. Registration
// therefore goes through a cast to the interface.
class ObjectiveBuildingConstructedTracker : public ObjectiveCountingTracker, public game::ConstructionListener {
public:
    ObjectiveBuildingConstructedTracker(game::QuestTracker* owner, game::ObjectiveBuildingConstructed const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    void onBuildingConstructed(game::map::Building* building) override;
};

// Shares the listener interface with the tracker above but overrides the callback for the start of
// construction.
class ObjectiveBuildingConstructionStartedTracker : public ObjectiveCountingTracker, public game::ConstructionListener {
public:
    ObjectiveBuildingConstructionStartedTracker(game::QuestTracker* owner,
                                                game::ObjectiveBuildingConstructionStarted const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    void onBuildingConstructionStarted(game::map::Building* building,
                                       game::map::BuildingClass const* buildingClass) override;
};

class ObjectiveBuildingRepairedTracker : public ObjectiveCountingTracker, public game::BuildingRepairedListener {
public:
    ObjectiveBuildingRepairedTracker(game::QuestTracker* owner, game::ObjectiveBuildingRepaired const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    void onBuildingRepaired(game::map::Building* building) override;
};

// Overrides both callbacks of an assignment and lets the objective's trigger decide which one
// counts.
class ObjectiveBuildingAssignedTracker : public ObjectiveCountingTracker, public game::BuildingAssignListener {
public:
    ObjectiveBuildingAssignedTracker(game::QuestTracker* owner, game::ObjectiveBuildingAssigned const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    void onUnitWillBeAssigned(game::map::Unit* unit, game::map::Building* building,
                              game::map::UnitClass* unitClass) override;
    void onUnitAssigned(game::map::Unit* unit, game::map::Building* building, game::map::UnitClass* unitClass) override;

private:
    // The same object the base class holds, kept with its concrete type so the callbacks need no
    // cast. It isn't owned.
    game::ObjectiveBuildingAssigned const* m_objective;
};

// Mirrors ObjectiveBuildingAssignedTracker for workers leaving a building.
class ObjectiveBuildingDeassignedTracker : public ObjectiveCountingTracker, public game::BuildingAssignListener {
public:
    ObjectiveBuildingDeassignedTracker(game::QuestTracker* owner, game::ObjectiveBuildingDeassigned const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    void onUnitWillBeDeassigned(game::map::Unit* unit, game::map::Building* building) override;
    void onUnitDeassigned(game::map::Unit* unit, game::map::Building* building) override;

private:
    game::ObjectiveBuildingDeassigned const* m_objective;
};

class ObjectiveStreetConstructedTracker : public ObjectiveCountingTracker, public game::StreetConstructionListener {
public:
    ObjectiveStreetConstructedTracker(game::QuestTracker* owner, game::ObjectiveStreetConstructed const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    void onStreetConstructed(game::map::Path const& path, game::map::StreetType const* streetType) override;

private:
    // Not owned. Gives the callback the street type to compare with.
    game::ObjectiveStreetConstructed const* m_objective;
};

/*
 * Parses building and street objectives from quest attributes and creates the trackers that follow
 * them during a game. A tracker registers as a listener in initialize, hears about changes through
 * its callbacks and reports back with setState; stopWatching undoes the registration. Two ways of
 * measuring exist side by side. The tracker for standing buildings saves nothing and recounts the
 * map's objects, so its state can go back to running. The others add up events in
 * ObjectiveCountingTracker, whose count goes into the savegame because past events can't be
 * recounted.
 */
#include "game/quests/objective_building.h"

#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/tilemap.h"
#include "game/quests/quest_attributes.h"
#include "game/savegames/datachunk.h"

using game::GameInstance;
using game::QuestState_Running;
using game::QuestState_Succeeded;

namespace game {

namespace {
// A whole count of at least 1 when given; `fallback` when absent or not a number.
bool parseCount(QuestAttributes const& attributes, int fallback, int* count)
{
    // Starting from the fallback lets an absent count pass through the same conversion as a given
    // one.
    double number = fallback;
    if (attributeNumber(attributes, "count", &number) && number < 1.0) {
        // Refused before the cast, so 0.5 is an error here. Fractions above 1 are cut off instead:
        // 2.7 becomes 2.
        return false;
    }
    *count = static_cast<int>(number);
    // Guards against a fallback below 1, which the test above doesn't look at.
    return *count >= 1;
}
}  // namespace

// An unknown class name fails the parse instead of leaving buildingClass null, because null means
// any building and a misspelt type would then be met by everything.
bool ObjectiveBuildingBase::parse(QuestAttributes const& attributes)
{
    std::string type;
    if (attributeGiven(attributes, "type", &type)) {
        buildingClass = map::BuildingClass::findInstance(type);
        if (!buildingClass) {
            return false;
        }
    }
    return parseCount(attributes, 1, &count);
}

// A null building is refused even when any class will do. Callers rely on this: countBuildings
// passes the result of a dynamic_cast, which is null for map objects that aren't buildings.
bool ObjectiveBuildingBase::matches(map::Building const* building) const
{
    return building && (!buildingClass || building->getClass() == buildingClass);
}

// Hands a new tracker to the caller. The tracker holds a pointer to this objective and reads class
// and count through it, so the objective must outlive it. The same goes for the other
// createTracker methods.
ObjectiveTracker* ObjectiveBuildingAvailable::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveBuildingAvailableTracker(tracker, this);
}

ObjectiveTracker* ObjectiveBuildingConstructed::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveBuildingConstructedTracker(tracker, this);
}

ObjectiveTracker* ObjectiveBuildingConstructionStarted::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveBuildingConstructionStartedTracker(tracker, this);
}

ObjectiveTracker* ObjectiveBuildingRepaired::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveBuildingRepairedTracker(tracker, this);
}

// Reads the trigger, then leaves type and count to the base class. Any trigger other than
// "command", or none, selects completed changes; an unknown word is no parse error.
bool ObjectiveBuildingStaffBase::parse(QuestAttributes const& attributes)
{
    std::string trigger;
    commandTrigger = attributeGiven(attributes, "trigger", &trigger) && trigger == "command";
    return ObjectiveBuildingBase::parse(attributes);
}

ObjectiveTracker* ObjectiveBuildingAssigned::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveBuildingAssignedTracker(tracker, this);
}

ObjectiveTracker* ObjectiveBuildingDeassigned::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveBuildingDeassignedTracker(tracker, this);
}

// Unlike the building objectives, this one has no default count: a missing, non-numeric or too
// small count fails the parse.
bool ObjectiveStreetConstructed::parse(QuestAttributes const& attributes)
{
    double number = 0.0;
    if (!attributeNumber(attributes, "count", &number) || number < 1.0) {
        return false;
    }
    // The fraction is dropped, so 3.9 asks for 3 streets. The check above ensures that at least 1
    // is left.
    count = static_cast<int>(number);
    std::string type;
    if (attributeGiven(attributes, "type", &type)) {
        // Cleared before the search so that null afterwards means the name matched no street type,
        // even if parse ran before with another type.
        streetType = nullptr;
        for (map::StreetType const* candidate : map::StreetType::getInstances()) {
            if (candidate->getName() == type) {
                streetType = candidate;
                break;
            }
        }
        if (!streetType) {
            return false;
        }
    }
    return true;
}

ObjectiveTracker* ObjectiveStreetConstructed::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveStreetConstructedTracker(tracker, this);
}

}  // namespace game

// ---- Counting ----

bool ObjectiveCountingTracker::serialize(game::DataChunk* chunk) const
{
    // Written with a fixed width of 32 bits, matching what deserialize reads.
    chunk->write(static_cast<int32_t>(m_count));
    return true;
}

// Restores the count and tests it at once, so a tracker saved with its goal reached succeeds on
// loading without waiting for another event. When the read fails, the current count stays
// untouched.
bool ObjectiveCountingTracker::deserialize(game::DataChunk* chunk)
{
    int32_t count = 0;
    if (!chunk->read(&count)) {
        return false;
    }
    // A negative count would demand extra events, so it is raised to 0.
    m_count = count < 0 ? 0 : count;
    checkCondition();
    return true;
}

void ObjectiveCountingTracker::countOne()
{
    ++m_count;
    checkCondition();
}

// Only ever moves the state to succeeded. There is no branch back to running, since events once
// counted are not taken back. With a goal of 3, the calls at counts 1 and 2 do nothing and the one
// at 3 succeeds.
void ObjectiveCountingTracker::checkCondition()
{
    if (m_count >= m_goal) {
        setState(QuestState_Succeeded);
    }
}

// ---- Buildings standing ----

ObjectiveBuildingAvailableTracker::ObjectiveBuildingAvailableTracker(game::QuestTracker* owner,
                                                                     game::ObjectiveBuildingAvailable const* objective)
    : ObjectiveTracker(owner, objective)
{
}

// The cast holds because the constructor accepts no other kind of objective.
game::ObjectiveBuildingAvailable const* ObjectiveBuildingAvailableTracker::objective() const
{
    return static_cast<game::ObjectiveBuildingAvailable const*>(getObjective());
}

// The base class goes first because the check at the end reaches the map through getGame(). That
// check lets buildings already standing satisfy the objective without any new one being added.
void ObjectiveBuildingAvailableTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    m_map = game ? game->getTileMap() : nullptr;
    if (m_map) {
        m_map->addListener(this);
    }
    checkCondition();
}

// Clearing m_map makes a second call harmless and tells that no listener is registered.
void ObjectiveBuildingAvailableTracker::stopWatching()
{
    if (m_map) {
        m_map->removeListener(this);
        m_map = nullptr;
    }
}

// Walks all objects of the map and tests each against the objective. It asks the game for the map
// instead of using m_map, so progress can still be computed after stopWatching. Without a game or
// a map the count is 0.
int ObjectiveBuildingAvailableTracker::countBuildings(int limit) const
{
    GameInstance* game = getGame();
    game::map::TileMap* tileMap = game ? game->getTileMap() : nullptr;
    if (!tileMap) {
        return 0;
    }
    int found = 0;
    for (game::map::MapObject* object : tileMap->getObjects()) {
        if (objective()->matches(dynamic_cast<game::map::Building const*>(object))) {
            ++found;
            // A limit of 0 turns the early exit off. With a limit of 3 and 40 matching buildings
            // the walk ends at the third.
            if (limit > 0 && found >= limit) {
                break;
            }
        }
    }
    return found;
}

// Counts without a limit, so the result can exceed 1: 7 buildings for a goal of 5 give 1.4. The
// division relies on parse having ensured a count of at least 1.
float ObjectiveBuildingAvailableTracker::getProgress() const
{
    return static_cast<float>(countBuildings(0)) / static_cast<float>(objective()->getCount());
}

// Nothing is read from the chunk, as the map itself holds the answer. The map's objects should be
// in place by now, or they are missed by this check.
bool ObjectiveBuildingAvailableTracker::deserialize(game::DataChunk*)
{
    checkCondition();
    return true;
}

// The cast only spares a recount for objects that aren't buildings; class and count are judged in
// checkCondition.
void ObjectiveBuildingAvailableTracker::onObjectAdded(game::map::MapObject const* object)
{
    if (dynamic_cast<game::map::Building const*>(object)) {
        checkCondition();
    }
}

// Sets the state both ways from a fresh count. Passing the goal as the limit is enough, since only
// reaching it matters here, not by how much it is exceeded.
void ObjectiveBuildingAvailableTracker::checkCondition()
{
    int const goal = objective()->getCount();
    setState(countBuildings(goal) >= goal ? QuestState_Succeeded : QuestState_Running);
}

// ---- Construction, repairs, staff, streets ----

ObjectiveBuildingConstructedTracker::ObjectiveBuildingConstructedTracker(
    game::QuestTracker* owner, game::ObjectiveBuildingConstructed const* objective)
    : ObjectiveCountingTracker(owner, objective, objective->getCount())
{
}

// Needs a game that isn't null, as the registration uses it directly. No check follows, because
// buildings finished earlier don't count for this objective.
void ObjectiveBuildingConstructedTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    // The cast selects the listener interface to register under; stopWatching must name the same
    // one to remove that registration.
    game->addListener(static_cast<game::ConstructionListener*>(this));
}

void ObjectiveBuildingConstructedTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::ConstructionListener*>(this));
}

// Tests the finished building itself against the objective, which accepts any class when none was
// named.
void ObjectiveBuildingConstructedTracker::onBuildingConstructed(game::map::Building* building)
{
    if (static_cast<game::ObjectiveBuildingBase const*>(getObjective())->matches(building)) {
        countOne();
    }
}

ObjectiveBuildingConstructionStartedTracker::ObjectiveBuildingConstructionStartedTracker(
    game::QuestTracker* owner, game::ObjectiveBuildingConstructionStarted const* objective)
    : ObjectiveCountingTracker(owner, objective, objective->getCount())
{
}

void ObjectiveBuildingConstructionStartedTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->addListener(static_cast<game::ConstructionListener*>(this));
}

void ObjectiveBuildingConstructionStartedTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::ConstructionListener*>(this));
}

// Compares the announced class and leaves the building pointer unused, so matches() can't serve
// here.
void ObjectiveBuildingConstructionStartedTracker::onBuildingConstructionStarted(
    game::map::Building*, game::map::BuildingClass const* buildingClass)
{
    // The announced class counts: the building itself is still a site.
    game::map::BuildingClass const* wanted =
        static_cast<game::ObjectiveBuildingBase const*>(getObjective())->getBuildingClass();
    if (!wanted || wanted == buildingClass) {
        countOne();
    }
}

ObjectiveBuildingRepairedTracker::ObjectiveBuildingRepairedTracker(game::QuestTracker* owner,
                                                                   game::ObjectiveBuildingRepaired const* objective)
    : ObjectiveCountingTracker(owner, objective, objective->getCount())
{
}

void ObjectiveBuildingRepairedTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->addListener(static_cast<game::BuildingRepairedListener*>(this));
}

void ObjectiveBuildingRepairedTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::BuildingRepairedListener*>(this));
}

// Each matching repair event adds one, so repairing the same building twice counts twice.
void ObjectiveBuildingRepairedTracker::onBuildingRepaired(game::map::Building* building)
{
    if (static_cast<game::ObjectiveBuildingBase const*>(getObjective())->matches(building)) {
        countOne();
    }
}

ObjectiveBuildingAssignedTracker::ObjectiveBuildingAssignedTracker(game::QuestTracker* owner,
                                                                   game::ObjectiveBuildingAssigned const* objective)
    : ObjectiveCountingTracker(owner, objective, objective->getCount()), m_objective(objective)
{
}

void ObjectiveBuildingAssignedTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->addListener(static_cast<game::BuildingAssignListener*>(this));
}

void ObjectiveBuildingAssignedTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::BuildingAssignListener*>(this));
}

// Called before the assignment takes place. This handler and onUnitAssigned test countsCommands()
// in opposite ways, so an assignment that raises both events is counted once.
void ObjectiveBuildingAssignedTracker::onUnitWillBeAssigned(game::map::Unit*, game::map::Building* building,
                                                            game::map::UnitClass*)
{
    if (m_objective->countsCommands() && m_objective->matches(building)) {
        countOne();
    }
}

// The counterpart for completed assignments, used when the trigger isn't "command".
void ObjectiveBuildingAssignedTracker::onUnitAssigned(game::map::Unit*, game::map::Building* building,
                                                      game::map::UnitClass*)
{
    if (!m_objective->countsCommands() && m_objective->matches(building)) {
        countOne();
    }
}

ObjectiveBuildingDeassignedTracker::ObjectiveBuildingDeassignedTracker(
    game::QuestTracker* owner, game::ObjectiveBuildingDeassigned const* objective)
    : ObjectiveCountingTracker(owner, objective, objective->getCount()), m_objective(objective)
{
}

void ObjectiveBuildingDeassignedTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->addListener(static_cast<game::BuildingAssignListener*>(this));
}

void ObjectiveBuildingDeassignedTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::BuildingAssignListener*>(this));
}

// Splits the work with onUnitDeassigned just as the assigning tracker does: this one counts
// orders, the other one completed removals.
void ObjectiveBuildingDeassignedTracker::onUnitWillBeDeassigned(game::map::Unit*, game::map::Building* building)
{
    if (m_objective->countsCommands() && m_objective->matches(building)) {
        countOne();
    }
}

void ObjectiveBuildingDeassignedTracker::onUnitDeassigned(game::map::Unit*, game::map::Building* building)
{
    if (!m_objective->countsCommands() && m_objective->matches(building)) {
        countOne();
    }
}

ObjectiveStreetConstructedTracker::ObjectiveStreetConstructedTracker(game::QuestTracker* owner,
                                                                     game::ObjectiveStreetConstructed const* objective)
    : ObjectiveCountingTracker(owner, objective, objective->getCount()), m_objective(objective)
{
}

void ObjectiveStreetConstructedTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->addListener(static_cast<game::StreetConstructionListener*>(this));
}

void ObjectiveStreetConstructedTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::StreetConstructionListener*>(this));
}

// Compares street types by pointer, which works because parse took its pointer from the list of
// registered types. The path is ignored, so a street of ten tiles adds one, like a street of one
// tile.
void ObjectiveStreetConstructedTracker::onStreetConstructed(game::map::Path const&,
                                                            game::map::StreetType const* streetType)
{
    if (!m_objective->getStreetType() || m_objective->getStreetType() == streetType) {
        countOne();
    }
}

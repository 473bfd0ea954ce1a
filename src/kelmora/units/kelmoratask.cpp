/*
 * Carries out the everyday behaviour of units: standing idle, random walks, complaining, visits to
 * homes and decorations, and errands whose goods are consumed on delivery. Idle and walking tasks
 * prepare themselves in onStarted, and their update then acts only while the owner is in the idle
 * state. Visits and errands leave the walking to their base classes and fill in what happens on
 * arrival, delivery or failure. Sounds from these tasks pass through one shared player, and
 * satisfaction from errands goes to the economy of the unit's game.
 */
#include "kelmora/units/kelmoratask.h"

#include <cmath>
#include <typeinfo>

#include "CCPlatformMacros.h"
#include "game/eco/economy.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/pathfinder.h"
#include "game/map/pathfinder_callbacks.h"
#include "game/map/resourceslot.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "game/savegames/datachunk.h"
#include "kelmora/buildings/abstractbuildingclass.h"
#include "kelmora/units/animal_controller.h"
#include "kelmora/units/residents.h"
#include "kelmora/units/task_support.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::Building;
using game::map::Coordinate;
using game::map::MapObject;
using game::map::Path;
using game::map::TileMap;
using game::map::Unit;

// Tasks are made by these keys before their saved record is read, so a changed key no longer
// matches existing saves. The strings are built during static initialisation, so no static object
// in another source file should construct one of these tasks: it might run first.
const std::string IdleTask::factoryKey = "idle";
const std::string CruiseTask::factoryKey = "cruise";
const std::string VisitHomeTask::factoryKey = "visit_home";
const std::string VisitDecorationObjectTask::factoryKey = "visit_deco";
const std::string PickUpAndConsumeTask::factoryKey = "pickup_consume";

namespace {

const int kDefaultCruiseNodes = 5;
const int kDefaultCruiseDirections = 8;
const int kComplainDirections = 4;
const float kDefaultIdleSeconds = 5.0f;
const float kForestWaitSeconds = 10.0f;
// Weights of tasks made by key before their record is read.
const float kVisitWeight = -3.0f;
const float kErrandWeight = 1.0f;
// Forest searches: no cache lookup, no search budget.
const game::map::PathFinderFlags kForestSearchFlags =
    game::map::PathFinder_NoCacheLookup | game::map::PathFinder_NoLimitation;
const int kForestSearchIterations = 1000;
const int kForestMinDistanceLow = 30;
const int kForestMinDistanceHigh = 100;
// Tiles around the start that make a wild animal flee.
const int kFleeRadius = 2;

// Holds the one player shared by all sounds here. As a function-local static it is built on first
// use, so it can be set at any point of start-up; until then it is empty and playMapSound stays
// silent.
MapSoundPlayer& soundPlayer()
{
    static MapSoundPlayer player;
    return player;
}

std::vector<std::string> numbered(std::string const& prefix, int count)
{
    // Numbers start at 1: prefix "a_" with count 3 gives a_1, a_2 and a_3.
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        names.push_back(prefix + std::to_string(i));
    }
    return names;
}

std::string const& controllerKey(Unit const* unit)
{
    // Static, so the returned reference stays valid when there is no unit or controller.
    static const std::string none;
    game::map::UnitController const* c = unit ? unit->getUnitController() : nullptr;
    return c ? c->getTypeId() : none;
}

// Null when the unit belongs to no game; the errand callbacks then skip the satisfaction but still
// do the rest.
game::eco::Economy* economyOf(Unit const* unit)
{
    game::GameInstance* game = gameOfUnit(unit);
    return game ? &game->getEconomy() : nullptr;
}

Building* buildingAt(TileMap const* map, int x, int y)
{
    // Coordinates off the map give null, so scans around a unit at the edge need no bounds check
    // of their own.
    return map->isWithinMap(x, y) ? map->getTile(x, y)->building : nullptr;
}

bool isFameDecoration(Building const* b)
{
    return b && dynamic_cast<DecoFameBuildingClass const*>(b->getClass()) != nullptr;
}

}  // namespace

void setMapSoundPlayer(MapSoundPlayer player)
{
    soundPlayer() = std::move(player);
}

void playMapSound(std::string const& name, game::map::MapObject* at, float volume)
{
    if (soundPlayer()) {
        soundPlayer()(name, at, volume);
    }
}

// The lists are built once and returned by reference. Units with any other controller, or none,
// get the empty list, which callers must check before drawing from it.
std::vector<std::string> const& chatterSoundsOf(Unit const* unit)
{
    static const std::vector<std::string> male = numbered("sfx_townies_chatter_male_deco_object_", 7);
    static const std::vector<std::string> female = numbered("sfx_townies_chatter_female_deco_object_", 5);
    static const std::vector<std::string> none;
    std::string const& key = controllerKey(unit);
    if (key == "townie") {
        return male;
    }
    if (key == "female") {
        return female;
    }
    return none;
}

// ---- IdleTask ----

IdleTask::IdleTask() : UnitTask(factoryKey, nullptr, kWeight), duration(kDefaultIdleSeconds)
{
}

IdleTask::IdleTask(Unit* owner) : UnitTask(factoryKey, owner, kWeight), duration(kDefaultIdleSeconds)
{
}

void IdleTask::onStarted()
{
    UnitTask::onStarted();
    Unit* owner = getUnit();
    std::vector<std::string> const& sounds = chatterSoundsOf(owner);
    TileMap* map = owner->getMap();
    // An empty sound list marks a unit that doesn't chatter, so the scan is skipped.
    if (sounds.empty() || !map) {
        return;
    }
    const int x = owner->getTileX();
    const int y = owner->getTileY();
    // Looks at the unit's own tile and its eight neighbours. The first fame decoration found ends
    // the scan, so two decorations side by side still give a single sound.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (isFameDecoration(buildingAt(map, x + dx, y + dy))) {
                const int pick = zkutil::globalRand.nextInt(0, static_cast<int>(sounds.size()) - 1);
                playMapSound(sounds[static_cast<size_t>(pick)], owner, 1.0f);
                return;
            }
        }
    }
}

bool IdleTask::listReferences(std::vector<MapObject const*>*) const
{
    // True for exactly this class. A derived task gets false unless it overrides this, so one that
    // holds map objects can't pass for a task without any.
    return typeid(*this) == typeid(IdleTask);
}

bool IdleTask::update(float dt)
{
    // The clock runs only while the unit is idle; time spent in another state is not deducted.
    // From 5 s with steps of 0.5 the task ends on the tenth idle update.
    if (getUnit()->getState() != game::map::Unit_Idle) {
        return false;
    }
    duration -= dt;
    return duration <= 0.0f;
}

void IdleTask::serialize(game::DataChunk* chunk,
                         std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    UnitTask::serialize(chunk, mapping);
    // The remaining duration is not saved: a task rebuilt by the default constructor has the full
    // 5 s again.
    chunk->write(getWeight());
}

bool IdleTask::deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const&)
{
    return tasks::readWeight(this, chunk);
}

// ---- CruiseTask ----

CruiseTask::CruiseTask()
    : UnitTask(factoryKey, nullptr, kWeight), started(false), maxNodes(kDefaultCruiseNodes),
      directions(kDefaultCruiseDirections)
{
}

CruiseTask::CruiseTask(Unit* owner, int maxNodes_, int directions_)
    : UnitTask(factoryKey, owner, kWeight), started(false), maxNodes(maxNodes_), directions(directions_)
{
}

// Plans the walk that update later starts. A wild animal first checks the 5 by 5 tiles around it
// for a volatile building and, if there is one, heads for a forest instead of wandering. Pets and
// other units go straight to the random walk. Without a map the path stays empty and update simply
// ends the task.
void CruiseTask::onStarted()
{
    UnitTask::onStarted();
    path.clear();
    Unit* owner = getUnit();
    TileMap* map = owner->getMap();
    if (!map) {
        return;
    }
    AnimalController const* animal = dynamic_cast<AnimalController const*>(owner->getUnitController());
    if (animal && !animal->isPet()) {
        const int x = owner->getTileX();
        const int y = owner->getTileY();
        bool threatened = false;
        for (int dx = -kFleeRadius; dx <= kFleeRadius && !threatened; ++dx) {
            for (int dy = -kFleeRadius; dy <= kFleeRadius && !threatened; ++dy) {
                // Inaccessible tiles are passed over, so a volatile building on one of them does
                // not frighten the animal.
                if (map->isAccessible(x + dx, y + dy)) {
                    Building* b = map->getTile(x + dx, y + dy)->building;
                    threatened = b && b->getClass()->hasFlag(game::map::Building_Volatile);
                }
            }
        }
        if (threatened) {
            // The small forest is tried only when no large one is found. If both searches fail the
            // animal waits where it is, with an empty path, and no random walk replaces the
            // flight.
            if (!findForest("forest_2x2") && !findForest("forest_1x1")) {
                owner->wait(kForestWaitSeconds, false);
            }
            return;
        }
    }
    planRandomWalk();
}

bool CruiseTask::findForest(std::string const& typeId)
{
    Unit* owner = getUnit();
    game::map::FindBuildingByTypeId cb(typeId, kForestSearchFlags);
    cb.maxIterations = kForestSearchIterations;
    // Drawn anew for each search, so the fallback search may use a different minimum distance from
    // the first.
    cb.minDistance = zkutil::globalRand.nextInt(kForestMinDistanceLow, kForestMinDistanceHigh);
    Path found;
    // A partial path heads for a forest beyond the search budget.
    if (game::map::pathfinding::findPath(owner->getMap(), owner->getTileX(), owner->getTileY(), cb, &found) ==
        game::map::PathFinderResult_NotFound) {
        return false;
    }
    // Drops the final node, so the walk ends before the tile the search arrived at. The member
    // path is written only on success, which leaves it empty for the second search or the wait.
    found.removeLast(1);
    path = found;
    return true;
}

// Builds the path one random step at a time. It stops at the length limit, after kMaxSteps
// attempts or on a tile with no walkable neighbour, whichever comes first. Earlier tiles are not
// excluded, so the walk may turn back on itself. The unit must be on a map, which onStarted has
// checked.
void CruiseTask::planRandomWalk()
{
    Unit* owner = getUnit();
    TileMap* map = owner->getMap();
    const bool isAnimal = dynamic_cast<AnimalController const*>(owner->getUnitController()) != nullptr;
    // The same flags decide which steps are allowed and which buildings count as passable, so
    // changing them affects both.
    const game::map::PathFinderFlags flags = isAnimal ? 0 : game::map::PathFinder_Diagonal;
    Coordinate current(owner->getTileX(), owner->getTileY());
    path.addNode(current);
    std::vector<Coordinate> kept;
    std::vector<Coordinate> preferred;
    for (int attempt = 0; attempt < kMaxSteps && path.getLength() < maxNodes; ++attempt) {
        kept.clear();
        preferred.clear();
        Building const* here = buildingAt(map, current.x, current.y);
        // A unit standing in a building it can't pass through should get out first. Neighbours
        // that are free or passable are then gathered separately and take priority over the rest.
        const bool stuckInBuilding = here && !here->isPassable(flags);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                // Skips the tile itself and, with four directions or fewer, the diagonals: (1, 0)
                // stays, (1, 1) goes.
                if ((dx == 0 && dy == 0) || (directions <= 4 && dx != 0 && dy != 0)) {
                    continue;
                }
                const Coordinate next(current.x + dx, current.y + dy);
                if (!map->isWithinMap(next.x, next.y) ||
                    !map->canWalk(current.x, current.y, next.x, next.y, false, flags, nullptr)) {
                    continue;
                }
                kept.push_back(next);
                Building const* there = map->getTile(next.x, next.y)->building;
                if (stuckInBuilding && (!there || there->isPassable(flags))) {
                    preferred.push_back(next);
                }
            }
        }
        if (kept.empty()) {
            break;
        }
        // If six neighbours are walkable and two of them lead out of the building, the draw is
        // between those two. With none leading out, all six take part, so the unit keeps moving
        // inside.
        current = zkutil::globalRand.oneOf(preferred.empty() ? kept : preferred);
        path.addNode(current);
    }
}

bool CruiseTask::listReferences(std::vector<MapObject const*>*) const
{
    const std::type_info& type = typeid(*this);
    // ComplainTask is listed as well because the exact type test would otherwise turn it away.
    return type == typeid(CruiseTask) || type == typeid(ComplainTask);
}

bool CruiseTask::update(float dt)
{
    Unit* owner = getUnit();
    if (owner->getState() != game::map::Unit_Idle) {
        return false;
    }
    // The first idle update sends the unit off; the next one that finds it idle again means the
    // walk is over. The flag is set even for an empty path, so a task with nowhere to go ends on
    // its second idle update instead of hanging.
    if (!started) {
        started = true;
        if (!path.isEmpty()) {
            owner->walkPath(path);
        }
        return false;
    }
    return true;
}

void CruiseTask::serialize(game::DataChunk* chunk,
                           std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    UnitTask::serialize(chunk, mapping);
    // The path, the started flag and the limits are not saved. A task rebuilt by the default
    // constructor has 5 nodes, 8 directions and no path until onStarted plans one.
    chunk->write(getWeight());
}

bool CruiseTask::deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const&)
{
    return tasks::readWeight(this, chunk);
}

// ---- ComplainTask ----

ComplainTask::ComplainTask(Unit* owner) : CruiseTask(owner, kDefaultCruiseNodes, kComplainDirections)
{
    setWeight(kWeight);
}

bool ComplainTask::update(float dt)
{
    // The anger waits until the walk is over. The task ends in the same call that sets the timed
    // state, so it does not wait for the anger to pass.
    if (!CruiseTask::update(dt)) {
        return false;
    }
    getUnit()->setTimedState(game::map::Unit_Angry, kAngrySeconds);
    return true;
}

// ---- VisitHomeTask ----

VisitHomeTask::VisitHomeTask() : VisitBuildingTask(factoryKey)
{
    // Stands in for the real weight on a task made by key, which has no owner or home yet.
    setWeight(kVisitWeight);
}

VisitHomeTask::VisitHomeTask(Unit* owner, Building* home, game::map::VisitorSlot* slot)
    : VisitBuildingTask(factoryKey, owner, home, slot)
{
}

// ---- VisitDecorationObjectTask ----

bool VisitHomeTask::listReferences(std::vector<MapObject const*>* out) const
{
    // The exact type is tested first, so for a derived task nothing is added to the list.
    return typeid(*this) == typeid(VisitHomeTask) && listVisitReferences(out);
}

bool VisitDecorationObjectTask::listReferences(std::vector<MapObject const*>* out) const
{
    return typeid(*this) == typeid(VisitDecorationObjectTask) && listVisitReferences(out);
}

VisitDecorationObjectTask::VisitDecorationObjectTask() : VisitBuildingTask(factoryKey)
{
    setWeight(kVisitWeight);
}

VisitDecorationObjectTask::VisitDecorationObjectTask(Unit* owner, Building* decoration)
    : VisitBuildingTask(factoryKey, owner, decoration, nullptr)
{
}

void VisitDecorationObjectTask::onTargetReached(Building*, game::map::VisitorSlot*)
{
    Unit* owner = getUnit();
    std::vector<std::string> const& sounds = chatterSoundsOf(owner);
    // The check is needed because a random draw from an empty list has no result; units without
    // chatter just wait in silence.
    if (!sounds.empty()) {
        playMapSound(zkutil::globalRand.oneOf(sounds), owner, 1.0f);
    }
    owner->wait(getVisitDuration(), getVisitInside());
}

// Deliberately empty: a decoration that can't be reached brings no complaint and no waiting.
void VisitDecorationObjectTask::onTargetUnreachable()
{
}

// ---- PickUpAndConsumeTask ----

bool PickUpAndConsumeTask::listReferences(std::vector<MapObject const*>* out) const
{
    return typeid(*this) == typeid(PickUpAndConsumeTask) && listPickUpReferences(out);
}

PickUpAndConsumeTask::PickUpAndConsumeTask() : PickUpTask(factoryKey), satisfactionValue(0.0f)
{
    setWeight(kErrandWeight);
}

// The satisfaction starts without a name and at 0. Call setSatisfaction before the errand ends,
// since delivery and failure both report the name as it then stands.
PickUpAndConsumeTask::PickUpAndConsumeTask(Unit* owner, game::eco::ResourceAmount const& wanted,
                                           game::map::ResourceSlot* target, int sourceMask)
    : PickUpTask(factoryKey, owner, wanted, target, static_cast<game::map::ResourceSlotType>(sourceMask), 0.0f),
      satisfactionValue(0.0f)
{
}

void PickUpAndConsumeTask::setSatisfaction(std::string const& name, float value)
{
    satisfactionName = name;
    satisfactionValue = value;
}

Building* PickUpAndConsumeTask::consumingBuilding() const
{
    game::map::ResourceSlot* slot = getDestination();
    return slot ? slot->getBuilding() : nullptr;
}

// Consumes the delivery: the owner stays inside, the stock is emptied and the economy is told. A
// destination slot with a building is a precondition.
void PickUpAndConsumeTask::onDelivered()
{
    Building* building = consumingBuilding();
    CCAssert(building != nullptr, "work_house");
    Unit* owner = getUnit();
    owner->wait(kStaySeconds, true);
    // Empties the whole stock, not just this load: with 2 left from before and 5 brought, all 7
    // go.
    getDestination()->getStock()->setAmount(0.0f);
    if (game::eco::Economy* economy = economyOf(owner)) {
        economy->satisfyAtBuilding(owner, building, satisfactionName, satisfactionValue);
    }
}

// Counterpart of onDelivered for an errand that comes to nothing: the owner complains for as long
// as a meal would have taken, and the same satisfaction is reported with the value 0, not tied to
// a building.
void PickUpAndConsumeTask::onFailed()
{
    CCAssert(consumingBuilding() != nullptr, "work_house");
    Unit* owner = getUnit();
    owner->setTimedState(game::map::Unit_Complaining, kStaySeconds);
    if (game::eco::Economy* economy = economyOf(owner)) {
        economy->satisfy(owner, satisfactionName, 0.0f);
    }
}

void PickUpAndConsumeTask::serializeOwnFields(game::DataChunk* chunk,
                                              std::map<game::map::MapObject const*, unsigned short> const&) const
{
    // Name first, then value; deserializeOwnFields reads them in this order, so change both
    // together.
    chunk->writeString(satisfactionName);
    chunk->write(satisfactionValue);
}

// Refuses a record with a missing, infinite or NaN value, which would otherwise reach the economy
// on delivery. The destination slot must already be restored when this runs, because the consuming
// building is looked up through it.
bool PickUpAndConsumeTask::deserializeOwnFields(game::DataChunk* chunk,
                                                std::map<unsigned short, game::map::MapObject*> const&)
{
    satisfactionName = chunk->readString();
    // Without a consuming building the errand could neither deliver nor fail.
    return chunk->read(&satisfactionValue) && std::isfinite(satisfactionValue) && consumingBuilding() != nullptr;
}

}  // namespace kelmora

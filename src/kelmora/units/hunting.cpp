/*
 * Runs the hunt for a cabin's meat. HunterUnit hands out a HunterTask, which moves from search to
 * aiming, arrow flight, hit and finish; each update() looks at the unit's own state first, so the
 * two have to be changed together. FindPrey tells the path finder where a deer can be shot from,
 * and a DeerRendezvousTask marks the chosen deer as taken. The hit replaces the deer with a
 * DeerCorpse building, from which an ordinary PickUpTask carries the meat to the cabin. The hunter
 * holds a bare pointer to the deer, which dependsOn(), releaseDeer() and makeCorpse() clear.
 */
#include "kelmora/units/hunting.h"

#include <algorithm>
#include <typeinfo>

#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/map/building.h"
#include "game/map/buildingtickets.h"
#include "game/map/direction.h"
#include "game/map/idrawable.h"
#include "game/map/object_serialization.h"
#include "game/map/resourceslot.h"
#include "game/map/tile.h"
#include "game/map/unit_tasks.h"
#include "game/savegames/datachunk.h"
#include "game/shared_text.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/jobs.h"
#include "kelmora/units/residents.h"
#include "kelmora/units/task_support.h"

namespace kelmora {

using game::eco::ResourceAmount;
using game::map::Building;
using game::map::Coordinate;
using game::map::MapObject;
using game::map::ResourceSlot;
using game::map::Unit;

const std::string HunterTask::factoryKey = "hunting";
const std::string DeerRendezvousTask::factoryKey = "deer_rendezvous";

namespace {

const float kWeight = 1.0f;
const float kAimSeconds = 0.9f;
// Longer than any aim and flight; they end the work earlier.
const float kShootingWorkSeconds = 99.0f;
const float kNoPathSeconds = 5.0f;
const float kComplainSeconds = 5.0f;
// Paths longer than this are walked only partly before searching again.
const int kMaxApproachNodes = 9;
// Must stay below kMaxApproachNodes, so that a shortened path keeps some nodes: one of 10 nodes is
// cut to 2, one of 20 to 12.
const int kKeptBackNodes = 8;
const uint16_t kNone = 0xFFFF;
const std::string kDeerSkin = "deer";
const std::string kArrowKind = "hunter_arrow";

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// A plain object index, or kNone.
void writeIndex(game::DataChunk* chunk, MapObject const* object,
                std::map<game::map::MapObject const*, unsigned short> const& mapping)
{
    // An object that is not in the mapping is written as kNone, exactly like a null one, so the
    // reader cannot tell the two apart.
    std::map<game::map::MapObject const*, unsigned short>::const_iterator it =
        object ? mapping.find(object) : mapping.end();
    chunk->write(static_cast<uint16_t>(it == mapping.end() ? kNone : it->second));
}

// False when the index names an object that is no unit; an unknown index reads as none.
bool readUnitIndex(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping, Unit** out,
                   char const* what)
{
    uint16_t index = kNone;
    chunk->read(&index);
    *out = nullptr;
    if (chunk->hasReadError()) {
        return false;
    }
    std::map<unsigned short, game::map::MapObject*>::const_iterator it = mapping.find(index);
    if (index == kNone || it == mapping.end() || !it->second) {
        return true;
    }
    *out = dynamic_cast<Unit*>(it->second);
    if (!*out) {
        game::map::failMapLoad("the %s of a hunt is object %d, which is no unit", what, index);
        return false;
    }
    return true;
}

bool isUnitAt(Unit const* unit, int x, int y)
{
    return unit->getTileX() == x && unit->getTileY() == y;
}

}  // namespace

// ---- HunterUnit ----

game::map::UnitTask* HunterUnit::requestNewTask(Unit* unit)
{
    Building* cabin = unit->getWorkHouse();
    if (!cabin) {
        return nullptr;
    }
    ResourceSlot* slot = cabin->getResourceSlot(&resources::meat, game::map::ResourceSlot_Output);
    // A hunt starts only while the cabin has a meat output with room left, so a full cabin stops
    // its hunters until some meat has been taken away.
    if (!slot || slot->getStock()->getStockyard()->getFillRatio() >= 1.0f || tasks::isWorking(unit)) {
        return nullptr;
    }
    return new HunterTask(unit);
}

// ---- FindPrey ----

FindPrey::FindPrey(game::map::TileMap const* map_, std::vector<Unit*> const& targets_,
                   game::map::PathFinderFlags flags_)
    : IPathFinderCallback<Unit*>(flags_), map(map_), targets(targets_)
{
}

bool FindPrey::matchTile(game::map::Tile const* tile, Candidate* candidate)
{
    // Goes backwards so that the last target on a tile wins, the same choice that listCandidates()
    // makes; the two have to agree.
    for (std::vector<Unit*>::reverse_iterator it = targets.rbegin(); it != targets.rend(); ++it) {
        if (isUnitAt(*it, tile->x, tile->y)) {
            if (candidate) {
                *candidate = Candidate(*it, tile->x, tile->y, 1, 1);
            }
            return true;
        }
    }
    return false;
}

bool FindPrey::listCandidates(game::map::TileMap const* tiles, std::vector<Candidate>* out)
{
    // A tile's candidate is the last target standing on it; tiles from the last column and
    // row down, as the scan meets them.
    struct Hit {
        long long key;
        size_t index;
    };
    std::vector<Hit> hits;
    hits.reserve(targets.size());
    const long long height = tiles->getHeight();
    // The key numbers the tiles column by column: at height 100, tile (3, 7) has key 307 and (4,
    // 0) has 400, so (4, 0) comes first. Targets off the map are dropped, because a y outside the
    // height would give the key of a tile in another column. As height is a long long, the product
    // is not computed in int.
    for (size_t i = 0; i < targets.size(); ++i) {
        const int x = targets[i]->getTileX();
        const int y = targets[i]->getTileY();
        if (tiles->isWithinMap(x, y)) {
            hits.push_back(Hit{x * height + y, i});
        }
    }
    std::sort(hits.begin(), hits.end(),
              [](Hit const& a, Hit const& b) { return a.key != b.key ? a.key > b.key : a.index > b.index; });
    for (size_t i = 0; i < hits.size(); ++i) {
        // Within one tile the highest index was sorted to the front, so each further hit with the
        // same key is an earlier target and is skipped.
        if (i > 0 && hits[i].key == hits[i - 1].key) {
            continue;
        }
        Unit* target = targets[hits[i].index];
        out->push_back(Candidate(target, target->getTileX(), target->getTileY(), 1, 1));
    }
    return true;
}

// The goal is a tile to shoot from, not the deer's own tile. Squares are compared, which needs no
// root: an offset of 3 and 4 counts as 25. The line to the deer is checked only once the distance
// fits.
bool FindPrey::hasReached(Candidate const& candidate, Coordinate const& c)
{
    const int dx = c.x - candidate.x;
    const int dy = c.y - candidate.y;
    if (dx * dx + dy * dy > kRangeSquared) {
        return false;
    }
    return map->isLineWalkable(c, Coordinate(candidate.x, candidate.y), false);
}

// ---- HunterTask ----

HunterTask::HunterTask()
    : UnitTask(factoryKey, nullptr, 0.0f), myDeer(nullptr), timer(0.0f), failures(0), state(Hunter_Search)
{
}

HunterTask::HunterTask(Unit* owner)
    : UnitTask(factoryKey, owner, kWeight), myDeer(nullptr), timer(0.0f), failures(0), state(Hunter_Search)
{
}

// Acts only while the unit is idle or working; during walking, complaining or a failed path the
// task just waits. Each transition that ends the work also sets the unit idle, so the next call
// can enter the idle branch.
bool HunterTask::update(float dt)
{
    Unit* owner = getUnit();
    switch (owner->getState()) {
    case game::map::Unit_Idle:
        if (state == Hunter_Hit) {
            makeCorpse();
        } else if (state == Hunter_Search) {
            search();
        }
        break;
    case game::map::Unit_Working:
        if (state == Hunter_FireArrow) {
            timer -= dt;
            if (timer < 0.0f) {
                shoot();
            }
        } else if (state == Hunter_WaitForArrow) {
            timer -= dt;
            if (timer < 0.0f) {
                state = Hunter_Hit;
                owner->setState(game::map::Unit_Idle);
            }
        } else if (state == Hunter_Hit) {
            // A hunt saved while aiming or shooting is loaded as a hit, possibly with the unit
            // still at work. Setting it idle lets the next update place the corpse.
            owner->setState(game::map::Unit_Idle);
        }
        break;
    default: break;
    }
    return state == Hunter_Finished;
}

void HunterTask::search()
{
    Unit* owner = getUnit();
    game::map::TileMap* map = owner->getMap();
    bool forced = false;
    // A deferred search leaves the state at Hunter_Search, so the next idle update simply tries
    // again.
    if (owner->shouldDeferPathFinding(&forced)) {
        return;
    }
    Building* cabin = owner->getWorkHouse();
    if (!map) {
        state = Hunter_Finished;
        return;
    }
    std::vector<Unit*> targets;
    // Once a deer is held, it is the only target. Otherwise every deer on the map counts, except
    // those about to be deleted and those already held by a rendezvous, which belong to a hunt in
    // progress.
    if (myDeer) {
        targets.push_back(myDeer);
    } else {
        // Skins are shared texts: one pointer for every deer.
        static std::string const* const deerSkin = game::sharedText(kDeerSkin);
        for (MapObject* object : map->getObjects()) {
            Unit* other = object->asUnit();
            if (other && &other->getSkin() == deerSkin && !map->isEnqueuedForDeletion(other) &&
                !dynamic_cast<DeerRendezvousTask*>(other->getActiveTask())) {
                targets.push_back(other);
            }
        }
    }
    game::GameInstance* game = gameOfUnit(owner);
    if (targets.empty()) {
        if (!owner->walkToBuilding(cabin, nullptr)) {
            return;
        }
        owner->setTimedState(game::map::Unit_Complaining, kComplainSeconds);
        // Opens a ticket only if the cabin has none for meat yet, so repeated empty searches do
        // not pile them up. The next search that has a target closes it again.
        if (game && cabin && !tasks::findMissingResourceTicket(game, cabin, &resources::meat)) {
            game::map::BuildingRequiresResourceTicket* ticket = new game::map::BuildingRequiresResourceTicket(
                cabin, &resources::meat, game::map::ResourceSlot_SelfGrowing);
            ticket->setText("T_GAME_HINT_HUNTER_NODEAR");
            game->getTicketHandler().openTicket(ticket);
        }
        state = Hunter_Finished;
        return;
    }
    if (game && cabin) {
        game->getTicketHandler().closeTicket(game::TicketType_BuildingRequiresResource, static_cast<MapObject*>(cabin),
                                             &resources::meat);
    }
    FindPrey cb(map, targets, forced ? game::map::kForcedWalkingFlags : game::map::kWalkingFlags);
    game::map::Path path;
    if (game::map::pathfinding::findPath(map, owner->getTileX(), owner->getTileY(), cb, &path) ==
        game::map::PathFinderResult_NotFound) {
        owner->setTimedState(game::map::Unit_NoPath, kNoPathSeconds);
        // Failures add up over the whole task, and a path found in between does not reset them.
        // Every one but the last leaves the state at search, so the hunter tries again after the
        // wait.
        if (++failures >= kMaxFailures) {
            state = Hunter_Finished;
        }
        return;
    }
    const int n = path.getLength();
    // Far away, only the first part is walked and no deer is claimed yet. The state stays at
    // search, so on arrival the choice is made anew from the deer's current positions.
    if (n > kMaxApproachNodes) {
        path.removeLast(kKeptBackNodes);
        owner->walkPath(path);
        return;
    }
    Unit* deer = cb.result;
    // The deer's old tasks go first so that the rendezvous does not queue behind them: other
    // hunters look only at the active task to see whether a deer is taken.
    if (deer != myDeer) {
        releaseDeer();
        myDeer = deer;
        deer->cancelTasks();
        deer->addTask(new DeerRendezvousTask(deer, owner));
    }
    // The path ends where FindPrey::hasReached() holds, so fewer than two nodes mean the hunter
    // can shoot from where he stands. Otherwise he walks, and the next idle update searches again
    // with this deer as the only target.
    if (n < 2) {
        aimAt(deer);
    } else {
        owner->walkPath(path);
    }
}

void HunterTask::aimAt(Unit* deer)
{
    Unit* owner = getUnit();
    const int dx = sign(deer->getTileX() - owner->getTileX());
    const int dy = sign(deer->getTileY() - owner->getTileY());
    // The signs reduce the offset to one of the eight neighbours: a deer 5 tiles away in x and -2
    // in y gives (1, -1). On the same tile there is no direction to derive, so he keeps the one he
    // has.
    if (dx || dy) {
        owner->setDirection(game::map::directionFromOffset(dx, dy));
    }
    state = Hunter_FireArrow;
    timer = kAimSeconds;
    // The timer only runs while the unit is working, so this work has to outlast both the aiming
    // and the flight.
    owner->work(kShootingWorkSeconds, false);
}

void HunterTask::shoot()
{
    Unit* owner = getUnit();
    game::map::TileMap* map = owner->getMap();
    // The deer may be gone by now, as dependsOn() can clear the pointer while he aims. The work is
    // ended here as well; otherwise he would stand there for the rest of it.
    if (!myDeer || !map) {
        state = Hunter_Finished;
        owner->setState(game::map::Unit_Idle);
        return;
    }
    game::map::Bullet* arrow = new game::map::Bullet(kArrowKind, owner->getCoordinate(), myDeer->getCoordinate());
    // The timer is reused for the flight; when it runs out, update() turns the shot into a hit.
    timer = arrow->getTimeToImpact();
    map->add(arrow);
    state = Hunter_WaitForArrow;
}

void HunterTask::makeCorpse()
{
    Unit* owner = getUnit();
    CCAssert(myDeer, "my_deer");
    Unit* deer = myDeer;
    game::map::TileMap* map = deer->getMap();
    // Set before any early return, so the hunt ends whether or not a corpse can be placed.
    state = Hunter_Finished;
    if (!map) {
        releaseDeer();
        return;
    }
    Building* corpse = buildings::deerCorpse.createInstance();
    const game::map::Direction facing = deer->getDirection();
    // Makes the direction odd: 4 becomes 5, 3 stays 3, and a negative one becomes 1.
    corpse->setDirection(static_cast<game::map::Direction>(facing < 0 ? 1 : (facing | 1)));
    const Coordinate at = deer->getCoordinate();
    // A square spiral around the deer, each ring once, up to the map's size.
    const int maxRadius = std::max(map->getWidth(), map->getHeight());
    bool placed = false;
    for (int r = 0; r <= maxRadius && !placed; ++r) {
        for (int j = -r; j <= r && !placed; ++j) {
            for (int k = -r; k <= r && !placed; ++k) {
                // Skips the inside of the square, which smaller rings have already tried: ring 0
                // is the deer's own tile, ring 1 its 8 neighbours, ring 2 the 16 around those. The
                // search stops at the first tile where the map accepts the corpse.
                if (std::max(std::abs(j), std::abs(k)) != r) {
                    continue;
                }
                const int x = at.x + j;
                const int y = at.y + k;
                placed = map->isWithinMap(x, y) && map->add(x, y, corpse);
            }
        }
    }
    if (!placed) {
        // The map did not take the corpse, so it is still owned here. The deer is let go alive.
        delete corpse;
        releaseDeer();
        return;
    }
    // Cleared before the deer leaves the map, so that the releaseDeer() call in onFinished() does
    // not touch a deer that is being deleted.
    myDeer = nullptr;
    map->enqueueForDeletion(deer);
    map->remove(deer);
    ResourceSlot* from = corpse->getResourceSlot(&resources::meat, game::map::ResourceSlot_SelfGrowing);
    CCAssert(from, "slot_from");
    Building* cabin = owner->getWorkHouse();
    ResourceSlot* to = cabin ? cabin->getResourceSlot(&resources::meat, game::map::ResourceSlot_Output) : nullptr;
    // Without a cabin or its meat output there is nowhere to bring the meat, so the corpse is
    // simply left lying.
    if (!to) {
        return;
    }
    game::map::PickUpTask* pickUp =
        new game::map::PickUpTask(owner, ResourceAmount(&resources::meat, kMeat), from, to, 0.0f);
    pickUp->setComplainWhenMissing(false);
    owner->addTaskInFront(pickUp);
}

void HunterTask::releaseDeer()
{
    // The field is cleared before the tasks are cancelled, so whatever the cancelling sets off no
    // longer finds a deer here. A second call does nothing.
    if (myDeer) {
        Unit* deer = myDeer;
        myDeer = nullptr;
        deer->cancelTasks();
    }
}

void HunterTask::onFinished()
{
    UnitTask::onFinished();
    releaseDeer();
}

void HunterTask::onCancelled()
{
    UnitTask::onCancelled();
    releaseDeer();
}

// More than a query: when asked about the held deer it also drops the pointer, which must not
// outlive the object.
bool HunterTask::dependsOn(MapObject* object)
{
    if (myDeer && static_cast<MapObject*>(myDeer) == object) {
        myDeer = nullptr;
        return true;
    }
    return false;
}

bool HunterTask::listReferences(std::vector<MapObject const*>* out) const
{
    return listOneReference(this, myDeer, out);
}

void HunterTask::onBulletHit(game::map::Bullet* bullet)
{
    BulletListener::onBulletHit(bullet);
    bullet->removeListener(this);
    if (state == Hunter_WaitForArrow) {
        state = Hunter_Hit;
        getUnit()->setState(game::map::Unit_Idle);
    }
}

void HunterTask::serialize(game::DataChunk* chunk,
                           std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    UnitTask::serialize(chunk, mapping);
    chunk->write(getWeight());
    const bool deerSaved = myDeer && mapping.count(myDeer);
    HunterState saved = state;
    // The timer is not saved, so a shot in progress is stored as a hit and the deer dies soon
    // after loading.
    if (saved == Hunter_FireArrow || saved == Hunter_WaitForArrow) {
        saved = Hunter_Hit;
    }
    // A deer that is not saved cannot die on loading: the hunt starts over.
    if (!deerSaved && saved == Hunter_Hit) {
        saved = Hunter_Search;
    }
    chunk->write(static_cast<int32_t>(saved));
    writeIndex(chunk, deerSaved ? myDeer : nullptr, mapping);
}

bool HunterTask::deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const& mapping)
{
    if (!tasks::readWeight(this, chunk)) {
        return false;
    }
    int32_t saved = 0;
    chunk->read(&saved);
    if (chunk->hasReadError() || !readUnitIndex(chunk, mapping, &myDeer, "deer")) {
        return false;
    }
    timer = 0.0f;
    failures = 0;
    // Checked before the cast, so that no value outside the enum gets in. Aiming and flight are
    // refused as well, because serialize() never writes them.
    if (saved < Hunter_Search || saved > Hunter_Finished || saved == Hunter_FireArrow || saved == Hunter_WaitForArrow) {
        game::map::failMapLoad("a hunt was saved in state %d", saved);
        return false;
    }
    state = static_cast<HunterState>(saved);
    // readUnitIndex() accepts an unknown index as no unit, so this has to be caught here:
    // makeCorpse() requires a deer.
    if (state == Hunter_Hit && !myDeer) {
        game::map::failMapLoad("a hunt that hit its deer names none");
        return false;
    }
    return true;
}

// ---- DeerRendezvousTask ----

DeerRendezvousTask::DeerRendezvousTask() : UnitTask(factoryKey, nullptr, 0.0f), rendezvousWith(nullptr)
{
}

DeerRendezvousTask::DeerRendezvousTask(Unit* deer, Unit* hunter)
    : UnitTask(factoryKey, deer, 0.0f), rendezvousWith(hunter)
{
}

bool DeerRendezvousTask::dependsOn(MapObject* object)
{
    if (rendezvousWith && static_cast<MapObject*>(rendezvousWith) == object) {
        rendezvousWith = nullptr;
        return true;
    }
    return false;
}

bool DeerRendezvousTask::listReferences(std::vector<MapObject const*>* out) const
{
    return listOneReference(this, rendezvousWith, out);
}

void DeerRendezvousTask::serialize(game::DataChunk* chunk,
                                   std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    UnitTask::serialize(chunk, mapping);
    // Unlike the hunt, no weight is written, since both constructors set it to 0; deserialize()
    // therefore reads just the index.
    writeIndex(chunk, rendezvousWith, mapping);
}

bool DeerRendezvousTask::deserialize(game::DataChunk* chunk,
                                     std::map<unsigned short, game::map::MapObject*> const& mapping)
{
    return readUnitIndex(chunk, mapping, &rendezvousWith, "hunter");
}

// ---- DeerCorpse ----

DeerCorpse::DeerCorpse()
    : BuildingClass("deer_corpse", 1, 1, game::map::Building_Volatile | 0x408 | game::map::Building_RemovedWhenDecayed)
{
    setPassableEdges(255, 255, 255, 255);
    setDecayRate(1.0f / 60.0f);
    // makeCorpse() looks this slot up as a self-growing meat slot and asserts that it exists, so
    // the type and the resource must keep matching that lookup.
    addResourceSlot(game::map::ResourceSlotClass(kMeatLoad, &resources::meat, kMeatSlotType));
}

game::map::Building* DeerCorpse::createInstance() const
{
    Building* corpse = BuildingClass::createInstance();
    // The instance gets the class id with a suffix, "deer_corpse_0", while createDrawable() uses
    // the plain name.
    corpse->setObjectTypeId(getTypeId() + "_0");
    return corpse;
}

game::drawables::IDrawable* DeerCorpse::createDrawable(Building* building) const
{
    return game::drawables::makeDrawable("deer_corpse", building);
}

}  // namespace kelmora

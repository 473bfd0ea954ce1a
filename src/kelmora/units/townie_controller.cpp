/*
 * Models a townsperson as need levels that sink with time and a fatigue value, and turns them into
 * the next task. replayFrames() lowers the levels and moves fatigue by the active task's weight.
 * requestNewTask() tries a complaint, then work, then due needs, then leisure, and goes no further
 * once a stage has produced a candidate. Because work comes before needs, levels can sink well
 * below zero while the unit keeps getting work. TaskCandidates hands one task to the caller and
 * deletes the others.
 */
#include "kelmora/units/townie_controller.h"

#include <algorithm>
#include <cmath>

#include "CCPlatformMacros.h"
#include "game/eco/economy.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tile.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "game/map/unitclass.h"
#include "game/savegames/datachunk.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/census.h"
#include "kelmora/units/kelmoratask.h"
#include "kelmora/units/residents.h"
#include "zkutil/rand.h"
#include "zkutil/weighted_choice.h"

namespace kelmora {

using game::map::Building;
using game::map::Unit;
using game::map::UnitTask;

const std::string TownieController::factoryKey = "townie";

// ---- TaskCandidates ----

TaskCandidates::~TaskCandidates()
{
    // The slot of a task that take() handed out is null by now, and deleting null does nothing.
    for (std::pair<float, UnitTask*> const& c : tasks) {
        delete c.second;
    }
}

void TaskCandidates::add(UnitTask* task, float weight)
{
    tasks.push_back(std::make_pair(weight, task));
}

UnitTask* TaskCandidates::take()
{
    if (tasks.empty()) {
        return nullptr;
    }
    UnitTask* chosen = zkutil::oneOf(tasks);
    // Blanking the slot instead of erasing it is enough to keep the destructor from deleting a
    // task the caller now owns.
    for (std::pair<float, UnitTask*>& c : tasks) {
        if (c.second == chosen) {
            c.second = nullptr;
        }
    }
    return chosen;
}

Building* standingBuildingOf(Unit const* unit)
{
    game::map::TileMap const* map = unit->getMap();
    CCAssert(map != nullptr, "map");
    const int x = unit->getTileX();
    const int y = unit->getTileY();
    CCAssert(map->isWithinMap(x, y), "isWithinMap(x, y)");
    return map->getTile(x, y)->building;
}

// ---- TownieController ----

TownieController::TownieController()
    : UnitController(factoryKey), fatigue(0.0f), wantsToWork(true), entertainmentLevel(1.0f), religionLevel(1.0f),
      tavernLevel(1.0f), homeLevel(1.0f), decorationLevel(1.0f), complainCountdown(kComplainInterval)
{
}

void TownieController::initializeForNewGame(Unit* unit)
{
    UnitController::initializeForNewGame(unit);
    complainCountdown = kFirstComplainOfNewGame;
    zkutil::Rand& r = zkutil::globalRand;
    homeLevel = r.nextFloat();
    entertainmentLevel = r.nextFloat();
    religionLevel = r.nextFloat();
    tavernLevel = r.nextFloat();
    decorationLevel = r.nextFloat();
    // Here the wish follows the fatigue: a draw of 0.8 gives fatigue 0.6 and a townsperson who
    // starts out unwilling to work, while 0.4 gives 0.3 and a willing one.
    fatigue = 0.75f * r.nextFloat();
    wantsToWork = fatigue < 0.5f;
}

void TownieController::initializeForSpawn(Unit* unit)
{
    UnitController::initializeForSpawn(unit);
    complainCountdown = kComplainInterval;
    zkutil::Rand& r = zkutil::globalRand;
    // The halved draws make the needs of a newcomer due sooner. A draw of 0.8 gives a home level
    // of 0.4, which at 0.2 per minute runs out after two minutes if the rate modifier is 1.
    homeLevel = 0.5f * r.nextFloat();
    entertainmentLevel = 0.5f * r.nextFloat();
    religionLevel = 0.5f * r.nextFloat();
    tavernLevel = 0.5f * r.nextFloat();
    decorationLevel = 0.5f * r.nextFloat();
    fatigue = 0.25f * r.nextFloat();
    wantsToWork = true;
}

void TownieController::update(Unit* unit, float dt)
{
    // A live frame uses the same arithmetic as replayed ones, so skipping frames and catching up
    // later ends at the same values.
    replayFrames(unit, dt, 1);
}

void TownieController::replayFrames(Unit* unit, float dt, uint64_t frames)
{
    game::GameInstance const* game = gameOfUnit(unit);
    UnitTask const* task = unit->getActiveTask();
    float effort = 0.0f;
    if (task) {
        const float w = task->getWeight();
        // The sign of the weight decides between tiring and resting. Weight 1 with modifier 1 adds
        // 1/300 per second, so 150 seconds raise fatigue by 0.5; a negative weight lowers it.
        const float modifier = game ? (w > 0.0f ? game->modEffort : game->modRest) : 1.0f;
        effort = dt * w * modifier / 300.0f;
    }
    const float minutes = dt / 60.0f;
    // The rates are per minute: at modifier 1 a full home level lasts five minutes and a full
    // tavern level a little over three.
    const float home = 0.2f * minutes * (game ? game->modConsumptionRateHome : 1.0f);
    const float entertainment = 0.1f * minutes * (game ? game->modConsumptionRateJousting : 1.0f);
    const float religion = 0.15f * minutes * (game ? game->modConsumptionRateChurch : 1.0f);
    const float tavern = 0.3f * minutes * (game ? game->modConsumptionRateTavern : 1.0f);
    const float decoration = 0.15f * minutes * (game ? game->modConsumptionRateDecoration : 1.0f);
    // Frame by frame: a float counted by a sum would round differently.
    for (uint64_t i = 0; i < frames; ++i) {
        if (task) {
            fatigue = std::min(kMaxFatigue, std::max(kMinFatigue, fatigue + effort));
        }
        // Unlike fatigue, the levels and the countdown have no lower bound.
        homeLevel -= home;
        entertainmentLevel -= entertainment;
        religionLevel -= religion;
        tavernLevel -= tavern;
        decorationLevel -= decoration;
        complainCountdown -= dt;
    }
}

void TownieController::updateWorkWish()
{
    // Fatigue 0.8 leaves energy 0.2, and a willing unit gives up when its draw exceeds 0.4.
    // Fatigue 0.2 leaves 0.8, and an unwilling one recovers when its draw is below 0.6. At exactly
    // 0.5 the wish stays as it is, which keeps it from flipping back and forth around the middle.
    const float energy = std::min(1.0f, std::max(0.0f, 1.0f - fatigue));
    if (wantsToWork && energy < 0.5f) {
        if (zkutil::globalRand.nextFloat() > 2.0f * energy) {
            wantsToWork = false;
        }
    } else if (!wantsToWork && energy > 0.5f) {
        if (zkutil::globalRand.nextFloat() < 2.0f * (energy - 0.5f)) {
            wantsToWork = true;
        }
    }
}

UnitTask* TownieController::requestWork(Unit* unit) const
{
    Building const* work = unit->getWorkHouse();
    // Only a workplace whose class decays can be worn out; with a decay rate of 0 durability is
    // ignored. A unit without a workplace still asks its class for a task.
    if (work && work->getClass()->getDecayRate() != 0.0f && work->getDurability() <= 0.0f) {
        return nullptr;
    }
    return unit->getUnitClass()->requestNewTask(unit);
}

UnitTask* TownieController::requestNewTask(Unit* unit)
{
    Building* standing = standingBuildingOf(unit);
    updateWorkWish();
    TaskCandidates candidates;
    if (!rollComplaint(unit, &complainCountdown, &candidates)) {
        if (wantsToWork && unit->getUnitClass()) {
            if (UnitTask* work = requestWork(unit)) {
                candidates.add(work);
            }
        }
        if (candidates.empty()) {
            addNeedVisits(unit, standing, &candidates);
        }
    }
    // addLeisure() adds at least one candidate in both of its branches, so take() has something to
    // return.
    if (candidates.empty()) {
        addLeisure(unit, &candidates);
    }
    return candidates.take();
}

// Several needs can be due at once. Each adds its candidate and refills its level, but only one
// task is taken, so the others wait until their levels run out again.
void TownieController::addNeedVisits(Unit* unit, Building* standing, TaskCandidates* out)
{
    TownCensus const& census = TownCensus::forControllers(unit->getMap());
    visitDecoration(unit, census, &decorationLevel, out);
    visitHome(unit, standing, &homeLevel, out);
    if (tavernLevel <= 0.0f && !isOfClass(standing, kTavernClass)) {
        if (census.taverns == 0) {
            recordUnsatisfied(unit, needs::tavern);
        } else {
            const float share = census.share(60.0f, census.taverns);
            // This visit carries two satisfactions, one for being there and one for drinking the
            // juice, which NeedVisit has no room for; that is why the tavern does not go through
            // visitForNeed().
            game::map::VisitBuildingAndConsumeTask* visit = new game::map::VisitBuildingAndConsumeTask(
                unit, censusClass(kTavernClass), game::eco::ResourceAmount(&resources::juice, 1.0f));
            visit->setVisitDuration(10.0f);
            visit->setVisitSatisfaction(needs::tavern, share);
            visit->setConsumeSatisfaction(needs::tavern, share);
            out->add(visit);
        }
        tavernLevel = 1.0f;
    }
    visitForNeed(unit, standing, {kChurchClass, needs::religion, 50.0f, census.churches, 10.0f}, census, &religionLevel,
                 out);
    visitForNeed(unit, standing, {kJoustingClass, needs::entertainment, 100.0f, census.joustingSites, 15.0f}, census,
                 &entertainmentLevel, out);
}

void TownieController::serialize(game::DataChunk* chunk,
                                 std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    // The order must match deserialize(). The decoration level and the complaint countdown are not
    // written, and loading leaves them untouched.
    UnitController::serialize(chunk, mapping);
    chunk->write(fatigue);
    chunk->write(wantsToWork);
    chunk->write(tavernLevel);
    chunk->write(entertainmentLevel);
    chunk->write(religionLevel);
    chunk->write(homeLevel);
}

bool TownieController::deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const&)
{
    if (!chunk->read(&fatigue) || !chunk->read(&wantsToWork)) {
        return false;
    }
    // The list repeats the writing order. A level that is not finite fails the load; an infinite
    // one would never count down to zero.
    for (float* level : {&tavernLevel, &entertainmentLevel, &religionLevel, &homeLevel}) {
        if (!chunk->read(level) || !std::isfinite(*level)) {
            return false;
        }
    }
    // The range of the fatigue is not checked here; the next frame with an active task clamps it.
    return std::isfinite(fatigue);
}

}  // namespace kelmora

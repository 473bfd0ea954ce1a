/*
 * Picks visits, complaints and idle pastimes for a resident and puts them into the caller's
 * candidate list as newly allocated tasks, which that list then owns. The visit helpers share one
 * pattern: they return while the given level is above zero, otherwise they try to add a task and
 * refill the level to 1.0. The refill happens on the request, not on a successful visit, so a need
 * is offered once and then waits for its level to run down again. The levels and the countdown
 * belong to the caller; nothing is remembered here.
 */
#include "kelmora/units/residents.h"

#include "game/eco/economy.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/census.h"
#include "kelmora/units/kelmoratask.h"
#include "kelmora/units/townie_controller.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::Building;
using game::map::Unit;

const char* const kTavernClass = "building_tavern";
const char* const kChurchClass = "building_church";
const char* const kJoustingClass = "building_jousting";
const char* const kMarketClass = "building_market";

namespace {

const float kVisitSeconds = 10.0f;
const int kStrollNodes = 10;
const int kStrollDirections = 8;
const int kMinIdleSeconds = 6;
const int kMaxIdleSeconds = 10;

}  // namespace

game::GameInstance* gameOfUnit(Unit const* unit)
{
    game::map::TileMap* map = unit ? unit->getMap() : nullptr;
    return map ? map->getGame() : nullptr;
}

game::map::BuildingClass const* censusClass(const char* key)
{
    return game::map::BuildingClass::findInstance(key);
}

bool isOfClass(Building const* building, const char* key)
{
    return building && building->getClass() == censusClass(key);
}

void recordUnsatisfied(Unit* unit, std::string const& need)
{
    if (game::GameInstance* game = gameOfUnit(unit)) {
        game->getEconomy().satisfy(unit, need, 0.0f);
    }
}

bool rollComplaint(Unit* unit, float* countdown, TaskCandidates* out)
{
    // Exactly 0.0 still waits here, whereas a need level is already due at 0.0.
    if (*countdown >= 0.0f) {
        return false;
    }
    *countdown = TownieController::kComplainInterval;
    game::GameInstance* game = gameOfUnit(unit);
    // Without a game the probability is 0 and no random number is drawn. With a probability of
    // 0.25 a draw of 0.1 complains and 0.3 does not; the countdown has restarted either way.
    const float p = game ? game->getEconomy().getComplainProbability() : 0.0f;
    if (p > 0.0f && zkutil::globalRand.nextFloat() < p) {
        out->add(new ComplainTask(unit));
        return true;
    }
    return false;
}

void visitDecoration(Unit* unit, TownCensus const& census, float* level, TaskCandidates* out)
{
    if (*level > 0.0f) {
        return;
    }
    // A map without decorations only refills the level; unlike the other needs, nothing is
    // recorded as unsatisfied.
    if (!census.decorations.empty()) {
        VisitDecorationObjectTask* visit =
            new VisitDecorationObjectTask(unit, zkutil::globalRand.oneOf(census.decorations));
        visit->setVisitDuration(kVisitSeconds);
        visit->setVisitInside(false);
        out->add(visit);
    }
    *level = 1.0f;
}

void visitHome(Unit* unit, Building* standing, float* level, TaskCandidates* out)
{
    Building* home = unit->getHome();
    // At home the level is left as it is, so the visit is still due when the unit next asks from
    // elsewhere.
    if (*level > 0.0f || standing == home) {
        return;
    }
    if (!home) {
        recordUnsatisfied(unit, needs::decay);
    } else {
        VisitHomeTask* visit = new VisitHomeTask(unit, home);
        visit->setVisitDuration(kVisitSeconds);
        visit->setSatisfactionFor(needs::decay, 1.0f);
        out->add(visit);
    }
    *level = 1.0f;
}

void visitForNeed(Unit* unit, Building* standing, NeedVisit const& v, TownCensus const& census, float* level,
                  TaskCandidates* out)
{
    if (*level > 0.0f || isOfClass(standing, v.classKey)) {
        return;
    }
    if (v.buildings == 0) {
        recordUnsatisfied(unit, v.need);
    } else {
        game::map::VisitBuildingTask* visit = new game::map::VisitBuildingTask(unit, censusClass(v.classKey));
        visit->setVisitDuration(v.seconds);
        visit->setSatisfactionFor(v.need, census.share(v.factor, v.buildings));
        out->add(visit);
    }
    *level = 1.0f;
}

void addLeisure(Unit* unit, TaskCandidates* out)
{
    if (Building* home = unit->getHome()) {
        game::map::VisitBuildingTask* visit = new game::map::VisitBuildingTask(unit, home, nullptr);
        visit->setVisitDuration(kVisitSeconds);
        visit->setVisitInside(true);
        out->add(visit);
        return;
    }
    // Both candidates have the default weight, and the list hands out one task per request, so the
    // unit either strolls or idles.
    out->add(new CruiseTask(unit, kStrollNodes, kStrollDirections));
    IdleTask* idle = new IdleTask(unit);
    idle->setDuration(static_cast<float>(zkutil::globalRand.nextInt(kMinIdleSeconds, kMaxIdleSeconds)));
    out->add(idle);
}

}  // namespace kelmora

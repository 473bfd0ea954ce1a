/*
 * Models a woman's needs as levels that sink with time and are due at zero or below. update()
 * lowers the levels, and requestNewTask() turns due ones into task candidates in stages: a
 * complaint, then food and water, then the home, then visits chosen with the town census, and
 * leisure last. A level is set back when its errand is planned, not when it is completed, so a
 * failed errand is not planned again until the level has run down once more. FemaleUnit is the job
 * such a woman holds in a residence and leaves all tasks to the controller.
 */
#include "kelmora/units/female_controller.h"

#include <algorithm>
#include <cmath>

#include "CCCommon.h"
#include "CCPlatformMacros.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/resourceslot.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "game/savegames/datachunk.h"
#include "kelmora/catalogue.h"
#include "kelmora/units/census.h"
#include "kelmora/units/kelmoratask.h"
#include "kelmora/units/residents.h"
#include "kelmora/units/townie_controller.h"
#include "zkutil/rand.h"

namespace kelmora {

using game::map::Building;
using game::map::ResourceSlot;
using game::map::Unit;
using game::map::UnitTask;

const std::string FemaleController::factoryKey = "female";

namespace {

const float kFoodErrandAmount = 2.0f;
const float kWaterErrandAmount = 1.0f;
const float kMarketSeconds = 15.0f;
// A food counts as available from this much in town.
const float kAvailableFood = 1.0f;

// A household errand into the residence's input slot of the resource.
PickUpAndConsumeTask* errand(Unit* unit, Building* household, game::eco::Resource const* resource, float amount,
                             int sourceTypes, std::string const& need)
{
    // The goods end up in this input slot, so without it there is nowhere to deliver and the
    // caller gets null. Both callers then record the need as missed.
    ResourceSlot* slot = household->getResourceSlot(resource, game::map::ResourceSlot_Input);
    if (!slot) {
        // Only a damaged savegame makes a woman work where her household's goods cannot go.
        cocos2d::CCLog("a \"%s\" has no input slot of \"%s\" for its women", household->getClass()->getTypeId().c_str(),
                       resource->getName().c_str());
        return nullptr;
    }
    PickUpAndConsumeTask* task =
        new PickUpAndConsumeTask(unit, game::eco::ResourceAmount(resource, amount), slot, sourceTypes);
    task->setSatisfaction(need, 1.0f);
    // Missing goods are normal for a household errand, so the woman does not stop to complain
    // about them.
    task->setComplainWhenMissing(false);
    return task;
}

// A visit to the nearest marketplace buying one unit of the goods.
UnitTask* purchase(Unit* unit, game::eco::Resource const* goods, std::string const& need, float share)
{
    // One trip serves two needs: being at the market satisfies the market need by the given share,
    // and the goods satisfy their own need in full.
    game::map::VisitBuildingAndConsumeTask* visit = new game::map::VisitBuildingAndConsumeTask(
        unit, censusClass(kMarketClass), game::eco::ResourceAmount(goods, 1.0f));
    visit->setVisitDuration(kMarketSeconds);
    visit->setVisitSatisfaction(needs::market, share);
    visit->setConsumeSatisfaction(need, 1.0f);
    return visit;
}

// With a due level: the level becomes 1.0 and the household that runs the errand is
// answered; without one the need is recorded as missed and the woman waits. Null when
// nothing is to be fetched.
Building* dueErrand(Unit* unit, float* level, std::string const& need)
{
    // Null has two meanings for the callers, not due or no household, and in both they add
    // nothing. The level is refilled before the household is looked up, so a woman without one
    // records a miss once per run-down and not at every request.
    if (*level > 0.0f) {
        return nullptr;
    }
    *level = 1.0f;
    Building* household = unit->getWorkHouse();
    if (!household) {
        recordUnsatisfied(unit, need);
        unit->wait(FemaleController::kNoHouseholdWait, false);
    }
    return household;
}

}  // namespace

FemaleController::FemaleController()
    : UnitController(factoryKey), homeLevel(1.0f), foodLevel(1.0f), waterLevel(1.0f), entertainmentLevel(1.0f),
      religionLevel(1.0f), marketLevel(1.0f), clothesLevel(1.0f), jewelryLevel(1.0f), decorationLevel(1.0f),
      complainCountdown(kComplainInterval)
{
}

void FemaleController::initializeForNewGame(Unit* unit)
{
    UnitController::initializeForNewGame(unit);
    complainCountdown = kFirstComplainOfNewGame;
    // Random levels from 0 to 1 spread the errands of a new town's women over time; equal levels
    // would send them all out at the same moment.
    for (float* level : {&homeLevel, &foodLevel, &waterLevel, &entertainmentLevel, &religionLevel, &marketLevel,
                         &clothesLevel, &jewelryLevel, &decorationLevel}) {
        *level = zkutil::globalRand.nextFloat();
    }
}

void FemaleController::initializeForSpawn(Unit* unit)
{
    UnitController::initializeForSpawn(unit);
    complainCountdown = kComplainInterval;
    // Half the range of a new game, so the first needs come sooner: at 0.3 a minute and a rate
    // modifier of 1, food starts at 0.5 at most and is due within 100 seconds.
    for (float* level : {&homeLevel, &foodLevel, &waterLevel, &entertainmentLevel, &religionLevel, &marketLevel,
                         &clothesLevel, &jewelryLevel, &decorationLevel}) {
        *level = 0.5f * zkutil::globalRand.nextFloat();
    }
}

void FemaleController::update(Unit* unit, float dt)
{
    // Goes through the same loop as skipped frames do, so playing a frame and replaying it give
    // the same floats.
    replayFrames(unit, dt, 1);
}

void FemaleController::replayFrames(Unit* unit, float dt, uint64_t frames)
{
    game::GameInstance const* g = gameOfUnit(unit);
    // Turns the rates below into amounts per minute of dt in seconds. With a modifier of 1, a full
    // water level of 1.0 at 0.4 a minute lasts 150 seconds.
    const float m = dt / 60.0f;
    const float home = 0.2f * m * (g ? g->modConsumptionRateHome : 1.0f);
    const float food = 0.3f * m * (g ? g->modConsumptionRateFood : 1.0f);
    const float water = 0.4f * m * (g ? g->modConsumptionRateWater : 1.0f);
    const float entertainment = 0.1f * m * (g ? g->modConsumptionRateJousting : 1.0f);
    const float religion = 0.15f * m * (g ? g->modConsumptionRateChurch : 1.0f);
    const float market = 0.35f * m * (g ? g->modConsumptionRateMarket : 1.0f);
    const float clothes = 0.15f * m * (g ? g->modConsumptionRateClothes : 1.0f);
    const float jewelry = 0.1f * m * (g ? g->modConsumptionRateJewels : 1.0f);
    const float decoration = 0.15f * m * (g ? g->modConsumptionRateDecoration : 1.0f);
    // Frame by frame: a float counted down by a sum would round differently.
    for (uint64_t i = 0; i < frames; ++i) {
        homeLevel -= home;
        foodLevel -= food;
        waterLevel -= water;
        entertainmentLevel -= entertainment;
        religionLevel -= religion;
        marketLevel -= market;
        clothesLevel -= clothes;
        jewelryLevel -= jewelry;
        decorationLevel -= decoration;
        complainCountdown -= dt;
    }
}

UnitTask* FemaleController::requestNewTask(Unit* unit)
{
    Building* standing = standingBuildingOf(unit);
    TaskCandidates candidates;
    // A complaint takes up the whole request: no level is looked at or reset, so the needs stay
    // due for the next one.
    if (!rollComplaint(unit, &complainCountdown, &candidates)) {
        addFoodErrands(unit, &candidates);
        addWaterErrand(unit, &candidates);
        // Home is considered only when neither food nor water gave a task. The second test below
        // then keeps the census from being asked for when a home visit was added.
        if (candidates.empty()) {
            visitHome(unit, standing, &homeLevel, &candidates);
        }
        if (candidates.empty()) {
            // forControllers() returns by value; binding the result to a const reference keeps it
            // alive to the end of this block.
            TownCensus const& census = TownCensus::forControllers(unit->getMap());
            visitDecoration(unit, census, &decorationLevel, &candidates);
            visitForNeed(unit, standing, {kChurchClass, needs::religion, 50.0f, census.churches, 10.0f}, census,
                         &religionLevel, &candidates);
            visitForNeed(unit, standing, {kJoustingClass, needs::entertainment, 100.0f, census.joustingSites, 15.0f},
                         census, &entertainmentLevel, &candidates);
            addMarketVisit(unit, standing, census, &candidates);
        }
    }
    // Also covers a complaint that added no task, so that take() has a candidate to return.
    if (candidates.empty()) {
        addLeisure(unit, &candidates);
    }
    return candidates.take();
}

void FemaleController::addFoodErrands(Unit* unit, TaskCandidates* out)
{
    Building* household = dueErrand(unit, &foodLevel, needs::food);
    if (!household) {
        return;
    }
    game::GameInstance const* game = gameOfUnit(unit);
    // The order must match the indexes of amounts, which both loops share.
    game::eco::Resource const* const foods[] = {&resources::bread, &resources::fish, &resources::meat};
    float amounts[3] = {0.0f, 0.0f, 0.0f};
    bool anyAvailable = false;
    for (int i = 0; i < 3; ++i) {
        amounts[i] = game ? game->getTotalResourceAmount(foods[i]) : 0.0f;
        anyAvailable = anyAvailable || amounts[i] >= kAvailableFood;
    }
    bool sent = false;
    for (int i = 0; i < 3; ++i) {
        // With 12 bread, 0.5 fish and 3 meat in town, bread enters with 12 and meat with 3, while
        // fish is left out. If no food reaches 1.0, all three enter with 1, so she still sets out
        // and the errand itself finds out what is missing.
        if (!anyAvailable || amounts[i] >= kAvailableFood) {
            if (UnitTask* task =
                    errand(unit, household, foods[i], kFoodErrandAmount, game::map::ResourceSlot_Output, needs::food)) {
                out->add(task, std::max(1.0f, amounts[i]));
                sent = true;
            }
        }
    }
    if (!sent) {
        recordUnsatisfied(unit, needs::food);
    }
}

void FemaleController::addWaterErrand(Unit* unit, TaskCandidates* out)
{
    Building* household = dueErrand(unit, &waterLevel, needs::water);
    if (!household) {
        return;
    }
    // Water may also come from self-growing slots, unlike food, which is fetched from output slots
    // only.
    if (UnitTask* task = errand(unit, household, &resources::water, kWaterErrandAmount,
                                game::map::ResourceSlot_Output | game::map::ResourceSlot_SelfGrowing, needs::water)) {
        out->add(task);
    } else {
        recordUnsatisfied(unit, needs::water);
    }
}

void FemaleController::addMarketVisit(Unit* unit, Building* standing, TownCensus const& census, TaskCandidates* out)
{
    // Returns before any level is touched, so purchases that are due stay due until she has left
    // the market.
    if (isOfClass(standing, kMarketClass)) {
        return;
    }
    // With 2 markets and 400 inhabitants the share is 100 x 2 / 400 = 0.5; with 50 inhabitants it
    // would be 4 and is capped at 1.0.
    const float share = census.share(100.0f, census.markets);
    // Buying jewelry, else clothes: the purchase also satisfies the market need.
    struct Purchase {
        float* level;
        game::eco::Resource const* goods;
        std::string const& need;
    };
    // Jewelry stands first and the loop returns after the first due entry, so clothes due at the
    // same time wait for a later request.
    const Purchase purchases[] = {{&jewelryLevel, &resources::jewelry, needs::jewelry},
                                  {&clothesLevel, &resources::cloths, needs::cloths}};
    for (Purchase const& p : purchases) {
        if (*p.level > 0.0f) {
            continue;
        }
        // Without a market the purchase counts as missed, but marketLevel is left to run down by
        // itself and records its own miss below.
        if (census.markets == 0) {
            recordUnsatisfied(unit, p.need);
        } else {
            out->add(purchase(unit, p.goods, p.need, share));
            marketLevel = 1.0f;
        }
        *p.level = 1.0f;
        return;
    }
    if (marketLevel <= 0.0f) {
        if (census.markets == 0) {
            recordUnsatisfied(unit, needs::market);
        } else {
            game::map::VisitBuildingTask* visit = new game::map::VisitBuildingTask(unit, censusClass(kMarketClass));
            visit->setVisitDuration(kMarketSeconds);
            visit->setSatisfactionFor(needs::market, share);
            out->add(visit);
        }
        marketLevel = 1.0f;
    }
}

void FemaleController::serialize(game::DataChunk* chunk,
                                 std::map<game::map::MapObject const*, unsigned short> const& mapping) const
{
    UnitController::serialize(chunk, mapping);
    // The order is the savegame format and differs from the order of the fields: market comes
    // before entertainment. It has to stay the same as in deserialize(). decorationLevel and
    // complainCountdown are not written.
    for (float level : {homeLevel, foodLevel, waterLevel, marketLevel, entertainmentLevel, religionLevel, clothesLevel,
                        jewelryLevel}) {
        chunk->write(level);
    }
}

bool FemaleController::deserialize(game::DataChunk* chunk, std::map<unsigned short, game::map::MapObject*> const&)
{
    for (float* level : {&homeLevel, &foodLevel, &waterLevel, &marketLevel, &entertainmentLevel, &religionLevel,
                         &clothesLevel, &jewelryLevel}) {
        // An infinite level would never run down, and NaN fails both the test for above zero and
        // the one for zero or below, so either one rejects the record.
        if (!chunk->read(level) || !std::isfinite(*level)) {
            return false;
        }
    }
    return true;
}

// ---- FemaleUnit ----

FemaleUnit::FemaleUnit(std::vector<game::eco::ResourceAmount> const& first,
                       std::vector<game::eco::ResourceAmount> const& second)
    : firstAmounts(first), secondAmounts(second), skin("female")
{
}

bool FemaleUnit::acceptsUnit(Unit const* unit) const
{
    // A missing unit or one without a controller is refused before the key is compared.
    return unit && unit->getUnitController() && unit->getUnitController()->getTypeId() == FemaleController::factoryKey;
}

void FemaleUnit::onUnitAssigned(Unit* unit)
{
    UnitClass::onUnitAssigned(unit);
    unit->setSkin("female_0" + std::to_string(zkutil::globalRand.nextInt(1, 2)));
    unit->setState(game::map::Unit_Idle);
}

}  // namespace kelmora

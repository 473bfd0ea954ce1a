/*
 * Carries out the player's orders: building, demolishing, repairing, collecting taxes, hiring,
 * buying and renaming. An action that takes a mode refuses with a code and a reason; in Check mode
 * it stops before changing the game and answers what can be told in advance. Prices of actions in
 * a game are tested against its global stock, and payPrestige both tests and pays those in
 * prestige. The cost functions are used by the actions themselves, so a price asked for beforehand
 * follows the same rule as the one charged.
 */
#include "game/player_actions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "CCCommon.h"
#include "CCPlatformMacros.h"
#include "game/construction_actions.h"
#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/quests/quest_tracker.h"
#include "game/savegames/savegame.h"
#include "game/session_record.h"
#include "game/userprofile.h"
#include "zkutil/rand.h"
#include "zkutil/strutil.h"

namespace game {

namespace {

// The menu keys double as permissions: a game that disallows the key refuses the action here too,
// not just the button.
const char* const kDemolishKey = "BTN_CONTEXTMENU_ERASE";
const char* const kCoins = "coins";
const char* const kPrestige = "prestige";
const char* const kRepairKey = "BTN_CONTEXTMENU_REPAIR";
// The prestige each residence with taxes adds to the price of collecting all.
const float kCollectAllPrestigePerResidence = 0.2f;

ActionResult refused(ActionResult::Code code, std::string reason)
{
    ActionResult r;
    r.code = code;
    r.reason = std::move(reason);
    return r;
}

bool checking(ActionMode mode)
{
    return mode == ActionMode::Check;
}

// Costs of the same resource summed: each must be available as a whole.
std::map<eco::Resource const*, float> summedCosts(std::vector<eco::ResourceAmount> const& costs)
{
    std::map<eco::Resource const*, float> sums;
    for (eco::ResourceAmount const& cost : costs) {
        if (cost.resource && cost.amount > 0.0f) {
            // Costs of 3 and 4 of one resource become one entry of 7, so a stock of 5, which would
            // cover either alone, fails the test. Entries of 0 or less are left out and cannot
            // lower a sum.
            sums[cost.resource] += cost.amount;
        }
    }
    return sums;
}

bool isOnMap(GameInstance& game, map::Building* building)
{
    // Null and a game without a map answer false before the building's own map is compared, so
    // callers may pass a null building.
    return building && game.getTileMap() && building->getMap() == game.getTileMap();
}

// Takes the whole coins of the building's tax slots into `coins` (in Check mode only counts
// them); answers the amount.
float takeTaxes(map::Building* building, eco::Resource const* coins, ActionMode mode = ActionMode::Apply)
{
    float taken = 0.0f;
    for (map::ResourceSlot* slot : building->getResourceSlots()) {
        eco::Stock* stock = slot->getStock();
        if (!stock || stock->getResource() != coins || !slot->getClass()) {
            continue;
        }
        const int type = slot->getClass()->type;
        // The type is a set of bits, and either of the two tax bits is enough.
        if ((type & (map::ResourceSlot_TaxesReady | map::ResourceSlot_TaxDeposit)) == 0) {
            continue;
        }
        // The fraction stays in the slot: of 3.7 available coins 3 are taken and 0.7 is left.
        const float whole = std::floor(stock->getAvailableAmount());
        if (whole >= 1.0f) {
            // When applying, what remove answers is counted rather than what was asked for, so the
            // coins paid out match the coins taken.
            taken += mode == ActionMode::Check ? whole : stock->remove(whole).amount;
        }
    }
    return taken;
}

ActionResult payTaxes(GameInstance& game, float amount)
{
    ActionResult r;
    r.amount = amount;
    // Having nothing to collect is no refusal: the result is a success with amount 0, and no
    // listener is told.
    if (amount > 0.0f) {
        // The callers have made sure that the resource exists and has a stock before they emptied
        // any slot.
        eco::Resource const* coins = eco::Resource::findByName(kCoins);
        game.getGlobalStock().add(eco::ResourceAmount(coins, amount));
        game.notifyTaxCollected(eco::ResourceAmount(coins, amount));
    }
    return r;
}

// Half up, as the prices in prestige are rounded.
int roundHalfUp(float value)
{
    // 2.4 gives 2, 2.5 gives 3 and -2.5 gives -2; a plain cast would cut towards zero instead.
    return static_cast<int>(std::floor(value + 0.5f));
}

float prestigeValue(std::vector<eco::ResourceAmount> const& amounts)
{
    // Left unrounded, so that the caller rounds the total once: three amounts worth 0.4 each make
    // 1.2 and then 1, where rounding them singly would give 0.
    float sum = 0.0f;
    for (eco::ResourceAmount const& a : amounts) {
        if (a.resource) {
            sum += a.amount * a.resource->getValue();
        }
    }
    return sum;
}

// Checks a price in prestige and, when applying, pays it; false (nothing paid) when the game
// lacks it.
bool payPrestige(GameInstance& game, int price, ActionMode mode = ActionMode::Apply)
{
    eco::Resource const* prestige = eco::Resource::findByName(kPrestige);
    // A game without the resource or without a stock for it is treated like one that has too
    // little. The actions that pay through here therefore report all three cases as CannotAfford.
    if (!prestige || !game.getGlobalStock().findStockFor(prestige) ||
        !game.getGlobalStock().isAvailable(prestige, static_cast<float>(price))) {
        return false;
    }
    if (!checking(mode)) {
        game.getGlobalStock().remove(eco::ResourceAmount(prestige, static_cast<float>(price)));
    }
    return true;
}

// The game's tax slot holding at least one whole coin, or null.
map::ResourceSlot* readyTaxSlot(map::Building const* building)
{
    // Only the TaxesReady type makes a building ready. Coins in a TaxDeposit slot do not count
    // here, although takeTaxes collects them too once it is called for the building.
    for (map::ResourceSlot* slot : building->getResourceSlots()) {
        if (slot->getClass() && slot->getClass()->hasType(map::ResourceSlot_TaxesReady) && slot->getStock() &&
            slot->getStock()->getAvailableAmount() >= 1.0f) {
            return slot;
        }
    }
    return nullptr;
}

bool isMaterialSlot(map::ResourceSlot const* slot)
{
    // The capacity comes from the stockyard, so a slot without one is left out of both the price
    // and the filling of an instant build.
    return slot->getClass() && slot->getClass()->hasType(map::ResourceSlot_Material) && slot->getStock() &&
           slot->getStock()->getStockyard();
}

void repairPaid(GameInstance& game, map::Building* building)
{
    // Repaired before the hook runs, so the content hears of work already done. Single repairs and
    // the repair of all both come through here.
    building->repair(1.0f);
    if (game.getContent().onBuildingRepairedByPlayer) {
        game.getContent().onBuildingRepairedByPlayer(building);
    }
}

}  // namespace

PlacementOrder PlacementOrder::forClass(map::BuildingClass const& buildingClass, int x, int y, map::Direction direction)
{
    PlacementOrder order;
    order.buildingClass = &buildingClass;
    order.x = x;
    order.y = y;
    order.direction = direction;
    // A class placed finished is charged its construction costs on placing. Any other starts as a
    // construction site, and its order is made without costs.
    order.instant = buildingClass.hasFlag(map::Building_PlacedFinished);
    if (order.instant) {
        order.costs = buildingClass.getConstructionCosts();
    }
    return order;
}

ActionResult placeBuilding(GameInstance& game, PlacementOrder const& order, ActionMode mode)
{
    map::TileMap* tileMap = game.getTileMap();
    if (!tileMap) {
        return refused(ActionResult::NoMap, "the game has no map");
    }
    if (!order.buildingClass) {
        return refused(ActionResult::NotAllowed, "no building class");
    }
    // Check.
    const std::vector<eco::ResourceAmount> none;
    // A reserved order is not charged again: its price is empty here, and below the reservation is
    // cleared in place of a payment. The empty list is a named local because price only refers to
    // it.
    std::vector<eco::ResourceAmount> const& price = order.reserved ? none : order.costs;
    const ActionResult affordable = checkCosts(game, price);
    if (!affordable.ok()) {
        return affordable;
    }
    // The tile map decides whether it stands there.
    map::BuildingClass const& cls = *order.buildingClass;
    zkutil::RandGuard generator;
    // A site is told what it becomes; a finished building without a look of its own takes the class's.
    map::Building* building =
        order.instant
            ? cls.createInstance(order.objectTypeId)
            : cls.createInstanceForConstruction(order.objectTypeId.empty() ? cls.getTypeId() : order.objectTypeId);
    if (!building) {
        return refused(ActionResult::NotAllowed, "the class makes no building");
    }
    // Set before the map is asked, so that a check and a real placing judge the same object.
    building->setDirection(order.direction);
    if (checking(mode)) {
        // The map judges an actual building, so even a check has to make one; it is deleted again
        // whatever the answer.
        const bool fits = tileMap->accepts(order.x, order.y, building);
        delete building;
        return fits ? ActionResult() : refused(ActionResult::CannotPlace, "the building cannot stand there");
    }
    if (!tileMap->add(order.x, order.y, building)) {
        // The map has not taken the building over, so it is still owned here. After a successful
        // add it must not be deleted.
        delete building;
        return refused(ActionResult::CannotPlace, "the building cannot stand there");
    }
    // Reached only when the building stands on the map: checks and refused orders leave without
    // telling the guard to keep.
    generator.keep();
    // Pay (checked above), then the class and the listeners hear of it.
    if (order.reserved) {
        game.setPlacementReservation(std::vector<eco::ResourceAmount>());
    } else {
        // Paid only after the map has accepted the building, so a refused place costs nothing.
        payCosts(game, price);
    }
    // The hook belongs to the class the building itself reports, while the listeners of a new site
    // are handed the ordered class.
    building->getClass()->onBuildingPlaced(building, tileMap, order.x, order.y);
    ActionResult r;
    r.building = building;
    if (!order.instant) {
        game.notifyBuildingConstructionStarted(building, &cls);
        return r;
    }
    game.notifyBuildingConstructed(building);
    std::vector<map::UnitClass*> const& jobs = building->getClass()->getWorkerUnitClasses();
    // Only the class's first job is tried. Finding no free worker, or one that cannot start, does
    // not undo the order: the building then stands without a worker.
    if (!jobs.empty()) {
        if (map::Unit* worker = tileMap->findFreeWorker(jobs.front())) {
            building->tryAssignWorker(worker);
        }
    }
    return r;
}

ActionResult demolishBuilding(GameInstance& game, map::Building* building, ActionMode mode)
{
    if (!isOnMap(game, building)) {
        return refused(ActionResult::NoMap, "the building is not on the game's map");
    }
    if (!building->getClass()->hasFlag(map::Building_Demolishable) || game.isKeyDisallowed(kDemolishKey)) {
        return refused(ActionResult::NotAllowed, "the building may not be demolished");
    }
    if (checking(mode)) {
        return ActionResult();
    }
    // Told before demolish(), so that the content can still look at the standing building.
    if (game.getContent().onBuildingDemolishedByPlayer) {
        game.getContent().onBuildingDemolishedByPlayer(building);
    }
    building->demolish();
    game.notifyBuildingsChanged();
    return ActionResult();
}

ActionResult collectTaxes(GameInstance& game, map::Building* building, ActionMode mode)
{
    if (!isOnMap(game, building)) {
        return refused(ActionResult::NoMap, "the building is not on the game's map");
    }
    eco::Resource const* coins = eco::Resource::findByName(kCoins);
    // Tested before any slot is emptied, since coins taken without a stock to receive them would
    // be lost.
    if (!coins || !game.getGlobalStock().findStockFor(coins)) {
        return refused(ActionResult::NotAllowed, "the game has no coins");
    }
    if (checking(mode)) {
        ActionResult r;
        // Counts by the same rule that collects, so the amount announced is the one that would be
        // asked of the slots.
        r.amount = takeTaxes(building, coins, mode);
        return r;
    }
    return payTaxes(game, takeTaxes(building, coins));
}

ActionResult collectAllTaxes(GameInstance& game, ActionMode mode)
{
    map::TileMap* tileMap = game.getTileMap();
    if (!tileMap) {
        return refused(ActionResult::NoMap, "the game has no map");
    }
    eco::Resource const* coins = eco::Resource::findByName(kCoins);
    if (!coins || !game.getGlobalStock().findStockFor(coins)) {
        return refused(ActionResult::NotAllowed, "the game has no coins");
    }
    float total = 0.0f;
    for (map::MapObject* object : tileMap->getObjects()) {
        if (map::Building* building = dynamic_cast<map::Building*>(object)) {
            // Whole coins are taken slot by slot, so two slots with 1.6 each give 2, not 3. The
            // sum is then paid and announced once for the whole town, whereas
            // collectAllTaxesForPrestige does so for each building.
            total += takeTaxes(building, coins, mode);
        }
    }
    if (checking(mode)) {
        ActionResult r;
        r.amount = total;
        return r;
    }
    return payTaxes(game, total);
}

ActionResult collectQuestReward(GameInstance& game, std::string const& questId, ActionMode mode)
{
    QuestTracker* tracker = game.getQuestHandler().findRunningQuest(questId);
    if (!tracker) {
        return refused(ActionResult::NotAllowed, "no quest " + questId + " runs");
    }
    // A quest that still runs but has not reached this state keeps its reward, so nothing is
    // counted or finished early.
    if (tracker->getState() != QuestState_Succeeded) {
        return refused(ActionResult::NotAllowed, "the quest " + questId + " has not succeeded");
    }
    // Leaves before the profile and the reward counter are touched, so a check does not say
    // whether an ad will be due.
    if (checking(mode)) {
        return ActionResult();
    }
    // Outside the tutorial every reward counts as a solved quest of the player's.
    if (!game.isTutorial()) {
        UserProfile* profile = UserProfile::getInstance();
        profile->incQuestsSolved();
        profile->save();
    }
    // The tracker is not used after this call.
    game.getQuestHandler().finishQuest(tracker);
    ActionResult r;
    r.interstitialDue = countRewardForAd(game);
    return r;
}

ActionResult repairBuilding(GameInstance& game, map::Building* building, ActionMode mode)
{
    if (!isOnMap(game, building)) {
        return refused(ActionResult::NoMap, "the building is not on the game's map");
    }
    // The same test on the decay rate decides which buildings decayingBuildings lists.
    if (building->getClass()->getDecayRate() <= 0.0f || game.isKeyDisallowed(kRepairKey)) {
        return refused(ActionResult::NotAllowed, "the building cannot be repaired");
    }
    const std::vector<eco::ResourceAmount> costs = building->getRepairCosts();
    // All sums are tested before the first is removed, so a repair that fails on its second
    // resource has not used up the first.
    for (auto const& cost : summedCosts(costs)) {
        if (!game.getGlobalStock().findStockFor(cost.first) ||
            !game.getGlobalStock().isAvailable(cost.first, cost.second)) {
            return refused(ActionResult::CannotAfford, "not enough " + cost.first->getName());
        }
    }
    if (checking(mode)) {
        return ActionResult();
    }
    // Takes the very amounts tested above: costs was fetched once, before the repair.
    for (auto const& cost : summedCosts(costs)) {
        game.getGlobalStock().remove(eco::ResourceAmount(cost.first, cost.second));
    }
    repairPaid(game, building);
    return ActionResult();
}

int instantBuildCost(map::Building const* site)
{
    float sum = 0.0f;
    bool hasMaterials = false;
    for (map::ResourceSlot const* slot : site->getResourceSlots()) {
        if (!isMaterialSlot(slot)) {
            continue;
        }
        hasMaterials = true;
        eco::Stock const* stock = slot->getStock();
        // Material on its way is not charged again: with a capacity of 10, 4 in stock and 3
        // incoming, 3 are missing. At a value of 1.5 they add 4.5, which alone makes a price of 5.
        const float missing = stock->getStockyard()->getCapacity() - stock->getAmount() - stock->getIncomingAmount();
        if (stock->getResource()) {
            sum += missing * stock->getResource()->getValue();
        }
    }
    if (!hasMaterials) {
        // Zero stands for a building that is no site, and instantBuild refuses on it.
        return 0;
    }
    // The minimum also holds when nothing is missing any more: such a site costs 5, or 1 with the
    // flag, which keeps 0 free for its special meaning.
    const int least = site->getClass()->hasFlag(map::Building_CheapPrestige) ? 1 : 5;
    return std::max(least, roundHalfUp(sum));
}

ActionResult instantBuild(GameInstance& game, map::Building* site, ActionMode mode)
{
    if (!isOnMap(game, site)) {
        return refused(ActionResult::NoMap, "the building is not on the game's map");
    }
    // The site is known not to be null here, as isOnMap has answered for it.
    const int price = instantBuildCost(site);
    if (price <= 0) {
        return refused(ActionResult::NotAllowed, "the building is no construction site");
    }
    // The menu's button of the instant build is its repair button.
    if (game.isKeyDisallowed(kRepairKey)) {
        return refused(ActionResult::NotAllowed, "the game disallows it");
    }
    if (!payPrestige(game, price, mode)) {
        return refused(ActionResult::CannotAfford, "not enough prestige");
    }
    if (checking(mode)) {
        ActionResult r;
        r.amount = static_cast<float>(price);
        return r;
    }
    // Noted first: filling a slot may finish the site, which leaves the map.
    std::vector<eco::Stock*> toFill;
    for (map::ResourceSlot* slot : site->getResourceSlots()) {
        // Incoming material makes no difference here: a slot with 4 of 10 and 3 on the way is
        // still filled to 10.
        if (isMaterialSlot(slot) && slot->getStock()->getAmount() != slot->getStock()->getStockyard()->getCapacity()) {
            toFill.push_back(slot->getStock());
        }
    }
    // The last fill finishes the site; the map deletes it later, never at once.
    for (eco::Stock* stock : toFill) {
        stock->setAmount(stock->getStockyard()->getCapacity());
    }
    ActionResult r;
    r.amount = static_cast<float>(price);
    return r;
}

bool hasTaxesReady(map::Building const* building)
{
    // The null test has to come first, as readyTaxSlot reads the building's slots at once.
    return building && readyTaxSlot(building) != nullptr;
}

std::vector<map::Building*> buildingsWithTaxes(GameInstance& game)
{
    // Keeps the order of the map's objects, and stays empty for a game without a map.
    std::vector<map::Building*> out;
    if (map::TileMap* tileMap = game.getTileMap()) {
        for (map::MapObject* object : tileMap->getObjects()) {
            map::Building* building = dynamic_cast<map::Building*>(object);
            if (building && hasTaxesReady(building)) {
                out.push_back(building);
            }
        }
    }
    return out;
}

int collectAllTaxesCost(GameInstance& game)
{
    const size_t n = buildingsWithTaxes(game).size();
    // Zero means that no taxes wait; with at least one residence the price is 1 or more.
    if (n == 0) {
        return 0;
    }
    eco::Resource const* prestige = eco::Resource::findByName(kPrestige);
    // Without the resource a value of 1 still gives a price to show, but payPrestige will refuse
    // it.
    const float value = prestige ? prestige->getValue() : 1.0f;
    // At a prestige value of 1, eight residences give 1.6 and cost 2, while two give 0.4, which
    // rounds to 0 and is raised to 1.
    return std::max(1, roundHalfUp(kCollectAllPrestigePerResidence * static_cast<float>(n) * value));
}

ActionResult collectAllTaxesForPrestige(GameInstance& game, ActionMode mode)
{
    if (!game.getTileMap()) {
        return refused(ActionResult::NoMap, "the game has no map");
    }
    eco::Resource const* coins = eco::Resource::findByName(kCoins);
    if (!coins || !game.getGlobalStock().findStockFor(coins)) {
        return refused(ActionResult::NotAllowed, "the game has no coins");
    }
    // Listed before the payment, so that a town without waiting taxes is refused free of charge.
    // The same list then decides who is visited.
    const std::vector<map::Building*> residences = buildingsWithTaxes(game);
    if (residences.empty()) {
        return refused(ActionResult::NotAllowed, "no taxes are waiting");
    }
    // The price counts the residences afresh, and nothing has changed since the list was made.
    if (!payPrestige(game, collectAllTaxesCost(game), mode)) {
        return refused(ActionResult::CannotAfford, "not enough prestige");
    }
    ActionResult r;
    for (map::Building* building : residences) {
        const float taken = takeTaxes(building, coins, mode);
        if (taken > 0.0f && checking(mode)) {
            // A check adds up the amount only and leaves the list of collected buildings empty.
            r.amount += taken;
        } else if (taken > 0.0f) {
            game.getGlobalStock().add(eco::ResourceAmount(coins, taken));
            game.notifyTaxCollected(eco::ResourceAmount(coins, taken));
            // Remembers what each building gave, so the caller can tell the shares apart; r.amount
            // holds their sum.
            r.collected.emplace_back(building, taken);
            r.amount += taken;
        }
    }
    return r;
}

std::vector<map::Building*> decayingBuildings(GameInstance& game)
{
    std::vector<map::Building*> out;
    if (map::TileMap* tileMap = game.getTileMap()) {
        for (map::MapObject* object : tileMap->getObjects()) {
            map::Building* building = dynamic_cast<map::Building*>(object);
            // Goes by the class alone, so a building is listed however much or little it needs
            // repair.
            if (building && building->getClass()->getDecayRate() > 0.0f) {
                out.push_back(building);
            }
        }
    }
    return out;
}

int repairAllCost(GameInstance& game)
{
    std::vector<eco::ResourceAmount> costs;
    for (map::Building* building : decayingBuildings(game)) {
        // Costs of the whole town are gathered first and turned into prestige and rounded once at
        // the end, so small repairs are not each raised to a full point.
        eco::mergeResourceAmounts(costs, building->getRepairCosts());
    }
    // The price is at least 1, even when no building adds a cost.
    return std::max(1, roundHalfUp(prestigeValue(costs)));
}

ActionResult repairAllBuildings(GameInstance& game, ActionMode mode)
{
    if (!game.getTileMap()) {
        return refused(ActionResult::NoMap, "the game has no map");
    }
    // Computed once before any repair; the same number is charged and reported.
    const int price = repairAllCost(game);
    if (!payPrestige(game, price, mode)) {
        return refused(ActionResult::CannotAfford, "not enough prestige");
    }
    ActionResult r;
    r.amount = static_cast<float>(price);
    if (checking(mode)) {
        return r;
    }
    // The price covers the whole list, and each building gets the same repair and hook as in a
    // single repair.
    for (map::Building* building : decayingBuildings(game)) {
        repairPaid(game, building);
    }
    return r;
}

namespace {

// The job's place in the class's list, from 1.
float jobNumber(std::vector<map::UnitClass*> const& jobs, map::UnitClass const* job)
{
    // A job missing from the list, null included, gives the size plus 1: in a list of three the
    // second job is 2 and an unknown one 4. It is a float because it is reported as the result's
    // amount.
    return static_cast<float>(std::find(jobs.begin(), jobs.end(), job) - jobs.begin() + 1);
}

}  // namespace

// Moves a worker slot on by one job per call. An empty slot hires a free worker, a bound worker
// goes to the next job in the class's list that works here, and past the last one it is dismissed.
// With jobs A, B and C, where B cannot work here, a worker at A moves to C, is then dismissed, and
// the next call hires it again at A.
ActionResult changeWorkerSlot(GameInstance& game, map::Building* building, map::Unit* bound, ActionMode mode)
{
    if (!isOnMap(game, building)) {
        return refused(ActionResult::NoMap, "the building is not on the game's map");
    }
    map::BuildingClass const* buildingClass = building->getClass();
    std::vector<map::UnitClass*> const& jobs = buildingClass->getWorkerUnitClasses();
    std::vector<map::Unit*> const& workers = building->getWorkers();
    const bool full = static_cast<int>(workers.size()) >= buildingClass->getMaxWorkers();
    // The first job of the list after `from` (all of them for none) that works at the building.
    auto nextJob = [&jobs, building](map::UnitClass const* from) -> map::UnitClass* {
        // Starts at `from`, or at the first job when it is null. The loop then steps past `from`
        // itself, but not when find has answered the end, which must not be advanced; a job that
        // is not listed therefore has no successor.
        auto it = from ? std::find(jobs.begin(), jobs.end(), from) : jobs.begin();
        for (it += from && it != jobs.end() ? 1 : 0; it != jobs.end(); ++it) {
            if ((*it)->canWorkAt(building)) return *it;
        }
        return nullptr;
    };
    ActionResult r;
    r.unit = bound;
    r.building = building;
    if (!bound) {
        // A free slot: the first job's free worker, when the building has room.
        map::Unit* found = jobs.empty() ? nullptr : game.getTileMap()->findFreeWorker(jobs.front());
        // Set before the tests, so that a refusal for want of room also names the worker that was
        // found.
        r.unit = found;
        if (!found) {
            r.code = ActionResult::NotAllowed;
            r.reason = "no free worker";
        } else if (full) {
            r.code = ActionResult::NotAllowed;
            r.reason = "no free worker slot";
        } else if (!nextJob(nullptr)) {
            r.code = ActionResult::NotAllowed;
            r.reason = "the worker cannot start";
        } else if (!checking(mode) && !building->tryAssignWorker(found)) {
            r.code = ActionResult::NotAllowed;
            r.reason = "the worker cannot start";
        }
        // After a real hiring the job the worker got is reported; a check can only name the first
        // job that works here.
        if (r.ok()) r.amount = jobNumber(jobs, checking(mode) ? nextJob(nullptr) : found->getFutureUnitClass());
        return r;
    }
    const bool works = std::find(workers.begin(), workers.end(), bound) != workers.end();
    map::UnitClass* job = bound->getFutureUnitClass();
    if (!works) {
        // Dismissed from this slot before: hired again while it has no job and there is room.
        if (job) return refused(ActionResult::NotAllowed, "the worker has a job elsewhere");
        // Only hiring needs room: a worker already on the list changes jobs in a full building
        // too.
        if (full) return refused(ActionResult::NotAllowed, "no free worker slot");
    } else if (job && std::find(jobs.begin(), jobs.end(), job) == jobs.end()) {
        return refused(ActionResult::NotAllowed, "the worker's job is none of the building's");
    }
    // A worker without a job has null here, so its search begins with the first job.
    map::UnitClass* next = nextJob(job);
    // Having neither a next job nor a present one leaves nothing to do. With a present job but no
    // next one the call goes on to the dismissal.
    if (!next && !job) {
        r.code = ActionResult::NotAllowed;
        r.reason = "no job of the building works here";
        return r;
    }
    if (checking(mode)) {
        // The 0 announces a dismissal, as job numbers start from 1.
        r.amount = next ? jobNumber(jobs, next) : 0.0f;
        return r;
    }
    if (next) {
        bound->assignTo(next, building);
        r.amount = jobNumber(jobs, next);
        return r;
    }
    // Past the last job: dismissed.
    bound->assignTo(nullptr, nullptr);
    building->removeUnit(bound);
    // The result still names the dismissed worker, so a caller that keeps it bound to the slot can
    // hire it again.
    return r;
}

ActionResult buyScenario(UserProfile& profile, std::string const& mapFile, int price)
{
    // A scenario with a price of 0 or less is not bought at all, and one already bought is not
    // charged twice.
    if (price <= 0 || profile.hasBoughtScenario(mapFile)) {
        return refused(ActionResult::NotAllowed, "the scenario " + mapFile + " is not for sale");
    }
    // The prestige comes from the player's profile, not from the global stock of a game, so no
    // game is needed.
    eco::Stock* prestige = profile.getStockFor(eco::Resource::findByName(kPrestige));
    if (!prestige || prestige->getAmount() < static_cast<float>(price)) {
        return refused(ActionResult::CannotAfford, "not enough prestige for " + mapFile);
    }
    prestige->remove(static_cast<float>(price));
    profile.setBoughtScenario(mapFile);
    // Saved after both changes, so that the payment and the purchase are written together.
    profile.save();
    ActionResult result;
    result.amount = static_cast<float>(price);
    return result;
}

// ---- fast forward and the town name ----

ActionResult buyFastForward(GameInstance& game, ActionMode mode)
{
    // In Check mode this only tests the price, so one condition serves both modes.
    if (!payPrestige(game, kFastForwardPrice, mode)) {
        return refused(ActionResult::CannotAfford, "not enough prestige");
    }
    ActionResult r;
    r.amount = static_cast<float>(kFastForwardPrice);
    if (!checking(mode)) {
        game.setFastForward(kFastForwardSeconds);
    }
    return r;
}

namespace {

// The name compared and reported without its outer blanks; `stored` is what the game keeps.
ActionResult applyTownName(GameInstance& game, std::string const& trimmed, std::string const& stored, ActionMode mode)
{
    if (trimmed.empty()) {
        return refused(ActionResult::NotAllowed, "the name is empty");
    }
    // A line break, a tab or a NUL would cut or break every line that shows the name.
    if (hasControlCharacter(stored)) {
        return refused(ActionResult::NotAllowed, "the name holds a control character");
    }
    // Both sides trimmed: a name kept with its blanks is not renamed again at the next commit.
    if (trimmed == zkutil::StrUtil::trim(game.getTownName())) {
        return refused(ActionResult::NotAllowed, "the name is unchanged");
    }
    if (checking(mode)) {
        return ActionResult();
    }
    if (game.getContent().onTownRenamed) {
        // Called before the name is set, so the game still answers the old name while the hook is
        // given the trimmed new one.
        game.getContent().onTownRenamed(trimmed);
    }
    game.setTownName(stored);
    return ActionResult();
}

}  // namespace

ActionResult renameTown(GameInstance& game, std::string const& typed, ActionMode mode)
{
    std::string name = zkutil::StrUtil::trim(typed);
    // Counts characters of UTF-8 text rather than bytes: a letter of two bytes counts once, by its
    // first byte.
    int characters = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        // A byte that starts a character (not a continuation byte 10xxxxxx).
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++characters > kTownNameMaxLength) {
            // The byte at i begins the first character too many, so the cut falls between
            // characters. It may leave a blank at the end, hence the second trim: with a limit of
            // 4, "Old Town" is cut to "Old " and becomes "Old".
            name = zkutil::StrUtil::trim(name.substr(0, i));
            break;
        }
    }
    // The control characters of the whole text count, also those a cut would drop.
    return hasControlCharacter(typed) ? refused(ActionResult::NotAllowed, "the name holds a control character")
                                      : applyTownName(game, name, name, mode);
}

ActionResult renameTownAsTyped(GameInstance& game, std::string const& typed, ActionMode mode)
{
    // Unlike renameTown this keeps the outer blanks and does not cut a long name; the blanks are
    // ignored only in the tests and for the hook.
    return applyTownName(game, zkutil::StrUtil::trim(typed), typed, mode);
}

bool hasControlCharacter(std::string const& text)
{
    // The cast keeps bytes above 127 positive where char is signed, so letters outside ASCII are
    // not tested as negative numbers.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return isControlCharacter(static_cast<unsigned char>(c)); });
}

std::string safeTownName(std::string const& stored)
{
    std::string name = stored;
    for (char& c : name) {
        // Replaced rather than dropped, so that words parted only by a line break stay apart and
        // the length does not change.
        if (isControlCharacter(static_cast<unsigned char>(c))) c = ' ';
    }
    return name;
}

// ---- The build menu and the merchant ----

int buildingInstantPrice(map::BuildingClass const& buildingClass)
{
    // Adding 0.5 and cutting rounds half up for sums that are not negative: 7.5 becomes 8.
    const int price = static_cast<int>(prestigeValue(buildingClass.getConstructionCosts()) + 0.5f);
    // The same minimum as for finishing a site: a sum of 3.2 costs 5, or 3 with the flag.
    const int least = buildingClass.hasFlag(map::Building_CheapPrestige) ? 1 : 5;
    return std::max(least, price);
}

ActionResult callMerchant(GameInstance& game, ActionMode mode)
{
    ActionResult r;
    if (!payPrestige(game, kCallMerchantPrice, mode)) {
        r.code = ActionResult::CannotAfford;
        r.reason = "the merchant's call needs prestige";
        return r;
    }
    r.amount = static_cast<float>(kCallMerchantPrice);
    if (!checking(mode)) {
        // Changed only once the price is paid, so a refused call leaves the merchant as it was.
        game.getMerchant().setState(eco::MerchantState_Available);
    }
    return r;
}

bool saveGameTo(GameInstance& game, int type, int slot, std::string const& thumbnail)
{
    // Named before the save is made from the game. The game keeps the default name afterwards,
    // even if saving fails.
    if (game.getTownName().empty()) {
        game.setTownName(kDefaultTownName);
    }
    // The game is told its place before anything is written, so it keeps this location after a
    // failed save too.
    game.setSaveGameLocation(type, slot);
    std::unique_ptr<SaveGame> save(SaveGame::create(&game));
    if (!save) {
        return false;
    }
    save->setSlot(type, slot);
    if (!thumbnail.empty()) {
        save->setThumbnail(thumbnail);
    }
    // save() makes the folder; one it cannot make is a failed save.
    const bool ok = save->save();
    if (!ok) {
        cocos2d::CCLog("savegame: the game could not be saved to %s", save->getStoragePath().c_str());
    } else if (SessionRecorder* recorder = SessionRecorder::active()) {
        // Only a save that succeeded is noted with the recorder.
        recorder->saved(type, slot);
    }
    return ok;
}

ActionResult keepCameraView(GameInstance& game, int centreX, int centreY, float zoom, ActionMode mode)
{
    // Shuts out infinities, zero and negative scales; a NaN fails both tests. The centre is stored
    // as given.
    if (!std::isfinite(zoom) || !(zoom > 0.0f)) {
        return refused(ActionResult::NotAllowed, "the zoom is no scale");
    }
    if (checking(mode)) {
        return ActionResult();
    }
    game.getProperties().put("camera.center.x", centreX);
    game.getProperties().put("camera.center.y", centreY);
    game.getProperties().put("camera.zoom", zoom);
    return ActionResult();
}

bool countRewardForAd(GameInstance& game)
{
    const int next = game.getRewardCounter() + 1;
    // With a kRewardsPerAd of 3 the counter goes 1, 2, 0, and the third call answers true. The
    // answer is taken from next, because the counter has been reset by then.
    game.setRewardCounter(next >= kRewardsPerAd ? 0 : next);
    return next >= kRewardsPerAd;
}

ActionResult setTaxRate(GameInstance& game, float rate, ActionMode mode)
{
    // Tested before clamping, because comparisons with a NaN are false and a clamp can let it
    // through.
    if (!std::isfinite(rate)) {
        return refused(ActionResult::NotAllowed, "the tax rate is no number");
    }
    // A rate beyond the limits is moved to the limit instead of being refused, and the result's
    // amount tells the caller which rate applies.
    const float clamped = eco::clampTaxRate(rate);
    if (!checking(mode)) {
        game.getEconomy().setTaxRate(clamped);
    }
    ActionResult r;
    r.amount = clamped;
    return r;
}

}  // namespace game

#include "game/player_actions.h"

#include <cmath>
#include <map>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/quests/quest_tracker.h"
#include "game/userprofile.h"

namespace game {

namespace {

const char* const kDemolishKey = "BTN_CONTEXTMENU_ERASE";
const char* const kCoins = "coins";

ActionResult refused(ActionResult::Code code, std::string reason)
{
    ActionResult r;
    r.code = code;
    r.reason = std::move(reason);
    return r;
}

// Costs of the same resource summed: each must be available as a whole.
std::map<eco::Resource const*, float> summedCosts(std::vector<eco::ResourceAmount> const& costs)
{
    std::map<eco::Resource const*, float> sums;
    for (eco::ResourceAmount const& cost : costs) {
        if (cost.resource && cost.amount > 0.0f) {
            sums[cost.resource] += cost.amount;
        }
    }
    return sums;
}

bool isOnMap(GameInstance& game, map::Building* building)
{
    return building && game.getTileMap() && building->getMap() == game.getTileMap();
}

// Takes the whole coins of the building's tax slots into `coins`; answers the amount.
float takeTaxes(map::Building* building, eco::Resource const* coins)
{
    float taken = 0.0f;
    for (map::ResourceSlot* slot : building->getResourceSlots()) {
        eco::Stock* stock = slot->getStock();
        if (!stock || stock->getResource() != coins || !slot->getClass()) {
            continue;
        }
        const int type = slot->getClass()->type;
        if ((type & (map::ResourceSlot_TaxesReady | map::ResourceSlot_TaxDeposit)) == 0) {
            continue;
        }
        const float whole = std::floor(stock->getAvailableAmount());
        if (whole >= 1.0f) {
            taken += stock->remove(whole).amount;
        }
    }
    return taken;
}

ActionResult payTaxes(GameInstance& game, float amount)
{
    ActionResult r;
    r.amount = amount;
    if (amount > 0.0f) {
        eco::Resource const* coins = eco::Resource::findByName(kCoins);
        game.getGlobalStock().add(eco::ResourceAmount(coins, amount));
        game.notifyTaxCollected(eco::ResourceAmount(coins, amount));
    }
    return r;
}

}  // namespace

ActionResult placeBuilding(GameInstance& game, map::BuildingClass const& buildingClass, int x, int y,
                           map::Direction direction)
{
    map::TileMap* tileMap = game.getTileMap();
    if (!tileMap) {
        return refused(ActionResult::NoMap, "the game has no map");
    }
    const bool finished = buildingClass.hasFlag(map::Building_PlacedFinished);
    // Check.
    const std::map<eco::Resource const*, float> costs = summedCosts(buildingClass.getConstructionCosts());
    if (finished) {
        for (auto const& cost : costs) {
            if (!game.getGlobalStock().isAvailable(cost.first, cost.second)) {
                return refused(ActionResult::CannotAfford, "not enough " + cost.first->getName());
            }
        }
    }
    // Apply: the tile map decides whether it stands there.
    map::Building* building = finished ? buildingClass.createInstance()
                                       : buildingClass.createInstanceForConstruction(buildingClass.getTypeId());
    if (!building) {
        return refused(ActionResult::NotAllowed, "the class makes no building");
    }
    building->setDirection(direction);
    if (!tileMap->add(x, y, building)) {
        delete building;
        return refused(ActionResult::CannotPlace, "the building cannot stand there");
    }
    building->getClass()->onBuildingPlaced(building, tileMap, x, y);
    // Pay (checked above) and notify.
    ActionResult r;
    r.building = building;
    if (finished) {
        for (auto const& cost : costs) {
            game.getGlobalStock().remove(eco::ResourceAmount(cost.first, cost.second));
        }
        game.notifyBuildingConstructed(building);
    } else {
        game.notifyBuildingConstructionStarted(building, &buildingClass);
    }
    return r;
}

ActionResult demolishBuilding(GameInstance& game, map::Building* building)
{
    if (!isOnMap(game, building)) {
        return refused(ActionResult::NoMap, "the building is not on the game's map");
    }
    if (!building->getClass()->hasFlag(map::Building_Demolishable) || game.isKeyDisallowed(kDemolishKey)) {
        return refused(ActionResult::NotAllowed, "the building may not be demolished");
    }
    building->demolish();
    game.notifyBuildingsChanged();
    return ActionResult();
}

ActionResult collectTaxes(GameInstance& game, map::Building* building)
{
    if (!isOnMap(game, building)) {
        return refused(ActionResult::NoMap, "the building is not on the game's map");
    }
    eco::Resource const* coins = eco::Resource::findByName(kCoins);
    if (!coins || !game.getGlobalStock().findStockFor(coins)) {
        return refused(ActionResult::NotAllowed, "the game has no coins");
    }
    return payTaxes(game, takeTaxes(building, coins));
}

ActionResult collectAllTaxes(GameInstance& game)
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
            total += takeTaxes(building, coins);
        }
    }
    return payTaxes(game, total);
}

ActionResult collectQuestReward(GameInstance& game, std::string const& questId)
{
    QuestTracker* tracker = game.getQuestHandler().findRunningQuest(questId);
    if (!tracker) {
        return refused(ActionResult::NotAllowed, "no quest " + questId + " runs");
    }
    if (tracker->getState() != QuestState_Succeeded) {
        return refused(ActionResult::NotAllowed, "the quest " + questId + " has not succeeded");
    }
    game.getQuestHandler().finishQuest(tracker);
    return ActionResult();
}

ActionResult buyScenario(UserProfile& profile, std::string const& mapFile, int price)
{
    if (price <= 0 || profile.hasBoughtScenario(mapFile)) {
        return refused(ActionResult::NotAllowed, "the scenario " + mapFile + " is not for sale");
    }
    eco::Stock* prestige = profile.getStockFor(eco::Resource::findByName("prestige"));
    if (!prestige || prestige->getAmount() < static_cast<float>(price)) {
        return refused(ActionResult::CannotAfford, "not enough prestige for " + mapFile);
    }
    prestige->remove(static_cast<float>(price));
    profile.setBoughtScenario(mapFile);
    profile.save();
    ActionResult result;
    result.amount = static_cast<float>(price);
    return result;
}

}  // namespace game

/*
 * Connects the content layer to the game through a table of hooks. makeContent fills the table by
 * way of registerContent; the game then calls the hooks to set up a new instance, prepare its map
 * and report events. Event hooks pass their data on to analytics, achievements or both, while the
 * decoration update works out its value here and feeds it to the economy.
 */
#include "kelmora/setup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "game/eco/economy.h"
#include "game/eco/globalstock.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/respawn.h"
#include "game/map/unit.h"
#include "kelmora/achievements.h"
#include "kelmora/analytics.h"
#include "kelmora/catalogue.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/animal_controller.h"

namespace kelmora {

namespace {

// Shared by the respawn group and spawnDeer, so that the skin the group lists is the one its new
// units carry.
const char kDeerSkin[] = "deer";

// Resources that share the global stock's common stockyard, in the order they are set up.
game::eco::Resource const* const kSharedStocks[] = {
    &resources::stone,   &resources::iron,   &resources::gold,  &resources::wood,   &resources::planks,
    &resources::wool,    &resources::flour,  &resources::corn,  &resources::water,  &resources::bread,
    &resources::fish,    &resources::meat,   &resources::tools, &resources::grapes, &resources::juice,
    &resources::fabric,  &resources::cloths, &resources::coal,  &resources::ore,    &resources::nuggets,
    &resources::jewelry,
};

void addSatisfactions(game::eco::Economy& economy)
{
    economy.addNeed(needs::food, 10, 1.0f);
    economy.addNeed(needs::water, 10, 1.0f);
    economy.addWish(needs::decay, 10, 1.0f);
    // One sample: the value is the last one the decoration update set.
    economy.addWish(needs::deco, 1, 0.0f);
    economy.addWish(needs::market, 10, 0.0f);
    economy.addWish(needs::entertainment, 10, 0.0f);
    economy.addWish(needs::religion, 10, 0.0f);
    economy.addWish(needs::cloths, 10, 0.0f);
    economy.addWish(needs::jewelry, 10, 0.0f);
    economy.addWish(needs::tavern, 10, 0.0f);
}

void addStocksAndWarnings(game::eco::GlobalStock& stock)
{
    // Coins have an unlimited capacity of their own, so they take no room from the goods in the
    // common stockyard.
    stock.createStock(&resources::coins, std::numeric_limits<float>::infinity());
    for (game::eco::Resource const* r : kSharedStocks) {
        stock.createStock(r, stock.getStockyard());
    }
    // The three foods are watched by a single warning, unlike wood and coins, which each have
    // their own.
    const std::vector<game::eco::Resource const*> food = {&resources::fish, &resources::bread, &resources::meat};
    stock.addLowStockWarning(LowStockTicket_Food, "T_GAME_HINT_FISHINGLODGE", food, 1.0f, 60.0f);
    stock.addLowStockWarning(LowStockTicket_Wood, "T_GAME_HINT_LUMBERJACK", &resources::wood, 10.0f, 60.0f);
    stock.addLowStockWarning(LowStockTicket_Coins, "T_GAME_HINT_NOMONEY", &resources::coins, 100.0f, 60.0f);
    stock.addLowStockWarning(LowStockTicket_Prestige, "", &resources::prestige, 1.0f, 300.0f);
}

// Deer come back to the forests.
game::map::RespawnGroup* newDeerGroup()
{
    game::map::RespawnGroup* group = new game::map::RespawnGroup();
    group->buildingClasses = {&buildings::forest1x1, &buildings::forest2x2};
    group->skins.push_back(kDeerSkin);
    // The group keeps a function, not a unit: each deer that comes back is built afresh by
    // spawnDeer.
    group->spawn = &spawnDeer;
    group->minInterval = 5.0f;
    group->maxInterval = 60.0f;
    return group;
}

void prepareGameMap(game::GameInstance* game)
{
    // A game without a tile map is passed over, because prepareMap uses the map unchecked.
    if (game && game->getTileMap()) {
        Kelmora::instance().prepareMap(game->getTileMap());
    }
}

}  // namespace

// Works on the economy, the global stock and the respawn handler that the game already owns, so
// these must exist before the call.
void initializeContent(game::GameInstance* game)
{
    game->setTheme(&themes::summer);
    addSatisfactions(game->getEconomy());
    addStocksAndWarnings(game->getGlobalStock());
    game->getRespawnHandler().add(newDeerGroup());
}

game::map::Unit* spawnDeer()
{
    // The controller and its tasks are made under their registered keys.
    Kelmora::instance();
    game::map::Unit* deer = new game::map::Unit();
    deer->setController(new AnimalController(false));
    deer->setSkin(kDeerSkin);
    return deer;
}

float decorationSatisfaction(float decorationSum, int inhabitants)
{
    // No inhabitants would divide by zero (0/0 without decorations): the town counts as
    // fully decorated.
    if (inhabitants <= 0) {
        return 1.0f;
    }
    // With a decoration sum of 200 and 60 inhabitants, 60 / 15 = 4 groups share it, 200 / 4 = 50,
    // and 50 / 100 gives 0.5. A sum of 600 would give 1.5 and is cut to 1. The cast keeps the
    // division by 15 from dropping the fraction.
    const float value = decorationSum / (static_cast<float>(inhabitants) / 15.0f) / 100.0f;
    return std::min(value, 1.0f);
}

void updateDecoSatisfaction(game::GameInstance* game, std::vector<game::map::MapObject*> const& objects)
{
    if (!game) {
        return;
    }
    float decorationSum = 0.0f;
    int inhabitants = 0;
    // Runs on every object added, also while a town loads: no dynamic_cast in this loop.
    for (game::map::MapObject* object : objects) {
        // The value comes from the building's class, so two buildings of one class count the same.
        // Objects that are neither building nor unit add nothing.
        if (game::map::Building const* b = object->asBuilding()) {
            decorationSum += static_cast<float>(b->getClass()->getDecorationValue());
        } else if (game::map::Unit const* u = object->asUnit()) {
            // Animals and other units that are not inhabitants must not count, or they would lower
            // the satisfaction.
            inhabitants += u->isInhabitant() ? 1 : 0;
        }
    }
    // Both totals are recomputed from the whole list on each call, so nothing has to be kept in
    // step when objects come or go.
    game->getEconomy().satisfy(nullptr, needs::deco, decorationSatisfaction(decorationSum, inhabitants));
}

namespace {

// The warehouse or the marketplace can be built: their keys are unlocked and the scenario
// allows them.
bool canBuildStorage(game::GameInstance const* running)
{
    const game::map::BuildingClass* const storage[] = {&buildings::warehouse, &buildings::marketplace};
    // One buildable class is enough for a yes; no is returned only after both have failed.
    for (game::map::BuildingClass const* c : storage) {
        std::set<std::string> const& keys = c->getRequiredKeys();
        const std::string& id = c->getTypeId();
        // A ban on "buildings" covers every class that is not allowed by its own id. With that ban
        // and only the warehouse's id allowed, the warehouse passes and the marketplace fails,
        // while a ban on the id itself always wins.
        if (running->areKeysUnlocked(keys.begin(), keys.end()) && !running->isKeyDisallowed(id) &&
            !(running->isKeyDisallowed("buildings") && !running->isKeyAllowed(id))) {
            return true;
        }
    }
    return false;
}

}  // namespace

void registerContent(game::ContentHooks& content)
{
    // Comes first, so that the unit factories are registered before any hook can be called.
    Kelmora::instance();
    content.initializeContent = &initializeContent;
    content.prepareMap = &prepareGameMap;
    content.onGameStarted = &analytics::onGameStarted;
    content.startMapSession = &analytics::startMapSession;
    content.onTicketOpened = &analytics::onTicketOpened;
    content.canBuildStorage = &canBuildStorage;
    // A hook holds one callable, so the lambda serves both receivers, analytics before
    // achievements.
    content.onScenarioFinished = [](game::GameInstance* game) {
        analytics::onScenarioFinished(game);
        achievements::onScenarioFinished(game);
    };
    content.onScenarioDialogChoice = &analytics::onScenarioDialogChoice;
    // Packs the resource and the amount into the single argument the achievements expect.
    content.onResourceProduced = [](game::map::Unit* unit, game::eco::Resource const* resource, float amount) {
        achievements::onResourceProduced(unit, game::eco::ResourceAmount(resource, amount));
    };
    content.onTaxCollected = &achievements::onTaxCollected;
    content.onBuildingConstructed = [](game::map::Building* building) {
        achievements::onBuildingConstructed(building);
    };
    content.onBuildingRepairedByPlayer = [](game::map::Building* building) {
        analytics::onBuildingRepaired(building);
        achievements::onBuildingRepaired(building);
    };
    // Demolition is reported to analytics only, whereas a repair also counts for achievements.
    content.onBuildingDemolishedByPlayer = [](game::map::Building* building) {
        analytics::onBuildingDestructed(building);
    };
    content.onQuestFinished = [](game::QuestTracker* tracker) { achievements::onQuestFinished(tracker); };
    content.onResourceRewarded = &achievements::onResourceRewarded;
    content.onTownRenamed = &analytics::onTownRenamed;
    content.updateDecoSatisfaction = &updateDecoSatisfaction;
}

std::shared_ptr<game::ContentHooks const> makeContent()
{
    auto content = std::make_shared<game::ContentHooks>();
    registerContent(*content);
    // Returned as a pointer to const: the hooks can be filled in here, but not changed by those
    // who receive them.
    return content;
}

}  // namespace kelmora

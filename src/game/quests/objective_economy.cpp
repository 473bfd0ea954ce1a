/*
 * Parses objectives on resources, coins, population, happiness, seasons and other quests, and
 * creates their trackers. Trackers register as listeners in initialize and unregister in
 * stopWatching. Those for stock, population, happiness and season measure the present situation,
 * so they recompute it on a change and may fall back to running. Those for production and coins
 * add up amounts over time, save their total and only move towards success. The tracker for
 * another quest waits for that quest to finish and, on loading, asks the quest handler.
 */
#include "game/quests/objective_economy.h"

#include <algorithm>

#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/gameinstance.h"
#include "game/map/unit.h"
#include "game/map/unitcontroller.h"
#include "game/quests/quest_attributes.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/savegames/datachunk.h"
#include "game/season.h"

using game::GameInstance;
using game::QuestState_Running;
using game::QuestState_Succeeded;

namespace game {

namespace {
// The names of the needs and wishes the economy keeps.
const char* const kNeedAndWishNames[] = {"decay",         "food",   "water",  "tavern",  "religion",
                                         "entertainment", "market", "cloths", "jewelry", "deco"};

// The amount is required and must be above 0, since trackers divide by it for their progress.
// Fractions are allowed, unlike with counts. On failure *amount keeps its value.
bool parsePositiveAmount(QuestAttributes const& attributes, float* amount)
{
    double number = 0.0;
    if (!attributeNumber(attributes, "amount", &number) || number <= 0.0) {
        return false;
    }
    *amount = static_cast<float>(number);
    return true;
}
}  // namespace

// Both attributes are required. The amount is read only once the resource is known, so an unknown
// name leaves the amount unchanged.
bool ObjectiveResourceBase::parse(QuestAttributes const& attributes)
{
    std::string name;
    if (!attributeGiven(attributes, "resource", &name)) {
        return false;
    }
    resource = eco::Resource::findByName(name);
    return resource && parsePositiveAmount(attributes, &amount);
}

// Builds the file name from the resource, for example "res_bread.png" for one named bread. Without
// a resource the name is empty.
std::string ObjectiveResourceBase::getIcon() const
{
    return resource ? "res_" + resource->getName() + ".png" : std::string();
}

ObjectiveTracker* ObjectiveResourceStock::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveResourceStockTracker(tracker, this);
}

ObjectiveTracker* ObjectiveResourceTribute::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveResourceTributeTracker(tracker, this);
}

ObjectiveTracker* ObjectiveResourceProduced::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveResourceProducedTracker(tracker, this);
}

bool ObjectiveCoinsBase::parse(QuestAttributes const& attributes)
{
    return parsePositiveAmount(attributes, &amount);
}

ObjectiveTracker* ObjectiveTradeProfit::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveTradeProfitTracker(tracker, this);
}

ObjectiveTracker* ObjectiveTaxCollected::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveTaxCollectedTracker(tracker, this);
}

// The count is required and at least 1. A fraction is cut off after the check, so 10.8 asks for
// 10.
bool ObjectivePopulation::parse(QuestAttributes const& attributes)
{
    double number = 0.0;
    if (!attributeNumber(attributes, "count", &number) || number < 1.0) {
        return false;
    }
    count = static_cast<int>(number);
    return true;
}

ObjectiveTracker* ObjectivePopulation::createTracker(QuestTracker* tracker) const
{
    return new ObjectivePopulationTracker(tracker, this);
}

// The value is given in percent and stored as a factor: 75 becomes 0.75. An optional type narrows
// the objective to one need or wish; without it the overall happiness is measured.
bool ObjectiveHappyness::parse(QuestAttributes const& attributes)
{
    double percent = -1.0;
    if (!attributeNumber(attributes, "value", &percent)) {
        return false;
    }
    value = static_cast<float>(percent / 100.0);
    // Allows 0 to 200 percent. The upper end equals the cap in getCurrentValue, so a higher target
    // for the overall happiness could not be reached.
    if (value < 0.0f || value > 2.0f) {
        return false;
    }
    // An empty type is what selects the overall happiness later on, so a type from an earlier
    // parse must not remain.
    type.clear();
    if (attributeGiven(attributes, "type", &type)) {
        auto const end = std::end(kNeedAndWishNames);
        // Only names from the list are accepted. The type is later passed to the economy and put
        // into the icon's file name, so a misspelt one is stopped here.
        if (std::find(std::begin(kNeedAndWishNames), end, type) == end) {
            return false;
        }
    }
    return true;
}

std::string ObjectiveHappyness::getIcon() const
{
    return type.empty() ? "res_production.png" : "wish_" + type + ".png";
}

ObjectiveTracker* ObjectiveHappyness::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveHappynessTracker(tracker, this);
}

// Null is a valid target, chosen by the word "none", and means that the game has no season. An
// unknown name also yields null from the lookup, but fails the parse, so the two can't be
// confused.
bool ObjectiveSeason::parse(QuestAttributes const& attributes)
{
    std::string name;
    if (!attributeGiven(attributes, "season", &name)) {
        return false;
    }
    if (name == "none") {
        season = nullptr;
        return true;
    }
    season = Season::find(name);
    return season != nullptr;
}

ObjectiveTracker* ObjectiveSeason::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveSeasonTracker(tracker, this);
}

// Only requires an id. Whether a quest with that id exists isn't checked here.
bool ObjectiveQuestDone::parse(QuestAttributes const& attributes)
{
    return attributeGiven(attributes, "id", &id);
}

ObjectiveTracker* ObjectiveQuestDone::createTracker(QuestTracker* tracker) const
{
    return new ObjectiveQuestDoneTracker(tracker, this);
}

}  // namespace game

// ---- Stock and tribute ----

ObjectiveResourceStockTracker::ObjectiveResourceStockTracker(game::QuestTracker* owner,
                                                             game::ObjectiveResourceBase const* objective)
    : ObjectiveTracker(owner, objective)
{
}

// Typed as the shared base class, because the tribute tracker reuses this tracker with its own
// kind of objective.
game::ObjectiveResourceBase const* ObjectiveResourceStockTracker::resourceObjective() const
{
    return static_cast<game::ObjectiveResourceBase const*>(getObjective());
}

// Ends with a check so that goods already in stock count at once. The base class goes first, since
// getProgress relies on getGame().
void ObjectiveResourceStockTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    // The game's stock of the resource, else the profile's; a game without either stays open.
    m_stock = game ? game->getGlobalStock().findStockFor(resourceObjective()->getResource()) : nullptr;
    if (m_stock) {
        m_stock->addListener(this);
    }
    checkCondition();
}

// Clears m_stock after removing the listener, so a second call does nothing.
void ObjectiveResourceStockTracker::stopWatching()
{
    if (m_stock) {
        m_stock->removeListener(this);
        m_stock = nullptr;
    }
}

// Prefers the watched stock and looks it up again when none is watched, so progress can still be
// shown after stopWatching. The result isn't capped: 30 in stock for a goal of 20 gives 1.5.
float ObjectiveResourceStockTracker::getProgress() const
{
    GameInstance* game = getGame();
    game::eco::Stock* stock = m_stock ? m_stock
                              : game  ? game->getGlobalStock().findStockFor(resourceObjective()->getResource())
                                      : nullptr;
    return stock ? stock->getAvailableAmount() / resourceObjective()->getAmount() : 0.0f;
}

void ObjectiveResourceStockTracker::onResourceAmountChanged(game::eco::Stock const* stock, float, float)
{
    // Compares by pointer so that a change in another stock doesn't trigger a check.
    if (stock == m_stock) {
        checkCondition();
    }
}

// Follows the stock both ways: with a goal of 50, a rise to 50 succeeds and a later drop to 49
// returns to running. With no watched stock the amount counts as not held.
void ObjectiveResourceStockTracker::checkCondition()
{
    bool const held = m_stock && m_stock->getAvailableAmount() >= resourceObjective()->getAmount();
    setState(held ? QuestState_Succeeded : QuestState_Running);
}

ObjectiveResourceTributeTracker::ObjectiveResourceTributeTracker(game::QuestTracker* owner,
                                                                 game::ObjectiveResourceTribute const* objective)
    : ObjectiveResourceStockTracker(owner, objective)
{
}

// Takes the tribute from the stock when the quest ends well. A failed quest may finish without
// paying; any other state than succeeded is refused, as is a missing stock.
bool ObjectiveResourceTributeTracker::prepareFinishQuest(game::QuestState state)
{
    if (state == game::QuestState_Failed) {
        return true;
    }
    if (state != QuestState_Succeeded) {
        return false;
    }
    // Kept in a local variable because stopWatching clears m_stock, while the stock is still
    // needed for the payment below. If nothing is watched any more, it is looked up again.
    game::eco::Stock* stock = m_stock;
    if (!stock && getGame()) {
        stock = getGame()->getGlobalStock().findStockFor(resourceObjective()->getResource());
    }
    if (!stock) {
        return false;
    }
    // The payment is no change to watch for.
    release();
    float const goal = resourceObjective()->getAmount();
    // The result rests on the amount actually removed, not on the state reached earlier, as the
    // stock may have changed since.
    return stock->remove(goal).amount >= goal;
}

// ---- Production ----

ObjectiveResourceProducedTracker::ObjectiveResourceProducedTracker(game::QuestTracker* owner,
                                                                   game::ObjectiveResourceProduced const* objective)
    : ObjectiveTracker(owner, objective), m_objective(objective)
{
}

// Needs a game that isn't null. There is no check here, because production before this point isn't
// counted.
void ObjectiveResourceProducedTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->addListener(static_cast<game::ProductionListener*>(this));
}

void ObjectiveResourceProducedTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::ProductionListener*>(this));
}

// Ends at 1, because checkCondition cuts the total down to the goal.
float ObjectiveResourceProducedTracker::getProgress() const
{
    return m_produced / m_objective->getAmount();
}

bool ObjectiveResourceProducedTracker::serialize(game::DataChunk* chunk) const
{
    chunk->write(m_produced);
    return true;
}

// Restores the total and checks it at once, so a goal reached before saving is recognized without
// further production.
bool ObjectiveResourceProducedTracker::deserialize(game::DataChunk* chunk)
{
    float produced = 0.0f;
    if (!chunk->read(&produced)) {
        return false;
    }
    // Turns negative totals into 0. A NaN fails the comparison too and also becomes 0.
    m_produced = produced > 0.0f ? produced : 0.0f;
    checkCondition();
    return true;
}

// Adds up the amounts of the wanted resource whichever unit made them. Using up the goods later
// doesn't lower the total, which is the difference from the stock objective.
void ObjectiveResourceProducedTracker::onResourceProduced(game::map::Unit*, game::eco::Resource const* resource,
                                                          float amount)
{
    if (resource == m_objective->getResource()) {
        m_produced += amount;
        checkCondition();
    }
}

void ObjectiveResourceProducedTracker::checkCondition()
{
    if (m_produced >= m_objective->getAmount()) {
        // Cuts off what exceeds the goal: with a goal of 10, a total of 8 plus 5 more is stored as
        // 10, not 13.
        m_produced = m_objective->getAmount();
        setState(QuestState_Succeeded);
    }
}

// ---- Coins from trade and taxes ----

ObjectiveCoinsTracker::ObjectiveCoinsTracker(game::QuestTracker* owner, game::Objective const* objective, float goal)
    : ObjectiveTracker(owner, objective), m_goal(goal)
{
}

// Registers for trades and taxes alike, as both come through TradeListener. Derived trackers
// override the callback they are interested in.
void ObjectiveCoinsTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->addListener(static_cast<game::TradeListener*>(this));
}

void ObjectiveCoinsTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::TradeListener*>(this));
}

// The total isn't cut off at the goal, so 120 coins for a goal of 100 give 1.2.
float ObjectiveCoinsTracker::getProgress() const
{
    return m_total / m_goal;
}

bool ObjectiveCoinsTracker::serialize(game::DataChunk* chunk) const
{
    chunk->write(m_total);
    return true;
}

// The total is taken over as saved and checked at once. A failed read leaves the old total in
// place.
bool ObjectiveCoinsTracker::deserialize(game::DataChunk* chunk)
{
    float total = 0.0f;
    if (!chunk->read(&total)) {
        return false;
    }
    m_total = total;
    checkCondition();
    return true;
}

bool ObjectiveCoinsTracker::isCoins(game::eco::ResourceAmount const& amount)
{
    // Trades and taxes are paid in coins.
    game::eco::Resource const* coins = game::eco::Resource::findByName("coins");
    // Compares ids and not pointers. An amount without a resource, or a game without a resource
    // named coins, counts as not being coins.
    return coins && amount.resource && amount.resource->getId() == coins->getId();
}

// The way in for derived trackers once they have filtered the event; it also tests the goal, so
// they needn't.
void ObjectiveCoinsTracker::add(float amount)
{
    m_total += amount;
    checkCondition();
}

// Has no way back to running, so once the goal is met a later change of the total doesn't undo it.
void ObjectiveCoinsTracker::checkCondition()
{
    if (m_total >= m_goal) {
        setState(QuestState_Succeeded);
    }
}

ObjectiveTradeProfitTracker::ObjectiveTradeProfitTracker(game::QuestTracker* owner,
                                                         game::ObjectiveTradeProfit const* objective)
    : ObjectiveCoinsTracker(owner, objective, objective->getAmount())
{
}

// Counts only trades with a positive amount of coins. Trades with a negative amount are passed
// over, not subtracted: +40 followed by -15 leaves the total at 40.
void ObjectiveTradeProfitTracker::onTradeComitted(game::eco::ResourceAmount const& amount)
{
    if (isCoins(amount) && amount.amount > 0.0f) {
        add(amount.amount);
    }
}

ObjectiveTaxCollectedTracker::ObjectiveTaxCollectedTracker(game::QuestTracker* owner,
                                                           game::ObjectiveTaxCollected const* objective)
    : ObjectiveCoinsTracker(owner, objective, objective->getAmount())
{
}

// Takes the coins of each tax event; amounts in other resources are ignored.
void ObjectiveTaxCollectedTracker::onTaxCollected(game::eco::ResourceAmount const& amount)
{
    if (isCoins(amount)) {
        add(amount.amount);
    }
}

// ---- Population ----

ObjectivePopulationTracker::ObjectivePopulationTracker(game::QuestTracker* owner,
                                                       game::ObjectivePopulation const* objective)
    : ObjectiveTracker(owner, objective), m_objective(objective)
{
}

void ObjectivePopulationTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    // No check now: the first comes with the next change of the map's objects.
    m_map = game ? game->getTileMap() : nullptr;
    if (m_map) {
        m_map->addListener(this);
    }
}

// The check on m_map covers a game without a map as well as a repeated call.
void ObjectivePopulationTracker::stopWatching()
{
    if (m_map) {
        m_map->removeListener(this);
        m_map = nullptr;
    }
}

// Walks the objects of the map and counts units by the type of their controller. Objects that
// aren't units and units without a controller are skipped.
int ObjectivePopulationTracker::countUnits() const
{
    GameInstance* game = getGame();
    game::map::TileMap* tileMap = game ? game->getTileMap() : nullptr;
    if (!tileMap) {
        return 0;
    }
    int count = 0;
    for (game::map::MapObject* object : tileMap->getObjects()) {
        game::map::Unit const* unit = object->asUnit();
        game::map::UnitController const* controller = unit ? unit->getUnitController() : nullptr;
        // Only these two controller types count as population; other units on the map add nothing.
        if (controller && (controller->getTypeId() == "townie" || controller->getTypeId() == "female")) {
            ++count;
        }
    }
    return count;
}

// Recounts on each call and divides by a count that parse keeps at 1 or more. More people than
// asked for give a value above 1.
float ObjectivePopulationTracker::getProgress() const
{
    return static_cast<float>(countUnits()) / static_cast<float>(m_objective->getCount());
}

// Reads nothing, as the units on the map are the data. Unlike initialize it does check, so a
// loaded game gets its state without waiting for a change.
bool ObjectivePopulationTracker::deserialize(game::DataChunk*)
{
    checkCondition();
    return true;
}

// Recounts for any added object, whether or not it is a unit.
void ObjectivePopulationTracker::onObjectAdded(game::map::MapObject const*)
{
    checkCondition();
}

// Removals matter too: with a goal of 20, losing one of 20 people sets the objective back to
// running.
void ObjectivePopulationTracker::onObjectRemoved(game::map::MapObject const*)
{
    checkCondition();
}

void ObjectivePopulationTracker::checkCondition()
{
    setState(countUnits() >= m_objective->getCount() ? QuestState_Succeeded : QuestState_Running);
}

// ---- Happiness ----

ObjectiveHappynessTracker::ObjectiveHappynessTracker(game::QuestTracker* owner,
                                                     game::ObjectiveHappyness const* objective)
    : ObjectiveTracker(owner, objective), m_objective(objective)
{
}

// Listens to the economy and not to the game itself. The check at the end lets a level already
// reached count at once.
void ObjectiveHappynessTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->getEconomy().addListener(this);
    checkCondition();
}

void ObjectiveHappynessTracker::stopWatching()
{
    getGame()->getEconomy().removeListener(this);
}

// Gives the value as a factor on the same scale as the target, where 1.0 is 100 percent. Without a
// game it is 0.
float ObjectiveHappynessTracker::getCurrentValue() const
{
    GameInstance* game = getGame();
    if (!game) {
        return 0.0f;
    }
    if (m_objective->getType().empty()) {
        // Limited to 0 to 2, the range parse allows for the target. The value of a single need or
        // wish is returned as the economy gives it.
        return std::max(0.0f, std::min(2.0f, game->getEconomy().getHappiness()));
    }
    return game->getEconomy().getSatisfactionValue(m_objective->getType());
}

float ObjectiveHappynessTracker::getProgress() const
{
    // A target of 0 is allowed by parse, so it is treated as fulfilled instead of being divided
    // by.
    return m_objective->getValue() > 0.0f ? getCurrentValue() / m_objective->getValue() : 1.0f;
}

bool ObjectiveHappynessTracker::deserialize(game::DataChunk*)
{
    checkCondition();
    return true;
}

void ObjectiveHappynessTracker::onHappynessChanged(float)
{
    checkCondition();
}

// The name of the changed need isn't compared with the objective's type; checkCondition reads the
// right value anyway, so an unrelated change only costs a check.
void ObjectiveHappynessTracker::onHappynessChanged(std::string const&, float)
{
    checkCondition();
}

// Sets the state both ways, so the objective falls back to running when the value drops below the
// target.
void ObjectiveHappynessTracker::checkCondition()
{
    setState(getCurrentValue() >= m_objective->getValue() ? QuestState_Succeeded : QuestState_Running);
}

// ---- Season ----

ObjectiveSeasonTracker::ObjectiveSeasonTracker(game::QuestTracker* owner, game::ObjectiveSeason const* objective)
    : ObjectiveTracker(owner, objective), m_objective(objective)
{
}

// Checks right away, since the wanted season may already be under way and its change event past.
void ObjectiveSeasonTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    game->addListener(static_cast<game::GameListener*>(this));
    checkCondition();
}

void ObjectiveSeasonTracker::stopWatching()
{
    getGame()->removeListener(static_cast<game::GameListener*>(this));
}

bool ObjectiveSeasonTracker::deserialize(game::DataChunk*)
{
    checkCondition();
    return true;
}

// Ignores both seasons passed in and asks the game, so the same check serves here, on start and on
// loading.
void ObjectiveSeasonTracker::onSeasonChanged(game::Season const*, game::Season const*)
{
    checkCondition();
}

void ObjectiveSeasonTracker::checkCondition()
{
    // Compares pointers. Two nulls are equal, which is how the target "none" is met while the game
    // has no season. A missing game is tested first, so it doesn't pass for "none".
    bool const held = getGame() && getGame()->getSeason() == m_objective->getSeason();
    setState(held ? QuestState_Succeeded : QuestState_Running);
}

// ---- Other quests ----

ObjectiveQuestDoneTracker::ObjectiveQuestDoneTracker(game::QuestTracker* owner,
                                                     game::ObjectiveQuestDone const* objective)
    : ObjectiveTracker(owner, objective), m_objective(objective)
{
}

void ObjectiveQuestDoneTracker::initialize(GameInstance* game)
{
    ObjectiveTracker::initialize(game);
    // No check now: a quest finished before counts only after a savegame is loaded.
    game->getQuestHandler().addListener(this);
}

void ObjectiveQuestDoneTracker::stopWatching()
{
    getGame()->getQuestHandler().removeListener(this);
}

// Asks the quest handler, as nothing is saved here. The handler must already know its finished
// quests at this point, or the objective starts as running.
bool ObjectiveQuestDoneTracker::deserialize(game::DataChunk*)
{
    bool const done = getGame() && getGame()->getQuestHandler().isQuestFinished(m_objective->getQuestId());
    setState(done ? QuestState_Succeeded : QuestState_Running);
    return true;
}

// Hears of all finished quests and reacts to the one with the wanted id. It sets no other state,
// so other quests finishing later change nothing.
void ObjectiveQuestDoneTracker::onQuestFinished(game::QuestTracker* tracker)
{
    if (tracker && tracker->getQuest()->id == m_objective->getQuestId()) {
        setState(QuestState_Succeeded);
    }
}

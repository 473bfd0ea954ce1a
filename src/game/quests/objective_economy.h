#pragma once
// Objectives about the town's economy and state: stocks, tributes, production, coins from
// trade and taxes, inhabitants, happiness, the season and other quests.
#include <string>

#include "game/eco/economy.h"
#include "game/eco/stock.h"
#include "game/game_listeners.h"
#include "game/map/tilemap.h"
#include "game/quests/quest.h"

namespace game {

class Season;

namespace eco {
class Resource;
}  // namespace eco

// A resource that exists and an amount above 0.
class ObjectiveResourceBase : public Objective {
public:
    bool parse(QuestAttributes const& attributes) override;
    float getTargetValue() const override { return amount; }
    // "res_" + the resource's name + ".png".
    std::string getIcon() const override;

    eco::Resource const* getResource() const { return resource; }
    float getAmount() const { return amount; }

protected:
    eco::Resource const* resource = nullptr;
    float amount = 0.0f;
};

// At least the amount available in the resource's stock.
class ObjectiveResourceStock : public ObjectiveResourceBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Like a stock goal; collecting the reward takes the amount out of the stock.
class ObjectiveResourceTribute : public ObjectiveResourceBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
    bool isRevertible() const override { return true; }
};

// The amount produced since the objective started watching.
class ObjectiveResourceProduced : public ObjectiveResourceBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// An amount of coins above 0.
class ObjectiveCoinsBase : public Objective {
public:
    bool parse(QuestAttributes const& attributes) override;
    float getTargetValue() const override { return amount; }
    std::string getIcon() const override { return "res_coins.png"; }
    float getAmount() const { return amount; }

private:
    float amount = 0.0f;
};

// Coins received from trades.
class ObjectiveTradeProfit : public ObjectiveCoinsBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Coins collected as taxes.
class ObjectiveTaxCollected : public ObjectiveCoinsBase {
public:
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
};

// Inhabitants (townies and women) on the map.
class ObjectivePopulation : public Objective {
public:
    bool parse(QuestAttributes const& attributes) override;
    float getTargetValue() const override { return static_cast<float>(count); }
    std::string getIcon() const override { return "res_townie.png"; }
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
    int getCount() const { return count; }

private:
    int count = 0;
};

// Overall happiness (no type) or the average of a need or wish, as a fraction (0 to 2).
class ObjectiveHappyness : public Objective {
public:
    bool parse(QuestAttributes const& attributes) override;
    float getTargetValue() const override { return value * 100.0f; }
    std::string getIcon() const override;
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
    bool isRevertible() const override { return true; }
    std::string const& getType() const { return type; }
    float getValue() const { return value; }

private:
    std::string type;
    float value = 0.0f;
};

// The game's season is the one named; "none": the game has no season.
class ObjectiveSeason : public Objective {
public:
    bool parse(QuestAttributes const& attributes) override;
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
    Season const* getSeason() const { return season; }

private:
    Season const* season = nullptr;
};

// Another quest has been finished.
class ObjectiveQuestDone : public Objective {
public:
    bool parse(QuestAttributes const& attributes) override;
    ObjectiveTracker* createTracker(QuestTracker* tracker) const override;
    std::string const& getQuestId() const { return id; }

private:
    std::string id;
};

}  // namespace game

class ObjectiveResourceStockTracker : public game::ObjectiveTracker, public game::eco::StockListener {
public:
    ObjectiveResourceStockTracker(game::QuestTracker* owner, game::ObjectiveResourceBase const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    float getProgress() const override;
    void onResourceAmountChanged(game::eco::Stock const* stock, float oldAmount, float newAmount) override;
    void checkCondition();

protected:
    game::ObjectiveResourceBase const* resourceObjective() const;
    game::eco::Stock* m_stock = nullptr;
};

class ObjectiveResourceTributeTracker : public ObjectiveResourceStockTracker {
public:
    ObjectiveResourceTributeTracker(game::QuestTracker* owner, game::ObjectiveResourceTribute const* objective);
    // Succeeded: takes the amount out of the stock and answers whether all of it was there.
    bool prepareFinishQuest(game::QuestState state) override;
};

class ObjectiveResourceProducedTracker : public game::ObjectiveTracker, public game::ProductionListener {
public:
    ObjectiveResourceProducedTracker(game::QuestTracker* owner, game::ObjectiveResourceProduced const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    float getProgress() const override;
    bool serialize(game::DataChunk* chunk) const override;
    bool deserialize(game::DataChunk* chunk) override;
    void onResourceProduced(game::map::Unit* unit, game::eco::Resource const* resource, float amount) override;
    void checkCondition();

private:
    game::ObjectiveResourceProduced const* m_objective;
    float m_produced = 0.0f;
};

// Counts coins of trades and taxes.
class ObjectiveCoinsTracker : public game::ObjectiveTracker, public game::TradeListener {
public:
    ObjectiveCoinsTracker(game::QuestTracker* owner, game::Objective const* objective, float goal);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    float getProgress() const override;
    bool serialize(game::DataChunk* chunk) const override;
    bool deserialize(game::DataChunk* chunk) override;
    void checkCondition();
    float getTotal() const { return m_total; }

protected:
    // Whether the amount is in coins.
    static bool isCoins(game::eco::ResourceAmount const& amount);
    void add(float amount);

private:
    float m_goal;
    float m_total = 0.0f;
};

class ObjectiveTradeProfitTracker : public ObjectiveCoinsTracker {
public:
    ObjectiveTradeProfitTracker(game::QuestTracker* owner, game::ObjectiveTradeProfit const* objective);
    // Coins received count; coins paid out do not lower the total.
    void onTradeComitted(game::eco::ResourceAmount const& amount) override;
};

class ObjectiveTaxCollectedTracker : public ObjectiveCoinsTracker {
public:
    ObjectiveTaxCollectedTracker(game::QuestTracker* owner, game::ObjectiveTaxCollected const* objective);
    void onTaxCollected(game::eco::ResourceAmount const& amount) override;
};

class ObjectivePopulationTracker : public game::ObjectiveTracker, public game::map::TileMapListener {
public:
    ObjectivePopulationTracker(game::QuestTracker* owner, game::ObjectivePopulation const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    float getProgress() const override;
    bool deserialize(game::DataChunk* chunk) override;
    void onObjectAdded(game::map::MapObject const* object) override;
    void onObjectRemoved(game::map::MapObject const* object) override;
    void checkCondition();
    // Units whose controller is a townie's or a woman's.
    int countUnits() const;

private:
    game::ObjectivePopulation const* m_objective;
    game::map::TileMap* m_map = nullptr;
};

class ObjectiveHappynessTracker : public game::ObjectiveTracker, public game::eco::HappynessListener {
public:
    ObjectiveHappynessTracker(game::QuestTracker* owner, game::ObjectiveHappyness const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    float getProgress() const override;
    bool deserialize(game::DataChunk* chunk) override;
    void onHappynessChanged(float happiness) override;
    void onHappynessChanged(std::string const& name, float value) override;
    void checkCondition();
    float getCurrentValue() const;

private:
    game::ObjectiveHappyness const* m_objective;
};

class ObjectiveSeasonTracker : public game::ObjectiveTracker, public game::GameListener {
public:
    ObjectiveSeasonTracker(game::QuestTracker* owner, game::ObjectiveSeason const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    bool deserialize(game::DataChunk* chunk) override;
    void onSeasonChanged(game::Season const* oldSeason, game::Season const* newSeason) override;
    void checkCondition();

private:
    game::ObjectiveSeason const* m_objective;
};

class ObjectiveQuestDoneTracker : public game::ObjectiveTracker, public game::QuestListener {
public:
    ObjectiveQuestDoneTracker(game::QuestTracker* owner, game::ObjectiveQuestDone const* objective);
    void initialize(game::GameInstance* game) override;
    void stopWatching() override;
    bool deserialize(game::DataChunk* chunk) override;
    void onQuestFinished(game::QuestTracker* tracker) override;

private:
    game::ObjectiveQuestDone const* m_objective;
};

/*
 * Maps the element names of the quest database to functions that create the matching objective or
 * reward. Each map entry is an instance of one of two templates, so a new kind needs only its
 * class and a line in the right map. The objects come out with default values and still need parse
 * to read their attributes.
 */
#include "game/quests/quest_elements.h"

#include "game/quests/objective_building.h"
#include "game/quests/objective_economy.h"
#include "game/quests/rewards.h"

namespace game {

namespace {
// The template gives every class a plain function of the same signature, which a map of factories
// can hold. T needs a constructor without arguments, and the caller owns the new object.
template <class T>
Objective* makeObjective()
{
    return new T();
}

template <class T>
Reward* makeReward()
{
    return new T();
}
}  // namespace

std::map<std::string, QuestDB_XmlParser::ObjectiveFactory> standardObjectiveKinds()
{
    // The keys are matched exactly as spelled, "happyness" included; changing one would stop
    // existing quest data from finding its kind. Were a key listed twice, the map would keep only
    // one entry.
    return {
        {"stock", makeObjective<ObjectiveResourceStock>},
        {"tribute", makeObjective<ObjectiveResourceTribute>},
        {"produce", makeObjective<ObjectiveResourceProduced>},
        {"building", makeObjective<ObjectiveBuildingAvailable>},
        {"construct", makeObjective<ObjectiveBuildingConstructed>},
        {"construction-started", makeObjective<ObjectiveBuildingConstructionStarted>},
        {"repair", makeObjective<ObjectiveBuildingRepaired>},
        {"assign", makeObjective<ObjectiveBuildingAssigned>},
        {"deassign", makeObjective<ObjectiveBuildingDeassigned>},
        {"street", makeObjective<ObjectiveStreetConstructed>},
        {"happyness", makeObjective<ObjectiveHappyness>},
        {"trade-profit", makeObjective<ObjectiveTradeProfit>},
        {"tax-collected", makeObjective<ObjectiveTaxCollected>},
        {"population", makeObjective<ObjectivePopulation>},
        {"season", makeObjective<ObjectiveSeason>},
        {"quest-done", makeObjective<ObjectiveQuestDone>},
    };
}

std::map<std::string, QuestDB_XmlParser::RewardFactory> standardRewardKinds()
{
    // Each call builds a new map, so a caller can add or replace kinds in its copy without
    // affecting others.
    return {
        {"resource", makeReward<RewardResource>},
        {"destruct-building", makeReward<RewardDestructBuilding>},
        {"set-durability", makeReward<RewardSetDurability>},
        {"set-resource", makeReward<RewardSetResourceSlots>},
        {"set-modifier", makeReward<RewardSetModifier>},
        {"set-merchant", makeReward<RewardSetMerchantState>},
        {"set-season", makeReward<RewardSetSeason>},
        {"switch-theme", makeReward<RewardSwitchTheme>},
        {"start-quest", makeReward<RewardStartQuest>},
        {"unlock", makeReward<RewardUnlockKey>},
        {"allow", makeReward<RewardAllowKey>},
        {"disallow", makeReward<RewardDisallowKey>},
        {"highlight", makeReward<RewardHighlightKey>},
        {"highlight-building", makeReward<RewardHighlightBuilding>},
        {"enable-hint", makeReward<RewardEnableHint>},
        {"tutorial-finished", makeReward<RewardTutorialFinished>},
        {"scenario-finished", makeReward<RewardScenarioFinished>},
        {"center-to-castle", makeReward<RewardCenterToCastle>},
    };
}

}  // namespace game

#include "game/quests/quest_elements.h"

#include "game/quests/objective_building.h"
#include "game/quests/objective_economy.h"

namespace game {

namespace {
template <class T>
Objective* makeObjective()
{
    return new T();
}
}  // namespace

std::map<std::string, QuestDB_XmlParser::ObjectiveFactory> standardObjectiveKinds()
{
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
    return {};
}

}  // namespace game

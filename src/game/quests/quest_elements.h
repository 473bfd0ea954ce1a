#pragma once
// The element names of the quest database's objectives and rewards and the classes they make.
#include <map>
#include <string>

#include "game/quests/questdb.h"

namespace game {

std::map<std::string, QuestDB_XmlParser::ObjectiveFactory> standardObjectiveKinds();
std::map<std::string, QuestDB_XmlParser::RewardFactory> standardRewardKinds();

}  // namespace game

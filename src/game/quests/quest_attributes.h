#pragma once
// Reading the attributes of objective and reward elements: an attribute counts only when its
// value is not empty; numbers are the leading decimal number of the value.
#include <string>

#include "game/quests/quest.h"

namespace game {

// The value of a non-empty attribute.
bool attributeGiven(QuestAttributes const& attributes, const char* name, std::string* value);
// True when the attribute is given; *number is set only when the value starts with a number.
bool attributeNumber(QuestAttributes const& attributes, const char* name, double* number);
// Absent or "true": on; any other value: off.
bool attributeSwitch(QuestAttributes const& attributes, const char* name);

}  // namespace game

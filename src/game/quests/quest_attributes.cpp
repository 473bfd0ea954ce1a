/*
 * Looks up quest attributes by name and treats an empty value like a missing one, a rule the
 * number and switch readers inherit from attributeGiven.
 */
#include "game/quests/quest_attributes.h"

#include "game/quests/questdb.h"

namespace game {

bool attributeGiven(QuestAttributes const& attributes, const char* name, std::string* value)
{
    QuestAttributes::const_iterator it = attributes.find(name);
    if (it == attributes.end() || it->second.empty()) {
        return false;
    }
    *value = it->second;
    return true;
}

bool attributeNumber(QuestAttributes const& attributes, const char* name, double* number)
{
    std::string value;
    if (!attributeGiven(attributes, name, &value)) {
        return false;
    }
    parseLeadingNumber(value, number);
    return true;
}

bool attributeSwitch(QuestAttributes const& attributes, const char* name)
{
    std::string value;
    // The comparison is exact, so "True" and "1" both mean off.
    return !attributeGiven(attributes, name, &value) || value == "true";
}

}  // namespace game

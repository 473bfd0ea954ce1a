// The quest databases of the bundled scenarios: each scenario names one, every element in it
// is valid, the chains lead to quests that exist, and every text is in both languages.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/quests/questdb.h"
#include "game/savegames/scenario.h"
#include "kelmora/catalogue.h"
#include "test_support.h"

namespace {

// The trailing slash matters: the table, the string files and the database names read from the
// table are appended to it directly.
const std::string kResources = std::string(KELMORA_SOURCE_DIR) + "/Resources/";

// How many elements of the kinds the file holds, counted in its text.
size_t countElements(std::string const& xml, std::vector<std::string> const& names)
{
    // This reads the raw text, not the parser's result, so it also sees elements the parser
    // dropped. The two counts can then be compared.
    size_t n = 0;
    for (std::string const& name : names) {
        // Closing tags start with "</" and so never match. The search resumes one character after
        // each hit.
        for (size_t at = xml.find("<" + name); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
            // The character after the name keeps longer names apart: "<construct" also matches
            // inside "<construction-started", but the next character there is "i", so it is not
            // counted as a construct. The name must be followed directly by a space, a slash or
            // ">" to count.
            char const next = xml[at + name.size() + 1];
            n += next == ' ' || next == '/' || next == '>' ? 1 : 0;
        }
    }
    return n;
}

TEST(BundledQuests, EveryScenarioHasAValidDatabaseWithTextsInBothLanguages)
{
    std::vector<std::vector<std::string>> const rows =
        game::Scenario::parseScenarioTable(testsupport::readFile(kResources + "maps/maps.csv"));
    ASSERT_FALSE(rows.empty());
    std::string const en = testsupport::readFile(kResources + "l10n/en.strings");
    std::string const de = testsupport::readFile(kResources + "l10n/de.strings");
    for (std::vector<std::string> const& row : rows) {
        SCOPED_TRACE(row[0]);
        ASSERT_GE(row.size(), 8u);
        // Column 7 holds the path of the database relative to the resource directory. A failed
        // ASSERT leaves the whole test, so the scenarios after this one are then not examined.
        ASSERT_FALSE(row[7].empty()) << "the scenario names no quest database";
        std::string const xml = testsupport::readFile(kResources + row[7]);
        game::QuestList quests;
        ASSERT_TRUE(game::QuestDB_XmlParser::parseData(row[7], xml, quests));
        // Takes ownership of the parsed quests, so they are freed at the end of each round and
        // also when a later ASSERT returns early. The list keeps the same raw pointers for the
        // loop below, so nothing may be deleted through it.
        std::vector<std::unique_ptr<game::Quest>> owned(quests.begin(), quests.end());
        ASSERT_FALSE(quests.empty());

        size_t objectives = 0, rewards = 0;
        std::set<std::string> ids, started;
        for (game::Quest* q : quests) {
            SCOPED_TRACE(q->id);
            EXPECT_TRUE(ids.insert(q->id).second) << "ids are unique";
            EXPECT_FALSE(q->objectives.empty());
            // Start conditions, objectives and fail conditions share the same element names, and
            // the text count cannot tell them apart, so the three lists are added up. With two
            // stock elements in the text and one of them dropped, the comparison is 2 against 1.
            objectives += q->startConditions.size() + q->objectives.size() + q->failConditions.size();
            rewards +=
                q->startedActions.size() + q->successActions.size() + q->failedActions.size() + q->rewards.size();
            for (std::string const& key :
                 {q->title, q->description, q->startedNotification, q->successNotification, q->failedNotification}) {
                // An empty key means the quest has no such text, which is allowed for all of them
                // but the title.
                if (!key.empty()) {
                    // The quotes and the equals sign make the whole key match, so a key that is
                    // only the beginning of another one is not taken as found.
                    EXPECT_NE(std::string::npos, en.find("\"" + key + "\" =")) << key;
                    EXPECT_NE(std::string::npos, de.find("\"" + key + "\" =")) << key;
                }
            }
            EXPECT_FALSE(q->title.empty());
        }
        // Dropped elements (a misspelt resource, a class that does not exist) show as a gap.
        EXPECT_EQ(countElements(xml, {"stock", "tribute", "produce", "building", "construct", "construction-started",
                                      "repair", "assign", "deassign", "street", "happyness", "trade-profit",
                                      "tax-collected", "population", "season", "quest-done"}),
                  objectives);
        EXPECT_EQ(countElements(xml, {"resource", "destruct-building", "set-durability", "set-resource", "set-modifier",
                                      "set-merchant", "set-season", "switch-theme", "start-quest", "unlock", "allow",
                                      "disallow", "highlight", "highlight-building", "enable-hint", "tutorial-finished",
                                      "scenario-finished", "center-to-castle"}),
                  rewards);
        // Every quest a reward starts is in the database.
        for (size_t at = xml.find("<start-quest id=\""); at != std::string::npos;
             at = xml.find("<start-quest id=\"", at + 1)) {
            // The searched text is 17 characters long, so this is the first character of the id,
            // which runs to the next double quote. The search relies on id being the first
            // attribute and on double quotes.
            size_t const from = at + 17;
            std::string const id = xml.substr(from, xml.find('"', from) - from);
            EXPECT_EQ(1u, ids.count(id)) << id;
        }
    }
}

}  // namespace

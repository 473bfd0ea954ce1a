// The language tables of the bundle: well formed, the same keys and placeholders in every
// language, and every key the code and the scenario list ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "game/savegames/scenario.h"
#include "zklang/language_parser.h"
#include "zklang/locale.h"
#include "zklang/string_table.h"
#include "zkutil/strutil.h"

namespace fs = std::filesystem;
using zkutil::LanguageParserOSXStrings;

namespace {

// Adding a language here puts its "l10n/<language>.strings" under all the table checks below; "en"
// must stay, as it is the reference for keys and placeholders.
const char* const kLanguages[] = {"en", "de"};

std::string readFile(const fs::path& path)
{
    // Binary mode leaves the bytes untouched for the UTF-8 check. A file that cannot be opened
    // gives an empty string, so callers have to notice missing content themselves.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Points into the source tree, not into a built bundle, so these tests see the tables as they are
// edited.
fs::path bundlePath(const std::string& relative)
{
    return fs::path(KELMORA_SOURCE_DIR) / "Resources" / relative;
}

// Two views of one file: a key written twice adds two items to `order` but one to `texts`, which
// is why repeats can be found in the first alone.
struct Table {
    std::vector<std::string> order;            // keys in file order, repeats kept
    std::map<std::string, std::string> texts;  // unescaped, first text wins
};

// The parser's callback for one statement; `context` must be the Table that readTable() passes in.
void collect(void* context, const std::string& key, const std::string& value)
{
    Table* table = static_cast<Table*>(context);
    table->order.push_back(key);
    // emplace leaves an existing key alone, which is what makes the first text win.
    table->texts.emplace(key, zkutil::unescapeLanguageValue(value));
}

Table readTable(const std::string& language)
{
    const std::string bytes = readFile(bundlePath("l10n/" + language + ".strings"));
    Table table;
    LanguageParserOSXStrings::parseStrings(bytes.data(), bytes.size(), &table, &collect);
    return table;
}

const std::map<std::string, Table>& tables()
{
    // Parsed on first use and then shared by the tests of this process, so the references handed
    // out stay valid between them.
    static const std::map<std::string, Table> all = [] {
        std::map<std::string, Table> out;
        for (const char* language : kLanguages) out[language] = readTable(language);
        return out;
    }();
    return all;
}

// The placeholder names of a text, sorted, repeats kept.
std::vector<std::string> placeholdersOf(const std::string& text)
{
    // For "{NAME}: {AVAILABLE}" the result is AVAILABLE, NAME. Sorting lets languages place the
    // same names in a different word order and still compare equal.
    static const std::regex placeholder("\\{([A-Za-z0-9_]+)\\}");
    std::vector<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Walks the text one sequence at a time: the lead byte gives the length, and each following byte
// must start with the bits 10. For "ä", bytes C3 A4, C3 gives length 2 and A4 passes as the second
// byte.
bool isUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A byte that cannot lead a sequence, such as a lone A4, gives length 0 and ends the
        // check.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The second test catches a sequence cut off by the end of the text and keeps the loop
        // below inside the string.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += length;
    }
    return true;
}

// Uses EXPECT, so one run reports each language that lacks the key; `why` tells the reader of the
// failure where the key came from.
void expectKeyInEveryLanguage(const std::string& key, const std::string& why)
{
    for (const auto& entry : tables()) {
        EXPECT_TRUE(entry.second.texts.count(key)) << entry.first << ".strings lacks " << key << " (" << why << ")";
    }
}

}  // namespace

TEST(LanguageTablesTest, EveryStatementIsReadOnceAndIsUtf8)
{
    for (const char* language : kLanguages) {
        const Table& table = tables().at(language);
        // Guards the loops below, which would pass without checking anything if the file were
        // missing or the table empty.
        ASSERT_GT(table.order.size(), 200u) << language;
        // Every line that opens a statement gives one statement: a lost semicolon or quote
        // would merge two of them.
        const std::string bytes = readFile(bundlePath(std::string("l10n/") + language + ".strings"));
        size_t lines = 0;
        std::istringstream in(bytes);
        for (std::string line; std::getline(in, line);) {
            // Counts only lines with the quote in the first column, so a statement must start
            // there and have a line of its own; an indented one would be read by the parser but
            // not counted here.
            if (!line.empty() && line[0] == '"') ++lines;
        }
        EXPECT_EQ(table.order.size(), lines) << language;
        std::set<std::string> seen;
        for (const std::string& key : table.order) {
            // insert reports false for a key seen before, so the message names the repeated key
            // itself.
            EXPECT_TRUE(seen.insert(key).second) << language << ": " << key << " appears twice";
        }
        for (const auto& entry : table.texts) {
            EXPECT_TRUE(isUtf8(entry.second)) << language << ": " << entry.first;
            EXPECT_FALSE(entry.second.empty()) << language << ": " << entry.first;
            EXPECT_EQ(entry.second.find('\\'), std::string::npos) << language << ": stray escape in " << entry.first;
        }
    }
}

TEST(LanguageTablesTest, SameKeysAndPlaceholdersInEveryLanguage)
{
    // English is compared with each table in both directions: the first loop finds keys and
    // placeholders missing from the other language, the second finds keys that English lacks.
    // English against itself passes trivially.
    const Table& en = tables().at("en");
    for (const auto& entry : tables()) {
        const Table& other = entry.second;
        for (const auto& text : en.texts) {
            auto it = other.texts.find(text.first);
            if (it == other.texts.end()) {
                ADD_FAILURE() << entry.first << ".strings lacks " << text.first;
                continue;
            }
            // Repeats count as well: a text using {NAME} twice does not match one that uses it
            // once.
            EXPECT_EQ(placeholdersOf(it->second), placeholdersOf(text.second))
                << entry.first << ": placeholders of " << text.first;
        }
        for (const auto& text : other.texts) {
            EXPECT_TRUE(en.texts.count(text.first)) << "en.strings lacks " << text.first << " of " << entry.first;
        }
    }
}

TEST(LanguageTablesTest, CallersFindThePlaceholdersTheyFill)
{
    // Key -> the names its callers fill; the texts may use each at most once and no other.
    const std::map<std::string, std::set<std::string>> filled = {
        {"T_GAME_TICKET_BUILDINGSTOCKFULL", {"BUILDINGNAME"}},
        {"T_GAME_TICKET_NOWORKER", {"BUILDINGNAME"}},
        {"T_GAME_TICKET_BUILDINGDECAY", {"BUILDINGNAME"}},
        {"T_GAME_TICKET_BUILDINGREQUIRESRESSOURCE", {"BUILDINGNAME", "RESSOURCE"}},
        {"T_GAME_TICKET_NOORE", {"BUILDINGNAME", "RESSOURCE"}},
        {"T_GAME_HINT_HUNTER_NODEAR", {"BUILDINGNAME", "RESSOURCE"}},
        {"T_GAME_WARNING_FIELDS_WINTER", {"BUILDINGNAME", "RESSOURCE"}},
        {"T_GAME_TICKET_NEEDUNSATISFIED", {"NEED"}},
        {"T_GAME_REQUIREMENT_BUILDING", {"BUILDINGNAME"}},
        {"T_GAME_TOOLTIP_STOCK_RESOURCES", {"NAME", "AVAILABLE"}},
        {"T_GAME_TOOLTIP_RESOURCES", {"NAME", "WAREHOUSESTOCK", "HOUSESTOCK", "OUTGOING"}},
        {"T_GAME_QUESTION_DELETE", {"TOWNNAME"}},
    };
    for (const auto& language : tables()) {
        for (const auto& text : language.second.texts) {
            auto it = filled.find(text.first);
            // A key without a row above gets an empty set, so a placeholder in its text fails.
            // When a caller starts to fill names for another key, that key needs a row.
            const std::set<std::string> allowed = it == filled.end() ? std::set<std::string>() : it->second;
            std::set<std::string> used;
            for (const std::string& name : placeholdersOf(text.second)) {
                EXPECT_TRUE(allowed.count(name))
                    << language.first << ": " << text.first << " has {" << name << "}, which nothing fills";
                // Only extra and repeated names fail here; a text may leave out a name that its
                // caller fills.
                EXPECT_TRUE(used.insert(name).second)
                    << language.first << ": " << text.first << " repeats {" << name << "}, filled only once";
            }
        }
    }
}

TEST(LanguageTablesTest, EveryQuotedKeyOfTheCodeIsPresent)
{
    // Quoted literals "T_..." (and "PUSH_TEXT") under the code folders; a literal ending in
    // "_" is the prefix of a composed family and needs at least one key of that family.
    static const std::regex literal("\"(T_[A-Z0-9_]+|PUSH_TEXT)\"");
    std::set<std::string> keys;
    std::set<std::string> prefixes;
    for (const char* folder : {"src", "libraries", "desktop"}) {
        const fs::path root = fs::path(KELMORA_SOURCE_DIR) / folder;
        // A folder that does not exist is skipped, so the two fixed keys expected after the scan
        // prove that source files were really read.
        if (!fs::exists(root)) continue;
        for (const auto& file : fs::recursive_directory_iterator(root)) {
            const std::string ext = file.path().extension().string();
            if (!file.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".mm")) continue;
            const std::string text = readFile(file.path());
            for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
                // The last character decides the set: "T_GAMENAME" is checked as a complete key,
                // "T_GAME_TOOLTIP_NEED_" as the prefix of a family.
                const std::string key = (*it)[1];
                (key.back() == '_' ? prefixes : keys).insert(key);
            }
        }
    }
    EXPECT_TRUE(keys.count("T_GAMENAME"));
    EXPECT_TRUE(keys.count("PUSH_TEXT"));
    for (const std::string& key : keys) expectKeyInEveryLanguage(key, "quoted in the code");
    for (const auto& language : tables()) {
        for (const std::string& prefix : prefixes) {
            if (prefix == "T_GAME_HARVEST_") continue;  // optional texts, probed
            // Keys are sorted, so those sharing a prefix stand together and lower_bound lands on
            // the first of them. If the key found there does not start with the prefix, the family
            // has none.
            auto it = language.second.texts.lower_bound(prefix);
            EXPECT_TRUE(it != language.second.texts.end() && zkutil::StrUtil::startsWith(it->first, prefix))
                << language.first << ": no key of the family " << prefix;
        }
    }
}

TEST(LanguageTablesTest, ComposedKeysOfTheCatalogue)
{
    // These keys are put together at run time, so the scan for quoted literals cannot find them
    // whole. A new resource, need or building has to be added to its list here to be covered.
    const std::vector<std::string> resources = {"none",    "prestige", "coins", "gold",   "wood",    "planks",
                                                "stone",   "iron",     "tools", "fabric", "ore",     "coal",
                                                "nuggets", "water",    "corn",  "flour",  "bread",   "fish",
                                                "wool",    "grapes",   "juice", "cloths", "jewelry", "meat"};
    for (const std::string& name : resources) {
        // The lists of resources and needs are in lower case and the keys in upper case: "wood"
        // becomes T_GAME_RESSOURCE_WOOD.
        expectKeyInEveryLanguage("T_GAME_RESSOURCE_" + zkutil::StrUtil::toUpper(name), "resource " + name);
    }
    const std::vector<std::string> needs = {"food",   "water",         "decay",    "deco",   "market",
                                            "tavern", "entertainment", "religion", "cloths", "jewelry"};
    for (const std::string& name : needs) {
        expectKeyInEveryLanguage("T_GAME_NEED_NAME_" + zkutil::StrUtil::toUpper(name), "need " + name);
        // A need has two texts, its name and its row in the happiness tooltip.
        expectKeyInEveryLanguage("T_GAME_TOOLTIP_NEED_" + zkutil::StrUtil::toUpper(name), "happiness row " + name);
    }
    // Rows that have a tooltip text but are not in the list of needs, so no name is asked for.
    for (const char* row : {"HAPPYNESS", "PRODUCTIVITY", "WISHES"}) {
        expectKeyInEveryLanguage(std::string("T_GAME_TOOLTIP_NEED_") + row, "happiness row");
    }
    const std::vector<std::string> buildings = {
        "HEADQUARTERS", "CONSTRUCTIONSITE", "TOWNHOUSE",  "COUNTRYHOME",  "LUMBERJACK",
        "SAWMILL",      "HUNTER",           "FISHERHUT",  "WAY",          "WELL",
        "WAREHOUSE",    "TAXCOLLECTOR",     "CARPENTER",  "FARM",         "CORNFIELD",
        "WINDMILL",     "BAKERY",           "SHEEPWALK",  "WEAVER",       "TAILOR",
        "MINE",         "COALER",           "MINT",       "TOOLMAKER",    "GOLDSMITH",
        "CHURCH",       "MARKETSQUARE",     "TAVERN",     "JOUSTINGSITE", "JUICER",
        "VINEYARD",     "FOREST",           "ROSEGARDEN", "FLOWERBED",    "MONUMENT",
        "TORCH",        "FOUNTAIN",         "HEDGEMAZE",  "DECOTREE",     "BIRDHOUSE",
        "STONEWALL",    "GALLOWS",          "PILLORY",    "FLAGS",        "BENCH",
        "FENCE"};
    for (const std::string& name : buildings) {
        expectKeyInEveryLanguage("T_GAME_BUILDING_" + name, "building name");
    }
    // Shorter than the list of names: CONSTRUCTIONSITE and WAY, for instance, are not expected to
    // have a description, while DECO appears only here.
    const std::vector<std::string> infos = {"TOWNHOUSE",    "COUNTRYHOME", "LUMBERJACK", "SAWMILL",      "HUNTER",
                                            "FISHERHUT",    "WELL",        "WAREHOUSE",  "TAXCOLLECTOR", "CARPENTER",
                                            "FARM",         "CORNFIELD",   "WINDMILL",   "BAKERY",       "SHEEPWALK",
                                            "WEAVER",       "TAILOR",      "MINE",       "COALER",       "MINT",
                                            "TOOLMAKER",    "GOLDSMITH",   "CHURCH",     "MARKETSQUARE", "TAVERN",
                                            "JOUSTINGSITE", "JUICER",      "VINEYARD",   "DECO"};
    for (const std::string& name : infos) {
        expectKeyInEveryLanguage("T_GAME_BUILDING_INFO_" + name, "building description");
    }
    // Loading tips are read as "T_GAME_LOADINGTIP_%03d" from 1 up to the first gap: every
    // tip must sit in that run, in every language.
    for (const auto& language : tables()) {
        // `run` counts the tips up to the first gap and `all` counts every tip key. With tips 001,
        // 002 and 004 the run is 2 and the total 3, so the test fails.
        int run = 0;
        for (;;) {
            char key[32];
            // The prefix has 18 characters; with three digits and the closing zero the key takes
            // 22 of the 32 bytes.
            std::snprintf(key, sizeof key, "T_GAME_LOADINGTIP_%03d", run + 1);
            if (!language.second.texts.count(key)) break;
            ++run;
        }
        size_t all = 0;
        for (const auto& text : language.second.texts) {
            if (zkutil::StrUtil::startsWith(text.first, "T_GAME_LOADINGTIP_")) ++all;
        }
        EXPECT_GT(run, 0) << language.first;
        EXPECT_EQ(static_cast<size_t>(run), all) << language.first << ": a tip lies behind a gap";
    }
}

TEST(LanguageTablesTest, ScenarioListKeysArePresent)
{
    const auto rows = game::Scenario::parseScenarioTable(readFile(bundlePath("maps/maps.csv")));
    ASSERT_FALSE(rows.empty());
    for (const auto& fields : rows) {
        // Columns 1, 2 and 4 hold language keys, and column 0 serves to name the row in a failure.
        // A row must therefore have at least five fields.
        for (int field : {1, 2, 4}) expectKeyInEveryLanguage(fields[field], "maps.csv row " + fields[0]);
    }
}

TEST(LanguageTablesTest, GermanDeviceReadsGermanTable)
{
    // Joining an empty name leaves a slash at the end of the path, which the resource path needs
    // as a prefix for relative names.
    cocos2d::CCFileUtils::setResourcePath(bundlePath("").string());
    zkutil::Locale::setDeviceLocale("de", "AT");
    // Emptied before loading, so that the size compared below counts this load alone.
    zkutil::StringTable::purgeSharedTable();
    zkutil::LanguageParserOSXStrings parser;
    ASSERT_TRUE(parser.loadLanguage("l10n"));
    // Checks the loader against this file's own reading of the German table, where a repeated key
    // counts once.
    EXPECT_EQ(zkutil::StringTable::sharedTable().size(), tables().at("de").texts.size());
    EXPECT_EQ(zkutil::localize("T_MENU_START"), "Spielen");
    EXPECT_EQ(zkutil::localizeWithParams(std::string("T_GAME_TOOLTIP_STOCK_RESOURCES"),
                                         {{"NAME", "Holz"}, {"AVAILABLE", "12"}}),
              "Holz: 12 auf Lager");
    // Has to come after the two lookups above, since it shows that neither of them missed its key.
    EXPECT_TRUE(zkutil::StringTable::sharedTable().getMissingKeys().empty());
    // The table, the locale and the resource path are shared by the whole process, so they are put
    // back for the tests that follow.
    zkutil::StringTable::purgeSharedTable();
    zkutil::Locale::reset();
    cocos2d::CCFileUtils::purgeFileUtils();
}

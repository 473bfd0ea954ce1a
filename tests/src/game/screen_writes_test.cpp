// The HUD and the menus change the game only through the door of player actions: their
// sources (src/game/scenes, the loading scenes aside, which build the game) call no player
// action function and none of the model's writers directly. The player action functions are
// found in their headers (each takes an ActionMode); the writers are listed here. The two
// writes that stay outside the door are named with their reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kRoot = KELMORA_SOURCE_DIR;

std::string readAll(fs::path const& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The code of a line without its // comment and the insides of its string literals.
std::string codeOf(std::string const& line)
{
    std::string code;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = false;
                code += c;
            }
            continue;
        }
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
        if (c == '"') quoted = true;
        code += c;
    }
    return code;
}

// The functions of the headers that take an ActionMode: the player actions.
std::set<std::string> playerActionFunctions()
{
    const char* const headers[] = {
        "src/game/player_actions.h",   "src/game/construction_actions.h", "src/game/trade.h",
        "src/kelmora/build_actions.h", "src/kelmora/street_action.h",     "src/kelmora/dailyrewards.h"};
    const std::regex declaration(R"((\w+)\s*\([^;{()]*\bActionMode\b)");
    std::set<std::string> names;
    for (const char* header : headers) {
        const std::string text = readAll(kRoot + "/" + header);
        EXPECT_FALSE(text.empty()) << header;
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
            names.insert((*it)[1]);
        }
    }
    return names;
}

struct Hit {
    std::string file;  // relative to the source root
    int line;
    std::string text;
};

// Whether the line holds a word of the pattern's at all (a quick sieve before the pattern).
bool mayWrite(std::string const& line)
{
    static const std::vector<std::string> words = [] {
        const std::set<std::string> actions = playerActionFunctions();
        std::vector<std::string> w(actions.begin(), actions.end());
        for (const char* more : {"reservePlacementCosts",
                                 "refundPlacementCosts",
                                 "countRewardForAd",
                                 "saveGameTo",
                                 "buyScenario",
                                 "markGranted",
                                 "setTownName",
                                 "setFastForward",
                                 "setRewardCounter",
                                 "setPlacementReservation",
                                 "setModifier",
                                 "setKeyAllowed",
                                 "getEconomy",
                                 "getMerchant",
                                 "getQuestHandler",
                                 "getTicketHandler",
                                 "getGlobalStock",
                                 "getProperties",
                                 "setAmount",
                                 "addOverLimit",
                                 "tryAssignWorker",
                                 "assignTo",
                                 "assignUnit",
                                 "removeUnit",
                                 "repair",
                                 "demolish",
                                 "->add",
                                 "->remove",
                                 "->buildStreet",
                                 "->enqueueForDeletion"}) {
            w.push_back(more);
        }
        return w;
    }();
    for (std::string const& word : words) {
        if (line.find(word) != std::string::npos) return true;
    }
    return false;
}

// A line of code that changes the game.
std::regex writePattern()
{
    std::string actions;
    for (std::string const& name : playerActionFunctions()) {
        actions += (actions.empty() ? "" : "|") + name;
    }
    // The model's writers without a mode of their own, and the state the game owns.
    const std::string writers =
        "reservePlacementCosts|refundPlacementCosts|countRewardForAd|saveGameTo|buyScenario|markGranted";
    return std::regex(
        // A player action called with the game (or the profile) it acts on.
        R"(\b()" + actions + "|" + writers +
        R"()\s*\(\s*(\*|[\w.>-]*([gG]ame|[pP]rofile)\b))"
        // The game's own state set from outside.
        R"(|\b(setTownName|setFastForward|setRewardCounter|setPlacementReservation|setModifier|setKeyAllowed)\s*\()"
        R"(|\bget(Economy|Merchant|QuestHandler|TicketHandler|GlobalStock)\(\)\s*\.\s*)"
        R"((set\w*|add|remove|createStock|consume\w*|finishQuest|startNewQuest|openTicket|closeTicket)\s*\()"
        R"(|[gG]ame\)?\s*(->|\.)\s*getProperties\(\)\s*\.\s*put\s*\()"
        // Stocks, workers and buildings changed by hand.
        R"(|\b(setAmount|addOverLimit|tryAssignWorker|assignTo|assignUnit|removeUnit)\s*\()"
        R"(|->\s*(repair|demolish)\s*\()"
        // The map's buildings and streets.
        R"(|\b(getTileMap\(\)|tileMap|map)\s*->\s*(add|remove|addWithoutCheck|buildStreet|removeStreet|enqueueForDeletion)\s*\()");
}

// The lines of the screens' sources (the loading scenes aside) that `found` finds, after the
// quick sieve `may`.
template <typename Sieve>
std::vector<Hit> screenLines(std::regex const& found, Sieve may)
{
    std::vector<Hit> hits;
    const fs::path scenes = fs::path(kRoot) / "src/game/scenes";
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(scenes)) {
        const fs::path path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
        const std::string relative = fs::relative(path, kRoot).string();
        // The loading scenes build the game from its savegame or scenario.
        if (relative.rfind("src/game/scenes/loading/", 0) == 0) continue;
        std::istringstream in(readAll(path));
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (may(line) && std::regex_search(codeOf(line), found)) hits.push_back({relative, number, line});
        }
    }
    return hits;
}

std::vector<Hit> screenWrites()
{
    return screenLines(writePattern(), mayWrite);
}

TEST(ScreenWrites, TheHudAndTheMenusChangeTheGameOnlyThroughTheDoor)
{
    const std::set<std::string> actions = playerActionFunctions();
    // The finder finds the actions (a header renamed would leave the scan blind).
    for (const char* name : {"placeBuilding", "placeFieldPieces", "changeWorkerSlot", "grantReward", "commitTrade",
                             "buildStreet", "unlockBuilding", "renameTown", "deconstructTiles"}) {
        EXPECT_EQ(1u, actions.count(name)) << name;
    }
    struct Outside {
        const char* file;
        const char* call;
        const char* reason;
    };
    const Outside outside[] = {
        {"src/game/scenes/mapscene/mapscene.cpp", "saveGameTo(",
         "saving: a session record holds it as its own line (save SLOT)"},
        {"src/game/scenes/scenarioselectiontab.cpp", "buyScenario(",
         "the menu's purchase of a scenario changes the profile where no game runs"},
    };
    std::set<const Outside*> seen;
    std::string unexpected;
    for (Hit const& hit : screenWrites()) {
        const Outside* known = nullptr;
        for (Outside const& o : outside) {
            if (hit.file == o.file && hit.text.find(o.call) != std::string::npos) known = &o;
        }
        if (known) {
            seen.insert(known);
        } else {
            unexpected += hit.file + ":" + std::to_string(hit.line) + ": " + hit.text + "\n";
        }
    }
    EXPECT_EQ("", unexpected) << "screens that change the game around the door (use executeAction)";
    for (Outside const& o : outside) {
        EXPECT_EQ(1u, seen.count(&o)) << o.file << " no longer calls " << o.call << ": take it off the list";
    }
}

// Where the HUD shows whether a price is held (a red price, a refused tick, a question), it
// asks the door (queryAction) rather than the stock, so that what it shows is what a tap does.
TEST(ScreenWrites, TheHudAsksTheDoorWhetherAnActionCanBePaid)
{
    const std::regex asked(R"(\bcheckCosts\s*\(|getGlobalStock\(\)\s*\.\s*isAvailable\s*\()");
    std::string unexpected;
    for (Hit const& hit : screenLines(asked, [](std::string const& line) {
             return line.find("checkCosts") != std::string::npos || line.find("isAvailable") != std::string::npos;
         })) {
        unexpected += hit.file + ":" + std::to_string(hit.line) + ": " + hit.text + "\n";
    }
    EXPECT_EQ("", unexpected) << "screens that judge a price by the stock (ask queryAction)";
}

// The scan sees what it is meant to see: lines like those the screens had before the door
// took them, and nothing in lines that only name, ask or draw.
TEST(ScreenWrites, TheScanFindsWritesAndLeavesQueriesAlone)
{
    const std::regex pattern = writePattern();
    struct Case {
        const char* line;
        bool write;
    };
    const Case cases[] = {
        {"    const FieldPiecesResult r = placeFieldPieces(*game, *fieldClass, crop, tiles, cost);", true},
        {"        result = changeWorkerSlot(*place.game, building, it->second);", true},
        {"    kelmora::dailyrewards::grantReward(game, 5);", true},
        {"    if (countRewardForAd(*link.game)) {", true},
        {"    return payCosts(*game, std::vector<eco::ResourceAmount>{singleCost}).ok();", true},
        {"    game->getGlobalStock().add(computeReward());", true},
        {"    game->setTownName(typed);", true},
        {"    executeAction(*game, kelmora::streetAction(type, path));", false},
        {"    const bool ok = queryAction(*game, Action(\"fastforward\")).ok();", false},
        {"void BuildingTab::instantBuild(CCObject*)", false},
        {"        mapScene->getTileMapLayer()->buildStreet();", false},
        {"    const int price = instantBuildCost(building);  // placeBuilding(*game, order)", false},
        {"    label->setString(\"placeBuilding(*game)\");", false},
        {"    mapScene->setState(MapScene::State_Normal);", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.write, std::regex_search(codeOf(c.line), pattern)) << c.line;
    }
}

}  // namespace

// Runs a town without a view: loads a scenario or a savegame as the game's loading scene does,
// simulates game seconds at a fixed step, carries out scripted player actions and prints a
// summary of the town.
//
//   run-town (--scenario MAP.tmm|PATH | --slot N | --autosave) [--bundle DIR] [--data DIR]
//            [--seconds N] [--dt SECONDS] [--seed N] [--commands FILE] [--reload-at T]
//            [--save-time SECONDS] [--state-hashes FILE]
//
// --bundle is the folder holding "maps/" (default: "Resources" beside the program); --data
// the writable folder for the profile and savegames (default: a fresh folder removed at
// exit). One seed sets both random generators (default 1). --reload-at saves the town into the
// autosave place at game time T and goes on with the game loaded back from there;
// --save-time stamps the savegames with a fixed time instead of the wall clock's;
// --state-hashes writes a digest of the town's state (game::digestState) at every game minute.
//
// A command file holds one command per line, "#" starts a comment; the whole file is checked
// (commands, catalogue names, numbers) before the run starts. Each runs once the game clock
// (seconds since the run began) reaches its time T:
//
//   T place KEY X Y          a building of the class KEY at tile (X, Y), as the player places it
//   T street TYPE X1 Y1 X2 Y2  a street (type key or name) along the line between two tiles
//   T tax RATE               the tax rate
//   T collect                the taxes of every building
//   T reward QUEST           collects the reward of a succeeded quest, as on the quest screen
//
// and what a tap on a building offers, each at the building standing on tile (X, Y) (every
// command but save, load, summary and repair without a tile is a player action at the game's
// door, game/action.h, which also takes the screens' fuller forms: docs/run-town.md):
//
//   T repair X Y             repairs it for its repair costs (the context menu's repair)
//   T repair                 the same for every building worn as far as a carpenter would
//                            come for it, one after another
//   T repairall              every decaying building for prestige (a carpenter's button)
//   T demolish X Y           demolishes it
//   T instant X Y            finishes a construction site for prestige
//   T collect X Y            takes its taxes (a tap on a residence)
//   T collectall             every residence's taxes for prestige (a tax office's button)
//   T worker X Y [SLOT]      taps a worker slot (1 up, default: the first free one): a free
//                            slot hires, a taken one moves its worker to the next job or
//                            dismisses it after the last
//   T trade RESOURCE N       trades with the merchant on the market's page: N units bought,
//                            or sold when N is negative
//   T save SLOT              saves into the slot and prints the summary saved
//   T load SLOT              goes on with the game of the slot, opened as the game opens it
//   T summary                prints the summary
//
// The summary lists the town's name, inhabitants, units, buildings per class and their
// workers, stocks, happiness with its needs
// and wishes, the running quests with their state and progress, the finished quests, and
// open tickets (tickets are not saved: a loaded game opens them again as their
// checks run); its "run" lines count what happened during this run: resources produced, and
// the needs and wishes residents got something for ("run satisfied food N": food fetched N
// times). Exit status: 0 when the run ends, 1 when the game cannot be loaded or a save fails,
// 2 for a bad command line or command file.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "cli/command_line.h"
#include "cli/numbers.h"
#include "game/action.h"
#include "game/eco/broker.h"
#include "game/eco/economy.h"
#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/game_hooks.h"
#include "game/game_listeners.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/path.h"
#include "game/map/pathfinder.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/map/unitcontroller.h"
#include "game/open_game.h"
#include "game/player_actions.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/savegames/state_digest.h"
#include "game/session_record.h"
#include "game/ticket.h"
#include "game/tickethandler.h"
#include "game/trade.h"
#include "game/userprofile.h"
#include "kelmora/action_kinds.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "kelmora/units/carpenter.h"
#include "zklang/language_parser.h"
#include "zkutil/rand.h"

namespace {

struct Options {
    std::string scenario;
    int slot = -1;
    bool autosave = false;
    std::string bundle;
    std::string data;
    double seconds = 600.0;
    double dt = 0.1;
    unsigned seed = 1;
    std::string commands;
    // Game time of the save and load; below 0 for none.
    double reloadAt = -1.0;
    // The time savegames are stamped with (seconds since 1970); below 0 for the wall clock.
    double saveTime = -1.0;
    // The file of the town's state digests, one each game minute; empty for none.
    std::string stateHashes;
    bool help = false;
};

// The most steps one run takes (--seconds over --dt): about three years of game time at the
// default step.
constexpr double kMaxSteps = 1e9;

// The most bytes of a message about a command: a word of a megabyte is not echoed whole.
constexpr size_t kMessageLimit = 200;

struct Command {
    double time = 0.0;
    int line = 0;
    std::vector<std::string> words;
};

// The table of the options, which the parser and the usage follow.
void addOptions(cli::CommandLine& line, Options& o)
{
    line.text("--scenario", "MAP.tmm|PATH",
              "the scenario of maps/maps.csv with this map file,\nor a map file by its path", &o.scenario);
    line.whole("--slot", "N", "the savegame of a numbered slot of the writable folder (0 to 11)", 0,
               game::SaveGame::getSlotCount(game::SaveGameType_Slot) - 1,
               [&o](long long n) { o.slot = static_cast<int>(n); });
    line.flag("--autosave", "the autosave of the writable folder", [&o] { o.autosave = true; });
    line.text("--bundle", "DIR", "the folder holding maps/ (default: Resources beside the program)", &o.bundle);
    line.text("--data", "DIR", "the writable folder (default: a fresh folder removed at exit)", &o.data);
    line.decimal("--seconds", "N", "game seconds to run (default 600)", 0.0, std::numeric_limits<double>::infinity(),
                 false, [&o](double v) { o.seconds = v; });
    line.decimal("--dt", "SECONDS", "the fixed step, above 0 and at most 1 (default 0.1)", 0.0, 1.0, true,
                 [&o](double v) { o.dt = v; });
    line.whole("--seed", "N", "seeds both random generators (0 to 4294967295, default 1)", 0, 4294967295LL,
               [&o](long long n) { o.seed = static_cast<unsigned>(n); });
    line.text("--commands", "FILE", "player actions at game times (docs/run-town.md)", &o.commands);
    line.decimal("--reload-at", "T", "saves the town at game time T and goes on with it loaded back", 0.0,
                 std::numeric_limits<double>::infinity(), false, [&o](double v) { o.reloadAt = v; });
    line.whole("--save-time", "SECONDS", "stamps the savegames with this time (seconds since 1970)", 0, 4294967295LL,
               [&o](long long n) { o.saveTime = static_cast<double>(n); });
    line.text("--state-hashes", "FILE", "writes a digest of the town's state at every game minute", &o.stateHashes);
}

std::string usage()
{
    Options unused;
    cli::CommandLine line;
    addOptions(line, unused);
    return line.usage(
        std::vector<std::string>{"run-town (--scenario MAP.tmm|PATH | --slot N | --autosave) [--bundle "
                                 "DIR] [--data DIR]",
                                 "         [--seconds N] [--dt SECONDS] [--seed N] [--commands FILE] "
                                 "[--reload-at T]",
                                 "         [--save-time SECONDS] [--state-hashes FILE]", "run-town --help"},
        "Runs a town without a view and prints summaries of it.");
}

// The action language's numbers: finite, and whole where a count or a slot is meant.
using game::parseActionInt;
using game::parseActionNumber;

// False with the message; every value is checked in its whole range before any is used.
bool parseOptions(int argc, char** argv, Options* o, std::string* error)
{
    Options parsed;
    cli::CommandLine line;
    addOptions(line, parsed);
    if (!line.parse(argc, argv, error)) {
        return false;
    }
    parsed.help = line.helpAsked();
    if (parsed.help) {
        *o = parsed;
        return true;
    }
    const int sources = (parsed.scenario.empty() ? 0 : 1) + (parsed.slot >= 0 ? 1 : 0) + (parsed.autosave ? 1 : 0);
    if (sources != 1) {
        *error = "give exactly one of --scenario, --slot and --autosave";
        return false;
    }
    if (!(parsed.seconds / parsed.dt <= kMaxSteps)) {
        *error = "--seconds over --dt makes more than " + std::to_string(static_cast<long long>(kMaxSteps)) + " steps";
        return false;
    }
    *o = parsed;
    return true;
}

// The commands of the run itself; every other command is a player action at the game's door
// (game/action.h), checked by it.
// What is wrong with a command: its shape ("the line's message") or its values ("COMMAND:
// message"); empty when nothing is.
std::string badCommand(std::vector<std::string> const& w)
{
    if (w[0] == "save" || w[0] == "load") {
        const int slots = game::SaveGame::getSlotCount(game::SaveGameType_Slot);
        int slot = 0;
        if (w.size() != 2) {
            return "\"" + w[0] + "\" takes 1 values";
        }
        if (w[1] != "autosave" && (!parseActionInt(w[1], &slot) || slot < 0 || slot >= slots)) {
            return w[0] + ": \"" + w[1] + "\" is no slot (0 to " + std::to_string(slots - 1) + ", or autosave)";
        }
        return std::string();
    }
    if (w[0] == "speed") {
        if (w.size() != 2) {
            return "\"speed\" takes 1 values";
        }
        return w[1] == "1" || w[1] == "5" ? std::string() : "speed: \"" + w[1] + "\" is no speed (1 or 5)";
    }
    if (w[0] == "summary") {
        return w.size() == 1 ? std::string() : "\"summary\" takes 0 values";
    }
    const game::Action action = game::Action::fromWords(w);
    game::ActionKind const* kind = game::findActionKind(action.kind);
    if (!kind) {
        return "unknown command \"" + w[0] + "\"";
    }
    const bool runsRepair = w[0] == "repair" && w.size() == 1;
    const std::string bad = runsRepair ? std::string() : game::checkAction(action);
    if (bad.empty()) {
        return bad;
    }
    const bool fits = std::find(kind->arities.begin(), kind->arities.end(), action.args.size()) != kind->arities.end();
    return fits ? w[0] + ": " + bad : bad;
}

// Every command checked for its words and values before the run starts; the list is sorted
// by time, file order kept.
bool readCommands(std::string const& path, std::vector<Command>* out)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        std::fprintf(stderr, "run-town: %s is a folder, not a command file\n", path.c_str());
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "run-town: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A UTF-8 byte-order mark before the first line, as some editors write it (CRLF line
        // ends need nothing: the carriage return separates words as a space does).
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        const std::string::size_type hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::string timeText;
        if (!(words >> timeText)) {
            continue;
        }
        Command c;
        c.line = number;
        if (!parseActionNumber(timeText, &c.time) || c.time < 0.0) {
            std::fprintf(stderr, "%s:%d: the time must be a number of at least 0\n", path.c_str(), number);
            return false;
        }
        for (std::string w; words >> w;) {
            c.words.push_back(w);
        }
        const std::string bad = c.words.empty() ? "unknown command \"\"" : badCommand(c.words);
        if (!bad.empty()) {
            // The message quotes the file: a control character escaped, a long word cut.
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, cli::excerpt(bad, kMessageLimit).c_str());
            return false;
        }
        out->push_back(c);
    }
    if (in.bad()) {
        std::fprintf(stderr, "run-town: cannot read %s\n", path.c_str());
        return false;
    }
    std::stable_sort(out->begin(), out->end(), [](Command const& a, Command const& b) { return a.time < b.time; });
    return true;
}

// What happened during the run: resources produced, and needs and wishes a resident got
// something for (food fetched, water drawn, visits), by name. Not saved with the game.
class RunCount : public game::ProductionListener,
                 public game::TradeListener,
                 public game::map::TileMapListener,
                 public game::map::UnitListener {
public:
    void attach(game::GameInstance& game)
    {
        game.addListener(static_cast<game::ProductionListener*>(this));
        game.addListener(static_cast<game::TradeListener*>(this));
        map = game.getTileMap();
        if (map) {
            map->addListener(this);
            for (game::map::MapObject* o : map->getObjects()) {
                onObjectAdded(o);
            }
        }
    }
    void detach(game::GameInstance& game)
    {
        game.removeListener(static_cast<game::ProductionListener*>(this));
        game.removeListener(static_cast<game::TradeListener*>(this));
        if (map) {
            map->removeListener(this);
            for (game::map::MapObject* o : map->getObjects()) {
                onObjectRemoved(o);
            }
        }
    }

    void onResourceProduced(game::map::Unit*, game::eco::Resource const* resource, float amount) override
    {
        if (resource) {
            produced[resource->getName()] += amount;
        }
    }
    void onTaxCollected(game::eco::ResourceAmount const& amount) override { taxes += amount.amount; }
    void onObjectAdded(game::map::MapObject const* object) override
    {
        if (game::map::Unit const* u = dynamic_cast<game::map::Unit const*>(object)) {
            const_cast<game::map::Unit*>(u)->addListener(this);
        }
    }
    void onObjectRemoved(game::map::MapObject const* object) override
    {
        if (game::map::Unit const* u = dynamic_cast<game::map::Unit const*>(object)) {
            const_cast<game::map::Unit*>(u)->removeListener(this);
        }
    }
    void onUnitSatisfactionChanged(game::map::Unit*, game::eco::Satisfaction* satisfaction, float amount) override
    {
        if (satisfaction && amount > 0.0f) {
            ++satisfied[satisfaction->getId()];
        }
    }

    std::map<std::string, double> produced;
    std::map<std::string, int> satisfied;
    double taxes = 0.0;

private:
    game::map::TileMap* map = nullptr;
};

// A unit's name in the summary: its costume, or for one without (the merchant) what
// drives it.
std::string unitName(game::map::Unit const& u)
{
    if (!u.getSkin().empty()) return u.getSkin();
    game::map::UnitController const* c = u.getUnitController();
    return c ? c->getTypeId() : "unknown";
}

std::string summaryOf(game::GameInstance& game, RunCount const& counts)
{
    std::ostringstream out;
    char buffer[64];
    auto number = [&buffer](double v) {
        std::snprintf(buffer, sizeof buffer, "%.2f", v);
        return std::string(buffer);
    };
    game::map::TileMap* map = game.getTileMap();
    int inhabitants = 0;
    std::map<std::string, int> units;
    std::map<std::string, int> buildings;
    std::map<std::string, int> workers;
    std::map<std::string, int> broken;
    if (map) {
        for (game::map::MapObject* o : map->getObjects()) {
            if (game::map::Unit const* u = dynamic_cast<game::map::Unit const*>(o)) {
                inhabitants += u->isInhabitant() ? 1 : 0;
                ++units[unitName(*u)];
            } else if (game::map::Building const* b = dynamic_cast<game::map::Building const*>(o)) {
                ++buildings[b->getClass()->getTypeId()];
                workers[b->getClass()->getTypeId()] += static_cast<int>(b->getWorkers().size());
                // Decayed to nothing: it neither works nor counts until repaired.
                if (b->getClass()->getDecayRate() > 0.0f && b->getDurability() <= 0.0f) {
                    ++broken[b->getClass()->getTypeId()];
                }
            }
        }
    }
    out << "town " << game.getTownName() << "\n";
    out << "inhabitants " << inhabitants << "\n";
    for (auto const& u : units) {
        out << "unit " << u.first << " " << u.second << "\n";
    }
    for (auto const& b : buildings) {
        out << "building " << b.first << " " << b.second << "\n";
    }
    for (auto const& w : workers) {
        if (w.second > 0) out << "workers " << w.first << " " << w.second << "\n";
    }
    for (auto const& b : broken) {
        out << "broken " << b.first << " " << b.second << "\n";
    }
    game::eco::Stockyard* storage = game.getGlobalStock().getStockyard();
    out << "storage " << number(storage->getTotalAmount()) << " of " << number(storage->getCapacity()) << "\n";
    for (auto const& s : game.getGlobalStock().getStocks()) {
        out << "stock " << s.first->getName() << " " << number(s.second->getAmount()) << "\n";
    }
    for (auto const& p : counts.produced) {
        out << "run produced " << p.first << " " << number(p.second) << "\n";
    }
    for (auto const& p : counts.satisfied) {
        out << "run satisfied " << p.first << " " << p.second << "\n";
    }
    out << "run taxes " << number(counts.taxes) << "\n";
    game::eco::Economy& economy = game.getEconomy();
    out << "happiness " << number(economy.getHappiness()) << " taxrate " << number(economy.getTaxRate()) << "\n";
    for (auto const* list : {&economy.getNeeds(), &economy.getWishes()}) {
        for (auto const& s : *list) {
            out << (s.second->isNeed() ? "need " : "wish ") << s.first << " " << number(s.second->getValue()) << "\n";
        }
    }
    game::QuestHandler& quests = game.getQuestHandler();
    for (game::QuestTracker const* q : quests.getRunningQuests()) {
        out << "quest " << q->getQuest()->id << " state " << q->getState();
        for (game::ObjectiveTracker const* o : q->getObjectives()) {
            out << " " << o->getProgressText();
        }
        out << "\n";
    }
    for (std::string const& id : quests.getFinishedQuestIds()) {
        out << "finished quest " << id << "\n";
    }
    for (game::Ticket const* t : game.getTicketHandler().getTickets()) {
        out << "ticket " << t->getType() << "\n";
    }
    return out.str();
}

void printSummary(double clock, std::string const& why, std::string const& summary)
{
    std::printf("== %s at %.1f s\n%s", why.c_str(), clock, summary.c_str());
}

std::string amountText(float amount)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

// A finished building of the class stands on the game's map.
bool standsOnMap(game::GameInstance& game, std::string const& classKey)
{
    game::map::BuildingClass const* buildingClass = game::map::BuildingClass::findInstance(classKey);
    if (!buildingClass || !game.getTileMap()) {
        return false;
    }
    for (game::map::TileMap::PlacedBuilding const& placed : game.getTileMap()->getPlacedBuildings()) {
        if (placed.building->getClass() == buildingClass) {
            return true;
        }
    }
    return false;
}

// A player action through the game's door, with the outcome of its kind in words.
std::string runAction(std::vector<std::string> const& w, game::GameInstance& game)
{
    const game::Action action = game::Action::fromWords(w);
    // The two buttons of the whole town sit in the menus of a carpenter and a tax office.
    if (w[0] == "repairall" && !standsOnMap(game, "building_carpenter")) {
        return "refused: no carpenter stands";
    }
    if (w[0] == "collectall" && !standsOnMap(game, "building_collector")) {
        return "refused: no tax office stands";
    }
    if (w[0] == "repair" && w.size() == 1) {
        // Every building worn as far as a carpenter would come for it, as the player repairs
        // them one by one.
        int repaired = 0;
        std::map<std::string, int> refused;
        for (game::map::Building* b : game::decayingBuildings(game)) {
            if (b->getDurability() <= kelmora::VisitCarpenterTask::kRepairBelow) {
                const game::ActionResult r = game::executeAction(game, game::buildingAction("repair", b));
                r.ok() ? ++repaired : ++refused[r.reason];
            }
        }
        std::string outcome = "repaired " + std::to_string(repaired);
        for (auto const& reason : refused) {
            outcome += ", refused " + std::to_string(reason.second) + ": " + reason.first;
        }
        return outcome;
    }
    // A worker slot taken before the tap: its worker moves on (or is dismissed).
    bool slotTaken = false;
    if (w[0] == "worker" && w.size() >= 4) {
        std::string ignored;
        int slot = 0;
        int unit = 0;
        game::map::Building* b = game::actionBuilding(game, action.args, 0, &ignored);
        std::vector<game::map::Unit*> const* workers = b ? &b->getWorkers() : nullptr;
        if (workers && w.size() == 5 && parseActionInt(w[4], &unit)) {
            slotTaken = std::find(workers->begin(), workers->end(), game::unitByNumber(game, unit)) != workers->end();
        } else if (workers && parseActionInt(w[3], &slot)) {
            slotTaken = slot >= 1 && slot <= static_cast<int>(workers->size());
        }
    }
    const game::ActionResult r = game::executeAction(game, action);
    if (!r.ok()) {
        return "refused: " + r.reason;
    }
    if (w[0] == "collect" || w[0] == "collectall") {
        return "collected " + amountText(r.amount);
    }
    if (w[0] == "instant" || w[0] == "repairall") {
        return "done for " + amountText(r.amount) + " prestige";
    }
    if (w[0] == "trade") {
        return "done for " + std::to_string(static_cast<int>(r.amount)) + " coins";
    }
    if (w[0] == "worker") {
        const int job = static_cast<int>(r.amount);
        // The number names the dismissed worker for a later "worker X Y SLOT UNIT".
        return job == 0 ? "dismissed unit " + std::to_string(game::unitNumber(game, r.unit))
                        : std::string(slotTaken ? "job " : "hired for job ") + std::to_string(job);
    }
    return "done";
}

// Carries out one command; false when a save fails.
bool runCommand(Command const& c, double clock, game::GameInstance& game, RunCount const& counts)
{
    std::vector<std::string> const& w = c.words;
    std::string outcome;
    if (w[0] != "save" && w[0] != "summary") {
        outcome = runAction(w, game);
    } else if (w[0] == "save") {
        const bool autosave = w[1] == "autosave";
        int slot = 0;
        if (!(autosave || parseActionInt(w[1], &slot)) ||
            !game::saveGameTo(game, autosave ? game::SaveGameType_Autosave : game::SaveGameType_Slot, slot,
                              std::string())) {
            std::printf("%.1f save %s: failed\n", clock, w[1].c_str());
            return false;
        }
        std::printf("%.1f save %s: done\n", clock, w[1].c_str());
        printSummary(clock, "saved", summaryOf(game, counts));
        return true;
    } else if (w[0] == "summary") {
        printSummary(clock, "summary", summaryOf(game, counts));
        return true;
    }
    std::string line;
    for (std::string const& word : w) {
        line += " " + word;
    }
    std::printf("%.1f%s: %s\n", clock, line.c_str(), outcome.c_str());
    return true;
}

// --scenario names a map file of maps.csv, or is a path to a map file (it holds a "/", or
// names no row and a file of that name exists): that map, with the row of maps.csv of the
// same file name when there is one (its quests), else with no quests.
bool isScenarioPath(std::string const& scenario, bool listed)
{
    std::error_code ignored;
    return scenario.find('/') != std::string::npos || (!listed && std::filesystem::is_regular_file(scenario, ignored));
}

std::unique_ptr<game::SaveGame> openSource(Options const& o)
{
    std::unique_ptr<game::SaveGame> found;
    if (!o.scenario.empty()) {
        const std::string name = std::filesystem::path(o.scenario).filename().string();
        std::vector<std::string> row;
        bool listed = false;
        for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
            if (!listed && s->getMapFile() == o.scenario) {
                listed = true;
            }
            if (row.empty() && s->getMapFile() == name) {
                for (int i = 0; i < game::Scenario::kFieldCount; ++i) {
                    row.push_back(s->getField(i));
                }
            }
            if (!found && s->getMapFile() == o.scenario) {
                found.reset(s);
            } else {
                delete s;
            }
        }
        if (!isScenarioPath(o.scenario, listed)) {
            return found;
        }
        found.reset();
        std::string error;
        game::DataChunk* map = game::DataChunk::fromFile(std::filesystem::absolute(o.scenario).string(), &error);
        if (!map) {
            std::fprintf(stderr, "run-town: cannot read the map file %s: %s\n", o.scenario.c_str(), error.c_str());
            return found;
        }
        if (row.empty()) {
            row.assign(game::Scenario::kFieldCount, std::string());
            row[0] = name;
        }
        found.reset(new game::Scenario(row));
        found->setTileMapData(map);
        return found;
    }
    const unsigned mask = static_cast<unsigned>(o.autosave ? game::SaveGameType_Autosave : game::SaveGameType_Slot);
    for (game::SaveGame* s : game::SaveGame::getAvailableSaveGames(mask)) {
        if (!found && (o.autosave || s->getSlot() == o.slot)) {
            found.reset(s);
        } else {
            delete s;
        }
    }
    return found;
}

// Saves the town into the autosave place and opens it again from there, as a player who saves,
// leaves and loads; no steps run in between, so that the run's clock goes on unchanged. Null
// when either fails.
std::unique_ptr<game::GameInstance> reload(std::unique_ptr<game::GameInstance> game)
{
    if (!game::saveGameTo(*game, game::SaveGameType_Autosave, 0, std::string())) {
        return nullptr;
    }
    game.reset();
    Options autosave;
    autosave.autosave = true;
    std::unique_ptr<game::SaveGame> save = openSource(autosave);
    return save ? game::openGame(*save, kelmora::makeContent()) : nullptr;
}

// Goes on with the game of a slot as the game's loading scene opens it (with the two opening
// steps); the game held is closed first (one game runs at a time). "no such game" keeps the
// game held when the slot holds none; "cannot be loaded" leaves none.
std::string loadSlot(std::string const& slotText, std::unique_ptr<game::GameInstance>* game)
{
    Options slot;
    slot.autosave = slotText == "autosave";
    std::unique_ptr<game::SaveGame> save =
        slot.autosave || parseActionInt(slotText, &slot.slot) ? openSource(slot) : nullptr;
    if (!save) {
        return "refused: no such game";
    }
    game->reset();
    *game = game::openGame(*save, kelmora::makeContent());
    if (!*game) {
        return "failed: the game cannot be loaded";
    }
    game::runOpeningSteps(**game);
    return "done";
}

// The folder, made when none was given and removed at exit.
class DataFolder {
public:
    // False with the cause.
    bool open(std::string const& given, std::string* why)
    {
        if (!given.empty()) {
            std::error_code error;
            std::filesystem::create_directories(given, error);
            path = std::filesystem::absolute(given).lexically_normal().string();
            std::error_code ignored;
            if (std::filesystem::is_directory(path, ignored)) {
                return true;
            }
            *why = error ? error.message() : "no folder";
            return false;
        }
        char pattern[] = "/tmp/run-town-XXXXXX";
        if (!::mkdtemp(pattern)) {
            *why = std::strerror(errno);
            return false;
        }
        path = pattern;
        owned = true;
        return true;
    }
    ~DataFolder()
    {
        if (owned) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    std::string path;

private:
    bool owned = false;
};

int run(Options const& o)
{
    std::error_code ignored;
    if (!std::filesystem::is_directory(o.bundle, ignored)) {
        std::fprintf(stderr, "run-town: the bundle %s is no folder\n", o.bundle.c_str());
        return 1;
    }
    // Scenarios and their quests come from the bundle's table: an empty folder or another
    // program's is named as such rather than found to hold no such scenario.
    if (!std::filesystem::is_regular_file(std::filesystem::path(o.bundle) / "maps/maps.csv", ignored)) {
        std::fprintf(stderr, "run-town: the bundle %s is no bundle of the game (it lacks maps/maps.csv)\n",
                     o.bundle.c_str());
        return 1;
    }
    DataFolder data;
    std::string why;
    if (!data.open(o.data, &why)) {
        std::fprintf(stderr, "run-town: cannot use the data folder %s: %s\n",
                     o.data.empty() ? "(a temporary one)" : o.data.c_str(), why.c_str());
        return 1;
    }
    cocos2d::CCFileUtils::setWriteablePath(data.path + "/");
    cocos2d::CCFileUtils::setResourcePath(o.bundle + "/");
    // The maps name their towns by text key: the saves made here carry the names the game
    // shows (a bundle without language files keeps the keys).
    zkutil::LanguageParserOSXStrings().loadLanguage("l10n");
    // The content's player actions are checked with the file.
    kelmora::registerActionKinds();
    std::vector<Command> commands;
    if (!o.commands.empty() && !readCommands(o.commands, &commands)) {
        return 2;
    }

    // The game opens as in the loading scene: the game from the save with the content, the
    // start, two short steps.
    if (o.saveTime >= 0.0) {
        const uint32_t stamp = static_cast<uint32_t>(o.saveTime);
        game::SaveGame::setClock([stamp] { return stamp; });
    }
    zkutil::globalRand.setSeed(o.seed);
    kelmora::Kelmora::instance().rand.setSeed(o.seed);

    // The profile (prestige, unlocks) is written as the run changes it: a folder where it
    // cannot be written is refused before the run.
    game::UserProfile* profile = game::UserProfile::getInstance();
    if (!profile->save()) {
        std::fprintf(stderr, "run-town: cannot write the profile %s\n", game::UserProfile::getProfilePath().c_str());
        return 1;
    }

    std::unique_ptr<game::SaveGame> save = openSource(o);
    if (!save) {
        std::fprintf(stderr, "run-town: no such %s\n", o.scenario.empty() ? "savegame" : "scenario");
        return 1;
    }
    const bool scenario = save->getType() == game::SaveGameType_Scenario;
    std::unique_ptr<game::GameInstance> game = game::openGame(*save, kelmora::makeContent());
    if (!game) {
        std::fprintf(stderr, "run-town: the game cannot be loaded\n");
        return 1;
    }
    save.reset();
    RunCount counts;
    // A savegame's summary shows what it holds: before the first steps move the town on.
    if (!scenario) {
        printSummary(0.0, "loaded", summaryOf(*game, counts));
    }
    game::runOpeningSteps(*game);

    counts.attach(*game);
    if (scenario) {
        printSummary(0.0, "started", summaryOf(*game, counts));
    }

    std::FILE* hashes = nullptr;
    if (!o.stateHashes.empty() && !(hashes = std::fopen(o.stateHashes.c_str(), "w"))) {
        std::fprintf(stderr, "run-town: cannot write %s\n", o.stateHashes.c_str());
        counts.detach(*game);
        return 1;
    }
    double nextMinute = 0.0;

    const long steps = std::lround(o.seconds / o.dt);
    size_t next = 0;
    bool ok = true;
    double clock = 0.0;
    bool reloadDue = o.reloadAt >= 0.0;
    // The game's speed (1, or fast forward's).
    int speed = 1;
    for (long step = 0; step <= steps && ok; ++step) {
        clock = static_cast<double>(step) * o.dt;
        if (reloadDue && clock >= o.reloadAt - 1e-9) {
            reloadDue = false;
            counts.detach(*game);
            game = reload(std::move(game));
            if (!game) {
                std::fprintf(stderr, "run-town: the town cannot be saved and loaded again\n");
                return 1;
            }
            counts.attach(*game);
        }
        while (next < commands.size() && commands[next].time <= clock + 1e-9 && ok) {
            Command const& c = commands[next++];
            if (c.words[0] == "speed") {
                // Fast forward runs on the time bought; a game without any stays at normal speed.
                const bool fast = c.words[1] != "1";
                const bool refused = fast && !(game->getFastForward() > 0.0f);
                speed = refused ? speed : (fast ? game::SessionRecorder::kFastSpeed : 1);
                std::printf("%.1f speed %s: %s\n", clock, c.words[1].c_str(),
                            refused ? "refused: no fast-forward time" : "done");
            } else if (c.words[0] == "load") {
                speed = 1;
                counts.detach(*game);
                std::printf("%.1f load %s: %s\n", clock, c.words[1].c_str(), loadSlot(c.words[1], &game).c_str());
                if (!game) {
                    std::fprintf(stderr, "run-town: the game of slot %s cannot be loaded\n", c.words[1].c_str());
                    return 1;
                }
                counts.attach(*game);
            } else {
                ok = runCommand(c, clock, *game, counts);
            }
        }
        // After the commands of the minute, before it moves on.
        if (hashes && clock >= nextMinute - 1e-9) {
            std::fprintf(hashes, "%.0f %s\n", nextMinute, game::digestState(*game).toLine().c_str());
            nextMinute += 60.0;
        }
        if (step < steps) {
            game->update(static_cast<float>(o.dt));
            // At the fast speed every step uses its share of the fast-forward time.
            if (speed > 1) {
                game->consumeFastForward(static_cast<float>(o.dt) / static_cast<float>(speed));
                if (!game->isFastForward()) {
                    speed = 1;
                }
            }
        }
    }
    if (ok) {
        printSummary(clock, "end", summaryOf(*game, counts));
    }
    if (ok && profile->hasFailedSave()) {
        std::fprintf(stderr, "run-town: the profile %s could not be written during the run\n",
                     game::UserProfile::getProfilePath().c_str());
        ok = false;
    }
    if (hashes && std::fclose(hashes) != 0) {
        std::fprintf(stderr, "run-town: cannot write %s\n", o.stateHashes.c_str());
        ok = false;
    }
    counts.detach(*game);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "run-town: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (options.bundle.empty()) {
        options.bundle = (std::filesystem::path(argv[0]).parent_path() / "Resources").string();
    }
    // The engine's file lookup wants absolute folders.
    options.bundle = std::filesystem::absolute(options.bundle).lexically_normal().string();
    return run(options);
}

// The scenarios of the bundle: each map loads as a scenario with its headquarters, woods the
// town can reach and ore veins on its cliffs, a town of its own with its own quests, and
// starts with what those quests need. (Each town tended for ten game hours: tended/.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/pathfinderflags.h"
#include "game/map/tilemap.h"
#include "game/open_game.h"
#include "game/quests/objective_building.h"
#include "game/quests/objective_economy.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/savegames/scenario.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "run_town_support.h"
#include "test_support.h"

namespace {

// Holds no trailing slash, so each path built from it adds its own "/".
const std::string kBundle = KELMORA_BUNDLE_DIR;

// The ten maps of the scenario book, in its order.
const char* const kMaps[] = {
    "Tutorial.tmm",      "scenario_tournament.tmm", "scenario_latefall.tmm", "scenario_economycrisis.tmm",
    "sandbox_coast.tmm", "sandbox_riverbank.tmm",   "sandbox_lakeview.tmm",  "sandbox_valley.tmm",
    "sandbox_delta.tmm", "sandbox_cliff.tmm",
};

// Takes the first column of each table row and keeps the row order, so comparing the result with
// kMaps checks the order as well as the names.
std::vector<std::string> tableMaps()
{
    std::vector<std::string> maps;
    for (std::vector<std::string> const& row :
         game::Scenario::parseScenarioTable(testsupport::readFile(kBundle + "/maps/maps.csv"))) {
        maps.push_back(row[0]);
    }
    return maps;
}

// GoogleTest builds a new fixture for each test, so every test sets the paths again and has a
// temporary directory of its own. The game writes into that directory and reads its resources from
// the bundle.
class BundledMaps : public ::testing::Test {
protected:
    BundledMaps()
    {
        kelmora::Kelmora::instance();
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        cocos2d::CCFileUtils::setResourcePath(kBundle + "/");
    }
    ~BundledMaps() override
    {
        // The pool is popped first, so that autoreleased objects go before the engine core is
        // reset. The data member is destroyed after this body has run, so the writable directory
        // is still there during both steps.
        cocos2d::CCPoolManager::getInstance()->pop();
        testsupport::resetEngineCore();
    }
    testsupport::TempDir data;
};

// Accepts null, so the building pointer of a tile can be passed on without a check even where
// nothing stands.
bool isForest(game::map::Building const* b)
{
    return b && (b->getClass()->getTypeId() == "forest_1x1" || b->getClass()->getTypeId() == "forest_2x2");
}

// Tiles a walker reaches from the ring around a building, and the woods that touch them:
// trees at the edge of a wood are cut first, and those behind them come within reach.
std::vector<char> reachableFrom(game::map::TileMap const& map, game::map::Building const& start)
{
    const int w = map.getWidth();
    const int h = map.getHeight();
    // One flag per tile, row by row: on a map 40 tiles wide, tile (3, 2) has index 3 + 2 * 40 =
    // 83. Callers must index the returned vector with the same width.
    std::vector<char> seen(static_cast<size_t>(w * h), 0);
    std::deque<std::pair<int, int>> open;
    // Both bounds are inclusive and reach one tile beyond the footprint: a building at x = 10 that
    // is 3 wide covers 10 to 12, and the loop runs from 9 to 13. The building's own tiles are
    // visited too, but the test for an occupied tile drops them.
    for (int y = start.getTileY() - 1; y <= start.getTileY() + start.getHeight(); ++y) {
        for (int x = start.getTileX() - 1; x <= start.getTileX() + start.getWidth(); ++x) {
            // The bounds check has to come first, since a ring around a building at the map's edge
            // includes coordinates outside the map.
            if (map.isWithinMap(x, y) && map.getTile(x, y)->isWalkable() && !map.getTile(x, y)->building) {
                seen[static_cast<size_t>(x + y * w)] = 1;
                open.emplace_back(x, y);
            }
        }
    }
    while (!open.empty()) {
        // Copied by value, because pop_front destroys the element that a reference would still
        // point to.
        const auto [x, y] = open.front();
        open.pop_front();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                // A step goes to any of the eight neighbours. Ground must pass canWalk, while a
                // forest tile is entered whether or not it can be walked on, so the search spreads
                // from one wood into the wood behind it. The bounds check guards the index into
                // seen.
                if ((dx || dy) && map.isWithinMap(nx, ny) && !seen[static_cast<size_t>(nx + ny * w)] &&
                    (map.canWalk(x, y, nx, ny, false, game::map::kWalkingFlags, nullptr) ||
                     isForest(map.getTile(nx, ny)->building))) {
                    // Marked when queued and not when taken out, so a tile enters the queue at
                    // most once and the search ends.
                    seen[static_cast<size_t>(nx + ny * w)] = 1;
                    open.emplace_back(nx, ny);
                }
            }
        }
    }
    return seen;
}

TEST_F(BundledMaps, TheTableListsTheTenMapsWithTheirTextsAndBanners)
{
    EXPECT_EQ(std::vector<std::string>(std::begin(kMaps), std::end(kMaps)), tableMaps());
    // The scenarios come as raw pointers that the caller must free; this loop deletes each one at
    // its end.
    std::vector<game::Scenario*> all = game::Scenario::getAvailableScenarios();
    ASSERT_EQ(10u, all.size());
    int number = 0;
    for (game::Scenario* s : all) {
        SCOPED_TRACE(s->getMapFile());
        EXPECT_EQ(s->getMapFile() == "Tutorial.tmm", s->isTutorial());
        // The tutorial and the three scenarios are numbered for the scenario tab, in order; the
        // free-play maps are not.
        ++number;
        // The second scenario must carry "2", and from the fifth on the field must be empty.
        EXPECT_EQ(number <= 4 ? std::to_string(number) : std::string(), s->getField(6));
        // rfind with start position 0 can match only at the beginning, so a result of 0 means that
        // the text starts with the prefix.
        EXPECT_EQ(0u, s->getField(4).rfind("T_MAP_SIZE_", 0));
        EXPECT_EQ(0u, s->getTitleKey().rfind("T_SCENARIO_", 0));
        EXPECT_TRUE(cocos2d::CCFileUtils::fileExists(kBundle + "/images/banner/" + s->getBanner()));
        // The quest database may be left out; if one is named, it may be given relative to the
        // bundle or to its quests directory.
        EXPECT_TRUE(s->getQuestDB().empty() || cocos2d::CCFileUtils::fileExists(kBundle + "/" + s->getQuestDB()) ||
                    cocos2d::CCFileUtils::fileExists(kBundle + "/quests/" + s->getQuestDB()));
        char* end = nullptr;
        std::strtol(s->getPrice().c_str(), &end, 10);
        // strtol leaves end at the first character it could not use: "250" ends at the terminator,
        // "250x" at the x. An empty price would also end at the terminator, which is why it is
        // ruled out separately.
        EXPECT_TRUE(!s->getPrice().empty() && *end == '\0') << s->getPrice();
        delete s;
    }
}

TEST_F(BundledMaps, EachMapLoadsWithAHeadquartersThatReachesItsWoods)
{
    for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
        // Takes ownership at once, so the scenario is freed at the end of its round.
        std::unique_ptr<game::Scenario> scenario(s);
        SCOPED_TRACE(scenario->getMapFile());
        std::unique_ptr<game::GameInstance> game = game::openGame(*scenario, kelmora::makeContent());
        ASSERT_TRUE(game);
        EXPECT_FALSE(scenario->isCorrupt());
        game::map::TileMap const& map = *game->getTileMap();

        std::map<std::string, int> count;
        game::map::Building const* hq = nullptr;
        for (game::map::TileMap::PlacedBuilding const& placed : map.getPlacedBuildings()) {
            game::map::Building const* b = placed.building;
            ++count[b->getClass()->getTypeId()];
            if (!hq && b->getClass()->getTypeId() == "building_hq") {
                hq = b;
            }
        }
        ASSERT_TRUE(hq);
        // Indexing the map with a type that was never placed yields 0, so a missing building fails
        // the comparison like a wrong number does.
        EXPECT_EQ(1, count["building_hq"]);
        EXPECT_EQ(1, count["building_hq_place"]);
        EXPECT_GE(count["building_residence_00"] + count["building_residence_01"], 6);
        EXPECT_EQ(1, count["building_lumberjack"]);
        EXPECT_EQ(1, count["building_hunters_cabin"]);
        EXPECT_GE(count["building_fishing_lodge"], 1);
        EXPECT_GE(count["forest_1x1"] + count["forest_2x2"], 40);
        // Ore and nugget veins are demanded of these two maps only.
        if (scenario->getMapFile() == "sandbox_valley.tmm" || scenario->getMapFile() == "sandbox_cliff.tmm") {
            EXPECT_GE(count["ore_vein_00"], 3);
            EXPECT_GE(count["nuggets_vein_00"], 1);
        }

        // Every wood touches a tile that a walker from the headquarters reaches.
        const std::vector<char> reached = reachableFrom(map, *hq);
        int forests = 0;
        int unreachable = 0;
        for (game::map::TileMap::PlacedBuilding const& placed : map.getPlacedBuildings()) {
            game::map::Building const* b = placed.building;
            if (!isForest(b)) {
                continue;
            }
            ++forests;
            bool near = false;
            // The same ring as in reachableFrom, here around the wood: a 2x2 wood at (5, 5) is
            // searched from 4 to 7 both ways, its own tiles included. A wood that the search
            // entered therefore counts as reached through its own tiles. Both loops stop at the
            // first hit.
            for (int y = b->getTileY() - 1; y <= b->getTileY() + b->getHeight() && !near; ++y) {
                for (int x = b->getTileX() - 1; x <= b->getTileX() + b->getWidth() && !near; ++x) {
                    near = map.isWithinMap(x, y) && reached[static_cast<size_t>(x + y * map.getWidth())];
                }
            }
            if (!near) {
                ++unreachable;
                ADD_FAILURE() << b->getClass()->getTypeId() << " at (" << b->getTileX() << ", " << b->getTileY()
                              << ") is out of reach";
            }
        }
        // Without this, a map with no woods would pass, as none of them would be out of reach.
        EXPECT_GT(forests, 0);
        EXPECT_EQ(0, unreachable);
        game.reset();
    }
}

// ---- Each scenario's own town and quests ----

// A scenario started as the game loading scene starts it, a few game seconds on.
struct Started {
    // Members are destroyed in reverse order, so the game goes before the scenario it was opened
    // from. Keep the scenario declared first.
    std::unique_ptr<game::Scenario> scenario;
    std::unique_ptr<game::GameInstance> game;
};

// Takes ownership of the scenario passed in. The game in the result is null if it could not be
// opened, so callers must check it before use.
Started start(game::Scenario* s)
{
    Started r;
    r.scenario.reset(s);
    r.game = game::openGame(*s, kelmora::makeContent());
    // Thirty updates of 0.1 make three game seconds. The condition also tests the game, so one
    // that failed to open is not updated.
    for (int i = 0; r.game && i < 30; ++i) {
        r.game->update(0.1f);
    }
    return r;
}

// The quest databases of the table, by map file.
std::map<std::string, std::string> questFiles()
{
    // Sorted by map file name and not in table order. The quest database is the eighth column, so
    // each row needs at least eight.
    std::map<std::string, std::string> files;
    for (std::vector<std::string> const& row :
         game::Scenario::parseScenarioTable(testsupport::readFile(kBundle + "/maps/maps.csv"))) {
        files[row[0]] = row[7];
    }
    return files;
}

// Each scenario names its town, lays it out its own way and has quests of its own.
TEST_F(BundledMaps, EachScenarioHasItsOwnTownNameLayoutAndQuests)
{
    std::set<std::string> names;
    std::set<std::string> databases;
    std::set<std::set<std::pair<int, int>>> layouts;
    for (auto const& [map, questdb] : questFiles()) {
        SCOPED_TRACE(map);
        // insert reports false for a value already in the set, so a database shared by two maps
        // fails at the second one. The names and layouts below are compared the same way.
        EXPECT_TRUE(databases.insert(questdb).second) << questdb << " is another scenario's";
        std::unique_ptr<game::Scenario> scenario;
        // Loads the whole list anew for each map, keeps the first scenario whose file matches and
        // deletes all the others.
        for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
            (s->getMapFile() == map && !scenario ? scenario.reset(s) : delete s);
        }
        ASSERT_TRUE(scenario);
        std::unique_ptr<game::GameInstance> game = game::openGame(*scenario, kelmora::makeContent());
        ASSERT_TRUE(game);
        const std::string town = game->getTownName();
        EXPECT_FALSE(town.empty());
        EXPECT_TRUE(names.insert(town).second) << town << " names another town";
        // Where the houses stand around the headquarters.
        game::map::Building const* hq = nullptr;
        for (game::map::TileMap::PlacedBuilding const& placed : game->getTileMap()->getPlacedBuildings()) {
            hq = hq ? hq : (placed.building->getClass()->getTypeId() == "building_hq" ? placed.building : nullptr);
        }
        ASSERT_TRUE(hq);
        // Positions are kept relative to the headquarters, so the same village moved elsewhere on
        // a map still counts as the same layout. With the headquarters at (20, 20), a house at
        // (23, 18) is stored as (3, -2). A set makes the order of placement irrelevant.
        std::set<std::pair<int, int>> houses;
        for (game::map::TileMap::PlacedBuilding const& placed : game->getTileMap()->getPlacedBuildings()) {
            if (placed.building->getClass()->getTypeId().rfind("building_residence", 0) == 0) {
                houses.emplace(placed.building->getTileX() - hq->getTileX(),
                               placed.building->getTileY() - hq->getTileY());
            }
        }
        EXPECT_TRUE(layouts.insert(houses).second) << "the houses stand as in another town";
    }
    EXPECT_EQ(10u, names.size());
}

// Every objective and reward element of every bundled database is read: one the parser
// drops (a misspelt name or attribute) would leave a quest that cannot be done. Every quest
// starts at the start of a game or by another's reward.
TEST_F(BundledMaps, EveryQuestElementIsReadAndEveryQuestCanStart)
{
    // An element name missing from these two lists is not counted in the text, so a new kind that
    // the parser reads must be added here or the totals below differ.
    static const char* const kObjectives[] = {
        "stock",         "tribute",    "produce",  "building",  "construct", "construction-started",
        "repair",        "assign",     "deassign", "street",    "happyness", "trade-profit",
        "tax-collected", "population", "season",   "quest-done"};
    static const char* const kRewards[] = {"resource",
                                           "destruct-building",
                                           "set-durability",
                                           "set-resource",
                                           "set-modifier",
                                           "set-merchant",
                                           "set-season",
                                           "switch-theme",
                                           "start-quest",
                                           "unlock",
                                           "allow",
                                           "disallow",
                                           "highlight",
                                           "highlight-building",
                                           "enable-hint",
                                           "tutorial-finished",
                                           "scenario-finished",
                                           "center-to-castle"};
    for (auto const& [map, questdb] : questFiles()) {
        SCOPED_TRACE(questdb);
        std::string text = testsupport::readFile(kBundle + "/" + questdb);
        ASSERT_FALSE(text.empty());
        // Elements inside comments are not read as quests, so they must not be counted. The class
        // [^] matches line breaks too, and the lazy repeat stops at the first closing mark, which
        // keeps the text between two comments.
        text = std::regex_replace(text, std::regex("<!--[^]*?-->"), "");
        auto count = [&text](const char* name) {
            // The character after the name keeps names apart that begin alike: "highlight" does
            // not count "highlight-building". Closing tags do not match, as a slash follows their
            // bracket.
            const std::regex element(std::string("<") + name + "[ />]");
            return static_cast<size_t>(
                std::distance(std::sregex_iterator(text.begin(), text.end(), element), std::sregex_iterator()));
        };
        size_t objectives = 0;
        size_t rewards = 0;
        for (const char* name : kObjectives) objectives += count(name);
        for (const char* name : kRewards) rewards += count(name);

        std::unique_ptr<game::QuestDB> db(game::QuestDB::load(questdb));
        ASSERT_TRUE(db);
        size_t readObjectives = 0;
        size_t readRewards = 0;
        std::set<std::string> started;
        // Matches only where id is the first attribute and one space precedes it.
        const std::regex startQuest("<start-quest id=\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), startQuest); it != std::sregex_iterator(); ++it) {
            started.insert((*it)[1]);
        }
        for (game::Quest const* q : db->getQuests()) {
            // Objective elements may stand as start conditions, objectives or fail conditions, so
            // the three lists are added up before they are compared with the count from the text.
            // Rewards and the three action lists are summed likewise.
            readObjectives += q->startConditions.size() + q->objectives.size() + q->failConditions.size();
            readRewards +=
                q->startedActions.size() + q->successActions.size() + q->failedActions.size() + q->rewards.size();
            EXPECT_TRUE(q->startMode == game::Quest::Start_Instant || started.count(q->id)) << q->id;
            EXPECT_FALSE(q->objectives.empty()) << q->id;
        }
        // The other direction: a reward must not start a quest that the database does not hold.
        for (std::string const& id : started) {
            EXPECT_TRUE(db->findQuest(id)) << id;
        }
        // If the text has 12 objective elements and the parser drops one, this compares 12 with
        // 11.
        EXPECT_EQ(objectives, readObjectives);
        EXPECT_EQ(rewards, readRewards);
        EXPECT_GE(db->getQuests().size(), 3u);
        if (map == "scenario_latefall.tmm") {
            // "Fill the storehouses before the first snow": stocks to reach, failed by winter.
            game::Quest const* first = db->getQuests().front();
            // all_of is true for an empty list, but the loop above already expects every quest to
            // have objectives.
            EXPECT_TRUE(std::all_of(first->objectives.begin(), first->objectives.end(), [](game::Objective* o) {
                return dynamic_cast<game::ObjectiveResourceStock*>(o) != nullptr;
            }));
            ASSERT_EQ(1u, first->failConditions.size());
            EXPECT_TRUE(dynamic_cast<game::ObjectiveSeason*>(first->failConditions.front()));
        }
    }
}

// A new game has no quest done for nothing, and its first quests' buildings are affordable
// from what the town starts with.
TEST_F(BundledMaps, EachScenarioStartsWithWhatItsFirstQuestsNeed)
{
    for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
        Started started = start(s);
        SCOPED_TRACE(started.scenario->getMapFile());
        ASSERT_TRUE(started.game);
        game::GameInstance& game = *started.game;
        EXPECT_TRUE(game.getQuestHandler().getFinishedQuestIds().empty());
        ASSERT_FALSE(game.getQuestHandler().getRunningQuests().empty());
        EXPECT_TRUE(game.getGlobalStock().isAvailable(game::eco::Resource::findByName("coins"), 100.0f));
        for (game::QuestTracker const* q : game.getQuestHandler().getRunningQuests()) {
            EXPECT_NE(game::QuestState_Succeeded, q->getState()) << q->getQuest()->id << " is done at the start";
            for (game::ObjectiveTracker const* o : q->getObjectives()) {
                // Null for objectives that are not about a building; these are skipped below, as
                // are buildings whose required keys are not unlocked yet.
                auto const* building = dynamic_cast<game::ObjectiveBuildingBase const*>(o->getObjective());
                game::map::BuildingClass const* c = building ? building->getBuildingClass() : nullptr;
                if (!c || !game.areKeysUnlocked(c->getRequiredKeys().begin(), c->getRequiredKeys().end())) {
                    continue;
                }
                // Each building is compared with the stock by itself; the costs of several quests
                // are not added up.
                EXPECT_TRUE(game.getGlobalStock().isAvailable(c->getConstructionCosts()))
                    << q->getQuest()->id << " asks for " << c->getTypeId();
            }
        }
    }
}

// The tutorial's first steps played from the start: a lumberjack placed, a street laid,
// the lumberjack finished by its builders, each step's reward collected.
TEST_F(BundledMaps, TheTutorialsFirstStepsAreAffordableFromTheStart)
{
    // Each line opens with the game second at which its command runs. The last reward falls on
    // second 600, the full length of the run, which leaves the builders as much time as possible.
    data.write("steps.txt",
               "10 place building_lumberjack 38 27\n"
               "20 reward TUTORIAL_01\n"
               "30 street dirt 32 30 37 30\n"
               "40 reward TUTORIAL_02\n"
               "600 reward TUTORIAL_03\n");
    const runtowntest::TownRun run = runtowntest::runTown(
        kBundle, data, "--scenario Tutorial.tmm --seed 3 --seconds 600 --commands '" + data.file("steps.txt") + "'");
    ASSERT_EQ(0, run.status) << run.err;
    // The trailing line break is part of the text searched for, so nothing may follow "done" on
    // the line. Times are printed with one decimal, hence "10.0" for the command at 10.
    for (const char* step : {"10.0 place building_lumberjack 38 27: done\n", "20.0 reward TUTORIAL_01: done\n",
                             "30.0 street dirt 32 30 37 30: done\n", "40.0 reward TUTORIAL_02: done\n",
                             "600.0 reward TUTORIAL_03: done\n"}) {
        EXPECT_NE(std::string::npos, run.out.find(step)) << step << run.out;
    }
    EXPECT_NE(std::string::npos, runtowntest::section(run.out, "end").find("quest TUTORIAL_04 state 1"));
}

}  // namespace

namespace {

// The tutorial's village fetches its water from the start: every half minute of its first
// twenty minutes the water need stands above the level at which the town is told that water
// is missing (before the first planks come the player cannot build a well).
TEST_F(BundledMaps, TheTutorialsVillageHasTheWaterItNeedsFromTheStart)
{
    std::string summaries;
    // Runs from 30 to 1200 in steps of 30, which gives forty commands.
    for (int t = 30; t <= 1200; t += 30) summaries += std::to_string(t) + " summary\n";
    data.write("summaries.txt", summaries);
    // Two seeds, so that the result does not hang on a single course of the simulation.
    for (const char* seed : {"1", "2"}) {
        SCOPED_TRACE(seed);
        const runtowntest::TownRun run =
            runtowntest::runTown(kBundle, data,
                                 std::string("--scenario Tutorial.tmm --seconds 1200 --seed ") + seed +
                                     " --commands '" + data.file("summaries.txt") + "'");
        ASSERT_EQ(0, run.status) << run.err;
        // The line breaks on both sides make this match a whole line, so that 2 is not found in
        // 20.
        EXPECT_NE(std::string::npos, runtowntest::section(run.out, "started").find("\nbuilding building_well 2\n"));
        int levels = 0;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("need water ", 0) == 0) {
                ++levels;
                // "need water " is 11 characters long, so the number starts at index 11.
                EXPECT_GT(std::stof(line.substr(11)), 0.5f) << line << " in summary " << levels;
            }
        }
        // 1 + 40 + 1 = 42. This also catches a run that prints no water lines, for which the loop
        // above would have checked nothing.
        EXPECT_EQ(42, levels) << "the start, forty summaries and the end";
    }
}

}  // namespace

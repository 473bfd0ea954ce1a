// The scenarios of the bundle: each map loads as a scenario with its headquarters, woods the
// town can reach and ore veins on its cliffs, and each town lives through two hours of game
// time under run-town, repeatably, across a save and a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/pathfinderflags.h"
#include "game/map/tilemap.h"
#include "game/open_game.h"
#include "game/savegames/scenario.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "run_town_support.h"
#include "test_support.h"

namespace {

const std::string kBundle = KELMORA_BUNDLE_DIR;

// The ten maps of the scenario book, in its order.
const char* const kMaps[] = {
    "Tutorial.tmm",      "scenario_tournament.tmm", "scenario_latefall.tmm", "scenario_economycrisis.tmm",
    "sandbox_coast.tmm", "sandbox_riverbank.tmm",   "sandbox_lakeview.tmm",  "sandbox_valley.tmm",
    "sandbox_delta.tmm", "sandbox_cliff.tmm",
};

std::vector<std::string> tableMaps()
{
    std::vector<std::string> maps;
    for (std::vector<std::string> const& row :
         game::Scenario::parseScenarioTable(testsupport::readFile(kBundle + "/maps/maps.csv"))) {
        maps.push_back(row[0]);
    }
    return maps;
}

class BundledMaps : public ::testing::Test {
protected:
    BundledMaps()
    {
        kelmora::Kelmora::instance();
        kelmora::installContentHooks();
        cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
        cocos2d::CCFileUtils::setResourcePath(kBundle + "/");
    }
    ~BundledMaps() override
    {
        cocos2d::CCPoolManager::getInstance()->pop();
        testsupport::resetEngineCore();
    }
    testsupport::TempDir data;
};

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
    std::vector<char> seen(static_cast<size_t>(w * h), 0);
    std::deque<std::pair<int, int>> open;
    for (int y = start.getTileY() - 1; y <= start.getTileY() + start.getHeight(); ++y) {
        for (int x = start.getTileX() - 1; x <= start.getTileX() + start.getWidth(); ++x) {
            if (map.isWithinMap(x, y) && map.getTile(x, y)->isWalkable() && !map.getTile(x, y)->building) {
                seen[static_cast<size_t>(x + y * w)] = 1;
                open.emplace_back(x, y);
            }
        }
    }
    while (!open.empty()) {
        const auto [x, y] = open.front();
        open.pop_front();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx || dy) && map.isWithinMap(nx, ny) && !seen[static_cast<size_t>(nx + ny * w)] &&
                    (map.canWalk(x, y, nx, ny, false, game::map::kWalkingFlags, nullptr) ||
                     isForest(map.getTile(nx, ny)->building))) {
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
    std::vector<game::Scenario*> all = game::Scenario::getAvailableScenarios();
    ASSERT_EQ(10u, all.size());
    int number = 0;
    for (game::Scenario* s : all) {
        SCOPED_TRACE(s->getMapFile());
        EXPECT_EQ(s->getMapFile() == "Tutorial.tmm", s->isTutorial());
        // The tutorial and the three scenarios are numbered for the scenario tab, in order; the
        // free-play maps are not.
        ++number;
        EXPECT_EQ(number <= 4 ? std::to_string(number) : std::string(), s->getField(6));
        EXPECT_EQ(0u, s->getField(4).rfind("T_MAP_SIZE_", 0));
        EXPECT_EQ(0u, s->getTitleKey().rfind("T_SCENARIO_", 0));
        EXPECT_TRUE(cocos2d::CCFileUtils::fileExists(kBundle + "/images/banner/" + s->getBanner()));
        EXPECT_TRUE(s->getQuestDB().empty() || cocos2d::CCFileUtils::fileExists(kBundle + "/" + s->getQuestDB()) ||
                    cocos2d::CCFileUtils::fileExists(kBundle + "/quests/" + s->getQuestDB()));
        char* end = nullptr;
        std::strtol(s->getPrice().c_str(), &end, 10);
        EXPECT_TRUE(!s->getPrice().empty() && *end == '\0') << s->getPrice();
        delete s;
    }
}

TEST_F(BundledMaps, EachMapLoadsWithAHeadquartersThatReachesItsWoods)
{
    for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
        std::unique_ptr<game::Scenario> scenario(s);
        SCOPED_TRACE(scenario->getMapFile());
        std::unique_ptr<game::GameInstance> game = game::openGame(*scenario);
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
        EXPECT_EQ(1, count["building_hq"]);
        EXPECT_EQ(1, count["building_hq_place"]);
        EXPECT_GE(count["building_residence_00"] + count["building_residence_01"], 6);
        EXPECT_EQ(1, count["building_lumberjack"]);
        EXPECT_EQ(1, count["building_hunters_cabin"]);
        EXPECT_GE(count["building_fishing_lodge"], 1);
        EXPECT_GE(count["forest_1x1"] + count["forest_2x2"], 40);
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
        EXPECT_GT(forests, 0);
        EXPECT_EQ(0, unreachable);
        game.reset();
    }
}

// ---- Two hours of each town under run-town ----

class BundledTown : public ::testing::TestWithParam<const char*> {
protected:
    runtowntest::TownRun runTown(std::string const& args) { return runtowntest::runTown(kBundle, data, args); }

    static int number(std::string const& summary, std::string const& key)
    {
        const std::string::size_type at = summary.find("\n" + key + " ");
        return at == std::string::npos ? -1 : std::atoi(summary.c_str() + at + key.size() + 2);
    }

    testsupport::TempDir data;
};

TEST_P(BundledTown, LivesTwoHoursRepeatablyAcrossASave)
{
    const std::string map = GetParam();
    const int seconds = 7200;
    const int half = seconds / 2;
    const int quarter = seconds / 4;
    data.write("commands.txt", std::to_string(quarter) + " summary\n" + std::to_string(half) + " save 1\n");
    const std::string args = "--scenario " + map + " --seed 3 --commands '" + data.file("commands.txt") + "'";

    const runtowntest::TownRun full = runTown(args + " --seconds " + std::to_string(seconds));
    ASSERT_EQ(0, full.status) << full.err;
    const std::string end = "\n" + runtowntest::section(full.out, "end");
    EXPECT_NE(std::string::npos, full.out.find("\n== end at " + std::to_string(seconds) + ".0 s\n")) << full.out;
    EXPECT_GT(number(end, "inhabitants"), 0) << end;
    EXPECT_GT(number(end, "run satisfied food"), 0) << end;
    const std::string saved = runtowntest::section(full.out, "saved");
    ASSERT_FALSE(saved.empty()) << full.out;

    // One seed, one game: a second run prints the same, here up to the summary at a quarter.
    const runtowntest::TownRun again = runTown(args + " --seconds " + std::to_string(quarter));
    ASSERT_EQ(0, again.status) << again.err;
    const std::string::size_type againEnd = again.out.find("\n== end at ");
    ASSERT_NE(std::string::npos, again.out.find("\n== summary at "));
    ASSERT_NE(std::string::npos, againEnd);
    EXPECT_EQ(again.out.substr(0, againEnd), full.out.substr(0, againEnd));

    // The save loads with the summary it was saved with and runs on to the end.
    const runtowntest::TownRun loaded = runTown("--slot 1 --seconds " + std::to_string(seconds - half));
    ASSERT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ(runtowntest::savedPart(saved), runtowntest::savedPart(runtowntest::section(loaded.out, "loaded")));
    const std::string loadedEnd = "\n" + runtowntest::section(loaded.out, "end");
    EXPECT_NE(std::string::npos, loaded.out.find("\n== end at " + std::to_string(seconds - half) + ".0 s\n"));
    EXPECT_GT(number(loadedEnd, "inhabitants"), 0) << loadedEnd;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BundledTown, ::testing::ValuesIn(kMaps),
                         [](::testing::TestParamInfo<const char*> const& param) {
                             const std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace

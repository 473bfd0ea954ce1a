// run-town on a small scenario of catalogue buildings: repeatable runs, scripted actions,
// and a save that loads with the summary it was saved with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CCAutoreleasePool.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/savegames/scenario.h"
#include "kelmora/catalogue.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/female_controller.h"
#include "kelmora/units/merchant_controller.h"
#include "kelmora/units/townie_controller.h"
#include "run_town_support.h"
#include "test_support.h"
#include "zkutil/properties.h"

namespace {

class RunTownTest : public ::testing::Test {
protected:
    RunTownTest()
    {
        kelmora::Kelmora::instance();
        bundle.write("maps/maps.csv",
                     "valley.tmm;T_TITLE;T_SUB;banner.png;T_INFO;;;;0\n"
                     "town.tmm;T_TITLE;T_SUB;banner.png;T_INFO;;;;0\n");
        writeValley("valley.tmm", nullptr, nullptr);
    }

    // A grass valley with a farm, a lumberjack, three townies and a woman; optionally one more
    // building (at `extraAt`) and what the town starts with.
    void writeValley(std::string const& file, game::map::BuildingClass const* extra, game::ScenarioStart const* start,
                     std::pair<int, int> extraAt = {16, 24})
    {
        game::map::TileMap map(40, 40);
        map.setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
        for (auto const& [c, x, y] :
             {std::tuple<game::map::BuildingClass const*, int, int>{&kelmora::buildings::farm, 14, 14},
              {&kelmora::buildings::lumberjack, 22, 16}}) {
            game::map::Building* b = c->createInstance();
            EXPECT_TRUE(map.add(x, y, b)) << c->getTypeId();
        }
        if (extra) {
            std::unique_ptr<game::map::Building> b(extra->createInstance());
            if (map.add(extraAt.first, extraAt.second, b.get())) {
                b.release();
            } else {
                ADD_FAILURE() << extra->getTypeId() << " does not stand there";
            }
        }
        for (int i = 0; i < 4; ++i) {
            game::map::Unit* u = new game::map::Unit();
            u->setController(i < 3 ? static_cast<game::map::UnitController*>(new kelmora::TownieController())
                                   : new kelmora::FemaleController());
            u->setSkin(i < 3 ? "townie" : "female");
            u->setPosition(18 + i, 22);
            map.add(u);
        }
        game::Properties settings;
        settings.put("season", "summer");
        EXPECT_TRUE(game::Scenario::writeMapFile(bundle.file("maps/" + file), map, &settings, start));
    }
    ~RunTownTest() override
    {
        cocos2d::CCPoolManager::getInstance()->pop();
        testsupport::resetEngineCore();
    }

    runtowntest::TownRun runTown(std::string const& args, std::string const& bundlePath = std::string())
    {
        return runtowntest::runTown(bundlePath.empty() ? bundle.path() : bundlePath, data, args);
    }

    testsupport::TempDir bundle;
    testsupport::TempDir data;
};

TEST_F(RunTownTest, OneSeedOneSummary)
{
    const runtowntest::TownRun first = runTown("--scenario valley.tmm --seconds 120 --seed 5");
    ASSERT_EQ(0, first.status) << testsupport::readFile(data.file("err.txt"));
    EXPECT_NE(std::string::npos, first.out.find("building building_farm 1\n")) << first.out;
    EXPECT_NE(std::string::npos, runtowntest::section(first.out, "end").find("inhabitants 4\n")) << first.out;
    EXPECT_NE(std::string::npos, first.out.find("stock coins ")) << first.out;
    EXPECT_NE(std::string::npos, first.out.find("\n== end at 120.0 s\n")) << first.out;
    // No coins, no wood, no food for a minute: the three hints are open at the end.
    const std::string end = runtowntest::section(first.out, "end");
    for (char const* ticket : {"ticket 15\n", "ticket 16\n", "ticket 17\n"}) {
        EXPECT_NE(std::string::npos, end.find(ticket)) << ticket << end;
    }
    const runtowntest::TownRun second = runTown("--scenario valley.tmm --seconds 120 --seed 5");
    EXPECT_EQ(first.out, second.out);
}

// The merchant (the headquarters' place brings it) is a unit without a costume: it is listed by
// what it is, and no unit is listed without a name.
TEST_F(RunTownTest, TheMerchantIsListedByName)
{
    {
        game::map::TileMap map(20, 20);
        map.setTileGrounds(0, 0, 20, 20, &kelmora::grounds::grass, 0);
        game::map::Unit* townie = new game::map::Unit();
        townie->setController(new kelmora::TownieController());
        townie->setSkin("townie");
        townie->setPosition(8, 8);
        map.add(townie);
        game::map::Unit* merchant = new game::map::Unit();
        merchant->setController(new kelmora::MerchantController());
        merchant->setPosition(10, 10);
        map.add(merchant);
        game::Properties settings;
        settings.put("season", "summer");
        ASSERT_TRUE(game::Scenario::writeMapFile(bundle.file("maps/town.tmm"), map, &settings, nullptr));
    }
    const runtowntest::TownRun run = runTown("--scenario town.tmm --seconds 5 --seed 3");
    ASSERT_EQ(0, run.status) << testsupport::readFile(data.file("err.txt"));
    const std::string end = runtowntest::section(run.out, "end");
    EXPECT_NE(std::string::npos, end.find("\nunit merchant 1\n")) << end;
    EXPECT_NE(std::string::npos, end.find("\nunit townie 1\n")) << end;
    EXPECT_EQ(std::string::npos, end.find("\nunit  ")) << end;
}

TEST_F(RunTownTest, CommandsActAndASaveLoadsAsItWasSaved)
{
    bundle.write("commands.txt",
                 "# time, command\n"
                 "0 tax 0.5\n"
                 "1 place building_bakery 16 24\n"
                 "2 street stone 12 22 30 22   # paid in coins, of which there are none\n"
                 "30 save 2\n"
                 "30 summary\n");
    const runtowntest::TownRun saved =
        runTown("--scenario valley.tmm --seconds 40 --seed 9 --commands '" + bundle.file("commands.txt") + "'");
    ASSERT_EQ(0, saved.status) << testsupport::readFile(data.file("err.txt"));
    EXPECT_NE(std::string::npos, saved.out.find("1.0 place building_bakery 16 24: done\n")) << saved.out;
    EXPECT_NE(std::string::npos, saved.out.find("2.0 street stone 12 22 30 22: refused: not enough coins\n"));
    EXPECT_NE(std::string::npos, saved.out.find("30.0 save 2: done\n"));
    const std::string atSave = runtowntest::section(saved.out, "saved");
    EXPECT_NE(std::string::npos, atSave.find("taxrate 0.50\n")) << atSave;
    EXPECT_NE(std::string::npos, atSave.find("building construction_site 1\n")) << atSave;

    const runtowntest::TownRun loaded = runTown("--slot 2 --seconds 10");
    ASSERT_EQ(0, loaded.status) << testsupport::readFile(data.file("err.txt"));
    // Open tickets are no part of a savegame (their checks open them again as the game runs),
    // and the run's own counts start again.
    EXPECT_EQ(runtowntest::savedPart(atSave), runtowntest::savedPart(runtowntest::section(loaded.out, "loaded")));
    EXPECT_NE(std::string::npos, atSave.find("ticket "));
    EXPECT_NE(std::string::npos, loaded.out.find("\n== end at 10.0 s\n"));
}

// A load goes on with the game of the slot (a slot without one is refused and the game goes
// on); the town's state is digested every game minute, alike for alike runs.
TEST_F(RunTownTest, ALoadGoesBackToTheSavedTownAndEveryMinuteIsDigested)
{
    bundle.write("commands.txt",
                 "1 place building_bakery 16 24\n"
                 "30 save 2\n"
                 "40 place building_bakery 26 24\n"
                 "50 summary\n"
                 "60 load 9\n"
                 "60 load 2\n"
                 "61 summary\n");
    const std::string args = "--scenario valley.tmm --seconds 130 --seed 9 --save-time 1700000000 --commands '" +
                             bundle.file("commands.txt") + "' --state-hashes ";
    const runtowntest::TownRun run = runTown(args + "'" + data.file("first.txt") + "'");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("60.0 load 9: refused: no such game\n60.0 load 2: done\n")) << run.out;
    EXPECT_NE(std::string::npos, runtowntest::section(run.out, "summary").find("building construction_site 2\n"));
    const std::string afterLoad = run.out.substr(run.out.find("== summary at 61.0 s"));
    EXPECT_NE(std::string::npos, afterLoad.find("building construction_site 1\n")) << afterLoad;

    const std::vector<std::string> minutes = [&] {
        std::vector<std::string> lines;
        std::istringstream in(testsupport::readFile(data.file("first.txt")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }();
    ASSERT_EQ(3u, minutes.size());
    for (size_t i = 0; i < minutes.size(); ++i) {
        EXPECT_EQ(0u, minutes[i].rfind(std::to_string(i * 60) + " ", 0)) << minutes[i];
        EXPECT_NE(std::string::npos, minutes[i].find(" buildings=")) << minutes[i];
    }
    testsupport::TempDir otherData;
    const runtowntest::TownRun again =
        runtowntest::runTown(bundle.path(), otherData, args + "'" + otherData.file("again.txt") + "'");
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_EQ(testsupport::readFile(data.file("first.txt")), testsupport::readFile(otherData.file("again.txt")));
}

// What a tap on a building offers, carried out through the model's player actions: repairs
// for coins, one building or every worn one, finishing a site for prestige, taxes, worker
// slots, demolishing and trading; each line reports its outcome, a refusal its reason.
TEST_F(RunTownTest, TheBuildingsActionsActThroughThePlayerActions)
{
    game::ScenarioStart start;
    start.town = "T_TOWN_VALLEY";
    start.stocks = {{"coins", 500}, {"wood", 40}};
    writeValley("town.tmm", &kelmora::buildings::townHouse, &start);
    bundle.write("menu.txt",
                 "1 place building_sawmill 24 21\n"
                 "2 instant 24 21               # the site's materials for prestige\n"
                 "2 instant 24 21               # finished now: nothing to finish\n"
                 "3 worker 22 16                # the lumberjack's only slot is taken\n"
                 "3 worker 22 16 1              # its one job: the worker goes\n"
                 "4 worker 22 16 1              # and comes back\n"
                 "4 worker 22 16 2\n"
                 "5 repair 5 5\n"
                 "5 repairall                   # a carpenter's button: none stands\n"
                 "5 collectall                  # a tax office's button: none stands\n"
                 "5 trade wood -5               # no market, no merchant\n"
                 "1200 repair                   # house, farm and sawmill worn by now, the lumberjack not\n"
                 "1201 repair 22 16             # the lumberjack, for its few coins\n"
                 "1202 repair 22 16             # whole again: still a coin\n"
                 "1210 collect 16 24\n"
                 "1211 collect 16 24            # nothing left\n"
                 "1212 demolish 16 24\n"
                 "1213 demolish 16 24           # its ruins stay\n"
                 "1214 summary\n");
    const runtowntest::TownRun run =
        runTown("--scenario town.tmm --seconds 1214 --seed 4 --commands '" + bundle.file("menu.txt") + "'");
    ASSERT_EQ(0, run.status) << testsupport::readFile(data.file("err.txt"));
    const char* const lines[] = {
        "1.0 place building_sawmill 24 21: done\n",
        "2.0 instant 24 21: done for ",
        "2.0 instant 24 21: refused: the building is no construction site\n",
        "3.0 worker 22 16: refused: no free worker slot\n",
        "3.0 worker 22 16 1: dismissed unit ",
        "4.0 worker 22 16 1: hired for job 1\n",
        "4.0 worker 22 16 2: refused: no worker slot 2\n",
        "5.0 repair 5 5: refused: no building stands there\n",
        "5.0 repairall: refused: no carpenter stands\n",
        "5.0 collectall: refused: no tax office stands\n",
        "5.0 trade wood -5: refused: the merchant takes no more\n",
        "1200.0 repair: repaired 3\n",
        "1201.0 repair 22 16: done\n",
        "1202.0 repair 22 16: done\n",
        "1210.0 collect 16 24: collected ",
        "1211.0 collect 16 24: collected 0.00\n",
        "1212.0 demolish 16 24: done\n",
        "1213.0 demolish 16 24: refused: the building may not be demolished\n",
    };
    for (const char* line : lines) {
        EXPECT_NE(std::string::npos, run.out.find(line)) << line << run.out;
    }
    const std::string end = runtowntest::section(run.out, "summary");
    EXPECT_NE(std::string::npos, end.find("town T_TOWN_VALLEY\n")) << end;
    EXPECT_NE(std::string::npos, end.find("building building_sawmill 1\n")) << end;
    EXPECT_EQ(std::string::npos, end.find("building building_residence_00")) << end;
    EXPECT_NE(std::string::npos, end.find("building ruins 2\n")) << end;
    EXPECT_EQ(std::string::npos, end.find("broken ")) << end;
}

// A map names its town by text key: the town saved here carries the name the game shows, read
// from the bundle's language file, and a bundle without one keeps the key.
TEST_F(RunTownTest, ASavedTownCarriesThePlayersNameOfItsKey)
{
    game::ScenarioStart start;
    start.town = "T_TOWN_VALLEY";
    writeValley("town.tmm", nullptr, &start);
    bundle.write("l10n/en.strings", "\"T_TOWN_VALLEY\" = \"Alderbrook\";\n");
    bundle.write("save.txt", "1 save 3\n");
    const runtowntest::TownRun saved =
        runTown("--scenario town.tmm --seconds 2 --commands '" + bundle.file("save.txt") + "'");
    ASSERT_EQ(0, saved.status) << testsupport::readFile(data.file("err.txt"));
    EXPECT_NE(std::string::npos, runtowntest::section(saved.out, "saved").find("town Alderbrook\n")) << saved.out;

    // Loaded where no language file says otherwise: the name itself was saved.
    testsupport::TempDir bare;
    bare.write("maps/maps.csv", "town.tmm;T_TITLE;T_SUB;banner.png;T_INFO;;;;0\n");
    const runtowntest::TownRun loaded = runTown("--slot 3 --seconds 1", bare.path());
    ASSERT_EQ(0, loaded.status) << testsupport::readFile(data.file("err.txt"));
    EXPECT_NE(std::string::npos, runtowntest::section(loaded.out, "loaded").find("town Alderbrook\n")) << loaded.out;

    const runtowntest::TownRun keyed =
        runTown("--scenario '" + bundle.file("maps/town.tmm") + "' --seconds 1", bare.path());
    EXPECT_NE(std::string::npos, keyed.out.find("town T_TOWN_VALLEY\n")) << keyed.out;
}

TEST_F(RunTownTest, BadInputIsRefusedWithAReason)
{
    bundle.write("bad.txt", "5 place building_farm 1\n");
    bundle.write("worker.txt", "5 worker 1 2 3 4 5\n");
    bundle.write("repair.txt", "5 repair 1\n");
    bundle.write("load.txt", "5 load first\n");
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"--scenario valley.tmm --commands '" + bundle.file("bad.txt") + "'", 2},
        {"--scenario valley.tmm --commands '" + bundle.file("worker.txt") + "'", 2},
        {"--scenario valley.tmm --commands '" + bundle.file("repair.txt") + "'", 2},
        {"--scenario valley.tmm --commands '" + bundle.file("load.txt") + "'", 2},
        {"--scenario valley.tmm --state-hashes '" + bundle.path() + "'", 1},
        {"--scenario missing.tmm", 1},
        {"--slot 7", 1},
        {"--scenario valley.tmm --dt 0", 2},
        {"--scenario valley.tmm --seconds soon", 2},
    };
    for (Case const& c : cases) {
        const runtowntest::TownRun r = runTown(c.args);
        EXPECT_EQ(c.status, r.status) << c.args;
        EXPECT_FALSE(testsupport::readFile(data.file("err.txt")).empty()) << c.args;
    }
}

// A town name travels as one word with "%XX" escapes: an escape without two hex digits, or one
// that makes a control character (a NUL, a line break), stops the command file before the
// town opens, naming the line.
TEST_F(RunTownTest, ATownNameWithABadEscapeOrAControlCharacterIsRefusedByTheFileCheck)
{
    struct Case {
        const char* word;
        const char* reason;
    };
    const Case cases[] = {
        {"Oak%ZZ", "a \"%\" in the text takes two hex digits"}, {"Oak%4", "a \"%\" in the text takes two hex digits"},
        {"%00Oak", "the text holds a control character"},       {"Oak%0AHill", "the text holds a control character"},
        {"Oak%7f", "the text holds a control character"},       {"Oak\x01Hill", "the text holds a control character"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.word);
        bundle.write("rename.txt", std::string("1 summary\n2 rename ") + c.word + "\n");
        const runtowntest::TownRun r =
            runTown("--scenario valley.tmm --seconds 5 --commands '" + bundle.file("rename.txt") + "'");
        EXPECT_EQ(2, r.status);
        const std::string err = testsupport::readFile(data.file("err.txt"));
        EXPECT_NE(std::string::npos, err.find("rename.txt:2: rename: " + std::string(c.reason))) << err;
        EXPECT_EQ(std::string::npos, r.out.find("== started")) << "the town never opens";
    }
    // Escaped white space, "%" and "#" are a name.
    bundle.write("rename.txt", "1 rename Upper%20Oak%25%23\n2 summary\n");
    const runtowntest::TownRun ok =
        runTown("--scenario valley.tmm --seconds 5 --commands '" + bundle.file("rename.txt") + "'");
    EXPECT_EQ(0, ok.status) << testsupport::readFile(data.file("err.txt"));
    EXPECT_NE(std::string::npos, runtowntest::section(ok.out, "summary").find("town Upper Oak%#\n")) << ok.out;
}

// Every scenario of the bundle loads, is prepared and runs.
TEST_F(RunTownTest, EveryBundledScenarioRuns)
{
    std::vector<std::vector<std::string>> rows =
        game::Scenario::parseScenarioTable(testsupport::readFile(std::string(KELMORA_BUNDLE_DIR) + "/maps/maps.csv"));
    ASSERT_FALSE(rows.empty());
    for (std::vector<std::string> const& row : rows) {
        const runtowntest::TownRun r = runTown("--scenario " + row[0] + " --seconds 30", KELMORA_BUNDLE_DIR);
        EXPECT_EQ(0, r.status) << row[0] << ": " << testsupport::readFile(data.file("err.txt"));
        EXPECT_NE(std::string::npos, r.out.find("\n== end at 30.0 s\n")) << row[0];
    }
}

// The tutorial's quest database on a small map: the first steps finish the first quests,
// their rewards arrive, and a save keeps the finished quests.
TEST_F(RunTownTest, TheTutorialsFirstStepsFinishItsFirstQuests)
{
    bundle.write("quests/tutorial.xml",
                 testsupport::readFile(std::string(KELMORA_BUNDLE_DIR) + "/quests/tutorial.xml"));
    bundle.write("maps/maps.csv", "valley.tmm;T_TITLE;T_SUB;banner.png;T_INFO;;;quests/tutorial.xml;0\n");
    bundle.write("tutorial.txt",
                 "0 summary\n"
                 "1 place building_lumberjack 16 24\n"
                 "2 reward TUTORIAL_02           # not running yet\n"
                 "2 reward TUTORIAL_01\n"
                 "3 street dirt 12 22 16 22\n"
                 "4 reward TUTORIAL_02\n"
                 "5 reward TUTORIAL_03           # still building\n"
                 "6 save 1\n");
    const runtowntest::TownRun run =
        runTown("--scenario valley.tmm --seconds 8 --seed 3 --commands '" + bundle.file("tutorial.txt") + "'");
    ASSERT_EQ(0, run.status) << testsupport::readFile(data.file("err.txt"));
    EXPECT_NE(std::string::npos, runtowntest::section(run.out, "summary").find("quest TUTORIAL_01 state 1 0/1\n"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("2.0 reward TUTORIAL_02: refused: no quest TUTORIAL_02 runs\n"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("2.0 reward TUTORIAL_01: done\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("3.0 street dirt 12 22 16 22: done\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("4.0 reward TUTORIAL_02: done\n")) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("5.0 reward TUTORIAL_03: refused: the quest TUTORIAL_03 has not succeeded\n"))
        << run.out;
    const std::string saved = runtowntest::section(run.out, "saved");
    EXPECT_NE(std::string::npos, saved.find("finished quest TUTORIAL_01\nfinished quest TUTORIAL_02\n")) << saved;
    EXPECT_NE(std::string::npos, saved.find("quest TUTORIAL_03 state 1 1/2\n")) << saved;
    EXPECT_NE(std::string::npos, saved.find("stock wood 20.00\n")) << "the second quest's reward" << saved;

    const runtowntest::TownRun loaded = runTown("--slot 1 --seconds 1");
    ASSERT_EQ(0, loaded.status) << testsupport::readFile(data.file("err.txt"));
    const std::string atLoad = runtowntest::section(loaded.out, "loaded");
    EXPECT_NE(std::string::npos, atLoad.find("finished quest TUTORIAL_01\nfinished quest TUTORIAL_02\n")) << atLoad;
    EXPECT_NE(std::string::npos, atLoad.find("quest TUTORIAL_03 state 1 1/2\n")) << atLoad;
    EXPECT_EQ(std::string::npos, atLoad.find("quest TUTORIAL_01 state")) << "not started again" << atLoad;
}

// Open tickets in the order of their types: a loaded game finds its tickets again as their
// checks run, so they open in another order than they did in the running game.
std::string ticketsSorted(std::string const& out)
{
    std::string sorted;
    std::vector<std::string> tickets;
    auto flush = [&] {
        std::sort(tickets.begin(), tickets.end());
        for (std::string const& t : tickets) sorted += t + "\n";
        tickets.clear();
    };
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ticket ", 0) == 0) {
            tickets.push_back(line);
        } else {
            flush();
            sorted += line + "\n";
        }
    }
    flush();
    return sorted;
}

// One seed, one command file: a run that saves into the autosave place half way and goes on
// with the game loaded back from there shows what a run that never stops shows: the same
// summaries (the goods a reward put above the storage's room too), the same open tickets,
// and a savegame that holds the same town. Units walk their ways anew after a load and
// tickets come back in the order their checks find them, as loading a game defines.
TEST_F(RunTownTest, ASaveAndLoadHalfWayChangesNothing)
{
    bundle.write("quests/tutorial.xml",
                 testsupport::readFile(std::string(KELMORA_BUNDLE_DIR) + "/quests/tutorial.xml"));
    bundle.write("maps/maps.csv", "valley.tmm;T_TITLE;T_SUB;banner.png;T_INFO;;;quests/tutorial.xml;0\n");
    bundle.write("commands.txt",
                 "1 place building_lumberjack 16 24\n"
                 "2 reward TUTORIAL_01\n"
                 "3 street dirt 12 22 16 22\n"
                 "4 reward TUTORIAL_02\n"
                 "5 tax 0.8\n"
                 "30 summary\n"
                 "60 place building_bakery 26 24\n"
                 "90 collect\n"
                 "120 save 3\n");
    const std::string args = "--scenario valley.tmm --seconds 120 --seed 11 --save-time 1700000000 --commands '" +
                             bundle.file("commands.txt") + "'";
    const runtowntest::TownRun straight = runTown(args);
    ASSERT_EQ(0, straight.status) << straight.err;
    testsupport::TempDir otherData;
    const runtowntest::TownRun reloaded = runtowntest::runTown(bundle.path(), otherData, args + " --reload-at 45");
    ASSERT_EQ(0, reloaded.status) << reloaded.err;
    ASSERT_NE(std::string::npos, straight.out.find("120.0 save 3: done\n")) << straight.out;
    // The rewards' wood lies above a storage of no room: it stays over the reload.
    const std::string end = runtowntest::section(reloaded.out, "end");
    EXPECT_NE(std::string::npos, end.find("storage 20.00 of 0.00\nstock coins 95.00\n")) << end;
    EXPECT_NE(std::string::npos, end.find("\nticket ")) << end;
    EXPECT_EQ(ticketsSorted(straight.out), ticketsSorted(reloaded.out));
    EXPECT_FALSE(testsupport::readFile(otherData.path() + "/savegames/autosave00/data").empty())
        << "the reload went through the autosave place";

    const runtowntest::TownRun loadedStraight = runTown("--slot 3 --seconds 0");
    const runtowntest::TownRun loadedReloaded = runtowntest::runTown(bundle.path(), otherData, "--slot 3 --seconds 0");
    ASSERT_EQ(0, loadedStraight.status) << loadedStraight.err;
    ASSERT_EQ(0, loadedReloaded.status) << loadedReloaded.err;
    const std::string town = runtowntest::savedPart(runtowntest::section(loadedStraight.out, "loaded"));
    EXPECT_NE(std::string::npos, town.find("town Velmarsk\n")) << town;
    EXPECT_EQ(town, runtowntest::savedPart(runtowntest::section(loadedReloaded.out, "loaded")));
}

// The tutorial's third step waits for the lumberjack begun in the first: a player who takes
// long over the street finds it standing already, and the step is done as soon as it starts.
TEST_F(RunTownTest, TheTutorialsThirdStepCountsALumberjackFinishedBeforeItStarts)
{
    bundle.write("tutorial.txt",
                 "1 place building_lumberjack 33 27\n"
                 "5 reward TUTORIAL_01\n"
                 "200 summary                     # the new lumberjack stands, the street is not laid\n"
                 "201 street dirt 34 36 34 40\n"
                 "206 reward TUTORIAL_02\n"
                 "207 summary\n"
                 "208 reward TUTORIAL_03\n");
    const runtowntest::TownRun run = runTown(
        "--scenario Tutorial.tmm --seconds 210 --commands '" + bundle.file("tutorial.txt") + "'", KELMORA_BUNDLE_DIR);
    ASSERT_EQ(0, run.status) << testsupport::readFile(data.file("err.txt"));
    const std::string before = runtowntest::section(run.out, "summary");
    EXPECT_NE(std::string::npos, before.find("building building_lumberjack 2\n")) << before;
    EXPECT_NE(std::string::npos, before.find("quest TUTORIAL_02 state 1 0/1\n")) << before;
    EXPECT_NE(std::string::npos, run.out.find("206.0 reward TUTORIAL_02: done\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\nquest TUTORIAL_03 state 2 2/2\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("208.0 reward TUTORIAL_03: done\n")) << run.out;
}

}  // namespace

// run-town's answers to bad input: the usage on --help, numbers that would overflow, a folder
// given as a command file, a command file checked whole before the run, empty values, a
// profile that cannot be written, a tax rate out of range, a street to far-off tiles, and a
// map file given by its path.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include "CCAutoreleasePool.h"
#include "game/map/building.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/savegames/scenario.h"
#include "kelmora/catalogue.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/townie_controller.h"
#include "run_town_support.h"
#include "test_support.h"
#include "zkutil/properties.h"

namespace {

class RunTownFaultsTest : public ::testing::Test {
protected:
    RunTownFaultsTest()
    {
        // A grass valley with a farm and three townies.
        kelmora::Kelmora::instance();
        game::map::TileMap map(40, 40);
        map.setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
        EXPECT_TRUE(map.add(14, 14, kelmora::buildings::farm.createInstance()));
        for (int i = 0; i < 3; ++i) {
            game::map::Unit* u = new game::map::Unit();
            u->setController(new kelmora::TownieController());
            u->setSkin("townie");
            u->setPosition(18 + i, 22);
            map.add(u);
        }
        game::Properties settings;
        settings.put("season", "summer");
        bundle.write("maps/maps.csv", "valley.tmm;T_TITLE;T_SUB;banner.png;T_INFO;;;;0\n");
        EXPECT_TRUE(game::Scenario::writeMapFile(bundle.file("maps/valley.tmm"), map, &settings));
        EXPECT_TRUE(game::Scenario::writeMapFile(elsewhere.file("my town.tmm"), map, &settings));
    }
    ~RunTownFaultsTest() override
    {
        cocos2d::CCPoolManager::getInstance()->pop();
        testsupport::resetEngineCore();
    }

    runtowntest::TownRun runTown(std::string const& args) { return runtowntest::runTown(bundle.path(), data, args); }
    std::string commands(std::string const& text) { return "--commands '" + bundle.write("c.txt", text) + "'"; }

    testsupport::TempDir bundle;
    testsupport::TempDir data;
    testsupport::TempDir elsewhere;
};

int runPlain(std::string const& args, std::string const& out, std::string const& err)
{
    const std::string command = std::string("'") + RUN_TOWN + "' " + args + " > '" + out + "' 2> '" + err + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(RunTownFaultsTest, HelpPrintsTheUsageAndSucceeds)
{
    for (char const* help : {"--help", "-h", "--scenario valley.tmm --help"}) {
        SCOPED_TRACE(help);
        EXPECT_EQ(0, runPlain(help, data.file("out.txt"), data.file("err.txt")));
        const std::string out = testsupport::readFile(data.file("out.txt"));
        EXPECT_EQ(0u, out.find("usage: run-town")) << out;
        EXPECT_NE(std::string::npos, out.find("--commands FILE"));
        EXPECT_EQ("", testsupport::readFile(data.file("err.txt")));
    }
}

TEST_F(RunTownFaultsTest, RunsTooLongForItsStepsAreRefused)
{
    for (char const* args : {"--seconds 1e18", "--seconds 1e300", "--dt 1e-300", "--seconds 1e9 --dt 0.01"}) {
        SCOPED_TRACE(args);
        const runtowntest::TownRun r = runTown(std::string("--scenario valley.tmm ") + args);
        EXPECT_EQ(2, r.status);
        EXPECT_NE(std::string::npos, r.err.find("--seconds over --dt makes more than")) << r.err;
        EXPECT_EQ("", r.out);
    }
}

TEST_F(RunTownFaultsTest, AFolderIsNoCommandFile)
{
    const runtowntest::TownRun r = runTown("--scenario valley.tmm --commands '" + elsewhere.path() + "'");
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("is a folder, not a command file")) << r.err;
}

// The whole command file is checked before the town opens: a name the catalogue lacks or a
// value that is no number stops the run at once with the file's line, however late its time.
TEST_F(RunTownFaultsTest, EveryCommandIsCheckedBeforeTheRunStarts)
{
    const std::string good = "0 tax 0.5\n1 place building_farm 20 20   # fine\n";
    struct Case {
        const char* line;
        const char* message;
    } const cases[] = {
        {"0 place nosuch 1 1", "place: no building class \"nosuch\""},
        {"0 place building_farm x 1", "place: \"x\" is no whole number"},
        {"0 tax nan", "tax: \"nan\" is no tax rate"},
        {"0 tax 0.5x", "tax: \"0.5x\" is no tax rate"},
        {"99999 save 99", "save: \"99\" is no slot (0 to 11, or autosave)"},
        {"0 speed 7", "speed: \"7\" is no speed (1 or 5)"},
        {"0 speed", "\"speed\" takes 1 values"},
        {"5 save -1", "save: \"-1\" is no slot (0 to 11, or autosave)"},
        {"0 street gravel 1 1 2 2", "street: no street type \"gravel\""},
        {"0 street dirt 1 1 2 2.5", "street: \"2.5\" is no whole number"},
        {"0 trade mud 3", "trade: no resource \"mud\""},
        {"0 trade wood 0", "trade: \"0\" is no number of units"},
        {"0 trade wood some", "trade: \"some\" is no number of units"},
        {"0 worker 1 1 0", "worker: \"0\" is no worker slot (1 up)"},
        {"0 worker 1 1 first", "worker: \"first\" is no whole number"},
        {"0 demolish 1 inf", "demolish: \"inf\" is no whole number"},
        {"0 collect x 1", "collect: \"x\" is no whole number"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = bundle.write("c.txt", good + c.line + "\n0 summary\n");
        const runtowntest::TownRun r = runTown("--scenario valley.tmm --seconds 1 --commands '" + file + "'");
        EXPECT_EQ(2, r.status);
        EXPECT_NE(std::string::npos, r.err.find(file + ":3: " + c.message)) << r.err;
        EXPECT_EQ("", r.out);
    }
}

// Every command file of the tended towns passes the check (a run of no time starts and ends).
TEST_F(RunTownFaultsTest, TheTendedTownsCommandFilesPassTheCheck)
{
    const std::string folder = std::string(KELMORA_SOURCE_DIR) + "/tests/tools/run_town/tended/data";
    int files = 0;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        const runtowntest::TownRun r =
            runTown("--scenario valley.tmm --seconds 0 --commands '" + entry.path().string() + "'");
        EXPECT_EQ(0, r.status) << r.err;
        ++files;
    }
    EXPECT_EQ(10, files);
}

// An empty value would stand for a default folder or file; a bundle that is no folder is
// named.
TEST_F(RunTownFaultsTest, EmptyValuesAndABundleThatIsNoFolderAreRefused)
{
    for (char const* option : {"--bundle", "--data", "--commands", "--scenario"}) {
        SCOPED_TRACE(option);
        const int status = runPlain("--scenario valley.tmm " + std::string(option) + " ''", data.file("out.txt"),
                                    data.file("err.txt"));
        EXPECT_EQ(2, status);
        EXPECT_NE(
            std::string::npos,
            testsupport::readFile(data.file("err.txt")).find("run-town: " + std::string(option) + " needs a value"))
            << testsupport::readFile(data.file("err.txt"));
    }
    const std::string file = elsewhere.write("bundle.txt", "not a folder");
    const int status = runPlain("--bundle '" + file + "' --scenario valley.tmm --data '" + data.path() + "'",
                                data.file("out.txt"), data.file("err.txt"));
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos,
              testsupport::readFile(data.file("err.txt")).find("run-town: the bundle " + file + " is no folder"))
        << testsupport::readFile(data.file("err.txt"));
    // An empty folder is no bundle of the game, rather than one without that scenario.
    std::filesystem::create_directories(elsewhere.file("empty"));
    const runtowntest::TownRun empty = runtowntest::runTown(elsewhere.file("empty"), data, "--scenario valley.tmm");
    EXPECT_EQ(1, empty.status);
    EXPECT_EQ(
        "run-town: the bundle " + elsewhere.file("empty") + " is no bundle of the game (it lacks maps/maps.csv)\n",
        empty.err);
    // A data folder that cannot be made names the cause.
    const int under = runPlain("--bundle '" + bundle.path() + "' --scenario valley.tmm --data '" + file + "/data'",
                               data.file("out.txt"), data.file("err.txt"));
    EXPECT_EQ(1, under);
    EXPECT_NE(std::string::npos, testsupport::readFile(data.file("err.txt"))
                                     .find("run-town: cannot use the data folder " + file + "/data: Not a directory"))
        << testsupport::readFile(data.file("err.txt"));
}

// A bad command line is a usage error (status 2) that says what is wrong: an unknown option
// is named as such also in the last place, and a number outside its range is refused, never
// wrapped or cut into it.
TEST_F(RunTownFaultsTest, UsageErrorsSayWhatIsWrong)
{
    struct Case {
        const char* args;
        const char* message;
    } const cases[] = {
        {"--scenario valley.tmm --bogus", "run-town: unknown option --bogus\n"},
        {"--bogus --scenario valley.tmm", "run-town: unknown option --bogus\n"},
        {"--slot 12", "run-town: bad value \"12\" for --slot: expected a whole number from 0 to 11\n"},
        {"--scenario valley.tmm --seed 1e30",
         "run-town: bad value \"1e30\" for --seed: expected a whole number from 0 to 4294967295\n"},
        {"--scenario valley.tmm --seed 1.5",
         "run-town: bad value \"1.5\" for --seed: expected a whole number from 0 to 4294967295\n"},
        {"--scenario valley.tmm --seed 4294967296",
         "run-town: bad value \"4294967296\" for --seed: expected a whole number from 0 to 4294967295\n"},
        {"--scenario valley.tmm --save-time 1.5",
         "run-town: bad value \"1.5\" for --save-time: expected a whole number from 0 to 4294967295\n"},
        {"--scenario valley.tmm --dt 0",
         "run-town: bad value \"0\" for --dt: expected a number above 0 and at most 1\n"},
        {"--scenario valley.tmm --slot 1", "run-town: give exactly one of --scenario, --slot and --autosave\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        const runtowntest::TownRun r = runTown(c.args);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(0u, r.err.find(std::string(c.message) + "usage: run-town")) << r.err;
        EXPECT_EQ("", r.out);
    }
}

// Command files as editors write them: a UTF-8 byte-order mark before the first line and CRLF
// line ends are read; messages quote a line's words with control characters escaped (a NUL
// ended the message) and a long word cut (a word of a megabyte was echoed whole).
TEST_F(RunTownFaultsTest, CommandFilesAsEditorsWriteThemAndMessagesThatQuoteThem)
{
    const runtowntest::TownRun marked =
        runTown("--scenario valley.tmm --seconds 1 " + commands("\xEF\xBB\xBF"
                                                                "0 tax 0.5\r\n1 summary\r\n"));
    ASSERT_EQ(0, marked.status) << marked.err;
    EXPECT_NE(std::string::npos, marked.out.find("0.0 tax 0.5: done\n")) << marked.out;
    EXPECT_NE(std::string::npos, marked.out.find("== summary at 1.0 s\n")) << marked.out;

    struct Case {
        std::string line;
        std::string message;
    } const cases[] = {
        {std::string("0 place building_f\0arm 1 1", 27), "place: no building class \"building_f\\x00arm\""},
        {"0 \x1b[2Jplace", "unknown command \"\\x1b[2Jplace\""},
        {"0 place " + std::string(1 << 20, 'A') + " 1 1",
         "place: no building class \"" + std::string(174, 'A') + "... (1048603 bytes)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string file = bundle.write("c.txt", "0 summary\n" + c.line + "\n");
        const runtowntest::TownRun r = runTown("--scenario valley.tmm --seconds 1 --commands '" + file + "'");
        EXPECT_EQ(2, r.status);
        EXPECT_NE(std::string::npos, r.err.find(file + ":2: " + c.message + "\n")) << r.err.substr(0, 1000);
    }
}

TEST_F(RunTownFaultsTest, AProfileThatCannotBeWrittenFailsTheRun)
{
    // Root writes into read-only folders: a folder where the profile file goes stops it.
    ASSERT_EQ(0, ::mkdir(data.file("savegames").c_str(), 0775));
    ASSERT_EQ(0, ::mkdir(data.file("savegames/profile").c_str(), 0775));
    const runtowntest::TownRun r = runTown("--scenario valley.tmm --seconds 1");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("run-town: cannot write the profile")) << r.err;
}

TEST_F(RunTownFaultsTest, TaxRatesAreSetThroughThePlayersActionClampedAsTheSlider)
{
    const runtowntest::TownRun r = runTown("--scenario valley.tmm --seconds 1 " +
                                           commands("0 tax -6\n0 summary\n1 tax 1e30\n1 summary\n1 tax 0.5\n"));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("0.0 tax -6: done\n")) << r.out;
    // The summary after a header line "== HEADER".
    auto after = [&r](std::string const& header) {
        const size_t at = r.out.find("== " + header + "\n");
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find("\n==", at + 1) - at);
    };
    EXPECT_NE(std::string::npos, after("summary at 0.0 s").find("taxrate 0.00\n")) << r.out;
    EXPECT_NE(std::string::npos, after("summary at 1.0 s").find("taxrate 2.00\n")) << r.out;
    EXPECT_NE(std::string::npos, runtowntest::section(r.out, "end").find("taxrate 0.50\n")) << r.out;
}

TEST_F(RunTownFaultsTest, AStreetToFarOffTilesIsRefusedWithoutListingThem)
{
    // Before the bound this listed two billion tiles (past 7 GB) before any check.
    const runtowntest::TownRun r =
        runTown("--scenario valley.tmm --seconds 1 " +
                commands("0 street dirt -1000000000 0 1000000000 0\n0 street dirt 0 0 40 0\n0 street dirt 18 25 20 "
                         "25\n"));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("street dirt -1000000000 0 1000000000 0: refused: the street leaves the map"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("street dirt 0 0 40 0: refused: the street leaves the map")) << r.out;
    // A street the street builder would lay goes on to the price (the valley has no coins).
    EXPECT_NE(std::string::npos, r.out.find("street dirt 18 25 20 25: refused: not enough coins")) << r.out;
}

TEST_F(RunTownFaultsTest, AScenarioIsAlsoAPathToAMapFile)
{
    // A map file beside the bundle, not listed in maps.csv: it runs, without quests.
    const runtowntest::TownRun r = runTown("--scenario '" + elsewhere.file("my town.tmm") + "' --seconds 1");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("== started at 0.0 s")) << r.out;
    EXPECT_NE(std::string::npos, runtowntest::section(r.out, "end").find("building building_farm 1\n"));

    // The bundle's own map by its path runs as its name does.
    const runtowntest::TownRun byPath = runTown("--scenario '" + bundle.file("maps/valley.tmm") + "' --seconds 1");
    const runtowntest::TownRun byName = runTown("--scenario valley.tmm --seconds 1");
    ASSERT_EQ(0, byPath.status) << byPath.err;
    EXPECT_EQ(byName.out, byPath.out);

    // A path that holds no map is a scenario that cannot be read.
    const runtowntest::TownRun missing = runTown("--scenario '" + elsewhere.file("none.tmm") + "'");
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.err.find("cannot read the map file")) << missing.err;
}

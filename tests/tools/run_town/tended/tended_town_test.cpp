// Every bundled scenario in the hands of a player who tends it (builds, collects taxes,
// repairs; the command files in data/): the town lives ten game hours, hour by hour, and
// runs repeatably across a save and a load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

const int kHour = 3600;
const int kHours = 10;

// A summary's lines "KEY... VALUE" by key (all words but the last).
std::map<std::string, double> valuesOf(std::string const& summary)
{
    std::map<std::string, double> values;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        const std::string::size_type last = line.rfind(' ');
        if (last != std::string::npos) {
            values[line.substr(0, last)] = std::atof(line.c_str() + last + 1);
        }
    }
    return values;
}

double sumOf(std::map<std::string, double> const& values, std::string const& prefix)
{
    double sum = 0;
    for (auto const& v : values) {
        if (v.first.rfind(prefix, 0) == 0) sum += v.second;
    }
    return sum;
}

class TendedTown : public ::testing::TestWithParam<const char*> {
protected:
    std::string map() const { return GetParam(); }
    std::string commands() const
    {
        const std::string name = map();
        return std::string(KELMORA_TEST_DATA_DIR) + "/" + name.substr(0, name.find('.')) + ".txt";
    }
    runtowntest::TownRun runTown(std::string const& args) { return runtowntest::runTown(kBundle, data, args); }

    testsupport::TempDir data;
};

// Hour by hour the town produces, food among its goods, its people get food, water and their
// homes' care, taxes come in, and no building has fallen down; every command of the player
// is carried out.
TEST_P(TendedTown, LivesTenHours)
{
    const runtowntest::TownRun run = runTown("--scenario " + map() + " --seed 3 --seconds " +
                                             std::to_string(kHours * kHour) + " --commands '" + commands() + "'");
    ASSERT_EQ(0, run.status) << run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(std::string::npos, line.find(": refused")) << line;
    }

    std::map<std::string, double> before = valuesOf(runtowntest::section(run.out, "started"));
    for (int hour = 1; hour <= kHours; ++hour) {
        const std::string header =
            "== " + std::string(hour < kHours ? "summary" : "end") + " at " + std::to_string(hour * kHour) + ".0 s\n";
        const std::string::size_type at = run.out.find(header);
        ASSERT_NE(std::string::npos, at) << "no summary for hour " << hour << "\n" << run.out;
        const std::string summary = runtowntest::section(run.out.substr(at), hour < kHours ? "summary" : "end");
        const std::map<std::string, double> now = valuesOf(summary);
        SCOPED_TRACE("hour " + std::to_string(hour) + "\n" + summary);
        EXPECT_GT(sumOf(now, "run produced "), sumOf(before, "run produced "));
        const auto food = [](std::map<std::string, double> const& v) {
            return sumOf(v, "run produced fish") + sumOf(v, "run produced meat") + sumOf(v, "run produced bread");
        };
        EXPECT_GT(food(now), food(before)) << "food produced";
        for (const char* need : {"run satisfied food", "run satisfied water", "run satisfied decay"}) {
            EXPECT_GT(sumOf(now, need), sumOf(before, need)) << need;
        }
        EXPECT_GT(sumOf(now, "run taxes"), sumOf(before, "run taxes"));
        EXPECT_EQ(0, sumOf(now, "broken ")) << "buildings down";
        EXPECT_GT(sumOf(now, "inhabitants"), 0);
        before = now;
    }
}

// One seed, one game: a second run prints the same up to the save, and the save loads with
// the summary it was saved with and runs on.
TEST_P(TendedTown, RepeatsAndRunsOnFromItsSave)
{
    const int saved = 2 * kHour;
    const std::string args = "--scenario " + map() + " --seed 3 --commands '" + commands() + "' --seconds ";
    const runtowntest::TownRun first = runTown(args + std::to_string(saved));
    ASSERT_EQ(0, first.status) << first.err;
    const std::string atSave = runtowntest::section(first.out, "saved");
    ASSERT_FALSE(atSave.empty()) << "the command file saves at " << saved << " s\n" << first.out;

    const runtowntest::TownRun second = runTown(args + std::to_string(saved));
    ASSERT_EQ(0, second.status) << second.err;
    EXPECT_EQ(first.out, second.out);

    const runtowntest::TownRun loaded = runTown("--slot 1 --seconds " + std::to_string(kHour));
    ASSERT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ(runtowntest::savedPart(atSave), runtowntest::savedPart(runtowntest::section(loaded.out, "loaded")));
    const std::map<std::string, double> end = valuesOf(runtowntest::section(loaded.out, "end"));
    EXPECT_GT(sumOf(end, "inhabitants"), 0);
    EXPECT_GT(sumOf(end, "run satisfied food"), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, TendedTown, ::testing::ValuesIn(kMaps),
                         [](::testing::TestParamInfo<const char*> const& param) {
                             const std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace

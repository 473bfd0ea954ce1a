// Recorded sessions replayed against the town's state as recorded: run-town plays each
// command file of golden/ and digests the town every game minute; the test names the first
// minute whose digest differs from the recorded one, and the parts of the state that differ.
// A session recorded by the game (kelmora --record-actions) runs with the options its header
// names (its scenario, seed and step); the others on their map with seed 3. An intended change
// of the rules records them again: scripts/record-golden-replays.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/savegames/state_digest.h"
#include "run_town_support.h"
#include "test_support.h"

namespace {

struct Session {
    const char* name;  // golden/NAME.txt, golden/NAME.hashes
    const char* map;   // null: the options of the record's header
    int seconds;
};

const Session kSessions[] = {
    {"tutorial", "Tutorial.tmm", 3 * 3600},
    {"coast", "sandbox_coast.tmm", 3 * 3600},
    {"saves", "scenario_tournament.tmm", 3 * 3600},
    // Every command kind of the language in its first quarter hour, then an hour of the town.
    {"kinds", "Tutorial.tmm", 3600},
    // Played in the game's window (under a virtual display, with the mouse), as recorded, then
    // an hour of the town.
    {"window", nullptr, 3600},
};

void PrintTo(Session const& s, std::ostream* out)
{
    *out << s.name;
}

std::vector<std::string> linesOf(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class GoldenReplay : public ::testing::TestWithParam<Session> {};

TEST_P(GoldenReplay, KeepsTheRecordedStateEveryMinute)
{
    Session const& s = GetParam();
    const std::string base = std::string(GOLDEN_DIR) + "/" + s.name;
    std::string options = s.map ? std::string("--scenario ") + s.map + " --seed 3" : std::string();
    if (!s.map) {
        // "# run-town OPTIONS", the record's second line.
        const std::vector<std::string> record = linesOf(testsupport::readFile(base + ".txt"));
        const std::string header = "# run-town ";
        ASSERT_GE(record.size(), 2u) << base << ".txt";
        ASSERT_EQ(0u, record[1].rfind(header, 0)) << record[1];
        options = record[1].substr(header.size());
    }
    testsupport::TempDir data;
    const std::string hashes = data.file("hashes.txt");
    const runtowntest::TownRun run =
        runtowntest::runTown(KELMORA_BUNDLE_DIR, data,
                             options + " --save-time 1000000 --seconds " + std::to_string(s.seconds) + " --commands '" +
                                 base + ".txt' --state-hashes '" + hashes + "'");
    ASSERT_EQ(0, run.status) << run.err;
    const std::string actual = testsupport::readFile(hashes);
    if (std::getenv("KELMORA_RECORD_GOLDEN")) {
        std::ofstream(base + ".hashes") << actual;
        GTEST_SKIP() << "recorded " << base << ".hashes";
    }
    const std::vector<std::string> want = linesOf(testsupport::readFile(base + ".hashes"));
    const std::vector<std::string> got = linesOf(actual);
    ASSERT_FALSE(want.empty()) << "no recording " << base << ".hashes";
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
        if (want[i] != got[i]) {
            const std::string minute = want[i].substr(0, want[i].find(' '));
            const std::string at = got[i].substr(0, got[i].find(' '));
            const auto rest = [](std::string const& line) { return line.substr(line.find(' ') + 1); };
            FAIL() << s.name << ": the town's state first differs at game second " << minute << " (minute "
                   << std::atoi(minute.c_str()) / 60 << ")"
                   << (minute == at ? ", in: " + game::differingParts(rest(want[i]), rest(got[i]))
                                    : ", where the run digested second " + at)
                   << "\nrecorded: " << want[i] << "\nreplayed: " << got[i];
        }
    }
    EXPECT_EQ(want.size(), got.size()) << "minutes digested";
}

INSTANTIATE_TEST_SUITE_P(Sessions, GoldenReplay, ::testing::ValuesIn(kSessions),
                         [](::testing::TestParamInfo<Session> const& param) { return std::string(param.param.name); });

}  // namespace

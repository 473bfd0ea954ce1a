// Recorded sessions replayed against the town's state as recorded: run-town plays each
// command file of golden/ and digests the town every game minute; the test names the first
// minute whose digest differs from the recorded one, and the parts of the state that differ.
// An intended change of the rules records them again: scripts/record-golden-replays.sh.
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
    const char* map;
    int seconds;
};

const Session kSessions[] = {
    {"tutorial", "Tutorial.tmm", 3 * 3600},
    {"coast", "sandbox_coast.tmm", 3 * 3600},
    {"saves", "scenario_tournament.tmm", 3 * 3600},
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
    testsupport::TempDir data;
    const std::string hashes = data.file("hashes.txt");
    const runtowntest::TownRun run = runtowntest::runTown(
        KELMORA_BUNDLE_DIR, data,
        std::string("--scenario ") + s.map + " --seed 3 --save-time 1000000 --seconds " + std::to_string(s.seconds) +
            " --commands '" + base + ".txt' --state-hashes '" + hashes + "'");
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

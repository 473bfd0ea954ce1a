// Every program's command line: each numeric option is read in its whole range before any use,
// so that a number past the range is refused with a usage error that names the option and
// writes nothing (never wrapped into range: a port of 2^32 + 80 listened on port 80); --help
// prints the usage on standard output and succeeds, in every program and in the community demo.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "tool_run.h"

namespace {

std::string quoted(const char* path)
{
    return std::string("'") + path + "'";
}

// Every program, with the exit status of its usage errors; a program that should start after
// all is stopped by the time-out.
struct Program {
    const char* name;
    std::string command;
    int usageStatus;
};

const Program kKelmora{"kelmora", "timeout 120 " + quoted(KELMORA) + " --headless", 64};
const Program kEngineDemo{"engine-demo", "timeout 120 " + quoted(ENGINE_DEMO) + " --headless", 64};
const Program kRunTown{"run-town", "timeout 120 " + quoted(RUN_TOWN), 2};
const Program kMapTool{"make-scenario-map", "timeout 120 " + quoted(MAKE_SCENARIO_MAP), 2};
const Program kSounds{"make-bundle-sounds", "timeout 120 " + quoted(MAKE_BUNDLE_SOUNDS), 2};
const Program kArt{"make-bundle-art", "timeout 120 " + quoted(MAKE_BUNDLE_ART), 2};
const Program kCommunity{"community-server", "timeout 120 " + quoted(COMMUNITY_SERVER), 2};
const Program kPublisher{"publisher-server", "timeout 120 " + quoted(PUBLISHER_SERVER), 2};

}  // namespace

TEST(ProgramCommandLines, EveryNumberIsCheckedInItsWholeRange)
{
    // 2^32 + 80, below zero, far too large, no whole number, no value at all.
    const std::string probes[] = {"4294967376", "-1", "1e30", "1.5", ""};
    struct Numeric {
        const Program& program;
        std::string before;  // the arguments before the value ("{}" in them stands for it)
        const char* names;   // what the message names
        std::set<std::string> inRange;
    } const options[] = {
        {kKelmora, "--zoom {}", "--zoom", {"1.5"}},
        {kKelmora, "--frames {}", "--frames", {}},
        {kKelmora, "--dt {}", "--dt", {}},
        {kKelmora, "--seed {}", "--seed", {}},
        {kKelmora, "--community-timeout {}", "--community-timeout", {}},
        {kKelmora, "--play slot:{}", "--play", {}},
        {kEngineDemo, "--zoom {}", "--zoom", {"1.5"}},
        {kEngineDemo, "--frames {}", "--frames", {}},
        {kEngineDemo, "--dt {}", "--dt", {}},
        {kRunTown, "--scenario x.tmm --seed {}", "--seed", {}},
        {kRunTown, "--slot {}", "--slot", {}},
        {kRunTown, "--scenario x.tmm --seconds {}", "--seconds", {"1.5"}},
        {kRunTown, "--scenario x.tmm --dt {}", "--dt", {}},
        {kRunTown, "--scenario x.tmm --reload-at {}", "--reload-at", {"4294967376", "1e30", "1.5"}},
        {kRunTown, "--scenario x.tmm --save-time {}", "--save-time", {}},
        {kMapTool, "out.tmm {} 8", "", {}},
        {kMapTool, "out.tmm 8 {}", "", {}},
        {kSounds, "--tone t.ogg {} 22050 10", "--tone", {}},
        {kSounds, "--tone t.ogg 1 {} 10", "--tone", {}},
        {kSounds, "--tone t.ogg 1 22050 {}", "--tone", {}},
        {kArt, "--manifest m --out o --scale {}", "--scale", {}},
        {kArt, "--manifest m --out o --jobs {}", "--jobs", {}},
        {kCommunity, "--port {}", "--port", {}},
        {kCommunity, "--fault /2/x=delay:{}", "--fault", {}},
        {kCommunity, "--fault /2/x=500*{}", "--fault", {}},
    };
    for (const Numeric& o : options) {
        for (const std::string& probe : probes) {
            if (o.inRange.count(probe)) continue;
            std::string args = o.before;
            args.replace(args.find("{}"), 2, "'" + probe + "'");
            SCOPED_TRACE(std::string(o.program.name) + " " + args);
            testsupport::TempDir dir;
            const testsupport::ToolRun run = testsupport::runToolIn(dir, o.program.command + " " + args);
            EXPECT_EQ(o.program.usageStatus, run.status) << run.err;
            EXPECT_EQ(0u, run.err.find(std::string(o.program.name) + ": ")) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(o.names)) << run.err;
            EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
        }
    }
}

TEST(ProgramCommandLines, HelpPrintsTheUsageOnStandardOutputAndSucceeds)
{
    const Program* programs[] = {&kKelmora, &kEngineDemo, &kRunTown,   &kMapTool,
                                 &kSounds,  &kArt,        &kCommunity, &kPublisher};
    for (const Program* p : programs) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(p->name) + " " + help);
            testsupport::TempDir dir;
            const testsupport::ToolRun run = testsupport::runToolIn(dir, p->command + " " + help);
            EXPECT_EQ(0, run.status) << run.err;
            EXPECT_EQ(0u, run.out.find("usage: ")) << run.out;
            EXPECT_NE(std::string::npos, run.out.find(p->name)) << run.out;
            EXPECT_EQ("", run.err);
            EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
        }
    }
    // The community demo shows its usage rather than starting the servers (whose folder would
    // appear in the home's data folder).
    testsupport::TempDir dir;
    const testsupport::ToolRun run =
        testsupport::runToolIn(dir, "KELMORA_BIN=" + quoted(KELMORA).substr(0, quoted(KELMORA).rfind('/')) +
                                        "' timeout 120 sh " + quoted(COMMUNITY_DEMO_SCRIPT) + " --sandbox --help");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(0u, run.out.find("usage: scripts/community-demo.sh")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("community-demo: community")) << run.out;
    EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
}

// Every option takes its value in both forms: "--seed DIR" and "--seed=DIR" read the same folder
// (here one that does not exist, which ends the server before it listens).
TEST(ProgramCommandLines, ValuesAfterAnEqualsSignAsAfterASpace)
{
    for (const char* form : {"--seed ", "--seed="}) {
        SCOPED_TRACE(form);
        testsupport::TempDir dir;
        const testsupport::ToolRun run =
            testsupport::runToolIn(dir, kPublisher.command + " " + form + "'" + dir.file("no-seed") + "'");
        EXPECT_EQ(1, run.status) << run.err;
        EXPECT_EQ(0u, run.err.find("publisher-server: ")) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(dir.file("no-seed"))) << run.err;
        EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
    }
}

// The engine's demo checks the host's files before it starts, as the game does: one line, exit 64.
TEST(ProgramCommandLines, TheEngineDemoChecksItsScriptBeforeItStarts)
{
    testsupport::TempDir dir;
    const testsupport::ToolRun run =
        testsupport::runToolIn(dir, kEngineDemo.command + " --script '" + dir.file("none.txt") + "'");
    EXPECT_EQ(64, run.status);
    EXPECT_EQ("engine-demo: the script " + dir.file("none.txt") + " cannot be read: No such file or directory\n",
              run.err);
    EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
}

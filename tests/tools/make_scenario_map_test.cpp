// make-scenario-map as a program: relative paths are taken from the working folder, as a
// shell user gives them, and nothing is written outside the paths given (neither in the working
// folder nor in the user's home, where the game keeps its player's profile).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tool_run.h"

namespace {

const char* const kSmall = "size 16 16\nsetting season summer\nstreet dirt 6 8 10 8\n";

}  // namespace

TEST(MakeScenarioMapProgram, RelativePathsAreTakenFromTheWorkingFolder)
{
    const std::string tool = std::string("'") + MAKE_SCENARIO_MAP + "' ";
    struct Case {
        std::string args;
        std::vector<std::string> written;
    } const cases[] = {
        {"../small.map out.tmm", {"out.tmm"}},
        {"--into maps ../small.map", {"maps/", "maps/small.tmm"}},
        {"out.tmm 8 8 season=winter", {"out.tmm"}},
        // A map with buildings: reading it back makes them, and they look up the player's
        // profile, which was then written into the home's data folder.
        {"'" KELMORA_SOURCE_DIR "/tools/maps/Tutorial.map' out.tmm", {"out.tmm"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        testsupport::TempDir dir;
        dir.write("small.map", kSmall);
        const testsupport::ToolRun run = testsupport::runToolIn(dir, tool + c.args);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(c.written, testsupport::leftBehind(dir));
    }
}

// A missing output names that file, not the description it was made from.
TEST(MakeScenarioMapProgram, AnOutputThatCannotBeWrittenIsNamed)
{
    testsupport::TempDir dir;
    const std::string description = dir.write("small.map", kSmall);
    const testsupport::ToolRun run = testsupport::runToolIn(
        dir, std::string("'") + MAKE_SCENARIO_MAP + "' '" + description + "' no/such/folder/out.tmm");
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("no/such/folder/out.tmm")) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("missing or empty")) << run.err;
    EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
}

// An empty path (an empty folder would be the file system's root) or no description is a
// usage error that writes nothing.
TEST(MakeScenarioMapProgram, EmptyPathsAreUsageErrors)
{
    testsupport::TempDir dir;
    const std::string description = "'" + dir.write("small.map", kSmall) + "'";
    struct Case {
        std::string args;
        const char* message;
    } const cases[] = {
        {"--into '' " + description, "--into needs a value"},
        {description + " ''", "an empty argument names no file"},
        {"'' 8 8", "an empty argument names no file"},
        {"--into maps", "--into needs at least one description"},
        {"--tiles '' " + description + " out.tmm", "--tiles needs a value"},
        {description, "too few arguments"},
        // An unknown option is named as such, whatever follows it.
        {"--bogus", "unknown option --bogus"},
        {"--bogus a b", "unknown option --bogus"},
        {"out.tmm 8 -2", "unknown option -2"},
        {"out.tmm 8 4294967304",
         "the width and height of a blank map must be whole numbers from 1 to 512 (not \"4294967304\")"},
        {"out.tmm 8 8 season", "\"season\" is not key=value"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        const testsupport::ToolRun run =
            testsupport::runToolIn(dir, std::string("'") + MAKE_SCENARIO_MAP + "' " + c.args);
        EXPECT_EQ(2, run.status) << run.err;
        EXPECT_EQ(0u, run.err.find(std::string("make-scenario-map: ") + c.message + "\nusage: make-scenario-map"))
            << run.err;
        EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
    }
}

// make-scenario-map as a program: relative paths are taken from the working folder, as a
// shell user gives them, and nothing is written outside the paths given.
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
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        testsupport::TempDir dir;
        dir.write("small.map", kSmall);
        const testsupport::ToolRun run = testsupport::runToolIn(dir, tool + c.args);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(c.written, testsupport::filesBelow(dir.file("cwd")));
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
    EXPECT_EQ(std::vector<std::string>{}, testsupport::filesBelow(dir.file("cwd")));
}

// An empty path (an empty folder would be the file system's root) or no description is a
// usage error that writes nothing.
TEST(MakeScenarioMapProgram, EmptyPathsAreUsageErrors)
{
    testsupport::TempDir dir;
    const std::string description = "'" + dir.write("small.map", kSmall) + "'";
    const std::string cases[] = {"--into '' " + description, description + " ''", "'' 8 8", "--into maps",
                                 "--tiles '' " + description + " out.tmm"};
    for (std::string const& args : cases) {
        SCOPED_TRACE(args);
        const testsupport::ToolRun run =
            testsupport::runToolIn(dir, std::string("'") + MAKE_SCENARIO_MAP + "' " + args);
        EXPECT_EQ(2, run.status) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("usage: make-scenario-map")) << run.err;
        EXPECT_EQ(std::vector<std::string>{}, testsupport::filesBelow(dir.file("cwd")));
    }
}

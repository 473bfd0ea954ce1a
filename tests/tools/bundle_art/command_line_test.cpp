// make-bundle-art as a program: a manifest that is no file is a clear error, never a run that
// draws nothing and succeeds; a bad command line is a usage error that writes nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"
#include "tool_run.h"

namespace {

int runTool(std::string const& args, testsupport::TempDir const& dir, std::string* err)
{
    const std::string errFile = dir.file("err.txt");
    const int status =
        std::system((std::string("'") + MAKE_BUNDLE_ART + "' " + args + " > /dev/null 2> '" + errFile + "'").c_str());
    *err = testsupport::readFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(MakeBundleArtCommandLine, AFolderOrAMissingFileAsManifestIsAnError)
{
    testsupport::TempDir dir;
    dir.write("folder/x.txt", "x");
    for (std::string const& manifest : {dir.file("folder"), dir.file("missing.manifest")}) {
        SCOPED_TRACE(manifest);
        std::string err;
        EXPECT_EQ(1, runTool("--manifest '" + manifest + "' --out '" + dir.file("out") + "'", dir, &err));
        EXPECT_NE(std::string::npos,
                  err.find("make-bundle-art: cannot read " + manifest + " (the manifest must be a file)"))
            << err;
    }
}

// Each case runs in a working folder of its own, which must stay empty: a theme the manifest
// does not name, an empty value (an empty output folder would be the root) or a bad number.
TEST(MakeBundleArtCommandLine, BadValuesAreUsageErrorsThatWriteNothing)
{
    testsupport::TempDir dir;
    const std::string small = dir.write("small.manifest",
                                        "themes summer winter\nsheet hud images/hud/hud\n"
                                        "frames hud a icon\n");
    const std::string art = std::string(KELMORA_SOURCE_DIR) + "/tools/art/art.manifest";
    const std::string tool = std::string("'") + MAKE_BUNDLE_ART + "' --manifest ";
    struct Case {
        std::string args;
        const char* message;
    } const cases[] = {
        {"'" + art + "' --preview p.png --theme autumn", "--theme autumn is no theme of "},
        {"'" + small + "' --preview p.png --theme autumn", "--theme autumn is no theme of "},
        {"'" + small + "' --out ''", "usage: make-bundle-art"},
        {"'" + small + "' --out out --index ''", "usage: make-bundle-art"},
        {"'" + small + "' --out out --contact ''", "usage: make-bundle-art"},
        {"'" + small + "' --preview ''", "usage: make-bundle-art"},
        {"'" + small + "' --draw a.png --scale 3 --png a.png", "usage: make-bundle-art"},
        {"'" + small + "' --out out --jobs many", "usage: make-bundle-art"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        const testsupport::ToolRun run = testsupport::runToolIn(dir, tool + c.args);
        EXPECT_EQ(2, run.status);
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
    }
    // A theme the manifest names draws its preview, even of a manifest without tiles.
    for (const char* theme : {"summer", "winter"}) {
        const testsupport::ToolRun run =
            testsupport::runToolIn(dir, tool + "'" + small + "' --preview p.png --theme " + theme);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(std::vector<std::string>{"p.png"}, testsupport::leftBehind(dir));
    }
}

// The inputs are checked before anything is drawn: a missing animations folder, or a script
// naming a frame the manifest lacks, stops the run with one message and no bundle written.
TEST(MakeBundleArtCommandLine, TheInputsAreCheckedBeforeTheDrawing)
{
    testsupport::TempDir dir;
    const std::string small = dir.write("small.manifest",
                                        "themes summer winter\nsheet hud images/hud/hud\n"
                                        "frames hud a icon\n");
    dir.write("animations/good.animation", "[idle]\nframe: a.png\n");
    dir.write("bad/bad.animation", "[idle]\nframe: nosuch\n");
    const std::string tool = std::string("'") + MAKE_BUNDLE_ART + "' --manifest '" + small + "' --out out ";
    struct Case {
        std::string args;
        std::string message;
    } const cases[] = {
        {"--animations '" + dir.file("missing") + "'",
         "make-bundle-art: cannot read the animations folder " + dir.file("missing") + ": No such file or directory"},
        {"--animations '" + dir.file("bad") + "'", "make-bundle-art: bad.animation: "},
        {"--contact sheets --font '" + dir.file("none.ttf") + "'",
         "make-bundle-art: cannot read the font " + dir.file("none.ttf")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        const testsupport::ToolRun run = testsupport::runToolIn(dir, tool + c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(0u, run.err.find(c.message)) << run.err;
        EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
    }
    // Good scripts go into the bundle with the art.
    const testsupport::ToolRun run =
        testsupport::runToolIn(dir, tool + "--animations '" + dir.file("animations") + "'");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("[idle]\nframe: a.png\n", testsupport::readFile(dir.file("cwd/out/animations/good.animation")));
}

// make-bundle-art as a program: a manifest that is no file is a clear error, never a run that
// draws nothing and succeeds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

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

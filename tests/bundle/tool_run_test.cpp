// make-bundle-art as a program: repeatable output, and the failures that stop a build.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <dirent.h>
#include <sys/stat.h>
#include <cstdlib>
#include <map>

#include "test_support.h"

namespace {

// One frame family of each kind, an XML tile set, a file and a script.
const char* kManifest = R"(themes summer winter
sheet tiles_summer images/tilesets/tiles_summer xml
sheet objects_summer images/objects/objects_summer
sheet objects_winter images/objects/objects_winter
sheet buildings images/buildings/buildings
sheet snow images/buildings/buildings_snow
sheet townies images/chars/townies
sheet hud images/hud/hud
tileset tiles_summer theme=summer slopes=g pairs=gw streets=s streetgrounds=g bridges=w
frames objects_summer ani_duck_00 ambient frames=3 shape=duck size=2x2 tall=24 theme=summer
frames objects_winter ice_var_01 ambient frames=1 shape=ice size=3x3 tall=8 theme=winter
frames buildings building_well_00 building frames=1 style=well size=2x2
frames buildings ani_well_00 work frames=3 style=well size=2x2 fx=bucket at=1,1,22
frames buildings deco_1x1_torch deco frames=2 shape=torch size=1x1 tall=40
frames snow building_well_snow snow frames=1 style=well size=2x2
frames townies {skin=townie}_walk_{dir=0..1} unit frames=2
frames townies wood_carried_{dir=0} carried frames=2 res=wood
frames hud res_wood icon shape=res:wood px=32x32
frames hud but_ok ui shape=button px=40x40 glyph=tick
frames hud smoke_00 fx frames=2 shape=smoke px=24x48
file images/font_01.png font cell=7x11 chars=0-B
file images/banner/banner_test.png picture scene=meadow px=100x20
)";

// Runs the tool through the shell and collects both output streams in `output`. The arguments are
// pasted in as they are, so callers must quote their paths. The capture file is overwritten on
// each run.
int run(const std::string& args, const testsupport::TempDir& dir, std::string* output)
{
    const std::string out = dir.file("tool-output.txt");
    // The order of the redirections matters: the error stream must be pointed at standard output
    // after that has been sent to the file.
    const int status = std::system((std::string("'" MAKE_BUNDLE_ART "' ") + args + " > '" + out + "' 2>&1").c_str());
    *output = testsupport::readFile(out);
    // A tool killed by a signal gives -1, which keeps a crash apart from the exit code 1 that the
    // failure test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fills `files` with path and contents, descending into directories. Keys are relative to `root`,
// so trees generated in different places can be compared key by key. A directory that can't be
// opened adds nothing.
void listFiles(const std::string& root, const std::string& rel, std::map<std::string, std::string>* files)
{
    DIR* d = opendir((root + "/" + rel).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Following these two entries would make the recursion run round the same directories
        // without end.
        if (name == "." || name == "..") continue;
        // At the top level `rel` is empty; joining it anyway would give keys with a leading slash,
        // which the plain paths looked up by the test would not match.
        const std::string r = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        ::stat((root + "/" + r).c_str(), &st);
        if (S_ISDIR(st.st_mode))
            listFiles(root, r, files);
        else
            (*files)[r] = testsupport::readFile(root + "/" + r);
    }
    // The handle stays open while subdirectories are listed, so one is held per level of depth.
    closedir(d);
}

TEST(MakeBundleArt, TwoGenerationsAreByteIdentical)
{
    testsupport::TempDir dir;
    const std::string manifest = dir.write("art.manifest", kManifest);
    // The script may name only frames that the manifest produces; `ani_well_00` is a family of
    // three there. A frame in no sheet makes the tool fail, as the test below shows.
    dir.write("anims/ani_well_00.animation", "[go]\nframe: ani_well_00.0.png\nframe: ani_well_00.1.png\nnext: go\n");
    std::string output;
    // One thread and three threads: the order of drawing does not matter.
    ASSERT_EQ(run("--manifest '" + manifest + "' --out '" + dir.file("a") + "' --index '" + dir.file("a.index") +
                      "' --animations '" + dir.file("anims") + "' --jobs 1",
                  dir, &output),
              0)
        << output;
    // The second run gets its own output directory and index file, so it can't pick up results of
    // the first.
    ASSERT_EQ(run("--manifest '" + manifest + "' --out '" + dir.file("b") + "' --index '" + dir.file("b.index") +
                      "' --animations '" + dir.file("anims") + "' --jobs 3",
                  dir, &output),
              0)
        << output;
    std::map<std::string, std::string> a, b;
    listFiles(dir.file("a"), "", &a);
    listFiles(dir.file("b"), "", &b);
    // Equal sizes, together with each name of `a` being present in `b`, mean that both runs
    // produced the same set of files.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        ASSERT_TRUE(b.count(name)) << name;
        // Compared inside `EXPECT_TRUE` so that a difference prints the file name and not the
        // bytes of two images.
        EXPECT_TRUE(bytes == b.at(name)) << name << " differs";
    }
    // The index files are written beside the two trees, not inside them, so the loop above has not
    // covered them.
    EXPECT_EQ(testsupport::readFile(dir.file("a.index")), testsupport::readFile(dir.file("b.index")));
    // Both scales of every sheet and file, and the script.
    for (const char* f :
         {"images/tilesets/tiles_summer.xml", "images/tilesets/tiles_summer-hd.xml",
          "images/tilesets/tiles_summer-hd.png", "images/objects/objects_winter.plist", "images/chars/townies-hd.plist",
          "images/font_01-hd.png", "images/banner/banner_test.png", "animations/ani_well_00.animation"}) {
        // Two empty trees would also be identical; this list makes sure that something was
        // generated.
        EXPECT_TRUE(a.count(f)) << f;
    }
}

TEST(MakeBundleArt, FailuresStopTheBuildWithAClearMessage)
{
    testsupport::TempDir dir;
    struct Case {
        std::string manifest;
        std::string script;  // an animation script shipped with it
        std::string message;
    };
    // One plist sheet and one XML sheet, shared by all cases, so that each case adds just the line
    // that should fail.
    const std::string sheets = "sheet hud images/hud/hud\nsheet tiles images/tilesets/t xml\n";
    // In the first case, 20 panels of 600 pixels meet a 2048 sheet that holds three per side, nine
    // in all. At scale 2 the panels are 1200 and a 4096 sheet again holds nine. The third case has
    // a valid manifest and fails through its script alone.
    const Case cases[] = {
        // Frames that cannot fit a 4096 sheet at scale 2 (nor 2048 at scale 1).
        {sheets + "frames hud big_{0..19} ui px=600x600 shape=panel\n", "",
         "sheet images/hud/hud at scale 1: the frames do not fit into 2048x2048"},
        {sheets + "frames tiles tile_1x1_g_0_0_00.png tile\n", "", "ends in .png and would never match"},
        {sheets + "frames hud a ui shape=button\n", "[go]\nframe: gone.png\n", "frame 'gone.png' is not in any sheet"},
        {sheets + "frames hud a wobble\n", "", "unknown kind 'wobble'"},
    };
    for (const Case& c : cases) {
        const std::string manifest = dir.write("m.manifest", c.manifest);
        std::string args = "--manifest '" + manifest + "' --out '" + dir.file("out") + "'";
        // The directory is shared by the cases and an earlier script stays in it, so the tool is
        // pointed at the scripts only when the case has one.
        if (!c.script.empty()) {
            dir.write("anims/x.animation", c.script);
            args += " --animations '" + dir.file("anims") + "'";
        }
        std::string output;
        // Exactly 1 is required: a crash gives -1 and a program the shell can't find gives 127,
        // and neither counts as a clean refusal.
        EXPECT_EQ(run(args, dir, &output), 1) << c.manifest;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

}  // namespace

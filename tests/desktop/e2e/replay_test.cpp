// A headless run of the game repeats exactly: one seed, one start time and one input script
// give the same pictures and the same savegame, byte for byte. The script starts a new
// tutorial town, drags a lumberjack's marker from the build book and sends the game to the
// background while the marker is open; the savegame is written then.
#include <vector>

#include "e2e_support.h"

namespace {

std::vector<e2e::Step> placingAndBackground()
{
    using namespace e2e;
    std::vector<Step> steps;
    for (Step const& s : firstRun()) {
        if (s.at > 18.4) break;
        steps.push_back(s);
    }
    steps.push_back({19.0, "", "r1-marker"});
    steps.push_back({19.5, "background", ""});
    steps.push_back({20.0, "foreground", "r2-background"});
    steps.push_back({21.0, "quit", "r3-back"});
    return steps;
}

}  // namespace

// The second run draws only the frames it captures: the frames between tick the same game and
// leave the same pictures and savegame (its thumbnail too).
TEST(Replay, OneScriptGivesTheSamePicturesAndSavegameTwice)
{
    const auto headless = [](const std::string& drawing) {
        return e2e::Launcher{10.0, "capture", [drawing](const std::string& args) {
                                 return "'" KELMORA_BINARY "' --headless --dt 0.1 " + drawing + args;
                             }};
    };
    testsupport::TempDir scratch;
    std::vector<e2e::GameRun> runs;
    const struct {
        const char* name;
        const char* drawing;
    } replays[] = {{"replay-a", ""}, {"replay-b", "--draw-only-read "}};
    for (const auto& replay : replays) {
        const char* name = replay.name;
        const std::string artefacts = e2e::artefactFolder(name);
        runs.push_back(e2e::play(headless(replay.drawing), placingAndBackground(), artefacts, scratch.file(name),
                                 scratch.path(), name, "2024-03-05 09:30", 13));
        e2e::expectClean(runs.back());
    }
    std::vector<std::string> pictures;
    for (e2e::Step const& s : placingAndBackground()) {
        if (!s.capture.empty()) pictures.push_back(s.capture);
    }
    for (std::string const& picture : pictures) {
        SCOPED_TRACE(picture);
        const std::string a = testsupport::readFile(runs[0].picture(picture));
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == testsupport::readFile(runs[1].picture(picture)));
    }
    for (const char* file : {"save", "map", "data", "thumbnail.jpg"}) {
        SCOPED_TRACE(file);
        const std::string a = testsupport::readFile(scratch.file("replay-a") + "/savegames/save00/" + file);
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == testsupport::readFile(scratch.file("replay-b") + "/savegames/save00/" + file));
    }
}

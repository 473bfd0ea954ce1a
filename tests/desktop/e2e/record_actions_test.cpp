// A session played headless with scripted input and recorded with --record-actions replays in
// the town runner to the same savegame, byte for byte: on the phone, a lumberjack placed and
// finished at once, a town house, the suggested street, the well torn down, fast forward on and
// off, the tax raised twice in the economy book, the town saved on the way to the main menu and
// continued from the savegame book, fast forward again, and the town saved when the program
// ends. The replay stamps its savegames with the session's save time (the only bytes the clock
// of a run decides). An action record that cannot be written stops the start with a message.
#include <cstdint>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Step;

// A marker dragged from the middle of the screen to (x, y), then its tick tapped.
std::vector<Step> dragAndConfirm(double at, int x, int y, int tickX, int tickY)
{
    const int midX = (240 + x) / 2, midY = (150 + y) / 2;
    return {{at, "down 1 240 150", ""},
            {at + 0.1, "move 1 " + std::to_string(midX) + " " + std::to_string(midY), ""},
            {at + 0.2, "move 1 " + std::to_string(x) + " " + std::to_string(y), ""},
            {at + 0.3, "up 1 " + std::to_string(x) + " " + std::to_string(y), ""},
            {at + 0.8, "tap " + std::to_string(tickX) + " " + std::to_string(tickY), ""}};
}

// Spots on the phone (design units) of the valley's opening view, the build book, the HUD and
// the books.
constexpr const char* kLumberjackEntry = "tap 110 170";
constexpr const char* kTownHouseEntry = "tap 130 215";
constexpr const char* kStreetEntry = "tap 290 250";
constexpr const char* kBuildWithResources = "tap 387 33";
constexpr const char* kStreetTick = "tap 370 110";
constexpr const char* kWell = "tap 270 72";
constexpr const char* kTearDown = "tap 196 200";
constexpr const char* kQuestionTick = "tap 342 142";
constexpr const char* kLumberjackSite = "tap 350 165";
constexpr const char* kFinishNow = "tap 240 205";
constexpr const char* kTaxPlus = "tap 212 138";

std::vector<Step> session()
{
    using e2e::tap;
    std::vector<Step> steps = {
        {10.0, "key back", ""},  // the naming popup of a new town
        {11.1, tap(e2e::kBuild), ""},
        {12.5, kLumberjackEntry, ""},
        {13.7, kBuildWithResources, ""},
    };
    auto add = [&steps](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(dragAndConfirm(15.0, 380, 150, 405, 140));
    add({{17.0, kLumberjackSite, ""},
         {18.5, kFinishNow, ""},
         {19.5, kQuestionTick, ""},
         {21.0, tap(e2e::kBuild), ""},
         {22.4, kTownHouseEntry, ""},
         {23.6, kBuildWithResources, ""}});
    add(dragAndConfirm(24.9, 340, 95, 405, 85));
    add({{26.5, tap(e2e::kBuild), ""},
         {27.9, kStreetEntry, ""},
         {29.3, kStreetTick, ""},
         {30.2, kWell, ""},
         {31.4, kTearDown, ""},
         {32.4, kQuestionTick, ""},
         // Fast forward for two seconds, then the economy book: the tax raised twice.
         {34.0, tap(e2e::kFastForward), ""},
         {36.0, tap(e2e::kFastForward), ""},
         {37.0, tap(e2e::kEconomy), ""},
         {38.5, kTaxPlus, ""},
         {39.0, kTaxPlus, "tax-raised"},
         {40.0, tap(e2e::kBookOk), ""},
         // To the main menu (the town saved), back through the savegame book, fast forward.
         {42.0, tap(e2e::kPause), ""},
         {43.5, tap(e2e::kMenuTabMainMenu), ""},
         {51.5, tap(e2e::kContinue), "main-menu"},
         {53.0, tap(e2e::kFirstSavegame), ""},
         {64.0, tap(e2e::kFastForward), "continued"},
         {70.0, "quit", ""}});
    return steps;
}

// The time a savegame's descriptor holds: after its 13-byte head, the town's name (a 16-bit
// length and the text), then 32 bits of seconds since 1970.
uint32_t saveTime(const std::string& descriptor)
{
    if (descriptor.size() < 15) return 0;
    const auto byte = [&descriptor](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(descriptor[i]));
    };
    const size_t at = 15 + (byte(13) | byte(14) << 8);
    if (descriptor.size() < at + 4) return 0;
    return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The command of a record's line, without its time ("tax 0.5"); empty for a comment.
std::string commandOf(const std::string& line)
{
    if (line.empty() || line[0] == '#') return "";
    const size_t space = line.find(' ');
    return space == std::string::npos ? "" : line.substr(space + 1);
}

// kelmora headless on the phone, recording its actions into `record`; `play` is what it plays.
e2e::Launcher recordingLauncher(const std::string& record, const std::string& play)
{
    return e2e::Launcher{10.0, "capture", [record, play](const std::string& args) {
                             return "'" KELMORA_BINARY "' --headless --device phone --dt 0.1 --play " + play +
                                    " --record-actions '" + record + "' " + args;
                         }};
}

// Runs the record's replay line (run-town's options) stamped with the played save's time, and
// expects the savegame written into `replayed` (its savegames/save00/) to equal the played one
// of `data`, byte for byte.
void expectReplayWritesTheSameSave(const std::string& replayLine, const std::string& data, const std::string& replayed,
                                   const testsupport::TempDir& scratch)
{
    const std::string saved = data + "/savegames/save00/";
    const uint32_t stamp = saveTime(testsupport::readFile(saved + "save"));
    ASSERT_GT(stamp, 0u);
    const e2e::ProcessResult replay = e2e::runShell(
        "'" RUN_TOWN "' " + replayLine + " --save-time " + std::to_string(stamp), scratch.file("replay.txt"));
    ASSERT_EQ(replay.exitCode, 0) << replay.output;
    EXPECT_EQ(replay.output.find("refused"), std::string::npos) << replay.output;
    for (const char* file : {"save", "map", "data"}) {
        SCOPED_TRACE(file);
        const std::string played = testsupport::readFile(saved + file);
        EXPECT_FALSE(played.empty());
        EXPECT_TRUE(played == testsupport::readFile(replayed + "/savegames/save00/" + file));
    }
}

}  // namespace

TEST(RecordActions, APlayedSessionReplaysInTheTownRunnerToTheSameSavegame)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("record-actions");
    const std::string record = scratch.file("session.txt");
    const std::string data = scratch.file("data");
    const std::vector<e2e::Step> steps = session();
    const e2e::Launcher launcher = recordingLauncher(record, "sandbox_valley.tmm");
    const e2e::GameRun run = e2e::play(launcher, steps, artefacts, data, scratch.path(), "run", "2026-03-05 09:30", 5);
    e2e::expectClean(run);
    e2e::expectPictures(run, steps);

    // The record: run-town's options first, each action once at its game time, the last line
    // the whole replay.
    const std::vector<std::string> lines = linesOf(testsupport::readFile(record));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "# run-town --scenario sandbox_valley.tmm --seed 5 --dt 0.015625");
    const std::string replayPrefix = "# replay: run-town ";
    ASSERT_EQ(lines.back().rfind(replayPrefix, 0), 0u) << lines.back();
    std::vector<std::string> commands;
    for (const std::string& line : lines) {
        if (!commandOf(line).empty()) commands.push_back(commandOf(line));
    }
    const auto count = [&commands](const std::string& prefix) {
        int n = 0;
        for (const std::string& c : commands) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    };
    const struct {
        const char* command;
        int times;
    } expected[] = {
        {"place building_lumberjack ", 1},
        {"place building_residence_00 ", 1},
        {"instant ", 1},
        {"street ", 1},
        {"demolish ", 1},
        {"tax 0.5", 1},  // the rate after the first raise
        {"tax 1", 1},
        {"speed 5", 2},
        {"speed 1", 1},
        {"save 0", 3},  // the new town, the way to the main menu, the end
        {"load 0", 1},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(count(e.command), e.times) << e.command << " in\n" << testsupport::readFile(record);
    }

    // The replay, into a data folder of its own, with the session's last save time.
    const std::string replayData = scratch.file("replay-data");
    expectReplayWritesTheSameSave(lines.back().substr(replayPrefix.size()) + " --data '" + replayData + "'", data,
                                  replayData, scratch);
}

// Corn fields planted from the build book replay as played: a valley town with a farm (the
// fields' requirement), written by the town runner, played headless from its savegame; two
// blocks of four fields placed with the field marker, fast forward on and off, the town saved
// when the program ends. The record names the fields it planted, and the town runner, started
// from a copy of the data folder as it was before the session, writes the same savegame.
TEST(RecordActions, CornFieldsPlantedFromTheBuildBookReplayToTheSameSavegame)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("record-actions-fields");
    const std::string record = scratch.file("session.txt");
    const std::string data = scratch.file("data");
    const std::string before = scratch.file("data-before");
    const e2e::ProcessResult prepared =
        e2e::townRunnerSaves("sandbox_valley.tmm", 2,
                             "1 place building_farm 24 40 instant\n1 camera 24 40 1\n2 save 0\n", data, scratch.path());
    ASSERT_EQ(prepared.exitCode, 0) << prepared.output;
    std::filesystem::copy(data, before, std::filesystem::copy_options::recursive);

    // The marker is dragged by its pieces; its tick stands right of them.
    const std::vector<e2e::Step> steps = {
        {5.0, e2e::tap(e2e::kBuild), ""},
        {6.5, "tap 66 230", "fields-01-build-book"},   // the production bookmark
        {7.5, "tap 192 255", "fields-02-production"},  // the corn field
        {8.8, kBuildWithResources, "fields-03-corn-field-info"},
        {10.0, "down 1 240 180", "fields-04-marker"},
        {10.1, "move 1 200 150", ""},
        {10.2, "move 1 120 125", ""},
        {10.3, "up 1 120 125", ""},
        {11.2, "tap 168 113", "fields-05-first-block"},
        {12.2, "down 1 125 108", ""},
        {12.3, "move 1 110 100", ""},
        {12.4, "move 1 95 85", ""},
        {12.5, "up 1 95 85", ""},
        {13.2, "tap 145 88", "fields-06-second-block"},
        {14.5, "key back", "fields-07-planted"},
        {15.5, e2e::tap(e2e::kFastForward), ""},
        {18.0, e2e::tap(e2e::kFastForward), ""},
        {20.0, "quit", "fields-08-end"},
    };
    const e2e::Launcher launcher = recordingLauncher(record, "slot:0");
    const e2e::GameRun run = e2e::play(launcher, steps, artefacts, data, scratch.path(), "run", "2026-03-05 09:30", 5);
    e2e::expectClean(run);
    e2e::expectPictures(run, steps);
    // Ploughed soil where the two blocks went, grass there before.
    for (const e2e::Box& block : {e2e::Box{115, 112, 20, 12}, e2e::Box{85, 84, 20, 10}}) {
        EXPECT_GT(e2e::share(run.picture("fields-04-marker"), block, e2e::grass), 0.8) << block.x;
        EXPECT_LT(e2e::share(run.picture("fields-08-end"), block, e2e::grass), 0.2) << block.x;
    }

    const std::vector<std::string> lines = linesOf(testsupport::readFile(record));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "# run-town --slot 0 --data COPY-OF-THE-GAME'S-DATA-FOLDER --seed 5 --dt 0.015625");
    int planted = 0;
    for (const std::string& line : lines) {
        planted += commandOf(line).rfind("fields cornfield_1x1 corn coins:5 ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(2, planted) << testsupport::readFile(record);
    const std::string played = e2e::savedTown(data, scratch.path());
    EXPECT_TRUE(e2e::hasLine(played, "building cornfield_1x1 17")) << played;  // nine and eight new
    EXPECT_TRUE(e2e::hasLine(played, "stock coins 310.00")) << played;         // 350 less 8 x 5

    const std::string replayPrefix = "# replay: run-town ";
    ASSERT_EQ(lines.back().rfind(replayPrefix, 0), 0u) << lines.back();
    std::string replayLine = lines.back().substr(replayPrefix.size());
    const std::string copyWord = "--data COPY-OF-THE-GAME'S-DATA-FOLDER";
    ASSERT_NE(replayLine.find(copyWord), std::string::npos);
    replayLine.replace(replayLine.find(copyWord), copyWord.size(), "--data '" + before + "'");
    expectReplayWritesTheSameSave(replayLine, data, before, scratch);
}

// A record that cannot be written stops the start before anything is written: the message
// names it, and neither the data folder nor the record is made.
TEST(RecordActions, ARecordThatCannotBeWrittenStopsTheStart)
{
    testsupport::TempDir scratch;
    std::filesystem::create_directories(scratch.file("folder"));
    const struct {
        const char* name;
        std::string path;
        const char* message;
    } cases[] = {
        {"a folder", scratch.file("folder"), "cannot write the action record"},
        {"in a missing folder", scratch.file("missing/record.txt"), "cannot write the action record"},
        {"empty", "", "--record-actions needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = scratch.file(std::string("data-") + c.name);
        const e2e::ProcessResult r = e2e::runShell(
            "'" KELMORA_BINARY "' --headless --frames 5 --record-actions '" + c.path + "' --data '" + data + "'",
            scratch.file("out.txt"));
        EXPECT_EQ(r.exitCode, 64) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(data));
        EXPECT_FALSE(std::filesystem::exists(scratch.file("missing")));
    }
}

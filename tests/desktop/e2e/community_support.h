#pragma once
// The player community used through the kelmora binary over a running town, against a seeded
// community-server started by the test on 127.0.0.1. A tour is a list of named steps: each
// step's input, a wait in frames, a wait until every reply has been handled, then a capture and
// the view tree as NN-name.png and NN-name.json in the artefact folder. Headless, only the
// frames read are drawn. Later steps are appended to the lists below.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include <json/json.h>

#include "child_process.h"
#include "e2e_support.h"

extern char** environ;

namespace community {

using Process = testsupport::ChildProcess;

constexpr const char* kDemoSeed = KELMORA_SOURCE_DIR "/tools/community-server/seed/demo.seed";

// The URL community-server prints once it listens ("" when it ended first or took over 90 s:
// the seed's pictures are drawn at the start, slow under the sanitizers).
inline std::string listeningUrl(Process& process, const std::string& output)
{
    return process.waitForLine(output, "listening on ", 1800);
}

// A database seeded with the demo community and its pictures (FILE.data beside it), made once
// for the build's server and seed by whichever test process comes first, the others waiting on
// its lock: seeded servers start from a copy instead of drawing the pictures again. "" when it
// could not be made.
inline std::string seededDatabase()
{
    namespace fs = std::filesystem;
    static const std::string database = [] {
        std::error_code ec;
        const auto stamp = [&ec](const char* file) {
            return std::to_string(fs::file_size(file, ec)) + "-" +
                   std::to_string(fs::last_write_time(file, ec).time_since_epoch().count());
        };
        const fs::path dir = fs::path(KELMORA_E2E_ARTEFACTS) / "community-seed" /
                             std::to_string(std::hash<std::string>{}(stamp(COMMUNITY_SERVER) + stamp(kDemoSeed)));
        fs::create_directories(dir, ec);
        const int lock = ::open((dir.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            if (lock >= 0) ::close(lock);
            return std::string();
        }
        const std::string db = (dir / "community.db").string();
        if (!fs::exists(dir / "done")) {
            fs::remove_all(dir, ec);
            fs::create_directories(dir, ec);
            Process seeding({COMMUNITY_SERVER, "--db", db, "--seed", kDemoSeed}, (dir / "server.out").string());
            if (!listeningUrl(seeding, (dir / "server.out").string()).empty() && seeding.stop() == 0) {
                std::ofstream(dir / "done") << "seeded\n";
            }
        }
        const bool done = fs::exists(dir / "done");
        ::flock(lock, LOCK_UN);
        ::close(lock);
        return done ? db : std::string();
    }();
    return database;
}

// community-server with its database and request log in a folder, seeded with the demo
// community unless it only answers faults (or `seeded`); `faults` are --fault values.
struct Server {
    std::string dir, url;
    std::unique_ptr<Process> process;

    Server(const std::string& folder, const std::vector<std::string>& faults = {}, bool seeded = false) : dir(folder)
    {
        namespace fs = std::filesystem;
        fs::create_directories(dir);
        std::vector<std::string> args{COMMUNITY_SERVER, "--db", dir + "/community.db", "--log", dir + "/requests.log"};
        if (faults.empty() || seeded) {
            // A copy of the seeded database; the seed adds nothing to it (or seeds an empty one).
            if (const std::string db = seededDatabase(); !db.empty()) {
                std::error_code ec;
                fs::copy_file(db, dir + "/community.db", fs::copy_options::overwrite_existing, ec);
                fs::remove_all(dir + "/community.db.data", ec);
                fs::copy(db + ".data", dir + "/community.db.data", fs::copy_options::recursive, ec);
            }
            args.push_back("--seed");
            args.push_back(kDemoSeed);
        }
        for (const std::string& f : faults) {
            args.push_back("--fault");
            args.push_back(f);
        }
        process = std::make_unique<Process>(args, dir + "/server.out");
        url = listeningUrl(*process, dir + "/server.out");
    }
    int stop() { return process->stop(); }
    std::vector<std::string> requests() const { return e2e::logLines(dir + "/requests.log"); }
    std::string output() const { return testsupport::readFile(dir + "/server.out"); }
};

// publisher-server on a free port, its request lines in a file of the folder ("" as its URL when it
// ended first or printed none within 90 s).
struct Publisher {
    std::string dir, url;
    std::unique_ptr<Process> process;

    explicit Publisher(const std::string& folder) : dir(folder)
    {
        std::filesystem::create_directories(dir);
        process = std::make_unique<Process>(std::vector<std::string>{PUBLISHER_SERVER}, dir + "/publisher.out");
        static const std::regex listening("publisher-server: (http://[^ ]+) ");
        for (int i = 0; i < 1800 && process->running() && url.empty(); ++i) {
            std::smatch m;
            const std::string out = output();
            if (std::regex_search(out, m, listening)) url = m[1].str();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::string output() const { return testsupport::readFile(dir + "/publisher.out"); }
};

// The request log's lines of a call path ("/2/user/account/login").
inline std::vector<std::string> calls(const Server& server, const std::string& path)
{
    std::vector<std::string> found;
    for (const std::string& line : server.requests()) {
        if (line.find("\"path\":\"" + path + "\"") != std::string::npos) found.push_back(line);
    }
    return found;
}

inline bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One step of a tour: its input (script lines), the frames it waits, its name (the capture's).
struct Step {
    std::string name;
    std::string input;
    int wait;
    // A text that shows only a while (a tip that follows a reply): after the input the script
    // waits until a view shows it and takes that frame's view tree (NN-name-tip.json); when
    // nothing is pending for kTipFrames frames without it, the run fails.
    std::string tip = "";
    // Frames in a row with no reply outstanding after the input and before the capture (0: none,
    // for tours that watch frames while a reply is late).
    int settle = kSettle;
    static constexpr int kSettle = 5;
    static constexpr int kTipFrames = 50;
};

// Design-unit spots of the panel on the 480 x 320 phone screen (origin bottom left).
constexpr const char* kClosePopup = "135 95";     // the naming popup of a new town
constexpr const char* kPanelTag = "240 12";       // the collapsed panel's tag at the bottom edge
constexpr const char* kPanelTagOpen = "240 290";  // the open panel's tag at its top
constexpr const char* kTabDiscussions = "40 182";
constexpr const char* kTabGallery = "40 130";
constexpr const char* kTabPlayers = "40 78";
constexpr const char* kTabAccount = "40 26";
// The sign-in page, scrolled up: e-mail, password, "Sign in".
constexpr const char* kEmailField = "268 214";
constexpr const char* kPasswordField = "268 169";
constexpr const char* kSignIn = "331 135";
// The sign-in page scrolled up: "Forgot password?"; the password page's "Send" in its header.
constexpr const char* kForgotPassword = "213 104";
constexpr const char* kSendPassword = "436 260";
// The discussion list's footer, the writer's picture button, the sheet's screenshot, send.
constexpr const char* kNewDiscussion = "268 18";
constexpr const char* kAddPicture = "436 215";
constexpr const char* kTakeScreenshot = "268 118";
constexpr const char* kPost = "439 260";
// A writer's send and back while the keyboard is up (the panel risen to the top), a thread's back.
constexpr const char* kPostOverKeyboard = "432 276";
constexpr const char* kBackOverKeyboard = "101 276";
constexpr const char* kBack = "101 260";
// The first row's text when the row has no pictures; a thread's delete (of its own discussion
// of one line) and a confirmation's OK.
constexpr const char* kFirstTextRow = "300 225";
constexpr const char* kDeleteDiscussion = "332 176";
constexpr const char* kConfirmOk = "307 140";
// The list's first row (its text, clear of head and pictures), the thread's reply footer.
constexpr const char* kFirstRow = "300 160";
constexpr const char* kReply = "268 18";
// The gallery's add button, the sheet's album entry, the picker's first photo and its confirm.
constexpr const char* kAddScreenshot = "268 18";
constexpr const char* kChoosePhoto = "268 72";
constexpr const char* kFirstPhoto = "122 190";
constexpr const char* kConfirmPhoto = "439 260";
// The sign-in page's Weibo button, the network page's "Allow"; the alert's second button.
constexpr const char* kWeiboSignIn = "268 170";
constexpr const char* kAllow = "126 91";
constexpr const char* kAlertSecondButton = "307 115";
// The gallery's first thumbnail, the viewer's like button and its picture.
constexpr const char* kFirstThumbnail = "258 215";
constexpr const char* kLike = "367 28";
constexpr const char* kViewerPicture = "240 200";
// The player grid's first head; the own profile's sign-out.
constexpr const char* kFirstPlayer = "137 200";
constexpr const char* kSignOut = "268 50";
// The HUD's main-menu book and its menu tab's main-menu entry.
constexpr const char* kPause = "50 30";
constexpr const char* kMainMenu = "155 109";

constexpr const char* kEmail = "alda@demo.kelmora.invalid";
constexpr const char* kPassword = "alda-demo";
constexpr const char* kDiscussionText = "The harbour stands at last";
constexpr const char* kReplyText = "Well done, the quay looks fine";
constexpr const char* kPhotoText = "Harbour from the album";

inline std::string tap(const char* spot)
{
    return std::string("tap ") + spot + "\n";
}

// Within a step's input, before a tap on what came with a reply or from another thread (a
// list's rows, a decoded photo): waits until nothing has been pending for five frames, then
// the frames given while the page comes to rest.
inline std::string settled(int frames)
{
    return "settle 5\nwait " + std::to_string(frames) + "\n";
}

// Opens the discussion writer from the panel; with a text, types it there.
inline std::string openWriter(const char* text = nullptr)
{
    std::string steps = tap(kTabDiscussions) + settled(40) + tap(kNewDiscussion);
    return text ? steps + "wait 40\ntext \"" + text + "\"\n" : steps;
}

// Drags the sign-in page up to its end and lets it rest (the keyboard's return puts it back).
inline std::string scrollUp()
{
    return "down 1 268 60\nwait 2\nmove 1 268 100\nwait 2\nmove 1 268 140\nwait 2\nmove 1 268 180\nwait 2\n"
           "move 1 268 220\nwait 2\nup 1 268 220\nwait 40\n";
}

inline std::string type(const char* spot, const std::string& text)
{
    return tap(spot) + "wait 20\ntext \"" + text + "\\n\"\nwait 30\n";
}

// The map of the coast sandbox, loaded.
inline Step enterMap()
{
    return {"map", "", 100};
}

// The map, the panel open, a seeded member (Alda unless named) signed in on tab 4.
inline std::vector<Step> signedInSteps(const std::string& email = kEmail, const std::string& password = kPassword)
{
    return {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 60},
        {"account-asks-sign-in", tap(kTabAccount), 40},
        {"signed-in",
         scrollUp() + type(kEmailField, email) + scrollUp() + type(kPasswordField, password) + scrollUp() +
             tap(kSignIn),
         80},
    };
}

// Signed in, the discussion writer open with the discussion's text and a screenshot of the game added.
inline std::vector<Step> screenshotDraftSteps()
{
    std::vector<Step> steps = signedInSteps();
    steps.insert(steps.end(), {
                                  {"writer", openWriter(kDiscussionText), 20},
                                  {"sheet", tap(kAddPicture), 30},
                                  {"screenshot-added", tap(kTakeScreenshot), 80},
                              });
    return steps;
}

// Enters the map, opens the panel on the main page, signs in on tab 4, writes a discussion with
// a screenshot of the game, opens its thread and replies, likes a picture in the viewer, posts
// the album's photo, opens a player's profile, signs out and leaves the map for the main menu.
inline std::vector<Step> signedInTour()
{
    std::vector<Step> tour = screenshotDraftSteps();
    tour.insert(tour.end(), {
                                {"discussion-posted", tap(kPost), 100},
                                {"thread", tap(kFirstRow), 80},
                                {"reply-writer", tap(kReply) + "wait 40\ntext \"" + kReplyText + "\"\n", 20},
                                {"reply-posted", tap(kPostOverKeyboard), 100},
                                {"thread-closed", tap(kBack), 40},
                                {"gallery", tap(kTabGallery), 80},
                                {"viewer", tap(kFirstThumbnail), 50},
                                {"liked", tap(kLike), 50},
                                {"viewer-closed", tap(kViewerPicture), 30},
                                {"album-sheet", tap(kAddScreenshot), 30},
                                {"album-picker", tap(kChoosePhoto), 60},
                                {"photo-post", tap(kFirstPhoto) + settled(20) + tap(kConfirmPhoto), 60},
                                {"photo-posted",
                                 std::string("text \"") + kPhotoText + "\"\nwait 20\n" + tap(kPostOverKeyboard), 100},
                                {"players", tap(kTabPlayers), 80},
                                {"player-profile", tap(kFirstPlayer), 80},
                                {"own-profile", tap(kTabAccount), 30},
                                {"signed-out", tap(kSignOut), 30},
                                {"panel-closed", tap(kPanelTagOpen), 20},
                                {"main-menu-book", tap(kPause), 20},
                                {"main-menu", tap(kMainMenu), 80},
                            });
    return tour;
}

// Over a server that fails every call: the panel's lists cached by an earlier run, each asked
// again (the gallery first, its strip cached). The gallery's tap waits until the failure's tip
// shows (a time-out takes seconds on the wall clock, however many frames that is); the steps
// count frames only: the panel changes tabs while the calls are late.
inline std::vector<Step> faultTour(const std::string& tip)
{
    std::vector<Step> steps = {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 30},
        {"gallery", tap(kTabGallery), 20, tip},
        {"players", tap(kTabPlayers), 40},
        {"discussions", tap(kTabDiscussions), 40},
        {"closed", tap(kPanelTagOpen), 30},
    };
    for (Step& step : steps) step.settle = 0;
    return steps;
}

// The same lists from a working server, cached for the fault tours.
inline std::vector<Step> warmTour()
{
    return {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 30},
        {"gallery", tap(kTabGallery), 80},
        {"players", tap(kTabPlayers), 80},
        {"discussions", tap(kTabDiscussions), 80},
    };
}

// The saved town entered again with the server gone: the first pages of the lists as cached.
inline std::vector<Step> offlineTour()
{
    return {
        enterMap(),
        {"panel", tap(kPanelTag), 30},
        {"discussions-cached", tap(kTabDiscussions), 60},
        {"gallery-cached", tap(kTabGallery), 60},
        {"players-cached", tap(kTabPlayers), 60},
    };
}

inline std::string pictureName(size_t index, const Step& step)
{
    const std::string number = std::to_string(index + 1);
    return std::string(number.size() < 2 ? 2 - number.size() : 0, '0') + number + "-" + step.name;
}

// The script of a tour; `capture` is "capture" headless, "screenshot" in a window. Each step
// waits after its input until its tip shows (if it has one), then until nothing has been
// outstanding for its settle frames, then its frames, then again until nothing is outstanding.
// `prefix` begins every picture's path.
inline std::string scriptOf(const std::vector<Step>& steps, const std::string& prefix, const std::string& capture)
{
    std::string script = "@1\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string name = prefix + pictureName(i, steps[i]);
        const std::string settle = steps[i].settle > 0 ? "settle " + std::to_string(steps[i].settle) + "\n" : "";
        // The replies the input asked for are handled before the step's frames count, as
        // they were when frames were slow; any asked for later, before the capture.
        script += steps[i].input;
        if (!steps[i].tip.empty()) {
            script += "await " + std::to_string(Step::kTipFrames) + " \"" + steps[i].tip + "\"\nviews \"" + name +
                      "-tip.json\"\n";
        }
        script += settle + "wait " + std::to_string(steps[i].wait) + "\n" + settle;
        script += capture + " \"" + name + ".png\"\nviews \"" + name + ".json\"\nwait 1\n";
    }
    return script + "quit\n";
}

inline bool shows(const std::string& viewTree, const std::string& line);

// How kelmora is started: headless or in a window.
struct Launcher {
    std::string capture;
    std::vector<std::string> prefix;  // the programs before kelmora (xvfb-run ...)
    std::vector<std::string> host;    // the host's options
};

inline Launcher headless()
{
    return {"capture", {}, {"--headless", "--device", "phone", "--draw-only-read"}};
}

struct TourRun {
    int exitCode = -1;
    std::string output;
    std::vector<std::string> log;  // the platform log
    std::string artefacts, prefix;
    std::string picture(size_t index, const Step& step) const
    {
        return artefacts + "/" + prefix + pictureName(index, step) + ".png";
    }
    std::string views(size_t index, const Step& step) const
    {
        return testsupport::readFile(artefacts + "/" + prefix + pictureName(index, step) + ".json");
    }
    // Whether the view tree taken when the step's tip showed shows it.
    bool tipShown(size_t index, const Step& step) const
    {
        const std::string file = artefacts + "/" + prefix + pictureName(index, step) + "-tip.json";
        return !step.tip.empty() && shows(testsupport::readFile(file), "text " + step.tip);
    }
};

// Runs a tour against the server at `url` ("" for none); `watch` is called every 100 ms while
// kelmora runs.
inline TourRun play(const Launcher& launcher, const std::vector<Step>& steps, const std::string& url,
                    const std::string& data, const std::string& artefacts, const std::string& name,
                    const std::vector<std::string>& extra, const std::function<void()>& watch = {})
{
    TourRun run;
    run.artefacts = artefacts;
    run.prefix = name + "-";
    const std::string script = artefacts + "/" + name + "-script.txt";
    std::ofstream(script) << scriptOf(steps, artefacts + "/" + run.prefix, launcher.capture);
    std::vector<std::string> args = launcher.prefix;
    args.push_back(KELMORA_BINARY);
    args.insert(args.end(), launcher.host.begin(), launcher.host.end());
    const std::string log = artefacts + "/" + name + "-platform.jsonl";
    for (const std::string& a :
         {std::string("--no-launch-delay"), std::string("--strict-bundle"), std::string("--dt"), std::string("0.1"),
          std::string("--seed"), std::string("5"), std::string("--time"), std::string("2026-03-05 09:30"),
          std::string("--data"), data, std::string("--script"), script, std::string("--platform-log"), log,
          std::string("--online-param"), std::string("nubo4_community_gameid=1")}) {
        args.push_back(a);
    }
    if (!url.empty()) {
        args.push_back("--community-host");
        args.push_back(url);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string output = artefacts + "/" + name + "-output.txt";
    {
        Process kelmora(args, output);
        while (kelmora.running()) {
            if (watch) watch();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        run.exitCode = kelmora.wait();
    }
    run.output = testsupport::readFile(output);
    run.log = e2e::logLines(log);
    std::printf("community tour %s: captures and logs in %s\n", name.c_str(), artefacts.c_str());
    return run;
}

inline void expectClean(const TourRun& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
    EXPECT_FALSE(has(run.output, "Sanitizer")) << run.output;
    EXPECT_FALSE(has(run.output, "runtime error")) << run.output;
}

// The token of the stored member in the user defaults, "" when none.
inline std::string storedToken(const std::string& data)
{
    static const std::regex token("\"token\"\\s*:\\s*\"([^\"]+)\"");
    const std::string defaults = testsupport::readFile(data + "/user_defaults.json");
    std::smatch m;
    return std::regex_search(defaults, m, token) ? m[1].str() : "";
}

// The classes, texts and images of the views a view tree shows (hidden ones and their subviews
// left out), one a line: "class QPLoginView", "text Alda", "image send_btn.png".
inline std::string shown(const std::string& viewTree)
{
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(viewTree, root)) return "";
    std::string out;
    std::function<void(const Json::Value&)> walk = [&](const Json::Value& v) {
        if (!v.isObject() || v.get("hidden", false).asBool()) return;
        out += "class " + v.get("class", "").asString() + "\n";
        if (v.isMember("text")) out += "text " + v["text"].asString() + "\n";
        if (v.isMember("image")) out += "image " + v["image"].asString() + "\n";
        for (const Json::Value& c : v["subviews"]) walk(c);
    };
    walk(root);
    return out;
}

inline bool shows(const std::string& viewTree, const std::string& line)
{
    return e2e::hasLine(shown(viewTree), line);
}

// The texts of the first view of a class in a view tree, one a line.
inline std::string textsOfFirst(const std::string& viewTree, const std::string& cls)
{
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(viewTree, root)) return "";
    std::function<const Json::Value*(const Json::Value&)> find = [&](const Json::Value& v) -> const Json::Value* {
        if (v.get("class", "").asString() == cls) return &v;
        for (const Json::Value& c : v["subviews"]) {
            if (const Json::Value* found = find(c)) return found;
        }
        return nullptr;
    };
    std::string out;
    std::function<void(const Json::Value&)> texts = [&](const Json::Value& v) {
        if (v.isMember("text")) out += v["text"].asString() + "\n";
        for (const Json::Value& c : v["subviews"]) texts(c);
    };
    if (const Json::Value* first = find(root)) texts(*first);
    return out;
}

// Colour classes of the panel's probes.
inline bool paper(int r, int g, int b)
{
    return r > 220 && g > 205 && b > 170 && r >= b + 10;
}
inline bool dark(int r, int g, int b)
{
    return r < 30 && g < 30 && b < 30;
}

// The one line of a list, "" (and a failure) when there is not exactly one.
inline std::string only(const std::vector<std::string>& lines)
{
    EXPECT_EQ(lines.size(), 1u);
    return lines.size() == 1 ? lines[0] : "";
}

inline size_t indexOf(const std::vector<Step>& steps, const std::string& name)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].name == name) return i;
    }
    ADD_FAILURE() << "no step " << name;
    return 0;
}

// Plays the signed-in tour on the launcher against the server, with every check of its steps.
// An album folder of one small blue photo.
inline void writeAlbum(const std::string& album)
{
    std::filesystem::create_directories(album);
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 64 * 48; ++i) rgba.insert(rgba.end(), {40, 90, 200, 255});
    cocos2d::CCImage image;
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), static_cast<int>(rgba.size()), 64, 48, 8, false));
    ASSERT_TRUE(image.saveToMemory(jpeg, cocos2d::CCImage::kFmtJpg));
    std::ofstream(album + "/harbour.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
}

inline void playSignedInTour(const Launcher& launcher, const Server& server, const std::string& data,
                             const std::string& artefacts)
{
    // The member's token while it is stored, and the defaults file's mode then.
    std::string token;
    mode_t mode = 0;
    const std::vector<Step> tour = signedInTour();
    const std::string album = artefacts + "/album";
    ASSERT_NO_FATAL_FAILURE(writeAlbum(album));
    const TourRun first = play(launcher, tour, server.url, data, artefacts, "run1",
                               {"--play", "sandbox_coast.tmm", "--album", album}, [&] {
                                   const std::string t = storedToken(data);
                                   struct stat st {};
                                   if (!t.empty() && stat((data + "/user_defaults.json").c_str(), &st) == 0) {
                                       token = t;
                                       mode = st.st_mode & 0777;
                                   }
                               });
    expectClean(first);
    const auto at = [&](const std::string& name) { return indexOf(tour, name); };
    const auto picture = [&](const std::string& name) { return first.picture(at(name), tour[at(name)]); };
    const auto views = [&](const std::string& name) { return first.views(at(name), tour[at(name)]); };
    for (size_t i = 0; i < tour.size(); ++i) {
        EXPECT_TRUE(std::filesystem::exists(first.picture(i, tour[i]))) << tour[i].name;
    }

    // Tab 4 asked to sign in; the member signed in with the seeded account.
    EXPECT_TRUE(shows(views("account-asks-sign-in"), "class QPLoginView")) << "the sign-in page covers tab 4";
    const std::string login = only(calls(server, "/2/user/account/login"));
    EXPECT_TRUE(has(login, "\"status\":200") && has(login, "\"error_code\":0,")) << login;
    EXPECT_TRUE(shows(views("signed-in"), "text Alda")) << "the own profile shows the member";
    EXPECT_FALSE(shows(views("signed-in"), "class QPLoginView"));
    EXPECT_GE(e2e::countLines(first.log, {"setJson", "qpcurrentuser"}), 1);
    EXPECT_FALSE(token.empty()) << "the member was stored while signed in";
    EXPECT_EQ(mode, 0600u);

    // The map under the panel; the panel open over it on the main page.
    EXPECT_GT(e2e::share(picture("map"), e2e::kScreen, e2e::grass), 0.3);

    // The main page asked for its three lists on opening, page 1 each, in the order discussions,
    // screenshots, players: the order sent is the console's (the server logs arrivals over
    // parallel connections); they are the server's first three calls (a picture of an early
    // answer may arrive before the last of them).
    std::vector<std::string> sent;
    const std::string getLine = "requestWithGet urlstring = " + server.url;
    for (size_t pos = first.output.find(getLine); pos != std::string::npos && sent.size() < 3;
         pos = first.output.find(getLine, pos + 1)) {
        sent.push_back(first.output.substr(pos + getLine.size(), first.output.find('\n', pos) - pos - getLine.size()));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"/2/comment/game/list", "/2/game/image/list", "/2/user/account/list"}));
    std::vector<std::string> requests;
    for (const std::string& request : server.requests()) {
        if (has(request, "\"path\":\"/2/")) requests.push_back(request);
    }
    ASSERT_GE(requests.size(), 3u);
    std::vector<std::string> arrived;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(has(requests[i], "\"method\":\"GET\"") && has(requests[i], "\"pageindex\":\"1\"") &&
                    has(requests[i], "\"error_code\":0,"))
            << requests[i];
        for (const char* path : {"/2/comment/game/list", "/2/game/image/list", "/2/user/account/list"}) {
            if (has(requests[i], std::string("\"path\":\"") + path + "\"")) arrived.push_back(path);
        }
    }
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived,
              (std::vector<std::string>{"/2/comment/game/list", "/2/game/image/list", "/2/user/account/list"}));
    EXPECT_GE(e2e::countLines(first.log, {"sdk_community_switchingtab_home"}), 1);
    // The carousel's head discussion on its card, the screenshot strip's pictures, the player
    // strip's heads.
    const std::string home = views("panel");
    EXPECT_TRUE(shows(home, "class QPMainPageView"));
    EXPECT_TRUE(shows(home, "text Tilda")) << "the carousel's first discussion";
    EXPECT_TRUE(shows(home, "text Busy stalls")) << "a screenshot's description";
    EXPECT_TRUE(shows(home, "class QPMainPageUserHeadCell"));
    const auto notPaper = [](int r, int g, int b) { return !paper(r, g, b); };
    EXPECT_GT(e2e::share(picture("panel"), e2e::Box{80, 170, 370, 60}, paper), 0.8) << "the carousel's card";
    EXPECT_GT(e2e::share(picture("panel"), e2e::Box{80, 85, 370, 50}, notPaper), 0.8) << "the screenshot strip";
    EXPECT_GT(e2e::share(picture("panel"), e2e::Box{165, 18, 290, 30}, notPaper), 0.5) << "the player strip";

    // The discussion with the game's screenshot: its thumbnail beside the text, in the request
    // as a picture part, and first in the list reloaded after the post.
    EXPECT_GT(e2e::share(picture("screenshot-added"), e2e::Box{420, 126, 32, 32}, e2e::grass), 0.3);
    EXPECT_GT(e2e::share(picture("discussion-posted"), e2e::Box{125, 145, 55, 55}, e2e::grass), 0.3);
    const std::string create = only(calls(server, "/2/comment/game/create"));
    EXPECT_TRUE(has(create, "\"error_code\":0,")) << create;
    EXPECT_TRUE(has(create, kDiscussionText)) << create;
    EXPECT_TRUE(has(create, "images0")) << create;
    EXPECT_TRUE(shows(views("discussion-posted"), std::string("text ") + kDiscussionText)) << "the list shows it";

    // The new discussion's thread: its first page of replies asked; the reply sent with the
    // discussion's id shows in the thread, and the list's row counts it.
    const std::vector<std::string> replyPages = calls(server, "/2/comment/reply/list");
    EXPECT_EQ(replyPages.size(), 2u) << "page 1 on opening and again after the reply";
    const std::string replyPage = replyPages.empty() ? "" : replyPages[0];
    EXPECT_TRUE(has(replyPage, "\"pageindex\":\"1\"") && has(replyPage, "\"error_code\":0,")) << replyPage;
    EXPECT_TRUE(shows(views("thread"), "class QPReplyView"));
    EXPECT_TRUE(shows(views("thread"), "image create_reply_btn.png"));
    const std::string reply = only(calls(server, "/2/comment/reply/create"));
    EXPECT_TRUE(has(reply, "\"error_code\":0,") && has(reply, kReplyText)) << reply;
    static const std::regex qnaId("\"qna_id\":\"([0-9]+)\"");
    std::smatch id;
    EXPECT_TRUE(std::regex_search(reply, id, qnaId)) << reply;
    EXPECT_TRUE(id.size() > 1 && has(replyPage, "\"qna_id\":\"" + id[1].str() + "\"")) << "the thread's discussion";
    EXPECT_TRUE(shows(views("reply-posted"), std::string("text ") + kReplyText)) << "the thread shows the reply";
    EXPECT_GT(e2e::share(picture("reply-posted"), e2e::Box{80, 40, 370, 40}, paper), 0.8) << "the reply's card";
    const std::string rowBefore = textsOfFirst(views("discussion-posted"), "QPDiscussionCell");
    const std::string rowAfter = textsOfFirst(views("thread-closed"), "QPDiscussionCell");
    EXPECT_TRUE(e2e::hasLine(rowBefore, kDiscussionText) && e2e::hasLine(rowBefore, "0 replies")) << rowBefore;
    EXPECT_FALSE(shows(views("thread-closed"), "class QPReplyView"));
    EXPECT_TRUE(e2e::hasLine(rowAfter, kDiscussionText) && e2e::hasLine(rowAfter, "1 reply")) << rowAfter;

    // A like in the viewer: black over the screen, the count one up.
    EXPECT_GT(e2e::share(picture("viewer"), e2e::Box{5, 80, 60, 180}, dark), 0.9);
    EXPECT_TRUE(shows(views("viewer"), "text 15"));
    EXPECT_TRUE(shows(views("liked"), "text 16"));
    const std::string like = only(calls(server, "/2/game/image/like"));
    EXPECT_TRUE(has(like, "\"error_code\":0,") && has(like, "\"action\":\"1\"")) << like;

    // The album's photo: the sheet's album entry, the picker's grid with the blue photo, the
    // post page; the picture sent as part images0 with the description.
    EXPECT_TRUE(shows(views("album-sheet"), "class QPSheetView"));
    // Its buttons are as wide as their titles ("Choose a photo"), not squares that cut them.
    const auto pill = [](int r, int g, int b) {
        return r >= 120 && r <= 180 && g >= 80 && g <= 135 && b >= 50 && b <= 105 && r > b + 40;
    };
    EXPECT_GT(e2e::share(picture("album-sheet"), e2e::Box{175, 66, 60, 12}, pill), 0.5);
    EXPECT_TRUE(shows(views("album-picker"), "class QPPhotoPickerView"));
    const auto blue = [](int r, int g, int b) { return b > 170 && r < 80 && g < 130; };
    EXPECT_GT(e2e::share(picture("album-picker"), e2e::Box{85, 155, 70, 70}, blue), 0.9);
    EXPECT_TRUE(shows(views("photo-post"), "class QPImageAddView"));
    const std::string photo = only(calls(server, "/2/game/image/create"));
    EXPECT_TRUE(has(photo, "\"error_code\":0,") && has(photo, "\"field\":\"images0\"")) << photo;
    EXPECT_TRUE(has(photo, kPhotoText)) << photo;
    EXPECT_FALSE(shows(views("photo-posted"), "class QPImageAddView"));
    // The gallery reloaded page 1 on its own: the new photo first, blue, with its description.
    EXPECT_TRUE(shows(views("photo-posted"), std::string("text ") + kPhotoText));
    EXPECT_GT(e2e::share(picture("photo-posted"), e2e::Box{170, 190, 180, 70}, blue), 0.9);

    // A player's profile: the joined games of another member.
    bool otherGames = false;
    for (const std::string& line : calls(server, "/2/user/game/list")) {
        otherGames = otherGames || (has(line, "\"error_code\":0,") && !has(line, "\"user_id\":\"1\"") &&
                                    !has(line, "\"user_id\":\"0\""));
    }
    EXPECT_TRUE(otherGames);
    // Signed out, tab 4 asked for nobody's games (user id 0, which the server refuses).
    for (const std::string& line : calls(server, "/2/user/game/list")) {
        EXPECT_FALSE(has(line, "\"user_id\":\"0\"")) << line;
    }
    EXPECT_TRUE(shows(views("player-profile"), "text Dagny"));
    EXPECT_TRUE(shows(views("player-profile"), "class QPProfileView"));

    // Signed out: the sign-in page again, the member gone from the defaults, which stay 0600.
    EXPECT_TRUE(shows(views("signed-out"), "class QPLoginView"));
    EXPECT_EQ(e2e::countLines(first.log, {"removeKey", "qpcurrentuser"}), 1);
    EXPECT_TRUE(storedToken(data).empty());
    EXPECT_FALSE(has(testsupport::readFile(data + "/user_defaults.json"), "qpcurrentuser"));
    struct stat st {};
    EXPECT_EQ(stat((data + "/user_defaults.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The map left for the main menu, which saved the town.
    EXPECT_GT(e2e::share(picture("main-menu"), e2e::Box{300, 150, 120, 20}, e2e::red), 0.3);

    // No secret in the platform log, the console or the server's log.
    const std::string platformLog = testsupport::readFile(artefacts + "/run1-platform.jsonl");
    const std::string serverLog = testsupport::readFile(server.dir + "/requests.log");
    for (const std::string& secret : {std::string(kPassword), token}) {
        if (secret.empty()) continue;
        EXPECT_FALSE(has(platformLog, secret));
        EXPECT_FALSE(has(first.output, secret));
        EXPECT_FALSE(has(serverLog, secret));
    }
}

}  // namespace community

// The player community over a running town, headless: signed in on tab 4, a discussion written
// with a screenshot of the game, a picture liked in the viewer, a player's profile, signed out,
// the map left; then the saved town entered again with the server stopped, where the cached
// first pages show (the gallery's with the photo posted from it first). Captures, view trees and logs stay in
// artefacts/community/ of the build.
#include "community_support.h"

namespace {

using namespace community;

TEST(CommunityEndToEnd, SignedInTourThenCachedPagesWithTheServerStopped)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community");
    const std::string data = scratch.file("data");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    playSignedInTour(headless(), server, data, artefacts);
    EXPECT_EQ(server.stop(), 0);

    // ---- The saved town again, with the server stopped.
    const std::vector<Step> offline = offlineTour();
    const TourRun second = play(headless(), offline, server.url, data, artefacts, "run2", {"--play", "slot:0"});
    expectClean(second);
    const auto offlineViews = [&](const std::string& name) {
        const size_t i = indexOf(offline, name);
        return second.views(i, offline[i]);
    };
    // The town saved on the way to the main menu and entered again; the three lists asked the
    // server that is gone; the discussion list, the gallery and the player grid show their
    // cached first pages.
    EXPECT_EQ(e2e::countLines(second.log, {"MAP_STARTED"}), 0);
    for (const char* path : {"/2/comment/game/list", "/2/game/image/list", "/2/user/account/list"}) {
        EXPECT_TRUE(has(second.output, server.url + path)) << path;
    }
    EXPECT_TRUE(shows(offlineViews("discussions-cached"), std::string("text ") + kDiscussionText));
    EXPECT_TRUE(shows(offlineViews("gallery-cached"), std::string("text ") + kPhotoText)) << "the posted photo first";
    EXPECT_TRUE(shows(offlineViews("gallery-cached"), "text 16")) << "the liked picture's count";
    EXPECT_TRUE(shows(offlineViews("players-cached"), "text Dagny"));
}

// A first visit with the server down and nothing cached: the player grid's header says the
// list could not be had (not "0 players"), and the tip of the failed call shows as on the other
// lists; the gallery's creator row says so too (not "loading...").
TEST(CommunityEndToEnd, ThePlayerGridAndTheGallerySaySoWhenTheServerIsDownOnTheFirstVisit)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-down");
    std::string url;
    {
        Server gone(artefacts + "/server", {"/user/game/list=html"});
        ASSERT_FALSE(gone.url.empty()) << gone.output();
        url = gone.url;
        gone.stop();
    }
    const std::vector<Step> tour = {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 30},
        {"players", tap(kTabPlayers), 30, "连接失败"},
        {"gallery", tap(kTabGallery), 30},
    };
    const TourRun run =
        play(headless(), tour, url, scratch.file("data"), artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    const size_t players = indexOf(tour, "players");
    EXPECT_TRUE(run.tipShown(players, tour[players])) << "the failed call's tip";
    const std::string grid = run.views(players, tour[players]);
    EXPECT_TRUE(shows(grid, "class QPUserView"));
    EXPECT_TRUE(shows(grid, "text Network error")) << grid;
    EXPECT_FALSE(shows(grid, "text 0 players")) << grid;
    // The header's text reaches past where "0 players" ends.
    const auto ink = [](int r, int g, int b) { return r + g + b < 250; };
    EXPECT_GT(e2e::share(run.picture(players, tour[players]), e2e::Box{155, 260, 60, 12}, ink), 0.05);
    // The gallery has no picture to show either: its creator row says why, nothing says "loading...".
    const std::string gallery = run.views(indexOf(tour, "gallery"), tour[indexOf(tour, "gallery")]);
    EXPECT_TRUE(shows(gallery, "class QPScreenshotView"));
    EXPECT_TRUE(shows(gallery, "text Network error")) << shown(gallery);
    EXPECT_FALSE(shows(gallery, "text loading...")) << shown(gallery);
}

// The back key over the photo viewer closes the viewer alone, the gallery staying in the open
// panel under it; the next press folds the panel over the map.
TEST(CommunityEndToEnd, TheBackKeyClosesThePhotoViewerBeforeThePanel)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-viewer-back");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    const std::vector<Step> tour = {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 30},
        {"gallery", tap(kTabGallery), 80},
        {"viewer", tap(kFirstThumbnail), 40},
        {"viewer-closed", "key back\n", 30},
        {"panel-folded", "key back\n", 30},
    };
    const TourRun run =
        play(headless(), tour, server.url, scratch.file("data"), artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    const auto at = [&](const std::string& name) { return indexOf(tour, name); };
    const auto views = [&](const std::string& name) { return run.views(at(name), tour[at(name)]); };
    const auto picture = [&](const std::string& name) { return run.picture(at(name), tour[at(name)]); };
    // The gallery's parchment under the strip, where the viewer shows its picture and black.
    const e2e::Box belowStrip{100, 50, 250, 40};

    EXPECT_TRUE(shows(views("viewer"), "class QPPhotoView"));
    EXPECT_LT(e2e::share(picture("viewer"), belowStrip, paper), 0.2);

    EXPECT_FALSE(shows(views("viewer-closed"), "class QPPhotoView")) << "the viewer closed";
    EXPECT_TRUE(shows(views("viewer-closed"), "class QPScreenshotView"));
    EXPECT_TRUE(shows(views("viewer-closed"), "text Add screenshot"));
    EXPECT_GT(e2e::share(picture("viewer-closed"), belowStrip, paper), 0.8) << "the open panel's gallery";

    EXPECT_FALSE(shows(views("panel-folded"), "class QPPhotoView"));
    EXPECT_GT(e2e::share(picture("panel-folded"), e2e::Box{100, 60, 300, 160}, e2e::grass), 0.3) << "the map";
    EXPECT_EQ(server.stop(), 0);
}

// "Forgot password?": the address sent, the player back on the sign-in page with a tip that
// points to the mailbox (not one that reads as if the address were wrong).
TEST(CommunityEndToEnd, APasswordRecoveryEndsOnTheSignInPageWithAPointerToTheMailbox)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-password");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    const std::vector<Step> tour = {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 30},
        {"sign-in", tap(kTabAccount), 40},
        {"password-page", scrollUp() + tap(kForgotPassword) + "wait 20\ntext \"" + kEmail + "\"\n", 20},
        {"sent", tap(kSendPassword), 20, "Please check your mailbox"},
    };
    const TourRun run =
        play(headless(), tour, server.url, scratch.file("data"), artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    const size_t page = indexOf(tour, "password-page"), sent = indexOf(tour, "sent");
    EXPECT_TRUE(shows(run.views(page, tour[page]), "class QPGetPasswordView"));
    const std::string recovery = only(calls(server, "/2/user/account/Retrievepass"));
    EXPECT_TRUE(has(recovery, "\"error_code\":0,") && has(recovery, kEmail)) << recovery;
    EXPECT_TRUE(run.tipShown(sent, tour[sent]));
    EXPECT_FALSE(shows(run.views(sent, tour[sent]), "class QPGetPasswordView"));
    EXPECT_TRUE(shows(run.views(sent, tour[sent]), "class QPLoginView"));
    EXPECT_EQ(server.stop(), 0);
}

// A discussion begun, left with the back button and opened again: the text comes back from the
// draft and the counter tells what is left of it at once, not the whole limit.
TEST(CommunityEndToEnd, ARestoredDraftIsCountedWhenTheWriterOpensAgain)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-draft");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    std::vector<Step> tour = signedInSteps();
    tour.push_back({"writer", openWriter(kDiscussionText), 20});
    tour.push_back({"left", tap(kBackOverKeyboard), 40});
    tour.push_back({"reopened", tap(kNewDiscussion), 40});
    const TourRun run =
        play(headless(), tour, server.url, scratch.file("data"), artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    const auto views = [&](const std::string& name) {
        return run.views(indexOf(tour, name), tour[indexOf(tour, name)]);
    };
    const std::string left = "text " + std::to_string(1000 - std::string(kDiscussionText).size()) + " left";
    EXPECT_TRUE(shows(views("writer"), left)) << "typed";
    EXPECT_FALSE(shows(views("left"), "class QPWriteDiscussionView")) << "the writer left";
    EXPECT_TRUE(shows(views("reopened"), "class QPWriteDiscussionView"));
    EXPECT_TRUE(shows(views("reopened"), std::string("text ") + kDiscussionText)) << "the draft restored";
    EXPECT_TRUE(shows(views("reopened"), left)) << textsOfFirst(views("reopened"), "QPWriteDiscussionView");
    EXPECT_FALSE(shows(views("reopened"), "text 1000 left"));
    EXPECT_TRUE(calls(server, "/2/comment/game/create").empty()) << "nothing was sent";
    EXPECT_EQ(server.stop(), 0);
}

// Alda leaves a discussion unsent and signs out; on the next launch with the same writable
// folder Bertram signs in and opens the writer: it is empty, Alda's text gone from the device.
TEST(CommunityEndToEnd, AnotherMembersDraftNeverShowsInTheWriter)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-second-member");
    const std::string data = scratch.file("data");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    const std::string writer = openWriter(kDiscussionText);
    std::vector<Step> alda = signedInSteps();
    alda.insert(alda.end(), {{"writer", writer, 20},
                             {"left", tap(kBackOverKeyboard), 40},
                             {"own-profile", tap(kTabAccount), 30},
                             {"signed-out", tap(kSignOut), 30}});
    const TourRun first = play(headless(), alda, server.url, data, artefacts, "alda", {"--play", "sandbox_coast.tmm"});
    expectClean(first);
    const auto firstViews = [&](const std::string& name) {
        return first.views(indexOf(alda, name), alda[indexOf(alda, name)]);
    };
    EXPECT_TRUE(shows(firstViews("writer"), std::string("text ") + kDiscussionText));
    EXPECT_TRUE(shows(firstViews("signed-out"), "class QPLoginView"));

    std::vector<Step> bertram = signedInSteps("bertram@demo.kelmora.invalid", "bertram-demo");
    bertram.push_back({"writer", openWriter(), 40});
    const TourRun second =
        play(headless(), bertram, server.url, data, artefacts, "bertram", {"--play", "sandbox_coast.tmm"});
    expectClean(second);
    const size_t at = indexOf(bertram, "writer");
    const std::string views = second.views(at, bertram[at]);
    EXPECT_TRUE(
        shows(second.views(indexOf(bertram, "signed-in"), bertram[indexOf(bertram, "signed-in")]), "text Bertram"));
    EXPECT_TRUE(shows(views, "class QPWriteDiscussionView"));
    EXPECT_FALSE(shows(views, std::string("text ") + kDiscussionText)) << textsOfFirst(views, "QPWriteDiscussionView");
    EXPECT_TRUE(shows(views, "text 1000 left")) << textsOfFirst(views, "QPWriteDiscussionView");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data + "/Library/Caches")) {
        if (entry.is_regular_file()) {
            EXPECT_FALSE(has(testsupport::readFile(entry.path().string()), kDiscussionText)) << entry.path();
        }
    }
    EXPECT_TRUE(calls(server, "/2/comment/game/create").empty()) << "nothing was sent";
    EXPECT_EQ(server.stop(), 0);
}

// A first sign-in through Weibo whose profile update the server fails: the member keeps the
// network's name on the own profile, an alert says the name was not saved, and "Try again"
// saves it. The member stored on the device carries the name throughout.
TEST(CommunityEndToEnd, AFailedProfileUpdateAfterANetworkSignInKeepsTheNameAndIsTriedAgain)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-profile-retry");
    const std::string data = scratch.file("data");
    Server server(artefacts + "/server", {"/user/account/update=500*1"}, true);
    ASSERT_FALSE(server.url.empty()) << server.output();
    Publisher publisher(artefacts + "/publisher");
    ASSERT_FALSE(publisher.url.empty()) << publisher.output();
    const std::vector<Step> tour = {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 60},
        {"sign-in", tap(kTabAccount), 40},
        {"network-page", tap(kWeiboSignIn), 60},
        {"not-saved", tap(kAllow), 100},
        {"saved", tap(kAlertSecondButton), 60, "Your name is saved"},
    };
    const TourRun run = play(headless(), tour, server.url, data, artefacts, "run",
                             {"--play", "sandbox_coast.tmm", "--publisher-server", publisher.url});
    expectClean(run);
    const auto at = [&](const std::string& name) { return indexOf(tour, name); };
    const auto views = [&](const std::string& name) { return run.views(at(name), tour[at(name)]); };
    // The publisher's stand-in names its user "townsfolk1".
    const std::string name = "text townsfolk1";
    EXPECT_TRUE(shows(views("network-page"), "class QPSNSAuthorizationView"));

    const std::string notSaved = views("not-saved");
    EXPECT_TRUE(shows(notSaved, "class AlertView")) << shown(notSaved);
    EXPECT_TRUE(shows(notSaved, "text Signed in, but your name could not be saved"));
    EXPECT_TRUE(shows(notSaved, "text Try again"));
    EXPECT_TRUE(shows(notSaved, "class QPProfileView"));
    EXPECT_TRUE(shows(notSaved, name)) << "the own profile under the alert";
    EXPECT_FALSE(shows(notSaved, "class QPLoginView"));

    const std::string saved = views("saved");
    EXPECT_FALSE(shows(saved, "class AlertView"));
    EXPECT_TRUE(shows(saved, name));
    EXPECT_TRUE(run.tipShown(at("saved"), tour[at("saved")]));
    const std::vector<std::string> updates = calls(server, "/2/user/account/update");
    ASSERT_EQ(2u, updates.size());
    EXPECT_TRUE(has(updates[0], "\"status\":500")) << updates[0];
    EXPECT_TRUE(has(updates[1], "\"error_code\":0,") && has(updates[1], "\"nickname\":\"townsfolk1\"")) << updates[1];
    EXPECT_TRUE(has(testsupport::readFile(data + "/user_defaults.json"), "townsfolk1"));
    EXPECT_EQ(server.stop(), 0);
}

// Alda deletes her own discussion from its thread: the thread closes onto the list, which no
// longer shows it and counts one less, and the cached first page forgets it too.
TEST(CommunityEndToEnd, ADeletedDiscussionLeavesTheListAndItsCache)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-delete");
    const std::string data = scratch.file("data");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    std::vector<Step> tour = signedInSteps();
    tour.insert(tour.end(), {
                                {"writer", openWriter(kDiscussionText), 20},
                                {"posted", tap(kPostOverKeyboard), 100},
                                {"thread", tap(kFirstTextRow), 80},
                                {"confirm", tap(kDeleteDiscussion), 20},
                                {"deleted", tap(kConfirmOk), 80},
                            });
    const TourRun run = play(headless(), tour, server.url, data, artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    const auto views = [&](const std::string& name) {
        return run.views(indexOf(tour, name), tour[indexOf(tour, name)]);
    };
    const std::string text = std::string("text ") + kDiscussionText;
    EXPECT_TRUE(shows(views("posted"), text));
    EXPECT_TRUE(shows(views("posted"), "text 41 discussions"));
    EXPECT_TRUE(shows(views("thread"), "class QPReplyView"));
    EXPECT_TRUE(shows(views("confirm"), "text Delete this discussion?"));
    const std::string del = only(calls(server, "/2/comment/game/delete"));
    EXPECT_TRUE(has(del, "\"error_code\":0,")) << del;

    const std::string list = views("deleted");
    EXPECT_FALSE(shows(list, "class QPReplyView"));
    EXPECT_TRUE(shows(list, "class QPDiscussionView"));
    EXPECT_FALSE(shows(list, text)) << shown(list);
    EXPECT_TRUE(shows(list, "text 40 discussions"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data + "/Library/Caches/cache_json")) {
        EXPECT_FALSE(has(testsupport::readFile(entry.path().string()), kDiscussionText)) << entry.path();
    }
    EXPECT_EQ(server.stop(), 0);
}

// How many lines of a view tree's shown list are exactly the line.
size_t countShown(const std::string& viewTree, const std::string& line)
{
    std::istringstream in(shown(viewTree));
    size_t n = 0;
    for (std::string l; std::getline(in, l);) n += l == line ? 1 : 0;
    return n;
}

// The "post_key" of a request log's line, "" when none.
std::string postKeyOf(const std::string& line)
{
    static const std::regex key("\"post_key\":\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(line, m, key) ? m[1].str() : "";
}

// The server stores a new discussion but answers too late (twice): the player sends it again on
// the page, then leaves the writer, opens it again (the draft restored) and sends once more.
// All three sends carry one key and the list holds the discussion once. The client waits 3 s
// for a reply: time for the sign-in's password hash on a loaded machine, well short of the
// server's delay.
TEST(CommunityEndToEnd, ADiscussionSentAgainAfterASlowServerIsPostedOnce)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-resend");
    Server server(artefacts + "/server", {"/comment/game/create=delay:8000*2"}, true);
    ASSERT_FALSE(server.url.empty()) << server.output();
    std::vector<Step> tour = signedInSteps();
    tour.insert(tour.end(), {
                                {"writer", openWriter(kDiscussionText), 20},
                                {"timed-out", tap(kPostOverKeyboard), 300},
                                {"sent-again", tap(kPost), 300},
                                {"left", tap(kBack), 40},
                                {"reopened", tap(kNewDiscussion), 40},
                                {"posted", tap(kPostOverKeyboard), 120},
                            });
    const TourRun run = play(headless(), tour, server.url, scratch.file("data"), artefacts, "run",
                             {"--play", "sandbox_coast.tmm", "--community-timeout", "3000"});
    expectClean(run);
    const auto views = [&](const std::string& name) {
        return run.views(indexOf(tour, name), tour[indexOf(tour, name)]);
    };
    const std::string text = std::string("text ") + kDiscussionText;
    // The time-outs kept page and text.
    for (const char* step : {"timed-out", "sent-again"}) {
        EXPECT_TRUE(shows(views(step), "class QPWriteDiscussionView")) << step;
        EXPECT_TRUE(shows(views(step), text)) << step;
    }
    EXPECT_TRUE(shows(views("reopened"), text)) << "the draft restored";
    EXPECT_FALSE(shows(views("posted"), "class QPWriteDiscussionView"));

    const std::vector<std::string> creates = calls(server, "/2/comment/game/create");
    ASSERT_EQ(3u, creates.size());
    const std::string key = postKeyOf(creates[0]);
    EXPECT_EQ(32u, key.size()) << creates[0];
    for (const std::string& line : creates) {
        EXPECT_EQ(key, postKeyOf(line)) << line;
        EXPECT_TRUE(has(line, "\"error_code\":0,")) << line;
    }
    // The list reloaded after the post: the discussion once, 41 with the seed's 40.
    EXPECT_EQ(1u, countShown(views("posted"), text)) << shown(views("posted"));
    EXPECT_TRUE(shows(views("posted"), "text 41 discussions"));
    EXPECT_EQ(server.stop(), 0);
}

// Alda posts the same text in two runs that start at the same pinned clock (other seeds, as
// two players' devices differ): each first send has a key of its own, so the server keeps both
// posts and the list after the second shows the text twice.
TEST(CommunityEndToEnd, TheSameTextPostedInTwoRunsAtOnePinnedClockIsPostedTwice)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-same-text");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    std::vector<Step> tour = signedInSteps();
    tour.insert(tour.end(), {{"writer", openWriter(kDiscussionText), 20}, {"posted", tap(kPostOverKeyboard), 120}});
    const std::string text = std::string("text ") + kDiscussionText;
    std::vector<TourRun> runs;
    for (const char* seed : {"5", "6"}) {
        runs.push_back(play(headless(), tour, server.url, scratch.file(std::string("data-") + seed), artefacts,
                            std::string("run-") + seed, {"--play", "sandbox_coast.tmm", "--seed", seed}));
        expectClean(runs.back());
    }
    const auto posted = [&](const TourRun& run) {
        return run.views(indexOf(tour, "posted"), tour[indexOf(tour, "posted")]);
    };
    EXPECT_EQ(1u, countShown(posted(runs[0]), text)) << shown(posted(runs[0]));
    EXPECT_EQ(2u, countShown(posted(runs[1]), text)) << shown(posted(runs[1]));
    EXPECT_TRUE(shows(posted(runs[1]), "text 42 discussions"));
    const std::vector<std::string> creates = calls(server, "/2/comment/game/create");
    ASSERT_EQ(2u, creates.size());
    EXPECT_EQ(32u, postKeyOf(creates[0]).size()) << creates[0];
    EXPECT_NE(postKeyOf(creates[0]), postKeyOf(creates[1]));
    EXPECT_EQ(server.stop(), 0);
}

// Alda reports a discussion from its thread: the report goes once, its button dims, and a
// second tap (also after leaving and opening the thread again) tells her she reported it already
// and sends nothing.
TEST(CommunityEndToEnd, ADiscussionIsReportedOnceAndItsButtonSaysSo)
{
    // The thread head's report button (Aldous's discussion with its picture).
    constexpr const char* kReport = "332 87";
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-report");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    std::vector<Step> tour = signedInSteps();
    tour.insert(tour.end(), {
                                {"thread", tap(kTabDiscussions) + settled(60) + tap(kFirstRow), 80},
                                {"confirm", tap(kReport), 30},
                                {"reported", tap(kConfirmOk), 0, "Reported, thank you"},
                                {"again", "wait 60\n" + tap(kReport), 0, "You reported this already"},
                                {"reopened", "wait 40\n" + tap(kBack) + settled(40) + tap(kFirstRow), 80},
                                {"again-reopened", tap(kReport), 0, "You reported this already"},
                            });
    const TourRun run =
        play(headless(), tour, server.url, scratch.file("data"), artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    const auto at = [&](const std::string& name) { return indexOf(tour, name); };
    EXPECT_TRUE(shows(run.views(at("confirm"), tour[at("confirm")]), "class AlertView"));
    EXPECT_TRUE(run.tipShown(at("reported"), tour[at("reported")]));
    for (const char* step : {"again", "again-reopened"}) {
        EXPECT_TRUE(run.tipShown(at(step), tour[at(step)])) << step;
        EXPECT_FALSE(shows(run.views(at(step), tour[at(step)]), "class AlertView")) << step;
    }
    // The dimmed button: its warning sign's yellow is paler over the parchment than before.
    const auto yellow = [](int r, int g, int b) { return r > 200 && g > 150 && b < 80; };
    const e2e::Box sign{322, 78, 20, 18};
    EXPECT_GT(e2e::share(run.picture(at("thread"), tour[at("thread")]), sign, yellow), 0.1);
    EXPECT_LT(e2e::share(run.picture(at("reopened"), tour[at("reopened")]), sign, yellow), 0.02);
    EXPECT_EQ(1u, calls(server, "/2/message/report/create").size());
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace

namespace {

// A frame log's frames in [from, to): wall times and the parts of them the frames slept, in
// milliseconds (no sleep times where the system keeps no scheduler statistics).
struct FrameTimes {
    std::vector<double> wall, asleep;
};
FrameTimes frameTimes(const std::string& file, int from, int to)
{
    FrameTimes times;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int frame = 0;
        double wall = 0, asleep = 0;
        if (!(fields >> frame >> wall) || frame < from || frame >= to) continue;
        times.wall.push_back(wall);
        if (fields >> asleep) times.asleep.push_back(asleep);
    }
    return times;
}

// The number of the frame log's last frame (-1 when it has none).
int lastFrameIn(const std::string& file)
{
    int last = -1;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int frame = 0;
        if (fields >> frame) last = std::max(last, frame);
    }
    return last;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double longestOf(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The frame of the step's first input, counted as the script does.
int firstFrameOf(const std::vector<Step>& steps, size_t index)
{
    int frame = 1;
    for (size_t i = 0; i < index; ++i) {
        std::istringstream input(steps[i].input);
        for (std::string word; input >> word;) {
            if (word == "wait") {
                int n = 0;
                input >> n;
                frame += n;
            }
        }
        frame += steps[i].wait + 1;
    }
    return frame;
}

TEST(CommunityEndToEnd, ASlowAndABrokenServerLeaveTheMapDrawingAndTheCachedStrips)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-faults");
    const std::string data = scratch.file("data");
    {
        Server server(artefacts + "/server");
        ASSERT_FALSE(server.url.empty()) << server.output();
        expectClean(play(headless(), warmTour(), server.url, data, artefacts, "warm", {"--play", "sandbox_coast.tmm"}));
    }
    const size_t gallery = indexOf(faultTour(""), "gallery");
    const std::vector<std::string> lists = {"/comment/game/list", "/game/image/list", "/user/account/list",
                                            "/user/game/list"};

    // Every call answered after 20 s; the client gives up after 6 s.
    {
        std::vector<std::string> faults;
        for (const std::string& path : lists) faults.push_back(path + "=delay:20000");
        Server slow(artefacts + "/slow", faults);
        ASSERT_FALSE(slow.url.empty()) << slow.output();
        const std::string frames = artefacts + "/slow-frames.txt";
        const std::vector<Step> tour = faultTour("连接超时");
        const TourRun run = play(headless(), tour, slow.url, data, artefacts, "slow",
                                 {"--play", "sandbox_coast.tmm", "--community-timeout", "6000", "--frame-log", frames});
        expectClean(run);
        // Frames went on while the calls waited and timed out: none slept for as long as
        // the time-out, as one waiting for the reply would (the frames that build the page after
        // the tap left out). The gallery's tap held the script until a call had failed: the
        // frames it held are those the run drew beyond the script's. A frame's wall time says
        // little on a busy machine: under the sanitizers beside other tests frames of over 3 s
        // were seen; the time a frame slept leaves out the time it waited for a processor, though
        // not all of a busy machine's delays (disk and memory): up to about 1.4 s was seen there.
        // The frame budget of 50 ms is the benchmarks' matter.
        const int tapped = firstFrameOf(tour, gallery);
        const int held = lastFrameIn(frames) - firstFrameOf(tour, tour.size());
        const FrameTimes times = frameTimes(frames, tapped + 10, tapped + held);
        // However slow the frames, a time-out of 6 s spans a few dozen of them.
        ASSERT_GE(times.wall.size(), 20u) << held << " frames held";
        std::printf(
            "%d frames while the calls waited: wall median %.1f ms, longest %.1f ms; asleep median "
            "%.1f ms, longest %.1f ms\n",
            held, medianOf(times.wall), longestOf(times.wall), medianOf(times.asleep), longestOf(times.asleep));
        if (times.asleep.size() == times.wall.size()) {
            EXPECT_LT(longestOf(times.asleep), 4000.0);
        } else {
            EXPECT_LT(longestOf(times.wall), 5000.0) << "no scheduler statistics: wall times checked";
        }
        EXPECT_TRUE(run.tipShown(gallery, tour[gallery])) << "the time-out's tip";
        // The cached strip stays, and the panel still changes tabs.
        EXPECT_TRUE(shows(run.views(gallery, tour[gallery]), "text Summer crossing"));
        const size_t players = indexOf(tour, "players");
        EXPECT_TRUE(shows(run.views(players, tour[players]), "text Dagny"));
        EXPECT_TRUE(shows(run.views(players, tour[players]), "class QPUserView"));
    }

    // Every call answered with an HTML page.
    {
        std::vector<std::string> faults;
        for (const std::string& path : lists) faults.push_back(path + "=html");
        Server broken(artefacts + "/broken", faults);
        ASSERT_FALSE(broken.url.empty()) << broken.output();
        const std::vector<Step> tour = faultTour("返回格式错误");
        const TourRun run =
            play(headless(), tour, broken.url, data, artefacts, "broken", {"--play", "sandbox_coast.tmm"});
        expectClean(run);
        EXPECT_TRUE(run.tipShown(gallery, tour[gallery]));
        EXPECT_TRUE(shows(run.views(gallery, tour[gallery]), "text Summer crossing"));
        const size_t players = indexOf(tour, "players");
        EXPECT_TRUE(shows(run.views(players, tour[players]), "text Dagny"));
    }
}

}  // namespace

namespace {

using namespace community;

// The mouse wheel over the discussion list: notches down scroll it to the end of its first page
// (12 of the 40 seeded discussions) and stop there; one more notch at the end pulls as a finger
// does and the second page is asked for, once.
TEST(CommunityEndToEnd, AWheelNotchAtTheEndOfTheDiscussionsLoadsTheNextPage)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-wheel-more");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    const std::vector<Step> tour = {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 30},
        {"discussions", tap(kTabDiscussions), 80},
        {"end", "wheel 300 160 -100\n", 30},
        {"pulled", "wheel 300 160 -1\n", 60},
    };
    const auto pages = [&](const char* index) {
        int n = 0;
        for (const std::string& line : calls(server, "/2/comment/game/list")) {
            n += has(line, std::string("\"pageindex\":\"") + index + "\"");
        }
        return n;
    };
    const TourRun run =
        play(headless(), tour, server.url, scratch.file("data"), artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    EXPECT_GE(pages("1"), 1);
    EXPECT_EQ(pages("2"), 1) << "the notch at the end loads the next page";
    EXPECT_EQ(pages("3"), 0);
    // The second page's first discussion follows the first page's last one.
    const size_t end = indexOf(tour, "end"), pulled = indexOf(tour, "pulled");
    const std::string next = "text Just started. Any tips for the first hour?";
    EXPECT_FALSE(shows(run.views(end, tour[end]), next));
    EXPECT_TRUE(shows(run.views(pulled, tour[pulled]), next));
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace

namespace {

using namespace community;

// An upload the server refuses (status 500, nothing stored) or whose reply it cuts off half way
// (stored, the reply lost): the discussion writer keeps text and picture, and so do the draft
// after leaving and the gallery's photo page; the next send posts each once, with its picture.
TEST(CommunityEndToEnd, AFailedUploadKeepsTextAndPictureAndTheNextSendPostsItOnce)
{
    struct Case {
        const char* fault;
        const char* tip;
    };
    for (const Case& c : {Case{"500*1", "internal server error"}, Case{"cut*1", "连接失败"}}) {
        SCOPED_TRACE(c.fault);
        testsupport::TempDir scratch;
        const std::string artefacts = e2e::artefactFolder(std::string("community-upload-") + c.fault[0] + c.fault[1]);
        Server server(artefacts + "/server",
                      {std::string("/comment/game/create=") + c.fault, std::string("/game/image/create=") + c.fault},
                      true);
        ASSERT_FALSE(server.url.empty()) << server.output();
        const std::string album = artefacts + "/album";
        ASSERT_NO_FATAL_FAILURE(writeAlbum(album));
        std::vector<Step> tour = screenshotDraftSteps();
        tour.insert(tour.end(),
                    {
                        {"failed", tap(kPost), 20, c.tip},
                        {"left", tap(kBack), 40},
                        {"reopened", tap(kNewDiscussion), 40},
                        {"posted", tap(kPostOverKeyboard), 120},
                        {"gallery", tap(kTabGallery), 80},
                        {"album-sheet", tap(kAddScreenshot), 30},
                        {"album-picker", tap(kChoosePhoto), 60},
                        {"photo-post", tap(kFirstPhoto) + settled(20) + tap(kConfirmPhoto), 60},
                        {"photo-failed", std::string("text \"") + kPhotoText + "\"\nwait 20\n" + tap(kPostOverKeyboard),
                         20, c.tip},
                        {"photo-posted", tap(kPost), 100},
                    });
        const TourRun run = play(headless(), tour, server.url, scratch.file("data"), artefacts, "run",
                                 {"--play", "sandbox_coast.tmm", "--album", album});
        expectClean(run);
        const auto views = [&](const std::string& name) {
            return run.views(indexOf(tour, name), tour[indexOf(tour, name)]);
        };
        const std::string text = std::string("text ") + kDiscussionText;
        EXPECT_TRUE(run.tipShown(indexOf(tour, "failed"), tour[indexOf(tour, "failed")]));
        for (const char* step : {"failed", "reopened"}) {
            EXPECT_TRUE(shows(views(step), "class QPWriteDiscussionView")) << step;
            EXPECT_TRUE(shows(views(step), text)) << step;
            EXPECT_EQ(1u, countShown(views(step), "class QPSelectedPhotoCell")) << step << shown(views(step));
        }
        EXPECT_FALSE(shows(views("posted"), "class QPWriteDiscussionView"));
        EXPECT_EQ(1u, countShown(views("posted"), text)) << shown(views("posted"));
        EXPECT_TRUE(shows(views("posted"), "text 41 discussions"));
        const std::vector<std::string> creates = calls(server, "/2/comment/game/create");
        ASSERT_EQ(2u, creates.size());
        for (const std::string& line : creates) {
            EXPECT_TRUE(has(line, "\"field\":\"images0\"")) << line;
            EXPECT_EQ(postKeyOf(creates[0]), postKeyOf(line)) << line;
        }

        EXPECT_TRUE(run.tipShown(indexOf(tour, "photo-failed"), tour[indexOf(tour, "photo-failed")]));
        EXPECT_TRUE(shows(views("photo-failed"), "class QPImageAddView"));
        EXPECT_TRUE(shows(views("photo-failed"), std::string("text ") + kPhotoText));
        EXPECT_FALSE(shows(views("photo-posted"), "class QPImageAddView"));
        EXPECT_EQ(1u, countShown(views("photo-posted"), std::string("text ") + kPhotoText))
            << shown(views("photo-posted"));
        const std::vector<std::string> photos = calls(server, "/2/game/image/create");
        ASSERT_EQ(2u, photos.size());
        EXPECT_EQ(postKeyOf(photos[0]), postKeyOf(photos[1]));
        EXPECT_TRUE(has(photos[1], "\"error_code\":0,") && has(photos[1], "\"field\":\"images0\"")) << photos[1];
        EXPECT_EQ(server.stop(), 0);
    }
}

}  // namespace

namespace {

using namespace community;

// A thread whose replies fail to come (the server drops the call) shows its head alone: the
// "Pull up to load more..." of the replies still to come stays below it, off the page, and does
// not cover the author's name.
TEST(CommunityEndToEnd, AThreadWhoseRepliesFailedShowsItsHeadUncovered)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-thread-failed");
    Server server(artefacts + "/server", {"/comment/reply/list=drop*1"}, true);
    ASSERT_FALSE(server.url.empty()) << server.output();
    const std::vector<Step> tour = {
        enterMap(),
        {"panel", tap(kClosePopup) + "wait 10\n" + tap(kPanelTag), 60},
        {"discussions", tap(kTabDiscussions), 60},
        {"thread", tap(kFirstRow), 60},
    };
    const TourRun run =
        play(headless(), tour, server.url, scratch.file("data"), artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    const std::string reply = only(calls(server, "/2/comment/reply/list"));
    EXPECT_TRUE(has(reply, "\"fault\":\"drop\"")) << reply;
    const size_t at = indexOf(tour, "thread");
    const std::string views = run.views(at, tour[at]);
    EXPECT_TRUE(shows(views, "class QPReplyView"));
    EXPECT_TRUE(e2e::hasLine(textsOfFirst(views, "QPReplyView"), "Aldous")) << textsOfFirst(views, "QPReplyView");
    // The footer's text lay over the author's name at the top of the table.
    EXPECT_GT(e2e::share(run.picture(at, tour[at]), e2e::Box{192, 212, 160, 14}, paper), 0.95)
        << "the parchment right of the author's name";
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace

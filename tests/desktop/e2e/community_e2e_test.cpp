// The player community over a running town, headless: signed in on tab 4, a discussion written
// with a screenshot of the game, a picture liked in the viewer, a player's profile, signed out,
// the map left; then the saved town entered again with the server stopped, where the cached
// first pages show. Captures, view trees and logs stay in artefacts/community/ of the build.
#include "community_support.h"

namespace {

using namespace community;
using e2e::Box;

size_t indexOf(const std::vector<Step>& steps, const std::string& name)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].name == name) return i;
    }
    ADD_FAILURE() << "no step " << name;
    return 0;
}

TEST(CommunityEndToEnd, SignedInTourThenCachedPagesWithTheServerStopped)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community");
    const std::string data = scratch.file("data");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();

    // The member's token while it is stored, and the defaults file's mode then.
    std::string token;
    mode_t mode = 0;
    const std::vector<Step> tour = signedInTour();
    const TourRun first =
        play(headless(), tour, server.url, data, artefacts, "run1", {"--play", "sandbox_coast.tmm"}, [&] {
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
    const std::vector<std::string> logins = calls(server, "/2/user/account/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(has(logins[0], "\"status\":200") && has(logins[0], "\"error_code\":0,")) << logins[0];
    EXPECT_TRUE(shows(views("signed-in"), "text Alda")) << "the own profile shows the member";
    EXPECT_FALSE(shows(views("signed-in"), "class QPLoginView"));
    EXPECT_GE(e2e::countLines(first.log, {"setJson", "qpcurrentuser"}), 1);
    EXPECT_FALSE(token.empty()) << "the member was stored while signed in";
    EXPECT_EQ(mode, 0600u);

    // The map under the panel; the panel open over it.
    EXPECT_GT(e2e::share(picture("map"), e2e::kScreen, e2e::grass), 0.3);
    EXPECT_GT(e2e::share(picture("panel"), Box{80, 40, 370, 200}, paper), 0.8);

    // The discussion with the game's screenshot: its thumbnail beside the text, in the request
    // as a picture part, and first in the list reloaded after the post.
    EXPECT_GT(e2e::share(picture("screenshot-added"), Box{420, 126, 32, 32}, e2e::grass), 0.3);
    EXPECT_GT(e2e::share(picture("discussion-posted"), Box{125, 145, 55, 55}, e2e::grass), 0.3);
    const std::vector<std::string> created = calls(server, "/2/comment/game/create");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(has(created[0], "\"error_code\":0,")) << created[0];
    EXPECT_TRUE(has(created[0], kDiscussionText)) << created[0];
    EXPECT_TRUE(has(created[0], "images0")) << created[0];
    EXPECT_TRUE(shows(views("discussion-posted"), std::string("text ") + kDiscussionText)) << "the list shows it";

    // A like in the viewer: black over the screen, the count one up.
    EXPECT_GT(e2e::share(picture("viewer"), Box{5, 80, 60, 180}, dark), 0.9);
    EXPECT_TRUE(shows(views("viewer"), "text 15"));
    EXPECT_TRUE(shows(views("liked"), "text 16"));
    const std::vector<std::string> likes = calls(server, "/2/game/image/like");
    ASSERT_EQ(likes.size(), 1u);
    EXPECT_TRUE(has(likes[0], "\"error_code\":0,") && has(likes[0], "\"action\":\"1\"")) << likes[0];

    // A player's profile: the joined games of another member.
    bool otherGames = false;
    for (const std::string& line : calls(server, "/2/user/game/list")) {
        otherGames = otherGames || (has(line, "\"error_code\":0,") && !has(line, "\"user_id\":\"1\"") &&
                                    !has(line, "\"user_id\":\"0\""));
    }
    EXPECT_TRUE(otherGames);

    EXPECT_TRUE(shows(views("player-profile"), "text Dagny"));
    EXPECT_TRUE(shows(views("player-profile"), "class QPProfileView"));

    // Signed out: the sign-in page again, the member gone from the defaults, which stay 0600.
    EXPECT_TRUE(shows(views("signed-out"), "class QPLoginView"));
    EXPECT_EQ(e2e::countLines(first.log, {"removeKey", "qpcurrentuser"}), 1);
    EXPECT_TRUE(storedToken(data).empty());
    EXPECT_FALSE(has(testsupport::readFile(data + "/user_defaults.json"), "qpcurrentuser"));
    struct stat st {};
    ASSERT_EQ(stat((data + "/user_defaults.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // No secret in the platform log, the console or the server's log.
    const std::string platformLog = testsupport::readFile(artefacts + "/run1-platform.jsonl");
    const std::string serverLog = testsupport::readFile(server.dir + "/requests.log");
    for (const std::string& secret : {std::string(kPassword), token}) {
        if (secret.empty()) continue;
        EXPECT_FALSE(has(platformLog, secret));
        EXPECT_FALSE(has(first.output, secret));
        EXPECT_FALSE(has(serverLog, secret));
    }
    EXPECT_EQ(server.stop(), 0);

    // ---- The saved town again, with the server stopped.
    const std::vector<Step> offline = offlineTour();
    const TourRun second = play(headless(), offline, server.url, data, artefacts, "run2", {"--play", "slot:0"});
    expectClean(second);
    const auto offlineViews = [&](const std::string& name) {
        const size_t i = indexOf(offline, name);
        return second.views(i, offline[i]);
    };
    // The main menu was reached, the town saved and entered again; the three lists asked the
    // server that is gone; the gallery and the player grid show their cached first pages.
    EXPECT_GT(e2e::share(picture("main-menu"), Box{300, 150, 120, 20}, e2e::red), 0.3);
    EXPECT_EQ(e2e::countLines(second.log, {"MAP_STARTED"}), 0);
    for (const char* path : {"/2/comment/game/list", "/2/game/image/list", "/2/user/account/list"}) {
        EXPECT_TRUE(has(second.output, server.url + path)) << path;
    }
    EXPECT_TRUE(shows(offlineViews("gallery-cached"), "text Summer crossing"));
    EXPECT_TRUE(shows(offlineViews("players-cached"), "text Dagny"));
}

}  // namespace

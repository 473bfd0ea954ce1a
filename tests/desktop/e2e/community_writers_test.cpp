// The community's writers when a post fails, played through the kelmora binary over a running
// town against community-server: the discussion writer, the reply writer and the picture post
// page show the failed post's tip and keep their text and pictures for every kind of failed
// answer; a long text (950 characters of three bytes each) is posted whole. Captures, view
// trees and logs stay in artefacts/community-writers-*/ of the build.
#include <sstream>

#include "community_support.h"
#include "http/http.h"

namespace {

using namespace community;

// 950 times "城": within the writers' 1,000 characters, over 8 KB url-encoded.
std::string longText()
{
    std::string text;
    for (int i = 0; i < 950; ++i) text += "城";
    return text;
}

// How many lines of a view tree's shown list are exactly the line.
size_t countShown(const std::string& viewTree, const std::string& line)
{
    std::istringstream in(shown(viewTree));
    size_t n = 0;
    for (std::string l; std::getline(in, l);) n += l == line ? 1 : 0;
    return n;
}

// Every kind of failed answer to a post: the discussion writer (text and a screenshot of the
// game), the reply writer (text) and the picture post page (an album photo and its description)
// show the failure's tip and keep what was written and picked.
TEST(CommunityWriters, EveryFailedAnswerIsToldAndKeepsTextAndPictures)
{
    struct Case {
        const char* fault;
        const char* tip;
    };
    const Case cases[] = {
        {"html", "返回格式错误"},
        {"drop", "连接失败"},
        {"cut", "连接失败"},
        {"500", "internal server error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        testsupport::TempDir scratch;
        const std::string artefacts = e2e::artefactFolder(std::string("community-writers-") + c.fault);
        std::vector<std::string> faults;
        for (const char* path : {"/comment/game/create=", "/comment/reply/create=", "/game/image/create="}) {
            faults.push_back(path + std::string(c.fault));
        }
        Server server(artefacts + "/server", faults, true);
        ASSERT_FALSE(server.url.empty()) << server.output();
        const std::string album = artefacts + "/album";
        ASSERT_NO_FATAL_FAILURE(writeAlbum(album));
        std::vector<Step> tour = screenshotDraftSteps();
        tour.insert(tour.end(),
                    {
                        {"discussion-failed", tap(kPost), 20, c.tip},
                        {"thread", tap(kBack) + settled(40) + tap(kFirstRow), 80},
                        {"reply-writer", tap(kReply) + "wait 40\ntext \"" + kReplyText + "\"\n", 20},
                        {"reply-failed", tap(kPostOverKeyboard), 20, c.tip},
                        {"gallery", tap(kBack) + "wait 40\n" + tap(kBack) + "wait 40\n" + tap(kTabGallery), 80},
                        {"album-sheet", tap(kAddScreenshot), 30},
                        {"album-picker", tap(kChoosePhoto), 60},
                        {"photo-post", tap(kFirstPhoto) + settled(20) + tap(kConfirmPhoto), 60},
                        {"photo-failed", std::string("text \"") + kPhotoText + "\"\nwait 20\n" + tap(kPostOverKeyboard),
                         20, c.tip},
                    });
        const TourRun run = play(headless(), tour, server.url, scratch.file("data"), artefacts, "run",
                                 {"--play", "sandbox_coast.tmm", "--album", album});
        expectClean(run);
        const auto views = [&](const std::string& name) {
            return run.views(indexOf(tour, name), tour[indexOf(tour, name)]);
        };
        const auto told = [&](const std::string& name) {
            return run.tipShown(indexOf(tour, name), tour[indexOf(tour, name)]);
        };

        EXPECT_TRUE(told("discussion-failed"));
        EXPECT_TRUE(shows(views("discussion-failed"), "class QPWriteDiscussionView"));
        EXPECT_TRUE(shows(views("discussion-failed"), std::string("text ") + kDiscussionText));
        EXPECT_EQ(1u, countShown(views("discussion-failed"), "class QPSelectedPhotoCell"))
            << shown(views("discussion-failed"));
        EXPECT_GT(e2e::share(run.picture(indexOf(tour, "discussion-failed"), tour[indexOf(tour, "discussion-failed")]),
                             e2e::Box{420, 126, 32, 32}, e2e::grass),
                  0.3)
            << "the screenshot's thumbnail";

        EXPECT_TRUE(told("reply-failed"));
        EXPECT_TRUE(shows(views("reply-failed"), "class QPWriteReplyView"));
        EXPECT_TRUE(shows(views("reply-failed"), std::string("text ") + kReplyText));

        EXPECT_TRUE(told("photo-failed"));
        EXPECT_TRUE(shows(views("photo-failed"), "class QPImageAddView"));
        EXPECT_TRUE(shows(views("photo-failed"), std::string("text ") + kPhotoText));
        const auto blue = [](int r, int g, int b) { return b > 170 && r < 80 && g < 130; };
        EXPECT_GT(e2e::share(run.picture(indexOf(tour, "photo-failed"), tour[indexOf(tour, "photo-failed")]),
                             e2e::Box{190, 40, 150, 90}, blue),
                  0.5)
            << "the photo's preview";

        for (const char* path : {"/2/comment/game/create", "/2/comment/reply/create", "/2/game/image/create"}) {
            const std::string line = only(calls(server, path));
            EXPECT_TRUE(has(line, std::string("\"fault\":\"") + c.fault + "\"")) << line;
        }
        EXPECT_EQ(server.stop(), 0);
    }
}

// A long text: 950 characters of three bytes each, within the writers' limit, goes over 8 KB
// url-encoded. The discussion and a reply to it are posted whole and show in list and thread.
// The reply of a GET to the server, {} when it is no JSON.
Json::Value served(const std::string& url)
{
    const http::Response response = http::perform(http::Request::get(url));
    Json::Value value(Json::objectValue);
    Json::Reader().parse(response.body, value);
    return value;
}

TEST(CommunityWriters, ALongDiscussionAndALongReplyArePostedWhole)
{
    testsupport::TempDir scratch;
    const std::string artefacts = e2e::artefactFolder("community-writers-long");
    Server server(artefacts + "/server");
    ASSERT_FALSE(server.url.empty()) << server.output();
    const std::string text = longText();
    std::vector<Step> tour = signedInSteps();
    tour.insert(tour.end(), {
                                {"writer", openWriter() + "wait 40\ntext \"" + text + "\"\n", 20},
                                {"posted", tap(kPostOverKeyboard), 120},
                                {"thread", tap(kFirstRow), 80},
                                {"reply-writer", tap(kReply) + "wait 40\ntext \"" + text + "\"\n", 20},
                                {"replied", tap(kPostOverKeyboard), 120},
                            });
    const TourRun run =
        play(headless(), tour, server.url, scratch.file("data"), artefacts, "run", {"--play", "sandbox_coast.tmm"});
    expectClean(run);
    const auto views = [&](const std::string& name) {
        return run.views(indexOf(tour, name), tour[indexOf(tour, name)]);
    };
    const std::string create = only(calls(server, "/2/comment/game/create"));
    EXPECT_TRUE(has(create, "\"status\":200") && has(create, "\"error_code\":0,")) << create.substr(0, 300);
    EXPECT_FALSE(shows(views("posted"), "class QPWriteDiscussionView"));
    EXPECT_TRUE(shows(views("posted"), "text 41 discussions"));
    const std::string reply = only(calls(server, "/2/comment/reply/create"));
    EXPECT_TRUE(has(reply, "\"status\":200") && has(reply, "\"error_code\":0,")) << reply.substr(0, 300);
    // The server keeps both texts whole (its log shortens them).
    const Json::Value discussions = served(server.url + "/2/comment/game/list?game_id=1&pageindex=1&pagesize=1");
    const std::string stored = discussions["qnas"][0]["content"].asString();
    EXPECT_TRUE(stored == text) << stored.size() << " bytes: " << stored.substr(0, 60);
    // The reply goes to the thread the list showed first, which need not be the new discussion.
    Json::Value replyCall;
    Json::Reader().parse(reply, replyCall);
    const std::string thread = replyCall["params"]["qna_id"].asString();
    ASSERT_FALSE(thread.empty()) << reply.substr(0, 300);
    const Json::Value replies =
        served(server.url + "/2/comment/reply/list?qna_id=" + thread + "&pageindex=1&pagesize=50");
    std::string answered;
    for (const Json::Value& one : replies["replies"]) {
        if (one["content"].asString().size() > answered.size()) {
            answered = one["content"].asString();
        }
    }
    EXPECT_TRUE(answered == text) << answered.size() << " bytes: " << answered.substr(0, 60);
    EXPECT_FALSE(shows(views("replied"), "class QPWriteReplyView"));
    EXPECT_TRUE(has(textsOfFirst(views("replied"), "QPReplyCell"), "城城城城城城城城城城"))
        << "the thread shows the reply";
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace

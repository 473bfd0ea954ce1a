// The dispatcher and its HTTP requests against the community server and scripted loopback
// servers: URLs, queries, header fields, forms and picture parts, the reply table, threads,
// weak targets, variants in flight together, the test host and the https rule.
#include <fstream>
#include <set>

#include "community_client_support.h"
#include "https_loopback_server.h"
#include "nubo4/nubo4_log_center.h"
#include "platform/thread_clock.h"

using qp::QPEngine;
using qp::QPHttpHelper;
using testsupport::ScriptedReply;

namespace qptest {
namespace {

class DispatcherTest : public CommunityTest {
protected:
    void TearDown() override
    {
        // The log center goes first, while the engine and the SDK, which the base class takes
        // down, still exist.
        nubo4::Nubo4LogCenter::purge();
        CommunityTest::TearDown();
    }
};

TEST_F(DispatcherTest, AListKeyReachesItsPathWithItsPairsAndTheSeventeenHeaderFields)
{
    CommunityServer server;
    useHost(server.url());
    // The app key, the game id and the carrier are set before the engine is first asked for. They
    // come back below as the header fields app_key, gameid and sim_operator_name.
    nubo4::Nubo4SDK::setAppKey("key-7", "s3cr3t");
    qp::QPUtils::setCommunity_Gameid(1);
    reachability->setCarrierCode("26201");
    // The page starts with a reference count of one, which the release at the end of the test
    // gives back. The engine does not keep a target alive, so the page has to last until its
    // replies are in.
    Page* page = new Page();
    QPEngine* engine = QPEngine::shareQPEngine();
    // Both requests are under way before the queue is drained. They report to different member
    // functions, so each outcome can be told apart on one page.
    engine->request("/comment/game/list", "GET", object({{"pageindex", 1}, {"pagesize", 12}, {"game_id", 1}}), page,
                    &Page::done);
    engine->request("/comment/game/search", "GET",
                    object({{"keyword", "a&b=c d,e/f"}, {"game_id", 1}, {"pageindex", 1}, {"pagesize", 12}}), page,
                    &Page::other);
    // Nothing has been drained yet: preRequest runs inside the request call, in the order of the
    // calls, and gets the key and not the URL.
    EXPECT_EQ(page->preRequests, (std::vector<std::string>{"/comment/game/list", "/comment/game/search"}));
    ASSERT_TRUE(settle());
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].code, 0);
    ASSERT_EQ(page->otherCalls.size(), 1u);
    EXPECT_EQ(page->otherCalls[0].code, 0) << page->otherCalls[0].message;

    const auto lists = server.server->requests("/2/comment/game/list");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].method, "GET");
    // The page index was given first, but the query comes out in the order of the key names,
    // because a JSON object keeps its members sorted.
    EXPECT_EQ(lists[0].query, "game_id=1&pageindex=1&pagesize=12");
    // Values that depend on the machine are asked from the platform instead of written down. The
    // API level is the leading whole number of the system version, so "7.1" would give "7".
    const std::map<std::string, std::string> expected = {
        {"app_key", "key-7"},
        {"app_name", "Kelmora"},
        {"app_version", "1.2.3"},
        {"app_versioncode", "1"},
        {"os", "iOS"},
        {"os_version", platform::device().systemVersion()},
        {"os_api_level", std::to_string(std::atoi(platform::device().systemVersion().c_str()))},
        {"device_id", nubo4::Nubo4SDKUtils::deviceId()},
        {"device_model", platform::device().model()},
        {"resolution", QPEngine::getResolution()},
        {"network_type", "wifi"},
        {"language", "en"},
        {"channel_id", "AppStore"},
        {"pkg_name", "com.zk.kelmora7"},
        {"sim_operator_name", "26201"},
        {"timezone", "GMT"},
        {"gameid", "1"},
    };
    // The table above has seventeen entries and the engine's header must have just as many, so a
    // field added to the header without an entry here fails the test.
    EXPECT_EQ(engine->httpHeader().size(), 17u);
    for (const auto& field : expected) {
        EXPECT_EQ(lists[0].header(field.first), field.second) << field.first;
    }
    const auto searches = server.server->requests("/2/comment/game/search");
    ASSERT_EQ(searches.size(), 1u);
    // The server gives the keyword back decoded and whole. The raw query is checked as well: an
    // unescaped & would have ended the value after "a". The slash is the one mark that stays as it
    // is.
    EXPECT_EQ(searches[0].param("keyword"), "a&b=c d,e/f");
    EXPECT_NE(searches[0].query.find("keyword=a%26b%3Dc%20d%2Ce/f"), std::string::npos) << searches[0].query;
    page->release();
}

TEST_F(DispatcherTest, NetworkTypeAndCarrierFollowReachability)
{
    testsupport::LoopbackServer server;
    // Every path under /2/ gets the same empty object, so only what the client sends matters here.
    server.replyUnder("/2/", [](const testsupport::RecordedRequest&) { return ScriptedReply::text(200, "{}"); });
    useHost(server.url());
    // An empty carrier code is sent as "unknown". The last case also shows that a network reported
    // as not reachable does not hold the request back: it still arrives, with both fields
    // "unknown".
    struct Case {
        platform::NetworkStatus status;
        const char* carrier;
        const char* type;
        const char* sim;
    } cases[] = {
        {platform::NetworkStatus_WiFi, "", "wifi", "unknown"},
        {platform::NetworkStatus_Mobile, "460001", "3g", "460001"},
        {platform::NetworkStatus_NotReachable, "", "unknown", "unknown"},
    };
    for (const Case& c : cases) {
        reachability->setStatus(c.status);
        reachability->setCarrierCode(c.carrier);
        // The record is emptied for each case, so the count of one below belongs to this case. The
        // engine stays the same through all three, so the fields have to follow the status at the
        // time of each request.
        server.clearRequests();
        // This short form names no target and no callback, so settling the engine is the only way
        // to know that the request is over.
        QPEngine::shareQPEngine()->request("/user/game/list", object({{"user_id", 1}}));
        ASSERT_TRUE(settle());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("network_type"), c.type);
        EXPECT_EQ(requests[0].header("sim_operator_name"), c.sim);
    }
}

TEST_F(DispatcherTest, PicturesGoAsPartsAndAFormWithoutThemIsUrlEncoded)
{
    testsupport::LoopbackServer server;
    server.replyUnder("/2/", [](const testsupport::RecordedRequest&) { return ScriptedReply::text(200, "{}"); });
    useHost(server.url());
    // The space after the second escape is needed: a hex escape takes in every hex digit that
    // follows, so the f of "first" would become part of it. The two bytes outside ASCII also show
    // that a picture's content arrives unchanged.
    const std::string first = data.write("one.jpg", "\xFF\xD8 first picture");
    const std::string second = data.write("two.jpg", "\xFF\xD8 second picture");
    Json::Value paths(Json::arrayValue);
    paths.append(first);
    paths.append(second);
    QPEngine* engine = QPEngine::shareQPEngine();
    engine->request("/comment/game/create", object({{"token", "t"}, {"content", "hi"}, {"filePath", paths}}));
    ASSERT_TRUE(settle());
    // Unlike filePath, headData carries the bytes themselves and not a path, yet it still has to
    // go out as a file part, named "head".
    engine->request("/user/account/update", object({{"token", "t"}, {"headData", "head bytes"}}));
    ASSERT_TRUE(settle());
    engine->request("/comment/game/like", object({{"token", "t"}, {"qna_id", 5}, {"action", 1}}));
    ASSERT_TRUE(settle());

    const auto create = server.requests("/2/comment/game/create");
    ASSERT_EQ(create.size(), 1u);
    ASSERT_EQ(create[0].files.size(), 2u);
    // The parts are numbered from 0 in the order of the paths. The file name is the fixed text
    // "file", so the name on disk, two.jpg, is not sent.
    EXPECT_EQ(create[0].files[0].field, "images0");
    EXPECT_EQ(create[0].files[0].content, "\xFF\xD8 first picture");
    EXPECT_EQ(create[0].files[1].field, "images1");
    EXPECT_EQ(create[0].files[1].fileName, "file");
    EXPECT_EQ(create[0].files[1].contentType, "image/jpeg");
    EXPECT_EQ(create[0].field("content"), "hi");
    // The paths only tell the client what to read; they must not travel as a form field.
    EXPECT_FALSE(create[0].hasField("filePath"));
    const auto update = server.requests("/2/user/account/update");
    ASSERT_EQ(update.size(), 1u);
    ASSERT_EQ(update[0].files.size(), 1u);
    EXPECT_EQ(update[0].files[0].field, "head");
    const auto like = server.requests("/2/comment/game/like");
    ASSERT_EQ(like.size(), 1u);
    EXPECT_TRUE(like[0].files.empty());
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix that lets a charset follow the type.
    EXPECT_EQ(like[0].header("content-type").rfind("application/x-www-form-urlencoded", 0), 0u);
    EXPECT_EQ(like[0].field("qna_id"), "5");
}

TEST_F(DispatcherTest, PicturesOverTheCapOrMissingSendNothingAndAnswerMinusOne)
{
    testsupport::LoopbackServer server;
    server.replyUnder("/2/", [](const testsupport::RecordedRequest&) { return ScriptedReply::text(200, "{}"); });
    useHost(server.url());
    // One byte above the cap is the smallest file that has to be refused.
    const std::string big = data.write("big.jpg", std::string(QPHttpHelper::kMaxUploadBytes + 1, 'x'));
    Json::Value bigPaths(Json::arrayValue);
    bigPaths.append(big);
    Json::Value missing(Json::arrayValue);
    // This only builds a path in the test's folder; no file is ever written there.
    missing.append(data.file("gone.jpg"));
    Page* page = new Page();
    QPEngine* engine = QPEngine::shareQPEngine();
    engine->request("/comment/game/create", "POST", object({{"token", "t"}, {"filePath", bigPaths}}), page,
                    &Page::done);
    engine->request("/comment/reply/create", "POST", object({{"token", "t"}, {"filePath", missing}}), page,
                    &Page::other);
    // The client knows at once that it cannot send, but the answer still goes through the queue. A
    // caller can therefore finish its own work after the request before its callback runs.
    EXPECT_TRUE(page->calls.empty()) << "never inside the request";
    ASSERT_TRUE(settle());
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].code, -1);
    EXPECT_EQ(page->calls[0].message, qp::kConnectErrorText);
    ASSERT_EQ(page->otherCalls.size(), 1u);
    EXPECT_EQ(page->otherCalls[0].code, -1);
    // Neither request reached the server, though the caller sees the same code and text as for a
    // failed connection.
    EXPECT_TRUE(server.requests().empty());
    page->release();
}

TEST_F(DispatcherTest, EveryOutcomeReachesTheCallbackOnceOnTheMainThread)
{
    testsupport::LoopbackServer server;
    server.reply("/2/user/account/list", ScriptedReply::text(200, "<html><body>oops</body></html>", "text/html"));
    // The body is well-formed JSON with a value of 2 << 20, that is 2,097,152 characters. Its
    // length is what sets it apart from the replies that are accepted, and it is answered as a
    // format error.
    server.reply("/2/game/image/list",
                 ScriptedReply::text(200, "{\"a\":\"" + std::string(2 << 20, 'x') + "\"}", "application/json"));
    ScriptedReply slow = ScriptedReply::text(200, "{}");
    slow.delayMs = 2500;
    server.reply("/2/comment/reply/list", slow);
    server.reply("/2/user/game/list", ScriptedReply::dropped());
    server.reply("/2/comment/game/list", ScriptedReply::text(500, "{}", "application/json"));
    server.reply("/2/comment/game/search",
                 ScriptedReply::text(200, "{\"error_code\":150102,\"error_msg\":\"sign in\"}", "application/json"));
    // These replace the 3000 and 2000 of SetUp. The slow reply's 2500 ms would fit into the longer
    // of those, but outlasts both of the new ones.
    QPHttpHelper::setTimeouts(1000, 1000);
    // The code comes from the body and not from the HTTP status: the 500 with an empty object
    // counts as 0, and an error_code in a 200 reply is passed on with its text. A timeout has its
    // own code, -3, while the other failures share -1 and differ in their text.
    struct Case {
        const char* key;
        std::string host;
        int code;
        std::string message;
    } cases[] = {
        {"/user/account/list", server.url(), -1, qp::kFormatErrorText},
        {"/game/image/list", server.url(), -1, qp::kFormatErrorText},
        {"/comment/reply/list", server.url(), -3, qp::kTimeoutErrorText},
        {"/user/game/list", server.url(), -1, qp::kConnectErrorText},
        {"/comment/game/list", server.url(), 0, ""},
        {"/comment/game/search", server.url(), 150102, "sign in"},
        {"/comment/game/list|replycount", "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()), -1,
         qp::kConnectErrorText},
    };
    for (const Case& c : cases) {
        // The host is set for each case because the last one points at a port where nobody
        // listens.
        useHost(c.host);
        Page* page = new Page();
        QPEngine::shareQPEngine()->request(c.key, "GET", object({{"pageindex", 1}}), page, &Page::done);
        ASSERT_TRUE(settle()) << c.key;
        // Nothing more arrives later.
        drainUntil([] { return false; }, 50);
        ASSERT_EQ(page->calls.size(), 1u) << c.key;
        EXPECT_EQ(page->calls[0].code, c.code) << c.key;
        EXPECT_EQ(page->calls[0].message, c.message) << c.key;
        // The callback has to run on the thread that drains the queue, which is the test's own.
        EXPECT_EQ(page->calls[0].thread, std::this_thread::get_id()) << c.key;
        page->release();
    }
}

TEST_F(DispatcherTest, FramesKeepComingWhileAReplyWaits)
{
    testsupport::LoopbackServer server;
    ScriptedReply slow = ScriptedReply::text(200, "{}");
    slow.delayMs = 600;
    server.reply("/2/comment/reply/list", slow);
    useHost(server.url());
    Page* page = new Page();
    QPEngine* engine = QPEngine::shareQPEngine();  // made once, before the frames
    engine->request("/comment/reply/list", "GET", object({{"qna_id", 1}}), page, &Page::done);
    // A frame that waited for the reply would sleep through the server's delay; a busy machine
    // may keep a frame from a processor, which is no sleep.
    double longestAsleep = 0;
    int frames = 0;
    // The frame limit ends the loop if no reply ever comes: 2000 frames of at least 5 ms are ten
    // seconds or more, and the check after the loop then fails.
    while (page->calls.empty() && frames < 2000) {
        // The stopwatch covers the drain alone. The pause of 5 ms comes after the lap is taken, so
        // it does not count as time asleep.
        platform::ThreadStopwatch frame;
        http::mainQueue().drain();
        longestAsleep = std::max(longestAsleep, frame.lap().asleepOrWallMs());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++frames;
    }
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_GT(frames, 5) << "a frame waited for the reply";  // about 100 on a quiet machine
    // The limit lies well below the server's delay of 600 ms, so a frame that blocked until the
    // reply came would exceed it, while short waits for a lock would not.
    EXPECT_LT(longestAsleep, 250.0);
    page->release();
}

TEST_F(DispatcherTest, AVariantAndItsListInFlightTogetherReachTheirOwnHandlers)
{
    CommunityServer server;
    useHost(server.url());
    QPEngine* engine = QPEngine::shareQPEngine();
    std::vector<std::string> handled;
    for (const char* name : {"respDiscussionList", "respLivenessDiscussionList"}) {
        // The name is captured by value because it changes with the loop, the list by reference
        // because both handlers fill it. The handler hands the reply on with
        // deliverCodeAndMessage, since the page's callbacks are still expected below. The settle
        // call sees both replies in before the list goes out of scope.
        engine->setReplyHandler(name, [&handled, name](QPEngine& e, const std::string& key, const Json::Value& reply) {
            handled.push_back(std::string(name) + " " + key);
            e.deliverCodeAndMessage(key, reply);
        });
    }
    Page* page = new Page();
    engine->request("/comment/game/list", "GET", object({{"game_id", 1}, {"pageindex", 1}}), page, &Page::done);
    // The part after the bar selects the handler and is not sent: both requests go to the same
    // path, so the path alone could not tell their replies apart.
    engine->request("/comment/game/list|replycount", "GET", object({{"game_id", 1}, {"pageindex", 1}, {"sorttype", 1}}),
                    page, &Page::other);
    // Two pending requests before the first drain show that they really overlap.
    EXPECT_EQ(engine->pendingRequests(), 2u);
    ASSERT_TRUE(settle());
    // The replies may arrive in either order, so the handled names are compared as sets.
    EXPECT_EQ(std::set<std::string>(handled.begin(), handled.end()),
              (std::set<std::string>{"respDiscussionList /comment/game/list",
                                     "respLivenessDiscussionList /comment/game/list|replycount"}));
    EXPECT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->otherCalls.size(), 1u);
    EXPECT_EQ(server.server->requests("/2/comment/game/list").size(), 2u);
    page->release();
}

TEST_F(DispatcherTest, ATargetDeletedBeforeItsReplyIsNeverCalled)
{
    CommunityServer server;
    useHost(server.url());
    Page* gone = new Page();
    Page* staying = new Page();
    QPEngine* engine = QPEngine::shareQPEngine();
    // Nothing is drained between this request and the release below, so the reply cannot be
    // delivered while the page still exists.
    engine->request("/comment/game/list", "GET", object({{"game_id", 1}}), gone, &Page::done);
    engine->request("/game/image/list", "GET", object({{"game_id", 1}}), staying, &Page::done);
    gone->release();  // deleted: the reply finds no target
    ASSERT_TRUE(settle());
    EXPECT_EQ(staying->calls.size(), 1u);
    // Once the reply has been dealt with, no entry is left under the key, even though nobody could
    // be called.
    EXPECT_FALSE(engine->hasFunction("/comment/game/list"));
    // A later request under the key replaces the entry; the last caller is the one called.
    Page* first = new Page();
    // The page that stays now uses its other callback, so the two calls counted below do not mix
    // with the one it got above.
    engine->request("/game/image/list", "GET", object({{"game_id", 1}}), first, &Page::done);
    engine->request("/game/image/list", "GET", object({{"game_id", 1}}), staying, &Page::other);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(first->calls.empty());
    EXPECT_EQ(staying->otherCalls.size(), 2u) << "both replies find the entry of the last caller";
    first->release();
    staying->release();
}

TEST_F(DispatcherTest, TestModeSwapsTheBaseUrlAndKeepsPathAndQuery)
{
    CommunityServer production;
    CommunityServer test;
    useHost(production.url());
    // Both hosts are set and stay set; the mode alone decides which of the two a request goes to.
    ASSERT_TRUE(QPHttpHelper::setCommunityTestHost(test.url()));
    qp::QPUtils::setTestMode(true);
    Page* page = new Page();
    QPEngine::shareQPEngine()->request("/user/account/list", "GET", object({{"game_id", 1}, {"pageindex", 2}}), page,
                                       &Page::done);
    ASSERT_TRUE(settle());
    // With two separate servers, a request that went to the wrong one, or to both, would show
    // here.
    EXPECT_TRUE(production.server->requests().empty());
    const auto requests = test.server->requests("/2/user/account/list");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "game_id=1&pageindex=2");
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].code, 0);
    page->release();
}

TEST_F(DispatcherTest, HostsAreHttpsOrLoopbackAndASelfSignedServerIsRefused)
{
    for (const char* bad : {"http://community.example.invalid", "ftp://127.0.0.1", "https://h.invalid/",
                            "https://h.invalid?x=1", "http://127.0.0.1.invalid:80", ""}) {
        EXPECT_FALSE(QPHttpHelper::setCommunityHost(bad)) << bad;
    }
    // A refused host changes nothing, so after six refusals the default is still in use.
    EXPECT_EQ(QPHttpHelper::communityHost(), QPHttpHelper::kDefaultHost);
    // The loopback rule also covers the IPv6 address in its brackets, with a port.
    EXPECT_TRUE(QPHttpHelper::isAcceptableHost("http://[::1]:8080"));

    testsupport::HttpsLoopbackServer secure;
    testsupport::LoopbackServer plain;
    plain.replyUnder("/", [](const testsupport::RecordedRequest&) { return ScriptedReply::text(200, "{}"); });
    // The host rule accepts this address, as it is https. The refusal expected below therefore
    // comes from connecting to a server whose certificate is self-signed.
    useHost(secure.url());
    Page* page = new Page();
    QPEngine::shareQPEngine()->request("/user/account/login", "POST",
                                       object({{"email", "a@b.invalid"}, {"password", "pw"}}), page, &Page::done);
    ASSERT_TRUE(settle());
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].code, -1);
    EXPECT_EQ(page->calls[0].message, qp::kConnectErrorText);
    // The login carries a password, so it is not enough that the caller sees an error: the server
    // must not have answered a request, and the plain server must not have received one either.
    EXPECT_EQ(secure.requestsAnswered(), 0);
    EXPECT_TRUE(plain.requests().empty());
    page->release();
}

TEST_F(DispatcherTest, HeaderValuesLoseTheirLineBreaks)
{
    testsupport::LoopbackServer server;
    server.replyUnder("/2/", [](const testsupport::RecordedRequest&) { return ScriptedReply::text(200, "{}"); });
    useHost(server.url());
    QPEngine* engine = QPEngine::shareQPEngine();
    // The header is copied and set again as a whole, so only the app name differs from what the
    // engine would send by itself.
    std::map<std::string, std::string> header = engine->httpHeader();
    // The value holds both kinds of break, a CR with LF and a lone LF. Only the breaks are dropped
    // and the rest is joined, which gives "KelX-Injected: 1mora".
    header["app_name"] = "Kel\r\nX-Injected: 1\nmora";
    engine->setHttpHeader(header);
    engine->request("/user/game/list", object({{"user_id", 1}}));
    ASSERT_TRUE(settle());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("app_name"), "KelX-Injected: 1mora");
    // Had a break been left in, the text after it would have arrived as a header field of its own.
    EXPECT_EQ(requests[0].header("x-injected"), "");
}

TEST_F(DispatcherTest, SignInsAndPostsLeaveNoPasswordOrTokenInTheLogs)
{
    CommunityServer server;
    useHost(server.url());
    const std::string logFile = data.file("platform.log");
    std::string error;
    // There are two places to watch, the recorder's log file and the console. Both are set up
    // before the first request, so that the registration is covered too.
    ASSERT_TRUE(platform::CallRecorder::shared().openLog(logFile, &error)) << error;
    testsupport::LogCapture console;
    QPEngine* engine = QPEngine::shareQPEngine();
    engine->request("/user/account/register",
                    object({{"email", "ada@example.invalid"}, {"password", "pw-Secret-1"}, {"nickname", "Ada"}}));
    ASSERT_TRUE(settle());
    engine->request("/user/account/login", object({{"email", "ada@example.invalid"}, {"password", "pw-Secret-1"}}));
    Json::Value token;
    // The handler is set after the request went out but still in time, because replies are handled
    // only when settle drains the queue. It keeps the token, which the checks at the end search
    // for.
    engine->setReplyHandler(
        "respLogin", [&token](QPEngine&, const std::string&, const Json::Value& reply) { token = reply["token"]; });
    ASSERT_TRUE(settle());
    // An empty token would be found at position 0 of any text, so the last check would say
    // nothing.
    ASSERT_TRUE(token.isString() && !token.asString().empty());
    engine->request("/comment/game/create", object({{"token", token}, {"game_id", 1}, {"content", "hello"}}));
    // This sends the password text as a search word, where it becomes part of a URL. The client
    // logs the URLs of its GET requests, so the value has to be kept out of that line too.
    engine->request("/comment/game/list", object({{"game_id", 1}, {"keyword", "pw-Secret-1"}}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.server->requests("/2/comment/game/create").size(), 1u);
    // The log is closed before it is read, so that nothing written to it is still missing.
    platform::CallRecorder::shared().closeLog();
    std::string logged = testsupport::readFile(logFile);
    for (const std::string& line : console.lines()) {
        logged += line + "\n";
    }
    // A line that must be there shows that the capture works; without it, the two searches below
    // would also pass on an empty log.
    EXPECT_TRUE(console.contains("requestWithGet urlstring = "));
    EXPECT_EQ(logged.find("pw-Secret-1"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(token.asString()), std::string::npos) << logged;
}

TEST(QueryTest, KeysAndValuesAreEscapedOneByOne)
{
    // A space becomes %20 and not a plus, a real plus becomes %2B, and é turns into its two UTF-8
    // bytes, C3 and A9. The slash and the tilde stay as they are.
    EXPECT_EQ(QPHttpHelper::encodeURL("a&b=c d,e/f+é~"), "a%26b%3Dc%20d%2Ce/f%2B%C3%A9~");
    Json::Value params(Json::objectValue);
    params["z"] = "1";
    params["k&y"] = 2.5;
    // This is 2^53 + 1, the first whole number a double cannot hold. On a way through a double it
    // would end in 992 instead of 993.
    params["n"] = static_cast<Json::Int64>(9007199254740993LL);
    params["b"] = true;
    // The pairs come out sorted by key and not in the order they were added. Keys are escaped like
    // values, so "k&y" becomes "k%26y", and true is written as 1.
    EXPECT_EQ(QPHttpHelper::queryOf(params), "b=1&k%26y=2.5&n=9007199254740993&z=1");
    EXPECT_EQ(QPHttpHelper::queryOf(Json::Value(Json::objectValue)), "");
    // Scheme, host, port and query all go, which leaves the kind of path that findReplyRoute takes
    // in the next test.
    EXPECT_EQ(qp::urlPathOf("http://127.0.0.1:5/2/comment/reply/list?x=1"), "/2/comment/reply/list");
}

TEST(RouteTest, TwentyThreeKeysAndTheirVariants)
{
    EXPECT_EQ(qp::qpRoutes().size(), 23u);
    EXPECT_EQ(qp::findRoute("/nope"), nullptr);
    // A variant has an entry of its own, found by the whole key with the bar, while its urlPath is
    // the plain path without it.
    const qp::QPRoute* variant = qp::findRoute("/user/account/list|postcount");
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->method, http::Method::Get);
    EXPECT_STREQ(variant->urlPath, "/user/account/list");
    // The pointers are compared, so the reply has to lead back to the very entry the request used.
    // The path is the one on the server, with /2 in front, and the variant is given separately.
    EXPECT_EQ(qp::findReplyRoute("/2/user/account/list", "postcount"), variant);
    EXPECT_STREQ(qp::findReplyRoute("/2/user/account/list", "")->handler, "respGamePlayerList");
    // An unknown variant finds nothing; it does not fall back to the plain list, whose handler
    // would then take a reply that is not its own.
    EXPECT_EQ(qp::findReplyRoute("/2/user/account/list", "other"), nullptr);
    EXPECT_EQ(qp::findRoute("/message/report/create")->method, http::Method::Post);
}

TEST(ReplyTest, BodiesBecomeReplyObjects)
{
    // A missing error_code means 0, and a number given as text is read as that number. 99999999999
    // is beyond a 32-bit int, whose largest value is 2147483647, and gives -1, as an array does,
    // both without a message. A body that is no JSON object gives -1 with the fixed text.
    struct Case {
        const char* body;
        int code;
        const char* message;
    } cases[] = {
        {"{}", 0, ""},
        {"{\"error_code\":150102,\"error_msg\":\"x\"}", 150102, "x"},
        {"{\"error_code\":\"150102\"}", 150102, ""},
        {"{\"error_code\":99999999999}", -1, ""},
        {"{\"error_code\":[1]}", -1, ""},
        {"[1,2]", -1, "返回格式错误"},
        {"", -1, "返回格式错误"},
        {"<html>", -1, "返回格式错误"},
    };
    for (const Case& c : cases) {
        const Json::Value reply = QPEngine::replyOfBody(c.body);
        EXPECT_EQ(QPEngine::errorCodeOf(reply), c.code) << c.body;
        EXPECT_EQ(QPEngine::errorMessageOf(reply), c.message) << c.body;
    }
    // A hundred thousand nested arrays: a parser that calls itself for each level could run out of
    // stack or give up with an exception. The answer still has to be the -1 of any body that is no
    // object.
    EXPECT_EQ(QPEngine::errorCodeOf(QPEngine::replyOfBody(std::string(100000, '[') + std::string(100000, ']'))), -1);
}

}  // namespace
}  // namespace qptest

// The request layer: descriptions, the reply rules, the access token, the response processor's
// ownership of loaders, and the https rule.
#include <regex>

#include "https_loopback_server.h"
#include "nubo4_requests_support.h"

using nubo4::Nubo4AuthManager;
using nubo4::Nubo4HttpConnInfo;
using nubo4::Nubo4HttpLoader;
using nubo4test::RequestTest;
using testsupport::ScriptedReply;

namespace nubo4test {
namespace {

TEST(ConnInfoTest, QueryKeepsTheOrderEscapesStringsAndWritesNumbersAsTheyAre)
{
    // The parameters are given out of alphabetical order so that sorting would show. Numbers are
    // written as digits, while strings are percent-encoded byte by byte: a space becomes %20, not
    // a plus, and é becomes its two UTF-8 bytes, %C3%A9.
    Nubo4HttpConnInfo get = Nubo4HttpConnInfo::initWithGetRequest(
        "https://api.nubo4.invalid/2/x.json",
        {{"z", std::string("a&b/c d")}, {"count", 42LL}, {"a", std::string("é=?")}});
    EXPECT_EQ(get.params(), "z=a%26b%2Fc%20d&count=42&a=%C3%A9%3D%3F");
    EXPECT_EQ(get.url(), "https://api.nubo4.invalid/2/x.json?" + get.params());
    // Adding a name that exists replaces its value where it stands, so count turns from 42 to 7
    // between z and a; a new name goes to the end.
    get.addParam("count", 7LL);  // keeps its place
    get.addParam("access_token", std::string("t"));
    EXPECT_EQ(get.params(), "z=a%26b%2Fc%20d&count=7&a=%C3%A9%3D%3F&access_token=t");
    // Letters, digits and the four marks - . _ ~ stay as they are; the other characters tried here
    // are escaped, including / and :, so a whole URL can travel as one value.
    EXPECT_EQ(nubo4::URLEncodedString("-._~AZaz09=,!$&'()*+;@?\n\"<>#\t :/"),
              "-._~AZaz09%3D%2C%21%24%26%27%28%29%2A%2B%3B%40%3F%0A%22%3C%3E%23%09%20%3A%2F");

    // The last member, the content type, is left empty; the part gives no file name either, and
    // the request falls back to "f".
    Nubo4HttpConnInfo::FilePart file{"log", "bytes", ""};
    Nubo4HttpConnInfo post = Nubo4HttpConnInfo::initWithPostRequest("https://h.invalid/p",
                                                                    {{"a", std::string("1")}, {"b", 2LL}}, true, &file);
    // A POST keeps its parameters out of the URL; they become form fields in the order given, with
    // numbers turned into text.
    EXPECT_EQ(post.url(), "https://h.invalid/p");
    const http::Request request = post.toRequest();
    ASSERT_EQ(request.fields.size(), 2u);
    EXPECT_EQ(request.fields[1], std::make_pair(std::string("b"), std::string("2")));
    ASSERT_EQ(request.files.size(), 1u);
    EXPECT_EQ(request.files[0].field, "log");
    EXPECT_EQ(request.files[0].fileName, "f");
}

TEST(ReplyRulesTest, TableOfReplies)
{
    // A reply succeeds when it is a JSON object with status 200 and no error code. An error_code
    // is passed on whatever the status, so 500 with 2001 gives 2001. A string is read up to its
    // first non-digit, "2001x" giving 2001. What cannot be read becomes 10002: empty or broken
    // text, a top level that is no object, a 404 without a code, or 99999999999, which does not
    // fit a 32-bit int.
    struct Case {
        long status;
        const char* body;
        bool success;
        int code;
    } cases[] = {
        {200, "", false, 10002},
        {200, "{\"keys\":[]}", true, 0},
        {200, "[1,2]", false, 10002},
        {200, "\"text\"", false, 10002},
        {200, "{\"error_code\":100104}", false, 100104},
        {200, "{\"error_code\":\"2001x\"}", false, 2001},
        {500, "{\"error_code\":2001}", false, 2001},
        {500, "<html>oops</html>", false, 10002},
        {404, "{\"x\":1}", false, 10002},
        {200, "{\"a\":", false, 10002},
        {200, "{\"error_code\":99999999999}", false, 10002},
    };
    for (const Case& c : cases) {
        const nubo4::Nubo4ReplyOutcome outcome = nubo4::evaluateSDKResponse(c.status, c.body);
        EXPECT_EQ(outcome.success, c.success) << c.status << " " << c.body;
        EXPECT_EQ(outcome.errorCode, c.code) << c.status << " " << c.body;
    }
    // Nesting is bounded: a deep reply is no reply.
    EXPECT_EQ(nubo4::evaluateSDKResponse(200, std::string(5000, '[') + std::string(5000, ']')).errorCode, 10002);
}

// Each reply of the API through the token holder ends as one result with its code.
TEST_F(RequestTest, EveryReplyEndsInOneResultAndTheLoaderIsFreed)
{
    issueTokens();
    // One second replaces the fixture's three, so that the slow reply, held back for 1600 ms, is
    // certain to miss it without making the test long.
    nubo4::Nubo4SDKUtils::setRequestTimeoutMs(1000);
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool success;
        int code;
    };
    ScriptedReply cut = ScriptedReply::text(200, "{\"keys\":[1,2,3,4,5,6]}", "application/json");
    // The body breaks off after 6 bytes, so the status of 200 arrives but the JSON does not; the
    // result must be the same 10002 as for no reply.
    cut.cutAfter = 6;
    ScriptedReply slow = ScriptedReply::text(200, "{}", "application/json");
    slow.delayMs = 1600;
    const Case cases[] = {
        {"empty 200", ScriptedReply::text(200, ""), false, 10002},
        {"500 with a code", ScriptedReply::text(500, "{\"error_code\":2001}", "application/json"), false, 2001},
        {"500 HTML", ScriptedReply::text(500, "<html><body>down</body></html>", "text/html"), false, 10002},
        {"200 array", ScriptedReply::text(200, "[1]", "application/json"), false, 10002},
        {"dropped mid-body", cut, false, 10002},
        {"past the time-out", slow, false, 10002},
        {"success", ScriptedReply::text(200, "{\"ok\":1}", "application/json"), true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own per case keeps a late answer, such as the slow one, from being taken
        // for the next case's reply.
        const std::string path = "app/case" + std::to_string(++n) + ".json";
        server.reply("/2/" + path, c.reply);
        // The client is reference counted: the test holds the reference from new and gives it up
        // with release at the end of the round.
        auto* client = new RecordingClient();
        sendThroughAuth(client, path);
        ASSERT_TRUE(drainUntil([&] { return !client->results.empty(); }));
        // One more drain after the first result lets a second one, if wrongly queued, arrive
        // before the count is checked.
        http::mainQueue().drain();
        ASSERT_EQ(client->results.size(), 1u);
        EXPECT_EQ(client->results[0].success(), c.success);
        EXPECT_EQ(client->results[0].errorCode(), c.code);
        EXPECT_EQ(client->results[0].requestId(), 5);
        // The loaders are freed by the SDK, not by the test, on failures and success alike.
        EXPECT_EQ(Nubo4HttpLoader::liveCount(), 0);
        client->release();
    }
    EXPECT_EQ(server.requests("/2/oauth2/authorize.json").size(), 1u) << "one token serves every request";
}

// A refused token: one new token and one resend; refused again, the code reaches the receiver.
TEST_F(RequestTest, ARefusedTokenIsRenewedOncePerRequest)
{
    issueTokens();
    // The reply stays the same for both attempts, so the renewed token is refused too and the
    // retry limit is reached.
    server.reply("/2/app/refused.json", ScriptedReply::text(200, "{\"error_code\":100104}", "application/json"));
    auto* client = new RecordingClient();
    sendThroughAuth(client, "app/refused.json");
    ASSERT_TRUE(drainUntil([&] { return !client->results.empty(); }));
    ASSERT_EQ(client->results.size(), 1u);
    EXPECT_EQ(client->results[0].errorCode(), 100104);
    const auto api = server.requests("/2/app/refused.json");
    // The first send carries tok-1 and the resend tok-2. Two API requests and two token requests
    // show that the second refusal did not start another round.
    ASSERT_EQ(api.size(), 2u);
    EXPECT_EQ(api[0].param("access_token"), "tok-1");
    EXPECT_EQ(api[1].param("access_token"), "tok-2");
    EXPECT_EQ(server.requests("/2/oauth2/authorize.json").size(), 2u);

    // A parse delegate taking the error over: no result at all, loader freed.
    client->results.clear();
    client->takenOver.clear();
    // From here the client keeps errors to itself instead of letting them become results.
    client->letErrorsThrough = false;
    sendThroughAuth(client, "app/refused.json");
    // No result will come, so the end of the request is seen by its loader being freed. The drain
    // that follows gives a stray result the chance to show up.
    ASSERT_TRUE(drainUntil([&] { return Nubo4HttpLoader::liveCount() == 0; }));
    http::mainQueue().drain();
    EXPECT_TRUE(client->results.empty());
    EXPECT_EQ(client->takenOver, std::vector<int>{100104});
    client->release();
}

TEST_F(RequestTest, TheRefusedTokenIssuedAgainGives100103AndNoTokenIsHeld)
{
    // Here the token endpoint hands out the same token again. Resending with a token just refused
    // would be pointless, so the request ends after one API call with 100103 instead of 100104.
    issueTokens(true);
    server.reply("/2/app/refused.json", ScriptedReply::text(200, "{\"error_code\":100104}", "application/json"));
    auto* client = new RecordingClient();
    sendThroughAuth(client, "app/refused.json");
    ASSERT_TRUE(drainUntil([&] { return !client->results.empty(); }));
    ASSERT_EQ(client->results.size(), 1u);
    EXPECT_EQ(client->results[0].errorCode(), 100103);
    // Both the token and the memory of the refused one are empty, so a later request starts
    // afresh.
    EXPECT_EQ(Nubo4AuthManager::defaultInstance()->accessToken(), "");
    EXPECT_EQ(Nubo4AuthManager::defaultInstance()->invalidAccessToken(), "");
    EXPECT_EQ(server.requests("/2/app/refused.json").size(), 1u);
    client->release();
}

TEST_F(RequestTest, TokenFailuresReachTheWaitingRequest)
{
    // The code tells where the token request failed: a body that is not JSON gives 100103, an
    // error code sent by the server is passed on as it is, and an empty or dropped reply gives
    // 10002.
    struct Case {
        const char* name;
        ScriptedReply reply;
        int code;
    } cases[] = {
        {"not JSON", ScriptedReply::text(200, "<html>", "text/html"), 100103},
        {"no token", ScriptedReply::text(200, "{\"error_code\":21327}", "application/json"), 21327},
        {"empty", ScriptedReply::text(200, ""), 10002},
        {"dropped", ScriptedReply::dropped(), 10002},
    };
    // A failed round leaves no token behind, so the next one asks the endpoint again and meets its
    // own reply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/2/oauth2/authorize.json", c.reply);
        auto* client = new RecordingClient();
        sendThroughAuth(client, "app/never.json");
        ASSERT_TRUE(drainUntil([&] { return !client->results.empty(); }));
        EXPECT_EQ(client->results[0].errorCode(), c.code);
        // Without a token the waiting request must not be sent at all; it just receives the
        // failure.
        EXPECT_TRUE(server.requests("/2/app/never.json").empty());
        EXPECT_EQ(Nubo4HttpLoader::liveCount(), 0);
        client->release();
    }
}

TEST_F(RequestTest, AReceiverWithoutTheOperationGetsNothingAndTheLoaderIsFreed)
{
    server.reply("/x.json", ScriptedReply::text(200, "{\"a\":1}", "application/json"));
    auto* events = new EventsOnly();
    // The loader is not released by the test. It has to free itself even when its receiver takes
    // no result, which the live count below confirms.
    Nubo4HttpLoader* loader = Nubo4HttpLoader::initWithId(3);
    loader->setDelegate(events);
    loader->setAppDelegate(events);
    loader->connect(Nubo4HttpConnInfo::initWithGetRequest(server.url("/x.json"), {}));
    // There is no result to wait for, so the test waits for the event that the receiver does
    // count.
    ASSERT_TRUE(drainUntil([&] { return events->posts == 1; }));
    EXPECT_EQ(Nubo4HttpLoader::liveCount(), 0);
    events->release();
}

TEST_F(RequestTest, TheTokenIsStoredStampedAndSurvivesARestart)
{
    issueTokens();
    server.reply("/2/app/a.json", ScriptedReply::text(200, "{\"ok\":1}", "application/json"));
    auto* client = new RecordingClient();
    sendThroughAuth(client, "app/a.json");
    ASSERT_TRUE(drainUntil([&] { return !client->results.empty(); }));
    // The token is stored under the application key that the fixture registered, together with the
    // SDK's version code.
    const Json::Value stored = nubo4::Nubo4SDKUtils::loadDataFromPersistence("key-7", false);
    EXPECT_EQ(stored["access_token"].asString(), "tok-1");
    EXPECT_EQ(stored[nubo4::kSdkVersionCodeKey].asInt(), 20010);
    const auto token = server.requests("/2/oauth2/authorize.json");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].method, "POST");
    EXPECT_EQ(token[0].field("app_key"), "key-7");
    EXPECT_EQ(token[0].field("app_secret"), kSecret);

    restart();
    // The old result must go first, or the wait below would end at once on it.
    client->results.clear();
    sendThroughAuth(client, "app/a.json");
    ASSERT_TRUE(drainUntil([&] { return !client->results.empty(); }));
    EXPECT_TRUE(client->results[0].success());
    // The count is still one after the restart, so the token came from storage and not from the
    // server.
    EXPECT_EQ(server.requests("/2/oauth2/authorize.json").size(), 1u) << "the stored token was used";
    EXPECT_EQ(server.requests("/2/app/a.json").back().param("access_token"), "tok-1");
    client->release();
}

// A form with a file part goes as multipart/form-data with the charset and a boundary of the
// fixed prefix and a fresh UUID (drawn again when the form holds it); the server reads the
// fields and the file whole. A form without one goes url-encoded.
TEST_F(RequestTest, AFormWithAFilePartNamesItsCharsetAndItsOwnBoundary)
{
    server.reply("/form.json", ScriptedReply::text(200, "{\"ok\":1}", "application/json"));
    const std::string first = "0F0E0D0C-0B0A-4908-8706-050403020100";
    const std::string second = "1F1E1D1C-1B1A-4918-8716-151413121110";
    // Sends one form and returns the request as the server recorded it. Passing false gives a null
    // file pointer, which selects the form without a file part.
    const auto post = [&](const std::string& bytes, bool withFile) {
        auto* client = new RecordingClient();
        Nubo4HttpLoader* loader = Nubo4HttpLoader::initWithId(9);
        loader->setDelegate(client);
        loader->setAppDelegate(client);
        const Nubo4HttpConnInfo::FilePart file{"log", bytes, "text/plain"};
        loader->connect(Nubo4HttpConnInfo::initWithPostRequest(server.url("/form.json"),
                                                               {{"app_key", std::string("k&=?/ é")}, {"count", 3LL}},
                                                               true, withFile ? &file : nullptr));
        // EXPECT is used because the lambda returns a value, and gtest's ASSERT macros return
        // without one. The next line therefore checks for an empty list itself before reading the
        // first result.
        EXPECT_TRUE(drainUntil([&] { return !client->results.empty(); }));
        EXPECT_TRUE(!client->results.empty() && client->results[0].success());
        client->release();
        return server.requests("/form.json").back();
    };
    // The pattern is that of a random UUID in capitals: the third group starts with the version 4,
    // the fourth with 8, 9, A or B.
    const std::regex random(
        "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY-"
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    // The length is given because the text holds a NUL, at which a plain C string would end. The
    // 20 bytes are the 19 written and the closing NUL; the line breaks, dashes and 0xff test that
    // the file is not treated as text.
    const std::string bytes("line 1\r\n--\0\xff line 2", 20);
    const testsupport::RecordedRequest one = post(bytes, true);
    const testsupport::RecordedRequest two = post(bytes, true);
    for (const testsupport::RecordedRequest& seen : {one, two}) {
        EXPECT_TRUE(std::regex_match(seen.header("content-type"), random)) << seen.header("content-type");
        EXPECT_EQ(seen.field("app_key"), "k&=?/ é");
        EXPECT_EQ(seen.field("count"), "3");
        ASSERT_NE(seen.file("log"), nullptr);
        EXPECT_EQ(seen.file("log")->fileName, "f");
        EXPECT_EQ(seen.file("log")->contentType, "text/plain");
        EXPECT_EQ(seen.file("log")->content, bytes);
    }
    EXPECT_NE(one.header("content-type"), two.header("content-type")) << "a fresh boundary each time";

    // A file that holds the first boundary: the next UUID serves.
    std::vector<std::string> uuids = {first, second};
    // The source hands out the two UUIDs in turn and holds the list by reference. It has two to
    // give, enough for one clash and one new draw.
    nubo4::Nubo4SDKUtils::setUuidSource([&uuids] {
        const std::string next = uuids.front();
        uuids.erase(uuids.begin());
        return next;
    });
    // The file contains a full delimiter line made with the first UUID. Used as the boundary, it
    // would split the file in two at that point.
    const std::string holding = "a\r\n--0xKhTmLbOuNdArY-" + first + "\r\nb";
    const testsupport::RecordedRequest drawnAgain = post(holding, true);
    // The source is taken away before the list it refers to goes out of scope, and later forms
    // draw fresh UUIDs again.
    nubo4::Nubo4SDKUtils::setUuidSource(nullptr);
    EXPECT_EQ(drawnAgain.header("content-type"),
              "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY-" + second);
    ASSERT_NE(drawnAgain.file("log"), nullptr);
    EXPECT_EQ(drawnAgain.file("log")->content, holding);

    const testsupport::RecordedRequest plain = post("", false);
    EXPECT_EQ(plain.header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(plain.field("app_key"), "k&=?/ é");
    EXPECT_TRUE(plain.files.empty());
}

// Secret and tokens travel over https with the certificate checked, or to the loopback address.
TEST_F(RequestTest, NoSecretOverPlainHttpAndCertificatesAreChecked)
{
    // The server speaks https but with a self-signed certificate, so the connection has to fail
    // before a request is answered. The plain http server of the fixture is still running, which
    // lets the test see that there was no fallback to it.
    testsupport::HttpsLoopbackServer https;
    useServer(https.url());
    auto* client = new RecordingClient();
    sendThroughAuth(client, "app/a.json");
    ASSERT_TRUE(drainUntil([&] { return !client->results.empty(); }));
    EXPECT_EQ(client->results[0].errorCode(), 10002);
    EXPECT_EQ(https.requestsAnswered(), 0) << "a self-signed certificate is refused";
    EXPECT_TRUE(server.requests().empty()) << "nothing went over http instead";

    // Cleared so that the next wait is for the second request's result and not satisfied by the
    // first.
    client->results.clear();
    // This host is neither https nor the loopback address, so the token request, which would carry
    // the secret, is refused before sending and the receiver still gets its 10002.
    useServer("http://api.nubo4.invalid");
    sendThroughAuth(client, "app/a.json");
    ASSERT_TRUE(drainUntil([&] { return !client->results.empty(); }));
    EXPECT_EQ(client->results[0].errorCode(), 10002);
    EXPECT_EQ(Nubo4AuthManager::defaultInstance()->tokenRequestsInFlight(), 0) << "no token request went out";
    client->release();
}

}  // namespace
}  // namespace nubo4test

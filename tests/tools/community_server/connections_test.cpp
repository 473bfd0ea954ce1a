// The servers' connections: slow senders and idle keep-alive connections hold no worker, heads,
// bodies and idle connections end after their time, unreadable requests are refused at once
// and closed, a dropped reply sends nothing, a port in use is not shared, long posts are kept,
// and the publisher server bounds what it keeps, in count and in bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "community_test_support.h"
#include "publisher_server/publisher_routes.h"

using namespace communitytest;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

// Reads until the peer closes the connection, waiting at most `rounds` seconds in all; while
// nothing comes, `quiet` runs once a second (a slow sender's next byte). What came, and
// whether the peer closed.
std::pair<std::string, bool> readUntilClosed(int fd, int rounds, const std::function<void()>& quiet = {})
{
    std::string got;
    for (int i = 0; i < rounds; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) {
            if (quiet) {
                quiet();
            }
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return {got, true};
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    return {got, false};
}

// Sockets that each send a request's head a line at a time, a line every half second, until
// stopped, and sockets that made one request and then wait idle on their keep-alive connection.
class HeldConnections {
public:
    HeldConnections(int port, const std::string& target, int slow, int idle)
    {
        for (int i = 0; i < idle; ++i) {
            const int fd = connectTo(port);
            if (fd >= 0 && exchangeOn(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").empty()) {
                ADD_FAILURE() << "an idle connection's first request got no reply";
            }
            m_fds.push_back(fd);
        }
        for (int i = 0; i < slow; ++i) {
            const int fd = connectTo(port);
            sendText(fd, "GET " + target + " HTTP/1.1\r\n");
            m_slow.push_back(fd);
        }
        m_trickle = std::thread([this] {
            for (int line = 0; !m_stop; ++line) {
                for (int fd : m_slow) {
                    sendText(fd, "X-Line-" + std::to_string(line) + ": slow\r\n");
                }
                for (int i = 0; i < 5 && !m_stop; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
    }
    ~HeldConnections()
    {
        m_stop = true;
        m_trickle.join();
        for (int fd : m_fds) ::close(fd);
        for (int fd : m_slow) ::close(fd);
    }

private:
    std::vector<int> m_fds, m_slow;
    std::atomic<bool> m_stop{false};
    std::thread m_trickle;
};

std::string lower(std::string text)
{
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

}  // namespace

// Far more slow senders and idle keep-alive connections than workers: a normal call is still
// answered while they are held (their senders keep each line within the read time-out).
TEST(ServerConnections, SlowSendersAndIdleConnectionsHoldNoWorker)
{
    Community c;
    c.mount();
    HeldConnections held(c.server->port(), "/2/comment/game/list?game_id=1", LoopbackServer::kDefaultWorkers + 16,
                         LoopbackServer::kDefaultWorkers + 16);
    const Reply list = c.get("/2/comment/game/list", {{"game_id", "1"}});
    EXPECT_EQ(CURLE_OK, list.code);
    EXPECT_EQ(0, list.errorCode()) << list.body;
    EXPECT_EQ(0, c.join("ann").errorCode());
}

// A head sent slower than its limit, a body that stops, an idle keep-alive connection: the
// server closes each.
TEST(ServerConnections, SlowHeadsAndBodiesAndIdleConnectionsAreClosed)
{
    LoopbackServer::Options options;
    options.headTimeoutMs = 300;
    options.bodyTimeoutMs = 300;
    options.idleTimeoutMs = 300;
    LoopbackServer server(options);
    server.reply("/x", ScriptedReply::text(200, "ok"));
    struct Case {
        const char* what;
        std::string first;    // sent at once
        std::string trickle;  // then once a second while the server keeps the connection
    };
    const Case cases[] = {
        {"a connection that never sends", "", ""},
        {"a head a line at a time", "GET /x HTTP/1.1\r\n", "X-Slow: 1\r\n"},
        {"a body that stops short", "POST /x HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc", "d"},
        {"an idle keep-alive connection", "GET /x HTTP/1.1\r\n\r\n", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const int fd = connectTo(server.port());
        ASSERT_GE(fd, 0);
        sendText(fd, test.first);
        const auto [got, closed] = readUntilClosed(fd, 60, [&] {
            if (!test.trickle.empty()) {
                sendText(fd, test.trickle);
            }
        });
        EXPECT_TRUE(closed);
        ::close(fd);
    }
    // Still serving.
    EXPECT_EQ("ok", exchange("GET", server.url("/x")).body);
}

// A head that cannot be read is answered at once (the client still sending, slowly) and the
// connection closed: nothing waits for a body the server will not take.
TEST(ServerConnections, UnreadableRequestsAreRefusedAtOnceAndClosed)
{
    Community c;
    c.mount();
    struct Case {
        const char* what;
        std::string head;
        int status;
    };
    const std::string login =
        "POST /2/user/account/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n";
    const Case cases[] = {
        {"a length over the cap",
         login + "Content-Length: " + std::to_string(community::kMaxRequestBytes + 1) + "\r\n\r\n", 413},
        {"a negative length", login + "Content-Length: -5\r\n\r\n", 400},
        {"a length that is no number", login + "Content-Length: 12abc\r\n\r\n", 400},
        {"an absurd length", login + "Content-Length: 99999999999999999999999999999\r\n\r\n", 400},
        {"two lengths", login + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"a broken request line", "GARBAGE\r\n\r\n", 400},
        {"a head over its limit",
         "GET /2/comment/game/list HTTP/1.1\r\nX-Big: " + std::string(LoopbackServer::kMaxHeadBytes, 'h') + "\r\n\r\n",
         431},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const int fd = connectTo(c.server->port());
        ASSERT_GE(fd, 0);
        sendText(fd, test.head);
        const auto [got, closed] = readUntilClosed(fd, 60, [fd] { sendText(fd, "a"); });
        ::close(fd);
        EXPECT_TRUE(closed);
        EXPECT_EQ(test.status, statusOf(got)) << got.substr(0, 200);
        const size_t body = got.find("\r\n\r\n");
        ASSERT_NE(std::string::npos, body);
        EXPECT_NE(std::string::npos, got.find("\"error_code\":100", body)) << got;
    }
    EXPECT_EQ(0, c.join("ann").errorCode());
}

// What a script asks for shows on the wire: a dropped reply sends no byte, a reply cut after 0
// bytes its head only; a script that throws answers 500 without the exception's text.
TEST(ServerConnections, RepliesEndAsScriptedAndExceptionsStayInside)
{
    LoopbackServer server;
    ScriptedReply headOnly = ScriptedReply::text(200, "body never sent");
    headOnly.cutAfter = 0;
    server.reply("/dropped", ScriptedReply::dropped());
    server.reply("/head-only", headOnly);
    server.reply("/throws", [](const RecordedRequest&) -> ScriptedReply { throw std::out_of_range("secret detail"); });
    struct Case {
        const char* path;
        int status;  // 0: no byte at all
        bool body;
    };
    const Case cases[] = {{"/dropped", 0, false}, {"/head-only", 200, false}, {"/throws", 500, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        const int fd = connectTo(server.port());
        sendText(fd, std::string("GET ") + test.path + " HTTP/1.1\r\nConnection: close\r\n\r\n");
        const auto [got, closed] = readUntilClosed(fd, 30);
        ::close(fd);
        EXPECT_TRUE(closed);
        EXPECT_EQ(test.status, statusOf(got)) << got;
        EXPECT_EQ(std::string::npos, got.find("body never sent"));
        EXPECT_EQ(std::string::npos, got.find("secret detail")) << got;
        EXPECT_EQ(std::string::npos, got.find("EXCEPTION_WHAT")) << got;
    }

    // The community's drop fault alike.
    Community c;
    community::Fault drop;
    std::string error;
    ASSERT_TRUE(community::parseFault("/comment/game/list=drop", &drop, &error)) << error;
    c.mount({drop});
    const int fd = connectTo(c.server->port());
    sendText(fd, "GET /2/comment/game/list?game_id=1 HTTP/1.1\r\n\r\n");
    const auto [got, closed] = readUntilClosed(fd, 30);
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_EQ("", got);
}

TEST(ServerConnections, ASecondServerOnAPortInUseDoesNotStart)
{
    LoopbackServer first;
    ASSERT_TRUE(first.listening());
    LoopbackServer::Options options;
    options.port = first.port();
    LoopbackServer second(options);
    EXPECT_FALSE(second.listening());
    first.reply("/x", ScriptedReply::text(200, "first"));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ("first", exchange("GET", first.url("/x")).body);
    }
}

// Every post the texts' limit allows is stored, however it is sent: url-encoded (where one
// character may take nine bytes), multipart or JSON.
TEST(CommunityLongPosts, EveryTextWithinTheLimitIsStored)
{
    Community c;
    c.mount();
    const std::string token = c.join("ann")["token"].asString();
    std::string castles;
    for (int i = 0; i < 950; ++i) castles += "城";
    std::string spaced;
    while (spaced.size() < community::kMaxContentBytes) spaced += "a b&c=";
    spaced.resize(community::kMaxContentBytes);
    struct Case {
        const char* what;
        std::string content;
        bool multipart;
    };
    const Case cases[] = {
        {"950 castles url-encoded", castles, false},
        {"4,000 bytes url-encoded", spaced, false},
        {"4,000 bytes in a multipart form", spaced, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const Pairs post = {{"token", token}, {"game_id", "1"}, {"content", test.content}};
        const std::vector<Part> parts =
            test.multipart ? std::vector<Part>{{"images0", pictureBytes("long")}} : std::vector<Part>{};
        const Reply created = c.post("/2/comment/game/create", post, parts);
        ASSERT_EQ(0, created.errorCode()) << created.status << " " << created.body;
        const Reply list = c.get("/2/comment/game/list", {{"game_id", "1"}});
        ASSERT_EQ(test.content, list["qnas"][0]["content"].asString());
        const std::string qna = std::to_string(list["qnas"][0]["qna_id"].asInt64());
        const Reply reply =
            c.post("/2/comment/reply/create", {{"token", token}, {"qna_id", qna}, {"content", test.content}}, parts);
        ASSERT_EQ(0, reply.errorCode()) << reply.body;
        EXPECT_EQ(test.content, c.get("/2/comment/reply/list", {{"qna_id", qna}})["replies"][0]["content"].asString());
    }
    Json::Value json;
    json["token"] = token;
    json["game_id"] = "1";
    json["content"] = castles;
    const Reply asJson = exchange("POST", c.url("/2/comment/game/create"), {}, {}, "",
                                  Json::writeString(Json::StreamWriterBuilder(), json), "application/json");
    EXPECT_EQ(0, asJson.errorCode()) << asJson.body;
    // One byte over the text limit is a bad parameter, not a body too large.
    const Reply over =
        c.post("/2/comment/game/create", {{"token", token}, {"game_id", "1"}, {"content", spaced + "x"}});
    EXPECT_EQ(400, over.status);
    EXPECT_EQ(community::kBadRequest, over.errorCode());
}

// Names under "/static/" that are no stored picture: 404 with the not-found code, logged so.
TEST(CommunityUploads, EveryNameThatIsNoStoredPictureIsNotFound)
{
    Community c;
    c.mount();
    const char* names[] = {
        "x",
        "short.jpg",
        "0123456789abcdef0123456789abcdef",
        "0123456789abcdef0123456789abcdef.jp",
        "0123456789abcdef0123456789abcdef.gif",
        "0123456789ABCDEF0123456789abcdef.jpg",
        "../../../../../../../../etc/passwd.jpg",
        "..%2f..%2f..%2f..%2f..%2f..%2fetc%2fhosts",
        "0123456789abcdef0123456789abcdef.jpg.part",
        "",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Sent as it is (a client would take out the dot segments).
        const int fd = connectTo(c.server->port());
        const std::string reply = exchangeOn(fd, std::string("GET /static/") + name + " HTTP/1.1\r\n\r\n");
        ::close(fd);
        EXPECT_EQ(404, statusOf(reply)) << reply;
        EXPECT_NE(std::string::npos, reply.find("\"error_code\":150106")) << reply;
        EXPECT_EQ(std::string::npos, lower(reply).find("what")) << reply;
    }
    const std::string log = c.logText();
    EXPECT_EQ(std::string::npos, log.find("\"status\":200")) << log;
    EXPECT_EQ(std::string::npos, log.find("\"status\":500")) << log;
}

// A profile update refuses what registration refuses: an empty nickname, control characters
// and direction marks, and an unknown sex.
TEST(CommunityAccounts, AProfileUpdateIsCheckedAsARegistrationIs)
{
    Community c;
    c.mount();
    const std::string token = c.join("ann")["token"].asString();
    struct Case {
        const char* what;
        Pairs params;
        bool taken;
    };
    const Case cases[] = {
        {"an empty nickname", {{"nickname", ""}}, false},
        {"a blank nickname", {{"nickname", "   "}}, false},
        {"a control character", {{"nickname", "An\x01n"}}, false},
        {"a line break", {{"nickname", "An\nn"}}, false},
        {"a direction override",
         {{"nickname",
           "\xE2\x80\xAE"
           "nna"}},
         false},
        {"a direction isolate",
         {{"nickname",
           "\xE2\x81\xA7"
           "nna"}},
         false},
        {"sex 7", {{"sex", "7"}}, false},
        {"sex as a word", {{"sex", "female"}}, false},
        {"a nickname of letters", {{"nickname", "Änne 城"}}, true},
        {"sex f", {{"sex", "f"}}, true},
        {"sex 1", {{"sex", "1"}}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Pairs params = test.params;
        params.emplace_back("token", token);
        const Reply reply = c.post("/2/user/account/update", params);
        if (test.taken) {
            EXPECT_EQ(0, reply.errorCode()) << reply.body;
        } else {
            EXPECT_EQ(400, reply.status) << reply.body;
            EXPECT_EQ(community::kBadRequest, reply.errorCode()) << reply.body;
        }
    }
    const Reply member = c.post("/2/user/account/update", {{"token", token}});
    EXPECT_EQ("Änne 城", member["nickname"].asString()) << member.body;
    EXPECT_EQ(1, member["sex"].asInt());
    for (const char* bad : {"B\x01ob",
                            "\xE2\x80\xAE"
                            "bob",
                            " "}) {
        const Reply refused = c.post("/2/user/account/register",
                                     {{"email", "bob@example.invalid"}, {"password", "pw"}, {"nickname", bad}});
        EXPECT_EQ(400, refused.status) << refused.body;
    }
}

// publisher-server keeps the latest requests only and refuses bodies over its cap.
TEST(PublisherServer, KeepsTheLatestRequestsAndCapsBodies)
{
    publisherserver::Seed seed;
    LoopbackServer server(publisherserver::Routes::serverOptions());
    publisherserver::Routes routes(server, seed);
    const std::string log(1000, 'l');
    for (size_t i = 0; i < publisherserver::Routes::kRequestsKept + 20; ++i) {
        ASSERT_EQ(200, exchange("POST", server.url("/log"), {}, {}, "", log, "text/plain").status);
    }
    EXPECT_EQ(publisherserver::Routes::kRequestsKept, server.requests().size());
    const std::string tooLarge(publisherserver::Routes::kMaxBodyBytes + 1, 'l');
    EXPECT_EQ(413, exchange("POST", server.url("/log"), {}, {}, "", tooLarge, "text/plain").status);
    EXPECT_EQ(publisherserver::Routes::kRequestsKept, server.requests().size());
}

// What publisher-server keeps is bounded in bytes, not only in count: a kept request holds the
// first bytes of its body, fields and parts with their whole sizes, a kept post the first bytes
// of its status and picture with the picture's whole size.
TEST(PublisherServer, KeepsTheFirstBytesOfLargeRequestsAndPosts)
{
    using publisherserver::Routes;
    publisherserver::Seed seed;
    seed.apps["app"] = "secret";
    LoopbackServer server(Routes::serverOptions());
    Routes routes(server, seed);
    const std::string token =
        exchange("POST", server.url("/2/oauth2/authorize.json"), {{"app_key", "app"}, {"app_secret", "secret"}})
            .json["access_token"]
            .asString();
    ASSERT_NE("", token);
    std::string picture(3 * 1024 * 1024, '\0');
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7 / 5);
    const std::string longStatus(1024 * 1024, 's');
    struct Case {
        std::string status;
        bool withPicture;
    };
    const Case cases[] = {{"The mill turns.", true}, {"The harbour is busy.", true}, {longStatus, false}};
    for (const Case& test : cases) {
        const std::vector<Part> parts =
            test.withPicture ? std::vector<Part>{{"pic", picture, "town.jpg", "image/jpg"}} : std::vector<Part>{};
        const Reply posted = exchange("POST", server.url("/2/statuses/pic_update.json"),
                                      {{"access_token", token},
                                       {"sns_id", "sina_weibo"},
                                       {"sns_access_token", Routes::kSnsToken},
                                       {"status", test.status}},
                                      parts);
        ASSERT_EQ(200, posted.status) << posted.body.substr(0, 200);
    }
    const std::string log(3 * 1024 * 1024, 'l');
    ASSERT_EQ(200, exchange("POST", server.url("/log"), {}, {}, "", log, "text/plain").status);

    const std::vector<RecordedRequest> kept = server.requests();
    ASSERT_EQ(5u, kept.size());
    for (const RecordedRequest& request : kept) {
        SCOPED_TRACE(request.path);
        size_t bytes = request.body.size();
        for (const auto& field : request.fields) bytes += field.first.size() + field.second.size();
        for (const auto& part : request.files) bytes += part.content.size();
        EXPECT_LE(bytes, Routes::kRecordBytesKept);
    }
    const RecordedRequest& withPicture = kept[1];
    EXPECT_TRUE(withPicture.trimmed);
    EXPECT_EQ("sina_weibo", withPicture.field("sns_id"));
    EXPECT_EQ("The mill turns.", withPicture.field("status"));
    EXPECT_GT(withPicture.bodySize, picture.size());
    ASSERT_EQ(1u, withPicture.files.size());
    EXPECT_EQ("town.jpg", withPicture.files[0].fileName);
    EXPECT_EQ(picture.size(), withPicture.files[0].size);
    EXPECT_GT(withPicture.files[0].content.size(), 0u);
    EXPECT_EQ(0, picture.compare(0, withPicture.files[0].content.size(), withPicture.files[0].content));
    const RecordedRequest& upload = kept[4];
    EXPECT_TRUE(upload.trimmed);
    EXPECT_EQ(log.size(), upload.bodySize);
    EXPECT_EQ(log.substr(0, Routes::kRecordBytesKept), upload.body);

    const std::vector<Routes::Post> posts = routes.posts();
    ASSERT_EQ(3u, posts.size());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cases[i].status, posts[i].status);
        EXPECT_EQ("image/jpg", posts[i].picType);
        EXPECT_EQ(picture.size(), posts[i].picSize);
        EXPECT_EQ(picture.substr(0, Routes::kPostBytesKept), posts[i].picContent);
    }
    EXPECT_EQ(longStatus.substr(0, Routes::kPostBytesKept), posts[2].status);
    EXPECT_EQ(0u, posts[2].picSize);
    // Small requests stay whole.
    ASSERT_EQ(200, exchange("POST", server.url("/log"), {}, {}, "", "short log", "text/plain").status);
    EXPECT_FALSE(server.requests().back().trimmed);
    EXPECT_EQ("short log", server.requests().back().body);
}

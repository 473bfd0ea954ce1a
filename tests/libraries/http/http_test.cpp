/*
 * Sends requests through the http library to servers on the loopback address and checks what the
 * completions receive. A worker carries out the transfer, then the completion waits in a
 * ManualQueue until the test's own thread drains it; exchange() joins both steps into one blocking
 * call. Workers, their limit and the default queue belong to the whole process, so tests that
 * change them have to put them back. Where a test must catch a transfer or completion midway, it
 * polls with a bound before acting. The last test needs no server and checks the URL helpers
 * alone.
 */
#include "http/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server/loopback_server.h"
#include "queue_drain.h"

using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = std::make_shared<http::ManualQueue>();
        mainThread = std::this_thread::get_id();
    }
    void TearDown() override
    {
        // Some tests lower the limit to 1 or 2; restoring 4 keeps that from reaching the next
        // test. Workers stopped by shutdown() start again with the next send.
        http::shutdown();
        http::setWorkerLimit(4);
    }

    // Sends and drains the queue until the completion ran (at most about 5 s).
    http::Response exchange(const http::Request& request)
    {
        // If the completion does not run in time, the failed expectation is recorded and the
        // caller gets this default Response.
        http::Response result;
        bool done = false;
        http::send(
            request,
            [&](const http::Response& response) {
                result = response;
                done = true;
                EXPECT_EQ(mainThread, std::this_thread::get_id());
            },
            queue);
        // Completions run only while the queue is drained, so this holds even for a URL that is
        // refused, such as the empty one in the failure test.
        EXPECT_FALSE(done) << "never inside send";
        EXPECT_TRUE(drainUntil([&] { return done; }));
        return result;
    }

    template <class Predicate>
    bool drainUntil(Predicate predicate, int timeoutMs = 5000)
    {
        return testsupport::drainUntil(*queue, predicate, timeoutMs);
    }

    // Watches transfers only and does not drain the queue: when it returns true, completions may
    // still be waiting there. At the deadline it returns false and leaves the verdict to the
    // caller.
    static bool waitForIdle(int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (http::activeTransfers() > 0) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The fixture's reference keeps the queue alive for the test; a completion whose queue has
    // been destroyed is dropped.
    std::shared_ptr<http::ManualQueue> queue;
    std::thread::id mainThread;
};

}  // namespace

TEST_F(HttpTest, GetDeliversStatusBodyAndHeadersOnTheQueue)
{
    LoopbackServer server;
    ScriptedReply reply = ScriptedReply::text(203, "hello\0world", "text/x-test");
    // A literal converted to a string ends at its first zero byte, which would leave "hello". The
    // explicit length of 11 keeps the zero and "world", so the test shows that the body is not
    // handled as a C string.
    reply.body = std::string("hello\0world", 11);
    reply.headers = {{"X-Answer", "42"}};
    server.reply("/a", reply);

    const http::Response response = exchange(http::Request::get(server.url("/a?x=1&y=a%20b")));
    EXPECT_TRUE(response.succeeded());
    EXPECT_EQ(203, response.status);
    EXPECT_EQ(std::string("hello\0world", 11), response.body);
    // The server sent "X-Answer"; the lookup has to ignore case.
    EXPECT_EQ("42", response.header("x-answer"));
    EXPECT_EQ("text/x-test", response.header("content-type"));

    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("GET", seen[0].method);
    EXPECT_EQ("/a", seen[0].path);
    EXPECT_EQ("a b", seen[0].param("y"));
    EXPECT_EQ(0, http::pendingExchanges());
}

TEST_F(HttpTest, FormPostsAreUrlEncodedOrMultipart)
{
    LoopbackServer server;
    server.reply("/form", ScriptedReply::text(200, "{}", "application/json"));
    // The values hold the characters that separate form fields, letters outside ASCII, and nothing
    // at all: the empty field must still arrive.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"app_key", "k&=?/ 1"}, {"name", "Grüße"}, {"empty", ""}};

    // Without file parts: one url-encoded body.
    http::Response response = exchange(http::Request::post(server.url("/form"), fields));
    ASSERT_TRUE(response.succeeded()) << response.error;
    // With a file part: a multipart form, the fields first.
    http::Request multipart = http::Request::post(server.url("/form"), fields);
    const std::string bytes("\x1f\x8b\0binary\r\n--", 12);
    // The empty content type is deliberate: the server must see application/octet-stream for this
    // part, while the picture keeps its own type.
    multipart.files.push_back({"log", "f", "", bytes});
    multipart.files.push_back({"picture", "p.png", "image/png", "png"});
    response = exchange(multipart);
    ASSERT_TRUE(response.succeeded()) << response.error;

    const std::vector<RecordedRequest> seen = server.requests("/form");
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("POST", seen[0].method);
    EXPECT_EQ("application/x-www-form-urlencoded; charset=utf-8", seen[0].header("content-type"));
    EXPECT_EQ(fields, seen[0].fields);
    EXPECT_TRUE(seen[0].files.empty());

    // Only the start is compared, because the library picks the boundary that follows.
    EXPECT_EQ(0u, seen[1].header("content-type").rfind("multipart/form-data", 0));
    // (The server hands parts over by name.)
    EXPECT_THAT(seen[1].fields, ::testing::UnorderedElementsAreArray(fields));
    ASSERT_EQ(2u, seen[1].files.size());
    EXPECT_EQ("f", seen[1].file("log")->fileName);
    EXPECT_EQ("application/octet-stream", seen[1].file("log")->contentType);
    EXPECT_EQ(bytes, seen[1].file("log")->content);
    EXPECT_EQ("image/png", seen[1].file("picture")->contentType);
}

// A boundary of the caller's: the header names it after the charset, the server finds every
// part by it; a boundary that is no boundary, or that occurs in the form, sends nothing.
TEST_F(HttpTest, AMultipartFormWithTheCallersBoundary)
{
    LoopbackServer server;
    server.reply("/form", ScriptedReply::text(200, "{}", "application/json"));
    const std::string boundary = "0xKhTmLbOuNdArY-0F0E0D0C-0B0A-4908-8706-050403020100";
    http::Request request = http::Request::post(server.url("/form"), {{"app_key", "k&=?/ 1"}, {"name", "Grüße\r\n"}});
    // After a line break the content holds "--" and the first 16 characters of the boundary. Such
    // a near miss must neither be refused nor end the part early.
    const std::string bytes("\x1f\x8b\0binary\r\n--0xKhTmLbOuNdArY-\r\n", 30);
    request.files.push_back({"log", "f", "", bytes});
    // The quote in the name has to arrive as %22, and the line break in the type has to go.
    // Otherwise the name would end early and the rest of the type would become a header line of
    // its own.
    request.files.push_back({"pic\"ture", "p.png", "image/png\r\nX-Evil: 1", "png"});
    request.multipartBoundary = boundary;
    const http::Response response = exchange(request);
    ASSERT_TRUE(response.succeeded()) << response.error;

    const std::vector<RecordedRequest> seen = server.requests("/form");
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("multipart/form-data; charset=utf-8; boundary=" + boundary, seen[0].header("content-type"));
    EXPECT_THAT(seen[0].fields, ::testing::UnorderedElementsAreArray(request.fields));
    ASSERT_EQ(2u, seen[0].files.size());
    ASSERT_NE(nullptr, seen[0].file("log"));
    EXPECT_EQ("f", seen[0].file("log")->fileName);
    EXPECT_EQ("application/octet-stream", seen[0].file("log")->contentType);
    EXPECT_EQ(bytes, seen[0].file("log")->content);
    ASSERT_NE(nullptr, seen[0].file("pic%22ture"));
    EXPECT_EQ("image/pngX-Evil: 1", seen[0].file("pic%22ture")->contentType);
    EXPECT_EQ("png", seen[0].file("pic%22ture")->content);

    struct Case {
        const char* what;
        std::string boundary;
        std::string field;
    };
    // Every request below carries a file with the content "--0F0E", so the last row collides with
    // the file and the "XyZ" row with its field. The first three are refused for the boundary
    // itself; 71 characters is one too many.
    const Case refused[] = {
        {"a space at the end", "abc ", "x"},
        {"a character boundaries do not take", "abc;def", "x"},
        {"71 characters", std::string(71, 'a'), "x"},
        {"in a field", "XyZ", "before\r\n--XyZ\r\nafter"},
        {"in a file", "0F0E", "x"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        http::Request bad = http::Request::post(server.url("/form"), {{"f", c.field}});
        bad.files.push_back({"log", "f", "", "--0F0E"});
        bad.multipartBoundary = c.boundary;
        std::string error;
        // A refusal is an empty body plus an error text. The same text must come back through
        // send() as a Transfer failure, so the caller learns the reason either way.
        EXPECT_EQ("", http::multipartBody(bad, &error));
        EXPECT_FALSE(error.empty());
        const http::Response failed = exchange(bad);
        EXPECT_EQ(http::Failure::Transfer, failed.failure);
        EXPECT_EQ(error, failed.error);
    }
    EXPECT_EQ(1u, server.requests("/form").size()) << "nothing sent with an unusable boundary";
    // 70 characters of every kind boundaries take are a boundary.
    http::Request longest = http::Request::post(server.url("/form"), {{"f", "x"}});
    longest.files.push_back({"log", "f", "", "y"});
    // 13 different characters, 56 times "a" and the "Z" make 70. The space is allowed here because
    // it is not the last character.
    longest.multipartBoundary = "'()+_,-./:=? " + std::string(56, 'a') + "Z";
    ASSERT_EQ(70u, longest.multipartBoundary.size());
    // Filled beforehand to show that success clears a text left from an earlier call.
    std::string error = "stale";
    EXPECT_NE("", http::multipartBody(longest, &error));
    EXPECT_EQ("", error);
}

TEST_F(HttpTest, FailuresAreReportedByKindAndNeverAsAReply)
{
    LoopbackServer server;
    server.reply("/big", ScriptedReply::text(200, std::string(5000, 'x')));
    ScriptedReply chunked = ScriptedReply::text(200, std::string(5000, 'y'));
    // A chunked reply does not announce its length, so the cap has to be enforced while the bytes
    // arrive.
    chunked.chunked = true;
    server.reply("/chunked", chunked);
    ScriptedReply cut = ScriptedReply::text(200, std::string(800, 'z'));
    // Both the 300 bytes sent and the 800 promised are below the cap of 1000, so this must be
    // reported as Transfer and not as TooLarge.
    cut.cutAfter = 300;
    server.reply("/cut", cut);
    server.reply("/dropped", ScriptedReply::dropped());
    ScriptedReply slow = ScriptedReply::text(200, "late");
    slow.delayMs = 1500;
    server.reply("/slow", slow);
    testsupport::SilentServer silent;

    struct Case {
        const char* name;
        std::string url;
        http::Failure failure;
        long timeoutMs = 5000;  // only the time-outs wait less
        // The failed handshake takes the plain server's answer, which comes late under
        // ThreadSanitizer on a busy machine: that case waits longer to connect.
        long connectTimeoutMs = 1000;
    };
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/",
         http::Failure::Connect},
        {"server that never answers", silent.url("/x"), http::Failure::Timeout, 400},
        {"reply slower than the time-out", server.url("/slow"), http::Failure::Timeout, 400},
        {"reply above the cap", server.url("/big"), http::Failure::TooLarge},
        {"chunked reply above the cap", server.url("/chunked"), http::Failure::TooLarge},
        {"reply cut off", server.url("/cut"), http::Failure::Transfer},
        {"connection dropped", server.url("/dropped"), http::Failure::Transfer},
        // https stays https: the plain server cannot complete the handshake.
        {"https to a plain server", "https://127.0.0.1:" + std::to_string(server.port()) + "/big", http::Failure::Tls,
         5000, 10000},
        {"not http", "file:///etc/hostname", http::Failure::BadUrl},
        {"ftp", "ftp://127.0.0.1/x", http::Failure::BadUrl},
        {"empty", "", http::Failure::BadUrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http::Request request = http::Request::get(c.url);
        request.connectTimeoutMs = c.connectTimeoutMs;
        request.timeoutMs = c.timeoutMs;
        request.maxReplyBytes = 1000;
        const http::Response response = exchange(request);
        // Names are compared instead of enum values, so a mismatch prints readable words.
        EXPECT_EQ(http::failureName(c.failure), std::string(http::failureName(response.failure))) << response.error;
        EXPECT_FALSE(response.error.empty());
        EXPECT_FALSE(response.succeeded());
        // Holds for the big reply too, although the server answered it with 200: no status and no
        // partial body may pass for a reply.
        EXPECT_EQ(0, response.status);
        EXPECT_TRUE(response.body.empty());
    }

    // An error status is a reply, not a failure.
    server.reply("/error", ScriptedReply::text(500, "<html>oops</html>", "text/html"));
    const http::Response error = exchange(http::Request::get(server.url("/error")));
    // transferred() says that a reply arrived, succeeded() also looks at its status: a 500 is the
    // first without the second.
    EXPECT_TRUE(error.transferred());
    EXPECT_FALSE(error.succeeded());
    EXPECT_EQ(500, error.status);
    EXPECT_EQ("<html>oops</html>", error.body);
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyWhenAsked)
{
    LoopbackServer server;
    server.reply("/moved", ScriptedReply::redirect(302, server.url("/target")));
    server.reply("/target", ScriptedReply::text(200, "arrived"));

    http::Response response = exchange(http::Request::get(server.url("/moved")));
    EXPECT_EQ(302, response.status);
    EXPECT_EQ(server.url("/target"), response.header("location"));
    // Has to be checked before the second request, which does reach the target.
    EXPECT_TRUE(server.requests("/target").empty());

    http::Request follow = http::Request::get(server.url("/moved"));
    follow.followRedirects = true;
    response = exchange(follow);
    EXPECT_EQ(200, response.status);
    EXPECT_EQ("arrived", response.body);
}

TEST_F(HttpTest, CancelledExchangesNeverComplete)
{
    testsupport::SilentServer silent;
    LoopbackServer server;
    server.reply("/quick", ScriptedReply::text(200, "ok"));
    int completions = 0;
    // Shared by the first three parts of the test; the single check for zero comes after the last
    // of them.
    auto count = [&completions](const http::Response&) { ++completions; };

    // A transfer in progress is aborted promptly.
    http::Request hanging = http::Request::get(silent.url("/x"));
    // With a minute to go, an end within three seconds can only come from the cancel, not from the
    // time-out.
    hanging.timeoutMs = 60000;
    http::Handle running = http::send(hanging, count, queue);
    // Waits up to a second for the transfer to start, so that the cancel meets a running one and
    // not one still waiting for a worker.
    for (int i = 0; i < 500 && http::activeTransfers() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto started = std::chrono::steady_clock::now();
    running.cancel();
    EXPECT_TRUE(running.isDone());
    EXPECT_TRUE(waitForIdle());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // A completion already waiting in the queue does not run.
    http::Handle finished = http::send(http::Request::get(server.url("/quick")), count, queue);
    // Polls without draining, since draining would run the completion that has to be cancelled
    // while it waits.
    for (int i = 0; i < 2500 && queue->pending() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Exactly one also shows that the exchange cancelled above queued nothing.
    ASSERT_EQ(1u, queue->pending());
    finished.cancel();
    queue->drain();

    // cancelAll catches exchanges still waiting for a worker.
    http::setWorkerLimit(1);
    http::Handle first = http::send(hanging, count, queue);
    http::Handle second = http::send(http::Request::get(server.url("/quick")), count, queue);
    EXPECT_EQ(2, http::pendingExchanges());
    http::cancelAll();
    EXPECT_EQ(0, http::pendingExchanges());
    EXPECT_TRUE(first.isDone() && second.isDone());
    EXPECT_TRUE(waitForIdle());
    // Gives a late completion time to reach the queue before the drain; without the pause the zero
    // could just mean that it was checked too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue->drain();
    EXPECT_EQ(0, completions);

    // A completion may cancel its own exchange.
    http::Handle self;
    bool ran = false;
    self = http::send(
        http::Request::get(server.url("/quick")),
        [&](const http::Response&) {
            self.cancel();
            ran = true;
        },
        queue);
    EXPECT_TRUE(drainUntil([&] { return ran; }));
    EXPECT_TRUE(self.isDone());
}

TEST_F(HttpTest, ACompletionWhoseQueueIsGoneIsDropped)
{
    LoopbackServer server;
    server.reply("/quick", ScriptedReply::text(200, "ok"));
    bool ran = false;
    {
        // The only reference the test holds ends with this block, while the exchange may still be
        // under way.
        auto shortLived = std::make_shared<http::ManualQueue>();
        http::send(
            http::Request::get(server.url("/quick")), [&ran](const http::Response&) { ran = true; }, shortLived);
    }
    // Comes before the wait for idle, which would return at once if the transfer had not started
    // yet.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(ran);
    EXPECT_EQ(0, http::pendingExchanges());
}

TEST_F(HttpTest, WorkersRunAtMostTheLimitAtOnceAndCompleteEveryExchange)
{
    LoopbackServer server;
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    server.reply("/slow", LoopbackServer::Script([&](const RecordedRequest&) {
                     const int now = ++inFlight;
                     int seen = most.load();
                     // Raises the maximum without a lock. If another thread stores 2 between the
                     // load and the exchange, the exchange fails, reloads seen as 2, and a thread
                     // whose now is 2 leaves the loop.
                     while (now > seen && !most.compare_exchange_weak(seen, now)) {
                     }
                     // Holding each request for 60 ms makes them overlap; quick replies might
                     // never show two at once.
                     std::this_thread::sleep_for(std::chrono::milliseconds(60));
                     --inFlight;
                     return ScriptedReply::text(200, "ok");
                 }));
    http::setWorkerLimit(2);
    // A plain int is enough: the completions run on this thread while it drains.
    int completed = 0;
    for (int i = 0; i < 6; ++i) {
        http::send(
            http::Request::get(server.url("/slow")), [&](const http::Response& r) { completed += r.succeeded(); },
            queue);
    }
    EXPECT_TRUE(drainUntil([&] { return completed == 6; }));
    // Equality checks both sides: 3 would break the limit, 1 would mean that the workers do not
    // run in parallel.
    EXPECT_EQ(2, most.load());

    // After a shutdown the workers start again.
    http::shutdown();
    EXPECT_TRUE(exchange(http::Request::get(server.url("/slow"))).succeeded());
}

TEST_F(HttpTest, WithoutAQueueCompletionsWaitInTheDefaultOne)
{
    LoopbackServer server;
    server.reply("/a", ScriptedReply::text(200, "ok"));
    auto installed = std::make_shared<http::ManualQueue>();
    // The first round sets no default, so completions go to mainQueue(); the second sends them to
    // the installed queue.
    for (bool install : {false, true}) {
        SCOPED_TRACE(install ? "an installed queue" : "the package's own");
        http::setDefaultQueue(install ? installed : nullptr);
        http::ManualQueue& waiting = install ? *installed : http::mainQueue();
        bool ran = false;
        http::send(http::Request::get(server.url("/a")), [&ran](const http::Response&) { ran = true; });
        for (int i = 0; i < 2500 && waiting.pending() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The completion is already waiting at this point, so waiting alone must not run it; the
        // drain does.
        EXPECT_FALSE(ran);
        EXPECT_EQ(1u, waiting.drain());
        EXPECT_TRUE(ran);
    }
    // The default outlives the test, while the installed queue is local to it.
    http::setDefaultQueue(nullptr);
}

TEST_F(HttpTest, SyncModeAndWorkerCompletionsRunOffTheQueue)
{
    LoopbackServer server;
    server.reply("/a", ScriptedReply::text(200, "sync"));
    // perform() returns the response directly, with no completion and no queue to drain.
    const http::Response response = http::perform(http::Request::get(server.url("/a")));
    EXPECT_EQ("sync", response.body);

    std::mutex mutex;
    std::thread::id thread;
    // Set last, after the thread id has been stored, so that the polling loop does not end before
    // there is an id to compare.
    std::atomic<bool> ran{false};
    http::send(
        http::Request::get(server.url("/a")),
        [&](const http::Response&) {
            std::lock_guard<std::mutex> lock(mutex);
            thread = std::this_thread::get_id();
            ran = true;
        },
        http::workerThreadQueue());
    for (int i = 0; i < 2500 && !ran; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ran);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_NE(mainThread, thread);
}

TEST(HttpUrl, WhatLogsShowAndWhereRequestsMayGo)
{
    // The last flag is true for https to a named host, or for plain http to a loopback address.
    struct Case {
        const char* url;
        const char* loggable;
        bool loopback;
        bool secureOrLoopback;
    };
    const Case cases[] = {
        {"https://u:p@example.invalid/online.plist?token=x#y", "https://example.invalid/online.plist", false, true},
        {"http://a@example.invalid:8080?q=1", "http://example.invalid:8080", false, false},
        {"http://x:y@[::1]:81/p#f", "http://[::1]:81/p", true, true},
        {"http://127.0.0.1:5000/log?k=1", "http://127.0.0.1:5000/log", true, true},
        {"HTTP://127.0.0.1/", "HTTP://127.0.0.1/", true, true},
        {"http://127.0.0.2/", "http://127.0.0.2/", false, false},
        {"http://localhost/", "http://localhost/", false, false},
        {"http://h.invalid/a@b?c", "http://h.invalid/a@b", false, false},
        {"ftp://127.0.0.1/x", "ftp://127.0.0.1/x", false, false},
        {"https:///nohost", "https:///nohost", false, false},
        {"user:pw", "(no http URL)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.loggable, http::loggableUrl(c.url));
        EXPECT_EQ(c.loopback, http::isLoopbackUrl(c.url));
        EXPECT_EQ(c.secureOrLoopback, http::isSecureOrLoopbackUrl(c.url));
    }
}

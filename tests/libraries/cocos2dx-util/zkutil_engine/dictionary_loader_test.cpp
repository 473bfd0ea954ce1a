#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CCString.h"
#include "engine_test_support.h"
#include "zkutil/dictionary_extensions.h"

using namespace cocos2d;
using zkutil::CCDictionaryExtensions;

namespace {

const char* const kPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>reward</key><string>25</string>"
    "<key>ads</key><dict><key>interstitial.type</key><string>2</string></dict></dict></plist>\n";

// Receives the loader's callback: counts calls, keeps the dictionary's "reward" entry and
// whether it ran on the test's (main) thread.
class Receiver : public CCObject {
public:
    void onLoaded(CCObject* object)
    {
        ++calls;
        onMainThread = std::this_thread::get_id() == mainThread;
        auto* dictionary = dynamic_cast<CCDictionary*>(object);
        isDictionary = dictionary != nullptr;
        entries = dictionary ? dictionary->count() : 0;
        CCString* value = dictionary ? dynamic_cast<CCString*>(dictionary->objectForKey("reward")) : nullptr;
        reward = value ? value->m_sString : "";
    }
    int calls = 0;
    bool onMainThread = false;
    bool isDictionary = false;
    unsigned int entries = 0;
    std::string reward;
    std::thread::id mainThread = std::this_thread::get_id();
};

// An HTTP server on 127.0.0.1 at a free port, serving on its own thread.
class LoopbackServer {
public:
    LoopbackServer()
    {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 1000 && !server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~LoopbackServer()
    {
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::vector<std::string> paths()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    void note(const httplib::Request& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(request.path);
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> seen;
};

// A socket that listens but never accepts: connections complete and then hear nothing.
class SilentServer {
public:
    SilentServer()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
    SilentServer probe;
    return probe.port;  // closed again when probe goes
}

class DictionaryLoaderTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        receiver = new Receiver();
        CCDictionaryExtensions::Limits limits;
        limits.connectTimeoutMs = 2000;
        limits.transferTimeoutMs = 2000;
        CCDictionaryExtensions::setLimits(limits);
    }
    void TearDown() override
    {
        CCDictionaryExtensions::cancelAll();
        waitForWorkers();
        receiver->release();
        CCDictionaryExtensions::setLimits(CCDictionaryExtensions::Limits());
        EngineTest::TearDown();
    }
    void load(const std::string& url)
    {
        CCDictionaryExtensions::dictionaryWithContentsOfURLAsync(url.c_str(), receiver,
                                                                 callfuncO_selector(Receiver::onLoaded));
    }
    // Runs frames until the loaders have completed (at most about 5 s).
    bool runUntilCompleted()
    {
        for (int i = 0; i < 1000; ++i) {
            if (CCDictionaryExtensions::pendingDownloads() == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame(1.0 / 60);
        }
        return false;
    }
    static void waitForWorkers()
    {
        for (int i = 0; i < 1000 && CCDictionaryExtensions::runningWorkers() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Receiver* receiver = nullptr;
};

}  // namespace

TEST_F(DictionaryLoaderTest, DeliversTheParsedPropertyListOnceOnTheMainThreadInALaterFrame)
{
    LoopbackServer server;
    server.server.Get("/x.plist", [&](const httplib::Request& request, httplib::Response& response) {
        server.note(request);
        response.set_content(kPlist, "application/xml");
    });
    load(server.url("/x.plist"));
    EXPECT_EQ(0, receiver->calls) << "never from inside the call";
    EXPECT_EQ(2u, receiver->retainCount()) << "the loader holds the target";
    // The transfer ends on the worker; the callback waits for a frame.
    for (int i = 0; i < 1000 && CCDictionaryExtensions::runningWorkers() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(0, receiver->calls);
    ASSERT_TRUE(runUntilCompleted());
    EXPECT_EQ(1, receiver->calls);
    EXPECT_TRUE(receiver->onMainThread);
    EXPECT_TRUE(receiver->isDictionary);
    EXPECT_EQ("25", receiver->reward);
    EXPECT_EQ(std::vector<std::string>{"/x.plist"}, server.paths());
    frames(5, 1.0 / 60);
    EXPECT_EQ(1, receiver->calls) << "once";
    EXPECT_EQ(1u, receiver->retainCount()) << "the target is released with the loader";
}

TEST_F(DictionaryLoaderTest, OnlyA2xxReplyIsConfigurationAnyOtherIsOneLogLine)
{
    LoopbackServer server;
    // Each error reply carries a valid property list: it must still not be applied.
    server.server.Get("/missing.plist", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content(kPlist, "application/xml");
    });
    server.server.Get("/broken.plist", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content(kPlist, "application/xml");
    });
    server.server.Get("/moved.plist", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", server.url("/x.plist"));
        response.set_content(kPlist, "application/xml");
    });
    server.server.Get("/x.plist", [&](const httplib::Request& request, httplib::Response& response) {
        server.note(request);
        response.set_content(kPlist, "application/xml");
    });
    server.server.Get("/accepted.plist", [](const httplib::Request&, httplib::Response& response) {
        response.status = 203;
        response.set_content(kPlist, "application/xml");
    });
    const struct {
        const char* path;
        int status;
    } refused[] = {{"/missing.plist", 404}, {"/broken.plist", 500}, {"/moved.plist", 302}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        testsupport::LogCapture log;
        load(server.url(c.path));
        ASSERT_TRUE(runUntilCompleted());
        frames(3, 1.0 / 60);
        EXPECT_EQ(0, receiver->calls) << "the defaults stay";
        int lines = 0;
        for (const std::string& line : log.lines()) {
            lines += line.find("remote configuration") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(1, lines);
        EXPECT_TRUE(log.contains("HTTP status " + std::to_string(c.status)));
        EXPECT_EQ(1u, receiver->retainCount()) << "the loader released the target";
    }
    EXPECT_TRUE(server.paths().empty()) << "the redirect was not followed";

    load(server.url("/accepted.plist"));
    ASSERT_TRUE(runUntilCompleted());
    EXPECT_EQ(1, receiver->calls) << "any 2xx reply is configuration";
    EXPECT_EQ("25", receiver->reward);
}

TEST_F(DictionaryLoaderTest, TheLogShowsSchemeHostAndPathOnly)
{
    LoopbackServer server;
    server.server.Get("/cfg/online.plist", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("<html/>", "text/html");
    });
    testsupport::LogCapture log;
    const std::string secretUrl =
        "http://user:s3cretpw@127.0.0.1:" + std::to_string(server.port) + "/cfg/online.plist?token=t0ps3cret#frag";
    load(secretUrl);
    ASSERT_TRUE(runUntilCompleted());
    EXPECT_TRUE(log.contains("http://127.0.0.1:" + std::to_string(server.port) + "/cfg/online.plist"));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(std::string::npos, line.find("s3cretpw")) << line;
        EXPECT_EQ(std::string::npos, line.find("user")) << line;
        EXPECT_EQ(std::string::npos, line.find("t0ps3cret")) << line;
        EXPECT_EQ(std::string::npos, line.find("token")) << line;
    }

    // A failed transfer logs the same way.
    testsupport::LogCapture failed;
    load("http://me:pw@127.0.0.1:" + std::to_string(closedPort()) + "/a/b.plist?key=k3y");
    ASSERT_TRUE(runUntilCompleted());
    ASSERT_FALSE(failed.lines().empty());
    for (const std::string& line : failed.lines()) {
        EXPECT_EQ(std::string::npos, line.find("me:pw")) << line;
        EXPECT_EQ(std::string::npos, line.find("k3y")) << line;
    }
    EXPECT_TRUE(failed.contains("/a/b.plist"));
}

TEST(DictionaryLoaderUrl, LoggableUrlKeepsSchemeHostPortAndPath)
{
    EXPECT_EQ("https://example.org/online.plist",
              CCDictionaryExtensions::loggableUrl("https://u:p@example.org/online.plist?token=x#y"));
    EXPECT_EQ("http://example.org:8080", CCDictionaryExtensions::loggableUrl("http://a@example.org:8080?q=1"));
    EXPECT_EQ("http://[::1]:81/p", CCDictionaryExtensions::loggableUrl("http://x:y@[::1]:81/p#f"));
    EXPECT_EQ("http://h/a@b", CCDictionaryExtensions::loggableUrl("http://h/a@b?c"));
    EXPECT_EQ("(no http URL)", CCDictionaryExtensions::loggableUrl("user:pw"));
}

TEST_F(DictionaryLoaderTest, FailedTransfersCallNothing)
{
    LoopbackServer server;
    server.server.Get("/big.plist", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(5000, 'x'), "application/xml");
    });
    server.server.Get("/x.plist", [&](const httplib::Request& request, httplib::Response& response) {
        server.note(request);
        response.set_content(kPlist, "application/xml");
    });
    // Without a length in advance: the receive buffer's limit stops it.
    server.server.Get("/chunked.plist", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/xml", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 5000) {
                sink.done();
                return true;
            }
            const std::string chunk(500, 'y');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    SilentServer silent;
    CCDictionaryExtensions::Limits limits;
    limits.connectTimeoutMs = 1000;
    limits.transferTimeoutMs = 300;
    limits.maxBytes = 1000;
    CCDictionaryExtensions::setLimits(limits);

    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(closedPort()) + "/x.plist"},
        {"server that never answers", "http://127.0.0.1:" + std::to_string(silent.port) + "/x.plist"},
        {"reply above the size limit", server.url("/big.plist")},
        {"chunked reply above the size limit", server.url("/chunked.plist")},
        // https stays https: the plain server cannot complete the handshake.
        {"https to a plain server", "https://127.0.0.1:" + std::to_string(server.port) + "/x.plist"},
        {"not http", "file:///etc/hostname"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.url);
        ASSERT_TRUE(runUntilCompleted());
        frames(3, 1.0 / 60);
        EXPECT_EQ(0, receiver->calls);
        EXPECT_EQ(1u, receiver->retainCount()) << "the failed loader released the target";
    }
    EXPECT_TRUE(server.paths().empty()) << "no request reached the path over plain http";
}

TEST_F(DictionaryLoaderTest, CancelAllAbandonsARunningDownloadPromptly)
{
    SilentServer silent;
    CCDictionaryExtensions::Limits limits;
    limits.transferTimeoutMs = 60000;
    CCDictionaryExtensions::setLimits(limits);
    load("http://127.0.0.1:" + std::to_string(silent.port) + "/x.plist");
    EXPECT_EQ(1, CCDictionaryExtensions::pendingDownloads());
    const auto started = std::chrono::steady_clock::now();
    CCDictionaryExtensions::cancelAll();
    EXPECT_EQ(0, CCDictionaryExtensions::pendingDownloads());
    EXPECT_EQ(1u, receiver->retainCount());
    waitForWorkers();
    EXPECT_EQ(0, CCDictionaryExtensions::runningWorkers());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    frames(3, 1.0 / 60);
    EXPECT_EQ(0, receiver->calls);
}

TEST_F(DictionaryLoaderTest, ACompletionQueuedBeforeCancellationDoesNothing)
{
    LoopbackServer server;
    server.server.Get("/x.plist", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPlist, "application/xml");
    });
    load(server.url("/x.plist"));
    for (int i = 0; i < 1000 && director->pendingTaskCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(1u, director->pendingTaskCount());
    CCDictionaryExtensions::cancelAll();
    frames(2, 1.0 / 60);
    EXPECT_EQ(0, receiver->calls);
    EXPECT_EQ(1u, receiver->retainCount());
}

TEST_F(DictionaryLoaderTest, PurgingTheDirectorDuringADownloadIsSafe)
{
    LoopbackServer server;
    server.server.Get("/x.plist", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPlist, "application/xml");
    });
    load(server.url("/x.plist"));
    CCDirector::purgeSharedDirector();
    waitForWorkers();
    EXPECT_EQ(1, CCDictionaryExtensions::pendingDownloads()) << "its completion went to the old director";
    CCDictionaryExtensions::cancelAll();
    EXPECT_EQ(0, receiver->calls);
    EXPECT_EQ(1u, receiver->retainCount());
    director = testsupport::startDirector();
}

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CCString.h"
#include "engine_test_support.h"
#include "loopback_server/loopback_server.h"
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

using testsupport::LoopbackServer;
using testsupport::ScriptedReply;
using testsupport::SilentServer;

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
    server.reply("/x.plist", ScriptedReply::text(200, kPlist, "application/xml"));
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
    server.reply("/missing.plist", ScriptedReply::text(404, kPlist, "application/xml"));
    server.reply("/broken.plist", ScriptedReply::text(500, kPlist, "application/xml"));
    ScriptedReply moved = ScriptedReply::redirect(302, server.url("/x.plist"));
    moved.body = kPlist;
    moved.contentType = "application/xml";
    server.reply("/moved.plist", moved);
    server.reply("/x.plist", ScriptedReply::text(200, kPlist, "application/xml"));
    server.reply("/accepted.plist", ScriptedReply::text(203, kPlist, "application/xml"));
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
    EXPECT_TRUE(server.requests("/x.plist").empty()) << "the redirect was not followed";

    load(server.url("/accepted.plist"));
    ASSERT_TRUE(runUntilCompleted());
    EXPECT_EQ(1, receiver->calls) << "any 2xx reply is configuration";
    EXPECT_EQ("25", receiver->reward);
}

TEST_F(DictionaryLoaderTest, TheLogShowsSchemeHostAndPathOnly)
{
    LoopbackServer server;
    server.reply("/cfg/online.plist", ScriptedReply::text(500, "<html/>", "text/html"));
    testsupport::LogCapture log;
    const std::string secretUrl =
        "http://user:s3cretpw@127.0.0.1:" + std::to_string(server.port()) + "/cfg/online.plist?token=t0ps3cret#frag";
    load(secretUrl);
    ASSERT_TRUE(runUntilCompleted());
    EXPECT_TRUE(log.contains("http://127.0.0.1:" + std::to_string(server.port()) + "/cfg/online.plist"));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(std::string::npos, line.find("s3cretpw")) << line;
        EXPECT_EQ(std::string::npos, line.find("user")) << line;
        EXPECT_EQ(std::string::npos, line.find("t0ps3cret")) << line;
        EXPECT_EQ(std::string::npos, line.find("token")) << line;
    }

    // A failed transfer logs the same way.
    testsupport::LogCapture failed;
    load("http://me:pw@127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/a/b.plist?key=k3y");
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
    EXPECT_EQ("https://example.invalid/online.plist",
              CCDictionaryExtensions::loggableUrl("https://u:p@example.invalid/online.plist?token=x#y"));
    EXPECT_EQ("http://example.invalid:8080", CCDictionaryExtensions::loggableUrl("http://a@example.invalid:8080?q=1"));
    EXPECT_EQ("http://[::1]:81/p", CCDictionaryExtensions::loggableUrl("http://x:y@[::1]:81/p#f"));
    EXPECT_EQ("http://h.invalid/a@b", CCDictionaryExtensions::loggableUrl("http://h.invalid/a@b?c"));
    EXPECT_EQ("(no http URL)", CCDictionaryExtensions::loggableUrl("user:pw"));
}

TEST_F(DictionaryLoaderTest, FailedTransfersCallNothing)
{
    LoopbackServer server;
    server.reply("/big.plist", ScriptedReply::text(200, std::string(5000, 'x'), "application/xml"));
    server.reply("/x.plist", ScriptedReply::text(200, kPlist, "application/xml"));
    // Without a length in advance: the receive buffer's limit stops it.
    ScriptedReply chunked = ScriptedReply::text(200, std::string(5000, 'y'), "application/xml");
    chunked.chunked = true;
    server.reply("/chunked.plist", chunked);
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
        {"closed port", "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/x.plist"},
        {"server that never answers", silent.url("/x.plist")},
        {"reply above the size limit", server.url("/big.plist")},
        {"chunked reply above the size limit", server.url("/chunked.plist")},
        // https stays https: the plain server cannot complete the handshake.
        {"https to a plain server", "https://127.0.0.1:" + std::to_string(server.port()) + "/x.plist"},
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
    EXPECT_TRUE(server.requests("/x.plist").empty()) << "no request reached the path over plain http";
}

TEST_F(DictionaryLoaderTest, CancelAllAbandonsARunningDownloadPromptly)
{
    SilentServer silent;
    CCDictionaryExtensions::Limits limits;
    limits.transferTimeoutMs = 60000;
    CCDictionaryExtensions::setLimits(limits);
    load(silent.url("/x.plist"));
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
    server.reply("/x.plist", ScriptedReply::text(200, kPlist, "application/xml"));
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
    server.reply("/x.plist", ScriptedReply::text(200, kPlist, "application/xml"));
    load(server.url("/x.plist"));
    CCDirector::purgeSharedDirector();
    waitForWorkers();
    EXPECT_EQ(1, CCDictionaryExtensions::pendingDownloads()) << "its completion went to the old director";
    CCDictionaryExtensions::cancelAll();
    EXPECT_EQ(0, receiver->calls);
    EXPECT_EQ(1u, receiver->retainCount());
    director = testsupport::startDirector();
}

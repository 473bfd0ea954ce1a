// The diagnostic log of a whole process (child/nubo4_log_child.cpp): its real console taken,
// the previous run's output at start-up, background uploads, and a crash.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "loopback_server/loopback_server.h"
#include "nubo4_test_support.h"

using nubo4::Nubo4SDKUtils;
using nubo4test::SdkTest;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

extern char** environ;

namespace {

class LogProcessTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        server.reply("/upload", ScriptedReply::text(200, "{}"));
        // The child reads the system's clock: the mode runs for the next ten minutes.
        Json::Value slot(Json::objectValue);
        slot["log_on_expiretime"] = static_cast<Json::Int64>(std::time(nullptr) + 600);
        slot["log_upload_url"] = server.url("/upload");
        ASSERT_TRUE(Nubo4SDKUtils::saveDictToPasteBoard(slot, 0));
        data.write("Library/Caches/console.log", "the previous run's output\n");
    }

    // Runs the child; its wait status.
    int runChild(const std::string& mode)
    {
        std::string binary = NUBO4_LOG_CHILD;
        std::string folder = data.path();
        char* args[] = {binary.data(), folder.data(), const_cast<char*>(mode.c_str()), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(0, ::posix_spawn(&pid, binary.c_str(), nullptr, nullptr, args, environ));
        int status = 0;
        EXPECT_EQ(pid, ::waitpid(pid, &status, 0));
        return status;
    }

    // The uploaded records, in order.
    std::vector<Json::Value> records()
    {
        std::vector<Json::Value> out;
        for (const RecordedRequest& request : server.requests("/upload")) {
            const testsupport::RecordedPart* part = request.file("log");
            EXPECT_NE(nullptr, part);
            std::string json;
            if (part && Nubo4SDKUtils::gzipInflate(part->content, &json)) {
                EXPECT_EQ(std::string::npos, json.find("s3cr3t")) << "no secret in the record";
                EXPECT_EQ(std::string::npos, json.find("secret")) << "no secret in the record";
                out.push_back(parse(json));
            }
        }
        return out;
    }

    static bool contains(const Json::Value& record, const std::string& text)
    {
        return record["content"]["log"].asString().find(text) != std::string::npos;
    }

    // The first record whose log holds the text (the uploads run side by side: their order is
    // not fixed); null when none does.
    static const Json::Value* find(const std::vector<Json::Value>& uploaded, const std::string& text)
    {
        for (const Json::Value& record : uploaded) {
            if (contains(record, text)) {
                return &record;
            }
        }
        return nullptr;
    }

    LoopbackServer server;
};

}  // namespace

TEST_F(LogProcessTest, StartUpAndBackgroundEachUploadARecordAndASecondBackgroundNothing)
{
    const int status = runChild("background");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<Json::Value> uploaded = records();
    ASSERT_EQ(2u, uploaded.size());
    const Json::Value* previous = find(uploaded, "previous run");
    ASSERT_NE(nullptr, previous);
    EXPECT_EQ("the previous run's output\n", (*previous)["content"]["log"].asString()) << "a record of its own";
    const Json::Value* current = find(uploaded, "child: logged line");
    ASSERT_NE(nullptr, current);
    const Json::Value& run = *current;
    EXPECT_EQ("ios", run["header"]["os"].asString());
    EXPECT_EQ("key-7", run["header"]["nubo4_app_key"].asString());
    EXPECT_TRUE(contains(run, "Cocos2d: child: logged line\n")) << run["content"]["log"].asString();
    EXPECT_TRUE(contains(run, "child: printed line\n")) << run["content"]["log"].asString();
    EXPECT_FALSE(contains(run, "previous run"));
    // What came after the first background stays in the console file for the next upload.
    EXPECT_NE(std::string::npos,
              testsupport::readFile(data.file("Library/Caches/console.log")).find("child: in the background"));
}

TEST_F(LogProcessTest, AnExceptionEscapingTheFrameLoopIsUploadedAndStillEndsTheProcess)
{
    const int status = runChild("throw");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(SIGABRT, WTERMSIG(status));
    const std::vector<Json::Value> uploaded = records();
    // The start-up's record went out on its own, or, still on its way, with the crash.
    EXPECT_NE(nullptr, find(uploaded, "the previous run's output\n"));
    const Json::Value* crash = find(uploaded, "Exception:");
    ASSERT_NE(nullptr, crash);
    const std::string log = (*crash)["content"]["log"].asString();
    EXPECT_TRUE(contains(*crash, "Cocos2d: child: frame 3\n")) << log;
    const std::string ending = "Exception:\nname:\nstd::runtime_error\nreason:\nchild failure\ncallStackSymbols:\n";
    EXPECT_NE(std::string::npos, log.find(ending)) << log;
    EXPECT_GT(log.size(), log.find(ending) + ending.size()) << "with the call stack";
}

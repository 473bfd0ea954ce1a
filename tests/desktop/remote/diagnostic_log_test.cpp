// The game binary with the publisher SDK's diagnostic log switched on for its data folder: the
// shell starts the log after registering, and posts becoming active, going to the background
// and terminating.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app_controller.h"
#include "loopback_server/loopback_server.h"
#include "test_support.h"

using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

std::string gunzip(const std::string& packed)
{
    z_stream stream{};
    EXPECT_EQ(Z_OK, inflateInit2(&stream, 31));
    std::string out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    EXPECT_EQ(Z_STREAM_END, status);
    inflateEnd(&stream);
    return out;
}

}  // namespace

TEST(DiagnosticLog, TheGameUploadsThePreviousRunBackgroundAndTermination)
{
    testsupport::TempDir dir;
    LoopbackServer server;
    server.reply("/log", ScriptedReply::text(200, "{}"));
    const long long expiry = static_cast<long long>(std::time(nullptr)) + 600;
    dir.write("data/Library/Pasteboards/com.nubo4.slot.0",
              "{\"com.nubo4\":{\"log_on_expiretime\":" + std::to_string(expiry) + ",\"log_upload_url\":\"" +
                  server.url("/log") + "\"}}");
    dir.write("data/Library/Caches/console.log", "the previous run's output\n");
    // Background, back to the foreground without becoming active, background again, quit.
    const std::string script =
        dir.write("script.txt", "@30\nbackground\n@40\nforeground\n@50\nbackground\n@60\nquit\n");
    const std::string command = "'" KELMORA_BINARY "' --headless --no-launch-delay --data '" + dir.file("data") +
                                "' --script '" + script + "' > '" + dir.file("out.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::readFile(dir.file("out.txt"));

    std::vector<std::string> logs;
    for (const RecordedRequest& request : server.requests("/log")) {
        const testsupport::RecordedPart* part = request.file("log");
        ASSERT_NE(nullptr, part);
        Json::Value record;
        std::string errors;
        const std::string json = gunzip(part->content);
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &record, &errors)) << errors;
        EXPECT_EQ("ios", record["header"]["os"].asString());
        EXPECT_EQ("com.zk.kelmora7", record["header"]["package_name"].asString());
        // The secret is neither in the record nor in the console lines it carries.
        EXPECT_EQ(std::string::npos, json.find(kPublisherAppSecret));
        EXPECT_FALSE(record["header"].isMember("nubo4_app_secret"));
        EXPECT_FALSE(record["content"]["sdk_info"].isMember("nubo4_app_secret"));
        logs.push_back(record["content"]["log"].asString());
    }
    // The start-up's record of the previous run, one for the first background (none for the
    // second: the game did not become active in between), one at termination.
    ASSERT_EQ(3u, logs.size());
    int previous = 0;
    int gameLines = 0;
    for (const std::string& log : logs) {
        previous += log == "the previous run's output\n" ? 1 : 0;
        gameLines += log.find("Cocos2d: ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1, previous);
    // The game's console went to the file, and from there into the records; what the game
    // wrote after the last upload waits in the file for the next run.
    EXPECT_GE(gameLines, 1);
    EXPECT_EQ(std::string::npos,
              testsupport::readFile(dir.file("data/Library/Caches/console.log")).find("previous run"));
}

// The diagnostic log in this process: the switch in slot 0, log lines, the record's contents,
// uploads at background and termination, and the console text a failed upload keeps.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "loopback_server/loopback_server.h"
#include "nubo4/nubo4_log_item.h"
#include "nubo4_test_support.h"
#include "vk/application.h"

using nubo4::Nubo4LogCenter;
using nubo4::Nubo4SDKUtils;
using nubo4test::SdkTest;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

// The tests run Nubo4LogCenter inside the test process, with the clock, the console redirect and
// the server in the fixture's hands. A typical test writes the slot that turns the mode on, calls
// init, puts text into the console file in place of real output and posts application
// notifications, upon which the text is taken and uploaded. What the server received is then
// unpacked by uploads(). Background uploads have to be awaited with waitForUploads before the
// records or the file are read, while termination and an uncaught exception deliver before the
// call returns.
const long long kNowSeconds = static_cast<long long>(nubo4test::kNow);

// Adds a server whose "/log" accepts uploads unless a test scripts another reply, and helpers that
// stand in for the process writing its console.
class LogCenterTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        server.reply("/log", ScriptedReply::text(200, "{}"));
    }

    std::string console() const { return Nubo4LogCenter::consoleFilePath(); }
    // Replaces the whole file. A test that must keep earlier text writes readConsole() in front of
    // the new text, as a console that appends would leave it.
    void writeConsole(const std::string& text) { data.write("Library/Caches/console.log", text); }
    std::string readConsole() const { return testsupport::readFile(console()); }

    static void post(const char* name) { vk::NotificationCenter::shared().post(name); }

    // The records uploaded so far: the gzip part "log" inflated and parsed.
    std::vector<Json::Value> uploads()
    {
        // Rebuilt from the requests the server still remembers, so a later call returns the
        // earlier records again and tests index them by position.
        std::vector<Json::Value> records;
        for (const RecordedRequest& request : server.requests("/log")) {
            const testsupport::RecordedPart* part = request.file("log");
            EXPECT_NE(nullptr, part);
            // ASSERT cannot be used in a function that returns a value, so a missing part is
            // reported above and skipped here before it is dereferenced.
            if (!part) {
                continue;
            }
            EXPECT_EQ("f", part->fileName);
            EXPECT_EQ("application/octet-stream", part->contentType);
            // The record travels in the file part alone, with no form fields beside it.
            EXPECT_TRUE(request.fields.empty());
            std::string json;
            EXPECT_TRUE(Nubo4SDKUtils::gzipInflate(part->content, &json));
            records.push_back(parse(json));
        }
        return records;
    }

    bool waitForUploads()
    {
        // True at once when nothing was started, so tests that expect no upload can call it too.
        // After a failed upload, tests rely on the kept text being back in the file by now.
        return drainUntil([] { return Nubo4LogCenter::uploadsInFlight() == 0; });
    }

    LoopbackServer server;
};

}  // namespace

TEST_F(LogCenterTest, TheModeRunsWhileTheExpiryIsAhead)
{
    struct Case {
        const char* name;
        std::string slot;  // JSON of the slot's dictionary; empty: no slot
        bool on;
    };
    const std::string now = std::to_string(kNowSeconds);
    // The comparison is strict: now + 1 is on, now itself is off. A number given as text counts,
    // an array does not. The last row is the largest signed 64-bit value, which would overflow if
    // it were scaled to milliseconds.
    const Case cases[] = {
        {"no slot", "", false},
        {"expiry one second ahead", "{\"log_on_expiretime\":" + std::to_string(kNowSeconds + 1) + "}", true},
        {"expiry equal to the current second", "{\"log_on_expiretime\":" + now + "}", false},
        {"expiry passed", "{\"log_on_expiretime\":" + std::to_string(kNowSeconds - 60) + "}", false},
        {"expiry as text", "{\"log_on_expiretime\":\"" + std::to_string(kNowSeconds + 5) + "\"}", true},
        {"expiry of another kind", "{\"log_on_expiretime\":[1]}", false},
        {"huge expiry", "{\"log_on_expiretime\":9223372036854775807}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the slot left by the previous row; otherwise the row without a slot would be
        // judged by an old dictionary.
        std::filesystem::remove(Nubo4SDKUtils::pasteboardPath(0));
        if (!c.slot.empty()) {
            ASSERT_TRUE(Nubo4SDKUtils::saveDictToPasteBoard(parse(c.slot), 0));
        }
        EXPECT_EQ(c.on, Nubo4LogCenter::isLogEnabled());
    }
    // Every check reads the slot again: the mode ends when the second arrives.
    writeLogSlot(kNowSeconds + 2, server.url("/log"));
    EXPECT_TRUE(Nubo4LogCenter::isLogEnabled());
    // The expiry lies two seconds after the start: at 1.5 it is still ahead, at 2.0 it equals the
    // clock and the mode is off, as in the table's equal row.
    seconds = 1.5;
    EXPECT_TRUE(Nubo4LogCenter::isLogEnabled());
    seconds = 2.0;
    EXPECT_FALSE(Nubo4LogCenter::isLogEnabled());
}

TEST_F(LogCenterTest, LogLinesFollowTheModeAndNeverShowSecrets)
{
    testsupport::LogCapture log;
    // Neither the mode nor the SDK's switch is on yet, so both levels are dropped.
    Nubo4LogCenter::log4Debug("[f,line 1]:", "hidden");
    Nubo4LogCenter::log4Release("[f,line 2]:", "hidden too");
    EXPECT_TRUE(log.lines().empty());

    // Outside the mode the SDK's own switch shows release lines, without the prefix.
    Nubo4LogCenter::setSdkLogSwitch([] { return true; });
    // The switch opens release lines only; a debug line still needs the mode.
    Nubo4LogCenter::log4Debug("[f,line 3]:", "still hidden");
    Nubo4LogCenter::log4Release("[f,line 4]:", "shown");
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ("Cocos2d: shown\n", log.lines()[0]);

    writeLogSlot(kNowSeconds + 60, server.url("/log"));
    // One line carries three spellings of a secret: a JSON member, a query parameter and a name
    // with a colon. The macro puts the function's name in the prefix, which in a gtest body is
    // TestBody.
    NUBO4_LOG_DEBUG(R"(reply {"access_token":"tok-123","x":1} app_secret=sec-456&user=u password: pw789)");
    ASSERT_EQ(2u, log.lines().size());
    const std::string line = log.lines()[1];
    EXPECT_EQ(0u, line.find("Cocos2d: [TestBody,line ")) << line;
    EXPECT_NE(std::string::npos, line.find("]:\nreply ")) << line;
    for (const char* secret : {"tok-123", "sec-456", "pw789"}) {
        EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
    // Masking the parameter before it must stop at the ampersand and leave this one readable.
    EXPECT_NE(std::string::npos, line.find("user=u")) << line;
}

// A plain TEST, as maskSecrets works on a string alone and needs no SDK set up.
TEST(LogMasking, ValuesOfSecretNamesAreMasked)
{
    struct Case {
        const char* text;
        const char* masked;
    };
    // Quotes and spacing survive and only the value is replaced. An ampersand, a hash or a closing
    // quote ends the value, app_key is not a secret name, and the word token without a value after
    // it stays.
    const Case cases[] = {
        {R"({"access_token":"abc","id":3})", R"({"access_token":"***","id":3})"},
        {R"({"nubo4_app_secret" : "s3"})", R"({"nubo4_app_secret" : "***"})"},
        {"app_key=k&app_secret=s&os=ios", "app_key=k&app_secret=***&os=ios"},
        {"url?access_token=t0k#f", "url?access_token=***#f"},
        {"Password: hunter2", "Password: ***"},
        {"no secrets here, token of thanks", "no secrets here, token of thanks"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.masked, nubo4::maskSecrets(c.text)) << c.text;
    }
}

TEST_F(LogCenterTest, TheRecordHoldsTheFactsOfTheTableAndNoSecret)
{
    // Gives the "mobile" expected for network_type in the table below.
    reachability->setStatus(platform::NetworkStatus_Mobile);
    nubo4::Nubo4LogItem item;
    ASSERT_TRUE(item.hasTemplate());
    item.appendLog("line 1\n");
    item.appendLog("");
    // The byte 0xFF is never valid in UTF-8. It is dropped while the spaces on both sides stay,
    // hence the two spaces in the expected log.
    item.appendLog(std::string("bad \xff byte\n"));
    const Json::Value record = parse(item.toJSON());
    const Json::Value& header = record["header"];
    EXPECT_EQ("Kelmora", header["app_name"].asString());
    EXPECT_EQ("ios", header["os"].asString());
    EXPECT_EQ("com.zk.kelmora7", header["package_name"].asString());
    EXPECT_EQ(Nubo4SDKUtils::deviceModel(), header["device_model"].asString());
    EXPECT_EQ(Nubo4SDKUtils::deviceId(), header["device_id"].asString());
    EXPECT_EQ("key-7", header["nubo4_app_key"].asString());
    // The header counts milliseconds, the test's constant seconds.
    EXPECT_EQ(kNowSeconds * 1000, header["create_time"].asInt64());
    const Json::Value& content = record["content"];
    // Kept in a variable because the table stores its c_str(); a temporary string would be gone
    // before the loop reads it.
    const std::string systemVersion = platform::device().systemVersion();
    const std::pair<const char*, const char*> values[] = {
        {"device_info.os", "ios"},
        {"device_info.os_version", systemVersion.c_str()},
        {"device_info.network_type", "mobile"},
        {"device_info.language", "en"},
        {"app_info.app_name", "Kelmora"},
        {"app_info.app_version", "1.2.3"},
        {"app_info.package_name", "com.zk.kelmora7"},
        {"sdk_info.sdk_version", "2.0.10"},
        {"sdk_info.api_version", "2.0"},
        {"sdk_info.dev_portal_version", "2.0"},
        {"sdk_info.nubo4_app_key", "key-7"},
    };
    for (const auto& value : values) {
        const std::string path = value.first;
        // Splits "device_info.os" into the section "device_info" and the key "os"; each fact is an
        // object whose text sits under "value".
        const size_t dot = path.find('.');
        EXPECT_EQ(value.second, content[path.substr(0, dot)][path.substr(dot + 1)]["value"].asString()) << path;
    }
    EXPECT_EQ("line 1\nbad  byte\n", content["log"].asString());
    // Searches the whole serialised record, so neither a field name nor a value in any section may
    // contain the word.
    EXPECT_EQ(std::string::npos, item.toJSON().find("secret"));
    EXPECT_EQ(std::string::npos, item.toJSON().find("s3cr3t"));

    // The log keeps its last megabyte, oldest dropped.
    item.appendLog(std::string(Nubo4LogCenter::kMaxLogBytes, 'x') + "\nnewest");
    // The last text alone is seven bytes over the limit, so the older lines and some of its own
    // front must go. The bound is not an equality, which leaves room for a deeper cut.
    EXPECT_LE(item.logContent().size(), Nubo4LogCenter::kMaxLogBytes);
    EXPECT_EQ("newest", item.logContent().substr(item.logContent().size() - 6));
    EXPECT_EQ(std::string::npos, item.logContent().find("line 1"));
}

TEST_F(LogCenterTest, BackgroundUploadsTheRecordOnceUntilTheNextActivation)
{
    writeLogSlot(kNowSeconds + 60, server.url("/log"));
    Nubo4LogCenter::init();
    // Without this check an empty list would let the loop below pass without comparing a single
    // path.
    ASSERT_FALSE(redirects->empty());
    for (const std::string& path : *redirects) {
        EXPECT_EQ(console(), path) << "the console goes to the file";
    }
    post(vk::kApplicationDidBecomeActiveNotification);
    // Written after init, which would otherwise send the text as the previous run's record.
    writeConsole("this run's output\n");
    post(vk::kApplicationDidEnterBackgroundNotification);
    ASSERT_TRUE(waitForUploads());
    post(vk::kApplicationDidEnterBackgroundNotification);  // no activation in between
    // Gives a mistaken second upload time to arrive, so the count of one below means something.
    ASSERT_TRUE(waitForUploads());
    std::vector<Json::Value> records = uploads();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("ios", records[0]["header"]["os"].asString());
    EXPECT_EQ("this run's output\n", records[0]["content"]["log"].asString());
    EXPECT_EQ("", readConsole()) << "the file starts empty again";

    // Activation opens a new record; without it the next background would send nothing, as just
    // shown.
    post(vk::kApplicationDidBecomeActiveNotification);
    writeConsole("after coming back\n");
    post(vk::kApplicationDidEnterBackgroundNotification);
    ASSERT_TRUE(waitForUploads());
    records = uploads();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("after coming back\n", records[1]["content"]["log"].asString());

    // Termination uploads at once what came since.
    writeConsole("last words\n");
    // No activation has come since the last background, yet the text is sent. There is no wait
    // before uploads() because the record has arrived when post returns.
    post(vk::kApplicationWillTerminateNotification);
    records = uploads();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("last words\n", records[2]["content"]["log"].asString());
}

TEST_F(LogCenterTest, StartUpUploadsThePreviousRunsOutputAsARecordOfItsOwn)
{
    // Already in the file when init runs, which is what makes it the previous run's output.
    writeConsole("previous run\n");
    writeLogSlot(kNowSeconds + 60, server.url("/log"));
    Nubo4LogCenter::init();
    ASSERT_TRUE(waitForUploads());
    std::vector<Json::Value> records = uploads();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("previous run\n", records[0]["content"]["log"].asString());
    EXPECT_FALSE(Nubo4LogCenter::defaultInstance()->isLogStarted()) << "closed: activation opens the next";

    // Nothing left from before: no record at start-up.
    Nubo4LogCenter::purge();
    // Drops the first start's request, so the empty list below covers the second start alone. The
    // console file is empty by now, its text having been taken.
    server.clearRequests();
    // Put in place after the purge and before init, so that the second start also finds a
    // recording redirect.
    Nubo4LogCenter::setOutputRedirect(std::make_unique<nubo4test::RecordingRedirect>(redirects));
    Nubo4LogCenter::init();
    ASSERT_TRUE(waitForUploads());
    EXPECT_TRUE(server.requests().empty());
    // With no earlier text to send, init leaves its own record open, unlike the first start above.
    EXPECT_TRUE(Nubo4LogCenter::defaultInstance()->isLogStarted());
}

TEST_F(LogCenterTest, WithTheModeOffNothingIsRedirectedOrSent)
{
    writeConsole("previous run\n");
    Nubo4LogCenter::init();
    post(vk::kApplicationDidBecomeActiveNotification);
    post(vk::kApplicationDidEnterBackgroundNotification);
    post(vk::kApplicationWillTerminateNotification);
    ASSERT_TRUE(waitForUploads());
    EXPECT_TRUE(redirects->empty());
    EXPECT_TRUE(server.requests().empty());
    // With the mode off the text is not even taken from the file, so it is still there unchanged.
    EXPECT_EQ("previous run\n", readConsole());
}

TEST_F(LogCenterTest, UploadsGoOnlyToHttpsOrTheLoopbackAndAFailedOneKeepsItsText)
{
    // A plain http URL of another host: no upload; the text stays for later.
    writeLogSlot(kNowSeconds + 60, "http://logs.example.invalid/log");
    Nubo4LogCenter::init();
    post(vk::kApplicationDidBecomeActiveNotification);
    writeConsole("first\n");
    testsupport::LogCapture log;
    post(vk::kApplicationDidEnterBackgroundNotification);
    ASSERT_TRUE(waitForUploads());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains("no upload to http://logs.example.invalid/log")) << "once, with the reason";
    // A refused address costs no text: it is in the file again for the next attempt.
    EXPECT_EQ("first\n", readConsole());

    // The server is down at the next background: the text goes back before the new output.
    LoopbackServer down;
    // The address is read while the server runs and used after it has stopped, so the upload goes
    // to a port where nothing listens any more.
    const std::string downUrl = down.url("/log");
    down.stop();
    // The slot is read again for later uploads, so a new address takes effect without another
    // init.
    writeLogSlot(kNowSeconds + 60, downUrl);
    post(vk::kApplicationDidBecomeActiveNotification);
    data.write("Library/Caches/console.log", readConsole() + "second\n");
    post(vk::kApplicationDidEnterBackgroundNotification);
    ASSERT_TRUE(waitForUploads());
    // Exactly one copy of each line, oldest first: the text of two failed rounds has not been
    // doubled or reordered.
    EXPECT_EQ("first\nsecond\n", readConsole());

    // Up again: the next upload carries everything kept.
    writeLogSlot(kNowSeconds + 60, server.url("/log"));
    post(vk::kApplicationDidBecomeActiveNotification);
    data.write("Library/Caches/console.log", readConsole() + "third\n");
    post(vk::kApplicationDidEnterBackgroundNotification);
    ASSERT_TRUE(waitForUploads());
    const std::vector<Json::Value> records = uploads();
    // Neither earlier round reached this server, so their text arrives within this single record.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("first\nsecond\nthird\n", records[0]["content"]["log"].asString());
    EXPECT_EQ("", readConsole());
}

TEST_F(LogCenterTest, AnErrorStatusCountsAsAFailedUpload)
{
    server.reply("/log", ScriptedReply::text(503, "busy"));
    writeLogSlot(kNowSeconds + 60, server.url("/log"));
    Nubo4LogCenter::init();
    post(vk::kApplicationDidBecomeActiveNotification);
    writeConsole("kept\n");
    post(vk::kApplicationDidEnterBackgroundNotification);
    ASSERT_TRUE(waitForUploads());
    // The request did go out, unlike the refused address in the test before; it is the status that
    // makes the text stay.
    EXPECT_EQ(1u, server.requests("/log").size());
    EXPECT_EQ("kept\n", readConsole());
}

TEST_F(LogCenterTest, TakingTheConsoleTextLosesNothing)
{
    // Left by a run that ended while taking the text, then the current file.
    data.write("Library/Caches/console.log.taking", "interrupted\n");
    writeConsole("current\n");
    // With false the call only looks: it returns the current file and leaves both files for the
    // taking call that follows.
    EXPECT_EQ("current\n", Nubo4LogCenter::readLogFromFile(false));
    // With true the interrupted text is joined in front of the current one, as it is the older of
    // the two.
    EXPECT_EQ("interrupted\ncurrent\n", Nubo4LogCenter::readLogFromFile(true));
    EXPECT_FALSE(std::filesystem::exists(console() + ".taking"));
    // The console file must exist again after the taking, empty and readable by its owner alone.
    EXPECT_TRUE(std::filesystem::exists(console()));
    EXPECT_EQ("", readConsole());
    struct stat st;
    ASSERT_EQ(0, ::stat(console().c_str(), &st));
    // The mask removes the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(0600, static_cast<int>(st.st_mode & 0777));

    // A huge console keeps its newest megabyte.
    writeConsole(std::string(Nubo4LogCenter::kMaxLogBytes, 'o') + "\nnew\n");
    // The file is five bytes over the limit, so at least that much of its beginning has to be left
    // out.
    const std::string tail = Nubo4LogCenter::readLogFromFile(true);
    EXPECT_LE(tail.size(), Nubo4LogCenter::kMaxLogBytes);
    EXPECT_EQ("new\n", tail.substr(tail.size() - 4));
}

TEST_F(LogCenterTest, AnUncaughtExceptionReportsSynchronouslyWithItsText)
{
    writeLogSlot(kNowSeconds + 60, server.url("/log"));
    Nubo4LogCenter::init();
    // Comes after init, so it belongs to this run and must stand in front of the exception's text
    // in the same record.
    writeConsole("before the crash\n");
    Nubo4LogCenter::reportUncaughtException("std::runtime_error", "boom", "frame 1\nframe 2");
    // Deliberately no waitForUploads here: a process about to end could not wait for a background
    // upload.
    const std::vector<Json::Value> records = uploads();
    ASSERT_EQ(1u, records.size()) << "synchronous: there when the call returns";
    EXPECT_EQ(
        "before the crash\nException:\nname:\nstd::runtime_error\nreason:\nboom\ncallStackSymbols:\nframe 1\nframe 2",
        records[0]["content"]["log"].asString());
}

// Saved logs: one private file a local second under "nubo4_logs", texts of one second
// together, secrets masked; nothing when the folder cannot be made.
TEST_F(LogCenterTest, SavedLogsAreNamedByTheLocalSecond)
{
    wallClock->setUtcOffsetSeconds(3600);  // 10:30 local
    Nubo4LogCenter::saveLog("first\n");
    Nubo4LogCenter::saveLog("second access_token=abc123 password=hunter2\n");
    // Moves the test clock on by one second, which starts a second file.
    seconds += 1;
    Nubo4LogCenter::saveLog("a second later\n");
    // Saved logs are written in the background, so the folder is complete only after this wait.
    Nubo4LogCenter::waitForSavedLogs();

    const std::string folder = Nubo4LogCenter::savedLogFolder();
    EXPECT_EQ(data.path() + "/Library/Caches/nubo4_logs/", folder);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order; these names sort by time because each part has
    // a fixed width, largest unit first.
    std::sort(names.begin(), names.end());
    // Three calls but two files: the first two fell into the same second and share one.
    EXPECT_EQ((std::vector<std::string>{"2024_03_05_10_30_00", "2024_03_05_10_30_01"}), names);
    EXPECT_EQ("first\nsecond access_token=*** password=***\n", testsupport::readFile(folder + "2024_03_05_10_30_00"));
    EXPECT_EQ("a second later\n", testsupport::readFile(folder + "2024_03_05_10_30_01"));
    struct stat st;
    ASSERT_EQ(0, ::stat((folder + "2024_03_05_10_30_00").c_str(), &st));
    EXPECT_EQ(0600, st.st_mode & 0777);

    // A file where the folder should be: nothing is written, and the caller goes on.
    std::filesystem::remove_all(folder);
    data.write("Library/Caches/nubo4_logs", "in the way");
    testsupport::LogCapture log;
    Nubo4LogCenter::saveLog("lost\n");
    // The failure too happens in the background, so the message can be looked for only after the
    // wait.
    Nubo4LogCenter::waitForSavedLogs();
    EXPECT_TRUE(log.contains("saveLog: cannot write"));
    // The file in the way is neither replaced nor added to.
    EXPECT_EQ("in the way", testsupport::readFile(data.path() + "/Library/Caches/nubo4_logs"));
}

/*
 * Checks the recorder that platform services report their calls to. A call goes into memory, where
 * tests query it by service and name, and, while a log is open, also into a file as one line of
 * JSON. The tests compare both sides: the log's exact text, what happens when it is closed,
 * replaced or cannot be opened, and how many calls memory keeps. They share the platform's
 * recorder, so frame provider, limit and log have to return to their defaults on reset.
 */
#include <sstream>
#include <string>
#include <vector>

#include "platform_fixture.h"

using platform::CallArgs;
using platform::CallRecord;

namespace {

// The newline that ends the text adds no empty last entry, so the size equals the number of
// records in a log.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

using CallRecorderTest = PlatformTest;

TEST_F(CallRecorderTest, LogHasOneJsonObjectPerCallWithTheFrameAtTheTimeOfTheCall)
{
    long long frame = 0;
    // Captured by reference, so each later assignment to `frame` shows in the calls recorded after
    // it.
    recorder().setFrameProvider([&frame] { return frame; });
    std::string path = data.file("calls.jsonl");
    std::string error;
    ASSERT_TRUE(recorder().openLog(path, &error)) << error;

    frame = 3;
    platform::badge().setNumber(0);
    frame = 41;
    // One argument of each kind. The quotes and the newline must be escaped, or the record would
    // spread over two lines; the null C string must become a JSON null.
    platform::recordCall("test", "mixed",
                         CallArgs()
                             .set("text", "say \"hi\"\n")
                             .set("count", 7)
                             .set("ratio", 0.25)
                             .set("flag", true)
                             .set("missing", static_cast<const char*>(nullptr))
                             .set("list", std::vector<std::string>{"a", "b"}));
    recorder().closeLog();
    frame = 50;
    platform::badge().setNumber(1);  // after closing: in memory only

    auto written = lines(testsupport::readFile(path));
    ASSERT_EQ(2u, written.size());
    // Keys are written in alphabetical order at both levels, whatever the order of the `set`
    // calls.
    EXPECT_EQ(R"({"arguments":{"number":0},"call":"setNumber","frame":3,"service":"badge"})", written[0]);
    EXPECT_EQ(R"({"arguments":{"count":7,"flag":true,"list":["a","b"],"missing":null,"ratio":0.25,)"
              R"("text":"say \"hi\"\n"},"call":"mixed","frame":41,"service":"test"})",
              written[1]);
    EXPECT_EQ(3u, recorder().records().size());
}

TEST_F(CallRecorderTest, OpeningTheLogReplacesAnOldFile)
{
    std::string path = data.write("calls.jsonl", "old line\nanother\n");
    ASSERT_TRUE(recorder().openLog(path));
    platform::recordCall("s", "c");
    recorder().closeLog();
    // With no frame provider set, the frame is 0, and a call without arguments still writes an
    // empty object.
    EXPECT_EQ("{\"arguments\":{},\"call\":\"c\",\"frame\":0,\"service\":\"s\"}\n", testsupport::readFile(path));
}

TEST_F(CallRecorderTest, UnopenableLogIsReportedAndRecordingGoesOn)
{
    std::string error;
    EXPECT_FALSE(recorder().openLog(data.file("no/such/folder/calls.jsonl"), &error));
    EXPECT_NE(std::string::npos, error.find("no/such/folder")) << error;
    EXPECT_FALSE(recorder().isLogging());
    platform::recordCall("s", "c");
    EXPECT_EQ(1u, recorder().count("s"));
}

TEST_F(CallRecorderTest, QueriesFilterByServiceAndCall)
{
    platform::recordCall("a", "x", CallArgs().set("n", 1));
    platform::recordCall("b", "x");
    platform::recordCall("a", "y");
    platform::recordCall("a", "x", CallArgs().set("n", 2));

    EXPECT_EQ(3u, recorder().count("a"));
    EXPECT_EQ(2u, recorder().count("a", "x"));
    EXPECT_EQ(0u, recorder().count("c"));
    auto ax = recorder().records("a", "x");
    ASSERT_EQ(2u, ax.size());
    EXPECT_EQ(1, ax[0].arguments.getInt("n"));
    CallRecord last;
    ASSERT_TRUE(recorder().last("a", "x", &last));
    EXPECT_EQ(2, last.arguments.getInt("n"));
    // With no match the result is false and the null output pointer is left alone.
    EXPECT_FALSE(recorder().last("c", "", nullptr));
    // An empty service name matches every service: two calls from "a" and one from "b".
    EXPECT_EQ(3u, recorder().records("", "x").size());
}

TEST_F(CallRecorderTest, ArgumentReadsConvertNumbersAndFallBackOnOtherKinds)
{
    CallArgs args;
    // Four entries remain from five calls, since the second "i" takes the place of the first.
    args.set("i", 5).set("d", 2.75).set("s", "text").set("b", true).set("i", 6);  // a second set replaces
    EXPECT_EQ(4u, args.entries().size());
    EXPECT_EQ(6, args.getInt("i"));
    EXPECT_DOUBLE_EQ(6.0, args.getDouble("i"));
    // A fraction is cut off, not rounded: 2.75 reads as 2. Text is not converted to a number, so
    // the next read gives its fallback.
    EXPECT_EQ(2, args.getInt("d"));
    EXPECT_EQ(-1, args.getInt("s", -1));
    EXPECT_EQ("fallback", args.getString("i", "fallback"));
    EXPECT_TRUE(args.getBool("b"));
    EXPECT_TRUE(args.getBool("nope", true));
    EXPECT_TRUE(args.getList("s").empty());
}

// A long run keeps only the newest calls in memory; the log file still gets every one.
TEST_F(CallRecorderTest, MemoryKeepsTheNewestCallsUpToTheLimit)
{
    platform::CallRecorder& r = recorder();
    EXPECT_EQ(platform::CallRecorder::kDefaultRecordLimit, r.recordLimit());
    const std::string path = data.file("log.jsonl");
    ASSERT_TRUE(r.openLog(path));
    r.setRecordLimit(3);
    // Of the values 0 to 9 a limit of 3 keeps 7, 8 and 9, oldest first, while the log gets all
    // ten.
    for (int i = 0; i < 10; ++i) r.record("s", "c", CallArgs().set("i", i));
    r.closeLog();
    const std::vector<CallRecord> kept = r.records();
    ASSERT_EQ(3u, kept.size());
    EXPECT_EQ(7, kept.front().arguments.getInt("i"));
    EXPECT_EQ(9, kept.back().arguments.getInt("i"));
    EXPECT_EQ(10u, lines(testsupport::readFile(path)).size());
    r.reset();
    EXPECT_EQ(platform::CallRecorder::kDefaultRecordLimit, r.recordLimit());
    // Twice the limit, so that half of the calls must be dropped again after the reset.
    for (size_t i = 0; i < 2 * platform::CallRecorder::kDefaultRecordLimit; ++i) r.record("s", "c");
    EXPECT_EQ(platform::CallRecorder::kDefaultRecordLimit, r.count("s"));
}

TEST_F(CallRecorderTest, ResetForgetsRecordsClosesTheLogAndRestoresFrameZero)
{
    recorder().setFrameProvider([] { return 99LL; });
    ASSERT_TRUE(recorder().openLog(data.file("calls.jsonl")));
    platform::recordCall("s", "c");
    platform::reset();
    EXPECT_FALSE(recorder().isLogging());
    EXPECT_TRUE(recorder().records().empty());
    EXPECT_EQ(0, recorder().currentFrame());
    platform::recordCall("s", "c");
    // Still one line: the call made after the reset reaches memory but no longer the closed file.
    EXPECT_EQ(1u, lines(testsupport::readFile(data.file("calls.jsonl"))).size());
}

}  // namespace

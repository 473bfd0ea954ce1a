/*
 * Checks how the publisher SDK service takes its app key: the first key that is not empty
 * registers, later ones are refused, and each attempt is recorded with its outcome but not the
 * secret's text. The registration lives in the shared service until the platform is reset, so the
 * order of calls within a test matters.
 */
#include "platform_fixture.h"

namespace {

using PublisherSdkTest = PlatformTest;

TEST_F(PublisherSdkTest, SecondRegistrationIsIgnoredAndRecordedAsIgnored)
{
    auto& sdk = platform::publisherSdk();
    EXPECT_TRUE(sdk.setAppKey("7pRwQx2vLe", "5c9934d1749ccfb45b3ee532509a590e"));
    EXPECT_FALSE(sdk.setAppKey("otherKey00", "ffffffffffffffffffffffffffffffff"));
    EXPECT_TRUE(sdk.isRegistered());
    EXPECT_EQ("7pRwQx2vLe", sdk.appKey());

    auto calls = recorder().records("publisher", "setAppKey");
    ASSERT_EQ(2u, calls.size());
    // The fallback is true, so a record without the field would fail: it must be there and be
    // false.
    EXPECT_FALSE(calls[0].arguments.getBool("ignored", true));
    EXPECT_EQ("7pRwQx2vLe", calls[0].arguments.getString("key"));
    EXPECT_TRUE(calls[0].arguments.getBool("secretGiven"));
    EXPECT_TRUE(calls[1].arguments.getBool("ignored"));
    EXPECT_EQ("otherKey00", calls[1].arguments.getString("key"));
}

TEST_F(PublisherSdkTest, EmptyKeyDoesNotRegisterSoALaterCallStillCan)
{
    auto& sdk = platform::publisherSdk();
    EXPECT_FALSE(sdk.setAppKey("", "secret"));
    EXPECT_FALSE(sdk.isRegistered());
    EXPECT_TRUE(sdk.setAppKey("key", "secret"));
    EXPECT_EQ("key", sdk.appKey());
    EXPECT_TRUE(recorder().records("publisher", "setAppKey")[0].arguments.getBool("ignored"));
}

// The secret reaches neither the records nor the log file: only that one was given.
TEST_F(PublisherSdkTest, SecretNeverReachesTheLog)
{
    const std::string path = data.file("calls.jsonl");
    ASSERT_TRUE(recorder().openLog(path));
    // Covers a refused empty key, the accepted key and a refused second key, since each path makes
    // its own record. The secrets share their beginning, so one search finds any of them.
    platform::publisherSdk().setAppKey("", "s3cr3t-empty-key");
    platform::publisherSdk().setAppKey("key", "s3cr3t-value");
    platform::publisherSdk().setAppKey("key2", "s3cr3t-again");
    recorder().closeLog();
    const std::string log = testsupport::readFile(path);
    EXPECT_EQ(3u, recorder().count("publisher", "setAppKey"));
    EXPECT_EQ(std::string::npos, log.find("s3cr3t")) << log;
    for (const auto& call : recorder().records("publisher", "setAppKey")) {
        EXPECT_EQ(std::string::npos, call.toJson().find("s3cr3t")) << call.toJson();
        EXPECT_TRUE(call.arguments.getBool("secretGiven"));
    }
}

}  // namespace

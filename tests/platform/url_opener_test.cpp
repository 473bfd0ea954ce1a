/*
 * Checks that the URL opener service records each request and reports success, except for an empty
 * URL, which is refused but still recorded.
 */
#include "platform_fixture.h"

namespace {

using UrlOpenerTest = PlatformTest;

TEST_F(UrlOpenerTest, OpenUrlIsRecordedAndSucceeds)
{
    EXPECT_TRUE(platform::urlOpener().openUrl("http://example.com/app"));
    EXPECT_FALSE(platform::urlOpener().openUrl(""));
    auto calls = recorder().records("url", "openUrl");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("http://example.com/app", calls[0].arguments.getString("url"));
    EXPECT_TRUE(calls[0].arguments.getBool("result"));
}

}  // namespace

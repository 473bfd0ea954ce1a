/*
 * Checks when the analytics manager forwards events to the platform SDK and what it sends along. A
 * test first sets the configuration from property list XML, then takes the shared manager, logs
 * through it and reads the resulting calls back from the recorder. The configuration has to come
 * first, because a manager that started out inactive stays so.
 */
#include "zkutil/analytics_manager.h"

#include "service_fixture.h"

using zkutil::AnalyticsManager;

namespace {

class AnalyticsTest : public ServiceTest {
protected:
    void TearDown() override
    {
        // The shared manager keeps its active state once made, so one left over would carry this
        // test's configuration into the next.
        AnalyticsManager::purgeSharedInstance();
        ServiceTest::TearDown();
    }
    void useAll(AnalyticsManager* m)
    {
        m->startSession("KEY");
        m->logEvent("plain");
        m->logTimedEvent("timed", true);
        m->logEvent("params", {"a", "1", "b", "2"});
        m->endTimedEvent("timed");
    }
};

}  // namespace

TEST_F(AnalyticsTest, WithoutTheFeatureNothingReachesTheSdk)
{
    configure("<key>rateme</key><dict/>");
    AnalyticsManager* m = AnalyticsManager::sharedInstance();
    EXPECT_FALSE(m->isActive());
    useAll(m);
    EXPECT_EQ(0u, recorder().count("analytics"));
    EXPECT_FALSE(platform::hasService<platform::IAnalyticsSdk>()) << "no platform object was made";

    // Configuring it later changes nothing for this run.
    configure("<key>analytics.events</key><dict/>");
    useAll(AnalyticsManager::sharedInstance());
    EXPECT_EQ(0u, recorder().count("analytics"));
}

TEST_F(AnalyticsTest, EventsReachTheSdkWithTheirParameters)
{
    // The project configuration maps the analytics key to the name analytics.x. An empty
    // dictionary under that name is enough to make the manager active.
    configure(
        "<key>project.configuration</key><dict><key>config.key.analytics</key><string>analytics.x</string>"
        "</dict><key>analytics.x</key><dict/>");
    AnalyticsManager* m = AnalyticsManager::sharedInstance();
    ASSERT_TRUE(m->isActive());
    useAll(m);
    const auto calls = recorder().records("analytics");
    // The five calls in useAll give six records, since setSessionReportsOnPause is sent ahead of
    // startSession.
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("setSessionReportsOnPause", calls[0].call);
    EXPECT_FALSE(calls[0].arguments.getBool("send", true));
    EXPECT_EQ("startSession", calls[1].call);
    EXPECT_EQ("KEY", calls[1].arguments.getString("key"));
    EXPECT_EQ("plain", calls[2].arguments.getString("name"));
    EXPECT_FALSE(calls[2].arguments.getBool("timed"));
    EXPECT_TRUE(calls[3].arguments.getBool("timed"));
    EXPECT_EQ((std::vector<std::string>{"a", "1", "b", "2"}), calls[4].arguments.getList("parameters"));
    EXPECT_EQ("endTimedEvent", calls[5].call);
    EXPECT_TRUE(calls[5].arguments.getList("parameters").empty());
}

TEST_F(AnalyticsTest, ParameterListTable)
{
    configure("<key>analytics.events</key><dict/>");
    // Parameters are a flat list of keys and values. For k=1, j=x, k=2 the SDK gets j=x, k=2, and
    // a trailing key without a value is left out.
    const struct {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> sent;
    } cases[] = {
        {"empty", {}, {}},
        {"repeated key keeps the last value", {"k", "1", "j", "x", "k", "2"}, {"j", "x", "k", "2"}},
        {"odd length drops the last key", {"a", "1", "b"}, {"a", "1"}},
        {"a single key", {"lonely"}, {}},
    };
    AnalyticsManager* m = AnalyticsManager::sharedInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case that sent nothing would find the event of the case before it.
        recorder().clear();
        m->logEvent("e", c.given);
        platform::CallRecord last;
        ASSERT_TRUE(recorder().last("analytics", "logEvent", &last));
        EXPECT_EQ(c.sent, last.arguments.getList("parameters"));
    }
}

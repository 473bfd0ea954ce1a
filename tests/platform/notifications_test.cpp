/*
 * Checks the icon badge and the scheduled local notifications, both through their results and
 * through the calls they record. Fire dates are absolute seconds built from the fixture's start
 * time `kStart`, and the tests move the clock by setting `elapsed`. A notification is pending
 * while its fire date lies ahead of that clock.
 */
#include "platform_fixture.h"

namespace {

using platform::CallRecord;
using platform::LocalNotification;

class NotificationsTest : public PlatformTest {
protected:
    static LocalNotification reminder(double fireDate, const std::string& body = "Come back")
    {
        LocalNotification n;
        n.fireDate = fireDate;
        n.body = body;
        n.action = "打开";
        n.soundName = platform::kDefaultNotificationSound;
        n.badgeNumber = 1;
        return n;
    }
};

TEST_F(NotificationsTest, BadgeKeepsAndRecordsItsNumber)
{
    EXPECT_EQ(0, platform::badge().number());
    platform::badge().setNumber(4);
    EXPECT_EQ(4, platform::badge().number());

    // Reading the badge is recorded as well as setting it, hence three calls: read 0, set 4, read
    // 4.
    auto calls = recorder().records("badge");
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("number", calls[0].call);
    EXPECT_EQ(0, calls[0].arguments.getInt("result"));
    EXPECT_EQ("setNumber", calls[1].call);
    EXPECT_EQ(4, calls[1].arguments.getInt("number"));
    EXPECT_EQ(4, calls[2].arguments.getInt("result"));
}

TEST_F(NotificationsTest, ScheduleRecordsEveryFieldAndTheDelayFromNow)
{
    // 43200 seconds are 12 hours. The fixture starts at 08:00, so the local fire date below reads
    // 20:00.
    platform::notifications().schedule(reminder(kStart + 43200));

    CallRecord r;
    ASSERT_TRUE(recorder().last("notifications", "schedule", &r));
    EXPECT_DOUBLE_EQ(43200.0, r.arguments.getDouble("delay"));
    EXPECT_DOUBLE_EQ(kStart + 43200, r.arguments.getDouble("fireDate"));
    EXPECT_EQ("2024-03-05 20:00:00", r.arguments.getString("fireDateLocal"));
    EXPECT_EQ("Come back", r.arguments.getString("body"));
    EXPECT_EQ("打开", r.arguments.getString("action"));
    EXPECT_EQ(platform::kDefaultNotificationSound, r.arguments.getString("sound"));
    EXPECT_EQ(1, r.arguments.getInt("badge"));
}

TEST_F(NotificationsTest, FireDateLocalFollowsTheClockZone)
{
    // The start is 08:00 UTC; one hour of delay and nine hours of offset give 18:00. Only the text
    // form depends on the zone.
    wall->setUtcOffsetSeconds(9 * 3600);
    platform::notifications().schedule(reminder(kStart + 3600));
    CallRecord r;
    ASSERT_TRUE(recorder().last("notifications", "schedule", &r));
    EXPECT_EQ("2024-03-05 18:00:00", r.arguments.getString("fireDateLocal"));
}

TEST_F(NotificationsTest, PendingListsThoseNotFiredYetInFireOrder)
{
    auto& n = platform::notifications();
    // Scheduled out of order on purpose, so that the list must be sorted by fire date to pass.
    n.schedule(reminder(kStart + 100, "late"));
    n.schedule(reminder(kStart + 10, "early"));
    n.schedule(reminder(kStart, "now"));  // due at once

    auto pending = n.pending();
    ASSERT_EQ(2u, pending.size());
    EXPECT_EQ("early", pending[0].body);
    EXPECT_EQ("late", pending[1].body);

    // Now 50 seconds after the start: the notification due at 10 has fired and the one due at 100
    // has not.
    elapsed = 50;
    pending = n.pending();
    ASSERT_EQ(1u, pending.size());
    EXPECT_EQ("late", pending[0].body);
}

TEST_F(NotificationsTest, CancelAllRemovesEveryScheduledNotification)
{
    auto& n = platform::notifications();
    n.schedule(reminder(kStart + 100));
    n.schedule(reminder(kStart + 200));
    n.cancelAll();
    EXPECT_TRUE(n.pending().empty());

    CallRecord r;
    ASSERT_TRUE(recorder().last("notifications", "cancelAll", &r));
    // The record carries the number of notifications removed, so a log shows whether there was
    // anything to cancel.
    EXPECT_EQ(2, r.arguments.getInt("cancelled"));
}

TEST_F(NotificationsTest, ClearingOnActivationShowsInCallOrder)
{
    platform::notifications().schedule(reminder(kStart + 100));
    // Drops the record of the scheduling above but not the notification itself, so exactly the two
    // calls below remain to be compared in order.
    recorder().clear();
    platform::badge().setNumber(0);
    platform::notifications().cancelAll();

    auto calls = recorder().records();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("badge", calls[0].service);
    EXPECT_EQ("setNumber", calls[0].call);
    EXPECT_EQ("notifications", calls[1].service);
    EXPECT_EQ("cancelAll", calls[1].call);
}

}  // namespace

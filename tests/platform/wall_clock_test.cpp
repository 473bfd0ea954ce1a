/*
 * Tests the desktop wall clock and the parsing and formatting of local dates and times. The clock
 * keeps an instant, in seconds since 1970 UTC, and moves it on by the progress of a time source;
 * most tests replace that source with a variable, so time passes when they change it. Local
 * readings add a fixed offset or that of the system's zone. A start time is read as local time, so
 * the zone has to be set before it.
 */
#include <chrono>
#include <cmath>
#include <fstream>

#include "platform_fixture.h"
#include "zone_variable.h"

namespace {

using platform::DesktopWallClock;
using platform::LocalDateTime;

// The date fields default to zero so that rows expected to fail can leave them out; they are
// compared when ok is true.
struct ParseCase {
    const char* text;
    bool ok;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

TEST(LocalDateTimeParse, Table)
{
    // Seconds may be left out and then read as 0. Months and days need two digits, a single space
    // parts date and time, nothing may follow, and years before 1970 are refused.
    const ParseCase cases[] = {
        {"2024-03-05 11:59", true, 2024, 3, 5, 11, 59, 0},
        {"2024-02-29 00:00:30", true, 2024, 2, 29, 0, 0, 30},
        {"1970-01-01 00:00", true, 1970, 1, 1, 0, 0, 0},
        {"2023-02-29 10:00", false},  // no leap day
        {"2024-04-31 10:00", false},
        {"2024-13-01 10:00", false},
        {"2024-00-10 10:00", false},
        {"2024-03-05 24:00", false},
        {"2024-03-05 12:60", false},
        {"2024-03-05 12:00:60", false},
        {"2024-3-5 12:00", false},
        {"2024-03-05T12:00", false},
        {"2024-03-05 12:00 ", false},
        {"", false},
        {"1969-12-31 23:59", false},
    };
    for (const auto& c : cases) {
        LocalDateTime t;
        std::string error;
        EXPECT_EQ(c.ok, platform::parseLocalDateTime(c.text, &t, &error)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.year, t.year) << c.text;
            EXPECT_EQ(c.month, t.month) << c.text;
            EXPECT_EQ(c.day, t.day) << c.text;
            EXPECT_EQ(c.hour, t.hour) << c.text;
            EXPECT_EQ(c.minute, t.minute) << c.text;
            EXPECT_EQ(c.second, t.second) << c.text;
        } else {
            // Whichever rule was broken, the message has to show the expected form.
            EXPECT_NE(std::string::npos, error.find("YYYY-MM-DD HH:MM")) << c.text;
        }
    }
}

// Uses a clock of its own and not the registered service. The offset of 0 makes readings
// independent of the machine's zone, and the clock's source reads a member, so a test moves time
// by adding to it.
class WallClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setUtcOffsetSeconds(0);
        clock.setTimeSource([this] { return source; });
    }
    double source = 1000.0;  // any origin
    DesktopWallClock clock;
};

TEST_F(WallClockTest, StartTimeIsLocalAndTheClockRunsAtThePaceOfItsSource)
{
    clock.setUtcOffsetSeconds(2 * 3600);
    ASSERT_TRUE(clock.setStartTime("2024-03-05 11:59"));
    // 08:00 UTC that day is 1709625600, and 1 h 59 min more is 7140 seconds.
    EXPECT_DOUBLE_EQ(1709632740.0, clock.now());  // 09:59 UTC
    EXPECT_EQ(11, clock.localHour());
    EXPECT_EQ("2024-03-05 11:59:00", platform::formatLocalDateTime(clock.localTime()));

    // Takes 11:59:00 to 12:00:00.5: the formatted time drops the half second, while now() keeps
    // it.
    source += 60.5;
    EXPECT_EQ(12, clock.localHour());
    EXPECT_EQ("2024-03-05 12:00:00", platform::formatLocalDateTime(clock.localTime()));
    EXPECT_DOUBLE_EQ(1709632800.5, clock.now());
}

TEST_F(WallClockTest, LocalReadingCrossesMidnightAndYearEnd)
{
    ASSERT_TRUE(clock.setStartTime("2023-12-31 23:30"));
    source += 3600;
    LocalDateTime t = clock.localTime();
    EXPECT_EQ(2024, t.year);
    EXPECT_EQ(1, t.month);
    EXPECT_EQ(1, t.day);
    EXPECT_EQ(0, t.hour);
    EXPECT_EQ(30, t.minute);
}

TEST_F(WallClockTest, NegativeZoneAndFractionalSeconds)
{
    clock.setUtcOffsetSeconds(-5 * 3600);
    // Five hours back from 08:00 is 03:00, and the .75 is cut off, not rounded up to second 1.
    clock.setNow(1709625600.75);  // 08:00:00.75 UTC
    LocalDateTime t = clock.localTime();
    EXPECT_EQ(3, t.hour);
    EXPECT_EQ(0, t.second);
}

TEST_F(WallClockTest, UnrepresentableInstantsReadAsTheEpoch)
{
    // Converting such doubles to an integer type is undefined in C++, so toLocal has to catch them
    // beforehand.
    for (double t : {1e300, -1e300, std::nan("")}) {
        LocalDateTime local = clock.toLocal(t);
        EXPECT_EQ(1970, local.year) << t;
        EXPECT_EQ(0, local.hour) << t;
    }
}

TEST_F(WallClockTest, BadStartTimeLeavesTheClockAlone)
{
    clock.setNow(5000.0);
    std::string error;
    EXPECT_FALSE(clock.setStartTime("tomorrow", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_DOUBLE_EQ(5000.0, clock.now());
}

TEST_F(WallClockTest, ChangingTheSourceKeepsTheCurrentInstant)
{
    clock.setNow(5000.0);
    source += 10;
    double other = -3.0;
    // The old source stands at 1010 and the new one at -3. The clock must take its bearings anew
    // at the switch, or now() would jump by the difference; instead it stays at 5000 + 10 and then
    // gains 2.
    clock.setTimeSource([&other] { return other; });
    EXPECT_DOUBLE_EQ(5010.0, clock.now());
    other += 2;
    EXPECT_DOUBLE_EQ(5012.0, clock.now());
}

TEST(DesktopWallClockDefault, FollowsTheSystemTime)
{
    DesktopWallClock clock;
    double system = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The two readings are taken at slightly different moments, so a few seconds of leeway are
    // allowed.
    EXPECT_LT(std::fabs(clock.now() - system), 5.0);
    EXPECT_EQ(DesktopWallClock::systemUtcOffsetSeconds(clock.now()), clock.utcOffsetSeconds());
}

// In the system's zone each instant is read with the offset the zone has then, and a start
// time is taken at its date's offset; a fixed offset stays fixed.
TEST(DesktopWallClockZone, EachInstantHasTheOffsetOfItsDate)
{
    ASSERT_TRUE(std::ifstream("/usr/share/zoneinfo/Europe/Berlin").good()) << "no tzdata (scripts/deps.sh installs it)";
    testsupport::ZoneVariable zone("Europe/Berlin");
    DesktopWallClock clock;
    // A source that stands still, so now() gives exactly the instant that was set.
    clock.setTimeSource([] { return 0.0; });
    using testsupport::utcSeconds;
    // Clocks in Berlin go forward at 01:00 UTC on this day, so the minute after 01:59 is 03:00.
    EXPECT_EQ("2026-03-29 01:59:00", platform::formatLocalDateTime(clock.toLocal(utcSeconds("2026-03-29 00:59"))));
    EXPECT_EQ("2026-03-29 03:00:00", platform::formatLocalDateTime(clock.toLocal(utcSeconds("2026-03-29 01:00"))));
    // In autumn the hour repeats: 00:30 UTC at two hours ahead and 01:30 UTC at one hour ahead
    // both read 02:30.
    EXPECT_EQ("2026-10-25 02:30:00", platform::formatLocalDateTime(clock.toLocal(utcSeconds("2026-10-25 00:30"))));
    EXPECT_EQ("2026-10-25 02:30:00", platform::formatLocalDateTime(clock.toLocal(utcSeconds("2026-10-25 01:30"))));

    // Noon is 10:00 UTC in July and 11:00 UTC in January: the offset follows the date given, not
    // the day the test runs.
    ASSERT_TRUE(clock.setStartTime("2026-07-01 12:00"));
    EXPECT_DOUBLE_EQ(utcSeconds("2026-07-01 10:00"), clock.now());
    EXPECT_EQ(7200, clock.utcOffsetSeconds());
    EXPECT_EQ(12, clock.localHour());
    ASSERT_TRUE(clock.setStartTime("2026-01-05 12:00"));
    EXPECT_DOUBLE_EQ(utcSeconds("2026-01-05 11:00"), clock.now());
    EXPECT_EQ(3600, clock.utcOffsetSeconds());

    // A fixed offset replaces the zone, so 10:00 UTC reads 05:00 with no summer time added;
    // useSystemZone brings back the two hours of July.
    clock.setUtcOffsetSeconds(-5 * 3600);
    EXPECT_EQ("2026-07-01 05:00:00", platform::formatLocalDateTime(clock.toLocal(utcSeconds("2026-07-01 10:00"))));
    clock.useSystemZone();
    EXPECT_EQ("2026-07-01 12:00:00", platform::formatLocalDateTime(clock.toLocal(utcSeconds("2026-07-01 10:00"))));
}

}  // namespace

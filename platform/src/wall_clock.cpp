/*
 * Provides a wall clock that can be set and driven by another time source, and converts between
 * instants and local date-times. The current time is m_base plus what the source has advanced
 * since m_anchor, so those two must be renewed together. Offsets come either from the system's
 * time zone or from a fixed number of seconds, and both conversions honour that choice. Instants
 * are seconds since 1970 in UTC.
 */
#include "platform/wall_clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

// The steady clock does not jump when the system time is adjusted; its zero point is arbitrary, so
// only differences count.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double systemSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool isDigits(const std::string& s, size_t pos, size_t n)
{
    if (pos + n > s.size()) return false;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// The caller has checked the characters with isDigits. At most four digits are read here, so the
// int cannot overflow.
int number(const std::string& s, size_t pos, size_t n)
{
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// Instants the calendar functions can take (about ±30 million years).
bool representable(double secondsSince1970)
{
    return std::isfinite(secondsSince1970) && std::fabs(secondsSince1970) < 1e15;
}

// Returns false in every case, so that callers can report and leave in one statement.
bool fail(std::string* error, const std::string& text)
{
    if (error) *error = "bad date and time \"" + text + "\" (expected YYYY-MM-DD HH:MM)";
    return false;
}

}  // namespace

bool parseLocalDateTime(const std::string& text, LocalDateTime* out, std::string* error)
{
    // YYYY-MM-DD HH:MM[:SS]
    const std::string& s = text;
    // The length is tested first, which makes the fixed positions after it valid to read. Fields
    // need their leading zeros: "2024-1-5 9:00" is refused.
    bool shape = (s.size() == 16 || s.size() == 19) && isDigits(s, 0, 4) && s[4] == '-' && isDigits(s, 5, 2) &&
                 s[7] == '-' && isDigits(s, 8, 2) && s[10] == ' ' && isDigits(s, 11, 2) && s[13] == ':' &&
                 isDigits(s, 14, 2) && (s.size() == 16 || (s[16] == ':' && isDigits(s, 17, 2)));
    if (!shape) return fail(error, text);

    LocalDateTime t;
    t.year = number(s, 0, 4);
    t.month = number(s, 5, 2);
    t.day = number(s, 8, 2);
    t.hour = number(s, 11, 2);
    t.minute = number(s, 14, 2);
    t.second = s.size() == 19 ? number(s, 17, 2) : 0;
    // The day has no upper limit here, since that depends on the month; the round trip below
    // settles it.
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59) {
        return fail(error, text);
    }
    // The day must exist: a round trip through the calendar keeps it.
    std::tm tm{};
    // timegm carries surplus days into the next month: 2023-02-30 comes back as March 2, which no
    // longer matches and is refused.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = 12;
    time_t secs = timegm(&tm);
    std::tm back{};
    if (secs == static_cast<time_t>(-1) || !gmtime_r(&secs, &back) || back.tm_mday != t.day ||
        back.tm_mon != t.month - 1) {
        return fail(error, text);
    }
    if (out) *out = t;
    return true;
}

std::string formatLocalDateTime(const LocalDateTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

LocalDateTime IWallClock::toLocal(double secondsSince1970) const
{
    if (!representable(secondsSince1970)) return LocalDateTime();
    // Shifts the instant so that gmtime_r yields local fields: 0 with an offset of 3600 gives
    // 1970-01-01 01:00:00. floor rather than a cast keeps times before 1970 right: -0.5 belongs to
    // second -1, not 0.
    double shifted = std::floor(secondsSince1970) + utcOffsetSecondsAt(secondsSince1970);
    LocalDateTime t;
    // Adding the offset can push a value near the limit over it, so the range is tested again
    // before the cast.
    if (!representable(shifted)) return t;
    time_t secs = static_cast<time_t>(shifted);
    std::tm tm{};
    if (!gmtime_r(&secs, &tm)) return t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

std::unique_ptr<IWallClock> IWallClock::createDefault()
{
    return std::make_unique<DesktopWallClock>();
}

DesktopWallClock::DesktopWallClock() : m_source(steadySeconds)
{
    m_base = systemSeconds();
    m_anchor = m_source();
}

int DesktopWallClock::utcOffsetSeconds() const
{
    return utcOffsetSecondsAt(now());
}

int DesktopWallClock::utcOffsetSecondsAt(double secondsSince1970) const
{
    return m_systemZone ? systemUtcOffsetSeconds(secondsSince1970) : m_utcOffset;
}

double DesktopWallClock::now() const
{
    // With base 1000 and anchor 50, a source reading of 53.5 gives 1003.5.
    return m_base + (m_source() - m_anchor);
}

void DesktopWallClock::setTimeSource(TimeSource source)
{
    // Must be read while the old source and anchor still belong together. The new source may count
    // from any zero; the time carries on from here without a jump.
    double current = now();
    // An empty source brings back the steady clock.
    m_source = source ? std::move(source) : TimeSource(steadySeconds);
    m_base = current;
    m_anchor = m_source();
}

void DesktopWallClock::setNow(double secondsSince1970)
{
    // The clock is not frozen: it runs on from the given instant.
    m_base = secondsSince1970;
    m_anchor = m_source();
}

bool DesktopWallClock::setStartTime(const std::string& localText, std::string* error)
{
    LocalDateTime t;
    if (!parseLocalDateTime(localText, &t, error)) return false;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Reads the fields as if they were UTC. Subtracting the offset then gives the real instant:
    // 12:00 at an offset of 3600 is 11:00 UTC.
    const double asUtc = static_cast<double>(timegm(&tm));
    if (!m_systemZone) {
        setNow(asUtc - m_utcOffset);
        return true;
    }
    // The system's zone at that date; a time that a change of daylight saving skips or
    // repeats is taken as the calendar functions take it.
    tm.tm_isdst = -1;
    const time_t local = mktime(&tm);
    // mktime reports failure as -1. The offset is then looked up at asUtc, which lies only the
    // zone's offset away from the wanted instant.
    setNow(local != static_cast<time_t>(-1) ? static_cast<double>(local) : asUtc - systemUtcOffsetSeconds(asUtc));
    return true;
}

int DesktopWallClock::systemUtcOffsetSeconds(double secondsSince1970)
{
    if (!representable(secondsSince1970)) return 0;
    time_t secs = static_cast<time_t>(secondsSince1970);
    std::tm tm{};
    if (!localtime_r(&secs, &tm)) return 0;
    // tm_gmtoff is positive east of Greenwich, the sign setStartTime and toLocal rely on. Instants
    // that cannot be converted count as UTC.
    return static_cast<int>(tm.tm_gmtoff);
}

}  // namespace platform

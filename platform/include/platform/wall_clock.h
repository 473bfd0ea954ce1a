#pragma once
// Wall-clock date and time. Local time follows the machine's zone (each instant with its
// own offset, daylight saving included) unless a fixed offset is set, so that a run gives
// the same local hours wherever and whenever it happens.
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS". False with a reason on anything
// else, including impossible dates such as "2023-02-29".
bool parseLocalDateTime(const std::string& text, LocalDateTime* out, std::string* error = nullptr);
// "YYYY-MM-DD HH:MM:SS"
std::string formatLocalDateTime(const LocalDateTime& time);

class IWallClock {
public:
    virtual ~IWallClock() = default;

    // Seconds since 1970-01-01 00:00 UTC.
    virtual double now() const = 0;
    // The local zone now, in seconds east of UTC.
    virtual int utcOffsetSeconds() const = 0;
    // The local zone's offset at the instant (a zone with daylight saving has two).
    virtual int utcOffsetSecondsAt(double) const { return utcOffsetSeconds(); }

    // The instant's local reading, with the zone's offset at that instant.
    LocalDateTime toLocal(double secondsSince1970) const;
    LocalDateTime localTime() const { return toLocal(now()); }
    // 0..23, what formatting the current date with "HH" gives.
    int localHour() const { return localTime().hour; }

    static std::unique_ptr<IWallClock> createDefault();
};

// Runs from a start instant at the pace of a time source (seconds, any origin,
// never going backwards). Default: system time, the system's zone, steady clock pace.
class DesktopWallClock : public IWallClock {
public:
    using TimeSource = std::function<double()>;

    DesktopWallClock();

    double now() const override;
    int utcOffsetSeconds() const override;
    int utcOffsetSecondsAt(double secondsSince1970) const override;

    // Keeps the current instant; later readings follow the new source. Empty: steady clock.
    void setTimeSource(TimeSource source);
    // A fixed zone from now on; the current instant stays (its local reading moves).
    void setUtcOffsetSeconds(int offset)
    {
        m_utcOffset = offset;
        m_systemZone = false;
    }
    // Follows the system's zone again (the default).
    void useSystemZone() { m_systemZone = true; }
    // The clock reads this instant now and runs on from it.
    void setNow(double secondsSince1970);
    // Local start "YYYY-MM-DD HH:MM[:SS]" in the clock's zone; false (clock unchanged) on bad text.
    bool setStartTime(const std::string& localText, std::string* error = nullptr);

    // The zone offset of the machine at the given instant (the TZ variable's zone).
    static int systemUtcOffsetSeconds(double secondsSince1970);

private:
    TimeSource m_source;
    double m_base = 0.0;    // the instant at the anchor
    double m_anchor = 0.0;  // the source's reading at the anchor
    int m_utcOffset = 0;
    bool m_systemZone = true;
};

}  // namespace platform

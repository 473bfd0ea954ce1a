#pragma once
// The TZ variable set to a zone for a test's life (the calendar functions read it), and
// instants written as UTC dates.
#include <stdlib.h>
#include <time.h>

#include <string>

namespace testsupport {

class ZoneVariable {
public:
    explicit ZoneVariable(const char* zone)
    {
        const char* old = ::getenv("TZ");
        m_had = old != nullptr;
        m_old = old ? old : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneVariable()
    {
        m_had ? ::setenv("TZ", m_old.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    ZoneVariable(const ZoneVariable&) = delete;
    ZoneVariable& operator=(const ZoneVariable&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

// "YYYY-MM-DD HH:MM" in UTC as seconds since 1970.
inline double utcSeconds(const char* text)
{
    std::tm tm{};
    ::strptime(text, "%Y-%m-%d %H:%M", &tm);
    return static_cast<double>(::timegm(&tm));
}

}  // namespace testsupport

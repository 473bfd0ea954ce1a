/*
 * Keeps the process-wide current locale and the function that supplies it from the device.
 * getCurrent calls that source, stores the result and returns it; getLastCurrent returns the
 * stored pair without asking again. One mutex guards both the source and the stored pair.
 */
#include "zklang/locale.h"

#include <mutex>

namespace zkutil {

namespace {

struct LocaleState {
    std::mutex mutex;
    Locale::DeviceLanguageSource source;
    std::string language = "en";
    std::string country = "EN";
};

// Built on first use, so the source can be set or asked during static initialisation of other
// modules.
LocaleState& state()
{
    static LocaleState s;
    return s;
}

}  // namespace

// These constants are ordinary static objects; static initialisers in other modules cannot count
// on them being built yet.
const Locale Locale::CanadaEnglish("en", "CA");
const Locale Locale::CanadaFrench("fr", "CA");
const Locale Locale::China("zh", "CN");
const Locale Locale::Chinese("zh", "");
const Locale Locale::English("en", "");
const Locale Locale::France("fr", "FR");
const Locale Locale::French("fr", "");
const Locale Locale::German("de", "");
const Locale Locale::Germany("de", "DE");
const Locale Locale::Italian("it", "");
const Locale Locale::Italy("it", "IT");
const Locale Locale::Japan("ja", "JP");
const Locale Locale::Japanese("ja", "");
const Locale Locale::Korea("ko", "KR");
const Locale Locale::Korean("ko", "");
const Locale Locale::Taiwan("zh", "TW");
const Locale Locale::UK("en", "GB");
const Locale Locale::US("en", "US");

Locale::Locale(const std::string& language, const std::string& country) : m_language(language), m_country(country)
{
}

Locale Locale::getCurrent()
{
    DeviceLanguageSource source;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The source is copied and then called with the mutex released. The mutex is not
        // recursive, so a source that itself used getLastCurrent would otherwise deadlock.
        source = state().source;
    }
    Locale device = source ? source() : Locale("en", "EN");
    std::lock_guard<std::mutex> lock(state().mutex);
    state().language = device.m_language;
    state().country = device.m_country;
    return device;
}

Locale Locale::getLastCurrent()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return Locale(state().language, state().country);
}

void Locale::setDeviceLanguageSource(DeviceLanguageSource source)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().source = std::move(source);
}

void Locale::setDeviceLocale(const std::string& language, const std::string& country)
{
    Locale fixed(language, country);
    // Captures the locale by value, so it outlives the arguments. The stored locale changes only
    // at the next getCurrent.
    setDeviceLanguageSource([fixed]() { return fixed; });
}

void Locale::reset()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().source = nullptr;
    state().language = "en";
    state().country = "EN";
}

const Locale& Locale::getDefault()
{
    // A local static rather than Locale::English, so it is ready whenever it is first asked for.
    static const Locale defaultLocale("en", "");
    return defaultLocale;
}

}  // namespace zkutil

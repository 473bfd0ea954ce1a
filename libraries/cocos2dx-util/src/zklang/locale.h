#pragma once
#include <functional>
#include <string>

namespace zkutil {

// A language code and a country code (the country may be empty).
class Locale {
public:
    Locale(const std::string& language, const std::string& country);

    const std::string& getLanguage() const { return m_language; }
    const std::string& getCountry() const { return m_country; }
    bool operator==(const Locale& other) const
    {
        return m_language == other.m_language && m_country == other.m_country;
    }

    // Asks the device for its language and country, stores them as the current locale and
    // returns them.
    static Locale getCurrent();
    // The locale stored by the last getCurrent ("en", "EN" before the first call).
    static Locale getLastCurrent();

    // Where getCurrent gets the device's language and country from (the application wires
    // the engine application's language here). Without a source the device reports "en"/"EN".
    using DeviceLanguageSource = std::function<Locale()>;
    static void setDeviceLanguageSource(DeviceLanguageSource source);
    // Shorthand: a fixed device language and country.
    static void setDeviceLocale(const std::string& language, const std::string& country);
    // Back to start state: no source, current locale "en"/"EN".
    static void reset();

    // The fallback used when loading texts: English without a country.
    static const Locale& getDefault();

    static const Locale CanadaEnglish;  // en CA
    static const Locale CanadaFrench;   // fr CA
    static const Locale China;          // zh CN
    static const Locale Chinese;        // zh
    static const Locale English;        // en
    static const Locale France;         // fr FR
    static const Locale French;         // fr
    static const Locale German;         // de
    static const Locale Germany;        // de DE
    static const Locale Italian;        // it
    static const Locale Italy;          // it IT
    static const Locale Japan;          // ja JP
    static const Locale Japanese;       // ja
    static const Locale Korea;          // ko KR
    static const Locale Korean;         // ko
    static const Locale Taiwan;         // zh TW
    static const Locale UK;             // en GB
    static const Locale US;             // en US

private:
    std::string m_language;
    std::string m_country;
};

}  // namespace zkutil

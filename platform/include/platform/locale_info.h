#pragma once
// The user's preferred languages and the locale's country code.
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Reads "xx", "xx_YY", "zh-Hans_TW", also with an encoding or modifier as in
// LANG ("de_DE.UTF-8", "sr_RS@latin"). The language must be letters (a "-" and a
// script may follow), the country letters or digits. False on anything else,
// including "C" and "POSIX".
bool parseLocaleName(const std::string& name, std::string* language, std::string* country,
                     std::string* error = nullptr);

class ILocaleInfo {
public:
    static constexpr const char* kServiceName = "locale";

    virtual ~ILocaleInfo() = default;
    // Most preferred first; may be empty.
    virtual std::vector<std::string> preferredLanguages() = 0;
    // Two letters such as "DE"; empty when the locale has none.
    virtual std::string countryCode() = 0;

    static std::unique_ptr<ILocaleInfo> createDefault();
};

// Starts from LANG ("en" without a country when LANG is unset or unusable).
class DesktopLocaleInfo : public ILocaleInfo {
public:
    DesktopLocaleInfo();

    std::vector<std::string> preferredLanguages() override;
    std::string countryCode() override;

    // For the command line: "xx[_YY]". False (unchanged) on bad text.
    bool setLocale(const std::string& name, std::string* error = nullptr);
    void setPreferredLanguages(std::vector<std::string> languages) { m_languages = std::move(languages); }
    void setCountryCode(std::string country) { m_country = std::move(country); }

private:
    std::vector<std::string> m_languages;
    std::string m_country;
};

}  // namespace platform

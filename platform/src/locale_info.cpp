/*
 * Holds the language and region that the program sees as the device's settings. The constructor
 * takes them from the LANG environment variable and setLocale replaces them later; both go through
 * parseLocaleName and regionFor, so they accept the same names. The two getters record what they
 * return.
 */
#include "platform/locale_info.h"

#include <cctype>
#include <cstdlib>

#include "platform/call_recorder.h"

namespace platform {

namespace {

bool allOf(const std::string& s, int (*pred)(int))
{
    // unsigned char keeps the value non-negative, which the cctype functions need for bytes above
    // 127.
    for (unsigned char c : s) {
        if (!pred(c)) return false;
    }
    return true;
}

bool validLanguage(const std::string& lang)
{
    // "en", "haw", "zh-Hans"
    size_t dash = lang.find('-');
    // Without a dash, find gives npos and substr takes the whole string.
    std::string base = lang.substr(0, dash);
    if (base.size() < 2 || base.size() > 3 || !allOf(base, std::isalpha)) return false;
    if (dash == std::string::npos) return true;
    std::string rest = lang.substr(dash + 1);
    // Only the first dash splits, so a second one lands in rest and fails the isalnum test:
    // "zh-Hans" passes, "zh-Hans-x" does not.
    return !rest.empty() && rest.size() <= 8 && allOf(rest, std::isalnum);
}

bool validCountry(const std::string& country)
{
    return country.size() >= 2 && country.size() <= 3 && allOf(country, std::isalnum);
}

// A device always reports a region; a name without one ("de") takes the language's own code
// ("DE"), so that the language is not dropped for want of a country.
std::string regionFor(const std::string& language, const std::string& country)
{
    if (!country.empty()) return country;
    std::string region = language.substr(0, language.find('-'));
    for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return region;
}

}  // namespace

bool parseLocaleName(const std::string& name, std::string* language, std::string* country, std::string* error)
{
    // Cuts off encoding and modifier: "en_US.UTF-8" becomes "en_US", and "de_DE@euro" becomes
    // "de_DE".
    std::string s = name.substr(0, name.find_first_of(".@"));
    size_t underscore = s.find('_');
    std::string lang = s.substr(0, underscore);
    std::string ctry = underscore == std::string::npos ? "" : s.substr(underscore + 1);
    // A missing country is fine, but an underscore with nothing after it is not: "en" passes and
    // "en_" fails. The outputs are written only after this test, so a bad name leaves them alone.
    if (!validLanguage(lang) || (underscore != std::string::npos && !validCountry(ctry))) {
        if (error) *error = "bad language \"" + name + "\" (expected xx or xx_YY)";
        return false;
    }
    if (language) *language = lang;
    if (country) *country = ctry;
    return true;
}

std::unique_ptr<ILocaleInfo> ILocaleInfo::createDefault()
{
    return std::make_unique<DesktopLocaleInfo>();
}

DesktopLocaleInfo::DesktopLocaleInfo()
{
    const char* env = std::getenv("LANG");
    std::string lang;
    std::string country;
    // An unset LANG or a name such as "C", whose language part is too short, leads to "en";
    // m_country then keeps its initial value.
    if (env && parseLocaleName(env, &lang, &country)) {
        m_languages = {lang};
        m_country = regionFor(lang, country);
    } else {
        m_languages = {"en"};
    }
}

std::vector<std::string> DesktopLocaleInfo::preferredLanguages()
{
    recordCall(kServiceName, "preferredLanguages", CallArgs().set("result", m_languages));
    return m_languages;
}

std::string DesktopLocaleInfo::countryCode()
{
    recordCall(kServiceName, "countryCode", CallArgs().set("result", m_country));
    return m_country;
}

bool DesktopLocaleInfo::setLocale(const std::string& name, std::string* error)
{
    std::string lang;
    std::string country;
    // A bad name leaves the current locale as it was.
    if (!parseLocaleName(name, &lang, &country, error)) return false;
    m_languages = {lang};
    m_country = regionFor(lang, country);
    return true;
}

}  // namespace platform

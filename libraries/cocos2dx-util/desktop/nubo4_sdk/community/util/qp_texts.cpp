/*
 * Looks up localised texts in the bundle, words a time as an age or a date, and fills text and
 * date patterns. loadString picks a table by language, and tableAt parses each file once and keeps
 * it. A missing key is returned as its own text and recorded, as are image names passed to
 * noteMissingImage, until the lists are cleared. One mutex guards the tables and both lists.
 */
#include "qp/qp_utils.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "platform/platform.h"
#include "qp_utils_internal.h"
#include "vk/utf.h"
#include "zklang/language_parser.h"

namespace qp {

namespace {

std::mutex s_mutex;
std::map<std::string, std::map<std::string, std::string>> s_tables;
std::set<std::string> s_missingKeys;
std::set<std::string> s_missingImages;

// Call with s_mutex held and drop the reference before releasing it, since purgeTexts clears the
// tables. A file that cannot be read leaves an empty table behind, so it is not tried again until
// then.
const std::map<std::string, std::string>& tableAt(const std::string& path)
{
    auto it = s_tables.find(path);
    if (it != s_tables.end()) {
        return it->second;
    }
    std::map<std::string, std::string>& table = s_tables[path];
    std::string bytes;
    if (readFile(path, &bytes)) {
        zkutil::LanguageParserOSXStrings::parseStrings(
            bytes.data(), bytes.size(), &table, [](void* context, const std::string& key, const std::string& value) {
                auto* entries = static_cast<std::map<std::string, std::string>*>(context);
                // emplace keeps the first value when a key occurs twice.
                entries->emplace(key, zkutil::unescapeLanguageValue(value));
            });
    }
    return table;
}

}  // namespace

// ---- Texts and times ----

std::string QPUtils::loadString(const std::string& key)
{
    const std::vector<std::string> languages = platform::localeInfo().preferredLanguages();
    // Only an exact "en" in first place selects English; other values and an empty list give
    // zh-Hans.
    const std::string language = !languages.empty() && languages.front() == "en" ? "en" : "zh-Hans";
    const std::string bundle = getBundle();
    std::lock_guard<std::mutex> lock(s_mutex);
    if (bundle.empty()) {
        s_missingKeys.insert(key);
        return key;
    }
    const std::map<std::string, std::string>& table = tableAt(bundle + "/QPTheme/string/" + language + ".strings");
    auto it = table.find(key);
    if (it == table.end()) {
        s_missingKeys.insert(key);
        return key;
    }
    return it->second;
}

std::string QPUtils::getFriendlyTime(double secondsSince1970)
{
    const platform::IWallClock& clock = platform::wallClock();
    const double now = clock.now();
    if (!std::isfinite(secondsSince1970)) {
        return loadString("time_1");
    }
    // The local days of the two instants, each read with the zone's offset at that instant: a
    // change of daylight saving may lie between them.
    const platform::LocalDateTime nowLocal = clock.toLocal(now);
    const platform::LocalDateTime postLocal = clock.toLocal(secondsSince1970);
    // The calendar day decides before the age does: a post from 23:59 read at 00:01 shows its
    // date, not two minutes.
    if (nowLocal.year != postLocal.year || nowLocal.month != postLocal.month || nowLocal.day != postLocal.day) {
        const std::string pattern = loadString(nowLocal.year == postLocal.year ? "time_4" : "time_5");
        return formatDatePattern(pattern, postLocal.year, postLocal.month, postLocal.day);
    }
    const double elapsed = std::trunc(now - secondsSince1970);
    // A time later than now on the same day gives a negative age and also lands here.
    if (elapsed < 60) {
        return loadString("time_1");
    }
    if (elapsed < 3600) {
        // Integer division drops the rest: 125 seconds give 2 minutes.
        return formatText(loadString("time_2"), {static_cast<long long>(elapsed) / 60});
    }
    // Whole hours: 24 on the long day that daylight saving ends.
    return formatText(loadString("time_3"), {static_cast<long long>(elapsed) / 3600});
}

// ---- What the bundle lacks ----

void QPUtils::noteMissingImage(const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_missingImages.insert(name);
}

std::vector<std::string> QPUtils::missingStringKeys()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return std::vector<std::string>(s_missingKeys.begin(), s_missingKeys.end());
}

std::vector<std::string> QPUtils::missingImages()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return std::vector<std::string>(s_missingImages.begin(), s_missingImages.end());
}

void QPUtils::clearMissingBundleItems()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_missingKeys.clear();
    s_missingImages.clear();
}

void purgeTexts()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_tables.clear();
    s_missingKeys.clear();
    s_missingImages.clear();
}

// ---- Formatting ----

std::string cutToUtf16Units(const std::string& text, size_t limit)
{
    // The limit counts UTF-16 units while text is UTF-8: a euro sign is one unit but three bytes,
    // so the limit cannot be used as a byte offset.
    if (vk::utf16Length(text) <= limit) return text;
    return text.substr(0, vk::utf8OffsetOfUtf16(text, limit));
}

// Fills %d and %i from numbers and %@ and %s from texts, in order. An argument is used up only if
// its kind matches, so "%d/%d" with the single number 5 gives "5/%d". A percent sign at the very
// end is copied.
std::string formatText(const std::string& format, const std::vector<QPFormatArg>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const char kind = format[i + 1];
        if (kind == '%') {
            out += '%';
            ++i;
            continue;
        }
        const bool number = kind == 'd' || kind == 'i';
        const bool text = kind == '@' || kind == 's';
        if ((number || text) && next < args.size() && args[next].isText == text) {
            out += text ? args[next].text : std::to_string(args[next].number);
            ++next;
            ++i;
            continue;
        }
        out += c;  // shown as written
    }
    return out;
}

// Replaces runs of one letter, so "yyyy-MM-dd" with 2024, 3, 5 gives "2024-03-05" and "M/d" gives
// "3/5". There is no quoting: y, M, d, H, m and s in a pattern are taken as fields, and other
// characters, including UTF-8 bytes, are copied.
std::string formatDatePattern(const std::string& pattern, int year, int month, int day, int hour, int minute,
                              int second)
{
    std::string out;
    size_t i = 0;
    auto two = [](int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d", value);
        return std::string(text);
    };
    while (i < pattern.size()) {
        const char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        switch (c) {
        // Only a run of exactly two shortens the year, 2024 to "24".
        case 'y': out += run == 2 ? two(year % 100) : std::to_string(year); break;
        case 'M': out += run >= 2 ? two(month) : std::to_string(month); break;
        case 'd': out += run >= 2 ? two(day) : std::to_string(day); break;
        case 'H': out += run >= 2 ? two(hour) : std::to_string(hour); break;
        case 'm': out += run >= 2 ? two(minute) : std::to_string(minute); break;
        case 's': out += run >= 2 ? two(second) : std::to_string(second); break;
        default: out.append(pattern, i, run); break;
        }
        i += run;
    }
    return out;
}

}  // namespace qp

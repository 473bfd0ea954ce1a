/*
 * Holds settings as text in one sorted map and converts them to and from typed values at the
 * edges. Loading a file or a string leads to parse, which cuts the bytes into lines, and
 * parseLine, which stores one pair per line. The put overloads write text into the same map, and
 * the typed get overloads fetch it through getRaw and convert it anew on each call. Loading adds
 * to what is already there, so call clear first when old keys must not survive.
 */
#include "zkutil/properties.h"

#include <locale>
#include <sstream>

#include "CCFileUtils.h"
#include "zkutil/strutil.h"

using cocos2d::CCFileUtils;
using zkutil::StrUtil;

namespace game {

namespace {

template <typename T>
std::string format(const T& value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// The default when the text does not convert to T.
template <typename T>
T convert(const std::string& text, const T& fallback)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T value{};
    // Reading stops at the first character that does not fit, so "12abc" gives 12 as an int, while
    // "abc" or a number too large for T gives the fallback. For bool only the numbers 0 and 1
    // convert; "true" does not.
    if (!(in >> value)) {
        return fallback;
    }
    return value;
}

// The usual stored integer (a sign and at most nine digits, which cannot overflow) is read
// without a stream, as the stream reads it; any other text goes through the stream.
int convert(const std::string& text, const int& fallback)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        i = 1;
    }
    const size_t digits = text.size() - i;
    // Nine digits reach at most 999999999, which fits in a 32-bit int; ten might not, so the
    // stream decides there. An empty text or a lone sign also goes to the stream, which fails and
    // yields the fallback.
    if (digits == 0 || digits > 9) {
        // The explicit <int> selects the template; a plain convert call would pick this overload
        // again and recurse without end.
        return convert<int>(text, fallback);
    }
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return convert<int>(text, fallback);
        }
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

Properties::Properties() = default;

Properties::~Properties() = default;

bool Properties::contains(const std::string& key) const
{
    return m_entries.count(key) != 0;
}

void Properties::remove(const std::string& key)
{
    m_entries.erase(key);
}

void Properties::clear()
{
    m_entries.clear();
}

bool Properties::load(const std::string& path)
{
    // The popup setting belongs to the whole engine, so it is saved, switched off for this one
    // read and put back before the early return below.
    bool notify = CCFileUtils::getIsPopupNotify();
    CCFileUtils::setIsPopupNotify(false);
    unsigned long size = 0;
    // Relative names resolve under the bundle root (with the "-hd" variant), absolute ones stay.
    unsigned char* data = CCFileUtils::getFileData(path.c_str(), "rb", &size);
    CCFileUtils::setIsPopupNotify(notify);
    if (!data) {
        return false;
    }
    // The parser takes an int length; larger files are cut rather than wrapped.
    int length = size > 0x7fffffffUL ? 0x7fffffff : static_cast<int>(size);
    parse(data, length);
    // The buffer belongs to the caller, and parse has copied what it needs into strings by now.
    delete[] data;
    return true;
}

bool Properties::loadFromString(const std::string& text)
{
    parse(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return true;
}

void Properties::parse(const unsigned char* data, int length)
{
    if (!data || length <= 0) {
        return;
    }
    const char* text = reinterpret_cast<const char*>(data);
    int start = 0;
    // The loop runs one past the last byte so that a final line without a newline is still
    // handled; testing i == length first keeps text[length] from being read. For "a=1\r\nb=2" the
    // "\r" ends the first line and the "\n" ends an empty one, which parseLine drops.
    for (int i = 0; i <= length; ++i) {
        if (i == length || text[i] == '\n' || text[i] == '\r') {
            parseLine(std::string(text + start, static_cast<size_t>(i - start)));
            start = i + 1;
        }
    }
}

void Properties::parseLine(const std::string& raw)
{
    std::string line = StrUtil::trim(raw);
    if (line.empty() || line[0] == '#' || (line[0] == '/' && line.size() >= 3)) {
        return;
    }
    // Only the first '=' separates, so "url = a=b" stores "a=b" under "url".
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        return;
    }
    // Assignment through the index makes the last of several equal keys win.
    m_entries[StrUtil::trim(line.substr(0, eq))] = StrUtil::trim(line.substr(eq + 1));
}

bool Properties::save(std::ostream& out) const
{
    for (const auto& entry : m_entries) {
        out << entry.first << " = " << entry.second << "\n";
        out.flush();
    }
    return true;
}

// The pointer leads into the map: it stays valid while other keys come and go, but not after this
// key is removed or the store is cleared.
const std::string* Properties::getRaw(const std::string& key) const
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::string Properties::get(const std::string& key, const std::string& defaultValue) const
{
    const std::string* raw = getRaw(key);
    if (!raw) {
        return defaultValue;
    }
    // The first word; an empty stored value stays empty.
    std::istringstream in(*raw);
    in.imbue(std::locale::classic());
    std::string word;
    in >> word;
    return word;
}

// Without this overload a literal default would convert to bool rather than to std::string and
// select the wrong get.
std::string Properties::get(const std::string& key, const char* defaultValue) const
{
    return get(key, std::string(defaultValue ? defaultValue : ""));
}

int Properties::get(const std::string& key, int defaultValue) const
{
    const std::string* raw = getRaw(key);
    // An int default selects the digit-reading convert; the other typed getters use the stream
    // template.
    return raw ? convert(*raw, defaultValue) : defaultValue;
}

float Properties::get(const std::string& key, float defaultValue) const
{
    const std::string* raw = getRaw(key);
    return raw ? convert(*raw, defaultValue) : defaultValue;
}

double Properties::get(const std::string& key, double defaultValue) const
{
    const std::string* raw = getRaw(key);
    return raw ? convert(*raw, defaultValue) : defaultValue;
}

bool Properties::get(const std::string& key, bool defaultValue) const
{
    const std::string* raw = getRaw(key);
    return raw ? convert(*raw, defaultValue) : defaultValue;
}

long long Properties::get(const std::string& key, long long defaultValue) const
{
    const std::string* raw = getRaw(key);
    return raw ? convert(*raw, defaultValue) : defaultValue;
}

void Properties::put(const std::string& key, const std::string& value)
{
    m_entries[key] = value;
}

void Properties::put(const std::string& key, const char* value)
{
    m_entries[key] = value ? value : "";
}

void Properties::put(const std::string& key, int value)
{
    m_entries[key] = format(value);
}

void Properties::put(const std::string& key, float value)
{
    m_entries[key] = format(value);
}

void Properties::put(const std::string& key, double value)
{
    m_entries[key] = format(value);
}

void Properties::put(const std::string& key, bool value)
{
    m_entries[key] = value ? "1" : "0";
}

void Properties::put(const std::string& key, long long value)
{
    m_entries[key] = format(value);
}

}  // namespace game

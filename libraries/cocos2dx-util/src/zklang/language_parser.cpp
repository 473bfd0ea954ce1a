/*
 * Finds the language file that best fits a locale, cuts it into key/value statements and hands
 * each one to a callback. loadLanguage runs parseLanguageFile with insertEntry as the callback,
 * which decodes the value's escapes and stores the text in the shared table. parseLanguageFile
 * settles on one file, reads it whole and passes the bytes to parseStrings, which knows nothing of
 * files or tables. Callbacks run synchronously, in file order, and receive values still escaped.
 */
#include "zklang/language_parser.h"

#include <cstring>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "zklang/string_table.h"

using cocos2d::CCFileUtils;

namespace zkutil {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Negative marks a character that is not a hex digit; the caller tests for it before using the
    // decoded unit.
    return -1;
}

// Encodes one unit as one to three UTF-8 bytes. Three are enough because the caller builds the
// unit from four hex digits, at most 0xFFFF. Example: 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, unsigned int unit)
{
    if (unit <= 0x7F) {
        out.push_back(static_cast<char>(unit));
    } else if (unit <= 0x7FF) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

void insertEntry(void* context, const std::string& key, const std::string& value)
{
    // Only the value is decoded; the key is stored as written in the file. A repeated key is
    // ignored by insert, so the earlier text stays.
    static_cast<StringTable*>(context)->insert(key, unescapeLanguageValue(value));
}

// A member callback handed to parseStrings as its context.
struct MemberCall {
    LanguageEntryTarget* target;
    LanguageEntryMember member;
};

void callMember(void* context, const std::string& key, const std::string& value)
{
    MemberCall* call = static_cast<MemberCall*>(context);
    (call->target->*call->member)(key, value);
}

// Reads a whole file; false when it cannot be read.
bool readWhole(const std::string& path, std::string& out)
{
    unsigned long size = 0;
    unsigned char* data = CCFileUtils::getFileData(path.c_str(), "rb", &size);
    if (!data) {
        return false;
    }
    // Copied by size, not up to a terminator, so zero bytes in the file survive. The buffer
    // belongs to the caller of getFileData and is an array, hence delete[].
    out.assign(reinterpret_cast<const char*>(data), size);
    delete[] data;
    return true;
}

}  // namespace

std::string unescapeLanguageValue(const std::string& raw)
{
    return unescapeLanguageValue(raw.data(), raw.size());
}

// Copies ordinary bytes and replaces escapes in one pass, reading no byte at or beyond length, so
// raw needs no terminator. A null raw gives an empty string.
std::string unescapeLanguageValue(const char* raw, size_t length)
{
    std::string out;
    if (!raw) {
        return out;
    }
    out.reserve(length);
    const size_t n = length;
    size_t i = 0;
    while (i < n) {
        char c = raw[i];
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            out.push_back('\\');
            ++i;
            continue;
        }
        char next = raw[i + 1];
        switch (next) {
        case 'n':
            out.push_back('\n');
            i += 2;
            break;
        case 't':
            out.push_back('\t');
            i += 2;
            break;
        case '\\':
            out.push_back('\\');
            i += 2;
            break;
        case 'u': {
            unsigned int unit = 0;
            bool valid = i + 6 <= n;
            for (size_t k = i + 2; valid && k < i + 6; ++k) {
                int digit = hexValue(raw[k]);
                valid = digit >= 0;
                unit = (unit << 4) | static_cast<unsigned int>(digit < 0 ? 0 : digit);
            }
            if (valid) {
                appendUtf8(out, unit);
                i += 6;
            } else {
                // Too short or not hexadecimal: kept literally.
                out.append("\\u");
                i += 2;
            }
            break;
        }
        default: i += 2; break;
        }
    }
    return out;
}

LanguageEntryTarget::~LanguageEntryTarget() = default;

LanguageParser::~LanguageParser() = default;

bool LanguageParser::loadLanguage(const std::string& folder)
{
    // getCurrent asks the device again and stores the answer as the current locale. The table is
    // not emptied first, so loading a second file only adds keys that are not there yet.
    return parseLanguageFile(folder, Locale::getCurrent(), Locale::getDefault(), &StringTable::sharedTable(),
                             LanguageEntryHandler(&insertEntry), false);
}

// Checks the callback first, then tries the candidate paths from most to least specific and parses
// the first that can be read. Files are not merged: a key absent from fr_CA.strings is not looked
// up in fr.strings. A readable file without a single valid statement still gives true.
bool LanguageParserOSXStrings::parseLanguageFile(const std::string& folder, const Locale& locale,
                                                 const Locale& defaultLocale, void* context,
                                                 LanguageEntryHandler callback, bool callbackIsMember)
{
    // The form the flag names must be there, and a member function needs its object.
    if (callbackIsMember ? !callback.member() || !context : !callback.function()) {
        cocos2d::CCLog("ZKLANG: parseLanguageFile: no %s to call for the statements of %s",
                       callbackIsMember ? "member function and object" : "function", folder.c_str());
        return false;
    }
    std::string candidates[3];
    if (!locale.getCountry().empty()) {
        candidates[0] = folder + "/" + locale.getLanguage() + "_" + locale.getCountry() + ".strings";
    } else {
        // Without a country the first two candidates are the same path.
        candidates[0] = folder + "/" + locale.getLanguage() + ".strings";
    }
    candidates[1] = folder + "/" + locale.getLanguage() + ".strings";
    candidates[2] = folder + "/" + defaultLocale.getLanguage() + ".strings";

    // A missing candidate is normal here, so the engine's popup for unreadable files is switched
    // off while probing. The caller's setting is put back before any return that follows and
    // before callbacks run.
    bool notify = CCFileUtils::getIsPopupNotify();
    CCFileUtils::setIsPopupNotify(false);
    std::string contents;
    bool found = false;
    for (const auto& candidate : candidates) {
        if (readWhole(candidate, contents)) {
            found = true;
            break;
        }
    }
    CCFileUtils::setIsPopupNotify(notify);

    if (!found) {
        cocos2d::CCLog("ZKLANG: parseLanguageFile: no language file for %s_%s in %s", locale.getLanguage().c_str(),
                       locale.getCountry().c_str(), folder.c_str());
        return false;
    }
    if (callbackIsMember) {
        // The cast back from void* is right only if the caller converted to LanguageEntryTarget*
        // before passing the object, since a derived pointer may hold a different address. The
        // call record lives on the stack, which is enough because parseStrings finishes before
        // this block ends.
        MemberCall call{static_cast<LanguageEntryTarget*>(context), callback.member()};
        parseStrings(contents.data(), contents.size(), &call, &callMember);
    } else {
        parseStrings(contents.data(), contents.size(), context, callback.function());
    }
    return true;
}

// Looks for semicolons that directly follow a double quote and treats the bytes since the previous
// such semicolon as one statement. Bytes after the last one are ignored. Null data or a null
// callback reports nothing.
int LanguageParserOSXStrings::parseStrings(const char* data, size_t length, void* context,
                                           LanguageEntryCallback callback)
{
    if (!data || !callback) {
        return 0;
    }
    int reported = 0;
    size_t start = 0;
    size_t pos = 0;
    while (pos < length) {
        const void* hit = std::memchr(data + pos, ';', length - pos);
        if (!hit) {
            break;
        }
        size_t semi = static_cast<size_t>(static_cast<const char*>(hit) - data);
        pos = semi + 1;
        if (semi == 0 || data[semi - 1] != '"') {
            // start stays put, so the statement goes on to a later semicolon: in "a" = "x;y"; the
            // one after x does not cut the value.
            continue;  // a semicolon inside a value, or nothing before it
        }
        // The statement runs from start up to the semicolon; it ends with a double quote.
        const char* stmt = data + start;
        size_t stmtLength = semi - start;
        // Moved on before the quotes are checked, so a skipped statement does not leak into the
        // next one.
        start = pos;

        // The first two quotes enclose the key and the third opens the value. The value ends at
        // the quote before the semicolon, not at the fourth, so escaped quotes inside it are kept.
        size_t quotes[3];
        int found = 0;
        for (size_t i = 0; i < stmtLength && found < 3; ++i) {
            if (stmt[i] == '"') {
                quotes[found++] = i;
            }
        }
        // Cannot wrap below zero: the quote just before the semicolon lies inside the statement,
        // so stmtLength is at least 1.
        size_t last = stmtLength - 1;  // the quote before the semicolon
        if (found < 3 || quotes[2] >= last) {
            continue;  // fewer than four quotes
        }
        // For "a" = "b"; the quotes are at 0, 2 and 6 and last is 8, so the key is the one byte at
        // 1 and the value the one byte at 7.
        std::string key(stmt + quotes[0] + 1, quotes[1] - quotes[0] - 1);
        std::string value(stmt + quotes[2] + 1, last - quotes[2] - 1);
        callback(context, key, value);
        ++reported;
    }
    return reported;
}

}  // namespace zkutil

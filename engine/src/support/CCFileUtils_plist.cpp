/*
 * Turns property list bytes, from a file or from memory, into a dictionary. The parse function
 * picks the binary or the XML reader by the first bytes, and the make functions build the leaf
 * values, which are stored as strings whatever their type in the list. The two loaders at the end
 * pass the parsed root through one helper that settles ownership, so their callers get an
 * autoreleased dictionary, empty if reading failed, and never null.
 */
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <libxml/parser.h>

#include "CCFileUtils.h"
#include "CCString.h"
#include "support/CCPlistParser.h"

namespace cocos2d {

namespace plist {

// call_once makes concurrent first callers wait until libxml2 has been set up by one of them.
void ensureXmlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

CCObject* parse(const unsigned char* data, size_t length)
{
    if (!data || length == 0) {
        return nullptr;
    }
    static const char kBinaryMagic[] = "bplist";
    // The length test comes first so that memcmp does not read past short input. Six bytes are
    // compared because the array also holds a terminating zero.
    if (length >= 6 && std::memcmp(data, kBinaryMagic, 6) == 0) {
        return parseBinary(data, length);
    }
    return parseXml(data, length);
}

CCObject* makeString(std::string text)
{
    return new CCString(std::move(text));
}

// This and the other make functions return an object made with new and not autoreleased, so the
// caller holds the reference and must release it or hand it on.
CCObject* makeSigned(int64_t value)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%" PRId64, value);
    return new CCString(buf);
}

CCObject* makeUnsigned(uint64_t value)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%" PRIu64, value);
    return new CCString(buf);
}

std::string formatReal(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buf[64];
    // Whole numbers below 1e15 are written without point or exponent: 3.0 gives "3". Negative zero
    // is replaced so that it gives "0" and not "-0".
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buf, sizeof(buf), "%.0f", value == 0.0 ? 0.0 : value);
        return buf;
    }
    // Looks for the shortest text that reads back as the same double: 0.1 stops at one digit, one
    // third needs 16. Seventeen digits are enough for any double, so the last round is always
    // exact.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof(buf), "%.*g", precision, value);
        if (std::strtod(buf, nullptr) == value) {
            break;
        }
    }
    return buf;
}

CCObject* makeReal(double value)
{
    return new CCString(formatReal(value));
}

CCObject* makeBool(bool value)
{
    return new CCString(value ? "true" : "false");
}

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, and each
    // era of 400 years has 146097 days. For 1970-01-01: 719468 is era 4, day 135080, year 369 of
    // the era, day 306, month index 10, which gives January 1; January and February add one to the
    // year, so 1600 + 369 + 1 = 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

CCObject* makeDate(double secondsSince2001)
{
    // 0001-01-01 and 9999-12-31 23:59:59 relative to 2001-01-01.
    const double kMin = -63113904000.0;
    const double kMax = 252423993599.0;
    // The upper bound allows fractions of the last second, since floor brings them back to
    // 23:59:59. NaN and infinity are refused before the cast to an integer, which would be
    // undefined for them.
    if (!std::isfinite(secondsSince2001) || secondsSince2001 < kMin || secondsSince2001 >= kMax + 1.0) {
        return nullptr;
    }
    // Shifts from 2001 to 1970: 0 becomes 978307200, which is day 11323 with no rest. floor also
    // rounds negative fractions down, so -0.5 is the last second of 2000.
    const int64_t unixSeconds = static_cast<int64_t>(std::floor(secondsSince2001)) + 978307200;
    int64_t days = unixSeconds / 86400;
    int64_t rest = unixSeconds % 86400;
    // Division truncates towards zero, so a time before 1970 leaves a negative rest. Second -1
    // gives day 0 and rest -1, corrected to day -1 and rest 86399, that is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    int64_t year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%04" PRId64 "-%02u-%02uT%02u:%02u:%02uZ", year, month, day,
                  static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
                  static_cast<unsigned>(rest % 60));
    return new CCString(buf);
}

}  // namespace plist

namespace {

// The root as an autoreleased dictionary; anything else gives an empty one.
CCDictionary* rootDictionary(CCObject* root)
{
    CCDictionary* dict = dynamic_cast<CCDictionary*>(root);
    if (!dict) {
        if (root) {
            root->release();
        }
        dict = new CCDictionary();
    }
    dict->autorelease();
    return dict;
}

}  // namespace

CCDictionary* CCFileUtils::dictionaryWithContentsOfFile(const char* fileName)
{
    unsigned long size = 0;
    unsigned char* data = getFileData(fileName, "rb", &size);
    CCObject* root = data ? plist::parse(data, size) : nullptr;
    delete[] data;
    if (data && !root) {
        CCLog("Property list %s could not be read", fileName);
    }
    return rootDictionary(root);
}

CCDictionary* CCFileUtils::dictionaryWithData(const void* bytes, int length)
{
    CCObject* root = nullptr;
    if (bytes && length > 0) {
        root = plist::parse(static_cast<const unsigned char*>(bytes), static_cast<size_t>(length));
        if (!root) {
            CCLog("Property list data (%d bytes) could not be read", length);
        }
    }
    return rootDictionary(root);
}

}  // namespace cocos2d

/*
 * Wraps a std::string as a reference-counted object so that text can sit in the engine's
 * containers. The number conversions parse the text anew on each call and report no errors: "12px"
 * gives 12 and "abc" gives 0.
 */
#pragma once
#include <cstdlib>
#include <string>

#include "CCObject.h"

namespace cocos2d {

// A string object: the leaf value of property lists and JSON data.
class CCString : public CCObject {
public:
    std::string m_sString;

    CCString() = default;
    // Null becomes an empty string, as std::string must not be built from a null pointer.
    CCString(const char* str) : m_sString(str ? str : "") {}
    CCString(const std::string& str) : m_sString(str) {}

    static CCString* stringWithCString(const char* str);
    static CCString* stringWithString(const std::string& str);
    // The format attribute counts from 1 because a static method has no hidden this argument.
    static CCString* stringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

    int toInt() const { return std::atoi(m_sString.c_str()); }
    unsigned int toUInt() const { return static_cast<unsigned int>(std::strtoul(m_sString.c_str(), nullptr, 10)); }
    float toFloat() const { return std::strtof(m_sString.c_str(), nullptr); }
    double toDouble() const { return std::strtod(m_sString.c_str(), nullptr); }
    // "true", "yes" and non-zero numbers are true.
    bool toBool() const;
    const std::string& toStdString() const { return m_sString; }
    // The pointer is valid only until m_sString changes or this object is deleted.
    const char* getCString() const { return m_sString.c_str(); }
    bool isEmpty() const { return m_sString.empty(); }
    // Counts bytes, so a UTF-8 character outside ASCII adds more than 1.
    unsigned int length() const { return static_cast<unsigned int>(m_sString.size()); }

    bool isEqual(const CCObject* object) const override;
    CCObject* copyWithZone(CCZone* zone) override;
};

}  // namespace cocos2d

/*
 * Checks and measures UTF-8 text held in byte strings. One helper judges the sequence at a byte
 * position, and the other functions build on the length it returns. Bytes that fit no sequence are
 * handled one at a time: the cleaning function drops them, the validity test stops at the first,
 * and the counting functions take each as one character and one UTF-16 unit. Nothing is kept
 * between calls.
 */
#include "vk/utf.h"

#include <algorithm>

namespace vk {

namespace {

// Length of the well-formed sequence at s[i], or 0 when it is ill-formed.
size_t sequenceLength(std::string const& s, size_t i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char const b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t len = 0;
    // The range allowed for the second byte, which a few lead bytes narrow below.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only spell values below 0x80, which take one byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is ill-formed; this test also keeps the reads
    // below in range.
    if (i + len > s.size()) return 0;
    unsigned char const b1 = byte(i + 1);
    if (b1 < lo || b1 > hi) return 0;
    for (size_t k = 2; k < len; ++k) {
        unsigned char const b = byte(i + k);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return len;
}

}  // namespace

std::string validUtf8(std::string const& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t const n = sequenceLength(bytes, i);
        if (n == 0) {
            // Only one byte is dropped, so a good character right after a broken lead byte
            // survives: E2 41 gives "A".
            ++i;
            continue;
        }
        out.append(bytes, i, n);
        i += n;
    }
    return out;
}

bool isValidUtf8(std::string const& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        size_t const n = sequenceLength(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

size_t utf16Length(std::string const& utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = sequenceLength(utf8, i);
        if (n == 0) n = 1;
        // A four-byte sequence lies above U+FFFF and takes a surrogate pair in UTF-16.
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

size_t utf8OffsetOfUtf16(std::string const& utf8, size_t units)
{
    size_t counted = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t n = sequenceLength(utf8, i);
        if (n == 0) n = 1;
        size_t const u = n == 4 ? 2 : 1;
        // A position inside a surrogate pair rounds down to the start of its character.
        if (counted + u > units) break;
        counted += u;
        i += n;
    }
    return i;
}

size_t lastCharacterBytes(std::string const& utf8)
{
    if (utf8.empty()) return 0;
    size_t i = utf8.size() - 1;
    size_t back = 1;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    // The sequence must end exactly at the end of the string. C3 A9 gives 2, while 41 A9 steps
    // back to 41, whose length 1 differs from back = 2, so only the stray last byte counts.
    return sequenceLength(utf8, i) == back ? back : 1;
}

size_t characterCount(std::string const& utf8)
{
    size_t count = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t const n = sequenceLength(utf8, i);
        i += n == 0 ? 1 : n;
        ++count;
    }
    return count;
}

std::string firstCharacters(std::string const& utf8, size_t count)
{
    size_t i = 0;
    for (size_t c = 0; c < count && i < utf8.size(); ++c) {
        size_t const n = sequenceLength(utf8, i);
        i += n == 0 ? 1 : n;
    }
    return utf8.substr(0, i);
}

std::vector<size_t> characterBoundaries(std::string const& utf8, bool utf16)
{
    // Starting with 0 gives one more entry than there are characters, so empty text still has one
    // boundary.
    std::vector<size_t> places{0};
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t const n = std::max<size_t>(sequenceLength(utf8, i), 1);
        i += n;
        units += n == 4 ? 2 : 1;
        // For "a" and then a four-byte character the result is 0, 1, 5 in bytes or 0, 1, 3 in
        // UTF-16 units.
        places.push_back(utf16 ? units : i);
    }
    return places;
}

}  // namespace vk

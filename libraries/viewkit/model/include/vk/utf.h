#pragma once
// UTF-8 text as the text views keep it, measured in UTF-16 units as their delegates count.
#include <cstddef>
#include <string>
#include <vector>

namespace vk {

// The valid characters of `bytes`; every ill-formed sequence (stray continuation bytes,
// overlong forms, surrogates, values above U+10FFFF, cut-off sequences) is left out.
std::string validUtf8(std::string const& bytes);
// Whether `bytes` is well-formed UTF-8 throughout.
bool isValidUtf8(std::string const& bytes);
// Length of valid UTF-8 text in UTF-16 units (a character above U+FFFF counts 2).
size_t utf16Length(std::string const& utf8);
// The byte offset of the UTF-16 position `units` (clamped to the text; a position inside a
// surrogate pair moves to the character's start).
size_t utf8OffsetOfUtf16(std::string const& utf8, size_t units);
// Bytes of the last character of valid UTF-8 text (0 for empty text).
size_t lastCharacterBytes(std::string const& utf8);
// Number of characters (code points) of valid UTF-8 text.
size_t characterCount(std::string const& utf8);
// The first `count` characters.
std::string firstCharacters(std::string const& utf8, size_t count);
// The places between characters of valid UTF-8 text, from 0 to the end: byte offsets, or
// UTF-16 positions when `utf16`.
std::vector<size_t> characterBoundaries(std::string const& utf8, bool utf16 = false);

}  // namespace vk

#pragma once
#include <sstream>
#include <string>
#include <vector>

namespace zkutil {

// Small byte-string helpers. White space is the C library's isspace class.
class StrUtil {
public:
    static std::string trim(const std::string& text);
    static std::string toLower(const std::string& text);
    static std::string toUpper(const std::string& text);

    // True when the first occurrence of prefix is at position 0 (an empty prefix always matches).
    static bool startsWith(const std::string& text, const std::string& prefix);
    // True when the last occurrence of suffix ends at the end of text.
    static bool endsWith(const std::string& text, const std::string& suffix);

    // Appends the stretches of text between non-overlapping separators to out (empty ones only
    // when keepEmpty). Returns the number of separators found; a text without a separator, an
    // empty text or an empty separator appends nothing and returns 0.
    static int split(const std::string& text, const std::string& separator, std::vector<std::string>& out,
                     bool keepEmpty);
};

// The text a stream writes for the value: the decimal text of an integer.
template <class T>
std::string toString(T const& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace zkutil

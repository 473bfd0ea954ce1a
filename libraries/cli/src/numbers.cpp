/*
 * Parses whole and decimal numbers strictly, and words the limits and the rejected text for
 * messages. Both parsers walk the text with skipDigits to check its form, let std::from_chars
 * convert it, then test the range; `out` is written only on success. The range functions describe
 * limits of the same shape as the parsers take, and decimalText prints their doubles. Nothing is
 * kept between calls.
 */
#include "cli/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace cli {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from `at`; the index after them.
size_t skipDigits(std::string_view text, size_t at)
{
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

// The shortest form that reads back as the same double ("0.5", "600000", "1e+30").
std::string decimalText(double value)
{
    char text[32];
    // Whole values are handled first because the loop below would take 600000 as "6e+05", which
    // already reads back equal with one digit.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // Seventeen significant digits identify any finite double, so the loop cannot run out without
    // a match: 0.5 stops at one digit, 0.1 + 0.2 needs all seventeen.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        double back = 0;
        if (std::sscanf(text, "%lf", &back) == 1 && back == value) break;
    }
    return text;
}

}  // namespace

bool parseWhole(std::string_view text, long long min, long long max, long long* out)
{
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    // `digits` is where the digits must start, so this refuses both an empty text and a lone "-".
    // A leading "+" or a space is no digit and fails too.
    if (text.size() == digits || skipDigits(text, digits) != text.size()) return false;
    long long value = 0;
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too long for long long passes the digit check but comes back with an error code, so
    // it is refused and not clamped.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < min || value > max) return false;
    *out = value;
    return true;
}

bool parseDecimal(std::string_view text, double min, double max, double* out, bool aboveMin)
{
    // [-] digits [. digits] [e [+|-] digits], with a digit before or after the point.
    const size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t end = skipDigits(text, at);
    size_t digits = end - at;
    if (end < text.size() && text[end] == '.') {
        const size_t fraction = skipDigits(text, end + 1);
        // For "1.25" end is 1 and fraction is 4, which adds 2. The sum lets "5." and ".5" through
        // but not ".".
        digits += fraction - end - 1;
        end = fraction;
    }
    // Also keeps out "inf" and "nan", which std::from_chars would accept.
    if (digits == 0) return false;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) ++exponent;
        end = skipDigits(text, exponent);
        // An exponent mark needs a digit after it: "1e" and "1e+" fail.
        if (end == exponent) return false;
    }
    if (end != text.size()) return false;
    double value = 0;
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value)) return false;
    if (value < min || (aboveMin && value == min) || value > max) return false;
    *out = value;
    return true;
}

std::string wholeRange(long long min, long long max)
{
    // The largest long long stands for no upper limit.
    if (max == std::numeric_limits<long long>::max()) return std::to_string(min) + " or more";
    return "from " + std::to_string(min) + " to " + std::to_string(max);
}

std::string decimalRange(double min, double max, bool aboveMin)
{
    if (std::isinf(max)) return (aboveMin ? "above " : "at least ") + decimalText(min);
    return aboveMin ? "above " + decimalText(min) + " and at most " + decimalText(max)
                    : "from " + decimalText(min) + " to " + decimalText(max);
}

std::string excerpt(std::string_view text, size_t limit)
{
    size_t keep = text.size();
    // With limit 2, the four bytes of "aéb" would be cut inside "é"; keep drops to 1 and the
    // result is "a... (4 bytes)".
    if (keep > limit) {
        keep = limit;
        // Back to the start of a character: never half of one.
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xc0) == 0x80) --keep;
    }
    std::string shown;
    shown.reserve(keep + 24);
    for (size_t i = 0; i < keep; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Control bytes become visible, a newline as \x0a. Bytes from 0x80 up pass unchanged, so
        // UTF-8 text stays readable.
        if (c < 0x20 || c == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (keep < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace cli

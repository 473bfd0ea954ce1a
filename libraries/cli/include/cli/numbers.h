#pragma once
// Numbers given from outside (command lines): read in their whole range before any use, so
// that a value past the range is refused, never wrapped, narrowed or rounded into it.
#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// A whole number in decimal digits, "-" before a negative one, from min to max. An empty
// text, a "+", spaces, a fraction, an exponent and a number past the range are refused.
bool parseWhole(std::string_view text, long long min, long long max, long long* out);

// A number in decimal notation ("2", "0.5", ".5", "-3.25", "1e-3"), finite, from min to max;
// with `aboveMin` min itself is refused. An empty text, a "+", spaces, "inf", "nan" and
// hexadecimal are refused, and so is a number too small or too large for a double.
bool parseDecimal(std::string_view text, double min, double max, double* out, bool aboveMin = false);

// Words for a range in messages: "from 0 to 65535", "0 or more", "above 0 and at most 1",
// "at least 0"; the numbers as a person writes them (1000000, 0.5).
std::string wholeRange(long long min, long long max);
std::string decimalRange(double min, double max, bool aboveMin = false);

// Outside text as a message quotes it: every byte below 0x20 and 0x7f as an escape ("\x00"),
// so that a NUL does not end the message and no control character reaches the terminal; a
// text longer than `limit` bytes cut after whole UTF-8 characters, followed by "..." and its
// length ("... (1048576 bytes)").
std::string excerpt(std::string_view text, size_t limit = 80);

}  // namespace cli

#pragma once
// JSON helpers shared by the stand-ins (private to the library).
#include <json/json.h>

#include <string>

namespace platform {
namespace detail {

// One line, no indentation, no trailing newline.
std::string writeCompactJson(const Json::Value& value);
// Indented, for files a person may want to read.
std::string writeStyledJson(const Json::Value& value);
// Strict parse; false with the parser's message on bad input.
bool parseJson(const std::string& text, Json::Value* out, std::string* error);

}  // namespace detail
}  // namespace platform

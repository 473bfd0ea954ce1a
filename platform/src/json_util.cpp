/*
 * Converts between JSON text and Json::Value with one fixed set of jsoncpp options, so both
 * writers differ only in indentation.
 */
#include "json_util.h"

#include <memory>
#include <sstream>

namespace platform {
namespace detail {

namespace {

std::string writeWith(const Json::Value& value, const char* indentation)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    // With 15 significant digits 0.1 is written as 0.1; with 17 it would be 0.10000000000000001.
    builder["precision"] = 15;
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    std::ostringstream out;
    writer->write(value, &out);
    return out.str();
}

}  // namespace

std::string writeCompactJson(const Json::Value& value)
{
    return writeWith(value, "");
}

std::string writeStyledJson(const Json::Value& value)
{
    return writeWith(value, "  ");
}

bool parseJson(const std::string& text, Json::Value* out, std::string* error)
{
    Json::CharReaderBuilder builder;
    // Has to run before the next line, because it sets strictRoot to true itself. It also turns
    // off comments and refuses duplicate keys and text after the value.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["strictRoot"] = false;  // a text or a number alone is JSON too
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string message;
    // Parsed into a local first, so the caller's value is unchanged when parsing fails.
    Json::Value parsed;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &message)) {
        if (error) *error = message.empty() ? "not valid JSON" : message;
        return false;
    }
    *out = std::move(parsed);
    return true;
}

}  // namespace detail
}  // namespace platform

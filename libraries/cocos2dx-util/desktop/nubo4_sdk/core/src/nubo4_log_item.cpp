/*
 * Builds one log report as a JSON document that starts from a property-list template. The
 * constructor loads the template and fill() writes application, device and SDK details over it;
 * appendLog() then extends the text at content.log, and toJSON() serialises the whole. If the
 * template is not an object the item stays inert: appends are ignored and toJSON() gives an empty
 * string. keepTail() bounds the log text by dropping its oldest part.
 */
#include "nubo4/nubo4_log_item.h"

#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "vk/utf.h"

namespace nubo4 {

namespace {

const char* const kSecretKey = "nubo4_app_secret";

// Sets `path` (member names) to value; intermediate members become dictionaries.
void put(Json::Value* root, std::initializer_list<const char*> path, const Json::Value& value)
{
    Json::Value* node = root;
    for (const char* name : path) {
        // A text or number already in the way is replaced, because looking up a member by name
        // works only on an object or null.
        if (!node->isObject()) {
            *node = Json::Value(Json::objectValue);
        }
        node = &(*node)[name];
    }
    *node = value;
}

}  // namespace

// Returns at most `limit` bytes from the end of `text`. With a limit of 10 and 25 bytes, start is
// 15; if the next newline is byte 17, the result begins at byte 18 and is 7 bytes long.
std::string keepTail(const std::string& text, size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    size_t start = text.size() - limit;
    // A line broken in two is dropped whole when its end is near.
    const size_t lineEnd = text.find('\n', start);
    // The last condition keeps the result from becoming empty when the first newline found is also
    // the final byte.
    if (lineEnd != std::string::npos && lineEnd - start < 4096 && lineEnd + 1 < text.size()) {
        start = lineEnd + 1;
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut inside one moves on to the
    // next lead byte. A cut at the second byte of E2 82 AC skips two bytes.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        ++start;
    }
    return text.substr(start);
}

Nubo4LogItem::Nubo4LogItem()
{
    m_data = Nubo4SDKUtils::loadPropertyList(Nubo4SDKUtils::defaultBundle(), "nubo4_log_template");
    m_hasTemplate = m_data.isObject();
    if (!m_hasTemplate) {
        m_data = Json::Value(Json::objectValue);
        return;
    }
    fill();
}

// Needs m_data to be an object. Template members that are not named here keep their values.
void Nubo4LogItem::fill()
{
    const std::string appName = Nubo4SDKUtils::appName();
    const std::string bundleId = Nubo4SDKUtils::appBundleId();
    const std::string model = Nubo4SDKUtils::deviceModel();
    const std::string deviceId = Nubo4SDKUtils::deviceId();
    const std::string appKey = platform::publisherSdk().appKey();
    const std::vector<std::string> languages = platform::localeInfo().preferredLanguages();

    put(&m_data, {"header", "app_name"}, appName);
    put(&m_data, {"header", "os"}, "ios");
    put(&m_data, {"header", "package_name"}, bundleId);
    put(&m_data, {"header", "device_model"}, model);
    put(&m_data, {"header", "device_id"}, deviceId);
    put(&m_data, {"header", "nubo4_app_key"}, appKey);
    put(&m_data, {"header", "create_time"}, static_cast<Json::Int64>(Nubo4SDKUtils::timeNowAsMillis()));
    put(&m_data, {"content", "device_info", "os", "value"}, "ios");
    put(&m_data, {"content", "device_info", "os_version", "value"}, platform::device().systemVersion());
    put(&m_data, {"content", "device_info", "device_model", "value"}, model);
    put(&m_data, {"content", "device_info", "device_id", "value"}, deviceId);
    put(&m_data, {"content", "device_info", "network_type", "value"}, Nubo4SDKUtils::currentNetworkType());
    put(&m_data, {"content", "device_info", "language", "value"}, languages.empty() ? "" : languages.front());
    put(&m_data, {"content", "app_info", "app_name", "value"}, appName);
    put(&m_data, {"content", "app_info", "app_version", "value"}, Nubo4SDKUtils::appVersion());
    put(&m_data, {"content", "app_info", "package_name", "value"}, bundleId);
    put(&m_data, {"content", "sdk_info", "sdk_version", "value"}, "2.0.10");
    put(&m_data, {"content", "sdk_info", "api_version", "value"}, "2.0");
    put(&m_data, {"content", "sdk_info", "dev_portal_version", "value"}, "2.0");
    put(&m_data, {"content", "sdk_info", "nubo4_app_key", "value"}, appKey);
    // The secret never leaves the application, whatever the template holds.
    m_data["header"].removeMember(kSecretKey);
    // Both parents are objects by now because the puts above went through them, and removeMember()
    // needs that.
    m_data["content"]["sdk_info"].removeMember(kSecretKey);
    // Starting text from the template is kept; any other type becomes empty text that appendLog()
    // can extend.
    if (!m_data["content"]["log"].isString()) {
        m_data["content"]["log"] = "";
    }
}

void Nubo4LogItem::appendLog(const std::string& text)
{
    if (!m_hasTemplate || text.empty()) {
        return;
    }
    Json::Value& log = m_data["content"]["log"];
    // Old and new text are joined before trimming, so one append larger than the cap keeps only
    // its own tail.
    log = keepTail(log.asString() + vk::validUtf8(text), Nubo4LogCenter::kMaxLogBytes);
}

std::string Nubo4LogItem::logContent() const
{
    // A const lookup yields null for an absent member instead of inserting it, so asking leaves
    // the document unchanged.
    const Json::Value& content = m_data["content"];
    return content.isObject() && content["log"].isString() ? content["log"].asString() : "";
}

void Nubo4LogItem::clearContent()
{
    if (m_hasTemplate) {
        m_data["content"]["log"] = "";
    }
}

bool Nubo4LogItem::hasContent() const
{
    return !logContent().empty();
}

std::string Nubo4LogItem::toJSON() const
{
    return m_hasTemplate ? writeJson(m_data) : "";
}

}  // namespace nubo4

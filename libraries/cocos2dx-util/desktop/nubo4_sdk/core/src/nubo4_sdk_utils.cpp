#include "nubo4/nubo4_sdk_utils.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <uuid/uuid.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <vector>

#include <json/json.h>
#include <stb/stb_image_resize.h>

#include "CCArray.h"
#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCImage.h"
#include "CCMutableDictionary.h"
#include "CCString.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_features.h"
#include "platform/platform.h"
#include "vk/alert_view.h"
#include "vk/image.h"
#include "vk/window.h"
#include "zklang/language_parser.h"

using namespace cocos2d;

namespace nubo4 {

const char* const kSdkVersionCodeKey = "nubo4_sdk_versioncode";

namespace {

const char* const kCoreBundle = "nubo4_core";
const char* const kTablePrefix = "nubo4_localizable_";
const char* const kPasteboardType = "com.nubo4";
const char* const kDeviceIdFile = "nubo4_device_id";
const int kMaxJsonDepth = 64;

std::mutex s_mutex;  // guards everything below
ApplicationInfo s_appInfo;
std::function<std::string()> s_uuidSource;
std::string s_deviceId;
std::map<std::string, std::map<std::string, std::string>> s_tables;  // by table path
std::set<std::string> s_missingKeys;
std::atomic<long> s_requestTimeoutMs{15000};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool readFile(const std::string& path, std::string* out, size_t limit = SIZE_MAX)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    std::string data;
    char buffer[8192];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (data.size() + n > limit) {
            tooLarge = true;
            break;
        }
        data.append(buffer, n);
    }
    const bool failed = std::ferror(file) != 0 || tooLarge;
    std::fclose(file);
    if (failed) {
        return false;
    }
    *out = std::move(data);
    return true;
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string randomUuid()
{
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

// Plist objects as JSON: texts, dictionaries and arrays.
Json::Value toJson(CCObject* object)
{
    if (auto* text = dynamic_cast<CCString*>(object)) {
        return Json::Value(text->m_sString);
    }
    if (auto* dictionary = dynamic_cast<CCDictionary*>(object)) {
        Json::Value out(Json::objectValue);
        for (const std::string& key : dictionary->allKeys()) {
            out[key] = toJson(dictionary->objectForKey(key));
        }
        return out;
    }
    if (auto* array = dynamic_cast<CCArray*>(object)) {
        Json::Value out(Json::arrayValue);
        for (unsigned int i = 0; i < array->count(); ++i) {
            out.append(toJson(array->objectAtIndex(i)));
        }
        return out;
    }
    return Json::Value();
}

void mergeInto(Json::Value* target, const Json::Value& source)
{
    if (!source.isObject()) {
        return;
    }
    for (const std::string& key : source.getMemberNames()) {
        (*target)[key] = source[key];
    }
}

// The table of a bundle: key to text; empty when the file is missing.
const std::map<std::string, std::string>* tableAt(const std::string& path)
{
    auto it = s_tables.find(path);
    if (it != s_tables.end()) {
        return &it->second;
    }
    std::string data;
    if (!readFile(path, &data)) {
        return nullptr;
    }
    std::map<std::string, std::string>& table = s_tables[path];
    zkutil::LanguageParserOSXStrings::parseStrings(
        data.data(), data.size(), &table, [](void* context, const std::string& key, const std::string& value) {
            auto* entries = static_cast<std::map<std::string, std::string>*>(context);
            entries->emplace(key, zkutil::unescapeLanguageValue(value));
        });
    return &table;
}

vk::Image* loadImageFile(const std::string& path, float scale)
{
    std::string data;
    if (path.empty() || !readFile(path, &data)) {
        return nullptr;
    }
    return vk::Image::withData(data.data(), data.size(), scale);
}

// Device id file: the writable folder's "Library/nubo4_device_id".
bool storePrivateFile(const std::string& path, const std::string& data)
{
    std::filesystem::path target(path);
    if (!CCFileUtils::createDirectories(target.parent_path().string())) {
        return false;
    }
    std::string error;
    if (!CCFileUtils::writeFileAtomically(path, data, 0600, &error)) {
        CCLog("nubo4: %s", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

long long integerValue(const Json::Value& value)
{
    if (value.isBool()) {
        return value.asBool() ? 1 : 0;
    }
    if (value.isInt64()) {
        return value.asInt64();
    }
    if (value.isNumeric()) {
        const double d = value.asDouble();
        if (std::isnan(d)) {
            return 0;
        }
        if (d >= 9.2e18) {
            return LLONG_MAX;
        }
        if (d <= -9.2e18) {
            return LLONG_MIN;
        }
        return static_cast<long long>(d);
    }
    if (value.isString()) {
        const std::string text = value.asString();
        errno = 0;
        const long long n = std::strtoll(text.c_str(), nullptr, 10);
        return errno == ERANGE ? 0 : n;
    }
    return 0;
}

bool boolValue(const Json::Value& value)
{
    if (value.isBool()) {
        return value.asBool();
    }
    if (value.isNumeric()) {
        return value.asDouble() != 0;
    }
    if (value.isString()) {
        const std::string text = value.asString();
        size_t i = 0;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        while (i < text.size() && text[i] == '0') {
            ++i;
        }
        return i < text.size() && std::string("YyTt123456789").find(text[i]) != std::string::npos;
    }
    return false;
}

bool parseJson(const std::string& text, Json::Value* out, std::string* error)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["strictRoot"] = false;
    builder.settings_["stackLimit"] = kMaxJsonDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string message;
    Json::Value parsed;
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &message);
    } catch (const std::exception& e) {
        message = e.what();  // too deep
    }
    if (!ok) {
        if (error) {
            *error = message.empty() ? "not valid JSON" : message;
        }
        return false;
    }
    *out = std::move(parsed);
    return true;
}

std::string writeJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// ---- Persistence ----

void Nubo4SDKUtils::appendSdkVersionInfo(Json::Value* dictionary)
{
    if (dictionary && (dictionary->isObject() || dictionary->isNull())) {
        (*dictionary)[kSdkVersionCodeKey] = kSdkVersionCode;
    }
}

bool Nubo4SDKUtils::isSdkVersonChanged(const Json::Value& object)
{
    return !object.isObject() || !object.isMember(kSdkVersionCodeKey) ||
           integerValue(object[kSdkVersionCodeKey]) != kSdkVersionCode;
}

void Nubo4SDKUtils::saveDataToPersistence(const std::string& key, Json::Value* value)
{
    if (!value || !value->isObject()) {
        return;
    }
    appendSdkVersionInfo(value);
    platform::IUserDefaults& defaults = platform::userDefaults();
    defaults.setJson(key, writeJson(*value));
    defaults.synchronize();
}

void Nubo4SDKUtils::saveDataToPersistence(const std::string& key, const Json::Value& value)
{
    if (!value.isObject()) {
        return;
    }
    Json::Value copy = value;
    saveDataToPersistence(key, &copy);
}

Json::Value Nubo4SDKUtils::loadDataFromPersistence(const std::string& key, bool clearWhenSdkVersionChanged)
{
    platform::IUserDefaults& defaults = platform::userDefaults();
    std::string text;
    Json::Value value;
    if (defaults.jsonForKey(key, &text) && !parseJson(text, &value)) {
        value = Json::Value();
    }
    if (clearWhenSdkVersionChanged && isSdkVersonChanged(value)) {
        if (defaults.hasKey(key)) {
            defaults.removeKey(key);
            defaults.synchronize();
        }
        return Json::Value();
    }
    return value;
}

void Nubo4SDKUtils::clearDataInPersistence(const std::string& key)
{
    platform::IUserDefaults& defaults = platform::userDefaults();
    defaults.removeKey(key);
    defaults.synchronize();
}

// ---- Clock and device facts ----

int64_t Nubo4SDKUtils::timeNowAsMillis()
{
    return static_cast<int64_t>(std::floor(platform::wallClock().now())) * 1000;
}

void Nubo4SDKUtils::setUuidSource(std::function<std::string()> source)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_uuidSource = std::move(source);
}

std::string Nubo4SDKUtils::newUuid()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_uuidSource ? s_uuidSource() : randomUuid();
}

std::string Nubo4SDKUtils::deviceId()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_deviceId.empty()) {
        return s_deviceId;
    }
    const std::string path = libraryPath(kDeviceIdFile);
    std::string stored;
    if (readFile(path, &stored, 256)) {
        while (!stored.empty() && std::isspace(static_cast<unsigned char>(stored.back()))) {
            stored.pop_back();
        }
    }
    static const std::regex kUuid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    if (!std::regex_match(stored, kUuid)) {
        stored = s_uuidSource ? s_uuidSource() : randomUuid();
        storePrivateFile(path, stored + "\n");
    }
    s_deviceId = stored;
    return s_deviceId;
}

std::string Nubo4SDKUtils::deviceModel()
{
    struct utsname name;
    if (::uname(&name) != 0 || name.machine[0] == '\0') {
        return "Simulator";
    }
    return name.machine;
}

std::string Nubo4SDKUtils::macAddress()
{
    return macAddressOf("en0");
}

std::string Nubo4SDKUtils::macAddressOf(const std::string& interfaceName)
{
    if (::if_nametoindex(interfaceName.c_str()) == 0) {
        CCLog("Error: if_nametoindex error");
        return "";
    }
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        CCLog("Error: sysctl, take 1");
        return "";
    }
    std::string address;
    for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || interfaceName != entry->ifa_name) {
            continue;
        }
        const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen == 6) {
            char text[18];
            std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", link->sll_addr[0], link->sll_addr[1],
                          link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
            address = text;
            break;
        }
    }
    ::freeifaddrs(list);
    if (address.empty()) {
        CCLog("Error: sysctl, take 2");
    }
    return address;
}

std::string Nubo4SDKUtils::currentNetworkType()
{
    switch (platform::reachability().status()) {
    case platform::NetworkStatus_WiFi: return "wifi";
    case platform::NetworkStatus_Mobile: return "mobile";
    default: return "Unknown";
    }
}

void Nubo4SDKUtils::setApplicationInfo(const ApplicationInfo& info)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_appInfo = info;
}

std::string Nubo4SDKUtils::appName()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_appInfo.displayName;
}

std::string Nubo4SDKUtils::appVersion()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_appInfo.shortVersion;
}

std::string Nubo4SDKUtils::appBundleId()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_appInfo.bundleIdentifier;
}

bool Nubo4SDKUtils::isIpad()
{
    return platform::device().idiom() == platform::DeviceIdiomTablet;
}

vk::View* Nubo4SDKUtils::rootView()
{
    vk::Window* window = vk::Window::key();
    if (!window || window->subviews().empty()) {
        return nullptr;
    }
    return window->subviews().front();
}

bool Nubo4SDKUtils::checkNetwork(vk::AlertViewDelegate* delegate)
{
    if (platform::reachability().status() != platform::NetworkStatus_NotReachable) {
        return true;
    }
    if (delegate) {
        vk::AlertView* alert = vk::AlertView::create("", loadString("nubo4_string_network_unavailable"), delegate,
                                                     loadString("nubo4_string_ok"));
        alert->setTag(kNoNetworkAlertTag);
        alert->show();
    }
    return false;
}

// ---- Bundles, texts, images, themes ----

std::string Nubo4SDKUtils::bundleNamed(const std::string& name)
{
    const std::string path = CCFileUtils::getResourcePath() + name + ".bundle";
    return isDirectory(path) ? path : "";
}

std::string Nubo4SDKUtils::defaultBundle()
{
    return bundleNamed(kCoreBundle);
}

std::string Nubo4SDKUtils::bundleBySDKFeature(int featureId)
{
    const std::string name = Nubo4SDKFeatures::featureNameById(featureId);
    return bundleNamed("nubo4_" + (name.empty() ? std::string("core") : name));
}

std::string Nubo4SDKUtils::loadString(const std::string& key)
{
    const std::string bundle = defaultBundle();
    std::vector<std::string> candidates;
    const std::vector<std::string> languages = platform::localeInfo().preferredLanguages();
    if (!languages.empty()) {
        const std::string& language = languages.front();
        candidates.push_back(language);
        const size_t cut = language.find_first_of("-_");
        if (cut != std::string::npos) {
            candidates.push_back(language.substr(0, cut));
        }
    }
    candidates.push_back("en");
    std::lock_guard<std::mutex> lock(s_mutex);
    for (const std::string& language : candidates) {
        if (bundle.empty()) {
            break;
        }
        const std::map<std::string, std::string>* table = tableAt(bundle + "/" + kTablePrefix + language + ".strings");
        if (!table) {
            continue;
        }
        auto it = table->find(key);
        if (it != table->end()) {
            return it->second;
        }
        break;  // the language's table lacks the key
    }
    if (!key.empty()) {
        s_missingKeys.insert(key);
    }
    return key;
}

std::vector<std::string> Nubo4SDKUtils::missingStringKeys()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return std::vector<std::string>(s_missingKeys.begin(), s_missingKeys.end());
}

void Nubo4SDKUtils::clearMissingStringKeys()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_missingKeys.clear();
}

const char* Nubo4SDKUtils::qualityFolder(int quality)
{
    static const char* const kFolders[] = {"iphone", "iphone_hd", "ipad", "ipad_hd"};
    return quality >= 0 && quality < 4 ? kFolders[quality] : "";
}

QualityChoice Nubo4SDKUtils::chooseImageQuality(bool tablet, bool screenScale2,
                                                const std::function<bool(int quality)>& folderHasImage)
{
    enum { kPhone = 0, kPhoneHd = 1, kTablet = 2, kTabletHd = 3 };
    struct Step {
        int quality;
        float scale;
    };
    static const std::vector<Step> kTabletRetina = {{kTabletHd, 2}, {kTablet, 1}, {kPhoneHd, 1}};
    static const std::vector<Step> kTabletPlain = {{kTablet, 1}, {kTabletHd, 2}, {kPhoneHd, 1}};
    static const std::vector<Step> kPhoneRetina = {{kPhoneHd, 2}, {kPhone, 1}, {kTablet, 2}, {kTabletHd, 4}};
    static const std::vector<Step> kPhonePlain = {{kPhone, 1}, {kPhoneHd, 2}, {kTablet, 2}};
    const std::vector<Step>& order =
        tablet ? (screenScale2 ? kTabletRetina : kTabletPlain) : (screenScale2 ? kPhoneRetina : kPhonePlain);
    for (const Step& step : order) {
        if (folderHasImage(step.quality)) {
            return QualityChoice{step.quality, step.scale};
        }
    }
    return QualityChoice();
}

std::string Nubo4SDKUtils::getImagePathByQuality(int quality, const std::string& name, const std::string& bundle)
{
    if (bundle.empty() || name.empty() || !*qualityFolder(quality)) {
        return "";
    }
    const std::string path = bundle + "/" + qualityFolder(quality) + "/" + name + ".png";
    return isRegularFile(path) ? path : "";
}

vk::Image* Nubo4SDKUtils::loadImageAsQualityAutoFitInBundle(const std::string& name, const std::string& bundle)
{
    platform::IDeviceInfo& device = platform::device();
    const QualityChoice choice =
        chooseImageQuality(device.idiom() == platform::DeviceIdiomTablet, device.screenScale() >= 1.5f,
                           [&](int quality) { return !getImagePathByQuality(quality, name, bundle).empty(); });
    if (choice.quality < 0) {
        return nullptr;
    }
    return loadImageFile(getImagePathByQuality(choice.quality, name, bundle), choice.scale);
}

vk::Image* Nubo4SDKUtils::loadImageAsQualityAutoFit(const std::string& name)
{
    return loadImageAsQualityAutoFitInBundle(name, defaultBundle());
}

vk::Image* Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature(const std::string& name, int featureId)
{
    return loadImageAsQualityAutoFitInBundle(name, bundleBySDKFeature(featureId));
}

vk::Image* Nubo4SDKUtils::createResizeableImageFromSourceImage(const vk::Image* image)
{
    if (!image) {
        return nullptr;
    }
    const vk::Size size = image->size();
    const float top = std::trunc(size.height / 2);
    const float left = std::trunc(size.width / 2);
    return image->resizable(vk::EdgeInsets(top, left, top - 1, left - 1));
}

vk::Image* Nubo4SDKUtils::createResizeableImageFromSourceImage(const vk::Image* image, float horizontalOffset,
                                                               float verticalOffset)
{
    if (!image) {
        return nullptr;
    }
    const vk::Size size = image->size();
    const float top = std::trunc(verticalOffset * size.height);
    const float left = std::trunc(horizontalOffset * size.width);
    return image->resizable(vk::EdgeInsets(top, left, size.height - top - 1, size.width - left - 1));
}

vk::Image* Nubo4SDKUtils::scaleImage(const vk::Image* image, float newWidth, float newHeight)
{
    cocos2d::CCImage* pixels = image ? image->pixels() : nullptr;
    const double wide = std::round(static_cast<double>(newWidth));
    const double high = std::round(static_cast<double>(newHeight));
    // NaN fails every comparison: only sizes within the engine's bounds pass.
    if (!pixels || !pixels->getData() || pixels->getBitsPerComponent() != 8 ||
        !(wide >= 1 && wide <= cocos2d::CCImage::kMaxDimension) ||
        !(high >= 1 && high <= cocos2d::CCImage::kMaxDimension)) {
        return nullptr;
    }
    const int width = static_cast<int>(wide);
    const int height = static_cast<int>(high);
    const int sourceWidth = pixels->getWidth();
    const int sourceHeight = pixels->getHeight();
    const size_t sourcePixels = static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight);
    // The context has alpha: opaque pixels are drawn with an opaque alpha.
    std::vector<unsigned char> rgba;
    const unsigned char* source = pixels->getData();
    if (!pixels->hasAlpha()) {
        rgba.resize(sourcePixels * 4);
        for (size_t i = 0; i < sourcePixels; ++i) {
            std::memcpy(&rgba[i * 4], source + i * 3, 3);
            rgba[i * 4 + 3] = 255;
        }
        source = rgba.data();
    }
    const bool premultiplied = !pixels->hasAlpha() || pixels->isPremultipliedAlpha();
    std::vector<unsigned char> scaled(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!stbir_resize_uint8_generic(source, sourceWidth, sourceHeight, 0, scaled.data(), width, height, 0, 4, 3,
                                    premultiplied ? STBIR_FLAG_ALPHA_PREMULTIPLIED : 0, STBIR_EDGE_CLAMP,
                                    STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr)) {
        return nullptr;
    }
    auto* drawn = new cocos2d::CCImage();
    vk::Image* result = nullptr;
    if (drawn->initWithRawData(scaled.data(), static_cast<int>(scaled.size()), width, height, 8, premultiplied)) {
        result = vk::Image::withImage(drawn, 1);
    }
    drawn->release();
    return result;
}

Json::Value Nubo4SDKUtils::loadPropertyList(const std::string& bundle, const std::string& name)
{
    if (bundle.empty()) {
        return Json::Value();
    }
    const std::string path = bundle + "/" + name + ".plist";
    if (!isRegularFile(path)) {
        return Json::Value();
    }
    CCDictionary* dictionary = CCFileUtils::dictionaryWithContentsOfFile(path.c_str());
    return dictionary ? toJson(dictionary) : Json::Value();
}

Json::Value Nubo4SDKUtils::loadGameThemeValues()
{
    Json::Value theme(Json::objectValue);
    mergeInto(&theme, loadPropertyList(defaultBundle(), "nubo4_theme_commons"));
    const std::string bundle = bundleBySDKFeature(Nubo4SDKFeatures::kCrossPromotion);
    mergeInto(&theme, loadPropertyList(bundle, "nubo4_theme_game_commons"));
    mergeInto(&theme, loadPropertyList(bundle, isIpad() ? "nubo4_theme_game_ipad" : "nubo4_theme_game"));
    return theme;
}

Json::Value Nubo4SDKUtils::loadSNSThemeValues()
{
    Json::Value theme(Json::objectValue);
    mergeInto(&theme, loadPropertyList(defaultBundle(), "nubo4_theme_commons"));
    const std::string bundle = bundleBySDKFeature(Nubo4SDKFeatures::kSns);
    mergeInto(&theme, loadPropertyList(bundle, "nubo4_theme_sns_commons"));
    mergeInto(&theme, loadPropertyList(bundle, isIpad() ? "nubo4_theme_sns_ipad" : "nubo4_theme_sns"));
    return theme;
}

// ---- Texts and links ----

std::string Nubo4SDKUtils::encodeToPercentEscapeString(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // ASCII only, whatever the locale.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Nubo4SDKUtils::storeItemIdOfUrl(const std::string& url)
{
    static const std::regex kItem("id[0-9]+([^0-9]|$)?");
    std::smatch match;
    if (!std::regex_search(url, match, kItem)) {
        return "";
    }
    std::string id = match.str(0).substr(2);
    if (!id.empty() && !std::isdigit(static_cast<unsigned char>(id.back()))) {
        id.pop_back();
    }
    return id;
}

// ---- Pasteboard slots ----

std::string Nubo4SDKUtils::libraryPath(const std::string& relative)
{
    return CCFileUtils::getWriteablePath() + "Library/" + relative;
}

std::string Nubo4SDKUtils::pasteboardPath(int slot)
{
    return libraryPath("Pasteboards/com.nubo4.slot." + std::to_string(slot));
}

bool Nubo4SDKUtils::saveDictToPasteBoard(const Json::Value& dictionary, int slot)
{
    if (!dictionary.isObject()) {
        return false;
    }
    Json::Value items(Json::objectValue);
    items[kPasteboardType] = dictionary;
    return storePrivateFile(pasteboardPath(slot), writeJson(items) + "\n");
}

Json::Value Nubo4SDKUtils::loadDictFromPastBoard(int slot)
{
    std::string text;
    Json::Value items;
    if (!readFile(pasteboardPath(slot), &text, kMaxPasteboardBytes) || !parseJson(text, &items) || !items.isObject() ||
        !items[kPasteboardType].isObject()) {
        return Json::Value(Json::objectValue);
    }
    return items[kPasteboardType];
}

// ---- gzip, folders ----

bool Nubo4SDKUtils::gzipDeflate(const std::string& input, std::string* output)
{
    if (input.empty()) {
        output->clear();
        return true;
    }
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    std::string out(16384, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    do {
        if (stream.total_out >= out.size()) {
            out.resize(out.size() + 16384);
        }
        stream.next_out = reinterpret_cast<Bytef*>(&out[stream.total_out]);
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        status = deflate(&stream, Z_FINISH);
    } while (status == Z_OK || (status == Z_BUF_ERROR && stream.avail_out == 0));
    const bool ok = status == Z_STREAM_END;
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (!ok) {
        return false;
    }
    *output = std::move(out);
    return true;
}

bool Nubo4SDKUtils::gzipInflate(const std::string& input, std::string* output)
{
    if (input.empty()) {
        output->clear();
        return true;
    }
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) {
        return false;
    }
    // Starts at one and a half times the input and grows by half of it (at least 64 KiB).
    const size_t half = input.size() / 2 + 1;
    const size_t step = std::max<size_t>(half, 64 * 1024);
    std::string out(std::min(input.size() + half, kMaxInflatedBytes), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    bool ok = false;
    for (;;) {
        if (stream.total_out >= out.size()) {
            if (out.size() >= kMaxInflatedBytes) {
                break;  // above the cap
            }
            out.resize(std::min(out.size() + step, kMaxInflatedBytes));
        }
        stream.next_out = reinterpret_cast<Bytef*>(&out[stream.total_out]);
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        const int status = inflate(&stream, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_out == 0)) {
            break;  // damaged, or the input ended before the stream
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0) {
            break;  // cut off
        }
    }
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (!ok) {
        return false;
    }
    *output = std::move(out);
    return true;
}

void Nubo4SDKUtils::clearFolderContents(const std::string& path)
{
    std::error_code error;
    if (!path.empty() && std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
        std::filesystem::remove_all(path, error);
    }
}

// ---- Online switches ----

bool Nubo4SDKUtils::isOnlineSwitcherOn(const std::string& name)
{
    std::string value;
    return platform::onlineParameters().get(name, &value) && lower(value) == "on";
}

bool Nubo4SDKUtils::isOnlineSwitcherOff(const std::string& name)
{
    std::string value;
    return platform::onlineParameters().get(name, &value) && lower(value) == "off";
}

long Nubo4SDKUtils::requestTimeoutMs()
{
    return s_requestTimeoutMs.load();
}

void Nubo4SDKUtils::setRequestTimeoutMs(long milliseconds)
{
    s_requestTimeoutMs = milliseconds;
}

void purgeOverlayState();  // nubo4_overlays.cpp

void Nubo4SDKUtils::purge()
{
    purgeOverlayState();
    std::lock_guard<std::mutex> lock(s_mutex);
    s_tables.clear();
    s_missingKeys.clear();
    s_deviceId.clear();
    s_uuidSource = nullptr;
    s_appInfo = ApplicationInfo();
    s_requestTimeoutMs = 15000;
}

}  // namespace nubo4

/*
 * Holds static helpers for settings, bundle texts and images, cache and draft files, post keys,
 * image crops and screenshots, along with a one-thread operation queue. Texts and images are
 * looked up in the bundle, and what it lacks is recorded. Cached items are files named by an MD5,
 * drafts are files named by a checked key, and both are written through a temporary file. s_mutex
 * guards the text tables and missing lists, s_screenshotMutex the last screenshot and its wait
 * clock. purge takes the two one after the other and empties what they guard.
 */
#include "qp/qp_utils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCImage.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/nubo4_community.h"
#include "platform/platform.h"
#include "vk/image.h"
#include "vk/notification_center.h"
#include "vk/utf.h"
#include "vk/window.h"
#include "zklang/language_parser.h"

namespace fs = std::filesystem;

namespace qp {

namespace {

// Not recursive, so code that holds it must not call loadString or another accessor that locks it.
std::mutex s_mutex;
bool s_testMode = false;
int s_gameId = 0;
platform::Nubo4CommunityScreenshotDelegate* s_screenshotDelegate = nullptr;
vk::View* s_parentView = nullptr;
// Parsed string tables by file path, each filled by tableAt on first use.
std::map<std::string, std::map<std::string, std::string>> s_tables;
// Being sets, this and s_missingImages hold a name once however often it is asked for.
std::set<std::string> s_missingKeys;
std::set<std::string> s_missingImages;

std::mutex s_screenshotMutex;
// While set, this pointer owns one reference, which passes to ScreenshotWait when the wait takes
// the image.
cocos2d::CCObject* s_lastScreenshot = nullptr;
// When these two are empty, the wait uses steadySeconds and a real sleep.
std::function<double()> s_waitNow;
std::function<void(double)> s_waitSleep;

// A steady clock does not jump when the wall clock is set, so a timeout measured with it keeps its
// length.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Writes beside the file and renames, so a failed write leaves the old file as it was.
bool writeFileAtomically(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    // The error is not looked at here: without the folder, opening the temporary file fails and
    // false is returned.
    fs::create_directories(fs::path(path).parent_path(), error);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail only when they reach the disk, so the stream is tested after the
        // flush.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temporary, error);
            return false;
        }
    }
    // The temporary file lies in the same folder, so this renames within one file system and
    // copies no data.
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// With an error_code, a path that is missing or cannot be examined gives false and no exception.
bool isDirectory(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool isFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Needs s_mutex held, and the reference must not outlive the lock, because purge clears the map.
// An unreadable file is remembered as an empty table, so its keys stay missing until purge.
const std::map<std::string, std::string>& tableAt(const std::string& path)
{
    auto it = s_tables.find(path);
    if (it != s_tables.end()) {
        return it->second;
    }
    std::map<std::string, std::string>& table = s_tables[path];
    std::string bytes;
    if (readFile(path, &bytes)) {
        // The lambda captures nothing, so the table reaches it through the context pointer.
        zkutil::LanguageParserOSXStrings::parseStrings(
            bytes.data(), bytes.size(), &table, [](void* context, const std::string& key, const std::string& value) {
                auto* entries = static_cast<std::map<std::string, std::string>*>(context);
                // For a repeated key the first value stays.
                entries->emplace(key, zkutil::unescapeLanguageValue(value));
            });
    }
    return table;
}

std::string jsonText(const Json::Value& value)
{
    return nubo4::writeJson(value);
}

// Straight-alpha RGBA rows of a decoded image; false for a frame or an empty image.
bool rgbaOf(const vk::Image* image, std::vector<unsigned char>* rgba, int* width, int* height)
{
    const cocos2d::CCImage* pixels = image ? image->pixels() : nullptr;
    // Returns before any output is written, so the caller's values stay as they were.
    if (!pixels || !pixels->getData() || pixels->getWidth() <= 0 || pixels->getHeight() <= 0) {
        return false;
    }
    *width = pixels->getWidth();
    *height = pixels->getHeight();
    const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
    const unsigned char* data = pixels->getData();
    rgba->resize(count * 4);
    const bool alpha = pixels->hasAlpha();
    const bool premultiplied = alpha && pixels->isPremultipliedAlpha();
    for (size_t i = 0; i < count; ++i) {
        unsigned char* out = &(*rgba)[i * 4];
        if (alpha) {
            const unsigned char* in = data + i * 4;
            const unsigned a = in[3];
            for (int c = 0; c < 3; ++c) {
                // Undoes the multiplication by alpha: 64 at alpha 128 becomes 64 * 255 / 128 =
                // 127. Alpha 0 is left out because it would divide by zero, and 255 because
                // nothing would change. The cap covers a colour larger than its alpha, such as 200
                // at 100, which would give 510.
                out[c] = premultiplied && a > 0 && a < 255
                             ? static_cast<unsigned char>(std::min(255u, in[c] * 255u / a))
                             : in[c];
            }
            out[3] = static_cast<unsigned char>(a);
        } else {
            // Without alpha the source has three bytes a pixel, so its step differs from the four
            // of the output.
            const unsigned char* in = data + i * 3;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    return true;
}

// Copies a rectangle row by row into a new image. The caller must keep it inside the source, with
// w and h at least 1, since nothing is checked here; getImageThumb clamps its values for this.
vk::Image* cut(const std::vector<unsigned char>& rgba, int width, int x, int y, int w, int h, float scale)
{
    std::vector<unsigned char> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int row = 0; row < h; ++row) {
        // In an image 10 pixels wide, x 2 and y 3 start at pixel 32, which is byte 128. The cast
        // makes the product size_t, so a large image does not overflow int.
        const unsigned char* from = &rgba[(static_cast<size_t>(y + row) * width + x) * 4];
        std::copy(from, from + static_cast<size_t>(w) * 4, &out[static_cast<size_t>(row) * w * 4]);
    }
    vk::Image* image = vk::Image::withPixels(out, w, h, scale);
    return image;
}

}  // namespace

bool readFile(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file sets the fail bit on buffer but leaves the input stream good, so it is read as
    // an empty string and true.
    if (in.bad()) {
        return false;
    }
    *out = buffer.str();
    return true;
}

// ---- Settings ----

void QPUtils::setTestMode(bool on)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_testMode = on;
}

bool QPUtils::testMode()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_testMode;
}

void QPUtils::setCommunity_Gameid(int gameId)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_gameId = gameId;
}

std::string QPUtils::getCommunity_Gameid()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // The id is handed out as decimal text, "0" before one is set.
    return std::to_string(s_gameId);
}

void QPUtils::setNubo4CommunityScreenshotDelegate(platform::Nubo4CommunityScreenshotDelegate* delegate)
{
    // Only the address is stored; whoever sets it must keep the delegate alive or set null before
    // it goes.
    s_screenshotDelegate = delegate;
}

platform::Nubo4CommunityScreenshotDelegate* QPUtils::screenshotDelegate()
{
    return s_screenshotDelegate;
}

void QPUtils::setParentView(vk::View* view)
{
    // Borrowed in the same way: the view is not retained here.
    s_parentView = view;
}

vk::View* QPUtils::parentView()
{
    return s_parentView;
}

// ---- Texts and times ----

std::string QPUtils::loadString(const std::string& key)
{
    const std::vector<std::string> languages = platform::localeInfo().preferredLanguages();
    // The comparison is with the whole of the first entry, so a longer tag starting with "en" does
    // not match and falls to zh-Hans.
    const std::string language = !languages.empty() && languages.front() == "en" ? "en" : "zh-Hans";
    const std::string bundle = getBundle();
    std::lock_guard<std::mutex> lock(s_mutex);
    if (bundle.empty()) {
        // The key stands in for the text, so the caller has something to show, and
        // missingStringKeys can list it later.
        s_missingKeys.insert(key);
        return key;
    }
    const std::map<std::string, std::string>& table = tableAt(bundle + "/QPTheme/string/" + language + ".strings");
    auto it = table.find(key);
    if (it == table.end()) {
        s_missingKeys.insert(key);
        return key;
    }
    // Copied into the result while the lock is still held, so a later purge does not affect the
    // caller.
    return it->second;
}

std::string QPUtils::getFriendlyTime(double secondsSince1970)
{
    const platform::IWallClock& clock = platform::wallClock();
    const double now = clock.now();
    // NaN and infinities have no calendar day, so they are answered before toLocal is called.
    if (!std::isfinite(secondsSince1970)) {
        return loadString("time_1");
    }
    // The local days of the two instants, each read with the zone's offset at that instant: a
    // change of daylight saving may lie between them.
    const platform::LocalDateTime nowLocal = clock.toLocal(now);
    const platform::LocalDateTime postLocal = clock.toLocal(secondsSince1970);
    // Days are compared, not hours: something from late last evening shows its date even minutes
    // after midnight. The pattern "time_4" serves the current year and "time_5" another one.
    if (nowLocal.year != postLocal.year || nowLocal.month != postLocal.month || nowLocal.day != postLocal.day) {
        const std::string pattern = loadString(nowLocal.year == postLocal.year ? "time_4" : "time_5");
        return formatDatePattern(pattern, postLocal.year, postLocal.month, postLocal.day);
    }
    // Whole seconds, so 59.9 counts as 59 and still gives "time_1". A moment ahead of the clock on
    // the same day is negative and gives it too.
    const double elapsed = std::trunc(now - secondsSince1970);
    if (elapsed < 60) {
        return loadString("time_1");
    }
    if (elapsed < 3600) {
        // Rounded down: 3599 seconds are 59 minutes, and 3600 go on to the hours below.
        return formatText(loadString("time_2"), {static_cast<long long>(elapsed) / 60});
    }
    // Whole hours: 24 on the long day that daylight saving ends.
    return formatText(loadString("time_3"), {static_cast<long long>(elapsed) / 3600});
}

vk::Size QPUtils::getScreenSize()
{
    platform::IDeviceInfo& device = platform::device();
    return vk::Size(static_cast<float>(device.screenWidth()), static_cast<float>(device.screenHeight()));
}

vk::Size QPUtils::getKeyBoardSize(const vk::Notification& notification)
{
    // Takes the keyboard's final frame, not the one it starts from.
    return notification.rect(vk::kKeyboardFrameEndKey).size;
}

// Repeated calls with the same contents return the same key, so a repeat can be recognised by it.
// The result refers to the member, whose text changes when other contents come in; copy it to keep
// it.
const std::string& QPPostKey::forPost(const std::string& contents)
{
    const std::string made = QPUtils::md5(contents);
    if (made != digest || key.empty()) {
        digest = made;
        char stamp[64];
        // At a clock of 1700000000 this takes 17 + 1 + 16 = 34 characters, well within the buffer.
        // The time and the random number make keys differ even for equal contents in different
        // objects.
        std::snprintf(stamp, sizeof stamp, "%.6f|%016llx", platform::wallClock().now(), QPUtils::postKeyRandom());
        key = QPUtils::md5(made + "|" + stamp);
    }
    return key;
}

namespace {

std::mutex postKeyRandomMutex;
// A function-local static is created on first call, so it can be used while other static objects
// are being set up.
std::function<unsigned long long()>& postKeyRandomSource()
{
    static std::function<unsigned long long()> source;
    return source;
}

}  // namespace

void QPUtils::setPostKeyRandom(std::function<unsigned long long()> source)
{
    std::lock_guard<std::mutex> lock(postKeyRandomMutex);
    postKeyRandomSource() = std::move(source);
}

unsigned long long QPUtils::postKeyRandom()
{
    std::lock_guard<std::mutex> lock(postKeyRandomMutex);
    // The source is called under the lock, which keeps it from being replaced mid-call; it must
    // therefore not call back into these two methods.
    if (postKeyRandomSource()) return postKeyRandomSource()();
    std::random_device device;
    // The shift leaves the lower 32 bits zero, and the second draw fills them.
    return (static_cast<unsigned long long>(device()) << 32) ^ device();
}

// Gives 32 lower-case hex digits for the 16 bytes of an MD5, or an empty string if the digest call
// fails.
std::string QPUtils::md5(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return "";
    }
    std::string hex;
    // Two digits and the terminator.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // The leading zero matters: 10 must become "0a", or digests would vary in length.
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// ---- Caches ----

std::string QPUtils::cachesPath()
{
    return nubo4::Nubo4SDKUtils::libraryPath("Caches/");
}

std::string QPUtils::cacheFolderPath(const std::string& folder)
{
    return cachesPath() + folder;
}

// Takes the original name, not the hashed one, and hashes it the same way as saveObject and
// saveImageFileToLocal.
bool QPUtils::isFileExisted(const std::string& name, const std::string& folder)
{
    if (name.empty()) {
        return false;
    }
    const std::string dir = cacheFolderPath(folder);
    return isDirectory(dir) && isFile(dir + "/" + md5(name));
}

// Limits a folder by the number of files, not their size, and counts files in its subfolders too.
// Folders themselves stay, even when emptied.
void QPUtils::processCacheFileOverflow(const std::string& folder)
{
    const std::string dir = cacheFolderPath(folder);
    if (!isDirectory(dir)) {
        return;
    }
    // Holding the time here spares the sort from asking the disk and gives it a consistent order.
    struct Entry {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // An error ends the listing early, and the trimming then works on what was found so far.
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (it->is_regular_file(statError)) {
            // If the time cannot be read, last_write_time gives the smallest value, so that file
            // sorts as the oldest.
            entries.push_back({it->path(), it->last_write_time(statError)});
        }
    }
    if (entries.size() <= kCacheKeepEntries) {
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
    // The test uses i before the decrement: with 5 entries and 3 to keep, indices 4 and 3 are
    // removed and 2 stays. A file that cannot be removed is passed over.
    for (size_t i = entries.size(); i-- > kCacheKeepEntries;) {
        std::error_code removeError;
        fs::remove(entries[i].path, removeError);
    }
}

// The value must match the given type or nothing is written and the earlier file stays. The type
// is not part of the file name, so saving the same name in the same folder as another type
// replaces it.
void QPUtils::saveObject(const std::string& name, const Json::Value& object, const std::string& folder,
                         QPObjectType type)
{
    if (name.empty() || object.isNull()) {
        return;
    }
    std::string bytes;
    switch (type) {
    case QPObjectType_Dictionary:
        if (!object.isObject()) {
            return;
        }
        bytes = jsonText(object);
        break;
    case QPObjectType_Array:
        if (!object.isArray()) {
            return;
        }
        bytes = jsonText(object);
        break;
    case QPObjectType_Data:
    case QPObjectType_String:
        if (!object.isString()) {
            return;
        }
        // Written without quotes or escapes, so the file holds just the bytes of the string.
        bytes = object.asString();
        break;
    }
    if (!writeFileAtomically(cacheFolderPath(folder) + "/" + md5(name), bytes)) {
        cocos2d::CCLog("save File Error");
    }
}

// Pass the type used for saving: an array read as a dictionary gives false. *out is assigned only
// when true is returned.
bool QPUtils::loadObject(const std::string& name, QPObjectType type, const std::string& folder, Json::Value* out)
{
    if (name.empty() || !out) {
        return false;
    }
    std::string bytes;
    const std::string path = cacheFolderPath(folder) + "/" + md5(name);
    if (!isFile(path)) {
        return false;
    }
    if (!readFile(path, &bytes)) {
        cocos2d::CCLog("load File Error");
        return false;
    }
    switch (type) {
    case QPObjectType_Dictionary:
    case QPObjectType_Array: {
        Json::Value value;
        if (!nubo4::parseJson(bytes, &value) ||
            (type == QPObjectType_Dictionary ? !value.isObject() : !value.isArray())) {
            return false;
        }
        *out = value;
        return true;
    }
    case QPObjectType_Data:
    // The length comes from the two pointers, so a null byte does not end the value early.
    case QPObjectType_String: *out = Json::Value(bytes.data(), bytes.data() + bytes.size()); return true;
    }
    return false;
}

// Stores the bytes as they came, still encoded; loadImageFileFromLocal decodes them when they are
// read.
void QPUtils::saveImageFileToLocal(const std::string& bytes, const std::string& url)
{
    if (bytes.empty() || url.empty()) {
        return;
    }
    if (!writeFileAtomically(cacheFolderPath(kPicDataFolder) + "/" + md5(url), bytes)) {
        cocos2d::CCLog("saveImageFileToLocal Error");
    }
}

vk::Image* QPUtils::loadImageFileFromLocal(const std::string& url)
{
    std::string bytes;
    // No separate existence check is needed, because readFile fails for a missing file.
    if (url.empty() || !readFile(cacheFolderPath(kPicDataFolder) + "/" + md5(url), &bytes)) {
        return nullptr;
    }
    return vk::Image::withData(bytes.data(), bytes.size());
}

bool QPUtils::isExistedCacheFile(const std::string& url)
{
    return isFileExisted(url, kPicDataFolder);
}

// ---- Drafts ----

namespace {

// A null result also tells the callers that the type is unknown. The spellings are names on disk,
// so changing one would leave earlier drafts unfound.
const char* draftFileName(int type)
{
    switch (type) {
    case 0: return "disscussion";
    case 1: return "reply";
    case 2: return "screenshot";
    default: return nullptr;
    }
}

// Keys name files inside the draft folder, never outside it.
bool isSafeKey(const std::string& key)
{
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos &&
           key.find('\0') == std::string::npos;
}

}  // namespace

// Unknown types give an empty folder, which saveDraft, loadDraft and delDraft refuse.
std::string QPUtils::draftFolder(int type)
{
    switch (type) {
    case 0: return "disscussionDraft";
    case 1: return "replyDraft";
    case 2: return "screenshotDraft";
    default: return "";
    }
}

void QPUtils::saveDraft(const std::string& fileName, const std::string& folder, const Json::Value& draft)
{
    // Without the folder test an empty folder would put the draft directly into the caches
    // directory.
    if (!isSafeKey(fileName) || folder.empty() || !draft.isObject()) {
        return;
    }
    writeFileAtomically(cacheFolderPath(folder) + "/" + fileName, jsonText(draft));
}

Json::Value QPUtils::loadDraft(const std::string& fileName, const std::string& folder)
{
    std::string bytes;
    Json::Value value;
    // The tests run in this order so that no path is built from a refused key. A missing file,
    // broken JSON and a value that is not an object all give a null value.
    if (!isSafeKey(fileName) || folder.empty() || !readFile(cacheFolderPath(folder) + "/" + fileName, &bytes) ||
        !nubo4::parseJson(bytes, &value) || !value.isObject()) {
        return Json::Value();
    }
    return value;
}

void QPUtils::delDraft(const std::string& fileName, const std::string& folder)
{
    // This must come first: with an empty folder, dir would be the whole caches directory, and
    // remove_all below would delete it.
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    const std::string dir = cacheFolderPath(folder);
    // An empty name means the whole folder, while a name that isSafeKey refuses removes nothing.
    if (fileName.empty()) {
        fs::remove_all(dir, error);
    } else if (isSafeKey(fileName)) {
        fs::remove(dir + "/" + fileName, error);
    }
}

void QPUtils::saveDraftWithType(int type, const Json::Value& draft)
{
    if (const char* name = draftFileName(type)) {
        saveDraft(name, draftFolder(type), draft);
    }
}

Json::Value QPUtils::loadDraftWithType(int type)
{
    const char* name = draftFileName(type);
    return name ? loadDraft(name, draftFolder(type)) : Json::Value();
}

// Removes only the draft's own file; images saved for it stay in the folder until delDraft(type).
void QPUtils::delDraftWithType(int type)
{
    if (const char* name = draftFileName(type)) {
        delDraft(name, draftFolder(type));
    }
}

// The empty name selects the folder branch, so the draft and its images go together.
void QPUtils::delDraft(int type)
{
    if (draftFileName(type)) {
        delDraft("", draftFolder(type));
    }
}

// Images share the folder with the draft itself, so a key must differ from the draftFileName of
// its type.
void QPUtils::saveImageToDraft(const std::string& bytes, const std::string& key, int type)
{
    if (bytes.empty() || !isSafeKey(key) || !draftFileName(type)) {
        return;
    }
    writeFileAtomically(cacheFolderPath(draftFolder(type)) + "/" + key, bytes);
}

// Returns a path only for an existing file, so loading and deleting need just test for an empty
// string.
std::string QPUtils::imageDraftPath(const std::string& key, int type)
{
    if (!isSafeKey(key) || !draftFileName(type)) {
        return "";
    }
    const std::string path = cacheFolderPath(draftFolder(type)) + "/" + key;
    return isFile(path) ? path : "";
}

vk::Image* QPUtils::loadImageFromDraft(const std::string& key, int type)
{
    const std::string path = imageDraftPath(key, type);
    std::string bytes;
    if (path.empty() || !readFile(path, &bytes)) {
        return nullptr;
    }
    return vk::Image::withData(bytes.data(), bytes.size());
}

void QPUtils::deleImageFromDraft(const std::string& key, int type)
{
    const std::string path = imageDraftPath(key, type);
    if (!path.empty()) {
        std::error_code error;
        fs::remove(path, error);
    }
}

// ---- Bundle images ----

std::string QPUtils::getBundle()
{
    const std::string path = cocos2d::CCFileUtils::getResourcePath() + kBundleName + ".bundle";
    // Looked up afresh on each call, so a bundle that appears or vanishes is noticed.
    return isDirectory(path) ? path : "";
}

std::string QPUtils::getImagePathByQuality(int quality, const std::string& file, const std::string& bundle)
{
    static const char* const folders[] = {"phone", "phonehd", "pad", "padhd"};
    // Quality 0 and values outside 1 to 3 use the phone folder; 1 gives "phonehd".
    const char* folder = quality >= 1 && quality <= 3 ? folders[quality] : folders[0];
    if (bundle.empty() || !isSafeKey(file)) {
        return "";
    }
    const std::string path = bundle + "/QPTheme/image/" + folder + "/" + file;
    return isFile(path) ? path : "";
}

// Tries three folders in an order that suits the device, the closest match first. Each step
// carries the scale to give the image there, so one folder can count differently: phonehd has
// scale 2 on a phone and 1 on a tablet.
vk::Image* QPUtils::loadImageAsQualityAutoFit(const std::string& file)
{
    struct Try {
        int quality;
        float scale;
    };
    platform::IDeviceInfo& device = platform::device();
    // Only a scale of exactly 2 selects the double rows.
    const bool doubleScreen = device.screenScale() == 2.0f;
    const bool tablet = device.idiom() == platform::DeviceIdiomTablet;
    // phone 0, phonehd 1, pad 2, padhd 3.
    static const Try orders[4][3] = {
        {{0, 1}, {1, 2}, {2, 2}},  // phone
        {{1, 2}, {0, 1}, {2, 2}},  // phone, double resolution
        {{2, 1}, {1, 1}, {3, 2}},  // tablet
        {{3, 2}, {2, 1}, {1, 1}},  // tablet, double resolution
    };
    // A tablet with double resolution gives 2 + 1 = 3, the last row.
    const Try* order = orders[(tablet ? 2 : 0) + (doubleScreen ? 1 : 0)];
    const std::string bundle = getBundle();
    for (int i = 0; i < 3; ++i) {
        const std::string path = getImagePathByQuality(order[i].quality, file, bundle);
        std::string bytes;
        // The first file that can be read ends the search, whether or not it can be decoded.
        if (!path.empty() && readFile(path, &bytes)) {
            vk::Image* image = vk::Image::withData(bytes.data(), bytes.size(), order[i].scale);
            if (image) image->setName(file);
            return image;
        }
    }
    // Reached only when none of the three folders had a readable file. The lock is taken this late
    // so that no disk work happens under it.
    std::lock_guard<std::mutex> lock(s_mutex);
    s_missingImages.insert(file);
    return nullptr;
}

// ---- Crops ----

vk::Image* QPUtils::getImageThumb(const vk::Image* image, vk::Size size)
{
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(size.width > 0) || !(size.height > 0) || !rgbaOf(image, &rgba, &width, &height)) {
        return nullptr;
    }
    // Pixels per unit of the wanted size on each axis. The smaller ratio sets the crop, so the
    // result fills the size and the surplus on the other axis is cut equally from both sides. For
    // 400 x 300 pixels and a size of 100 x 100, rx is 4 and ry is 3: w becomes 300, x becomes 50
    // and the scale 3.
    const double rx = width / static_cast<double>(size.width);
    const double ry = height / static_cast<double>(size.height);
    double x = 0, y = 0, w = width, h = height, scale = 1;
    if (rx >= ry) {
        w = size.width * ry;
        x = (width - w) / 2;
        scale = ry;
    } else {
        h = size.height * rx;
        y = (height - h) / 2;
        scale = rx;
    }
    // The origin is clamped before the extent, which is limited to what remains beside it. A very
    // flat size may round the height to 0, and the lower bound of 1 keeps one row.
    const int cutX = std::clamp(static_cast<int>(std::lround(x)), 0, width - 1);
    const int cutY = std::clamp(static_cast<int>(std::lround(y)), 0, height - 1);
    const int cutW = std::clamp(static_cast<int>(std::lround(w)), 1, width - cutX);
    const int cutH = std::clamp(static_cast<int>(std::lround(h)), 1, height - cutY);
    return cut(rgba, width, cutX, cutY, cutW, cutH, static_cast<float>(scale));
}

bool QPUtils::copyPixels(const vk::Image* image, std::vector<unsigned char>* rgba, int* width, int* height)
{
    // The pointers are tested first because rgbaOf writes through them unchecked.
    return rgba && width && height && rgbaOf(image, rgba, width, height);
}

// Cuts nothing and resamples nothing; only the scale changes. For 400 x 300 pixels and a size of
// 100 x 100 the scale is 4, so the image measures 100 x 75.
vk::Image* QPUtils::getImageScale(const vk::Image* image, vk::Size size)
{
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    if (!(size.width > 0) || !(size.height > 0) || !rgbaOf(image, &rgba, &width, &height)) {
        return nullptr;
    }
    // The larger ratio, so that both sides fit.
    const double scale = std::max(width / static_cast<double>(size.width), height / static_cast<double>(size.height));
    return vk::Image::withPixels(rgba, width, height, static_cast<float>(scale));
}

// ---- Screenshot ----

namespace {

// Polls s_lastScreenshot on the queue's thread, so the completion is called there and not on the
// thread that asked.
class ScreenshotWait : public QPOperation {
public:
    explicit ScreenshotWait(QPUtils::ScreenshotCompletion completion) : m_completion(std::move(completion)) {}

    void main() override
    {
        std::function<double()> now;
        std::function<void(double)> sleep;
        {
            // The functions are copied so that the lock is not held while sleeping;
            // setLastScreenshot needs it to deliver.
            std::lock_guard<std::mutex> lock(s_screenshotMutex);
            now = s_waitNow ? s_waitNow : steadySeconds;
            sleep = s_waitSleep ? s_waitSleep : [](double seconds) {
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            };
        }
        // Times are cut to whole seconds: a start at 10.9 counts as 10.
        const long long start = static_cast<long long>(now());
        cocos2d::CCObject* image = nullptr;
        while (!isCancelled()) {
            // The slot is read after the sleep, so even an image that is already there waits out
            // one step.
            sleep(1.0);
            {
                // Taken, so that no other thread touches its count while the wait has it.
                std::lock_guard<std::mutex> lock(s_screenshotMutex);
                image = s_lastScreenshot;
                s_lastScreenshot = nullptr;
            }
            // Null is a possible outcome: when the time runs out, the completion receives it and
            // must handle it.
            if (image || static_cast<long long>(now()) - start >= QPUtils::kScreenshotWaitSeconds) {
                break;
            }
        }
        if (!isCancelled()) {
            m_completion(image);  // borrowed, as on the immediate path
        }
        // Also runs after a cancellation, because an image already taken from the slot is owned by
        // this method.
        if (image) {
            image->release();
        }
    }

private:
    QPUtils::ScreenshotCompletion m_completion;
};

}  // namespace

// With an image at hand, the completion runs before this returns; otherwise it runs later from the
// queue, or not at all if the wait is cancelled.
void QPUtils::getScreenShotImgAys(platform::Nubo4CommunityScreenshotDelegate* supplier, QPOperationQueue& queue,
                                  ScreenshotCompletion completion)
{
    if (!supplier || !completion) {
        return;
    }
    // Done before asking the supplier: an image left from an earlier request must not answer this
    // one, and one stored during the call must not be lost.
    setLastScreenshot(nullptr);
    cocos2d::CCObject* image = supplier->nubo4CommuntiyScreenshot();  // one reference, ours
    if (image) {
        completion(image);  // borrowed, as from the wait
        image->release();
        return;
    }
    queue.addOperation(std::make_shared<ScreenshotWait>(std::move(completion)));
}

// Null functions restore the real clock and sleep. A wait that has already copied its functions
// keeps them.
void QPUtils::setScreenshotWaitClock(std::function<double()> now, std::function<void(double)> sleep)
{
    std::lock_guard<std::mutex> lock(s_screenshotMutex);
    s_waitNow = std::move(now);
    s_waitSleep = std::move(sleep);
}

void QPUtils::setLastScreenshot(cocos2d::CCObject* image)
{
    // Retaining first keeps the object alive when the image passed is the one already stored. Null
    // just empties the slot.
    if (image) {
        image->retain();
    }
    std::lock_guard<std::mutex> lock(s_screenshotMutex);
    if (s_lastScreenshot) {
        s_lastScreenshot->release();
    }
    s_lastScreenshot = image;
}

std::vector<std::string> QPUtils::missingStringKeys()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // Returned as a sorted copy, which later misses do not change.
    return std::vector<std::string>(s_missingKeys.begin(), s_missingKeys.end());
}

std::vector<std::string> QPUtils::missingImages()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return std::vector<std::string>(s_missingImages.begin(), s_missingImages.end());
}

void QPUtils::clearMissingBundleItems()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_missingKeys.clear();
    s_missingImages.clear();
}

void QPUtils::purge()
{
    // These two lock s_screenshotMutex themselves and are finished before s_mutex is taken, so no
    // lock order arises.
    setLastScreenshot(nullptr);
    setScreenshotWaitClock(nullptr, nullptr);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_testMode = false;
    s_gameId = 0;
    s_screenshotDelegate = nullptr;
    s_parentView = nullptr;
    s_tables.clear();
    s_missingKeys.clear();
    s_missingImages.clear();
}

// ---- Operations ----

void QPOperation::cancel()
{
    // Only raises a flag; a main that is already running goes on until it looks at isCancelled.
    m_cancelled = true;
}

bool QPOperation::isCancelled() const
{
    return m_cancelled;
}

// State shared between the queue's callers and its worker. mutex guards pending, running and
// stopping; wake tells the worker of new work or a stop, and idle tells waiters that an operation
// ended or the list was cleared.
struct QPOperationQueue::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::shared_ptr<QPOperation>> pending;
    // Set from the moment an operation leaves pending until it is done, so cancelAllOperations can
    // reach it and a waiter does not take the queue for idle in between.
    std::shared_ptr<QPOperation> running;
    bool stopping = false;
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            // An empty list after the wait means stopping; operations still pending at a stop
            // would be run first.
            if (pending.empty()) {
                return;
            }
            running = pending.front();
            pending.pop_front();
            if (!running->isCancelled()) {
                // main may take long, and holding the mutex would block adding, cancelling and
                // waiting. running keeps the operation alive meanwhile.
                lock.unlock();
                running->main();
                lock.lock();
            }
            running.reset();
            idle.notify_all();
        }
    }
};

QPOperationQueue::QPOperationQueue() : m(std::make_unique<Impl>())
{
    // Started once Impl is fully built, since run uses its members at once.
    m->thread = std::thread([this] { m->run(); });
}

QPOperationQueue::~QPOperationQueue()
{
    // Clears the list first, so the worker has at most the running operation to finish. join waits
    // for that one, so a main that ignores isCancelled delays destruction, and the queue must not
    // be destroyed from its own worker.
    cancelAllOperations();
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->stopping = true;
    }
    m->wake.notify_all();
    m->thread.join();
}

void QPOperationQueue::addOperation(std::shared_ptr<QPOperation> operation)
{
    // A null entry would be dereferenced by the worker, so it is dropped here.
    if (!operation) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->pending.push_back(std::move(operation));
    }
    m->wake.notify_all();
}

void QPOperationQueue::cancelAllOperations()
{
    std::lock_guard<std::mutex> lock(m->mutex);
    // Dropped operations are flagged too, since their creators may still hold them and ask
    // isCancelled.
    for (auto& operation : m->pending) {
        operation->cancel();
    }
    m->pending.clear();
    if (m->running) {
        m->running->cancel();
    }
    // Clearing the list may already satisfy a waiter, and no operation would end to signal it.
    m->idle.notify_all();
}

void QPOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m->mutex);
    // Tests both, because the last operation leaves pending before it runs. Calling this from an
    // operation's main would wait for itself.
    m->idle.wait(lock, [this] { return m->pending.empty() && !m->running; });
}

// ---- Formatting ----

std::string cutToUtf16Units(const std::string& text, size_t limit)
{
    // Lengths are in UTF-16 units, the text in UTF-8 bytes, so the limit is turned into a byte
    // offset before cutting.
    if (vk::utf16Length(text) <= limit) return text;
    return text.substr(0, vk::utf8OffsetOfUtf16(text, limit));
}

// Works through the format once, so a percent sign inside an inserted text is not read as a field.
// "%@: %d" with "a" and 3 gives "a: 3".
std::string formatText(const std::string& format, const std::vector<QPFormatArg>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const char kind = format[i + 1];
        if (kind == '%') {
            out += '%';
            ++i;
            continue;
        }
        const bool number = kind == 'd' || kind == 'i';
        const bool text = kind == '@' || kind == 's';
        // If the kind does not match or no argument is left, the percent sign is written and next
        // stays, so the argument waits for a later field that fits. "%5d" is not understood and
        // appears unchanged.
        if ((number || text) && next < args.size() && args[next].isText == text) {
            out += text ? args[next].text : std::to_string(args[next].number);
            ++next;
            ++i;
            continue;
        }
        out += c;  // shown as written
    }
    return out;
}

// Counts how often a letter repeats and takes the run as one field: with March, "M" gives "3" and
// "MM" gives "03". Letters with a meaning cannot be escaped, so literal text in a pattern must
// avoid them.
std::string formatDatePattern(const std::string& pattern, int year, int month, int day, int hour, int minute,
                              int second)
{
    std::string out;
    size_t i = 0;
    auto two = [](int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d", value);
        return std::string(text);
    };
    while (i < pattern.size()) {
        const char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        switch (c) {
        // Two letters give the last two digits, 2024 as "24" and 2005 as "05"; other run lengths
        // give the full year.
        case 'y': out += run == 2 ? two(year % 100) : std::to_string(year); break;
        case 'M': out += run >= 2 ? two(month) : std::to_string(month); break;
        case 'd': out += run >= 2 ? two(day) : std::to_string(day); break;
        case 'H': out += run >= 2 ? two(hour) : std::to_string(hour); break;
        case 'm': out += run >= 2 ? two(minute) : std::to_string(minute); break;
        case 's': out += run >= 2 ? two(second) : std::to_string(second); break;
        default: out.append(pattern, i, run); break;
        }
        // Moves past the whole run; run is at least 1, so the loop ends.
        i += run;
    }
    return out;
}

}  // namespace qp

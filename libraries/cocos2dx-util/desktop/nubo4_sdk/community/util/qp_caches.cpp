/*
 * Keeps cache files in folders under the library's Caches directory and finds the resource bundle.
 * Cached objects and pictures are stored under the MD5 of their name or URL, so text that would
 * not do as a file name can still serve as one. Saving checks the value against its declared type
 * and writes through writeFileAtomically; loading uses readFile and, for dictionaries and arrays,
 * checks the parsed type again. Input that fails a check is ignored on saving and gives false on
 * loading.
 */
#include "qp/qp_utils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "nubo4/nubo4_sdk_utils.h"

namespace fs = std::filesystem;

namespace qp {

namespace {

// The error_code overload answers false for a missing or unreadable path instead of throwing.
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

std::string jsonText(const Json::Value& value)
{
    return nubo4::writeJson(value);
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
    // The input stream is tested, not buffer: an empty file inserts no characters and sets the
    // fail bit on buffer, yet it counts as a successful read of an empty string.
    if (in.bad()) {
        return false;
    }
    *out = buffer.str();
    return true;
}

// Writes beside the file and renames, so a failed write leaves the old file as it was.
bool writeFileAtomically(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    // A failure here shows up below, when the temporary file cannot be opened.
    fs::create_directories(fs::path(path).parent_path(), error);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the test, because a full disk may show only when the buffered bytes are
        // written out.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temporary, error);
            return false;
        }
    }
    // The inner scope has closed the stream by now, so the bytes are handed over before the new
    // file takes the name.
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// "a/b" and ".." are refused and "..a" passes, so a name joined to a folder stays one entry in it.
bool isSafeFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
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

bool QPUtils::isFileExisted(const std::string& name, const std::string& folder)
{
    if (name.empty()) {
        return false;
    }
    const std::string dir = cacheFolderPath(folder);
    return isDirectory(dir) && isFile(dir + "/" + md5(name));
}

void QPUtils::processCacheFileOverflow(const std::string& folder)
{
    const std::string dir = cacheFolderPath(folder);
    if (!isDirectory(dir)) {
        return;
    }
    // The time is read once per file, so the sort compares values that cannot change under it.
    struct Entry {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Entry> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (it->is_regular_file(statError)) {
            entries.push_back({it->path(), it->last_write_time(statError)});
        }
    }
    if (entries.size() <= kCacheKeepEntries) {
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
    // Newest files come first. With 5 entries and a limit of 3, i takes 4 and then 3, so the two
    // oldest go.
    for (size_t i = entries.size(); i-- > kCacheKeepEntries;) {
        std::error_code removeError;
        fs::remove(entries[i].path, removeError);
    }
}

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
        // Stored as raw bytes without JSON quotes, which is why loadObject does not parse these
        // two types.
        bytes = object.asString();
        break;
    }
    if (!writeFileAtomically(cacheFolderPath(folder) + "/" + md5(name), bytes)) {
        cocos2d::CCLog("save File Error");
    }
}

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
    // Built from a begin and an end pointer, so null bytes inside the data survive.
    case QPObjectType_String: *out = Json::Value(bytes.data(), bytes.data() + bytes.size()); return true;
    }
    return false;
}

void QPUtils::saveImageFileToLocal(const std::string& bytes, const std::string& url)
{
    if (bytes.empty() || url.empty()) {
        return;
    }
    if (!writeFileAtomically(cacheFolderPath(kPicDataFolder) + "/" + md5(url), bytes)) {
        cocos2d::CCLog("saveImageFileToLocal Error");
    }
}

bool QPUtils::isExistedCacheFile(const std::string& url)
{
    return isFileExisted(url, kPicDataFolder);
}

std::string QPUtils::getBundle()
{
    const std::string path = cocos2d::CCFileUtils::getResourcePath() + kBundleName + ".bundle";
    // Callers take the empty string to mean that there is no bundle.
    return isDirectory(path) ? path : "";
}

}  // namespace qp

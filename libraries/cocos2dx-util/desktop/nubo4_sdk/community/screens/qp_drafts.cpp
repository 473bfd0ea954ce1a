/*
 * Keeps unsent drafts on disk, with one cache subfolder for each draft type from 0 to 2. The calls
 * that take a type turn it into a folder and a fixed file name, then go through saveDraft,
 * loadDraft and delDraft, which hold the JSON work and the name checks. Pictures are written under
 * their own key into the same folder as the text draft of that type. A type outside the range
 * yields a null file name, and the calls then do nothing or return an empty result.
 */
#include "qp/qp_drafts.h"

#include <filesystem>

#include "nubo4/nubo4_sdk_utils.h"
#include "qp/qp_utils.h"
#include "vk/image.h"

namespace fs = std::filesystem;

namespace qp {

namespace {

// These strings are names on disk. Changing one, spelling included, would leave drafts saved
// earlier out of reach. The null result doubles as the test for an unknown type.
const char* draftFileName(int type)
{
    switch (type) {
    case 0: return "disscussion";
    case 1: return "reply";
    case 2: return "screenshot";
    default: return nullptr;
    }
}

bool isFile(const std::string& path)
{
    // With the error_code overload a failed lookup reads as false instead of throwing.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::string jsonText(const Json::Value& value)
{
    return nubo4::writeJson(value);
}

}  // namespace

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
    if (!isSafeFileName(fileName) || folder.empty() || !draft.isObject()) {
        return;
    }
    writeFileAtomically(cacheFolderPath(folder) + "/" + fileName, jsonText(draft));
}

Json::Value QPUtils::loadDraft(const std::string& fileName, const std::string& folder)
{
    std::string bytes;
    Json::Value value;
    // The tests run left to right, so parsing starts only after a successful read. A missing file,
    // broken JSON and JSON that is not an object all give the same null value.
    if (!isSafeFileName(fileName) || folder.empty() || !readFile(cacheFolderPath(folder) + "/" + fileName, &bytes) ||
        !nubo4::parseJson(bytes, &value) || !value.isObject()) {
        return Json::Value();
    }
    return value;
}

void QPUtils::delDraft(const std::string& fileName, const std::string& folder)
{
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    const std::string dir = cacheFolderPath(folder);
    // An empty name means the whole folder. The check above must stay ahead of this, so that
    // remove_all is not reached with an empty folder name.
    if (fileName.empty()) {
        fs::remove_all(dir, error);
    } else if (isSafeFileName(fileName)) {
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

void QPUtils::delDraftWithType(int type)
{
    if (const char* name = draftFileName(type)) {
        delDraft(name, draftFolder(type));
    }
}

// Goes further than delDraftWithType, which removes just the JSON file: the empty name makes
// delDraft remove the folder, pictures included.
void QPUtils::delDraft(int type)
{
    if (draftFileName(type)) {
        delDraft("", draftFolder(type));
    }
}

void QPUtils::saveImageToDraft(const std::string& bytes, const std::string& key, int type)
{
    if (bytes.empty() || !isSafeFileName(key) || !draftFileName(type)) {
        return;
    }
    writeFileAtomically(cacheFolderPath(draftFolder(type)) + "/" + key, bytes);
}

std::string QPUtils::imageDraftPath(const std::string& key, int type)
{
    if (!isSafeFileName(key) || !draftFileName(type)) {
        return "";
    }
    const std::string path = cacheFolderPath(draftFolder(type)) + "/" + key;
    // The path is handed out only when the file exists, so loading and deleting can treat an empty
    // string as nothing there.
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

}  // namespace qp

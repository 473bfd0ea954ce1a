#pragma once
// The community's process-wide settings and the helpers every layer of it shares: the string
// table, friendly times, MD5 names, the object and picture caches with their trim, the bundle,
// and the asynchronous screenshot request. Caches live in "Library/Caches/" of the writable
// folder. The pictures of the bundle and the crops are the page kit's (qp/qp_images.h), the
// composers' drafts the pages' (qp/qp_drafts.h): both add to `QPUtils`. GL-free.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "qp/qp_operation_queue.h"
#include "vk/geometry.h"

namespace cocos2d {
class CCObject;
}
namespace platform {
class Nubo4CommunityScreenshotDelegate;
}
namespace vk {
class Image;
class View;
struct Notification;
}  // namespace vk

namespace qp {

// The kinds of object the object cache writes and reads.
enum QPObjectType {
    QPObjectType_Dictionary,  // a JSON object, kept as JSON text
    QPObjectType_Array,       // a JSON array, kept as JSON text
    QPObjectType_Data,        // bytes as they are
    QPObjectType_String,      // UTF-8 text
};

// The whole file into `out`; false when it is missing or unreadable.
bool readFile(const std::string& path, std::string* out);
// Writes beside the file and renames it over the file, so a failed write leaves the old file
// as it was; makes the missing folders. False when it failed.
bool writeFileAtomically(const std::string& path, const std::string& bytes);
// A name of a file inside a folder, never outside it (no "/", ".", ".." or NUL).
bool isSafeFileName(const std::string& name);

namespace QPUtils {

constexpr const char* kCacheJsonFolder = "cache_json";
constexpr const char* kPicDataFolder = "picData";
constexpr const char* kBundleName = "nubo4_community";
// The picture cache keeps the newest this many entries.
constexpr size_t kCacheKeepEntries = 500;
// The screenshot wait gives up after this many whole seconds.
constexpr int kScreenshotWaitSeconds = 11;

// ---- Settings (process-wide) ----
void setTestMode(bool on);
bool testMode();
void setCommunity_Gameid(int gameId);
// The game id as decimal text.
std::string getCommunity_Gameid();
// Not owned.
void setNubo4CommunityScreenshotDelegate(platform::Nubo4CommunityScreenshotDelegate* delegate);
platform::Nubo4CommunityScreenshotDelegate* screenshotDelegate();
void setParentView(vk::View* view);
vk::View* parentView();

// ---- Texts and times ----

// The text of the community table "QPTheme/string/<language>.strings": "en" when the first
// preferred language is exactly "en", else "zh-Hans". A missing key gives the key.
std::string loadString(const std::string& key);
// "time_1" under a minute, "time_2" with whole minutes, "time_3" with whole hours on the
// same local day; an earlier day shows its midnight in the "time_4" (this year) or "time_5"
// date format. Local days follow the wall clock's zone.
std::string getFriendlyTime(double secondsSince1970);

// ---- Screen ----
// The screen in points, landscape.
vk::Size getScreenSize();
// The keyboard's size from a keyboard notification's end frame, in the window's points (the
// window is landscape, as the screen size above); zero without one.
vk::Size getKeyBoardSize(const vk::Notification& notification);

// ---- Names ----
// 32 lowercase hexadecimal digits of the MD5 of the UTF-8 bytes.
std::string md5(const std::string& text);
// Where the random part of a new post key comes from (empty: the system's random device);
// the shell seeds it with --seed.
void setPostKeyRandom(std::function<unsigned long long()> source);
unsigned long long postKeyRandom();

// ---- Caches ("Library/Caches/" + folder) ----
std::string cachesPath();
std::string cacheFolderPath(const std::string& folder);
// False for an empty name; else whether folder/md5(name) exists.
bool isFileExisted(const std::string& name, const std::string& folder);
// Keeps the newest kCacheKeepEntries entries of the folder (by modification time), deletes
// the rest; a folder of that many or fewer is left alone.
void processCacheFileOverflow(const std::string& folder);
// Writes folder/md5(name): objects and arrays as JSON text, data and strings as their bytes
// (a string value for those two). A null value, another kind or an empty name writes nothing.
void saveObject(const std::string& name, const Json::Value& object, const std::string& folder, QPObjectType type);
// Reads folder/md5(name) as the type; false (out unchanged) when the name is empty, the
// file is missing or does not read as that type.
bool loadObject(const std::string& name, QPObjectType type, const std::string& folder, Json::Value* out);
// "picData"/md5(url).
void saveImageFileToLocal(const std::string& bytes, const std::string& url);
bool isExistedCacheFile(const std::string& url);

// ---- The bundle ----
// The resources' "nubo4_community.bundle", "" when missing.
std::string getBundle();

// ---- Screenshot ----
// Asks the supplier for a screenshot. With one the completion runs at once; without, an
// operation on the queue polls once a second for up to kScreenshotWaitSeconds and then
// completes with what came (null), on the queue's thread. A supplier that is missing calls
// nothing; a cancelled operation calls nothing.
// Ownership, one rule for both paths: the completion borrows the image for its call only;
// the utilities release their reference when it returns, on the thread that ran it. A
// completion that needs the picture later takes a copy during the call (copyPixels, or its
// encoded bytes) and hands that on; reference counts are not shared across threads.
using ScreenshotCompletion = std::function<void(cocos2d::CCObject* image)>;
void getScreenShotImgAys(platform::Nubo4CommunityScreenshotDelegate* supplier, QPOperationQueue& queue,
                         ScreenshotCompletion completion);
// The wait's clock (seconds) and sleep; empty restores the steady clock and a real sleep.
void setScreenshotWaitClock(std::function<double()> now, std::function<void(double seconds)> sleep);
// Hands a screenshot to a wait in progress (the last screenshot); retained.
void setLastScreenshot(cocos2d::CCObject* image);

// ---- What the pages asked for and the bundle lacks (the strict bundle check) ----
// Keys missing from the table that was read, sorted.
std::vector<std::string> missingStringKeys();
// Image names no folder of the bundle holds, sorted.
std::vector<std::string> missingImages();
void clearMissingBundleItems();
// Records an image name that no folder of the bundle holds.
void noteMissingImage(const std::string& name);

// Settings and cached tables back to their start (tests).
void purge();

}  // namespace QPUtils

// Fills a text of the string table: "%d"/"%i" take an integer argument, "%@"/"%s" a text,
// "%%" is "%". A placeholder of another kind, of the wrong type or beyond the arguments stays
// as written, so a bad table text shows text, never garbage.
struct QPFormatArg {
    QPFormatArg(int value) : isText(false), number(value) {}
    QPFormatArg(long long value) : isText(false), number(value) {}
    QPFormatArg(const std::string& value) : isText(true), text(value) {}
    QPFormatArg(const char* value) : isText(true), text(value ? value : "") {}
    bool isText;
    long long number = 0;
    std::string text;
};
std::string formatText(const std::string& format, const std::vector<QPFormatArg>& args);

// The opacity of a report button whose item the member reported already.
constexpr float kReportedButtonAlpha = 0.4f;

// The key a post goes out under ("post_key"), so the server stores a post sent again once: the
// same key while the post's member and contents stay the same, a new one (from the wall clock
// and a random number) on a first send and when they changed. Two drafts of the same text get
// different keys; the key goes with its draft.
struct QPPostKey {
    std::string key;
    std::string digest;  // MD5 of what the key was made for
    // `contents` names the member and everything the post carries.
    const std::string& forPost(const std::string& contents);
};

// The first `limit` UTF-16 units of a text, never half of a surrogate pair.
std::string cutToUtf16Units(const std::string& text, size_t limit);

// Formats a local date with a pattern of "yyyy", "yy", "MM", "M", "dd", "d", "HH", "mm", "ss";
// other characters are copied.
std::string formatDatePattern(const std::string& pattern, int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0);

}  // namespace qp

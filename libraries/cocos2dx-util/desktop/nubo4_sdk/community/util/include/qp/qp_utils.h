#pragma once
// The community's process-wide settings and the helpers every page shares: the string table,
// friendly times, MD5 names, the object and picture caches with their trim, the composers'
// drafts, bundle images by screen quality, crops and the asynchronous screenshot request.
// Caches and drafts live in "Library/Caches/" of the writable folder. GL-free.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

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

class QPOperationQueue;

// The kinds of object the object cache writes and reads.
enum QPObjectType {
    QPObjectType_Dictionary,  // a JSON object, kept as JSON text
    QPObjectType_Array,       // a JSON array, kept as JSON text
    QPObjectType_Data,        // bytes as they are
    QPObjectType_String,      // UTF-8 text
};

// The whole file into `out`; false when it is missing or unreadable.
bool readFile(const std::string& path, std::string* out);

class QPUtils {
public:
    static constexpr const char* kCacheJsonFolder = "cache_json";
    static constexpr const char* kPicDataFolder = "picData";
    static constexpr const char* kBundleName = "nubo4_community";
    // The picture cache keeps the newest this many entries.
    static constexpr size_t kCacheKeepEntries = 500;
    // The screenshot wait gives up after this many whole seconds.
    static constexpr int kScreenshotWaitSeconds = 11;

    // ---- Settings (process-wide) ----
    static void setTestMode(bool on);
    static bool testMode();
    static void setCommunity_Gameid(int gameId);
    // The game id as decimal text.
    static std::string getCommunity_Gameid();
    // Not owned.
    static void setNubo4CommunityScreenshotDelegate(platform::Nubo4CommunityScreenshotDelegate* delegate);
    static platform::Nubo4CommunityScreenshotDelegate* screenshotDelegate();
    static void setParentView(vk::View* view);
    static vk::View* parentView();

    // ---- Texts and times ----

    // The text of the community table "QPTheme/string/<language>.strings": "en" when the first
    // preferred language is exactly "en", else "zh-Hans". A missing key gives the key.
    static std::string loadString(const std::string& key);
    // "time_1" under a minute, "time_2" with whole minutes, "time_3" with whole hours on the
    // same local day; an earlier day shows its midnight in the "time_4" (this year) or "time_5"
    // date format. Local days follow the wall clock's zone.
    static std::string getFriendlyTime(double secondsSince1970);

    // ---- Screen ----
    // The screen in points, landscape.
    static vk::Size getScreenSize();
    // The keyboard's size from a keyboard notification's end frame, in the window's points (the
    // window is landscape, as the screen size above); zero without one.
    static vk::Size getKeyBoardSize(const vk::Notification& notification);

    // ---- Names ----
    // 32 lowercase hexadecimal digits of the MD5 of the UTF-8 bytes.
    static std::string md5(const std::string& text);
    // Where the random part of a new post key comes from (empty: the system's random device);
    // the shell seeds it with --seed.
    static void setPostKeyRandom(std::function<unsigned long long()> source);
    static unsigned long long postKeyRandom();

    // ---- Caches ("Library/Caches/" + folder) ----
    static std::string cachesPath();
    static std::string cacheFolderPath(const std::string& folder);
    // False for an empty name; else whether folder/md5(name) exists.
    static bool isFileExisted(const std::string& name, const std::string& folder);
    // Keeps the newest kCacheKeepEntries entries of the folder (by modification time), deletes
    // the rest; a folder of that many or fewer is left alone.
    static void processCacheFileOverflow(const std::string& folder);
    // Writes folder/md5(name): objects and arrays as JSON text, data and strings as their bytes
    // (a string value for those two). A null value, another kind or an empty name writes nothing.
    static void saveObject(const std::string& name, const Json::Value& object, const std::string& folder,
                           QPObjectType type);
    // Reads folder/md5(name) as the type; false (out unchanged) when the name is empty, the
    // file is missing or does not read as that type.
    static bool loadObject(const std::string& name, QPObjectType type, const std::string& folder, Json::Value* out);
    // "picData"/md5(url).
    static void saveImageFileToLocal(const std::string& bytes, const std::string& url);
    // Autoreleased; null when the file is missing or does not decode.
    static vk::Image* loadImageFileFromLocal(const std::string& url);
    static bool isExistedCacheFile(const std::string& url);

    // ---- Drafts (types 0 discussion, 1 reply, 2 screenshot; others are ignored) ----
    static std::string draftFolder(int type);  // "" for another type
    static void saveDraftWithType(int type, const Json::Value& draft);
    // Null when there is none (or it does not read as an object).
    static Json::Value loadDraftWithType(int type);
    static void delDraftWithType(int type);
    // Removes the type's whole folder, images included.
    static void delDraft(int type);
    static void saveDraft(const std::string& fileName, const std::string& folder, const Json::Value& draft);
    static Json::Value loadDraft(const std::string& fileName, const std::string& folder);
    // An empty file name removes the folder.
    static void delDraft(const std::string& fileName, const std::string& folder);
    static void saveImageToDraft(const std::string& bytes, const std::string& key, int type);
    static vk::Image* loadImageFromDraft(const std::string& key, int type);
    // The full path when the file exists, else "".
    static std::string imageDraftPath(const std::string& key, int type);
    static void deleImageFromDraft(const std::string& key, int type);

    // ---- Bundle images ----
    // The resources' "nubo4_community.bundle", "" when missing.
    static std::string getBundle();
    // bundle/QPTheme/image/<phone|phonehd|pad|padhd>/file when it exists, else "".
    static std::string getImagePathByQuality(int quality, const std::string& file, const std::string& bundle);
    // The first folder holding the file for the device and its screen, with the folder's
    // scale; autoreleased, null when none does.
    static vk::Image* loadImageAsQualityAutoFit(const std::string& file);

    // ---- Crops (autoreleased; null for null or an empty size) ----
    // The centred cut with the aspect of the size, scaled so its point size is the size.
    static vk::Image* getImageThumb(const vk::Image* image, vk::Size size);
    // The whole picture scaled to fit within the size.
    static vk::Image* getImageScale(const vk::Image* image, vk::Size size);

    // The picture's pixels as straight RGBA rows, 4 bytes a pixel: what a completion hands to
    // another thread in place of the borrowed image. False without pixels.
    static bool copyPixels(const vk::Image* image, std::vector<unsigned char>* rgba, int* width, int* height);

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
    static void getScreenShotImgAys(platform::Nubo4CommunityScreenshotDelegate* supplier, QPOperationQueue& queue,
                                    ScreenshotCompletion completion);
    // The wait's clock (seconds) and sleep; empty restores the steady clock and a real sleep.
    static void setScreenshotWaitClock(std::function<double()> now, std::function<void(double seconds)> sleep);
    // Hands a screenshot to a wait in progress (the last screenshot); retained.
    static void setLastScreenshot(cocos2d::CCObject* image);

    // ---- What the pages asked for and the bundle lacks (the strict bundle check) ----
    // Keys missing from the table that was read, sorted.
    static std::vector<std::string> missingStringKeys();
    // Image names no folder of the bundle holds, sorted.
    static std::vector<std::string> missingImages();
    static void clearMissingBundleItems();

    // Settings and cached tables back to their start (tests).
    static void purge();
};

// Operations run one after another on a thread of the queue's own.
class QPOperation {
public:
    virtual ~QPOperation() = default;
    virtual void main() = 0;
    // An operation cancelled before it began does not run; main() may look at the flag.
    void cancel();
    bool isCancelled() const;

private:
    std::atomic<bool> m_cancelled{false};
};

class QPOperationQueue {
public:
    QPOperationQueue();
    // Cancels what has not begun and waits for the running operation.
    ~QPOperationQueue();
    QPOperationQueue(const QPOperationQueue&) = delete;
    QPOperationQueue& operator=(const QPOperationQueue&) = delete;

    void addOperation(std::shared_ptr<QPOperation> operation);
    void cancelAllOperations();
    // Waits until every operation added so far has ended (tests).
    void waitUntilAllOperationsAreFinished();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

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

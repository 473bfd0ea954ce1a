#pragma once
// What every piece of the publisher SDK shares: dictionaries kept in the user defaults with
// the SDK's version stamp, the clock, device and application facts, the network type and the
// no-network alert, the SDK's bundles, texts, images and themes, percent escapes, store links,
// pasteboard slots, gzip and the online switches. Dictionaries are JSON values (objects).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "vk/geometry.h"
#include "vk/weak.h"

namespace vk {
class AlertView;
class AlertViewDelegate;
class Image;
class View;
}  // namespace vk

namespace nubo4 {

// The SDK's version code, stamped into every dictionary it keeps.
constexpr int kSdkVersionCode = 20010;
extern const char* const kSdkVersionCodeKey;  // "nubo4_sdk_versioncode"
// The tag of the no-network alert.
constexpr int kNoNetworkAlertTag = 65536;
// The loading overlay's touch blocker and box, and the info toast.
constexpr int kLoadingBlockerTag = 416;
constexpr int kLoadingBoxTag = 420;
constexpr int kInfoToastTag = 365;

// The delegate of a store sheet the SDK opened: told when the player closed the sheet.
class Nubo4StoreSheetDelegate : public vk::WeakTarget {
public:
    virtual void productViewControllerDidFinish(int sheetId) { (void)sheetId; }
};

// The application's own facts, which the shell gives at launch.
struct ApplicationInfo {
    std::string displayName;       // "Kelmora"
    std::string shortVersion;      // "1.0.0"
    std::string bundleIdentifier;  // "com.zk.kelmora7"
};

// Where an image of a bundle was found: its quality folder (0 "iphone", 1 "iphone_hd",
// 2 "ipad", 3 "ipad_hd") and the scale it is loaded with; quality -1 when no folder holds it.
struct QualityChoice {
    int quality = -1;
    float scale = 1;
};

class Nubo4SDKUtils {
public:
    // ---- Persistence (the platform's user defaults) ----

    // Stores a dictionary stamped with kSdkVersionCode: the caller's own one is stamped in
    // place. Anything that is not a dictionary stores nothing.
    static void saveDataToPersistence(const std::string& key, Json::Value* value);
    // The same for a dictionary the caller keeps unchanged: a stamped copy is stored.
    static void saveDataToPersistence(const std::string& key, const Json::Value& value);
    // The stored value (null when missing). With the flag, a value that is not a dictionary
    // or whose stamp is not kSdkVersionCode is removed from the defaults and null returned.
    static Json::Value loadDataFromPersistence(const std::string& key, bool clearWhenSdkVersionChanged);
    static void clearDataInPersistence(const std::string& key);
    static void appendSdkVersionInfo(Json::Value* dictionary);
    // True unless the value is a dictionary whose stamp's integer value is kSdkVersionCode.
    static bool isSdkVersonChanged(const Json::Value& object);

    // ---- Clock and device facts ----

    // The wall clock (platform::wallClock) in whole seconds since 1970, times 1000.
    static int64_t timeNowAsMillis();
    // A UUID made once and kept in the writable folder ("Library/nubo4_device_id").
    static std::string deviceId();
    // Where new device ids come from (empty: a random UUID); the shell seeds it with --seed.
    static void setUuidSource(std::function<std::string()> source);
    // A fresh UUID from that source (upper-case hex with dashes when random).
    static std::string newUuid();
    // The machine name of uname ("x86_64"), "Simulator" when it cannot be read.
    static std::string deviceModel();
    // The address of "en0" as "%02X:...", "" (with a console line) when there is none.
    static std::string macAddress();
    static std::string macAddressOf(const std::string& interfaceName);
    // "wifi", "mobile" or "Unknown" from the platform's reachability.
    static std::string currentNetworkType();
    static void setApplicationInfo(const ApplicationInfo& info);
    static std::string appName();
    static std::string appVersion();
    static std::string appBundleId();
    static bool isIpad();
    // The game runs in landscape only.
    static bool isOrientationLandscape() { return true; }
    // The key window's first subview, else null.
    static vk::View* rootView();
    // True when the internet is reachable. Otherwise false and, with a delegate, the alert
    // "nubo4_string_network_unavailable" with one button "nubo4_string_ok", tag 65536.
    static bool checkNetwork(vk::AlertViewDelegate* delegate);

    // ---- Bundles, texts, images, themes ----

    // Paths of bundle folders of the application's resources; "" when missing.
    static std::string defaultBundle();  // "nubo4_core.bundle"
    // "nubo4_" + the feature's name (Nubo4SDKFeatures), "nubo4_core" for an unknown id.
    static std::string bundleBySDKFeature(int featureId);
    static std::string bundleNamed(const std::string& name);
    // The text of the key in the table "nubo4_localizable_" + the first preferred language of
    // the core bundle; a language without its table reads the English one. A key without text
    // gives the key (recorded for the strict bundle check).
    static std::string loadString(const std::string& key);
    // The keys loadString found no text for, sorted; clearing forgets them.
    static std::vector<std::string> missingStringKeys();
    static void clearMissingStringKeys();

    // The first quality folder holding the image for the device (see the folder table).
    static QualityChoice chooseImageQuality(bool tablet, bool screenScale2,
                                            const std::function<bool(int quality)>& folderHasImage);
    static const char* qualityFolder(int quality);
    // bundle/folder/name.png when the file exists, else "".
    static std::string getImagePathByQuality(int quality, const std::string& name, const std::string& bundle);
    // Autoreleased images chosen by the device's screen; null when no folder holds the file.
    static vk::Image* loadImageAsQualityAutoFit(const std::string& name);
    static vk::Image* loadImageAsQualityAutoFitForFeature(const std::string& name, int featureId);
    static vk::Image* loadImageAsQualityAutoFitInBundle(const std::string& name, const std::string& bundle);
    static vk::Size imageSizeByScreenScale(vk::Size size) { return size; }
    // A copy stretched by its middle (insets half the size, truncated, bottom and right one
    // less); null for null.
    static vk::Image* createResizeableImageFromSourceImage(const vk::Image* image);
    // Insets at the fractions h of the width and v of the height.
    static vk::Image* createResizeableImageFromSourceImage(const vk::Image* image, float horizontalOffset,
                                                           float verticalOffset);
    // The image drawn into a new one of newWidth x newHeight pixels at scale 1, filtered
    // (autoreleased; opaque images gain an opaque alpha). Null for null, a sprite-sheet frame
    // (no pixels to draw) or a size that rounds below 1 or above the engine's largest image.
    static vk::Image* scaleImage(const vk::Image* image, float newWidth, float newHeight);
    // A property list of a bundle as JSON (texts, dictionaries, arrays); null when missing.
    static Json::Value loadPropertyList(const std::string& bundle, const std::string& name);
    // "nubo4_theme_commons", then the game theme of the cross-promotion bundle (tablet or not),
    // later entries replacing earlier ones.
    static Json::Value loadGameThemeValues();
    // The same with the social-network bundle's theme.
    static Json::Value loadSNSThemeValues();

    // ---- Texts and links ----

    // Every byte but letters, digits and "-._~" as "%XX" (UTF-8).
    static std::string encodeToPercentEscapeString(const std::string& text);
    // The store item id of a link ("id" and digits), else "".
    static std::string storeItemIdOfUrl(const std::string& url);
    // Whether the store sheet can show the link: it exists, is available and the link
    // carries a store id.
    static bool isUrlCanOpenByEmbedAppStore(const std::string& url);
    // A link with a store id loads that product in the store sheet behind the loading alert
    // "nubo4_string_accessing_appstore" and presents it once loaded (cancelling the alert
    // drops it); any other link, or no sheet, opens with the system (platform::urlOpener).
    static void openUrlWithAppStore(const std::string& url, Nubo4StoreSheetDelegate* delegate = nullptr);

    // ---- Overlays and animation ----

    // A touch blocker over the container (tag 416) holding a 180 x 72 box (tag 420) with a
    // spinning wheel and "nubo4_string_waiting" in one centred row; a previous one goes first.
    static void showLoading(vk::View* container);
    static void hideLoading(vk::View* container);
    // The blocker takes the key window's bounds and the box is centred again.
    static void resizeLoading(vk::View* container);
    // A 180 x 72 toast (tag 365) with the text, centred; a previous one goes first.
    static void showInfo(vk::View* container, const std::string& info);
    static void hideInfo(vk::View* container);
    // The toast, removed after the delay in seconds of the kit's clock.
    static void showInfo(vk::View* container, const std::string& info, double dismissAfterDelay);
    // An alert with the message, a spinning wheel and one cancel button
    // "nubo4_string_cancel", shown; the delegate hears the cancel.
    static vk::AlertView* showLoadingWithMessage(const std::string& message, vk::AlertViewDelegate* cancelDelegate);
    // The view's scale through 0.3, 1.2, 0.9 and 1 over 0.5 s.
    static void showBounceAnim(vk::View* view, std::function<void(bool finished)> completion = {});
    static constexpr double kBounceSeconds = 0.5;

    // ---- Pasteboard slots ----

    // Slot n is the private file "Library/Pasteboards/com.nubo4.slot.<n>" of the writable
    // folder, a JSON object holding the dictionary under "com.nubo4".
    static std::string pasteboardPath(int slot);
    static bool saveDictToPasteBoard(const Json::Value& dictionary, int slot);
    // The slot's dictionary; empty for a missing, unreadable or malformed slot.
    static Json::Value loadDictFromPastBoard(int slot);
    static constexpr size_t kMaxPasteboardBytes = 1024 * 1024;

    // ---- gzip, folders ----

    // gzip-wrapped deflate; empty input gives empty output. False when zlib fails.
    static bool gzipDeflate(const std::string& input, std::string* output);
    // Inflates gzip or zlib data, at most kMaxInflatedBytes; empty gives empty. False on any
    // error, a cut-off stream or output above the cap.
    static bool gzipInflate(const std::string& input, std::string* output);
    static constexpr size_t kMaxInflatedBytes = 16 * 1024 * 1024;
    // Removes the file or folder at the path when it exists.
    static void clearFolderContents(const std::string& path);
    // The writable folder + "Library/" + relative.
    static std::string libraryPath(const std::string& relative);

    // ---- Online switches ----

    // The online parameter exists and, lower-cased, is "on" (or "off").
    static bool isOnlineSwitcherOn(const std::string& name);
    static bool isOnlineSwitcherOff(const std::string& name);

    // ---- Requests ----

    // The time-out of the SDK's requests (15 s; tests shorten it).
    static long requestTimeoutMs();
    static void setRequestTimeoutMs(long milliseconds);

    // Forgets cached tables, the device id and the application facts (tests).
    static void purge();
};

// The integer value of a JSON value as the SDK reads numbers: numbers truncated, texts by
// their leading integer, true 1; anything else 0.
long long integerValue(const Json::Value& value);
// The boolean value: true, a non-zero number, a text beginning with Y, y, T, t or 1-9.
bool boolValue(const Json::Value& value);
// Strict JSON of outside input (nesting limited); false with a reason.
bool parseJson(const std::string& text, Json::Value* out, std::string* error = nullptr);
// One line of JSON.
std::string writeJson(const Json::Value& value);

}  // namespace nubo4

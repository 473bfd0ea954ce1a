#pragma once
// The publisher SDK's log and its remote diagnostic mode. A companion tool switches the mode
// on for a device by writing pasteboard slot 0: {"log_on_expiretime": seconds since 1970,
// "log_upload_url": URL}. While it is on, the process's console output (standard output and
// standard error, appended to "Library/Caches/console.log" of the writable folder) is sent,
// wrapped in a record of device, application and SDK facts (Nubo4LogItem) and gzip-compressed,
// to the upload URL when the application goes to the background, when it terminates and when
// an uncaught exception ends it. Uploads go only to https or the loopback address; a failed
// upload puts its text back in front of the console file (at most kMaxLogBytes, oldest dropped).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <json/value.h>

#include "CCObject.h"

namespace vk {
struct Notification;
}

namespace nubo4 {

class Nubo4LogItem;

// Where standard output and standard error go while the mode runs: the seam tests replace.
class OutputRedirect {
public:
    virtual ~OutputRedirect() = default;
    // Reopens standard output and standard error in append mode on the file.
    virtual bool redirect(const std::string& path) = 0;
    // The process's own streams.
    static std::unique_ptr<OutputRedirect> createDefault();
};

// "[<function>,line <line>]:", the prefix SDK callers pass.
std::string logPrefix(const char* function, int line);
// The text with the values of tokens, secrets and passwords replaced by "***" (JSON members,
// form and query pairs: "access_token", "app_secret", "nubo4_app_secret", "secret",
// "password", "token", ...).
std::string maskSecrets(const std::string& text);

class Nubo4LogCenter : public cocos2d::CCObject {
public:
    static constexpr const char* kExpireTimeKey = "log_on_expiretime";
    static constexpr const char* kUploadUrlKey = "log_upload_url";
    static constexpr size_t kMaxLogBytes = 1024 * 1024;

    // The one log center, made on first use: it reads slot 0 and observes the view kit's
    // application notifications (became active: beginLog; background: endLog; terminate:
    // a synchronous upload while the mode is on).
    static Nubo4LogCenter* defaultInstance();
    // Start-up (once per process): with the mode on, the uncaught-exception handler, a record
    // holding the previous run's console output (uploaded at once when there is some), and
    // the console redirected to the file.
    static void init();
    // Reloads slot 0; true while the mode is on (and then installs the handler again).
    static bool isLogEnabled();
    // One console line "prefix\nmessage" while the mode is on (secrets masked).
    static void log4Debug(const std::string& prefix, const std::string& message);
    // As log4Debug while the mode is on; otherwise the message alone when the SDK's own log
    // switch is on.
    static void log4Release(const std::string& prefix, const std::string& message);
    // Opens a record (mode on, none open); closes it: the console text into it and an upload
    // in the background.
    static void beginLog();
    static void endLog();
    static void resetUncaughtExceptionHandler();
    static void redirectLog2File();
    // The console file's text (its last kMaxLogBytes); with clear the file starts empty again
    // (nothing written meanwhile is lost); then the console is redirected to it.
    static std::string readLogFromFile(bool clear);
    // The current record's log after taking in the console text.
    static std::string logContent();
    // Empties the current record's log and the console file.
    static void clearContent();
    // Uploads the current record in the background.
    static void uploadLog();
    // Writes the text (secrets masked) in the background to the folder savedLogFolder(), in a
    // file of mode 0600 named by the local time, "yyyy_MM_dd_HH_mm_ss"; a second text of the same
    // second is appended to the first. Nothing is written when the folder cannot be made.
    static void saveLog(const std::string& text);
    // "Library/Caches/nubo4_logs/" of the writable folder.
    static std::string savedLogFolder();
    // Waits for the saved logs still being written (tests, shutdown).
    static void waitForSavedLogs();

    static std::string consoleFilePath();
    static void setOutputRedirect(std::unique_ptr<OutputRedirect> redirect);
    // The SDK's own log switch (release lines outside the mode); unset: off.
    static void setSdkLogSwitch(std::function<bool()> isOn);
    // What an uncaught exception does while the mode is on: the console text and
    // "Exception:\nname:\n...\nreason:\n...\ncallStackSymbols:\n..." uploaded synchronously.
    static void reportUncaughtException(const std::string& name, const std::string& reason,
                                        const std::string& callStackSymbols);
    // Background uploads whose exchange has not finished.
    static int uploadsInFlight();
    // Forgets the log center: observers, handler, record, uploads in flight; waits for the saved
    // logs (tests, shutdown).
    static void purge();

    ~Nubo4LogCenter() override;

    void refreshConfig();
    void syncLogFromFile();
    // Uploads the current record (its log goes with the upload); nothing without a record.
    void uploadLog(bool sync);
    // Uploads the JSON record; a failed upload puts `text` back when saveIfFailed.
    void uploadLog(const std::string& json, const std::string& text, bool saveIfFailed, bool sync);
    Json::Value logConfig() const;
    bool isLogStarted() const;
    // The current record's JSON ("" without a record).
    std::string currentRecordJson() const;

    void onDidBecomeActive(const vk::Notification& notification);
    void onDidEnterBackground(const vk::Notification& notification);
    void onWillTerminate(const vk::Notification& notification);

private:
    Nubo4LogCenter();
    bool modeOn() const;
    Nubo4LogItem& ensureItem();
    // Termination and crashes: every text not uploaded yet and the ending, synchronously.
    void finalUpload(const std::string& ending);

    struct State;
    std::unique_ptr<State> m;
};

}  // namespace nubo4

// A debug line of the SDK with its caller's prefix.
#define NUBO4_LOG_DEBUG(message) ::nubo4::Nubo4LogCenter::log4Debug(::nubo4::logPrefix(__func__, __LINE__), (message))
#define NUBO4_LOG_RELEASE(message) \
    ::nubo4::Nubo4LogCenter::log4Release(::nubo4::logPrefix(__func__, __LINE__), (message))

/*
 * Collects the process's console output into a log record and uploads it while a configured expiry
 * time has not passed. Standard output and error are redirected to a console file; its text is
 * taken into the current record when the record ends, then sent compressed, and put back in the
 * file if sending fails. Becoming active begins a record, and entering the background ends it and
 * uploads on a worker. Application termination and uncaught exceptions upload synchronously
 * instead, gathering unfinished uploads first. Separate mutexes guard the record, the console
 * file, the pending uploads and the log switch.
 */
#include "nubo4/nubo4_log_center.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <list>
#include <mutex>
#include <regex>
#include <thread>
#include <typeinfo>
#include <utility>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "http/http.h"
#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_log_item.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "vk/application.h"
#include "vk/notification_center.h"

using namespace cocos2d;

namespace nubo4 {

namespace {

// Background uploads not finished yet: their texts go back to the console file when they fail.
struct PendingUploads {
    // The id finds the entry again from the completion, which can run before the handle has been
    // stored. The text is empty when the caller did not ask for failed text to be kept.
    struct Upload {
        unsigned long id = 0;
        http::Handle handle;
        std::string text;
    };
    std::mutex mutex;
    std::list<Upload> uploads;
    unsigned long nextId = 1;
};

// Cancels the exchanges of the uploads not finished; their texts stay. Outside the lock: a
// completion running meanwhile takes it.
void cancelPending(PendingUploads& pending)
{
    std::vector<http::Handle> handles;
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        for (const PendingUploads::Upload& upload : pending.uploads) {
            handles.push_back(upload.handle);
        }
    }
    for (http::Handle& handle : handles) {
        handle.cancel();
    }
}

// Logs saved by saveLog, written one after another on a thread of their own; the process
// waits for the writer when it ends (a thread left joinable would end it with std::terminate).
// Appends the text to the file (made 0600 when new); false unless all of it was written.
bool appendToFile(const std::string& path, const std::string& text);

// One mutex covers both the queue and m_running, so add and the thread always agree on whether
// somebody is still going to empty the queue. The thread ends when the queue is empty and a later
// add starts another.
class SavedLogWriter {
public:
    ~SavedLogWriter() { wait(); }

    void add(std::string path, std::string text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(std::move(path), std::move(text));
        // A running writer checks the queue again under this mutex before it ends, so it is sure
        // to see the entry just added.
        if (m_running) {
            return;
        }
        // The last writer has given up its queue and ends by itself.
        if (m_writer.joinable()) {
            // Joining under the lock cannot deadlock: m_running is false, so the old thread has
            // finished its last locked section. Assigning a new thread over one still joinable
            // would call std::terminate.
            m_writer.join();
        }
        m_running = true;
        m_writer = std::thread([this] { run(); });
    }

    void wait()
    {
        std::thread writer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The thread is moved out so that the join happens without the mutex, which run needs
            // in order to empty the queue.
            writer.swap(m_writer);
        }
        if (writer.joinable()) {
            writer.join();
        }
    }

private:
    void run()
    {
        for (;;) {
            std::pair<std::string, std::string> next;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queue.empty()) {
                    // Cleared in the same locked section as the empty check; otherwise an entry
                    // added between the two would have no thread to write it.
                    m_running = false;
                    return;
                }
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Written without the lock, so callers of add do not wait for the disk.
            append(next.first, next.second);
        }
    }

    static void append(const std::string& path, const std::string& text)
    {
        std::error_code error;
        // An error here is not handled separately, since a missing folder makes the append below
        // fail and that is logged.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        if (!appendToFile(path, text)) {
            CCLog("saveLog: cannot write %s", path.c_str());
        }
    }

    std::mutex m_mutex;
    std::deque<std::pair<std::string, std::string>> m_queue;
    std::thread m_writer;
    bool m_running = false;
};
SavedLogWriter s_savedLogs;

std::mutex s_fileMutex;  // the console file and the redirection
std::unique_ptr<OutputRedirect> s_redirect;
std::mutex s_switchMutex;
std::function<bool()> s_sdkLogSwitch;
Nubo4LogCenter* s_center = nullptr;  // main thread
bool s_initialised = false;
// The handler that installHandler replaced; onTerminate hands over to it after reporting.
std::atomic<std::terminate_handler> s_previousTerminate{nullptr};
// Set by the first crash, so that a second one, such as an exception thrown while reporting, skips
// the report.
std::atomic<bool> s_reportingCrash{false};

class ProcessOutputRedirect : public OutputRedirect {
public:
    bool redirect(const std::string& path) override
    {
        // Append mode makes each write go to the current end of the file, so the two streams and
        // appendToFile do not overwrite one another. O_CLOEXEC applies to this descriptor alone,
        // as the copies dup2 makes do not inherit it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        const bool ok = ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
        ::close(fd);
        return ok;
    }
};

// The last `limit` bytes of a file (and a little more, so keepTail can start on a line).
bool readTail(const std::string& path, size_t limit, std::string* out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    std::string data;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // With a limit of 10000, a file of 20000 bytes is read from offset 5904 (20000 - 14096),
        // while one of 12000 bytes is read from the start. keepTail then cuts the result down to
        // the limit.
        const long keep = static_cast<long>(limit + 4096);
        std::fseek(file, size > keep ? size - keep : 0, SEEK_SET);
    }
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        data.append(buffer, n);
    }
    std::fclose(file);
    *out = keepTail(data, limit);
    return true;
}

bool appendToFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    // write may accept only part of the text: if 60 of 100 bytes go in, the next pass offers the
    // other 40. An interrupted call is retried and other failures stop the loop. Empty text skips
    // it and returns true, having still created the file.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    return written == text.size();
}

// Reopens the streams on the console file and makes sure it exists. s_fileMutex held.
void redirectLocked()
{
    const std::string path = Nubo4LogCenter::consoleFilePath();
    CCFileUtils::createDirectories(std::filesystem::path(path).parent_path().string());
    // Flushed before the switch, so text still buffered goes to the old destination and does not
    // turn up later in the new one.
    std::fflush(stdout);
    std::fflush(stderr);
    // Created only when needed, so an object given to setOutputRedirect is used in preference to
    // the default.
    if (!s_redirect) {
        s_redirect = OutputRedirect::createDefault();
    }
    s_redirect->redirect(path);
    // Appending nothing creates the file even when the redirect object in use does not.
    appendToFile(path, "");
}

// The console text, the file starting empty again. Output written meanwhile goes either into
// the file taken (read here) or into the new one: nothing is lost. s_fileMutex held.
std::string takeConsoleTextLocked()
{
    const std::string path = Nubo4LogCenter::consoleFilePath();
    const std::string taking = path + ".taking";
    std::fflush(stdout);
    std::fflush(stderr);
    std::string text;
    std::string part;
    // Read before the rename below, which would replace the leftover file. Its text is the older,
    // so it goes first.
    if (readTail(taking, Nubo4LogCenter::kMaxLogBytes, &part)) {
        text = part;  // left by a run that ended while taking
    }
    // Renaming does not disturb open descriptors: the streams go on writing to the moved file
    // until redirectLocked points them at a new one. That is why the moved file is read only after
    // the redirection. If there was no console file, the rename fails and only leftover text is
    // returned.
    const bool moved = std::rename(path.c_str(), taking.c_str()) == 0;
    redirectLocked();
    if (moved && readTail(taking, Nubo4LogCenter::kMaxLogBytes, &part)) {
        text += part;
    }
    // Removed only after its text has been read, so a run that ends earlier leaves the file for
    // the next call to pick up.
    std::remove(taking.c_str());
    return keepTail(text, Nubo4LogCenter::kMaxLogBytes);
}

// A failed upload's text goes back in front of the console text.
void putBack(const std::string& text)
{
    if (text.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(s_fileMutex);
    // Taking and rewriting happen under one hold of s_fileMutex. The failed text is older and goes
    // in front, so when both together exceed the limit it is the first to be shortened.
    const std::string current = takeConsoleTextLocked();
    appendToFile(Nubo4LogCenter::consoleFilePath(), keepTail(text + current, Nubo4LogCenter::kMaxLogBytes));
}

std::string demangle(const char* name)
{
    int status = 0;
    // The result is allocated with malloc and must be freed here. If the name cannot be demangled,
    // the raw name is returned.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

std::string callStackSymbols()
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // The whole array is one malloc block, so a single free releases the strings too. A null
    // result leaves the text empty.
    char** symbols = ::backtrace_symbols(frames, count);
    std::string text;
    for (int i = 0; symbols && i < count; ++i) {
        if (i > 0) {
            text += "\n";
        }
        text += symbols[i];
    }
    std::free(symbols);
    return text;
}

// Installed while the mode is on: an exception nothing caught (one escaping the frame loop
// and main included) is reported, then the process ends as it would have.
[[noreturn]] void onTerminate()
{
    if (!s_reportingCrash.exchange(true)) {
        std::string name = "unknown";
        std::string reason;
        // There is no current exception when std::terminate was reached some other way, such as
        // destroying a joinable thread; the report then says "unknown" with no reason.
        if (std::exception_ptr current = std::current_exception()) {
            try {
                // Rethrowing is how the type is recovered from an exception_ptr. Types not derived
                // from std::exception yield a name but no reason.
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                name = demangle(typeid(e).name());
                reason = e.what();
            } catch (...) {
                if (const std::type_info* type = abi::__cxa_current_exception_type()) {
                    name = demangle(type->name());
                }
            }
        }
        Nubo4LogCenter::reportUncaughtException(name, reason, callStackSymbols());
    }
    const std::terminate_handler previous = s_previousTerminate.load();
    // Restored before it is called, so a further terminate goes to it and not back here. The abort
    // below covers a previous handler that is null or returns.
    std::set_terminate(previous);
    if (previous && previous != &onTerminate) {
        previous();
    }
    std::abort();
}

void installHandler()
{
    const std::terminate_handler current = std::get_terminate();
    // Without this check a second call would record onTerminate as its own predecessor and lose
    // the real one.
    if (current != &onTerminate) {
        s_previousTerminate = current;
        std::set_terminate(&onTerminate);
    }
}

void uninstallHandler()
{
    // A handler that other code has installed since is left in place.
    if (std::get_terminate() == &onTerminate) {
        std::set_terminate(s_previousTerminate.load());
    }
}

}  // namespace

struct Nubo4LogCenter::State {
    // Recursive because endLog and finalUpload hold it while calling methods that lock it again.
    // Both also reach s_fileMutex and the pending mutex with it held, so code holding either of
    // those must not take this one.
    mutable std::recursive_mutex mutex;  // the record and the configuration
    Json::Value config;
    std::unique_ptr<Nubo4LogItem> item;
    bool started = false;
    // Shared with the upload completions, which may run after the log center has been released.
    std::shared_ptr<PendingUploads> pending = std::make_shared<PendingUploads>();
    std::string refusedUrl;  // the last upload URL refused, logged once
};

std::unique_ptr<OutputRedirect> OutputRedirect::createDefault()
{
    return std::make_unique<ProcessOutputRedirect>();
}

std::string logPrefix(const char* function, int line)
{
    return "[" + std::string(function ? function : "") + ",line " + std::to_string(line) + "]:";
}

std::string maskSecrets(const std::string& text)
{
    // A name ending in token, secret, password or passwd, then ":" or "=", then its value.
    static const std::regex kSecret(
        "([A-Za-z0-9_]*(token|secret|password|passwd)\"?[ \\t]*[:=][ \\t]*\"?)([^\"&#\\s,;}]+)", std::regex::icase);
    // The name and its separator are kept and the value replaced: access_token=abc123&x=1 becomes
    // access_token=***&x=1. The value ends at a quote, so quoted JSON stays well formed, and an
    // empty value is left as it is.
    return std::regex_replace(text, kSecret, "$1***");
}

Nubo4LogCenter::Nubo4LogCenter() : m(new State())
{
}

Nubo4LogCenter::~Nubo4LogCenter() = default;

Nubo4LogCenter* Nubo4LogCenter::defaultInstance()
{
    // Creation also loads the configuration and registers the observers, so both happen once for
    // each instance. s_center has no lock of its own.
    if (!s_center) {
        s_center = new Nubo4LogCenter();
        s_center->refreshConfig();
        vk::NotificationCenter& center = vk::NotificationCenter::shared();
        center.addObserver(s_center, notification_selector(Nubo4LogCenter::onDidBecomeActive),
                           vk::kApplicationDidBecomeActiveNotification);
        center.addObserver(s_center, notification_selector(Nubo4LogCenter::onDidEnterBackground),
                           vk::kApplicationDidEnterBackgroundNotification);
        center.addObserver(s_center, notification_selector(Nubo4LogCenter::onWillTerminate),
                           vk::kApplicationWillTerminateNotification);
    }
    return s_center;
}

void Nubo4LogCenter::purge()
{
    waitForSavedLogs();
    if (s_center) {
        vk::NotificationCenter::shared().removeObserver(s_center);
        // A reference of its own keeps the upload list alive past the release below. The observer
        // is removed first, so no notification arrives for a released object.
        std::shared_ptr<PendingUploads> pending = s_center->m->pending;
        cancelPending(*pending);
        s_center->release();
        s_center = nullptr;
    }
    uninstallHandler();
    s_initialised = false;
    // Resetting the flags along with the instance lets init run again from the beginning.
    s_reportingCrash = false;
    {
        std::lock_guard<std::mutex> lock(s_fileMutex);
        s_redirect.reset();
    }
    std::lock_guard<std::mutex> lock(s_switchMutex);
    s_sdkLogSwitch = nullptr;
}

void Nubo4LogCenter::init()
{
    if (s_initialised) {
        return;
    }
    // Set before the mode is checked, so an init made with the mode off still counts and later
    // calls do nothing.
    s_initialised = true;
    Nubo4LogCenter* center = defaultInstance();
    if (!center->modeOn()) {
        return;
    }
    installHandler();
    // Opened before the file is read, because endLog uploads only a started record. If the
    // previous run left no output, this record simply stays open for the current run.
    beginLog();
    // The console file still holds the previous run's output: a record of its own.
    center->syncLogFromFile();
    bool hasContent = false;
    {
        std::lock_guard<std::recursive_mutex> lock(center->m->mutex);
        hasContent = center->m->item && center->m->item->hasContent();
    }
    if (hasContent) {
        endLog();
    }
    redirectLog2File();
}

std::string Nubo4LogCenter::consoleFilePath()
{
    return Nubo4SDKUtils::libraryPath("Caches/console.log");
}

void Nubo4LogCenter::setOutputRedirect(std::unique_ptr<OutputRedirect> redirect)
{
    std::lock_guard<std::mutex> lock(s_fileMutex);
    // Used from the next redirection on; passing null brings back the default.
    s_redirect = std::move(redirect);
}

void Nubo4LogCenter::setSdkLogSwitch(std::function<bool()> isOn)
{
    std::lock_guard<std::mutex> lock(s_switchMutex);
    // log4Release calls this function with s_switchMutex held, so it must not call setSdkLogSwitch
    // or log4Release itself.
    s_sdkLogSwitch = std::move(isOn);
}

void Nubo4LogCenter::refreshConfig()
{
    // Loaded before the lock is taken, so that only the assignment is done under it.
    Json::Value config = Nubo4SDKUtils::loadDictFromPastBoard(0);
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->config = std::move(config);
}

Json::Value Nubo4LogCenter::logConfig() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->config;
}

bool Nubo4LogCenter::modeOn() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    const Json::Value& expiry = m->config[kExpireTimeKey];
    // A missing expiry, or one of another type, means off. With an expiry of 1700000000 the mode
    // is on while the clock reads 1699999999 whole seconds and off from 1700000000.
    if (!expiry.isNumeric() && !expiry.isString()) {
        return false;
    }
    // On while now, in milliseconds of whole seconds, is below the expiry times 1000.
    return Nubo4SDKUtils::timeNowAsMillis() / 1000 < integerValue(expiry);
}

bool Nubo4LogCenter::isLogStarted() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->started;
}

bool Nubo4LogCenter::isLogEnabled()
{
    Nubo4LogCenter* center = defaultInstance();
    // Read afresh on each call, so a changed configuration takes effect without a restart. A
    // positive answer also installs the terminate handler.
    center->refreshConfig();
    const bool on = center->modeOn();
    if (on) {
        installHandler();
    }
    return on;
}

void Nubo4LogCenter::resetUncaughtExceptionHandler()
{
    if (isLogEnabled()) {
        // If another library has set its own terminate handler in the meantime, onTerminate goes
        // back on top and that handler becomes the one it hands over to.
        installHandler();
    }
}

void Nubo4LogCenter::log4Debug(const std::string& prefix, const std::string& message)
{
    if (isLogEnabled()) {
        // Only the message is masked; the prefix is printed as given.
        CCLog("%s\n%s", prefix.c_str(), maskSecrets(message).c_str());
    }
}

void Nubo4LogCenter::log4Release(const std::string& prefix, const std::string& message)
{
    // With the mode on, the line carries its prefix and the switch is not asked. With it off, the
    // message appears alone, and only if a switch is set and returns true.
    if (isLogEnabled()) {
        log4Debug(prefix, message);
        return;
    }
    bool sdkLog = false;
    {
        std::lock_guard<std::mutex> lock(s_switchMutex);
        sdkLog = s_sdkLogSwitch && s_sdkLogSwitch();
    }
    if (sdkLog) {
        CCLog("%s", maskSecrets(message).c_str());
    }
}

void Nubo4LogCenter::redirectLog2File()
{
    std::lock_guard<std::mutex> lock(s_fileMutex);
    redirectLocked();
}

std::string Nubo4LogCenter::readLogFromFile(bool clear)
{
    std::lock_guard<std::mutex> lock(s_fileMutex);
    if (clear) {
        return takeConsoleTextLocked();
    }
    std::string text;
    readTail(consoleFilePath(), kMaxLogBytes, &text);
    // The file keeps its text here; the streams are only reopened on it, in append mode. An
    // unreadable file gives empty text.
    redirectLocked();
    return text;
}

// The reference lasts only until beginLog replaces the item, so callers keep the recursive lock
// for as long as they use it.
Nubo4LogItem& Nubo4LogCenter::ensureItem()
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    if (!m->item) {
        m->item = std::make_unique<Nubo4LogItem>();
    }
    return *m->item;
}

void Nubo4LogCenter::syncLogFromFile()
{
    const std::string text = readLogFromFile(true);
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    // With no record open the text still finds one.
    ensureItem().appendLog(text);
}

std::string Nubo4LogCenter::logContent()
{
    Nubo4LogCenter* center = defaultInstance();
    // Moves the console output so far into the record, so the text returned is current. The record
    // keeps that text and the file starts empty again.
    center->syncLogFromFile();
    std::lock_guard<std::recursive_mutex> lock(center->m->mutex);
    return center->ensureItem().logContent();
}

void Nubo4LogCenter::clearContent()
{
    Nubo4LogCenter* center = defaultInstance();
    {
        std::lock_guard<std::recursive_mutex> lock(center->m->mutex);
        if (center->m->item) {
            center->m->item->clearContent();
        }
    }
    // Called for its effect of emptying the file; the text it returns is dropped.
    readLogFromFile(true);
}

void Nubo4LogCenter::beginLog()
{
    if (!isLogEnabled()) {
        return;
    }
    Nubo4LogCenter* center = defaultInstance();
    std::lock_guard<std::recursive_mutex> lock(center->m->mutex);
    // A record already started is kept, so repeated activations do not split it. Otherwise a new
    // item replaces one that ensureItem may have made between records.
    if (!center->m->started) {
        center->m->item = std::make_unique<Nubo4LogItem>();
        center->m->started = true;
    }
}

void Nubo4LogCenter::endLog()
{
    if (!isLogEnabled()) {
        return;
    }
    Nubo4LogCenter* center = defaultInstance();
    std::lock_guard<std::recursive_mutex> lock(center->m->mutex);
    if (!center->m->started) {
        return;
    }
    center->m->started = false;
    // The last console output must be in the record before uploadLog copies and clears it. The
    // upload runs in the background, so the caller does not wait for the network.
    center->syncLogFromFile();
    center->uploadLog(false);
}

void Nubo4LogCenter::uploadLog()
{
    defaultInstance()->uploadLog(false);
}

std::string Nubo4LogCenter::savedLogFolder()
{
    return Nubo4SDKUtils::libraryPath("Caches/nubo4_logs/");
}

void Nubo4LogCenter::saveLog(const std::string& text)
{
    const platform::LocalDateTime t = platform::wallClock().localTime();
    char name[32];
    std::snprintf(name, sizeof name, "%04d_%02d_%02d_%02d_%02d_%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    // The name is made of local time fields down to the second, 19 characters for a four-digit
    // year. Two saves within one second share a file and the later text is appended. Secrets are
    // masked before the text is queued.
    s_savedLogs.add(savedLogFolder() + name, maskSecrets(text));
}

void Nubo4LogCenter::waitForSavedLogs()
{
    s_savedLogs.wait();
}

std::string Nubo4LogCenter::currentRecordJson() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->item ? m->item->toJSON() : "";
}

void Nubo4LogCenter::uploadLog(bool sync)
{
    std::string json;
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> lock(m->mutex);
        if (!m->item) {
            return;
        }
        // The JSON is what gets sent, while the plain text is kept to be put back on failure.
        // Copying and clearing under one lock means that text added meanwhile stays for the next
        // upload.
        json = m->item->toJSON();
        text = m->item->logContent();
        m->item->clearContent();  // the upload has it now
    }
    uploadLog(json, text, true, sync);
}

void Nubo4LogCenter::uploadLog(const std::string& json, const std::string& text, bool saveIfFailed, bool sync)
{
    if (json.empty()) {
        return;
    }
    std::string url;
    {
        std::lock_guard<std::recursive_mutex> lock(m->mutex);
        const Json::Value& value = m->config[kUploadUrlKey];
        url = value.isString() ? value.asString() : "";
        // The console text leaves the device only over https or to this machine.
        if (!http::isSecureOrLoopbackUrl(url)) {
            // Repeated attempts with the same refused URL stay silent; CCLog output could
            // otherwise fill the very log that is waiting to be sent.
            if (m->refusedUrl != url) {
                m->refusedUrl = url;
                CCLog("nubo4 log: no upload to %s: only https or the loopback address",
                      url.empty() ? "(no URL)" : http::loggableUrl(url).c_str());
            }
            // An empty URL takes the same path below as a failed compression, so the text is put
            // back and not lost.
            url.clear();
        }
    }
    std::string compressed;
    if (url.empty() || !Nubo4SDKUtils::gzipDeflate(json, &compressed)) {
        if (saveIfFailed) {
            putBack(text);
        }
        return;
    }
    // A form POST with one file part and no token, through the request layer's loader.
    const Nubo4HttpConnInfo::FilePart part{"log", compressed, "application/octet-stream"};
    Nubo4HttpLoader* loader = new Nubo4HttpLoader();
    loader->setConnectionInfo(Nubo4HttpConnInfo::initWithPostRequest(url, {}, true, &part));
    // Used by finalUpload, when the process is about to end and a background completion might
    // never get to run.
    if (sync) {
        loader->setSynchronize(true);
        loader->connect();
        const long status = loader->responseCode();
        // Only a 2xx status without a transport failure counts as sent; a 302 or a 500 puts the
        // text back.
        const bool sent = loader->responseError() == http::Failure::None && status >= 200 && status < 300;
        loader->release();
        if (!sent && saveIfFailed) {
            putBack(text);
        }
        return;
    }
    // Loaders report on the main thread, so the background upload sends the loader's exchange
    // itself: its completion runs on the worker, a failure is put back even while the main
    // thread sleeps in the background, and the exchange can be cancelled at the end.
    http::Request request = loader->prepareRequest();
    loader->release();
    std::shared_ptr<PendingUploads> pending = m->pending;
    unsigned long id = 0;
    {
        std::lock_guard<std::mutex> lock(pending->mutex);
        id = pending->nextId++;
        // Listed before sending, because the completion may run before send returns and looks for
        // this id.
        pending->uploads.push_back({id, http::Handle(), saveIfFailed ? text : std::string()});
    }
    http::Handle handle = http::send(
        std::move(request),
        [pending, id](const http::Response& response) {
            std::string kept;
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                for (const PendingUploads::Upload& upload : pending->uploads) {
                    if (upload.id == id) {
                        // Copied so that putBack, which takes s_fileMutex and writes to disk, runs
                        // without the pending lock. If takePendingTexts has already cleared the
                        // list, nothing is found and putBack ignores the empty text.
                        kept = upload.text;
                    }
                }
            }
            if (!response.succeeded()) {
                putBack(kept);
            }
            // Done only now: whoever waits for the uploads finds the text back in the file.
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->uploads.remove_if([id](const PendingUploads::Upload& upload) { return upload.id == id; });
        },
        http::workerThreadQueue());
    std::lock_guard<std::mutex> lock(pending->mutex);
    // The completion may already have removed the entry, in which case there is nothing left to
    // cancel and the handle is not stored.
    for (PendingUploads::Upload& upload : pending->uploads) {
        if (upload.id == id) {
            upload.handle = handle;
        }
    }
}

int Nubo4LogCenter::uploadsInFlight()
{
    // Asking must not create the instance, so without one the answer is zero. A failed upload is
    // counted until its text is back in the file.
    if (!s_center) {
        return 0;
    }
    std::shared_ptr<PendingUploads> pending = s_center->m->pending;
    std::lock_guard<std::mutex> lock(pending->mutex);
    return static_cast<int>(pending->uploads.size());
}

namespace {

// The texts of background uploads not finished: cancelled, they travel with the next record.
std::string takePendingTexts(const std::shared_ptr<PendingUploads>& pending)
{
    cancelPending(*pending);
    std::string text;
    std::lock_guard<std::mutex> lock(pending->mutex);
    for (const PendingUploads::Upload& upload : pending->uploads) {
        text += upload.text;
    }
    // With its entry gone, a completion that looks it up later has nothing to put back, since the
    // text now belongs to the caller. Entries are joined in the order they were started.
    pending->uploads.clear();
    return text;
}

}  // namespace

void Nubo4LogCenter::finalUpload(const std::string& ending)
{
    // Held to the end, so the reference from ensureItem stays valid and no other thread changes
    // the record between the steps.
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    // Oldest first: unsent uploads, what the record holds, the console, the ending.
    const std::string unsent = takePendingTexts(m->pending);
    Nubo4LogItem& item = ensureItem();
    const std::string held = item.logContent();
    item.clearContent();
    item.appendLog(unsent + held);
    // Runs after the older text has been appended and before the ending, which keeps the record in
    // time order.
    syncLogFromFile();
    item.appendLog(ending);
    // Synchronous: on return the text has either been sent or been put back in the console file
    // for the next run.
    uploadLog(true);
}

void Nubo4LogCenter::reportUncaughtException(const std::string& name, const std::string& reason,
                                             const std::string& callStackSymbols)
{
    if (isLogEnabled()) {
        // The exception goes in as the ending, so it follows the console output that led up to it.
        defaultInstance()->finalUpload("Exception:\nname:\n" + name + "\nreason:\n" + reason + "\ncallStackSymbols:\n" +
                                       callStackSymbols);
    }
}

void Nubo4LogCenter::onDidBecomeActive(const vk::Notification&)
{
    beginLog();
}

void Nubo4LogCenter::onDidEnterBackground(const vk::Notification&)
{
    // Together with onDidBecomeActive this makes each stay in the foreground a record of its own.
    endLog();
}

void Nubo4LogCenter::onWillTerminate(const vk::Notification&)
{
    if (isLogEnabled()) {
        // There is no ending to add, but an upload started on entering the background may be
        // unfinished, and its text is collected and sent again here.
        finalUpload("");
    }
}

}  // namespace nubo4

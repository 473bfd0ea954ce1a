/*
 * Collects the calls made to the platform services, each with its frame, service, name and
 * arguments. recordCall hands them to one shared recorder, which writes a JSON line to the log
 * file if one is open and keeps the record in memory, dropping the oldest beyond the limit. One
 * mutex guards the records, the log and the frame provider. The provider itself is called with the
 * mutex free, so a record's frame is fetched before the lock is taken.
 */
#include "platform/call_recorder.h"

#include <cerrno>
#include <cstring>

#include "CCCommon.h"
#include "json_util.h"

namespace platform {

namespace {

// Picks the JSON form by the type the value holds. A type that none of the overloads accepts stops
// the build at std::visit instead of failing at run time.
Json::Value toJson(const CallValue& value)
{
    struct Visitor {
        Json::Value operator()(std::nullptr_t) const { return Json::Value(Json::nullValue); }
        Json::Value operator()(bool v) const { return Json::Value(v); }
        Json::Value operator()(long long v) const { return Json::Value(static_cast<Json::Int64>(v)); }
        Json::Value operator()(double v) const { return Json::Value(v); }
        Json::Value operator()(const std::string& v) const { return Json::Value(v); }
        Json::Value operator()(const std::vector<std::string>& v) const
        {
            Json::Value list(Json::arrayValue);
            for (const auto& item : v) list.append(item);
            return list;
        }
    };
    return std::visit(Visitor(), value);
}

// JsonCpp keeps object members sorted by key, so the output order is alphabetical and not the
// order in which the arguments were set.
Json::Value toJson(const CallArgs& args)
{
    Json::Value object(Json::objectValue);
    for (const auto& entry : args.entries()) {
        object[entry.first] = toJson(entry.second);
    }
    return object;
}

// An empty service or call matches anything, so two empty strings select all records.
bool matches(const CallRecord& record, const std::string& service, const std::string& call)
{
    return (service.empty() || record.service == service) && (call.empty() || record.call == call);
}

}  // namespace

// Keeps keys unique: setting a key again replaces its value and leaves it in its old place.
// Returning the object lets calls be chained.
CallArgs& CallArgs::put(const std::string& key, CallValue value)
{
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return *this;
        }
    }
    m_entries.emplace_back(key, std::move(value));
    return *this;
}

// The pointer leads into m_entries, so it may go stale once another key is put.
const CallValue* CallArgs::find(const std::string& key) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

// Only text counts: a number stored under the key is not converted and gives the fallback, as a
// missing key does.
std::string CallArgs::getString(const std::string& key, const std::string& fallback) const
{
    const CallValue* v = find(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : fallback;
}

// Accepts either kind of number. A double is cut toward zero, so 2.9 gives 2 and -2.9 gives -2; a
// bool or text gives the fallback.
long long CallArgs::getInt(const std::string& key, long long fallback) const
{
    const CallValue* v = find(key);
    if (!v) return fallback;
    if (const long long* i = std::get_if<long long>(v)) return *i;
    if (const double* d = std::get_if<double>(v)) return static_cast<long long>(*d);
    return fallback;
}

double CallArgs::getDouble(const std::string& key, double fallback) const
{
    const CallValue* v = find(key);
    if (!v) return fallback;
    if (const double* d = std::get_if<double>(v)) return *d;
    if (const long long* i = std::get_if<long long>(v)) return static_cast<double>(*i);
    return fallback;
}

// Takes only a stored bool; the integer 1 does not count as true and gives the fallback.
bool CallArgs::getBool(const std::string& key, bool fallback) const
{
    const CallValue* v = find(key);
    const bool* b = v ? std::get_if<bool>(v) : nullptr;
    return b ? *b : fallback;
}

// A missing key, a value of another type and an empty list all look the same to the caller.
std::vector<std::string> CallArgs::getList(const std::string& key) const
{
    const CallValue* v = find(key);
    const auto* list = v ? std::get_if<std::vector<std::string>>(v) : nullptr;
    return list ? *list : std::vector<std::string>();
}

std::string CallArgs::toJson() const
{
    // The namespace is spelled out because inside the class the plain name finds this member,
    // which takes no arguments.
    return detail::writeCompactJson(platform::toJson(*this));
}

std::string CallRecord::toJson() const
{
    Json::Value line(Json::objectValue);
    line["frame"] = static_cast<Json::Int64>(frame);
    line["service"] = service;
    line["call"] = call;
    line["arguments"] = platform::toJson(arguments);
    return detail::writeCompactJson(line);
}

CallRecorder& CallRecorder::shared()
{
    static CallRecorder recorder;
    return recorder;
}

void CallRecorder::record(const std::string& service, const std::string& call, CallArgs arguments)
{
    CallRecord entry;
    // Has to stay ahead of the lock below: currentFrame locks the same mutex, and a std::mutex
    // must not be locked twice by one thread.
    entry.frame = currentFrame();
    entry.service = service;
    entry.call = call;
    entry.arguments = std::move(arguments);

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_log.is_open() && !m_logFailed) {
        m_log << entry.toJson() << '\n';
        // Flushed for each record, so the lines up to the last call are handed to the system even
        // if the program then ends abruptly.
        m_log.flush();
        if (!m_log) {
            // Reported once; the in-memory records go on.
            m_logFailed = true;
            cocos2d::CCLog("platform: cannot write the call log %s", m_logPath.c_str());
        }
    }
    // Moved only now, since the log line above is made from it. With a limit of 0 nothing stays in
    // memory, while the log still gets its lines.
    m_records.push_back(std::move(entry));
    while (m_records.size() > m_recordLimit) m_records.pop_front();
}

void CallRecorder::setRecordLimit(std::size_t limit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordLimit = limit;
    while (m_records.size() > m_recordLimit) m_records.pop_front();
}

std::size_t CallRecorder::recordLimit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordLimit;
}

// Returns copies, oldest first, so the result stays valid while other threads go on recording.
std::vector<CallRecord> CallRecorder::records(const std::string& service, const std::string& call) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CallRecord> out;
    for (const auto& r : m_records) {
        if (matches(r, service, call)) out.push_back(r);
    }
    return out;
}

std::size_t CallRecorder::count(const std::string& service, const std::string& call) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const auto& r : m_records) {
        if (matches(r, service, call)) ++n;
    }
    return n;
}

// Searches from the newest record back. A null out just asks whether there was such a call;
// without a match out is left alone.
bool CallRecorder::last(const std::string& service, const std::string& call, CallRecord* out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
        if (matches(*it, service, call)) {
            if (out) *out = *it;
            return true;
        }
    }
    return false;
}

void CallRecorder::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

bool CallRecorder::openLog(const std::string& path, std::string* error)
{
    // Opened into a local stream first, so a failed open leaves the current log running. An
    // existing file at the path is emptied.
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file.is_open()) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log = std::move(file);
    m_logPath = path;
    m_logFailed = false;
    return true;
}

void CallRecorder::closeLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_log.is_open()) m_log.close();
    m_logPath.clear();
    m_logFailed = false;
}

bool CallRecorder::isLogging() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log.is_open();
}

void CallRecorder::setFrameProvider(FrameProvider provider)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameProvider = std::move(provider);
}

long long CallRecorder::currentFrame() const
{
    // Copied under the lock, so another thread may replace the provider while this copy is being
    // called.
    FrameProvider provider;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        provider = m_frameProvider;
    }
    // Called outside the lock: the provider may itself look at the recorder.
    return provider ? provider() : 0;
}

void CallRecorder::reset()
{
    // closeLog takes the mutex itself, so it has to finish before the lock below is taken.
    closeLog();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
    m_recordLimit = kDefaultRecordLimit;
    m_frameProvider = nullptr;
}

void recordCall(const std::string& service, const std::string& call, CallArgs arguments)
{
    CallRecorder::shared().record(service, call, std::move(arguments));
}

}  // namespace platform

#pragma once
// Records every call made to a platform stand-in: kept in memory for tests and
// optionally appended to a file as one JSON object per line.
#include <cstddef>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// One argument value: null, bool, integer, real, text or a list of texts.
using CallValue = std::variant<std::nullptr_t, bool, long long, double, std::string, std::vector<std::string>>;

// The named arguments of one call, in the order they were added.
class CallArgs {
public:
    CallArgs& set(const std::string& key, bool value) { return put(key, CallValue(value)); }
    CallArgs& set(const std::string& key, double value) { return put(key, CallValue(value)); }
    CallArgs& set(const std::string& key, float value) { return put(key, CallValue(static_cast<double>(value))); }
    CallArgs& set(const std::string& key, const char* value)
    {
        return value ? put(key, CallValue(std::string(value))) : put(key, CallValue(nullptr));
    }
    CallArgs& set(const std::string& key, std::string value) { return put(key, CallValue(std::move(value))); }
    CallArgs& set(const std::string& key, std::vector<std::string> value)
    {
        return put(key, CallValue(std::move(value)));
    }
    template <class N, std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, bool>, int> = 0>
    CallArgs& set(const std::string& key, N value)
    {
        return put(key, CallValue(static_cast<long long>(value)));
    }

    bool has(const std::string& key) const { return find(key) != nullptr; }
    const CallValue* find(const std::string& key) const;
    // Typed reads; a missing key or another kind of value gives the fallback
    // (integers and reals convert into each other).
    std::string getString(const std::string& key, const std::string& fallback = "") const;
    long long getInt(const std::string& key, long long fallback = 0) const;
    double getDouble(const std::string& key, double fallback = 0.0) const;
    bool getBool(const std::string& key, bool fallback = false) const;
    std::vector<std::string> getList(const std::string& key) const;

    const std::vector<std::pair<std::string, CallValue>>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }
    // The arguments as one JSON object on one line.
    std::string toJson() const;

private:
    CallArgs& put(const std::string& key, CallValue value);

    std::vector<std::pair<std::string, CallValue>> m_entries;
};

struct CallRecord {
    long long frame = 0;
    std::string service;
    std::string call;
    CallArgs arguments;

    // {"arguments":{...},"call":...,"frame":...,"service":...} on one line, no newline.
    std::string toJson() const;
};

class CallRecorder {
public:
    using FrameProvider = std::function<long long()>;

    static CallRecorder& shared();

    void record(const std::string& service, const std::string& call, CallArgs arguments = CallArgs());

    // The newest records kept in memory (the log file gets every one); older ones are
    // dropped. Default kDefaultRecordLimit.
    static constexpr std::size_t kDefaultRecordLimit = 4096;
    void setRecordLimit(std::size_t limit);
    std::size_t recordLimit() const;

    // Copies of the records kept, oldest first; an empty service or call matches any.
    std::vector<CallRecord> records(const std::string& service = "", const std::string& call = "") const;
    std::size_t count(const std::string& service, const std::string& call = "") const;
    // The newest matching record; false when there is none.
    bool last(const std::string& service, const std::string& call, CallRecord* out) const;
    void clear();

    // Starts writing every following record to the file (replacing its contents).
    // False with a reason when the file cannot be opened; the previous log, if any, stays.
    bool openLog(const std::string& path, std::string* error = nullptr);
    void closeLog();
    bool isLogging() const;

    // Where record() reads the current frame number; an empty provider means frame 0.
    void setFrameProvider(FrameProvider provider);
    long long currentFrame() const;

    // Forgets the records, closes the log and restores the default frame provider and limit.
    void reset();

private:
    CallRecorder() = default;

    mutable std::mutex m_mutex;
    std::deque<CallRecord> m_records;
    std::size_t m_recordLimit = kDefaultRecordLimit;
    FrameProvider m_frameProvider;
    std::ofstream m_log;
    std::string m_logPath;
    bool m_logFailed = false;
};

// Shorthand for CallRecorder::shared().record(...).
void recordCall(const std::string& service, const std::string& call, CallArgs arguments = CallArgs());

}  // namespace platform

#pragma once
// The user-defaults store: small values by key, kept across runs.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace platform {

class IUserDefaults {
public:
    static constexpr const char* kServiceName = "defaults";

    virtual ~IUserDefaults() = default;
    // Keys whose values never reach a record: names with "token", "secret" or "password".
    static bool isSecretKey(const std::string& key);

    virtual bool hasKey(const std::string& key) = 0;
    // Missing keys read as "", 0, false and 0.0. Numbers, flags and numeric
    // texts convert into each other as the platform store does.
    virtual std::string stringForKey(const std::string& key) = 0;
    virtual long long integerForKey(const std::string& key) = 0;
    virtual bool boolForKey(const std::string& key) = 0;
    virtual double doubleForKey(const std::string& key) = 0;

    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setInteger(const std::string& key, long long value) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setDouble(const std::string& key, double value) = 0;
    virtual void removeKey(const std::string& key) = 0;
    // Removes every key (the application's whole domain).
    virtual void removeAllKeys() = 0;

    // Any value as JSON text (a text quoted, a dictionary as an object); false when missing.
    virtual bool jsonForKey(const std::string& key, std::string* json) = 0;
    // Stores a value given as JSON text (dictionaries and lists included); false, storing
    // nothing, when the text is not JSON. The call recorder sees the key, never the value.
    virtual bool setJson(const std::string& key, const std::string& json) = 0;

    // Writes what is not stored yet; false when that failed (nothing is lost in memory).
    virtual bool synchronize() = 0;

    static std::unique_ptr<IUserDefaults> createDefault();
};

// Kept in memory and, when given a file, stored there as one JSON object after
// every change (written whole through a temporary file of mode 0600, readable by the
// user alone, so a failed write leaves the previous file). A file that cannot be read or parsed is moved
// aside to "<file>.corrupt" (or ".corrupt-2", ...) and the store starts empty;
// the reason is logged and kept in lastError().
class DesktopUserDefaults : public IUserDefaults {
public:
    // In memory only.
    DesktopUserDefaults();
    explicit DesktopUserDefaults(const std::string& filePath);

    // "user_defaults.json" in the engine's writable folder.
    static std::string defaultFilePath();

    bool hasKey(const std::string& key) override;
    std::string stringForKey(const std::string& key) override;
    long long integerForKey(const std::string& key) override;
    bool boolForKey(const std::string& key) override;
    double doubleForKey(const std::string& key) override;

    void setString(const std::string& key, const std::string& value) override;
    void setInteger(const std::string& key, long long value) override;
    void setBool(const std::string& key, bool value) override;
    void setDouble(const std::string& key, double value) override;
    void removeKey(const std::string& key) override;
    void removeAllKeys() override;
    bool jsonForKey(const std::string& key, std::string* json) override;
    bool setJson(const std::string& key, const std::string& json) override;
    bool synchronize() override;

    const std::string& filePath() const { return m_path; }
    // The last load or write problem; empty when there was none.
    std::string lastError() const;

    // A value of another kind found in the file (list, dictionary, null),
    // kept as its JSON text and written back unchanged.
    struct RawJson {
        std::string text;
    };
    using Value = std::variant<std::string, long long, bool, double, RawJson>;

private:
    void load();
    void store(const std::string& key, Value value, const char* call);
    bool writeLocked();
    void fail(const std::string& message);

    mutable std::mutex m_mutex;
    std::map<std::string, Value> m_values;
    std::string m_path;  // empty: memory only
    bool m_dirty = false;
    std::string m_lastError;
};

}  // namespace platform

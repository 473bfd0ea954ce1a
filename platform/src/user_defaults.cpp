/*
 * Stores typed key-value settings in memory and in a JSON file. The file is read once, at
 * construction; after that m_values is the truth, and each change rewrites the whole file under
 * m_mutex. Getters convert whatever type is stored into the type asked for, giving zero, false or
 * an empty string when the key is missing. A failed write leaves m_dirty set, so that synchronize
 * can try again. With an empty m_path everything works in memory only.
 */
#include "platform/user_defaults.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "file_io.h"
#include "json_util.h"
#include "platform/call_recorder.h"

namespace platform {

namespace {

using Value = DesktopUserDefaults::Value;

// Casting a double outside the range of long long is undefined, so the limits sit just inside
// ±2^63 (about 9.223e18). 1e30 gives 9200000000000000000, NaN gives 0 and 3.9 is cut to 3.
long long clampToInteger(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return 9200000000000000000LL;
    if (d <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(d);
}

long long integerOf(const Value& v)
{
    if (const long long* i = std::get_if<long long>(&v)) return *i;
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const double* d = std::get_if<double>(&v)) return clampToInteger(*d);
    if (const std::string* s = std::get_if<std::string>(&v)) {
        // strtoll sets errno only on failure, so an old ERANGE must be cleared first. "12abc"
        // reads as 12 and "abc" as 0; a number too large for long long also reads as 0.
        errno = 0;
        long long n = std::strtoll(s->c_str(), nullptr, 10);
        return errno == ERANGE ? 0 : n;
    }
    // What remains is RawJson: arrays, objects and null have no number.
    return 0;
}

double doubleOf(const Value& v)
{
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const long long* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (const std::string* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    return 0.0;
}

bool boolOf(const Value& v)
{
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    if (const long long* i = std::get_if<long long>(&v)) return *i != 0;
    if (const double* d = std::get_if<double>(&v)) return *d != 0.0;
    if (const std::string* s = std::get_if<std::string>(&v)) {
        // "YES", "true", "Y" and non-zero numbers are true.
        size_t i = 0;
        while (i < s->size() && std::isspace(static_cast<unsigned char>((*s)[i]))) ++i;
        if (i < s->size() && std::strchr("YyTt", (*s)[i])) return true;
        // Without a leading Y or T the number decides: "12" and "-1" are true, "0" and "no" are
        // false.
        return std::strtoll(s->c_str(), nullptr, 10) != 0;
    }
    return false;
}

std::string stringOf(const Value& v)
{
    if (const std::string* s = std::get_if<std::string>(&v)) return *s;
    if (const long long* i = std::get_if<long long>(&v)) return std::to_string(*i);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
    if (const double* d = std::get_if<double>(&v)) {
        char buf[64];
        // Fifteen digits hide binary rounding: 0.1 prints as "0.1" and 2.0 as "2".
        std::snprintf(buf, sizeof(buf), "%.15g", *d);
        return buf;
    }
    // RawJson is not handed out as a string; jsonForKey returns its text.
    return "";
}

Json::Value toJson(const Value& v)
{
    if (const std::string* s = std::get_if<std::string>(&v)) return Json::Value(*s);
    if (const long long* i = std::get_if<long long>(&v)) return Json::Value(static_cast<Json::Int64>(*i));
    if (const bool* b = std::get_if<bool>(&v)) return Json::Value(*b);
    if (const double* d = std::get_if<double>(&v)) {
        // JSON has no NaN or infinity.
        return std::isfinite(*d) ? Json::Value(*d) : Json::Value(0.0);
    }
    Json::Value raw;
    std::string ignored;
    // The text was produced by writeCompactJson in fromJson, so the error message is of no
    // interest here.
    detail::parseJson(std::get<DesktopUserDefaults::RawJson>(v).text, &raw, &ignored);
    return raw;
}

// Inverse of toJson. Strings, booleans and numbers get their own type; arrays, objects and null
// are kept as compact JSON text, so they survive being loaded and saved again without being
// understood.
Value fromJson(const Json::Value& j)
{
    switch (j.type()) {
    case Json::stringValue: return j.asString();
    case Json::booleanValue: return j.asBool();
    case Json::intValue: return static_cast<long long>(j.asInt64());
    case Json::uintValue:
        // Unsigned values that fit a signed 64-bit integer stay exact. From 9223372036854775808 up
        // they become doubles and may lose their low digits.
        if (j.isInt64()) return static_cast<long long>(j.asInt64());
        return j.asDouble();
    case Json::realValue: return j.asDouble();
    default: return DesktopUserDefaults::RawJson{detail::writeCompactJson(j)};
    }
}

}  // namespace

std::unique_ptr<IUserDefaults> IUserDefaults::createDefault()
{
    return std::make_unique<DesktopUserDefaults>(DesktopUserDefaults::defaultFilePath());
}

// Leaves m_path empty, so nothing is read from or written to disk.
DesktopUserDefaults::DesktopUserDefaults() = default;

DesktopUserDefaults::DesktopUserDefaults(const std::string& filePath) : m_path(filePath)
{
    load();
}

std::string DesktopUserDefaults::defaultFilePath()
{
    return cocos2d::CCFileUtils::getWriteablePath() + "user_defaults.json";
}

// Writes m_lastError without locking: the caller holds m_mutex, or is the constructor through
// load(). Locking here would deadlock under writeLocked.
void DesktopUserDefaults::fail(const std::string& message)
{
    m_lastError = message;
    cocos2d::CCLog("platform: %s", message.c_str());
}

void DesktopUserDefaults::load()
{
    // No file yet is the normal first start, not an error.
    if (m_path.empty() || !detail::pathExists(m_path)) return;

    std::string text;
    std::string error;
    Json::Value root;
    bool ok = detail::readWholeFile(m_path, &text, &error);
    if (ok && !detail::parseJson(text, &root, &error)) ok = false;
    // Valid JSON such as an array has no keys to load, so it is treated like an unreadable file.
    if (ok && !root.isObject()) {
        error = "the top level is not an object";
        ok = false;
    }
    if (ok) {
        for (const auto& key : root.getMemberNames()) {
            m_values[key] = fromJson(root[key]);
        }
        return;
    }

    // Keep the unreadable file for whoever wants to look at it; never write over it.
    std::string aside = m_path + ".corrupt";
    // Tries ".corrupt", then ".corrupt-2" up to ".corrupt-999", so that earlier copies are kept.
    // If all of them exist, the rename is skipped and the store goes memory-only.
    for (int n = 2; detail::pathExists(aside) && n < 1000; ++n) {
        aside = m_path + ".corrupt-" + std::to_string(n);
    }
    if (!detail::pathExists(aside) && std::rename(m_path.c_str(), aside.c_str()) == 0) {
        fail("user defaults " + m_path + " unreadable (" + error + "); moved to " + aside + ", starting empty");
    } else {
        fail("user defaults " + m_path + " unreadable (" + error + ") and cannot be moved aside; " +
             "keeping changes in memory only");
        // With the path gone writeLocked writes nothing, which keeps later changes from replacing
        // the unreadable file.
        m_path.clear();
    }
}

// The caller must hold m_mutex. Builds the complete document from m_values, so the file has no
// content of its own to merge.
bool DesktopUserDefaults::writeLocked()
{
    if (m_path.empty()) {
        // Memory-only counts as stored, so synchronize reports success too.
        m_dirty = false;
        return true;
    }
    Json::Value root(Json::objectValue);
    for (const auto& entry : m_values) {
        root[entry.first] = toJson(entry.second);
    }
    std::string error;
    // Tokens live here: the file is the user's alone.
    if (!detail::writeFileAtomically(m_path, detail::writeStyledJson(root) + "\n", &error, 0600)) {
        fail("cannot store user defaults: " + error);
        // m_dirty stays true here: the next change or synchronize writes everything again.
        return false;
    }
    m_dirty = false;
    return true;
}

std::string DesktopUserDefaults::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

bool DesktopUserDefaults::hasKey(const std::string& key)
{
    bool found;
    {
        // The lock covers only the map access and is released before recordCall, so recording
        // never runs under m_mutex. The other accessors keep to the same order.
        std::lock_guard<std::mutex> lock(m_mutex);
        found = m_values.count(key) != 0;
    }
    recordCall(kServiceName, "hasKey", CallArgs().set("key", key).set("result", found));
    return found;
}

std::string DesktopUserDefaults::stringForKey(const std::string& key)
{
    std::string result;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(key);
        // A missing key and a stored empty string look alike to the caller; hasKey tells them
        // apart.
        if (it != m_values.end()) result = stringOf(it->second);
    }
    // Only the record is masked, the caller gets the real value. An empty secret is recorded as
    // empty, which shows that nothing was there.
    recordCall(kServiceName, "stringForKey",
               CallArgs().set("key", key).set("result", isSecretKey(key) && !result.empty() ? "***" : result));
    return result;
}

long long DesktopUserDefaults::integerForKey(const std::string& key)
{
    long long result = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(key);
        if (it != m_values.end()) result = integerOf(it->second);
    }
    recordCall(kServiceName, "integerForKey", CallArgs().set("key", key).set("result", result));
    return result;
}

bool DesktopUserDefaults::boolForKey(const std::string& key)
{
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(key);
        if (it != m_values.end()) result = boolOf(it->second);
    }
    recordCall(kServiceName, "boolForKey", CallArgs().set("key", key).set("result", result));
    return result;
}

double DesktopUserDefaults::doubleForKey(const std::string& key)
{
    double result = 0.0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(key);
        if (it != m_values.end()) result = doubleOf(it->second);
    }
    recordCall(kServiceName, "doubleForKey", CallArgs().set("key", key).set("result", result));
    return result;
}

bool IUserDefaults::isSecretKey(const std::string& key)
{
    std::string lower(key);
    // The unsigned char parameter matters: tolower is undefined for negative char values, which
    // bytes of UTF-8 text can be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"token", "secret", "password"}) {
        // A match anywhere in the key is enough: "AccessToken" is secret, and so is "tokenCount".
        // Keys are masked too often rather than too seldom.
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

// Common path of the four typed setters; call is the name that appears in the record. The
// arguments are gathered first because value is moved into the map further down.
void DesktopUserDefaults::store(const std::string& key, Value value, const char* call)
{
    CallArgs args;
    args.set("key", key);
    if (const std::string* s = std::get_if<std::string>(&value)) args.set("value", isSecretKey(key) ? "***" : *s);
    if (const long long* i = std::get_if<long long>(&value)) args.set("value", *i);
    if (const bool* b = std::get_if<bool>(&value)) args.set("value", *b);
    if (const double* d = std::get_if<double>(&value)) args.set("value", *d);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values[key] = std::move(value);
        m_dirty = true;
        // Setters return nothing, so a failed write shows only in lastError and in the next
        // synchronize. The value is in memory either way.
        writeLocked();
    }
    recordCall(kServiceName, call, std::move(args));
}

void DesktopUserDefaults::setString(const std::string& key, const std::string& value)
{
    store(key, value, "setString");
}

void DesktopUserDefaults::setInteger(const std::string& key, long long value)
{
    store(key, value, "setInteger");
}

void DesktopUserDefaults::setBool(const std::string& key, bool value)
{
    store(key, value, "setBool");
}

void DesktopUserDefaults::setDouble(const std::string& key, double value)
{
    store(key, value, "setDouble");
}

void DesktopUserDefaults::removeKey(const std::string& key)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Removing a key that is not there leaves the file untouched, though the call is still
        // recorded.
        if (m_values.erase(key) != 0) {
            m_dirty = true;
            writeLocked();
        }
    }
    recordCall(kServiceName, "removeKey", CallArgs().set("key", key));
}

void DesktopUserDefaults::removeAllKeys()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An already empty store needs no write.
        if (!m_values.empty()) {
            m_values.clear();
            m_dirty = true;
            writeLocked();
        }
    }
    recordCall(kServiceName, "removeAllKeys");
}

bool DesktopUserDefaults::jsonForKey(const std::string& key, std::string* json)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(key);
        if (it != m_values.end()) {
            found = true;
            // The value comes out as JSON, so a stored string abc is returned with its quotes.
            // When the key is missing, *json is left as it was.
            if (json) *json = detail::writeCompactJson(toJson(it->second));
        }
    }
    recordCall(kServiceName, "jsonForKey", CallArgs().set("key", key).set("result", found));
    return found;
}

bool DesktopUserDefaults::setJson(const std::string& key, const std::string& json)
{
    Json::Value parsed;
    std::string error;
    // Text that does not parse leaves the old value in place. The result speaks only of parsing: a
    // failed write still returns true and is found through lastError or synchronize.
    const bool ok = detail::parseJson(json, &parsed, &error);
    if (ok) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values[key] = fromJson(parsed);
        m_dirty = true;
        writeLocked();
    }
    // Dictionaries may carry tokens: the value stays out of the record.
    recordCall(kServiceName, "setJson", CallArgs().set("key", key).set("result", ok));
    return ok;
}

bool DesktopUserDefaults::synchronize()
{
    bool ok;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With nothing outstanding this succeeds without touching the disk; otherwise it repeats
        // the write that failed before.
        ok = !m_dirty || writeLocked();
    }
    recordCall(kServiceName, "synchronize", CallArgs().set("result", ok));
    return ok;
}

}  // namespace platform

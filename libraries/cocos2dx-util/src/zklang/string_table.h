#pragma once
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zkutil {

// The process-wide table of texts by key, filled once at start-up from a language file.
class StringTable {
public:
    static StringTable& sharedTable();
    // Empties the shared table (tests).
    static void purgeSharedTable();

    // Adds the entry unless the key is present (the first text of a key wins); true when added.
    bool insert(const std::string& key, const std::string& text);
    // The text of a key, or null. Nothing is recorded.
    const std::string* find(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    size_t size() const { return m_entries.size(); }
    // Drops the entries and the recorded missing keys.
    void clear();

    // The text of a key, or null; a non-empty key without text is recorded as missing.
    // Safe to call from any thread once the table is filled.
    const std::string* lookup(const std::string& key) const;
    // The keys that lookup found no text for, sorted, each once.
    std::vector<std::string> getMissingKeys() const;
    void clearMissingKeys();

private:
    std::map<std::string, std::string> m_entries;
    mutable std::mutex m_missingMutex;
    mutable std::set<std::string> m_missing;
};

// The text of a key, or the key itself when the table has none (the key is recorded as
// missing).
std::string localize(const std::string& key);

// The same for keys that may be absent by design (probes, names that are sometimes keys):
// nothing is recorded.
std::string localizeOptional(const std::string& key);

// The text of a key with named placeholders filled. The arguments after the key are pairs of
// C strings (name, value) ended by a null pointer. For each pair in order the first "{name}"
// is replaced by the value; a missing key gives the key with nothing filled.
std::string localizeWithParams(const char* key, ...);

// The same with the pairs in a list.
using LocalizeParams = std::vector<std::pair<std::string, std::string>>;
std::string localizeWithParams(const std::string& key, const LocalizeParams& params);

// Fills placeholders of a text as localizeWithParams does.
std::string fillPlaceholders(std::string text, const LocalizeParams& params);

}  // namespace zkutil

#pragma once
#include <map>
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
    // The text of a key, or null.
    const std::string* find(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    std::map<std::string, std::string> m_entries;
};

// The text of a key, or the key itself when the table has none.
std::string localize(const std::string& key);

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

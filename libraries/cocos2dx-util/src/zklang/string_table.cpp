/*
 * Holds the texts by key in one shared table and turns keys into display text. The localize
 * functions fall back to the key itself when there is no text. All of them but localizeOptional go
 * through lookup, which also records the missing key. Placeholders are filled afterwards on a
 * copy, so the stored text is unchanged.
 */
#include "zklang/string_table.h"

#include <cstdarg>
#include <memory>

namespace zkutil {

namespace {
std::unique_ptr<StringTable>& sharedSlot()
{
    static std::unique_ptr<StringTable> table;
    return table;
}
}  // namespace

StringTable& StringTable::sharedTable()
{
    auto& slot = sharedSlot();
    if (!slot) {
        slot.reset(new StringTable());
    }
    return *slot;
}

// References from sharedTable and text pointers from find or lookup dangle after this; the next
// sharedTable call starts an empty table.
void StringTable::purgeSharedTable()
{
    sharedSlot().reset();
}

bool StringTable::insert(const std::string& key, const std::string& text)
{
    // emplace leaves an existing entry untouched and reports false in second.
    return m_entries.emplace(key, text).second;
}

const std::string* StringTable::find(const std::string& key) const
{
    auto it = m_entries.find(key);
    // The pointer refers into the map. Later inserts keep it valid; clear does not.
    return it == m_entries.end() ? nullptr : &it->second;
}

void StringTable::clear()
{
    m_entries.clear();
    clearMissingKeys();
}

const std::string* StringTable::lookup(const std::string& key) const
{
    const std::string* text = find(key);
    if (!text && !key.empty()) {
        // The mutex covers the missing keys only, not the entries. Lookups from several threads
        // therefore need the filling to be over.
        std::lock_guard<std::mutex> lock(m_missingMutex);
        m_missing.insert(key);
    }
    return text;
}

std::vector<std::string> StringTable::getMissingKeys() const
{
    std::lock_guard<std::mutex> lock(m_missingMutex);
    return std::vector<std::string>(m_missing.begin(), m_missing.end());
}

void StringTable::clearMissingKeys()
{
    std::lock_guard<std::mutex> lock(m_missingMutex);
    m_missing.clear();
}

std::string localize(const std::string& key)
{
    const std::string* text = StringTable::sharedTable().lookup(key);
    return text ? *text : key;
}

std::string localizeOptional(const std::string& key)
{
    const std::string* text = StringTable::sharedTable().find(key);
    return text ? *text : key;
}

// Works through the pairs in order, each replacing one occurrence at most. Repeating a name fills
// repeated placeholders: "{n} of {n}" with n=1 and n=2 gives "1 of 2". A later pair also sees text
// put in by an earlier one. A pair whose placeholder is absent changes nothing.
std::string fillPlaceholders(std::string text, const LocalizeParams& params)
{
    for (const auto& param : params) {
        std::string placeholder = "{" + param.first + "}";
        size_t at = text.find(placeholder);
        if (at != std::string::npos) {
            text.replace(at, placeholder.size(), param.second);
        }
    }
    return text;
}

std::string localizeWithParams(const std::string& key, const LocalizeParams& params)
{
    const std::string* text = StringTable::sharedTable().lookup(key);
    if (!text) {
        return key;
    }
    return fillPlaceholders(*text, params);
}

std::string localizeWithParams(const char* key, ...)
{
    if (!key) {
        return std::string();
    }
    LocalizeParams params;
    va_list args;
    va_start(args, key);
    for (;;) {
        // The list has no count, so the caller must end it with a null pointer of pointer type;
        // without it va_arg would read past the arguments.
        const char* name = va_arg(args, const char*);
        if (!name) {
            break;
        }
        const char* value = va_arg(args, const char*);
        // A null value still adds the pair, with an empty text, before the list ends.
        params.emplace_back(name, value ? value : "");
        if (!value) {
            break;  // a pair cut short ends the list
        }
    }
    va_end(args);
    // The std::string selects the overload taking a list; the bare C string would match this
    // variadic function again.
    return localizeWithParams(std::string(key), params);
}

}  // namespace zkutil

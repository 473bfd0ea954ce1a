#pragma once
#include <cstddef>
#include <string>

#include "zklang/locale.h"

namespace zkutil {

// Called once per statement of a language file with the key and the raw (escaped) value.
using LanguageEntryCallback = void (*)(void* context, const std::string& key, const std::string& value);

// An object that takes the statements through a member function of its own.
class LanguageEntryTarget {
public:
    virtual ~LanguageEntryTarget();
};
using LanguageEntryMember = void (LanguageEntryTarget::*)(const std::string& key, const std::string& value);

// The entry callback of parseLanguageFile: a function handed the context, or a member function
// of a LanguageEntryTarget, which is then the context.
class LanguageEntryHandler {
public:
    LanguageEntryHandler(LanguageEntryCallback callback) : m_function(callback) {}
    template <class Target>
    LanguageEntryHandler(void (Target::*method)(const std::string& key, const std::string& value))
        : m_member(static_cast<LanguageEntryMember>(method))
    {
    }

    LanguageEntryCallback function() const { return m_function; }
    LanguageEntryMember member() const { return m_member; }

private:
    LanguageEntryCallback m_function = nullptr;
    LanguageEntryMember m_member = nullptr;
};

// Reads a language file into the shared string table.
class LanguageParser {
public:
    virtual ~LanguageParser();

    // Fills the shared string table from the file chosen for the device's current locale,
    // falling back to English. Values are unescaped; the first text of a key wins.
    // False when no language file could be read (the table stays as it was).
    bool loadLanguage(const std::string& folder);

    // Finds and reads the language file for locale in folder and calls callback per
    // statement: its function with the context, or with callbackIsMember its member function
    // on the context, a LanguageEntryTarget* passed as void*. False, with nothing called, when
    // no candidate file can be read or the callback lacks the form the flag names.
    virtual bool parseLanguageFile(const std::string& folder, const Locale& locale, const Locale& defaultLocale,
                                   void* context, LanguageEntryHandler callback, bool callbackIsMember) = 0;
    // The same with a function.
    bool parseLanguageFile(const std::string& folder, const Locale& locale, const Locale& defaultLocale, void* context,
                           LanguageEntryCallback callback)
    {
        return parseLanguageFile(folder, locale, defaultLocale, context, LanguageEntryHandler(callback), false);
    }
};

// Apple ".strings" files: statements '"key" = "value";'.
class LanguageParserOSXStrings : public LanguageParser {
public:
    // Tries folder/lang_COUNTRY.strings (when the country is set), folder/lang.strings and
    // folder/<default language>.strings, in this order.
    bool parseLanguageFile(const std::string& folder, const Locale& locale, const Locale& defaultLocale, void* context,
                           LanguageEntryHandler callback, bool callbackIsMember) override;
    using LanguageParser::parseLanguageFile;

    // Splits bytes into statements and reports each one; returns the number reported.
    // Statements with fewer than four double quotes are skipped.
    static int parseStrings(const char* data, size_t length, void* context, LanguageEntryCallback callback);
};

// Decodes the escapes of a language-file value: \n, \t, \\, \uXXXX (to UTF-8); a backslash
// before any other byte is dropped with that byte; a trailing backslash and a "\u" without
// four hex digits stay as they are.
std::string unescapeLanguageValue(const std::string& raw);
std::string unescapeLanguageValue(const char* raw, size_t length);

}  // namespace zkutil

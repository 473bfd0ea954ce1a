/*
 * Checks how texts in .strings files reach the string table. A file is chosen by locale,
 * parseStrings cuts it into key and value statements and hands them raw to a callback, and the
 * callback used by loadLanguage unescapes each value and stores it unless the key is already
 * there. The lower tests run single steps on exact memory copies; the fixture's tests load whole
 * files from a temporary or the bundled resource folder. String table, locale and resource path
 * are shared by the process, so they have to be set up again between cases.
 */
#include "zklang/language_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "CCFileUtils.h"
#include "test_support.h"
#include "zklang/locale.h"
#include "zklang/string_table.h"

using zkutil::LanguageParserOSXStrings;
using zkutil::Locale;
using zkutil::StringTable;
using zkutil::unescapeLanguageValue;
using Statements = std::vector<std::pair<std::string, std::string>>;

namespace {

// A plain function, so it can be passed as a callback; the context is the list to fill and must
// point to a Statements object.
void collect(void* context, const std::string& key, const std::string& value)
{
    static_cast<Statements*>(context)->emplace_back(key, value);
}

// A heap copy sized exactly to the text, so the address sanitizer sees any read past its end.
std::unique_ptr<char[]> exactCopy(const std::string& text)
{
    // No terminating null is added, so code that looks for one instead of keeping to the length
    // runs off the end and is caught.
    std::unique_ptr<char[]> copy(new char[text.size() ? text.size() : 1]);
    std::memcpy(copy.get(), text.data(), text.size());
    return copy;
}

Statements statementsOf(const std::string& text)
{
    Statements out;
    auto exact = exactCopy(text);
    int n = LanguageParserOSXStrings::parseStrings(exact.get(), text.size(), &out, &collect);
    // The returned number has to match the calls made, so skipped statements are not counted.
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
}

}  // namespace

TEST(LanguageValueTest, UnescapeTable)
{
    struct Case {
        std::string raw;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\\u00e9b",
         "a\xC3\xA9"
         "b"},
        {"\\\"hi\\\"", "hi"},  // escaped quotes disappear
        {"l1\\nl2\\tx\\\\y", "l1\nl2\tx\\y"},
        {"\\u0041\\u00C4\\u20ac", "A\xC3\x84\xE2\x82\xAC"},
        {"\\u007F\\u0080\\u07FF\\u0800", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
        {"\\uD83D\\uDE00", "\xED\xA0\xBD\xED\xB8\x80"},  // surrogates stay separate units
        {"a\\u0000b", std::string("a\0b", 3)},
        {"end\\", "end\\"},
        {"\\x", ""},
        {"a\\%b", "ab"},
        // Short or malformed \u escapes stay literal and never read past the value.
        {"\\u", "\\u"},
        {"\\u1", "\\u1"},
        {"\\u12", "\\u12"},
        {"\\u123", "\\u123"},
        {"\\u12G4", "\\u12G4"},
        {"\\u 123x", "\\u 123x"},
        {"\\u00e", "\\u00e"},
        {"\\u\\u0041", "\\uA"},
    };
    for (const auto& c : cases) {
        auto exact = exactCopy(c.raw);
        // The exact copy guards the form with pointer and length; the next line expects the same
        // result from the string form.
        EXPECT_EQ(unescapeLanguageValue(exact.get(), c.raw.size()), c.expected) << c.raw;
        EXPECT_EQ(unescapeLanguageValue(c.raw), c.expected) << c.raw;
    }
}

TEST(StringsFileTest, StatementTable)
{
    struct Case {
        const char* text;
        Statements expected;
    };
    // Values arrive as written, escapes included. A statement closes at a semicolon right behind a
    // quote: in "x;y" the first semicolon follows an x and belongs to the value. In "A" = "; it
    // follows the third quote, so that piece closes with too few quotes and is dropped, and B is
    // read next. The key lies between the first two quotes, the value between the third and the
    // last, which keeps inner quotes. Repeated keys are both reported.
    const Case cases[] = {
        {"\"A\" = \"x\";", {{"A", "x"}}},
        {"\"A\" = \"x;y\";", {{"A", "x;y"}}},
        {"\"A\"=\"1\";\"B\"=\"2\";", {{"A", "1"}, {"B", "2"}}},
        {"/* menu; labels */\n\"T_MENU_START\" = \"Start\";\n// done\n", {{"T_MENU_START", "Start"}}},
        {"\"Q\" = \"say \\\"hi\\\" now\";", {{"Q", "say \\\"hi\\\" now"}}},
        {"\"Q\" = \"a\"b\"c\";", {{"Q", "a\"b\"c"}}},
        {"\"E\" = \"\";", {{"E", ""}}},
        {"\"\" = \"v\";", {{"", "v"}}},
        {"\"D\" = \"first\";\n\"D\" = \"second\";", {{"D", "first"}, {"D", "second"}}},
        {"\"no terminator\" = \"x\"", {}},
        {"", {}},
        {";", {}},
        // A leading semicolon does not end parsing.
        {";\"A\" = \"x\";", {{"A", "x"}}},
        // Fewer than four quotes: skipped, the following statement still counts.
        {"\";", {}},
        {"\"A\";", {}},
        {"\"A\" \";", {}},
        {"\"A\" = \";\"B\" = \"2\";", {{"B", "2"}}},
        {"x \"A\" \";\n\"B\" = \"2\";", {{"B", "2"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statementsOf(c.text), c.expected) << "text: " << c.text;
    }
}

class LanguageLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        // Texts left from an earlier test would win over newly loaded ones, since the first text
        // of a key stays.
        StringTable::purgeSharedTable();
        Locale::reset();
        // Lookups go to this test's own folder, which is empty until a test writes a file.
        cocos2d::CCFileUtils::setResourcePath(m_dir.path() + "/");
    }
    void TearDown() override
    {
        StringTable::purgeSharedTable();
        Locale::reset();
        testsupport::resetEngineCore();
    }

    void writeLanguage(const std::string& name)
    {
        // The text of WHO is the file's own name, so looking it up tells which file was loaded.
        m_dir.write("l10n/" + name + ".strings", "\"WHO\" = \"" + name + "\";");
    }

    testsupport::TempDir m_dir;
};

TEST_F(LanguageLoadTest, FileChoiceFallsBackByCountryThenLanguageThenEnglish)
{
    struct Case {
        const char* language;
        const char* country;
        std::vector<std::string> files;
        const char* chosen;
    };
    // For de_AT the search tries de_AT, then de, then en. A file for the same language but another
    // country is no substitute: with only de_DE and en present, the choice is en.
    const Case cases[] = {
        {"de", "AT", {"de_AT", "de", "en"}, "de_AT"},
        {"de", "AT", {"de", "en"}, "de"},
        {"de", "AT", {"en"}, "en"},
        {"de", "AT", {"de_DE", "en"}, "en"},
        {"de", "", {"de", "en"}, "de"},
        {"zh", "TW", {"zh_TW", "zh_CN", "zh", "en"}, "zh_TW"},
        {"en", "EN", {"en"}, "en"},
    };
    for (const auto& c : cases) {
        // Each case has a folder of its own, so files of the case before cannot be found.
        testsupport::TempDir dir;
        cocos2d::CCFileUtils::setResourcePath(dir.path() + "/");
        for (const auto& f : c.files) {
            dir.write("l10n/" + f + ".strings", "\"WHO\" = \"" + f + "\";");
        }
        // Without this, WHO would keep the text of the case before, because loading does not
        // overwrite a key.
        StringTable::purgeSharedTable();
        Locale::setDeviceLocale(c.language, c.country);
        zkutil::LanguageParserOSXStrings parser;
        ASSERT_TRUE(parser.loadLanguage("l10n")) << c.language << "_" << c.country;
        EXPECT_EQ(zkutil::localize("WHO"), c.chosen) << c.language << "_" << c.country;
    }
}

TEST_F(LanguageLoadTest, LoadUnescapesAndKeepsFirstValue)
{
    m_dir.write("l10n/en.strings", "/* texts */\n\"A\" = \"a\\u00e9b\";\n\"B\" = \"one\\ntwo\";\n\"A\" = \"later\";\n");
    zkutil::LanguageParserOSXStrings parser;
    ASSERT_TRUE(parser.loadLanguage("l10n"));
    EXPECT_EQ(zkutil::localize("A"),
              "a\xC3\xA9"
              "b");
    EXPECT_EQ(zkutil::localize("B"), "one\ntwo");
    // Three statements but two keys: the later text for A is dropped rather than stored beside the
    // first.
    EXPECT_EQ(StringTable::sharedTable().size(), 2u);
}

TEST_F(LanguageLoadTest, SearchIsQuietAndRestoresNoticeSetting)
{
    writeLanguage("en");
    Locale::setDeviceLocale("fr", "CA");
    // Switched on first, so that a search which turns it off and forgets to turn it back on is
    // noticed.
    cocos2d::CCFileUtils::setIsPopupNotify(true);
    testsupport::LogCapture log;
    zkutil::LanguageParserOSXStrings parser;
    ASSERT_TRUE(parser.loadLanguage("l10n"));
    // Neither fr_CA nor fr exists, yet these misses are a normal part of the search and must not
    // be logged while en is still to come.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(cocos2d::CCFileUtils::getIsPopupNotify());
    EXPECT_EQ(zkutil::localize("WHO"), "en");
}

TEST_F(LanguageLoadTest, NoFileAtAllIsReportedNotFatal)
{
    Locale::setDeviceLocale("de", "AT");
    testsupport::LogCapture log;
    zkutil::LanguageParserOSXStrings parser;
    EXPECT_FALSE(parser.loadLanguage("l10n"));
    EXPECT_TRUE(log.contains("parseLanguageFile"));
    EXPECT_EQ(StringTable::sharedTable().size(), 0u);
    // A key without a text comes back as itself, so a failed load shows key names on screen and
    // does not crash.
    EXPECT_EQ(zkutil::localize("PUSH_TEXT"), "PUSH_TEXT");
}

TEST_F(LanguageLoadTest, BundledFilesShareTheirKeys)
{
    cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_SOURCE_DIR) + "/Resources/");
    std::map<std::string, std::set<std::string>> keys;
    for (const char* language : {"en", "de"}) {
        Locale::setDeviceLocale(language, "");
        StringTable::purgeSharedTable();
        zkutil::LanguageParserOSXStrings parser;
        ASSERT_TRUE(parser.loadLanguage("l10n")) << language;
        std::string text =
            testsupport::readFile(std::string(KELMORA_SOURCE_DIR) + "/Resources/l10n/" + language + ".strings");
        // Read straight from the file and not from the string table, because the table would hide
        // repeated keys.
        Statements all = statementsOf(text);
        for (const auto& s : all) {
            keys[language].insert(s.first);
        }
        // The set holds each key once, so it is smaller than the list as soon as a key repeats,
        // and the later text would be lost when loading.
        EXPECT_EQ(keys[language].size(), all.size()) << language << " repeats a key";
        // Unknown keys come back unchanged, so a different result proves that the file has a text
        // for this one.
        EXPECT_NE(zkutil::localize("PUSH_TEXT"), "PUSH_TEXT") << language;
        EXPECT_NE(zkutil::localize("T_MENU_START"), "T_MENU_START") << language;
    }
    // A key present in one language only would show up as its bare name in the other.
    EXPECT_EQ(keys["en"], keys["de"]);
}

namespace {

// Something else first, so that the target is not at the start of the object.
struct Elsewhere {
    virtual ~Elsewhere() = default;
    int padding = 7;
};

// Takes the statements through a member function.
class StatementTarget : public Elsewhere, public zkutil::LanguageEntryTarget {
public:
    void take(const std::string& key, const std::string& value) { taken.emplace_back(key, value); }
    Statements taken;
};

// Records what loadLanguage hands the parser and feeds one escaped statement back.
class RecordingParser : public zkutil::LanguageParser {
public:
    // Nothing is read from disk: the arguments are kept for the test to compare. An override hides
    // the base class's other forms of this name, and the using declaration after it makes them
    // callable again.
    bool parseLanguageFile(const std::string& folder_, const Locale& locale_, const Locale& defaultLocale_,
                           void* context_, zkutil::LanguageEntryHandler callback, bool callbackIsMember_) override
    {
        folder = folder_;
        locale = locale_.getLanguage() + "_" + locale_.getCountry();
        defaultLocale = defaultLocale_.getLanguage() + "_" + defaultLocale_.getCountry();
        context = context_;
        callbackIsMember = callbackIsMember_;
        // The handler gives no plain function when it holds a member function, so this is checked
        // before the calls.
        if (callback.function()) {
            callback.function()(context_, "K", "a\\tb");
            callback.function()(context_, "K", "second");
        }
        return true;
    }
    using zkutil::LanguageParser::parseLanguageFile;
    std::string folder, locale, defaultLocale;
    void* context = nullptr;
    // Starts as true, so that finding false later proves the call has set it.
    bool callbackIsMember = true;
};

}  // namespace

// The statements reach a function with the context, or a member function of the context; a
// callback without the form the flag names reads nothing.
TEST_F(LanguageLoadTest, TheCallbackIsAFunctionOrAMemberOfTheContext)
{
    m_dir.write("l10n/en.strings", "\"A\" = \"one\";\n\"B\" = \"t\\\\wo\";\n");
    // The two backslashes in the file come through as two, since this call passes values on
    // without unescaping them.
    const Statements both = {{"A", "one"}, {"B", "t\\\\wo"}};
    struct Case {
        const char* name;
        bool member;            // the handler holds the member function, else the function
        bool callbackIsMember;  // the flag
        bool withContext;
        bool read;
    };
    // The handler's form and the flag have to agree, and a member function needs its object as
    // well. The last three rows break one of these rules each, and then no statement may arrive.
    const Case cases[] = {
        {"function", false, false, true, true},
        {"member", true, true, true, true},
        {"member function called as a function", true, false, true, false},
        {"function called as a member", false, true, true, false},
        {"member without its object", true, true, false, false},
    };
    const Locale english("en", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Statements collected;
        StatementTarget target;
        // Converted before it becomes a void pointer, because that step loses the type. The
        // LanguageEntryTarget part does not lie at the start of the object, so the object's own
        // address would be the wrong context.
        zkutil::LanguageEntryTarget* asTarget = &target;
        void* context = !c.withContext ? nullptr : c.member ? static_cast<void*>(asTarget) : &collected;
        const zkutil::LanguageEntryHandler handler =
            c.member ? zkutil::LanguageEntryHandler(&StatementTarget::take) : zkutil::LanguageEntryHandler(&collect);
        testsupport::LogCapture log;
        LanguageParserOSXStrings parser;
        EXPECT_EQ(c.read, parser.parseLanguageFile("l10n", english, english, context, handler, c.callbackIsMember));
        const Statements& got = c.member ? target.taken : collected;
        EXPECT_EQ(c.read ? both : Statements(), got);
        // A refused callback is reported in the log, a working one leaves no such line.
        EXPECT_EQ(!c.read, log.contains("parseLanguageFile"));
        // A member call on an address that was not adjusted would work on the bytes of the first
        // base, so its value is checked to be untouched.
        EXPECT_EQ(7, target.padding);
    }
}

TEST_F(LanguageLoadTest, LoadHandsTheParserTheLocalesTheTableAndAFunction)
{
    Locale::setDeviceLocale("de", "AT");
    RecordingParser parser;
    ASSERT_TRUE(parser.loadLanguage("texts"));
    EXPECT_EQ("texts", parser.folder);
    EXPECT_EQ("de_AT", parser.locale);
    // The country of the default locale is empty, which leaves the underscore at the end.
    EXPECT_EQ("en_", parser.defaultLocale);
    EXPECT_EQ(&StringTable::sharedTable(), parser.context);
    EXPECT_FALSE(parser.callbackIsMember);
    // The function unescapes, and the first text of a key stays.
    EXPECT_EQ("a\tb", zkutil::localize("K"));
}

/*
 * Pins down the text format and typed access of Properties, a sorted store of string keys and
 * values. Text enters through parse, loadFromString or load, which add to what is there, and
 * leaves through save. Typed puts turn values into text, and typed gets convert that text back or
 * return the caller's default. The file tests also need the engine's resource path, which their
 * fixture points at a temporary folder.
 */
#include "zkutil/properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <map>
#include <sstream>

#include "CCFileUtils.h"
#include "test_support.h"

using game::Properties;
using Entries = std::map<std::string, std::string>;

namespace {

Entries parsed(const std::string& text)
{
    // A fresh store for each text, so entries cannot carry over between table rows. Loading has to
    // succeed even for empty text or text with no entries.
    Properties p;
    EXPECT_TRUE(p.loadFromString(text));
    return p.entries();
}

std::string saved(const Properties& p)
{
    std::ostringstream out;
    EXPECT_TRUE(p.save(out));
    return out.str();
}

// A numeric punctuation that would show up if formatting followed the global locale.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: 1234567 would come out as 1.234.567 if this locale were used.
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocaleGuard {
public:
    // std::locale::global returns the locale it replaces, which is kept for the destructor. The
    // old one thus comes back even when a failed ASSERT leaves the test early.
    explicit GlobalLocaleGuard(const std::locale& loc) : m_previous(std::locale::global(loc)) {}
    ~GlobalLocaleGuard() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

}  // namespace

TEST(PropertiesSyntaxTest, LineTable)
{
    struct Case {
        const char* text;
        Entries expected;
    };
    // A line is split at its first "=", so "a = b = c" keeps "b = c" as the value. White space
    // around key and value is dropped, but not inside them. "\n", "\r" and "\r\n" each end a line.
    // A leading "#" makes a comment even if an "=" follows, while a single "/" does not, so "/="
    // stores an empty value under "/".
    const Case cases[] = {
        {"a = b = c", {{"a", "b = c"}}},
        {"key=", {{"key", ""}}},
        {"= x", {{"", "x"}}},
        {"   # comment", {}},
        {"// comment", {}},
        {"/ab", {}},
        {"/=", {{"/", ""}}},
        {"/a", {}},  // two characters, no "=": ignored, not a comment
        {"no equals sign", {}},
        {"  \t spaced key \t =  spaced value \f", {{"spaced key", "spaced value"}}},
        {"#a = 1", {}},
        {"x = 1\ny = 2", {{"x", "1"}, {"y", "2"}}},
        {"x = 1\r\ny = 2\r\n", {{"x", "1"}, {"y", "2"}}},
        {"x = 1\ry = 2", {{"x", "1"}, {"y", "2"}}},
        {"x = 1\nx = 2", {{"x", "2"}}},  // the later value wins
        {"\n\n\r\r", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.text), c.expected) << "text: " << c.text;
    }
}

TEST(PropertiesSyntaxTest, ParseAddsToExistingEntries)
{
    Properties p;
    p.put("keep", "old");
    p.put("over", "old");
    const std::string text = "over = new\nadded = 1";
    // Parsing merges: "over" is replaced, "added" is new, and "keep" is left alone because the
    // text does not mention it.
    p.parse(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    EXPECT_EQ(p.entries(), (Entries{{"keep", "old"}, {"over", "new"}, {"added", "1"}}));
}

TEST(PropertiesSyntaxTest, ParseHonoursLengthAndOddBytes)
{
    Properties p;
    p.parse(reinterpret_cast<const unsigned char*>("a = 1\nb = 2"), 5);  // only "a = 1"
    EXPECT_EQ(p.entries(), (Entries{{"a", "1"}}));

    // A null pointer, a zero length and a negative length are each ignored, so the single entry
    // from above remains.
    p.parse(nullptr, 10);
    p.parse(reinterpret_cast<const unsigned char*>("c = 3"), 0);
    p.parse(reinterpret_cast<const unsigned char*>("c = 3"), -4);
    EXPECT_EQ(p.entries().size(), 1u);

    // The explicit length of 9 keeps the zero bytes, which would otherwise end the literal after
    // "k". They have to survive in both key and value.
    const std::string withNul("k\0x = v\0w", 9);
    p.loadFromString(withNul);
    EXPECT_EQ(p.entries().at(std::string("k\0x", 3)), std::string("v\0w", 3));
}

TEST(PropertiesSaveTest, WritesSortedLinesAndReadsBack)
{
    Properties p;
    p.put("b", "2");
    p.put("a", "1");
    p.put("Z", "upper sorts first");
    p.put("empty", "");
    p.put("padded", "  inner  ");
    // Keys are ordered by byte value, so "Z" (90) comes before "a" (97). An empty value still gets
    // the separator with its trailing space.
    EXPECT_EQ(saved(p), "Z = upper sorts first\na = 1\nb = 2\nempty = \npadded =   inner  \n");

    Properties back;
    back.loadFromString(saved(p));
    Entries expected = p.entries();
    expected["padded"] = "inner";  // values lose outer white space
    EXPECT_EQ(back.entries(), expected);
}

TEST(PropertiesTypedTest, FormatsWithStreamDefaults)
{
    struct Case {
        const char* key;
        std::function<void(Properties&)> put;
        const char* stored;
    };
    // Floats keep six significant digits and switch to an exponent when very large or small:
    // 1234567.0f is stored as 1.23457e+06. Integers keep all their digits, and booleans become 1
    // or 0.
    const Case cases[] = {
        {"f07", [](Properties& p) { p.put("f07", 0.7f); }, "0.7"},
        {"f1200", [](Properties& p) { p.put("f1200", 1200.0f); }, "1200"},
        {"fbig", [](Properties& p) { p.put("fbig", 1234567.0f); }, "1.23457e+06"},
        {"fsmall", [](Properties& p) { p.put("fsmall", 0.00001f); }, "1e-05"},
        {"fneg", [](Properties& p) { p.put("fneg", -2.5f); }, "-2.5"},
        {"i", [](Properties& p) { p.put("i", -42); }, "-42"},
        {"ibig", [](Properties& p) { p.put("ibig", 1234567); }, "1234567"},
        {"ll", [](Properties& p) { p.put("ll", 9000000000LL); }, "9000000000"},
        {"bt", [](Properties& p) { p.put("bt", true); }, "1"},
        {"bf", [](Properties& p) { p.put("bf", false); }, "0"},
        {"s", [](Properties& p) { p.put("s", std::string("New Town")); }, "New Town"},
        {"cs", [](Properties& p) { p.put("cs", "literal"); }, "literal"},
    };
    // A global locale with comma decimals and digit grouping must not leak into the text.
    GlobalLocaleGuard guard(std::locale(std::locale::classic(), new CommaPunct));
    // The changed locale stays in force to the end of the test, so the reads below are checked
    // under it as well as the writes.
    Properties p;
    for (const auto& c : cases) {
        c.put(p);
        // getRaw returns a pointer that is null for a missing key, so this has to stop the test
        // before the next line dereferences it.
        ASSERT_TRUE(p.getRaw(c.key)) << c.key;
        EXPECT_EQ(*p.getRaw(c.key), c.stored) << c.key;
    }
    EXPECT_FLOAT_EQ(p.get("f07", 0.0f), 0.7f);
    EXPECT_FLOAT_EQ(p.get("fbig", 0.0f), 1234570.0f);  // six significant digits
    EXPECT_EQ(p.get("ibig", 0), 1234567);
    EXPECT_EQ(p.get("ll", 0LL), 9000000000LL);
}

TEST(PropertiesTypedTest, ReadsTable)
{
    Properties p;
    // The value of "huge" has twenty digits and exceeds even long long, whose maximum is
    // 9223372036854775807.
    p.loadFromString(
        "one = 1\nzero = 0\ntwo = 2\nword = true\nname = New Town\nnum = -17\nexp = 2.5e3\n"
        "empty =\nhuge = 99999999999999999999\n");
    struct Case {
        const char* what;
        bool actual;
    };
    // A missing key or a failed conversion gives back the default. An existing empty value does
    // not: reading it as a string yields an empty string. String reads stop at white space, so
    // "New Town" reads as "New" although the whole text is stored.
    const Case cases[] = {
        {"bool 1", p.get("one", false) == true},
        {"bool 0", p.get("zero", true) == false},
        {"bool missing", p.get("missing", true) == true},
        {"bool 'true' is not a bool", p.get("word", false) == false},
        {"bool 2 is not a bool", p.get("two", false) == false},
        {"int missing", p.get("missing", 7) == 7},
        {"int negative", p.get("num", 0) == -17},
        {"int from text", p.get("word", 5) == 5},
        {"int out of range", p.get("huge", 3) == 3},
        {"long long out of range", p.get("huge", 4LL) == 4LL},
        {"float exponent", p.get("exp", 0.0f) == 2500.0f},
        {"float from text", p.get("word", 1.5f) == 1.5f},
        {"string first word", p.get("name", "x") == "New"},
        {"string missing", p.get("missing", std::string("dflt")) == "dflt"},
        {"string literal default", p.get("missing", "lit") == "lit"},
        {"string empty value", p.get("empty", "dflt").empty()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.actual) << c.what;
    }
}

TEST(PropertiesTypedTest, ReadsIntegersAsTheStreamDoes)
{
    // Short plain integers take a quicker way than the rest; both answer alike.
    struct Case {
        const char* text;
        // -1 is also the default passed to get, so in this table it marks text that does not
        // convert or does not fit an int. Reading skips leading blanks and stops at the first
        // character that cannot belong to the number: "12abc" gives 12 and "1.9" gives 1.
        int expected;
    } const cases[] = {
        {"12", 12},
        {"+3", 3},
        {"-0", 0},
        {"007", 7},
        {"-123456789", -123456789},
        {"1234567890", 1234567890},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"12abc", 12},
        {"1.9", 1},
        {" \t5", 5},
        {"5 ", 5},
        {"- 1", -1},
        {"+", -1},
        {"-", -1},
        {"", -1},
        {"abc", -1},
        {"--4", -1},
    };
    for (Case const& c : cases) {
        Properties p;
        // Stored with put rather than loaded from text, because loading would trim the blanks that
        // some rows are about.
        p.put("k", std::string(c.text));
        EXPECT_EQ(p.get("k", -1), c.expected) << "\"" << c.text << "\"";
    }
}

TEST(PropertiesTypedTest, ContainsRemoveAndReplace)
{
    Properties p;
    EXPECT_FALSE(p.contains("k"));
    p.put("k", 1);
    p.put("k", 2);
    EXPECT_TRUE(p.contains("k"));
    EXPECT_EQ(p.get("k", 0), 2);
    p.remove("k");
    // Removing a key that does not exist is allowed and changes nothing.
    p.remove("never there");
    EXPECT_FALSE(p.contains("k"));
    EXPECT_TRUE(p.entries().empty());
}

class PropertiesFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        // The trailing slash lets a relative name be appended directly to the folder.
        cocos2d::CCFileUtils::setResourcePath(m_dir.path() + "/");
    }
    // The resource path is global to the engine, so it must not go on pointing at this test's
    // folder.
    void TearDown() override { testsupport::resetEngineCore(); }

    testsupport::TempDir m_dir;
};

TEST_F(PropertiesFileTest, LoadsRelativeAndAbsolutePaths)
{
    m_dir.write("conf/game.properties", "# settings\nspeed = 2\nname = Town\n");
    Properties p;
    p.put("kept", "yes");
    ASSERT_TRUE(p.load("conf/game.properties"));
    EXPECT_EQ(p.entries(), (Entries{{"kept", "yes"}, {"speed", "2"}, {"name", "Town"}}));

    Properties q;
    ASSERT_TRUE(q.load(m_dir.file("conf/game.properties")));
    EXPECT_EQ(q.get("speed", 0), 2);
}

TEST_F(PropertiesFileTest, MissingFileFailsQuietlyAndKeepsStore)
{
    // Tried with the setting on and then off: a load that simply set it to one fixed value
    // afterwards would fail one of the two halves.
    cocos2d::CCFileUtils::setIsPopupNotify(true);
    testsupport::LogCapture log;
    Properties p;
    p.put("kept", "yes");
    EXPECT_FALSE(p.load("nowhere.properties"));
    EXPECT_EQ(p.entries(), (Entries{{"kept", "yes"}}));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(cocos2d::CCFileUtils::getIsPopupNotify());  // the setting is restored

    cocos2d::CCFileUtils::setIsPopupNotify(false);
    EXPECT_FALSE(p.load("nowhere.properties"));
    EXPECT_FALSE(cocos2d::CCFileUtils::getIsPopupNotify());
}

TEST_F(PropertiesFileTest, EmptyFileLoads)
{
    m_dir.write("empty.properties", "");
    Properties p;
    // An empty file counts as loaded, unlike a missing one, although both leave the store without
    // new entries.
    EXPECT_TRUE(p.load("empty.properties"));
    EXPECT_TRUE(p.entries().empty());
}

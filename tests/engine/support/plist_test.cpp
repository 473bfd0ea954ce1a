/*
 * Checks how CCFileUtils turns property lists, XML or binary, into dictionaries. One sample
 * document exists in both encodings and must convert to the same text, which dump() makes
 * canonical by sorting keys; numbers, booleans and dates come out as strings. The fixture resets
 * the engine and records the live object count, and expectNoLeftovers() later drains the
 * autorelease pool and compares with that count, so results must be inspected before it is called.
 * Malformed, truncated or structurally invalid input must give an empty dictionary rather than
 * null.
 */
#include <gtest/gtest.h>
#include <functional>
#include <thread>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "CCMutableDictionary.h"
#include "CCObject.h"
#include "plist_test_util.h"
#include "test_support.h"

using namespace cocos2d;
using plisttest::BinaryPlistBuilder;
using plisttest::dump;

namespace {

// Tied to kExpected and binaryTwin(): a change to one needs the same change in the other two. The
// padded integer, the real without a fraction and the empty array are here because their converted
// form differs from a plain copy of the text.
const char* const kXmlPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>Kelmora</string>
  <key>count</key><integer>42</integer>
  <key>neg</key><integer> -7 </integer>
  <key>ratio</key><real>2.5</real>
  <key>whole</key><real>3.0</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>list</key>
  <array>
    <string>a</string>
    <integer>1</integer>
    <dict><key>deep</key><string>x</string></dict>
  </array>
  <key>nested</key>
  <dict>
    <key>inner</key><dict><key>k</key><string>v</string></dict>
    <key>empty</key><array/>
  </dict>
</dict>
</plist>
)";

// Keys stand in sorted order, not document order. Values are quoted because the reader converts
// them to strings: " -7 " loses its spaces, 3.0 becomes "3" and <true/> becomes "true".
const char* const kExpected =
    "{count=\"42\",list=[\"a\",\"1\",{deep=\"x\"}],name=\"Kelmora\",neg=\"-7\","
    "nested={empty=[],inner={k=\"v\"}},no=\"false\",ratio=\"2.5\",whole=\"3\",yes=\"true\"}";

// The same structure as kXmlPlist, as a binary property list.
std::string binaryTwin()
{
    BinaryPlistBuilder b;
    // Reserving the root first gives it index 0, so its references point forward to objects added
    // later. Its bytes are filled in by set() once those indices are known.
    int root = b.placeholder();
    int list = b.array({b.ascii("a"), b.integer(1, 0), b.dict({{b.ascii("deep"), b.ascii("x")}})});
    int inner = b.dict({{b.ascii("k"), b.ascii("v")}});
    int nested = b.dict({{b.ascii("inner"), inner}, {b.ascii("empty"), b.array({})}});
    // Each pair is a key index and a value index. -7 takes the eight-byte form because that width
    // carries a sign; the shorter ones are read as unsigned, as the u8 case in
    // BinaryLeafConversions shows.
    std::vector<std::pair<int, int>> entries = {
        {b.ascii("name"), b.ascii("Kelmora")},
        {b.ascii("count"), b.integer(42, 1)},
        {b.ascii("neg"), b.integer(static_cast<uint64_t>(-7), 3)},
        {b.ascii("ratio"), b.real(2.5)},
        {b.ascii("whole"), b.real(3.0)},
        {b.ascii("yes"), b.boolean(true)},
        {b.ascii("no"), b.boolean(false)},
        {b.ascii("list"), list},
        {b.ascii("nested"), nested},
    };
    // Encoded by hand because dict() would append a new object instead of filling the reserved
    // one. Nine entries give the byte 0xD9, then nine key references, then nine value references:
    // 19 bytes.
    BinaryPlistBuilder::Bytes rootBytes = BinaryPlistBuilder::withCount(0xD, entries.size());
    for (auto& e : entries) rootBytes.push_back(static_cast<uint8_t>(e.first));
    for (auto& e : entries) rootBytes.push_back(static_cast<uint8_t>(e.second));
    b.set(root, rootBytes);
    return b.build(root);
}

// Gives each test a fresh bundle directory, a reset engine and a baseline for the leak check.
class PlistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset must come before the baseline is read, so that objects left by an earlier
        // test, or made by the reset itself, do not distort the later comparison.
        testsupport::resetEngineCore();
        CCFileUtils::setResourcePath(bundle.path());
        m_baseline = CCObject::liveObjectCount();
    }
    void TearDown() override { testsupport::resetEngineCore(); }

    static CCDictionary* fromBytes(const std::string& bytes)
    {
        // The length is passed explicitly because binary lists contain zero bytes, which would end
        // a C string early.
        return CCFileUtils::dictionaryWithData(bytes.data(), static_cast<int>(bytes.size()));
    }
    // Drains the pool; every object the reader made must be gone.
    void expectNoLeftovers(const std::string& what)
    {
        // Dictionaries obtained earlier in the test are gone after this call, so dump them or read
        // their counts first.
        CCPoolManager::getInstance()->finalize();
        EXPECT_EQ(m_baseline, CCObject::liveObjectCount()) << what;
    }

    testsupport::TempDir bundle;
    long m_baseline = 0;
};

TEST_F(PlistTest, XmlLoadsFromFileAndFromMemory)
{
    bundle.write("conf/config.plist", kXmlPlist);
    CCDictionary* fromFile = CCFileUtils::dictionaryWithContentsOfFile("conf/config.plist");
    ASSERT_NE(nullptr, fromFile);
    // The result belongs to the autorelease pool, not to the caller. That is why the tests release
    // nothing themselves and draining the pool is enough.
    EXPECT_TRUE(fromFile->isManaged());
    EXPECT_EQ(kExpected, dump(fromFile));
    EXPECT_EQ(kExpected, dump(fromBytes(kXmlPlist)));
    expectNoLeftovers("xml");
}

TEST_F(PlistTest, BinaryLoadsLikeXml)
{
    std::string bin = binaryTwin();
    EXPECT_EQ(kExpected, dump(fromBytes(bin)));
    // Neither the call nor the file extension says which encoding is used, so the reader has to
    // tell binary from XML by the content.
    std::string path = bundle.write("remote.plist", bin);
    EXPECT_EQ(kExpected, dump(CCFileUtils::dictionaryWithContentsOfFile(path.c_str())));
    expectNoLeftovers("binary");
}

TEST_F(PlistTest, XmlLeafConversions)
{
    struct Case {
        const char* element;
        const char* expected;
    };
    // The integer cases reach both ends of the accepted range: 18446744073709551615 is the largest
    // unsigned 64-bit value and -9223372036854775808 the smallest signed one. Hexadecimal 0x1F is
    // 1 * 16 + 15 = 31. Base64 may be split by whitespace: "aGVs" gives "hel" and "bG8=" gives
    // "lo". Strings keep their spaces, unlike numbers.
    const Case cases[] = {
        {"<string></string>", "\"\""},
        {"<string/>", "\"\""},
        {"<string>a &amp; b &#x41;</string>", "\"a & b A\""},
        {"<string><![CDATA[<raw>]]></string>", "\"<raw>\""},
        {"<string>  keep  spaces </string>", "\"  keep  spaces \""},
        {"<integer>18446744073709551615</integer>", "\"18446744073709551615\""},
        {"<integer>-9223372036854775808</integer>", "\"-9223372036854775808\""},
        {"<integer>0x1F</integer>", "\"31\""},
        {"<integer>+5</integer>", "\"5\""},
        {"<real>0.1</real>", "\"0.1\""},
        {"<real>-2.25</real>", "\"-2.25\""},
        {"<real>1e3</real>", "\"1000\""},
        {"<real>-0.0</real>", "\"0\""},
        {"<real>1e300</real>", "\"1e+300\""},
        {"<date>2012-05-01T10:20:30Z</date>", "\"2012-05-01T10:20:30Z\""},
        {"<data>aGVs\n  bG8=</data>", "\"hello\""},
        {"<data></data>", "\"\""},
    };
    for (const auto& c : cases) {
        // The wrapper has neither an XML declaration nor a DOCTYPE, so the reader must not depend
        // on them.
        std::string doc = std::string("<plist><dict><key>v</key>") + c.element + "</dict></plist>";
        EXPECT_EQ(std::string("{v=") + c.expected + "}", dump(fromBytes(doc))) << c.element;
    }
    // Keys are taken as written; a later duplicate wins.
    EXPECT_EQ("{ a b =\"2\"}", dump(fromBytes("<plist><dict><key> a b </key><string>1</string>"
                                              "<key> a b </key><string>2</string></dict></plist>")));
    // Entities are never loaded or expanded.
    std::string secret = bundle.write("secret.txt", "SECRET");
    // Both the external and the internal reference disappear without failing the parse, which
    // leaves "a" and "b" side by side.
    EXPECT_EQ("{v=\"ab\"}",
              dump(fromBytes("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY ext SYSTEM \"file://" + secret +
                             "\"><!ENTITY int \"INTERNAL\">]><plist><dict><key>v</key>"
                             "<string>a&ext;&int;b</string></dict></plist>")));
    // A bare dictionary root is accepted as well.
    EXPECT_EQ("{k=\"v\"}", dump(fromBytes("<dict><key>k</key><string>v</string></dict>")));
}

TEST_F(PlistTest, BinaryLeafConversions)
{
    BinaryPlistBuilder b;
    std::vector<std::pair<int, int>> e;
    // The three unsigned values have their top bit set, so a signed read would show: 200 would
    // become -56, 60000 would become -5536 and 4000000000 would become -294967296.
    e.push_back({b.ascii("u8"), b.integer(200, 0)});
    e.push_back({b.ascii("u16"), b.integer(60000, 1)});
    e.push_back({b.ascii("u32"), b.integer(4000000000u, 2)});
    e.push_back({b.ascii("i64"), b.integer(static_cast<uint64_t>(-123456789012LL), 3)});
    // Sixteen bytes wide with the upper eight zero, so the value still fits an unsigned 64-bit
    // integer.
    e.push_back({b.ascii("u128"), b.integer(18446744073709551615ULL, 4)});
    e.push_back({b.ascii("f32"), b.add({0x22, 0x3F, 0xC0, 0x00, 0x00})});  // 1.5f
    // Marker 0x33 makes the double a date, counted in seconds from the start of 2001 in UTC; zero
    // is therefore that very moment.
    e.push_back({b.ascii("date"), b.real(0.0, 0x33)});
    // 366 days run one day past the 365 of 2001, giving 2002-01-02. The remaining 61.9 seconds are
    // cut, not rounded, to 00:01:01.
    e.push_back({b.ascii("date2"), b.real(3600.0 * 24 * 366 + 61.9, 0x33)});
    // The explicit length 3 keeps the embedded zero byte, which must also survive conversion to a
    // string.
    e.push_back({b.ascii("bytes"), b.data(std::string("a\0b", 3))});
    // The payload is big-endian: 0x01 * 256 + 0x02 = 258.
    e.push_back({b.ascii("uid"), b.add({0x81, 0x01, 0x02})});
    // "Ä€" plus U+1F600 as a surrogate pair, and a lone surrogate.
    e.push_back({b.ascii("utf16"), b.utf16({0x00C4, 0x20AC, 0xD83D, 0xDE00, 0xD800})});
    e.push_back({b.utf16({0x006B, 0x00E9}), b.ascii("key in utf16")});
    // A byte above 0x7F in a single-byte string is read as Latin-1, so 0xE9 comes out as the two
    // UTF-8 bytes C3 A9.
    e.push_back({b.ascii("latin1"), b.add({0x51, 0xE9})});
    e.push_back({b.ascii("null"), b.add({0x00})});
    // Twenty characters do not fit the four-bit count in the marker, so this covers the separate
    // count integer.
    e.push_back({b.ascii("long"), b.ascii(std::string(20, 'z'))});
    // A null inside an array leaves no slot behind: two references yield one element.
    e.push_back({b.ascii("arr"), b.array({b.add({0x00}), b.ascii("kept")})});
    int root = b.dict(e);
    CCDictionary* d = fromBytes(b.build(root));
    auto value = [&](const char* key) { return dump(d->objectForKey(key)); };
    EXPECT_EQ("\"200\"", value("u8"));
    EXPECT_EQ("\"60000\"", value("u16"));
    EXPECT_EQ("\"4000000000\"", value("u32"));
    EXPECT_EQ("\"-123456789012\"", value("i64"));
    EXPECT_EQ("\"18446744073709551615\"", value("u128"));
    EXPECT_EQ("\"1.5\"", value("f32"));
    EXPECT_EQ("\"2001-01-01T00:00:00Z\"", value("date"));
    EXPECT_EQ("\"2002-01-02T00:01:01Z\"", value("date2"));
    // Length 5 is the three data bytes plus the two quotes that dump() adds.
    EXPECT_EQ(std::string("\"a\0b\"", 5), value("bytes"));
    EXPECT_EQ("\"258\"", value("uid"));
    // The surrogate pair becomes one four-byte sequence, F0 9F 98 80, while the lone surrogate is
    // replaced by U+FFFD, EF BF BD.
    EXPECT_EQ("\"\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\"", value("utf16"));
    EXPECT_EQ("\"key in utf16\"", value("k\xC3\xA9"));
    EXPECT_EQ("\"\xC3\xA9\"", value("latin1"));
    EXPECT_EQ("null", value("null"));
    EXPECT_EQ("\"" + std::string(20, 'z') + "\"", value("long"));
    EXPECT_EQ("[\"kept\"]", value("arr"));
}

TEST_F(PlistTest, BadInputGivesEmptyDictionary)
{
    const std::string bin = binaryTwin();
    // Overwrites one byte counted from the end of the file. The trailer is the last 32 bytes, so
    // 32 - 6 reaches its byte 6, the offset size, and 32 - 7 its byte 7, the reference size.
    auto patched = [&](size_t fromEnd, uint8_t value) {
        std::string s = bin;
        s[s.size() - fromEnd] = static_cast<char>(value);
        return s;
    };
    // Replaces one of the eight-byte trailer fields: object count at 8, top object at 16, offset
    // table position at 24, matching the order in which build() writes them.
    auto trailerField = [&](size_t offsetInTrailer, uint64_t value) {
        std::string s = bin;
        std::string field;
        BinaryPlistBuilder::appendBig(field, value);
        s.replace(s.size() - 32 + offsetInTrailer, 8, field);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // binaryTwin() holds 30 objects and its offset table starts at byte 156. Top object 1000
    // therefore does not exist, and table position 2 falls inside the eight-byte header. The byte
    // 33 from the end is the last one-byte table entry; 0xF0 moves that object to 240, beyond the
    // table's start. The integer overflow case is exactly 2^64, one above the largest accepted
    // value.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"garbage", "\x01\x02garbage\xff\xfe"},
        {"text", "hello world"},
        {"xml not plist values", "<plist><dict><key>a</key><foo/></dict></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"bad integer", "<plist><dict><key>a</key><integer>12abc</integer></dict></plist>"},
        {"integer overflow", "<plist><dict><key>a</key><integer>18446744073709551616</integer></dict></plist>"},
        {"bad real", "<plist><dict><key>a</key><real>x</real></dict></plist>"},
        {"bad base64", "<plist><dict><key>a</key><data>@@@@</data></dict></plist>"},
        {"element inside string", "<plist><dict><key>a</key><string>x<b/></string></dict></plist>"},
        {"unclosed", "<plist><dict><key>a</key><string>x</string>"},
        {"root array", "<plist><array><string>a</string></array></plist>"},
        {"root string", "<plist><string>a</string></plist>"},
        {"other bplist version", "bplist01" + bin.substr(8)},
        {"offset size 0", patched(32 - 6, 0)},
        {"ref size 0", patched(32 - 7, 0)},
        {"no objects", trailerField(8, 0)},
        {"too many objects", trailerField(8, 1ULL << 40)},
        {"top out of range", trailerField(16, 1000)},
        {"table outside file", trailerField(24, 1ULL << 62)},
        {"table inside header", trailerField(24, 2)},
        {"object offset past table", patched(33, 0xF0)},
    };
    for (const auto& c : cases) {
        CCDictionary* d = fromBytes(c.bytes);
        ASSERT_NE(nullptr, d) << c.name;
        EXPECT_EQ(0u, d->count()) << c.name;
        // Draining after each case ties a leak to the input that caused it. It also frees d, so it
        // has to come last.
        expectNoLeftovers(c.name);
    }
    // A null pointer with a positive length, a negative length and a missing file follow the same
    // rule: an empty dictionary that can be used without a null check.
    EXPECT_EQ(0u, CCFileUtils::dictionaryWithData(nullptr, 10)->count());
    EXPECT_EQ(0u, CCFileUtils::dictionaryWithData("abc", -1)->count());
    EXPECT_EQ(0u, CCFileUtils::dictionaryWithContentsOfFile("missing.plist")->count());
}

TEST_F(PlistTest, TruncatedInputGivesEmptyDictionary)
{
    const std::string inputs[] = {kXmlPlist, binaryTwin()};
    for (const auto& full : inputs) {
        // Every cut that loses the closing tag or the trailer is invalid.
        for (size_t len = 0; len + 10 < full.size(); ++len) {
            // The smallest loss tested is 11 bytes. Cutting only the final newline of the XML
            // would leave a complete document, so the margin goes past that newline and the
            // eight-character closing tag.
            EXPECT_EQ(0u, fromBytes(full.substr(0, len))->count()) << len;
        }
        std::string path = bundle.write("cut.plist", full.substr(0, full.size() / 2));
        EXPECT_EQ(0u, CCFileUtils::dictionaryWithContentsOfFile(path.c_str())->count());
    }
    expectNoLeftovers("truncated");
}

TEST_F(PlistTest, BinaryStructuralAttacksAreRejected)
{
    struct Case {
        const char* name;
        // Builds the input only when its case runs; each builder is local, so object indices start
        // at 0 again.
        std::function<std::string()> make;
    };
    const Case cases[] = {
        {"array containing itself",
         [] {
             BinaryPlistBuilder b;
             int root = b.placeholder();
             int arr = b.placeholder();
             // With root at 0 and the array at 1, the bytes are A1 01: one element, which refers
             // to the array itself. Following it naively would never end.
             b.set(arr, {0xA1, static_cast<uint8_t>(arr)});
             b.set(root, {0xD1, static_cast<uint8_t>(b.ascii("k")), static_cast<uint8_t>(arr)});
             return b.build(root);
         }},
        {"dictionary cycle through a child",
         [] {
             BinaryPlistBuilder b;
             int root = b.placeholder();
             int key = b.ascii("k");
             // The loop closes through a second object, root to array to root, so comparing an
             // object only with its direct child would miss it.
             b.set(root, {0xD1, static_cast<uint8_t>(key), static_cast<uint8_t>(b.array({root}))});
             return b.build(root);
         }},
        {"reference to a missing object",
         [] {
             BinaryPlistBuilder b;
             int root = b.placeholder();
             // Index 0xEE is 238, but only objects 0 and 1 exist.
             b.set(root, {0xD1, static_cast<uint8_t>(b.ascii("k")), 0xEE});
             return b.build(root);
         }},
        {"count beyond the buffer",
         [] {
             BinaryPlistBuilder b;
             int root = b.placeholder();
             // An ASCII string whose count is an eight-byte integer, 0x7FFFFFFF, with no
             // characters after it. The count has to be checked against the remaining bytes before
             // it is used.
             int big = b.add({0x5F, 0x13, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF});
             b.set(root, {0xD1, static_cast<uint8_t>(b.ascii("k")), static_cast<uint8_t>(big)});
             return b.build(root);
         }},
        {"dictionary key that is not a string",
         [] {
             BinaryPlistBuilder b;
             int root = b.dict({{b.integer(1, 0), b.ascii("v")}});
             return b.build(root);
         }},
        {"nesting too deep",
         [] {
             BinaryPlistBuilder b;
             int inner = b.array({});
             // The 200 arrays plus the innermost one, the key and the dictionary make 203 objects,
             // which still fit one-byte references, so depth is the only thing wrong here.
             for (int i = 0; i < 200; ++i) inner = b.array({inner});
             return b.build(b.dict({{b.ascii("k"), inner}}));
         }},
        {"shared arrays that would expand exponentially",
         [] {
             BinaryPlistBuilder b;
             int inner = b.ascii("x");
             // Each level refers twice to the one below, so 63 objects would expand to 2^60
             // strings. No cycle exists; the reader must bound the total work, not just look for
             // loops.
             for (int i = 0; i < 60; ++i) inner = b.array({inner, inner});
             return b.build(b.dict({{b.ascii("k"), inner}}));
         }},
        {"date out of range",
         [] {
             BinaryPlistBuilder b;
             return b.build(b.dict({{b.ascii("k"), b.real(1e300, 0x33)}}));
         }},
        {"unknown marker",
         [] {
             BinaryPlistBuilder b;
             return b.build(b.dict({{b.ascii("k"), b.add({0xF0})}}));
         }},
    };
    for (const auto& c : cases) {
        CCDictionary* d = fromBytes(c.make());
        EXPECT_EQ(0u, d->count()) << c.name << ": " << dump(d);
        expectNoLeftovers(c.name);
    }
}

TEST_F(PlistTest, WorkerThreadsParseWithTheirOwnPools)
{
    const std::string bin = binaryTwin();
    std::vector<std::thread> workers;
    // Each worker writes only its own element, so no lock is needed. With vector<bool>
    // neighbouring elements could share a byte and the writes would race.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            // The scope gives the thread its own pool and must enclose the parsing, so that the
            // temporary dictionaries are released before the thread ends.
            CCAutoreleaseScope pool;
            for (int i = 0; i < 25; ++i) {
                // Even rounds parse XML and odd ones binary, 13 and 12 per thread; the comparison
                // adds 1 for each match.
                good[t] += dump(fromBytes(i % 2 ? bin : std::string(kXmlPlist))) == kExpected;
            }
        });
    }
    // The results and the object count may be read only after the joins.
    for (auto& w : workers) w.join();
    EXPECT_EQ((std::vector<int>{25, 25, 25, 25}), good);
    expectNoLeftovers("threads");
}

TEST_F(PlistTest, SharedLeavesAndSubtreesAreCopiedPerUse)
{
    BinaryPlistBuilder b;
    int shared = b.dict({{b.ascii("k"), b.ascii("v")}});
    int root = b.dict({{b.ascii("a"), shared}, {b.ascii("b"), shared}});
    CCDictionary* d = fromBytes(b.build(root));
    EXPECT_EQ("{a={k=\"v\"},b={k=\"v\"}}", dump(d));
    // Equal content is not enough: each reference gets an object of its own, so changing one
    // branch cannot alter the other.
    EXPECT_NE(d->objectForKey("a"), d->objectForKey("b"));
}

}  // namespace

/*
 * Checks the events that CCSAXParser reports and the inputs it refuses. A Recorder set as
 * delegator turns callbacks into lines of text, which the tests compare with the expected order.
 * The fixture initialises one parser per test and points the resource path at a temporary bundle,
 * so files can be parsed by relative name. Includer extends the recorder by starting a second
 * parser from within a callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "CCSAXParser.h"
#include "test_support.h"

using namespace cocos2d;

namespace {

// Writes every event as one line: "<name a=1 b=2", "'text'", ">name".
class Recorder : public CCSAXDelegator {
public:
    void startElement(void* ctx, const char* name, const char** atts) override
    {
        contexts.push_back(ctx);
        std::string line = std::string("<") + name;
        // The array alternates names and values and ends with a null pointer; the array pointer
        // itself may be null, so both are tested.
        for (const char** a = atts; a && *a; a += 2) line += std::string(" ") + a[0] + "=" + a[1];
        events.push_back(line);
    }
    void endElement(void* ctx, const char* name) override
    {
        contexts.push_back(ctx);
        events.push_back(std::string(">") + name);
    }
    void textHandler(void* ctx, const char* s, int len) override
    {
        contexts.push_back(ctx);
        // The text is taken by length, without relying on a terminating zero.
        std::string text(s, static_cast<size_t>(len));
        // Indentation between tags also arrives as text. Dropping whitespace-only runs keeps the
        // expected lists short, but the context is still recorded for them.
        if (text.find_first_not_of(" \n\t") != std::string::npos) events.push_back("'" + text + "'");
    }

    std::vector<std::string> events;
    std::vector<void*> contexts;
};

class SAXParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        CCFileUtils::setResourcePath(bundle.path());
        // A failed init ends the test here, before a parser that was not set up is used.
        ASSERT_TRUE(parser.init("UTF-8"));
        parser.setDelegator(&recorder);
    }
    void TearDown() override { testsupport::resetEngineCore(); }

    bool parseText(const std::string& xml) { return parser.parse(xml.data(), static_cast<unsigned int>(xml.size())); }

    testsupport::TempDir bundle;
    CCSAXParser parser;
    Recorder recorder;
};

TEST_F(SAXParserTest, ReportsElementsAttributesAndTextInDocumentOrder)
{
    // The attribute value &lt;&amp;#38; must become <&#38; because entities are expanded once and
    // the result is not scanned again. Escaped text and the CDATA section after it form a single
    // text event.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- sprite sheet -->\n"
        "<questdb version=\"2\">\n"
        "  <quest id=\"q1\" name=\"A &amp; B &#38; &lt;&amp;#38;\" empty=\"\">Fetch &lt;wood&gt; now<![CDATA[ & "
        "<more>]]></quest>\n"
        "  <sprite n=\"tile_1x1\" x=\"0\" y=\"16\"/>\n"
        "  <z:item xmlns:z=\"urn:z\" z:k=\"v\">t</z:item>\n"
        "</questdb>\n";
    ASSERT_TRUE(parseText(xml));
    // A self-closing element still reports both a start and an end. Namespace prefixes and xmlns
    // attributes are passed on as written, and the XML comment gives no event.
    const std::vector<std::string> expected = {
        "<questdb version=2",
        "<quest id=q1 name=A & B & <&#38; empty=",
        "'Fetch <wood> now & <more>'",
        ">quest",
        "<sprite n=tile_1x1 x=0 y=16",
        ">sprite",
        "<z:item xmlns:z=urn:z z:k=v",
        "'t'",
        ">z:item",
        ">questdb",
    };
    EXPECT_EQ(expected, recorder.events);
    // The context handed to each callback is the parser itself, not the delegator.
    for (void* ctx : recorder.contexts) EXPECT_EQ(static_cast<void*>(&parser), ctx);
}

TEST_F(SAXParserTest, TextBetweenTagsArrivesInOneCall)
{
    std::string body(100000, 'x');
    body += "&amp;" + std::string(100000, 'y');
    ASSERT_TRUE(parseText("<a>" + body + "</a>"));
    // Start, text and end make exactly three events. Were the 200001 characters delivered in
    // pieces, the recorder would list each piece and the count would be higher.
    ASSERT_EQ(3u, recorder.events.size());
    EXPECT_EQ("'" + std::string(100000, 'x') + "&" + std::string(100000, 'y') + "'", recorder.events[1]);
}

TEST_F(SAXParserTest, MalformedXmlReturnsFalse)
{
    // Covers empty input, bad nesting, a second root, a repeated attribute, an unquoted value, an
    // undefined entity, bytes that are not UTF-8 and text after the root. The same parser goes
    // through them all without a new init().
    const char* cases[] = {
        "",
        "   ",
        "not xml at all",
        "<a><b></a>",
        "<a>",
        "<a></a><b></b>",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=1/>",
        "<a>&undefined;</a>",
        "<a>\xff\xfe</a>",
        "<?xml version=\"1.0\"?><a>text</a>trailing",
    };
    for (const char* xml : cases) {
        EXPECT_FALSE(parseText(xml)) << xml;
    }
    EXPECT_FALSE(parser.parse(nullptr, 10));
}

TEST_F(SAXParserTest, ExternalEntitiesAreNeverRead)
{
    std::string secret = bundle.write("secret.txt", "SECRET");
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY ext SYSTEM \"file://" + secret + "\">]>\n<a>&ext;</a>";
    parseText(xml);
    // Only the absence of the file's content matters; whether the parse succeeds is left open.
    for (const auto& e : recorder.events) EXPECT_EQ(std::string::npos, e.find("SECRET")) << e;
}

TEST_F(SAXParserTest, ParsesFilesUnderTheBundle)
{
    bundle.write("data/tiles.xml", "<list><sprite n=\"a\"/></list>");
    ASSERT_TRUE(parser.parse("data/tiles.xml"));
    EXPECT_EQ((std::vector<std::string>{"<list", "<sprite n=a", ">sprite", ">list"}), recorder.events);

    // The capture starts after the successful parse, so it covers just the missing file. With
    // popup notification off, the failure shows in the return value alone and nothing is logged.
    testsupport::LogCapture log;
    CCFileUtils::setIsPopupNotify(false);
    EXPECT_FALSE(parser.parse("data/missing.xml"));
    EXPECT_TRUE(log.lines().empty());
}

// An include element parses another file with a parser of its own from inside a callback.
class Includer : public Recorder {
public:
    void startElement(void* ctx, const char* name, const char** atts) override
    {
        // Recording comes before the nested parse, so the included file's events appear between
        // the start and the end of the include element.
        Recorder::startElement(ctx, name, atts);
        if (std::string(name) == "include" && atts && atts[0] && std::string(atts[0]) == "file") {
            // The outer parser is still in the middle of its own parse, so the nested one needs
            // separate state. Both report to this recorder, and an inner failure is only noted,
            // not passed on.
            CCSAXParser inner;
            inner.init("UTF-8");
            inner.setDelegator(this);
            includeResults.push_back(inner.parse(atts[1]));
        }
    }
    std::vector<bool> includeResults;
};

TEST_F(SAXParserTest, ParsersNestInsideCallbacks)
{
    bundle.write("inner.xml", "<questdb><quest id=\"inner\"/></questdb>");
    bundle.write("broken.xml", "<questdb><quest>");
    Includer includer;
    parser.setDelegator(&includer);
    ASSERT_TRUE(
        parseText("<questdb><include file=\"inner.xml\"/><include file=\"broken.xml\"/>"
                  "<quest id=\"outer\"/></questdb>"));
    // The broken file fails by itself; the outer parse goes on to the next element and still
    // succeeds.
    EXPECT_EQ((std::vector<bool>{true, false}), includer.includeResults);
    // Events are delivered while parsing, so broken.xml contributes its two start events, without
    // matching ends, before its error is found.
    const std::vector<std::string> expected = {
        "<questdb", "<include file=inner.xml",
        "<questdb", "<quest id=inner",
        ">quest",   ">questdb",
        ">include", "<include file=broken.xml",
        "<questdb", "<quest",
        ">include", "<quest id=outer",
        ">quest",   ">questdb",
    };
    EXPECT_EQ(expected, includer.events);
}

TEST_F(SAXParserTest, WorksWithoutDelegator)
{
    parser.setDelegator(nullptr);
    // Without a delegator the callbacks have no receiver, yet the return value must still tell
    // well-formed input from malformed.
    EXPECT_TRUE(parseText("<a b=\"c\">d</a>"));
    EXPECT_FALSE(parseText("<a>"));
    EXPECT_FALSE(parser.init("no-such-encoding"));
}

}  // namespace

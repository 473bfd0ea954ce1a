/*
 * Checks the conversion of JSON text into cocos2d objects and the search for a key in the nested
 * result. Objects become dictionaries, arrays become arrays and scalars become strings, and a
 * textual dump lets whole trees be compared in one step. The engine core is reset around each
 * test.
 */
#include "zkutil/json.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "CCArray.h"
#include "CCAutoreleasePool.h"
#include "CCString.h"
#include "object_dump.h"
#include "test_support.h"
#include "zkutil/dictionary_extensions.h"

using namespace cocos2d;
using zkutil::CCDictionaryExtensions;

namespace {

std::string show(CCObject* o)
{
    return testsupport::dumpObject(o);
}

class JsonTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetEngineCore(); }
    void TearDown() override { testsupport::resetEngineCore(); }
};

}  // namespace

TEST_F(JsonTest, ConversionTable)
{
    // Reals are rounded to whole numbers, with halves going to the even neighbour: 3.7 gives 4,
    // 2.5 gives 2, and -0.4 gives -0 with its sign kept. A JSON null becomes an empty array, and
    // the last value of a repeated key wins. Text that does not parse dumps as a question mark.
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        {"true", "\"true\""},
        {"false", "\"false\""},
        {"3.7", "\"4\""},
        {"2.5", "\"2\""},
        {"-0.4", "\"-0\""},
        {"null", "[]"},
        {"\"text\"", "\"text\""},
        {"-12", "\"-12\""},
        {"3000000000", "\"3000000000\""},
        {"18446744073709551615", "\"18446744073709551615\""},
        {"[]", "[]"},
        {"{}", "{}"},
        {"{\"a\": 1, \"b\": [true, null], \"c\": 2.5}", "{a=\"1\",b=[\"true\",[]],c=\"2\"}"},
        {"{\"o\": {\"p\": {\"q\": \"deep\"}}, \"a\": [{\"x\": 1}]}", "{a=[{x=\"1\"}],o={p={q=\"deep\"}}}"},
        {"// comment\n{\"k\": /* inline */ \"v\"}", "{k=\"v\"}"},
        {"{\"k\": 1, \"k\": 2}", "{k=\"2\"}"},
        {"", "?"},
        {"{", "?"},
        {"[1, 2", "?"},
        {"nonsense", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.expected, show(zkutil::jsonToObject(c.json)));
    }
    EXPECT_EQ("?", show(zkutil::jsonToObject(nullptr)));
}

TEST_F(JsonTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // A parser or converter that recursed once per bracket without a limit would need 200000
    // nested calls here.
    const int depth = 200000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ("?", show(zkutil::jsonToObject(deep.c_str())));
    // Objects are tried as well as arrays, so the limit has to hold for both kinds of nesting.
    const std::string deepObjects = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "{\"a\":";
        s += "1";
        s += std::string(100000, '}');
        return s;
    }();
    EXPECT_EQ("?", show(zkutil::jsonToObject(deepObjects.c_str())));
    // Nesting within the limit converts.
    const int allowed = zkutil::kJsonMaxDepth - 1;
    const std::string ok = std::string(allowed, '[') + std::string(allowed, ']');
    // The cast checks that a real array came back, as refused text also yields an object and a
    // plain null check would not tell them apart.
    EXPECT_NE(nullptr, dynamic_cast<CCArray*>(zkutil::jsonToObject(ok.c_str())));
}

TEST_F(JsonTest, DictionaryWithJsonHoldsTheRootEntry)
{
    CCDictionary* d = CCDictionaryExtensions::dictionaryWithJSON("{\"id\": 7}");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("{root={id=\"7\"}}", show(d));
    // The root entry is present even when the text does not parse; it then holds the same value as
    // a failed conversion.
    EXPECT_EQ("{root=?}", show(CCDictionaryExtensions::dictionaryWithJSON("][")));
}

TEST_F(JsonTest, FindDictionaryForKeySearchesInAscendingKeyOrderAndIntoArrays)
{
    // The value found may be of any type, a string as well as a dictionary. In the list case, 1 is
    // skipped, the array inside the array is not entered, and {"y": 0} lacks the key, so the
    // result is "second" and not "inner". A key that is nowhere found gives null.
    const struct {
        const char* json;
        const char* key;
        const char* expected;
    } cases[] = {
        // Top level wins, whatever its type.
        {"{\"x\": 1, \"a\": {\"x\": 2}}", "x", "\"1\""},
        // The first nested dictionary lacks the key, the second has it.
        {"{\"a\": {\"y\": 1}, \"b\": {\"x\": {\"found\": \"b\"}}}", "x", "{found=\"b\"}"},
        // Ascending key order, not the order in the text.
        {"{\"z\": {\"x\": \"z\"}, \"m\": {\"x\": \"m\"}}", "x", "\"m\""},
        // Depth first: a's nested dictionary comes before b.
        {"{\"b\": {\"x\": \"b\"}, \"a\": {\"deeper\": {\"x\": \"a\"}}}", "x", "\"a\""},
        // Dictionaries inside arrays, in order; other elements skipped.
        {"{\"list\": [1, [{\"x\": \"inner\"}], {\"y\": 0}, {\"x\": \"second\"}]}", "x", "\"second\""},
        {"{\"a\": {\"b\": [ {\"c\": 1} ]}}", "x", "null"},
        {"{}", "x", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto* d = dynamic_cast<CCDictionary*>(zkutil::jsonToObject(c.json));
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.expected, show(CCDictionaryExtensions::findDictionaryForKey(d, c.key)));
    }
    EXPECT_EQ(nullptr, CCDictionaryExtensions::findDictionaryForKey(nullptr, "x"));
}

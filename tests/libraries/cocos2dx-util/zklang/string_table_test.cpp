/*
 * Checks the shared string table and the free functions that look texts up in it. The fixture
 * fills a fresh table with four entries before each test and purges it afterwards, so neither
 * inserted texts nor recorded misses carry over. The tests cover insertion, the fallback to the
 * key, placeholder filling and the list of missing keys, the last also with lookups from several
 * threads.
 */
#include "zklang/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using zkutil::localize;
using zkutil::localizeWithParams;
using zkutil::StringTable;

class StringTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StringTable::purgeSharedTable();
        StringTable& table = StringTable::sharedTable();
        // {n} occurs twice here so that the cases can tell filling one occurrence per pair from
        // filling them all.
        table.insert("T_BUILD", "Build {b} for {n} gold {n}");
        table.insert("T_CHAIN", "{a} and {b}");
        table.insert("T_PLAIN", "Plain");
        table.insert("T_EMPTY", "");
    }
    void TearDown() override { StringTable::purgeSharedTable(); }
};

TEST_F(StringTableTest, FirstInsertWins)
{
    StringTable& table = StringTable::sharedTable();
    EXPECT_FALSE(table.insert("T_PLAIN", "Other"));
    EXPECT_TRUE(table.insert("T_NEW", "New"));
    EXPECT_EQ(localize("T_PLAIN"), "Plain");
    EXPECT_EQ(localize("T_NEW"), "New");
}

TEST_F(StringTableTest, MissingKeyShowsKey)
{
    EXPECT_EQ(localize("T_MISSING"), "T_MISSING");
    EXPECT_EQ(localize(""), "");
    EXPECT_EQ(localize("T_EMPTY"), "");
    // The result owns its text: a temporary key does not dangle.
    std::string shown = localize(std::string("T_TEMP") + "_KEY");
    EXPECT_EQ(shown, "T_TEMP_KEY");
    // The purge also drops the entries from SetUp, so a key that had a text before now falls back
    // to itself.
    StringTable::purgeSharedTable();
    EXPECT_EQ(localize("T_PLAIN"), "T_PLAIN");
}

TEST_F(StringTableTest, PlaceholderTable)
{
    struct Case {
        std::string actual;
        const char* expected;
    };
    // Pairs are applied in the order given, and each fills the first occurrence left in the text.
    // With n=1 then n=2, the first {n} becomes 1 and the second 2. In T_CHAIN, a={b} gives "{b}
    // and {b}", and b=B then fills the first of these, giving "B and {b}". A key without a text
    // comes back unfilled, even if it contains a placeholder.
    const Case cases[] = {
        {localizeWithParams("T_BUILD", "n", "5", "b", "Mill", nullptr), "Build Mill for 5 gold {n}"},
        {localizeWithParams("T_BUILD", nullptr), "Build {b} for {n} gold {n}"},
        {localizeWithParams("T_BUILD", "n", "1", "n", "2", nullptr), "Build {b} for 1 gold 2"},
        {localizeWithParams("T_BUILD", "x", "unused", nullptr), "Build {b} for {n} gold {n}"},
        // A replacement is subject to the pairs after it, not to those before.
        {localizeWithParams("T_CHAIN", "a", "{b}", "b", "B", nullptr), "B and {b}"},
        {localizeWithParams("T_CHAIN", "b", "{a}", "a", "A", nullptr), "A and {a}"},
        {localizeWithParams("T_MISSING", "n", "5", nullptr), "T_MISSING"},
        {localizeWithParams("T_MIS{n}", "n", "5", nullptr), "T_MIS{n}"},
        {localizeWithParams("T_PLAIN", "n", "5", nullptr), "Plain"},
        // A pair cut short by a null value fills an empty text and ends the list.
        {localizeWithParams("T_CHAIN", "a", static_cast<const char*>(nullptr)), " and {b}"},
        {localizeWithParams(static_cast<const char*>(nullptr), nullptr), ""},
        {localizeWithParams(std::string("T_BUILD"), {{"b", "Farm"}, {"n", "9"}}), "Build Farm for 9 gold {n}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(StringTableTest, RecordsMissingKeysOfLookupsOnly)
{
    StringTable& table = StringTable::sharedTable();
    EXPECT_TRUE(table.getMissingKeys().empty());

    localize("T_ZULU");
    localize("T_ALPHA");
    localize("T_ZULU");
    localize("T_PLAIN");
    localize("");  // an empty key is no text the bundle lacks
    localizeWithParams("T_WITH_PARAMS", "n", "1", nullptr);
    localizeWithParams(std::string("T_BUILD"), {{"b", "Mill"}});
    // Probes that may miss by design record nothing.
    EXPECT_EQ(zkutil::localizeOptional("T_PROBE"), "T_PROBE");
    EXPECT_EQ(zkutil::localizeOptional("T_PLAIN"), "Plain");
    EXPECT_EQ(table.find("T_FOUND_NOT"), nullptr);
    EXPECT_FALSE(table.contains("T_CONTAINED_NOT"));

    // The list is sorted and free of duplicates: T_ZULU was asked for first and twice, yet appears
    // once and last.
    const std::vector<std::string> expected = {"T_ALPHA", "T_WITH_PARAMS", "T_ZULU"};
    EXPECT_EQ(table.getMissingKeys(), expected);

    // A key added later is still listed: it was missing when asked for.
    table.insert("T_ALPHA", "Alpha");
    EXPECT_EQ(table.getMissingKeys(), expected);

    table.clearMissingKeys();
    EXPECT_TRUE(table.getMissingKeys().empty());
    localize("T_AGAIN");
    // Clearing the table empties the record of misses too; T_AGAIN is looked up just before so
    // that there is something to drop.
    table.clear();
    EXPECT_TRUE(table.getMissingKeys().empty());
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(StringTableTest, MissingKeysFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                // The numbers run from 0 to 799 and wrap at 300, so threads overlap: thread 0 asks
                // for 0 to 199, thread 1 for 200 to 299 and then 0 to 99.
                localize("T_THREAD_" + std::to_string((t * 200 + i) % 300));
                localize("T_PLAIN");
            }
        });
    }
    // The threads must end before the list is read and before TearDown purges the table they use.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(StringTable::sharedTable().getMissingKeys().size(), 300u);
}

// The rules under the compose view and the friend picker: the SNS length of a text, mentions,
// the paged friend fetch with its stops for untrusted pages, the cached list, and the picker's
// sections, order and search.
#include <gtest/gtest.h>

#include "nubo4/nubo4_sns_share_support.h"

namespace {

std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The two name fields differ by the "n_" prefix, so a test can tell which one the code read: "Ann"
// gives screen_name "Ann" and name "n_Ann". An empty spell leaves the key out altogether instead
// of storing an empty string.
Json::Value friendOf(const std::string& screenName, const std::string& spell)
{
    Json::Value f;
    f["screen_name"] = screenName;
    f["name"] = "n_" + screenName;
    if (!spell.empty()) f["screen_name_spell"] = spell;
    return f;
}

// The friends are numbered from first, so page(450, 400, 200, 200) holds f200 to f399. The total
// and the cursor are set apart from the count, which lets a test build pages that contradict
// themselves.
Json::Value page(int total, int next, int first, int count)
{
    Json::Value p;
    p["total_number"] = total;
    p["next_cursor"] = next;
    // Set as an array up front, so that a count of 0 gives an empty list and not a missing member.
    p["users"] = Json::Value(Json::arrayValue);
    for (int i = first; i < first + count; ++i) p["users"].append(friendOf("f" + std::to_string(i), "f"));
    return p;
}

TEST(SnsShareSupport, TextLengthCountsWideCharactersWholeAndOthersByHalves)
{
    const std::string han = "\xe4\xb8\xad";        // U+4E2D, three bytes of UTF-8
    const std::string emoji = "\xf0\x9f\x98\x80";  // U+1F600, a surrogate pair
    // Halves are added up and the sum is rounded up: 281 letters make 140.5 and so 141, and one
    // Han character with one letter makes 1.5 and so 2.
    const struct {
        std::string text;
        int length;
    } cases[] = {
        {"", 0},
        {repeat(han, 140), 140},
        {repeat(han, 141), 141},
        {repeat("a", 280), 140},
        {repeat("a", 281), 141},
        {"\xc3\xa9", 1},  // é: one unit of two bytes, half, rounded up
        {emoji, 1},
        {han + "a", 2},
        {"\xff\xfe", 2},  // ill-formed bytes count as replacement characters
    };
    // The message gives the byte count because some of the texts are ill-formed or very long.
    for (const auto& c : cases) EXPECT_EQ(nubo4::snsTextLength(c.text), c.length) << c.text.size() << " bytes";
}

TEST(SnsShareSupport, MentionsAppendOnceWithTheSnsOwnName)
{
    const Json::Value ann = friendOf("Ann", "ann");
    EXPECT_EQ(nubo4::snsMentionName("sina_weibo", ann), "Ann");
    EXPECT_EQ(nubo4::snsMentionName("tencent_weibo", ann), "n_Ann");
    EXPECT_EQ(nubo4::snsTextWithMention("Look", "Ann"), "Look @Ann ");
    // A space already at the end serves as the separator, so no second one is added.
    EXPECT_EQ(nubo4::snsTextWithMention("Look ", "Ann"), "Look @Ann ");
    // A mention that is already in the text leaves it unchanged, trailing space included.
    EXPECT_EQ(nubo4::snsTextWithMention("Look @Ann ", "Ann"), "Look @Ann ");
    EXPECT_EQ(nubo4::snsTextWithMention("Look @Ann ", "Bo"), "Look @Ann @Bo ");
    EXPECT_EQ(nubo4::snsTextWithMention("Look", ""), "Look");
}

TEST(SnsShareSupport, AFetchFollowsGrowingCursorsAndStopsOnUntrustedPages)
{
    {
        // addPage returns the cursor to ask for next, or nullopt once the fetch is over. Here
        // cursors 200 and 400 lead on, and cursor 0 on the third page ends it with 200 + 200 + 50
        // friends.
        nubo4::Nubo4FriendsFetch fetch;
        EXPECT_EQ(fetch.addPage(page(450, 200, 0, 200)), 200);
        EXPECT_EQ(fetch.addPage(page(450, 400, 200, 200)), 400);
        EXPECT_EQ(fetch.addPage(page(450, 0, 400, 50)), std::nullopt);
        ASSERT_EQ(fetch.friends().size(), 450u);
        EXPECT_EQ(fetch.friends()[449]["screen_name"].asString(), "f449");
    }
    {
        // A cursor that does not grow ends the fetch with what came.
        nubo4::Nubo4FriendsFetch fetch;
        // Two friends of 450 leave the total far off, so it is the repeated cursor 200 that stops
        // the fetch. The second page's friends are still kept, 2 + 2 = 4.
        EXPECT_EQ(fetch.addPage(page(450, 200, 0, 2)), 200);
        EXPECT_EQ(fetch.addPage(page(450, 200, 2, 2)), std::nullopt);
        EXPECT_EQ(fetch.friends().size(), 4u);
    }
    {
        // A page without "users", and entries that are no objects.
        nubo4::Nubo4FriendsFetch fetch;
        Json::Value mixed = page(450, 200, 0, 1);
        // The number and the string are dropped one by one; the real friend beside them stays and
        // the cursor is still followed.
        mixed["users"].append(7);
        mixed["users"].append("x");
        EXPECT_EQ(fetch.addPage(mixed), 200);
        Json::Value empty = page(450, 400, 0, 0);
        // Cursor 400 is larger than 200 and the total is not reached, so the missing "users" is
        // what ends the fetch.
        empty.removeMember("users");
        EXPECT_EQ(fetch.addPage(empty), std::nullopt);
        EXPECT_EQ(fetch.friends().size(), 1u);
        EXPECT_EQ(nubo4::Nubo4FriendsFetch().addPage(Json::Value("not a page")), std::nullopt);
    }
    {
        // A server that keeps counting up is cut off after the page limit.
        nubo4::Nubo4FriendsFetch fetch;
        // The cursors run 2, 4, 6 and so on, each larger than the last, and the total of a million
        // is out of reach, so the page limit has to end the loop. The page that gets nullopt is
        // not counted here, which is why the check reads fetch.pages().
        int pages = 0;
        while (fetch.addPage(page(1000000, (pages + 1) * 2, 0, 1))) ++pages;
        EXPECT_EQ(fetch.pages(), nubo4::Nubo4FriendsFetch::kMaxPages);
    }
}

TEST(SnsShareSupport, ACachedListCountsOnlyAsAnArrayOfObjects)
{
    Json::Value good;
    good["friends"].append(friendOf("Ann", "ann"));
    good["nubo4_sdk_versioncode"] = 20010;
    ASSERT_TRUE(nubo4::snsCachedFriends(good));
    EXPECT_EQ(nubo4::snsCachedFriends(good)->size(), 1u);
    // An empty list is a valid cached answer, distinct from having no cache.
    Json::Value emptyList;
    emptyList["friends"] = Json::Value(Json::arrayValue);
    EXPECT_TRUE(nubo4::snsCachedFriends(emptyList));

    Json::Value notArray;
    notArray["friends"] = "Ann";
    // A copy, so the entry appended next does not touch good.
    Json::Value mixed = good;
    mixed["friends"].append(3);
    // One entry that is no object rejects the whole cached list, whereas a fetched page just loses
    // such entries.
    for (const Json::Value& bad : {Json::Value(), Json::Value(Json::arrayValue), notArray, mixed}) {
        EXPECT_FALSE(nubo4::snsCachedFriends(bad)) << bad.toStyledString();
    }
    EXPECT_EQ(nubo4::snsFriendsCacheKey("sina_weibo", "1"), "nubo4_sns_friends_sina_weibo_1");
}

TEST(SnsShareSupport, SectionsGroupByFirstLetterAndSearchIgnoresCase)
{
    Json::Value friends(Json::arrayValue);
    friends.append(friendOf("Zhang San", "zhang"));
    friends.append(friendOf("Zhou", "Zhou"));
    friends.append(friendOf("An", "an"));
    friends.append(friendOf("Nameless", ""));
    const auto sections = nubo4::snsGroupFriends(friends);
    // Plain byte order puts "*", the section of friends without a spelling, ahead of the letters.
    EXPECT_EQ(nubo4::snsSortedSectionKeys(sections), (std::vector<std::string>{"*", "a", "z"}));
    ASSERT_EQ(sections.at("z").size(), 2u);
    // Grouping ignores case but the order within a section does not: "Z" is 0x5A and "z" is 0x7A,
    // so "Zhou" comes before "zhang" although it was appended later.
    EXPECT_EQ(sections.at("z")[0]["screen_name"].asString(), "Zhou") << "upper case sorts first";
    EXPECT_EQ(sections.at("*")[0]["screen_name"].asString(), "Nameless");

    const auto found = nubo4::snsSearchFriends(friends, "ZH");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]["screen_name"].asString(), "Zhang San") << "in list order";
    // "Nameless" contains the text in its screen name, yet the search looks at the spelling, which
    // this friend lacks.
    EXPECT_TRUE(nubo4::snsSearchFriends(friends, "name").empty()) << "no spelling, no match";
    EXPECT_TRUE(nubo4::snsGroupFriends(Json::Value(Json::arrayValue)).empty());
}

}  // namespace

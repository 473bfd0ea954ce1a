// The community's models read from reply objects: the conversions, the defensive reading of
// odd values, the device's link of a game, the signed-in member's networks and its archive.
#include <climits>

#include "community_data_support.h"

using qp::QPCurrentUser;
using qp::QPDiscussion;
using qp::QPGame;
using qp::QPGameImage;
using qp::QPReply;
using qp::QPUser;

namespace qptest {
namespace {

using ModelTest = CommunityDataTest;

// One table drives three conversions of the same reply: to text, to a 64-bit id and to an int. A
// missing key and an explicit null both give 0 as numbers but differ as text, "(null)" against
// "<null>". Values out of range stop at the limit of the target type: 1e12 for an int becomes
// INT_MAX, and 18446744073709551615 for an id becomes LLONG_MAX.
TEST_F(ModelTest, TextsNumbersAndIdsFollowTheConversionTable)
{
    // The id "9007199254740993" is 2^53 + 1, which a double cannot hold, so the row fails if ids
    // given as text are converted through a double. "12 likes" gives 12 because the leading digits
    // count and the rest is dropped.
    struct Case {
        const char* json;
        const char* content;  // text form of "content"
        long long id;         // "qna_id"
        int up;               // "up"
    } cases[] = {
        {R"({})", "(null)", 0, 0},
        {R"({"content": null, "qna_id": null, "up": null})", "<null>", 0, 0},
        {R"({"content": "Hello", "qna_id": 42, "up": 3})", "Hello", 42, 3},
        {R"({"content": 17, "qna_id": "9007199254740993", "up": "12 likes"})", "17", 9007199254740993LL, 12},
        {R"({"content": true, "qna_id": 1e30, "up": 1e12})", "1", LLONG_MAX, INT_MAX},
        {R"({"content": 2.5, "qna_id": "-99999999999999999999", "up": -1e12})", "2.5", LLONG_MIN, INT_MIN},
        {R"({"content": [1], "qna_id": [], "up": {"a": 1}})", "[1]", 0, 0},
        {R"({"content": "x", "qna_id": 18446744073709551615, "up": false})", "x", LLONG_MAX, 0},
    };
    for (const Case& c : cases) {
        const auto discussion = QPDiscussion::parseDict(parse(c.json));
        EXPECT_EQ(discussion->content, c.content) << c.json;
        EXPECT_EQ(discussion->questionId, c.id) << c.json;
        EXPECT_EQ(discussion->likeCount, c.up) << c.json;
    }
}

// Unset and empty are different states here: an empty list is expected as std::nullopt, so code
// that reads imageUrls has to test for a value first.
TEST_F(ModelTest, ImageListsAreUnsetWhenMissingEmptyOrNoList)
{
    // Only objects inside the list count. In the last row the 3 is dropped, while {} stays and
    // contributes "(null)" for its missing url, so four elements give three texts. A list with no
    // object at all, such as [3, "b", null], counts as unset.
    struct Case {
        const char* json;
        std::optional<std::vector<std::string>> urls;
    } cases[] = {
        {R"({})", std::nullopt},
        {R"({"images": []})", std::nullopt},
        {R"({"images": "a.jpg"})", std::nullopt},
        {R"({"images": [3, "b", null]})", std::nullopt},
        {R"({"images": [{"url": "a"}, 3, {"url": "b"}, {}]})", std::vector<std::string>{"a", "b", "(null)"}},
    };
    // Both models read the same JSON, so a change to the list rule in one of them has to be made
    // in the other as well.
    for (const Case& c : cases) {
        EXPECT_EQ(QPDiscussion::parseDict(parse(c.json))->imageUrls, c.urls) << c.json;
        EXPECT_EQ(QPReply::parseDict(parse(c.json))->imageUrls, c.urls) << c.json;
    }
}

TEST_F(ModelTest, ScreenshotDescriptionAndCreator)
{
    // A null description becomes an empty text here, unlike the "<null>" that a discussion's
    // content gets from the same input.
    const auto withNull = QPGameImage::parseDict(parse(
        R"({"id": "77", "url": "http://x.invalid/p.jpg", "description": null, "ctime": 1709631000, "creator": null})"));
    EXPECT_EQ(withNull->description, "");
    EXPECT_EQ(withNull->album_id, 77);
    EXPECT_EQ(withNull->ctime, 1709631000);
    EXPECT_EQ(withNull->urlString, "http://x.invalid/p.jpg");
    // A null creator still produces a user object, with id 0 and no network ids, so a page can
    // read the creator without testing for null.
    ASSERT_TRUE(withNull->creator);
    EXPECT_EQ(withNull->creator->userId, 0);
    EXPECT_FALSE(withNull->creator->sinaId);

    // A missing description keeps the "(null)" text; only the explicit null is emptied. A creator
    // of the wrong kind gives an empty user, and its nickname is "" rather than "(null)".
    const auto without = QPGameImage::parseDict(parse(R"({"creator": "alda"})"));
    EXPECT_EQ(without->description, "(null)");
    ASSERT_TRUE(without->creator);
    EXPECT_EQ(without->creator->nickname, "");
}

// snsFeatures() adds up one bit per linked network: 4 for qq_id, 2 for tencent_id and 1 for
// sina_id. With qq_id "5F3A" and sina_id "1900" the sum is 4 + 1 = 5.
TEST_F(ModelTest, NetworkIdsCountOnlyAsTexts)
{
    // An empty text is kept as a set id but adds no bit, which is why the third row expects 2
    // together with sinaSet true. Numbers, null and lists leave the id unset.
    struct Case {
        const char* json;
        int features;
        bool sinaSet;
    } cases[] = {
        {R"({"sina_id": 1900000001})", 0, false},
        {R"({"qq_id": "5F3A", "sina_id": "1900"})", 5, true},
        {R"({"tencent_id": "tc", "sina_id": ""})", 2, true},
        {R"({"qq_id": null, "tencent_id": ["tc"]})", 0, false},
    };
    for (const Case& c : cases) {
        const auto user = QPCurrentUser::parseDict(parse(c.json));
        EXPECT_EQ(user->snsFeatures(), c.features) << c.json;
        EXPECT_EQ(user->sinaId.has_value(), c.sinaSet) << c.json;
    }
    const auto user = QPCurrentUser::parseDict(parse(R"({"qq_id": "5F3A", "sina_id": "1900", "tencent_id": ""})"));
    EXPECT_EQ(user->getSNSId(qp::kSnsQQZone), std::optional<std::string>("5F3A"));
    EXPECT_EQ(user->getSNSId(qp::kSnsSinaWeibo), std::optional<std::string>("1900"));
    EXPECT_TRUE(user->isVaildSNSId(qp::kSnsSinaWeibo));
    EXPECT_FALSE(user->isVaildSNSId(qp::kSnsTencentWeibo));
    // This id must not fall back to one of the ids set above: it gives no text and does not count
    // as valid.
    EXPECT_FALSE(user->getSNSId(0xff30001));
    EXPECT_FALSE(user->isVaildSNSId(0xff30001));
}

TEST_F(ModelTest, AGameKeepsTheLinkOfTheDevicesFamily)
{
    const Json::Value game = parse(
        R"({"icon_url": "http://x.invalid/i.png", "download_url": {"iphone": "https://a.invalid/phone", "ipad": "https://a.invalid/pad"}})");
    // The set-up's device takes the "iphone" link. The next parse of this test, with a plain text
    // in place of the object, has no link to choose from and gives "(null)".
    EXPECT_EQ(QPGame::parseDict(game)->downloadurl, "https://a.invalid/phone");
    EXPECT_EQ(QPGame::parseDict(game)->iconurl, "http://x.invalid/i.png");
    EXPECT_EQ(QPGame::parseDict(parse(R"({"download_url": "https://a.invalid"})"))->downloadurl, "(null)");
    // The family is looked up while parsing, from the device service installed at that moment. The
    // same JSON therefore gives the "ipad" link once the tablet is installed, and sizeType()
    // follows the same service.
    platform::installService<platform::IDeviceInfo>(
        std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("tablet")));
    EXPECT_EQ(QPGame::parseDict(game)->downloadurl, "https://a.invalid/pad");
    EXPECT_EQ(qp::QPProtocolEngine::sizeType(), "1024,768");
}

TEST_F(ModelTest, RelativeTimeIsFixedWhenParsed)
{
    // The clock is set before parsing because the text is worked out against it. The two stamps
    // lie 1709631000 - 1709627400 = 3600 seconds apart, and the time is accepted both as a number
    // and as text.
    wallClock->setNow(kNow);
    const auto reply = QPReply::parseDict(parse(R"({"create_time": 1709631000})"));
    const auto discussion = QPDiscussion::parseDict(parse(R"({"create_time": "1709627400"})"));
    EXPECT_EQ(reply->replyTime, qp::QPUtils::loadString("time_1"));
    EXPECT_EQ(discussion->createTime, "1 h ago");
    // Moving the clock on by an hour leaves the finished text alone; a page that wants a fresh one
    // has to parse again.
    wallClock->setNow(kNow + 3600);
    EXPECT_EQ(reply->replyTime, qp::QPUtils::loadString("time_1"));
    // Times far outside the calendar still give a text.
    EXPECT_FALSE(QPReply::parseDict(parse(R"({"create_time": 1e300})"))->replyTime.empty());
    EXPECT_FALSE(QPReply::parseDict(parse(R"({"create_time": -1e300})"))->replyTime.empty());
}

TEST_F(ModelTest, TheArchiveKeepsTheMemberButNotTheAchievementUrl)
{
    // The keys must match what the model reads, spelling included: "image_conut" fills
    // postImageCount and "city" fills address. The user id is 2^33, so it would be cut if any step
    // of the round trip used 32 bits.
    const auto user = QPCurrentUser::parseDict(parse(R"({
        "user_id": 8589934592, "nickname": "Alda", "email": "alda@x.invalid", "token": "t0k",
        "sina_id": "1900", "tencent_id": "tc", "sex": 2, "head_url": "http://x.invalid/h.png",
        "qna_count": 4, "image_conut": 7, "city": "Velmarsk", "achievement_url": "http://x.invalid/a"})"));
    EXPECT_TRUE(user->isLogined());
    EXPECT_TRUE(user->isVaildNickname());
    const auto back = QPCurrentUser::initWithCoder(user->encodeWithCoder());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->userId, 8589934592LL);
    EXPECT_EQ(back->nickname, "Alda");
    EXPECT_EQ(back->email, "alda@x.invalid");
    EXPECT_EQ(back->token, "t0k");
    EXPECT_EQ(back->sinaId, std::optional<std::string>("1900"));
    EXPECT_EQ(back->tencentId, std::optional<std::string>("tc"));
    // An id that was unset has to come back unset, not as an empty text, since the two are told
    // apart by has_value().
    EXPECT_FALSE(back->qqId);
    EXPECT_EQ(back->sex, 2);
    EXPECT_EQ(back->headurl, "http://x.invalid/h.png");
    EXPECT_EQ(back->postDiscussionCount, 4);
    EXPECT_EQ(back->postImageCount, 7);
    EXPECT_EQ(back->address, "Velmarsk");
    EXPECT_EQ(back->achievement_url, "");
    // An archive that is not an object gives a null result instead of a blank member.
    EXPECT_FALSE(QPCurrentUser::initWithCoder(Json::Value("text")));

    // A profile reply overwrites the member's fields and keeps the token.
    user->updateProfileWithDict(parse(R"({"nickname": "Alda B", "qq_id": "q1"})"));
    EXPECT_EQ(user->nickname, "Alda B");
    EXPECT_EQ(user->token, "t0k");
    // Networks missing from the profile reply are unset, not kept: sina and tencent are gone and
    // only the bit of qq_id, 4, is left. The email is replaced in the same way, by the text of a
    // missing key.
    EXPECT_EQ(user->snsFeatures(), 4);
    EXPECT_EQ(user->email, "(null)");
}

TEST_F(ModelTest, APageKeepsTheModelItShows)
{
    // Counted before the first model is made, so the comparison at the end covers the discussion
    // and its user alike.
    const long before = cocos2d::CCObject::liveObjectCount();
    qp::QPRef<QPUser> kept;
    {
        const auto discussion = QPDiscussion::parseDict(parse(R"({"creator": {"user_id": 5}})"));
        // The user is shared, not copied. When the block ends the discussion goes away and gives
        // up its reference, which leaves kept as the sole owner with a retain count of 1.
        kept = discussion->user;
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->userId, 5);
    EXPECT_EQ(kept->retainCount(), 1u);
    // Assigning an empty reference drops the last one, so the object count has to be back at its
    // start value before the next line.
    kept = qp::QPRef<QPUser>();
    EXPECT_EQ(cocos2d::CCObject::liveObjectCount(), before);
}

}  // namespace
}  // namespace qptest

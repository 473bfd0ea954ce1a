// The SNS records from untrusted replies, the callback parser, the token table and its
// persistence, the theme merge and the screen utilities, and the host-engine bridges.
#include <gtest/gtest.h>

#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_records.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4/nubo4_unity.h"
#include "nubo4_test_support.h"
#include "platform/call_recorder.h"
#include "vk/button.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/view.h"

using nubo4::Nubo4SnsHelper;

namespace {

// Keeps each outcome as a word and its tag in one string, so a single comparison such as "failed
// 4" checks both which delegate method ran and that the tag came through unchanged.
class AuthLog : public nubo4::Nubo4SnsAuthDelegate {
public:
    void onNubo4SnsAuthSuccess(int tag) override { log.push_back("success " + std::to_string(tag)); }
    void onNubo4SnsAuthFailed(int tag) override { log.push_back("failed " + std::to_string(tag)); }
    void onNubo4SnsAuthCancelled(int tag) override { log.push_back("cancelled " + std::to_string(tag)); }
    std::vector<std::string> log;
};

class SnsRecordsTest : public nubo4test::SdkTest {
protected:
    // The base set-up runs first. The resource path then points at the bundle directory, which the
    // tests for the SNS list, the theme and the logo read from.
    void SetUp() override
    {
        SdkTest::SetUp();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
    }
    // The helper's token table and the theme's values are static and would carry over into the
    // next test, so both are dropped before the base class takes its own set-up down.
    void TearDown() override
    {
        Nubo4SnsHelper::purge();
        nubo4::Nubo4SNSTheme::purge();
        SdkTest::TearDown();
    }
};

TEST_F(SnsRecordsTest, RepliesOfAnyShapeGiveRecordsWithEmptyFieldsForWhatIsMissingOrWronglyTyped)
{
    // Conversion works in one direction only. The string "1" reads as the number 1 and 2.9 is cut
    // to 2, but the number 5 does not become a name, and an array in place of a count reads as 0.
    const nubo4::Nubo4SnsUser user = nubo4::Nubo4SnsUser::initWithDictionary(
        parse(R"({"uid":"7","screen_name":"ann","gender":"1","profile_image_url":"https://a.invalid/s.png",
                  "friends_count":[1],"followers_count":2.9,"name":5})"));
    EXPECT_EQ(user.uid, "7");
    EXPECT_EQ(user.largeAvatarUrl, "https://a.invalid/s.png") << "no large avatar: the avatar stands in";
    EXPECT_EQ(user.gender, 1);
    EXPECT_EQ(user.friendsCount, 0);
    EXPECT_EQ(user.followersCount, 2);
    EXPECT_EQ(user.name, "") << "a number is no name";

    // The images are told apart by position: the second entry, "i.png", is the image, and with no
    // third entry the original's address stays empty. The numbers given for the token and the
    // content must not upset the fields around them.
    const nubo4::Nubo4SnsStatus status = nubo4::Nubo4SnsStatus::initWithDictionary(parse(
        R"({"id":"s","images":["t.png","i.png"],"reposts_count":4,"comments_count":5,"access_token":9,
            "content":8,"lat":1.5,"long":2.5,"created_at":1700000000123,"user":{"uid":"3"}})"));
    EXPECT_TRUE(status.hasImage());
    EXPECT_EQ(status.imageUrl, "i.png");
    EXPECT_EQ(status.originalImageUrl, "");
    EXPECT_EQ(status.repostsCount, 4);
    EXPECT_EQ(status.commentsCount, 5);
    EXPECT_DOUBLE_EQ(status.longitude, 2.5);
    // The value is far above 2147483647, the largest 32-bit integer, so the field has to be 64
    // bits wide from the JSON read to the record.
    EXPECT_EQ(status.createTime, 1700000000123LL);
    EXPECT_EQ(status.user.uid, "3");

    // Wrong types everywhere read as nothing; nothing throws.
    for (const char* reply : {"[]", "7", "\"x\"", "null", R"({"users":{},"statuses":5,"target":[1],"images":"x"})"}) {
        // The first four replies are not objects at all, and the last is an object whose members
        // have the wrong types. JsonCpp throws when an array, number or string is indexed by name,
        // so each reader has to check the type before it looks up a member.
        const Json::Value value = parse(reply);
        EXPECT_FALSE(nubo4::Nubo4SnsUsersPagination::initWithDictionary(value).hasUsers) << reply;
        EXPECT_FALSE(nubo4::Nubo4SnsStatusesPagination::initWithDictionary(value).hasStatuses) << reply;
        EXPECT_EQ(nubo4::Nubo4SnsFriendship::initWithDictionary(value).targetUid, "") << reply;
        EXPECT_FALSE(nubo4::Nubo4SnsStatus::initWithDictionary(value).hasImage()) << reply;
    }

    // More items exist only while the cursor is neither zero nor at the total: 3 of 9 gives true,
    // 9 of 9 gives false. A total that is not a number also gives false, so a malformed page
    // cannot keep a fetch going.
    struct Page {
        const char* reply;
        bool more;
    } const pages[] = {
        {R"({"next_cursor":0,"total_number":9})", false},
        {R"({"next_cursor":9,"total_number":9})", false},
        {R"({"next_cursor":3,"total_number":9})", true},
        {R"({"next_cursor":"3","total_number":"x"})", false},
    };
    for (const Page& page : pages) {
        EXPECT_EQ(nubo4::Nubo4SnsUsersPagination::initWithDictionary(parse(page.reply)).hasMoreItems(), page.more)
            << page.reply;
    }
    // The page's own SNS replaces the "other" named inside the user. The stray 7 still takes a
    // place in the list, so the size is 2 and code that walks the users has to cope with an empty
    // record.
    const auto users = nubo4::Nubo4SnsUsersPagination::initWithDictionary(
        parse(R"({"sns_id":"sina_weibo","users":[{"uid":"1","sns_id":"other"},7]})"));
    ASSERT_EQ(users.users.size(), 2u);
    EXPECT_EQ(users.users[0].snsType, "sina_weibo") << "the page's SNS";

    // The flags in the reply are seen from the target's side. A target that is "followed_by" is
    // one the user follows, so this sets isFollowingTarget, while the missing opposite flag reads
    // as false.
    const auto friendship = nubo4::Nubo4SnsFriendship::initWithDictionary(
        parse(R"({"sns_id":"sina_weibo","target":{"id":"9","followed_by":true}})"));
    EXPECT_TRUE(friendship.isFollowingTarget);
    EXPECT_FALSE(friendship.isFollowedByTarget);
}

TEST_F(SnsRecordsTest, TheCallbackStoresItsTokenAsItStandsAndOtherAddressesAreNotCallbacks)
{
    // The scheme is matched with its case, so "NUBO4" is no callback. An address with the right
    // scheme is a callback even when its SNS or token is missing, and then reports failure. In the
    // last row the token is cut at the first equals sign only and is not percent-decoded, and the
    // parameter without a value is skipped.
    struct Case {
        const char* url;
        bool callback;
        const char* outcome;  // "" when no delegate call
        const char* token;    // stored for sina_weibo, "" for none
    } const cases[] = {
        {"https://127.0.0.1/cb?sns_id=sina_weibo&uid=1&access_token=abc", false, "", ""},
        {"NUBO4://cb?sns_id=sina_weibo&uid=1&access_token=abc", false, "", ""},
        {"nubo4://cb?sns_id=sina_weibo&uid=1&access_token=", true, "failed 4", ""},
        {"nubo4://cb?uid=1&access_token=abc", true, "failed 4", ""},
        {"nubo4://cb", true, "failed 4", ""},
        {"nubo4://cb?sns_id=sina_weibo&uid=1&access_token=a%20b=c&junk", true, "success 4", "a%20b=c"},
    };
    for (const Case& c : cases) {
        // Each row starts without a token table in memory, so a token found afterwards can only
        // come from the address of that row.
        Nubo4SnsHelper::purge();
        AuthLog log;
        EXPECT_EQ(Nubo4SnsHelper::parseAuthResultFromUrl(c.url, &log, 4), c.callback) << c.url;
        EXPECT_EQ(log.log.empty() ? std::string() : log.log.front(), c.outcome) << c.url;
        const auto token = Nubo4SnsHelper::getAccessToken("sina_weibo");
        EXPECT_EQ(token ? token->token : std::string(), c.token) << c.url;
    }
    // Only the token's value is masked. The SNS and the user id stay readable, and the fragment
    // after the token does not survive.
    EXPECT_EQ(Nubo4SnsHelper::maskedUrl("nubo4://cb?sns_id=s&uid=1&access_token=abc#x"),
              "nubo4://cb?sns_id=s&uid=1&access_token=***");
}

TEST_F(SnsRecordsTest, TokensAreSharedByEveryClientAndOutliveTheProcess)
{
    // This client exists before the callback arrives. The token is stored through a static call
    // and then read through a second client, so the table belongs to the class and not to one
    // instance.
    cocos2d::CCObject* first = Nubo4SnsHelper::helper();
    AuthLog log;
    ASSERT_TRUE(Nubo4SnsHelper::parseAuthResultFromUrl("nubo4://cb?sns_id=sina_weibo&uid=1&access_token=abc", &log, 0));
    Nubo4SnsHelper* second = Nubo4SnsHelper::helper();
    EXPECT_EQ(second->getAccessTokenBySnsType("sina_weibo"), "abc");
    EXPECT_EQ(second->getUserIdBySnsType("sina_weibo"), "1");
    (void)first;

    // A new process reads the stored table; a damaged entry authorises nothing.
    Json::Value stored = nubo4::Nubo4SDKUtils::loadDataFromPersistence(nubo4::kSnsAccessTokensKey, false);
    // A plain number stands where an entry for a token belongs. It is written beside the good
    // entry to show that one damaged entry does not cost the others.
    stored["tencent_weibo"] = 5;
    nubo4::Nubo4SDKUtils::saveDataToPersistence(nubo4::kSnsAccessTokensKey, &stored);
    // The purge drops the table in memory and leaves the stored one. The checks below follow the
    // order of loading: isAuthorized does not load by itself, so it answers false until another
    // call has read the table.
    Nubo4SnsHelper::purge();
    installDefaults();
    EXPECT_FALSE(Nubo4SnsHelper::isAuthorized("sina_weibo")) << "no client yet";
    Nubo4SnsHelper::clearAuthorization("tencent_qzone");  // loads the stored table first
    EXPECT_TRUE(Nubo4SnsHelper::isAuthorized("sina_weibo"));
    EXPECT_FALSE(Nubo4SnsHelper::isAuthorized("tencent_weibo"));
    EXPECT_FALSE(Nubo4SnsHelper::isAuthorized(nubo4::kSdkVersionCodeKey));

    // Clearing has to reach the stored table as well. The purge forgets the memory copy and the
    // new client reads the stored one again, so an entry cleared only in memory would come back
    // here.
    Nubo4SnsHelper::clearAuthorization("sina_weibo");
    Nubo4SnsHelper::purge();
    Nubo4SnsHelper::helper();
    EXPECT_FALSE(Nubo4SnsHelper::isAuthorized("sina_weibo")) << "cleared for good";
}

TEST_F(SnsRecordsTest, TheSnsListComesFromTheBundleInItsOrder)
{
    Nubo4SnsHelper::setSNSInofs(
        nubo4::Nubo4SDKUtils::loadPropertyList(nubo4::Nubo4SDKUtils::bundleNamed("nubo4_sns"), "nubo4_sns_info"));
    ASSERT_TRUE(Nubo4SnsHelper::getSNSInfos());
    ASSERT_EQ(Nubo4SnsHelper::getSNSInfos()->size(), 3u);
    EXPECT_EQ(Nubo4SnsHelper::getSNSInfoWithIndex(0)->snsType, "sina_weibo");
    EXPECT_EQ(Nubo4SnsHelper::getSNSInfoWithsnsType("tencent_qzone")->charsLimit, 140);
    // Three entries have the indexes 0 to 2, so 3 is the first one past the end. It gives an empty
    // result, as an unknown SNS type does.
    EXPECT_FALSE(Nubo4SnsHelper::getSNSInfoWithIndex(3));
    EXPECT_FALSE(Nubo4SnsHelper::getSNSInfoWithsnsType("facebook"));
    // The name must differ from its own string key, so a key shown in place of a missing
    // translation fails here.
    for (const char* type : {"sina_weibo", "tencent_weibo", "tencent_qzone"}) {
        EXPECT_NE(nubo4::Nubo4SNSUtils::getSnsName(type), std::string("nubo4_string_") + type);
    }
    EXPECT_TRUE(nubo4::Nubo4SDKUtils::missingStringKeys().empty());
}

TEST_F(SnsRecordsTest, TheTabletThemeReplacesCommonValuesOnTheTabletOnly)
{
    using nubo4::Nubo4SNSTheme;
    // The phone's values are read before the device changes, because the comparisons further down
    // need them after the theme has been loaded again.
    const int phoneTitle = Nubo4SNSTheme::intValue("nubo4_sns_title_fontsize");
    const int phoneBack = Nubo4SNSTheme::intValue("nubo4_sns_auth_standlone_back_x");
    EXPECT_GT(phoneTitle, 0);
    EXPECT_GT(Nubo4SNSTheme::intValue("nubo4_common_font_size"), 0) << "the core bundle's commons come first";
    EXPECT_EQ(Nubo4SNSTheme::intValue("nubo4_sns_auth_standlone_panel_w_landscape"), 440);

    platform::installService<platform::IDeviceInfo>(
        std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("tablet")));
    // The theme already holds the values merged for the phone. Without this purge the new device
    // would not be consulted and the sizes below would stay the phone's.
    Nubo4SNSTheme::purge();
    EXPECT_EQ(Nubo4SNSTheme::intValue("nubo4_sns_title_fontsize"), 22);
    EXPECT_NE(Nubo4SNSTheme::intValue("nubo4_sns_title_fontsize"), phoneTitle);
    EXPECT_EQ(Nubo4SNSTheme::intValue("nubo4_sns_auth_standlone_back_x"), phoneBack) << "not in the tablet's theme";
    EXPECT_EQ(Nubo4SNSTheme::intValue("nubo4_sns_auth_standlone_panel_w_landscape"), 620);

    // The integer is laid out as alpha, red, green, blue from the highest byte. In 0x80FF0000 the
    // alpha is 0x80, which is 128 of 255, red is full and green is zero.
    const vk::Color red = Nubo4SNSTheme::colorFromInt(0x80FF0000);
    EXPECT_FLOAT_EQ(red.r, 1);
    EXPECT_FLOAT_EQ(red.g, 0);
    EXPECT_FLOAT_EQ(red.a, 128 / 255.f);
    EXPECT_FALSE(Nubo4SNSTheme::color("nubo4_no_such_colour"));

    // The name is set before the check that refuses it, so the check has to count for a name
    // already in place. A refused family falls back to the system font in the same size, 22, and
    // an accepted one is used by name.
    Nubo4SNSTheme::setFontName("No Such Family");
    Nubo4SNSTheme::setFamilyCheck([](const std::string& family) { return family == "DejaVu Sans"; });
    EXPECT_EQ(Nubo4SNSTheme::font("nubo4_sns_title_fontsize"), vk::Font::system(22));
    EXPECT_EQ(Nubo4SNSTheme::boldFont("nubo4_sns_title_fontsize"), vk::Font::bold(22));
    Nubo4SNSTheme::setFontName("DejaVu Sans");
    EXPECT_EQ(Nubo4SNSTheme::font("nubo4_sns_title_fontsize"), vk::Font::named("DejaVu Sans", 22));
}

TEST_F(SnsRecordsTest, TheTitleBarCentresLogoAndTextAsOneAndMentionsFollowTheSns)
{
    // snsContainerView takes no argument, so the window is made key and given its root view before
    // the call that has to find that view.
    vk::Window* window = vk::Window::create(vk::Size(480, 320), false);
    window->makeKey();
    vk::View* root = vk::View::create(window->bounds());
    window->addSubview(root);
    EXPECT_EQ(nubo4::Nubo4SNSUtils::snsContainerView(), root);

    const Json::Value& theme = nubo4::Nubo4SNSTheme::values();
    vk::Label* title = vk::Label::create();
    root->addSubview(title);
    vk::ImageView* logo = nubo4::Nubo4SNSUtils::setTitleView(title, "sina_weibo", "Share", theme);
    ASSERT_NE(logo, nullptr) << "the bundle has the logo";
    // A group centred in 480 points has edges that add up to 480: one 100 points wide runs from
    // 190 to 290. The tolerance of 2 leaves room for rounded positions.
    const float left = logo->frame().minX();
    const float right = title->frame().maxX();
    EXPECT_NEAR(left + right, 480, 2) << "logo, 4 points and text centred as one";
    EXPECT_FLOAT_EQ(title->frame().minX(), logo->frame().maxX() + 4);

    vk::Label* plain = vk::Label::create();
    root->addSubview(plain);
    EXPECT_EQ(nubo4::Nubo4SNSUtils::setTitleView(plain, "facebook", "Share", theme), nullptr);
    EXPECT_EQ(plain->frame().size.width, 240) << "no logo: a centred 240-point label";

    vk::Button* back = vk::Button::create();
    vk::Button* send = vk::Button::create();
    root->addSubview(back);
    root->addSubview(send);
    nubo4::Nubo4SNSUtils::setBackButton(back, theme);
    nubo4::Nubo4SNSUtils::setShareButton(send, "sina_weibo", theme);
    EXPECT_GT(back->frame().size.width, 0);
    EXPECT_FLOAT_EQ(send->frame().maxX(), 480 - nubo4::Nubo4SNSTheme::intValue("nubo4_sns_titlebutton_hpadding"));

    struct Case {
        const char* type;
        bool can;
    } const cases[] = {{"tencent_qzone", false}, {"sina_weibo", true}, {"tencent_weibo", true}};
    // Mentions and follow requests are allowed for the same services, so one expected value serves
    // both questions.
    for (const Case& c : cases) {
        EXPECT_EQ(nubo4::Nubo4SNSUtils::isSnsCanAtFriend(c.type), c.can) << c.type;
        EXPECT_EQ(nubo4::Nubo4SNSUtils::isSnsCanCreateFriendship(c.type), c.can) << c.type;
    }
    EXPECT_TRUE(nubo4::Nubo4SDKUtils::missingStringKeys().empty());
}

TEST_F(SnsRecordsTest, TheBridgesSendTheOutcomeCodesToTheHostEngine)
{
    // The tag 3 does not appear in the messages. The authorisation outcomes become 0 for success,
    // 1 for failure and 2 for cancelled, while a share result is passed on as it is, even a value
    // such as 7.
    nubo4::Nubo4UnityAuth auth;
    nubo4::Nubo4UnitySnsUI share;
    auth.setCallBack("Sns", "OnAuth");
    share.setCallBack("Sns", "OnShare");
    auth.onNubo4SnsAuthSuccess(3);
    auth.onNubo4SnsAuthFailed(3);
    auth.onNubo4SnsAuthCancelled(3);
    share.onNubo4ShareResult(0);
    share.onNubo4ShareResult(7);
    std::vector<std::string> sent;
    for (const auto& r : platform::CallRecorder::shared().records("hostengine", "UnitySendMessage")) {
        sent.push_back(r.arguments.getString("method") + " " + r.arguments.getString("message"));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"OnAuth {\"what\":0}", "OnAuth {\"what\":1}", "OnAuth {\"what\":2}",
                                              "OnShare {\"what\":0}", "OnShare {\"what\":7}"}));
}

TEST_F(SnsRecordsTest, TheCommunityBridgeSendsExpandedCollapsedAndScreenshotWithoutAnImage)
{
    nubo4::Nubo4UnityCommunityDelegate bridge;
    bridge.nubo4CommunityViewExpanded();  // no callback yet: nothing sent
    EXPECT_EQ(0u, platform::CallRecorder::shared().count("hostengine", "UnitySendMessage"));
    bridge.setCallBack("Town", "OnCommunity");
    // The calls go through the two delegate interfaces, as the community view would make them. The
    // screenshot request returns no image but still sends its own message, with the code 2.
    platform::Nubo4CommunityViewDelegate& view = bridge;
    platform::Nubo4CommunityScreenshotDelegate& shots = bridge;
    view.nubo4CommunityViewExpanded();
    view.nubo4CommunityViewCollapsed();
    EXPECT_EQ(nullptr, shots.nubo4CommuntiyScreenshot());
    std::vector<std::string> sent;
    for (const auto& r : platform::CallRecorder::shared().records("hostengine", "UnitySendMessage")) {
        sent.push_back(r.arguments.getString("object") + " " + r.arguments.getString("method") + " " +
                       r.arguments.getString("message"));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"Town OnCommunity {\"what\":0}", "Town OnCommunity {\"what\":1}",
                                              "Town OnCommunity {\"what\":2}"}));
}

}  // namespace

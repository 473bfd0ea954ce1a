// The player profile against the community server: the own profile's build, counts and games,
// failures that keep the icons, the signed-out build, sign-out, the follow buttons by the
// networks both members bound, and the store flow (product ids, cancelling, other schemes).
#include <gtest/gtest.h>

#include "nubo4/nubo4_sdk_utils.h"
#include "profile_support.h"
#include "qp/nubo4_community.h"
#include "qp/qp_pages.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view.h"
#include "vk/scroll_view.h"

using qp::QPProfileView;

namespace {

// The base fixture supplies the window, the tab's stack and the server. A test signs a member in,
// builds a page with one of the two helpers, calls settle() to let the replies in, and then reads
// labels, icons and recorded calls.
class ProfileTest : public qptest::PlayerPagesTest {
protected:
    // The own profile as the tab's root, shown once.
    QPProfileView* ownProfile()
    {
        // Without a user argument the page shows the signed-in member, so signIn() has to come
        // first unless the signed-out build is wanted. The appearance is called by hand, and it is
        // what sends the first analytics event.
        QPProfileView* page = QPProfileView::initWithFrame(vk::Rect(0, 0, 400, 280));
        stack->initView(page);
        page->viewWillAppear();
        return page;
    }
    // Another member's profile pushed on the tab.
    QPProfileView* otherProfile(long long id, const std::string& sinaId, const std::string& tencentId)
    {
        Json::Value member(Json::objectValue);
        member["user_id"] = Json::Int64(id);
        member["nickname"] = "shown";
        // An empty id leaves the key out altogether, which makes a member who has not bound that
        // network.
        if (!sinaId.empty()) member["sina_id"] = sinaId;
        if (!tencentId.empty()) member["tencent_id"] = tencentId;
        qp::QPRef<qp::QPUser> user = qp::QPUser::parseDict(member);
        auto* page = dynamic_cast<QPProfileView*>(
            qp::makePage("profile", vk::Rect(0, 0, 400, 280), qp::QPPageArgs{user.get(), -1}));
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one. Callers therefore get null after a failure and check it where they
        // need to.
        EXPECT_NE(nullptr, page);
        if (page) stack->pushView(page, false);
        return page;
    }
    static std::vector<int> iconTags(QPProfileView* page)
    {
        // The tags come in subview order, so comparing the vector checks both which icons exist
        // and how they are ordered.
        std::vector<int> tags;
        for (vk::View* icon : page->scrollView()->subviews()) tags.push_back(icon->tag());
        return tags;
    }
    size_t analyticsEvents(const std::string& name) const
    {
        // Counts since the recorder was last cleared, which SetUp does before each test.
        size_t n = 0;
        for (const auto& r : platform::CallRecorder::shared().records("analytics2", "event")) {
            n += r.arguments.getString("name") == name ? 1 : 0;
        }
        return n;
    }
};

TEST_F(ProfileTest, CheckIdTakesTheDigitsAfterTheFirstIdOfALink)
{
    // Both sides are optional, so that a missing link and an empty one are separate inputs, and
    // "no id" differs from an empty id. The ids 120 and 129 reach the digits 0 and 9, the two ends
    // of the accepted range.
    const struct {
        std::optional<std::string> link;
        std::optional<std::string> id;
    } cases[] = {
        {"https://apps.kelmora.invalid/app/kelmora/id123?mt=8&ls=1", "123"},
        {"https://apps.kelmora.invalid/app/kelmora/id120", "120"},
        {"https://apps.kelmora.invalid/app/kelmora/id129", "129"},
        {"https://apps.kelmora.invalid/app/kelmora/id77/more", "77"},
        {"https://apps.kelmora.invalid/app/kelmora", std::nullopt},
        {"https://apps.kelmora.invalid/idea/id", std::nullopt},
        {"https://apps.kelmora.invalid/android/id5", "5"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        // A long link reads in one pass.
        {"https://apps.kelmora.invalid/id" + std::string(200000, '7') + "?x", std::string(200000, '7')},
    };
    // The "id" that ends "android" has no digits behind it and must not stop the search before
    // id5. In "/idea/id" neither "id" is followed by a digit, so there is no result.
    for (const auto& c : cases) {
        // Cutting the link to 60 characters keeps the 200000-digit case from flooding a failure
        // message.
        EXPECT_EQ(c.id, QPProfileView::checkId(c.link)) << c.link.value_or("<nil>").substr(0, 60);
    }
}

TEST_F(ProfileTest, OwnProfileShowsTheMemberAndFiveGameIcons)
{
    const long long me = addPlayer("viewer", "Harbourtown", 2);
    // With game 1, joined by addPlayer, the member is in seven games, so the five icons below come
    // from the page's limit and not from a short list.
    for (int i = 0; i < 6; ++i) addGame(me, 10 + i, "https://apps.kelmora.invalid/app/id" + std::to_string(500 + i));
    signIn(me, "", "", 2, "Harbourtown");
    QPProfileView* page = ownProfile();
    EXPECT_FALSE(page->isRun());
    EXPECT_EQ("viewer", labelText(page, qp::kProfileNicknameTag));
    // The build writes 女 for sex 2, while updateUI() further down writes Female for the same
    // member; both texts are pinned.
    EXPECT_EQ("女 Harbourtown", labelText(page, qp::kProfileGenderPlaceTag));
    EXPECT_EQ("7", labelText(page, qp::kProfileDiscussionCountTag));
    EXPECT_EQ("3", labelText(page, qp::kProfileImageCountTag));
    EXPECT_EQ(1u, analyticsEvents(qp::kProfileTabEvent));
    ASSERT_TRUE(settle());

    const auto asked = requests("/2/user/game/list");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(std::to_string(me), asked[0].param("user_id"));
    EXPECT_EQ("5", asked[0].param("pagesize"));
    EXPECT_EQ((std::vector<int>{100, 101, 102, 103, 104}), iconTags(page));
    EXPECT_EQ(5u, page->gameArray().size());
    // Six icons fit the row: the fifth ends within the page.
    const vk::Rect last = page->scrollView()->subviews().back()->frame();
    EXPECT_EQ(page->gameIconWidth(), static_cast<int>(last.size.width));
    // Besides the icon itself, 8 points after it have to fit within the page's width of 400.
    EXPECT_LE(last.origin.x + last.size.width + 8, 400.f);

    // The sign-in text after the page's update; a second appearance asks nothing again.
    page->updateUI();
    EXPECT_EQ("Female Harbourtown", labelText(page, qp::kProfileGenderPlaceTag));
    page->viewWillAppear();
    ASSERT_TRUE(settle());
    // One request comes from building the page and one from updateUI(). The analytics event
    // follows the appearances instead, so it also stands at two.
    EXPECT_EQ(2u, requests("/2/user/game/list").size());
    EXPECT_EQ(2u, analyticsEvents(qp::kProfileTabEvent));
}

TEST_F(ProfileTest, AFailedGamesRequestKeepsTheIconsAndShowsItsTip)
{
    // Not joining game 1 leaves exactly the two games added here, hence two icons with the tags
    // 100 and 101.
    const long long me = addPlayer("viewer", "", 0, false);
    for (int i = 0; i < 2; ++i) addGame(me, 10 + i, "https://apps.kelmora.invalid/app/id" + std::to_string(500 + i));
    signIn(me);
    QPProfileView* page = ownProfile();
    ASSERT_TRUE(settle());
    ASSERT_EQ(2u, page->scrollView()->subviews().size());

    // The first fault answers in a format the client cannot read, the second holds the answer back
    // past its time limit; each has its own tip.
    const struct {
        const char* kind;
        const char* tip;
    } faults[] = {{"html", "返回格式错误"}, {"delay", "连接超时"}};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.kind);
        // This server lives for one pass of the loop, so the request has to be settled before the
        // pass ends.
        qptest::CommunityServer faulty({{"/2/user/game/list", f.kind, 4000}});
        useHost(faulty.url());
        page->updateUI();
        ASSERT_TRUE(settle());
        EXPECT_EQ(f.tip, tip());
        EXPECT_EQ((std::vector<int>{100, 101}), iconTags(page));
        EXPECT_EQ(2u, page->gameArray().size());
        // Moves the kit's clock on by 120 steps, so that the next fault is not judged by the tip
        // this one left.
        run(2);
    }
}

TEST_F(ProfileTest, SignedOutTheTabBuildsAnEmptyPageAndTheSignInFillsIt)
{
    QPProfileView* page = ownProfile();
    EXPECT_EQ("", labelText(page, qp::kProfileNicknameTag));
    // The text is gender, blank, city; with the first and last empty only the blank remains.
    EXPECT_EQ(" ", labelText(page, qp::kProfileGenderPlaceTag));
    EXPECT_EQ("0", labelText(page, qp::kProfileDiscussionCountTag));
    EXPECT_EQ("0", labelText(page, qp::kProfileImageCountTag));
    ASSERT_TRUE(settle());
    EXPECT_EQ(0u, requests("/2/user/game/list").size()) << "no games asked for nobody";

    const long long me = addPlayer("viewer", "", 0, false);
    addGame(me, 10, "https://apps.kelmora.invalid/app/id500");
    // The member has to be stored before the notification goes out, because the page takes its
    // values from the current user when it hears it.
    signIn(me, "", "", 1);
    vk::NotificationCenter::shared().post(qp::kLoginSuccessNotification);
    // Read with no settling in between: the labels change while the notification is being posted,
    // and only the games wait for the server.
    EXPECT_EQ("viewer", labelText(page, qp::kProfileNicknameTag));
    EXPECT_EQ("Male ", labelText(page, qp::kProfileGenderPlaceTag)) << "no city: the gender and one blank";
    EXPECT_EQ("7", labelText(page, qp::kProfileDiscussionCountTag));
    ASSERT_TRUE(settle());
    ASSERT_EQ(1u, requests("/2/user/game/list").size());
    EXPECT_EQ(std::to_string(me), requests("/2/user/game/list").back().param("user_id"));
    EXPECT_EQ(1u, page->scrollView()->subviews().size());
}

TEST_F(ProfileTest, SignOutForgetsTheMemberAndTheNetworksAndTellsThePanel)
{
    // The second pass shows that signing out also works when there is no network token to forget.
    for (bool authorised : {true, false}) {
        SCOPED_TRACE(authorised ? "three networks authorised" : "none authorised");
        signIn(42);
        if (authorised) {
            for (const char* network : {"tencent_qzone", "sina_weibo", "tencent_weibo"}) {
                Json::Value fields(Json::objectValue);
                fields["access_token"] = std::string("token-") + network;
                fields["uid"] = "7";
                fields["sns_id"] = network;
                nubo4::Nubo4SnsHelper::setSNSAccessToken(network, nubo4::Nubo4SNSAccessToken::initWithSNS(fields),
                                                         true);
            }
            ASSERT_TRUE(nubo4::Nubo4SnsHelper::isAuthorized("sina_weibo"));
        }
        QPProfileView* page = ownProfile();
        // Each pass registers its own counter, which is taken off again right after the tap
        // because it goes out of scope with the pass.
        qptest::Heard heard;
        vk::NotificationCenter::shared().addObserver(&heard, notification_selector(qptest::Heard::heard),
                                                     qp::kLogoutSuccessNotification);
        // Cleared after the tokens are set, so that the writes made while authorising do not count
        // among the three expected from signing out.
        platform::CallRecorder::shared().clear();
        tap(page->viewWithTag(qp::kProfileLogoutTag));
        vk::NotificationCenter::shared().removeObserver(&heard);

        EXPECT_EQ(1, heard.count);
        // The member has to be gone from memory and from the saved defaults; left in either place,
        // it could come back as the signed-in user.
        EXPECT_FALSE(qp::QPDataCenter::shareDataCenter()->currentUser());
        EXPECT_FALSE(defaultsOnDisk().isMember(qp::QPDataCenter::kCurrentUserKey));
        for (const char* network : {"tencent_qzone", "sina_weibo", "tencent_weibo"}) {
            EXPECT_FALSE(nubo4::Nubo4SnsHelper::isAuthorized(network)) << network;
        }
        EXPECT_GE(records("defaults", "removeKey"), 1u);
        if (authorised) {
            EXPECT_FALSE(nubo4::Nubo4SnsHelper::helper()->getAccessTokenBySnsType("tencent_weibo").size());
            EXPECT_EQ(3u, records("defaults", "setJson")) << "the token table written once per network";
        }
        // Takes off the page and whatever else the stack holds, so the next pass can set its own
        // root page.
        stack->popView(false);
        stack->viewStack()->popAll();
        run(1);
        ASSERT_TRUE(settle());
    }
}

// Records follows and, as the panel does, marks a follow under way.
class Follows : public qp::FollowDelegate {
public:
    void followeUserWithType(const std::string& userId, int snsType) override
    {
        calls.emplace_back(userId, snsType);
        // This flag makes the page ignore a further tap. Without a panel there is nowhere to keep
        // it and the call is only recorded.
        if (qp::QPView* panel = qp::QPView::currentShareQPView()) panel->setFollowingSNS(true);
    }
    std::vector<std::pair<std::string, int>> calls;
};

TEST_F(ProfileTest, FollowButtonsOnlyForNetworksBothMembersBound)
{
    // The shown member is always 9 with both networks bound, so the viewer alone decides the
    // outcome. In the own-account case the viewer is 9 too and gets no button although both
    // networks match.
    struct Case {
        const char* name;
        bool signedIn;
        long long viewer;
        const char* viewerSina;
        const char* viewerTencent;
        std::vector<int> tags;  // left to right
    };
    const Case cases[] = {
        {"tencent only", true, 1, "", "tc_1", {qp::kProfileFollowTencentTag}},
        {"sina only", true, 1, "s1", "", {qp::kProfileFollowSinaTag}},
        {"both", true, 1, "s1", "tc_1", {qp::kProfileFollowSinaTag, qp::kProfileFollowTencentTag}},
        {"none bound", true, 1, "", "", {}},
        {"one's own account", true, 9, "s1", "tc_1", {}},
        {"signed out", false, 0, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn) {
            signIn(c.viewer, c.viewerSina, c.viewerTencent);
        } else {
            qp::QPDataCenter::shareDataCenter()->clearCurrentUser();
        }
        QPProfileView* page = otherProfile(9, "sina_9", "tc_9");
        ASSERT_NE(nullptr, page);
        std::vector<int> tags;
        std::vector<float> centres;
        // Searched in the order in which the cases list their tags, left to right. A button that
        // is absent fails the cast and is simply left out.
        for (int tag : {qp::kProfileFollowSinaTag, qp::kProfileFollowTencentTag}) {
            if (auto* button = dynamic_cast<vk::Button*>(page->viewWithTag(tag))) {
                tags.push_back(tag);
                centres.push_back(button->frame().origin.x + button->frame().size.width * 0.5f);
            }
        }
        EXPECT_EQ(c.tags, tags);
        if (tags.size() == 1) {
            // On the 400 wide page a single button is centred at 400 / 2 = 200; two buttons are
            // centred in their halves, at 100 and 300.
            EXPECT_FLOAT_EQ(200.f, centres[0]) << "one button centred";
        } else if (tags.size() == 2) {
            EXPECT_FLOAT_EQ(100.f, centres[0]);
            EXPECT_FLOAT_EQ(300.f, centres[1]);
        }
        // Every follow button shows its picture behind a readable title.
        for (int tag : tags) {
            auto* button = dynamic_cast<vk::Button*>(page->viewWithTag(tag));
            EXPECT_NE(nullptr, button->backgroundImageFor(vk::ControlState_Normal)) << c.name;
            // The title's frame is only dependable after a layout pass, so one is forced before
            // its width is read.
            button->layoutIfNeeded();
            EXPECT_GT(button->titleLabel()->frame().size.width, 10.f) << c.name << " tag " << tag;
        }
        stack->popView(false);
        run(1);
    }
    ASSERT_TRUE(settle());
}

TEST_F(ProfileTest, ASecondFollowTapWhileOneRunsIsIgnored)
{
    auto parameters = std::make_unique<platform::DesktopOnlineParameters>();
    parameters->set("nubo4_community_gameid", "1");
    platform::installService<platform::IOnlineParameters>(std::move(parameters));
    // The follow flag lives on the shared panel, so the test needs one even though the page itself
    // sits on the fixture's stack.
    qp::Nubo4Community::addToParentView(window, nullptr);
    qp::QPView* panel = qp::QPView::currentShareQPView();
    ASSERT_NE(nullptr, panel);
    signIn(1, "s1", "tc_1");
    QPProfileView* page = otherProfile(9, "sina_9", "tc_9");
    Follows follows;
    // The delegate is a local object; the page is popped before the test ends and the object goes
    // away.
    page->setFollowDelegate(&follows);

    tap(page->viewWithTag(qp::kProfileFollowTencentTag));
    tap(page->viewWithTag(qp::kProfileFollowSinaTag));
    ASSERT_EQ(1u, follows.calls.size());
    // The follow carries the shown member's id on that network, tc_9, and not the community id 9.
    EXPECT_EQ(std::make_pair(std::string("tc_9"), qp::kSnsTencentWeibo), follows.calls[0]);
    EXPECT_TRUE(panel->followingSNS());
    // The own profile's appearance clears the flag; the next tap follows.
    QPProfileView* own = QPProfileView::initWithFrame(vk::Rect(0, 0, 400, 280));
    // This page is not put on any stack; calling its appearance is enough to clear the flag on the
    // panel.
    own->viewWillAppear();
    EXPECT_FALSE(panel->followingSNS());
    tap(page->viewWithTag(qp::kProfileFollowSinaTag));
    ASSERT_EQ(2u, follows.calls.size());
    EXPECT_EQ(std::make_pair(std::string("sina_9"), qp::kSnsSinaWeibo), follows.calls[1]);
    stack->popView(false);
    run(1);
    ASSERT_TRUE(settle());
    // Takes the shared panel down, so that later tests do not find it through
    // currentShareQPView().
    qp::Nubo4Community::removeFromParentView();
}

TEST_F(ProfileTest, BackForgetsThePagesRequestsAndPops)
{
    signIn(1);
    // A plain root page lies underneath, so that going back has something to return to.
    stack->initView(qp::QPBaseView::create(vk::Rect(0, 0, 400, 280)));
    QPProfileView* page = otherProfile(9, "", "");
    // Held by the test, because the page is still examined after the stack has let go of it; the
    // release at the end balances this.
    page->retain();
    // Back is tapped before anything is settled, while the games request may still be open.
    // Settling first would let the reply fill the page and the test would prove nothing.
    page->clickBack(nullptr);
    run(1);
    EXPECT_EQ(nullptr, page->superview());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(page->gameArray().empty()) << "the reply reached no page";
    page->release();
}

// Taps on game icons go to the recording store sheet. Its answer to a load waits until
// pumpCallbacks(), so a test can look at the overlay, or cancel, between the tap and the answer.
class StoreFlowTest : public ProfileTest {
protected:
    // The own profile with one game of each link, by tag.
    QPProfileView* profileWithGames(const std::vector<std::string>& links)
    {
        // Left out of game 1 so that icons and links match in number. The page asks for five
        // games, so no more than five links can be given.
        const long long me = addPlayer("viewer", "", 0, false);
        for (size_t i = 0; i < links.size(); ++i) addGame(me, 10 + static_cast<long long>(i), links[i]);
        signIn(me);
        QPProfileView* page = ownProfile();
        EXPECT_TRUE(settle());
        EXPECT_EQ(links.size(), page->scrollView()->subviews().size());
        return page;
    }
    // The icon of the game with that link.
    static vk::View* icon(QPProfileView* page, const std::string& link)
    {
        // The icon's tag follows the game's place in the page's array. Searching by link spares
        // the tests from relying on the order in which the server lists the games.
        for (size_t i = 0; i < page->gameArray().size(); ++i) {
            if (page->gameArray()[i]->downloadurl == link) {
                return page->scrollView()->viewWithTag(qp::kProfileGameTagBase + static_cast<int>(i));
            }
        }
        ADD_FAILURE() << "no icon for " << link;
        return nullptr;
    }
    vk::View* overlay() const { return stack->viewWithTag(qp::kAppStoreOverlayTag); }
};

TEST_F(StoreFlowTest, AProductLoadsBehindTheOverlayAndIsPresented)
{
    const std::string link = "https://apps.kelmora.invalid/app/kelmora/id4242?mt=8";
    QPProfileView* page = profileWithGames({link});
    tap(icon(page, link));
    ASSERT_NE(nullptr, overlay());
    auto* hud = dynamic_cast<vk::ProgressOverlay*>(overlay());
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(vk::ProgressOverlayMode_CustomView, hud->mode());
    EXPECT_NE(nullptr, dynamic_cast<qp::QPAppStoreAlertView*>(hud->customView()));
    const auto loads = platform::CallRecorder::shared().records("storesheet", "load");
    ASSERT_EQ(1u, loads.size());
    EXPECT_EQ("4242", loads[0].arguments.getString("product"));
    // Delivers the load's answer; until then the product is only loading and the overlay has to
    // stay up.
    platform::pumpCallbacks();
    EXPECT_EQ(nullptr, overlay());
    EXPECT_EQ("4242", sheet->presentedProduct());
    // The player closes the sheet.
    sheet->finish(page->loadingSheet() ? page->loadingSheet() : 1);
    platform::pumpCallbacks();
    EXPECT_EQ(0u, sheet->sheetCount());
    EXPECT_EQ(1u, records("storesheet", "dismiss"));
}

TEST_F(StoreFlowTest, CancellingOrAFailedLoadTakesTheOverlayDownAndPresentsNothing)
{
    const std::string link = "https://apps.kelmora.invalid/app/id77";
    QPProfileView* page = profileWithGames({link});
    // Cancelled while loading: the answer that comes later does nothing.
    sheet->scriptLoad(platform::StoreLoadAnswer::Loaded);
    tap(icon(page, link));
    auto* alert = dynamic_cast<qp::QPAppStoreAlertView*>(dynamic_cast<vk::ProgressOverlay*>(overlay())->customView());
    ASSERT_NE(nullptr, alert);
    tap(alert->cancelButton());
    // The overlay goes with the tap itself, before the pending answer is pumped.
    EXPECT_EQ(nullptr, overlay());
    platform::pumpCallbacks();
    EXPECT_EQ("", sheet->presentedProduct());
    EXPECT_EQ(0u, records("storesheet", "present"));
    // No "loaded" record either: cancelling drops the pending answer as well as the presentation.
    EXPECT_EQ(0u, records("storesheet", "loaded"));
    EXPECT_EQ(0u, sheet->sheetCount());
    // A load that fails.
    sheet->scriptLoad(platform::StoreLoadAnswer::Failed);
    tap(icon(page, link));
    // The overlay coming up again shows that the cancelled load does not block the next one.
    ASSERT_NE(nullptr, overlay());
    platform::pumpCallbacks();
    EXPECT_EQ(nullptr, overlay());
    // Counted since the test began, so it covers the cancelled load and the failed one together.
    EXPECT_EQ(0u, records("storesheet", "present"));
    EXPECT_EQ(0u, sheet->sheetCount());
}

TEST_F(StoreFlowTest, OnlyWebLinksLeaveTheGame)
{
    // Both of these links contain id123, so it is their scheme, and not a lacking product id, that
    // has to keep them closed.
    const std::string file = "file:///etc/id123";
    const std::string script = "javascript:alert('id123')";
    const std::string noId = "https://apps.kelmora.invalid/app/kelmora";
    const std::string web = "http://apps.kelmora.invalid/id9";
    QPProfileView* page = profileWithGames({file, script, noId, web});
    // Drops what building the page recorded, so the counts below come from the taps alone.
    platform::CallRecorder::shared().clear();
    tap(icon(page, file));
    tap(icon(page, script));
    EXPECT_EQ(nullptr, overlay());
    EXPECT_EQ(0u, platform::CallRecorder::shared().records("storesheet").size());
    EXPECT_EQ(0u, platform::CallRecorder::shared().records("url").size());
    // A web link without a product id: no sheet.
    tap(icon(page, noId));
    EXPECT_EQ(0u, platform::CallRecorder::shared().records("storesheet").size());
    // Without the store sheet a web link opens as it is; other schemes still open nothing.
    sheet->setAvailable(false);
    tap(icon(page, file));
    tap(icon(page, web));
    const auto opened = platform::CallRecorder::shared().records("url", "openUrl");
    // The count runs from the clear above, so it also proves that the link without an id opened
    // nothing while the sheet was available.
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ("http://apps.kelmora.invalid/id9", opened[0].arguments.getString("url"));
    EXPECT_EQ(nullptr, overlay());
}

}  // namespace

// The share flow against the publisher server on the loopback address: the SNS choice sheet,
// the authorisation on the server's page, the compose view posting a status with its picture,
// the counter, mentions from the friend picker with the friend pages and their cache, the
// follow request, failures and their alerts, and what is left behind when a share ends
// without a result.
#include <functional>
#include <map>
#include <mutex>

#include "nubo4/nubo4_sns_auth_view.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4/nubo4_sns_ui.h"
#include "nubo4/nubo4_wb_friends_view.h"
#include "nubo4/nubo4_wb_share_view.h"
#include "nubo4_requests_support.h"
#include "platform/call_recorder.h"
#include "publisher_server/publisher_routes.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/label.h"
#include "vk/text_input.h"

using nubo4::Nubo4SnsHelper;
using nubo4::Nubo4SnsUI;
using nubo4::Nubo4WBShareView;
using testsupport::ScriptedReply;

namespace {

// Keeps the results in order and does not merge them, so a test sees a result sent twice as well
// as a wrong one. In these tests 0 follows a sent post, 1 a cancelled share and 2 a missing
// network.
class ResultRecorder : public nubo4::Nubo4ShareDelegate {
public:
    void onNubo4ShareResult(int result) override { results.push_back(result); }
    std::vector<int> results;
};

// Searches depth first, starting with the view itself, and returns the first match in subview
// order. Hidden views are found too, which the tests rely on when the compose view waits behind
// another page. With two views of one type under the root, only the earlier one is returned.
template <class T>
T* findView(vk::View* view)
{
    if (!view) return nullptr;
    if (auto* found = dynamic_cast<T*>(view)) return found;
    for (vk::View* sub : view->subviews()) {
        if (T* found = findView<T>(sub)) return found;
    }
    return nullptr;
}

// Parents come before children and siblings keep their order. The tests depend on this: the first
// button of the sheet is the first SNS and the last one closes it.
void collectButtons(vk::View* view, std::vector<vk::Button*>* out)
{
    if (auto* button = dynamic_cast<vk::Button*>(view)) out->push_back(button);
    for (vk::View* sub : view->subviews()) collectButtons(sub, out);
}

class ShareFlowTest : public nubo4test::RequestTest {
protected:
    // The application key goes into the seed before the routes are built from it. The window and
    // the picture are retained here and released in TearDown, while the root view belongs to the
    // window.
    void SetUp() override
    {
        RequestTest::SetUp();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        publisherserver::Seed seed;
        std::string error;
        ASSERT_TRUE(publisherserver::loadSeed(KELMORA_PUBLISHER_SEED_DIR, &seed, &error)) << error;
        seed.apps["key-7"] = nubo4test::kSecret;
        routes = std::make_unique<publisherserver::Routes>(server, seed);
        window = vk::Window::create(vk::Size(480, 320), false);
        window->retain();
        window->makeKey();
        root = vk::View::create(window->bounds());
        window->addSubview(root);
        // Four bytes per pixel, 64 by 48, make 12288 bytes. Each is 200, the alpha too, so the
        // picture is not opaque; the post's PNG type depends on that.
        picture = vk::Image::withPixels(std::vector<unsigned char>(64 * 48 * 4, 200), 64, 48);
        picture->retain();
    }

    // The share UI goes first, then the views, then the animations still queued, and only then the
    // window that held them. The static stores follow, so tokens, theme, cookies and pending loads
    // do not reach the next test.
    void TearDown() override
    {
        Nubo4SnsUI::purge();
        // The loop runs over a copy, because removeFromSuperview changes the list of subviews
        // while it is being walked.
        for (vk::View* view : std::vector<vk::View*>(root->subviews().begin(), root->subviews().end())) {
            if (auto* page = dynamic_cast<nubo4::Nubo4SnsAuthView*>(view)) page->clear();
            view->removeFromSuperview();
        }
        vk::Animator::shared().reset();
        picture->release();
        window->release();
        Nubo4SnsHelper::purge();
        nubo4::Nubo4SNSTheme::purge();
        vk::CookieStore::shared().deleteAll();
        nubo4::Nubo4AuthManager::purge();
        nubo4::Nubo4HttpLoader::cancelAll();
        RequestTest::TearDown();
    }

    // Puts a token in place without going through the page. The user id is fixed at "1", and the
    // tests that look up the cached friends build their key from the same id.
    void authorize(const std::string& sns, const std::string& token = "abc")
    {
        Nubo4SnsHelper::setSNSAccessToken(sns, nubo4::Nubo4SNSAccessToken{sns, "1", token}, true);
    }

    // The game's share: delegate and parent view set, the promotional text and picture.
    void share(const std::string& text = "My town grows.")
    {
        // A share that has delivered its result releases the instance, so this may be a new one.
        // The parent view and the delegate are therefore set before every share.
        Nubo4SnsUI* ui = Nubo4SnsUI::defaultInstance();
        ui->setParentView(window);
        ui->setShareDelegate(&recorder);
        ui->shareImage(text, picture, 0, 0);
    }

    // Moves the animations on without real time passing, in small steps so that one animation can
    // start another on the way. The tiny margin keeps the number of steps right when sums of 0.05
    // fall a hair short: a span of 0.6 takes twelve steps, not thirteen.
    void advance(double span)
    {
        for (double t = 0; t < span - 1e-9; t += 0.05) vk::Animator::shared().advance(0.05);
    }

    vk::View* sheet() const { return root->viewWithTag(Nubo4SnsUI::kSheetTag); }
    Nubo4WBShareView* compose() const { return findView<Nubo4WBShareView>(root); }
    nubo4::Nubo4WBFriendsView* picker() const { return findView<nubo4::Nubo4WBFriendsView>(root); }
    nubo4::Nubo4SnsAuthView* authPage() const { return findView<nubo4::Nubo4SnsAuthView>(root); }

    vk::AlertView* openAlert() const { return visibleAlert(window); }

    // Walks the whole window and passes over alerts that are no longer visible, so an alert
    // already answered is not taken for the open one.
    static vk::AlertView* visibleAlert(vk::View* view)
    {
        auto* alert = dynamic_cast<vk::AlertView*>(view);
        if (alert && alert->isVisible()) return alert;
        for (vk::View* sub : view->subviews()) {
            if (vk::AlertView* found = visibleAlert(sub)) return found;
        }
        return nullptr;
    }

    // Answers the open alert with the button and lets it fade out.
    void answerAlert(int index)
    {
        // The assertion leaves only this helper and the calling test goes on, so a missing alert
        // is reported here and the checks after the call fail on their own.
        vk::AlertView* alert = openAlert();
        ASSERT_TRUE(alert);
        alert->buttonAt(index)->sendActions(vk::ControlEvent_TouchUpInside);
        advance(0.6);
    }

    // Without a sheet the list is empty, so a test may take the first button only when the choice
    // is known to be open.
    std::vector<vk::Button*> sheetButtons() const
    {
        std::vector<vk::Button*> buttons;
        if (sheet()) collectButtons(sheet(), &buttons);
        return buttons;
    }

    // Follows the real page: wait until its form has loaded, fill in the second field of the first
    // form, submit, and wait for the token to be stored. Animations do not run during these waits,
    // so the last step moves them on and lets the page leave.
    void signIn()
    {
        nubo4::Nubo4SnsAuthView* page = authPage();
        ASSERT_TRUE(page);
        vk::WebView* web = page->webView();
        ASSERT_TRUE(drainUntil([&] { return web->page().forms.size() == 1; })) << web->text();
        web->fieldView(0, 1)->setText("ann");
        web->submitForm(0);
        ASSERT_TRUE(drainUntil([&] { return Nubo4SnsHelper::isAuthorized("sina_weibo"); }));
        advance(0.4);
    }

    // The events recorded with the second analytics SDK: name and parameters.
    std::vector<std::string> events(const std::string& name) const
    {
        // Names and values alternate in the recorded list and are joined with a semicolon after
        // each. One event with the SNS as its only parameter gives "sns;sina_weibo;".
        std::vector<std::string> out;
        for (const auto& record : platform::CallRecorder::shared().records("analytics2", "event")) {
            if (record.arguments.getString("name") != name) continue;
            std::string text;
            for (const auto& item : record.arguments.getList("parameters")) text += item + ";";
            out.push_back(text);
        }
        return out;
    }

    // Needs an open compose view, and presses the button of the first one found under the root.
    void send() { compose()->button(Nubo4WBShareView::kTagSend)->sendActions(vk::ControlEvent_TouchUpInside); }

    std::unique_ptr<publisherserver::Routes> routes;
    vk::Window* window = nullptr;
    vk::View* root = nullptr;
    vk::Image* picture = nullptr;
    ResultRecorder recorder;
};

TEST_F(ShareFlowTest, PickingAnAuthorisedSnsPostsTextAndPictureAndReportsSuccess)
{
    authorize("sina_weibo");
    share();
    ASSERT_TRUE(sheet());
    EXPECT_FLOAT_EQ(sheet()->backgroundColor().a, 0.45f);
    const auto buttons = sheetButtons();
    ASSERT_EQ(buttons.size(), 4u) << "three SNS and the close button";
    buttons[0]->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_FALSE(sheet()) << "the sheet goes with the choice";
    EXPECT_EQ(events("sdk_sns_launch_sharing"), (std::vector<std::string>{"sns;sina_weibo;"}));

    Nubo4WBShareView* view = compose();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->contentTextView()->text(), "My town grows.");
    EXPECT_TRUE(view->hasPicShare());
    EXPECT_TRUE(view->button(Nubo4WBShareView::kTagThumbnail));
    // The text has 14 characters, all ASCII, and two of them count as one. It therefore uses 7 of
    // the 140 and leaves 133.
    EXPECT_EQ(view->labelWordCount()->text(), std::to_string(140 - 7));
    EXPECT_TRUE(Nubo4SnsUI::existingInstance()->valuesToShare().empty()) << "the compose view took the values";

    send();
    // The first wait ends when the server has the post, the second when the client has handled the
    // reply. Checking the event after the first alone would race with the reply.
    ASSERT_TRUE(drainUntil([&] { return !routes->posts().empty(); }));
    ASSERT_TRUE(drainUntil([&] { return !events("sdk_sns_sharing_success").empty(); }));
    const auto posts = routes->posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/2/statuses/pic_update.json");
    EXPECT_EQ(posts[0].status, "My town grows.");
    EXPECT_EQ(posts[0].picType, "image/png") << "a picture with alpha goes as PNG";
    EXPECT_GT(posts[0].picContent.size(), 100u);
    EXPECT_EQ(events("sdk_sns_sharing_success"), (std::vector<std::string>{"media_type;image;sns;sina_weibo;"}));
    EXPECT_TRUE(server.requests("/2/friendships/nubo4/create.json").empty()) << "the follow box starts unchecked";

    // The notice for 2 s, then the view fades and the result goes out once.
    advance(1.0);
    EXPECT_TRUE(recorder.results.empty());
    EXPECT_TRUE(view->viewWithTag(365)) << "the success toast";
    advance(1.5);
    EXPECT_EQ(recorder.results, (std::vector<int>{0}));
    EXPECT_FALSE(compose());
    EXPECT_EQ(Nubo4SnsUI::existingInstance(), nullptr) << "released after the result";
}

// The picture opened from its thumbnail: the back key shrinks it back and leaves the compose
// view with its text; only the next press closes the compose view (result 1, cancelled).
TEST_F(ShareFlowTest, TheBackKeyShrinksTheOpenedPictureBeforeItClosesTheComposeView)
{
    authorize("sina_weibo");
    share();
    ASSERT_TRUE(sheet());
    sheetButtons()[0]->sendActions(vk::ControlEvent_TouchUpInside);
    Nubo4WBShareView* view = compose();
    ASSERT_TRUE(view);
    view->contentTextView()->setText("My harbour at dusk");
    view->button(Nubo4WBShareView::kTagThumbnail)->sendActions(vk::ControlEvent_TouchUpInside);
    advance(0.6);
    ASSERT_TRUE(view->thumbnailView() && view->thumbnailView()->view());
    EXPECT_TRUE(view->thumbnailView()->view()->superview()) << "the picture is open";

    // The first press is used up by the opened picture, so no result is sent and the edited text
    // stays. Each press reports that it was handled, and the time given after it lets the closing
    // animation finish before the state is checked.
    EXPECT_TRUE(window->handleBack());
    advance(0.6);
    EXPECT_FALSE(view->thumbnailView()->view()->superview()) << "the picture shrank back";
    ASSERT_EQ(compose(), view) << "the compose view stays";
    EXPECT_EQ(view->contentTextView()->text(), "My harbour at dusk");
    EXPECT_TRUE(recorder.results.empty());

    EXPECT_TRUE(window->handleBack());
    advance(0.6);
    EXPECT_FALSE(compose());
    EXPECT_EQ(recorder.results, std::vector<int>{1});
}

TEST_F(ShareFlowTest, WithoutATokenThePageOpensAndTheComposeViewFollowsWithoutASecondChoice)
{
    share();
    sheetButtons()[0]->sendActions(vk::ControlEvent_TouchUpInside);
    // The page opens only after the server has given its address, so it cannot be there right
    // after the choice. The chosen SNS, the text and the picture have to be kept until the sign-in
    // ends.
    ASSERT_TRUE(drainUntil([&] { return authPage() != nullptr; }));
    EXPECT_FALSE(compose());
    signIn();
    EXPECT_EQ(events("sdk_sns_auth_success"), (std::vector<std::string>{"sns;sina_weibo;"}));
    ASSERT_TRUE(compose());
    EXPECT_FALSE(sheet());
    EXPECT_EQ(compose()->contentTextView()->text(), "My town grows.");
    EXPECT_TRUE(compose()->hasPicShare());
}

TEST_F(ShareFlowTest, TheCounterFollowsTheLimitAndANewlineEndsEditing)
{
    authorize("sina_weibo");
    Nubo4SnsUI::defaultInstance()->setShareDelegate(&recorder);
    // Naming the SNS skips the choice sheet, and the stored token skips the page, so the compose
    // view is there as soon as the call returns.
    Nubo4SnsUI::defaultInstance()->shareText("sina_weibo", "", 0, 0);
    Nubo4WBShareView* view = compose();
    ASSERT_TRUE(view);
    vk::TextView* box = view->contentTextView();
    vk::Button* sendButton = view->button(Nubo4WBShareView::kTagSend);
    EXPECT_FALSE(sendButton->isEnabled()) << "an empty box cannot be sent";

    // Each of these characters takes three bytes in UTF-8 but counts as one, so 140 of them use up
    // the limit exactly. Zero left may still be sent; the next one gives -1, turns the counter red
    // and disables the button.
    std::string han;
    for (int i = 0; i < 140; ++i) han += "\xe4\xb8\xad";
    box->becomeFirstResponder();
    box->insertText(han);
    EXPECT_EQ(view->labelWordCount()->text(), "0");
    EXPECT_TRUE(sendButton->isEnabled());
    box->insertText("\xe4\xb8\xad");
    EXPECT_EQ(view->labelWordCount()->text(), "-1");
    EXPECT_GT(view->labelWordCount()->textColor().r, 0.9f);
    EXPECT_LT(view->labelWordCount()->textColor().g, 0.1f);
    EXPECT_FALSE(sendButton->isEnabled());
    // Two deletions take the text from 141 characters to 139. The emoji then brings it to 140 and
    // the counter to 0; counted as its two UTF-16 units it would give -1.
    box->deleteBackward();
    box->deleteBackward();
    box->insertText("\xf0\x9f\x98\x80");  // outside the BMP: 1
    EXPECT_EQ(view->labelWordCount()->text(), "0");
    EXPECT_TRUE(box->isEditing());
    box->insertText("\n");
    EXPECT_FALSE(box->isEditing()) << "the return key ends editing";
    EXPECT_EQ(box->text().find('\n'), std::string::npos);
}

TEST_F(ShareFlowTest, NoNetworkGivesTwoOnceDismissedAndClosingTheChoiceGivesOneOnce)
{
    reachability->setStatus(platform::NetworkStatus_NotReachable);
    share();
    // The alert carries the same tag as the sheet. The sheet is searched for under the root view
    // and the alert in the whole window, which keeps the two apart here.
    EXPECT_FALSE(sheet());
    vk::AlertView* alert = openAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), Nubo4SnsUI::kSheetTag);
    EXPECT_TRUE(recorder.results.empty());
    answerAlert(0);
    EXPECT_EQ(recorder.results, (std::vector<int>{2}));

    reachability->setStatus(platform::NetworkStatus_WiFi);
    recorder.results.clear();
    share();
    const auto buttons = sheetButtons();
    ASSERT_EQ(buttons.size(), 4u);
    vk::Button* close = buttons.back();
    // The second press comes before any time has passed, as a quick double tap would. Only the
    // first may send the result.
    close->sendActions(vk::ControlEvent_TouchUpInside);
    close->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(recorder.results, (std::vector<int>{1}));
    EXPECT_FALSE(sheet());
}

TEST_F(ShareFlowTest, APickedFriendIsMentionedOnceFromPagesThatAreCached)
{
    authorize("sina_weibo");
    share("Come");
    sheetButtons()[0]->sendActions(vk::ControlEvent_TouchUpInside);
    Nubo4WBShareView* view = compose();
    ASSERT_TRUE(view);
    view->button(Nubo4WBShareView::kTagMention)->sendActions(vk::ControlEvent_TouchUpInside);
    // The picker appears only when the last page has arrived, so all three requests are recorded
    // by now. The cursor is the number of friends already fetched: 200 after the first page and
    // 400 after the second.
    ASSERT_TRUE(drainUntil([&] { return picker() != nullptr; }));
    const auto pages = server.requests("/2/friendships/mutual_friends.json");
    ASSERT_EQ(pages.size(), 3u) << "450 friends in pages of 200, 200 and 50";
    EXPECT_EQ(pages[0].param("count"), "200");
    EXPECT_EQ(pages[1].param("cursor"), "200");
    EXPECT_EQ(pages[2].param("cursor"), "400");
    EXPECT_TRUE(view->isHidden()) << "the compose view hides behind the picker";
    const Json::Value cached =
        nubo4::Nubo4SDKUtils::loadDataFromPersistence(nubo4::snsFriendsCacheKey("sina_weibo", "1"), true);
    ASSERT_TRUE(nubo4::snsCachedFriends(cached));
    EXPECT_EQ(nubo4::snsCachedFriends(cached)->size(), 450u);

    int heard = 0;
    // The notification centre calls a selector on a CCObject, so a plain lambda will not do. The
    // count is kept in the test's own variable, reached through the pointer.
    struct Counter : cocos2d::CCObject {
        int* n;
        void heard(const vk::Notification&) { ++*n; }
    };
    auto* counter = new Counter();
    counter->n = &heard;
    vk::NotificationCenter::shared().addObserver(counter, notification_selector(Counter::heard),
                                                 nubo4::kSnsFriendPickedNotification);
    // The name is read before the pick, because the picker leaves the view tree shortly afterwards
    // and the list goes with it.
    nubo4::Nubo4WBFriendsView* list = picker();
    const std::string firstKey = list->sectionKeys().at(0);
    const std::string name = list->sections().at(firstKey).at(0)["screen_name"].asString();
    list->pickRow(vk::IndexPath(0, 0));
    // The first pick settles the choice and the second row is ignored, although the picker is
    // still on screen until its animation has run.
    list->pickRow(vk::IndexPath(0, 1));
    EXPECT_EQ(heard, 1) << "one notification per picker";
    advance(0.15);
    EXPECT_FALSE(picker());
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->contentTextView()->text(), "Come @" + name + " ");

    // The same friend again: the cached list opens at once (no fetch off Wi-Fi) and nothing changes.
    reachability->setStatus(platform::NetworkStatus_Mobile);
    view->button(Nubo4WBShareView::kTagMention)->sendActions(vk::ControlEvent_TouchUpInside);
    // No waiting is needed this time, since the list comes from the cache. A new picker sends its
    // own notification, which makes two, but a friend already mentioned is not added again.
    ASSERT_TRUE(picker());
    picker()->pickRow(vk::IndexPath(0, 0));
    advance(0.15);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(view->contentTextView()->text(), "Come @" + name + " ");
    EXPECT_EQ(server.requests("/2/friendships/mutual_friends.json").size(), 3u);
    counter->release();
}

TEST_F(ShareFlowTest, UntrustedFriendPagesEndTheFetchAndABadCacheIsFetchedAgain)
{
    authorize("sina_weibo");
    // A cache entry that is no list of objects counts as absent.
    Json::Value bad;
    // The entry has the right outer shape, an array under "friends", but holds a string where an
    // object belongs. It must be treated as no cache at all, which the two requests below confirm.
    bad["friends"] = Json::Value(Json::arrayValue);
    bad["friends"].append("Ann");
    nubo4::Nubo4SDKUtils::saveDataToPersistence(nubo4::snsFriendsCacheKey("sina_weibo", "1"), &bad);
    int served = 0;
    server.reply("/2/friendships/mutual_friends.json", [&served](const testsupport::RecordedRequest&) {
        ++served;
        // Two users, then the same cursor again, forever.
        return ScriptedReply::text(200,
                                   "{\"total_number\":900,\"next_cursor\":5,\"users\":[{\"screen_name\":\"Ann\","
                                   "\"screen_name_spell\":\"ann\"},{\"screen_name\":\"Bo\"}]}",
                                   "application/json");
    });
    Nubo4SnsUI::defaultInstance()->setShareDelegate(&recorder);
    Nubo4SnsUI::defaultInstance()->shareText("sina_weibo", "Hi", 0, 0);
    compose()->button(Nubo4WBShareView::kTagMention)->sendActions(vk::ControlEvent_TouchUpInside);
    ASSERT_TRUE(drainUntil([&] { return picker() != nullptr; }));
    // The first page moves the cursor to 5, well below the total of 900, so a second is asked for.
    // That one answers 5 again, and a cursor that does not grow ends the fetch instead of looping
    // forever.
    EXPECT_EQ(served, 2) << "the cursor did not grow: the fetch ended";
    ASSERT_TRUE(compose()->friends());
    // Two pages of two users give four entries; repeated friends are not merged. Ann is filed
    // under the first letter of her spelling, and Bo, who has none, goes under the star, which
    // comes before the letters.
    EXPECT_EQ(compose()->friends()->size(), 4u);
    EXPECT_EQ(picker()->sectionKeys(), (std::vector<std::string>{"*", "a"}));
    picker()->hide();

    // A page without "users" ends a fresh fetch with what came.
    nubo4::Nubo4SDKUtils::clearDataInPersistence(nubo4::snsFriendsCacheKey("sina_weibo", "1"));
    // The old compose view has to go at once, without an animation, because compose() returns the
    // first one it finds and would otherwise press the button of the old view.
    Nubo4SnsUI::purge();
    compose()->hide(false);
    served = 0;
    server.reply("/2/friendships/mutual_friends.json", [&served](const testsupport::RecordedRequest&) {
        ++served;
        return ScriptedReply::text(200, "{\"total_number\":900,\"next_cursor\":5}", "application/json");
    });
    Nubo4SnsUI::defaultInstance()->shareText("sina_weibo", "Hi", 0, 0);
    compose()->button(Nubo4WBShareView::kTagMention)->sendActions(vk::ControlEvent_TouchUpInside);
    ASSERT_TRUE(drainUntil([&] { return picker() != nullptr; }));
    // The cursor of 5 out of 900 would allow another page, but a reply without users ends the
    // fetch after one request. The picker opens all the same.
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(picker()->sectionKeys().empty()) << "an empty list still opens";
}

TEST_F(ShareFlowTest, TheFollowBoxAddsTheFollowRequestOnlyWhileChecked)
{
    authorize("sina_weibo");
    Nubo4SnsUI::defaultInstance()->shareText("sina_weibo", "Hi", 0, 0);
    Nubo4WBShareView* view = compose();
    ASSERT_TRUE(view && view->followBox() && view->followText());
    // The text and the box switch the same state. Three presses, one on the text and two on the
    // box, go on, off and on again, so the post is sent with the box checked.
    view->followText()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_TRUE(view->followChecked());
    view->followBox()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_FALSE(view->followChecked());
    view->followBox()->sendActions(vk::ControlEvent_TouchUpInside);
    send();
    // The follow request and the post are separate requests, and no order between them is assumed,
    // so each has its own wait. Without a picture the post goes to the plain update address and
    // has no picture type.
    ASSERT_TRUE(drainUntil([&] { return server.requests("/2/friendships/nubo4/create.json").size() == 1; }));
    ASSERT_TRUE(drainUntil([&] { return routes->posts().size() == 1; }));
    EXPECT_EQ(routes->posts()[0].path, "/2/statuses/update.json");
    EXPECT_TRUE(routes->posts()[0].picType.empty());
    ASSERT_TRUE(drainUntil([&] { return !events("sdk_sns_sharing_success").empty(); }));
    EXPECT_EQ(events("sdk_sns_sharing_success")[0], "media_type;text;sns;sina_weibo;");
    EXPECT_TRUE(server.requests("/2/friendships/create.json").empty());

    // No follow row on Qzone.
    Nubo4SnsUI::purge();
    authorize("tencent_qzone");
    Nubo4SnsUI::defaultInstance()->shareText("tencent_qzone", "Hi", 0, 0);
    // The earlier compose view may still be under the root, and findView would return that one
    // first. The view is therefore picked by its SNS type.
    Nubo4WBShareView* qzone = nullptr;
    for (vk::View* sub : root->subviews()) {
        auto* candidate = dynamic_cast<Nubo4WBShareView*>(sub);
        if (candidate && candidate->snsType() == "tencent_qzone") qzone = candidate;
    }
    ASSERT_TRUE(qzone);
    EXPECT_FALSE(qzone->followBox());
    EXPECT_FALSE(qzone->button(Nubo4WBShareView::kTagMention));
}

TEST_F(ShareFlowTest, TheFollowAccountKeepsWhatIsGivenAndADescriptionAloneRecordsNothing)
{
    Nubo4SnsUI* ui = Nubo4SnsUI::defaultInstance();
    struct Step {
        const char* name;
        std::function<void()> call;
        std::map<std::string, std::string> uid, description;
    };
    // The steps run in turn on the same instance, so each expectation includes what the earlier
    // ones left. The second changes the uid from 42 to 43 and keeps the description, because an
    // absent value does not erase the stored one; the third changes neither.
    const Step steps[] = {
        {"both",
         [ui] { ui->setFollowAccount("sina_weibo", std::string("42"), std::string("Follow us")); },
         {{"sina_weibo", "42"}},
         {{"sina_weibo", "Follow us"}}},
        {"uid only",
         [ui] { ui->setFollowAccount("sina_weibo", std::string("43"), std::nullopt); },
         {{"sina_weibo", "43"}},
         {{"sina_weibo", "Follow us"}}},
        {"description without an account",
         [ui] { ui->setFollowAccount("sina_weibo", std::string("Other")); },
         {{"sina_weibo", "43"}},
         {{"sina_weibo", "Follow us"}}},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        step.call();
        EXPECT_EQ(ui->followUid(), step.uid);
        EXPECT_EQ(ui->followDescription(), step.description);
    }
}

TEST_F(ShareFlowTest, AnExpiredTokenOpensThePageAndOtherFailuresShowTheFailedAlert)
{
    authorize("sina_weibo", "stale");
    Nubo4SnsUI::defaultInstance()->setShareDelegate(&recorder);
    Nubo4SnsUI::defaultInstance()->shareText("sina_weibo", "Hi", 0, 0);
    // The server refuses this token only when the post arrives, so the compose view has opened
    // normally. The buttons are locked while the reply is pending, and the refusal leads to the
    // sign-in page with the compose view hidden behind it.
    send();
    EXPECT_FALSE(compose()->button(Nubo4WBShareView::kTagBack)->isEnabled()) << "buttons wait for the reply";
    ASSERT_TRUE(drainUntil([&] { return authPage() != nullptr; }));
    EXPECT_TRUE(compose()->isHidden());
    // Leaving the page brings the compose view back. The share is still open at this point, so the
    // delegate hears nothing yet.
    authPage()->backButton()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_FALSE(compose()->isHidden());
    EXPECT_TRUE(recorder.results.empty()) << "a failed post leaves the panel open";

    authorize("sina_weibo");
    // The reply has the HTTP status 200 and reports its error only in the body. The client has to
    // read the body to notice the failure; this code leads to the alert and not to the sign-in
    // page.
    server.reply("/2/statuses/update.json", ScriptedReply::text(200, "{\"error_code\":20019}", "application/json"));
    send();
    ASSERT_TRUE(drainUntil([&] { return openAlert() != nullptr; }));
    EXPECT_EQ(openAlert()->message(), nubo4::Nubo4SDKUtils::loadString("nubo4_string_share_failed"));
    // The buttons locked by sending must all be usable again, or the user could neither retry nor
    // leave the compose view.
    for (int tag : {1, 2, 3, 4}) EXPECT_TRUE(compose()->button(tag)->isEnabled()) << tag;
    answerAlert(0);
    EXPECT_FALSE(authPage());
    EXPECT_TRUE(recorder.results.empty());
}

TEST_F(ShareFlowTest, AShareEndingWithoutResultLeavesNoSnsOrValuesBehind)
{
    {
        // An empty list from the list request: the alert, no result, no values kept.
        server.reply("/2/sns/list.json", ScriptedReply::text(200, "{\"sns\":[]}", "application/json"));
        // A first share is opened and closed through the sheet, and its cancelled result is
        // cleared from the recorder. The list request below then starts from a finished share,
        // with the delegate set again on the instance in use.
        share();
        sheetButtons().back()->sendActions(vk::ControlEvent_TouchUpInside);
        recorder.results.clear();
        Nubo4SnsUI* ui = Nubo4SnsUI::defaultInstance();
        ui->setShareDelegate(&recorder);
        ui->snsHelper()->netGetSNSInfos(ui);
        ASSERT_TRUE(drainUntil([&] { return openAlert() != nullptr; }));
        EXPECT_EQ(openAlert()->message(), nubo4::Nubo4SDKUtils::loadString("nubo4_string_share_failed"));
        const Json::Value stored = nubo4::Nubo4SDKUtils::loadDataFromPersistence(Nubo4SnsUI::kSnsListKey, false);
        // The reply names no lifetime, so the stored list gets the test's fixed time plus 7200
        // seconds. An empty list is stored with an expiration as well.
        EXPECT_EQ(stored["expiration"].asInt64(), static_cast<long long>(nubo4test::kNow) + 7200) << stored;
        answerAlert(0);
        EXPECT_TRUE(recorder.results.empty());
        EXPECT_TRUE(ui->valuesToShare().empty());
    }
    {
        Nubo4SnsUI* ui = Nubo4SnsUI::defaultInstance();
        ui->setShareDelegate(&recorder);
        // The fixed SNS's authorize request fails: the info, no result.
        server.reply("/2/sns/authorize.json", ScriptedReply::text(500, "", "text/plain"));
        // There is no token for this SNS, so the share begins with the authorize request, which
        // fails. The user gets a short notice instead of an alert, and the fixed SNS is forgotten
        // together with the values.
        ui->shareText("tencent_weibo", "Hi", 0, 0);
        ASSERT_TRUE(drainUntil([&] { return root->viewWithTag(365) != nullptr; }));
        auto* info = findView<vk::Label>(root->viewWithTag(365));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->text(), nubo4::Nubo4SDKUtils::loadString("nubo4_string_sns_not_bind"));
        EXPECT_FALSE(ui->fixedSnsType());
        EXPECT_TRUE(ui->valuesToShare().empty());
        // The notice needs about a second to go. Its end must not send a result either, and the
        // instance stays because the share was never completed.
        advance(1.1);
        EXPECT_FALSE(root->viewWithTag(365));
        EXPECT_TRUE(recorder.results.empty());
        EXPECT_EQ(Nubo4SnsUI::existingInstance(), ui) << "kept with its delegate";
    }
    // The next plain share offers the choice again instead of going to the old SNS.
    share();
    EXPECT_TRUE(sheet());
    // The close button still gives its single result, so the share that failed before has not
    // disturbed the delegate.
    sheetButtons().back()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(recorder.results, (std::vector<int>{1}));
}

TEST_F(ShareFlowTest, ViewsThatGoWhileARequestRunsHearNothing)
{
    authorize("sina_weibo");
    // Both replies are held back for 300 ms, which leaves time to remove the views while the
    // requests are still running.
    server.reply("/2/statuses/update.json", [](const testsupport::RecordedRequest&) {
        ScriptedReply reply = ScriptedReply::text(200, "{\"id\":\"s\"}", "application/json");
        reply.delayMs = 300;
        return reply;
    });
    server.reply("/2/friendships/mutual_friends.json", [](const testsupport::RecordedRequest&) {
        ScriptedReply reply = ScriptedReply::text(200, "{\"users\":[]}", "application/json");
        reply.delayMs = 300;
        return reply;
    });
    Nubo4SnsUI::defaultInstance()->setShareDelegate(&recorder);
    Nubo4SnsUI::defaultInstance()->shareText("sina_weibo", "Hi", 0, 0);
    Nubo4WBShareView* view = compose();
    view->button(Nubo4WBShareView::kTagMention)->sendActions(vk::ControlEvent_TouchUpInside);
    send();
    // The wait ends when the server has received the post, before its delayed reply is sent.
    // Hiding the view earlier could mean that no request was under way at all.
    ASSERT_TRUE(drainUntil([&] { return server.requests("/2/statuses/update.json").size() == 1; }));
    view->hide(false);
    Nubo4SnsUI::purge();
    // The condition is never true, so this simply lets 600 ms of network events pass, twice the
    // delay of the replies. The 3 seconds of animation after it outlast the success notice, so a
    // late result would show up.
    drainUntil([] { return false; }, 600);
    advance(3);
    EXPECT_TRUE(events("sdk_sns_sharing_success").empty());
    EXPECT_FALSE(picker());
    EXPECT_TRUE(recorder.results.empty());
}

TEST_F(ShareFlowTest, OnlyTheChangeAccountQuestionStartsAnAuthorisation)
{
    authorize("sina_weibo");
    // With a cached list the picker could open without the network. Clearing the entry forces a
    // fetch, and with it the network notice that this step needs.
    nubo4::Nubo4SDKUtils::clearDataInPersistence(nubo4::snsFriendsCacheKey("sina_weibo", "1"));
    Nubo4SnsUI::defaultInstance()->shareText("sina_weibo", "Hi", 0, 0);
    Nubo4WBShareView* view = compose();
    // The network notice of the friend list: dismissing it opens nothing.
    reachability->setStatus(platform::NetworkStatus_NotReachable);
    view->button(Nubo4WBShareView::kTagMention)->sendActions(vk::ControlEvent_TouchUpInside);
    ASSERT_TRUE(openAlert());
    answerAlert(0);
    // Gives a request started by mistake 100 ms to reach the server before its absence is checked.
    drainUntil([] { return false; }, 100);
    EXPECT_TRUE(server.requests("/2/sns/authorize.json").empty());
    EXPECT_FALSE(picker());

    // The change-account question: its first button opens the page; a new account forgets friends.
    reachability->setStatus(platform::NetworkStatus_WiFi);
    view->button(Nubo4WBShareView::kTagChangeAccount)->sendActions(vk::ControlEvent_TouchUpInside);
    // The second button cancels and the first one confirms. Both answers are tried on the same
    // view, so the cancelled question must leave the way open for the next.
    answerAlert(1);
    EXPECT_TRUE(server.requests("/2/sns/authorize.json").empty()) << "cancel";
    view->button(Nubo4WBShareView::kTagChangeAccount)->sendActions(vk::ControlEvent_TouchUpInside);
    answerAlert(0);
    ASSERT_TRUE(drainUntil([&] { return authPage() != nullptr; }));
    EXPECT_TRUE(view->isHidden());
    vk::WebView* web = authPage()->webView();
    ASSERT_TRUE(drainUntil([&] { return web->page().forms.size() == 1; }));
    web->submitForm(0);
    // The event marks the end of the authorisation, and the compose view must be visible again by
    // then. It was hidden, not removed, while the page was open.
    ASSERT_TRUE(drainUntil([&] { return events("sdk_sns_auth_success").size() == 1; }));
    EXPECT_FALSE(view->isHidden());
}

}  // namespace

namespace {

// Collects the outcomes of several authorisations in one list, so the tag in each entry tells
// which request it answers.
class AuthOutcome : public nubo4::Nubo4SnsAuthDelegate {
public:
    void onNubo4SnsAuthSuccess(int tag) override { heard.push_back("success " + std::to_string(tag)); }
    void onNubo4SnsAuthFailed(int tag) override { heard.push_back("failed " + std::to_string(tag)); }
    void onNubo4SnsAuthCancelled(int tag) override { heard.push_back("cancelled " + std::to_string(tag)); }
    std::vector<std::string> heard;
};

// The reopened unnamed namespace is the same one within this translation unit, so the fixture
// above can be used here.
TEST_F(ShareFlowTest, AStandaloneAuthorisationReportsToItsRequesterAndDispatchesNoResult)
{
    Nubo4SnsUI* ui = Nubo4SnsUI::defaultInstance();
    ui->setShareDelegate(&recorder);
    AuthOutcome outcome;
    // The tag 42 travels with the request to the page and returns with the outcome. The requester
    // hears the outcome, while the share delegate, though set, hears nothing because no share is
    // running.
    ui->authorize("tencent_weibo", &outcome, 42);
    EXPECT_EQ(ui->task(), Nubo4SnsUI::kTaskStandaloneAuth);
    ASSERT_TRUE(drainUntil([&] { return authPage() != nullptr; }));
    EXPECT_EQ(authPage()->authTag(), 42);
    authPage()->backButton()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(outcome.heard, (std::vector<std::string>{"cancelled 42"}));
    EXPECT_TRUE(recorder.results.empty());
    EXPECT_EQ(Nubo4SnsUI::existingInstance(), ui) << "a stand-alone authorisation keeps the instance";

    // A failed address request: the network error alert, and failure to the requester once dismissed.
    server.reply("/2/sns/authorize.json", ScriptedReply::text(500, "", "text/plain"));
    ui->authorize("tencent_weibo", &outcome, 43);
    ASSERT_TRUE(drainUntil([&] { return openAlert() != nullptr; }));
    // This alert has its own tag and not the sheet's. Dismissing it reports "failed 43" to the
    // requester, where the alert of a share without a network gives the share delegate the result
    // 2.
    EXPECT_EQ(openAlert()->tag(), Nubo4SnsUI::kNetworkErrorAlertTag);
    answerAlert(0);
    EXPECT_EQ(outcome.heard.back(), "failed 43");
    EXPECT_TRUE(recorder.results.empty());
}

}  // namespace

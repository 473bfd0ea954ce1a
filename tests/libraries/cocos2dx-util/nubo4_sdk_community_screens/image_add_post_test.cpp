// The screenshot post page in the kit's window against the community server: the 200-unit
// description that never splits a character, the send checks in their order, the JPEG upload
// and its result paths (success, a refused token, a time-out and a dropped connection that keep
// the page), the keyboard's heights and buttons, and the post heading the gallery that opened
// the page without a pull.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCImage.h"
#include "cut_short_picture.h"
#include "profile_support.h"
#include "qp/qp_engine.h"
#include "qp/qp_image_add_view.h"
#include "qp/qp_pages.h"
#include "qp/qp_screenshot_view.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "vk/image.h"
#include "vk/utf.h"
#include "vk/window.h"

using qp::QPImageAddView;

namespace {

class Panel : public qp::LoginDelegate {
public:
    void willLogin(cocos2d::CCObject*) override { ++logins; }
    void willBindSns(int) override {}
    int logins = 0;
};

class ImageAddTest : public qptest::ServedPagesTest {
protected:
    QPImageAddView* postPage()
    {
        std::vector<unsigned char> rgba;
        for (int i = 0; i < 64 * 48; ++i) rgba.insert(rgba.end(), {200, 60, 40, 255});
        QPImageAddView* page = QPImageAddView::initWithImage(vk::Image::withPixels(rgba, 64, 48));
        page->setLoginDelegate(&panel);
        stack->initView(qp::QPBaseView::create(vk::Rect(0, 0, 400, 280)));
        stack->pushView(page, false);
        run(1);
        return page;
    }
    // The gallery as the stack's root page (`pushed`: on top of the stack instead), shown with
    // its first pictures; null when it is not made or its first page does not come.
    qp::QPScreenshotView* shownGallery(bool pushed)
    {
        auto* gallery = dynamic_cast<qp::QPScreenshotView*>(qp::makePage("tab2", vk::Rect(0, 0, 400, 280)));
        if (!gallery) return nullptr;
        if (pushed) {
            stack->pushView(gallery, false);
        } else {
            stack->initView(gallery);
            run(1);
        }
        gallery->viewWillAppear();
        return settle() ? gallery : nullptr;
    }
    static qp::QPCurrentUser* user() { return qp::QPDataCenter::shareDataCenter()->currentUser().get(); }
    static std::string text(const char* key) { return qp::QPUtils::loadString(key); }
    Panel panel;
};

TEST_F(ImageAddTest, TheDescriptionKeepsTwoHundredUnitsAndWholeCharacters)
{
    QPImageAddView* page = postPage();
    EXPECT_EQ("200 left", page->labelTextLimit()->text());
    page->textView()->insertText(std::string(201, 'a'));
    EXPECT_EQ(200u, page->textView()->length());
    EXPECT_EQ("0 left", page->labelTextLimit()->text());

    // An emoji (two units) across the limit goes whole.
    page->textView()->setText(std::string(199, 'b'));
    page->textView()->insertText("\xF0\x9F\x8F\xB0");
    EXPECT_TRUE(vk::isValidUtf8(page->textView()->text()));
    EXPECT_EQ(std::string(199, 'b'), page->textView()->text());
    EXPECT_EQ("1 left", page->labelTextLimit()->text());

    const struct {
        std::string text;
        size_t limit;
        std::string cut;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a\xF0\x9F\x8F\xB0", 2, "a"},
        {"a\xF0\x9F\x8F\xB0", 3, "a\xF0\x9F\x8F\xB0"},
        {"\xE5\x9F\x8E\xE5\xA0\xA1", 1, "\xE5\x9F\x8E"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cut, qp::cutToUtf16Units(c.text, c.limit)) << c.text;
}

TEST_F(ImageAddTest, SendChecksTheDescriptionFirstAndThenTheSignIn)
{
    QPImageAddView* page = postPage();
    page->clickSend();
    EXPECT_EQ(text("s_pic_description_empty_limit"), tip());
    EXPECT_EQ(0, panel.logins) << "the empty check comes first";
    run(2);

    page->textView()->insertText("harbour at dusk");
    page->clickSend();
    EXPECT_EQ(1, panel.logins);
    EXPECT_EQ("", tip()) << "no tip when asking to sign in";
    EXPECT_FALSE(page->textView()->isFirstResponder()) << "the keyboard went";
    EXPECT_TRUE(requests("/2/game/image/create").empty());
}

TEST_F(ImageAddTest, APostUploadsTheJpegAndCountsIt)
{
    registerMember();
    const int before = user()->postImageCount;
    const int discussions = user()->postDiscussionCount;
    QPImageAddView* page = postPage();
    page->textView()->insertText("harbour at dusk");
    page->clickSend();
    EXPECT_EQ("*", tip());
    ASSERT_TRUE(settle());
    const auto sent = requests("/2/game/image/create");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("harbour at dusk", sent[0].field("description"));
    EXPECT_EQ("iphone", sent[0].field("platform"));
    EXPECT_EQ("1", sent[0].field("game_id"));
    const testsupport::RecordedPart* part = sent[0].file("images0");
    ASSERT_NE(nullptr, part);
    cocos2d::CCImage decoded;
    ASSERT_TRUE(decoded.initWithImageData(part->content.data(), static_cast<int>(part->content.size()),
                                          cocos2d::CCImage::kFmtJpg));
    EXPECT_EQ(64, decoded.getWidth());
    EXPECT_EQ(48, decoded.getHeight());
    EXPECT_EQ(before + 1, user()->postImageCount);
    EXPECT_EQ(discussions, user()->postDiscussionCount);
    EXPECT_EQ(text("s_pic_success"), tip());
    run(1);
    EXPECT_NE(static_cast<qp::QPBaseView*>(page), stack->topView()) << "the page went";

    // The post heads the gallery after a refresh.
    qp::QPScreenshotView* gallery = shownGallery(true);
    ASSERT_NE(nullptr, gallery);
    EXPECT_EQ("harbour at dusk", gallery->commnetLabel()->text());
}

TEST_F(ImageAddTest, AfterSuccessTheGalleryReloadsWithThePostFirstAndTheUploadedPicture)
{
    // The gallery shows an older picture of another member.
    const long long other = addPlayer("Alda");
    server.addPicture(other, "older");
    registerMember();
    qp::QPScreenshotView* gallery = shownGallery(false);
    ASSERT_NE(nullptr, gallery);
    ASSERT_EQ(1, gallery->imageScrollView()->pageCount());
    EXPECT_EQ("older", gallery->commnetLabel()->text());
    const size_t lists = requests("/2/game/image/list").size();

    // The gallery's own door to the post page (an album photo).
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 64 * 48; ++i) rgba.insert(rgba.end(), {200, 60, 40, 255});
    gallery->photoPicked(nullptr, vk::Image::withPixels(rgba, 64, 48));
    run(1);
    auto* page = dynamic_cast<QPImageAddView*>(stack->topView());
    ASSERT_NE(nullptr, page);
    page->textView()->insertText("harbour at dusk");
    page->clickSend();
    ASSERT_TRUE(settle());
    run(1);
    EXPECT_EQ(gallery, stack->topView());

    // Page 1 again, once, with no pull.
    const auto listed = requests("/2/game/image/list");
    ASSERT_EQ(lists + 1, listed.size());
    EXPECT_EQ("1", listed.back().param("pageindex"));
    ASSERT_EQ(2, gallery->imageScrollView()->pageCount());
    EXPECT_EQ("harbour at dusk", gallery->commnetLabel()->text()) << "the post first";
    EXPECT_EQ("Me", gallery->nicknameLabel()->text());
    auto* item = dynamic_cast<qp::QPImageItemView*>(gallery->imageScrollView()->cellAt(0));
    ASSERT_NE(nullptr, item);
    ASSERT_TRUE(drainUntil(
        [&] {
            gallery->waitForWorkers();
            deliveries->drain();
            return item->imageView()->image() != nullptr;
        },
        8000));
    const cocos2d::CCImage* thumb = item->imageView()->image()->pixels();
    ASSERT_NE(nullptr, thumb);
    const unsigned char* p = thumb->getData();
    EXPECT_NEAR(200, p[0], 12) << "the uploaded picture";
    EXPECT_NEAR(60, p[1], 12);
    EXPECT_NEAR(40, p[2], 12);
}

TEST_F(ImageAddTest, ARefusedTokenSignsOutAndATimeOutOrADroppedConnectionKeepsThePage)
{
    signIn(addPlayer("stale"));  // a token the server does not know
    QPImageAddView* page = postPage();
    page->textView()->insertText("harbour");
    page->clickSend();
    ASSERT_TRUE(settle());
    EXPECT_EQ(nullptr, user()) << "signed out";
    EXPECT_EQ(1, panel.logins);
    EXPECT_EQ(page, stack->topView());
    EXPECT_EQ("harbour", page->textView()->text());

    registerMember();
    vk::Image* picture = page->image();
    const struct {
        const char* name;
        community::Fault fault;
        long timeoutMs;
        const char* message;
    } cases[] = {
        {"time-out", {"/2/game/image/create", "delay", 1500}, 700, qp::kTimeoutErrorText},
        {"dropped", {"/2/game/image/create", "drop", 0}, 15000, "连接失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qptest::CommunityServer faulty({c.fault});
        useHost(faulty.url());
        qp::QPHttpHelper::setTimeouts(c.timeoutMs, c.timeoutMs);
        page->clickSend();
        ASSERT_TRUE(settle());
        EXPECT_EQ(c.message, tip());
        EXPECT_EQ(page, stack->topView());
        EXPECT_EQ("harbour", page->textView()->text());
        EXPECT_EQ(picture, page->image());
        EXPECT_EQ(0, user()->postImageCount);
        run(2);
    }
}

// Failed answers of every kind tip; one that says nothing tips "s_post_failed". Page, picture
// and description stay each time.
TEST_F(ImageAddTest, EveryFailedAnswerTipsAndKeepsThePage)
{
    using testsupport::ScriptedReply;
    registerMember();
    QPImageAddView* page = postPage();
    page->textView()->insertText("harbour");
    vk::Image* picture = page->image();
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string tip;
    };
    const Case cases[] = {
        {"413 with a message",
         ScriptedReply::text(413, "{\"error_code\":150110,\"error_msg\":\"too large\"}", "application/json"),
         "too large"},
        {"404 HTML", ScriptedReply::text(404, "<html>gone</html>", "text/html"), "返回格式错误"},
        {"500 without a message", ScriptedReply::text(500, "{\"error_code\":500}", "application/json"),
         text("s_post_failed")},
        {"refusal with an empty message",
         ScriptedReply::text(200, "{\"error_code\":7,\"error_msg\":\"\"}", "application/json"), text("s_post_failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.server->reply("/2/game/image/create", c.reply);
        page->clickSend();
        ASSERT_TRUE(settle());
        EXPECT_EQ(c.tip, tip());
        EXPECT_EQ(page, stack->topView());
        EXPECT_EQ("harbour", page->textView()->text());
        EXPECT_EQ(picture, page->image());
        EXPECT_EQ(0, user()->postImageCount);
        run(2);
    }
}

// A picture the JPEG encoder refuses (its pixels end before its size says) is not sent: the
// player is told and page, picture and text stay; a photo that no longer decodes opens no page,
// told too.
TEST_F(ImageAddTest, APictureThatCannotBeEncodedIsToldAndKeepsThePage)
{
    registerMember();
    QPImageAddView* page = QPImageAddView::initWithImage(qptest::cutShortPicture());
    page->setLoginDelegate(&panel);
    stack->initView(qp::QPBaseView::create(vk::Rect(0, 0, 400, 280)));
    stack->pushView(page, false);
    run(1);
    vk::Image* picture = page->image();
    page->textView()->insertText("a long wall");
    page->clickSend();
    EXPECT_EQ(text("s_pic_unusable"), tip());
    run(2);
    EXPECT_TRUE(requests("/2/game/image/create").empty());
    EXPECT_EQ(page, stack->topView());
    EXPECT_EQ("a long wall", page->textView()->text());
    EXPECT_EQ(picture, page->image());
    EXPECT_EQ(0, panel.logins);

    qp::QPScreenshotView* gallery = shownGallery(true);
    ASSERT_NE(nullptr, gallery);
    run(2);
    gallery->photoPicked(nullptr, nullptr);
    EXPECT_EQ(text("s_pic_unusable"), tip());
    run(1);
    EXPECT_EQ(gallery, stack->topView()) << "no page for no picture";
}

// Back while the picture is on its way: the wheel goes with the page, so the gallery under it
// takes taps again; the late answer changes nothing. A tip on the stack is no wheel and stays.
TEST_F(ImageAddTest, BackWhileSendingTakesTheWheelAlong)
{
    qptest::CommunityServer slow({{"/2/game/image/create", "delay", 1500, 1}});
    useHost(slow.url());
    registerMember();
    qp::QPScreenshotView* gallery = shownGallery(false);
    ASSERT_NE(nullptr, gallery);
    run(2);
    const struct {
        const char* name;
        bool sending;
        const char* left;
    } cases[] = {
        {"sending", true, ""},
        {"a tip showing", false, "Please describe the picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> rgba(64 * 48 * 4, 200);
        QPImageAddView* page = QPImageAddView::initWithImage(vk::Image::withPixels(rgba, 64, 48));
        stack->pushView(page, false);
        run(1);
        if (c.sending) page->textView()->insertText("harbour");
        page->clickSend();
        EXPECT_EQ(c.sending ? "*" : text("s_pic_description_empty_limit"), tip());
        page->clickKeyBoard();  // else the back key first closes the keyboard
        EXPECT_TRUE(window->backKey());
        EXPECT_EQ(gallery, stack->topView());
        EXPECT_EQ(c.left, tip());
        run(2);
        http::mainQueue().drain();
        EXPECT_EQ("", tip());
        EXPECT_EQ(gallery, stack->topView());
    }
}

// The server stores the picture but answers after the client gave up: sending again makes no
// second picture, while a changed description is a new post.
TEST_F(ImageAddTest, ASendAgainAfterATimeOutIsOnePictureAndAChangedOneIsAnother)
{
    qptest::CommunityServer slow({{"/2/game/image/create", "delay", 1500, 1}});
    useHost(slow.url());
    registerMember();
    QPImageAddView* page = postPage();
    page->textView()->insertText("harbour");
    qp::QPHttpHelper::setTimeouts(700, 700);
    page->clickSend();
    ASSERT_TRUE(settle());
    EXPECT_EQ(qp::kTimeoutErrorText, tip());
    EXPECT_EQ(page, stack->topView());
    run(2);
    qp::QPHttpHelper::setTimeouts(15000, 15000);
    page->clickSend();
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("s_pic_success"), tip());

    QPImageAddView* second = postPage();
    second->textView()->insertText("harbour at dusk");
    second->clickSend();
    ASSERT_TRUE(settle());

    std::vector<std::string> keys;
    for (const auto& request : slow.server->requests("/2/game/image/create")) keys.push_back(request.field("post_key"));
    ASSERT_EQ(3u, keys.size());
    EXPECT_FALSE(keys[0].empty());
    EXPECT_EQ(keys[0], keys[1]) << "the send again";
    EXPECT_NE(keys[0], keys[2]) << "another description";
    qp::QPScreenshotView* gallery = shownGallery(true);
    ASSERT_NE(nullptr, gallery);
    std::vector<std::string> descriptions;
    for (const auto& image : qp::QPDataCenter::shareDataCenter()->gameImages())
        descriptions.push_back(image->description);
    EXPECT_EQ((std::vector<std::string>{"harbour at dusk", "harbour"}), descriptions);
}

TEST_F(ImageAddTest, TheKeyboardBringsItsButtonAndThreeLinesWhichStayAfterItWent)
{
    // Off screen the description has its first height, th - c.
    QPImageAddView* fresh = QPImageAddView::initWithImage(nullptr);
    const qp::QPUIProperty* theme = qp::QPUIProperty::shareUIProperty();
    EXPECT_EQ(static_cast<float>(theme->imageadd_textview_height()) - fresh->labelTextLimit()->frame().size.height,
              fresh->textView()->frame().size.height);
    QPImageAddView* page = postPage();
    EXPECT_EQ(page->minHeight2(), page->maxHeight());
    EXPECT_LT(page->minHeight1(), page->minHeight2());
    run(0.5);
    ASSERT_TRUE(window->isKeyboardVisible()) << "the description takes the keyboard";
    EXPECT_EQ(page->minHeight2(), static_cast<int>(page->textView()->frame().size.height)) << "standard keyboard";
    EXPECT_NE(nullptr, page->viewWithTag(3)) << "the keyboard button beside send";

    // A keyboard of another height leaves two lines.
    vk::Notification taller{vk::kKeyboardWillShowNotification, nullptr, {}};
    taller.userInfo[vk::kKeyboardFrameEndKey] = vk::Rect(0, 120, 480, 200);
    page->keyboardWillShow(taller);
    EXPECT_EQ(page->minHeight1(), static_cast<int>(page->textView()->frame().size.height));

    page->clickKeyBoard();
    run(0.5);
    EXPECT_FALSE(window->isKeyboardVisible());
    EXPECT_EQ(page->minHeight2(), static_cast<int>(page->textView()->frame().size.height)) << "three lines stay";
    EXPECT_EQ(nullptr, page->viewWithTag(3)) << "send alone";

    // A touch on the page outside its controls hides the keyboard too.
    page->textView()->becomeFirstResponder();
    run(0.5);
    ASSERT_TRUE(window->isKeyboardVisible());
    page->touchesEnded(vk::Touch());
    run(0.5);
    EXPECT_FALSE(window->isKeyboardVisible());
}

}  // namespace

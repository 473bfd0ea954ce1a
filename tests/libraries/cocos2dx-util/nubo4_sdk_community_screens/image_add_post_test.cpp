// The screenshot post page in the kit's window against the community server: the 200-unit
// description that never splits a character, the send checks in their order, the JPEG upload
// and its result paths (success, a refused token, a failure that keeps the page).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCImage.h"
#include "profile_support.h"
#include "qp/qp_image_add_view.h"
#include "qp/qp_screenshot_view.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "vk/image.h"
#include "vk/utf.h"

using qp::QPImageAddView;

namespace {

class Panel : public qp::LoginDelegate {
public:
    void willLogin(cocos2d::CCObject*) override { ++logins; }
    void willBindSns(int) override {}
    int logins = 0;
};

class ImageAddTest : public qptest::PlayerPagesTest {
protected:
    void SetUp() override
    {
        // Nothing of an earlier test's store or protocol stays behind.
        qp::QPProtocolEngine::destoryQPProtocolEngine();
        qp::QPDataCenter::destoryDataCenter();
        PlayerPagesTest::SetUp();
        // A loaded machine answers late; the page is under test, not the time-outs.
        qp::QPHttpHelper::setTimeouts(15000, 10000);
    }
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
    // A member the server knows, signed in.
    void registerMember()
    {
        Json::Value parameters = qptest::object({{"email", "me@x.invalid"}, {"password", "pw-me"}, {"nickname", "Me"}});
        auto* caller = new qptest::DataPage();
        qp::QPProtocolEngine::shareQPProtocolEngine()->reqRegister(parameters, caller, &qptest::DataPage::complete);
        ASSERT_TRUE(settle());
        caller->release();
        ASSERT_NE(nullptr, user());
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
    auto* gallery = dynamic_cast<qp::QPScreenshotView*>(qp::makePage("tab2", vk::Rect(0, 0, 400, 280)));
    ASSERT_NE(nullptr, gallery);
    stack->pushView(gallery, false);
    gallery->viewWillAppear();
    ASSERT_TRUE(settle());
    EXPECT_EQ("harbour at dusk", gallery->commnetLabel()->text());
}

TEST_F(ImageAddTest, ARefusedTokenSignsOutAndAFailureKeepsThePage)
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
    qptest::CommunityServer faulty({{"/2/game/image/create", "drop", 0}});
    useHost(faulty.url());
    page->clickSend();
    ASSERT_TRUE(settle());
    EXPECT_EQ("连接失败", tip());
    EXPECT_EQ(page, stack->topView());
    EXPECT_EQ("harbour", page->textView()->text());
    ASSERT_NE(nullptr, page->image());
}

}  // namespace

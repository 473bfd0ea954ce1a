// Sign-in, registration, password and account pages against the community server and scripted
// loopback servers: what is sent and when, the tips, the container's end, the store, the
// length limits in UTF-16 units, the keyboard offsets, back while a request runs, and no
// password or token in any log.
#include <algorithm>
#include <functional>
#include <vector>

#include "account_support.h"
#include "qp/qp_get_password_view.h"
#include "qp/qp_login_view.h"
#include "qp/qp_register_view.h"
#include "vk/button.h"
#include "vk/rich_text_label.h"
#include "vk/scroll_view.h"

namespace qptest {
namespace {

using qp::QPLoginView;

// Records each network tap the page reports, in the order it arrives, so a test can compare the
// whole sequence and not just a count.
class SnsPanel : public qp::LoginViewDelegate {
public:
    void didSnsLogin(int snsType) override { chosen.push_back(snsType); }
    std::vector<int> chosen;
};

class AccountPagesTest : public AccountTest {
protected:
    // Builds a sign-in page and puts it on the fixture's container. The factory names read the
    // other way round: init() gives the page with a back button and initHasBack() the one without,
    // as NetworkButtonsTheSwitchAndBack checks in the header.
    QPLoginView* signIn(bool withBack = true)
    {
        QPLoginView* page = withBack ? QPLoginView::init() : QPLoginView::initHasBack();
        container->pushView(page, false);
        return page;
    }
    // A member the server knows.
    void registerOnServer(const std::string& email, const std::string& password)
    {
        // Registers through the client's own engine with a DataPage as the callback target, so no
        // page is involved. The ASSERTs leave only this helper: the calling test goes on after a
        // failure here and fails at its own checks.
        Json::Value parameters = object({{"email", email}, {"password", password}, {"nickname", "Ann"}});
        DataPage* page = new DataPage();
        qp::QPProtocolEngine::shareQPProtocolEngine()->reqRegister(parameters, page, &DataPage::complete);
        ASSERT_TRUE(settle());
        ASSERT_EQ(page->calls.size(), 1u);
        ASSERT_EQ(page->calls[0].code, 0) << page->calls[0].message;
        page->release();
        // A successful registration also makes the new member the current user. Clearing it lets
        // the test start signed out, so a later isLogined() can only come from the sign-in under
        // test.
        qp::QPDataCenter::shareDataCenter()->clearCurrentUser();
    }
    // The saved member as text, or "" when the defaults hold none, so one string serves both for
    // "is anything stored" and for searching a nickname.
    static std::string storedMember(const Json::Value& defaults)
    {
        return defaults.isMember("qpcurrentuser") ? defaults["qpcurrentuser"].toStyledString() : "";
    }
};

TEST_F(AccountPagesTest, SignInChecksOnlyEmptinessAndEndsTheFlowOnSuccess)
{
    registerOnServer("ann@kelmora.invalid", "s3cret-pass");
    QPLoginView* page = signIn();
    // An empty field: the tip, nothing sent.
    type(page->emailField(), "ann@kelmora.invalid");
    // The password is still empty here, and one empty field is enough to stop the request.
    page->clickLogin(nullptr);
    EXPECT_EQ(pageTip(), qp::QPUtils::loadString("s_login_text_error"));
    EXPECT_TRUE(server.server->requests("/2/user/account/login").empty());
    // Spaces are text: they are sent, and the server's refusal shows as a tip.
    type(page->passwordField(), "   ");
    page->clickLogin(nullptr);
    EXPECT_EQ(pageTip(), "*") << "the loading overlay while it runs";
    ASSERT_TRUE(settle());
    ASSERT_EQ(server.server->requests("/2/user/account/login").size(), 1u);
    EXPECT_EQ(server.server->requests("/2/user/account/login")[0].field("password"), "   ");
    // Neither "" nor "*" means a text overlay is up. The wording comes from the server, so it is
    // not compared.
    EXPECT_NE(pageTip(), "");
    EXPECT_NE(pageTip(), "*");
    EXPECT_TRUE(containerShown());

    // setText replaces the three spaces; typing would insert the password next to them.
    page->passwordField()->setText("s3cret-pass");
    page->clickLogin(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(containerShown()) << "removed at once";
    EXPECT_EQ(containerTip(), qp::QPUtils::loadString("s_login_success"));
    EXPECT_EQ(listener->count, 1);
    EXPECT_TRUE(qp::QPDataCenter::shareDataCenter()->currentUser()->isLogined());
    // Read back from the defaults on disk, not from the data center's memory, so this covers the
    // saving as well as the sign-in.
    EXPECT_NE(storedMember(defaultsOnDisk()), "");
    // The two runs bracket the tip's second: 0.95 s is 57 steps and the tip must still stand, 0.5
    // s is 30 more, and by step 87 (1.45 s) it must be gone.
    run(0.95);
    EXPECT_EQ(containerTip(), qp::QPUtils::loadString("s_login_success")) << "the tip stays its second";
    run(0.5);
    EXPECT_EQ(containerTip(), "");
}

TEST_F(AccountPagesTest, SignInFailuresKeepTheFieldsAndShowOnlyAMessageThatExists)
{
    testsupport::LoopbackServer scripted;
    // Replaces the community server that SetUp chose, so each reply below is exactly the scripted
    // one.
    useHost(scripted.url());
    QPLoginView* page = signIn();
    type(page->emailField(), "ann@kelmora.invalid");
    type(page->passwordField(), "pw");
    scripted.reply("/2/user/account/login", testsupport::ScriptedReply::text(
                                                200, R"({"error_code":150101,"error_msg":""})", "application/json"));
    page->clickLogin(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(pageTip(), "") << "an empty message: overlay gone, nothing shown";
    // No answer comes at all this time, so the tip has to be the client's own text and not an
    // error_msg.
    scripted.reply("/2/user/account/login", testsupport::ScriptedReply::dropped());
    page->clickLogin(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(pageTip(), "连接失败");
    EXPECT_EQ(page->emailField()->text(), "ann@kelmora.invalid");
    EXPECT_EQ(page->passwordField()->text(), "pw");
    EXPECT_TRUE(containerShown());
    EXPECT_EQ(listener->count, 0);
}

TEST_F(AccountPagesTest, LengthLimitsCountUtf16UnitsAndIgnoreTheSelection)
{
    QPLoginView* login = signIn();
    qp::QPRegisterView* reg = qp::QPRegisterView::init();
    container->pushView(reg, false);
    // Pairs each field with the page that acts as its delegate, so the loop can test the limit
    // both through real insertion and by asking the delegate directly.
    struct Case {
        vk::TextField* field;
        vk::TextFieldDelegate* delegate;
        size_t limit;
    } cases[] = {
        {login->emailField(), login, 40},
        {login->passwordField(), login, 40},
        {reg->field(qp::kRegisterEmailTag), reg, 40},
        {reg->field(qp::kRegisterPasswordTag), reg, 40},
        {reg->field(qp::kRegisterNicknameTag), reg, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field->tag());
        c.field->setText("");
        // One unit short of the limit, the only length at which a one-unit and a two-unit
        // insertion part ways. With a limit of 40: 39 letters, the emoji would make 41 and is
        // refused whole, "b" makes 40, and "c" is refused.
        type(c.field, std::string(c.limit - 1, 'a'));
        EXPECT_EQ(c.field->length(), c.limit - 1);
        c.field->insertText("😀");  // two units: one too many, and never half of it
        EXPECT_EQ(c.field->length(), c.limit - 1);
        c.field->insertText("b");
        EXPECT_EQ(c.field->length(), c.limit);
        c.field->insertText("c");
        EXPECT_EQ(c.field->length(), c.limit);
        // Over a selection too: the selected length is not subtracted.
        EXPECT_FALSE(c.delegate->textFieldShouldChangeCharacters(c.field, {0, 5}, "x"));
        // The field is full at this point. An empty replacement is a deletion and has to pass, or
        // a full field could never be shortened; a newline passes too, although it is one more
        // unit than the limit allows.
        EXPECT_TRUE(c.delegate->textFieldShouldChangeCharacters(c.field, {0, 5}, ""));
        EXPECT_TRUE(c.delegate->textFieldShouldChangeCharacters(c.field, {0, 0}, "\n"));
        c.field->deleteBackward();
        EXPECT_EQ(c.field->length(), c.limit - 1) << "deleting always works";
    }
    // Another field may always change.
    vk::TextField* other = vk::TextField::create();
    // 60 units exceed both limits, so a delegate that measured a field without first checking that
    // it is its own would refuse this.
    other->setText(std::string(60, 'a'));
    EXPECT_TRUE(login->textFieldShouldChangeCharacters(other, {0, 0}, "x"));
    EXPECT_TRUE(reg->textFieldShouldChangeCharacters(other, {0, 0}, "x"));
    // The sign-in password is masked, the registration password shown.
    EXPECT_TRUE(login->passwordField()->isSecureTextEntry());
    EXPECT_FALSE(reg->field(qp::kRegisterPasswordTag)->isSecureTextEntry());
}

TEST_F(AccountPagesTest, RegistrationSendsNothingWithAnEmptyFieldAndSignsInOnSuccess)
{
    QPLoginView* login = signIn();
    login->clickRegister(nullptr);
    auto* reg = dynamic_cast<qp::QPRegisterView*>(container->topView());
    ASSERT_NE(reg, nullptr);
    // Lets the page's slide finish (36 steps) before the form is used.
    run(0.6);
    const int fields[] = {qp::kRegisterEmailTag, qp::kRegisterPasswordTag, qp::kRegisterNicknameTag};
    const char* texts[] = {"bo@kelmora.invalid", "pass-word-1", "Bo"};
    for (int empty = 0; empty < 3; ++empty) {
        // Each pass blanks one field and fills the other two: pass 0 the email, pass 1 the
        // password, pass 2 the nickname. A check that missed one of the three would send a
        // request, which the count after the loop would show.
        for (int i = 0; i < 3; ++i) reg->field(fields[i])->setText(i == empty ? "" : texts[i]);
        reg->clickRegister(nullptr);
        // Unlike the sign-in page, an empty field here brings up no tip.
        EXPECT_EQ(pageTip(), "") << "nothing shown";
    }
    EXPECT_TRUE(server.server->requests("/2/user/account/register").empty()) << "nothing sent";
    // The last pass left only the nickname empty, so filling it completes the form.
    reg->field(fields[2])->setText(texts[2]);
    reg->clickRegister(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.server->requests("/2/user/account/register").size(), 1u);
    EXPECT_FALSE(containerShown());
    EXPECT_EQ(containerTip(), qp::QPUtils::loadString("s_login_success"));
    EXPECT_EQ(listener->count, 1);
    ASSERT_TRUE(qp::QPDataCenter::shareDataCenter()->currentUser());
    EXPECT_EQ(qp::QPDataCenter::shareDataCenter()->currentUser()->nickname, "Bo");
    EXPECT_NE(storedMember(defaultsOnDisk()).find("Bo"), std::string::npos);
    run(0.95);
    EXPECT_NE(containerTip(), "");
    run(0.5);
    EXPECT_EQ(containerTip(), "");
}

TEST_F(AccountPagesTest, BackWhileARequestRunsForgetsThatPageOnly)
{
    // The delayed registration reply keeps the request running long enough for back to be pressed
    // before it arrives.
    CommunityServer slow({{"/2/user/account/register", "delay", 600}});
    useHost(slow.url());
    signIn();
    qp::QPRegisterView* reg = qp::QPRegisterView::init();
    container->pushView(reg, false);
    reg->field(qp::kRegisterEmailTag)->setText("cy@kelmora.invalid");
    reg->field(qp::kRegisterPasswordTag)->setText("pass-word-2");
    reg->field(qp::kRegisterNicknameTag)->setText("Cy");
    reg->clickRegister(nullptr);
    // A second request with a different target, running at the same time. It shows that leaving a
    // page drops that page's callbacks and not the others the engine holds.
    DataPage* other = new DataPage();
    Json::Value ask = object({{"email", "cy@kelmora.invalid"}});
    qp::QPProtocolEngine::shareQPProtocolEngine()->reqGetPwd(ask, other, &DataPage::complete);
    // Pressed before settle(), so the reply to the registration comes when its page has already
    // gone.
    reg->clickBack(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(other->calls.size(), 1u) << "another page's callback still arrives";
    // Had the page handled the success, it would have removed the container, put up its tip and
    // raised the notification, as in the registration test. These three checks rule out each of
    // them.
    EXPECT_TRUE(containerShown()) << "the page heard nothing";
    EXPECT_EQ(containerTip(), "");
    EXPECT_EQ(listener->count, 0);
    ASSERT_TRUE(qp::QPDataCenter::shareDataCenter()->currentUser());
    // The member is stored without the page's help: the engine's side of the reply still runs when
    // nobody is left to hear it.
    EXPECT_EQ(qp::QPDataCenter::shareDataCenter()->currentUser()->nickname, "Cy") << "the store took the member";
    other->release();
}

TEST_F(AccountPagesTest, ThePasswordPageSendsItsTextAsItIsAndPopsOnSuccess)
{
    testsupport::LoopbackServer scripted;
    useHost(scripted.url());
    scripted.reply(
        "/2/user/account/Retrievepass",
        testsupport::ScriptedReply::text(200, R"({"error_code":150001,"error_msg":"no"})", "application/json"));
    QPLoginView* login = signIn();
    login->clickForgetPwd(nullptr);
    auto* page = dynamic_cast<qp::QPGetPasswordView*>(container->topView());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window->firstResponder(), page->emailField()) << "the field takes the keyboard at once";
    run(0.6);
    // The email is empty, yet this page sends it, where the sign-in and registration pages stop.
    // The refusal has to come from the server.
    page->clickSend(nullptr);
    EXPECT_EQ(window->firstResponder(), nullptr);
    ASSERT_TRUE(settle());
    ASSERT_EQ(scripted.requests("/2/user/account/Retrievepass").size(), 1u);
    // Presence and value are checked apart, so an email parameter left out of the request is not
    // mistaken for one sent empty.
    EXPECT_TRUE(scripted.requests("/2/user/account/Retrievepass")[0].hasField("email"));
    EXPECT_EQ(scripted.requests("/2/user/account/Retrievepass")[0].field("email"), "");
    EXPECT_EQ(pageTip(), "no");
    EXPECT_EQ(container->topView(), page);

    // A reply without an error_code counts as success. It takes the place of the refusal scripted
    // for the same path above.
    scripted.reply("/2/user/account/Retrievepass", testsupport::ScriptedReply::text(200, "{}", "application/json"));
    type(page->emailField(), std::string(40, 'm'));
    page->emailField()->insertText("x");
    EXPECT_EQ(page->emailField()->length(), 40u);
    page->clickSend(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(container->topView(), login);
    EXPECT_EQ(pageTip(), qp::QPUtils::loadString("s_check_email"));
    run(0.6);
    // pageTip() looks in the container's overlay slot and not in a page, so the tip can outlive
    // the page that asked for it.
    EXPECT_EQ(pageTip(), qp::QPUtils::loadString("s_check_email")) << "the container holds it after the slide";
    EXPECT_TRUE(containerShown());
}

TEST_F(AccountPagesTest, TheAccountPageComesAndGoesOverTheUntouchedSignInPage)
{
    QPLoginView* login = signIn();
    // type() also gives the field the focus, so there is a keyboard for the account page to
    // dismiss.
    type(login->emailField(), "dee@kelmora.invalid");
    login->clickAccountInfo(nullptr);
    EXPECT_EQ(window->firstResponder(), nullptr) << "the keyboard goes";
    auto* about = dynamic_cast<qp::QPAboutAccountView*>(container->topView());
    ASSERT_NE(about, nullptr);
    run(0.6);
    vk::RichTextLabel* tip = nullptr;
    vk::Button* close = nullptr;
    // Finds the parts by type, as the test uses no tags for them: the first rich text label is
    // kept, and the last button found counts as the close button.
    for (vk::View* sub : about->subviews()) {
        if (!tip) tip = dynamic_cast<vk::RichTextLabel*>(sub);
        if (auto* b = dynamic_cast<vk::Button*>(sub)) close = b;
    }
    ASSERT_TRUE(tip && close);
    EXPECT_TRUE(tip->isMarkupValid()) << tip->text();
    EXPECT_NE(tip->text().find("<b>"), std::string::npos);
    EXPECT_NE(tip->text().find("<br>"), std::string::npos);
    EXPECT_NE(tip->text().find("<font color="), std::string::npos);
    // The tags must be consumed as markup. A "<" left in the plain text would mean that one is
    // shown to the user as characters.
    EXPECT_EQ(tip->plainText().find('<'), std::string::npos);
    close->sendActions(vk::ControlEvent_TouchUpInside);
    run(0.6);
    EXPECT_EQ(container->topView(), login);
    EXPECT_EQ(about->superview(), nullptr);
    EXPECT_EQ(login->emailField()->text(), "dee@kelmora.invalid");
}

TEST_F(AccountPagesTest, NetworkButtonsTheSwitchAndBack)
{
    QPLoginView* page = signIn(false);
    vk::View* bar = page->viewWithTag(qp::kHeaderTag);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->viewWithTag(qp::QPHeaderPosition_Left), nullptr) << "no back button";
    vk::Button* net = nullptr;
    // Keeps the first button found in the bar. This page has no back button, so that is the
    // network switch.
    for (vk::View* sub : bar->subviews()) net = net ? net : dynamic_cast<vk::Button*>(sub);
    ASSERT_NE(net, nullptr);
    EXPECT_TRUE(net->isSelected()) << "downloads are on by default";
    net->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_FALSE(qp::QPDataCenter::shareDataCenter()->isDownload());
    EXPECT_FALSE(net->isSelected());
    // The second tap proves the switch goes both ways and puts the setting back to its default.
    net->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_TRUE(qp::QPDataCenter::shareDataCenter()->isDownload());

    SnsPanel sns;
    page->setDelegate(&sns);
    for (int tag : {qp::kSnsLoginQQ, qp::kSnsLoginSina, qp::kSnsLoginTencent}) {
        auto* button = dynamic_cast<vk::Button*>(page->viewWithTag(tag));
        ASSERT_NE(button, nullptr) << tag;
        // The action is fired on the button itself and not by a touch through the window, so the
        // loading overlay left by the previous tap does not matter.
        button->sendActions(vk::ControlEvent_TouchUpInside);
        EXPECT_EQ(pageTip(), "*");
    }
    EXPECT_EQ(sns.chosen, (std::vector<int>{qp::kSnsLoginQQ, qp::kSnsLoginSina, qp::kSnsLoginTencent}));

    // A page with its back button: back pops it and the container slides out.
    qp::hideLoading(page);
    QPLoginView* withBack = signIn(true);
    auto* back = dynamic_cast<vk::Button*>(withBack->viewWithTag(qp::kHeaderTag)->viewWithTag(1));
    ASSERT_NE(back, nullptr);
    back->sendActions(vk::ControlEvent_TouchUpInside);
    // The stack changes at once, while the container is checked only after the run has given its
    // slide time to end.
    EXPECT_EQ(container->topView(), page);
    run(0.6);
    EXPECT_FALSE(containerShown());
}

TEST_F(AccountPagesTest, TheKeyboardLiftsTheEditedFieldAndLetsItDown)
{
    QPLoginView* page = signIn();
    const float visible = static_cast<float>(qp::QPUIProperty::shareUIProperty()->container_height() - 40);
    vk::TextField* password = page->passwordField();
    const float bottom = password->frame().origin.y + password->frame().size.height;
    // How far the content must rise for the field's bottom to meet the keyboard's top. With
    // made-up figures, a bottom of 150, a keyboard of 160 and a visible height of 260 give 150 +
    // 160 - 260 = 50; zero or less would mean no lift is needed.
    const float lift = bottom + window->keyboardHeight() - visible;
    ASSERT_GT(lift, 0) << "the field lies under the keyboard";
    password->becomeFirstResponder();
    // Step 6 falls inside the 0.2 s animation, so the offset must be strictly between 0 and the
    // lift; a jump straight to the end would fail. Nine more steps reach 0.25 s, past its end.
    run(0.1);
    EXPECT_GT(page->contentScrollView()->contentOffset().y, 0);
    EXPECT_LT(page->contentScrollView()->contentOffset().y, lift);
    run(0.15);
    EXPECT_FLOAT_EQ(page->contentScrollView()->contentOffset().y, lift) << "in 0.2 s";
    password->resignFirstResponder();
    // The way down is slower: at 0.2 s the page must still be moving, and at 0.35 s it must be
    // back at 0.
    run(0.2);
    EXPECT_GT(page->contentScrollView()->contentOffset().y, 0);
    run(0.15);
    EXPECT_FLOAT_EQ(page->contentScrollView()->contentOffset().y, 0) << "down in 0.3 s";
    // A field above the keyboard stays where it is.
    qp::QPRegisterView* reg = qp::QPRegisterView::init();
    container->pushView(reg, false);
    reg->field(qp::kRegisterEmailTag)->becomeFirstResponder();
    run(0.3);
    EXPECT_FLOAT_EQ(reg->contentScrollView()->contentOffset().y, 0);
    // The focus passes straight from one field to the next with the keyboard already up. The Tab
    // test below moves it through the window instead, and there the page does follow.
    reg->field(qp::kRegisterNicknameTag)->becomeFirstResponder();
    run(0.3);
    EXPECT_FLOAT_EQ(reg->contentScrollView()->contentOffset().y, 0) << "the keyboard stays up: no new notice";
}

// Tab and Shift+Tab in every form of the account pages follow the fields' order on the screen,
// round from the last to the first, the keyboard up all the while: a field under the keyboard
// or scrolled above the page's top is not passed over, a page underneath gives none of its
// fields, and the page lifts the field moved to above the keyboard.
TEST_F(AccountPagesTest, TabAndBacktabFollowTheFieldsOrderInEveryForm)
{
    const struct {
        const char* name;
        std::function<qp::QPBaseView*()> page;  // pushed over a sign-in page, or that page
        std::vector<int> tags;                  // the fields, top to bottom
    } forms[] = {
        {"sign-in", [] { return static_cast<qp::QPBaseView*>(nullptr); }, {0x6010001, 0x6010002}},
        {"registration",
         [] { return static_cast<qp::QPBaseView*>(qp::QPRegisterView::init()); },
         {qp::kRegisterEmailTag, qp::kRegisterPasswordTag, qp::kRegisterNicknameTag}},
        {"password", [] { return static_cast<qp::QPBaseView*>(qp::QPGetPasswordView::init()); }, {0x8010001}},
    };
    // The container where the side panel lays it: under the panel's top bar, down to the
    // screen's bottom edge, so the lower fields lie under the keyboard.
    auto newContainer = [&] {
        // Swaps the fixture's container and keeps its ownership rule: the reference taken in SetUp
        // is released and the new container retained, which leaves exactly one for TearDown to
        // release.
        container->removeFromSuperview();
        container->release();
        // Top 40 plus height 280 puts the bottom at 320.
        container = qp::QPVerfyContainerView::create(vk::Rect(68, 40, 400, 280));
        container->retain();
        panel->addSubview(container);
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        newContainer();
        QPLoginView* signInPage = signIn();
        // Null for the sign-in form, which is then tested on its own. The others lie over it, so
        // its fields are there to be wrongly picked.
        qp::QPBaseView* page = form.page();
        if (page) container->pushView(page, false);
        qp::QPBaseView* shown = page ? page : signInPage;
        run(0.6);
        // Searches the shown page only, so a field of the page underneath is never taken for one
        // of the form's.
        auto field = [&](int tag) { return dynamic_cast<vk::TextField*>(shown->viewWithTag(tag)); };
        // The tag of the form's field that has the focus, -1 when something outside the form has
        // it, 0 when nothing does. The recorded sequence therefore tells a wrong target from a
        // lost keyboard.
        auto focused = [&] {
            for (int tag : form.tags) {
                if (field(tag) && field(tag)->isFirstResponder()) return tag;
            }
            return window->firstResponder() ? -1 : 0;
        };
        // Clear of the keyboard: the field's bottom above the keyboard's top.
        auto aboveKeyboard = [&](int tag) {
            vk::TextField* f = field(tag);
            if (!f) return false;
            // Converted to the window's coordinates, so the scroll offset and the container's
            // position both count, and the result can be set against the keyboard's top edge. The
            // half point absorbs rounding.
            const vk::Rect r = f->convertRect(f->bounds(), nullptr);
            return r.maxY() <= window->bounds().size.height - window->keyboardHeight() + 0.5f;
        };
        ASSERT_NE(nullptr, field(form.tags[0]));
        field(form.tags[0])->becomeFirstResponder();
        run(0.4);
        const size_t n = form.tags.size();
        std::vector<int> forward, backward;
        // One step more than there are fields, so the focus passes the wrap and moves on once. A
        // form with a single field must keep it through both steps.
        for (size_t i = 0; i < n + 1; ++i) {
            window->focusNextTextInput(false);
            run(0.4);
            forward.push_back(focused());
            EXPECT_TRUE(aboveKeyboard(focused())) << "after Tab " << i + 1;
        }
        for (size_t i = 0; i < n + 1; ++i) {
            window->focusNextTextInput(true);
            run(0.4);
            backward.push_back(focused());
            EXPECT_TRUE(aboveKeyboard(focused())) << "after Shift+Tab " << i + 1;
        }
        std::vector<int> expectForward, expectBackward;
        for (size_t i = 0; i < n + 1; ++i) expectForward.push_back(form.tags[(i + 1) % n]);
        // The forward run ends on index 1 % n, and the way back starts there. With n = 3, forward
        // visits 1, 2, 0, 1 and backward 0, 2, 1, 0. Adding 2 * n keeps the unsigned subtraction
        // from going below zero, since i reaches n.
        for (size_t i = 0; i < n + 1; ++i) expectBackward.push_back(form.tags[(2 * n - i) % n]);
        EXPECT_EQ(expectForward, forward);
        EXPECT_EQ(expectBackward, backward);
        // Puts the keyboard down and lets the page settle, so the next form does not start with
        // the focus in a container about to be replaced.
        window->firstResponder()->resignFirstResponder();
        run(0.4);
    }
}

TEST_F(AccountPagesTest, AfterTheKeyboardMovedThePageAFlickStillComesToRestAndTapsReachTheButtons)
{
    QPLoginView* page = signIn();
    vk::ScrollView* scroll = page->contentScrollView();
    // A quick flick up, the content still coasting.
    auto flick = [&] {
        // The current offset is added so the finger lands on the same spot of the screen however
        // far the page is scrolled.
        const vk::Point at = scroll->convertToWindow(vk::Point(150, scroll->contentOffset().y + 200));
        ASSERT_TRUE(window->touchBegan(0, at));
        for (int i = 1; i <= 4; ++i) {
            // The clock must move between the touches, or the drag would have no speed: four moves
            // of 25 points in 4/60 s make about 1500 points a second. The finger then lifts at its
            // last point with no pause, which leaves the content coasting.
            run(1.0 / 60);
            window->touchMoved(0, vk::Point(at.x, at.y - 25.f * i));
        }
        window->touchEnded(0, vk::Point(at.x, at.y - 100));
    };
    flick();
    // The keyboard lifts the page and lets it down while the content coasts.
    page->passwordField()->becomeFirstResponder();
    // Both animations set the offset while the coast is still in progress; the page must not be
    // left decelerating for ever.
    run(0.5);
    page->passwordField()->resignFirstResponder();
    run(2);
    EXPECT_FALSE(scroll->isDecelerating());
    flick();
    run(2);
    EXPECT_FALSE(scroll->isDecelerating()) << "the coast ends";
    // So the next tap reaches the page's buttons: "Sign in" with empty fields shows its tip.
    vk::Button* signInButton = nullptr;
    // The button is recognised by its title, two levels below the scroll view.
    for (vk::View* v : scroll->subviews()) {
        for (vk::View* w : v->subviews()) {
            auto* b = dynamic_cast<vk::Button*>(w);
            if (b && b->currentTitle() == qp::QPUtils::loadString("s_login")) signInButton = b;
        }
    }
    ASSERT_NE(nullptr, signInButton);
    // Brings the button to 20 points below the top, clear of the page's edge: an origin of 250
    // gives an offset of 230, an origin of 10 gives 0 and not -10. The centre is converted
    // afterwards because the offset changes where it lies in the window.
    scroll->setContentOffset(vk::Point(0, std::max(0.f, signInButton->frame().origin.y - 20)));
    const vk::Point centre = signInButton->convertToWindow(
        vk::Point(signInButton->bounds().size.width / 2, signInButton->bounds().size.height / 2));
    // Sent through the window, unlike the direct clickLogin calls elsewhere, so the touch has to
    // find its way past the scroll view, which would claim it if it were still coasting.
    EXPECT_TRUE(window->touchBegan(0, centre));
    window->touchEnded(0, centre);
    EXPECT_EQ(pageTip(), qp::QPUtils::loadString("s_login_text_error"));
}

TEST_F(AccountPagesTest, NoPasswordOrTokenReachesALogOrTheConsole)
{
    registerOnServer("eve@kelmora.invalid", "Hidden-Pass-77");
    // Cleared after the registration, so the log holds only what the sign-in writes.
    platform::CallRecorder::shared().clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QPLoginView* page = signIn();
    type(page->emailField(), "eve@kelmora.invalid");
    type(page->passwordField(), "Hidden-Pass-77");
    page->clickLogin(nullptr);
    // The result is kept instead of asserted here: an ASSERT would leave the test before the
    // captured output is collected, and the capture would stay on.
    const bool settled = settle();
    const std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled);
    // A refused sign-in would log little and make the search pass for nothing, so success is
    // required first.
    ASSERT_FALSE(containerShown());
    const std::string token = qp::QPDataCenter::shareDataCenter()->currentUser()->token;
    // An empty token would be found at position 0 of any text, and the checks below would fail
    // without a leak.
    ASSERT_FALSE(token.empty());
    const std::string log = platformLog();
    for (const std::string& secret : {std::string("Hidden-Pass-77"), token}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "platform log";
        EXPECT_EQ(console.find(secret), std::string::npos) << "console";
    }
}

}  // namespace
}  // namespace qptest

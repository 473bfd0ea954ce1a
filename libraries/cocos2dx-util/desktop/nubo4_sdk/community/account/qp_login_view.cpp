/*
 * Builds the sign-in page: three network buttons, an email and password form, and ways to
 * register, recover a password or read about accounts. Both factory methods go through make, which
 * runs initUI and only then listens for the keyboard. A network tap is reported to the delegate by
 * its tag, while the form goes to the protocol engine and ends in loginComplete. Moving between
 * pages is left to the container view that directly holds this one. The text fields are not kept
 * as members but found by tag in m_contentView.
 */
#include "qp/qp_login_view.h"

#include <algorithm>
#include <cmath>

#include <json/value.h>

#include "platform/platform.h"
#include "qp/qp_account_fields.h"
#include "qp/qp_data_center.h"
#include "qp/qp_get_password_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_register_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view_category.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/scroll_view.h"
#include "vk/window.h"

namespace qp {

namespace {

vk::Image* bundleImage(const char* name)
{
    return QPImagePool::shareImagePool()->DOVAVImageForName(name);
}

// A missing image yields a default-constructed size, so the layout code can read width and height
// without testing for null.
vk::Size sizeOf(vk::Image* image)
{
    return image ? image->size() : vk::Size();
}

// The sample has a tall capital and a descending letter, so the height covers both. The system
// font at 17 is used when the theme gives none.
float lineHeight(const std::optional<vk::Font>& font)
{
    return vk::measureText("Xg", font.value_or(vk::Font::system(17))).height;
}

// Keeps the button's own font when the theme has none. The button has no frame yet, so the caller
// must set one.
vk::Button* textButton(const std::string& title, const vk::Color& colour, const std::optional<vk::Font>& font)
{
    vk::Button* button = vk::Button::create();
    button->setTitle(title);
    button->setTitleColor(colour);
    if (font) button->setTitleFont(*font);
    return button;
}

// A pill's title keeps clear of its rounded ends: a title wider than the straight part between
// them is set in a smaller size.
void fitTitleInPill(vk::Button* button, const vk::Size& size)
{
    // Takes 0.3 of the height off each end: a 100 by 40 pill leaves 100 - 24 = 76 for the title.
    const float room = size.width - 0.6f * size.height;
    vk::Font font = button->titleLabel()->font();
    const float need = vk::measureText(button->titleFor(vk::ControlState_Normal), font).width;
    if (room > 0 && need > room) {
        // Scales the font by the shortfall and rounds down to a half point, since rounding up
        // could make the title too wide again. At size 17, with 76 of room and a title of 95, 17 *
        // 76 / 95 = 13.6 becomes 13.5. The size stops at 7, so a very long title can still exceed
        // the room.
        font.size = std::max(7.0f, std::floor(font.size * room / need * 2) / 2);
        button->setTitleFont(font);
    }
}

}  // namespace

// Gives the page a back button; QPView uses this one for the overlay that willLogin opens.
QPLoginView* QPLoginView::init()
{
    return make(true);
}

// Gives the page no back button: the header shows the network tip and its switch instead. QPView
// lays this one over its account tab while nobody is signed in.
QPLoginView* QPLoginView::initHasBack()
{
    return make(false);
}

// The page comes back autoreleased, so the caller has to add it to a view or retain it if it is to
// last.
QPLoginView* QPLoginView::make(bool hasBack)
{
    auto* page = new QPLoginView();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    page->setFrame(vk::Rect(0, 0, static_cast<float>(theme->right_container_width()),
                            static_cast<float>(theme->container_height())));
    addPageBackground(page);
    // The views must exist before the observers are added, since keyboardWillShow reads the scroll
    // view and both text fields.
    page->initUI(hasBack);
    auto& centre = vk::NotificationCenter::shared();
    centre.addObserver(page, notification_selector(QPLoginView::keyboardWillShow), vk::kKeyboardWillShowNotification);
    centre.addObserver(page, notification_selector(QPLoginView::keyboardWillHide), vk::kKeyboardWillHideNotification);
    page->autorelease();
    return page;
}

QPLoginView::~QPLoginView()
{
    // Undoes the two registrations in make, so that no keyboard notification reaches a destroyed
    // page.
    vk::NotificationCenter::shared().removeObserver(this);
}

// Lays the content out from top to bottom, each element placed from the frame of the one above, so
// changing one shifts what follows. The header sits on the page itself; the rest goes into
// m_contentView, which is carried by a scroll view below the header.
void QPLoginView::initUI(bool hasBack)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float CH = static_cast<float>(theme->container_height());
    const float NH = static_cast<float>(theme->right_container_nav_hegiht());
    const float spacing = static_cast<float>(theme->login_vertical_spacing());
    const float labelSpacing = static_cast<float>(theme->login_vertical_label_spacing());

    setHeaderView(this);
    if (hasBack) {
        setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPLoginView::clickBack),
                        QPHeaderPosition_Left);
    } else if (vk::View* bar = viewWithTag(kHeaderTag)) {
        const float barW = bar->frame().size.width;
        const float barH = bar->frame().size.height;
        vk::Label* tip = vk::Label::create(vk::Rect(), QPUtils::loadString("s_2g3gnet_tip"));
        tip->setBackgroundColor(vk::Color::clear());
        tip->setTextColor(theme->setting_fontcolor());
        if (std::optional<vk::Font> font = theme->setting_font()) tip->setFont(*font);
        // The tip is sized to its text first, because its height is needed to centre it: a bar of
        // 44 and a tip of 20 give y = 12.
        tip->sizeToFit();
        tip->setFrame(
            vk::Rect(10, (barH - tip->frame().size.height) * 0.5f, tip->frame().size.width, tip->frame().size.height));
        bar->addSubview(tip);
        vk::Image* image = bundleImage("nav_normal_btn.png");
        const vk::Size size = sizeOf(image);
        vk::Button* net =
            textButton(QPUtils::loadString("s_3gneton"), theme->setting_btn_fontcolor(), theme->setting_btn_font());
        // The selected state carries its own title, so netOnOff only has to flip the state to
        // change the wording.
        net->setTitle(QPUtils::loadString("s_3gnetoff"), vk::ControlState_Selected);
        net->setBackgroundImage(image);
        net->setFrame(vk::Rect(barW - size.width - 10, (barH - size.height) * 0.5f, size.width, size.height));
        net->addTarget(this, menu_selector(QPLoginView::netOnOff), vk::ControlEvent_TouchUpInside);
        net->setSelected(QPDataCenter::shareDataCenter()->isDownload());
        bar->addSubview(net);
    }

    // This height is provisional; it is set again at the end, once the position of the last button
    // is known.
    m_contentView = vk::View::create(vk::Rect(0, 0, W, CH - NH));
    m_contentView->setClipsToBounds(true);
    m_contentView->setBackgroundColor(vk::Color::clear());

    // The three networks, all of the QQ button's size.
    const vk::Size snsSize = sizeOf(bundleImage("qq_login_btn.png"));
    // Centres the buttons: a page width of 320 and an image of 200 give 60. The label above the
    // form takes the same left edge.
    const float snsX = (W - snsSize.width) * 0.5f;
    struct Network {
        int tag;
        const char* image;
        std::string title;
    };
    const Network networks[] = {
        {kSnsLoginQQ, "qq_login_btn.png", QPUtils::loadString("s_qq_login")},
        {kSnsLoginSina, "sina_login_btn.png", QPUtils::loadString("s_sina_login")},
        {kSnsLoginTencent, "tencent_login_btn.png", QPUtils::loadString("s_tencent_login")},
    };
    const bool tablet = platform::device().idiom() == platform::DeviceIdiomTablet;
    float y = spacing;
    vk::Button* last = nullptr;
    for (const Network& network : networks) {
        vk::Button* button =
            textButton(network.title, theme->login_sns_button_fontcolor(), theme->login_sns_button_font());
        button->setBackgroundImage(bundleImage(network.image));
        button->setFrame(vk::Rect(snsX, y, snsSize.width, snsSize.height));
        // clickSnsLogin passes this tag on, so it is what tells the delegate which network was
        // chosen.
        button->setTag(network.tag);
        if (network.tag != kSnsLoginQQ) button->setTitleEdgeInsets(vk::EdgeInsets(0, tablet ? 50.f : 25.f, 0, 0));
        button->addTarget(this, menu_selector(QPLoginView::clickSnsLogin), vk::ControlEvent_TouchUpInside);
        m_contentView->addSubview(button);
        // With a spacing of 20, buttons 40 high and a label spacing of 10, the three buttons start
        // at 20, 70 and 120.
        y = button->frame().origin.y + snsSize.height + labelSpacing;
        last = button;
    }
    const float tencentBottom = last->frame().origin.y + snsSize.height;

    vk::Image* split = bundleImage("split_line.png");
    const vk::Rect splitFrame(0, tencentBottom + spacing, W, sizeOf(split).height);
    m_contentView->addSubview(vk::ImageView::create(splitFrame, split));

    const std::optional<vk::Font> labelFont = theme->login_qplogin_label_font();
    const float labelLine = lineHeight(labelFont);
    vk::Label* label = vk::Label::create(vk::Rect(snsX,
                                                  splitFrame.origin.y + splitFrame.size.height +
                                                      static_cast<float>((2 * theme->login_vertical_spacing()) / 3),
                                                  snsSize.width, labelLine),
                                         QPUtils::loadString("s_qp_login_tip"));
    if (labelFont) label->setFont(*labelFont);
    label->setTextColor(theme->login_qplogin_label_fontcolor());
    label->setBackgroundColor(vk::Color::clear());
    m_contentView->addSubview(label);

    const float labelBottom = label->frame().origin.y + labelLine;
    // The gap under the label is a quarter of its line height, so a line of 20 leaves 5.
    vk::TextField* email = addAccountField(m_contentView, W, labelBottom + 0.25f * labelLine, kLoginEmailTag,
                                           QPUtils::loadString("s_input_qp_email"), this);
    const vk::Rect emailFrame = email->frame();
    vk::TextField* password =
        addAccountField(m_contentView, W, emailFrame.origin.y + emailFrame.size.height + labelSpacing,
                        kLoginPasswordTag, QPUtils::loadString("s_qp_pwd_tip"), this);
    password->setSecureTextEntry(true);
    const vk::Rect passwordFrame = password->frame();
    const float fieldRight = emailFrame.origin.x + emailFrame.size.width;

    vk::Image* infoImage = bundleImage("account_about_info_btn.png");
    const vk::Size infoSize = sizeOf(infoImage);
    vk::Button* info = textButton("", theme->login_button_fontcolor(), theme->login_button_font());
    info->setImage(infoImage);
    // Stands to the right of the email field and is centred on its height, so a taller icon
    // reaches equally far above and below it.
    info->setFrame(vk::Rect(fieldRight + static_cast<float>(theme->account_horizontal_spacing()),
                            emailFrame.origin.y + (emailFrame.size.height - infoSize.height) * 0.5f, infoSize.width,
                            infoSize.height));
    info->addTarget(this, menu_selector(QPLoginView::clickAccountInfo), vk::ControlEvent_TouchUpInside);
    m_contentView->addSubview(info);

    vk::Image* buttonImage = bundleImage("login_btn.png");
    const vk::Size buttonSize = sizeOf(buttonImage);
    // Both buttons share this row: the register button lines up with the fields' left edge, the
    // login button with their right edge. Nothing else keeps them apart, so two button images have
    // to fit within the width of a field.
    const float rowY = passwordFrame.origin.y + passwordFrame.size.height + labelSpacing;
    vk::Button* signUp =
        textButton(QPUtils::loadString("s_register"), theme->login_button_fontcolor(), theme->login_button_font());
    signUp->setBackgroundImage(buttonImage);
    signUp->setFrame(vk::Rect(emailFrame.origin.x, rowY, buttonSize.width, buttonSize.height));
    fitTitleInPill(signUp, buttonSize);
    signUp->addTarget(this, menu_selector(QPLoginView::clickRegister), vk::ControlEvent_TouchUpInside);
    m_contentView->addSubview(signUp);
    vk::Button* signIn =
        textButton(QPUtils::loadString("s_login"), theme->login_button_fontcolor(), theme->login_button_font());
    signIn->setBackgroundImage(buttonImage);
    signIn->setFrame(vk::Rect(fieldRight - buttonSize.width, rowY, buttonSize.width, buttonSize.height));
    fitTitleInPill(signIn, buttonSize);
    signIn->addTarget(this, menu_selector(QPLoginView::clickLogin), vk::ControlEvent_TouchUpInside);
    m_contentView->addSubview(signIn);

    const std::optional<vk::Font> forgetFont = theme->login_forgetpwd_button_font();
    const std::string forgetTitle = QPUtils::loadString("s_forget_pwd");
    vk::Button* forget = textButton(forgetTitle, theme->login_forgetpwd_button_fontcolor(), forgetFont);
    forget->setContentHorizontalAlignment(vk::Button::ContentAlignment_Left);
    // The frame is exactly as wide as the title, so the title must be measured in the same font
    // the button shows.
    forget->setFrame(vk::Rect(emailFrame.origin.x, rowY + buttonSize.height + labelSpacing,
                              vk::measureText(forgetTitle, forgetFont.value_or(vk::Font::system(17))).width,
                              lineHeight(forgetFont)));
    forget->addTarget(this, menu_selector(QPLoginView::clickForgetPwd), vk::ControlEvent_TouchUpInside);
    m_contentView->addSubview(forget);

    vk::Rect content = m_contentView->frame();
    // m_contentView clips to its bounds, so its height has to reach the bottom of the last button;
    // anything lower would be cut off.
    content.size.height = forget->frame().origin.y + forget->frame().size.height;
    m_contentView->setFrame(content);
    m_contentScrollView = vk::ScrollView::create(vk::Rect(0, NH, W, CH - NH));
    m_contentScrollView->setClipsToBounds(true);
    // The scrollable height is five thirds of the visible one, which leaves room to move the
    // fields up even when the content is short. A visible height of 360 gives 600, so 240 can be
    // scrolled.
    m_contentScrollView->setContentSize(vk::Size(W, (CH - NH) * 5 / 3));
    m_contentScrollView->addSubview(m_contentView);
    addSubview(m_contentScrollView);
}

// Callers use the result without a null check, so the field must stay under m_contentView with the
// tag that initUI gave it.
vk::TextField* QPLoginView::emailField() const
{
    return dynamic_cast<vk::TextField*>(m_contentView->viewWithTag(kLoginEmailTag));
}

vk::TextField* QPLoginView::passwordField() const
{
    return dynamic_cast<vk::TextField*>(m_contentView->viewWithTag(kLoginPasswordTag));
}

void QPLoginView::clickBack(cocos2d::CCObject*)
{
    // The guard is taken first because the page is popped from its container while this method is
    // still running.
    vk::CallGuard keep(this);
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    // The container is looked up once and kept, since the lookup reads the superview, which the
    // pop may change. After the pop the whole container slides away, whereas QPRegisterView only
    // pops itself.
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) {
        container->popView();
        container->remove(true);
    }
}

// Pushes onto the container, so this page stays underneath and is there again when the register
// page pops itself.
void QPLoginView::clickRegister(cocos2d::CCObject*)
{
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) container->pushView(QPRegisterView::init());
}

void QPLoginView::clickForgetPwd(cocos2d::CCObject*)
{
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) {
        container->pushView(QPGetPasswordView::init());
    }
}

// The keyboard is closed first, as the new page covers the fields. That page is sized to the full
// container and is presented, not pushed.
void QPLoginView::clickAccountInfo(cocos2d::CCObject*)
{
    hideKeyBoard();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPAboutAccountView* about = QPAboutAccountView::initWithFrame(vk::Rect(
        0, 0, static_cast<float>(theme->right_container_width()), static_cast<float>(theme->container_height())));
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) container->presentView(about);
}

void QPLoginView::clickSnsLogin(cocos2d::CCObject* button)
{
    vk::CallGuard keep(this);
    showLoading(this);
    hideKeyBoard();
    auto* view = dynamic_cast<vk::View*>(button);
    LoginViewDelegate* d = m_delegate.get();
    // The delegate is optional, and so is this call on it, hence the query before the call.
    if (view && d && d->respondsToDidSnsLogin()) d->didSnsLogin(view->tag());
}

void QPLoginView::clickLogin(cocos2d::CCObject*)
{
    const std::string email = emailField()->text();
    const std::string password = passwordField()->text();
    // Only emptiness is checked, and either missing value brings up the tip. The text is sent as
    // typed, without trimming, so a single space counts as filled in.
    if (email.empty() || password.empty()) {
        qp::showDelayTip(this, QPUtils::loadString("s_login_text_error"));
        return;
    }
    Json::Value parameters(Json::objectValue);
    parameters["email"] = email;
    parameters["password"] = password;
    // The page is passed as the receiver of the answer; clickBack uses the same pointer to cancel
    // its requests.
    QPProtocolEngine::shareQPProtocolEngine()->reqLogin(parameters, this, &QPLoginView::loginComplete);
}

// Stores the button's flipped state, so the selected state and the download setting stay equal. A
// sender that is not a button is ignored.
void QPLoginView::netOnOff(cocos2d::CCObject* button)
{
    auto* net = dynamic_cast<vk::Button*>(button);
    if (!net) return;
    net->setSelected(!net->isSelected());
    QPDataCenter::shareDataCenter()->setIsDownload(net->isSelected());
}

void QPLoginView::preRequest(const std::string&)
{
    showLoading(this);
}

// Success and failure take the same path through finishSignIn, which the register page uses too.
void QPLoginView::loginComplete(int code, const std::string& message)
{
    finishSignIn(this, code, message);
}

// Both fields resign because the page does not track which of them has the focus.
void QPLoginView::hideKeyBoard()
{
    emailField()->resignFirstResponder();
    passwordField()->resignFirstResponder();
}

void QPLoginView::touchesEnded(const vk::Touch&)
{
    hideKeyBoard();
}

// Answers whether the edit may happen. Email and password share one limit, fields with other tags
// are not restricted, and the edited range is ignored.
bool QPLoginView::textFieldShouldChangeCharacters(vk::TextField* field, vk::TextRange, const std::string& replacement)
{
    if (field->tag() != kLoginEmailTag && field->tag() != kLoginPasswordTag) return true;
    return accountFieldAllows(field, replacement, kAccountFieldLimit);
}

// The return key only closes the keyboard; it neither moves to the next field nor sends the form.
bool QPLoginView::textFieldShouldReturn(vk::TextField* field)
{
    field->resignFirstResponder();
    return true;
}

void QPLoginView::keyboardWillShow(const vk::Notification& notification)
{
    // Both fields are passed, as either may have the focus when the keyboard comes up.
    liftAboveKeyboard(m_contentScrollView, {emailField(), passwordField()}, notification);
}

void QPLoginView::keyboardWillHide(const vk::Notification&)
{
    lowerAfterKeyboard(m_contentScrollView);
}

}  // namespace qp

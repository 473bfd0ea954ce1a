/*
 * Builds the page for creating an account: email, password and nickname fields above one button.
 * initUI stacks them inside a scroll view, and the fields are later found by tag through field().
 * The button collects the three texts and sends them through the protocol engine, whose answer
 * goes to registerComplete and on to the sign-in ending shared with the login page. The page
 * expects to lie directly in a container view, from which the back button pops it.
 */
#include "qp/qp_register_view.h"

#include <json/value.h>

#include "qp/qp_account_fields.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_login_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view_category.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/scroll_view.h"
#include "vk/window.h"

namespace qp {

// Returns an autoreleased page that the caller must push or retain. The observers are added after
// initUI because their handlers read the scroll view and the fields, which do not exist earlier.
QPRegisterView* QPRegisterView::init()
{
    auto* page = new QPRegisterView();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    page->setFrame(vk::Rect(0, 0, static_cast<float>(theme->right_container_width()),
                            static_cast<float>(theme->container_height())));
    addPageBackground(page);
    page->initUI();
    auto& centre = vk::NotificationCenter::shared();
    centre.addObserver(page, notification_selector(QPRegisterView::keyboardWillShow),
                       vk::kKeyboardWillShowNotification);
    centre.addObserver(page, notification_selector(QPRegisterView::keyboardWillHide),
                       vk::kKeyboardWillHideNotification);
    page->autorelease();
    return page;
}

QPRegisterView::~QPRegisterView()
{
    // Matches the two registrations in init; a notification arriving later would reach a destroyed
    // object.
    vk::NotificationCenter::shared().removeObserver(this);
}

void QPRegisterView::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float CH = static_cast<float>(theme->container_height());
    const float NH = static_cast<float>(theme->right_container_nav_hegiht());
    const float s = static_cast<float>(theme->account_vertical_spacing());

    setHeaderView(this);
    setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPRegisterView::clickBack),
                    QPHeaderPosition_Left);
    m_contentView = vk::View::create(vk::Rect(0, 0, W, CH - NH));
    m_contentView->setBackgroundColor(vk::Color::clear());

    struct Entry {
        int tag;
        std::string placeholder;
    };
    // The order of the entries is the order on the page. A further field also needs its tag in
    // clickRegister, hideKeyBoard, keyboardWillShow and the limit check.
    const Entry entries[] = {
        {kRegisterEmailTag, QPUtils::loadString("s_input_register_email")},
        {kRegisterPasswordTag, QPUtils::loadString("s_input_login_pwd")},
        {kRegisterNicknameTag, QPUtils::loadString("s_input_nickname")},
    };
    float y = s;
    for (const Entry& entry : entries) {
        // The password shows as typed.
        vk::TextField* field = addAccountField(m_contentView, W, y, entry.tag, entry.placeholder, this);
        // The next position comes from the frame the field really got, so the field height is not
        // repeated here. With a spacing of 10 and fields 30 high, the fields start at 10, 50 and
        // 90, and y ends at 130.
        y = field->frame().origin.y + field->frame().size.height + s;
    }

    vk::Image* image = QPImagePool::shareImagePool()->DOVAVImageForName("register_btn.png");
    const vk::Size size = image ? image->size() : vk::Size();
    // y already includes one spacing after the last field, so adding another puts the button two
    // spacings below it: 140 in the example above.
    vk::Button* button = vk::Button::create(vk::Rect((W - size.width) * 0.5f, y + s, size.width, size.height));
    button->setBackgroundImage(image);
    button->setTitle(QPUtils::loadString("s_registed"));
    button->setTitleColor(theme->login_sns_button_fontcolor());
    if (std::optional<vk::Font> font = theme->login_sns_button_font()) button->setTitleFont(*font);
    button->addTarget(this, menu_selector(QPRegisterView::clickRegister), vk::ControlEvent_TouchUpInside);
    m_contentView->addSubview(button);

    m_contentScrollView = vk::ScrollView::create(vk::Rect(0, NH, W, CH - NH));
    m_contentScrollView->setClipsToBounds(true);
    // Five thirds of the visible height gives the page room to scroll while the keyboard is up; a
    // visible height of 300 makes 500.
    m_contentScrollView->setContentSize(vk::Size(W, (CH - NH) * 5 / 3));
    m_contentScrollView->addSubview(m_contentView);
    addSubview(m_contentScrollView);
}

// Yields null for a tag that is not under m_contentView. The callers here use the result
// unchecked, so they may only pass the three tags created in initUI.
vk::TextField* QPRegisterView::field(int tag) const
{
    return dynamic_cast<vk::TextField*>(m_contentView->viewWithTag(tag));
}

void QPRegisterView::clickRegister(cocos2d::CCObject*)
{
    const std::string email = field(kRegisterEmailTag)->text();
    const std::string password = field(kRegisterPasswordTag)->text();
    const std::string nickname = field(kRegisterNicknameTag)->text();
    // One empty text is enough to stop, and it does so without a tip, unlike the login page.
    // Nothing is trimmed or checked for form here.
    if (email.empty() || password.empty() || nickname.empty()) return;
    Json::Value parameters(Json::objectValue);
    parameters["email"] = email;
    parameters["password"] = password;
    parameters["nickname"] = nickname;
    // The page is named as receiver, which ties the request to the cancelAllReq call in clickBack.
    QPProtocolEngine::shareQPProtocolEngine()->reqRegister(parameters, this, &QPRegisterView::registerComplete);
}

// Cancels the page's requests before leaving, so that no answer is handled for a page the user has
// left. Only this page is popped; the container stays for the login page below it.
void QPRegisterView::clickBack(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) container->popView();
}

void QPRegisterView::preRequest(const std::string&)
{
    showLoading(this);
}

// The result code is not looked at here; finishSignIn gets it together with the message.
void QPRegisterView::registerComplete(int code, const std::string& message)
{
    finishSignIn(this, code, message);
}

// Resigns all three fields, which spares the page from tracking the focused one.
void QPRegisterView::hideKeyBoard()
{
    for (int tag : {kRegisterEmailTag, kRegisterPasswordTag, kRegisterNicknameTag}) field(tag)->resignFirstResponder();
}

void QPRegisterView::touchesEnded(const vk::Touch&)
{
    hideKeyBoard();
}

// The nickname has a limit of its own, while email and password share one. A field with an unknown
// tag is left unrestricted.
bool QPRegisterView::textFieldShouldChangeCharacters(vk::TextField* f, vk::TextRange, const std::string& replacement)
{
    switch (f->tag()) {
    case kRegisterEmailTag:
    case kRegisterPasswordTag: return accountFieldAllows(f, replacement, kAccountFieldLimit);
    case kRegisterNicknameTag: return accountFieldAllows(f, replacement, kNicknameLimit);
    default: return true;
    }
}

bool QPRegisterView::textFieldShouldReturn(vk::TextField* f)
{
    f->resignFirstResponder();
    return true;
}

void QPRegisterView::keyboardWillShow(const vk::Notification& notification)
{
    // All three fields are passed, since the keyboard may belong to any of them.
    liftAboveKeyboard(m_contentScrollView,
                      {field(kRegisterEmailTag), field(kRegisterPasswordTag), field(kRegisterNicknameTag)},
                      notification);
}

void QPRegisterView::keyboardWillHide(const vk::Notification&)
{
    lowerAfterKeyboard(m_contentScrollView);
}

}  // namespace qp

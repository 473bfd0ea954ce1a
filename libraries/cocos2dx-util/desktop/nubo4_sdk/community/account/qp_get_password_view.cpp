/*
 * Builds the password page and the account explanation page and answers their buttons. On the
 * first, clickSend covers the page with the loading overlay and gives the field's text to the
 * protocol engine, whose reply comes to getPwdComplete: a failure leaves the page open for another
 * try, a success pops it. The second page only shows its content until it is closed. Both look up
 * their container at the moment they leave, and without one they stay where they are.
 */
#include "qp/qp_get_password_view.h"

#include <cmath>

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
#include "vk/image_view.h"
#include "vk/rich_text_label.h"

namespace qp {

// ---- QPGetPasswordView ----

QPGetPasswordView* QPGetPasswordView::init()
{
    auto* page = new QPGetPasswordView();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    // The frame has to be set before addPageBackground, which tiles over the page's bounds.
    page->setFrame(vk::Rect(0, 0, static_cast<float>(theme->right_container_width()),
                            static_cast<float>(theme->container_height())));
    addPageBackground(page);
    page->initUI();
    // The caller receives no reference of its own: the page must be added to a parent or retained
    // to outlive the autorelease pool.
    page->autorelease();
    return page;
}

void QPGetPasswordView::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float CH = static_cast<float>(theme->container_height());
    const float NH = static_cast<float>(theme->right_container_nav_hegiht());
    setHeaderView(this);
    setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPGetPasswordView::clickBack),
                    QPHeaderPosition_Left);
    setHeaderButton(this, QPHeaderButton_Plain, QPUtils::loadString("s_send"), this,
                    menu_selector(QPGetPasswordView::clickSend), QPHeaderPosition_Right);
    // Starts under the header and takes the remaining height, so the field's y below counts from
    // the header's lower edge.
    m_contentView = vk::View::create(vk::Rect(0, NH, W, CH - NH));
    m_contentView->setBackgroundColor(vk::Color::clear());
    addSubview(m_contentView);
    addAccountField(m_contentView, W, static_cast<float>(theme->account_horizontal_spacing()), kGetPasswordEmailTag,
                    QPUtils::loadString("s_input_email"), this);
}

vk::TextField* QPGetPasswordView::emailField() const
{
    // Looked up by tag on each call, so no pointer to the field is stored. The callers use the
    // result directly and rely on initUI having added the field.
    return dynamic_cast<vk::TextField*>(m_contentView->viewWithTag(kGetPasswordEmailTag));
}

void QPGetPasswordView::viewWillAppear()
{
    emailField()->becomeFirstResponder();
}

void QPGetPasswordView::clickBack(cocos2d::CCObject*)
{
    // Popping can release the page while this method is still running on it; the guard stands
    // first to cover the whole call.
    vk::CallGuard keep(this);
    // Requests are cancelled before the page goes, so that no reply is left to arrive for a page
    // the user has closed.
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) container->popView();
}

void QPGetPasswordView::clickSend(cocos2d::CCObject*)
{
    // The overlay stays until getPwdComplete hides it, which it does first, for success and
    // failure alike.
    showLoading(this);
    emailField()->resignFirstResponder();
    Json::Value parameters(Json::objectValue);
    parameters["email"] = emailField()->text();
    // The reply is bound to this page as target, which is the same key that cancelAllReq uses to
    // drop it.
    QPProtocolEngine::shareQPProtocolEngine()->reqGetPwd(parameters, this, &QPGetPasswordView::getPwdComplete);
}

void QPGetPasswordView::getPwdComplete(int code, const std::string& message)
{
    vk::CallGuard keep(this);
    hideLoading(this);
    if (code != 0) {
        qp::showDelayTip(this, message);
        // Returns before the pop: the page and the typed address remain, so the user can correct
        // it and send again.
        return;
    }
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) container->popView();
    // In the container, which holds it while the page slides out.
    qp::showDelayTip(this, QPUtils::loadString("s_check_email"));
}

bool QPGetPasswordView::textFieldShouldChangeCharacters(vk::TextField* field, vk::TextRange,
                                                        const std::string& replacement)
{
    // The limit applies to the e-mail field alone; a field with another tag may change freely.
    if (field->tag() != kGetPasswordEmailTag) return true;
    // Shares the sign-in page's limit of 40 units, so an address that can be typed there can be
    // typed here.
    return accountFieldAllows(field, replacement, kAccountFieldLimit);
}

bool QPGetPasswordView::textFieldShouldReturn(vk::TextField* field)
{
    field->resignFirstResponder();
    return true;
}

// ---- QPAboutAccountView ----

QPAboutAccountView* QPAboutAccountView::initWithFrame(const vk::Rect& frame)
{
    auto* page = new QPAboutAccountView();
    // Must come first: addPageBackground measures the page, and initUI reads frame() to place the
    // text and the button.
    page->setFrame(frame);
    addPageBackground(page);
    page->initUI();
    page->autorelease();
    return page;
}

void QPAboutAccountView::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int W = theme->right_container_width();
    const float vs = static_cast<float>(theme->account_vertical_spacing());
    QPImagePool* pool = QPImagePool::shareImagePool();

    vk::Image* decoration = pool->DOVAVImageForName("account_about_decorate_bg.png");
    const vk::Size decorationSize = decoration ? decoration->size() : vk::Size();
    // Whole-number arithmetic keeps the picture off half positions: with W 320 and a picture 101
    // wide, x is 109 and not 109.5. The height is rounded down for the same reason.
    const int decorationW = static_cast<int>(decorationSize.width);
    vk::ImageView* decorated =
        vk::ImageView::create(vk::Rect(static_cast<float>((W - decorationW) / 2), 3 * vs,
                                       static_cast<float>(decorationW), std::floor(decorationSize.height)),
                              decoration);
    addSubview(decorated);

    const vk::Rect page = frame();
    // Hangs two spacings below the decoration, with a margin of 30 on each side: a page 320 wide
    // gives a text 260 wide. The height is fixed at 200 and does not follow the length of the
    // text.
    vk::RichTextLabel* tip = vk::RichTextLabel::create(
        vk::Rect(30, decorated->frame().origin.y + decorated->frame().size.height + 2 * vs, page.size.width - 60, 200),
        QPUtils::loadString("s_qp_account_tip"));
    // The theme may have no font for this; the label then keeps the one it was created with.
    if (std::optional<vk::Font> font = theme->account_tip_font()) tip->setFont(*font);
    addSubview(tip);

    vk::Image* close = pool->DOVAVImageForName("close_btn.png");
    const vk::Size closeSize = close ? close->size() : vk::Size();
    // Aligned by its right edge: the image's width and the theme's horizontal spacing are taken
    // off the page's width, so a wider image grows to the left.
    vk::Button* button = vk::Button::create(vk::Rect(
        page.origin.x + page.size.width - closeSize.width - static_cast<float>(theme->account_horizontal_spacing()),
        page.origin.y + vs, closeSize.width, closeSize.height));
    button->setImage(close);
    button->setTitleColor(theme->login_button_fontcolor());
    if (std::optional<vk::Font> font = theme->login_button_font()) button->setTitleFont(*font);
    button->addTarget(this, menu_selector(QPAboutAccountView::clickClose), vk::ControlEvent_TouchUpInside);
    button->setAnswersBack(true);
    addSubview(button);
}

void QPAboutAccountView::clickClose(cocos2d::CCObject*)
{
    // Leaves through dismissView, where the password page uses popView. There is no request to
    // cancel here, as this page sends none.
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) container->dismissView();
}

}  // namespace qp

/*
 * Page on which the user describes one picture and posts it. initWithImage takes hold of the
 * picture, registers for keyboard notifications and builds the views; from then on textChanged
 * keeps the description within its limit while the notifications resize the text view and move the
 * panel. clickSend checks text, user and picture, then starts the request whose answer arrives in
 * sendPicComplete. Success closes the page and informs the opener, while a failure leaves the page
 * open with its content.
 */
#include "qp/qp_image_add_view.h"

#include <vector>

#include <json/value.h>

#include "CCImage.h"
#include "qp/qp_data_center.h"
#include "qp/qp_keyboard_panel.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "qp_player_parts.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/utf.h"
#include "vk/window.h"

namespace qp {

namespace {

// On this reply code sendPicComplete drops the stored user and asks for a sign-in instead of
// showing the message.
constexpr int kSignInAgainCode = 150102;
constexpr int kJpegQuality = 60;

std::string counterText(int left)
{
    return formatText(QPUtils::loadString("s_wordcount_tip"), {left});
}

}  // namespace

// The page comes back autoreleased, so a caller that wants to keep it must retain it or add it to
// a view. A null picture is accepted here; clickSend later answers it with the unusable-picture
// tip.
QPImageAddView* QPImageAddView::initWithImage(vk::Image* image)
{
    auto* page = new QPImageAddView();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    page->setFrame(vk::Rect(0, 0, static_cast<float>(theme->right_container_width()),
                            static_cast<float>(theme->container_height())));
    page->m_image = image;
    if (image) image->retain();
    auto& centre = vk::NotificationCenter::shared();
    centre.addObserver(page, notification_selector(QPImageAddView::keyboardWillShow),
                       vk::kKeyboardWillShowNotification);
    centre.addObserver(page, notification_selector(QPImageAddView::keyboardDidShow), vk::kKeyboardDidShowNotification);
    centre.addObserver(page, notification_selector(QPImageAddView::keyboardWillHide),
                       vk::kKeyboardWillHideNotification);
    page->initUI();
    page->autorelease();
    return page;
}

QPImageAddView::~QPImageAddView()
{
    // The notification centre and the protocol engine both have this page as their target, so both
    // ties are cut before its members go.
    vk::NotificationCenter::shared().removeObserver(this);
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    if (m_image) m_image->release();
}

LoginDelegate* QPImageAddView::loginDelegate() const
{
    // A delegate set on the page wins over the current panel. The result can be null when there is
    // no panel, which is why askSignIn tests it.
    if (m_loginDelegate) return m_loginDelegate;
    return QPPanelLink::current();
}

void QPImageAddView::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    addPageBackground(this);
    setHeaderView(this);
    setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPImageAddView::clickBack),
                    QPHeaderPosition_Left);
    setHeaderButton(this, QPHeaderButton_Send, QPUtils::loadString("s_post"), this,
                    menu_selector(QPImageAddView::clickSend), QPHeaderPosition_Right);

    const float W = frame().size.width;
    const float H = frame().size.height;
    const float N = static_cast<float>(theme->right_container_nav_hegiht());  // under the header bar
    const float hs = static_cast<float>(theme->imageadd_horizontal_spacing());
    const float vs = static_cast<float>(theme->imageadd_vertical_spacing());
    const float th = static_cast<float>(theme->imageadd_textview_height());
    const std::optional<vk::Font> limitFont = theme->imageadd_limitlabel_font();

    const float lh = lineHeightOf(limitFont);
    m_labelTextLimit = vk::Label::create(vk::Rect(W - hs - 50, N, 50, lh), counterText(kImageAddTextLimit));
    if (limitFont) m_labelTextLimit->setFont(*limitFont);
    m_labelTextLimit->setBackgroundColor(vk::Color::clear());
    m_labelTextLimit->setTextAlignment(vk::TextAlignment_Right);
    m_labelTextLimit->setTextColor(vk::Color::black());
    // Sized to its text, keeping its right edge.
    const float right = m_labelTextLimit->frame().maxX();
    // The right edge is W - hs: with W 400 and hs 10 it is 390, and a text 30 wide starts at 360.
    // The measuring is done with the full limit in the text, and textChanged later changes only
    // the text, not this frame.
    const vk::Size fit = m_labelTextLimit->sizeThatFits(vk::Size(W, lh));
    m_labelTextLimit->setFrame(vk::Rect(right - fit.width, N, fit.width, fit.height > 0 ? fit.height : lh));
    addSubview(m_labelTextLimit);
    const float c = m_labelTextLimit->frame().size.height;

    // The text view starts below the counter and gives up the same height c, so the two together
    // fill th.
    m_textView = vk::TextView::create(vk::Rect(hs, N + c, W - 2 * hs, th - c));
    if (std::optional<vk::Font> font = theme->imageadd_description_font()) m_textView->setFont(*font);
    m_textView->setTextColor(theme->imageadd_description_fontcolor());
    m_textView->setPlaceholder(QPUtils::loadString("s_input_pic_description_tip"));
    m_textView->setBackgroundColor(vk::Color::clear());
    m_textView->setDelegate(this);
    addSubview(m_textView);

    // Under a keyboard of the standard height three lines, under another two (a tablet: five);
    // without one the description keeps three lines once the keyboard has been up.
    const float f = lineHeightOf(m_textView->font());
    const int lines1 = QPUIProperty::deviceKind() == "pad" ? 5 : 2;
    const int lines2 = QPUIProperty::deviceKind() == "pad" ? 5 : 3;
    // With a line height of 20 a phone gets 40 and 60, a tablet 100 for both. The casts drop
    // fractions of a point.
    m_minHeight1 = static_cast<int>(f * static_cast<float>(lines1));
    m_minHeight2 = static_cast<int>(f * static_cast<float>(lines2));
    m_maxHeight = m_minHeight2;

    const int quarter = static_cast<int>(W) / 4;
    const int half = static_cast<int>(W) / 2;
    // The preview is centred in the middle half of the page, less a spacing on both sides: with W
    // 400 and hs 10 it starts at 110 and is 180 wide, leaving 110 on the right. Its height is what
    // remains below the text area after vs above and below.
    m_preview = vk::ImageView::create(
        vk::Rect(hs + static_cast<float>(quarter), N + th + vs, static_cast<float>(half) - 2 * hs, H - N - th - 2 * vs),
        m_image);
    m_preview->setContentMode(vk::ContentMode_ScaleAspectFit);
    addSubview(m_preview);
    // The page is not in a window yet, so the text view may refuse the focus. The request then
    // stays pending until didMoveToWindow passes it on.
    m_keyboard.ask(m_textView);
}

void QPImageAddView::didMoveToWindow()
{
    QPBaseView::didMoveToWindow();
    m_keyboard.pageMoved(m_textView, window() != nullptr);
}

// ---- keyboard

void QPImageAddView::keyboardWillShow(const vk::Notification& notification)
{
    keyboardWillShowOnPage(notification, this, m_textView, m_minHeight1, m_minHeight2,
                           menu_selector(QPImageAddView::clickSend));
}

void QPImageAddView::keyboardDidShow(const vk::Notification&)
{
    // Raising waits for the keyboard to be up, whereas the text height was already set in
    // keyboardWillShow. The lowering is part of keyboardWillHideOnPage.
    raisePanelOverKeyboard();
}

void QPImageAddView::keyboardWillHide(const vk::Notification&)
{
    keyboardWillHideOnPage(this, m_textView, m_maxHeight, menu_selector(QPImageAddView::clickSend));
}

void QPImageAddView::clickKeyBoard(cocos2d::CCObject*)
{
    hideKeyboard();
}

void QPImageAddView::touchesEnded(const vk::Touch&)
{
    hideKeyboard();
}

// The limit counts UTF-16 units, not characters or bytes, so an emoji outside the basic plane
// lowers the counter by two. The text is set again only if something was cut, which leaves the
// view alone during ordinary typing.
void QPImageAddView::textChanged()
{
    const std::string cut = cutToUtf16Units(m_textView->text(), kImageAddTextLimit);
    if (cut.size() != m_textView->text().size()) m_textView->setText(cut);
    m_labelTextLimit->setText(counterText(kImageAddTextLimit - static_cast<int>(vk::utf16Length(cut))));
}

void QPImageAddView::hideKeyboard()
{
    if (m_textView && m_textView->isFirstResponder()) m_textView->resignFirstResponder();
}

void QPImageAddView::askSignIn()
{
    if (LoginDelegate* login = loginDelegate()) login->willLogin(this);
}

void QPImageAddView::clickSend(cocos2d::CCObject*)
{
    // The text, user and picture checks all return before showLoading, so a refused send leaves no
    // loading sign behind.
    if (!m_textView || m_textView->text().empty()) {
        showDelayTip(this, QPUtils::loadString("s_pic_description_empty_limit"));
        return;
    }
    hideKeyboard();
    QPCurrentUser* user = QPDataCenter::shareDataCenter()->currentUser().get();
    if (!user || user->token.empty()) {
        askSignIn();
        return;
    }
    std::vector<unsigned char> jpeg;
    // A missing picture, one without pixels and a failed encoding share this exit. The encoder
    // runs last because the two tests before it protect the pointers it needs.
    if (!m_image || !m_image->pixels() ||
        !m_image->pixels()->saveToMemory(jpeg, cocos2d::CCImage::kFmtJpg, true, kJpegQuality)) {
        // Nothing is sent; page, picture and text stay.
        showDelayTip(this, QPUtils::loadString("s_pic_unusable"));
        return;
    }
    showLoading(this);
    Json::Value parameters(Json::objectValue);
    parameters["token"] = user->token;
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    parameters["platform"] = "iphone";
    // JPEG data contains zero bytes, so the string is built from a range that carries its length,
    // not from a C string.
    parameters["fileData"] = std::string(jpeg.begin(), jpeg.end());
    parameters["description"] = m_textView->text();
    // Sending the same text and picture again as the same user passes an identical string to
    // forPost; changing the text or the picture changes it. The digest stands in for the picture
    // bytes to keep that string short.
    parameters["post_key"] = m_postKey.forPost(std::to_string(user->userId) + "\n" + m_textView->text() + "\n" +
                                               QPUtils::md5(parameters["fileData"].asString()));
    QPProtocolEngine::shareQPProtocolEngine()->reqGamePicCreate(parameters, this, &QPImageAddView::sendPicComplete);
}

void QPImageAddView::sendPicComplete(int code, const std::string& message)
{
    // Declared first so that it spans the whole call: popView below takes the page off its stack,
    // and m_opener is still read after that.
    vk::CallGuard keep(this);
    hideLoading(this);
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    if (code == 0) {
        QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
        // The tip goes on the stack, so it stays when the page has gone.
        showDelayTip(this, QPUtils::loadString("s_pic_success"));
        // The cast gives null when the page has already left its stack, and then nothing is
        // popped.
        if (auto* stack = dynamic_cast<QPStackView*>(superview())) stack->popView();
        // The user is fetched afresh because the reply comes later than the send. If nobody is
        // signed in by now, no count is changed.
        if (QPCurrentUser* user = store->currentUser().get()) {
            ++user->postImageCount;
            store->saveCurrentUser(user);
        }
        // Called after the count is saved, so an opener that reads the user sees the new
        // postImageCount.
        if (auto* opener = dynamic_cast<PostImageDelegate*>(m_opener.get())) opener->postImageSuccess();
        return;
    }
    if (code == kSignInAgainCode) {
        // Clearing comes before asking. Otherwise the refused token would still pass the check in
        // clickSend on the next try.
        store->clearCurrentUser();
        hideKeyboard();
        askSignIn();
        return;
    }
    // A refusal without a message is still told.
    showDelayTip(this, message.empty() ? QPUtils::loadString("s_post_failed") : message);
}

// Leaving drops a running upload's callback along with its request, so sendPicComplete does not
// act on a page the user has closed.
void QPImageAddView::clickBack(cocos2d::CCObject*)
{
    hideKeyboard();
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    hideLoadingWheel(this);
    if (auto* stack = dynamic_cast<QPStackView*>(superview())) stack->popView();
}

}  // namespace qp

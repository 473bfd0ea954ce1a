/*
 * Puts an SNS authorisation page over the SNS container view and passes its outcome to a delegate.
 * show() builds the panel and loads the address set beforehand; from then on each navigation goes
 * through webViewShouldStartLoad(), which lets ordinary pages load and takes the callback address
 * as the end. A result closes the page after a short delay, Back closes it at once, and both end
 * in clear(), which drops the delegate. An engine-object delegate is retained until then, so
 * address, delegate and tag have to be set before show().
 */
#include "nubo4/nubo4_sns_auth_view.h"

#include <cmath>
#include <memory>

#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_theme.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/window.h"

namespace nubo4 {

namespace {

float theme(const char* key)
{
    return static_cast<float>(Nubo4SNSTheme::intValue(key));
}

}  // namespace

Nubo4SnsAuthView* Nubo4SnsAuthView::newInstance()
{
    auto* page = new Nubo4SnsAuthView();
    // Orientation is read once here; show() picks the panel size by it and keyboardWillShow() its
    // position.
    page->m_landscape = Nubo4SDKUtils::isOrientationLandscape();
    page->autorelease();
    return page;
}

// The notification centre, the animator and the web view may still point at this page, so each is
// told to let go before the memory does.
Nubo4SnsAuthView::~Nubo4SnsAuthView()
{
    vk::NotificationCenter::shared().removeObserver(this);
    vk::Animator::shared().removeTickers(this);
    if (m_webView) m_webView->setDelegate(nullptr);
    setDelegate(nullptr);
}

void Nubo4SnsAuthView::setDelegate(Nubo4SnsAuthDelegate* delegate)
{
    cocos2d::CCObject* object = dynamic_cast<cocos2d::CCObject*>(delegate);
    // Retaining the new object before releasing the old one lets the current delegate be set again
    // without being destroyed in between. A delegate that is not an engine object is not retained,
    // so its owner must keep it alive until clear().
    if (object) object->retain();
    if (m_delegateObject) m_delegateObject->release();
    m_delegateObject = object;
    m_delegate = delegate;
}

void Nubo4SnsAuthView::hideLoadingOnContainer()
{
    if (vk::View* container = Nubo4SNSUtils::snsContainerView()) Nubo4SDKUtils::hideLoading(container);
}

// Returns false, with nothing observed or built, when there is no container view to sit on.
bool Nubo4SnsAuthView::show()
{
    vk::View* host = Nubo4SNSUtils::snsContainerView();
    if (!host) {
        NUBO4_LOG_DEBUG("no SNS container view: the authorisation page is not shown");
        return false;
    }
    auto& centre = vk::NotificationCenter::shared();
    centre.addObserver(this, notification_selector(Nubo4SnsAuthView::keyboardWillShow),
                       vk::kKeyboardWillShowNotification);
    centre.addObserver(this, notification_selector(Nubo4SnsAuthView::keyboardWillHide),
                       vk::kKeyboardWillHideNotification);

    const vk::Rect bounds = host->bounds();
    setFrame(vk::Rect(0, 0, bounds.size.width, bounds.size.height));
    // The overlay: the page itself takes every touch over the container.
    setBackgroundColor(vk::Color::black(0.45f));

    // The theme has separate panel sizes for landscape and for portrait.
    const float panelW =
        theme(m_landscape ? "nubo4_sns_auth_standlone_panel_w_landscape" : "nubo4_sns_auth_standlone_panel_w");
    const float panelH =
        theme(m_landscape ? "nubo4_sns_auth_standlone_panel_h_landscape" : "nubo4_sns_auth_standlone_panel_h");
    m_panel = vk::View::create(vk::Rect(0, 0, panelW, panelH));
    m_panel->setBackgroundColor(vk::Color::clear());
    centrePanel(vk::Rect(0, 0, bounds.size.width, bounds.size.height));
    if (vk::Image* image = Nubo4SNSUtils::image("nubo4_background_commons")) {
        m_background =
            vk::ImageView::create(m_panel->frame(), Nubo4SDKUtils::createResizeableImageFromSourceImage(image));
        addSubview(m_background);
    }
    addSubview(m_panel);

    // The container is inset 3 points left and right and 10 at the top: a 400 by 300 panel gives
    // 394 by 290.
    m_container = vk::View::create(vk::Rect(3, 10, panelW - 6, panelH - 10));
    m_panel->addSubview(m_container);

    m_back = vk::Button::create();
    vk::Image* back = Nubo4SNSUtils::image("nubo4_back_normal");
    m_back->setImage(back);
    if (vk::Image* pressed = Nubo4SNSUtils::image("nubo4_back_pressed"))
        m_back->setImage(pressed, vk::ControlState_Highlighted);
    // Without a picture the button still gets a 30 by 30 area, so the page can be left.
    const vk::Size backSize = back ? Nubo4SDKUtils::imageSizeByScreenScale(back->size()) : vk::Size(30, 30);
    m_back->setFrame(vk::Rect(theme("nubo4_sns_auth_standlone_back_x"), theme("nubo4_sns_auth_standlone_back_y"),
                              backSize.width, backSize.height));
    m_back->addTarget(this, menu_selector(Nubo4SnsAuthView::onBack), vk::ControlEvent_TouchUpInside);
    m_back->setAnswersBack(true);

    // Cookies go before the page loads, so a session left by an earlier login cannot sign the user
    // in again unasked.
    vk::CookieStore::shared().deleteAll();

    const float webY = theme("nubo4_sns_auth_standlone_webview_y");
    const vk::Size inner = m_container->bounds().size;
    // With a container 290 high and webY at 40 the web view is 242 high; the clamp keeps a small
    // theme panel from giving a negative height.
    m_webView = vk::WebView::create(vk::Rect(0, webY, inner.width, std::max(0.f, inner.height - webY - 8)));
    m_webView->setDelegate(this);
    m_container->addSubview(m_webView);
    // Added after the web view so that it lies on top and gets the touches.
    m_container->addSubview(m_back);
    host->addSubview(this);
    // Loading comes last: the delegate is set and the page is in the view tree before the first
    // navigation callback.
    m_webView->loadUrl(m_url);
    return true;
}

// Uses the size of the bounds and ignores their origin. Rounding down keeps the panel on whole
// points: 1024 wide with a 425 panel gives x = 299, not 299.5.
void Nubo4SnsAuthView::centrePanel(vk::Rect const& bounds)
{
    if (!m_panel) return;
    const vk::Size size = m_panel->bounds().size;
    m_panel->setFrame(vk::Rect(std::floor((bounds.size.width - size.width) / 2),
                               std::floor((bounds.size.height - size.height) / 2), size.width, size.height));
}

void Nubo4SnsAuthView::stopObservingKeyboard()
{
    vk::NotificationCenter::shared().removeObserver(this);
}

void Nubo4SnsAuthView::clear()
{
    // Leaving the superview may drop the last reference, so the guard holds the page until this
    // method returns.
    vk::CallGuard keep(this);
    stopObservingKeyboard();
    vk::Animator::shared().removeTickers(this);
    if (m_webView) {
        // The delegate is taken off first, so stopping the load cannot call back into a page that
        // is going away.
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
    setDelegate(nullptr);
    Nubo4SDKUtils::hideLoading(this);
    removeFromSuperview();
}

void Nubo4SnsAuthView::onBack(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    // The delegate hears of the cancel before clear(), which lets go of it.
    if (m_delegate && m_delegate->implements(Nubo4SnsAuthDelegate::Op_Cancelled)) {
        const int tag = m_authTag;
        m_delegate->onNubo4SnsAuthCancelled(tag);
    }
    clear();
}

bool Nubo4SnsAuthView::webViewShouldStartLoad(vk::WebView* webView, const std::string& url, vk::WebNavigationType)
{
    vk::CallGuard keep(this);
    NUBO4_LOG_DEBUG("webview.load-> " + Nubo4SnsHelper::maskedUrl(url));
    // Once a result has been taken, further navigations are refused during the closing delay, so
    // the delegate is not told twice.
    if (m_closing) return false;
    // False from the parser means an ordinary page, which may load. True means the callback
    // address was handled and the delegate told, whether it carried a token or not.
    if (!Nubo4SnsHelper::parseAuthResultFromUrl(url, m_delegate, m_authTag)) return true;
    m_closing = true;
    if (webView) webView->setDelegate(nullptr);
    // The panel should not move any more while the page waits to close.
    stopObservingKeyboard();
    Nubo4SDKUtils::hideLoading(this);
    auto elapsed = std::make_shared<double>(0);
    // The ticker adds up frame times and closes the page once kCloseDelay is reached; the tiny
    // margin absorbs rounding in the sum. It captures this, which is why clear() and the
    // destructor remove the page's tickers.
    vk::Animator::shared().addTicker(this, [this, elapsed](double seconds) {
        *elapsed += seconds;
        if (*elapsed + 1e-9 < kCloseDelay) return true;
        clear();
        return false;
    });
    return false;
}

void Nubo4SnsAuthView::webViewDidStartLoad(vk::WebView*)
{
    Nubo4SDKUtils::showLoading(this);
}

void Nubo4SnsAuthView::webViewDidFinishLoad(vk::WebView*)
{
    Nubo4SDKUtils::hideLoading(this);
}

// A failed load leaves the page open and tells the delegate nothing; the user ends it with Back.
void Nubo4SnsAuthView::webViewDidFailLoad(vk::WebView*, const vk::WebError& error)
{
    NUBO4_LOG_DEBUG("the authorisation page failed to load (" + std::to_string(error.code) + ")");
    Nubo4SDKUtils::hideLoading(this);
}

void Nubo4SnsAuthView::keyboardWillShow(const vk::Notification&)
{
    vk::View* host = Nubo4SNSUtils::snsContainerView();
    if (!host || !m_panel) return;
    const bool tablet = Nubo4SDKUtils::isIpad();
    if (tablet && !m_landscape) return;
    // The panel centre moves to a fixed height from the top, 195 points on a tablet in landscape
    // and 110 on a phone; a tablet in portrait keeps its place.
    m_panel->setCenter(vk::Point(host->bounds().size.width / 2, tablet ? 195.f : 110.f));
}

void Nubo4SnsAuthView::keyboardWillHide(const vk::Notification&)
{
    vk::View* host = Nubo4SNSUtils::snsContainerView();
    if (!host) return;
    const vk::Rect bounds(0, 0, host->bounds().size.width, host->bounds().size.height);
    // The container is measured again, so a size change while the keyboard was up is picked up
    // here.
    setFrame(bounds);
    centrePanel(bounds);
}

}  // namespace nubo4

/*
 * Provides the container that holds the account pages as a stack, and a page that runs a network's
 * sign-in inside a web view. The container can slide itself away and show short text tips on its
 * superview. The web page is built with its address but starts loading in viewWillAppear. Each
 * navigation is then offered to the SNS helper, which reports success, failure or cancellation
 * back to the page, and the page passes the outcome to its delegate.
 */
#include "qp/qp_verfy_container_view.h"

#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/progress_overlay.h"

namespace qp {

// Both ranges include their ends: 0xff30003 matches, 0xff30004 and 0xff40000 do not. A match makes
// clickBack take away the container along with the page.
bool isOwnContainerSnsTag(int tag)
{
    return (tag >= 0xff30001 && tag <= 0xff30003) || (tag >= 0xff40001 && tag <= 0xff40003);
}

// ---- QPVerfyContainerView ----

QPVerfyContainerView* QPVerfyContainerView::create(const vk::Rect& frame)
{
    auto* view = new QPVerfyContainerView();
    view->setFrame(frame);
    view->setClipsToBounds(true);
    view->setViewStack(QPStack::initWithCapacity(10));
    view->setTag(kVerfyContainerTag);
    // The caller has to add the container to a view or retain it. It may also replace the tag set
    // here, as QPView does for its overlay.
    view->autorelease();
    return view;
}

// Looks at the direct superview only, so a page nested one level deeper gets null, as does a null
// page.
QPVerfyContainerView* QPVerfyContainerView::of(vk::View* page)
{
    return page ? dynamic_cast<QPVerfyContainerView*>(page->superview()) : nullptr;
}

// Without animation the container is gone on return; with it, removal waits for the end of the
// slide, so the container is still in its superview when this returns.
void QPVerfyContainerView::remove(bool animated)
{
    if (!animated) {
        removeFromSuperview();
        return;
    }
    vk::AnimationOptions options;
    options.duration = kContainerSlideSeconds;
    const vk::Rect from = frame();
    // The slide sets x to the container's own width, wherever it started: a container 300 wide
    // ends at x = 300 with its y and size unchanged.
    vk::animate(
        options,
        [this, from] { setFrame(vk::Rect(from.size.width, from.origin.y, from.size.width, from.size.height)); },
        [this](bool) { removeFromSuperview(); });
}

void QPVerfyContainerView::showDelayTip(const std::string& text)
{
    // Taking away the earlier tip first keeps tips from piling up on the host.
    removeTip();
    vk::View* host = superview();
    if (!host) return;
    vk::ProgressOverlay* tip = vk::ProgressOverlay::create(host);
    // The tip becomes a sibling of the container, so the container's clipping does not cut it and
    // it can outlast the container. It removes itself once hidden.
    host->addSubview(tip);
    tip->setTag(kContainerTipTag);
    tip->setMode(vk::ProgressOverlayMode_Text);
    tip->setLabelText(text);
    tip->setRemovesFromSuperviewOnHide(true);
    tip->show(true);
    tip->hide(true, kTipSeconds);
}

void QPVerfyContainerView::removeTip()
{
    vk::View* host = superview();
    if (!host) return;
    // Loops over a copy, because removing a subview changes the host's list during the walk.
    for (vk::View* sub : std::vector<vk::View*>(host->subviews())) {
        if (sub->tag() == kContainerTipTag) sub->removeFromSuperview();
    }
}

// ---- QPSNSAuthorizationView ----

QPSNSAuthorizationView* QPSNSAuthorizationView::initWitUrlString(const std::string& url, int tag)
{
    auto* page = new QPSNSAuthorizationView();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    page->setFrame(vk::Rect(0, 0, static_cast<float>(theme->right_container_width()),
                            static_cast<float>(theme->container_height())));
    // Only the address and tag are set up here; nothing loads until viewWillAppear, which leaves
    // the caller time to set the delegate.
    page->m_snstag = tag;
    page->updateUI(url);
    page->autorelease();
    return page;
}

QPSNSAuthorizationView::~QPSNSAuthorizationView()
{
    if (m_webView) {
        // The delegate is cleared before loading stops, so that stopping cannot call back into a
        // page being destroyed.
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
}

void QPSNSAuthorizationView::updateUI(const std::string& url)
{
    setHeaderView(this);
    setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPSNSAuthorizationView::clickBack),
                    QPHeaderPosition_Left);
    // The network's page never reuses an earlier sign-in.
    vk::CookieStore::shared().deleteAll();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float CH = static_cast<float>(theme->container_height());
    const float NH = static_cast<float>(theme->right_container_nav_hegiht());
    // A repeated call replaces the web view, detaching the old one first so that it no longer
    // reports to this page.
    if (m_webView) {
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
        m_webView->removeFromSuperview();
    }
    m_webView = vk::WebView::create(vk::Rect(0, NH, W, CH - NH));
    m_webView->setDelegate(this);
    m_urlstring = url;
    addSubview(m_webView);
}

void QPSNSAuthorizationView::viewWillAppear()
{
    showLoading(this);
    if (m_webView) m_webView->loadUrl(m_urlstring);
}

// Returning false stops the navigation. This happens when the helper recognises the address as a
// sign-in result; other addresses load normally.
bool QPSNSAuthorizationView::webViewShouldStartLoad(vk::WebView*, const std::string& url, vk::WebNavigationType)
{
    // The helper gets this page as its listener, and a failure pops the page, yet the loading view
    // is still hidden on it afterwards.
    vk::CallGuard keep(this);
    if (!nubo4::Nubo4SnsHelper::parseAuthResultFromUrl(url, this, m_snstag)) return true;
    hideLoading(this);
    return false;
}

void QPSNSAuthorizationView::webViewDidStartLoad(vk::WebView*)
{
    showLoading(this);
}

void QPSNSAuthorizationView::webViewDidFinishLoad(vk::WebView*)
{
    hideLoading(this);
}

void QPSNSAuthorizationView::webViewDidFailLoad(vk::WebView*, const vk::WebError& error)
{
    hideLoading(this);
    // Only a network error brings up a tip; other load errors just end the loading view.
    if (error.code == vk::kWebErrorNetwork) qp::showDelayTip(this, QPUtils::loadString("s_net_error"));
}

void QPSNSAuthorizationView::clickBack(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    if (m_webView) m_webView->stopLoading();
    QPVerfyContainerView* container = QPVerfyContainerView::of(this);
    if (!container) return;
    container->popView();
    // For other tags the container stays, together with the pages below this one.
    if (isOwnContainerSnsTag(m_snstag)) container->remove(true);
}

void QPSNSAuthorizationView::onNubo4SnsAuthSuccess(int tag)
{
    vk::CallGuard keep(this);
    // The page does not close itself on success; it only tells the delegate, and only if that
    // handles this call.
    if (SNSDelegate* d = m_snsDelegate.get(); d && d->implements(SNSDelegate::Op_Success)) {
        d->snsAuthorizationSuccess(tag);
    }
}

// Closes the page and its container whatever the tag, unlike clickBack, and tells the delegate
// last. The guard matters here because m_snsDelegate is read after the page has been popped.
void QPSNSAuthorizationView::onNubo4SnsAuthFailed(int tag)
{
    vk::CallGuard keep(this);
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(this)) {
        container->popView();
        container->remove(true);
    }
    if (SNSDelegate* d = m_snsDelegate.get(); d && d->implements(SNSDelegate::Op_Fail)) d->snsAuthorizationFail(tag);
}

// Cancelling reaches the delegate as a failure, but the page is not popped here and shows a tip of
// its own.
void QPSNSAuthorizationView::onNubo4SnsAuthCancelled(int tag)
{
    vk::CallGuard keep(this);
    if (SNSDelegate* d = m_snsDelegate.get(); d && d->implements(SNSDelegate::Op_Fail)) d->snsAuthorizationFail(tag);
    qp::showDelayTip(this, QPUtils::loadString("s_auth_cancel"));
}

}  // namespace qp

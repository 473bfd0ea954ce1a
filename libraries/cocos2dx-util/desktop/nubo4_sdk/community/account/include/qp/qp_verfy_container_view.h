#pragma once
// The account container, a page stack laid over the panel's right-hand area that holds the
// account pages and leaves as a whole, with a tip of its own in its superview that outlives it;
// and the social-network authorisation page, a web page whose callback address ("nubo4") goes to
// the SNS client's parser and is never fetched. Main thread only. GL-free.
#include <string>

#include "nubo4/nubo4_sns_helper.h"
#include "qp/qp_stack_view.h"
#include "vk/weak.h"
#include "vk/web_view.h"

namespace qp {

constexpr int kVerfyContainerTag = 0x1010002;
constexpr int kContainerTipTag = 0x0B010002;
// How long the container slides out.
constexpr double kContainerSlideSeconds = 0.5;

// The notifications posted after a sign-in or a registration, and after a sign-out (no object).
constexpr const char* kLoginSuccessNotification = "parlosdk_loginsuccess";
constexpr const char* kLogoutSuccessNotification = "parlosdk_logoutsuccess";

// Social network ids: sign-in, binding, renewal; the last digit is the network.
constexpr int kSnsLoginQQ = 0xff20001;
constexpr int kSnsLoginSina = 0xff20002;
constexpr int kSnsLoginTencent = 0xff20003;
// True for 0xff30001-3 (binding) and 0xff40001-3 (renewal): the page has a container of its own.
bool isOwnContainerSnsTag(int tag);

class QPVerfyContainerView : public QPStackView {
public:
    // Autoreleased; tag kVerfyContainerTag, clips its pages.
    static QPVerfyContainerView* create(const vk::Rect& frame);
    const char* className() const override { return "QPVerfyContainerView"; }
    // The container a page sits in (its superview), or null.
    static QPVerfyContainerView* of(vk::View* page);

    // NO: leaves the superview at once. YES: slides right until its left edge stands at its
    // width (0.5 s), then leaves.
    void remove(bool animated);
    // A text-only overlay over the superview (tag kContainerTipTag), gone after 1.0 s; it
    // replaces the previous one and stays when the container leaves.
    void showDelayTip(const std::string& text);
    // Removes the superview's tip, if any.
    void removeTip();

protected:
    QPVerfyContainerView() = default;
};

// The panel's side of an authorisation page; each takes the page's tag.
class SNSDelegate : public vk::WeakTarget {
public:
    enum Op { Op_Success, Op_Fail };
    virtual bool implements(Op op) const
    {
        (void)op;
        return true;
    }
    virtual void snsAuthorizationSuccess(int tag) { (void)tag; }
    virtual void snsAuthorizationFail(int tag) { (void)tag; }
};

class QPSNSAuthorizationView : public QPBaseView, public vk::WebViewDelegate, public nubo4::Nubo4SnsAuthDelegate {
public:
    // Autoreleased; the network's page for `url`, loaded when the page is about to appear.
    static QPSNSAuthorizationView* initWitUrlString(const std::string& url, int tag);
    ~QPSNSAuthorizationView() override;
    const char* className() const override { return "QPSNSAuthorizationView"; }

    // Header with a back button, no cookies left in the store, the web view under the header.
    void updateUI(const std::string& url);
    // Shows the loading overlay and loads the address.
    void viewWillAppear() override;

    // vk::WebViewDelegate: the callback address goes to the parser and is refused.
    bool webViewShouldStartLoad(vk::WebView* webView, const std::string& url, vk::WebNavigationType type) override;
    void webViewDidStartLoad(vk::WebView* webView) override;
    void webViewDidFinishLoad(vk::WebView* webView) override;
    // Network failure (101): tip "s_net_error"; any other failure shows nothing.
    void webViewDidFailLoad(vk::WebView* webView, const vk::WebError& error) override;

    // Forgets this page's callbacks; pops the page, and for a binding or a renewal removes the
    // container too.
    void clickBack(cocos2d::CCObject* sender);

    // nubo4::Nubo4SnsAuthDelegate.
    void onNubo4SnsAuthSuccess(int tag) override;
    void onNubo4SnsAuthFailed(int tag) override;
    void onNubo4SnsAuthCancelled(int tag) override;

    SNSDelegate* snsDelegate() const { return m_snsDelegate.get(); }
    void setSnsDelegate(SNSDelegate* delegate) { m_snsDelegate.set(delegate); }
    int snstag() const { return m_snstag; }
    const std::string& urlstring() const { return m_urlstring; }
    vk::WebView* webView() const { return m_webView; }

protected:
    QPSNSAuthorizationView() = default;

private:
    std::string m_urlstring;
    int m_snstag = 0;
    vk::WebView* m_webView = nullptr;  // a subview
    vk::Weak<SNSDelegate> m_snsDelegate;
};

}  // namespace qp

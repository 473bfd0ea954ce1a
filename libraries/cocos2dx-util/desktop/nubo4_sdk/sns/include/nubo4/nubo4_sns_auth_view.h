#pragma once
// The publisher's SNS authorisation page in a panel over the SNS container view: a web view on
// the page's address whose callback address ("nubo4:") the SNS client turns into a stored
// token and a success or failure call; the back button reports cancellation. Opening the page
// empties the web view's cookie store, so every authorisation signs in afresh. Main thread.
#include <string>

#include "CCWeakRef.h"
#include "nubo4/nubo4_sns_helper.h"
#include "vk/notification_center.h"
#include "vk/view.h"
#include "vk/web_view.h"

namespace vk {
class Button;
class ImageView;
}  // namespace vk

namespace nubo4 {

class Nubo4SnsAuthView : public vk::View, public vk::WebViewDelegate {
public:
    // Seconds between the callback and the page going away.
    static constexpr double kCloseDelay = 0.3;

    static Nubo4SnsAuthView* newInstance();
    ~Nubo4SnsAuthView() override;
    const char* className() const override { return "Nubo4SnsAuthView"; }

    const std::string& url() const { return m_url; }
    void setUrl(const std::string& url) { m_url = url; }
    // Retained (when an engine object) until clear().
    Nubo4SnsAuthDelegate* delegate() const { return m_delegate; }
    void setDelegate(Nubo4SnsAuthDelegate* delegate);
    int authTag() const { return m_authTag; }
    void setAuthTag(int tag) { m_authTag = tag; }
    vk::View* parentView() const { return m_parentView.get(); }
    void setParentView(vk::View* view) { m_parentView.set(view); }
    bool isOrientationLandscape() const { return m_landscape; }

    // Builds the page on the SNS container view and starts loading; false without a container.
    bool show();
    // Stops listening, lets the delegates go, hides the loading overlay and leaves the container.
    void clear();

    vk::View* panelView() const { return m_panel; }
    vk::View* containerView() const { return m_container; }
    vk::WebView* webView() const { return m_webView; }
    vk::Button* backButton() const { return m_back; }
    vk::ImageView* backgroundView() const { return m_background; }

    // Hides the SDK's loading box on the SNS container view.
    static void hideLoadingOnContainer();

    bool webViewShouldStartLoad(vk::WebView* webView, const std::string& url, vk::WebNavigationType type) override;
    void webViewDidStartLoad(vk::WebView* webView) override;
    void webViewDidFinishLoad(vk::WebView* webView) override;
    void webViewDidFailLoad(vk::WebView* webView, const vk::WebError& error) override;

private:
    Nubo4SnsAuthView() = default;
    void onBack(cocos2d::CCObject* sender);
    void keyboardWillShow(const vk::Notification& notification);
    void keyboardWillHide(const vk::Notification& notification);
    void stopObservingKeyboard();
    void centrePanel(vk::Rect const& bounds);

    std::string m_url;
    Nubo4SnsAuthDelegate* m_delegate = nullptr;
    cocos2d::CCObject* m_delegateObject = nullptr;  // retained
    int m_authTag = 0;
    cocos2d::CCWeakRef<vk::View> m_parentView;
    bool m_landscape = true;
    vk::View* m_panel = nullptr;
    vk::View* m_container = nullptr;
    vk::WebView* m_webView = nullptr;
    vk::Button* m_back = nullptr;
    vk::ImageView* m_background = nullptr;
    bool m_closing = false;
};

}  // namespace nubo4

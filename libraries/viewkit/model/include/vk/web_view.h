#pragma once
// The kit's one web view: pages fetched through the HTTP package, HTML drawn as text, links and
// simple forms (text, password and hidden fields, submit buttons) laid out as the kit's labels,
// buttons and text fields in a scroll view. The delegate is asked before every address is
// fetched, each address of a redirect chain included; only http and https are fetched, an
// https page never leads to plain http (the loopback address aside), a chain stops after 10
// redirects and a page above 1 MiB fails. One cookie store serves every web view. GL-free;
// main thread only (replies arrive on the HTTP package's default queue).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http/http.h"
#include "vk/scroll_view.h"
#include "vk/weak.h"

namespace vk {

class Button;
class TextField;
class WebView;

enum WebNavigationType {
    WebNavigationType_LinkClicked,
    WebNavigationType_FormSubmitted,
    WebNavigationType_Other,  // a load asked for in code, or a redirect
};

// Load failures.
enum {
    kWebErrorNetwork = 101,           // no connection, time-out, TLS, a cut-off or too large page
    kWebErrorUnsupportedUrl = 102,    // not http or https
    kWebErrorInsecureRedirect = 103,  // https led to plain http
    kWebErrorTooManyRedirects = 104,
};

struct WebError {
    int code = 0;
    std::string reason;
};

class WebViewDelegate : public WeakTarget {
public:
    enum Op { Op_ShouldStartLoad, Op_DidStartLoad, Op_DidFinishLoad, Op_DidFailLoad };
    virtual bool implements(Op op) const
    {
        (void)op;
        return true;
    }
    // False: the address is not fetched (the load ends without failure).
    virtual bool webViewShouldStartLoad(WebView* webView, std::string const& url, WebNavigationType type)
    {
        (void)webView, (void)url, (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView* webView) { (void)webView; }
    virtual void webViewDidFinishLoad(WebView* webView) { (void)webView; }
    virtual void webViewDidFailLoad(WebView* webView, WebError const& error) { (void)webView, (void)error; }
};

// Cookies by host and name from "Set-Cookie" header fields; "Secure" ones go over https only.
class CookieStore {
public:
    static CookieStore& shared();
    void setFromHeader(std::string const& url, std::string const& header);
    // The "Cookie" header value for the address ("" when none).
    std::string headerFor(std::string const& url) const;
    void deleteAll();
    size_t count() const;

private:
    struct Cookie {
        std::string value;
        bool secure = false;
    };
    std::map<std::pair<std::string, std::string>, Cookie> m_cookies;
};

class WebView : public ScrollView {
public:
    static constexpr int kMaxRedirects = 10;
    static constexpr size_t kMaxPageBytes = 1024 * 1024;

    // What a page holds.
    struct Link {
        std::string text;
        std::string href;  // resolved
    };
    struct FormField {
        std::string name;
        std::string type;  // "text", "password", "hidden", "submit"
        std::string value;
    };
    struct Form {
        std::string action;  // resolved
        bool post = false;
        std::vector<FormField> fields;
    };
    struct Block {
        enum Kind { Text, Heading, LinkRef, Field, Submit } kind = Text;
        std::string text;
        int index = -1;  // the link, or the form
        int field = -1;  // the field within the form
    };
    struct Page {
        std::string title;
        std::vector<Block> blocks;
        std::vector<Link> links;
        std::vector<Form> forms;
    };
    // Reads HTML (damaged markup recovered as far as it goes); addresses resolved against `url`.
    static Page parseHtml(std::string const& html, std::string const& url);

    // Why the chain may not go from `from` to `to` as its redirect number `redirects` (from 1):
    // 0 when it may, else the load failure.
    static int redirectRefusal(std::string const& from, std::string const& to, int redirects);

    static WebView* create(Rect const& frame = Rect());
    ~WebView() override;
    const char* className() const override { return "WebView"; }

    WebViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(WebViewDelegate* delegate) { m_delegate.set(delegate); }

    void loadUrl(std::string const& url);
    void stopLoading();
    bool isLoading() const { return m_loading; }
    // The page shown and its address.
    std::string const& url() const { return m_url; }
    Page const& page() const { return m_page; }
    // The page's text as shown, blocks one per line.
    std::string text() const;

    // What a tap on the link or the form's submit button does.
    void followLink(size_t index);
    void submitForm(size_t index);
    // The text field showing a form's field, or null.
    TextField* fieldView(size_t form, size_t field) const;

    void layoutSubviews() override;

private:
    WebView() = default;
    void start(http::Request request, WebNavigationType type, bool first);
    void received(http::Request const& request, http::Response const& response);
    void fail(int code, std::string const& reason);
    void show(std::string const& url, std::string const& body, bool html);
    void rebuild();
    void tapped(cocos2d::CCObject* sender);

    Weak<WebViewDelegate> m_delegate;
    http::Handle m_exchange;
    bool m_loading = false;
    int m_redirects = 0;
    std::string m_url;
    Page m_page;
    std::vector<View*> m_pieces;  // laid out top to bottom
    std::map<std::pair<int, int>, TextField*> m_fields;
    float m_laidOutWidth = -1;
};

}  // namespace vk

/*
 * Shows simple web pages with native views: HTML is parsed by libxml2 into a flat list of blocks,
 * and each block becomes a label, a button or a text field. A load goes from start to received,
 * which either starts again for a redirect or shows the page; fail reports errors to the delegate.
 * Taps lead back to start through links and forms. Blocks and their views share one index, so the
 * page and the lists of views must be replaced together. Cookies sit in one store that all web
 * views use.
 */
#include "vk/web_view.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "vk/button.h"
#include "vk/font.h"
#include "vk/label.h"
#include "vk/text_input.h"

namespace vk {

namespace {

constexpr float kMargin = 8;
constexpr float kGap = 6;
// Past this depth the walk no longer goes into forms and ordinary elements, which bounds the
// recursion on deeply nested pages.
constexpr int kMaxDepth = 200;

std::string lower(std::string text)
{
    // The parameter is an unsigned char because std::tolower is undefined for negative char
    // values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(std::string const& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Runs of white space as one space.
std::string collapse(std::string const& text)
{
    std::string out;
    bool space = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        // The space is written only once another character follows, so white space at both ends
        // disappears: "  a \n b " gives "a b".
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::string attribute(xmlNode* node, char const* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<xmlChar const*>(name));
    // A missing attribute and an empty one look the same to callers. A value that is found is a
    // copy, which must go back through xmlFree.
    if (!value) return "";
    std::string out(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return out;
}

std::string textOf(xmlNode* node)
{
    // The content includes the text of nested elements, so a link around "see <b>this</b>" gives
    // "see this".
    xmlChar* value = xmlNodeGetContent(node);
    if (!value) return "";
    std::string out = collapse(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return out;
}

std::string escape(std::string const& text)
{
    static char const kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Letters, digits and these four marks stay, and each other byte becomes a percent sign
        // with two hex digits: "a b" gives "a%20b", and the two bytes of "é" give "%C3%A9".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Elements that end the running text before and after themselves. Others, such as a span, let it
// flow on.
bool isBlock(std::string const& name)
{
    static char const* const kBlocks[] = {"p",      "div",    "br", "form", "li", "ul", "ol", "tr", "table", "section",
                                          "header", "footer", "h1", "h2",   "h3", "h4", "h5", "h6", "hr",    "body"};
    return std::any_of(std::begin(kBlocks), std::end(kBlocks), [&](char const* b) { return name == b; });
}

// Collects a page while walking the node tree. Text gathers in pending across inline elements
// until a block, link, heading or form control calls flush, which keeps the blocks in document
// order.
struct Reader {
    std::string base;
    WebView::Page page;
    std::string pending;
    // Index of the form around the current node, or -1 outside forms. An index stays good when
    // page.forms grows, where a pointer would not.
    int form = -1;

    void flush()
    {
        std::string text = trim(collapse(pending));
        pending.clear();
        // White space between elements leaves no block. The two -1 values say that the block
        // belongs to no link, form or field.
        if (!text.empty()) page.blocks.push_back({WebView::Block::Text, text, -1, -1});
    }

    // An empty address, or a form without an action, means the page itself.
    std::string resolve(std::string const& href) const { return href.empty() ? base : http::resolveUrl(base, href); }

    void walk(xmlNode* node, int depth)
    {
        // Siblings are handled by the loop and only children by recursion, so depth measures
        // nesting and not the length of the page.
        for (; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (node->content) pending += reinterpret_cast<char const*>(node->content);
                continue;
            }
            if (node->type != XML_ELEMENT_NODE || !node->name) continue;
            const std::string name = lower(reinterpret_cast<char const*>(node->name));
            if (name == "script" || name == "style") continue;
            if (name == "title") {
                page.title = textOf(node);
                continue;
            }
            if (name == "head") {
                walk(node->children, depth + 1);
                continue;
            }
            if (name == "a") {
                flush();
                const std::string text = textOf(node);
                page.links.push_back({text, resolve(attribute(node, "href"))});
                // A link without text, such as one around an image, shows its address instead. The
                // index points at the entry just added to page.links.
                page.blocks.push_back({WebView::Block::LinkRef, text.empty() ? page.links.back().href : text,
                                       static_cast<int>(page.links.size()) - 1, -1});
                continue;
            }
            // The smaller headings h4 to h6 are not taken here; they become plain text blocks
            // through isBlock.
            if (name == "h1" || name == "h2" || name == "h3") {
                flush();
                const std::string text = textOf(node);
                if (!text.empty()) page.blocks.push_back({WebView::Block::Heading, text, -1, -1});
                continue;
            }
            if (name == "form") {
                flush();
                WebView::Form f;
                f.action = resolve(attribute(node, "action"));
                f.post = lower(attribute(node, "method")) == "post";
                page.forms.push_back(std::move(f));
                // Kept so that controls after a nested form belong to the outer form again.
                const int outer = form;
                form = static_cast<int>(page.forms.size()) - 1;
                if (depth < kMaxDepth) walk(node->children, depth + 1);
                flush();
                form = outer;
                continue;
            }
            // Controls outside a form have nowhere to send a value. Such a button falls through to
            // the code below and leaves only its text.
            if ((name == "input" || name == "button") && form >= 0) {
                flush();
                std::string type = lower(attribute(node, "type"));
                // A button without a type submits its form, while an input without one is a text
                // field, so this must run before the next line.
                if (name == "button") type = type.empty() ? "submit" : type;
                if (type.empty() || type == "email") type = "text";
                // Other kinds, such as checkboxes, get neither a field nor a block.
                if (type != "text" && type != "password" && type != "hidden" && type != "submit") continue;
                std::string value = attribute(node, "value");
                if (name == "button" && value.empty()) value = textOf(node);
                WebView::Form& f = page.forms[static_cast<size_t>(form)];
                f.fields.push_back({attribute(node, "name"), type, value});
                const int field = static_cast<int>(f.fields.size()) - 1;
                // A hidden field gets no block, so it is not drawn, but it stays in f.fields and
                // submitForm sends it.
                if (type == "submit") {
                    page.blocks.push_back({WebView::Block::Submit, value.empty() ? "Submit" : value, form, field});
                } else if (type != "hidden") {
                    page.blocks.push_back({WebView::Block::Field, attribute(node, "placeholder"), form, field});
                }
                continue;
            }
            const bool block = isBlock(name);
            if (block) flush();
            if (depth < kMaxDepth) walk(node->children, depth + 1);
            if (block) flush();
        }
    }
};

}  // namespace

// ---- cookies ----

CookieStore& CookieStore::shared()
{
    static CookieStore store;
    return store;
}

// The part before the first semicolon is the name and value, and the rest are attributes. "id=7;
// Secure" stores "7" under the host and "id", marked secure; "id=7; Max-Age=0" removes that entry.
// A header without a name is ignored.
void CookieStore::setFromHeader(std::string const& url, std::string const& header)
{
    const std::string host = http::hostOf(url);
    if (host.empty()) return;
    size_t semi = header.find(';');
    // Without a semicolon semi is npos, and substr then takes the whole header.
    const std::string pair = trim(header.substr(0, semi));
    const size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) return;
    Cookie cookie;
    cookie.value = trim(pair.substr(equals + 1));
    bool expired = false;
    while (semi != std::string::npos) {
        const size_t next = header.find(';', semi + 1);
        const std::string attr =
            lower(trim(header.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1)));
        if (attr == "secure") cookie.secure = true;
        // The attribute is already in lower case, and 8 is the length of "max-age=". Text that is
        // not a number reads as 0 and so also expires the cookie.
        if (attr.compare(0, 8, "max-age=") == 0 && std::atol(attr.c_str() + 8) <= 0) expired = true;
        semi = next;
    }
    const auto key = std::make_pair(host, trim(pair.substr(0, equals)));
    if (expired) {
        m_cookies.erase(key);
    } else {
        m_cookies[key] = cookie;
    }
}

std::string CookieStore::headerFor(std::string const& url) const
{
    const std::string host = http::hostOf(url);
    const bool secure = http::schemeOf(url) == "https";
    std::string out;
    for (auto const& [key, cookie] : m_cookies) {
        // The host must match exactly, and a secure cookie goes out only over https.
        if (key.first != host || (cookie.secure && !secure)) continue;
        if (!out.empty()) out += "; ";
        out += key.second + "=" + cookie.value;
    }
    return out;
}

void CookieStore::deleteAll()
{
    m_cookies.clear();
}

size_t CookieStore::count() const
{
    return m_cookies.size();
}

// ---- the page ----

WebView::Page WebView::parseHtml(std::string const& html, std::string const& url)
{
    Reader reader;
    reader.base = url;
    // An empty or oversized document gives an empty page, not an error.
    if (html.empty() || html.size() > kMaxPageBytes) return reader.page;
    // The options let the parser carry on through broken markup, keep it quiet, and stop it from
    // fetching anything over the network.
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc) return reader.page;
    reader.walk(xmlDocGetRootElement(doc), 0);
    // Text after the last block element is still pending when the walk ends.
    reader.flush();
    xmlFreeDoc(doc);
    return reader.page;
}

int WebView::redirectRefusal(std::string const& from, std::string const& to, int redirects)
{
    // Zero means that the redirect may be followed. The caller counts the current redirect before
    // asking, so exactly kMaxRedirects are allowed.
    if (redirects > kMaxRedirects) return kWebErrorTooManyRedirects;
    if (to.empty()) return kWebErrorUnsupportedUrl;
    // A page loaded over https may not lead on to plain http, except on the device itself.
    if (http::schemeOf(from) == "https" && http::schemeOf(to) == "http" && !http::isLoopbackUrl(to)) {
        return kWebErrorInsecureRedirect;
    }
    return 0;
}

WebView* WebView::create(Rect const& frame)
{
    auto* view = new WebView();
    view->setFrame(frame);
    view->setBackgroundColor(Color::white());
    view->setClipsToBounds(true);
    view->setAlwaysBounceVertical(true);
    view->autorelease();
    return view;
}

WebView::~WebView()
{
    // The reply callback holds a bare pointer to this view, so the exchange must end before the
    // view does.
    m_exchange.cancel();
}

void WebView::loadUrl(std::string const& url)
{
    start(http::Request::get(url), WebNavigationType_Other, true);
}

// Ends a load without a word to the delegate: neither a finish nor a failure is reported.
void WebView::stopLoading()
{
    m_exchange.cancel();
    m_exchange = http::Handle();
    m_loading = false;
}

void WebView::followLink(size_t index)
{
    if (index >= m_page.links.size()) return;
    start(http::Request::get(m_page.links[index].href), WebNavigationType_LinkClicked, true);
}

void WebView::submitForm(size_t index)
{
    if (index >= m_page.forms.size()) return;
    Form const& form = m_page.forms[index];
    std::vector<std::pair<std::string, std::string>> fields;
    for (size_t i = 0; i < form.fields.size(); ++i) {
        FormField const& field = form.fields[i];
        // Fields without a name and submit buttons are not sent, so the server does not learn
        // which button was used.
        if (field.name.empty() || field.type == "submit") continue;
        TextField* view = fieldView(index, i);
        // Takes what the user typed where a text field is on screen, and the value from the page
        // for a hidden field.
        fields.emplace_back(field.name, view ? view->text() : field.value);
    }
    http::Request request;
    if (form.post) {
        request = http::Request::post(form.action, std::move(fields));
    } else {
        // The fragment goes, and the fields join a query that is already there: "find?a=1#top"
        // with q set to "x y" becomes "find?a=1&q=x%20y".
        std::string url = form.action.substr(0, form.action.find('#'));
        url += url.find('?') == std::string::npos ? '?' : '&';
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) url += '&';
            url += escape(fields[i].first) + "=" + escape(fields[i].second);
        }
        request = http::Request::get(url);
    }
    start(std::move(request), WebNavigationType_FormSubmitted, true);
}

// Gives null for fields that have no text field on screen, such as hidden ones.
TextField* WebView::fieldView(size_t form, size_t field) const
{
    const auto found = m_fields.find({static_cast<int>(form), static_cast<int>(field)});
    return found == m_fields.end() ? nullptr : found->second;
}

// Every load passes through here. A redirect comes in with first set to false, which keeps the
// redirect count running and, while the load is still on, does not announce a second start.
void WebView::start(http::Request request, WebNavigationType type, bool first)
{
    m_exchange.cancel();
    m_exchange = http::Handle();
    if (first) m_redirects = 0;
    // The delegate may let go of this view during the calls below, and members are used after
    // them.
    CallGuard keep(this);
    const bool allowed =
        askDelegate(m_delegate.get(), WebViewDelegate::Op_ShouldStartLoad, true,
                    [&](WebViewDelegate* d) { return d->webViewShouldStartLoad(this, request.url, type); });
    if (!allowed) {
        m_loading = false;
        return;
    }
    const std::string scheme = http::schemeOf(request.url);
    // The delegate was asked first, so it can take other schemes itself and return false. If it
    // allows them, the load fails here.
    if (scheme != "http" && scheme != "https") {
        m_loading = true;
        fail(kWebErrorUnsupportedUrl, "unsupported address");
        return;
    }
    if (first || !m_loading) {
        m_loading = true;
        tellDelegate(m_delegate.get(), WebViewDelegate::Op_DidStartLoad,
                     [&](WebViewDelegate* d) { d->webViewDidStartLoad(this); });
        if (!m_loading) return;  // stopped by the delegate
    }
    // Redirects are followed in received, so that each step passes the delegate, the cookie store
    // and redirectRefusal.
    request.followRedirects = false;
    request.maxReplyBytes = kMaxPageBytes;
    const std::string cookies = CookieStore::shared().headerFor(request.url);
    if (!cookies.empty()) request.headers.push_back("Cookie: " + cookies);
    // The request is moved into send, but received still needs its address, method and fields.
    const http::Request sent = request;
    m_exchange = http::send(std::move(request), [this, sent](http::Response const& response) {
        // Dropped before received runs, because that may start the next request and store its
        // handle here. Clearing it afterwards would lose the new one.
        m_exchange = http::Handle();
        received(sent, response);
    });
}

void WebView::received(http::Request const& request, http::Response const& response)
{
    CallGuard keep(this);
    // Only a failed transfer ends here. A reply with a status such as 404 counts as a page, and
    // its body is shown.
    if (!response.transferred()) {
        fail(kWebErrorNetwork, http::failureName(response.failure));
        return;
    }
    for (auto const& [name, value] : response.headers) {
        // Done before the redirect test, so cookies set by a redirecting reply already go out with
        // the next request.
        if (name == "set-cookie") CookieStore::shared().setFromHeader(request.url, value);
    }
    const std::string location = response.header("location");
    if (response.status >= 300 && response.status < 400 && !location.empty()) {
        const std::string next = http::resolveUrl(request.url, location);
        const int refusal = redirectRefusal(request.url, next, ++m_redirects);
        if (refusal) {
            fail(refusal, "redirect refused");
            return;
        }
        http::Request follow = http::Request::get(next);
        // Status 307 and 308 repeat a POST with the same fields; after the other redirects the
        // next request is a GET.
        if ((response.status == 307 || response.status == 308) && request.method == http::Method::Post) {
            follow = http::Request::post(next, request.fields);
        }
        start(std::move(follow), WebNavigationType_Other, false);
        return;
    }
    const std::string type = lower(response.header("content-type"));
    // Anything not marked as plain text is read as HTML, including a reply without a content type.
    show(request.url, response.body, type.find("text/plain") == std::string::npos);
    // Cleared before the delegate is told, because it may start the next load from inside that
    // call, and a later store would undo its flag.
    m_loading = false;
    tellDelegate(m_delegate.get(), WebViewDelegate::Op_DidFinishLoad,
                 [&](WebViewDelegate* d) { d->webViewDidFinishLoad(this); });
}

void WebView::fail(int code, std::string const& reason)
{
    m_loading = false;
    WebError error{code, reason};
    tellDelegate(m_delegate.get(), WebViewDelegate::Op_DidFailLoad,
                 [&](WebViewDelegate* d) { d->webViewDidFailLoad(this, error); });
}

void WebView::show(std::string const& url, std::string const& body, bool html)
{
    m_url = url;
    if (html) {
        m_page = parseHtml(body, url);
    } else {
        m_page = Page();
        // Plain text stays one block with its line breaks, since it does not pass through
        // collapse.
        m_page.blocks.push_back({Block::Text, body, -1, -1});
    }
    rebuild();
}

std::string WebView::text() const
{
    std::string out;
    for (Block const& block : m_page.blocks) {
        // The text of a field block is its placeholder, which is not page content.
        if (block.kind == Block::Field) continue;
        out += block.text + "\n";
    }
    return out;
}

void WebView::rebuild()
{
    // The lists are emptied along with the old views. An entry left in m_fields would make
    // submitForm read a text field of the earlier page.
    for (View* piece : m_pieces) piece->removeFromSuperview();
    m_pieces.clear();
    m_fields.clear();
    for (size_t i = 0; i < m_page.blocks.size(); ++i) {
        Block const& block = m_page.blocks[i];
        View* piece = nullptr;
        switch (block.kind) {
        case Block::Text:
        case Block::Heading: {
            Label* label = Label::create(Rect(), block.text);
            label->setNumberOfLines(0);
            label->setFont(block.kind == Block::Heading ? Font::bold(18) : Font::system(14));
            label->setTextColor(Color::gray(0.1f));
            piece = label;
            break;
        }
        case Block::LinkRef:
        case Block::Submit: {
            Button* button =
                Button::create(Rect(), block.kind == Block::Submit ? Button::Type_RoundedRect : Button::Type_Custom);
            button->setTitle(block.text);
            button->setTitleFont(Font::system(14));
            if (block.kind == Block::LinkRef) button->setTitleColor(Color(0.1f, 0.3f, 0.8f));
            // The tag carries the block index, from which tapped finds the link or form again.
            button->setTag(static_cast<int>(i));
            button->addTarget(this, menu_selector(WebView::tapped), ControlEvent_TouchUpInside);
            piece = button;
            break;
        }
        case Block::Field: {
            TextField* field = TextField::create();
            field->setBorderStyle(TextBorderStyle_RoundedRect);
            field->setFont(Font::system(14));
            field->setPlaceholder(block.text);
            FormField const& data =
                m_page.forms[static_cast<size_t>(block.index)].fields[static_cast<size_t>(block.field)];
            field->setText(data.value);
            field->setSecureTextEntry(data.type == "password");
            // The key is the same pair of form and field index that fieldView looks up.
            m_fields[{block.index, block.field}] = field;
            piece = field;
            break;
        }
        }
        addSubview(piece);
        m_pieces.push_back(piece);
    }
    // No real width equals -1, so the next layout places the new pieces even if the view's width
    // has not changed.
    m_laidOutWidth = -1;
    setContentOffset(Point(0, 0));
    setNeedsLayout();
}

void WebView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    const float width = bounds().size.width;
    // Positions depend only on the width, so a layout pass with the same width needs no new text
    // measuring.
    if (width == m_laidOutWidth) return;
    m_laidOutWidth = width;
    // A width of 320 leaves 304 between the margins, and a view narrower than both margins gets 0.
    const float inner = std::max(0.f, width - 2 * kMargin);
    float y = kMargin;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        // rebuild adds exactly one piece for each block, so the same index serves both lists.
        Block const& block = m_page.blocks[i];
        float height = 30;
        float pieceWidth = inner;
        if (auto* label = dynamic_cast<Label*>(m_pieces[i])) {
            height = std::ceil(measureText(label->text(), label->font(), inner).height);
        } else if (block.kind == Block::LinkRef) {
            height = 24;
            pieceWidth = std::min(inner, std::ceil(measureText(block.text, Font::system(14)).width) + 8);
        } else if (block.kind == Block::Submit) {
            // At least 100 wide, but never wider than the column: a title measuring 60 gives 84
            // and so 100, and one measuring 200 gives 224.
            pieceWidth =
                std::min(inner, std::max(100.f, std::ceil(measureText(block.text, Font::system(14)).width) + 24));
        }
        m_pieces[i]->setFrame(Rect(kMargin, y, pieceWidth, height));
        // A first piece of height 30 at 8 puts the next one at 44.
        y += height + kGap;
    }
    setContentSize(Size(width, y + kMargin));
}

void WebView::tapped(cocos2d::CCObject* sender)
{
    auto* button = dynamic_cast<Button*>(sender);
    // The tag is checked against the current page before it is used as an index.
    if (!button || button->tag() < 0 || static_cast<size_t>(button->tag()) >= m_page.blocks.size()) return;
    // A copy, so the block does not depend on m_page while the load it starts is under way.
    Block const block = m_page.blocks[static_cast<size_t>(button->tag())];
    if (block.kind == Block::LinkRef) {
        followLink(static_cast<size_t>(block.index));
    } else if (block.kind == Block::Submit) {
        submitForm(static_cast<size_t>(block.index));
    }
}

}  // namespace vk

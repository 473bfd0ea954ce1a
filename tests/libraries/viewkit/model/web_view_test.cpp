// The web view against the loopback server: pages read as text, links and forms; the delegate
// asked before every address of a redirect chain; the limits on redirects, schemes and size;
// cookies kept per host and emptied on request.
#include "vk/web_view.h"
#include "http/http.h"
#include "loopback_server/loopback_server.h"
#include "queue_drain.h"
#include "viewkit_test_support.h"
#include "vk/text_input.h"

using testsupport::ScriptedReply;

namespace {

// Records each delegate call, so a test can compare the addresses asked for, the navigation types
// and the outcome. A refused address is still recorded in `asked`, because the push comes before
// the answer.
class Navigation : public vk::WebViewDelegate {
public:
    bool webViewShouldStartLoad(vk::WebView*, std::string const& url, vk::WebNavigationType type) override
    {
        asked.push_back(url);
        types.push_back(type);
        return url.compare(0, 6, "nubo4:") != 0;
    }
    void webViewDidStartLoad(vk::WebView*) override { ++starts; }
    void webViewDidFinishLoad(vk::WebView*) override { ++finishes; }
    void webViewDidFailLoad(vk::WebView*, vk::WebError const& error) override { failures.push_back(error.code); }
    // Turns true on the first finish or failure. A load the delegate refuses reports neither, so a
    // test of a refusal has to wait on something else, such as the size of `asked`.
    bool done() const { return finishes + static_cast<int>(failures.size()) > 0; }

    std::vector<std::string> asked;
    std::vector<vk::WebNavigationType> types;
    std::vector<int> failures;
    int starts = 0;
    int finishes = 0;
};

class WebViewTest : public vktest::KitTest {
protected:
    // The kit is reset before the web view is built on it. `retain()` gives the fixture a
    // reference of its own, which TearDown gives back, so `web` stays valid through the whole
    // test.
    void SetUp() override
    {
        KitTest::SetUp();
        http::setDefaultQueue(nullptr);
        // Drops work still queued by an earlier test, which would otherwise run in this test's
        // first drain.
        http::mainQueue().clear();
        web = vk::WebView::create(vk::Rect(0, 0, 300, 200));
        web->retain();
        web->setDelegate(&navigation);
    }
    // The web view goes first, while the HTTP layer and the kit are still up; the base class
    // resets the kit last. The cookie store is shared by the process, so it is emptied here to
    // keep one test's session out of the next.
    void TearDown() override
    {
        web->release();
        vk::CookieStore::shared().deleteAll();
        http::shutdown();
        http::mainQueue().clear();
        KitTest::TearDown();
    }
    bool load(std::string const& path)
    {
        // A fresh recorder makes `done()` false again; without it the outcome of an earlier load
        // would end the drain at once. The assignment happens in place, so the address given to
        // the web view stays the same.
        navigation = Navigation();
        web->setDelegate(&navigation);
        web->loadUrl(server.url(path));
        // True means that the page finished or failed, not that it succeeded; callers check which.
        return testsupport::drainUntil(http::mainQueue(), [&] { return navigation.done(); });
    }

    testsupport::LoopbackServer server;
    Navigation navigation;
    vk::WebView* web = nullptr;
};

TEST_F(WebViewTest, APageShowsItsTextLinksAndFormAndTheFormPostsWhatWasTyped)
{
    // The expected text below follows from this markup: title and script give no text, the double
    // space shrinks to one, `<b>` does not break the line, and the heading, paragraph, button and
    // link each end with a newline.
    server.reply("/page", ScriptedReply::text(200,
                                              "<html><head><title>Hi</title><script>x()</script></head><body>"
                                              "<h2>Sign in</h2><p>Hello <b>town</b>  folk</p>"
                                              "<form method=post action=\"/go\"><input type=hidden name=h value=1>"
                                              "<input name=who><input type=password name=pw>"
                                              "<button>Allow</button></form><a href=\"sub/next?a=1\">Next</a>",
                                              "text/html"));
    server.reply("/go", ScriptedReply::redirect(303, "/done"));
    server.reply("/done", ScriptedReply::text(200, "All done", "text/plain"));
    ASSERT_TRUE(load("/page"));
    EXPECT_EQ(navigation.starts, 1);
    EXPECT_EQ(web->page().title, "Hi");
    EXPECT_EQ(web->text(), "Sign in\nHello town folk\nAllow\nNext\n");
    ASSERT_EQ(web->page().links.size(), 1u);
    // The relative "sub/next?a=1" is resolved against "/page", so it lands under the root, and the
    // query is kept.
    EXPECT_EQ(web->page().links[0].href, server.url("/sub/next?a=1"));
    ASSERT_EQ(web->page().forms.size(), 1u);
    // Fields are numbered in page order with the hidden one included: 0 is `h`, 1 is `who`, 2 is
    // `pw`.
    EXPECT_TRUE(web->fieldView(0, 2)->isSecureTextEntry());
    web->layoutIfNeeded();
    EXPECT_GT(web->contentSize().height, 100);

    // The spaces and the ampersand would split or garble a form body if they were sent raw, so
    // this value also tests the encoding.
    web->fieldView(0, 1)->setText("ann & co");
    // Only these two are reset. `asked` keeps the entries of the first load, which is why the
    // check below looks at its last element, while `types.front()` is the form's own navigation.
    navigation.finishes = 0;
    navigation.types.clear();
    web->submitForm(0);
    ASSERT_TRUE(testsupport::drainUntil(http::mainQueue(), [&] { return navigation.finishes == 1; }));
    const auto posts = server.requests("/go");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].field("who"), "ann & co");
    EXPECT_EQ(posts[0].field("h"), "1");
    EXPECT_EQ(navigation.types.front(), vk::WebNavigationType_FormSubmitted);
    EXPECT_EQ(navigation.asked.back(), server.url("/done")) << "the redirect's address was asked for too";
    EXPECT_EQ(web->text(), "All done\n");
}

TEST_F(WebViewTest, ChainsStopAfterTenRedirectsAndPagesAboveOneMebibyteFail)
{
    // An endless chain: the offset 3 skips "/r/", so "/r/4" reads as 4 and redirects to "/r/5".
    server.replyUnder("/r/", [](testsupport::RecordedRequest const& request) {
        const int n = std::atoi(request.path.c_str() + 3);
        return ScriptedReply::redirect(302, "/r/" + std::to_string(n + 1));
    });
    ASSERT_TRUE(load("/r/0"));
    EXPECT_EQ(navigation.failures, std::vector<int>{vk::kWebErrorTooManyRedirects});
    // The first request plus ten followed redirects cover /r/0 to /r/10, which is 11 requests; the
    // answer to /r/10 is the redirect that is refused.
    EXPECT_EQ(server.requests().size(), 11u) << "the eleventh redirect is not followed";

    // The chain that just fits: /ten/0 to /ten/9 send ten redirects and /ten/10 answers with text.
    // The offset 5 skips "/ten/".
    server.replyUnder("/ten/", [](testsupport::RecordedRequest const& request) {
        const int n = std::atoi(request.path.c_str() + 5);
        return n < 10 ? ScriptedReply::redirect(302, "/ten/" + std::to_string(n + 1))
                      : ScriptedReply::text(200, "arrived", "text/plain");
    });
    ASSERT_TRUE(load("/ten/0"));
    EXPECT_TRUE(navigation.failures.empty());
    EXPECT_EQ(web->text(), "arrived\n");

    // Twice the limit of one mebibyte. Going over it is reported with the same code as a failed
    // connection.
    server.reply("/big", ScriptedReply::text(200, std::string(2 * 1024 * 1024, 'x'), "text/html"));
    ASSERT_TRUE(load("/big"));
    EXPECT_EQ(navigation.failures, std::vector<int>{vk::kWebErrorNetwork});
    EXPECT_EQ(web->text(), "arrived\n") << "the previous page stays";

    ASSERT_TRUE(load("/nothing-here"));
    EXPECT_EQ(navigation.finishes, 1) << "an error status still shows its page";

    // `load()` builds its address from the running server, so its steps are repeated here for a
    // port where nothing listens.
    navigation = Navigation();
    web->setDelegate(&navigation);
    web->loadUrl("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/");
    ASSERT_TRUE(testsupport::drainUntil(http::mainQueue(), [&] { return navigation.done(); }));
    EXPECT_EQ(navigation.failures, std::vector<int>{vk::kWebErrorNetwork});
}

TEST_F(WebViewTest, ACallbackAddressIsAskedForAndNeverFetchedAndOtherSchemesAreRefused)
{
    // The cookie comes with the very reply whose target is refused; it must be stored all the
    // same, as the check of the cookie store below shows.
    server.reply("/login", [](testsupport::RecordedRequest const&) {
        ScriptedReply reply = ScriptedReply::redirect(302, "nubo4://cb?sns_id=s&access_token=t");
        reply.headers.emplace_back("Set-Cookie", "session=1; Path=/");
        return reply;
    });
    web->loadUrl(server.url("/login"));
    // The refused callback ends the chain with neither a finish nor a failure, so `load()` would
    // wait in vain. The second question to the delegate is the signal instead.
    ASSERT_TRUE(testsupport::drainUntil(http::mainQueue(), [&] { return navigation.asked.size() == 2; }));
    EXPECT_EQ(navigation.asked[1], "nubo4://cb?sns_id=s&access_token=t");
    EXPECT_FALSE(web->isLoading());
    EXPECT_TRUE(navigation.failures.empty());
    EXPECT_EQ(vk::CookieStore::shared().headerFor(server.url("/x")), "session=1");
    EXPECT_EQ(vk::CookieStore::shared().headerFor("http://[::1]:1/x"), "") << "cookies stay with their host";

    navigation = Navigation();
    web->setDelegate(&navigation);
    web->loadUrl("file:///etc/passwd");
    // No drain comes before this check: the refusal of a scheme has to reach the delegate within
    // `loadUrl` itself.
    EXPECT_EQ(navigation.failures, std::vector<int>{vk::kWebErrorUnsupportedUrl});

    vk::CookieStore::shared().deleteAll();
    EXPECT_EQ(vk::CookieStore::shared().count(), 0u);
}

TEST_F(WebViewTest, HttpsNeverLeadsToPlainHttpExceptOnTheLoopbackAddress)
{
    // `redirects` is the number of the redirect being judged, so 10 passes and 11 is refused. A
    // `refusal` of 0 means it may be followed. The row with 127.0.0.1.invalid makes sure that the
    // loopback exception compares the whole host and not just its beginning.
    struct Case {
        char const* from;
        char const* to;
        int redirects;
        int refusal;
    } const cases[] = {
        {"https://a.invalid/x", "http://b.invalid/y", 1, vk::kWebErrorInsecureRedirect},
        {"https://a.invalid/x", "http://127.0.0.1:8/y", 1, 0},
        {"https://a.invalid/x", "http://[::1]:8/y", 1, 0},
        {"https://a.invalid/x", "http://127.0.0.1.invalid/y", 1, vk::kWebErrorInsecureRedirect},
        {"http://a.invalid/x", "https://b.invalid/y", 1, 0},
        {"https://a.invalid/x", "https://b.invalid/y", 10, 0},
        {"https://a.invalid/x", "https://b.invalid/y", 11, vk::kWebErrorTooManyRedirects},
        {"https://a.invalid/x", "", 1, vk::kWebErrorUnsupportedUrl},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(vk::WebView::redirectRefusal(c.from, c.to, c.redirects), c.refusal) << c.from << " -> " << c.to;
    }
    // The base's folder is /p/, so ".." climbs to the root and gives /r; the base's own query is
    // dropped. An address with its own scheme comes back unchanged.
    EXPECT_EQ(http::resolveUrl("https://a.invalid/p/q?x", "../r"), "https://a.invalid/r");
    EXPECT_EQ(http::resolveUrl("https://a.invalid/p", "nubo4://cb?x=1"), "nubo4://cb?x=1");
}

}  // namespace

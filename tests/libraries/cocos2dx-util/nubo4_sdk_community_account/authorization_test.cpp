// The account container and the authorisation page: the callback address taken from a redirect
// and never fetched, the failure path, cookies of an earlier opening, other schemes, network
// failures, back by tag family, and the container's slide and tip.
#include "account_support.h"

namespace qptest {
namespace {

using qp::QPSNSAuthorizationView;

// Keeps the outcomes in the order the page reports them, each with its tag. Comparing the whole
// vector therefore checks the result, the tag and that nothing was reported twice.
class Panel : public qp::SNSDelegate {
public:
    void snsAuthorizationSuccess(int tag) override { heard.push_back("success " + std::to_string(tag)); }
    void snsAuthorizationFail(int tag) override { heard.push_back("fail " + std::to_string(tag)); }
    std::vector<std::string> heard;
};

class AuthorizationTest : public AccountTest {
protected:
    // An authorisation page pushed on the container (as the panel does) and its loads drained.
    QPSNSAuthorizationView* open(const std::string& url, int tag)
    {
        // The delegate is set before the drain because a redirect reports its outcome while the
        // loads run; set later, heard would stay empty. After a failure the page may already be
        // off the stack when this returns, so the empty-token test looks at panel_ and container
        // instead of the returned page.
        QPSNSAuthorizationView* page = QPSNSAuthorizationView::initWitUrlString(url, tag);
        page->setSnsDelegate(&panel_);
        container->pushView(page, false);
        drainUntil([page] { return !page->webView()->isLoading(); });
        return page;
    }
    testsupport::LoopbackServer pages;
    Panel panel_;
};

TEST_F(AuthorizationTest, TheCallbackOfARedirectIsParsedNeverFetchedAndEndsTheLoading)
{
    pages.reply("/auth", testsupport::ScriptedReply::redirect(302, "nubo4://?access_token=t&uid=u&sns_id=sina_weibo"));
    QPSNSAuthorizationView* page = open(pages.url("/auth"), qp::kSnsLoginSina);
    EXPECT_EQ(panel_.heard, std::vector<std::string>{"success " + std::to_string(qp::kSnsLoginSina)});
    EXPECT_EQ(pages.paths(), std::vector<std::string>{"/auth"}) << "the callback is never fetched";
    EXPECT_EQ(pageTip(), "") << "the loading overlay is gone";
    EXPECT_TRUE(nubo4::Nubo4SnsHelper::isAuthorized("sina_weibo"));
    EXPECT_EQ(nubo4::Nubo4SnsHelper::helper()->getUserIdBySnsType("sina_weibo"), "u");
    // Success leaves the page where it is: the panel ends the flow.
    EXPECT_EQ(container->topView(), page);
    // 0.6 s is longer than the container's 0.5 s slide, so a container that had started to leave
    // on success would be gone by the check.
    run(0.6);
    EXPECT_TRUE(containerShown());
    // The token reached neither the platform log nor the console lines of the web view.
    EXPECT_EQ(platformLog().find("access_token=t"), std::string::npos);
}

TEST_F(AuthorizationTest, AnEmptyTokenTakesTheFailurePathAndTheContainerSlidesOut)
{
    // The page is opened with the QQ tag while the callback names sina_weibo. The report must
    // carry the tag given at opening, not one worked out from sns_id.
    pages.reply("/auth", testsupport::ScriptedReply::redirect(302, "nubo4://?access_token=&uid=u&sns_id=sina_weibo"));
    open(pages.url("/auth"), qp::kSnsLoginQQ);
    EXPECT_EQ(panel_.heard, std::vector<std::string>{"fail " + std::to_string(qp::kSnsLoginQQ)});
    EXPECT_FALSE(nubo4::Nubo4SnsHelper::isAuthorized("sina_weibo"));
    EXPECT_EQ(container->topView(), nullptr);
    // Half of the 0.5 s slide: the left edge must lie strictly between its place at 56 and its
    // goal at 400, which rules out both a jump and a container that has not moved. The 0.3 s below
    // brings the total to 0.55 s, just past the end.
    run(0.25);
    EXPECT_TRUE(containerShown());
    EXPECT_GT(container->frame().origin.x, 56);
    EXPECT_LT(container->frame().origin.x, 400);
    run(0.3);
    EXPECT_FALSE(containerShown()) << "gone after its 0.5 s slide";
    EXPECT_EQ(container->frame().origin.x, 400) << "its left edge at its own width";
}

TEST_F(AuthorizationTest, ASecondOpeningSendsNoCookieOfTheFirst)
{
    testsupport::ScriptedReply first = testsupport::ScriptedReply::text(200, "<p>sign in</p>", "text/html");
    first.headers.push_back({"Set-Cookie", "session=abc; Path=/"});
    pages.reply("/page", first);
    open(pages.url("/page"), qp::kSnsLoginSina);
    EXPECT_EQ(vk::CookieStore::shared().count(), 1u);
    // The first page's own next load still sends it; a new page starts without.
    container->topView()->viewWillAppear();
    // The arrival of the second request shows that the reload has begun. Waiting for isLoading()
    // alone could end before the load had started.
    drainUntil([&] { return pages.requests("/page").size() == 2; });
    drainUntil([&] { return !static_cast<QPSNSAuthorizationView*>(container->topView())->webView()->isLoading(); });
    open(pages.url("/page"), qp::kSnsLoginSina);
    const auto requests = pages.requests("/page");
    // Stops here if a request is absent, since the lines below index all three: the first opening,
    // its reload and the second opening, in order of arrival.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("cookie"), "");
    EXPECT_EQ(requests[1].header("cookie"), "session=abc");
    EXPECT_EQ(requests[2].header("cookie"), "") << "the store was emptied for the new page";
}

TEST_F(AuthorizationTest, OtherSchemesAreNeverReadAndFailWithoutATip)
{
    for (const char* target : {"file:///etc/passwd", "data:text/html,<p>x</p>", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(target);
        pages.reply("/evil", testsupport::ScriptedReply::redirect(302, target));
        QPSNSAuthorizationView* page = open(pages.url("/evil"), qp::kSnsLoginSina);
        // Unlike the empty token, a refused scheme reports neither success nor failure and leaves
        // the page on the stack, which is why clickBack can still be called on it below.
        EXPECT_TRUE(panel_.heard.empty());
        // A Unix password file holds a line starting with "root:", so that text on the page would
        // mean the file target had been read.
        EXPECT_EQ(page->webView()->text().find("root:"), std::string::npos);
        EXPECT_EQ(pageTip(), "") << "no overlay and no tip";
        // Back still works: the sign-in family pops the page, the container stays.
        page->clickBack(nullptr);
        run(0.6);
        EXPECT_EQ(container->topView(), nullptr);
        EXPECT_TRUE(containerShown());
    }
}

TEST_F(AuthorizationTest, ANetworkFailureShowsTheNetworkTip)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/auth";
    open(closed, qp::kSnsLoginSina);
    EXPECT_EQ(pageTip(), qp::QPUtils::loadString("s_net_error"));
    // Covers the tip's one second and leaves half a second for its fade.
    run(1.5);
    EXPECT_EQ(pageTip(), "") << "the tip leaves after its second";
}

TEST_F(AuthorizationTest, BackByTagFamily)
{
    pages.reply("/page", testsupport::ScriptedReply::text(200, "<p>sign in</p>", "text/html"));
    struct Case {
        int tag;
        bool containerStays;
    } cases[] = {{0xff20001, true},  {0xff20003, true},  {0xff30002, false},
                 {0xff40001, false}, {0xff40003, false}, {0x1234, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // A case that slid the container out leaves it off the panel with its left edge at 400, so
        // it is attached again and put back at 56 before the next tag.
        panel->addSubview(container);
        container->setFrame(vk::Rect(56, 0, 400, 300));
        qp::QPBaseView* login = qp::QPBaseView::create(vk::Rect(0, 0, 400, 300));
        container->pushView(login, false);
        QPSNSAuthorizationView* page = open(pages.url("/page"), c.tag);
        page->clickBack(nullptr);
        run(0.6);
        EXPECT_EQ(containerShown(), c.containerStays);
        EXPECT_EQ(container->topView(), login) << "back to the page under it";
        container->viewStack()->popAll();
        // Walks a copy of the list, because removeFromSuperview() changes the container's own list
        // during the loop.
        for (vk::View* sub : std::vector<vk::View*>(container->subviews())) sub->removeFromSuperview();
        EXPECT_TRUE(panel_.heard.empty());
    }
}

TEST_F(AuthorizationTest, CancellationTellsThePanelAndShowsItsTip)
{
    pages.reply("/page", testsupport::ScriptedReply::text(200, "<p>sign in</p>", "text/html"));
    QPSNSAuthorizationView* page = open(pages.url("/page"), 0xff30001);
    // Calls the handler directly, with no web traffic behind it. A cancellation reaches the panel
    // as a plain "fail" with the same tag; what sets it apart is the text of the tip.
    page->onNubo4SnsAuthCancelled(0xff30001);
    EXPECT_EQ(panel_.heard, std::vector<std::string>{"fail " + std::to_string(0xff30001)});
    EXPECT_EQ(pageTip(), qp::QPUtils::loadString("s_auth_cancel"));
}

TEST_F(AuthorizationTest, TheContainerTipOutlivesTheContainerAndReplacesItself)
{
    container->showDelayTip("first");
    container->showDelayTip("second");
    int tips = 0;
    // Adds 1 for each matching view. The tip hangs on the panel, not on the container, and so it
    // can stay up after the container is removed below.
    for (vk::View* sub : panel->subviews()) tips += sub->tag() == qp::kContainerTipTag;
    EXPECT_EQ(tips, 1);
    qp::showLoading(qp::QPBaseView::create());  // a loose page: nothing anywhere
    container->remove(false);
    EXPECT_FALSE(containerShown());
    EXPECT_EQ(containerTip(), "second");
    // Still inside the tip's 1.0 s. The next 0.5 s brings the total to 1.4 s, past the second and
    // the fade.
    run(0.9);
    EXPECT_EQ(containerTip(), "second");
    run(0.5);
    EXPECT_EQ(containerTip(), "") << "hidden after 1.0 s and its fade";
    EXPECT_EQ(qp::QPVerfyContainerView::create(vk::Rect())->tag(), 0x1010002);
}

}  // namespace
}  // namespace qptest

// The screenshot gallery (tab 2) in the kit's window against the community server: the first
// appearance, paging five at a time while there are more, pulls that never overlap, a failed
// page 1 tried again, the creator row, the viewer and profile doors, a like in the viewer kept in
// the cached page 1, thumbnails that come after their item moved on or went, and the post button.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CCAutoreleasePool.h"
#include "CCImage.h"
#include "CCWeakRef.h"
#include "http/http.h"
#include "platform/nubo4_community.h"
#include "profile_support.h"
#include "qp/qp_image_add_view.h"
#include "qp/qp_pages.h"
#include "qp/qp_photo_picker_view.h"
#include "qp/qp_photo_view.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_screenshot_view.h"
#include "qp/qp_sheet_view.h"
#include "qp/qp_view.h"
#include "vk/activity_indicator.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "writer_support.h"

using qp::QPScreenshotView;

namespace {

// A square picture of one colour.
std::string picture(unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> rgba;
    // RGBA, four bytes a pixel: 40 x 40 = 1600 pixels make 6400 bytes. One colour all over means
    // that a thumbnail cut or scaled from it can still be told by any pixel.
    for (int i = 0; i < 40 * 40; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    std::vector<unsigned char> png;
    EXPECT_TRUE(vk::Image::withPixels(rgba, 40, 40)->encodePNG(png));
    return std::string(png.begin(), png.end());
}

// The red channel of an image's first pixel, -1 without pixels.
int redOf(const vk::Image* image)
{
    // -1 lies outside a channel's 0 to 255, so a missing image cannot pass for a black one.
    if (!image || !image->pixels()) return -1;
    return image->pixels()->getData()[0];
}

// The login delegate of the tests: it counts how often the gallery asks for a sign-in and
// otherwise does nothing. The gallery hands the same pointer on to the post page it opens.
class Panel : public qp::LoginDelegate {
public:
    void willLogin(cocos2d::CCObject*) override { ++logins; }
    void willBindSns(int) override {}
    int logins = 0;
};

// The game's screenshot supplier.
class Supplier : public platform::Nubo4CommunityScreenshotDelegate {
public:
    cocos2d::CCObject* nubo4CommuntiyScreenshot() override
    {
        // 16 x 16 pixels with every byte 200: the width of 16 and the red of 200 identify this
        // picture later on the post page.
        std::vector<unsigned char> rgba(16 * 16 * 4, 200);
        vk::Image* image = vk::Image::withPixels(rgba, 16, 16);
        // The picture goes out with a reference that belongs to the caller, so whoever asks for
        // one has to release it.
        image->retain();
        return image;
    }
};

// Runs the gallery on the fixture's page stack against a community server in the process. Answers
// come in through queues, so a test acts, looks at the state under way, then calls settle() or
// drainUntil() and looks at the result.
class ScreenshotGalleryTest : public qptest::ServedPagesTest {
protected:
    void SetUp() override
    {
        ServedPagesTest::SetUp();
        // The id serves twice: as the author of the pictures, and as the account signed in by the
        // tests that post.
        author = addPlayer("Alda");
    }
    void TearDown() override
    {
        // Suppliers are locals of the test bodies, which have ended when this runs. The static
        // pointer is cleared before the base fixture takes the pages down, so nothing is left
        // pointing at a dead object.
        qp::QPUtils::setNubo4CommunityScreenshotDelegate(nullptr);
        ServedPagesTest::TearDown();
    }
    // n pictures of game 1 by Alda, "picture 0" the oldest.
    void addPictures(int n)
    {
        // The number runs on across calls. The gallery lists the newest first, so after
        // addPictures(12) index 0 shows "picture 11" and index 11 "picture 0".
        for (int i = 0; i < n; ++i) server.addPicture(author, "picture " + std::to_string(pictures++));
    }
    // Makes the page as tab 2, puts it on the stack and lets it appear, which starts the first
    // load. With answered false it returns while that load is still under way, for tests that look
    // at the waiting state.
    QPScreenshotView* gallery(bool answered = true)
    {
        auto* page = dynamic_cast<QPScreenshotView*>(qp::makePage("tab2", vk::Rect(0, 0, 400, 280)));
        // EXPECT rather than ASSERT: gtest's fatal checks need a function that returns void.
        EXPECT_NE(nullptr, page);
        stack->initView(page);
        run(1);
        page->setLoginDelegate(&panel);
        page->viewWillAppear();
        if (answered) {
            EXPECT_TRUE(settle());
        }
        return page;
    }
    // The images held by the shared data center, which is not the same as the pages the strip
    // shows.
    static int count() { return static_cast<int>(qp::QPDataCenter::shareDataCenter()->gameImages().size()); }
    // The pages asked for since the requests were last cleared, as text and in order: {"3", "1"}
    // means the next page went out before the refresh. A request sent twice shows up as a repeated
    // number.
    std::vector<std::string> pageIndices() const
    {
        std::vector<std::string> out;
        for (const auto& r : requests("/2/game/image/list")) out.push_back(r.param("pageindex"));
        return out;
    }
    static std::string text(const char* key) { return qp::QPUtils::loadString(key); }
    size_t analyticsEvents(const std::string& name) const
    {
        size_t n = 0;
        // Calls of other events are recorded in the same place, so they are sorted out by name.
        for (const auto& r : platform::CallRecorder::shared().records("analytics2", "event")) {
            n += r.arguments.getString("name") == name ? 1 : 0;
        }
        return n;
    }

    // A member, since the page goes on using the delegate after gallery() has returned.
    Panel panel;
    long long author = 0;
    int pictures = 0;
};

TEST_F(ScreenshotGalleryTest, FirstAppearanceLoadsPageOneThenPagesOnWhileThereAreMore)
{
    // Twelve pictures at five a page give pages of 5, 5 and 2, hence the counts 5, 10 and 12
    // below.
    addPictures(12);
    // Not waiting for the answer: the wheel has to be seen before page 1 arrives.
    QPScreenshotView* page = gallery(false);
    EXPECT_TRUE(page->isRun());
    EXPECT_EQ("*", tip()) << "the first load shows the wheel";
    EXPECT_EQ(1u, analyticsEvents(qp::kPhotoTabEvent));
    ASSERT_TRUE(settle());
    EXPECT_EQ("", tip());
    EXPECT_EQ(5, page->imageScrollView()->pageCount());
    EXPECT_EQ(0, page->currIndex());
    EXPECT_EQ("Alda", page->nicknameLabel()->text());
    EXPECT_EQ("picture 11", page->commnetLabel()->text()) << "the newest first";
    auto asked = requests("/2/game/image/list");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("5", asked[0].param("pagesize"));
    EXPECT_EQ("1", asked[0].param("game_id"));
    EXPECT_EQ("480,320", asked[0].param("sizetype"));

    // A second appearance records the event and loads nothing.
    page->viewWillAppear();
    EXPECT_EQ(2u, analyticsEvents(qp::kPhotoTabEvent));
    EXPECT_EQ(1u, requests("/2/game/image/list").size());

    // Pulls past the end: pages 2 and 3, then nothing once all 12 are there.
    for (int expected : {10, 12}) {
        page->isScrollAfterEnd(page->imageScrollView());
        EXPECT_FALSE(page->endView()->isHidden());
        EXPECT_TRUE(page->endView()->indicator()->isAnimating());
        EXPECT_EQ(text("s_getmore"), page->endView()->label()->text());
        page->isScrollAfterEnd(page->imageScrollView());  // still under way: nothing more
        ASSERT_TRUE(settle());
        EXPECT_TRUE(page->endView()->isHidden());
        EXPECT_FALSE(page->endView()->indicator()->isAnimating());
        EXPECT_EQ(text("s_getmoreed"), page->endView()->label()->text());
        EXPECT_EQ(expected, page->imageScrollView()->pageCount());
    }
    // All 12 are there, so this pull must leave the end view hidden and ask for no page 4. The
    // list of indices also shows that the doubled pulls in the loop sent nothing extra.
    page->isScrollAfterEnd(page->imageScrollView());
    EXPECT_TRUE(page->endView()->isHidden());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), pageIndices());
}

TEST_F(ScreenshotGalleryTest, PullsNeverOverlapAndOneWaitsForTheOther)
{
    addPictures(12);
    QPScreenshotView* page = gallery();
    ASSERT_EQ(5, count());
    // Forgets the first load's request, so that the indices below come from the pulls alone.
    server.server->clearRequests();
    // A refresh, a second pull before the head, and a pull past the end meanwhile.
    page->isScrollBeforeHead(page->imageScrollView());
    EXPECT_FALSE(page->headView()->isHidden());
    EXPECT_EQ(text("s_refresh"), page->headView()->label()->text());
    page->isScrollBeforeHead(page->imageScrollView());
    page->isScrollAfterEnd(page->imageScrollView());
    // Once the refresh has reached the server, a count of one shows that the pull past the end is
    // being held back.
    ASSERT_TRUE(server.server->waitForRequests(1));
    EXPECT_EQ(1u, requests("/2/game/image/list").size()) << "one request at a time";
    // No pending request is not enough as a sign of the end: it could also hold between the
    // refresh's answer and the start of the next page. The end view hides when the waiting pull is
    // done.
    ASSERT_TRUE(drainUntil(
        [&] { return page->endView()->isHidden() && qp::QPEngine::shareQPEngine()->pendingRequests() == 0; }));
    EXPECT_TRUE(page->headView()->isHidden());
    EXPECT_EQ(text("s_refreshed"), page->headView()->label()->text());
    // One "1" although the head was pulled twice; the 5 images of the refresh and the 5 of page 2
    // make 10.
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), pageIndices());
    EXPECT_EQ(10, count());

    // The other way round: the refresh waits for the next page and then starts the list anew.
    server.server->clearRequests();
    // Index 7 lies on page 2. Moving there first makes the fall back to 0 after the refresh
    // visible.
    page->didScrollToPage(7, page->imageScrollView());
    EXPECT_EQ(7, page->currIndex());
    page->isScrollAfterEnd(page->imageScrollView());
    page->isScrollBeforeHead(page->imageScrollView());
    ASSERT_TRUE(drainUntil([&] {
        return page->headView()->isHidden() && page->endView()->isHidden() &&
               qp::QPEngine::shareQPEngine()->pendingRequests() == 0;
    }));
    // Page 3 comes first and completes the 12; the refresh then replaces them all with the first
    // 5.
    EXPECT_EQ((std::vector<std::string>{"3", "1"}), pageIndices());
    EXPECT_EQ(5, count());
    EXPECT_EQ(0, page->currIndex()) << "a refresh shows image 0's creator";
    EXPECT_EQ("picture 11", page->commnetLabel()->text());
}

TEST_F(ScreenshotGalleryTest, AFailedPageOneIsTriedAgainAtTheNextAppearance)
{
    addPictures(3);
    // The list path answers with HTML here, so the connection works and it is the reading of page
    // 1 that fails.
    qptest::CommunityServer faulty({{"/2/game/image/list", "html", 0}});
    useHost(faulty.url());
    QPScreenshotView* page = gallery();
    // isRun() is true from the start of the first load and falls back when that load fails. This
    // is what lets the next appearance load again, where after a good page 1 it sends nothing.
    EXPECT_FALSE(page->isRun());
    EXPECT_EQ("返回格式错误", tip());
    EXPECT_EQ(text("s_net_error"), page->commnetLabel()->text()) << "no picture to show: the row says why";
    EXPECT_EQ("", page->nicknameLabel()->text());
    EXPECT_EQ("", page->timeLabel()->text());
    EXPECT_EQ(0, page->imageScrollView()->pageCount());
    // A pull past the end of an empty list sends nothing.
    page->isScrollAfterEnd(page->imageScrollView());
    EXPECT_TRUE(page->endView()->isHidden());

    useHost(server.url());
    run(2);
    page->viewWillAppear();
    EXPECT_TRUE(page->isRun());
    ASSERT_TRUE(settle());
    EXPECT_EQ(3, page->imageScrollView()->pageCount());
    EXPECT_EQ("picture 2", page->commnetLabel()->text());
}

// A game without pictures: the creator row says so instead of "loading...".
TEST_F(ScreenshotGalleryTest, AnEmptyGallerySaysSo)
{
    QPScreenshotView* page = gallery();
    // An empty answer is still a good one: isRun() stays true, unlike after a failed page 1.
    EXPECT_TRUE(page->isRun());
    EXPECT_EQ(0, page->imageScrollView()->pageCount());
    EXPECT_EQ(text("s_pic_none"), page->commnetLabel()->text());
    EXPECT_EQ("", page->nicknameLabel()->text());
    EXPECT_EQ("", page->timeLabel()->text());
}

TEST_F(ScreenshotGalleryTest, AThumbnailForAnItemThatMovedOnOrWentIsDropped)
{
    // Four pictures fit on page 1, so each of the four colours below gets an index that is loaded.
    addPictures(4);
    QPScreenshotView* page = gallery();
    // Every picture gets a cached file of its own colour.
    const auto& images = qp::QPDataCenter::shareDataCenter()->gameImages();
    // The red value tells whose picture an item shows: 10 for index 0, 40 for index 3.
    const unsigned char reds[] = {10, 20, 30, 40};
    for (size_t i = 0; i < images.size(); ++i) {
        images[i]->urlString = "http://127.0.0.1:9/p" + std::to_string(i) + ".png";
        // Saved under the very URL the image now carries, so the thumbnail is made from the cached
        // file and nothing has to be fetched.
        qp::QPUtils::saveImageFileToLocal(picture(reds[i], 0, 0), images[i]->urlString);
    }
    qp::QPScollView* strip = page->imageScrollView();
    page->reloadData();
    // The workers cut the thumbnails, but an item gets its picture when the delivery queue is
    // drained. Waiting first makes sure that the drain finds all of them.
    page->waitForWorkers();
    deliveries->drain();
    auto* item = dynamic_cast<qp::QPImageItemView*>(strip->cellAt(0));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(qp::kScreenshotItemTagBase, item->tag());
    EXPECT_EQ(10, redOf(item->imageView()->image()));
    EXPECT_FALSE(item->activityIndicatorView()->isAnimating());
    const vk::Size thumb = item->imageView()->frame().size;
    const vk::Size cut = item->imageView()->image()->size();
    EXPECT_NEAR(thumb.width, cut.width, 2.0f) << "cut to the thumbnail's size";
    EXPECT_NEAR(thumb.height, cut.height, 2.0f);

    // Item 0 asks again, then goes to the pool and comes back for index 3 before its first
    // answer is handed over: that answer is dropped, the item keeps spinning until its own.
    page->reloadData();
    // The new answer for index 0 is now finished but still queued, which is the moment the item
    // has to move on.
    page->waitForWorkers();
    strip->queueReusableCell(item);
    auto* reused = dynamic_cast<qp::QPImageItemView*>(page->cellForPageAtIndex(strip, 3));
    // The case needs the very same item back; with another one the queued answer would not meet an
    // item that has changed its index.
    ASSERT_EQ(item, reused);
    EXPECT_TRUE(item->activityIndicatorView()->isAnimating());
    page->waitForWorkers();
    // This drain hands over both answers for the item, index 0's with red 10 and index 3's with
    // red 40.
    deliveries->drain();
    EXPECT_EQ(qp::kScreenshotItemTagBase + 3, item->tag());
    EXPECT_EQ(40, redOf(item->imageView()->image())) << "the newer picture";
    EXPECT_FALSE(item->activityIndicatorView()->isAnimating());

    // Thumbnails that arrive after their page went touch nothing.
    cocos2d::CCPoolManager::getInstance()->push();
    QPScreenshotView* gone = QPScreenshotView::initWithFrame(vk::Rect(0, 0, 400, 280));
    gone->retain();
    cocos2d::CCPoolManager::getInstance()->pop();
    gone->waitForWorkers();
    // Without results waiting in the queue the drain after the release would prove nothing.
    EXPECT_GT(deliveries->pending(), 0u);
    gone->release();
    deliveries->drain();
}

TEST_F(ScreenshotGalleryTest, TheStripOpensTheViewerAndTheHeadTheCreatorsProfile)
{
    addPictures(3);
    QPScreenshotView* page = gallery();
    page->openViewer(1);
    // The viewer lies on the window over the stack, so the gallery stays the stack's top view, and
    // remove() is what takes the viewer away.
    EXPECT_EQ(window, page->photoView()->superview());
    EXPECT_EQ(qp::kPhotoSortAll, page->photoView()->sorttype());
    EXPECT_EQ(1, page->photoView()->currIndex());
    page->photoView()->remove();

    page->didScrollToPage(2, page->imageScrollView());
    // The head's tag carries the index of the creator shown, here base + 2.
    EXPECT_EQ(qp::kScreenshotHeadTagBase + 2, page->headImageView()->tag());
    EXPECT_EQ("picture 0", page->commnetLabel()->text());
    page->didScrollToPage(9, page->imageScrollView());  // past the list: ignored
    EXPECT_EQ(2, page->currIndex());
    page->clickUserHead();
    run(1);
    auto* profile = dynamic_cast<qp::QPProfileView*>(stack->topView());
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ("Alda", profile->selectedUser()->nickname);

    // After a refresh to fewer images than the head's index, the head opens nothing.
    stack->popView();
    run(1);
    // A second server with one picture: the refresh shrinks the list to 1 image while the head
    // still stands for index 2, which is now past the end.
    qptest::CommunityServer fewer;
    community::NewMember m;
    m.email = "b@test.invalid";
    m.nickname = "Bertram";
    int64_t id = 0;
    ASSERT_EQ(community::Outcome::Ok, fewer.store->addMember(m, &id));
    fewer.addPicture(id, "");
    useHost(fewer.url());
    page->isScrollBeforeHead(page->imageScrollView());
    ASSERT_TRUE(settle());
    ASSERT_EQ(1, count());
    EXPECT_EQ(qp::kScreenshotHeadTagBase + 2, page->headImageView()->tag()) << "the head keeps its tag";
    page->clickUserHead();
    run(1);
    EXPECT_EQ(page, stack->topView());
}

TEST_F(ScreenshotGalleryTest, ALikeInTheViewerShowsInTheOfflineGalleryOfTheNextStart)
{
    addPictures(3);
    registerMember();
    QPScreenshotView* page = gallery();
    // The like count an item shows, or "-" when the strip holds no item at that index, which no
    // count can be mistaken for.
    const auto likes = [](QPScreenshotView* shown, int index) {
        auto* item = dynamic_cast<qp::QPImageItemView*>(shown->imageScrollView()->cellAt(index));
        return item ? item->labelUp()->text() : std::string("-");
    };
    ASSERT_EQ("0", likes(page, 1));
    page->openViewer(1);
    page->photoView()->clickUpBtn();
    ASSERT_TRUE(settle());
    EXPECT_EQ("1", page->photoView()->upLabel()->text());
    page->photoView()->remove();
    run(1);
    EXPECT_EQ("1", likes(page, 1)) << "the strip behind the viewer";

    // The next start, offline: the cached page 1 holds the like.
    useHost("http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
    restartStore();
    QPScreenshotView* offline = gallery();
    ASSERT_EQ(3, offline->imageScrollView()->pageCount());
    EXPECT_EQ("1", likes(offline, 1));
    // The neighbour still at 0 shows that the like was kept with its own picture.
    EXPECT_EQ("0", likes(offline, 0));
}

TEST_F(ScreenshotGalleryTest, ThePostButtonAsksToSignInOrOffersTheSheetWithTheScreenshotOnlyWithASupplier)
{
    addPictures(1);
    QPScreenshotView* page = gallery();
    Supplier supplier;
    qp::QPUtils::setNubo4CommunityScreenshotDelegate(&supplier);
    // The supplier is set already, so it is the missing sign-in alone that keeps the sheet away.
    tap(page->bottomButton());
    EXPECT_EQ(1, panel.logins) << "signed out: sign in";
    EXPECT_EQ(page, stack->topView()) << "and no sheet";

    signIn(author);
    struct Case {
        bool supplier;
        std::vector<std::string> titles;
    };
    // Cancel is the last button in both cases, which the loop relies on to close the sheet. The
    // case with a supplier comes last because the part after the loop needs it still set.
    const Case cases[] = {
        {false, {text("s_sheet_photo"), text("s_sheet_cancel")}},
        {true, {text("s_sheet_screenshot"), text("s_sheet_photo"), text("s_sheet_cancel")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supplier ? "with a supplier" : "without");
        qp::QPUtils::setNubo4CommunityScreenshotDelegate(c.supplier ? &supplier : nullptr);
        tap(page->bottomButton());
        auto* shown = dynamic_cast<qp::QPSheetView*>(stack->topView());
        ASSERT_NE(nullptr, shown);
        std::vector<std::string> titles;
        for (int i = 0; i < shown->buttonCount(); ++i) titles.push_back(shown->buttonAt(i)->currentTitle());
        EXPECT_EQ(c.titles, titles);
        tap(shown->buttonAt(shown->buttonCount() - 1));  // cancel
        // Gives the sheet time to leave the stack before the top view is checked.
        run(0.4);
        EXPECT_EQ(page, stack->topView());
        EXPECT_EQ("", tip());
    }
    EXPECT_EQ(1, panel.logins);

    // The game's screenshot: the wheel, then the post page with that picture.
    tap(page->bottomButton());
    // With a supplier set, button 0 is the game's screenshot; without one it would be the album.
    tap(dynamic_cast<qp::QPSheetView*>(stack->topView())->buttonAt(0));
    run(0.4);
    EXPECT_EQ("*", tip());
    page->waitForWorkers();
    ASSERT_TRUE(drainUntil([&] { return stack->topView() != page; }));
    run(1);
    EXPECT_EQ("", tip()) << "the wheel went";
    auto* post = dynamic_cast<qp::QPImageAddView*>(stack->topView());
    ASSERT_NE(nullptr, post);
    ASSERT_NE(nullptr, post->image());
    EXPECT_EQ(16, post->image()->pixelsWide()) << "the game's screenshot";
    // A fresh picture from the same supplier serves as the comparison, so the colour is written
    // down in one place. It comes with a reference, given back below.
    cocos2d::CCObject* original = supplier.nubo4CommuntiyScreenshot();
    EXPECT_EQ(redOf(dynamic_cast<vk::Image*>(original)), redOf(post->image())) << "its pixels";
    original->release();
    EXPECT_EQ(&panel, post->loginDelegate()) << "the gallery's login delegate";
}

TEST_F(ScreenshotGalleryTest, AnAlbumPhotoOpensThePostPageAndNoPictureNothing)
{
    testsupport::TempDir album;
    qptest::installAlbum(album.path(), 3);
    addPictures(1);
    QPScreenshotView* page = gallery();
    signIn(author);
    tap(page->bottomButton());
    auto* shown = dynamic_cast<qp::QPSheetView*>(stack->topView());
    ASSERT_NE(nullptr, shown);
    // No supplier is set here, so the sheet has the album at 0 and cancel at 1.
    ASSERT_EQ(2, shown->buttonCount());
    tap(shown->buttonAt(0));
    run(0.6);
    auto* picker = dynamic_cast<qp::QPPhotoPickerView*>(stack->topView());
    ASSERT_NE(nullptr, picker);
    qptest::pickAlbumPhoto(picker, 2);
    run(1);
    auto* post = dynamic_cast<qp::QPImageAddView*>(stack->topView());
    ASSERT_NE(nullptr, post);
    ASSERT_NE(nullptr, post->image());
    EXPECT_EQ(22, post->image()->pixelsWide()) << "the third photo, one picture";
    stack->popView();
    run(1);
    ASSERT_EQ(page, stack->topView());

    // The same call that brings a picked photo, this time without a picture.
    page->photoPicked(nullptr, nullptr);
    run(1);
    EXPECT_EQ(page, stack->topView()) << "no picture: nothing pushed";
}

TEST_F(ScreenshotGalleryTest, APictureThatComesAfterTheGalleryWentIsDropped)
{
    testsupport::TempDir album;
    qptest::installAlbum(album.path(), 2);
    signIn(author);
    Supplier supplier;
    qp::QPUtils::setNubo4CommunityScreenshotDelegate(&supplier);
    // A gallery on a stack of its own, gone while a picture is on its way.
    auto galleryOnItsOwnStack = [&](qp::QPStackView** own) {
        // As above, the pool's pop() drops the creation references. The stack is then held by the
        // caller's retain and the window, and the page by the stack alone; the pointer returned
        // does not own it.
        cocos2d::CCPoolManager::getInstance()->push();
        *own = qp::QPStackView::create(vk::Rect(56, 0, 400, 280));
        (*own)->retain();
        window->addSubview(*own);
        QPScreenshotView* page = QPScreenshotView::initWithFrame(vk::Rect(0, 0, 400, 280));
        (*own)->initView(page);
        cocos2d::CCPoolManager::getInstance()->pop();
        run(1);
        return page;
    };
    // Lets go of the window's reference, then the caller's. Emptying the autorelease pools
    // afterwards drops references still parked there, so that the page is gone when this returns.
    auto dropStack = [&](qp::QPStackView* own) {
        own->removeFromSuperview();
        own->release();
        cocos2d::CCPoolManager::getInstance()->finalize();
    };

    // The game's screenshot at once: its hand-over waits for the main thread.
    qp::QPStackView* own = nullptr;
    QPScreenshotView* page = galleryOnItsOwnStack(&own);
    // Does not keep the page alive and turns null when it is destroyed; each part below uses it to
    // prove that the gallery went before the hand-over ran.
    cocos2d::CCWeakRef<QPScreenshotView> weak(page);
    page->clickSheetScreenshot();
    // The hand-over is queued and has not run yet; otherwise there would be nothing left to arrive
    // late.
    EXPECT_GT(http::mainQueue().pending(), 0u);
    dropStack(own);
    EXPECT_EQ(nullptr, weak.get());
    // Runs the hand-over with its page gone: it has to do nothing.
    http::mainQueue().drain();

    // After the wait: a screenshot handed in late.
    qp::QPUtils::setNubo4CommunityScreenshotDelegate(nullptr);
    struct NoShot : platform::Nubo4CommunityScreenshotDelegate {
        cocos2d::CCObject* nubo4CommuntiyScreenshot() override { return nullptr; }
    } none;
    qp::QPUtils::setNubo4CommunityScreenshotDelegate(&none);
    // The time stands at 0.0, so a wait measured by it cannot run out before the screenshot is
    // handed in. The sleep takes 2 ms whatever length is asked for, which keeps the test short.
    qp::QPUtils::setScreenshotWaitClock([] { return 0.0; },
                                        [](double) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    page = galleryOnItsOwnStack(&own);
    weak.set(page);
    page->clickSheetScreenshot();
    std::vector<unsigned char> rgba(8 * 8 * 4, 90);
    // Handed in after the click, so it is the waiting worker that picks it up and not the
    // supplier's answer, which was null.
    qp::QPUtils::setLastScreenshot(vk::Image::withPixels(rgba, 8, 8));
    page->waitForWorkers();
    EXPECT_GT(http::mainQueue().pending(), 0u);
    dropStack(own);
    EXPECT_EQ(nullptr, weak.get());
    http::mainQueue().drain();
    // The clock is a static setting and would outlast this part.
    qp::QPUtils::setScreenshotWaitClock({}, {});

    // An album photo read after the gallery went.
    page = galleryOnItsOwnStack(&own);
    weak.set(page);
    page->clickSheetPhotoPicker();
    run(0.6);
    auto* picker = dynamic_cast<qp::QPPhotoPickerView*>(own->topView());
    ASSERT_NE(nullptr, picker);
    // The picker would otherwise go with its stack. Kept alive, it still has its photo to hand
    // over when the gallery is gone.
    picker->retain();
    for (int i = 0; i < 3; ++i) {
        // What the worker has read takes effect through the main queue, so each round waits first
        // and then drains.
        picker->waitForWorker();
        http::mainQueue().drain();
    }
    picker->selectPhoto(0);
    picker->clickSelected();
    // The photo has been read and its hand-over is queued, but not run, when the stack is dropped.
    picker->waitForWorker();
    dropStack(own);
    EXPECT_EQ(nullptr, weak.get());
    http::mainQueue().drain();
    picker->release();
    cocos2d::CCPoolManager::getInstance()->finalize();
    // Nor did a late picture open a post page on the fixture's own stack.
    EXPECT_EQ(nullptr, dynamic_cast<qp::QPImageAddView*>(stack->topView()));
}

}  // namespace

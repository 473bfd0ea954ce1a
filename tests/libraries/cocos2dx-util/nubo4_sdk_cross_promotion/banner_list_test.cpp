// The more-games banner list without GL: batches of 20 as the player scrolls, failed banners
// leaving the list with their promoter records, the cache and its expiry, the no-data paths,
// the memory cache, and a list dismissed while its downloads and cache reads still run.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nubo4/nubo4_banner_list.h"
#include "nubo4/nubo4_overlays.h"
#include "nubo4_requests_support.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/label.h"
#include "vk/window.h"

using nubo4::Nubo4ExchangeManager;
using nubo4::Nubo4GameUtils;
using nubo4::Nubo4MoreGamesBannerListView;
using testsupport::ScriptedReply;

namespace {

// Writes each callback into one log in order of arrival, so a test can compare a whole sequence or
// just its last entry.
class Events : public nubo4::Nubo4BasicPromotionDelegate {
public:
    // True for every operation, also for those this class does not override; will-load, for one,
    // leaves no entry in the log.
    bool implements(Op) const override { return true; }
    void nubo4BasicPromotionDidLoad(nubo4::Nubo4BasicPromotion*) override { log.push_back("didLoad"); }
    void nubo4BasicPromotionWillPresent(nubo4::Nubo4BasicPromotion*) override { log.push_back("willPresent"); }
    void nubo4BasicPromotionDidDismiss(nubo4::Nubo4BasicPromotion*) override { log.push_back("didDismiss"); }
    void nubo4BasicPromotionWillBeginAction(nubo4::Nubo4BasicPromotion*, bool leaves) override
    {
        log.push_back(leaves ? "action:leaves" : "action:sheet");
    }
    void nubo4BasicPromotionDidFailWithError(nubo4::Nubo4BasicPromotion*, const std::string& error) override
    {
        // The error follows the colon, so a failure without an error text reads "didFail:".
        log.push_back("didFail:" + error);
    }
    std::vector<std::string> log;
};

class BannerListTest : public nubo4test::RequestTest {
protected:
    // The base set-up runs first because the lines after it use its server and reachability.
    void SetUp() override
    {
        RequestTest::SetUp();
        vk::Animator::shared().reset();
        auto exchange = std::make_unique<platform::DesktopExchangeSdk>();
        // The raw pointer is taken before the service is moved into the registry, which owns it
        // from then on.
        exchangeSdk = exchange.get();
        platform::installService<platform::IExchangeSdk>(std::move(exchange));
        auto sheet = std::make_unique<platform::DesktopStoreSheet>();
        sheets = sheet.get();
        platform::installService<platform::IStoreSheet>(std::move(sheet));
        reachability->setStatus(platform::NetworkStatus_WiFi);
        // The list of failing banners is read at each request, so a test may fill it after the
        // set-up as long as it does so before presenting. The whole path is compared: "5" fails
        // /banners/5.png and leaves 15 and 25 alone.
        server.replyUnder("/banners/", [this](const testsupport::RecordedRequest& request) {
            for (const std::string& bad : failing) {
                if (request.path == "/banners/" + bad + ".png") return ScriptedReply::text(404, "gone");
            }
            return ScriptedReply::text(200, nubo4test::pngBytes(8, 4, 120), "image/png");
        });
        window = vk::Window::create(vk::Size(480, 320), false);
        // Balanced by the release in TearDown.
        window->retain();
        window->makeKey();
        nubo4::installBannerList();
        // The promotion gets a plain pointer to a fixture member, so TearDown destroys the
        // promotion while the member still exists.
        nubo4::Nubo4BasicPromotion::defaultPromotion()->setDelegate(&events);
    }

    // The list is dismissed first, while the promotion and its delegate still exist. Completions
    // already queued then run before the singletons they may use are destroyed.
    void TearDown() override
    {
        if (Nubo4MoreGamesBannerListView* list = Nubo4MoreGamesBannerListView::instanceIfAny())
            list->dismissPromotion();
        http::mainQueue().drain();
        nubo4::Nubo4BasicPromotion::destroyInstance();
        Nubo4ExchangeManager::defaultManager().resetAll();
        // Default-constructed hooks undo installBannerList, so a later test does not open this
        // list through them.
        nubo4::bannerListHooks() = nubo4::BannerListHooks();
        nubo4::Nubo4GameTheme::purge();
        vk::Animator::shared().reset();
        window->release();
        RequestTest::TearDown();
    }

    // Record i has promoter 1000 + i, banner i.png and a link to id 2000 + i. A test can therefore
    // tell from the numbers alone whether a promoter and a link belong to the same game: 1013 goes
    // with 2013.
    Json::Value records(int count) const
    {
        Json::Value games(Json::arrayValue);
        for (int i = 0; i < count; ++i) {
            Json::Value record;
            record["promoter"] = 1000 + i;
            record["title"] = "Game " + std::to_string(i);
            record["img"] = server.url("/banners/" + std::to_string(i) + ".png");
            record["url"] = "https://store.nubo4.invalid/app/id" + std::to_string(2000 + i);
            games.append(record);
        }
        return games;
    }

    // Stored as fresh: the save stamps the expiry itself, counted from the fixture's current
    // clock.
    void cacheGames(const Json::Value& games)
    {
        Json::Value cache(Json::objectValue);
        cache["games"] = games;
        Nubo4GameUtils::saveMoreGamesData(cache);
    }

    // One 8 x 4 image of four bytes a pixel serves every URL; the tests ask whether a banner is
    // there, not which picture it holds.
    void cacheBanners(const Json::Value& games)
    {
        vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(8 * 4 * 4, 200), 8, 4);
        for (const Json::Value& g : games) nubo4::Nubo4ImageCacheHelper::cacheImage(g["img"].asString(), image, false);
    }

    void present() { nubo4::Nubo4BasicPromotion::defaultPromotion()->present(); }

    Nubo4MoreGamesBannerListView* list() const { return Nubo4MoreGamesBannerListView::instanceIfAny(); }

    // Needs an open list, as do scrollToEnd and status: none of them tests the pointer.
    int rows() const { return list()->bannerTableView()->numberOfRows(0); }

    void scrollToEnd()
    {
        vk::TableView* table = list()->bannerTableView();
        // The content height has to include the rows added by the last batch before the end is
        // worked out from it.
        table->layoutIfNeeded();
        // 20 points past the last position. Content of 2000 in a view of 320 gives 1700; content
        // shorter than the view still gives 20, never a negative offset.
        const float end = std::max(0.f, table->contentSize().height - table->bounds().size.height) + 20;
        table->setContentOffset(vk::Point(0, end), false);
    }

    vk::Label* status() const { return dynamic_cast<vk::Label*>(list()->viewWithTag(nubo4::kBannerStatusLabelTag)); }

    template <class Predicate>
    bool pumpUntil(Predicate predicate)
    {
        return drainUntil([&] {
            platform::pumpCallbacks();
            return predicate();
        });
    }

    // Counts clicks since the recorder was last cleared, so clear it just before the tap. With no
    // click the count check fails and the empty string is returned.
    std::string onlyPromoterClicked()
    {
        platform::CallRecord click;
        EXPECT_EQ(1u, platform::CallRecorder::shared().count("exchange", "click"));
        if (!platform::CallRecorder::shared().last("exchange", "click", &click)) return "";
        return click.arguments.getString("promoter");
    }

    platform::DesktopExchangeSdk* exchangeSdk = nullptr;
    platform::DesktopStoreSheet* sheets = nullptr;
    vk::Window* window = nullptr;
    // Banner names without folder or extension, answered with 404.
    std::vector<std::string> failing;
    Events events;
};

// 45 records make two full batches and a rest of five: 20, 40, 45 rows.
TEST_F(BannerListTest, CachedItemsComeInBatchesOfTwentyAsThePlayerScrolls)
{
    const Json::Value games = records(45);
    cacheGames(games);
    cacheBanners(games);
    present();
    ASSERT_NE(nullptr, list());
    EXPECT_EQ(window, list()->superview()) << "the kit's window has no root view: the list covers it";
    EXPECT_EQ(20, rows());
    EXPECT_NE(nullptr, list()->bannerTableView()->tableFooterView()) << "more to come";
    EXPECT_EQ(0u, platform::CallRecorder::shared().count("exchange", "request")) << "a fresh cache asks nobody";
    // An impression is reported even though the items came from the cache and no request was made.
    EXPECT_EQ(1u, platform::CallRecorder::shared().count("exchange", "impression"));
    scrollToEnd();
    EXPECT_EQ(40, rows());
    scrollToEnd();
    EXPECT_EQ(45, rows());
    EXPECT_EQ(nullptr, list()->bannerTableView()->tableFooterView()) << "the footer goes after the last batch";
    for (const auto& request : server.requests())
        EXPECT_NE(0u, request.path.rfind("/banners/", 0)) << "cached banners are not downloaded";
    // The visible rows' banners come from the worker's reads of the image cache.
    ASSERT_TRUE(drainUntil([this] { return list()->cachedBannerCount() > 0 && list()->imagesInLoadQueue() == 0; }));
    // Runs what the worker's reads still have queued for the main thread before the cells are
    // inspected.
    http::mainQueue().drain();
    bool shown = false;
    // One visible banner is enough; the loop does not ask that each visible row has its picture
    // yet.
    for (vk::TableViewCell* cell : list()->bannerTableView()->visibleCells()) {
        auto* banner = dynamic_cast<nubo4::Nubo4MoreGamesBannerCell*>(cell);
        ASSERT_NE(nullptr, banner);
        shown = shown || !banner->bannerView()->isHidden();
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ((std::vector<std::string>{"willPresent", "didLoad"}), events.log);
}

// Of 45 records one is skipped and two lose their banners, which leaves 42 items. The first batch
// still draws 20 fit ones, records 0 to 20 without 3, and falls to 18 rows.
TEST_F(BannerListTest, FailedBannersLeaveTheListAndTapsReportThePromoterShown)
{
    Json::Value games = records(45);
    games[3]["img"] = "ftp://banners.invalid/3.png";  // unfit to show: skipped with its record
    exchangeSdk->setPages({games});
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "slot-9");
    failing = {"5", "9"};
    present();
    // The counts are read right after this wait, so the test also relies on no banner counting as
    // displayed before the failed ones have left.
    ASSERT_TRUE(pumpUntil([this] { return list()->displayedBanners() > 0; }));
    EXPECT_EQ(18, rows()) << "two failed downloads in a batch of 20";
    EXPECT_EQ(42u, list()->mgItems().size());
    ASSERT_EQ(list()->mgItems().size(), list()->itemPromoters().size()) << "items and records in step";
    // Row 10 shows promoter 1013: 3, 5 and 9 are gone (the exchange's own list still has
    // 1010 at index 10).
    EXPECT_EQ("1013", list()->mgItems()[10].gameId);
    vk::TableView* table = list()->bannerTableView();
    // Brings row 10 on screen and lays it out, so that there is a cell to ask for.
    table->scrollToRow(vk::IndexPath(0, 10), vk::TableViewScrollPosition_Top, false);
    table->layoutIfNeeded();
    auto* cell = dynamic_cast<nubo4::Nubo4MoreGamesBannerCell*>(table->cellForRow(vk::IndexPath(0, 10)));
    ASSERT_NE(nullptr, cell);
    // Drops the records made while presenting; only the tap's own calls are counted below.
    platform::CallRecorder::shared().clear();
    cell->bannerView()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ("1013", onlyPromoterClicked());
    platform::CallRecord load;
    ASSERT_TRUE(platform::CallRecorder::shared().last("storesheet", "load", &load));
    EXPECT_EQ("2013", load.arguments.getString("product")) << "the link of the game shown";
    EXPECT_EQ("action:sheet", events.log.back());

    // Without the network: the alert, and no click report.
    platform::CallRecorder::shared().clear();
    reachability->setStatus(platform::NetworkStatus_NotReachable);
    // The same cell is tapped again, so the network state is all that differs from the tap before.
    cell->bannerView()->sendActions(vk::ControlEvent_TouchUpInside);
    EXPECT_EQ(0u, platform::CallRecorder::shared().count("exchange", "click"));
    platform::CallRecord alert;
    ASSERT_TRUE(platform::CallRecorder::shared().last("alerts", "show", &alert));
    EXPECT_EQ(nubo4::kNoNetworkAlertTag, alert.arguments.getInt("tag"));
}

TEST_F(BannerListTest, NoDataShowsTheNoDataTextAndTellsTheDelegate)
{
    // No slot id, no promoters, no cache: at once.
    present();
    ASSERT_NE(nullptr, status());
    EXPECT_FALSE(status()->isHidden());
    EXPECT_EQ(nubo4::Nubo4SDKUtils::loadString("nubo4_string_no_data"), status()->text());
    // The next present must build a new list rather than meet this one.
    list()->dismissPromotion();

    // A loader finishing empty without a cache: the text and a failure without an error.
    events.log.clear();
    exchangeSdk->setPages({Json::Value(Json::arrayValue)});
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "slot-9");
    present();
    // While the loader has not answered, the text stays hidden; it shows only once the empty page
    // has been delivered.
    EXPECT_TRUE(status()->isHidden());
    ASSERT_TRUE(pumpUntil([this] { return !status()->isHidden(); }));
    EXPECT_EQ(nubo4::Nubo4SDKUtils::loadString("nubo4_string_no_data"), status()->text());
    EXPECT_EQ("didFail:", events.log.back());
    EXPECT_EQ(0, rows());
}

// The first present finds a fresh cache and asks nobody, although a slot id is set. The second,
// one second past the expiry, asks the exchange and falls back on the same five items when that
// fails.
TEST_F(BannerListTest, AnOldCacheAsksTheExchangeAndStillShowsWhenThatFails)
{
    const Json::Value games = records(5);
    cacheGames(games);
    cacheBanners(games);
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "slot-9");
    present();
    EXPECT_EQ(5, rows());
    EXPECT_EQ(0u, platform::CallRecorder::shared().count("exchange", "request"));
    list()->dismissPromotion();

    // Moves the fixture's clock; the stored entry itself is left as it was.
    seconds = Nubo4GameUtils::kExpirySeconds + 1;
    exchangeSdk->setFailure("exchange down");
    present();
    EXPECT_EQ(1u, platform::CallRecorder::shared().count("exchange", "request"));
    // The old items are held back until the exchange's failure arrives through the pump.
    EXPECT_EQ(0, rows());
    ASSERT_TRUE(pumpUntil([this] { return rows() == 5; }));
    EXPECT_TRUE(status()->isHidden());
}

// Images 0 to 20 are 21 entries for 20 places, so 0 is dropped while 1 and 20, the two ends of
// what is kept, are still found.
TEST_F(BannerListTest, TheMemoryCacheKeepsTheNewestTwenty)
{
    present();
    vk::Image* image = vk::Image::withPixels(std::vector<unsigned char>(4 * 4 * 4, 10), 4, 4);
    for (int i = 0; i < 21; ++i) list()->cacheBannerImage("https://b.invalid/" + std::to_string(i), image);
    EXPECT_EQ(20u, list()->cachedBannerCount());
    // The first went; asking for it again queues one read of the image cache, once.
    EXPECT_EQ(nullptr, list()->getBannerImageFromCache("https://b.invalid/0"));
    EXPECT_NE(nullptr, list()->getBannerImageFromCache("https://b.invalid/20"));
    EXPECT_NE(nullptr, list()->getBannerImageFromCache("https://b.invalid/1"));
}

TEST_F(BannerListTest, DismissedWhileDownloadsAndReadsRunNothingReachesTheOldList)
{
    exchangeSdk->setPages({records(30)});
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "slot-9");
    present();
    platform::pumpCallbacks();  // the exchange's page: 20 downloads start
    Nubo4MoreGamesBannerListView* first = list();
    // Makes sure that work really is pending; if the downloads had already finished, the dismissal
    // below would prove nothing.
    ASSERT_GT(first->imageDownloader()->running() + first->imageDownloader()->queued(), 0);
    // A read of a file that vanished, and one that does not decode.
    {
        // Puts plain text where the image cache keeps this URL's file, so the read finds a file
        // but no picture.
        std::ofstream out(nubo4::Nubo4ImageCacheHelper::getFilePathByUrl("https://b.invalid/bad"), std::ios::binary);
        out << "no image";
    }
    // Both lookups return null at once, and their reads are still pending when the list is
    // dismissed.
    EXPECT_EQ(nullptr, first->getBannerImageFromCache("https://b.invalid/bad"));
    EXPECT_EQ(nullptr, first->getBannerImageFromCache("https://b.invalid/missing"));
    // The old pointer is not used after this line.
    first->dismissPromotion();
    EXPECT_EQ(nullptr, list());
    EXPECT_EQ("didDismiss", events.log.back());
    // Whatever was still running finishes into nothing.
    drainUntil([] { return false; }, 300);
    platform::pumpCallbacks();

    // The new list must come up with its own 20 rows, undisturbed by what the old one left behind.
    present();
    ASSERT_NE(nullptr, list());
    EXPECT_EQ(window, list()->superview());
    EXPECT_TRUE(pumpUntil([this] { return rows() == 20; }));
}

}  // namespace

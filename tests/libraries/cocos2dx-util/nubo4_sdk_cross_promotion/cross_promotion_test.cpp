// The cross promotion's data: items from untrusted records, the cache with its expiry and new
// items, the exchange's banner-list loader, the preload through the exchange stand-in with its
// banners downloaded ahead, the more-games request on the publisher server, the present gate
// and the host-engine bridges.
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "nubo4/nubo4_basic_promotion.h"
#include "nubo4/nubo4_unity.h"
#include "nubo4_requests_support.h"
#include "publisher_server/publisher_routes.h"
#include "vk/image.h"

using nubo4::Nubo4ExchangeManager;
using nubo4::Nubo4GameUtils;
using nubo4::Nubo4MGItems;
using testsupport::ScriptedReply;

namespace {

// Takes only will-load and did-load, so one complete load makes exactly two entries. The tests
// wait for a log of size two for that reason.
class PromotionLog : public nubo4::Nubo4BasicPromotionDelegate {
public:
    bool implements(Op op) const override { return op == Op_WillLoad || op == Op_DidLoad; }
    void nubo4BasicPromotionWillLoad(nubo4::Nubo4BasicPromotion*) override { log.push_back("willLoad"); }
    void nubo4BasicPromotionDidLoad(nubo4::Nubo4BasicPromotion*) override { log.push_back("didLoad"); }
    std::vector<std::string> log;
};

// Keeps the sizes of the last report. A count of -1 means the list was absent, 0 that it was
// present but empty, and -2 that no report has come.
class Refresh : public nubo4::Nubo4MoreGamesRefreshDelegate {
public:
    void nubo4MoreGamesDidRefreshData(nubo4::Nubo4MoreGames*, const std::optional<Nubo4MGItems>& items,
                                      const std::optional<Nubo4MGItems>& newItems) override
    {
        ++calls;
        itemCount = items ? static_cast<int>(items->size()) : -1;
        newItemCount = newItems ? static_cast<int>(newItems->size()) : -1;
    }
    int calls = 0;
    int itemCount = -2;
    int newItemCount = -2;
};

class CrossPromotionTest : public nubo4test::RequestTest {
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        auto exchange = std::make_unique<platform::DesktopExchangeSdk>();
        // Not owned: the registry holds the service after the move, and the pointer serves to
        // script its pages and failures.
        exchangeSdk = exchange.get();
        platform::installService<platform::IExchangeSdk>(std::move(exchange));
        server.replyUnder("/banners/", [](const testsupport::RecordedRequest&) {
            return ScriptedReply::text(200, nubo4test::pngBytes(4, 4, 90), "image/png");
        });
    }

    // The singletons and purged helpers go before the base tear-down, and the hooks return to
    // their defaults, so neither items nor hook lambdas over a test's locals carry into the next
    // test.
    void TearDown() override
    {
        nubo4::Nubo4BasicPromotion::destroyInstance();
        nubo4::Nubo4MoreGames::destroyInstance();
        nubo4::Nubo4GameHelper::purge();
        nubo4::Nubo4UnityBannerAd::purge();
        Nubo4ExchangeManager::defaultManager().resetAll();
        nubo4::bannerListHooks() = nubo4::BannerListHooks();
        RequestTest::TearDown();
    }

    // `count` promoters in pages of `perPage`, banners on the loopback server.
    void promoters(int count, int perPage)
    {
        std::vector<Json::Value> pages;
        for (int i = 0; i < count; ++i) {
            // Opens a new page at every multiple of perPage, which must not be zero. For 45
            // records by 15 that is at 0, 15 and 30, three pages.
            if (i % perPage == 0) pages.emplace_back(Json::arrayValue);
            Json::Value record;
            record["promoter"] = 1000 + i;
            record["title"] = "Game " + std::to_string(i);
            record["img"] = server.url("/banners/" + std::to_string(i) + ".png");
            record["url"] = "https://store.nubo4.invalid/app/id" + std::to_string(2000 + i);
            pages.back().append(record);
        }
        exchangeSdk->setPages(pages);
    }

    // Records with nothing but a promoter, for tests that look at identity and order alone.
    static Json::Value gamesOf(std::initializer_list<long long> ids)
    {
        Json::Value games(Json::arrayValue);
        for (long long id : ids) {
            Json::Value record;
            // The cast names one of the JSON library's integer types, since a plain long long can
            // be ambiguous among its constructors.
            record["promoter"] = static_cast<Json::Int64>(id);
            games.append(record);
        }
        return games;
    }

    // Runs the exchange's callbacks and the HTTP completions until the predicate holds.
    template <class Predicate>
    bool pumpUntil(Predicate predicate)
    {
        // Pumping comes before the test of the predicate, so a page delivered in this round
        // already counts.
        return drainUntil([&] {
            platform::pumpCallbacks();
            return predicate();
        });
    }

    // Paths in the order the server got them, with requests to other routes left out.
    std::vector<std::string> bannerRequests() const
    {
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) {
            if (request.path.rfind("/banners/", 0) == 0) paths.push_back(request.path);
        }
        return paths;
    }

    platform::DesktopExchangeSdk* exchangeSdk = nullptr;
};

// Parsing never fails: a field that is missing or of the wrong type becomes empty, and a record
// without a usable promoter gets the id "0". Server records use other keys and take their
// thumbnail address as identity.
TEST_F(CrossPromotionTest, RecordsOfAnyShapeGiveItemsWithEmptyFields)
{
    Json::Value record = nubo4test::SdkTest::parse(
        R"({"promoter": "77", "title": 5, "description": "d", "ad_words": ["x"], "img": "http://i.invalid/a.png",
            "url": "u", "provider": null})");
    nubo4::Nubo4ExchangeMGItem item = nubo4::Nubo4ExchangeMGItem::initWithJSON(record);
    // A promoter given as a string is accepted just like a number.
    EXPECT_EQ("77", item.gameId);
    EXPECT_EQ("", item.title) << "a number is no title";
    // The record does have a "description", but the exchange item does not take its short
    // description from it.
    EXPECT_EQ("", item.shortDescription);
    EXPECT_EQ("http://i.invalid/a.png", item.bannerImageUrl);
    // One "img" fills both the banner and the interstitial address.
    EXPECT_EQ("http://i.invalid/a.png", item.interstitialImageUrl);
    EXPECT_EQ("u", item.link);
    EXPECT_EQ("", item.provider);
    // Covers records that are no objects at all as well as a promoter that is itself an object.
    for (const Json::Value& odd : nubo4test::SdkTest::parse(R"([{}, [], 7, "x", null, {"promoter": {"a": 1}}])")) {
        const nubo4::Nubo4ExchangeMGItem item0 = nubo4::Nubo4ExchangeMGItem::initWithJSON(odd);
        EXPECT_EQ("0", item0.gameId) << nubo4::writeJson(odd);
        EXPECT_EQ("", item0.title);
    }

    const nubo4::Nubo4MGItem fromServer = nubo4::Nubo4MGItem::initWithJSON(nubo4test::SdkTest::parse(
        R"({"title": "T", "thumbnail": "https://t.invalid/i.png", "description_short": "s",
            "interstital_image": "https://t.invalid/f.png", "extra": "x", "supported_layout_types": "6", "source": "p"})"));
    EXPECT_EQ("https://t.invalid/i.png", fromServer.gameId);
    EXPECT_EQ("https://t.invalid/i.png", fromServer.bannerImageUrl);
    EXPECT_EQ("s", fromServer.shortDescription);
    EXPECT_EQ("https://t.invalid/f.png", fromServer.interstitialImageUrl);
    // The layout types arrive as the string "6" and are read as a number.
    EXPECT_EQ(6, fromServer.supportedLayoutTypes);
    EXPECT_EQ("p", fromServer.provider);

    // A cache written from server records still reads back as exchange items, "0" for identity.
    Json::Value entry;
    // Appending to a missing member turns it into a list, so no empty array has to be set first.
    entry["games"].append(fromServer.originalData);
    Nubo4GameUtils::saveMoreGamesData(entry);
    const auto cached = Nubo4GameUtils::loadMoreGamesData(true);
    ASSERT_TRUE(cached.has_value());
    ASSERT_EQ(1u, cached->size());
    // The cache is read by the exchange parser, which looks for "promoter". A server record has
    // none, so its identity is lost, while the title survives because both kinds use the same key.
    EXPECT_EQ("0", (*cached)[0].gameId);
    EXPECT_EQ("T", (*cached)[0].title);
}

// The expiry is the save time plus 1800 whole seconds. A load with true honours it, and a load
// with false returns the items at any age.
TEST_F(CrossPromotionTest, TheCacheExpiresAfterItsSecond)
{
    EXPECT_FALSE(Nubo4GameUtils::loadMoreGamesData(false).has_value()) << "nothing stored";
    Json::Value entry;
    entry["games"] = gamesOf({1, 2});
    Nubo4GameUtils::saveMoreGamesData(entry);
    const Json::Value stored = nubo4::Nubo4SDKUtils::loadDataFromPersistence(Nubo4GameUtils::kMoreGamesKey, true);
    EXPECT_EQ(static_cast<Json::Int64>(nubo4test::kNow) + 1800, stored["expiration"].asInt64());

    // The clock's fraction is dropped before comparing: 1800.9 counts as 1800, which equals the
    // expiry and is still good, while 1801 is past it.
    seconds = 1800.9;  // still the second it expires in
    EXPECT_TRUE(Nubo4GameUtils::loadMoreGamesData(true).has_value());
    seconds = 1801;
    EXPECT_FALSE(Nubo4GameUtils::loadMoreGamesData(true).has_value());
    // The raw form obeys the same expiry but signals it with a JSON null instead of an empty
    // optional.
    EXPECT_TRUE(Nubo4GameUtils::loadMoreGamesRawData(true).isNull());
    EXPECT_EQ(2u, Nubo4GameUtils::loadMoreGamesData(false)->size()) << "without the test, whatever its age";

    // An expiration that is no integer counts as absent; so does a "games" that is no list.
    seconds = 0;
    // A number in quotes, a boolean, an object, and a double far beyond 64 bits. Each must be
    // turned down without a conversion error.
    for (const char* expiration : {"\"99999999999\"", "true", "{}", "1.5e300"}) {
        Json::Value odd = stored;
        // The value is parsed as the only element of a list and taken out again. The unsigned 0u
        // matches the index overload exactly, where a plain 0 could also be read as a null string
        // pointer.
        odd["expiration"] = nubo4test::SdkTest::parse(std::string("[") + expiration + "]")[0u];
        nubo4::Nubo4SDKUtils::saveDataToPersistence(Nubo4GameUtils::kMoreGamesKey, &odd);
        EXPECT_FALSE(Nubo4GameUtils::loadMoreGamesData(true).has_value()) << expiration;
        // The entry is still there: only the test of its age fails, not the games in it.
        EXPECT_TRUE(Nubo4GameUtils::loadMoreGamesData(false).has_value()) << expiration;
    }
    // Starts from the valid entry, so the wrong type of "games" is the only thing that can make
    // the load fail.
    Json::Value noList = stored;
    noList["games"] = "many";
    nubo4::Nubo4SDKUtils::saveDataToPersistence(Nubo4GameUtils::kMoreGamesKey, &noList);
    EXPECT_FALSE(Nubo4GameUtils::loadMoreGamesData(false).has_value());
    Nubo4GameUtils::saveMoreGamesData(Json::Value("not a dictionary"));
    EXPECT_FALSE(Nubo4GameUtils::loadMoreGamesData(false).has_value()) << "ignored";
}

// Three lists meet here: the items offered now, the cache of the last load, and the new items
// stored earlier. An offered item is new when the cache does not know it, or when it was stored as
// new before.
TEST_F(CrossPromotionTest, NewItemsComeBeforeTheStoredOnesThatAreStillOffered)
{
    // Goes through the exchange parser, so the ids come out as strings: 5 becomes "5".
    auto items = [](std::initializer_list<long long> ids) {
        Nubo4MGItems result;
        for (const Json::Value& record : gamesOf(ids))
            result.push_back(nubo4::Nubo4ExchangeMGItem::initWithJSON(record));
        return result;
    };
    auto ids = [](const Nubo4MGItems& list) {
        std::vector<std::string> result;
        for (const auto& item : list) result.push_back(item.gameId);
        return result;
    };
    Nubo4GameUtils::saveMoreGamesNewItems(items({9}));
    // With nothing cached there is nothing to compare with, so all the offered items come back.
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), ids(Nubo4GameUtils::checkMoreGamesNewItems(items({1, 2}))));
    EXPECT_FALSE(Nubo4GameUtils::loadMoreGamesNewItems().has_value()) << "an empty cache removes the stored ones";

    Json::Value entry;
    entry["games"] = gamesOf({1, 2, 3});
    Nubo4GameUtils::saveMoreGamesData(entry);
    Nubo4GameUtils::saveMoreGamesNewItems(items({3, 7, 2}));
    // 5 and 4 are not in the cache and lead in the order given. 2 is cached, yet also stored as
    // new and still offered, so it follows. 3 and 7 are stored but no longer offered, so they drop
    // out.
    EXPECT_EQ((std::vector<std::string>{"5", "4", "2"}), ids(Nubo4GameUtils::checkMoreGamesNewItems(items({5, 2, 4}))))
        << "unknown ones in the given order, then stored ones that are offered";
    const auto stored = Nubo4GameUtils::loadMoreGamesNewItems();
    ASSERT_TRUE(stored.has_value());
    // The check only computes a result; saving it would be up to the caller.
    EXPECT_EQ(3u, stored->size()) << "nothing stored by the check";

    EXPECT_EQ(2u, Nubo4GameUtils::filterMoreGamesItemsByLayoutType(3, items({1, 2}))->size());
    // An absent list stays absent and does not turn into an empty one, so callers can still tell
    // the two apart.
    EXPECT_FALSE(Nubo4GameUtils::filterMoreGamesItemsByLayoutType(3, std::nullopt).has_value());
}

// There is one loader, kept for as long as the slot id stays the same. A new id replaces it, and
// an id of fewer than two characters gives none and clears the manager.
TEST_F(CrossPromotionTest, TheLoaderFollowsTheSlotId)
{
    EXPECT_EQ(nullptr, Nubo4ExchangeManager::bannerListLoader()) << "no slot id";
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "7");
    EXPECT_EQ(nullptr, Nubo4ExchangeManager::bannerListLoader()) << "one character counts as none";
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "slot-a");
    nubo4::Nubo4ExchangeLoader* first = Nubo4ExchangeManager::bannerListLoader();
    ASSERT_NE(nullptr, first);
    // The same id gives the same object back, not a second loader.
    EXPECT_EQ(first, Nubo4ExchangeManager::bannerListLoader());
    platform::CallRecord made;
    ASSERT_TRUE(platform::CallRecorder::shared().last("exchange", "createLoader", &made));
    EXPECT_EQ("", made.arguments.getString("appKey"));
    EXPECT_EQ("slot-a", made.arguments.getString("slotId"));
    EXPECT_EQ(43, made.arguments.getInt("viewType"));
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "slot-b");
    EXPECT_NE(nullptr, Nubo4ExchangeManager::bannerListLoader());
    // The replaced loader is held by the autorelease pool until it is emptied, so the count drops
    // only after this call.
    cocos2d::CCPoolManager::getInstance()->finalize();
    EXPECT_EQ(1u, exchangeSdk->loaderCount()) << "the old loader went";
    // Gives the manager something to lose, so that the reset below can be seen.
    Nubo4ExchangeManager::setPromoters(gamesOf({1}));
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "");
    EXPECT_EQ(nullptr, Nubo4ExchangeManager::bannerListLoader());
    EXPECT_TRUE(Nubo4ExchangeManager::promoters().isNull()) << "reset";
    // The reset, too, only lets go of the loader; emptying the pool destroys it.
    cocos2d::CCPoolManager::getInstance()->finalize();
    EXPECT_EQ(0u, exchangeSdk->loaderCount());
}

// Follows one preload from the first page to the files on disk. Three pages of 15 are joined into
// one list of 45, saved with an expiry, and the banners of the first 30 items are fetched, except
// the one already cached.
TEST_F(CrossPromotionTest, ThePreloadTakesEveryPageCachesThemAndDownloadsThirtyBannersOnWifi)
{
    promoters(45, 15);
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "slot-a");
    // One banner is cached already, one item has a banner that is no web address.
    nubo4::Nubo4ImageCacheHelper::cacheImage(server.url("/banners/3.png"),
                                             vk::Image::withPixels(std::vector<unsigned char>(16, 1), 2, 2), false);
    PromotionLog delegate;
    nubo4::Nubo4BasicPromotion* promotion = nubo4::Nubo4BasicPromotion::defaultPromotion();
    promotion->setDelegate(&delegate);
    nubo4::Nubo4BasicPromotionPreload();
    // Will-load is reported within the call itself, before any page has been delivered.
    EXPECT_EQ((std::vector<std::string>{"willLoad"}), delegate.log);
    ASSERT_TRUE(pumpUntil([&] { return delegate.log.size() == 2; }));
    // One request for each page, so a loader that stopped after the first would give 1 here.
    EXPECT_EQ(3, exchangeSdk->requestsServed()) << "page by page";
    const Json::Value stored = nubo4::Nubo4SDKUtils::loadDataFromPersistence(Nubo4GameUtils::kMoreGamesKey, true);
    ASSERT_EQ(45u, stored["games"].size());
    // The first and last promoters show that the pages were joined in order, with none lost or
    // repeated at a page border.
    EXPECT_EQ(1000, stored["games"][0u]["promoter"].asInt());
    EXPECT_EQ(1044, stored["games"][44u]["promoter"].asInt());
    EXPECT_EQ(static_cast<Json::Int64>(nubo4test::kNow) + 1800, stored["expiration"].asInt64());
    EXPECT_EQ(45u, Nubo4ExchangeManager::promoters().size());

    ASSERT_NE(nullptr, promotion->downloader());
    // Waits for the requests and for an idle downloader. Either alone could hold too early: the
    // downloader may be idle before it starts, and 29 requests may have arrived while replies are
    // still on their way.
    ASSERT_TRUE(pumpUntil([&] {
        return bannerRequests().size() >= 29 && promotion->downloader()->running() == 0 &&
               promotion->downloader()->queued() == 0;
    }));
    // Downloaded files are written in the background, so the look into the cache below has to wait
    // for them.
    nubo4::Nubo4ImageCacheHelper::waitForWrites();
    const std::vector<std::string> fetched = bannerRequests();
    EXPECT_EQ(29u, fetched.size()) << "the first 30 items but the one cached";
    // Items count from 0, so 29 is the last banner fetched ahead and 30 the first left out.
    EXPECT_EQ(fetched.end(), std::find(fetched.begin(), fetched.end(), "/banners/30.png"));
    EXPECT_TRUE(nubo4::Nubo4ImageCacheHelper::isImageCached(server.url("/banners/29.png")));

    // On a mobile network nothing is downloaded ahead.
    server.clearRequests();
    // With the image cache emptied, the missing downloads can only be due to the mobile network,
    // not to banners found on disk.
    nubo4::Nubo4ImageCacheHelper::clearAll();
    reachability->setStatus(platform::NetworkStatus_Mobile);
    // Without this the old two entries would satisfy the wait at once.
    delegate.log.clear();
    promotion->loadData();
    ASSERT_TRUE(pumpUntil([&] { return delegate.log.size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"willLoad", "didLoad"}), delegate.log);
    EXPECT_TRUE(bannerRequests().empty());
}

// The first load leaves four records in the cache although none of their banners can be fetched;
// the second part relies on those four.
TEST_F(CrossPromotionTest, BannersOnlyOverHttpAndFailuresFallBackToTheCache)
{
    onlineParameters->set(Nubo4ExchangeManager::kSlotIdParameter, "slot-a");
    Json::Value page(Json::arrayValue);
    // Neither http nor https in any of them, and one is empty.
    for (const char* img : {"file:///etc/passwd", "ftp://x.invalid/a.png", "", "javascript:1"}) {
        Json::Value record;
        record["img"] = img;
        page.append(record);
    }
    exchangeSdk->setPages({page});
    PromotionLog delegate;
    nubo4::Nubo4BasicPromotion* promotion = nubo4::Nubo4BasicPromotion::defaultPromotion();
    promotion->setDelegate(&delegate);
    promotion->loadData();
    ASSERT_TRUE(pumpUntil([&] { return delegate.log.size() == 2; }));
    // The downloader is created only when there is something to fetch, so it must be tested for
    // null before use.
    EXPECT_EQ(nullptr, promotion->downloader()) << "nothing to download";

    // The more-games facade hears the cache when the exchange fails.
    exchangeSdk->setFailure("offline");
    // A list of one default-constructed item; only its count matters here.
    Nubo4GameUtils::saveMoreGamesNewItems(Nubo4MGItems(1));
    Refresh* refresh = new Refresh();
    nubo4::Nubo4MoreGames::defaultInstance()->refreshData(refresh);
    ASSERT_TRUE(pumpUntil([&] { return refresh->calls == 1; }));
    // The four records cached by the load above, delivered although the exchange now fails.
    EXPECT_EQ(4, refresh->itemCount);
    EXPECT_EQ(1, refresh->newItemCount);
    // The facade lets go of its delegate after one report. The receiver is deleted on the next
    // line, so a pointer kept beyond that would dangle.
    EXPECT_EQ(nullptr, nubo4::Nubo4MoreGames::defaultInstance()->refreshDelegate()) << "once";
    delete refresh;
}

// Runs the request against the publisher server's real routes, then parses replies by hand to
// cover shapes those routes do not send.
TEST_F(CrossPromotionTest, TheMoreGamesRequestOnThePublisherServer)
{
    publisherserver::Seed seed;
    std::string error;
    ASSERT_TRUE(publisherserver::loadSeed(KELMORA_PUBLISHER_SEED_DIR, &seed, &error)) << error;
    // Adds the app to the seed before the routes are built from it, so that they know this app's
    // secret.
    seed.apps["key-7"] = nubo4test::kSecret;
    publisherserver::Routes routes(server, seed);

    nubo4::Nubo4MoreGames* moreGames = nubo4::Nubo4MoreGames::defaultInstance();
    nubo4::Nubo4GameHelper::defaultInstance()->netGetMoreGames(moreGames);
    // The call returns before the reply arrives; the filled cache is the sign that it has been
    // handled.
    ASSERT_TRUE(drainUntil([] { return Nubo4GameUtils::loadMoreGamesData(false).has_value(); }));
    const auto requests = server.requests("/2/games/moregames.json");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("ios", requests[0].param("platform"));
    EXPECT_FALSE(requests[0].param("access_token").empty());
    const Json::Value raw = Nubo4GameUtils::loadMoreGamesRawData(true);
    ASSERT_EQ(2u, raw.size()) << "the reply is cached as it came";
    EXPECT_EQ("Harbour Lights", raw[0u]["title"].asString());

    // The parsed reply: server items in order, or the dictionary itself.
    nubo4::Nubo4GameHelper* helper = nubo4::Nubo4GameHelper::defaultInstance();
    auto* list =
        dynamic_cast<nubo4::Nubo4MGItemList*>(helper->parseResponse(200, nubo4test::SdkTest::parse(seed.moreGames)));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(2u, list->items.size());
    // The second server item is known by its icon's address, as server records have no promoter.
    EXPECT_EQ("https://games.nubo4.invalid/orchard/icon.png", list->items[1].gameId);
    // An empty list and a "games" that is no list both give null rather than an empty result, so
    // the caller has one case to test.
    EXPECT_EQ(nullptr, helper->parseResponse(200, nubo4test::SdkTest::parse(R"({"games": []})")));
    EXPECT_EQ(nullptr, helper->parseResponse(200, nubo4test::SdkTest::parse(R"({"games": "x"})")));
    // The same body that parsed above gives null under 201: the first argument selects how a reply
    // is read.
    EXPECT_EQ(nullptr, helper->parseResponse(201, nubo4test::SdkTest::parse(seed.moreGames)));

    // A request starts from no parameters; its loader reports to the helper and hands the
    // result to the receiver.
    EXPECT_TRUE(nubo4::Nubo4GameHelper::generatePublicParams().empty());
    nubo4::Nubo4HttpLoader* loader = helper->createHttpLoader(201, moreGames);
    EXPECT_EQ(201, loader->loaderId());
    // Both sides are compared as the same base class. The cast adjusts the address where the
    // helper has more than one base.
    EXPECT_EQ(static_cast<cocos2d::CCObject*>(helper), loader->delegate());
    EXPECT_EQ(static_cast<cocos2d::CCObject*>(moreGames), loader->appDelegate());
    // The loader belongs to whoever created it and was never started, so it is released here.
    loader->release();
}

// Three things in turn: present closes an open list before showing another, the online parameter
// can switch it off, and the click record carries the access token while the console does not.
TEST_F(CrossPromotionTest, ThePresentGateAndTheClickInfoKeepTheTokenOutOfTheLog)
{
    std::vector<std::string> shown;
    // The log doubles as the state: once it has an entry, a list counts as shown. The first
    // present therefore only shows, and the second dismisses before it shows.
    nubo4::bannerListHooks().isShown = [&] { return !shown.empty(); };
    nubo4::bannerListHooks().dismiss = [&] { shown.push_back("dismiss"); };
    nubo4::bannerListHooks().show = [&](vk::View*, nubo4::Nubo4BasicPromotion* p) {
        // Tells apart a call that passes the promotion on from one that passes null.
        shown.push_back(p ? "show" : "show without promotion");
    };
    nubo4::Nubo4BasicPromotion* promotion = nubo4::Nubo4BasicPromotion::defaultPromotion();
    promotion->present();
    promotion->present();
    EXPECT_EQ((std::vector<std::string>{"show", "dismiss", "show"}), shown) << "an open list is closed first";
    onlineParameters->set("Nubo4SDK_GMG", "OFF");
    // Also makes the list count as closed again, so the only thing left to stop the next present
    // is the parameter.
    shown.clear();
    console.clear();
    promotion->present();
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(std::string::npos,
              console.find("[Nubo4BasicPromotion present]: Basic Promotion function is disabled!!!"));

    issueTokens();
    nubo4::Nubo4GameHelper::defaultInstance()->netGetMoreGames(nubo4::Nubo4MoreGames::defaultInstance());
    // The request needs an access token and so obtains one; the record below cannot contain it
    // earlier.
    ASSERT_TRUE(drainUntil([] { return !nubo4::Nubo4AuthManager::defaultInstance()->accessToken().empty(); }));
    nubo4::Nubo4MGItem item;
    item.extra = "e";
    item.hasExtra = true;
    const std::string info = Nubo4GameUtils::getMoreGamesDataLoggingInfo(item, 2);
    // Four characters of Base64 decode to at most three bytes, so a buffer as long as the input is
    // big enough.
    std::string decoded(info.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&decoded[0]),
                                  reinterpret_cast<const unsigned char*>(info.data()), static_cast<int>(info.size()));
    ASSERT_GT(n, 0);
    // EVP_DecodeBlock counts padding as zero bytes, so the text is cut after the first closing
    // brace. That works only while the record has no nested object and no brace in its values.
    decoded.resize(decoded.find('}') + 1);
    const Json::Value record = nubo4test::SdkTest::parse(decoded);
    EXPECT_EQ("key-7", record["app_key"].asString());
    // The record names the game it is reported for by the app key.
    EXPECT_EQ("key-7", record["target_game_id"].asString());
    EXPECT_EQ("tok-1", record["access_token"].asString());
    EXPECT_EQ("2.0.10", record["sdk_version"].asString());
    EXPECT_EQ("2.0", record["api_version"].asString());
    EXPECT_EQ(2, record["layout_type"].asInt());
    EXPECT_EQ("e", record["extra"].asString());
    EXPECT_EQ("Kelmora", record["source_game_name"].asString());
    EXPECT_EQ(std::string::npos, console.find("tok-1")) << "the token never reaches a log";
}

// Each bridge turns delegate calls into messages for one object and method of the host engine, and
// stays silent while no names are set.
TEST_F(CrossPromotionTest, BridgesSendTheirCodesToTheHostEngine)
{
    auto messages = [] {
        std::vector<std::string> result;
        for (const auto& r : platform::CallRecorder::shared().records("hostengine", "UnitySendMessage")) {
            result.push_back(r.arguments.getString("object") + "." + r.arguments.getString("method") + " " +
                             r.arguments.getString("message"));
        }
        // Reading also clears the recorder, so each call returns only the messages sent since the
        // one before.
        platform::CallRecorder::shared().clear();
        return result;
    };
    nubo4::Nubo4UnityBasicPromotion bridge;
    nubo4::Nubo4BasicPromotion* promotion = nubo4::Nubo4BasicPromotion::defaultPromotion();
    promotion->setDelegate(&bridge);
    promotion->loadData();
    EXPECT_TRUE(messages().empty()) << "no names, no message";
    bridge.setCallBack("Ads", "OnPromotion");
    promotion->loadData();
    // A load without items still counts as loaded for the bridge and sends its code, 1.
    promotion->didLoadMGData(std::nullopt);
    bridge.nubo4BasicPromotionWillBeginAction(promotion, true);
    EXPECT_EQ((std::vector<std::string>{"Ads.OnPromotion {\"what\":0}", "Ads.OnPromotion {\"what\":1}",
                                        "Ads.OnPromotion {\"what\":5}"}),
              messages());
    // After the removal the bridge is still the delegate but has no names, so it is silent again.
    bridge.removeCallBack();
    promotion->loadData();
    EXPECT_TRUE(messages().empty());

    nubo4::Nubo4UnityMoreGames moreGames;
    moreGames.setCallBack("Menu", "OnMoreGames");
    EXPECT_TRUE(moreGames.implements(nubo4::Nubo4BasicPromotionDelegate::Op_DidDismiss));
    EXPECT_FALSE(moreGames.implements(nubo4::Nubo4BasicPromotionDelegate::Op_WillLoad));
    moreGames.nubo4BasicPromotionDidDismiss(promotion);
    // Codes belong to their bridge: 0 means dismissed here, but will-load in the promotion bridge
    // above.
    EXPECT_EQ((std::vector<std::string>{"Menu.OnMoreGames {\"what\":0}"}), messages());

    // Banner placement by flags: left/right/centre, top/bottom/centre.
    const vk::Size screen(480, 320), ad(320, 50);
    // Offsets 5 and 7 count from the chosen edge: right and bottom give 480 - 320 - 5 = 155 and
    // 320 - 50 - 7 = 263. Centring adds them to half the free space, 160 / 2 + 5 = 85 and 270 / 2
    // + 7 = 142. With left and right both set, left wins, and an axis without a flag stays at 0,
    // offset ignored.
    const struct {
        int align;
        float x, y;
    } places[] = {
        {nubo4::kUnityAlignLeft | nubo4::kUnityAlignTop, 5, 7},
        {nubo4::kUnityAlignRight | nubo4::kUnityAlignBottom, 480 - 320 - 5, 320 - 50 - 7},
        {nubo4::kUnityAlignCenterX | nubo4::kUnityAlignCenterY, 5 + 80, 7 + 135},
        {nubo4::kUnityAlignLeft | nubo4::kUnityAlignRight, 5, 0},
        {0, 0, 0},
    };
    for (const auto& p : places) {
        const vk::Point origin = nubo4::Nubo4UnityBannerAd::placement(p.align, 5, 7, screen, ad);
        EXPECT_FLOAT_EQ(p.x, origin.x) << p.align;
        EXPECT_FLOAT_EQ(p.y, origin.y) << p.align;
    }
}

}  // namespace

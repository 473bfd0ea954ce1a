/*
 * Fetches the list of promoted games from the exchange loader, stores it, and serves it to two
 * front ends, the basic promotion and the more-games page. A request starts in requestFromLoader,
 * which registers the object as the loader's delegate. The answer arrives in
 * exchangeLoaderFinished, which asks for further promoters until the loader has them all, then
 * saves the list and calls didLoadMGData. A failed request falls back to the stored list through
 * dispatchRefreshEvent. Both front ends are shared instances made on first use and let go by
 * destroyInstance, and they open the list screen through bannerListHooks, whose functions may be
 * unset.
 */
#include "nubo4/nubo4_basic_promotion.h"

#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "vk/image.h"

namespace nubo4 {

namespace {

bool isHttpUrl(const std::string& url)
{
    auto startsWith = [&url](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    return startsWith("http://") || startsWith("https://");
}

// Returned by reference so that defaultPromotion can fill the slot and destroyInstance can empty
// it.
Nubo4BasicPromotion*& promotionInstance()
{
    static Nubo4BasicPromotion* instance = nullptr;
    return instance;
}

Nubo4MoreGames*& moreGamesInstance()
{
    static Nubo4MoreGames* instance = nullptr;
    return instance;
}

}  // namespace

BannerListHooks& bannerListHooks()
{
    static BannerListHooks hooks;
    return hooks;
}

// ---- Nubo4PromotionBase ----

Nubo4PromotionBase::~Nubo4PromotionBase()
{
    if (Nubo4ExchangeLoader* loader = Nubo4ExchangeManager::defaultManager().loader()) loader->clearDelegate(this);
    if (m_downloader) {
        // Pending downloads are cancelled before this object gives up its reference to the
        // downloader.
        m_downloader->cancelAll();
        m_downloader->release();
    }
}

void Nubo4PromotionBase::requestFromLoader()
{
    Nubo4ExchangeLoader* loader = Nubo4ExchangeManager::bannerListLoader();
    if (!loader) return;
    loader->setDelegate(this);
    loader->requestPromoters();
}

void Nubo4PromotionBase::exchangeLoaderFinished(int)
{
    Nubo4ExchangeLoader* loader = Nubo4ExchangeManager::bannerListLoader();
    if (!loader) return;
    // Runs once per answer: while promoters are outstanding it only sends the next request, so
    // nothing is saved or announced from a partial list.
    if (!loader->allPromotersLoaded()) {
        loader->requestMorePromoters();
        return;
    }
    const Json::Value promoters = loader->promoters();
    Nubo4ExchangeManager::setPromoters(promoters);
    Nubo4MGItems items;
    for (const Json::Value& record : promoters) items.push_back(Nubo4ExchangeMGItem::initWithJSON(record));
    Json::Value data(Json::objectValue);
    data["games"] = promoters;
    Nubo4GameUtils::saveMoreGamesData(data);
    // didLoadMGData can run delegate code that destroys this instance, so the object is held until
    // the call is over.
    vk::CallGuard keep(this);
    didLoadMGData(items);
}

void Nubo4PromotionBase::exchangeLoaderFailed(int, const std::string& error)
{
    NUBO4_LOG_DEBUG("exchange request failed: " + error);
    vk::CallGuard keep(this);
    dispatchRefreshEvent(Nubo4GameUtils::loadMoreGamesData(false), Nubo4GameUtils::loadMoreGamesNewItems());
}

// Looks at the first kMaxBannersAhead entries only. Entries skipped as cached or not http still
// use up that allowance, so fewer downloads may start than the limit permits.
void Nubo4PromotionBase::preloadBanners(const std::optional<Nubo4MGItems>& items)
{
    if (!items || Nubo4SDKUtils::currentNetworkType() != "wifi") return;
    std::vector<std::string> urls;
    for (size_t i = 0; i < items->size() && i < kMaxBannersAhead; ++i) {
        const std::string& url = (*items)[i].bannerImageUrl;
        if (isHttpUrl(url) && !Nubo4ImageCacheHelper::isImageCached(url)) urls.push_back(url);
    }
    // With nothing to fetch, no downloader is created.
    if (urls.empty()) return;
    if (!m_downloader) {
        m_downloader = new Nubo4ImageDownloader();
        m_downloader->addDelegate(this);
    }
    for (const std::string& url : urls) m_downloader->addTask(url);
}

void Nubo4PromotionBase::nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader*, vk::Image* image,
                                                              const std::string& url)
{
    Nubo4ImageCacheHelper::cacheImage(url, image, true);
}

// ---- Nubo4BasicPromotion ----

Nubo4BasicPromotion* Nubo4BasicPromotion::defaultPromotion()
{
    // The slot owns the reference that comes from new; destroyInstance releases it, and the next
    // call here builds a fresh object.
    if (!promotionInstance()) promotionInstance() = new Nubo4BasicPromotion();
    return promotionInstance();
}

void Nubo4BasicPromotion::destroyInstance()
{
    if (promotionInstance()) promotionInstance()->release();
    promotionInstance() = nullptr;
}

// Differs from refreshData by telling the delegate first that a load is about to start.
void Nubo4BasicPromotion::loadData()
{
    tell(Nubo4BasicPromotionDelegate::Op_WillLoad,
         [this](Nubo4BasicPromotionDelegate* d) { d->nubo4BasicPromotionWillLoad(this); });
    refreshData();
}

void Nubo4BasicPromotion::refreshData()
{
    requestFromLoader();
}

void Nubo4BasicPromotion::present()
{
    BannerListHooks& list = bannerListHooks();
    // A list already on screen is closed before the feature test, so it goes away even when the
    // feature turns out to be disabled.
    if (list.isShown && list.isShown() && list.dismiss) list.dismiss();
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kCrossPromotion);
    if (Nubo4SDKFeatureManager::isFeatureEnabled(Nubo4SDKFeatureManager::kFeatureMoreGames)) {
        if (list.show) list.show(Nubo4SDKUtils::rootView(), this);
    } else {
        Nubo4LogCenter::log4Release(logPrefix("-[Nubo4BasicPromotion present]", 126),
                                    "[Nubo4BasicPromotion present]: Basic Promotion function is disabled!!!");
    }
}

void Nubo4BasicPromotion::didLoadMGData(const std::optional<Nubo4MGItems>& items)
{
    tell(Nubo4BasicPromotionDelegate::Op_DidLoad,
         [this](Nubo4BasicPromotionDelegate* d) { d->nubo4BasicPromotionDidLoad(this); });
    preloadBanners(items);
}

void Nubo4BasicPromotionPreload()
{
    Nubo4BasicPromotion::defaultPromotion()->loadData();
}

// ---- Nubo4MoreGames ----

Nubo4MoreGames* Nubo4MoreGames::defaultInstance()
{
    if (!moreGamesInstance()) moreGamesInstance() = new Nubo4MoreGames();
    return moreGamesInstance();
}

void Nubo4MoreGames::destroyInstance()
{
    if (moreGamesInstance()) moreGamesInstance()->release();
    moreGamesInstance() = nullptr;
}

void Nubo4MoreGames::showMoreGamesOnView(vk::View* view, bool)
{
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kCrossPromotion);
    if (bannerListHooks().show) bannerListHooks().show(view, nullptr);
}

void Nubo4MoreGames::refreshData(Nubo4MoreGamesRefreshDelegate* delegate)
{
    m_refreshDelegate.set(delegate);
    requestFromLoader();
}

// The delegate serves one refresh: it is cleared after the call, so a later event finds none until
// refreshData sets another.
void Nubo4MoreGames::dispatchRefreshEvent(const std::optional<Nubo4MGItems>& items,
                                          const std::optional<Nubo4MGItems>& newItems)
{
    if (Nubo4MoreGamesRefreshDelegate* delegate = m_refreshDelegate.get()) {
        vk::CallGuard keep(delegate);
        delegate->nubo4MoreGamesDidRefreshData(this, items, newItems);
    }
    m_refreshDelegate.set(nullptr);
}

void Nubo4MoreGames::didLoadMGData(const std::optional<Nubo4MGItems>& items)
{
    preloadBanners(items);
}

// Answers to other requests are ignored by id. A failed request still dispatches the stored list,
// so the delegate is not left waiting.
void Nubo4MoreGames::onNubo4RequestComplete(const Nubo4SDKResponse& response)
{
    if (response.requestId() != Nubo4GameHelper::kMoreGamesRequestId) return;
    vk::CallGuard keep(this);
    if (!response.success()) {
        dispatchRefreshEvent(Nubo4GameUtils::loadMoreGamesData(false), Nubo4GameUtils::loadMoreGamesNewItems());
        return;
    }
    // Null when the parsed object is absent or of another type; the raw response is then saved all
    // the same, but no items are passed on.
    auto* list = dynamic_cast<Nubo4MGItemList*>(response.parsedObj());
    Nubo4MGItems items;
    if (list) {
        for (const Nubo4MGItem& item : list->items) {
            Nubo4ExchangeMGItem exchangeItem;
            // Assigns just the base part, so fields that exist only in the exchange item keep
            // their initial values.
            static_cast<Nubo4MGItem&>(exchangeItem) = item;
            items.push_back(exchangeItem);
        }
        Nubo4GameUtils::checkMoreGamesNewItems(items);
    }
    Nubo4GameUtils::saveMoreGamesData(response.response());
    if (list) didLoadMGData(items);
}

void Nubo4MoreGames::alertViewDidDismiss(vk::AlertView* alert, int)
{
    if (!alert || alert->tag() != kNoNetworkAlertTag) return;
    vk::CallGuard keep(this);
    if (Nubo4MoreGamesDelegate* d = m_delegate.get()) d->nubo4MoreGamesDidExitWithResult(kMoreGamesNetworkUnavailable);
    // Gives up the shared instance, which may be this very object; the guard above keeps it valid
    // until the method returns.
    destroyInstance();
}

}  // namespace nubo4

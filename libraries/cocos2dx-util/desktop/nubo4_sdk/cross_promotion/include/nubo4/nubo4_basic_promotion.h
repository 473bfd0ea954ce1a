#pragma once
// The entry objects of the cross promotion: Nubo4BasicPromotion preloads the promoted games
// from the exchange (page by page, then cached and their banners downloaded ahead on Wi-Fi)
// and presents the more-games banner list behind the online switch "Nubo4SDK_GMG";
// Nubo4MoreGames is its sibling facade with a refresh delegate. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "CCObject.h"
#include "nubo4/nubo4_image_cache.h"
#include "nubo4/nubo4_more_games.h"
#include "platform/exchange_sdk.h"
#include "vk/alert_view.h"
#include "vk/weak.h"
#include "zkutil/retained_listener.h"

namespace vk {
class View;
}

namespace nubo4 {

class Nubo4BasicPromotion;
class Nubo4MoreGames;

// Every operation is optional: the promotion asks implements() before it calls.
class Nubo4BasicPromotionDelegate : public vk::WeakTarget {
public:
    enum Op {
        Op_WillLoad,
        Op_DidLoad,
        Op_WillPresent,
        Op_DidDismiss,
        Op_WillBeginAction,
        Op_DidFail,
    };
    virtual bool implements(Op op) const
    {
        (void)op;
        return false;
    }
    virtual void nubo4BasicPromotionWillLoad(Nubo4BasicPromotion* promotion) { (void)promotion; }
    virtual void nubo4BasicPromotionDidLoad(Nubo4BasicPromotion* promotion) { (void)promotion; }
    virtual void nubo4BasicPromotionWillPresent(Nubo4BasicPromotion* promotion) { (void)promotion; }
    virtual void nubo4BasicPromotionDidDismiss(Nubo4BasicPromotion* promotion) { (void)promotion; }
    virtual void nubo4BasicPromotionWillBeginAction(Nubo4BasicPromotion* promotion, bool willLeaveApplication)
    {
        (void)promotion;
        (void)willLeaveApplication;
    }
    // error "" when the banner list found no data.
    virtual void nubo4BasicPromotionDidFailWithError(Nubo4BasicPromotion* promotion, const std::string& error)
    {
        (void)promotion;
        (void)error;
    }
};

// Result codes of nubo4MoreGamesDidExitWithResult.
enum {
    kMoreGamesClosed = 0,
    kMoreGamesNoData = 1,
    kMoreGamesNetworkUnavailable = 2,
    kMoreGamesNetworkError = 3,
};

class Nubo4MoreGamesDelegate : public vk::WeakTarget {
public:
    virtual void nubo4MoreGamesDidExitWithResult(int result) = 0;
};

class Nubo4MoreGamesRefreshDelegate {
public:
    virtual ~Nubo4MoreGamesRefreshDelegate() = default;
    virtual void nubo4MoreGamesDidRefreshData(Nubo4MoreGames* moreGames, const std::optional<Nubo4MGItems>& items,
                                              const std::optional<Nubo4MGItems>& newItems) = 0;
};

// The more-games banner list the promotions hand over to (unset: nothing is shown).
struct BannerListHooks {
    std::function<bool()> isShown;
    std::function<void()> dismiss;
    // Shows the list on the parent view; the promotion is null for Nubo4MoreGames.
    std::function<void(vk::View* parent, Nubo4BasicPromotion* promotion)> show;
};
BannerListHooks& bannerListHooks();

// What both promotions share: the exchange's pages, the cache and the banners downloaded ahead.
class Nubo4PromotionBase : public cocos2d::CCObject,
                           public platform::ExchangeLoaderDelegate,
                           public Nubo4ImageDownloadDelegate {
public:
    static constexpr size_t kMaxBannersAhead = 30;

    ~Nubo4PromotionBase() override;

    // Asks the banner-list loader for promoter data in the background (nothing without a
    // slot id).
    void requestFromLoader();
    // The banners of the first 30 items not cached yet are downloaded, on Wi-Fi only, over
    // http or https only.
    void preloadBanners(const std::optional<Nubo4MGItems>& items);
    virtual void didLoadMGData(const std::optional<Nubo4MGItems>& items) = 0;
    virtual void dispatchRefreshEvent(const std::optional<Nubo4MGItems>& items,
                                      const std::optional<Nubo4MGItems>& newItems) = 0;

    void exchangeLoaderFinished(int loaderId) override;
    void exchangeLoaderFailed(int loaderId, const std::string& error) override;
    void nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader* downloader, vk::Image* image,
                                              const std::string& url) override;

    // The downloader of the banners (null before any).
    Nubo4ImageDownloader* downloader() const { return m_downloader; }

private:
    Nubo4ImageDownloader* m_downloader = nullptr;  // retained
};

class Nubo4BasicPromotion : public Nubo4PromotionBase {
public:
    static Nubo4BasicPromotion* defaultPromotion();
    static void destroyInstance();

    Nubo4BasicPromotionDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(Nubo4BasicPromotionDelegate* delegate) { m_delegate.set(delegate); }

    // The delegate hears nubo4BasicPromotionWillLoad, then refreshData.
    void loadData();
    void refreshData();
    // Reports feature 12; with "Nubo4SDK_GMG" on, the banner list opens (closed first when
    // it is open), else one release line.
    void present();
    void didLoadMGData(const std::optional<Nubo4MGItems>& items) override;
    void dispatchRefreshEvent(const std::optional<Nubo4MGItems>&, const std::optional<Nubo4MGItems>&) override {}

    template <class Call>
    void tell(Nubo4BasicPromotionDelegate::Op op, Call call)
    {
        vk::tellDelegate(m_delegate.get(), op, [&](Nubo4BasicPromotionDelegate* d) { call(d); });
    }

private:
    Nubo4BasicPromotion() = default;
    vk::Weak<Nubo4BasicPromotionDelegate> m_delegate;
};

// The cross-promotion preload the SDK core runs once the online configuration arrived on Wi-Fi.
void Nubo4BasicPromotionPreload();

class Nubo4MoreGames : public Nubo4PromotionBase, public Nubo4RequestDelegate, public vk::AlertViewDelegate {
public:
    static Nubo4MoreGames* defaultInstance();
    static void destroyInstance();

    Nubo4MoreGamesDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(Nubo4MoreGamesDelegate* delegate) { m_delegate.set(delegate); }
    Nubo4MoreGamesRefreshDelegate* refreshDelegate() const { return m_refreshDelegate.get(); }

    // Reports feature 12 and opens the banner list on the view (no switch is asked).
    void showMoreGamesOnView(vk::View* view, bool quietMode);
    // Keeps the delegate (retained when it is an engine object) until the next refresh event.
    void refreshData(Nubo4MoreGamesRefreshDelegate* delegate);
    void dispatchRefreshEvent(const std::optional<Nubo4MGItems>& items,
                              const std::optional<Nubo4MGItems>& newItems) override;
    void didLoadMGData(const std::optional<Nubo4MGItems>& items) override;
    // The more-games request's result (id 200 only).
    void onNubo4RequestComplete(const Nubo4SDKResponse& response) override;
    // The no-network alert (tag 65536) dismissed: result 2, then the instance goes.
    bool implements(vk::AlertViewDelegate::Op op) const override { return op == Op_DidDismiss; }
    void alertViewDidDismiss(vk::AlertView* alert, int buttonIndex) override;

private:
    Nubo4MoreGames() = default;
    vk::Weak<Nubo4MoreGamesDelegate> m_delegate;
    zkutil::RetainedListener<Nubo4MoreGamesRefreshDelegate> m_refreshDelegate;
};

}  // namespace nubo4

#pragma once
// The more-games banner list: a dimmed layer with a centred panel holding a table of banner
// images of the promoted games, 20 more as the player scrolls to the end; a tap reports the
// click to the exchange and opens the game's store page. Nubo4GameTheme reads the layout,
// colours and fonts of the SDK's game theme. Main thread only, except the reads of the image
// cache, which run on one worker of the list.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "nubo4/nubo4_basic_promotion.h"
#include "nubo4/nubo4_image_cache.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/exchange_sdk.h"
#include "vk/alert_view.h"
#include "vk/font.h"
#include "vk/table_view.h"
#include "vk/weak.h"

namespace vk {
class ActivityIndicator;
class Button;
class Image;
class ImageView;
class Label;
}  // namespace vk

namespace nubo4 {

class Nubo4GameTheme {
public:
    // The merged game theme (Nubo4SDKUtils::loadGameThemeValues), read on first use.
    static const Json::Value& values();
    // A number of the key; anything missing or not a number (texts, booleans) reads 0.
    static int intValue(const std::string& key);
    static float floatValue(const std::string& key);
    // The key's number as 0xAARRGGBB; none for 0 or no number.
    static std::optional<vk::Color> color(const std::string& key);
    // A font of size intValue(key): the named font when setFontName gave one, else the
    // system (bold) font.
    static vk::Font font(const std::string& key);
    static vk::Font boldFont(const std::string& key);
    static void setFontName(const std::string& name);
    // Forgets the theme and the font name (tests).
    static void purge();
};

// Promoter records fit to show: objects whose "img" and "url" are http(s) texts.
bool isShowablePromoter(const Json::Value& record);

// View tags of the list.
enum {
    kBannerListBackgroundTag = 738,
    kBannerTableTag = 1150,
    kBannerFooterIndicatorTag = 1389,
    kBannerStatusLabelTag = 985,
    kBannerImageTag = 1145,
};

class Nubo4MoreGamesBannerCell : public vk::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "Cell";
    // Autoreleased; style value1, no selection highlight, the theme's banner size.
    static Nubo4MoreGamesBannerCell* create();
    const char* className() const override { return "Nubo4MoreGamesBannerCell"; }

    vk::Button* bannerView() const { return m_button; }
    int index = 0;
    // Shows the image and the button over it.
    void updateBannerImage(vk::Image* image);
    void prepareForReuse() override;

private:
    Nubo4MoreGamesBannerCell();
    vk::ImageView* m_image = nullptr;  // subviews of the content view
    vk::Button* m_button = nullptr;
};

class BannerCacheReader;

class Nubo4MoreGamesBannerListView : public vk::View,
                                     public vk::TableViewDataSource,
                                     public vk::TableViewDelegate,
                                     public vk::AlertViewDelegate,
                                     public Nubo4StoreSheetDelegate,
                                     public platform::ExchangeLoaderDelegate,
                                     public Nubo4ImageDownloadDelegate {
public:
    static constexpr size_t kBatchSize = 20;
    static constexpr size_t kMemoryCacheSize = 20;

    static Nubo4MoreGamesBannerListView* defaultInstance();
    static Nubo4MoreGamesBannerListView* instanceIfAny();
    static void destroyInstance();

    const char* className() const override { return "Nubo4MoreGamesBannerListView"; }

    vk::View* parentView() const { return m_parentView; }
    void setParentView(vk::View* view) { m_parentView = view; }
    void setBasicPromotion(Nubo4BasicPromotion* promotion) { m_basicPromotion = promotion; }

    void show();
    void initUI();
    // The bounce of the background; the close button shows when it ends.
    void applyMGDisplayAnim();
    void dismissPromotion();

    // ---- data and paging
    void initMGData(const Json::Value& promoters);
    void didLoadMGData();
    void loadMoreBanners();
    void didLoadMoreBanners();
    void downloadBanners(const Nubo4MGItems& items);
    std::optional<Nubo4MGItems> nextItemsNeedDownloadBanner() const;
    bool hasMoreBanners() const;
    int findMGItemIndexByBannerUrl(const std::string& url) const;

    // ---- memory cache of banners
    void cacheBannerImage(const std::string& url, vk::Image* image);
    // The image when held in memory; otherwise queues a read of the image cache on the
    // worker (each URL once) and gives null.
    vk::Image* getBannerImageFromCache(const std::string& url);
    size_t cachedBannerCount() const { return m_cacheKeys.size(); }

    void showLoading();
    void hideLoading();
    void setStatusBarMessage(const std::string& key);
    void didTouchBanner(cocos2d::CCObject* sender);
    void onClose(cocos2d::CCObject* sender);

    const Nubo4MGItems& mgItems() const { return m_items; }
    // The promoter record of each item, in step with mgItems (click reports read it).
    const Json::Value& itemPromoters() const { return m_itemPromoters; }
    size_t displayedBanners() const { return m_displayedBanners; }
    bool isLoadMoreBanners() const { return m_isLoadMoreBanners; }
    vk::TableView* bannerTableView() const { return m_table; }
    Nubo4ImageDownloader* imageDownloader() const { return m_downloader; }
    // URLs waiting for or being read by the worker.
    size_t imagesInLoadQueue() const;

    // ---- table
    bool implements(vk::TableViewDataSource::Op op) const override
    {
        (void)op;
        return false;
    }
    int numberOfRows(vk::TableView* table, int section) override;
    vk::TableViewCell* cellForRow(vk::TableView* table, const vk::IndexPath& path) override;
    bool implements(vk::TableViewDelegate::Op op) const override { return op == Op_HeightForRow; }
    bool implements(vk::ScrollViewDelegate::Op op) const override { return op == Op_DidScroll; }
    float heightForRow(vk::TableView* table, const vk::IndexPath& path) override;
    void scrollViewDidScroll(vk::ScrollView* scrollView) override;

    // ---- alerts and the store sheet
    bool implements(vk::AlertViewDelegate::Op op) const override { return op == Op_DidDismiss; }
    void alertViewDidDismiss(vk::AlertView* alert, int buttonIndex) override;

    // ---- the exchange and the downloads
    void exchangeLoaderFinished(int loaderId) override;
    void exchangeLoaderFailed(int loaderId, const std::string& error) override;
    void nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader* downloader, vk::Image* image,
                                              const std::string& url) override;
    void nubo4ImageDownloaderFailedToDownloadImageFromUrl(Nubo4ImageDownloader* downloader,
                                                          const std::string& url) override;
    // A read of the worker came back (main thread).
    void didReadBannerImage(const std::string& url, vk::Image* image);

private:
    Nubo4MoreGamesBannerListView();
    ~Nubo4MoreGamesBannerListView() override;
    void takeItems(const Json::Value& promoters);
    void reloadTable();
    void setFooterShown(bool shown);
    Nubo4BasicPromotionDelegate* promotionDelegate() const;
    template <class Call>
    void tell(Nubo4BasicPromotionDelegate::Op op, Call call);

    Nubo4MGItems m_items;
    Json::Value m_itemPromoters{Json::arrayValue};
    size_t m_displayedBanners = 0;
    int m_bannersFailedToDownload = 0;
    bool m_isLoadMoreBanners = false;
    std::optional<Nubo4MGItems> m_waiting;  // mgItemsNeedDownloadBanner
    bool m_isMGDataReady = false;
    bool m_isUIInitialized = false;
    bool m_dismissed = false;
    vk::View* m_parentView = nullptr;                 // not retained
    Nubo4BasicPromotion* m_basicPromotion = nullptr;  // not retained
    vk::View* m_background = nullptr;                 // subviews
    vk::View* m_panel = nullptr;
    vk::TableView* m_table = nullptr;
    vk::View* m_footer = nullptr;  // retained
    vk::Label* m_status = nullptr;
    vk::Button* m_close = nullptr;
    vk::Image* m_mask = nullptr;  // retained
    vk::Image* m_maskPressed = nullptr;
    std::map<std::string, vk::Image*> m_cache;  // retained images
    std::deque<std::string> m_cacheKeys;
    std::shared_ptr<BannerCacheReader> m_reader;
    Nubo4ImageDownloader* m_downloader = nullptr;  // retained
};

// Installs the list as the one the promotions show (bannerListHooks).
void installBannerList();

}  // namespace nubo4

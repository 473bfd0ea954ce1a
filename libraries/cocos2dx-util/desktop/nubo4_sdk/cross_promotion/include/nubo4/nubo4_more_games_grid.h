#pragma once
// The more-games icon grid: a dimmed layer with a centred panel holding a horizontally paged
// grid of game icons and titles from the publisher's more-games list, arrows and a page control
// with image dots (Nubo4MGPageControl). A tap opens the game's link, or the store's review
// page for a link that is only a product id. The game never presents it. Main thread only.
#include <string>
#include <vector>

#include "nubo4/nubo4_basic_promotion.h"
#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_image_cache.h"
#include "nubo4/nubo4_more_games.h"
#include "vk/alert_view.h"
#include "vk/page_control.h"
#include "vk/scroll_view.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {
class Button;
class Image;
}  // namespace vk

namespace nubo4 {

class Nubo4MGPageControl : public vk::PageControl {
public:
    // Autoreleased, padding 6.
    static Nubo4MGPageControl* create(const vk::Rect& frame = vk::Rect());
    ~Nubo4MGPageControl() override;
    const char* className() const override { return "Nubo4MGPageControl"; }

    void setImagePageStateNormal(vk::Image* image);
    void setImagePageStateHightlighted(vk::Image* image);
    vk::Image* imagePageStateNormal() const { return m_normal; }
    vk::Image* imagePageStateHightlighted() const { return m_highlighted; }
    int padding() const { return m_padding; }
    void setPadding(int padding) { m_padding = padding; }

    void setCurrentPage(int page);
    void touchesEnded(const vk::Touch& touch) override;
    void layoutSubviews() override;
    // With a dot image: the dots in a centred row, dot width + padding apart, the current one
    // highlighted; without either image the kit's own dots.
    void updateDots() override;

private:
    Nubo4MGPageControl() = default;
    vk::Image* m_normal = nullptr;  // retained
    vk::Image* m_highlighted = nullptr;
    int m_padding = 6;
};

// Alert tags of the grid.
enum {
    kMoreGamesNetworkErrorAlertTag = 1,
    kMoreGamesNoDataAlertTag = 2,
};

class Nubo4MoreGamesViewController : public vk::View,
                                     public Nubo4RequestDelegate,
                                     public Nubo4ImageDownloadDelegate,
                                     public vk::ScrollViewDelegate,
                                     public vk::AlertViewDelegate {
public:
    struct GridShape {
        int columns = 0;
        int rows = 0;
        int perPage() const { return columns * rows; }
    };
    struct Place {
        int page = 0;
        int column = 0;
        int row = 0;
    };

    static Nubo4MoreGamesViewController* defaultInstance();
    static Nubo4MoreGamesViewController* instanceIfAny();
    static void destroyInstance();
    const char* className() const override { return "Nubo4MoreGamesViewController"; }

    // 4 x 2 in landscape and on a tablet, else 3 x 3.
    static GridShape gridShape(bool landscape, bool tablet);
    static int pageCount(int items, const GridShape& shape);
    static Place placeOf(int index, const GridShape& shape);
    // The page a swipe came to rest on.
    static int pageAtOffset(float offsetX, float width);
    // The link itself when it holds "://", else the store's review page of that product id.
    static std::string urlForLink(const std::string& link);

    void setParentView(vk::View* view) { m_parentView = view; }
    vk::View* parentView() const { return m_parentView; }
    void setDelegate(Nubo4MoreGamesDelegate* delegate) { m_delegate.set(delegate); }
    void setQuietMode(bool quiet) { m_quietMode = quiet; }

    void show();
    void initUI();
    void viewDidLoad();
    void onMGItemsReady();
    void onNubo4RequestComplete(const Nubo4SDKResponse& response) override;
    void onIconButtonClick(cocos2d::CCObject* sender);
    void onPrevPageButtonClick(cocos2d::CCObject* sender);
    void onNextPageButtonClick(cocos2d::CCObject* sender);
    void onPageControlChange(cocos2d::CCObject* sender);
    // The page change: arrows, page control and the scroll position (animated).
    void setCurrentPage(int page);
    void setCurrentPageByPos(float offsetX);
    bool implements(vk::ScrollViewDelegate::Op op) const override { return op == Op_DidEndDecelerating; }
    void scrollViewDidEndDecelerating(vk::ScrollView* scrollView) override;
    void updateIcon(int index, vk::Image* image);
    void onImageDownloadSuccess(const std::string& url, vk::Image* image);
    void nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader* downloader, vk::Image* image,
                                              const std::string& url) override
    {
        (void)downloader;
        onImageDownloadSuccess(url, image);
    }
    void OnCloseButtonClicked(cocos2d::CCObject* sender);
    void dispatchMoreGamesEvent(int result);
    bool implements(vk::AlertViewDelegate::Op op) const override { return op == Op_DidDismiss; }
    void alertViewDidDismiss(vk::AlertView* alert, int buttonIndex) override;
    void deviceOrientationDidChange();
    void blurBg() {}

    const std::vector<Nubo4MGItem>& itemsArray() const { return m_items; }
    const GridShape& shape() const { return m_shape; }
    int currentPage() const { return m_currentPage; }
    const std::vector<vk::Button*>& iconViews() const { return m_iconViews; }
    vk::ScrollView* popScrollView() const { return m_scrollView; }
    Nubo4MGPageControl* popPageControl() const { return m_pageControl; }
    vk::Button* prevPageButton() const { return m_prevButton; }
    vk::Button* nextPageButton() const { return m_nextButton; }
    vk::Button* closeButton() const { return m_closeButton; }
    vk::View* panelView() const { return m_panel; }
    bool isMGDataReady() const { return m_isMGDataReady; }
    bool isUIInitialized() const { return m_isUIInitialized; }
    Nubo4ImageDownloader* imageDownloader() const { return m_downloader; }

private:
    Nubo4MoreGamesViewController();
    ~Nubo4MoreGamesViewController() override;
    void showAlert(const std::string& key, int tag);
    void finish(int result);

    std::vector<Nubo4MGItem> m_items;
    GridShape m_shape;
    int m_pages = 0;
    int m_currentPage = 0;
    float m_iconSize = 0;
    std::vector<vk::Button*> m_iconViews;  // subviews of the container
    vk::ScrollView* m_scrollView = nullptr;
    vk::View* m_containerView = nullptr;
    Nubo4MGPageControl* m_pageControl = nullptr;
    vk::Button* m_prevButton = nullptr;
    vk::Button* m_nextButton = nullptr;
    vk::Button* m_closeButton = nullptr;
    vk::View* m_panel = nullptr;
    vk::View* m_parentView = nullptr;  // not retained
    vk::Weak<Nubo4MoreGamesDelegate> m_delegate;
    bool m_quietMode = false;
    bool m_isMGDataReady = false;
    bool m_isUIInitialized = false;
    bool m_finished = false;
    Nubo4ImageDownloader* m_downloader = nullptr;  // retained
};

}  // namespace nubo4

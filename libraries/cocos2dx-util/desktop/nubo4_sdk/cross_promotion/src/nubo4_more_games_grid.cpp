/*
 * Shows the promoted games as a paged grid of icons over a parent view and reports to a delegate
 * how it ended. show takes the items from the cache or requests them, onMGItemsReady checks that
 * there are any, and initUI builds the views once. Swipes, arrows and the page indicator all meet
 * in setCurrentPage, which keeps them in step. Endings go through dispatchMoreGamesEvent, which
 * sets m_finished, tells the delegate and destroys the shared instance. That flag is never reset,
 * so another showing needs a new instance from defaultInstance.
 */
#include "nubo4/nubo4_more_games_grid.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "nubo4/nubo4_banner_list.h"
#include "nubo4/nubo4_overlays.h"
#include "nubo4/nubo4_sdk_features.h"
#include "platform/platform.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "zkutil/rate_me.h"

namespace nubo4 {

namespace {

// Returned by reference, so that defaultInstance can fill the pointer and destroyInstance can
// clear it.
Nubo4MoreGamesViewController*& gridInstance()
{
    static Nubo4MoreGamesViewController* instance = nullptr;
    return instance;
}

// A PNG resource at the top of the cross-promotion bundle, or null.
vk::Image* bundleResource(const std::string& name)
{
    const std::string bundle = Nubo4SDKUtils::bundleBySDKFeature(Nubo4SDKFeatures::kCrossPromotion);
    if (bundle.empty()) return nullptr;
    std::ifstream in(bundle + "/" + name + ".png", std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return vk::Image::withData(bytes.data(), bytes.size());
}

vk::Image* sdkImage(const char* name)
{
    return Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature(name, Nubo4SDKFeatures::kCrossPromotion);
}

float evenCeil(float v)
{
    const float c = std::ceil(v);
    return static_cast<int>(c) % 2 ? c + 1 : c;
}

}  // namespace

// ---- Nubo4MGPageControl ----

Nubo4MGPageControl* Nubo4MGPageControl::create(const vk::Rect& frame)
{
    auto* control = new Nubo4MGPageControl();
    control->autorelease();
    control->setFrame(frame);
    return control;
}

// Gives back the references taken by the two image setters.
Nubo4MGPageControl::~Nubo4MGPageControl()
{
    if (m_normal) m_normal->release();
    if (m_highlighted) m_highlighted->release();
}

void Nubo4MGPageControl::setImagePageStateNormal(vk::Image* image)
{
    // Retaining first matters when the same image is set again: releasing it first could free it
    // before it is stored.
    if (image) image->retain();
    if (m_normal) m_normal->release();
    m_normal = image;
    updateDots();
}

void Nubo4MGPageControl::setImagePageStateHightlighted(vk::Image* image)
{
    if (image) image->retain();
    if (m_highlighted) m_highlighted->release();
    m_highlighted = image;
    updateDots();
}

void Nubo4MGPageControl::setCurrentPage(int page)
{
    vk::PageControl::setCurrentPage(page);
    updateDots();
}

// The base class handles the touch first, so the dots are drawn for the page it ends up on.
void Nubo4MGPageControl::touchesEnded(const vk::Touch& touch)
{
    vk::PageControl::touchesEnded(touch);
    updateDots();
}

void Nubo4MGPageControl::layoutSubviews()
{
    vk::PageControl::layoutSubviews();
    updateDots();
}

// Draws the pages with the two images, centred in the bounds, or leaves it to the base class while
// neither is set. Three pages with dots 8 wide and a padding of 4 take 3 * 8 + 2 * 4 = 32; in a
// width of 100 they start at 34, 46 and 58.
void Nubo4MGPageControl::updateDots()
{
    if (!m_normal && !m_highlighted) {
        vk::PageControl::updateDots();
        return;
    }
    // Both states are drawn at this one size, the normal image's if there is one, so the row
    // doesn't shift when the page changes.
    const vk::Size dot = (m_normal ? m_normal : m_highlighted)->size();
    const int pages = numberOfPages();
    const float total = dot.width * static_cast<float>(pages) + static_cast<float>(std::max(0, pages - 1) * m_padding);
    float x = std::trunc((bounds().size.width - total) / 2);
    const float y = std::trunc((bounds().size.height - dot.height) / 2);
    const std::vector<vk::ImageView*>& dots = dotViews();
    for (size_t i = 0; i < dots.size(); ++i) {
        dots[i]->setFrame(vk::Rect(x, y, dot.width, dot.height));
        dots[i]->setBackgroundColor(vk::Color::clear());
        dots[i]->setCornerRadius(0);
        dots[i]->setImage(static_cast<int>(i) == currentPage() ? m_highlighted : m_normal);
        x += dot.width + static_cast<float>(m_padding);
    }
}

// ---- Nubo4MoreGamesViewController ----

Nubo4MoreGamesViewController* Nubo4MoreGamesViewController::defaultInstance()
{
    if (!gridInstance()) gridInstance() = new Nubo4MoreGamesViewController();
    return gridInstance();
}

Nubo4MoreGamesViewController* Nubo4MoreGamesViewController::instanceIfAny()
{
    return gridInstance();
}

// Clears the shared pointer before anything else, so a call made during the teardown finds no
// instance instead of a dying one.
void Nubo4MoreGamesViewController::destroyInstance()
{
    Nubo4MoreGamesViewController* instance = gridInstance();
    gridInstance() = nullptr;
    if (!instance) return;
    // A request still running keeps the object: its answer reaches nothing.
    instance->m_finished = true;
    instance->m_downloader->cancelAll();
    instance->release();
}

Nubo4MoreGamesViewController::Nubo4MoreGamesViewController()
{
    // The downloader is owned from creation; the destructor cancels its work and releases it.
    m_downloader = new Nubo4ImageDownloader();
}

Nubo4MoreGamesViewController::~Nubo4MoreGamesViewController()
{
    m_downloader->cancelAll();
    m_downloader->release();
}

// Eight icons to a page in landscape or on a tablet, nine on a phone in portrait.
Nubo4MoreGamesViewController::GridShape Nubo4MoreGamesViewController::gridShape(bool landscape, bool tablet)
{
    return landscape || tablet ? GridShape{4, 2} : GridShape{3, 3};
}

// Division rounded up: with nine to a page, 9 items give 1 page and 10 give 2. No items give 0
// pages.
int Nubo4MoreGamesViewController::pageCount(int items, const GridShape& shape)
{
    return items <= 0 || shape.perPage() <= 0 ? 0 : (items - 1) / shape.perPage() + 1;
}

// Fills a page row by row before starting the next. In a 3 by 3 shape index 5 is page 0, column 2,
// row 1, and index 10 is page 1, column 1, row 0. The lower bounds of 1 keep an empty shape from
// dividing by zero.
Nubo4MoreGamesViewController::Place Nubo4MoreGamesViewController::placeOf(int index, const GridShape& shape)
{
    const int per = std::max(1, shape.perPage());
    const int columns = std::max(1, shape.columns);
    return Place{index / per, (index % per) % columns, (index % per) / columns};
}

// Rounds to the nearest page: at width 300 an offset of 140 gives 0, while 150 and 160 give 1. The
// result isn't limited to existing pages; setCurrentPage does that.
int Nubo4MoreGamesViewController::pageAtOffset(float offsetX, float width)
{
    if (width <= 0) return 0;
    return static_cast<int>(std::floor((offsetX - width / 2) / width)) + 1;
}

// A link with a scheme is opened as it stands; anything else is passed to the review address
// builder as an app's id.
std::string Nubo4MoreGamesViewController::urlForLink(const std::string& link)
{
    if (link.find("://") != std::string::npos) return link;
    return zkutil::RateMe::reviewUrl(link);
}

void Nubo4MoreGamesViewController::show()
{
    if (m_finished) return;
    // Without items in quiet mode, onMGItemsReady ends in dispatchMoreGamesEvent, which releases
    // the shared instance while this method is still running; hence the guard on this.
    vk::CallGuard keep(this);
    // An unexpired cache answers at once, with no request and no loading view.
    const Json::Value games = Nubo4GameUtils::loadMoreGamesRawData(true);
    if (games.isArray()) {
        // Starts from an empty list, so showing twice doesn't list the games twice.
        m_items.clear();
        for (const Json::Value& record : games) {
            if (record.isObject()) m_items.push_back(Nubo4MGItem::initWithJSON(record));
        }
        onMGItemsReady();
        return;
    }
    if (!m_quietMode && m_parentView) Nubo4SDKUtils::showLoading(m_parentView);
    Nubo4GameHelper::defaultInstance()->netGetMoreGames(this);
}

void Nubo4MoreGamesViewController::onNubo4RequestComplete(const Nubo4SDKResponse& response)
{
    // After the end a late answer is dropped here, before it can touch the views or the cache.
    if (m_finished || response.requestId() != Nubo4GameHelper::kMoreGamesRequestId) return;
    vk::CallGuard keep(this);
    if (m_parentView) Nubo4SDKUtils::hideLoading(m_parentView);
    if (!response.success()) {
        // Quiet mode shows no alert, so the failure goes straight to the delegate.
        if (m_quietMode) {
            dispatchMoreGamesEvent(kMoreGamesNetworkError);
        } else if (response.errorCode() == kErrorNoValidReply) {
            showAlert("nubo4_string_network_error", kMoreGamesNetworkErrorAlertTag);
        }
        return;
    }
    // The raw reply is cached, not the parsed list, so the next show parses the same records
    // through loadMoreGamesRawData.
    Nubo4GameUtils::saveMoreGamesData(response.response());
    // Copies the items, because the list belongs to the response. A reply without games has no
    // list; m_items then stays as it was, and if that is empty the no-data path follows.
    if (auto* list = dynamic_cast<Nubo4MGItemList*>(response.parsedObj())) m_items = list->items;
    onMGItemsReady();
}

// The tag is what alertViewDidDismiss uses to choose the result to report.
void Nubo4MoreGamesViewController::showAlert(const std::string& key, int tag)
{
    vk::AlertView* alert =
        vk::AlertView::create("", Nubo4SDKUtils::loadString(key), this, Nubo4SDKUtils::loadString("nubo4_string_ok"));
    alert->setTag(tag);
    alert->show();
}

// Builds the grid if there are items. Otherwise quiet mode reports the missing data at once, while
// the normal mode waits until the user has dismissed the alert.
void Nubo4MoreGamesViewController::onMGItemsReady()
{
    if (!m_items.empty()) {
        m_isMGDataReady = true;
        initUI();
        return;
    }
    if (m_quietMode) {
        dispatchMoreGamesEvent(kMoreGamesNoData);
    } else {
        showAlert("nubo4_string_no_data", kMoreGamesNoDataAlertTag);
    }
}

void Nubo4MoreGamesViewController::viewDidLoad()
{
    if (!m_parentView) return;
    // Taken out and added again, the grid becomes the parent's latest subview and lies above its
    // siblings.
    if (superview() == m_parentView) removeFromSuperview();
    m_parentView->addSubview(this);
}

// Builds the whole view tree, but only once and only when both the items and a parent view are
// there. Sizes come from the theme and the orientation at this moment. Later parts are placed from
// earlier ones: the arrows on the strip, the page control between the arrows, the cells in the
// scroll view.
void Nubo4MoreGamesViewController::initUI()
{
    if (m_isUIInitialized || !m_isMGDataReady || !m_parentView) return;
    m_isUIInitialized = true;
    const bool landscape = Nubo4SDKUtils::isOrientationLandscape();
    const bool pad = Nubo4SDKUtils::isIpad();
    const float pw =
        static_cast<float>(Nubo4GameTheme::intValue(landscape ? "nubo4_gmg_panel_w_landscape" : "nubo4_gmg_panel_w"));
    const float ph =
        static_cast<float>(Nubo4GameTheme::intValue(landscape ? "nubo4_gmg_panel_h_landscape" : "nubo4_gmg_panel_h"));
    const vk::Size screen = m_parentView->bounds().size;
    setFrame(vk::Rect(0, 0, screen.width, screen.height));
    // Added first and as large as the parent, so it dims the background and lies beneath the
    // panel.
    Nubo4UITouchEventBlocker* blocker = Nubo4UITouchEventBlocker::create(vk::Rect(0, 0, screen.width, screen.height));
    blocker->setBackgroundColor(vk::Color::black(0.55f));
    addSubview(blocker);
    const float px = std::trunc((screen.width - pw) / 2);
    const float py = std::trunc((screen.height - ph) / 2);
    m_panel = vk::ImageView::create(vk::Rect(px, py, pw, ph));
    m_panel->setUserInteractionEnabled(true);
    addSubview(m_panel);

    // Only phones have separate landscape art; a tablet uses the same images both ways, though its
    // panel size still follows the orientation.
    const bool landscapeArt = landscape && !pad;
    vk::Image* bg = landscapeArt ? bundleResource("nubo4_gmg_bg_landscape") : sdkImage("nubo4_gmg_bg");
    static_cast<vk::ImageView*>(m_panel)->setImage(Nubo4SDKUtils::createResizeableImageFromSourceImage(bg));
    vk::Image* strip =
        landscapeArt ? bundleResource("nubo4_gmg_pagecontrol_bg_landscape") : sdkImage("nubo4_gmg_pagecontrol_bg");
    // Stands in for the image's size when it can't be loaded, so the arrows and page control still
    // get room.
    const vk::Size ss = strip ? strip->size() : vk::Size(240, 30);
    const float sw = evenCeil(ss.width), sh = evenCeil(ss.height);
    const float sy = ph - static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_pagecontroller_paddingbottom")) - sh;
    vk::ImageView* stripView = vk::ImageView::create(vk::Rect(std::trunc((pw - sw) / 2), sy, sw, sh), strip);
    stripView->setUserInteractionEnabled(true);
    m_panel->addSubview(stripView);

    const float arrowPadding = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_arrow_padding"));
    // Builds one arrow, centred on the strip's height. Without a pressed image the highlighted
    // state is left unset.
    auto arrow = [&](const char* normal, const char* pressed, float centreX, cocos2d::SEL_MenuHandler action) {
        vk::Image* image = sdkImage(normal);
        const vk::Size s = image ? image->size() : vk::Size(28, 28);
        vk::Button* button = vk::Button::create(vk::Rect(0, 0, s.width, s.height));
        button->setImage(image);
        if (vk::Image* p = sdkImage(pressed)) button->setImage(p, vk::ControlState_Highlighted);
        button->setCenter(vk::Point(centreX, sh / 2));
        button->addTarget(this, action, vk::ControlEvent_TouchUpInside);
        stripView->addSubview(button);
        return button;
    };
    m_prevButton = arrow("nubo4_arrowleft_normal", "nubo4_arrowleft_pressed", arrowPadding,
                         menu_selector(Nubo4MoreGamesViewController::onPrevPageButtonClick));
    m_nextButton = arrow("nubo4_arrowright_normal", "nubo4_arrowright_pressed", sw - arrowPadding,
                         menu_selector(Nubo4MoreGamesViewController::onNextPageButtonClick));
    // The page control fills the gap between the arrows, so both must be placed first; the width
    // is held at zero if they overlap.
    const float controlX = m_prevButton->frame().origin.x + m_prevButton->frame().size.width;
    m_pageControl =
        Nubo4MGPageControl::create(vk::Rect(controlX, 0, std::max(0.f, m_nextButton->frame().origin.x - controlX), sh));
    m_pageControl->setPadding(Nubo4GameTheme::intValue("nubo4_gmg_pageindicator_padding"));
    m_pageControl->setImagePageStateNormal(sdkImage("nubo4_pageindicator_unselected"));
    m_pageControl->setImagePageStateHightlighted(sdkImage("nubo4_pageindicator_selected"));
    m_pageControl->addTarget(this, menu_selector(Nubo4MoreGamesViewController::onPageControlChange),
                             vk::ControlEvent_ValueChanged);
    stripView->addSubview(m_pageControl);

    vk::Image* closeNormal = sdkImage("nubo4_gmg_close_normal");
    const vk::Size cs = closeNormal ? closeNormal->size() : vk::Size(30, 30);
    // Hangs over the panel's top right corner: a 30 by 30 button sticks out 6 to the right and 9
    // above. It is therefore added to the grid view itself and not to the panel.
    m_closeButton = vk::Button::create(vk::Rect(px + pw - 0.8f * cs.width, py - 0.3f * cs.height, cs.width, cs.height));
    m_closeButton->setImage(closeNormal);
    if (vk::Image* p = sdkImage("nubo4_gmg_close_pressed")) m_closeButton->setImage(p, vk::ControlState_Highlighted);
    m_closeButton->addTarget(this, menu_selector(Nubo4MoreGamesViewController::OnCloseButtonClicked),
                             vk::ControlEvent_TouchUpInside);
    addSubview(m_closeButton);

    // The grid.
    m_shape = gridShape(landscape, pad);
    const int count = static_cast<int>(m_items.size());
    m_pages = pageCount(count, m_shape);
    const float ix = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_items_x"));
    const float iy = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_items_y"));
    const float hp = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_items_hpadding"));
    const float vp = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_items_vpadding"));
    // The padding is the margin on the far side: a panel 300 wide with x 10 and padding 10 leaves
    // 280. Too small a panel gives zero, not a negative size.
    const vk::Rect scrollRect(ix, iy, std::max(0.f, pw - ix - hp), std::max(0.f, ph - iy - vp));
    m_scrollView = vk::ScrollView::create(scrollRect);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setDelegate(this);
    const float width = scrollRect.size.width;
    // One scroll-view width for each page, which is the step that paging and setCurrentPage count
    // in.
    m_scrollView->setContentSize(vk::Size(width * static_cast<float>(m_pages), scrollRect.size.height));
    m_containerView = vk::View::create(vk::Rect(0, 0, width * static_cast<float>(m_pages), scrollRect.size.height));
    m_scrollView->addSubview(m_containerView);
    m_panel->addSubview(m_scrollView);

    m_iconSize = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_icon_size"));
    const float cellW = width / static_cast<float>(m_shape.columns);
    // The 10 leaves a margin of 5 above and below the rows; the 5 comes back in each cell's y. A
    // height of 250 with 3 rows gives cells of 80, and a 56 icon in row 1 sits at 80 + 5 + 12 =
    // 97.
    const float cellH = (scrollRect.size.height - 10) / static_cast<float>(m_shape.rows);
    vk::Image* placeholder = bundleResource("nubo4_placeholder_icon");
    const vk::Font font = Nubo4GameTheme::boldFont("nubo4_gmg_fontsize");
    const std::optional<vk::Color> textColor = Nubo4GameTheme::color("nubo4_gmg_textcolor");
    const std::optional<vk::Color> shadow = Nubo4GameTheme::color("nubo4_gmg_textcolor_shadow");
    // Entry i here, the button's tag i and m_items[i] belong to the same game; updateIcon and
    // onIconButtonClick depend on that order.
    m_iconViews.clear();
    for (int i = 0; i < count; ++i) {
        const Place place = placeOf(i, m_shape);
        const float x = static_cast<float>(place.page) * width + static_cast<float>(place.column) * cellW;
        const float y = static_cast<float>(place.row) * cellH + 5 + (cellH - m_iconSize) / 2;
        // Room for the icon, a gap of 3 and a title 16 high.
        vk::View* cell = vk::View::create(vk::Rect(x, y, cellW, m_iconSize + 3 + 16));
        m_containerView->addSubview(cell);
        vk::Button* icon =
            vk::Button::create(vk::Rect(std::trunc((cellW - m_iconSize) / 2), 0, m_iconSize, m_iconSize));
        icon->setCornerRadius(8);
        icon->setClipsToBounds(true);
        icon->setTag(i);
        icon->addTarget(this, menu_selector(Nubo4MoreGamesViewController::onIconButtonClick),
                        vk::ControlEvent_TouchUpInside);
        const std::string& thumb = m_items[static_cast<size_t>(i)].thumbnailUrl;
        // With no image to hand the placeholder is shown, and onImageDownloadSuccess replaces it
        // when the download arrives.
        vk::Image* image = thumb.empty() ? nullptr : loadImage(thumb, m_downloader, this);
        icon->setImage(image ? image : placeholder);
        cell->addSubview(icon);
        m_iconViews.push_back(icon);
        vk::Label* title = vk::Label::create(vk::Rect(5, m_iconSize + 3, std::max(0.f, cellW - 10), 16),
                                             m_items[static_cast<size_t>(i)].title);
        title->setFont(font);
        title->setTextAlignment(vk::TextAlignment_Center);
        title->setBackgroundColor(vk::Color::clear());
        if (textColor) title->setTextColor(*textColor);
        if (shadow) {
            title->setShadowColor(*shadow);
            title->setShadowOffset(vk::Size(0.5f, 1.5f));
        }
        cell->addSubview(title);
    }
    m_pageControl->setNumberOfPages(m_pages);
    // Needs m_pages, the arrows, the page control and the scroll view, so it comes after all of
    // them. It also turns off the left arrow on the first page.
    setCurrentPage(0);
    // Attaches the finished tree to the parent as the last step.
    viewDidLoad();
}

// The one place where the page changes: it limits the number, then updates the arrows, the
// indicator and the scroll offset. With three pages, 5 becomes 2 and -1 becomes 0, so the callers
// needn't check.
void Nubo4MoreGamesViewController::setCurrentPage(int page)
{
    if (m_pages <= 0) return;
    m_currentPage = std::max(0, std::min(page, m_pages - 1));
    // An arrow that leads nowhere is off and drawn faint.
    for (vk::Button* arrow : {m_prevButton, m_nextButton}) {
        if (!arrow) continue;
        const bool on = arrow == m_prevButton ? m_currentPage > 0 : m_currentPage < m_pages - 1;
        arrow->setEnabled(on);
        arrow->setAlpha(on ? 1.f : 0.4f);
    }
    if (m_pageControl) m_pageControl->setCurrentPage(m_currentPage);
    if (m_scrollView) {
        const float x = static_cast<float>(m_currentPage) * m_scrollView->bounds().size.width;
        // When a swipe has already brought the view to the page, no second animation is started.
        if (m_scrollView->contentOffset().x != x) m_scrollView->setContentOffset(vk::Point(x, 0), true);
    }
}

void Nubo4MoreGamesViewController::setCurrentPageByPos(float offsetX)
{
    if (m_scrollView) setCurrentPage(pageAtOffset(offsetX, m_scrollView->bounds().size.width));
}

// A swipe moves the view first; the page number is worked out from where it came to rest.
void Nubo4MoreGamesViewController::scrollViewDidEndDecelerating(vk::ScrollView* scrollView)
{
    setCurrentPageByPos(scrollView->contentOffset().x);
}

void Nubo4MoreGamesViewController::onPrevPageButtonClick(cocos2d::CCObject*)
{
    setCurrentPage(m_currentPage - 1);
}

void Nubo4MoreGamesViewController::onNextPageButtonClick(cocos2d::CCObject*)
{
    setCurrentPage(m_currentPage + 1);
}

void Nubo4MoreGamesViewController::onPageControlChange(cocos2d::CCObject*)
{
    if (m_pageControl) setCurrentPage(m_pageControl->currentPage());
}

void Nubo4MoreGamesViewController::onIconButtonClick(cocos2d::CCObject* sender)
{
    auto* button = dynamic_cast<vk::Button*>(sender);
    if (!button || m_finished) return;
    const int i = button->tag();
    // The tag is checked against the present list, which may be shorter than the one the buttons
    // were built from.
    if (i < 0 || static_cast<size_t>(i) >= m_items.size()) return;
    platform::urlOpener().openUrl(urlForLink(m_items[static_cast<size_t>(i)].link));
}

void Nubo4MoreGamesViewController::updateIcon(int index, vk::Image* image)
{
    // Without an image the placeholder stays.
    if (!image || index < 0 || static_cast<size_t>(index) >= m_iconViews.size()) return;
    m_iconViews[static_cast<size_t>(index)]->setImage(image);
}

// The address is the only link between a download and its icon, so it is searched for among the
// items.
void Nubo4MoreGamesViewController::onImageDownloadSuccess(const std::string& url, vk::Image* image)
{
    if (m_finished) return;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].thumbnailUrl == url) {
            updateIcon(static_cast<int>(i), image);
            return;
        }
    }
}

void Nubo4MoreGamesViewController::OnCloseButtonClicked(cocos2d::CCObject*)
{
    finish(kMoreGamesClosed);
}

// Takes the grid off the screen before reporting. Leaving the parent can drop one reference and
// the dispatch another, hence the guard.
void Nubo4MoreGamesViewController::finish(int result)
{
    if (m_finished) return;
    vk::CallGuard keep(this);
    removeFromSuperview();
    dispatchMoreGamesEvent(result);
}

// Ends the grid for good and tells the delegate once. In quiet mode it is called directly when
// there is no data or no network.
void Nubo4MoreGamesViewController::dispatchMoreGamesEvent(int result)
{
    vk::CallGuard keep(this);
    // Nothing still running reaches the grid afterwards.
    m_finished = true;
    m_downloader->cancelAll();
    // The scroll view may still be moving; it must not call back into a grid that is going away.
    if (m_scrollView) m_scrollView->setDelegate(nullptr);
    Nubo4MoreGamesDelegate* delegate = m_delegate.get();
    // Cleared before the call, so a delegate that comes back in here isn't told a second time.
    m_delegate.set(nullptr);
    if (delegate) delegate->nubo4MoreGamesDidExitWithResult(result);
    // The delegate may already have destroyed the instance or opened a new one; only this grid's
    // own entry is removed.
    if (gridInstance() == this) destroyInstance();
    Nubo4MoreGames::defaultInstance()->setDelegate(nullptr);
}

// Finishing waits for the alert to be dismissed, so the user gets to read the message. The button
// index doesn't matter, and an alert with another tag is ignored.
void Nubo4MoreGamesViewController::alertViewDidDismiss(vk::AlertView* alert, int)
{
    if (!alert || m_finished) return;
    if (alert->tag() == kMoreGamesNetworkErrorAlertTag) {
        finish(kMoreGamesNetworkError);
    } else if (alert->tag() == kMoreGamesNoDataAlertTag) {
        finish(kMoreGamesNoData);
    }
}

// Only the loading view follows a rotation; a grid already built keeps the shape and sizes chosen
// in initUI.
void Nubo4MoreGamesViewController::deviceOrientationDidChange()
{
    if (m_parentView) Nubo4SDKUtils::resizeLoading(m_parentView);
}

}  // namespace nubo4

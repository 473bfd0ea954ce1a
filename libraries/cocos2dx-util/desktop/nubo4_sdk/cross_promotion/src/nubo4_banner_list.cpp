/*
 * Shows a panel with a scrolling table of promotion banners and opens a banner's link when it is
 * tapped. show() builds the views, then takes promoter records from saved data or from the
 * exchange loader; takeItems turns them into rows, and banners are fetched a batch at a time as
 * the user pulls past the end. A row becomes visible once its batch has settled, and its image
 * comes from a small memory cache backed by a worker thread that reads the disk cache. Views,
 * images and callbacks belong to the main thread; dismissPromotion cuts off the downloader,
 * reader, loader and table before the singleton goes.
 */
#include "nubo4/nubo4_banner_list.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "http/http.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_overlays.h"
#include "nubo4/nubo4_sdk_features.h"
#include "platform/platform.h"
#include "vk/activity_indicator.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/window.h"

namespace nubo4 {

// ---- Nubo4GameTheme ----

namespace {

// Shared by the static theme getters. The font name is kept apart from the loaded values, so it
// can be set before anything is read.
struct ThemeState {
    bool loaded = false;
    Json::Value values;
    std::string fontName;
};

ThemeState& theme()
{
    // A function-local static is built on first use, which avoids depending on the start-up order
    // of other globals.
    static ThemeState state;
    return state;
}

// Property lists hand their numbers over as texts: a text that is a whole number reads as
// that number; anything else (other texts, booleans, containers) reads 0.
double numberOf(const Json::Value& value)
{
    double d = 0;
    if (value.isString()) {
        const std::string text = value.asString();
        char* end = nullptr;
        // strtod leaves end at the first character it could not read, so "12" gives 12 while
        // "12px" fails the next test and gives 0. An empty text leaves end null and also gives 0.
        d = text.empty() ? 0 : std::strtod(text.c_str(), &end);
        if (!end || *end != '\0') d = 0;
    } else if (value.isNumeric() && !value.isBool()) {
        d = value.asDouble();
    }
    // Texts such as "inf" and "nan" do parse, so they are turned into 0 here before a caller casts
    // the number or uses it as a size.
    return std::isfinite(d) ? d : 0;
}

bool isHttpUrl(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

bool isShowablePromoter(const Json::Value& record)
{
    return record.isObject() && record["img"].isString() && isHttpUrl(record["img"].asString()) &&
           record["url"].isString() && isHttpUrl(record["url"].asString());
}

// Loads the theme on first use and keeps it until purge(). A result that is not an object is
// replaced by an empty one, so the getters can look up keys and get their fallback; the load is
// not tried again in that case.
const Json::Value& Nubo4GameTheme::values()
{
    ThemeState& t = theme();
    if (!t.loaded) {
        t.values = Nubo4SDKUtils::loadGameThemeValues();
        if (!t.values.isObject()) t.values = Json::Value(Json::objectValue);
        t.loaded = true;
    }
    return t.values;
}

int Nubo4GameTheme::intValue(const std::string& key)
{
    const double d = numberOf(values().get(key, Json::Value()));
    // The range is tested while the value is still a double, because casting one that does not fit
    // an int is undefined. Fractions are cut toward zero: 12.9 gives 12. A missing key gives 0,
    // which callers use to mean "not set".
    return d >= INT32_MIN && d <= INT32_MAX ? static_cast<int>(d) : 0;
}

float Nubo4GameTheme::floatValue(const std::string& key)
{
    return static_cast<float>(numberOf(values().get(key, Json::Value())));
}

// Reads one number as alpha, red, green and blue, from the highest byte down. 2164195328 is
// 0x80FF0000: alpha 128/255, red 1, green and blue 0. Zero, negative and larger than 32-bit values
// give no colour, and the caller then leaves the view's own colour in place.
std::optional<vk::Color> Nubo4GameTheme::color(const std::string& key)
{
    const double d = numberOf(values().get(key, Json::Value()));
    if (d <= 0 || d > 4294967295.0) return std::nullopt;
    const auto argb = static_cast<uint32_t>(d);
    return vk::Color(((argb >> 16) & 0xff) / 255.f, ((argb >> 8) & 0xff) / 255.f, (argb & 0xff) / 255.f,
                     ((argb >> 24) & 0xff) / 255.f);
}

vk::Font Nubo4GameTheme::font(const std::string& key)
{
    const float size = static_cast<float>(intValue(key));
    return theme().fontName.empty() ? vk::Font::system(size) : vk::Font::named(theme().fontName, size);
}

// The weight differs from font() just for the system font. Once setFontName has given a name, both
// return that same named font at the size stored under the key.
vk::Font Nubo4GameTheme::boldFont(const std::string& key)
{
    const float size = static_cast<float>(intValue(key));
    return theme().fontName.empty() ? vk::Font::bold(size) : vk::Font::named(theme().fontName, size);
}

void Nubo4GameTheme::setFontName(const std::string& name)
{
    theme().fontName = name;
}

// Drops the font name together with the values, so a custom font has to be set again afterwards.
// The next getter reloads the theme.
void Nubo4GameTheme::purge()
{
    theme() = ThemeState();
}

// ---- the worker reading the image cache ----

// One thread reading cached banner files, one at a time; each URL is queued once. The list
// detaches on dismissal: reads still running then reach nobody.
class BannerCacheReader : public std::enable_shared_from_this<BannerCacheReader> {
public:
    explicit BannerCacheReader(Nubo4MoreGamesBannerListView* view) : m_view(view) {}
    ~BannerCacheReader() { stop(); }

    // False when the URL is already queued.
    bool enqueue(const std::string& url)
    {
        std::lock_guard<std::mutex> lock(m_theadLock);
        // m_queued still holds a URL while its file is being read, after it has left m_pending.
        // Table reloads ask again for images that have not arrived, and this test keeps them from
        // starting a second read.
        if (m_stopped || std::find(m_queued.begin(), m_queued.end(), url) != m_queued.end()) return false;
        m_queued.push_back(url);
        m_pending.push_back(url);
        // The thread starts with the first request, so a list whose images are all in memory does
        // not create one.
        if (!m_thread.joinable()) {
            std::weak_ptr<BannerCacheReader> self = shared_from_this();
            m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
        return true;
    }

    // Counts the URLs that are waiting and the one being read.
    size_t queued() const
    {
        std::lock_guard<std::mutex> lock(m_theadLock);
        return m_queued.size();
    }

    // Called on the main thread: no result reaches the view afterwards.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_theadLock);
            m_stopped = true;
            // The posted results test this pointer on the main thread. Clearing it here, also on
            // the main thread, makes a result that is already queued there do nothing.
            m_view = nullptr;
            m_pending.clear();
        }
        m_wake.notify_all();
        // The lock is released before the join, since the worker needs it to see m_stopped;
        // holding it would hang both threads. A thread cannot join itself, so the id is compared
        // first. A read in progress is waited for, and a second stop() finds nothing to join.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    }

    // Main thread.
    Nubo4MoreGamesBannerListView* view() const { return m_view; }

private:
    void run()
    {
        for (;;) {
            std::string url;
            {
                std::unique_lock<std::mutex> lock(m_theadLock);
                // The condition is tested under the lock before sleeping and after each wake-up,
                // so a URL added before the wait began is not missed and a wake-up without cause
                // does no harm. A stop wins over pending work.
                m_wake.wait(lock, [this] { return m_stopped || !m_pending.empty(); });
                if (m_stopped) return;
                url = m_pending.front();
                m_pending.pop_front();
            }
            // The bytes only: images are engine objects, made on the main thread.
            std::string bytes;
            const std::string name = Nubo4ImageCacheHelper::fileNameOfUrl(url);
            if (!name.empty()) {
                // The file is read without the lock, so the main thread can queue more URLs or ask
                // for the count during a slow read.
                std::ifstream in(Nubo4ImageCacheHelper::cacheFolder() + name, std::ios::binary);
                if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            {
                std::lock_guard<std::mutex> lock(m_theadLock);
                // The URL is freed before its image reaches the list, whether or not the file
                // could be read, so a later request can try again. If the same image is then read
                // twice, cacheBannerImage ignores the second one.
                m_queued.erase(std::remove(m_queued.begin(), m_queued.end(), url), m_queued.end());
                if (m_stopped) return;
            }
            // A missing or empty file is dropped silently: the list is not told and the row stays
            // without its image.
            if (bytes.empty()) continue;
            std::weak_ptr<BannerCacheReader> self = weak_from_this();
            // The task holds a weak reference, so a waiting result does not keep the reader alive.
            // It checks the reader and then its view, because the list may have been dismissed
            // since the bytes were read. Data that does not decode to an image is dropped.
            http::defaultQueue()->post([self, url, bytes] {
                std::shared_ptr<BannerCacheReader> reader = self.lock();
                if (!reader || !reader->view()) return;
                vk::Image* image = vk::Image::withData(bytes.data(), bytes.size());
                if (image) reader->view()->didReadBannerImage(url, image);
            });
        }
    }

    // Guards the two queues and the stop flag, which both threads use.
    mutable std::mutex m_theadLock;
    std::condition_variable m_wake;
    std::vector<std::string> m_queued;  // imagesInLoadQueue
    std::deque<std::string> m_pending;
    std::thread m_thread;
    bool m_stopped = false;
    Nubo4MoreGamesBannerListView* m_view;
};

// ---- Nubo4MoreGamesBannerCell ----

Nubo4MoreGamesBannerCell::Nubo4MoreGamesBannerCell()
    : vk::TableViewCell(vk::TableViewCellStyle_Value1, kReuseIdentifier)
{
}

// Builds one row from the theme sizes: the image inset inside the banner, and over it a button
// covering the full banner so that a tap anywhere on it counts.
Nubo4MoreGamesBannerCell* Nubo4MoreGamesBannerCell::create()
{
    auto* cell = new Nubo4MoreGamesBannerCell();
    cell->autorelease();
    // Only our own views: the default texts and image stay hidden.
    cell->textLabel()->setHidden(true);
    if (cell->detailTextLabel()) cell->detailTextLabel()->setHidden(true);
    cell->imageView()->setHidden(true);
    cell->setSelectionStyle(vk::TableViewCellSelectionStyle_None);
    const float w = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_banner_w"));
    const float h = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_banner_h"));
    cell->setFrame(vk::Rect(0, 0, w, h));
    cell->setBackgroundColor(vk::Color::clear());
    float ox = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_bannerimage_offsetx"));
    float oy = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_bannerimage_offsety"));
    // Zero stands for a key that is not set, so a theme cannot ask for no inset at all. With a
    // banner 300 wide and the default of 10 the image is 300 - 2 * 10 = 280 wide; the max keeps a
    // small or unset banner size from giving a negative one.
    if (ox == 0) ox = 10;
    if (oy == 0) oy = 10;
    cell->m_image = vk::ImageView::create(vk::Rect(ox, oy, std::max(0.f, w - 2 * ox), std::max(0.f, h - 2 * oy)));
    cell->m_image->setTag(kBannerImageTag);
    cell->contentView()->addSubview(cell->m_image);
    cell->m_button = vk::Button::create(vk::Rect(0, 0, w, h));
    // The button appears together with the image in updateBannerImage, so an empty row cannot be
    // tapped.
    cell->m_button->setHidden(true);
    cell->contentView()->addSubview(cell->m_button);
    return cell;
}

void Nubo4MoreGamesBannerCell::updateBannerImage(vk::Image* image)
{
    m_image->setImage(image);
    m_button->setHidden(false);
}

void Nubo4MoreGamesBannerCell::prepareForReuse()
{
    vk::TableViewCell::prepareForReuse();
    textLabel()->setHidden(true);
    imageView()->setHidden(true);
    // A recycled cell would otherwise show the previous row's banner, and accept taps on it, until
    // its own image arrives.
    m_image->setImage(nullptr);
    m_button->setHidden(true);
}

// ---- Nubo4MoreGamesBannerListView ----

namespace {
// Returns a reference to the pointer, so the functions below can both read and replace it.
Nubo4MoreGamesBannerListView*& listInstance()
{
    static Nubo4MoreGamesBannerListView* instance = nullptr;
    return instance;
}
}  // namespace

Nubo4MoreGamesBannerListView* Nubo4MoreGamesBannerListView::defaultInstance()
{
    // The reference from new belongs to this singleton pointer and is given back in
    // destroyInstance.
    if (!listInstance()) listInstance() = new Nubo4MoreGamesBannerListView();
    return listInstance();
}

Nubo4MoreGamesBannerListView* Nubo4MoreGamesBannerListView::instanceIfAny()
{
    return listInstance();
}

void Nubo4MoreGamesBannerListView::destroyInstance()
{
    Nubo4MoreGamesBannerListView* instance = listInstance();
    // The pointer is cleared before the release, so code that runs during destruction and asks for
    // the instance does not get the one being destroyed.
    listInstance() = nullptr;
    if (instance) instance->release();
}

Nubo4MoreGamesBannerListView::Nubo4MoreGamesBannerListView()
{
    m_reader = std::make_shared<BannerCacheReader>(this);
    m_downloader = new Nubo4ImageDownloader();
}

Nubo4MoreGamesBannerListView::~Nubo4MoreGamesBannerListView()
{
    // The worker is joined first, before the members it could report to are released. The exchange
    // loader belongs to the manager and lives on, so it has to forget this list as a delegate.
    m_reader->stop();
    m_downloader->cancelAll();
    m_downloader->release();
    if (Nubo4ExchangeLoader* loader = Nubo4ExchangeManager::defaultManager().loader()) loader->clearDelegate(this);
    for (auto& entry : m_cache) entry.second->release();
    if (m_footer) m_footer->release();
    if (m_mask) m_mask->release();
    if (m_maskPressed) m_maskPressed->release();
}

Nubo4BasicPromotionDelegate* Nubo4MoreGamesBannerListView::promotionDelegate() const
{
    return m_basicPromotion ? m_basicPromotion->delegate() : nullptr;
}

// Passes the event to the promotion and does nothing when the list was opened without one, so
// callers need no test of their own.
template <class Call>
void Nubo4MoreGamesBannerListView::tell(Nubo4BasicPromotionDelegate::Op op, Call call)
{
    if (m_basicPromotion) m_basicPromotion->tell(op, call);
}

size_t Nubo4MoreGamesBannerListView::imagesInLoadQueue() const
{
    return m_reader->queued();
}

// Moves the background view that holds the panel and the close button. The dark tint sits on the
// list itself and so stays still. Before initUI there is no background and nothing happens.
void Nubo4MoreGamesBannerListView::applyMGDisplayAnim()
{
    if (m_background) {
        Nubo4SDKUtils::showBounceAnim(m_background, [this](bool) {
            if (m_close) m_close->setHidden(false);
        });
    }
}

void Nubo4MoreGamesBannerListView::show()
{
    vk::CallGuard keep(this);
    tell(Nubo4BasicPromotionDelegate::Op_WillPresent,
         [this](Nubo4BasicPromotionDelegate* d) { d->nubo4BasicPromotionWillPresent(m_basicPromotion); });
    // The views must exist before any data arrives: the table, footer and status line are created
    // here and the loading and message calls below skip them when missing. setParentView has to
    // come before show(), since initUI does nothing without a parent.
    initUI();
    if (m_parentView) m_parentView->addSubview(this);
    applyMGDisplayAnim();
    const Json::Value fresh = Nubo4GameUtils::loadMoreGamesRawData(true);
    // Usable saved data fills the list at once, with no request to the loader. Unlike initMGData
    // this path does not save the records again, as they have just been read from there.
    if (fresh.isArray() && !fresh.empty()) {
        Nubo4ExchangeManager::setPromoters(fresh);
        takeItems(fresh);
        didLoadMGData();
        return;
    }
    showLoading();
    if (Nubo4ExchangeLoader* loader = Nubo4ExchangeManager::bannerListLoader()) {
        // The delegate is set before the request so that the answer finds the list. It arrives in
        // exchangeLoaderFinished or exchangeLoaderFailed, and the waiting footer stays until then.
        loader->setDelegate(this);
        loader->requestPromoters();
        return;
    }
    if (!Nubo4ExchangeManager::promoters().empty()) {
        NUBO4_LOG_DEBUG("send bannerlist express...");
        return;
    }
    hideLoading();
    setStatusBarMessage("nubo4_string_no_data");
}

// Builds the views once; later calls return at the first line. Subviews added later lie on top, so
// the order here matters: the logo background is behind the panel, the layer image covers the
// table, and the close button and logo come last. The layout is worked out from the parent's size
// and the orientation at this moment.
void Nubo4MoreGamesBannerListView::initUI()
{
    if (m_isUIInitialized || !m_parentView) return;
    m_isUIInitialized = true;
    const bool landscape = Nubo4SDKUtils::isOrientationLandscape();
    const float pw =
        static_cast<float>(Nubo4GameTheme::intValue(landscape ? "nubo4_gmg_panel_w_landscape" : "nubo4_gmg_panel_w"));
    const float ph =
        static_cast<float>(Nubo4GameTheme::intValue(landscape ? "nubo4_gmg_panel_h_landscape" : "nubo4_gmg_panel_h"));
    const vk::Size screen = m_parentView->bounds().size;
    setFrame(vk::Rect(0, 0, screen.width, screen.height));
    setBackgroundColor(vk::Color::black(0.55f));
    Nubo4UITouchEventBlocker* background =
        Nubo4UITouchEventBlocker::create(vk::Rect(0, 0, screen.width, screen.height));
    background->setTag(kBannerListBackgroundTag);
    background->setBackgroundColor(vk::Color::clear());
    addSubview(background);
    m_background = background;

    // Centres the panel on whole units, which keeps edges and images sharp: a panel 301 wide on a
    // screen 1024 wide gives 361.5, cut to 361.
    const float px = std::trunc((screen.width - pw) / 2);
    const float py = Nubo4GameTheme::intValue("nubo4_gmg_panel_offsety") + std::trunc((screen.height - ph) / 2);
    constexpr int feature = Nubo4SDKFeatures::kCrossPromotion;
    if (vk::Image* logoBg = Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_gmg_logo_bg", feature)) {
        vk::ImageView* view = vk::ImageView::create(logoBg);
        const vk::Size s = view->frame().size;
        view->setFrame(vk::Rect(std::trunc((screen.width - s.width) / 2),
                                Nubo4GameTheme::intValue("nubo4_gmg_logo_bg_offsety") + py, s.width, s.height));
        background->addSubview(view);
    }
    m_panel = vk::View::create(vk::Rect(px, py, pw, ph));
    if (auto c = Nubo4GameTheme::color("nubo4_gmg_bg_color")) m_panel->setBackgroundColor(*c);
    m_panel->setCornerRadius(10);
    background->addSubview(m_panel);

    // Stays 0 without a title image, and the items area then starts at the top of the panel.
    float titleHeight = 0;
    if (vk::Image* title = Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_gmg_titlebar", feature)) {
        titleHeight = title->size().height;
        vk::ImageView* view = vk::ImageView::create(vk::Rect(0, 0, pw, titleHeight),
                                                    Nubo4SDKUtils::createResizeableImageFromSourceImage(title));
        m_panel->addSubview(view);
    }
    const float p = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_banners_bgview_padding"));
    float pb = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_banners_bgview_padding_bottom"));
    if (pb == 0) pb = p;
    // The items area fills the panel below the title. With a panel of 300 x 400, a title of 40 and
    // paddings of 10 it is 280 wide and 400 - 40 - 10 = 350 high.
    const vk::Rect itemsRect(p, titleHeight, std::max(0.f, pw - 2 * p), std::max(0.f, ph - titleHeight - pb));
    vk::View* items = vk::View::create(itemsRect);
    if (auto c = Nubo4GameTheme::color("nubo4_gmg_items_bg_color")) items->setBackgroundColor(*c);
    m_panel->addSubview(items);

    // The two masks are shared by the cells and set again in cellForRow, so the list holds its own
    // reference until the destructor. Either may be null when its image is missing.
    auto stretchable = [](const char* name) -> vk::Image* {
        vk::Image* image = Nubo4SDKUtils::createResizeableImageFromSourceImage(
            Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature(name, feature));
        if (image) image->retain();
        return image;
    };
    m_mask = stretchable("nubo4_gmg_banner_mask");
    m_maskPressed = stretchable("nubo4_gmg_banner_mask_pressed");

    const float q = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_banners_view_padding"));
    // The table is a child of the panel, not of the items view, so that view's origin is added.
    // With an origin of 10 and a padding of 5 it starts at 15 and is 10 narrower than the items
    // area.
    const vk::Rect tableRect(itemsRect.origin.x + q, itemsRect.origin.y + q,
                             std::max(0.f, itemsRect.size.width - 2 * q), std::max(0.f, itemsRect.size.height - 2 * q));
    m_table = vk::TableView::create(tableRect, vk::TableViewStyle_Plain);
    m_table->setTag(kBannerTableTag);
    m_table->setBackgroundColor(vk::Color::clear());
    m_table->setSeparatorStyle(vk::TableViewCellSeparatorStyle_None);
    m_table->setShowsVerticalScrollIndicator(false);
    m_table->setShowsHorizontalScrollIndicator(false);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_panel->addSubview(m_table);

    // The footer: a wheel and the waiting text, shown while a batch downloads.
    const float fh = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_banners_footer_h"));
    const float tw = tableRect.size.width;
    m_footer = vk::View::create(vk::Rect(0, 0, tw, fh));
    // Retained because the table can drop its footer once no banners are left, while showLoading
    // and hideLoading go on using this view.
    m_footer->retain();
    m_footer->setHidden(true);
    if (auto c = Nubo4GameTheme::color("nubo4_gmg_footer_bg_color")) m_footer->setBackgroundColor(*c);
    const vk::Font font = Nubo4GameTheme::font("nubo4_gmg_fontsize");
    const std::string waiting = Nubo4SDKUtils::loadString("nubo4_string_waiting");
    vk::Label* probe = vk::Label::create(vk::Rect(), waiting);
    probe->setFont(font);
    // Measures the text in an area too large to wrap it, and adds 20 for the wheel, so that wheel
    // and text are centred as a pair. With a table 280 wide and a text of 80, t is 100 and cx is
    // 90: the wheel is centred at 90 and the text runs from 110 to 190.
    const float t = probe->sizeThatFits(vk::Size(1e6f, 1e6f)).width + 20;
    vk::ActivityIndicator* wheel = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_White);
    wheel->setTag(kBannerFooterIndicatorTag);
    const float cx = std::trunc((tw - t) / 2);
    wheel->setCenter(vk::Point(cx, fh / 2));
    m_footer->addSubview(wheel);
    vk::Label* footerLabel = vk::Label::create(vk::Rect(cx + 20, 0, tw / 2, fh), waiting);
    footerLabel->setFont(font);
    footerLabel->setBackgroundColor(vk::Color::clear());
    const std::optional<vk::Color> textColor = Nubo4GameTheme::color("nubo4_gmg_textcolor");
    const std::optional<vk::Color> shadow = Nubo4GameTheme::color("nubo4_gmg_textcolor_shadow");
    if (textColor) footerLabel->setTextColor(*textColor);
    if (shadow) {
        footerLabel->setShadowColor(*shadow);
        footerLabel->setShadowOffset(vk::Size(1, 1));
    }
    m_footer->addSubview(footerLabel);

    m_status = vk::Label::create(vk::Rect(tableRect.origin.x, tableRect.origin.y, tw, fh),
                                 Nubo4SDKUtils::loadString("nubo4_string_no_data"));
    m_status->setTag(kBannerStatusLabelTag);
    m_status->setHidden(true);
    if (auto c = Nubo4GameTheme::color("nubo4_gmg_footer_bg_color")) m_status->setBackgroundColor(*c);
    m_status->setFont(font);
    if (textColor) m_status->setTextColor(*textColor);
    m_status->setTextAlignment(vk::TextAlignment_Center);
    m_panel->addSubview(m_status);

    if (vk::Image* layer = Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_gmg_layer_bg", feature)) {
        const float k = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_layer_offsetx"));
        vk::Image* stretched = Nubo4SDKUtils::createResizeableImageFromSourceImage(
            layer, Nubo4GameTheme::floatValue("nubo4_gmg_layer_scalex"),
            Nubo4GameTheme::floatValue("nubo4_gmg_layer_scaley"));
        // The layer reaches k beyond the panel on both sides: with a panel of 300 and k of 8 it
        // starts at -8 and is 316 wide.
        vk::ImageView* view = vk::ImageView::create(
            vk::Rect(-k, 0, pw + 2 * k, ph + Nubo4GameTheme::intValue("nubo4_gmg_layer_offseth")), stretched);
        m_panel->addSubview(view);
    }

    vk::Image* closeNormal = Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_gmg_close_normal", feature);
    vk::Image* closePressed = Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_gmg_close_pressed", feature);
    // Both pictures are replaced together, so the normal and pressed states come from the same
    // set.
    if (!closeNormal) {
        closeNormal = Nubo4SDKUtils::loadImageAsQualityAutoFit("nubo4_close_commons_normal");
        closePressed = Nubo4SDKUtils::loadImageAsQualityAutoFit("nubo4_close_commons_pressed");
    }
    const vk::Size cs = closeNormal ? closeNormal->size() : vk::Size(30, 30);
    // The button hangs over the panel's top right corner, with 40% of its width outside and 30% of
    // its height above. For a 30 x 30 button on a panel at (100, 50) that is 300 wide, x is 400 -
    // 18 = 382 and y is 50 - 9 = 41. It is a child of the background, so the panel's position is
    // included.
    m_close = vk::Button::create(
        vk::Rect(std::trunc(px + pw - 0.6f * cs.width), std::trunc(py - 0.3f * cs.height), cs.width, cs.height));
    m_close->setImage(closeNormal);
    if (closePressed) m_close->setImage(closePressed, vk::ControlState_Highlighted);
    m_close->addTarget(this, menu_selector(Nubo4MoreGamesBannerListView::onClose), vk::ControlEvent_TouchUpInside);
    m_close->setAnswersBack(true);
    background->addSubview(m_close);

    if (vk::Image* logo = Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_gmg_logo", feature)) {
        const vk::Size s = logo->size();
        float y = static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_logo_y"));
        // Without a set position the logo stands two fifths of its height above the panel. The
        // division is between whole numbers: a height of 51 gives -102 / 5 = -20.
        if (y == 0) y = static_cast<float>(-(2 * static_cast<int>(s.height)) / 5);
        vk::ImageView* view =
            vk::ImageView::create(vk::Rect(std::trunc((pw - s.width) / 2), y, s.width, s.height), logo);
        m_panel->addSubview(view);
    }
    // Comes last because it needs both the footer and the table.
    showLoading();
}

void Nubo4MoreGamesBannerListView::onClose(cocos2d::CCObject*)
{
    dismissPromotion();
}

// The single way out, used by the close button and by the installed hook. The flag is set before
// anything else, so a second call, or one made from the delegate's callback, returns at once.
void Nubo4MoreGamesBannerListView::dismissPromotion()
{
    if (m_dismissed) return;
    m_dismissed = true;
    vk::CallGuard keep(this);
    // Nothing still running reaches the list afterwards.
    m_downloader->cancelAll();
    m_reader->stop();
    if (Nubo4ExchangeLoader* loader = Nubo4ExchangeManager::defaultManager().loader()) loader->clearDelegate(this);
    if (m_table) {
        // The table may outlive the list for a moment, so it must not ask it for rows or report
        // scrolling any more.
        m_table->setDataSource(nullptr);
        m_table->setDelegate(nullptr);
    }
    removeFromSuperview();
    tell(Nubo4BasicPromotionDelegate::Op_DidDismiss,
         [this](Nubo4BasicPromotionDelegate* d) { d->nubo4BasicPromotionDidDismiss(m_basicPromotion); });
    // The delegate has been told by now and its callback may already have dropped the instance;
    // the comparison avoids releasing it twice.
    if (listInstance() == this) destroyInstance();
}

// ---- data ----

void Nubo4MoreGamesBannerListView::takeItems(const Json::Value& promoters)
{
    // Items and their promoter records stay in step; records unfit to show are skipped.
    m_items.clear();
    m_itemPromoters = Json::Value(Json::arrayValue);
    if (!promoters.isArray()) return;
    for (const Json::Value& record : promoters) {
        // Skipping happens before either list grows, so index i means the same promotion in both.
        // Of three records with an unusable second one, the first and third become rows 0 and 1.
        if (!isShowablePromoter(record)) continue;
        m_items.push_back(Nubo4ExchangeMGItem::initWithJSON(record));
        m_itemPromoters.append(record);
    }
}

// Used for records from the loader and for the older saved ones used in their place. The full set
// goes to the manager and to storage; the filter in takeItems affects just what is shown.
void Nubo4MoreGamesBannerListView::initMGData(const Json::Value& promoters)
{
    Nubo4ExchangeManager::setPromoters(promoters);
    Json::Value data(Json::objectValue);
    data["games"] = promoters;
    Nubo4GameUtils::saveMoreGamesData(data);
    takeItems(promoters);
    didLoadMGData();
}

void Nubo4MoreGamesBannerListView::exchangeLoaderFinished(int)
{
    Nubo4ExchangeLoader* loader = Nubo4ExchangeManager::defaultManager().loader();
    if (!loader || m_dismissed) return;
    vk::CallGuard keep(this);
    // Promoters arrive in portions: while some are left the next portion is requested and this
    // method is called again, so the list is filled once, with the complete set.
    if (!loader->allPromotersLoaded()) {
        loader->requestMorePromoters();
        return;
    }
    if (m_parentView) Nubo4SDKUtils::hideLoading(m_parentView);
    Json::Value promoters = loader->promoters();
    // An empty answer falls back to the saved records, and just when those are empty too does the
    // user see the message and the delegate the failure.
    if (!promoters.isArray() || promoters.empty()) promoters = Nubo4GameUtils::loadMoreGamesRawData(false);
    if (promoters.isArray() && !promoters.empty()) {
        initMGData(promoters);
        return;
    }
    hideLoading();
    setStatusBarMessage("nubo4_string_no_data");
    tell(Nubo4BasicPromotionDelegate::Op_DidFail,
         [this](Nubo4BasicPromotionDelegate* d) { d->nubo4BasicPromotionDidFailWithError(m_basicPromotion, ""); });
}

void Nubo4MoreGamesBannerListView::exchangeLoaderFailed(int, const std::string& error)
{
    if (m_dismissed) return;
    vk::CallGuard keep(this);
    // A failed request is hidden from the delegate when saved records exist: it then gets the
    // normal load event through initMGData.
    const Json::Value cached = Nubo4GameUtils::loadMoreGamesRawData(false);
    if (cached.isArray() && !cached.empty()) {
        initMGData(cached);
        return;
    }
    hideLoading();
    setStatusBarMessage("nubo4_string_no_data");
    tell(Nubo4BasicPromotionDelegate::Op_DidFail, [this, &error](Nubo4BasicPromotionDelegate* d) {
        d->nubo4BasicPromotionDidFailWithError(m_basicPromotion, error);
    });
}

void Nubo4MoreGamesBannerListView::didLoadMGData()
{
    // Sent even when no record was fit to show; in that case the list ends with the "no data"
    // message below and no download starts.
    tell(Nubo4BasicPromotionDelegate::Op_DidLoad,
         [this](Nubo4BasicPromotionDelegate* d) { d->nubo4BasicPromotionDidLoad(m_basicPromotion); });
    Nubo4GameUtils::clearMoreGamesNewItems();
    if (m_items.empty()) {
        hideLoading();
        setStatusBarMessage("nubo4_string_no_data");
        return;
    }
    m_isMGDataReady = true;
    if (!Nubo4ExchangeManager::promoters().empty()) {
        NUBO4_LOG_DEBUG("send bannerlist express...");
        platform::exchangeSdk().reportImpression(Nubo4ExchangeManager::promoters());
    }
    loadMoreBanners();
}

// m_displayedBanners counts the items at the front of m_items that have rows. Items from that
// index on wait for a later batch.
bool Nubo4MoreGamesBannerListView::hasMoreBanners() const
{
    return !m_items.empty() && m_displayedBanners < m_items.size();
}

// No value means that no items are left, while an empty list means that the next batch is already
// in the disk cache. The end is limited by what remains: with 12 items, 10 of them displayed and a
// batch size of 5, it looks at items 10 and 11.
std::optional<Nubo4MGItems> Nubo4MoreGamesBannerListView::nextItemsNeedDownloadBanner() const
{
    if (!hasMoreBanners()) return std::nullopt;
    Nubo4MGItems next;
    const size_t end = m_displayedBanners + std::min(m_items.size() - m_displayedBanners, kBatchSize);
    for (size_t i = m_displayedBanners; i < end; ++i) {
        if (!Nubo4ImageCacheHelper::isImageCached(m_items[i].bannerImageUrl)) next.push_back(m_items[i]);
    }
    return next;
}

int Nubo4MoreGamesBannerListView::findMGItemIndexByBannerUrl(const std::string& url) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].bannerImageUrl == url) return static_cast<int>(i);
    }
    return -1;
}

void Nubo4MoreGamesBannerListView::loadMoreBanners()
{
    if (!hasMoreBanners()) {
        m_isLoadMoreBanners = false;
        return;
    }
    // Set before the work starts, because scrolling goes on meanwhile and scrollViewDidScroll
    // would otherwise begin another batch.
    m_isLoadMoreBanners = true;
    m_waiting = nextItemsNeedDownloadBanner();
    if (m_waiting && !m_waiting->empty()) {
        showLoading();
        downloadBanners(*m_waiting);
    } else {
        // With nothing to download no callback will come, so the batch is finished directly.
        didLoadMoreBanners();
    }
}

void Nubo4MoreGamesBannerListView::downloadBanners(const Nubo4MGItems& items)
{
    m_downloader->addDelegate(this);
    for (const Nubo4MGItem& item : items) {
        NUBO4_LOG_DEBUG("prepare to doanload image: " + item.bannerImageUrl);
        m_downloader->addTask(item.bannerImageUrl);
    }
}

void Nubo4MoreGamesBannerListView::nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader*, vk::Image* image,
                                                                        const std::string& url)
{
    if (m_dismissed) return;
    vk::CallGuard keep(this);
    NUBO4_LOG_DEBUG("did download image from: " + url);
    const int index = findMGItemIndexByBannerUrl(url);
    // This row is already visible, so its image just needs to be remembered and redrawn. It does
    // not belong to the waiting batch and must not count toward finishing it.
    if (index >= 0 && static_cast<size_t>(index) < m_displayedBanners) {
        cacheBannerImage(url, image);
        reloadTable();
        return;
    }
    if (!m_waiting) return;
    // Stored in the lasting cache as well as in memory, since m_cache is small and drops its
    // oldest images.
    Nubo4ImageCacheHelper::cacheImage(url, image, true);
    cacheBannerImage(url, image);
    auto it = std::find_if(m_waiting->begin(), m_waiting->end(),
                           [&url](const Nubo4MGItem& item) { return item.bannerImageUrl == url; });
    if (it != m_waiting->end()) m_waiting->erase(it);
    // The batch ends with its last outstanding image, whether that one succeeded here or failed in
    // the callback below, so the new rows appear together.
    if (m_waiting->empty()) {
        NUBO4_LOG_DEBUG("before didLoadMoreBanners");
        didLoadMoreBanners();
    }
}

void Nubo4MoreGamesBannerListView::nubo4ImageDownloaderFailedToDownloadImageFromUrl(Nubo4ImageDownloader*,
                                                                                    const std::string& url)
{
    if (m_dismissed) return;
    vk::CallGuard keep(this);
    NUBO4_LOG_DEBUG("failed to download image from: " + url);
    if (!m_waiting) return;
    auto it = std::find_if(m_waiting->begin(), m_waiting->end(),
                           [&url](const Nubo4MGItem& item) { return item.bannerImageUrl == url; });
    // A URL that is not being waited for is ignored, so a repeated failure cannot be counted twice
    // or remove a second item.
    if (it == m_waiting->end()) return;
    ++m_bannersFailedToDownload;
    m_waiting->erase(it);
    // The item leaves the list with its promoter record: taps still report the right one.
    for (size_t i = m_displayedBanners; i < m_items.size(); ++i) {
        if (m_items[i].bannerImageUrl != url) continue;
        m_items.erase(m_items.begin() + static_cast<long>(i));
        Json::Value removed;
        // Removed at the same index as the item, which keeps both lists in step. The search starts
        // behind the displayed rows, so no visible row shifts.
        m_itemPromoters.removeIndex(static_cast<Json::ArrayIndex>(i), &removed);
        break;
    }
    if (m_waiting->empty()) didLoadMoreBanners();
}

void Nubo4MoreGamesBannerListView::didLoadMoreBanners()
{
    hideLoading();
    m_waiting.reset();
    m_isLoadMoreBanners = false;
    // The batch is counted after its failed items left the list; the items that moved up into
    // it have no banner yet and wait for the next batch.
    const size_t left = m_items.size() - std::min(m_items.size(), m_displayedBanners);
    const size_t batch = std::min(left, kBatchSize);
    const size_t failed = static_cast<size_t>(std::max(0, m_bannersFailedToDownload));
    // With 12 items, none displayed, a batch size of 5 and 2 failures, 10 items are left, the
    // batch is 5 and 3 rows are added. The comparison guards the unsigned subtraction, which would
    // wrap to a huge number when more items failed than are left.
    m_displayedBanners = std::min(m_items.size(), m_displayedBanners + (batch > failed ? batch - failed : 0));
    m_bannersFailedToDownload = 0;
    // While more banners remain, the hidden footer stays attached, ready for the next batch.
    if (!hasMoreBanners() && m_table) m_table->setTableFooterView(nullptr);
    reloadTable();
}

void Nubo4MoreGamesBannerListView::reloadTable()
{
    if (m_table) m_table->reloadData();
}

void Nubo4MoreGamesBannerListView::scrollViewDidScroll(vk::ScrollView* scrollView)
{
    if (m_isLoadMoreBanners || !hasMoreBanners()) return;
    const float bottom =
        scrollView->contentOffset().y + scrollView->bounds().size.height - scrollView->contentInset().bottom;
    // Loads when the user pulls more than 10 past the last row. With content 400 high and a view
    // of 300 the table rests at an offset of 100, so a batch starts above 110. Content shorter
    // than the view passes this test on the first scroll.
    if (bottom > scrollView->contentSize().height + 10) loadMoreBanners();
}

// ---- memory cache ----

void Nubo4MoreGamesBannerListView::cacheBannerImage(const std::string& url, vk::Image* image)
{
    // A URL that is already stored is ignored, so its key stands in m_cacheKeys once and the image
    // is retained once.
    if (!image || m_cache.count(url)) return;
    if (m_cacheKeys.size() >= kMemoryCacheSize) {
        // The image stored first goes first; being shown again does not move it back in the queue.
        const std::string oldest = m_cacheKeys.front();
        m_cacheKeys.pop_front();
        auto it = m_cache.find(oldest);
        if (it != m_cache.end()) {
            it->second->release();
            m_cache.erase(it);
        }
    }
    image->retain();
    m_cache[url] = image;
    m_cacheKeys.push_back(url);
}

// Does not wait for the disk: a miss queues the read and returns null, and the row stays blank.
// didReadBannerImage later stores the image and reloads the table, which brings the row back here
// for a hit.
vk::Image* Nubo4MoreGamesBannerListView::getBannerImageFromCache(const std::string& url)
{
    auto it = m_cache.find(url);
    if (it != m_cache.end()) return it->second;
    if (!m_dismissed) m_reader->enqueue(url);
    return nullptr;
}

void Nubo4MoreGamesBannerListView::didReadBannerImage(const std::string& url, vk::Image* image)
{
    if (m_dismissed) return;
    cacheBannerImage(url, image);
    reloadTable();
}

// ---- footer and status ----

void Nubo4MoreGamesBannerListView::setFooterShown(bool shown)
{
    if (!m_footer || !m_table) return;
    m_footer->setHidden(!shown);
    if (auto* wheel = dynamic_cast<vk::ActivityIndicator*>(m_footer->viewWithTag(kBannerFooterIndicatorTag))) {
        if (shown) {
            wheel->startAnimating();
        } else {
            wheel->stopAnimating();
        }
    }
    // Hiding leaves the footer attached to the table; didLoadMoreBanners detaches it once the last
    // banner has its row.
    if (shown) m_table->setTableFooterView(m_footer);
}

void Nubo4MoreGamesBannerListView::showLoading()
{
    setFooterShown(true);
}

void Nubo4MoreGamesBannerListView::hideLoading()
{
    setFooterShown(false);
}

void Nubo4MoreGamesBannerListView::setStatusBarMessage(const std::string& key)
{
    if (!m_status) return;
    m_status->setText(Nubo4SDKUtils::loadString(key));
    m_status->setHidden(false);
}

// ---- table ----

int Nubo4MoreGamesBannerListView::numberOfRows(vk::TableView*, int)
{
    // Only items whose batch has settled get a row, so the table grows batch by batch.
    return m_items.empty() ? 0 : static_cast<int>(m_displayedBanners);
}

float Nubo4MoreGamesBannerListView::heightForRow(vk::TableView*, const vk::IndexPath&)
{
    return static_cast<float>(Nubo4GameTheme::intValue("nubo4_gmg_banner_h"));
}

vk::TableViewCell* Nubo4MoreGamesBannerListView::cellForRow(vk::TableView* table, const vk::IndexPath& path)
{
    auto* cell = dynamic_cast<Nubo4MoreGamesBannerCell*>(
        table->dequeueReusableCellWithIdentifier(Nubo4MoreGamesBannerCell::kReuseIdentifier));
    if (!cell) cell = Nubo4MoreGamesBannerCell::create();
    const int row = path.row;
    cell->index = row;
    vk::Button* button = cell->bannerView();
    // The tag is how didTouchBanner finds the item and its promoter record, so it must be set
    // again whenever a cell is reused for another row.
    button->setTag(row);
    // A recycled button still has the target from its last use; removing it first keeps one tap
    // from being reported more than once.
    button->removeTarget(nullptr, vk::ControlEvent_TouchUpInside);
    button->addTarget(this, menu_selector(Nubo4MoreGamesBannerListView::didTouchBanner),
                      vk::ControlEvent_TouchUpInside);
    button->setBackgroundImage(m_maskPressed, vk::ControlState_Highlighted);
    button->setBackgroundImage(m_mask, vk::ControlState_Normal);
    if (row >= 0 && static_cast<size_t>(row) < m_items.size()) {
        if (vk::Image* image = getBannerImageFromCache(m_items[static_cast<size_t>(row)].bannerImageUrl)) {
            cell->updateBannerImage(image);
        }
    }
    return cell;
}

void Nubo4MoreGamesBannerListView::didTouchBanner(cocos2d::CCObject* sender)
{
    auto* button = dynamic_cast<vk::Button*>(sender);
    if (!button || m_dismissed) return;
    vk::CallGuard keep(this);
    if (!Nubo4SDKUtils::checkNetwork(this)) return;
    const int i = button->tag();
    // The negative test comes first because the casts would turn -1 into a very large index. Both
    // lists are checked, as each is read below.
    if (i < 0 || static_cast<Json::ArrayIndex>(i) >= m_itemPromoters.size() ||
        static_cast<size_t>(i) >= m_items.size()) {
        return;
    }
    platform::exchangeSdk().reportClick(m_itemPromoters[static_cast<Json::ArrayIndex>(i)], i);
    // Copied, because the delegate is called before the link is opened and may dismiss the list or
    // change its items.
    const std::string link = m_items[static_cast<size_t>(i)].link;
    // Tells the delegate whether the user leaves the game, which is the case when the link cannot
    // be shown by the built-in store page.
    const bool leaves = !Nubo4SDKUtils::isUrlCanOpenByEmbedAppStore(link);
    tell(Nubo4BasicPromotionDelegate::Op_WillBeginAction, [this, leaves](Nubo4BasicPromotionDelegate* d) {
        d->nubo4BasicPromotionWillBeginAction(m_basicPromotion, leaves);
    });
    Nubo4SDKUtils::openUrlWithAppStore(link, this);
}

// Required by the alert interface; closing an alert leaves the list as it is.
void Nubo4MoreGamesBannerListView::alertViewDidDismiss(vk::AlertView*, int)
{
}

// ---- installation ----

void installBannerList()
{
    // Connects the list to the rest of the SDK through function hooks, so callers can show, test
    // or dismiss it without using its class.
    BannerListHooks& hooks = bannerListHooks();
    hooks.isShown = [] {
        // Asks for an existing instance, so a mere question does not create a list.
        Nubo4MoreGamesBannerListView* list = Nubo4MoreGamesBannerListView::instanceIfAny();
        return list && list->superview() != nullptr;
    };
    hooks.dismiss = [] {
        if (Nubo4MoreGamesBannerListView* list = Nubo4MoreGamesBannerListView::instanceIfAny()) {
            list->dismissPromotion();
        }
    };
    hooks.show = [](vk::View* parent, Nubo4BasicPromotion* promotion) {
        // The kit's window has no root view of its own: the list covers the window.
        if (!parent || parent == Nubo4SDKUtils::rootView()) parent = vk::Window::key();
        if (!parent) return;
        Nubo4MoreGamesBannerListView* list = Nubo4MoreGamesBannerListView::defaultInstance();
        // Parent and promotion are set before show(), which needs the parent for its layout and
        // sends its first event through the promotion.
        list->setParentView(parent);
        list->setBasicPromotion(promotion);
        list->show();
    };
}

}  // namespace nubo4

/*
 * Shows an interstitial promotion from one of two sources, the exchange's own promoters or a
 * platform ad SDK. Nubo4InterstitialPromotion tests the feature switch and passes each call to
 * Nubo4InterstitialPromotion4Agg, which reads online parameters, creates the matching
 * implementation and replaces it when the parameters change. The exchange implementation is itself
 * a view: it requests promoters, filters and stores them, picks one at random, obtains its image
 * and builds the panel. The ad SDK implementation drives a controller by id and translates its
 * events. Both report to the same delegate, and an implementation is detached before it is
 * released, because something else may still hold it.
 */
#include "nubo4/nubo4_interstitial_promotion.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "nubo4/nubo4_banner_list.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_more_games.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "platform/platform.h"
#include "vk/activity_indicator.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/window.h"
#include "zkutil/rand.h"

namespace nubo4 {

namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool onlineParameter(const std::string& name, std::string* value)
{
    return platform::onlineParameters().get(name, value);
}

// A lasting null value, so selectedPromoter can return a reference even when nothing is selected.
const Json::Value& nullValue()
{
    static const Json::Value none;
    return none;
}

}  // namespace

// ---- Nubo4InterstitialPromotion4Exchange ----

Nubo4InterstitialPromotion4Exchange* Nubo4InterstitialPromotion4Exchange::create(
    Nubo4InterstitialPromotion* promotion, Nubo4InterstitialPromotionDelegate* delegate,
    Nubo4InterstitialPromotionConfigDelegate* configDelegate)
{
    // The result is autoreleased, so a caller that keeps it must retain it, as prepareImpl does.
    // The promotion and config delegate are plain pointers and stay valid only until detach clears
    // them.
    auto* view = new Nubo4InterstitialPromotion4Exchange();
    view->autorelease();
    view->m_promotion = promotion;
    view->m_delegate.set(delegate);
    view->m_configDelegate = configDelegate;
    view->m_downloader = new Nubo4ImageDownloader();
    view->m_downloader->addDelegate(view);
    // Creates the loader at once if a slot is configured, but sends no request; that waits for
    // load.
    view->checkInterstitialStatus();
    return view;
}

Nubo4InterstitialPromotion4Exchange::~Nubo4InterstitialPromotion4Exchange()
{
    // No null test: the destructor relies on create having set the downloader.
    m_downloader->cancelAll();
    m_downloader->release();
    dropLoader();
    setSelectedImage(nullptr);
}

// Cuts the view off from its promotion while others may still hold a reference to it. Afterwards
// tell is silent, and loader and downloader callbacks return early. The caller must hold a
// reference, since leaving the superview can drop the superview's one.
void Nubo4InterstitialPromotion4Exchange::detach()
{
    m_detached = true;
    m_promotion = nullptr;
    m_delegate.set(nullptr);
    m_configDelegate = nullptr;
    m_downloader->cancelAll();
    dropLoader();
    if (superview()) removeFromSuperview();
}

// Sends every delegate event of this view, so the single test here mutes them all once the view is
// detached.
template <class Call>
void Nubo4InterstitialPromotion4Exchange::tell(Nubo4InterstitialPromotionDelegate::Op op, Call call)
{
    if (m_detached) return;
    vk::tellDelegate(m_delegate.get(), op, [&](Nubo4InterstitialPromotionDelegate* d) { call(d); });
}

void Nubo4InterstitialPromotion4Exchange::dropLoader()
{
    if (!m_loader) return;
    // The delegate is cleared before the release, so a loader still held elsewhere cannot call
    // back into this view.
    m_loader->clearDelegate(this);
    m_loader->release();
    m_loader = nullptr;
}

// Brings the loader in line with the current slot id. An unchanged id keeps the existing loader
// and its promoters, a changed id replaces the loader, and a missing parameter or a detached view
// drops the loader, the promoters and the selection.
void Nubo4InterstitialPromotion4Exchange::checkInterstitialStatus()
{
    std::string slotId;
    if (!m_detached && onlineParameter(kSlotIdParameter, &slotId)) {
        if (slotId == m_slotId && m_loader) return;
        m_slotId = slotId;
        dropLoader();
        m_loader = Nubo4ExchangeLoader::create("", slotId, kViewType);
        // This reference is the one dropLoader gives back.
        m_loader->retain();
        m_loader->setDelegate(this);
        return;
    }
    m_slotId.clear();
    dropLoader();
    // Called for its side effect of clearing the selected index, URL and image; the next line then
    // turns the empty array into a null value.
    takePromoters(Json::Value());
    m_promoters = Json::Value();
}

// More than a query: it refreshes the slot first, so it can replace the loader or discard the
// promoters. A slot id needs at least two characters, so a value such as "0" switches the
// interstitial off.
bool Nubo4InterstitialPromotion4Exchange::isInterstitialAvailabe()
{
    checkInterstitialStatus();
    return m_slotId.size() > 1;
}

// Returns false when no slot is available or a load is already running. True means only that a
// load was started; success or failure is reported later through the delegate.
bool Nubo4InterstitialPromotion4Exchange::load()
{
    if (!isInterstitialAvailabe() || m_isLoading) return false;
    vk::CallGuard keep(this);
    // Set before the delegate is told, so a delegate that calls load again from its callback gets
    // false instead of a second request.
    m_isLoading = true;
    tell(Nubo4InterstitialPromotionDelegate::Op_WillLoad,
         [this](Nubo4InterstitialPromotionDelegate* d) { d->nubo4InterstitialPromotionWillLoad(m_promotion); });
    // Tested again because the delegate may have detached the view in the callback above, which
    // drops the loader.
    if (m_loader) m_loader->requestPromoters();
    return true;
}

void Nubo4InterstitialPromotion4Exchange::takePromoters(const Json::Value& promoters)
{
    // A new list forgets the promoter chosen from the old one; records unfit to show never
    // become part of it.
    m_promoters = Json::Value(Json::arrayValue);
    m_selectedAd = 0;
    m_selectedUrl.clear();
    setSelectedImage(nullptr);
    if (!promoters.isArray()) return;
    for (const Json::Value& record : promoters) {
        if (isShowablePromoter(record)) m_promoters.append(record);
    }
}

// Handles a completed request. Only promoters that pass the filter are saved; if none do, the
// stored list is tried, and the delegate hears of a failure only when that is empty too.
void Nubo4InterstitialPromotion4Exchange::exchangeLoaderFinished(int)
{
    if (m_detached || !m_loader) return;
    vk::CallGuard keep(this);
    const Json::Value received = m_loader->promoters();
    NUBO4_LOG_DEBUG("interstitial promoters: " + writeJson(received));
    takePromoters(received);
    m_isLoading = false;
    if (!m_promoters.empty()) {
        // Saves the filtered list, so an answer with nothing to show does not overwrite an earlier
        // good one.
        savePromotersToPersistence(m_promoters);
    } else {
        takePromoters(loadPromotersFromPersistence(false));
        if (m_promoters.empty()) {
            hideLoading();
            showInfo(Nubo4SDKUtils::loadString("nubo4_string_no_data"));
            tell(Nubo4InterstitialPromotionDelegate::Op_DidFail, [this](Nubo4InterstitialPromotionDelegate* d) {
                // The error text is empty because the request itself succeeded and merely brought
                // nothing to show.
                d->nubo4InterstitialPromotionDidFailWithError(m_promotion, "");
            });
            return;
        }
    }
    didLoadPromoters();
}

void Nubo4InterstitialPromotion4Exchange::exchangeLoaderFailed(int, const std::string& error)
{
    if (m_detached) return;
    vk::CallGuard keep(this);
    NUBO4_LOG_DEBUG("interstitial promoters failed: " + error);
    m_isLoading = false;
    hideLoading();
    // A stored list turns the failure into a normal load: didLoadPromoters runs and the delegate
    // is not told of the error. Its age is ignored here.
    const Json::Value stored = loadPromotersFromPersistence(false);
    if (!stored.empty()) {
        takePromoters(stored);
        didLoadPromoters();
        return;
    }
    showInfo(Nubo4SDKUtils::loadString("nubo4_string_no_data"));
    tell(Nubo4InterstitialPromotionDelegate::Op_DidFail, [this, &error](Nubo4InterstitialPromotionDelegate* d) {
        d->nubo4InterstitialPromotionDidFailWithError(m_promotion, error);
    });
}

// The returned reference points into m_promoters and must not be used after takePromoters replaces
// the list. An index out of range gives the null value, on which a lookup such as ["img"] again
// yields null, so callers can chain without a test.
const Json::Value& Nubo4InterstitialPromotion4Exchange::selectedPromoter() const
{
    if (!m_promoters.isArray() || m_selectedAd < 0 || static_cast<Json::ArrayIndex>(m_selectedAd) >= m_promoters.size())
        return nullValue();
    return m_promoters[static_cast<Json::ArrayIndex>(m_selectedAd)];
}

void Nubo4InterstitialPromotion4Exchange::setSelectedImage(vk::Image* image)
{
    // Retained before the old one is released, so passing the image already held cannot free it in
    // between.
    if (image) image->retain();
    if (m_selectedImage) m_selectedImage->release();
    m_selectedImage = image;
}

// Chooses the promoter to show next. If its image is cached, the promotion counts as loaded at
// once; otherwise a download starts and the delegate is told from the download callback.
void Nubo4InterstitialPromotion4Exchange::prepareNextAd()
{
    if (!m_promoters.isArray() || m_promoters.empty()) return;
    // Clamped because the random generator takes an int while the array size is unsigned.
    const int count = static_cast<int>(std::min<Json::ArrayIndex>(m_promoters.size(), INT32_MAX));
    // A single promoter gets index 0 without a draw.
    m_selectedAd = count == 1 ? 0 : zkutil::globalRand.nextInt(count);
    const Json::Value& img = selectedPromoter()["img"];
    m_selectedUrl = img.isString() ? img.asString() : std::string();
    // The previous promoter's image is dropped here, or isLoaded would take it for the new one's.
    setSelectedImage(nullptr);
    // Without an image URL nothing is fetched, and isLoaded keeps returning false for this choice.
    if (m_selectedUrl.empty()) return;
    if (!Nubo4ImageCacheHelper::isImageCached(m_selectedUrl)) {
        m_downloader->addTask(m_selectedUrl);
        return;
    }
    vk::CallGuard keep(this);
    tell(Nubo4InterstitialPromotionDelegate::Op_DidLoad,
         [this](Nubo4InterstitialPromotionDelegate* d) { d->nubo4InterstitialPromotionDidLoad(m_promotion); });
    m_isLoading = false;
    hideLoading();
    updateImage(nullptr);
}

void Nubo4InterstitialPromotion4Exchange::nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader*, vk::Image* image,
                                                                               const std::string& url)
{
    if (m_detached) return;
    vk::CallGuard keep(this);
    m_isLoading = false;
    // Cached even if another promoter has been chosen meanwhile, so the download serves a later
    // choice. Only the image of the current choice goes on to the delegate and the panel.
    Nubo4ImageCacheHelper::cacheImage(url, image, true);
    if (url != m_selectedUrl) return;
    // Held until the cache file is written: the promotion is loaded from now on.
    setSelectedImage(image);
    tell(Nubo4InterstitialPromotionDelegate::Op_DidLoad,
         [this](Nubo4InterstitialPromotionDelegate* d) { d->nubo4InterstitialPromotionDidLoad(m_promotion); });
    updateImage(image);
}

void Nubo4InterstitialPromotion4Exchange::nubo4ImageDownloaderFailedToDownloadImageFromUrl(Nubo4ImageDownloader*,
                                                                                           const std::string& url)
{
    if (m_detached) return;
    m_isLoading = false;
    hideLoading();
    // A failed image that is no longer the chosen one gives the user no message.
    if (url == m_selectedUrl) showInfo(Nubo4SDKUtils::loadString("nubo4_string_no_data"));
}

// Needs an available slot, a promoter list and a chosen image URL, and then either the image in
// memory or its file in the cache. Through isInterstitialAvailabe it also refreshes the slot.
bool Nubo4InterstitialPromotion4Exchange::isLoaded()
{
    if (!isInterstitialAvailabe() || !m_promoters.isArray() || m_promoters.empty() || m_selectedUrl.empty())
        return false;
    return m_selectedImage != nullptr || Nubo4ImageCacheHelper::isImageCached(m_selectedUrl);
}

// Builds the panel anew and shows it over the given view, even when the image is still to come. It
// refuses only without a view or slot, or when nothing is loaded, the network is down and no
// stored promoters exist.
bool Nubo4InterstitialPromotion4Exchange::presentInView(vk::View* view)
{
    if (!view || !isInterstitialAvailabe()) return false;
    if (!isLoaded() && !Nubo4SDKUtils::checkNetwork(nullptr) && loadPromotersFromPersistence(false).empty())
        return false;
    vk::CallGuard keep(this);
    // A panel already on screen is closed first without loading the next ad, so the delegate hears
    // the dismissal before the new presentation.
    if (superview()) dismissPromotion(false);
    tell(Nubo4InterstitialPromotionDelegate::Op_WillPresent,
         [this](Nubo4InterstitialPromotionDelegate* d) { d->nubo4InterstitialPromotionWillPresent(m_promotion); });
    m_parentView = view;
    // Must follow the assignment of m_parentView, whose bounds give the size, and precede load,
    // whose callbacks write to the indicator, label and image view made here.
    initUI();
    if (!isLoaded() && !m_isLoading) load();
    view->addSubview(this);
    if (isLoaded()) platform::exchangeSdk().reportImpression(m_promoters);
    if (m_container) Nubo4SDKUtils::showBounceAnim(m_container);
    return true;
}

// Lays the panel out from scratch for the current orientation and device. Later additions to the
// container lie above earlier ones: background, image, click button, close button, indicator,
// message.
void Nubo4InterstitialPromotion4Exchange::initUI()
{
    if (!m_parentView) return;
    forgetSubviews();
    const bool landscape = Nubo4SDKUtils::isOrientationLandscape();
    const bool pad = Nubo4SDKUtils::isIpad();
    const vk::Size screen = m_parentView->bounds().size;
    setFrame(vk::Rect(0, 0, screen.width, screen.height));
    const float pw = static_cast<float>(
        Nubo4GameTheme::intValue(landscape ? "nubo4_interstitial_pannel_w_landscape" : "nubo4_interstitial_pannel_w"));
    const float ph = static_cast<float>(
        Nubo4GameTheme::intValue(landscape ? "nubo4_interstitial_pannel_h_landscape" : "nubo4_interstitial_pannel_h"));

    // Centres the panel on whole coordinates: a 300 wide panel on a 325 wide screen starts at 12,
    // not 12.5.
    m_container =
        vk::View::create(vk::Rect(std::trunc((screen.width - pw) / 2), std::trunc((screen.height - ph) / 2), pw, ph));
    m_container->setTag(kInterstitialContainerTag);
    m_container->setBackgroundColor(vk::Color::clear());
    addSubview(m_container);

    const int feature = Nubo4SDKFeatures::kCrossPromotion;
    vk::ImageView* background = vk::ImageView::create(
        vk::Rect(0, 0, pw, ph),
        Nubo4SDKUtils::createResizeableImageFromSourceImage(
            Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_interstitial_bg", feature)));
    background->setUserInteractionEnabled(true);
    m_container->addSubview(background);

    // The image is inset by this margin on each side, so a 300 wide panel leaves 280 with a margin
    // of 10. The max below keeps the size from going negative if the panel is smaller than both
    // margins together.
    const float m = pad ? 20.f : 10.f;
    m_imageView = vk::ImageView::create(vk::Rect(m, m, std::max(0.f, pw - 2 * m), std::max(0.f, ph - 2 * m)));
    m_imageView->setTag(kInterstitialImageTag);
    m_container->addSubview(m_imageView);

    // Covers the whole panel and so takes the taps meant for the image. It has no click target
    // yet; updateImage adds one once there is an image to click.
    m_button = vk::Button::create(vk::Rect(0, 0, pw, ph));
    m_button->setTag(kInterstitialButtonTag);
    m_button->setBackgroundImage(Nubo4SDKUtils::createResizeableImageFromSourceImage(
        Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_interstitial_mask_normal", feature)));
    m_button->setBackgroundImage(
        Nubo4SDKUtils::createResizeableImageFromSourceImage(
            Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_interstitial_mask_pressed", feature)),
        vk::ControlState_Highlighted);
    m_container->addSubview(m_button);

    vk::Image* closeNormal = Nubo4SDKUtils::loadImageAsQualityAutoFit("nubo4_close_commons_normal");
    vk::Image* closePressed = Nubo4SDKUtils::loadImageAsQualityAutoFit("nubo4_close_commons_pressed");
    // The fallback size keeps the close button present and tappable when its picture cannot be
    // loaded.
    const vk::Size cs = closeNormal ? closeNormal->size() : vk::Size(30, 30);
    const float f = pad || landscape ? 0.85f : 0.95f;
    vk::Button* close = vk::Button::create(
        vk::Rect(pw + std::trunc(-f * cs.width), std::trunc(-0.25f * cs.height), cs.width, cs.height));
    close->setImage(closeNormal);
    if (closePressed) close->setImage(closePressed, vk::ControlState_Highlighted);
    close->addTarget(this, menu_selector(Nubo4InterstitialPromotion4Exchange::didClickCloseButton),
                     vk::ControlEvent_TouchUpInside);
    // The back key closes the panel as its close button does; nothing under it hears the key.
    close->setAnswersBack(true);
    m_container->addSubview(close);

    m_indicator = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_Gray);
    m_indicator->setTag(kInterstitialIndicatorTag);
    m_indicator->setCenter(vk::Point(pw / 2, ph / 2));
    m_indicator->setHidden(true);
    m_container->addSubview(m_indicator);

    m_info = vk::Label::create(vk::Rect(20, ph / 3, std::max(0.f, pw - 40), 50));
    m_info->setTag(kInterstitialInfoTag);
    m_info->setTextAlignment(vk::TextAlignment_Center);
    m_info->setBackgroundColor(vk::Color::clear());
    m_info->setTextColor(vk::Color(0.3f, 0.3f, 0.3f, 1));
    m_info->setHidden(true);
    m_container->addSubview(m_info);

    setBackgroundColor(vk::Color::black(0.4f));
    m_isInitializedUI = true;
    // An image already at hand is shown straight away; otherwise the indicator runs until
    // updateImage or a failure hides it.
    if (isLoaded()) {
        updateImage(nullptr);
    } else {
        showLoading();
    }
}

// Removes the child views and clears the pointers to them. The pointers are not retained, so they
// must not outlast the removal; once null, they make updateImage, showLoading, hideLoading and
// showInfo leave the screen alone.
void Nubo4InterstitialPromotion4Exchange::forgetSubviews()
{
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    m_container = nullptr;
    m_imageView = nullptr;
    m_cornerLogo = nullptr;
    m_button = nullptr;
    m_indicator = nullptr;
    m_info = nullptr;
    m_isInitializedUI = false;
}

// Puts an image into the panel, taking the argument first, then the image held in memory, then the
// cached file. Without an open panel or an image it just stops the indicator.
void Nubo4InterstitialPromotion4Exchange::updateImage(vk::Image* image)
{
    hideLoading();
    if (!m_imageView) return;
    if (!image) image = m_selectedImage;
    if (!image) image = Nubo4ImageCacheHelper::loadCachedImage(m_selectedUrl);
    if (!image) return;
    m_imageView->setImage(image);
    const Json::Value& provider = selectedPromoter()["provider"];
    // Compared in lower case, so "Nubo4" and "NUBO4" also earn the corner logo.
    vk::Image* logo = provider.isString() && lowered(provider.asString()) == "nubo4"
                          ? Nubo4SDKUtils::loadImageAsQualityAutoFitForFeature("nubo4_gmg_corner_logo",
                                                                               Nubo4SDKFeatures::kCrossPromotion)
                          : nullptr;
    if (logo) {
        const vk::Size s = logo->size();
        const vk::Size area = m_imageView->bounds().size;
        // The logo view is created once and reused; for a promoter of another provider it is
        // hidden, not removed.
        if (!m_cornerLogo) {
            m_cornerLogo = vk::ImageView::create(vk::Rect());
            m_cornerLogo->setTag(kInterstitialCornerLogoTag);
            m_imageView->addSubview(m_cornerLogo);
        }
        m_cornerLogo->setImage(logo);
        // Aligned to the bottom right: a 50 by 50 logo in a 280 by 380 image goes to (230, 330).
        m_cornerLogo->setFrame(vk::Rect(area.width - s.width, area.height - s.height, s.width, s.height));
        m_cornerLogo->setHidden(false);
    } else if (m_cornerLogo) {
        m_cornerLogo->setHidden(true);
    }
    if (m_button) {
        // Removed before it is added, so that repeated updates of one panel do not register the
        // click twice.
        m_button->removeTarget(this, vk::ControlEvent_TouchUpInside);
        m_button->addTarget(this, menu_selector(Nubo4InterstitialPromotion4Exchange::didClickInterstitialView),
                            vk::ControlEvent_TouchUpInside);
    }
}

// Handles a tap on the image: reports the click, tells the delegate, then opens the promoter's
// URL. Without a network it stops before reporting.
void Nubo4InterstitialPromotion4Exchange::didClickInterstitialView(cocos2d::CCObject*)
{
    if (m_detached) return;
    vk::CallGuard keep(this);
    if (!Nubo4SDKUtils::checkNetwork(this)) return;
    const Json::Value& promoter = selectedPromoter();
    if (!promoter.isObject()) return;
    platform::exchangeSdk().reportClick(promoter, m_selectedAd);
    // Copied before the delegate is called, since promoter refers into m_promoters, which could be
    // replaced during the callback.
    const std::string url = promoter["url"].isString() ? promoter["url"].asString() : std::string();
    if (!vk::Window::key()) return;
    // True when the embedded store cannot open the URL; the delegate receives this as its sign
    // that the user leaves the application.
    const bool leaves = !Nubo4SDKUtils::isUrlCanOpenByEmbedAppStore(url);
    tell(Nubo4InterstitialPromotionDelegate::Op_WillBeginAction, [this, leaves](Nubo4InterstitialPromotionDelegate* d) {
        d->nubo4InterstitialPromotionWillBeginAction(m_promotion, leaves);
    });
    Nubo4SDKUtils::openUrlWithAppStore(url, this);
}

void Nubo4InterstitialPromotion4Exchange::didClickCloseButton(cocos2d::CCObject*)
{
    dismissPromotion(true);
}

// Takes the panel down and tells the delegate. The close button passes true to have the next ad
// loaded; presentInView passes false because it is about to show the panel again.
void Nubo4InterstitialPromotion4Exchange::dismissPromotion(bool loadNext)
{
    // Leaving the superview may release the last reference to this view, yet members are used
    // after it.
    vk::CallGuard keep(this);
    // Cleared so that the load below is not refused as already running.
    m_isLoading = false;
    removeFromSuperview();
    forgetSubviews();
    tell(Nubo4InterstitialPromotionDelegate::Op_DidDismiss,
         [this](Nubo4InterstitialPromotionDelegate* d) { d->nubo4InterstitialPromotionDidDismiss(m_promotion); });
    // Loading the next ad is the default when there is no config delegate. m_detached is tested
    // after the callback, which may have detached the view.
    if (loadNext && !m_detached && (!m_configDelegate || m_configDelegate->autoLoadNextPromotion())) load();
}

void Nubo4InterstitialPromotion4Exchange::showLoading()
{
    if (!m_indicator) return;
    m_indicator->setHidden(false);
    m_indicator->startAnimating();
}

void Nubo4InterstitialPromotion4Exchange::hideLoading()
{
    if (!m_indicator) return;
    m_indicator->stopAnimating();
    m_indicator->setHidden(true);
}

void Nubo4InterstitialPromotion4Exchange::showInfo(const std::string& text)
{
    if (!m_info) return;
    m_info->setText(text);
    m_info->setHidden(false);
}

void Nubo4InterstitialPromotion4Exchange::hideInfo()
{
    if (m_info) m_info->setHidden(true);
}

void Nubo4InterstitialPromotion4Exchange::savePromotersToPersistence(const Json::Value& promoters)
{
    Json::Value data(Json::objectValue);
    data["games"] = promoters;
    data["expiration"] = static_cast<Json::Int64>(Nubo4SDKUtils::timeNowAsMillis() + 600);
    Nubo4SDKUtils::saveDataToPersistence(kPersistenceKey, &data);
}

// Returns an array in every case, empty when nothing usable is stored, so callers need only test
// empty(). Records go through the showable filter again on the way in. The callers in this class
// pass false and thus accept a list of whatever age.
Json::Value Nubo4InterstitialPromotion4Exchange::loadPromotersFromPersistence(bool checkExpiration)
{
    Json::Value shown(Json::arrayValue);
    const Json::Value data = Nubo4SDKUtils::loadDataFromPersistence(kPersistenceKey, true);
    if (!data.isObject()) return shown;
    if (checkExpiration &&
        (!data["expiration"].isIntegral() || integerValue(data["expiration"]) < Nubo4SDKUtils::timeNowAsMillis()))
        return shown;
    const Json::Value& games = data["games"];
    if (!games.isArray()) return shown;
    for (const Json::Value& record : games) {
        if (isShowablePromoter(record)) shown.append(record);
    }
    return shown;
}

// ---- Nubo4InterstitialPromotion4AdSDK ----

vk::Size Nubo4InterstitialPromotion4AdSDK::getInterstitialAdSize()
{
    return Nubo4SDKUtils::isIpad() ? vk::Size(600, 500) : vk::Size(300, 250);
}

// Creates the controller and starts loading immediately, so the delegate hears the load begin
// before create returns. The result is autoreleased.
Nubo4InterstitialPromotion4AdSDK* Nubo4InterstitialPromotion4AdSDK::create(Nubo4InterstitialPromotion* promotion,
                                                                           Nubo4InterstitialPromotionDelegate* delegate)
{
    auto* adapter = new Nubo4InterstitialPromotion4AdSDK();
    adapter->autorelease();
    adapter->m_promotion = promotion;
    adapter->m_delegate.set(delegate);
    const vk::Size size = getInterstitialAdSize();
    adapter->m_controllerId = platform::interstitialAdSdk().createController(
        Nubo4SDK::adLargeKey(), static_cast<int>(size.width), static_cast<int>(size.height), adapter);
    adapter->load();
    return adapter;
}

Nubo4InterstitialPromotion4AdSDK::~Nubo4InterstitialPromotion4AdSDK()
{
    // The service may already be gone when this object is destroyed, so its presence is tested
    // first. The controller's delegate is cleared before the controller is destroyed, so that no
    // event reaches this object any more.
    if (platform::hasService<platform::IInterstitialAdSdk>()) {
        platform::IInterstitialAdSdk& sdk = platform::interstitialAdSdk();
        sdk.setDelegate(m_controllerId, nullptr);
        sdk.destroyController(m_controllerId);
    }
}

// Keeps no loading flag of its own: each call is passed to the SDK and returns true, with the
// outcome arriving in interstitialSdkEvent.
bool Nubo4InterstitialPromotion4AdSDK::load()
{
    vk::tellDelegate(
        m_delegate.get(), Nubo4InterstitialPromotionDelegate::Op_WillLoad,
        [this](Nubo4InterstitialPromotionDelegate* d) { d->nubo4InterstitialPromotionWillLoad(m_promotion); });
    platform::interstitialAdSdk().load(m_controllerId);
    return true;
}

bool Nubo4InterstitialPromotion4AdSDK::isLoaded()
{
    return platform::interstitialAdSdk().isReady(m_controllerId);
}

// The view is ignored, because the SDK presents the ad itself, and true does not prove that
// something was shown.
bool Nubo4InterstitialPromotion4AdSDK::presentInView(vk::View*)
{
    platform::interstitialAdSdk().present(m_controllerId);
    return true;
}

// Translates SDK events into delegate calls. The promotion and delegate are copied to locals
// first, so each call works with the values that held when the event arrived.
void Nubo4InterstitialPromotion4AdSDK::interstitialSdkEvent(int, platform::InterstitialEvent event,
                                                            const std::string& error)
{
    using Delegate = Nubo4InterstitialPromotionDelegate;
    vk::CallGuard keep(this);
    Nubo4InterstitialPromotion* p = m_promotion;
    Delegate* delegate = m_delegate.get();
    switch (event) {
    case platform::InterstitialEvent::Loaded:
        vk::tellDelegate(delegate, Delegate::Op_DidLoad, [&](Delegate* d) { d->nubo4InterstitialPromotionDidLoad(p); });
        break;
    case platform::InterstitialEvent::Failed:
        vk::tellDelegate(delegate, Delegate::Op_DidFail,
                         [&](Delegate* d) { d->nubo4InterstitialPromotionDidFailWithError(p, error); });
        break;
    case platform::InterstitialEvent::WillPresentScreen:
        vk::tellDelegate(delegate, Delegate::Op_WillPresent,
                         [&](Delegate* d) { d->nubo4InterstitialPromotionWillPresent(p); });
        break;
    case platform::InterstitialEvent::DidDismissScreen:
        vk::tellDelegate(delegate, Delegate::Op_DidDismiss,
                         [&](Delegate* d) { d->nubo4InterstitialPromotionDidDismiss(p); });
        // Reads m_promotion again instead of the copy p, because the dismissal callback may have
        // changed it.
        if (m_promotion && m_promotion->autoLoadNextPromotion()) load();
        break;
    case platform::InterstitialEvent::WillLeaveApplication:
        vk::tellDelegate(delegate, Delegate::Op_WillBeginAction,
                         [&](Delegate* d) { d->nubo4InterstitialPromotionWillBeginAction(p, true); });
        break;
    // Modal events have no counterpart in the delegate and are dropped.
    case platform::InterstitialEvent::WillPresentModal:
    case platform::InterstitialEvent::DidDismissModal: break;
    }
}

// ---- Nubo4InterstitialPromotion4Agg ----

Nubo4InterstitialPromotion4Agg::Nubo4InterstitialPromotion4Agg(Nubo4InterstitialPromotion* promotion)
    : m_promotion(promotion)
{
}

Nubo4InterstitialPromotion4Agg::~Nubo4InterstitialPromotion4Agg()
{
    dropImpl();
}

// Picks the source from two switches, compared without regard to case. The promex switch wins:
// with both "on" the result is the exchange. The ad SDK is used only when promex is missing or not
// "on" and adhub is "on"; other combinations give the exchange.
int Nubo4InterstitialPromotion4Agg::checkImplType()
{
    std::string value;
    if (onlineParameter("nubo4_interstitalad_switcher_promex", &value) && lowered(value) == "on")
        return kInterstitialImplExchange;
    if (!onlineParameter("nubo4_interstitalad_switcher_adhub", &value)) return kInterstitialImplExchange;
    return lowered(value) == "on" ? kInterstitialImplAdSDK : kInterstitialImplExchange;
}

Nubo4InterstitialPromotion4Exchange* Nubo4InterstitialPromotion4Agg::exchange() const
{
    // m_curImplType records the concrete type of m_impl, which makes this static cast valid; the
    // two must change together.
    return m_curImplType == kInterstitialImplExchange ? static_cast<Nubo4InterstitialPromotion4Exchange*>(m_impl)
                                                      : nullptr;
}

Nubo4InterstitialPromotion4AdSDK* Nubo4InterstitialPromotion4Agg::adSDK() const
{
    return m_curImplType == kInterstitialImplAdSDK ? static_cast<Nubo4InterstitialPromotion4AdSDK*>(m_impl) : nullptr;
}

// Detaches the implementation before releasing it, since a superview or the autorelease pool may
// keep it alive for a while. The type is reset last because exchange() and adSDK() depend on it.
void Nubo4InterstitialPromotion4Agg::dropImpl()
{
    if (Nubo4InterstitialPromotion4Exchange* view = exchange()) view->detach();
    if (Nubo4InterstitialPromotion4AdSDK* adapter = adSDK()) adapter->detach();
    if (m_implObject) m_implObject->release();
    m_implObject = nullptr;
    m_impl = nullptr;
    m_curImplType = 0;
}

// Runs before each operation, so a changed online parameter takes effect on the next call. A
// change of type detaches the old implementation, which removes an exchange panel still on screen.
void Nubo4InterstitialPromotion4Agg::prepareImpl()
{
    const int type = checkImplType();
    if (type == m_curImplType && m_impl) return;
    dropImpl();
    Nubo4InterstitialPromotionDelegate* delegate = m_promotion->delegate();
    if (type == kInterstitialImplAdSDK) {
        Nubo4InterstitialPromotion4AdSDK* adapter = Nubo4InterstitialPromotion4AdSDK::create(m_promotion, delegate);
        m_impl = adapter;
        // The same object as m_impl seen through another base: this pointer serves the reference
        // count, m_impl the calls.
        m_implObject = adapter;
    } else {
        Nubo4InterstitialPromotion4Exchange* view =
            Nubo4InterstitialPromotion4Exchange::create(m_promotion, delegate, this);
        m_impl = view;
        m_implObject = view;
    }
    // create returned an autoreleased object; this reference keeps it until dropImpl.
    m_implObject->retain();
    m_curImplType = type;
}

bool Nubo4InterstitialPromotion4Agg::isLoaded()
{
    prepareImpl();
    return m_impl && m_impl->isLoaded();
}

bool Nubo4InterstitialPromotion4Agg::load()
{
    prepareImpl();
    return m_impl && m_impl->load();
}

bool Nubo4InterstitialPromotion4Agg::presentInView(vk::View* view)
{
    prepareImpl();
    return m_impl && m_impl->presentInView(view);
}

// Lets the exchange view ask about automatic loading without knowing where the setting is kept:
// the question goes on to the promotion.
bool Nubo4InterstitialPromotion4Agg::autoLoadNextPromotion() const
{
    return m_promotion->autoLoadNextPromotion();
}

// ---- Nubo4InterstitialPromotion ----

Nubo4InterstitialPromotion* Nubo4InterstitialPromotion::create()
{
    auto* promotion = new Nubo4InterstitialPromotion();
    promotion->autorelease();
    return promotion;
}

Nubo4InterstitialPromotion::~Nubo4InterstitialPromotion()
{
    // The destructor of the aggregate detaches the current implementation, so that one cannot go
    // on using the pointer to this promotion. Deleting null is harmless if no implementation was
    // ever needed.
    delete m_impl;
}

void Nubo4InterstitialPromotion::prepareImpl()
{
    // Created on first use, so a promotion whose feature stays disabled never builds an
    // implementation or reads the switches.
    if (!m_impl) m_impl = new Nubo4InterstitialPromotion4Agg(this);
}

// Reports false when the feature is disabled. Otherwise this query can itself create or replace
// the implementation, and with the ad SDK that starts a load.
bool Nubo4InterstitialPromotion::isLoaded()
{
    if (!Nubo4SDKFeatureManager::isFeatureEnabled(Nubo4SDKFeatureManager::kFeatureFullScreenAd)) {
        Nubo4LogCenter::log4Release(
            logPrefix("-[Nubo4InterstitialPromotion isLoaded]", 56),
            "[Nubo4InterstitialPromotion isLoaded]:Interstitial promotion function is disabled!!!");
        return false;
    }
    prepareImpl();
    return m_impl->isLoaded();
}

void Nubo4InterstitialPromotion::load()
{
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kCrossPromotion);
    if (!Nubo4SDKFeatureManager::isFeatureEnabled(Nubo4SDKFeatureManager::kFeatureFullScreenAd)) {
        Nubo4LogCenter::log4Release(logPrefix("-[Nubo4InterstitialPromotion load]", 68),
                                    "[Nubo4InterstitialPromotion load]:Interstitial promotion function is disabled!!!");
        return;
    }
    // Delegate callbacks run inside the call below and may release this promotion, so it is held
    // until they are done.
    vk::CallGuard keep(this);
    prepareImpl();
    m_impl->load();
}

void Nubo4InterstitialPromotion::present()
{
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kCrossPromotion);
    if (!Nubo4SDKFeatureManager::isFeatureEnabled(Nubo4SDKFeatureManager::kFeatureFullScreenAd)) {
        Nubo4LogCenter::log4Release(
            logPrefix("-[Nubo4InterstitialPromotion present]", 80),
            "[Nubo4InterstitialPromotion present]:Interstitial promotion function is disabled!!!");
        return;
    }
    vk::CallGuard keep(this);
    prepareImpl();
    // The kit's window has no root view of its own: the promotion covers the window.
    m_impl->presentInView(vk::Window::key());
}

}  // namespace nubo4

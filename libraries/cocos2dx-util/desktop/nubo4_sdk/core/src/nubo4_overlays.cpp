/*
 * Puts temporary views over a container: a blocking loading box, an info toast, an alert with a
 * spinner and the in-app store sheet. Loading and toast views are found again by tag, so no
 * pointer to them is kept, and a toast's timed removal runs through one shared PopupWidgetManager.
 * A store request is carried by a StoreLoadingDelegate, which stays in the list of open sheets
 * from open() until cancel, load failure, finish or purge. purgeOverlayState() lets go of both the
 * list and the manager.
 */
#include "nubo4/nubo4_overlays.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "nubo4/nubo4_log_center.h"
#include "platform/platform.h"
#include "vk/activity_indicator.h"
#include "vk/animation.h"
#include "vk/label.h"
#include "vk/window.h"

namespace nubo4 {

namespace {

constexpr float kBoxWidth = 180;
constexpr float kBoxHeight = 72;

// The halves are truncated before the box is offset, so the origin is whole: bounds of 1025 by 769
// give a centre of 512, 384 and an origin of 422, 348. bounds.origin is not added.
vk::Rect centredBox(const vk::Rect& bounds)
{
    const float cx = std::trunc(bounds.size.width / 2);
    const float cy = std::trunc(bounds.size.height / 2);
    return vk::Rect(cx - kBoxWidth / 2, cy - kBoxHeight / 2, kBoxWidth, kBoxHeight);
}

vk::Label* whiteLabel(const std::string& text)
{
    vk::Label* label = vk::Label::create(vk::Rect(), text);
    label->setTextColor(vk::Color::white());
    label->setFont(vk::Font::system(16));
    label->setTextAlignment(vk::TextAlignment_Left);
    label->setBackgroundColor(vk::Color::clear());
    // Sizing comes after the font is set, since callers read the resulting frame size to place the
    // label.
    label->sizeToFit();
    return label;
}

void removeTagged(vk::View* container, int tag)
{
    // Only direct subviews: a nested view with the tag belongs to someone else.
    std::vector<vk::View*> found;
    // Matches are collected first and removed after the scan, so the loop does not depend on a
    // subview list that changes underneath it.
    for (vk::View* v : container->subviews()) {
        if (v->tag() == tag) found.push_back(v);
    }
    for (vk::View* v : found) v->removeFromSuperview();
}

vk::View* taggedSubview(vk::View* container, int tag)
{
    for (vk::View* v : container->subviews()) {
        if (v->tag() == tag) return v;
    }
    return nullptr;
}

// Each entry owns the reference its holder was created with. purge() and drop() take the entry out
// before giving that reference up, so it is released once.
std::vector<StoreLoadingDelegate*>& openSheets()
{
    static std::vector<StoreLoadingDelegate*> sheets;
    return sheets;
}

}  // namespace

void purgeOverlayState()
{
    StoreLoadingDelegate::purge();
    PopupWidgetManager::purge();
}

// ---- Nubo4UITouchEventBlocker ----

Nubo4UITouchEventBlocker* Nubo4UITouchEventBlocker::create(const vk::Rect& frame)
{
    auto* view = new Nubo4UITouchEventBlocker();
    view->setFrame(frame);
    view->setUserInteractionEnabled(true);
    // The creation reference goes to the autorelease pool. A caller that needs the view for longer
    // adds it to a parent or retains it.
    view->autorelease();
    return view;
}

// Passes the touch on to the delegate without calling the base class. The Op_ value names the
// callback concerned; the three phases below work the same way.
void Nubo4UITouchEventBlocker::touchesBegan(const vk::Touch& touch)
{
    vk::tellDelegate(m_delegate.get(), UITouchBlockerDelegate::Op_Began,
                     [&](UITouchBlockerDelegate* d) { d->blockerTouchesBegan(touch); });
}

void Nubo4UITouchEventBlocker::touchesMoved(const vk::Touch& touch)
{
    vk::tellDelegate(m_delegate.get(), UITouchBlockerDelegate::Op_Moved,
                     [&](UITouchBlockerDelegate* d) { d->blockerTouchesMoved(touch); });
}

void Nubo4UITouchEventBlocker::touchesEnded(const vk::Touch& touch)
{
    vk::tellDelegate(m_delegate.get(), UITouchBlockerDelegate::Op_Ended,
                     [&](UITouchBlockerDelegate* d) { d->blockerTouchesEnded(touch); });
}

void Nubo4UITouchEventBlocker::touchesCancelled(const vk::Touch& touch)
{
    vk::tellDelegate(m_delegate.get(), UITouchBlockerDelegate::Op_Cancelled,
                     [&](UITouchBlockerDelegate* d) { d->blockerTouchesCancelled(touch); });
}

// ---- PopupWidgetManager ----

namespace {
// Returns the pointer by reference so that defaultInstance() can fill it and purge() can clear it.
PopupWidgetManager*& popupInstance()
{
    static PopupWidgetManager* instance = nullptr;
    return instance;
}
}  // namespace

PopupWidgetManager* PopupWidgetManager::defaultInstance()
{
    if (!popupInstance()) popupInstance() = new PopupWidgetManager();
    return popupInstance();
}

void PopupWidgetManager::purge()
{
    if (PopupWidgetManager* instance = popupInstance()) {
        // The ticker's callback captures the manager as a raw pointer, so it has to go before the
        // manager is released.
        vk::Animator::shared().removeTickers(instance);
        instance->release();
    }
    popupInstance() = nullptr;
}

PopupWidgetManager::~PopupWidgetManager()
{
    if (m_container) m_container->release();
}

// The new view is retained before the old one is released, so setting the same view again cannot
// drop its last reference in between. Null just clears the container.
void PopupWidgetManager::setContainerView(vk::View* view)
{
    if (view) view->retain();
    if (m_container) m_container->release();
    m_container = view;
}

void PopupWidgetManager::hideInfo()
{
    if (m_container) Nubo4SDKUtils::hideInfo(m_container);
}

void PopupWidgetManager::hideLoading()
{
    if (m_container) Nubo4SDKUtils::hideLoading(m_container);
}

// Hides the toast once the delay has passed. Each call raises m_generation, which ends the tickers
// of earlier calls: after a 2 second toast and another 2 second toast one second later, the first
// ticker stops and the second hides at 3 seconds.
void PopupWidgetManager::hideInfoAfter(double seconds)
{
    const unsigned generation = ++m_generation;
    // Negative, infinite and NaN delays count as 0; an infinite deadline would keep the ticker
    // waiting forever.
    const double at = vk::Animator::shared().now() + (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    vk::Animator::shared().addTicker(this, [this, generation, at](double) {
        if (m_generation != generation) return false;
        // The tolerance lets a time that misses the deadline by rounding alone count as due.
        if (vk::Animator::shared().now() + 1e-9 < at) return true;
        hideInfo();
        return false;
    });
}

// ---- Overlays ----

void Nubo4SDKUtils::showLoading(vk::View* container)
{
    if (!container) return;
    // An earlier loading view goes first, so repeated calls do not stack blockers and darken the
    // background further.
    hideLoading(container);
    Nubo4UITouchEventBlocker* blocker = Nubo4UITouchEventBlocker::create(container->bounds());
    blocker->setBackgroundColor(vk::Color::gray(0.4f, 0.3f));
    blocker->setTag(kLoadingBlockerTag);
    vk::View* box = vk::View::create(centredBox(container->bounds()));
    box->setTag(kLoadingBoxTag);
    box->setBackgroundColor(vk::Color::black(0.6f));
    box->setCornerRadius(10);
    blocker->addSubview(box);
    vk::ActivityIndicator* indicator = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_White);
    indicator->startAnimating();
    vk::Label* label = whiteLabel(loadString("nubo4_string_waiting"));
    const vk::Size is = indicator->frame().size;
    const vk::Size ls = label->frame().size;
    // A 20 wide indicator and an 80 wide label give ix = (180 - 100) / 2 = 40; the label then
    // starts at 40 + 10 + 20 = 70, which leaves 10 between the two.
    const float ix = std::trunc((kBoxWidth - is.width - ls.width) / 2);
    indicator->setFrame(vk::Rect(ix, std::trunc((kBoxHeight - is.height) / 2), is.width, is.height));
    label->setFrame(vk::Rect(ix + 10 + is.width, std::trunc((kBoxHeight - ls.height) / 2), ls.width, ls.height));
    box->addSubview(indicator);
    box->addSubview(label);
    container->addSubview(blocker);
}

void Nubo4SDKUtils::hideLoading(vk::View* container)
{
    if (container) removeTagged(container, kLoadingBlockerTag);
}

// Fits an existing loading view to the key window rather than to the container. The blocker gets
// its frame first because the box is centred in the blocker's new bounds. The box keeps its size,
// so the indicator and label inside it need no new frames.
void Nubo4SDKUtils::resizeLoading(vk::View* container)
{
    if (!container) return;
    vk::View* blocker = taggedSubview(container, kLoadingBlockerTag);
    vk::Window* window = vk::Window::key();
    if (!blocker || !window) return;
    // The window is already in landscape points: no sides to exchange.
    const vk::Rect bounds = window->bounds();
    blocker->setFrame(vk::Rect(0, 0, bounds.size.width, bounds.size.height));
    if (vk::View* box = blocker->viewWithTag(kLoadingBoxTag)) box->setFrame(centredBox(blocker->bounds()));
}

void Nubo4SDKUtils::showInfo(vk::View* container, const std::string& info)
{
    if (!container) return;
    hideInfo(container);
    // The toast view is only as large as the box, so it covers 180 by 72 points, whereas the
    // loading blocker covers the whole container.
    Nubo4UITouchEventBlocker* toast = Nubo4UITouchEventBlocker::create(centredBox(container->bounds()));
    toast->setTag(kInfoToastTag);
    toast->setBackgroundColor(vk::Color::black(0.6f));
    toast->setCornerRadius(10);
    vk::Label* label = whiteLabel(info);
    const vk::Size ls = label->frame().size;
    label->setFrame(vk::Rect(std::trunc((kBoxWidth - ls.width) / 2), std::trunc((kBoxHeight - ls.height) / 2), ls.width,
                             ls.height));
    toast->addSubview(label);
    container->addSubview(toast);
}

void Nubo4SDKUtils::hideInfo(vk::View* container)
{
    if (container) removeTagged(container, kInfoToastTag);
}

void Nubo4SDKUtils::showInfo(vk::View* container, const std::string& info, double dismissAfterDelay)
{
    if (!container) return;
    showInfo(container, info);
    PopupWidgetManager* manager = PopupWidgetManager::defaultInstance();
    // The manager must know the container before the removal is scheduled. It retains the view, so
    // the delayed hideInfo() still has a live one to work on.
    manager->setContainerView(container);
    manager->hideInfoAfter(dismissAfterDelay);
}

// Returns the alert already showing. A caller that keeps the pointer retains it, as
// StoreLoadingDelegate::open() does.
vk::AlertView* Nubo4SDKUtils::showLoadingWithMessage(const std::string& message, vk::AlertViewDelegate* cancelDelegate)
{
    vk::AlertView* alert = vk::AlertView::create("\n\n", message, cancelDelegate, loadString("nubo4_string_cancel"));
    vk::ActivityIndicator* indicator = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_WhiteLarge);
    indicator->setFrame(vk::Rect(125, 20, 36, 36));
    indicator->startAnimating();
    alert->addSubview(indicator);
    alert->show();
    return alert;
}

// The scale runs through 0.3, 1.2 and 0.9 and ends at 1, so the view finishes at its normal size.
// With a null view the completion is not called.
void Nubo4SDKUtils::showBounceAnim(vk::View* view, std::function<void(bool)> completion)
{
    if (!view) return;
    vk::animateKeyframes(view, vk::KeyframeProperty_Scale, {0.3f, 1.2f, 0.9f, 1.f}, {}, kBounceSeconds,
                         std::move(completion));
}

// ---- Store sheet ----

bool Nubo4SDKUtils::isUrlCanOpenByEmbedAppStore(const std::string& url)
{
    return !url.empty() && platform::storeSheet().isAvailable() && !storeItemIdOfUrl(url).empty();
}

// Without an item id or an available store sheet the URL goes to the general opener, and the
// delegate is then not used.
void Nubo4SDKUtils::openUrlWithAppStore(const std::string& url, Nubo4StoreSheetDelegate* delegate)
{
    NUBO4_LOG_DEBUG("openUrlWithItunes: " + url);
    const std::string id = storeItemIdOfUrl(url);
    if (!id.empty()) NUBO4_LOG_DEBUG("itunesId=" + id);
    if (!id.empty() && platform::storeSheet().isAvailable()) {
        StoreLoadingDelegate::open(id, delegate);
        return;
    }
    platform::urlOpener().openUrl(url);
}

// ---- StoreLoadingDelegate ----

void StoreLoadingDelegate::open(const std::string& productId, Nubo4StoreSheetDelegate* sheetDelegate)
{
    auto* holder = new StoreLoadingDelegate();  // kept by the list of open sheets
    openSheets().push_back(holder);
    holder->m_sheetDelegate.set(sheetDelegate);
    platform::IStoreSheet& sheets = platform::storeSheet();
    holder->m_sheetId = sheets.createSheet(holder);
    holder->m_alert =
        Nubo4SDKUtils::showLoadingWithMessage(Nubo4SDKUtils::loadString("nubo4_string_accessing_appstore"), holder);
    holder->m_alert->retain();
    // Loading starts last because storeSheetDidLoad() needs the alert to dismiss, the sheet id to
    // present and the list entry to drop.
    sheets.loadProduct(holder->m_sheetId, productId);
}

size_t StoreLoadingDelegate::openCount()
{
    return openSheets().size();
}

void StoreLoadingDelegate::purge()
{
    std::vector<StoreLoadingDelegate*> sheets;
    // The list is emptied before the releases, so a drop() reached while a holder is being
    // released finds no entry and does not release it again.
    sheets.swap(openSheets());
    for (StoreLoadingDelegate* holder : sheets) holder->release();
}

// The alert can outlive this object, so its delegate is cleared before the reference goes. The
// sheet is destroyed only if one was created and the store service is still registered, which
// covers teardown after the platform services are gone.
StoreLoadingDelegate::~StoreLoadingDelegate()
{
    if (m_alert) {
        m_alert->setDelegate(nullptr);
        m_alert->release();
    }
    if (m_sheetId && platform::hasService<platform::IStoreSheet>()) platform::storeSheet().destroySheet(m_sheetId);
}

void StoreLoadingDelegate::dismissAlert()
{
    if (!m_alert) return;
    // Cleared before dismiss(): closing with the cancel button's index must not come back through
    // alertViewClickedButton() and count as the player's cancel.
    m_alert->setDelegate(nullptr);
    if (m_alert->isVisible()) m_alert->dismiss(m_alert->cancelButtonIndex());
    m_alert->release();
    m_alert = nullptr;
}

// Gives up the list's reference, which may delete this object, so the callbacks hold a CallGuard
// across the call. A second call finds no entry and does nothing.
void StoreLoadingDelegate::drop()
{
    auto& sheets = openSheets();
    auto it = std::find(sheets.begin(), sheets.end(), this);
    if (it == sheets.end()) return;
    sheets.erase(it);
    release();
}

// The alert has a single button, so the index is not examined. Dropping the holder leads to the
// destructor, which destroys the sheet; m_cancelled stops a load reply that still arrives from
// presenting it.
void StoreLoadingDelegate::alertViewClickedButton(vk::AlertView*, int)
{
    vk::CallGuard keep(this);
    // The player gave up: the sheet goes without being shown.
    m_cancelled = true;
    if (m_alert) {
        m_alert->setDelegate(nullptr);
        m_alert->release();
        m_alert = nullptr;
    }
    m_sheetDelegate.set(nullptr);
    drop();
}

// The waiting alert goes in either outcome. After a successful load the holder stays listed until
// storeSheetDidFinish(); a failed or cancelled load drops it here.
void StoreLoadingDelegate::storeSheetDidLoad(int, bool loaded, const std::string& error)
{
    vk::CallGuard keep(this);
    dismissAlert();
    if (loaded && !m_cancelled) {
        NUBO4_LOG_DEBUG("loadProductWithParameters finish. Present VieController...");
        platform::storeSheet().present(m_sheetId);
        return;
    }
    NUBO4_LOG_DEBUG("error = " + error);
    drop();
}

// The delegate is told before drop(), and it is guarded during its own callback because it may be
// released there.
void StoreLoadingDelegate::storeSheetDidFinish(int sheetId)
{
    vk::CallGuard keep(this);
    if (Nubo4StoreSheetDelegate* d = m_sheetDelegate.get()) {
        vk::CallGuard keepDelegate(d);
        d->productViewControllerDidFinish(sheetId);
    }
    drop();
}

}  // namespace nubo4

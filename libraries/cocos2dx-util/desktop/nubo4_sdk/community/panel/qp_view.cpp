/*
 * Runs a sliding community panel: a tag handle at a screen edge, an icon menu, one page stack per
 * tab and an account overlay, plus the social-network sign-in, binding, sharing and following
 * actions. One shared panel is built on demand and torn down explicitly. Taps, drags and the back
 * key slide it through animateTo, whose completion runs settle to swap the tag image and tell the
 * delegate. Network actions leave their tag in m_snstag, which later login, binding and renewal
 * steps read to learn which network they concern.
 */
#include "qp/qp_view.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "CCCommon.h"
#include "platform/nubo4_community.h"
#include "qp/nubo4_community.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_images.h"
#include "qp/qp_login_view.h"
#include "qp/qp_pages.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/gesture.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace qp {

namespace {

constexpr float kPi = 3.14159265358979f;

QPView* g_shared = nullptr;  // retained
std::mutex g_sharedLock;
// Here and in g_defaultPosition, -1 means the host has set nothing, so initWithOrientation falls
// back on its own arguments.
int g_defaultOrientation = -1;
long g_pictureTimeoutMs = QPView::kProfilePictureTimeoutMs;
float g_defaultPosition = -1.0f;

// A function-local static is built on first use, so a factory may be set even while other globals
// are still being initialised.
QPView::TabRootFactory& tabRootFactory()
{
    static QPView::TabRootFactory factory;
    return factory;
}

// The two images of a menu icon.
vk::Image* iconImage(const std::string& icon, bool selected)
{
    // The selected state picks the suffix: "menu_player" becomes "menu_player_selected.png" or
    // "menu_player_normal.png".
    return QPImagePool::shareImagePool()->DOVAVImageForName(
        formatText(selected ? "%@_selected.png" : "%@_normal.png", {icon}));
}

// Orientations 10 and 11 slide along x. Any other value, 12 and 0 included, slides along y.
bool acrossX(int orientation)
{
    return orientation == 10 || orientation == 11;
}

vk::Image* bundleImage(const std::string& name)
{
    return QPImagePool::shareImagePool()->DOVAVImageForName(name);
}

}  // namespace

// Builds the panel on the first call, under the lock, and returns the same one until it is
// destroyed. The 12 and 0.5 passed here are fallbacks: values given earlier to setPosition win
// over them.
QPView* QPView::shareQPView()
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    if (!g_shared) {
        g_shared = initWithOrientation(12, 0.5f, 31, vk::Rect());
        g_shared->setClipsToBounds(true);
        g_shared->setTag(kQPViewTag);
        g_shared->setHidden(false);
        setCurrent(g_shared);
        // Building the panel turns dragging back on, so a host that wants it off has to call
        // setDisableDrag after the panel exists.
        QPPanelLink::setDisableDrag(false);
    }
    return g_shared;
}

QPView* QPView::currentShareQPView()
{
    return g_shared;
}

void QPView::destoryShareQPView()
{
    if (!g_shared) return;
    cocos2d::CCLog("destoryShareQPView  ");
    QPView* panel = g_shared;
    // Cleared before the teardown below, so currentShareQPView already answers null while the
    // views are being taken apart.
    g_shared = nullptr;
    setCurrent(nullptr);
    panel->dismissKeyboard();
    panel->dropProfileAlert();
    panel->removeFromSuperview();
    panel->release();
    // These shared objects go after the panel's release, because ~QPView still asks the protocol
    // engine to cancel the panel's requests.
    QPDataCenter::destoryDataCenter();
    QPProtocolEngine::destoryQPProtocolEngine();
    QPUIProperty::destoryShareUIProperty();
}

// Takes effect on the next panel built. One that already exists stays where it is, since
// initWithOrientation reads these values once.
void QPView::setPosition(int orientation, float position)
{
    g_defaultOrientation = orientation;
    g_defaultPosition = position;
}

void QPView::setDisableDrag(bool disable)
{
    QPPanelLink::setDisableDrag(disable);
}

bool QPView::disableDrag()
{
    return QPPanelLink::disableDrag();
}

// Zero or a negative value restores the default instead of switching the time limit off.
void QPView::setProfilePictureTimeoutMs(long milliseconds)
{
    g_pictureTimeoutMs = milliseconds > 0 ? milliseconds : kProfilePictureTimeoutMs;
}

void QPView::setTabRootFactory(TabRootFactory factory)
{
    tabRootFactory() = std::move(factory);
}

// Cuts the routes by which a late reply could reach the freed panel: the picture fetch, whose
// callback captures this, the alert's delegate, the social helpers' connections, the notifications
// and the pending protocol requests.
QPView::~QPView()
{
    cocos2d::CCLog("dealloc qpview");
    m_pictureFetch.cancel();
    dropProfileAlert();
    for (nubo4::Nubo4SnsHelper* helper : m_snsHelpers) {
        helper->cancelAllConnections();
        helper->release();
    }
    vk::NotificationCenter::shared().removeObserver(this);
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    // A pool already gone (at shutdown) is not made again for this.
    if (QPImagePool* pool = QPImagePool::currentImagePool()) pool->cancelQueue();
}

// Returns a collapsed panel showing its first tab, with the reference from new handed to the
// caller. The rectangle argument is ignored, since initUI works the frame out from the theme and
// the screen.
QPView* QPView::initWithOrientation(int orientation, float position, int feature, const vk::Rect&)
{
    registerCommunityPages();
    auto* panel = new QPView();
    panel->m_tagOrientation = g_defaultOrientation != -1 ? g_defaultOrientation : orientation;
    panel->m_tagPosition = g_defaultPosition != -1.0f ? g_defaultPosition : position;
    // Orientation 10 puts the menu on the panel's right side, so it alone uses the "right_" icon
    // set.
    const std::string prefix = panel->m_tagOrientation == 10 ? "right_" : "";
    for (const char* icon : {"menu_active", "menu_discussion", "menu_screenshot", "menu_player"}) {
        panel->m_iconNames.push_back(prefix + icon);
    }
    // This must stay the fifth name: setLoginIcon rewrites entry 4, and setCurrentIndex treats row
    // 4 as the account tab.
    panel->m_iconNames.push_back(prefix + (signedIn() ? "menu_logout" : "menu_login"));
    if (acrossX(panel->m_tagOrientation)) {
        panel->m_uptagImgName = "left_uptag_bg.png";
        panel->m_downtagImgName = "left_downtag_bg.png";
    } else {
        panel->m_uptagImgName = "uptag_bg.png";
        panel->m_downtagImgName = "downtag_bg.png";
    }
    panel->m_currentFeature = feature;
    panel->m_currentIndex = -1;
    panel->initUI();
    // No page callbacks yet, as the panel is still collapsed. The first page gets its
    // viewWillAppear from settle when the panel first opens, which is what m_isFirstShow tracks.
    panel->setCurrentIndex(0, false);
    vk::NotificationCenter::shared().addObserver(panel, notification_selector(QPView::parlosdk_loginsuccess),
                                                 kLoginSuccessNotification, nullptr);
    vk::NotificationCenter::shared().addObserver(panel, notification_selector(QPView::parlosdk_logoutsuccess),
                                                 kLogoutSuccessNotification, nullptr);
    panel->m_isFirstShow = true;
    return panel;
}

bool QPView::signedIn()
{
    const auto& user = QPDataCenter::shareDataCenter()->currentUser();
    return user && user->isLogined();
}

void QPView::initUI()
{
    QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int M = theme->left_menu_width();
    const int C = theme->right_container_width();
    const int PW = M + C;
    const int CH = theme->container_height();
    const int Y0 = theme->left_menu_yoffset();
    const int B = theme->container_border_width();
    const int R = theme->container_corner_radius();
    const int o = m_tagOrientation;

    vk::Size screen = QPUtils::getScreenSize();
    int W = static_cast<int>(screen.width);
    int H = static_cast<int>(screen.height);
    // A parent shorter than the screen limits the height, so the resting place at the bottom edge
    // stays inside the parent.
    if (vk::View* parent = QPUtils::parentView()) H = std::min(H, static_cast<int>(parent->bounds().size.height));

    m_contentView = vk::View::create();
    m_contentView->setTag(kQPContentViewTag);

    int tw = 0;
    int th = 0;
    // Orientation 0 has no tag: tw and th stay 0, and m_tagView is not created here, which is why
    // later uses test it first.
    if (o != 0) {
        vk::Image* up = bundleImage(m_uptagImgName);
        m_tagView = vk::ImageView::create(up);
        // Without its image the tag collapses to nothing, so the sizes read below are zero and the
        // panel takes up no room for it.
        if (!up) m_tagView->setFrame(vk::Rect());
        tw = static_cast<int>(m_tagView->frame().size.width);
        th = static_cast<int>(m_tagView->frame().size.height);
        m_tagView->setTag(kQPTagImageTag);
        m_tagView->setUserInteractionEnabled(true);
        m_tagView->addGestureRecognizer(
            vk::TapGestureRecognizer::create(this, static_cast<vk::GestureRecognizer::Action>(&QPView::tapQPTag)));
        addSubview(m_tagView);
        // Along the edge, kept clear of the rounded corners.
        const int length = acrossX(o) ? CH : PW;
        const int half = acrossX(o) ? th / 2 : tw / 2;
        // With length 400, a half tag of 30 and a radius of 5, the centre may lie between 40 and
        // 360. A position of 0.5 gives 200, while 1.0 gives 400 and is pulled back to 360.
        float p = static_cast<float>(static_cast<int>(length * m_tagPosition));
        if (p > length - half - 2 * R) {
            p = static_cast<float>(length - half - 2 * R);
        } else if (p < half + 2 * R) {
            p = static_cast<float>(half + 2 * R);
        }
        if (o == 10) {
            // Shifting by the border width lays the tag over the content's border, so the two look
            // joined. With PW 400, tw 40 and B 2 the tag spans 398 to 438, while the content ends
            // at 400.
            m_tagView->setCenter(vk::Point(PW + tw / 2.0f - B, p));
        } else if (o == 11) {
            m_tagView->setRotation(kPi);
            m_tagView->setCenter(vk::Point(tw / 2.0f, p));
            vk::Rect f = m_tagView->frame();
            // The content starts at tw, so moving the tag in by B gives the same overlap on this
            // side.
            f.origin.x = static_cast<float>(B);
            m_tagView->setFrame(f);
        } else {
            m_tagView->setCenter(vk::Point(p, th / 2.0f + B));
        }
    }

    int menuX = 0;
    int containerX = M;
    if (o == 10) {
        // m_minY is the collapsed coordinate and m_maxY the open one, whichever is numerically
        // larger. Here, with PW 400, they are -400 and 0. In the other two layouts the collapsed
        // value is the larger, so code comparing them must not assume an order.
        m_minY = -PW;
        m_maxY = 0;
        setFrame(vk::Rect(-PW, (H - CH) / 2, PW + tw, CH));
        m_contentView->setFrame(vk::Rect(0, 0, PW, CH));
        menuX = C;
        containerX = 0;
    } else if (o == 11) {
        m_minY = W - tw;
        m_maxY = W - PW - tw;
        setFrame(vk::Rect(W - tw, (H - CH) / 2, PW + tw, CH));
        m_contentView->setFrame(vk::Rect(tw, 0, PW, CH));
    } else {
        // With H 700, th 40 and CH 300 the panel rests at 660, showing just the tag, and opens at
        // 360.
        m_minY = H - th;
        m_maxY = H - th - CH;
        setFrame(vk::Rect((W - PW) / 2, H - th, PW, th + CH));
        // The extra R pushes the lower rounded corners past the panel's own bottom edge, where the
        // clipping set in shareQPView hides them.
        m_contentView->setFrame(vk::Rect(0, th, PW, CH + R));
    }

    m_contentView->setClipsToBounds(true);
    m_contentView->setBorderColor(theme->container_border_color());
    m_contentView->setBorderWidth(static_cast<float>(B));
    m_contentView->setCornerRadius(static_cast<float>(R));
    addSubview(m_contentView);
    // The tag was added first, so without this the content would cover the strip where they
    // overlap.
    sendSubviewToBack(m_contentView);
    const auto drag = static_cast<vk::GestureRecognizer::Action>(&QPView::dragQPTag);
    // The content and the tag each get their own recognizer, so the panel can be dragged by its
    // body as well as by its handle.
    m_contentView->addGestureRecognizer(vk::PanGestureRecognizer::create(this, drag));
    if (m_tagView) m_tagView->addGestureRecognizer(vk::PanGestureRecognizer::create(this, drag));

    vk::ImageView* menu =
        vk::ImageView::create(vk::Rect(menuX, 0, M, CH), bundleImage(o == 10 ? "right_menu_bg.png" : "menu_bg.png"));
    menu->setUserInteractionEnabled(true);
    m_contentView->addSubview(menu);
    m_menuView = menu;
    m_tableView = vk::TableView::create(vk::Rect(0, Y0, M, CH - Y0));
    m_tableView->setBackgroundColor(vk::Color(0, 0, 0, 0));
    m_tableView->setSeparatorStyle(vk::TableViewCellSeparatorStyle_None);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    menu->addSubview(m_tableView);
    m_tableView->reloadData();

    m_containerView = vk::View::create(vk::Rect(containerX, 0, C, CH));
    m_contentView->addSubview(m_containerView);
    // Every tab gets its stack up front, hidden and tagged by its number, which is how stackAt
    // finds it. A host's factory takes precedence over the built-in "tab0", "tab1" and so on.
    for (int i = 0; i < kQPTabCount; ++i) {
        QPStackView* stack = QPStackView::create(vk::Rect(0, 0, C, CH));
        stack->setHidden(true);
        stack->setTag(kQPStackTagBase + i);
        const vk::Rect frame(0, 0, C, CH);
        QPBaseView* root = tabRootFactory() ? tabRootFactory()(i, frame) : makePage("tab" + std::to_string(i), frame);
        // A tab with no page still gets a blank root in the theme's colour, so initView is not
        // handed a null view.
        if (!root) {
            root = QPBaseView::create(vk::Rect(0, 0, C, CH));
            root->setBackgroundColor(theme->right_container_bgcolor());
        }
        stack->initView(root);
        m_containerView->addSubview(stack);
    }
}

// Gives null before the container exists and when the tag finds no stack, so callers test the
// result.
QPStackView* QPView::stackAt(int tab) const
{
    if (!m_containerView) return nullptr;
    return dynamic_cast<QPStackView*>(m_containerView->viewWithTag(kQPStackTagBase + tab));
}

int QPView::travel() const
{
    return static_cast<int>(acrossX(m_tagOrientation) ? frame().origin.x : frame().origin.y);
}

// True when the panel is fully collapsed. The exact comparison works because the slide position is
// set and read in whole pixels.
bool QPView::checklimit() const
{
    return travel() == m_minY;
}

// A collapsed panel leaves the key to others. An open one first offers it to its subviews through
// the base class, then uses it to close itself.
bool QPView::backKey()
{
    if (checklimit()) return false;
    if (vk::View::backKey()) return true;
    animateTo(m_minY);
    return true;
}

void QPView::moveTravelTo(int value)
{
    vk::Rect f = frame();
    if (acrossX(m_tagOrientation)) {
        f.origin.x = static_cast<float>(value);
    } else {
        f.origin.y = static_cast<float>(value);
    }
    setFrame(f);
}

// Switches tabs: moves the menu marker, hides the old stack and shows the new one. callBack
// decides whether the top pages hear of it. Choosing the current tab does nothing, so its page is
// not told twice.
void QPView::setCurrentIndex(int index, bool callBack)
{
    if (index == m_currentIndex) return;
    if (m_tableView && index >= 0 && index < numberOfRows(m_tableView, 0)) {
        m_tableView->selectRow(vk::IndexPath(0, index), false, vk::TableViewScrollPosition_None);
    }
    showMarker(index, true);
    showMarker(m_currentIndex, false);
    if (QPStackView* old = stackAt(m_currentIndex)) {
        old->setHidden(true);
        if (callBack && old->topView()) old->topView()->viewWillDisAppear();
    }
    if (QPStackView* now = stackAt(index)) {
        now->setHidden(false);
        if (callBack && now->topView()) now->topView()->viewWillAppear();
        // An account overlay does not survive a change of tab. It covers the same area as the
        // stacks and would otherwise hide the page just chosen.
        if (vk::View* overlay = m_contentView->viewWithTag(kQPAccountOverlayTag)) overlay->removeFromSuperview();
        // Row 4 is the account tab, and a player who is not signed in meets the login page there.
        if (index == 4 && !signedIn()) layAccountOverlay(false, false);
    }
    m_currentIndex = index;
}

void QPView::layAccountOverlay(bool hasBack, bool animated)
{
    QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int M = theme->left_menu_width();
    const int C = theme->right_container_width();
    const int CH = theme->container_height();
    // The overlay covers the page area and leaves the menu usable. That area starts at x 0 when
    // the menu is on the right, and after the menu's width otherwise.
    QPVerfyContainerView* overlay = QPVerfyContainerView::create(vk::Rect(m_tagOrientation == 10 ? 0 : M, 0, C, CH));
    overlay->setTag(kQPAccountOverlayTag);
    overlay->setHidden(false);
    QPLoginView* login = hasBack ? QPLoginView::init() : QPLoginView::initHasBack();
    login->setDelegate(this);
    overlay->pushView(login, animated);
    m_contentView->addSubview(overlay);
}

// Needs the five names pushed by initWithOrientation. The reload redraws the row, because changing
// the name alone leaves the old picture in its cell.
void QPView::setLoginIcon(bool signedIn)
{
    m_iconNames[4] = std::string(m_tagOrientation == 10 ? "right_" : "") + (signedIn ? "menu_logout" : "menu_login");
    if (m_tableView) m_tableView->reloadData();
}

void QPView::parlosdk_loginsuccess(const vk::Notification&)
{
    setLoginIcon(true);
}

void QPView::parlosdk_logoutsuccess(const vk::Notification&)
{
    // The old overlay goes first, because a lookup by tag could otherwise find it in place of the
    // new one.
    if (vk::View* overlay = m_contentView->viewWithTag(kQPAccountOverlayTag)) overlay->removeFromSuperview();
    layAccountOverlay(false, false);
    setLoginIcon(false);
}

int QPView::numberOfRows(vk::TableView*, int)
{
    return static_cast<int>(m_iconNames.size());
}

// Shares the table's height equally among the rows, rounding down: 303 over 5 rows gives 60. The
// result is also kept in m_cellheight, which cellForRow uses to centre the icons.
float QPView::heightForRow(vk::TableView* table, const vk::IndexPath&)
{
    const int rows = static_cast<int>(m_iconNames.size());
    m_cellheight = rows > 0 ? static_cast<int>(table->bounds().size.height) / rows : 0;
    return static_cast<float>(m_cellheight);
}

vk::TableViewCell* QPView::cellForRow(vk::TableView* table, const vk::IndexPath& path)
{
    vk::TableViewCell* cell = table->dequeueReusableCellWithIdentifier("cell");
    const float width = table->bounds().size.width;
    if (!cell) {
        cell = vk::TableViewCell::create(vk::TableViewCellStyle_Default, "cell");
        cell->setSelectionStyle(vk::TableViewCellSelectionStyle_None);
        cell->setBackgroundColor(vk::Color(0, 0, 0, 0));
        // Both frames are sized from the first row's images and set only when the cell is made, so
        // the menu icons are expected to share one size.
        vk::Image* normal = iconImage(m_iconNames[0], false);
        vk::Image* selected = iconImage(m_iconNames[0], true);
        const vk::Size n = normal ? normal->size() : vk::Size();
        const vk::Size s = selected ? selected->size() : vk::Size();
        vk::ImageView* icon = vk::ImageView::create(
            vk::Rect((width - n.width) * 0.5f, static_cast<float>((m_cellheight - static_cast<int>(n.height)) / 2),
                     n.width, n.height));
        icon->setTag(kQPMenuIconTag);
        cell->contentView()->addSubview(icon);
        vk::View* row = vk::View::create(vk::Rect(0, 0, width, static_cast<float>(m_cellheight)));
        // The selected icon lies centred over the normal one, so the row shows one icon either way.
        vk::ImageView* marker = vk::ImageView::create(
            vk::Rect((width - s.width) * 0.5f, static_cast<float>((m_cellheight - static_cast<int>(s.height)) / 2),
                     s.width, s.height));
        marker->setTag(kQPMenuMarkerTag);
        row->addSubview(marker);
        cell->contentView()->addSubview(row);
    }
    // A reused cell may come from another row or predate a sign-in, so both images and the
    // marker's visibility are set again each time.
    const std::string& name = m_iconNames[static_cast<size_t>(path.row)];
    if (auto* icon = dynamic_cast<vk::ImageView*>(cell->viewWithTag(kQPMenuIconTag))) {
        icon->setImage(iconImage(name, false));
    }
    if (auto* marker = dynamic_cast<vk::ImageView*>(cell->viewWithTag(kQPMenuMarkerTag))) {
        marker->setImage(iconImage(name, true));
        marker->setHidden(path.row != m_currentIndex);
    }
    return cell;
}

void QPView::didSelectRow(vk::TableView*, const vk::IndexPath& path)
{
    if (path.row < static_cast<int>(m_iconNames.size())) setCurrentIndex(path.row, true);
}

// Row -1, the state before any tab is chosen, is ignored. A row without a cell needs nothing here,
// since cellForRow sets the marker from m_currentIndex when it fills one.
void QPView::showMarker(int row, bool shown)
{
    if (!m_tableView || row < 0) return;
    if (vk::TableViewCell* cell = m_tableView->cellForRow(vk::IndexPath(0, row))) {
        if (vk::View* marker = cell->viewWithTag(kQPMenuMarkerTag)) marker->setHidden(!shown);
    }
}

void QPView::willLogin(cocos2d::CCObject*)
{
    layAccountOverlay(true, true);
}

void QPView::animateTo(int value)
{
    // Holds the panel through the animation, so destroying the shared panel meanwhile does not
    // free it under the callbacks. The matching release comes last in the completion, after settle
    // has used the members.
    retain();
    vk::animate(
        kSnapDuration, [this, value] { moveTravelTo(value); },
        [this](bool) {
            settle();
            release();
        });
}

void QPView::tapQPTag(vk::GestureRecognizer*)
{
    // Anywhere other than fully collapsed counts as open, so a tap then closes the panel.
    animateTo(travel() == m_minY ? m_maxY : m_minY);
}

void QPView::dragQPTag(vk::GestureRecognizer* recognizer)
{
    if (QPPanelLink::disableDrag()) return;
    auto* pan = static_cast<vk::PanGestureRecognizer*>(recognizer);
    switch (pan->state()) {
    case vk::GestureState_Began:
    case vk::GestureState_Changed: {
        const vk::Point t = pan->translationIn(this);
        conver(t);
        // The translation counts from the start of the gesture, so the part already applied is
        // remembered. Readings of 10 and then 25 move the panel by 10 and then 15.
        m_preY = static_cast<int>(acrossX(m_tagOrientation) ? t.x : t.y);
        break;
    }
    case vk::GestureState_Ended:
    case vk::GestureState_Cancelled:
    case vk::GestureState_Failed:
        // Reset so the next gesture starts from zero, since its translation does too.
        m_preY = 0;
        checkConver();
        break;
    default: break;
    }
}

void QPView::conver(vk::Point translation)
{
    const float t = acrossX(m_tagOrientation) ? translation.x : translation.y;
    // Sorted first because the collapsed end is the larger one except in orientation 10, and
    // std::clamp needs its low bound not to exceed its high bound.
    const int lo = std::min(m_minY, m_maxY);
    const int hi = std::max(m_minY, m_maxY);
    const int moved = static_cast<int>(travel() + (t - m_preY));
    moveTravelTo(std::clamp(moved, lo, hi));
}

// Snaps a released panel to the nearer end. With ends 660 and 360 the middle is 510: letting go at
// 520 closes it, and at 510 or less it opens. Orientation 10 closes towards smaller values, so its
// test is reversed.
void QPView::checkConver()
{
    const int mid = m_maxY + (m_minY - m_maxY) / 2;
    const int at = travel();
    const bool close = m_tagOrientation == 10 ? at < mid : at > mid;
    animateTo(close ? m_minY : m_maxY);
}

// Runs after every slide, from a tap, a drag or the back key, and brings the tag image and the
// delegate into line with where the panel came to rest.
void QPView::settle()
{
    if (checklimit()) {
        if (m_tagView) m_tagView->setImage(bundleImage(m_uptagImgName));
        dismissKeyboard();
        if (m_delegate) m_delegate->nubo4CommunityViewCollapsed();
        return;
    }
    if (m_tagView) m_tagView->setImage(bundleImage(m_downtagImgName));
    if (m_delegate) m_delegate->nubo4CommunityViewExpanded();
    // Makes up for the callback skipped when the first tab was selected during construction. Later
    // openings do not repeat it.
    if (m_isFirstShow) {
        if (QPStackView* stack = stackAt(m_currentIndex); stack && stack->topView()) stack->topView()->viewWillAppear();
        m_isFirstShow = false;
    }
    QPAnalysis::event(kOpenEvent);
}

void QPView::dismissKeyboard()
{
    vk::Window* window = this->window();
    // Only a field inside this panel gives up the keyboard, so text entry elsewhere in the window
    // is left alone.
    if (window && window->firstResponder() && window->firstResponder()->isDescendantOf(this)) {
        window->firstResponder()->resignFirstResponder();
    }
}

// ---- the social-network actions ----

namespace {

// A family is the three tags after its base: for 0xff20000 that is 0xff20001 to 0xff20003.
bool inFamily(int tag, int base)
{
    return tag >= base + 1 && tag <= base + 3;
}

// The base tells what an authorisation was for, and the low digit tells which network.
// snsAuthorizationSuccess branches on the base.
constexpr int kActionBase = 0xff20000;
constexpr int kBindingBase = 0xff30000;
constexpr int kRenewalBase = 0xff40000;

QPProtocolEngine* protocol()
{
    return QPProtocolEngine::shareQPProtocolEngine();
}

// The text of a reply value: strings as they are, numbers and booleans written out.
std::string textOf(const Json::Value& value)
{
    if (value.isString()) return value.asString();
    if (value.isBool()) return value.asBool() ? "true" : "false";
    // Non-negative values go through the unsigned reading, so one above the signed 64-bit limit
    // still converts. Negative ones take the signed path.
    if (value.isIntegral())
        return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
    if (value.isNumeric()) return value.asString();
    return "";
}

const QPRef<QPCurrentUser>& currentUser()
{
    return QPDataCenter::shareDataCenter()->currentUser();
}

std::string boundId(int tag)
{
    const auto& user = currentUser();
    if (!user) return "";
    return user->getSNSId(tag).value_or("");
}

}  // namespace

int QPView::actionTag(int tag)
{
    // The bases are multiples of 16, so the remainder is the network's number in any family:
    // 0xff30002 gives 2 and thus 0xff20002.
    return kActionBase + tag % 16;
}

nubo4::Nubo4SnsHelper* QPView::sns()
{
    // A client per action: one that never authorised leaves expired tokens to the panel.
    nubo4::Nubo4SnsHelper* helper = nubo4::Nubo4SnsHelper::helper();
    helper->retain();
    // The helper stays retained until ~QPView, which cancels its connections before releasing it.
    m_snsHelpers.push_back(helper);
    return helper;
}

// Answers an empty string when no access token is held for the network, which callers treat as not
// authorised.
std::string QPView::snsUserId(int tag)
{
    const auto token = nubo4::Nubo4SnsHelper::getAccessToken(protocol()->getNubo4SNSType(actionTag(tag)));
    return token ? token->uid : std::string();
}

vk::View* QPView::accountOverlay() const
{
    return m_contentView ? m_contentView->viewWithTag(kQPAccountOverlayTag) : nullptr;
}

QPVerfyContainerView* QPView::newAccountOverlay()
{
    QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPVerfyContainerView* overlay =
        QPVerfyContainerView::create(vk::Rect(m_tagOrientation == 10 ? 0 : theme->left_menu_width(), 0,
                                              theme->right_container_width(), theme->container_height()));
    overlay->setTag(kQPAccountOverlayTag);
    overlay->setHidden(false);
    m_contentView->addSubview(overlay);
    return overlay;
}

void QPView::tip(const std::string& key)
{
    showDelayTip(this, QPUtils::loadString(key));
}

// Relies on m_snstag having been set by the action that led here.
void QPView::sendSnsLogin()
{
    Json::Value parameters(Json::objectValue);
    const std::string uid = snsUserId(m_snstag);
    if (!uid.empty()) parameters["sns_user_id"] = uid;
    parameters["snstype"] = protocol()->getCommunitySNSType(actionTag(m_snstag));
    protocol()->reqSnsLogin(parameters, this, &QPView::snsloginComplete);
}

void QPView::sendBinding()
{
    Json::Value parameters(Json::objectValue);
    const auto& user = currentUser();
    parameters["token"] = user ? user->token : std::string();
    const std::string uid = snsUserId(m_snstag);
    if (!uid.empty()) {
        // The network's name becomes part of the field name, so a type "abc" sends its user id as
        // "abc_id".
        parameters[formatText("%@_id", {protocol()->getCommunitySNSType(actionTag(m_snstag))})] = uid;
    }
    protocol()->reqPostProfile(parameters, this, &QPView::bindSnsComplete);
}

void QPView::renewAuthorization()
{
    const int action = actionTag(m_snstag);
    // The tag passed along marks this as a renewal, so its success can be told apart from a first
    // sign-in.
    sns()->authorize(protocol()->getNubo4SNSType(action), this, protocol()->getNubo4SNSTypeExpired(action));
}

// With a token already held, the community login goes out at once. Otherwise the network's
// authorisation runs first, and snsAuthorizationSuccess continues from there.
void QPView::didSnsLogin(int snsType)
{
    m_snstag = snsType;
    if (!snsUserId(snsType).empty()) {
        sendSnsLogin();
        return;
    }
    sns()->authorize(protocol()->getNubo4SNSType(actionTag(snsType)), this, snsType);
}

void QPView::snsloginComplete(int code, const std::string& message)
{
    auto* overlay = dynamic_cast<QPVerfyContainerView*>(accountOverlay());
    if (code != 0) {
        // The reason shows on the overlay's own tip, which outlives it.
        if (overlay) {
            overlay->showDelayTip(message);
            overlay->popView();
            overlay->remove(true);
        }
        return;
    }
    const auto& user = currentUser();
    if (user && user->isVaildNickname()) {
        if (overlay) {
            overlay->showDelayTip(QPUtils::loadString("s_login_success"));
            overlay->remove(false);
        }
        vk::NotificationCenter::shared().post(kLoginSuccessNotification);
        return;
    }
    // The member has no valid nickname yet, so the network's own profile is fetched.
    // onNubo4RequestComplete turns it into a profile update, and the login notification waits for
    // that update's reply.
    sns()->netGetUserInfo(protocol()->getNubo4SNSType(actionTag(m_snstag)), this);
}

void QPView::willBindSns(int tag)
{
    m_snstag = tag;
    const std::string name = protocol()->getNubo4SNSType(actionTag(tag));
    if (nubo4::Nubo4SnsHelper::isAuthorized(name)) {
        sendBinding();
        return;
    }
    sns()->authorize(name, this, tag);
}

void QPView::bindSnsComplete(int code, const std::string& message)
{
    if (auto* overlay = dynamic_cast<QPVerfyContainerView*>(accountOverlay())) overlay->remove(false);
    if (code > 0) {
        // The server refused: the network account belongs to another community account.
        tip("s_snsexisted");
        // Forgetting the refused authorisation makes the next attempt ask again, so the player can
        // pick another account.
        nubo4::Nubo4SnsHelper::clearAuthorization(protocol()->getNubo4SNSType(actionTag(m_snstag)));
    } else if (code < 0) {
        // No answer: the authorisation stays for another try.
        showDelayTip(this, message);
    } else {
        tip("s_bindsuccess");
    }
}

// Picks up the action once a network has authorised. The user id from the token is compared with
// the id bound to the member, and an empty id never counts as a match.
void QPView::snsAuthorizationSuccess(int tag)
{
    const std::string uid = snsUserId(tag);
    const std::string bound = boundId(actionTag(tag));
    if (inFamily(tag, kRenewalBase)) {
        if (auto* overlay = dynamic_cast<QPVerfyContainerView*>(accountOverlay())) overlay->remove(false);
        if (!uid.empty() && uid == bound) {
            // A renewal does not resume the interrupted share or follow. The player is told to
            // repeat it.
            tip("s_reoperate");
        } else {
            tip("s_snsexisted");
            nubo4::Nubo4SnsHelper::clearAuthorization(protocol()->getNubo4SNSType(actionTag(tag)));
        }
    } else if (inFamily(tag, kBindingBase)) {
        // An account that is already bound needs no request, so the overlay simply closes.
        if (!uid.empty() && uid == bound) {
            if (auto* overlay = dynamic_cast<QPVerfyContainerView*>(accountOverlay())) {
                overlay->popView();
                overlay->remove(true);
            }
        } else {
            sendBinding();
        }
    } else if (inFamily(tag, kActionBase)) {
        // Three cases: a signed-out player logs in through the network, a member bound to this
        // same account has the profile fetched, and any other member gets a binding request.
        if (!signedIn()) {
            sendSnsLogin();
        } else if (!uid.empty() && uid == bound) {
            sns()->netGetUserInfo(protocol()->getNubo4SNSType(tag), this);
        } else {
            sendBinding();
        }
    }
}

// The tag is ignored and all three networks are forgotten, so a failure in one also ends the
// authorisations of the others.
void QPView::snsAuthorizationFail(int)
{
    for (const char* name : {"tencent_qzone", "sina_weibo", "tencent_weibo"}) {
        nubo4::Nubo4SnsHelper::clearAuthorization(name);
    }
    tip("s_auth_fail");
}

void QPView::shareImgWithType(int index, int snsType, int sorttype)
{
    m_snstag = snsType;
    if (!inFamily(snsType, kActionBase)) return;
    const std::string name = protocol()->getNubo4SNSType(snsType);
    const auto& user = currentUser();
    // Sharing needs both a valid id on the member and a live authorisation on the device. If
    // either is missing, authorisation runs and this share is dropped.
    if (!(user && user->isVaildSNSId(snsType) && nubo4::Nubo4SnsHelper::isAuthorized(name))) {
        sns()->authorize(name, this, protocol()->getNubo4SNSTypeExpired(snsType));
        return;
    }
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    const auto& list = sorttype == kShareAllImages ? store->gameImages() : store->gameLivenessImages();
    // The index refers to the list chosen by sorttype. One outside it ends the call before any
    // loading indicator appears.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
    const auto& item = list[static_cast<size_t>(index)];
    const std::string text = item ? item->description : std::string();
    vk::Image* image = item && !item->urlString.empty() ? QPUtils::loadImageFileFromLocal(item->urlString) : nullptr;
    showLoading(this);
    // When the picture has no path or cannot be loaded, the description goes out as a plain text
    // status.
    if (image) {
        sns()->netUpdateStatusWithPic(name, text, 0.0, 0.0, image, this);
    } else {
        sns()->netUpdateStatus(name, text, 0.0, 0.0, this);
    }
}

void QPView::followeUserWithType(const std::string& userId, int snsType)
{
    m_followingSNS = true;
    m_snstag = snsType;
    // Following exists for these two networks only. Any other type ends here without a message.
    if (snsType != kSnsSinaWeibo && snsType != kSnsTencentWeibo) return;
    const std::string name = protocol()->getNubo4SNSType(snsType);
    const auto& user = currentUser();
    if (user && user->isVaildSNSId(snsType) && nubo4::Nubo4SnsHelper::isAuthorized(name)) {
        sns()->netCreateFriendShips(name, userId, "", this);
        return;
    }
    sns()->authorize(name, this, protocol()->getNubo4SNSTypeExpired(snsType));
}

void QPView::processNubo4SnsAuth(const std::string&, const std::optional<std::string>& authUrl,
                                 nubo4::Nubo4SnsAuthDelegate*, int tag)
{
    m_snstag = tag;
    m_followingSNS = false;
    const std::string scheme = authUrl ? http::schemeOf(*authUrl) : std::string();
    // Checked before the page is built, which also guarantees that authUrl holds a value where it
    // is dereferenced below.
    if (scheme != "http" && scheme != "https") {
        tip("s_auth_fail");
        return;
    }
    QPSNSAuthorizationView* page = QPSNSAuthorizationView::initWitUrlString(*authUrl, tag);
    page->setSnsDelegate(this);
    auto* overlay = dynamic_cast<QPVerfyContainerView*>(accountOverlay());
    // Tags that want their own container replace the present overlay. Others push the page onto
    // it, so going back returns to the page beneath, and a new overlay is made only when there is
    // none.
    if (isOwnContainerSnsTag(tag) || !overlay) {
        if (overlay) overlay->removeFromSuperview();
        overlay = newAccountOverlay();
    }
    overlay->pushView(page);
}

// Receives the replies of the social helpers. A user-info request shares the follow error
// handling, while its success starts the profile update that completes a sign-in.
void QPView::onNubo4RequestComplete(const nubo4::Nubo4SDKResponse& response)
{
    const int id = response.requestId();
    const bool follow = id == nubo4::kSnsRequestCreateFriendship || id == nubo4::kSnsRequestUserInfo;
    const bool share = id == nubo4::kSnsRequestUpdateStatus || id == nubo4::kSnsRequestUpdateStatusWithPic;
    if (!response.success()) {
        const int c = response.errorCode();
        if (follow || share) {
            // An expired or revoked token leads to a new authorisation instead of an error
            // message, for the network in m_snstag.
            if (c == nubo4::kErrorSnsTokenExpired || c == nubo4::kErrorSnsTokenRevoked) {
                hideLoading(this);
                renewAuthorization();
            } else if (follow) {
                tip(c == 110601 ? "s_follow_error1" : "s_follow_error2");
            } else {
                tip(c == 110502 ? "s_share_content_repeat" : "s_share_error1");
            }
        }
    } else if (id == nubo4::kSnsRequestCreateFriendship) {
        tip("s_follow_success");
    } else if (id == nubo4::kSnsRequestUserInfo) {
        const Json::Value& reply = response.response();
        Json::Value profile(Json::objectValue);
        const auto& user = currentUser();
        profile["token"] = user ? user->token : std::string();
        profile["nickname"] = textOf(reply["screen_name"]);
        profile["sex"] = textOf(reply["gender"]);
        const std::string url = textOf(reply["profile_image_url"]);
        const std::string scheme = http::schemeOf(url);
        if (scheme == "http" || scheme == "https") {
            // Fetched off the frame loop; the update goes when it ends, with or without it.
            http::Request request = http::Request::get(url);
            request.connectTimeoutMs = g_pictureTimeoutMs;
            request.timeoutMs = g_pictureTimeoutMs;
            request.maxReplyBytes = kProfilePictureMaxBytes;
            request.followRedirects = true;
            // Only one fetch is kept, so an earlier one cannot later send an outdated profile.
            m_pictureFetch.cancel();
            m_pictureFetch = http::send(request, [this, profile](const http::Response& picture) {
                sendProfileUpdate(profile, picture.succeeded() && !picture.body.empty() ? picture.body : std::string());
            });
        } else {
            sendProfileUpdate(profile, "");
        }
    } else if (share) {
        const std::string snsId = textOf(response.response()["sns_id"]);
        if (snsId == "tencent_weibo") {
            tip("s_share_tencent_success");
        } else if (snsId == "sina_weibo") {
            tip("s_share_sina_success");
        } else if (snsId == "tencent_qzone") {
            tip("s_share_qzone_success");
        } else {
            hideLoading(this);
        }
        QPAnalysis::event(kShareEvent, std::map<std::string, std::string>{{"sns", snsId}});
    }
    m_followingSNS = false;
}

// An empty picture leaves "headData" out altogether, so the request makes no mention of one.
void QPView::sendProfileUpdate(const Json::Value& profile, const std::string& picture)
{
    Json::Value parameters = profile;
    if (!picture.empty()) parameters["headData"] = picture;
    // Kept with the picture included, so a retry from the alert need not fetch anything again. It
    // is cleared once the server accepts.
    m_pendingProfile = parameters;
    protocol()->reqPostProfile(parameters, this, &QPView::updateProfileComplete);
}

void QPView::updateProfileComplete(int code, const std::string& message)
{
    vk::CallGuard keep(this);
    hideLoading(this);
    auto* overlay = dynamic_cast<QPVerfyContainerView*>(accountOverlay());
    if (code == 0) {
        // parseUpdateProfile took the server's member.
        m_pendingProfile = Json::Value();
        if (overlay) {
            overlay->showDelayTip(QPUtils::loadString("s_login_success"));
            overlay->remove(false);
        } else {
            tip("s_profile_saved");
        }
        vk::NotificationCenter::shared().post(kLoginSuccessNotification);
        return;
    }
    // The network sign-in stands: the member keeps the network's name here while the server
    // has none, and the player may send it again.
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    if (const QPRef<QPCurrentUser>& user = store->currentUser(); user && !m_pendingProfile.isNull()) {
        const std::string nickname = m_pendingProfile["nickname"].asString();
        if (!nickname.empty()) user->nickname = nickname;
        store->saveCurrentUser(user.get());
    }
    if (overlay) overlay->remove(false);
    // Posted on failure too, because the login itself succeeded and only the profile was not
    // saved.
    vk::NotificationCenter::shared().post(kLoginSuccessNotification);
    // A second failure replaces the earlier alert, so at most one is held at a time.
    dropProfileAlert();
    m_profileAlert = vk::AlertView::create(QPUtils::loadString("s_profile_not_saved"), message, this,
                                           QPUtils::loadString("s_later"), {QPUtils::loadString("s_retry")});
    m_profileAlert->retain();
    m_profileAlert->setTag(kProfileRetryAlertTag);
    m_profileAlert->show();
}

void QPView::dropProfileAlert()
{
    if (!m_profileAlert) return;
    vk::AlertView* alert = m_profileAlert;
    // The member and the delegate are both cleared before dismissing, so the dismissal cannot come
    // back through alertViewClickedButton and release the alert twice.
    m_profileAlert = nullptr;
    alert->setDelegate(nullptr);
    if (alert->isVisible()) alert->dismiss(alert->cancelButtonIndex());
    alert->release();
}

void QPView::alertViewClickedButton(vk::AlertView* alert, int buttonIndex)
{
    vk::CallGuard keep(this);
    // Answers only for the alert held now, so a tap on a replaced one cannot start a retry.
    if (!alert || alert != m_profileAlert) return;
    m_profileAlert = nullptr;
    // Read before the release below, after which the alert may be gone.
    const bool retry = buttonIndex != alert->cancelButtonIndex();
    alert->release();
    const QPRef<QPCurrentUser>& user = currentUser();
    // Nothing is sent when the player declined, no profile is waiting or there is no member with a
    // token.
    if (!retry || m_pendingProfile.isNull() || !user || user->token.empty()) return;
    // The token may have changed since the first attempt, so the stored profile takes the current
    // one.
    m_pendingProfile["token"] = user->token;
    showLoading(this);
    protocol()->reqPostProfile(m_pendingProfile, this, &QPView::updateProfileComplete);
}

// Shows the loading indicator on the overlay's top page for the login and profile requests. Other
// requests, or having no overlay page, leave the screen as it is.
void QPView::preRequest(const std::string& key)
{
    using community_protocol::CallId;
    if (key != community_protocol::call(CallId::SnsLogin).key &&
        key != community_protocol::call(CallId::PostProfile).key)
        return;
    if (auto* overlay = dynamic_cast<QPStackView*>(accountOverlay()); overlay && overlay->topView()) {
        showLoading(overlay->topView());
    }
}

}  // namespace qp

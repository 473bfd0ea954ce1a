/*
 * Runs the community panel that slides in from a screen edge: a tag to tap or drag, a menu table
 * and one page stack per tab. One shared instance is created on demand and torn down together with
 * the data centre, protocol engine and theme. Taps and finished drags both end in animateTo, whose
 * completion calls settle to update the tag, keyboard and delegate. Choosing a menu row goes
 * through setCurrentIndex, which swaps the visible stack and lays the login page over the account
 * tab when nobody is signed in. Placement defaults and the tab factory are read while the panel is
 * built, so they must be set beforehand.
 */
#include "qp/qp_view.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "CCCommon.h"
#include "platform/nubo4_community.h"
#include "qp/nubo4_community.h"
#include "qp/qp_data_center.h"
#include "qp/qp_engine.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_login_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "vk/animation.h"
#include "vk/gesture.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace qp {

namespace {

constexpr float kPi = 3.14159265358979f;

// Holds the one reference that shareQPView obtains by creating the panel; destoryShareQPView gives
// it back.
QPView* g_shared = nullptr;  // retained
std::mutex g_sharedLock;
// shareQPView resets this when it creates a panel, so dragging has to be disabled after that, not
// before.
bool g_disableDrag = false;
// The value -1 means not set, here and for the position below. Values that were set outlive the
// panel and apply to the next one as well.
int g_defaultOrientation = -1;
float g_defaultPosition = -1.0f;

// A static inside the function is built on first use, so a factory can be registered during
// start-up without depending on the initialisation order of other globals.
QPView::TabRootFactory& tabRootFactory()
{
    static QPView::TabRootFactory factory;
    return factory;
}

// The two images of a menu icon.
vk::Image* iconImage(const std::string& icon, bool selected)
{
    // The state is part of the file name: menu_player gives menu_player_selected.png or
    // menu_player_normal.png.
    return QPImagePool::shareImagePool()->DOVAVImageForName(
        formatText(selected ? "%@_selected.png" : "%@_normal.png", {icon}));
}

// Orientation 10 sits on the left edge and 11 on the right, so both travel along x; other values
// sit at the bottom and travel along y.
bool acrossX(int orientation)
{
    return orientation == 10 || orientation == 11;
}

vk::Image* bundleImage(const std::string& name)
{
    return QPImagePool::shareImagePool()->DOVAVImageForName(name);
}

}  // namespace

QPView* QPView::shareQPView()
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    if (!g_shared) {
        // Orientation 12 and 0.5 put the tag in the middle of a panel at the bottom edge, unless
        // setPosition has supplied other values.
        g_shared = initWithOrientation(12, 0.5f, 31);
        g_shared->setClipsToBounds(true);
        g_shared->setTag(kQPViewTag);
        g_shared->setHidden(false);
        g_disableDrag = false;
    }
    return g_shared;
}

// Never creates a panel, so it returns null before the first shareQPView call and after
// destoryShareQPView.
QPView* QPView::currentShareQPView()
{
    return g_shared;
}

void QPView::destoryShareQPView()
{
    if (!g_shared) return;
    cocos2d::CCLog("destoryShareQPView  ");
    QPView* panel = g_shared;
    // The global is cleared first, so code that runs during the teardown finds no current panel.
    g_shared = nullptr;
    panel->dismissKeyboard();
    panel->removeFromSuperview();
    // The panel is released before the engine and the data centre are destroyed, because its
    // destructor still cancels requests through the engine.
    panel->release();
    QPDataCenter::destoryDataCenter();
    QPProtocolEngine::destoryQPProtocolEngine();
    QPUIProperty::destoryShareUIProperty();
}

// Only stores the values; a panel that already exists does not move.
void QPView::setPosition(int orientation, float position)
{
    g_defaultOrientation = orientation;
    g_defaultPosition = position;
}

void QPView::setDisableDrag(bool disable)
{
    g_disableDrag = disable;
}

bool QPView::disableDrag()
{
    return g_disableDrag;
}

// initUI asks the factory once per tab, so a factory set later has no effect on a panel already
// built.
void QPView::setTabRootFactory(TabRootFactory factory)
{
    tabRootFactory() = std::move(factory);
}

QPView::~QPView()
{
    cocos2d::CCLog("dealloc qpview");
    vk::NotificationCenter::shared().removeObserver(this);
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    QPImagePool::shareImagePool()->cancelQueue();
}

// Returns a panel the caller owns, as it is not autoreleased.
QPView* QPView::initWithOrientation(int orientation, float position, int feature)
{
    auto* panel = new QPView();
    panel->m_tagOrientation = g_defaultOrientation != -1 ? g_defaultOrientation : orientation;
    panel->m_tagPosition = g_defaultPosition != -1.0f ? g_defaultPosition : position;
    // At the left edge the menu lies on the right side of the panel, which calls for the mirrored
    // icons.
    const std::string prefix = panel->m_tagOrientation == 10 ? "right_" : "";
    for (const char* icon : {"menu_active", "menu_discussion", "menu_screenshot", "menu_player"}) {
        panel->m_iconNames.push_back(prefix + icon);
    }
    // The login entry has to stay at index 4: setLoginIcon rewrites that element, and
    // setCurrentIndex treats tab 4 as the account tab.
    panel->m_iconNames.push_back(prefix + (signedIn() ? "menu_logout" : "menu_login"));
    if (acrossX(panel->m_tagOrientation)) {
        panel->m_uptagImgName = "left_uptag_bg.png";
        panel->m_downtagImgName = "left_downtag_bg.png";
    } else {
        panel->m_uptagImgName = "uptag_bg.png";
        panel->m_downtagImgName = "downtag_bg.png";
    }
    panel->m_currentFeature = feature;
    // With -1 no row is marked while the table first loads, and the following setCurrentIndex(0)
    // is not dismissed as a repeat.
    panel->m_currentIndex = -1;
    panel->initUI();
    // The first page is shown without its viewWillAppear call, as the panel is still closed;
    // settle makes that call at the first opening.
    panel->setCurrentIndex(0, false);
    vk::NotificationCenter::shared().addObserver(panel, notification_selector(QPView::parlosdk_loginsuccess),
                                                 kLoginSuccessNotification, nullptr);
    vk::NotificationCenter::shared().addObserver(panel, notification_selector(QPView::parlosdk_logoutsuccess),
                                                 kLogoutSuccessNotification, nullptr);
    panel->m_isFirstShow = true;
    return panel;
}

// A missing user counts as signed out.
bool QPView::signedIn()
{
    const auto& user = QPDataCenter::shareDataCenter()->currentUser();
    return user && user->isLogined();
}

// Measures the theme and screen, then places the tag, the content, the menu and the stacks. M + C
// is the panel width and CH its height; the tag adds tw or th on the side that faces into the
// screen.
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
    // The parent view may be lower than the screen, and the panel must rest on the lower edge of
    // the smaller one.
    if (vk::View* parent = QPUtils::parentView()) H = std::min(H, static_cast<int>(parent->bounds().size.height));

    m_contentView = vk::View::create();
    m_contentView->setTag(kQPContentViewTag);

    int tw = 0;
    int th = 0;
    // Orientation 0 has no tag, so tw and th stay zero and m_tagView stays unset; later uses test
    // for that.
    if (o != 0) {
        vk::Image* up = bundleImage(m_uptagImgName);
        m_tagView = vk::ImageView::create(up);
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
        float p = static_cast<float>(static_cast<int>(length * m_tagPosition));
        // With a length of 400, a tag 60 wide and a radius of 5, the centre stays between 40 and
        // 360. A position of 0.5 gives 200, while 0.95 gives 380 and is pulled back to 360.
        if (p > length - half - 2 * R) {
            p = static_cast<float>(length - half - 2 * R);
        } else if (p < half + 2 * R) {
            p = static_cast<float>(half + 2 * R);
        }
        if (o == 10) {
            // Moving the tag by the border width makes it overlap the content's border, so no line
            // shows between them. The other orientations do the same from their own side.
            m_tagView->setCenter(vk::Point(PW + tw / 2.0f - B, p));
        } else if (o == 11) {
            m_tagView->setRotation(kPi);
            m_tagView->setCenter(vk::Point(tw / 2.0f, p));
            vk::Rect f = m_tagView->frame();
            // The centre set above fixes the height along the edge; only x is replaced here.
            f.origin.x = static_cast<float>(B);
            m_tagView->setFrame(f);
        } else {
            m_tagView->setCenter(vk::Point(p, th / 2.0f + B));
        }
    }

    int menuX = 0;
    int containerX = M;
    // m_minY is the closed position and m_maxY the open one, whichever is larger, and both are x
    // values for 10 and 11. With a panel 400 wide, 10 goes from -400 to 0. With a screen 1000 wide
    // and a tag of 30, 11 goes from 970 to 570. At the bottom, with a height of 600, a tag of 20
    // and a content of 300, it goes from 580 to 280.
    if (o == 10) {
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
        m_minY = H - th;
        m_maxY = H - th - CH;
        setFrame(vk::Rect((W - PW) / 2, H - th, PW, th + CH));
        // The content is taller than the panel by the corner radius, so its lower rounded corners
        // fall below the panel's edge.
        m_contentView->setFrame(vk::Rect(0, th, PW, CH + R));
    }

    m_contentView->setClipsToBounds(true);
    m_contentView->setBorderColor(theme->container_border_color());
    m_contentView->setBorderWidth(static_cast<float>(B));
    m_contentView->setCornerRadius(static_cast<float>(R));
    addSubview(m_contentView);
    // The content goes to the back so that the tag covers the strip of border it overlaps.
    sendSubviewToBack(m_contentView);
    const auto drag = static_cast<vk::GestureRecognizer::Action>(&QPView::dragQPTag);
    // Dragging works from the content as well as from the tag; each view gets a recognizer of its
    // own.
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
    for (int i = 0; i < kQPTabCount; ++i) {
        QPStackView* stack = QPStackView::create(vk::Rect(0, 0, C, CH));
        // Every stack starts hidden; setCurrentIndex reveals one at a time and finds it by this
        // tag.
        stack->setHidden(true);
        stack->setTag(kQPStackTagBase + i);
        QPBaseView* root = tabRootFactory() ? tabRootFactory()(i, vk::Rect(0, 0, C, CH)) : nullptr;
        // A tab without a factory, or one for which the factory returns null, gets a plain page in
        // the background colour.
        if (!root) {
            root = QPBaseView::create(vk::Rect(0, 0, C, CH));
            root->setBackgroundColor(theme->right_container_bgcolor());
        }
        stack->initView(root);
        m_containerView->addSubview(stack);
    }
}

QPStackView* QPView::stackAt(int tab) const
{
    if (!m_containerView) return nullptr;
    return dynamic_cast<QPStackView*>(m_containerView->viewWithTag(kQPStackTagBase + tab));
}

// Gives the position along the sliding axis as an integer, so it can be compared exactly with the
// integer end positions.
int QPView::travel() const
{
    return static_cast<int>(acrossX(m_tagOrientation) ? frame().origin.x : frame().origin.y);
}

bool QPView::checklimit() const
{
    return travel() == m_minY;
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

// callBack decides whether the pages hear of the change through viewWillDisAppear and
// viewWillAppear. Choosing the current tab again does nothing, so no page is told twice.
void QPView::setCurrentIndex(int index, bool callBack)
{
    if (index == m_currentIndex) return;
    if (m_tableView && index >= 0 && index < numberOfRows(m_tableView, 0)) {
        m_tableView->selectRow(vk::IndexPath(0, index), false, vk::TableViewScrollPosition_None);
    }
    // The markers are switched directly because the table is not reloaded here. The old row is
    // still in m_currentIndex, which therefore changes only at the end.
    showMarker(index, true);
    showMarker(m_currentIndex, false);
    if (QPStackView* old = stackAt(m_currentIndex)) {
        old->setHidden(true);
        if (callBack && old->topView()) old->topView()->viewWillDisAppear();
    }
    if (QPStackView* now = stackAt(index)) {
        now->setHidden(false);
        if (callBack && now->topView()) now->topView()->viewWillAppear();
        // An overlay belongs to the tab that was left, so it goes on every change and is laid
        // again only for a signed-out account tab.
        if (vk::View* overlay = m_contentView->viewWithTag(kQPAccountOverlayTag)) overlay->removeFromSuperview();
        if (index == 4 && !signedIn()) layAccountOverlay(false, false);
    }
    m_currentIndex = index;
}

// Covers the page area but not the menu, so the user can still change tabs. It does not look for
// an overlay already present; setCurrentIndex and parlosdk_logoutsuccess remove the old one before
// calling it.
void QPView::layAccountOverlay(bool hasBack, bool animated)
{
    QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int M = theme->left_menu_width();
    const int C = theme->right_container_width();
    const int CH = theme->container_height();
    QPVerfyContainerView* overlay = QPVerfyContainerView::create(vk::Rect(m_tagOrientation == 10 ? 0 : M, 0, C, CH));
    // Replaces the tag given by create, because the panel looks its overlay up under this one.
    overlay->setTag(kQPAccountOverlayTag);
    overlay->setHidden(false);
    QPLoginView* login = hasBack ? QPLoginView::init() : QPLoginView::initHasBack();
    overlay->pushView(login, animated);
    m_contentView->addSubview(overlay);
}

// The table has to reload, since cells take their images from m_iconNames only in cellForRow.
void QPView::setLoginIcon(bool signedIn)
{
    m_iconNames[4] = std::string(m_tagOrientation == 10 ? "right_" : "") + (signedIn ? "menu_logout" : "menu_login");
    if (m_tableView) m_tableView->reloadData();
}

void QPView::parlosdk_loginsuccess(const vk::Notification&)
{
    setLoginIcon(true);
}

// The old overlay is removed before a fresh login page is laid, so that two are never stacked by
// this call.
void QPView::parlosdk_logoutsuccess(const vk::Notification&)
{
    if (vk::View* overlay = m_contentView->viewWithTag(kQPAccountOverlayTag)) overlay->removeFromSuperview();
    layAccountOverlay(false, false);
    setLoginIcon(false);
}

int QPView::numberOfRows(vk::TableView*, int)
{
    return static_cast<int>(m_iconNames.size());
}

// Divides the table among the rows in whole units: 302 for five rows gives 60, with 2 left at the
// bottom. The result is also stored, because cellForRow centres its images with it.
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
        // The frames of a new cell come from the first icon's images and are not changed on reuse,
        // so the icons are expected to share one size.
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
        // The marker sits against the side facing the pages: at x = 0 for orientation 10,
        // otherwise 2 past the right edge. A row of 80 with a marker of 10 puts it at 72.
        vk::ImageView* marker = vk::ImageView::create(vk::Rect(m_tagOrientation == 10 ? 0 : width - s.width + 2,
                                                               (m_cellheight - s.height) * 0.5f, s.width, s.height));
        marker->setTag(kQPMenuMarkerTag);
        row->addSubview(marker);
        cell->contentView()->addSubview(row);
    }
    const std::string& name = m_iconNames[static_cast<size_t>(path.row)];
    if (auto* icon = dynamic_cast<vk::ImageView*>(cell->viewWithTag(kQPMenuIconTag))) {
        icon->setImage(iconImage(name, false));
    }
    if (auto* marker = dynamic_cast<vk::ImageView*>(cell->viewWithTag(kQPMenuMarkerTag))) {
        marker->setImage(iconImage(name, true));
        // Set on every call, since a reused cell may carry the marker state of another row.
        marker->setHidden(path.row != m_currentIndex);
    }
    return cell;
}

void QPView::didSelectRow(vk::TableView*, const vk::IndexPath& path)
{
    if (path.row < static_cast<int>(m_iconNames.size())) setCurrentIndex(path.row, true);
}

// Does nothing for the initial index of -1 or for a row without a cell at the moment; cellForRow
// sets the marker when such a cell is made.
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
    // The panel may be released by destoryShareQPView during the animation, so it holds itself
    // until the completion has run. release comes last there because it may destroy the panel.
    retain();
    vk::animate(
        kSnapDuration, [this, value] { moveTravelTo(value); },
        [this](bool) {
            settle();
            release();
        });
}

// Opens a closed panel; from any other position it closes it.
void QPView::tapQPTag(vk::GestureRecognizer*)
{
    animateTo(travel() == m_minY ? m_maxY : m_minY);
}

void QPView::dragQPTag(vk::GestureRecognizer* recognizer)
{
    if (g_disableDrag) return;
    auto* pan = static_cast<vk::PanGestureRecognizer*>(recognizer);
    switch (pan->state()) {
    case vk::GestureState_Began:
    case vk::GestureState_Changed: {
        const vk::Point t = pan->translationIn(this);
        // The panel moves before m_preY takes the new translation, because conver needs the
        // previous one to work out the step.
        conver(t);
        m_preY = static_cast<int>(acrossX(m_tagOrientation) ? t.x : t.y);
        break;
    }
    // A cancelled or failed drag snaps too, so the panel is not left halfway. Clearing m_preY lets
    // the next drag start from zero.
    case vk::GestureState_Ended:
    case vk::GestureState_Cancelled:
    case vk::GestureState_Failed:
        m_preY = 0;
        checkConver();
        break;
    default: break;
    }
}

// Adds only the change since the last event. From 580, a translation of -30 gives 550; the next,
// of -50, adds -20 and gives 530.
void QPView::conver(vk::Point translation)
{
    const float t = acrossX(m_tagOrientation) ? translation.x : translation.y;
    // The closed position is the smaller number for orientation 10 but the larger one otherwise,
    // so the bounds are sorted before clamping.
    const int lo = std::min(m_minY, m_maxY);
    const int hi = std::max(m_minY, m_maxY);
    const int moved = static_cast<int>(travel() + (t - m_preY));
    moveTravelTo(std::clamp(moved, lo, hi));
}

// Snaps to the nearer end. Between 580 closed and 280 open the middle is 430, so 500 closes and
// 400 opens; exactly 430 opens too. For orientation 10 the comparison is reversed, as closed lies
// at the lower value.
void QPView::checkConver()
{
    const int mid = m_maxY + (m_minY - m_maxY) / 2;
    const int at = travel();
    const bool close = m_tagOrientation == 10 ? at < mid : at > mid;
    animateTo(close ? m_minY : m_maxY);
}

// Runs after every snap, even one that ends where it began, so the delegate can hear the same
// state twice in a row.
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
    // Makes up for the viewWillAppear call that was left out when the first tab was chosen during
    // construction; later changes go through setCurrentIndex.
    if (m_isFirstShow) {
        if (QPStackView* stack = stackAt(m_currentIndex); stack && stack->topView()) stack->topView()->viewWillAppear();
        m_isFirstShow = false;
    }
    QPAnalysis::event(kOpenEvent);
}

// Resigns the focus only when it lies inside the panel, so text input elsewhere in the window is
// not disturbed.
void QPView::dismissKeyboard()
{
    vk::Window* window = this->window();
    if (window && window->firstResponder() && window->firstResponder()->isDescendantOf(this)) {
        window->firstResponder()->resignFirstResponder();
    }
}

}  // namespace qp

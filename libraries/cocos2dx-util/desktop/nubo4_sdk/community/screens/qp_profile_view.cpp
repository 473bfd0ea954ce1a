/*
 * Builds a member's profile page, with head picture, counts, a row of games and a footer, and
 * opens a tapped game in a store sheet. The signed-in member's page is built at its first
 * appearance and refreshed after a sign-in, while another member's page is built at once with
 * follow buttons. Game replies fill m_gameArray, and the icons' tags index into it. A store
 * sheet's id moves from m_loadingSheet to m_presentedSheet once its product has loaded, with 0
 * meaning none, and a waiting overlay in the parent view lets the user cancel the loading.
 */
#include "qp/qp_profile_view.h"

#include <json/value.h>

#include "http/http.h"
#include "nubo4/nubo4_sns_helper.h"
#include "platform/platform.h"
#include "platform/url_opener.h"
#include "qp/qp_analysis.h"
#include "qp/qp_data_center.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view_category.h"
#include "qp_player_parts.h"
#include "vk/activity_indicator.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/progress_overlay.h"
#include "vk/scroll_view.h"

namespace qp {

namespace {

// logout drops the authorization of each network listed here.
const char* const kNetworksSignedOut[] = {"tencent_qzone", "sina_weibo", "tencent_weibo"};

float right(const vk::View* view)
{
    return view->frame().origin.x + view->frame().size.width;
}

float bottom(const vk::View* view)
{
    return view->frame().origin.y + view->frame().size.height;
}

// The font is set only when the theme gives one. Callers that pass an empty frame run sizeToFit
// afterwards and then place the label from its measured size.
vk::Label* clearLabel(const vk::Rect& frame, const std::string& text, const std::optional<vk::Font>& font,
                      const vk::Color& colour)
{
    vk::Label* label = vk::Label::create(frame, text);
    if (font) label->setFont(*font);
    label->setTextColor(colour);
    label->setBackgroundColor(vk::Color::clear());
    return label;
}

// "%i" of a count.
std::string countText(int n)
{
    return std::to_string(n);
}

}  // namespace

// ---- QPAppStoreAlertView ----

QPAppStoreAlertView* QPAppStoreAlertView::initWithDelegate(QPProfileView* delegate, int sheetId)
{
    // The alert is stacked from the top down, each piece placed from the bottom edge of the one
    // before: label, wheel, cancel button. Its height starts at 0 and is known only once the
    // button is placed, so the frame is set a second time at the end.
    auto* view = new QPAppStoreAlertView();
    view->m_delegate = delegate;
    view->m_sheetId = sheetId;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float width = static_cast<float>(theme->appstore_alert_width());
    view->setFrame(vk::Rect(0, 0, width, 0));
    view->setBackgroundColor(vk::Color::clear());

    const std::optional<vk::Font> font = theme->appsetore_alert_font();
    vk::Label* label =
        clearLabel(vk::Rect(), QPUtils::loadString("s_accessing_appstore"), font, theme->appsetore_alert_fontcolor());
    label->sizeToFit();
    const vk::Size labelSize = label->frame().size;
    // Centres the label across the width and on the middle of one text line: with a line of 20 and
    // a label 16 high, y is 10 - 8 = 2.
    label->setFrame(vk::Rect((width - labelSize.width) * 0.5f, lineHeightOf(font) * 0.5f - labelSize.height * 0.5f,
                             labelSize.width, labelSize.height));
    view->addSubview(label);

    vk::ActivityIndicator* wheel = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_WhiteLarge);
    const vk::Size wheelSize = wheel->frame().size;
    // Leaves half a wheel's height between label and wheel: with the label ending at 20 and a
    // wheel 36 high, the top is 20 + 36 - 18 = 38.
    wheel->setFrame(vk::Rect((width - wheelSize.width) * 0.5f,
                             bottom(label) + wheelSize.height - wheelSize.height * 0.5f, wheelSize.width,
                             wheelSize.height));
    wheel->startAnimating();
    view->addSubview(wheel);

    vk::Image* image = bundleImage("alert_cancel_btn.png");
    const vk::Size size = sizeOf(image);
    vk::Button* cancel = vk::Button::create(
        vk::Rect((width - size.width) * 0.5f, bottom(wheel) + wheelSize.height * 0.5f, size.width, size.height));
    cancel->setBackgroundImage(image);
    cancel->setTitle(QPUtils::loadString("s_cancel"));
    cancel->setTitleColor(theme->appsetore_alert_fontcolor());
    if (font) cancel->setTitleFont(*font);
    cancel->addTarget(view, menu_selector(QPAppStoreAlertView::cancelDownloads), vk::ControlEvent_TouchUpInside);
    cancel->setAnswersBack(true);
    view->addSubview(cancel);
    view->m_cancel = cancel;
    view->setFrame(vk::Rect(0, 0, width, bottom(cancel)));
    view->autorelease();
    return view;
}

void QPAppStoreAlertView::cancelDownloads(cocos2d::CCObject*)
{
    // The guard spans the delegate call, because clickCancel takes the overlay holding this alert
    // off its parent while this method is still running.
    vk::CallGuard keep(this);
    // The sheet is destroyed here; clickCancel then only forgets its id and removes the overlay.
    if (m_sheetId && platform::hasService<platform::IStoreSheet>()) platform::storeSheet().destroySheet(m_sheetId);
    if (m_delegate) m_delegate->clickCancel(this);
}

// ---- QPProfileView ----

QPProfileView* QPProfileView::initWithFrame(const vk::Rect& frame)
{
    // The signed-in member's page gets no views here. m_isRun stays true until viewWillAppear has
    // built them, and loginSucceeded relies on that flag to leave an unbuilt page alone.
    auto* page = new QPProfileView();
    page->setFrame(frame);
    page->m_isRun = true;
    page->m_mySelf = true;
    vk::NotificationCenter::shared().addObserver(page, notification_selector(QPProfileView::loginSucceeded),
                                                 kLoginSuccessNotification);
    page->autorelease();
    return page;
}

// Another member's page. The user has to be stored before initUI, which reads it for the texts,
// the picture and the follow buttons, and initUI has to run before the game request, whose reply
// fills the scroll view made there.
QPProfileView* QPProfileView::initWithFrame(const vk::Rect& frame, QPUser* user)
{
    auto* page = new QPProfileView();
    page->setFrame(frame);
    page->m_selectedUser = QPRef<QPUser>(user);
    page->initUI(false);
    page->updatePlayerJoinGame();
    page->autorelease();
    return page;
}

// The page is registered as an observer and given to the store sheets as their delegate, so both
// ties are cut here. A sheet may still be loading while another is on screen, which is why both
// ids are checked.
QPProfileView::~QPProfileView()
{
    vk::NotificationCenter::shared().removeObserver(this);
    if (platform::hasService<platform::IStoreSheet>()) {
        if (m_loadingSheet) platform::storeSheet().destroySheet(m_loadingSheet);
        if (m_presentedSheet) platform::storeSheet().destroySheet(m_presentedSheet);
    }
}

// Does its work only for the signed-in member's page. The first appearance builds the views and
// asks for the games; later ones take the current user again and refresh just the two counts,
// leaving the other texts to updateUI.
void QPProfileView::viewWillAppear()
{
    if (!m_mySelf) return;
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    if (m_isRun) {
        m_selectedUser = store->currentUser();
        initUI(true);
        updatePlayerJoinGame();
        m_isRun = false;
    }
    m_selectedUser = store->currentUser();
    if (m_selectedUser) setCounts();
    // Clears the flag that makes followFriend ignore taps.
    if (QPPanelLink* panel = QPPanelLink::current()) panel->setFollowingSNS(false);
    QPAnalysis::event(kProfileTabEvent);
}

// The caller must have checked m_selectedUser, which is read here without a test of its own. The
// labels are null until initUI has run.
void QPProfileView::setCounts()
{
    if (m_postdiscussionLabel) m_postdiscussionLabel->setText(countText(m_selectedUser->postDiscussionCount));
    if (m_postimgLabel) m_postimgLabel->setText(countText(m_selectedUser->postImageCount));
}

// Lays the page out from top to bottom: header, top box, games box, footer, each starting where
// the one above ends. m_selectedUser may be null, in which case the texts are empty, the counts
// are 0 and the default head stays. The tags set here are how updateUI finds the views again.
void QPProfileView::initUI(bool own)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float navH = static_cast<float>(theme->right_container_nav_hegiht());
    const float footH = static_cast<float>(theme->right_container_footer_height());
    const int hs = theme->profile_horizontal_spacing();
    const int vs = theme->profile_vertical_spacing();
    const int hy = theme->profile_head_yoffset();
    const QPUser* user = m_selectedUser.get();

    addPageBackground(this);
    setHeaderView(this);
    if (own) {
        // The bar is looked up by tag after setHeaderView; if it is not found, the tip and the
        // network button are left out.
        if (vk::View* bar = viewWithTag(kHeaderTag)) {
            const float barW = bar->frame().size.width;
            const float barH = bar->frame().size.height;
            vk::Label* tip = clearLabel(vk::Rect(), QPUtils::loadString("s_2g3gnet_tip"), theme->setting_font(),
                                        theme->setting_fontcolor());
            tip->sizeToFit();
            const vk::Size tipSize = tip->frame().size;
            tip->setFrame(vk::Rect(10, (barH - tipSize.height) * 0.5f, tipSize.width, tipSize.height));
            bar->addSubview(tip);
            vk::Image* image = bundleImage("nav_normal_btn.png");
            const vk::Size size = sizeOf(image);
            vk::Button* net = vk::Button::create(
                vk::Rect(barW - size.width - 10, (barH - size.height) * 0.5f, size.width, size.height));
            net->setBackgroundImage(image);
            net->setTitle(QPUtils::loadString("s_3gneton"));
            net->setTitle(QPUtils::loadString("s_3gnetoff"), vk::ControlState_Selected);
            net->setTitleColor(theme->setting_btn_fontcolor());
            if (std::optional<vk::Font> font = theme->setting_btn_font()) net->setTitleFont(*font);
            // The button starts from the stored download setting, and netOnOff writes each change
            // back to it.
            net->setSelected(QPDataCenter::shareDataCenter()->isDownload());
            net->addTarget(this, menu_selector(QPProfileView::netOnOff), vk::ControlEvent_TouchUpInside);
            bar->addSubview(net);
        }
    } else {
        setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPProfileView::clickBack),
                        QPHeaderPosition_Left);
    }

    // The head picture, framed, over the top box.
    const float headSide = static_cast<float>(theme->profile_head_width());
    // These are page coordinates, so the header's height is included. The texts beside the head
    // live in the top box, which itself starts below the header, and leave that height out.
    const vk::Rect headFrame(static_cast<float>(hs + theme->profile_head_xoffset()), static_cast<float>(vs) + navH + hy,
                             headSide, headSide);
    // The shadow begins 1.5 before the head and is 4 larger, so it reaches 2.5 past the right and
    // bottom edges. A head from 10 to 70 gets a shadow from 8.5 to 72.5.
    vk::View* shadow = vk::View::create(
        vk::Rect(headFrame.origin.x - 1.5f, headFrame.origin.y - 1.5f, headSide + 4.f, headSide + 4.f));
    shadow->setBackgroundColor(vk::Color(0, 0, 0, 0.3f));
    shadow->setCornerRadius(4);
    shadow->setUserInteractionEnabled(false);
    vk::ImageView* head = vk::ImageView::create(headFrame, bundleImage(QPImagePool::kDefaultHead));
    head->setCornerRadius(2);
    head->setClipsToBounds(true);
    head->setBorderWidth(2);
    head->setBorderColor(vk::Color::white());
    head->setTag(kProfileHeadTag);
    if (user) QPImagePool::shareImagePool()->loadImage(user->headurl, head);

    // The top box: nickname, gender and place, counts.
    vk::ImageView* top =
        vk::ImageView::create(vk::Rect(0, navH, W, static_cast<float>(theme->profile_top_container_height())),
                              bundleImage("profile_top_bg.png"));
    addSubview(top);
    // The head is a child of the page and the text a child of the top box, but the box starts at x
    // 0, so the head's right edge can be used unchanged.
    const float nickX = right(head) + hs;
    const float nickW = top->frame().size.width - right(head) - 2 * hs;
    const std::optional<vk::Font> nickFont = theme->profile_nickName_font();
    vk::Label* nickname = clearLabel(vk::Rect(nickX, static_cast<float>(hs + hy), nickW, lineHeightOf(nickFont)),
                                     user ? user->nickname : "", nickFont, theme->profile_nickname_fontcolor());
    nickname->setTag(kProfileNicknameTag);
    top->addSubview(nickname);
    const std::optional<vk::Font> placeFont = theme->profile_address_font();
    // Values of sex other than 1 and 2 show no gender; the separating space before the place
    // stays.
    const char* gender = user && user->sex == 1 ? "男" : user && user->sex == 2 ? "女" : "";
    vk::Label* place = clearLabel(vk::Rect(nickX, bottom(nickname) + vs / 2, nickW, lineHeightOf(placeFont)),
                                  std::string(gender) + " " + (user ? placeOf(*user) : ""), placeFont,
                                  theme->profile_address_fontcolor());
    place->setTag(kProfileGenderPlaceTag);
    top->addSubview(place);

    vk::Image* shotIcon = bundleImage("screenshot_icon.png");
    const vk::Size shotSize = sizeOf(shotIcon);
    vk::ImageView* shot =
        vk::ImageView::create(vk::Rect(nickX, bottom(place) + vs, shotSize.width, shotSize.height), shotIcon);
    top->addSubview(shot);
    const std::optional<vk::Font> countFont = theme->profile_postcount_font();
    m_postimgLabel = clearLabel(vk::Rect(), countText(user ? user->postImageCount : 0), countFont,
                                theme->profile_postcount_fontcolor());
    m_postimgLabel->sizeToFit();
    vk::Size countSize = m_postimgLabel->frame().size;
    // The label is measured first and then set with its bottom on the icon's bottom edge, so text
    // and icon of different heights share a base.
    m_postimgLabel->setFrame(
        vk::Rect(right(shot) + hs, bottom(shot) - countSize.height, countSize.width, countSize.height));
    m_postimgLabel->setTag(kProfileImageCountTag);
    top->addSubview(m_postimgLabel);
    vk::Image* talkIcon = bundleImage("discussion_icon.png");
    const vk::Size talkSize = sizeOf(talkIcon);
    vk::ImageView* talk = vk::ImageView::create(
        vk::Rect(right(m_postimgLabel) + hs, shot->frame().origin.y, talkSize.width, talkSize.height), talkIcon);
    top->addSubview(talk);
    m_postdiscussionLabel = clearLabel(vk::Rect(), countText(user ? user->postDiscussionCount : 0), countFont,
                                       theme->profile_postcount_fontcolor());
    m_postdiscussionLabel->sizeToFit();
    countSize = m_postdiscussionLabel->frame().size;
    m_postdiscussionLabel->setFrame(vk::Rect(talk->frame().origin.x + shotSize.width + hs,
                                             m_postimgLabel->frame().origin.y, countSize.width, countSize.height));
    m_postdiscussionLabel->setTag(kProfileDiscussionCountTag);
    top->addSubview(m_postdiscussionLabel);

    // The games box: a title and a row of icons.
    vk::View* games = vk::View::create(vk::Rect(0, bottom(top), W, 0));
    games->setClipsToBounds(true);
    const std::optional<vk::Font> titleFont = theme->profile_playingtip_font();
    vk::Label* title = clearLabel(vk::Rect(headFrame.origin.x, static_cast<float>(vs + hy), W, lineHeightOf(titleFont)),
                                  QPUtils::loadString(own ? "s_mygames" : "s_hergames"), titleFont,
                                  theme->profile_playingtip_fontcolor());
    games->addSubview(title);
    // Sized so that six icons and seven gaps fill the width. With W 480 and a spacing of 10 this
    // is (480 - 70) / 6 = 68, the division dropping the remainder. getPlayerJoinGame places the
    // icons with the same width.
    m_gameIconWidth = (static_cast<int>(W) - 7 * hs) / 6;
    m_scrollView = vk::ScrollView::create(
        vk::Rect(static_cast<float>(hs), bottom(title) + vs / 2, W, static_cast<float>(m_gameIconWidth)));
    m_scrollView->setBackgroundColor(vk::Color::clear());
    games->addSubview(m_scrollView);
    // The box was created with height 0, since its height depends on the title and the icon row;
    // the footer is placed from the bottom edge set here.
    games->setFrame(vk::Rect(0, bottom(top), W, bottom(m_scrollView) + vs / 2));
    addPageBackground(games);
    addSubview(games);

    // The footer: sign-out, or the follow buttons.
    vk::View* footer = vk::View::create(vk::Rect(0, bottom(games), W, footH));
    footer->setBackgroundColor(vk::Color::clear());
    addSubview(footer);
    if (own) {
        vk::Image* image = bundleImage("bottom_btn.png");
        const vk::Size size = sizeOf(image);
        vk::Button* out = vk::Button::create(
            vk::Rect((W - size.width) * 0.5f, (footH - size.height) * 0.5f, size.width, size.height));
        out->setBackgroundImage(image);
        out->setTag(kProfileLogoutTag);
        out->setTitle(QPUtils::loadString("s_logout"));
        out->setTitleColor(vk::Color::white());
        if (std::optional<vk::Font> font = theme->profile_sina_follow_font()) out->setTitleFont(*font);
        out->addTarget(this, menu_selector(QPProfileView::logout), vk::ControlEvent_TouchUpInside);
        footer->addSubview(out);
    } else {
        const QPCurrentUser* viewer = QPDataCenter::shareDataCenter()->currentUser().get();
        bool sina = false;
        bool tencent = false;
        // Follow buttons need a signed-in viewer who is not the member shown. Each network then
        // needs both the viewer's feature bit and a valid id on the member: with features 3 and
        // only a sinaId, just the Sina button appears.
        if (viewer && user && viewer->userId != user->userId) {
            sina = (viewer->snsFeatures() & 1) && QPUser::isVaildString(user->sinaId);
            tencent = (viewer->snsFeatures() & 2) && QPUser::isVaildString(user->tencentId);
        }
        // Both buttons carry their picture as background: as the button's image it would take the
        // whole width and leave the title no room.
        auto followButton = [&](const char* imageName, int tag, const std::optional<vk::Font>& font, int space) {
            vk::Image* image = bundleImage(imageName);
            const vk::Size size = sizeOf(image);
            vk::Button* button = vk::Button::create(vk::Rect(0, 0, size.width, size.height));
            button->setBackgroundImage(image);
            button->setTag(tag);
            button->setTitle(QPUtils::loadString("s_follow"));
            button->setTitleColor(vk::Color::white());
            if (font) button->setTitleFont(*font);
            // The theme's space is added to the left inset already there, which shifts the title
            // to the right within the button. The button's place in the footer is set later by
            // centreAt.
            vk::EdgeInsets insets = button->titleEdgeInsets();
            insets.left += static_cast<float>(space);
            button->setTitleEdgeInsets(insets);
            button->addTarget(this, menu_selector(QPProfileView::followFriend), vk::ControlEvent_TouchUpInside);
            footer->addSubview(button);
            return button;
        };
        auto centreAt = [&](vk::Button* button, float cx) {
            const vk::Size size = button->frame().size;
            button->setFrame(vk::Rect(cx - size.width * 0.5f, (footH - size.height) * 0.5f, size.width, size.height));
        };
        if (sina) {
            vk::Button* button = followButton("follow_sina_btn.png", kProfileFollowSinaTag,
                                              theme->profile_sina_follow_font(), theme->profile_sina_follow_space());
            // A lone button sits in the middle, two sit at the quarters: with W 400 the centre is
            // 200 for one, or 100 and 300 for both.
            centreAt(button, tencent ? W * 0.25f : W * 0.5f);
        }
        if (tencent) {
            vk::Button* button =
                followButton("follow_tencent_btn.png", kProfileFollowTencentTag, theme->profile_tencent_follow_font(),
                             theme->profile_tencent_follow_space());
            centreAt(button, sina ? W * 0.75f : W * 0.5f);
        }
    }

    // Added after the boxes so that the head lies above the top box, and the shadow goes first so
    // that it lies beneath the head.
    addSubview(shadow);
    addSubview(head);
}

// Refreshes the built page in place for the current user, who may be null, finding the views by
// the tags initUI gave them. The layout is kept and only contents change; the games are asked for
// again at the end.
void QPProfileView::updateUI()
{
    m_selectedUser = QPDataCenter::shareDataCenter()->currentUser();
    const QPUser* user = m_selectedUser.get();
    if (auto* head = dynamic_cast<vk::ImageView*>(viewWithTag(kProfileHeadTag))) {
        // The default picture goes in first, so the previous member's head does not remain while
        // the new one loads or when there is no user.
        head->setImage(bundleImage(QPImagePool::kDefaultHead));
        if (user) QPImagePool::shareImagePool()->loadImage(user->headurl, head);
    }
    if (auto* place = dynamic_cast<vk::Label*>(viewWithTag(kProfileGenderPlaceTag))) {
        const std::string gender = user && user->sex == 1
                                       ? QPUtils::loadString("s_male")
                                       : (user && user->sex == 2 ? QPUtils::loadString("s_female") : std::string());
        place->setText(gender + " " + (user ? placeOf(*user) : ""));
    }
    if (auto* nickname = dynamic_cast<vk::Label*>(viewWithTag(kProfileNicknameTag))) {
        nickname->setText(user ? user->nickname : "");
    }
    if (m_postdiscussionLabel) m_postdiscussionLabel->setText(countText(user ? user->postDiscussionCount : 0));
    if (m_postimgLabel) m_postimgLabel->setText(countText(user ? user->postImageCount : 0));
    updatePlayerJoinGame();
}

void QPProfileView::loginSucceeded(const vk::Notification&)
{
    // Not built yet: the first appearance shows the member.
    if (m_mySelf && !m_isRun) updateUI();
}

void QPProfileView::updatePlayerJoinGame()
{
    // Nobody signed in: no member to ask for (the sign-in asks).
    if (!m_selectedUser || m_selectedUser->userId <= 0) return;
    // Asks for the first page of five games. user_id is passed as a 64-bit number, all other
    // values as strings. The result arrives in getPlayerJoinGame.
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = "1";
    parameters["pagesize"] = "5";
    parameters["user_id"] = Json::Int64(m_selectedUser ? m_selectedUser->userId : 0);
    parameters["sortby"] = "2";
    parameters["sorttype"] = "0";
    parameters["paytype"] = "0";
    parameters["disply_follower_count"] = "0";
    QPProtocolEngine::shareQPProtocolEngine()->reqGameList(parameters, this, &QPProfileView::getPlayerJoinGame);
}

// On an error only a tip is shown: the earlier list and its icons both stay, so the tags on screen
// still match m_gameArray. A successful reply replaces both, and an empty list leaves the row
// empty.
void QPProfileView::getPlayerJoinGame(int errorCode, const std::string& errorMsg, const QPGameList& games)
{
    if (errorCode != 0) {
        showDelayTip(this, errorMsg);
        return;
    }
    m_gameArray = games;
    if (!m_scrollView) return;
    while (!m_scrollView->subviews().empty()) m_scrollView->subviews().back()->removeFromSuperview();
    const bool tablet = platform::device().idiom() == platform::DeviceIdiomTablet;
    const int hs = QPUIProperty::shareUIProperty()->profile_horizontal_spacing();
    const float side = static_cast<float>(m_gameIconWidth);
    for (size_t i = 0; i < m_gameArray.size(); ++i) {
        // Each icon is one gap plus one width further on: with a spacing of 10 and a side of 68
        // they start at 10, 88 and 166.
        vk::Button* icon = vk::Button::create(
            vk::Rect(static_cast<float>(hs) + static_cast<float>(i) * (static_cast<float>(hs) + side), 0, side, side));
        icon->setImage(bundleImage(QPImagePool::kDefaultHead));
        icon->setClipsToBounds(true);
        icon->setCornerRadius(tablet ? 20.f : 10.f);
        // The tag carries the index into m_gameArray, and clickDownload subtracts the base to get
        // it back.
        icon->setTag(kProfileGameTagBase + static_cast<int>(i));
        icon->addTarget(this, menu_selector(QPProfileView::clickDownload), vk::ControlEvent_TouchUpInside);
        // A null entry still takes its place in the row with the default picture, so later indexes
        // stay right; clickDownload ignores a tap on it.
        if (m_gameArray[i]) QPImagePool::shareImagePool()->loadImage(m_gameArray[i]->iconurl, icon);
        m_scrollView->addSubview(icon);
    }
}

// Gives nullopt when no such run exists. For "video/id77?x=8" the "id" inside "video" is passed
// over because an "e" follows, and the result is "77".
std::optional<std::string> QPProfileView::checkId(const std::optional<std::string>& link)
{
    // The first "id" followed by a digit; the id is the run of digits after it.
    if (!link) return std::nullopt;
    const std::string& text = *link;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Adding to i rather than subtracting from the size keeps the test right for texts shorter
    // than three characters, where an unsigned subtraction would wrap.
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != 'i' || text[i + 1] != 'd' || !digit(text[i + 2])) continue;
        size_t end = i + 2;
        while (end < text.size() && digit(text[end])) ++end;
        return text.substr(i + 2, end - i - 2);
    }
    return std::nullopt;
}

// Opens the tapped game. Where store sheets are available, the product id is taken from the link
// and loaded behind a waiting overlay; otherwise the link goes to the URL opener. A link without
// an id does nothing when sheets are available.
void QPProfileView::clickDownload(cocos2d::CCObject* button)
{
    auto* view = dynamic_cast<vk::View*>(button);
    if (!view) return;
    const int index = view->tag() - kProfileGameTagBase;
    if (index < 0 || static_cast<size_t>(index) >= m_gameArray.size() || !m_gameArray[static_cast<size_t>(index)])
        return;
    const std::string link = m_gameArray[static_cast<size_t>(index)]->downloadurl;
    // Only web links leave the game; the product id comes only from one.
    const std::string scheme = http::schemeOf(link);
    if (scheme != "http" && scheme != "https") return;
    const bool sheets = platform::hasService<platform::IStoreSheet>() && platform::storeSheet().isAvailable();
    if (!sheets) {
        if (platform::hasService<platform::IUrlOpener>()) platform::urlOpener().openUrl(link);
        return;
    }
    const std::optional<std::string> productId = checkId(link);
    if (!productId) return;
    // The overlay is put in the parent view, not in this page, and clickCancel and
    // storeSheetDidLoad look for it there by tag. Without a parent the method stops before any
    // sheet is created.
    vk::View* container = superview();
    if (!container) return;

    platform::IStoreSheet& store = platform::storeSheet();
    // Only one sheet loads at a time. The earlier one is destroyed and its id replaced, so a late
    // answer for it fails the id check in storeSheetDidLoad.
    if (m_loadingSheet) store.destroySheet(m_loadingSheet);
    m_loadingSheet = store.createSheet(this);
    // A second tap would otherwise stack two overlays with the same tag, while each later lookup
    // removes just one.
    if (vk::View* old = container->viewWithTag(kAppStoreOverlayTag)) old->removeFromSuperview();
    vk::ProgressOverlay* overlay = vk::ProgressOverlay::create(container);
    overlay->setTag(kAppStoreOverlayTag);
    container->addSubview(overlay);
    QPAppStoreAlertView* alert = QPAppStoreAlertView::initWithDelegate(this, m_loadingSheet);
    alert->setClipsToBounds(true);
    overlay->setCustomView(alert);
    overlay->setMode(vk::ProgressOverlayMode_CustomView);
    overlay->show(true);
    // Loading starts last, because the answer is matched against m_loadingSheet and takes down the
    // overlay; both have to be in place even if it comes at once.
    store.loadProduct(m_loadingSheet, *productId);
}

void QPProfileView::clickCancel(cocos2d::CCObject* sender)
{
    // The id is forgotten only if the alert belongs to the sheet now loading, so an alert from an
    // earlier sheet cannot clear a newer one. The alert has already destroyed its sheet.
    if (auto* alert = dynamic_cast<QPAppStoreAlertView*>(sender); alert && alert->sheetId() == m_loadingSheet) {
        m_loadingSheet = 0;
    }
    if (vk::View* container = superview()) {
        if (vk::View* overlay = container->viewWithTag(kAppStoreOverlayTag)) overlay->removeFromSuperview();
    }
}

// Ends the wait for a sheet. Answers for any sheet other than the one loading are ignored, which
// covers cancelled and replaced ones. A loaded sheet becomes the presented one, a failed one is
// destroyed.
void QPProfileView::storeSheetDidLoad(int sheetId, bool loaded, const std::string&)
{
    if (sheetId != m_loadingSheet) return;
    vk::CallGuard keep(this);
    m_loadingSheet = 0;
    if (vk::View* container = superview()) {
        if (vk::View* overlay = container->viewWithTag(kAppStoreOverlayTag)) overlay->removeFromSuperview();
    }
    if (loaded) {
        // The sheet shown before is destroyed first, since its id is about to be overwritten and
        // the destructor could no longer reach it.
        if (m_presentedSheet) platform::storeSheet().destroySheet(m_presentedSheet);
        m_presentedSheet = sheetId;
        platform::storeSheet().present(sheetId);
    } else {
        platform::storeSheet().destroySheet(sheetId);
    }
}

void QPProfileView::storeSheetDidFinish(int sheetId)
{
    if (sheetId != m_presentedSheet) return;
    // The id is cleared before the sheet is destroyed, so the destructor will not destroy it a
    // second time.
    m_presentedSheet = 0;
    platform::storeSheet().destroySheet(sheetId);
}

void QPProfileView::netOnOff(cocos2d::CCObject* button)
{
    auto* net = dynamic_cast<vk::Button*>(button);
    if (!net) return;
    net->setSelected(!net->isSelected());
    QPDataCenter::shareDataCenter()->setIsDownload(net->isSelected());
}

// A delegate set on the page takes precedence over the current panel. The result can be null,
// which followFriend checks.
FollowDelegate* QPProfileView::followDelegate() const
{
    if (m_followDelegate) return m_followDelegate;
    return QPPanelLink::current();
}

// A tap is ignored while the panel is already following someone. The button's tag chooses the
// network, and with it which of the member's ids is passed on; a missing id goes out as an empty
// string.
void QPProfileView::followFriend(cocos2d::CCObject* button)
{
    if (QPPanelLink* panel = QPPanelLink::current(); panel && panel->followingSNS()) return;
    auto* view = dynamic_cast<vk::View*>(button);
    FollowDelegate* delegate = followDelegate();
    if (!view || !delegate || !m_selectedUser) return;
    if (view->tag() == kProfileFollowTencentTag) {
        delegate->followeUserWithType(m_selectedUser->tencentId.value_or(""), kSnsTencentWeibo);
    } else if (view->tag() == kProfileFollowSinaTag) {
        delegate->followeUserWithType(m_selectedUser->sinaId.value_or(""), kSnsSinaWeibo);
    }
}

void QPProfileView::logout(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    // The user and the network authorizations are cleared before the notification is posted, so
    // its observers find the signed-out state.
    QPDataCenter::shareDataCenter()->clearCurrentUser();
    nubo4::Nubo4SnsHelper::helper();
    for (const char* network : kNetworksSignedOut) nubo4::Nubo4SnsHelper::clearAuthorization(network);
    vk::NotificationCenter::shared().post(kLogoutSuccessNotification);
}

void QPProfileView::clickBack(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    // Requests made for this page are cancelled before it is popped, so that a game list still on
    // its way is not delivered to a page that is leaving. The pop happens only when the parent is
    // a stack view.
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    hideLoadingWheel(this);
    if (auto* stack = dynamic_cast<QPStackView*>(superview())) stack->popView();
}

}  // namespace qp

/*
 * Shows a searchable friend list as a panel over a dimmed background and announces the picked
 * friend through a notification. newInstance lays out the views and then groups the friends into
 * sections, which the table reads through the data source and delegate methods. Typing switches
 * m_search on, and the table then reads one flat list, m_filtered, in place of m_sections and
 * m_keys. Showing registers the keyboard observers that move the panel, and hiding removes them
 * and brings back the previous view.
 */
#include "nubo4/nubo4_wb_friends_view.h"

#include <algorithm>
#include <cmath>

#include <json/json.h>

#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_records.h"
#include "nubo4/nubo4_sns_share_support.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4/nubo4_sns_ui.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/window.h"

namespace nubo4 {

namespace {

float theme(const std::string& key)
{
    return static_cast<float>(Nubo4SNSTheme::intValue(key));
}

std::string upperAscii(std::string text)
{
    // The parameter is unsigned because std::toupper is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string jsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // Empty indentation gives the text on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace

// The order matters: build reads the service id and name, and getData needs the table that build
// creates. Friends that are not an array are ignored. The view comes back autoreleased, so the
// caller has to show or retain it.
Nubo4WBFriendsView* Nubo4WBFriendsView::newInstance(const std::string& snsType, const std::string& snsName,
                                                    const Json::Value& friends)
{
    auto* view = new Nubo4WBFriendsView();
    view->m_snsId = snsType;
    view->m_snsName = snsName;
    if (friends.isArray()) view->m_friends = friends;
    view->autorelease();
    view->build();
    view->getData();
    return view;
}

Nubo4WBFriendsView::~Nubo4WBFriendsView()
{
    // Also covers a view that was released without going through hide, so that neither observers
    // nor tickers call a destroyed object.
    vk::NotificationCenter::shared().removeObserver(this);
    vk::Animator::shared().removeTickers(this);
    if (m_headerImage) m_headerImage->release();
}

void Nubo4WBFriendsView::build()
{
    const bool tablet = Nubo4SDKUtils::isIpad();
    const bool landscape = Nubo4SDKUtils::isOrientationLandscape();
    setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    m_overlay = Nubo4UITouchEventBlocker::create();
    m_overlay->setBackgroundColor(vk::Color::black(0.45f));
    m_overlay->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    m_overlay->setDelegate(this);
    addSubview(m_overlay);

    // The image is optional. With it the section headers are drawn by viewForHeader at the image's
    // height; without it they are plain titles.
    if (vk::Image* header = Nubo4SNSUtils::image("nubo4_sns_lettersbar")) {
        m_headerImage = Nubo4SDKUtils::createResizeableImageFromSourceImage(header);
        // Kept for the life of the view, as each section header made later uses this same image;
        // the destructor releases it.
        m_headerImage->retain();
        m_headerHeight = Nubo4SDKUtils::imageSizeByScreenScale(header->size()).height;
    }

    m_container = Nubo4SNSUtils::createSharePanel(landscape);
    const float panelW = m_container->bounds().size.width;
    const float panelH = m_container->bounds().size.height;
    addSubview(m_container);
    const Json::Value& values = Nubo4SNSTheme::values();

    vk::Button* back = vk::Button::create();
    m_container->addSubview(back);
    Nubo4SNSUtils::setBackButton(back, values);
    back->addTarget(this, menu_selector(Nubo4WBFriendsView::onBack), vk::ControlEvent_TouchUpInside);
    back->setAnswersBack(true);

    m_title = vk::Label::create();
    m_container->addSubview(m_title);
    std::string pattern = Nubo4SDKUtils::loadString("nubo4_string_friends_pattern");
    const size_t slot = pattern.find("%@");
    // Only the first placeholder is replaced: "Friends on %@" with the name Abc becomes "Friends
    // on Abc". A pattern without one is used unchanged.
    if (slot != std::string::npos) pattern.replace(slot, 2, m_snsName);
    Nubo4SNSUtils::setTitleView(m_title, m_snsId, pattern, values);

    const float marginW = theme("nubo4_sns_friendlist_margin_w");
    const float marginH = theme("nubo4_sns_friendlist_margin_h");
    const float contentY = theme("nubo4_sns_content_y");
    m_searchBar = vk::SearchBar::create(vk::Rect(marginW, contentY, panelW - 2 * marginW, 44));
    m_searchBar->setPlaceholder(Nubo4SDKUtils::loadString("nubo4_string_search_friends"));
    if (m_searchBar->backgroundView()) m_searchBar->backgroundView()->removeFromSuperview();
    m_searchBar->setDelegate(this);
    m_container->addSubview(m_searchBar);

    // Distance from the top of the search bar to the list. The bar is 44 high, so this leaves a
    // gap of 10 on a tablet and 5 elsewhere.
    const float below = tablet ? 54 : 49;
    // With contentY 50, a panel 400 high and marginH 10, a phone list starts at 99 and is 400 - 49
    // - 50 - 10 = 291 high, ending 10 above the panel's edge. The height is held at zero if the
    // theme values leave no room.
    const vk::Rect listFrame(marginW, contentY + below, panelW - 2 * marginW,
                             std::max(0.f, panelH - below - contentY - marginH));
    vk::Image* listImage = Nubo4SNSUtils::image("nubo4_friendlist_bg");
    // The shared background is tried first, then the one for this service; if both are absent the
    // list is a plain view.
    if (!listImage) listImage = Nubo4SNSUtils::image("nubo4_content_bg_" + m_snsId);
    vk::View* list = listImage ? static_cast<vk::View*>(vk::ImageView::create(
                                     listFrame, Nubo4SDKUtils::createResizeableImageFromSourceImage(listImage)))
                               : vk::View::create(listFrame);
    m_container->addSubview(list);

    const float padW = theme("nubo4_sns_friendlist_padding_w");
    const float padH = theme("nubo4_sns_friendlist_padding_h");
    // The table is a sibling of the list background, not its child, so the list's origin has to be
    // added to the padding.
    m_table = vk::TableView::create(vk::Rect(listFrame.origin.x + padW, listFrame.origin.y + padH,
                                             std::max(0.f, listFrame.size.width - 2 * padW),
                                             std::max(0.f, listFrame.size.height - 2 * padH)));
    m_table->setBackgroundColor(vk::Color::clear());
    m_table->setSeparatorStyle(vk::TableViewCellSeparatorStyle_SingleLine);
    m_table->setSeparatorColor(vk::Color::gray(0.9f, 0.4f));
    const float rowH = theme("nubo4_sns_friendlist_item_h");
    // A theme height of zero or less keeps the table's own row height, the same rule heightForRow
    // follows.
    if (rowH > 0) m_table->setRowHeight(rowH);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_container->addSubview(m_table);
}

// Rebuilds the sections from the full friend list. The position of a key in m_keys is the table's
// section number, so both members must be refreshed together.
void Nubo4WBFriendsView::getData()
{
    m_sections = snsGroupFriends(m_friends);
    m_keys = snsSortedSectionKeys(m_sections);
    if (m_table) m_table->reloadData();
}

// Starts from the full list each time, not from the last matches, so shortening the text can bring
// friends back.
void Nubo4WBFriendsView::search(const std::string& text)
{
    m_filtered = snsSearchFriends(m_friends, text);
}

// ---- table ----

bool Nubo4WBFriendsView::implements(vk::TableViewDataSource::Op op) const
{
    // Keep this in step with the optional data source methods defined below.
    return op == vk::TableViewDataSource::Op_NumberOfSections || op == vk::TableViewDataSource::Op_TitleForHeader;
}

int Nubo4WBFriendsView::numberOfSections(vk::TableView*)
{
    // Search results form a single section, even when nothing matched.
    return m_search ? 1 : static_cast<int>(m_keys.size());
}

int Nubo4WBFriendsView::numberOfRows(vk::TableView*, int section)
{
    if (m_search) return static_cast<int>(m_filtered.size());
    // The sign is tested before the cast, since a negative number would turn into a huge index.
    if (section < 0 || static_cast<size_t>(section) >= m_keys.size()) return 0;
    const auto found = m_sections.find(m_keys[static_cast<size_t>(section)]);
    return found == m_sections.end() ? 0 : static_cast<int>(found->second.size());
}

// Finds the friend behind a row in whichever list is showing, or null when the path is out of
// range. The pointer goes into m_filtered or m_sections, so it must not be kept past the next
// search or getData.
const Json::Value* Nubo4WBFriendsView::friendAt(const vk::IndexPath& path) const
{
    if (path.row < 0) return nullptr;
    const size_t row = static_cast<size_t>(path.row);
    if (m_search) return row < m_filtered.size() ? &m_filtered[row] : nullptr;
    if (path.section < 0 || static_cast<size_t>(path.section) >= m_keys.size()) return nullptr;
    const auto found = m_sections.find(m_keys[static_cast<size_t>(path.section)]);
    if (found == m_sections.end() || row >= found->second.size()) return nullptr;
    return &found->second[row];
}

vk::TableViewCell* Nubo4WBFriendsView::cellForRow(vk::TableView* table, const vk::IndexPath& path)
{
    // A reused cell still has its last contents, so the text is set on each pass, to an empty
    // string if the row has no friend.
    vk::TableViewCell* cell = table->dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = vk::TableViewCell::create(vk::TableViewCellStyle_Default, "Cell");
    const Json::Value* friendInfo = friendAt(path);
    vk::Label* label = cell->textLabel();
    label->setText(friendInfo ? snsString(*friendInfo, "screen_name") : "");
    if (auto color = Nubo4SNSTheme::color("nubo4_sns_friendlist_textcolor")) label->setTextColor(*color);
    label->setFont(Nubo4SNSTheme::font("nubo4_sns_friendlist_fontsize"));
    cell->setBackgroundColor(vk::Color::clear());
    return cell;
}

// Stays empty when there is a header image, because viewForHeader then draws the letter itself.
std::string Nubo4WBFriendsView::titleForHeader(vk::TableView*, int section)
{
    if (m_search || m_headerImage || section < 0 || static_cast<size_t>(section) >= m_keys.size()) return "";
    return m_keys[static_cast<size_t>(section)];
}

bool Nubo4WBFriendsView::implements(vk::TableViewDelegate::Op op) const
{
    switch (op) {
    case vk::TableViewDelegate::Op_HeightForRow:
    case vk::TableViewDelegate::Op_HeightForHeader:
    case vk::TableViewDelegate::Op_ViewForHeader:
    case vk::TableViewDelegate::Op_DidSelectRow: return true;
    default: return false;
    }
}

float Nubo4WBFriendsView::heightForRow(vk::TableView* table, const vk::IndexPath&)
{
    const float rowH = theme("nubo4_sns_friendlist_item_h");
    return rowH > 0 ? rowH : table->rowHeight();
}

float Nubo4WBFriendsView::heightForHeader(vk::TableView*, int)
{
    if (m_search) return 0;
    // Image headers take the image's scaled height; plain titles get 24.
    return m_headerImage ? m_headerHeight : 24;
}

// Null leaves the section to its plain title. The key is put in capitals here, while
// titleForHeader returns it as stored.
vk::View* Nubo4WBFriendsView::viewForHeader(vk::TableView* table, int section)
{
    if (m_search || !m_headerImage || section < 0 || static_cast<size_t>(section) >= m_keys.size()) return nullptr;
    const float width = table->bounds().size.width;
    vk::ImageView* header = vk::ImageView::create(vk::Rect(0, 0, width, m_headerHeight), m_headerImage);
    vk::Label* letter = vk::Label::create(vk::Rect(15, 0, std::max(0.f, width - 15), m_headerHeight),
                                          upperAscii(m_keys[static_cast<size_t>(section)]));
    letter->setFont(vk::Font::bold(18));
    letter->setTextColor(vk::Color::white());
    letter->setShadowColor(vk::Color::gray(0.3f));
    letter->setShadowOffset(vk::Size(1, 1));
    header->addSubview(letter);
    return header;
}

void Nubo4WBFriendsView::didSelectRow(vk::TableView*, const vk::IndexPath& path)
{
    pickRow(path);
}

void Nubo4WBFriendsView::pickRow(const vk::IndexPath& path)
{
    vk::CallGuard keep(this);
    const Json::Value* friendInfo = friendAt(path);
    // One view reports one pick. It stays on screen for a moment afterwards, and without the flag
    // a second tap in that time would post again.
    if (!friendInfo || m_picked) return;
    m_picked = true;
    vk::NotificationCenter::shared().post(kSnsFriendPickedNotification, this,
                                          {{kSnsFriendInfoKey, jsonText(*friendInfo)}});
    // This view owns the timer, so hide or the destructor cancels it and the captured pointer is
    // not used after the view has gone.
    Nubo4SnsUI::runAfter(this, kHideAfterPickSeconds, [this] { hide(false); });
}

// ---- search ----

bool Nubo4WBFriendsView::implements(vk::SearchBarDelegate::Op op) const
{
    return op == vk::SearchBarDelegate::Op_TextDidChange || op == vk::SearchBarDelegate::Op_SearchButtonClicked;
}

void Nubo4WBFriendsView::searchBarTextDidChange(vk::SearchBar*, const std::string& text)
{
    if (!text.empty()) {
        // The sections are not read while searching; getData builds them again once the text is
        // empty.
        m_sections.clear();
        m_keys.clear();
        m_search = true;
        search(text);
    } else {
        // Must be off before getData, which reloads the table at once and would otherwise have it
        // count search rows.
        m_search = false;
        m_filtered.clear();
        getData();
    }
    m_table->reloadData();
}

void Nubo4WBFriendsView::searchBarSearchButtonClicked(vk::SearchBar* bar)
{
    if (bar) bar->resignFirstResponder();
    if (bar && !bar->text().empty()) {
        // Repeats the search for the text as it stands. m_search is not touched here;
        // searchBarTextDidChange is what sets it.
        search(bar->text());
        m_table->reloadData();
    }
}

void Nubo4WBFriendsView::blockerTouchesBegan(const vk::Touch&)
{
    // A touch on the dimmed area closes the keyboard only; the view stays open.
    if (m_searchBar) m_searchBar->resignFirstResponder();
}

// ---- showing and hiding ----

void Nubo4WBFriendsView::fitView()
{
    // Fills the host and centres the panel, which also undoes any shift made for the keyboard.
    // Without a host everything stays where it is.
    vk::View* host = Nubo4SNSUtils::snsContainerView();
    if (!host) return;
    const vk::Size bounds = host->bounds().size;
    setFrame(vk::Rect(0, 0, bounds.width, bounds.height));
    m_overlay->setFrame(vk::Rect(0, 0, bounds.width, bounds.height));
    m_container->setCenter(vk::Point(std::floor(bounds.width / 2), std::floor(bounds.height / 2)));
}

// Returns false, with nothing changed, when there is no host to put the view in.
bool Nubo4WBFriendsView::show(bool animated)
{
    vk::View* host = Nubo4SNSUtils::snsContainerView();
    if (!host) return false;
    fitView();
    host->addSubview(this);
    if (vk::View* prev = m_prevView.get()) prev->setHidden(true);
    if (animated) {
        // Key times are fractions of the 0.46 second run, so the steps fall at 0, 0.2, 0.33 and
        // 0.46 seconds. The panel grows past full size to 1.1, dips to 0.9 and settles at 1.
        const std::vector<float> times{0, 0.2f / 0.46f, 0.33f / 0.46f, 1};
        vk::animateKeyframes(m_container, vk::KeyframeProperty_Scale, {0.3f, 1.1f, 0.9f, 1.0f}, times, 0.46);
        vk::animateKeyframes(m_container, vk::KeyframeProperty_Alpha, {0.f, 0.5f, 0.8f, 1.f}, times, 0.46);
    }
    auto& centre = vk::NotificationCenter::shared();
    centre.addObserver(this, notification_selector(Nubo4WBFriendsView::keyboardWillShow),
                       vk::kKeyboardWillShowNotification);
    centre.addObserver(this, notification_selector(Nubo4WBFriendsView::keyboardWillHide),
                       vk::kKeyboardWillHideNotification);
    const bool tablet = Nubo4SDKUtils::isIpad();
    if (m_keyboardOnParent) {
        // The panel is raised right away and marked as raised, so keyboardWillShow leaves it alone
        // until the keyboard has been hidden once.
        m_keyboardShowing = true;
        const float y = tablet ? 215.f : std::max(120.f, m_container->frame().size.height / 2 + 20);
        m_container->setCenter(vk::Point(m_container->center().x, y));
    }
    return true;
}

void Nubo4WBFriendsView::hide(bool animated)
{
    // Removing the view from its parent may drop the last reference while this method is still
    // running.
    vk::CallGuard keep(this);
    // Observers go before the search bar gives up focus; otherwise the closing keyboard would call
    // keyboardWillHide and start moving a panel that is leaving.
    vk::NotificationCenter::shared().removeObserver(this);
    // Cancels the delayed hide of a pick when the user goes back first.
    vk::Animator::shared().removeTickers(this);
    if (m_searchBar) m_searchBar->resignFirstResponder();
    if (animated) vk::animate(0.3, [this] { setAlpha(0); });
    if (vk::View* prev = m_prevView.get()) prev->setHidden(false);
    removeFromSuperview();
}

void Nubo4WBFriendsView::onBack(cocos2d::CCObject*)
{
    hide(true);
}

void Nubo4WBFriendsView::keyboardWillShow(const vk::Notification&)
{
    // Further notifications while the keyboard is up are ignored, so the panel is not animated
    // again.
    if (m_keyboardShowing) return;
    m_keyboardShowing = true;
    const bool tablet = Nubo4SDKUtils::isIpad();
    const bool landscape = Nubo4SDKUtils::isOrientationLandscape();
    // The centre is chosen by device and orientation, not by the keyboard's height. In portrait on
    // a phone a panel 300 high gets 150 + 20 = 170, while one 180 high would get 110 and is held
    // at 120.
    const float y = tablet ? 215.f : landscape ? 100.f : std::max(120.f, m_container->frame().size.height / 2 + 20);
    vk::View* panel = m_container;
    const float x = panel->center().x;
    vk::animate(0.3, [panel, x, y] { panel->setCenter(vk::Point(x, y)); });
}

void Nubo4WBFriendsView::keyboardWillHide(const vk::Notification&)
{
    m_keyboardShowing = false;
    // fitView sets the centre back to the middle of the host, and running it inside the animation
    // makes the panel glide there.
    vk::animate(0.3, [this] { fitView(); });
}

}  // namespace nubo4

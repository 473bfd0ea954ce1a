/*
 * Builds a gallery page: a strip of thumbnails, a row about the current image's creator and a
 * button for adding a picture. The image list lives in the shared QPDataCenter; the strip, the row
 * and the full-size viewer all read it by index, and m_currIndex names the image the row
 * describes. Scrolling past either end shows a marker and asks m_requests for the first or next
 * page; the answers refill the strip and the row, then call answered(). Thumbnails are cropped on
 * a worker and screenshots may arrive on another thread, so both return to the main thread behind
 * shared tokens that tell whether their target still exists.
 */
#include "qp/qp_screenshot_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <json/value.h>

#include "http/http.h"
#include "platform/nubo4_community.h"
#include "qp/qp_analysis.h"
#include "qp/qp_data_center.h"
#include "qp/qp_image_add_view.h"
#include "qp/qp_images.h"
#include "qp/qp_pages.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_sheet_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "qp_player_parts.h"
#include "vk/activity_indicator.h"
#include "vk/button.h"
#include "vk/gesture.h"
#include "vk/image.h"
#include "vk/label.h"

namespace qp {

namespace {

QPDataCenter* store()
{
    return QPDataCenter::shareDataCenter();
}

float themeValue(int value)
{
    return static_cast<float>(value);
}

// Sixteen characters hold any 32-bit value: the longest, -2147483648, takes 11 and the terminator.
std::string number(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// An unset theme font leaves the label's default font. The placeholder text stands until
// fillCreator() or showCreatorText() writes the row.
vk::Label* rowLabel(vk::Rect const& frame, const std::optional<vk::Font>& font, const vk::Color& colour,
                    const vk::Color& background)
{
    vk::Label* label = vk::Label::create(frame, "loading...");
    if (font) label->setFont(*font);
    label->setTextColor(colour);
    label->setBackgroundColor(background);
    return label;
}

// A signed-in member with a token, or null.
QPCurrentUser* signedInUser()
{
    QPCurrentUser* user = store()->currentUser().get();
    return user && user->isLogined() && !user->token.empty() ? user : nullptr;
}

}  // namespace

// ---- the markers ----

RefreshMarkerView* RefreshMarkerView::create(vk::Rect const& frame)
{
    auto* view = new RefreshMarkerView();
    view->setFrame(frame);
    view->setBackgroundColor(vk::Color::clear());
    view->m_indicator = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_Gray);
    const vk::Size spin = view->m_indicator->frame().size;
    // Centres the spinner: a marker 60 by 100 with a spinner of 20 puts it at (20, 40), and the
    // text below it starts at 64.
    view->m_indicator->setFrame(
        vk::Rect((frame.size.width - spin.width) / 2, (frame.size.height - spin.height) / 2, spin.width, spin.height));
    view->addSubview(view->m_indicator);
    // The marker's text sits under its spinner.
    view->m_label = vk::Label::create(vk::Rect(0, (frame.size.height + spin.height) / 2 + 4, frame.size.width, 14), "");
    view->m_label->setFont(vk::Font::system(9));
    view->m_label->setTextAlignment(vk::TextAlignment_Center);
    view->m_label->setTextColor(vk::Color::gray(0.33f));
    view->m_label->setBackgroundColor(vk::Color::clear());
    view->addSubview(view->m_label);
    // Hidden also means idle: isScrollBeforeHead() and isScrollAfterEnd() start a request only
    // while their marker is hidden.
    view->setHidden(true);
    view->autorelease();
    return view;
}

// ---- a strip item ----

QPImageItemView* QPImageItemView::create()
{
    // Item width and height come from the same theme values as sizeForPageInQPScollView(). The
    // strip places cells by their own width, so the two must stay equal.
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float w = themeValue(theme->screenshot_imgitem_width());
    const float h = themeValue(theme->screenshot_imglist_height());
    const float thumbH = themeValue(theme->screenshot_imgitemimgview_height());
    auto* item = new QPImageItemView();
    item->setFrame(vk::Rect(0, 0, w, h));
    if (vk::Image* background = bundleImage("block_bg.png")) {
        // The outer 10 units on each side keep their shape; the middle stretches to the item's
        // size.
        vk::Image* stretched = background->resizable(vk::EdgeInsets(10, 10, 10, 10));
        item->setImage(stretched);
    }
    // Touches must get through both the item and the picture inside it, because the tap recognizer
    // is attached to the picture.
    item->setUserInteractionEnabled(true);

    item->m_imageView = vk::ImageView::create(vk::Rect(6, 4, w - 12, thumbH));
    item->m_imageView->setUserInteractionEnabled(true);
    item->addSubview(item->m_imageView);
    item->m_activityIndicatorView = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_Gray);
    const vk::Size spin = item->m_activityIndicatorView->frame().size;
    item->m_activityIndicatorView->setFrame(
        vk::Rect((w - 12 - spin.width) / 2, (thumbH - spin.height) / 2, spin.width, spin.height));
    item->m_imageView->addSubview(item->m_activityIndicatorView);

    vk::View* bar = vk::View::create(vk::Rect(6, thumbH + 6, w - 12, h - thumbH - 12));
    bar->setBackgroundColor(vk::Color::clear());
    item->addSubview(bar);
    const float barH = bar->frame().size.height;
    vk::Image* like = bundleImage("like_icon.png");
    const vk::Size icon(static_cast<float>(static_cast<int>(sizeOf(like).width)),
                        static_cast<float>(static_cast<int>(sizeOf(like).height)));
    // The dislike count at the middle, the like count before it with room for three digits.
    const vk::Font font = vk::Font::system(14);
    const float digits = vk::measureText("999", font).width;
    const int iw = static_cast<int>(w);
    const float dislikeX = static_cast<float>(iw / 2);
    // A third of the width, or further left if three digits would not fit. With w = 150, an icon
    // 16 wide and digits 24 wide, dislikeX is 75 and likeX is min(50, 26) = 26.
    const float likeX = std::min(static_cast<float>(iw / 3), dislikeX - icon.width - digits - 9);
    bar->addSubview(vk::ImageView::create(vk::Rect(likeX, (barH - icon.height) / 2, icon.width, icon.height), like));
    bar->addSubview(vk::ImageView::create(vk::Rect(dislikeX, (barH - icon.height) / 2, icon.width, icon.height),
                                          bundleImage("dislike_icon.png")));
    // Counts in the room up to the next icon (the bar's end).
    const float line = vk::measureText("Xg", font).height;
    const float barW = bar->frame().size.width;
    // Continuing that example, the like label runs from 26 + 16 + 3 = 45 to 75 - 2 = 73, so 28
    // wide for 24 of digits. The comparison with dislikeX tells the two columns apart. The width
    // never drops below one line height, even if the bar is too narrow.
    auto addCount = [&](float x) {
        const float left = x + icon.width + 3;
        const float right = x < dislikeX ? dislikeX - 2 : barW;
        vk::Label* label =
            vk::Label::create(vk::Rect(left, (barH - line) * 0.5f, std::max(line, right - left), line), "0");
        label->setFont(font);
        label->setTextColor(vk::Color::gray(0.33f));
        label->setBackgroundColor(vk::Color::clear());
        bar->addSubview(label);
        return label;
    };
    item->m_labelUp = addCount(likeX);
    item->m_labelDown = addCount(dislikeX);
    item->autorelease();
    return item;
}

QPImageItemView::~QPImageItemView()
{
    // A task that has already locked the token can outlast the item; the zero makes its tag
    // comparison fail. This relies on item tags never being 0.
    m_shownTag->store(0);
}

// The view's tag serves the tap handler, the shared copy serves loads on other threads. Both
// change together, so a cell reused for another index turns away pictures still loading for its
// former one.
void QPImageItemView::setItemTag(int tag)
{
    setTag(tag);
    m_shownTag->store(tag);
}

// ---- the gallery ----

QPScreenshotView::QPScreenshotView() : m_localQueue(std::make_unique<QPOperationQueue>())
{
}

// Makes a new page instead of setting up an existing one, and returns it autoreleased. initUI()
// must come before reloadData(), which uses the strip and the labels.
QPScreenshotView* QPScreenshotView::initWithFrame(vk::Rect const& frame)
{
    auto* page = new QPScreenshotView();
    page->setFrame(frame);
    page->initUI();
    page->m_currIndex = 0;
    page->reloadData();
    page->autorelease();
    return page;
}

QPScreenshotView::~QPScreenshotView()
{
    // Lowered before the queue goes, so a screenshot already posted to the main thread finds the
    // flag false and leaves the page alone.
    m_alive->store(false);
    m_localQueue.reset();
    // The engine holds member callbacks on this page, so its open requests are cancelled before
    // the page is gone.
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    if (m_photoView) {
        // Others may still hold the viewer after the release below, so its pointers to this page
        // are cleared first.
        m_photoView->setDataSource(nullptr);
        m_photoView->setPhotoViewDelegate(nullptr);
        m_photoView->release();
    }
    // The strip is held by the view tree, not by a reference of this page, so the links are cut
    // and nothing is released.
    if (m_imageScrollView) {
        m_imageScrollView->setDataSource(nullptr);
        m_imageScrollView->setDelegate(nullptr);
    }
    // These are the page's own references; the strip took separate ones in setHeadView() and
    // setEndView().
    if (m_headView) m_headView->release();
    if (m_endView) m_endView->release();
}

// A delegate set on this page wins, otherwise the panel's current link serves. The lookup happens
// at each call, so a link that changes later is picked up. loginDelegate() and shareDelegate()
// follow the same rule.
FollowDelegate* QPScreenshotView::followDelegate() const
{
    if (m_followDelegate) return m_followDelegate;
    return QPPanelLink::current();
}

LoginDelegate* QPScreenshotView::loginDelegate() const
{
    if (m_loginDelegate) return m_loginDelegate;
    return QPPanelLink::current();
}

ShareDelegate* QPScreenshotView::shareDelegate() const
{
    if (m_shareDelegate) return m_shareDelegate;
    return QPPanelLink::current();
}

void QPScreenshotView::initUI()
{
    addPageBackground(this);
    // The viewer is sized to the parent view, or to an empty rectangle if there is none. It is not
    // added to this page; openViewer() shows it on demand, so the page must retain it.
    m_photoView = QPPhotoView::initWithFrame(QPUtils::parentView() ? QPUtils::parentView()->bounds() : vk::Rect());
    m_photoView->retain();
    m_photoView->setDataSource(this);
    m_photoView->setPhotoViewDelegate(this);
    m_photoView->setSorttype(kPhotoSortAll);
    initImageList();
    initCreatorView();
    initBottomBar();
}

void QPScreenshotView::initImageList()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float listW = themeValue(theme->screenshot_imglist_width());
    const float listH = themeValue(theme->screenshot_imglist_height());
    const float shade = themeValue(theme->screenshot_imglist_gradual_width());

    m_headView = RefreshHeadView::create(vk::Rect(0, 0, kScreenshotMarkerWidth, listH));
    m_headView->retain();
    m_endView = RefreshEndView::create(vk::Rect(0, 0, kScreenshotMarkerWidth, listH));
    m_endView->retain();

    m_imageScrollView =
        QPScollView::create(vk::Rect(0, themeValue(theme->screenshot_vertical_spacing()), listW, listH));
    m_imageScrollView->setShowsHorizontalScrollIndicator(false);
    m_imageScrollView->setDelegate(this);
    m_imageScrollView->setDataSource(this);
    // The strip places the markers when it reloads, so they have to be set before reloadData()
    // runs at the end of initWithFrame().
    m_imageScrollView->setHeadView(m_headView);
    m_imageScrollView->setEndView(m_endView);
    addSubview(m_imageScrollView);

    // The shadows go on the strip itself, not on its inner scroll view. They therefore stay put
    // while pages move, and a strip reload, which empties the inner view, leaves them in place.
    m_imageScrollView->addSubview(
        vk::ImageView::create(vk::Rect(0, 0, shade, listH), bundleImage("screenshot_leftshadow.png")));
    m_imageScrollView->addSubview(
        vk::ImageView::create(vk::Rect(listW - shade, 0, shade, listH), bundleImage("screenshot_rightshadow.png")));
}

void QPScreenshotView::initCreatorView()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int itemW = theme->screenshot_imgitem_width();
    const float x = static_cast<float>((theme->right_container_width() - itemW) / 2);
    // The strip starts one vertical spacing down and is one list height tall; the row follows 5
    // below its end.
    const float y = themeValue(theme->screenshot_imglist_height() + theme->screenshot_vertical_spacing() + 5);
    m_imageCreatorView =
        vk::View::create(vk::Rect(x, y, static_cast<float>(itemW), themeValue(theme->screenshot_creator_height())));
    m_imageCreatorView->setBackgroundColor(vk::Color::clear());
    addSubview(m_imageCreatorView);

    const float W = static_cast<float>(itemW);
    const float h = themeValue(theme->screenshot_head_width());
    const float L = static_cast<float>(static_cast<int>(lineHeightOf(theme->screenshot_nickname_font())));
    vk::View* headBox = vk::View::create(vk::Rect(0, 0, h, themeValue(theme->screenshot_head_height())));
    headBox->setBackgroundColor(vk::Color::white());
    headBox->setCornerRadius(2);
    m_imageCreatorView->addSubview(headBox);
    const vk::Size box = headBox->frame().size;
    // The inset of 2 on every side leaves the white box showing as a frame around the picture.
    m_headImageView = vk::ImageView::create(vk::Rect(2, 2, box.width - 4, box.height - 4));
    // The tag carries the index of the image whose creator is shown, counted from the base;
    // clickUserHead() turns it back into that index.
    m_headImageView->setTag(kScreenshotHeadTagBase);
    m_headImageView->setUserInteractionEnabled(true);
    m_headImageView->addGestureRecognizer(vk::TapGestureRecognizer::create(
        this, static_cast<vk::GestureRecognizer::Action>(&QPScreenshotView::clickUserHead)));
    headBox->addSubview(m_headImageView);
    m_activityIndicatorViewHeadImage = vk::ActivityIndicator::create(vk::ActivityIndicatorStyle_Gray);
    m_activityIndicatorViewHeadImage->setFrame(m_headImageView->bounds());
    m_headImageView->addSubview(m_activityIndicatorViewHeadImage);

    const vk::Color background = backgroundColor();
    // Nickname and time share the room right of the head. With W = 200 and h = 40 each gets 75:
    // the name covers 45 to 120, the time 125 to 200.
    const float half = static_cast<float>(static_cast<int>(W - h - 10) / 2);
    m_nicknameLabel = rowLabel(vk::Rect(h + 5, 0, half, L), theme->screenshot_nickname_font(),
                               theme->screenshot_nickname_fontcolor(), background);
    m_timeLabel = rowLabel(vk::Rect(W - half, 0, half, L), theme->screenshot_time_font(),
                           theme->screenshot_time_fontcolor(), background);
    m_timeLabel->setTextAlignment(vk::TextAlignment_Right);
    m_commnetLabel = rowLabel(vk::Rect(h + 5, L + 6, W - h - 10, lineHeightOf(theme->screenshot_commment_font())),
                              theme->screenshot_commment_font(), theme->screenshot_commment_fontcolor(), background);
    m_imageCreatorView->addSubview(m_nicknameLabel);
    m_imageCreatorView->addSubview(m_timeLabel);
    m_imageCreatorView->addSubview(m_commnetLabel);
}

void QPScreenshotView::initBottomBar()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float footerH = themeValue(theme->right_container_footer_height());
    const float spacing = themeValue(theme->screenshot_horizontal_spacing());
    vk::View* bar = vk::View::create(vk::Rect(spacing, frame().size.height - footerH,
                                              themeValue(theme->right_container_width()) - 2 * spacing, footerH));
    bar->setBackgroundColor(vk::Color::clear());
    addSubview(bar);
    vk::Image* image = bundleImage("bottom_btn.png");
    vk::Size size = sizeOf(image);
    // A title wider than the picture widens the button (its ends stay as drawn) up to the bar;
    // what is still too wide takes a smaller font.
    const std::string title = QPUtils::loadString("s_add_screenshot");
    vk::Font font = theme->screenshot_bottombtn_font().value_or(vk::Font::system(13));
    const float barW = bar->frame().size.width;
    const float textW = vk::measureText(title, font).width;
    constexpr float kTitlePadding = 24;
    // Stretching needs a middle part between the two fixed ends of 10, hence the check for more
    // than 20.
    if (image && textW + kTitlePadding > size.width && size.width > 20) {
        size.width = std::min(barW, std::ceil(textW + kTitlePadding));
        image = image->resizable(vk::EdgeInsets(0, 10, 0, 10));
    }
    const float room = size.width - kTitlePadding;
    // Scales the font by the shortage and rounds down to half sizes, with 7 as the minimum. A
    // title 180 wide in a bar of 190 has room for 166, so size 13 becomes 11.98 and then 11.5. The
    // check on room keeps a missing or tiny picture from giving a zero or negative size.
    if (textW > room && room > 0) font.size = std::max(7.0f, std::floor(font.size * room / textW * 2) / 2);
    m_bottomButton = vk::Button::create(vk::Rect(std::floor((barW - size.width) * 0.5f),
                                                 static_cast<float>(static_cast<int>(footerH - size.height) / 2),
                                                 size.width, size.height));
    m_bottomButton->setBackgroundImage(image);
    m_bottomButton->setTitle(title);
    m_bottomButton->setTitleFont(font);
    m_bottomButton->addTarget(this, menu_selector(QPScreenshotView::clickBottomBtn), vk::ControlEvent_TouchUpInside);
    bar->addSubview(m_bottomButton);
}

void QPScreenshotView::viewWillAppear()
{
    QPAnalysis::event(kPhotoTabEvent);
    // The list is requested on the first appearance. getPicListComplete() clears the flag on an
    // error, so coming back to the page tries again.
    if (!m_isRun) {
        showLoading(this);
        m_requests.request(QPListRequests::FirstPage);
        m_isRun = true;
    }
}

// Asks for page 1 whatever has been loaded so far; getMorePic() takes its page number from the
// data centre instead. Numbers are sent as strings.
void QPScreenshotView::updatePicList()
{
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = "1";
    parameters["pagesize"] = std::to_string(kScreenshotPageSize);
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    QPProtocolEngine::shareQPProtocolEngine()->reqGamePicList(parameters, this, &QPScreenshotView::getPicListComplete);
}

void QPScreenshotView::getMorePic()
{
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = std::to_string(store()->imageIndexPage());
    parameters["pagesize"] = std::to_string(kScreenshotPageSize);
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    QPProtocolEngine::shareQPProtocolEngine()->reqGamePicList(parameters, this, &QPScreenshotView::getMorePicComplete);
}

// Both completion handlers call this last, when the data centre's list and the strip are up to
// date. The test lets a next-page request through only while images are missing: 30 of 40 passes,
// 40 of 40 does not.
void QPScreenshotView::answered()
{
    const QPListRequests::Kind dropped = m_requests.answered([](QPListRequests::Kind kind) {
        return kind != QPListRequests::NextPage ||
               static_cast<int>(store()->gameImages().size()) < store()->imageTotal();
    });
    // A dropped next-page request gets no answer, so its marker is put away here. Left visible, it
    // would make isScrollAfterEnd() ignore further pulls.
    if (dropped == QPListRequests::NextPage) endMarker(m_endView, "s_getmoreed");
}

// Hiding the marker is what allows the next pull to start a request, so it must happen after
// failures as well as successes.
void QPScreenshotView::endMarker(RefreshMarkerView* marker, const char* key)
{
    marker->label()->setText(QPUtils::loadString(key));
    marker->indicator()->stopAnimating();
    marker->setHidden(true);
}

void QPScreenshotView::getPicListComplete(int errorCode, const std::string& errorMsg)
{
    vk::CallGuard keep(this);
    hideLoading(this);
    // On an error the images already loaded stay on show, and the row is overwritten only if there
    // are none.
    if (errorCode != 0) {
        m_isRun = false;
        showDelayTip(this, errorMsg);
        // Nothing to show: the row says why instead of "loading...".
        if (store()->gameImages().empty()) showCreatorText(QPUtils::loadString("s_net_error"));
    } else {
        // Set before the reload, because reloadCreatorView() picks the image to describe by this
        // index.
        m_currIndex = 0;
        reloadData();
    }
    endMarker(m_headView, "s_refreshed");
    answered();
}

void QPScreenshotView::getMorePicComplete(int errorCode, const std::string& errorMsg)
{
    vk::CallGuard keep(this);
    endMarker(m_endView, "s_getmoreed");
    if (errorCode != 0) {
        showDelayTip(this, errorMsg);
    } else {
        // Keeps m_currIndex, unlike a first-page answer, so the row stays on the image the user
        // was looking at.
        moreData();
    }
    answered();
}

void QPScreenshotView::isScrollBeforeHead(QPScollView*)
{
    // The strip reports on every scroll event past the threshold; a visible marker means a refresh
    // has been asked for and not yet answered.
    if (!m_headView->isHidden()) return;
    m_headView->indicator()->startAnimating();
    m_headView->label()->setText(QPUtils::loadString("s_refresh"));
    m_headView->setHidden(false);
    m_requests.request(QPListRequests::FirstPage);
}

void QPScreenshotView::isScrollAfterEnd(QPScollView*)
{
    // Nothing is requested once the list has reached the total, or while the end marker shows that
    // a request is under way.
    if (static_cast<int>(store()->gameImages().size()) >= store()->imageTotal() || !m_endView->isHidden()) return;
    m_endView->indicator()->startAnimating();
    m_endView->label()->setText(QPUtils::loadString("s_getmore"));
    m_endView->setHidden(false);
    m_requests.request(QPListRequests::NextPage);
}

void QPScreenshotView::reloadData()
{
    m_imageScrollView->reloadData();
    // Makes sure the first page has a cell; setPageAtIndex() does nothing if the slot is already
    // filled.
    if (m_imageScrollView->pageCount() > 0) m_imageScrollView->setPageAtIndex(0);
    reloadCreatorView();
}

void QPScreenshotView::moreData()
{
    m_imageScrollView->reloadData();
    // The index is checked against the new page count, as the list may be shorter than before.
    if (m_currIndex < m_imageScrollView->pageCount()) m_imageScrollView->setPageAtIndex(m_currIndex);
    reloadCreatorView();
}

// An image without a creator shows an empty name, not the one left from the previous image.
void QPScreenshotView::fillCreator(const QPGameImage& image)
{
    m_nicknameLabel->setText(image.creator ? image.creator->nickname : "");
    m_timeLabel->setText(QPUtils::getFriendlyTime(image.ctime));
    m_commnetLabel->setText(image.description);
}

// Uses the description label for a message and clears the rest of the row, so nothing of an
// earlier image remains beside it.
void QPScreenshotView::showCreatorText(const std::string& text)
{
    m_headImageView->setImage(nullptr);
    m_nicknameLabel->setText("");
    m_timeLabel->setText("");
    // The description's line runs the row's whole width.
    m_commnetLabel->setText(text);
}

void QPScreenshotView::reloadCreatorView()
{
    const auto& images = store()->gameImages();
    if (images.empty()) {
        showCreatorText(QPUtils::loadString("s_pic_none"));
        return;
    }
    // The index may point past the end after the list has changed; the row then falls back to the
    // first image.
    if (m_currIndex < 0 || m_currIndex >= static_cast<int>(images.size())) m_currIndex = 0;
    const QPGameImage* image = images[static_cast<size_t>(m_currIndex)].get();
    if (!image) return;
    // Emptied first so that the check after loadImage() shows whether a picture was put in at
    // once. If not, the default head fills the gap.
    m_headImageView->setImage(nullptr);
    if (image->creator) QPImagePool::shareImagePool()->loadImage(image->creator->headurl, m_headImageView);
    if (!m_headImageView->image()) m_headImageView->setImage(bundleImage(QPImagePool::kDefaultHead));
    fillCreator(*image);
}

void QPScreenshotView::didScrollToPage(int index, QPScollView*)
{
    const auto& images = store()->gameImages();
    // The strip derives the index from its offset, so it can be -1 when it rests before the first
    // page. Such an index leaves the row, the tag and m_currIndex as they were.
    if (index < 0 || index >= static_cast<int>(images.size()) || !images[static_cast<size_t>(index)]) return;
    const QPGameImage& image = *images[static_cast<size_t>(index)];
    // Tag, row and m_currIndex move together, so a tap on the head opens the creator who is named
    // beside it.
    m_headImageView->setTag(kScreenshotHeadTagBase + index);
    fillCreator(image);
    if (image.creator) QPImagePool::shareImagePool()->loadImage(image.creator->headurl, m_headImageView);
    m_currIndex = index;
}

int QPScreenshotView::numberOfPagesInQPScollView(QPScollView*)
{
    return static_cast<int>(store()->gameImages().size());
}

vk::Size QPScreenshotView::sizeForPageInQPScollView(QPScollView*)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    return vk::Size(themeValue(theme->screenshot_imgitem_width()), themeValue(theme->screenshot_imglist_height()));
}

// Returns a pooled or new item at once and lets the picture follow later. The strip retains the
// item and places it.
vk::View* QPScreenshotView::cellForPageAtIndex(QPScollView* view, int index)
{
    auto* item = dynamic_cast<QPImageItemView*>(view->dequeueReusableCell());
    if (!item) {
        item = QPImageItemView::create();
        // Added on creation only: a pooled item still has its recognizer, and a second one would
        // open the viewer twice.
        item->imageView()->addGestureRecognizer(vk::TapGestureRecognizer::create(
            this, static_cast<vk::GestureRecognizer::Action>(&QPScreenshotView::clickImageListImage)));
    }
    const int tag = kScreenshotItemTagBase + index;
    // The tag must be set before the load starts, since the load carries the same number and is
    // dropped when the two differ.
    item->setItemTag(tag);
    item->activityIndicatorView()->startAnimating();
    const auto& images = store()->gameImages();
    // With no image behind the index the item is still returned, with its spinner running.
    if (index < 0 || index >= static_cast<int>(images.size()) || !images[static_cast<size_t>(index)]) return item;
    const QPGameImage& image = *images[static_cast<size_t>(index)];
    item->labelUp()->setText(number(image.likeCount));
    item->labelDown()->setText(number(image.dislikeCount));

    // The crop runs on the pool's worker; the item is looked at again on the main thread, where
    // it may have gone or moved on meanwhile.
    const vk::Size thumbSize = item->imageView()->frame().size;
    std::weak_ptr<std::atomic<int>> shown = item->shownTag();
    QPImagePool::shareImagePool()->loadImagePure(
        image.urlString, tag, [shown, item, thumbSize](int loadTag, vk::Image* picture) {
            {
                std::shared_ptr<std::atomic<int>> token = shown.lock();
                // This early check merely saves a needless crop. The token is let go at the end of
                // the block, so it isn't held while cropping.
                if (!token || token->load() != loadTag) return;
            }
            vk::Image* cut = QPUtils::getImageThumb(picture, thumbSize);
            if (!cut) return;
            // The reference keeps the cropped picture alive on its way to the main thread; the
            // shared pointer below takes it over.
            cut->retain();
            // Released with the task, also when the queue drops it unrun.
            std::shared_ptr<vk::Image> thumb(cut, [](vk::Image* held) { held->release(); });
            QPImagePool::mainQueue()->post([shown, item, thumb, loadTag] {
                std::shared_ptr<std::atomic<int>> token = shown.lock();
                // This check decides. An item reused from index 2 for index 7 now carries another
                // tag, so the picture for 2 is not put into it; a failed lock means the item is
                // gone and its pointer must not be used.
                if (token && token->load() == loadTag) {
                    item->imageView()->setImage(thumb.get());
                    item->activityIndicatorView()->stopAnimating();
                }
            });
        });
    return item;
}

void QPScreenshotView::clickImageListImage(vk::GestureRecognizer* recognizer)
{
    vk::View* thumb = recognizer ? recognizer->view() : nullptr;
    // The recognizer sits on the picture, while the tag with the index is on the item that
    // contains it.
    vk::View* item = thumb ? thumb->superview() : nullptr;
    if (!item) return;
    openViewer(item->tag() - kScreenshotItemTagBase);
}

// Delegates are passed on at every opening, so the viewer gets the ones in force now and not those
// from when it was built.
void QPScreenshotView::openViewer(int index)
{
    m_photoView->setShareDelegate(shareDelegate());
    m_photoView->setLoginDelegate(loginDelegate());
    m_photoView->show(index);
}

void QPScreenshotView::clickUserHead(vk::GestureRecognizer*)
{
    // A tag below the base wraps to a huge unsigned number, -1 to 4294967295, so the single
    // comparison with the size rejects both ends.
    const unsigned index = static_cast<unsigned>(m_headImageView->tag() - kScreenshotHeadTagBase);
    const auto& images = store()->gameImages();
    if (index >= images.size() || !images[index] || !images[index]->creator) return;
    // The profile can be pushed only while this page sits directly in a stack view; otherwise the
    // tap does nothing.
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPPageArgs args;
    args.model = images[index]->creator.get();
    QPBaseView* profile = makePage(
        "profile", vk::Rect(0, 0, themeValue(theme->right_container_width()), themeValue(theme->container_height())),
        args);
    if (!profile) return;
    if (auto* page = dynamic_cast<QPProfileView*>(profile)) page->setFollowDelegate(followDelegate());
    stack->pushView(profile);
}

void QPScreenshotView::clickBottomBtn(cocos2d::CCObject*)
{
    // Without a signed-in user the tap goes to the login delegate, if there is one, and the image
    // sheet is not opened.
    if (!signedInUser()) {
        if (LoginDelegate* login = loginDelegate()) login->willLogin(this);
        return;
    }
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return;
    showImageSourceSheet(stack, this, menu_selector(QPScreenshotView::clickSheetScreenshot),
                         menu_selector(QPScreenshotView::clickSheetPhotoPicker),
                         menu_selector(QPScreenshotView::clickSheetCancel), "s_sheet_cancel");
}

void QPScreenshotView::clickSheetScreenshot(cocos2d::CCObject*)
{
    platform::Nubo4CommunityScreenshotDelegate* supplier = QPUtils::screenshotDelegate();
    if (!supplier) return;
    showLoading(this);
    // The completion may outlive the page, so it holds a weak token and looks at the page pointer
    // only after checking that token on the main thread.
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    QPScreenshotView* page = this;
    // The image is borrowed for the completion's call, which may run on the wait's thread: its
    // pixels go to the main thread, where the picture is made again.
    QPUtils::getScreenShotImgAys(supplier, *m_localQueue, [alive, page](cocos2d::CCObject* object) {
        auto* image = dynamic_cast<vk::Image*>(object);
        std::vector<unsigned char> rgba;
        int width = 0, height = 0;
        const bool copied = image && QPUtils::copyPixels(image, &rgba, &width, &height);
        // The scale travels with the pixels so that the rebuilt picture keeps its size: 200 pixels
        // at scale 2 are 100 units wide.
        const float scale = image ? image->scale() : 1.0f;
        http::defaultQueue()->post([alive, page, copied, rgba = std::move(rgba), width, height, scale] {
            std::shared_ptr<std::atomic<bool>> token = alive.lock();
            if (!token || !token->load()) return;
            // A failed copy still reports, with null, so that the loading sign is taken down.
            page->screenshotArrived(copied ? vk::Image::withPixels(rgba, width, height, scale) : nullptr);
        });
    });
}

// Hides the loading sign before looking at the result; openPostPage() ignores a null picture.
void QPScreenshotView::screenshotArrived(vk::Image* image)
{
    hideLoading(this);
    openPostPage(image);
}

void QPScreenshotView::clickSheetPhotoPicker(cocos2d::CCObject*)
{
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return;
    QPPhotoPickerView::presentOn(stack, this);
}

void QPScreenshotView::clickSheetCancel(cocos2d::CCObject*)
{
}

void QPScreenshotView::photoPicked(QPPhotoPickerView*, vk::Image* image)
{
    // A photo that no longer decodes comes as none.
    if (!image) showDelayTip(this, QPUtils::loadString("s_pic_unusable"));
    // With null this call returns at once, so after the tip the user stays on this page.
    openPostPage(image);
}

// The common end of both picture sources, screenshot and photo picker. It does nothing without a
// picture or when the page is not in a stack view.
void QPScreenshotView::openPostPage(vk::Image* image)
{
    if (!image) return;
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPPageArgs args;
    args.model = image;
    QPBaseView* post = makePage(
        "screenshot_post",
        vk::Rect(0, 0, themeValue(theme->right_container_width()), themeValue(theme->container_height())), args);
    if (!post) return;
    if (auto* page = dynamic_cast<QPImageAddView*>(post)) {
        page->setLoginDelegate(m_loginDelegate);
        page->setOpener(this);
    }
    stack->pushView(post);
}

void QPScreenshotView::postImageSuccess()
{
    // Asks for the list from the start again instead of adding the new picture locally, so list
    // and total both come from the server.
    m_requests.request(QPListRequests::FirstPage);
}

// The viewer reads the same list as the strip, so the index given to openViewer() means the same
// picture in both.
QPList<QPGameImage> QPScreenshotView::gameImageListForPhotoView(QPPhotoView*)
{
    return store()->gameImages();
}

void QPScreenshotView::didRemovePhotoView(int, QPPhotoView*)
{
    // Rebuilds the cells so that their counts and pictures are read from the data centre again
    // after the viewer closes.
    m_imageScrollView->reloadData();
}

void QPScreenshotView::waitForWorkers()
{
    // Waits for screenshot work first and then for the image pool; the check covers a queue that
    // has already been reset.
    if (m_localQueue) m_localQueue->waitUntilAllOperationsAreFinished();
    QPImagePool::shareImagePool()->waitUntilIdle();
}

}  // namespace qp

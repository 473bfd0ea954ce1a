/*
 * Builds the main page: a carousel of discussions, a strip of screenshots and a strip of player
 * heads, filled from lists in the shared data center. The first appearance and the refresh button
 * send three requests; each answer goes through answered(), which tracks the loading indicator,
 * and on success reloads its own view. Cells and carousel pages remember a row number, and a tap
 * hands that row back to the page, which looks the entry up again before opening a thread, a
 * profile or the photo viewer.
 */
#include "qp/qp_main_page_view.h"

#include <algorithm>

#include <json/value.h>

#include "qp/qp_analysis.h"
#include "qp/qp_data_center.h"
#include "qp/qp_pages.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "qp_cell_text.h"
#include "qp_player_parts.h"
#include "vk/button.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/page_control.h"
#include "vk/utf.h"

namespace qp {

namespace {

// Pi / 2 in radians. Strips are turned by the negative value and their cells by the positive one,
// so the two cancel out.
constexpr float kQuarterTurn = 1.57079632679f;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

QPDataCenter* store()
{
    return QPDataCenter::shareDataCenter();
}

const QPUIProperty* theme()
{
    return QPUIProperty::shareUIProperty();
}

float value(int themeValue)
{
    return static_cast<float>(themeValue);
}

// The entry of a list at a row, null outside it.
template <class T>
T* entryAt(const QPList<T>& list, int row)
{
    // Rows are remembered by cells and pages while the lists may change underneath them, so
    // callers have to handle null. The pointer returned is borrowed from the list.
    if (row < 0 || static_cast<size_t>(row) >= list.size()) return nullptr;
    return list[static_cast<size_t>(row)].get();
}

void styleLabel(vk::Label* label, const std::optional<vk::Font>& font, const vk::Color& colour)
{
    // Without a theme font the label keeps the one it has; the colours are set in either case.
    if (font) label->setFont(*font);
    label->setTextColor(colour);
    label->setBackgroundColor(vk::Color::clear());
}

// The default head on a head button, its own image cleared.
void resetHead(vk::Button* button)
{
    // Called before a new head is loaded, so a reused view does not go on showing the previous
    // user's head, and an entry without a user keeps the default one.
    button->setBackgroundImage(bundleImage(QPImagePool::kDefaultHead));
    button->setImage(nullptr);
}

vk::TableView* turnedStrip(QPMainPageView* page, vk::Rect const& frame)
{
    // Width and height are swapped because the table is about to be turned: a strip 600 wide and
    // 100 high starts as a table 100 wide and 600 high. Its rows then follow one another along the
    // page's width, and vertical scrolling becomes sideways scrolling.
    vk::TableView* table = vk::TableView::create(vk::Rect(0, 0, frame.size.height, frame.size.width));
    table->setSeparatorStyle(vk::TableViewCellSeparatorStyle_None);
    table->setShowsHorizontalScrollIndicator(false);
    table->setShowsVerticalScrollIndicator(false);
    table->setBackgroundColor(vk::Color::clear());
    table->setAllowsSelection(false);
    table->setDataSource(page);
    table->setDelegate(page);
    table->setRotation(-kQuarterTurn);
    // Set after the rotation, so that the strip ends up in the rectangle the caller asked for.
    table->setFrame(frame);
    return table;
}

// The longest start of the text that, with an ellipsis, fits the label's lines.
std::string fitLines(const std::string& text, const vk::Font& font, float width, int lines)
{
    // The half point absorbs rounding in the measured heights: with 20-point lines and two lines
    // allowed, the limit is 40.5.
    const float limit = vk::measureText("Ag", font, 0).height * static_cast<float>(lines) + 0.5f;
    if (!(width > 0) || vk::measureText(text, font, width).height <= limit) return text;
    // Binary search over the number of characters kept. With 10 characters of which 6 fit, it
    // tries 5 (fits), 8 (too long), 6 (fits) and 7 (too long), and returns the first 6 plus the
    // ellipsis. If not even one character fits, the ellipsis alone is returned.
    size_t lo = 0, hi = vk::characterCount(text);
    std::string best = kEllipsis;
    while (lo <= hi) {
        const size_t mid = (lo + hi) / 2;
        std::string candidate = vk::firstCharacters(text, mid) + kEllipsis;
        if (vk::measureText(candidate, font, width).height <= limit) {
            best = std::move(candidate);
            lo = mid + 1;
        } else {
            // hi is unsigned, so mid - 1 at zero would wrap round to a huge value and the search
            // would not end.
            if (mid == 0) break;
            hi = mid - 1;
        }
    }
    return best;
}

}  // namespace

// ---- a carousel page ----

QPMainPageDiscussionView* QPMainPageDiscussionView::initWithFrame(vk::Rect const& frame)
{
    auto* view = new QPMainPageDiscussionView();
    view->setFrame(frame);
    // The carousel pools a page by this identifier; with an empty one, recycle() would release the
    // page instead.
    view->setReuseIdentifier(kMainPageCarouselPageId);
    view->setBackgroundColor(vk::Color::clear());
    view->initUI();
    view->autorelease();
    return view;
}

void QPMainPageDiscussionView::initUI()
{
    const QPUIProperty* t = theme();
    const float pw = bounds().size.width;
    const float ph = bounds().size.height;
    const float head = value(t->mainpage_disscusion_head_width());
    const float hs = value(t->mainpage_horizontal_spacing());
    const float vs = value(t->mainpage_vertical_spacing());

    // Centres the head vertically and cuts the position to a whole point: a page 81 high with a
    // 50-point head gives 15.5, so 15.
    m_headBtn = vk::Button::create(vk::Rect(0, static_cast<float>(static_cast<int>((ph - head) * 0.5f)), head, head));
    m_headBtn->setClipsToBounds(true);
    m_headBtn->setCornerRadius(2);
    m_headBtn->setBorderColor(vk::Color::white());
    m_headBtn->setBorderWidth(2);
    resetHead(m_headBtn);
    m_headBtn->addTarget(this, menu_selector(QPMainPageDiscussionView::clickHead), vk::ControlEvent_TouchUpInside);
    addSubview(m_headBtn);

    const float x = m_headBtn->frame().maxX() + hs;
    const float nickH = lineHeightOf(t->mainpage_discussion_nickname_font());
    m_nicknameLabel = vk::Label::create(vk::Rect(x, 2 * vs, pw - 100, nickH));
    styleLabel(m_nicknameLabel, t->mainpage_discussion_nickname_font(), t->mainpage_discussion_nickname_fontcolor());

    const float contentW = pw - m_headBtn->frame().maxX() - 2 * vs;
    // The one-line height is a starting value; contentText() replaces it with the height of the
    // actual text.
    m_contentLabel = vk::Label::create(
        vk::Rect(x, m_nicknameLabel->frame().maxY() + static_cast<float>(t->mainpage_vertical_spacing() / 2), contentW,
                 lineHeightOf(t->mainpage_discussion_content_font())));
    styleLabel(m_contentLabel, t->mainpage_discussion_content_font(), t->mainpage_discussion_content_fontcolor());
    // Has to agree with the line count contentText() passes to fitLines(), or the text would be
    // cut for a different height than the label shows.
    m_contentLabel->setNumberOfLines(2);

    m_tipLabel = vk::Label::create(vk::Rect(x, 2 * vs, contentW, lineHeightOf(t->mainpage_discussion_time_font())));
    styleLabel(m_tipLabel, t->mainpage_discussion_time_font(), t->mainpage_discussion_time_fontcolor());
    m_tipLabel->setTextAlignment(vk::TextAlignment_Right);

    addSubview(m_tipLabel);
    addSubview(m_contentLabel);
    // The nickname shares the first line with the time, in front of it.
    addSubview(m_nicknameLabel);
}

// Shortens the text to two lines first, then sets the label's height to what the shortened text
// needs. Position and width are taken from the current frame and left alone, so repeated calls on
// a reused page do not shift the label. The 1000 is just a generous height to measure within.
void QPMainPageDiscussionView::contentText(const std::string& text)
{
    vk::Rect frame = m_contentLabel->frame();
    const std::string shown = fitLines(text, m_contentLabel->font(), frame.size.width, 2);
    m_contentLabel->setText(shown);
    const vk::Size fits = m_contentLabel->sizeThatFits(vk::Size(frame.size.width, 1000));
    frame.size.height = fits.height;
    m_contentLabel->setFrame(frame);
}

void QPMainPageDiscussionView::clickHead(cocos2d::CCObject*)
{
    // The row is the one last set by carouselPageAtIndex(), which renumbers the page each time it
    // is reused.
    if (m_mDelegate) m_mDelegate->didMainPageDiscussionViewHead(m_row);
}

// ---- a screenshot cell ----

QPMainPageScreenshotCell::QPMainPageScreenshotCell(const std::string& reuseIdentifier)
    : vk::TableViewCell(vk::TableViewCellStyle_Default, reuseIdentifier)
{
}

QPMainPageScreenshotCell* QPMainPageScreenshotCell::initWithRow(int row, const std::string& reuseIdentifier)
{
    const QPUIProperty* t = theme();
    auto* cell = new QPMainPageScreenshotCell(reuseIdentifier);
    cell->m_row = row;
    // A starting size; layoutSubviews() works from whatever bounds the cell has when it is laid
    // out.
    cell->setFrame(vk::Rect(0, 0, value(t->mainpage_middle_container_hegiht() - 2 * t->mainpage_padding()),
                            value(t->mainpage_screenshot_height())));
    cell->setBackgroundColor(vk::Color::clear());
    cell->contentView()->setBackgroundColor(vk::Color::clear());
    cell->initUI();
    cell->autorelease();
    return cell;
}

void QPMainPageScreenshotCell::initUI()
{
    // The children are created without frames here, since layoutSubviews() places them at the end
    // of initUI() and again whenever the cell is laid out.
    m_imageBtn = vk::Button::create();
    m_imageBtn->setBorderColor(vk::Color::white());
    m_imageBtn->setBorderWidth(1);
    m_imageBtn->setClipsToBounds(true);
    m_imageBtn->addTarget(this, menu_selector(QPMainPageScreenshotCell::clickScreenshot),
                          vk::ControlEvent_TouchUpInside);
    contentView()->addSubview(m_imageBtn);

    m_mask = vk::View::create();
    m_mask->setBackgroundColor(vk::Color::black(0.5f));
    // Added after the picture button, so the half-transparent band is drawn over the picture. The
    // head and the description are children of the band and are placed in its coordinates.
    contentView()->addSubview(m_mask);

    const QPUIProperty* t = theme();
    m_headBtn = vk::Button::create();
    m_headBtn->setCornerRadius(2);
    m_headBtn->setBorderColor(vk::Color::white());
    m_headBtn->setBorderWidth(1);
    m_headBtn->setClipsToBounds(true);
    resetHead(m_headBtn);
    m_headBtn->addTarget(this, menu_selector(QPMainPageScreenshotCell::clickHead), vk::ControlEvent_TouchUpInside);
    m_mask->addSubview(m_headBtn);

    m_label = vk::Label::create();
    styleLabel(m_label, t->mainpage_screenshot_description_font(), t->mainpage_screenshot_description_fontcolor());
    m_label->setNumberOfLines(2);
    m_mask->addSubview(m_label);
    layoutSubviews();
}

void QPMainPageScreenshotCell::layoutSubviews()
{
    vk::TableViewCell::layoutSubviews();
    // A layout that comes before initUI() finds no children yet and has nothing to place.
    if (!m_imageBtn) return;
    // Laid out on the bounds the cell has in the strip (the row's width across); pictures of
    // neighbouring rows stand a padding apart.
    const QPUIProperty* t = theme();
    const vk::Rect b = bounds();
    // The padding is taken off the right side of the picture and forms the gap to the next row:
    // bounds 160 wide with a padding of 10 give a picture 150 wide.
    const float w = std::max(0.f, b.size.width - value(t->mainpage_screenshot_padding()));
    const float mh = value(t->mainpage_screenshotmask_height());
    const float hs2 = static_cast<float>(t->mainpage_horizontal_spacing() / 2);
    const float vs2 = static_cast<float>(t->mainpage_vertical_spacing() / 2);
    const float head = value(t->mainpage_screenshotmaskhead_width());
    m_imageBtn->setFrame(vk::Rect(0, 0, w, b.size.height));
    // Inset by one point at the left, right and bottom, so the picture's one-point border stays
    // visible. For a picture 150 by 100 and a mask height of 30, the band lies at (1, 70) and
    // measures 148 by 29.
    m_mask->setFrame(vk::Rect(1, b.size.height - mh, std::max(0.f, w - 2), mh - 1));
    // The difference is cut to an integer before halving, so the head sits on a whole point: a
    // mask of 31 and a head of 20 leave 11, and the head starts at 5.
    m_headBtn->setFrame(vk::Rect(hs2, static_cast<float>(static_cast<int>(mh - head) / 2), head, head));
    const float x = m_headBtn->frame().maxX() + hs2;
    const float labelH = std::max(0.f, mh - value(t->mainpage_vertical_spacing()));
    m_label->setFrame(vk::Rect(x, vs2, std::max(0.f, m_mask->frame().size.width - x - hs2), labelH));
    // Two lines where the mask holds them, else one ending in an ellipsis.
    const float line = vk::measureText("Ag", m_label->font(), 0).height;
    // A label 36 high with 20-point lines falls short of the 40 needed and gets one line; from 40
    // upward it gets two.
    m_label->setNumberOfLines(labelH >= 2 * line ? 2 : 1);
}

void QPMainPageScreenshotCell::clickScreenshot(cocos2d::CCObject*)
{
    if (m_delegate) m_delegate->didMainPageScreenshot(m_row);
}

void QPMainPageScreenshotCell::clickHead(cocos2d::CCObject*)
{
    if (m_delegate) m_delegate->didMainPageScreenshotViewHead(m_row);
}

// ---- a player cell ----

QPMainPageUserHeadCell::QPMainPageUserHeadCell(const std::string& reuseIdentifier)
    : vk::TableViewCell(vk::TableViewCellStyle_Default, reuseIdentifier)
{
}

QPMainPageUserHeadCell* QPMainPageUserHeadCell::initWithRow(int row, const std::string& reuseIdentifier)
{
    const float head = value(theme()->mainpage_user_head_width());
    auto* cell = new QPMainPageUserHeadCell(reuseIdentifier);
    cell->m_row = row;
    cell->setFrame(vk::Rect(0, 0, head, head));
    cell->setBackgroundColor(vk::Color::clear());
    cell->contentView()->setBackgroundColor(vk::Color::clear());
    cell->m_headBtn = vk::Button::create(vk::Rect(0, 0, head, head));
    cell->m_headBtn->setClipsToBounds(true);
    cell->m_headBtn->setCornerRadius(2);
    cell->m_headBtn->setBorderColor(vk::Color::white());
    cell->m_headBtn->setBorderWidth(2);
    resetHead(cell->m_headBtn);
    // The cell is the target of its own button and passes the tap on with its current row, so the
    // delegate does not need to know which button was pressed.
    cell->m_headBtn->addTarget(cell, menu_selector(QPMainPageUserHeadCell::clickLivenessHead),
                               vk::ControlEvent_TouchUpInside);
    cell->contentView()->addSubview(cell->m_headBtn);
    cell->autorelease();
    return cell;
}

void QPMainPageUserHeadCell::clickLivenessHead(cocos2d::CCObject*)
{
    if (m_delegate) m_delegate->didLivenessHead(m_row);
}

// ---- the page ----

QPMainPageView* QPMainPageView::initWithFrame(vk::Rect const& frame)
{
    auto* page = new QPMainPageView();
    page->setFrame(frame);
    page->initUI();
    page->autorelease();
    return page;
}

QPMainPageView::~QPMainPageView()
{
    // The requests name this page as their target, so pending ones are cancelled before the page
    // is gone.
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    if (m_photoView) {
        // The viewer may still be held by the view it is shown in, so it must stop asking this
        // page for images before the page gives up its own retain.
        m_photoView->setDataSource(nullptr);
        m_photoView->release();
    }
}

// A delegate set on the page wins; otherwise the panel link current at the moment of the call is
// used. The result is therefore looked up on each use rather than stored. followDelegate() and
// shareDelegate() follow the same rule.
LoginDelegate* QPMainPageView::loginDelegate() const
{
    return m_loginDelegate ? m_loginDelegate : QPPanelLink::current();
}

FollowDelegate* QPMainPageView::followDelegate() const
{
    return m_followDelegate ? m_followDelegate : QPPanelLink::current();
}

ShareDelegate* QPMainPageView::shareDelegate() const
{
    return m_shareDelegate ? m_shareDelegate : QPPanelLink::current();
}

// Lays the page out from top to bottom. Each block takes its vertical position from the frame of
// the block before it, so moving a block in the code or changing its height shifts what follows.
void QPMainPageView::initUI()
{
    const QPUIProperty* t = theme();
    const int W = t->right_container_width();
    const float hs = value(t->mainpage_horizontal_spacing());
    const float vs = value(t->mainpage_vertical_spacing());
    const float pad = value(t->mainpage_padding());
    addPageBackground(this);

    // Title, and the test server's label beside it.
    const float titleH = lineHeightOf(t->mainpage_discussion_title_font());
    m_titleLabel = vk::Label::create(vk::Rect(hs, vs, static_cast<float>(W / 2), titleH),
                                     QPUtils::loadString("s_livenesscontent"));
    styleLabel(m_titleLabel, t->mainpage_discussion_title_font(), t->mainpage_discussion_title_fontcolor());
    addSubview(m_titleLabel);
    if (QPUtils::testMode()) {
        m_testLabel = vk::Label::create(vk::Rect(), kMainPageTestLabel);
        styleLabel(m_testLabel, t->mainpage_discussion_title_font(), vk::Color(1, 0, 0, 1));
        m_testLabel->sizeToFit();
        const vk::Size size = m_testLabel->frame().size;
        // Centred on the page, or just after a title too long for that.
        const float titleEnd = hs + vk::measureText(m_titleLabel->text(), m_titleLabel->font()).width;
        // With a page 600 wide and a label 60 wide, the centred position is 270. A title ending at
        // 200 with a spacing of 10 leaves it there, while one ending at 290 pushes the label to
        // 300.
        const float x = std::max(static_cast<float>(W / 2) - size.width / 2, titleEnd + hs);
        m_testLabel->setFrame(vk::Rect(x, vs, size.width, size.height));
        addSubview(m_testLabel);
    }

    // The discussion box: arrows and the carousel between them.
    const float boxW = static_cast<float>(W) - 2 * hs;
    const float boxH = value(t->mainpage_top_container_hegiht());
    m_discussionBox = vk::View::create(vk::Rect(hs, m_titleLabel->frame().maxY() + vs, boxW, boxH));
    m_discussionBox->setBackgroundColor(t->mainpage_discussion_container_bgcolor());
    m_discussionBox->setBorderColor(t->mainpage_discussion_container_bordercolor());
    m_discussionBox->setBorderWidth(1);
    m_discussionBox->setCornerRadius(4);
    addSubview(m_discussionBox);
    vk::Image* left = bundleImage("arrow_icon_left.png");
    vk::Image* right = bundleImage("arrow_icon_right.png");
    const vk::Size ls = sizeOf(left);
    const vk::Size rs = sizeOf(right);
    m_leftArrowView = vk::ImageView::create(vk::Rect(hs, (boxH - ls.height) / 2, ls.width, ls.height), left);
    m_leftArrowView->setHidden(true);
    m_discussionBox->addSubview(m_leftArrowView);
    m_rightArrowView =
        vk::ImageView::create(vk::Rect(boxW - rs.width - hs, (boxH - rs.height) / 2, rs.width, rs.height), right);
    m_rightArrowView->setHidden(true);
    m_discussionBox->addSubview(m_rightArrowView);
    // Room for one arrow with spacing on both sides, reserved at each end of the box. With a box
    // of 500, an arrow of 20 and a spacing of 10, a is 40 and the carousel runs from 40 to 460.
    // The left arrow's width is used for both ends.
    const float a = ls.width + 2 * hs;
    m_discussionScrollView = QPMainPageCarousel::create(vk::Rect(a, 0, boxW - 2 * a, boxH));
    m_discussionScrollView->setBackgroundColor(vk::Color::clear());
    // m_discussionScrollView and both arrow views have to be set before reloadData() below: the
    // callbacks compare the carousel they are given with that member, and the resting callback
    // hides or shows the arrows.
    m_discussionScrollView->setDataSource(this);
    m_discussionScrollView->setDelegate(this);
    m_discussionBox->addSubview(m_discussionScrollView);
    // The arrows stay hidden until the carousel first rests with something to show.
    m_discussionScrollView->reloadData();

    // Split line, screenshot strip, split line.
    vk::Image* split = bundleImage("split_line.png");
    const float splitH = sizeOf(split).height;
    vk::ImageView* line1 = vk::ImageView::create(
        vk::Rect(pad, m_discussionBox->frame().maxY() + vs, static_cast<float>(W) - 2 * pad, splitH), split);
    addSubview(line1);
    // The member is not yet assigned while turnedStrip() runs, so a row count asked for in the
    // meantime would be 0. The rows arrive with a later reloadData(), from viewWillAppear() or
    // from the answer to the request.
    m_imageScrollView =
        turnedStrip(this, vk::Rect(pad, line1->frame().maxY() + vs, boxW, value(t->mainpage_screenshot_height())));
    addSubview(m_imageScrollView);
    vk::ImageView* line2 = vk::ImageView::create(
        vk::Rect(pad, m_imageScrollView->frame().maxY() + vs, static_cast<float>(W) - 2 * pad, splitH), split);
    addSubview(line2);

    // The player box: its tip and the player strip.
    const float playerBoxH =
        value(t->container_height() - t->mainpage_top_container_hegiht() - t->mainpage_middle_container_hegiht()) -
        (titleH + 2 * vs);
    // The player box gets what the container has left after the discussion box, the middle part
    // and the title band: 600 - 150 - 200 - (20 + 2 * 10) = 210. A container too small for that
    // gives a height of zero rather than a negative one.
    m_playerBox = vk::View::create(
        vk::Rect(pad, line2->frame().maxY() + vs, static_cast<float>(W) - 2 * pad, std::max(0.f, playerBoxH)));
    m_playerBox->setBackgroundColor(vk::Color::clear());
    addSubview(m_playerBox);
    const float playerBoxW = m_playerBox->frame().size.width;
    const float pbH = m_playerBox->frame().size.height;
    vk::Label* tip = vk::Label::create(vk::Rect(), QPUtils::loadString("s_livenessplayer"));
    styleLabel(tip, t->mainpage_discussion_tiplabel_font(), t->mainpage_discussion_tiplabel_fontcolor());
    tip->sizeToFit();
    const vk::Size tipSize = tip->frame().size;
    // Centred vertically on the box like the strip beside it, so the tip and the heads share one
    // middle line whatever their heights.
    tip->setFrame(vk::Rect(hs, (pbH - tipSize.height) / 2, tipSize.width, tipSize.height));
    m_playerBox->addSubview(tip);
    const float head = value(t->mainpage_user_head_width());
    const float stripX = tip->frame().maxX() + hs;
    m_userScrollView = turnedStrip(
        this, vk::Rect(stripX, (pbH - head) * 0.5f, std::max(0.f, playerBoxW - tip->frame().maxX() - vs), head));
    m_playerBox->addSubview(m_userScrollView);

    // The viewer of the screenshot strip, shown over the panel's parent when asked.
    m_photoView = QPPhotoView::initWithFrame(QPUtils::parentView() ? QPUtils::parentView()->bounds() : vk::Rect());
    // The viewer is not added to any view here, so the page holds its own retain and gives it back
    // in the destructor.
    m_photoView->retain();
    m_photoView->setDataSource(this);
    m_photoView->setSorttype(kPhotoSortLiveness);

    vk::Image* refresh = bundleImage("nav_refresh_btn.png");
    const vk::Size refreshSize = sizeOf(refresh);
    m_refreshButton = vk::Button::create(
        vk::Rect(static_cast<float>(W) - refreshSize.width - static_cast<float>(t->mainpage_horizontal_spacing() / 2),
                 static_cast<float>(t->account_vertical_spacing() / 2), refreshSize.width, refreshSize.height));
    m_refreshButton->setImage(refresh);
    m_refreshButton->addTarget(this, menu_selector(QPMainPageView::clickRefresh), vk::ControlEvent_TouchUpInside);
    addSubview(m_refreshButton);
}

// ---- requests ----

void QPMainPageView::viewWillAppear()
{
    QPAnalysis::event(kHomeTabEvent);
    // Despite its name, m_isFirstShow is false until the page has appeared once and true from then
    // on. Later appearances send no requests and redraw the strips from the data center;
    // clickRefresh() is the way to ask again.
    if (!m_isFirstShow) {
        updateDiscussion();
        updatePicList();
        updatePlayer();
        m_isFirstShow = true;
    }
    if (!store()->gameLivenessImages().empty()) m_imageScrollView->reloadData();
    if (!store()->gameLivenessPlayer().empty()) m_userScrollView->reloadData();
}

void QPMainPageView::clickRefresh(cocos2d::CCObject*)
{
    // The discussion request goes first because preRequest() clears the three ready flags for its
    // key. Sent later, it could wipe out a flag that an earlier answer had already set.
    updateDiscussion();
    updatePicList();
    updatePlayer();
}

void QPMainPageView::updateDiscussion()
{
    // Asks for the first page of five entries. The callback receives an error code and a message
    // but no entries; those are read from the data center when the carousel reloads.
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = "1";
    parameters["pagesize"] = "5";
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    parameters["sizetype"] = QPProtocolEngine::sizeType();
    parameters["sortby"] = 0;
    parameters["sorttype"] = 1;
    parameters["displayRelyCount"] = "0";
    QPProtocolEngine::shareQPProtocolEngine()->reqLivenessDiscussionList(parameters, this,
                                                                         &QPMainPageView::getDiscussionComplete);
}

void QPMainPageView::updatePicList()
{
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = "1";
    parameters["pagesize"] = "12";
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    parameters["sizetype"] = QPProtocolEngine::sizeType();
    parameters["sortby"] = 0;
    parameters["sorttype"] = 1;
    QPProtocolEngine::shareQPProtocolEngine()->reqLivenessGamePicList(parameters, this,
                                                                      &QPMainPageView::getPicListComplete);
}

void QPMainPageView::updatePlayer()
{
    // Here sortby and sorttype are sent as strings and sizetype is left out, while the two
    // requests above send them as numbers along with a sizetype. Building the parameters in one
    // shared helper would change what is sent.
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = "1";
    parameters["pagesize"] = "12";
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    parameters["sortby"] = "0";
    parameters["sorttype"] = "0";
    QPProtocolEngine::shareQPProtocolEngine()->reqLivenessGamePlayList(parameters, this,
                                                                       &QPMainPageView::getPlayerComplete);
}

void QPMainPageView::preRequest(const std::string& key)
{
    // One refresh sends three requests, but just the discussion key starts a new round, so the
    // flags are cleared and the loading indicator is shown once.
    if (key != kLivenessDiscussionListCacheKey) return;
    m_readyDiscussion = m_readyImage = m_readyUser = false;
    showLoading(this);
}

// Records one of the three answers and returns true if its view should be reloaded. A failed
// answer sets its flag too; otherwise one failure would leave the loading indicator up.
bool QPMainPageView::answered(bool& flag, int errorCode, const std::string& errorMsg)
{
    flag = true;
    const bool all = m_readyDiscussion && m_readyImage && m_readyUser;
    if (all) hideLoading(this);
    if (errorCode == 0) return true;
    // The tip appears when the failing answer is the last of the three. If the pictures fail first
    // and the other two then succeed, no tip is shown, and the picture strip keeps its present
    // rows.
    if (all) showDelayTip(this, errorMsg);
    return false;
}

void QPMainPageView::getDiscussionComplete(int errorCode, const std::string& errorMsg)
{
    // The guard lasts until the handler returns, since reloading calls back into this page and
    // from there into other code. The two handlers below do the same.
    vk::CallGuard keep(this);
    if (answered(m_readyDiscussion, errorCode, errorMsg)) m_discussionScrollView->reloadData();
}

void QPMainPageView::getPicListComplete(int errorCode, const std::string& errorMsg)
{
    vk::CallGuard keep(this);
    if (answered(m_readyImage, errorCode, errorMsg)) m_imageScrollView->reloadData();
}

void QPMainPageView::getPlayerComplete(int errorCode, const std::string& errorMsg)
{
    vk::CallGuard keep(this);
    if (answered(m_readyUser, errorCode, errorMsg)) m_userScrollView->reloadData();
}

// ---- the carousel ----

int QPMainPageView::numberOfPagesInCarousel(QPMainPageCarousel* carousel)
{
    if (carousel != m_discussionScrollView) return 0;
    return static_cast<int>(store()->livenessDiscussions().size());
}

vk::View* QPMainPageView::carouselPageAtIndex(QPMainPageCarousel* carousel, int index)
{
    if (carousel != m_discussionScrollView) return nullptr;
    QPDiscussion* discussion = entryAt(store()->livenessDiscussions(), index);
    if (!discussion) return nullptr;
    // The cast gives null both for an empty pool and for a page of another class, and either way a
    // new page is made.
    auto* page = dynamic_cast<QPMainPageDiscussionView*>(carousel->dequeueReusablePage(kMainPageCarouselPageId));
    const vk::Size size = carousel->bounds().size;
    if (!page) {
        page = QPMainPageDiscussionView::initWithFrame(vk::Rect(0, 0, size.width, size.height));
        page->setMDelegate(this);
        page->setClipsToBounds(true);
        // Runs when a page is newly made, not when one is reused. It centres a 100-point page
        // control at the bottom of the carousel: a width of 420 puts it at 160.
        carousel->pageControl()->setFrame(vk::Rect((size.width - 100) * 0.5f, size.height - 20, 100, 20));
    }
    // From here on each field is set for new and reused pages alike, so nothing of the previous
    // discussion remains. A discussion without a user gets an empty nickname and the default head.
    page->setRow(index);
    QPUser* user = discussion->user.get();
    page->nicknameLabel()->setText(user ? user->nickname : "");
    page->tipLabel()->setText(
        formatText(QPUtils::loadString(countKey("s_main_reply_count", discussion->replyTotalCount)),
                   {discussion->createTime, discussion->replyTotalCount}));
    page->contentText(discussion->content);
    resetHead(page->headBtn());
    if (user) QPImagePool::shareImagePool()->loadImage(user->headurl, page->headBtn());
    return page;
}

void QPMainPageView::carouselDidSelectPage(QPMainPageCarousel* carousel, int index)
{
    if (carousel != m_discussionScrollView) return;
    QPDiscussion* discussion = entryAt(store()->livenessDiscussions(), index);
    // Pages open on the stack that directly holds this view; if the superview is something else,
    // the tap does nothing.
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!discussion || !stack) return;
    const QPUIProperty* t = theme();
    QPBaseView* thread =
        makePage("reply", vk::Rect(0, 0, value(t->right_container_width()), value(t->container_height())),
                 QPPageArgs{discussion, index, 0});
    if (thread) stack->pushView(thread);
}

void QPMainPageView::carouselDidRestOnPage(QPMainPageCarousel* carousel, int index)
{
    if (carousel != m_discussionScrollView) return;
    const int count = static_cast<int>(store()->livenessDiscussions().size());
    // With three discussions, page 0 shows the right arrow, page 1 both and page 2 the left one.
    // With none, index 0 is not below count - 1 = -1, so both stay hidden.
    m_leftArrowView->setHidden(index <= 0);
    m_rightArrowView->setHidden(index >= count - 1);
}

// ---- the strips ----

int QPMainPageView::numberOfRows(vk::TableView* table, int)
{
    if (table == m_imageScrollView) return static_cast<int>(store()->gameLivenessImages().size());
    if (table == m_userScrollView) {
        return std::min(static_cast<int>(store()->gameLivenessPlayer().size()), kMainPagePlayerLimit);
    }
    return 0;
}

float QPMainPageView::heightForRow(vk::TableView* table, vk::IndexPath const&)
{
    // In a turned table the row height is the cell's extent along the page. The screenshot's gap
    // is part of this value, as the cell's layoutSubviews() subtracts the padding from it.
    if (table == m_imageScrollView) return value(theme()->mainpage_screenshot_width());
    // The head button stays as wide as the head, so the extra 5 points become the gap to the next
    // one.
    if (table == m_userScrollView) return value(theme()->mainpage_user_head_width() + 5);
    return 0;
}

void QPMainPageView::willDisplayCell(vk::TableView*, vk::TableViewCell* cell, vk::IndexPath const&)
{
    // Undoes the table's own turn, so pictures and text stand upright.
    cell->setRotation(kQuarterTurn);
}

vk::TableViewCell* QPMainPageView::cellForRow(vk::TableView* table, vk::IndexPath const& path)
{
    QPImagePool* pool = QPImagePool::shareImagePool();
    if (table == m_imageScrollView) {
        auto* cell = dynamic_cast<QPMainPageScreenshotCell*>(
            table->dequeueReusableCellWithIdentifier(kMainPageScreenshotCellId));
        if (!cell) {
            cell = QPMainPageScreenshotCell::initWithRow(path.row, kMainPageScreenshotCellId);
            cell->setSelectionStyle(vk::TableViewCellSelectionStyle_None);
            cell->setDelegate(this);
        }
        // Needed for reused cells, whose row is still the one they had before; a tap would
        // otherwise open the wrong entry.
        cell->setRow(path.row);
        resetHead(cell->headBtn());
        // The old picture and text are cleared before the lookup, so a reused cell shows neither
        // while the new picture loads or when the list has no entry for this row.
        cell->imageBtn()->setImage(nullptr);
        cell->label()->setText("");
        if (QPGameImage* image = entryAt(store()->gameLivenessImages(), path.row)) {
            pool->loadImage(image->urlString, cell->imageBtn());
            if (image->creator) pool->loadImage(image->creator->headurl, cell->headBtn());
            cell->label()->setText(image->description);
        }
        return cell;
    }
    if (table == m_userScrollView) {
        auto* cell =
            dynamic_cast<QPMainPageUserHeadCell*>(table->dequeueReusableCellWithIdentifier(kMainPagePlayerCellId));
        if (!cell) {
            cell = QPMainPageUserHeadCell::initWithRow(path.row, kMainPagePlayerCellId);
            cell->setSelectionStyle(vk::TableViewCellSelectionStyle_None);
            cell->setDelegate(this);
        }
        cell->setRow(path.row);
        resetHead(cell->headBtn());
        if (QPUser* user = entryAt(store()->gameLivenessPlayer(), path.row))
            pool->loadImage(user->headurl, cell->headBtn());
        return cell;
    }
    return nullptr;
}

// ---- taps ----

void QPMainPageView::openProfile(QPUser* user)
{
    // Callers may pass null, for an entry without a user or a row that has left the list; nothing
    // opens then.
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!user || !stack) return;
    const QPUIProperty* t = theme();
    QPPageArgs args;
    args.model = user;
    QPBaseView* profile =
        makePage("profile", vk::Rect(0, 0, value(t->right_container_width()), value(t->container_height())), args);
    if (!profile) return;
    // makePage() returns the base type, so the follow delegate is set just when the page really is
    // a profile view, and before it goes on the stack.
    if (auto* page = dynamic_cast<QPProfileView*>(profile)) page->setFollowDelegate(followDelegate());
    stack->pushView(profile);
}

void QPMainPageView::didMainPageDiscussionViewHead(int row)
{
    QPDiscussion* discussion = entryAt(store()->livenessDiscussions(), row);
    if (discussion) openProfile(discussion->user.get());
}

void QPMainPageView::didMainPageScreenshotViewHead(int row)
{
    QPGameImage* image = entryAt(store()->gameLivenessImages(), row);
    if (image) openProfile(image->creator.get());
}

void QPMainPageView::didLivenessHead(int row)
{
    // Applies the same limit as numberOfRows(), so a row beyond the heads shown opens nothing even
    // if the list is longer.
    if (row >= kMainPagePlayerLimit) return;
    openProfile(entryAt(store()->gameLivenessPlayer(), row));
}

void QPMainPageView::didMainPageScreenshot(int row)
{
    // A row that left the list (the strip shrank) opens nothing.
    if (!entryAt(store()->gameLivenessImages(), row)) return;
    // Set at each opening rather than once in initUI(), because the getters may fall back to the
    // panel link that is current now.
    m_photoView->setShareDelegate(shareDelegate());
    m_photoView->setLoginDelegate(loginDelegate());
    m_photoView->show(row);
}

QPList<QPGameImage> QPMainPageView::gameImageListForPhotoView(QPPhotoView*)
{
    // The same list that feeds the screenshot strip, so the row given to show() refers to the
    // picture that was tapped.
    return store()->gameLivenessImages();
}

}  // namespace qp

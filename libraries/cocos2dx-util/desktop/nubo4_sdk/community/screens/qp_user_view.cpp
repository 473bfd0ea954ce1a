/*
 * Shows a game's players as a grid under a header with their total, with a pull-down refresh above
 * the rows and a load-more footer below them. The first appearance or a pull files a request with
 * m_requests, and the completion handlers read the resulting list from the shared data center,
 * since the page keeps no copy. They then refit the column count, reload the grid and settle the
 * two pull views, in that order. Cells know their row and column, and both drawing and taps turn
 * these into a list index through m_maxCols. The row height is worked out apart from the cell's
 * own layout, so the two formulas must stay in step.
 */
#include "qp/qp_user_view.h"

#include <algorithm>

#include <json/value.h>

#include "platform/platform.h"
#include "qp/qp_analysis.h"
#include "qp/qp_data_center.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_profile_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "qp_player_parts.h"
#include "vk/button.h"
#include "vk/image_view.h"
#include "vk/label.h"

namespace qp {

namespace {

constexpr const char* kCellLine = "player_cell_right_line.png";
constexpr const char* kCellBottomLine = "player_cell_bottom_line.png";
// The text whose height sets the grid's label lines.
constexpr const char* kMeasureText = "匿名";
// Shared by the first-page and next-page requests, so that the page numbers count in the same
// steps.
constexpr int kPageSize = 12;

// Both the cell width and the grid's overhang use this value, so the columns fill the grid exactly
// as wide as the dividers require.
int lineWidth()
{
    return static_cast<int>(sizeOf(bundleImage(kCellLine)).width);
}

QPDataCenter* store()
{
    return QPDataCenter::shareDataCenter();
}

}  // namespace

// ---- QPHeadCell ----

QPHeadCell* QPHeadCell::init()
{
    auto* cell = new QPHeadCell();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int cols = theme->player_cols();
    const int L = lineWidth();
    // This must give the same width as calcCellSize, which divides the grid's width by the
    // columns. With a container 500 wide, padding 10, a line of 2 and 4 columns, both get 484 / 4
    // = 121. Zero columns give a width of 0 instead of a division by zero.
    const int cw = cols > 0
                       ? static_cast<int>(
                             static_cast<float>((theme->right_container_width() - 2 * theme->user_padding()) + 2 * L) /
                             static_cast<float>(cols))
                       : 0;
    const float space = static_cast<float>(theme->user_cell_space());
    const float labelSpace = static_cast<float>(theme->user_cell_label_space());
    // A provisional square; the real height is set once both labels have been placed.
    cell->setFrame(vk::Rect(0, 0, static_cast<float>(cw), static_cast<float>(cw)));

    // The head's side depends on the column count: a cell 121 wide in 4 columns gives 242 / 4 = 60
    // after integer division, about half the cell.
    const float side = cols > 0 ? static_cast<float>((2 * cw) / cols) : 0.f;
    vk::Button* head = vk::Button::create(vk::Rect(space, space, side, side));
    head->setClipsToBounds(true);
    head->setCornerRadius(2);
    head->setBorderWidth(2);
    head->setBorderColor(vk::Color::white());
    head->addTarget(cell, menu_selector(QPHeadCell::clickThumbail), vk::ControlEvent_TouchUpInside);
    cell->addSubview(head);
    cell->m_thumbnail = head;

    auto addLabel = [&](float y, const std::optional<vk::Font>& font, const vk::Color& colour) {
        // The height comes from a fixed text and not from the player's name, so the cells share
        // one height that can be known before there is any data.
        const float height = textHeight(kMeasureText, font);
        vk::Label* label =
            vk::Label::create(vk::Rect(0, static_cast<float>(static_cast<int>(y)), static_cast<float>(cw), height));
        if (font) label->setFont(*font);
        label->setTextColor(colour);
        label->setTextAlignment(vk::TextAlignment_Center);
        label->setBackgroundColor(vk::Color::clear());
        cell->addSubview(label);
        return label;
    };
    cell->m_nickNameLabel =
        addLabel(space + side + labelSpace, theme->player_nickname_font(), theme->player_nickname_fontcolor());
    const vk::Rect nick = cell->m_nickNameLabel->frame();
    cell->m_addressLabel = addLabel(nick.origin.y + nick.size.height + labelSpace, theme->player_address_font(),
                                    theme->player_address_fontcolor());
    const vk::Rect address = cell->m_addressLabel->frame();
    // The sum has to match the height in calcCellSize, or rows would overlap or leave gaps. The
    // divider images below are placed from it, so they can't be created earlier.
    const float height = static_cast<float>(static_cast<int>(address.origin.y + address.size.height + labelSpace));
    cell->setFrame(vk::Rect(0, 0, static_cast<float>(cw), height));

    vk::Image* bottomLine = bundleImage(kCellBottomLine);
    const float bottomH = sizeOf(bottomLine).height;
    cell->addSubview(vk::ImageView::create(vk::Rect(0, height - bottomH, static_cast<float>(cw), bottomH), bottomLine));
    cell->addSubview(vk::ImageView::create(vk::Rect(static_cast<float>(cw - L), 0, static_cast<float>(L), height),
                                           bundleImage(kCellLine)));
    cell->autorelease();
    return cell;
}

void QPHeadCell::clickThumbail(cocos2d::CCObject*)
{
    // The row and column are those last given by cellAt, so a reused cell reports its present
    // place and not its earlier one.
    if (m_headDelegate) m_headDelegate->clickCellHead(m_row, m_column);
}

// ---- QPUserView ----

QPUserView* QPUserView::initWithFrame(const vk::Rect& frame)
{
    auto* page = new QPUserView();
    page->setFrame(frame);
    page->initUI();
    page->m_isFirstShow = true;
    page->autorelease();
    return page;
}

QPUserView::~QPUserView() = default;

void QPUserView::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float CH = static_cast<float>(theme->container_height());
    const float hh = static_cast<float>(theme->right_container_header_hegiht());
    const float pad = static_cast<float>(theme->user_padding());

    addPageBackground(this);
    vk::ImageView* header = vk::ImageView::create(vk::Rect(0, 0, W, hh), bundleImage("right_header_bg.png"));
    m_topLabel = vk::Label::create(vk::Rect(static_cast<float>(theme->player_horizontal_spacing()), 0, W, hh),
                                   "0" + QPUtils::loadString("s_person_numbers"));
    if (std::optional<vk::Font> font = theme->player_toplabel_font()) m_topLabel->setFont(*font);
    m_topLabel->setTextColor(theme->player_toplabel_fontcolor());
    m_topLabel->setBackgroundColor(vk::Color::clear());
    header->addSubview(m_topLabel);
    addSubview(header);

    // Has to be set before calcCellSize runs, because the head's height is divided by it there.
    m_maxCols = theme->player_cols();

    vk::View* box = vk::View::create(vk::Rect(pad, hh, W - 2 * pad, CH - hh));
    box->setClipsToBounds(true);
    box->setBackgroundColor(vk::Color::clear());
    addSubview(box);
    // The grid reaches one line width past both sides of the box, so that the cells' right
    // lines split the columns and the last one lies outside.
    const float L = static_cast<float>(lineWidth());
    const vk::Size boxSize = box->frame().size;
    m_gridView = vk::GridView::create(vk::Rect(-L, 0, boxSize.width + 2 * L, boxSize.height));
    m_gridView->setBackgroundColor(vk::Color::clear());
    m_gridView->setGridDataSource(this);
    m_gridView->setGridDelegate(this);
    box->addSubview(m_gridView);
    calcCellSize(static_cast<int>(m_gridView->frame().size.width));

    const vk::Size gridSize = m_gridView->frame().size;
    // The refresh header is as tall as the grid and sits directly above the content, so it stays
    // out of sight until the list is pulled down past its top.
    m_refreshHeaderView =
        vk::RefreshHeaderView::create(vk::Rect(0, -gridSize.height, frame().size.width, gridSize.height));
    m_refreshHeaderView->setDelegate(this);
    m_gridView->addSubview(m_refreshHeaderView);
    m_refreshHeaderView->refreshLastUpdated();
    m_loadMoreTableFooter =
        vk::LoadMoreFooterView::create(vk::Rect(0, m_gridView->contentSize().height, gridSize.width, gridSize.height));
    m_loadMoreTableFooter->setBackgroundColor(vk::Color::clear());
    m_loadMoreTableFooter->setDelegate(this);
    // There is nothing more to load until an answer has set m_hasMore; doneLoadingTableViewData
    // then corrects this.
    m_loadMoreTableFooter->setEnded(true);
    m_gridView->addSubview(m_loadMoreTableFooter);
    m_gridView->reloadGrid();
}

// Works out the size of a cell without building one, by adding up the same parts that
// QPHeadCell::init stacks. With a nickname line of 16, a head of 60, a cell space of 8, an address
// line of 14 and a label space of 4, the height is 16 + 60 + 8 + 14 + 12 = 110. A change to the
// cell's layout needs the same change here.
void QPUserView::calcCellSize(int gridWidth)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int cols = theme->player_cols();
    const int cw = cols > 0 ? gridWidth / cols : 0;
    const int nickH = static_cast<int>(textHeight(kMeasureText, theme->player_nickname_font()));
    const int addressH = static_cast<int>(textHeight(kMeasureText, theme->player_address_font()));
    const int head = m_maxCols > 0 ? (2 * cw) / m_maxCols : 0;
    m_cellsize = vk::Size(static_cast<float>(cw), static_cast<float>(nickH + head + theme->user_cell_space() +
                                                                     addressH + 3 * theme->user_cell_label_space()));
}

void QPUserView::viewWillAppear()
{
    // Later appearances keep the list already loaded and ask again just when getPlayerComplete has
    // set the flag after a failure. The analysis event is sent on each appearance all the same.
    if (m_isFirstShow) {
        m_requests.request(QPListRequests::FirstPage);
        m_isFirstShow = false;
    }
    QPAnalysis::event(kUserTabEvent);
}

// A delegate set on this page wins; otherwise the panel link's current one is used.
FollowDelegate* QPUserView::followDelegate() const
{
    if (m_followDelegate) return m_followDelegate;
    return QPPanelLink::current();
}

// Asks for the first page. Numbers are put into the request as strings, and the answer arrives in
// getPlayerComplete.
void QPUserView::updatePlayer()
{
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = "1";
    parameters["pagesize"] = std::to_string(kPageSize);
    parameters["sortby"] = "0";
    parameters["sorttype"] = "0";
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    QPProtocolEngine::shareQPProtocolEngine()->reqGamePlayerList(parameters, this, &QPUserView::getPlayerComplete);
}

void QPUserView::morePlayer()
{
    Json::Value parameters(Json::objectValue);
    // The page number comes from the store, so the view has no counter of its own to keep in step
    // with the list.
    parameters["pageindex"] = std::to_string(store()->playerIndexPage());
    parameters["pagesize"] = std::to_string(kPageSize);
    parameters["sortby"] = "0";
    parameters["sorttype"] = "0";
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    QPProtocolEngine::shareQPProtocolEngine()->reqGamePlayerList(parameters, this, &QPUserView::getMorePlayerComplete);
}

// Narrows the grid when there are fewer players than columns, so that cellAt and clickCellHead
// count with the width really in use. With 4 theme columns, 3 players give 3 columns and no
// players give 0. From 0, an answer with 9 players brings it back to min(9, 4) = 4.
void QPUserView::fitColumns(int n)
{
    const int cols = QPUIProperty::shareUIProperty()->player_cols();
    // A negative column count in the theme is treated as 0.
    if (m_maxCols == 0 && n > 0) m_maxCols = std::min(n, std::max(cols, 0));
    if (n < m_maxCols) m_maxCols = n;
}

void QPUserView::getPlayerComplete(int errorCode, const std::string& errorMsg)
{
    vk::CallGuard keep(this);
    if (errorCode != 0) {
        // With no players to show, the header says the list could not be had rather than
        // counting none.
        if (store()->gamePlayer().empty()) m_topLabel->setText(QPUtils::loadString("s_net_error"));
        // The next appearance asks again, so a server that came back is seen without a pull.
        m_isFirstShow = true;
        doneLoadingTableViewData();
        showDelayTip(this, errorMsg);
    } else {
        m_topLabel->setText(formatText(QPUtils::loadString("s_play_count"), {store()->playerTotal()}));
        const int n = static_cast<int>(store()->gamePlayer().size());
        // The columns are refitted before reloadGrid, which asks for the column count and cells.
        fitColumns(n);
        // With 12 of 30 players loaded there is more to fetch; with 30 of 30 the footer is marked
        // as ended. This must be set before doneLoadingTableViewData, which passes it on to the
        // footer.
        m_hasMore = n < store()->playerTotal();
        m_gridView->reloadGrid();
        doneLoadingTableViewData();
    }
    // Reached after success and failure alike, so a failed request is also reported as answered to
    // m_requests.
    m_requests.answered();
}

// Works like getPlayerComplete but leaves the header's total alone. On failure the loaded rows and
// m_hasMore stay as they were, so the footer can still offer the next page.
void QPUserView::getMorePlayerComplete(int errorCode, const std::string& errorMsg)
{
    vk::CallGuard keep(this);
    if (errorCode != 0) {
        doneLoadMoreTableViewData();
        showDelayTip(this, errorMsg);
    } else {
        const int n = static_cast<int>(store()->gamePlayer().size());
        fitColumns(n);
        m_hasMore = n < store()->playerTotal();
        m_gridView->reloadGrid();
        doneLoadMoreTableViewData();
    }
    m_requests.answered();
}

void QPUserView::reloadTableViewDataSource()
{
    // Set before the request is filed, because pullViewIsLoading reports this flag to the refresh
    // header.
    m_reloading = true;
    m_requests.request(QPListRequests::FirstPage);
}

// Ends a refresh after either outcome. The flag is cleared before the header is told, so that a
// question about loading from inside that call gets the new state.
void QPUserView::doneLoadingTableViewData()
{
    m_reloading = false;
    m_refreshHeaderView->dataSourceDidFinishLoading(m_gridView);
    m_loadMoreTableFooter->setEnded(!m_hasMore);
    // New rows: the footer goes below the last one (it was placed over an empty grid).
    m_loadMoreTableFooter->scrollViewDidScroll(m_gridView);
}

void QPUserView::loadMoreTableViewDataSource()
{
    // Kept apart from m_reloading, so each pull view is told about its own load and not the
    // other's.
    m_loadingMore = true;
    m_requests.request(QPListRequests::NextPage);
}

void QPUserView::doneLoadMoreTableViewData()
{
    m_loadingMore = false;
    m_loadMoreTableFooter->dataSourceDidFinishLoading(m_gridView);
    m_loadMoreTableFooter->setEnded(!m_hasMore);
}

int QPUserView::numberOfColumns(vk::GridView*)
{
    return m_maxCols;
}

int QPUserView::numberOfCells(vk::GridView*)
{
    // Read straight from the store, so the grid has to be reloaded whenever the list there has
    // changed.
    return static_cast<int>(store()->gamePlayer().size());
}

float QPUserView::columnWidth(vk::GridView*)
{
    // The width was fixed for the theme's full column count, so a grid narrowed by fitColumns
    // keeps its cell width and does not stretch the cells.
    return m_cellsize.width;
}

float QPUserView::rowHeight(vk::GridView*)
{
    return m_cellsize.height;
}

vk::GridViewCell* QPUserView::cellAt(vk::GridView* grid, int row, int column)
{
    // The cast gives null when the grid has no cell to reuse, and a new one is built then.
    auto* cell = dynamic_cast<QPHeadCell*>(grid->dequeueReusableCell(QPHeadCell::kReuseIdentifier));
    if (!cell) {
        cell = QPHeadCell::init();
        cell->setBackgroundColor(vk::Color::clear());
        cell->setUserInteractionEnabled(true);
    }
    cell->setHeadDelegate(this);
    // Needed for reused cells too, since a tap reports the row and column stored here.
    cell->setPosition(row, column);
    const auto& players = store()->gamePlayer();
    // Players fill the grid row by row: with 4 columns, row 2 and column 1 give index 9. In a last
    // row that isn't full the index can pass the end of the list, which the next line checks.
    const size_t index =
        static_cast<size_t>(row) * static_cast<size_t>(std::max(m_maxCols, 0)) + static_cast<size_t>(column);
    const QPUser* player = index < players.size() ? players[index].get() : nullptr;
    if (!player) return cell;
    cell->nickNameLabel()->setText(player->nickname);
    const std::string place = placeOf(*player);
    cell->addressLabel()->setText(place.empty() ? QPUtils::loadString("s_unknown_city") : place);
    // A reused cell still shows the previous player's picture, so the default head is put back and
    // the image cleared before the new one is loaded.
    cell->thumbnail()->setBackgroundImage(bundleImage(QPImagePool::kDefaultHead));
    cell->thumbnail()->setImage(nullptr);
    QPImagePool::shareImagePool()->loadImage(player->headurl, cell->thumbnail());
    return cell;
}

void QPUserView::clickCellHead(int row, int columnIndex)
{
    const auto& players = store()->gamePlayer();
    // Negative values must be refused before the casts to size_t, which would turn them into huge
    // indexes.
    if (row < 0 || columnIndex < 0 || m_maxCols <= 0) return;
    const size_t index = static_cast<size_t>(row) * static_cast<size_t>(m_maxCols) + static_cast<size_t>(columnIndex);
    if (index >= players.size() || !players[index]) return;
    // Profiles can be pushed just when the page sits directly in a stack view; under another
    // parent the tap does nothing.
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPProfileView* profile =
        QPProfileView::initWithFrame(vk::Rect(0, 0, static_cast<float>(theme->right_container_width()),
                                              static_cast<float>(theme->container_height())),
                                     players[index].get());
    profile->setFollowDelegate(m_followDelegate);
    stack->pushView(profile);
}

void QPUserView::scrollViewDidScroll(vk::ScrollView* scrollView)
{
    // A negative offset means the list is pulled down past its top, which concerns the refresh
    // header. Other scrolling concerns the footer, and just while there are more players to fetch.
    if (scrollView->contentOffset().y < 0) {
        m_refreshHeaderView->scrollViewDidScroll(scrollView);
    } else if (m_hasMore) {
        m_loadMoreTableFooter->scrollViewDidScroll(scrollView);
    }
}

void QPUserView::scrollViewDidEndDragging(vk::ScrollView* scrollView, bool)
{
    // Splits the end of a drag in the same way as scrollViewDidScroll, so the view that followed
    // the drag is also the one that learns of its end.
    if (scrollView->contentOffset().y < 0) {
        m_refreshHeaderView->scrollViewDidEndDragging(scrollView);
    } else if (m_hasMore) {
        m_loadMoreTableFooter->scrollViewDidEndDragging(scrollView);
    }
}

void QPUserView::pullViewDidTrigger(vk::PullView* view)
{
    if (view == m_refreshHeaderView) {
        reloadTableViewDataSource();
    } else if (view == m_loadMoreTableFooter) {
        loadMoreTableViewDataSource();
    }
}

bool QPUserView::pullViewIsLoading(vk::PullView* view)
{
    // Any view other than the refresh header gets the load-more state.
    return view == m_refreshHeaderView ? m_reloading : m_loadingMore;
}

std::string QPUserView::pullViewLastUpdated(vk::PullView*)
{
    // No time of the last load is stored; the text gives the local time at the moment the view
    // asks.
    const platform::LocalDateTime t = platform::wallClock().localTime();
    return formatDatePattern("yyyy-MM-dd HH:mm", t.year, t.month, t.day, t.hour, t.minute);
}

}  // namespace qp

/*
 * Shows the community's discussions as a table with a search bar, pull-to-refresh, load-more and a
 * button for writing a new one. Requests go out through the protocol engine; their completion
 * methods take no rows but reload the table from the shared data center, which holds both the game
 * list and the search results. One flag for the whole process picks the list in use, so it must
 * change together with a reload. Refresh and load-more take turns: a pull made while the other
 * runs is remembered and sent when that one finishes. Taps on rows, heads and the footer button
 * push further pages on the enclosing stack.
 */
#include "qp/qp_discussion_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

#include "platform/platform.h"
#include "qp/qp_account_fields.h"
#include "qp/qp_analysis.h"
#include "qp/qp_data_center.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_pages.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_pic_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_reply_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "qp_footer_button.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace qp {

namespace {

// Shared by all instances of the page and readable from outside through isSearchDiscussion. It
// says which list a row number refers to.
bool g_isSearchDiscussion = false;

constexpr const char* kCellIdentifier = "cell";
constexpr const char* kSwitchingTabEvent = "sdk_community_switchingtab_topic";

bool contains(const QPList<QPDiscussion>& list, int row)
{
    return row >= 0 && static_cast<size_t>(row) < list.size();
}

// Returns 0 both for a stored 0 and for a missing or differently typed entry, so callers have to
// look at found to tell them apart.
long long userInfoInt(const vk::UserInfo& info, const char* key, bool* found)
{
    auto it = info.find(key);
    if (it != info.end()) {
        if (const long long* number = std::get_if<long long>(&it->second)) {
            *found = true;
            return *number;
        }
    }
    *found = false;
    return 0;
}

}  // namespace

bool QPDiscussionView::isSearchDiscussion()
{
    return g_isSearchDiscussion;
}

// Changes the flag only and reloads nothing, so a table already on screen keeps its rows until its
// next reload.
void QPDiscussionView::resetSearchMode()
{
    g_isSearchDiscussion = false;
}

QPDiscussionView* QPDiscussionView::initWithFrame(const vk::Rect& frame)
{
    auto* page = new QPDiscussionView();
    page->setFrame(frame);
    // A new list starts with an empty search bar: the game list is the list in use.
    g_isSearchDiscussion = false;
    auto& centre = vk::NotificationCenter::shared();
    centre.addObserver(page, notification_selector(QPDiscussionView::keyboardWillHide),
                       vk::kKeyboardDidHideNotification);
    centre.addObserver(page, notification_selector(QPDiscussionView::parlosdk_creatreplysuccess),
                       kCreatReplySuccessNotification);
    centre.addObserver(page, notification_selector(QPDiscussionView::discussionDeleted),
                       kDiscussionDeletedNotification);
    // The order is fixed: initUI creates the table, and searchBar then hangs the search bar and
    // the pull views on it.
    page->initUI();
    page->searchBar();
    // The store's cached first page shows until the server answers (or when it cannot).
    if (!QPDataCenter::shareDataCenter()->gameDiscussions().empty()) {
        page->showCount(QPDataCenter::shareDataCenter()->discussionTotal());
        page->reloadRows();
    }
    page->autorelease();
    return page;
}

QPDiscussionView::~QPDiscussionView()
{
    // The dispatcher holds its callbacks weakly: a reply after this never reaches the page.
    vk::NotificationCenter::shared().removeObserver(this);
    if (m_tableView) m_tableView->release();
    if (m_topLabel) m_topLabel->release();
}

void QPDiscussionView::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPImagePool* pool = QPImagePool::shareImagePool();
    const float W = static_cast<float>(theme->right_container_width());
    const float Hh = static_cast<float>(theme->right_container_header_hegiht());
    const float Hf = static_cast<float>(theme->right_container_footer_height());
    const float H = static_cast<float>(theme->container_height());
    const float p = static_cast<float>(theme->discussion_padding());
    const float s = static_cast<float>(theme->discussion_horizontal_spacing());

    addPageBackground(this);

    vk::ImageView* header =
        vk::ImageView::create(vk::Rect(0, 0, W, Hh), pool->DOVAVImageForName("right_header_bg.png"));
    addSubview(header);
    m_topLabel = vk::Label::create(vk::Rect(s, 0, W - 2 * s, Hh));
    // The extra reference is the page's own and is given back in the destructor; the header view's
    // hold on the label is separate.
    m_topLabel->retain();
    m_topLabel->setBackgroundColor(vk::Color::clear());
    if (auto font = theme->discussion_toplabel_font()) m_topLabel->setFont(*font);
    m_topLabel->setTextColor(theme->discussion_toplabel_fontcolor());
    header->addSubview(m_topLabel);

    // The table fills what header and footer leave. With a container height of 600, a header of 40
    // and a footer of 50, it is 510 high and ends at 550, where the footer button starts.
    m_tableView = QPPullPaging::createTable(this, vk::Rect(p, Hh, W - 2 * p, H - Hh - Hf), this, this);

    m_bottomButton = addFooterButton(this, m_tableView->frame().maxY(), "create_discussion_btn.png",
                                     QPUtils::loadString("s_create_discussion"), FooterTitle::ShrinkToFit, this,
                                     menu_selector(QPDiscussionView::clickBottomBtn));
}

void QPDiscussionView::searchBar()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float p = static_cast<float>(theme->discussion_padding());
    vk::SearchBar* bar = vk::SearchBar::create(vk::Rect(0, 0, W - 2 * p, 44));
    bar->setTag(kDiscussionSearchBarTag);
    bar->backgroundView()->setImage(QPImagePool::shareImagePool()->DOVAVImageForName("right_container_bg.png"));
    bar->setDelegate(this);
    m_tableView->setTableHeaderView(bar);
    // A search that succeeded removes the header and sets it to null, so null is the sign that one
    // may be added without doubling it.
    if (!m_pull.header) addRefreshHeader();

    m_pull.addFooter(m_tableView, this);
}

void QPDiscussionView::addRefreshHeader()
{
    m_pull.addHeader(m_tableView, frame().size.width, this);
    m_pull.header->refreshLastUpdated();
}

vk::SearchBar* QPDiscussionView::searchBarView() const
{
    // The tag lookup is not const, hence the cast; the result is null when no search bar carries
    // the tag.
    return dynamic_cast<vk::SearchBar*>(const_cast<QPDiscussionView*>(this)->viewWithTag(kDiscussionSearchBarTag));
}

LoginDelegate* QPDiscussionView::loginDelegate() const
{
    // The fallback is looked up at each call and not stored, so a panel that changes later is
    // picked up.
    return m_loginDelegate ? m_loginDelegate : QPPanelLink::current();
}

FollowDelegate* QPDiscussionView::followDelegate() const
{
    return m_followDelegate ? m_followDelegate : QPPanelLink::current();
}

// discussionAt resolves its rows through this. numberOfRows makes the same choice on its own, so
// the two must stay in step or row numbers would point into the wrong list.
const QPList<QPDiscussion>& QPDiscussionView::listInUse() const
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    return g_isSearchDiscussion ? store->gameSearchDiscussions() : store->gameDiscussions();
}

// Null for a negative row or one past the end. Callers rely on this, as the store may have changed
// since the table last asked for its rows.
QPDiscussion* QPDiscussionView::discussionAt(int row) const
{
    const QPList<QPDiscussion>& list = listInUse();
    return contains(list, row) ? list[static_cast<size_t>(row)].get() : nullptr;
}

void QPDiscussionView::setSearchMode(bool on)
{
    const bool changed = on != g_isSearchDiscussion;
    g_isSearchDiscussion = on;
    // The rows shown must always be those of the list the lookups use.
    if (changed) m_tableView->reloadData();
}

void QPDiscussionView::showCount(int count)
{
    m_topLabel->setText(formatText(QPUtils::loadString("s_discussion_count"), {count}));
}

void QPDiscussionView::reloadRows()
{
    m_tableView->reloadData();
    // Placed at the content's end (or below the rows in sight), not where the first layout left it.
    if (m_pull.footer) m_pull.footer->scrollViewDidScroll(m_tableView);
}

// The list is requested on the first appearance only, unless a failed answer clears m_isRun; the
// analysis event is sent on every appearance.
void QPDiscussionView::viewWillAppear()
{
    if (!m_isRun) {
        updateDiscussion();
        m_isRun = true;
    }
    QPAnalysis::event(kSwitchingTabEvent);
}

// ---- requests

Json::Value QPDiscussionView::listParameters(int pageIndex) const
{
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = std::to_string(pageIndex);
    parameters["pagesize"] = std::to_string(kPageSize);
    parameters["game_id"] = QPUtils::getCommunity_Gameid();
    parameters["sizetype"] = QPProtocolEngine::sizeType();
    parameters["displayRelyCount"] = "0";
    return parameters;
}

void QPDiscussionView::updateDiscussion()
{
    // Stops only when both flags are up. Testing reloading alone would block the pull itself,
    // because reloadTableViewDataSource raises that flag before it calls this.
    if (m_pull.loadingMore && m_pull.reloading) return;
    Json::Value parameters = listParameters(1);
    QPProtocolEngine::shareQPProtocolEngine()->reqDiscussionList(parameters, this,
                                                                 &QPDiscussionView::getDiscussionComplete);
}

void QPDiscussionView::moreDiscussion()
{
    if (m_pull.loadingMore && m_pull.reloading) return;
    // The page number comes from the store, so it follows what the store has loaded, not a counter
    // kept here.
    Json::Value parameters = listParameters(QPDataCenter::shareDataCenter()->discussionCurrentIndexPage());
    QPProtocolEngine::shareQPProtocolEngine()->reqDiscussionList(parameters, this,
                                                                 &QPDiscussionView::getMoreDiscussionComplete);
}

// Asks for the first page only; numberOfRows reports nothing more to load while the search list is
// in use.
void QPDiscussionView::searchDiscussion(const std::string& keyword)
{
    if (m_pull.loadingMore && m_pull.reloading) return;
    showLoading(this);
    Json::Value parameters = listParameters(1);
    parameters["keyword"] = keyword;
    QPProtocolEngine::shareQPProtocolEngine()->reqSearchDiscussionList(parameters, this,
                                                                       &QPDiscussionView::getSearchDiscussionComplete);
}

void QPDiscussionView::getDiscussionComplete(int code, const std::string& errorMsg)
{
    hideLoading(this);
    if (code != 0) {
        // The next appearance asks again, so a server that came back is seen without a pull.
        m_isRun = false;
        // Runs on failure too, so that the pull view closes and a waiting load-more is still sent.
        doneLoadingTableViewData();
        showDelayTip(this, errorMsg);
        return;
    }
    showCount(QPDataCenter::shareDataCenter()->discussionTotal());
    reloadRows();
    // An empty list has no row 0 to scroll to.
    if (!listInUse().empty()) m_tableView->scrollToRow(vk::IndexPath(0, 0), vk::TableViewScrollPosition_Top, true);
    // Comes last because it may send a waiting load-more, whose page number is read from the store
    // this answer has just updated.
    doneLoadingTableViewData();
}

void QPDiscussionView::getMoreDiscussionComplete(int code, const std::string& errorMsg)
{
    if (code != 0) {
        doneLoadMoreTableViewData();
        showDelayTip(this, errorMsg);
        return;
    }
    // The rows are reloaded before the load-more is ended, since ending it may start the waiting
    // refresh.
    reloadRows();
    doneLoadMoreTableViewData();
}

void QPDiscussionView::getSearchDiscussionComplete(int code, const std::string& errorMsg)
{
    // The overlay put up by searchDiscussion goes on both outcomes. After an error the flag, the
    // header and the rows stay as they were.
    hideLoading(this);
    if (code != 0) {
        showDelayTip(this, errorMsg);
        return;
    }
    // Set here as well as while typing: clearing the text during the request turns the flag off,
    // and the count and rows below must both come from the results.
    g_isSearchDiscussion = true;
    // Pull-to-refresh reloads the game list, so its header is taken away while results are shown;
    // the cancel button brings it back.
    if (m_pull.header) {
        m_pull.header->removeFromSuperview();
        m_pull.header = nullptr;
    }
    const size_t results = QPDataCenter::shareDataCenter()->gameSearchDiscussions().size();
    showCount(static_cast<int>(results));
    m_tableView->reloadData();
    doneLoadingTableViewData();
    if (results == 0) showDelayTip(this, QPUtils::loadString("s_discussion_search_noresult"));
}

// ---- footer and writing

void QPDiscussionView::openPage(const std::string& name, cocos2d::CCObject* model, int index, int type)
{
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const vk::Rect frame(0, 0, static_cast<float>(theme->right_container_width()),
                         static_cast<float>(theme->container_height()));
    QPBaseView* page = makePage(name, frame, QPPageArgs{model, index, type});
    if (!page) {
        page = QPBaseView::create(frame);
        page->setBackgroundColor(theme->right_container_bgcolor());
    }
    // The thread asks the list's delegates, and hands the login delegate on to its writer.
    if (auto* thread = dynamic_cast<QPReplyView*>(page)) {
        // Hands on the members as they are, not the result of loginDelegate(), so an unset
        // delegate stays null instead of being tied to the panel current now.
        thread->setLoginDelegate(m_loginDelegate);
        thread->setFollowDelegate(m_followDelegate);
    }
    stack->pushView(page);
}

void QPDiscussionView::clickBottomBtn(cocos2d::CCObject*)
{
    const QPRef<QPCurrentUser>& user = QPDataCenter::shareDataCenter()->currentUser();
    if (user && user->isLogined()) {
        // The page passes itself as the model so that the writer can call postDiscussionSuccess;
        // -1 stands for no row.
        openPage("write_discussion", this, -1);
        return;
    }
    // Only asks for the sign-in. The writing page is not opened afterwards from here.
    if (LoginDelegate* login = loginDelegate()) login->willLogin(this);
}

void QPDiscussionView::postDiscussionSuccess()
{
    updateDiscussion();
}

// ---- notifications

void QPDiscussionView::keyboardWillHide(const vk::Notification&)
{
    vk::View* bar = viewWithTag(kDiscussionSearchBarTag);
    if (!bar) return;
    for (vk::View* view : bar->subviews()) {
        if (auto* button = dynamic_cast<vk::Button*>(view)) button->setEnabled(true);
    }
}

void QPDiscussionView::parlosdk_creatreplysuccess(const vk::Notification& notification)
{
    bool hasType = false;
    bool hasIndex = false;
    bool hasId = false;
    const long long type = userInfoInt(notification.userInfo, "qType", &hasType);
    const long long index = userInfoInt(notification.userInfo, "qIndex", &hasIndex);
    const long long id = userInfoInt(notification.userInfo, "qid", &hasId);
    // Type 1 is what didSelectRow passes when it opens a thread, so replies to threads opened with
    // another type are left alone.
    if (!hasType || !hasIndex || !hasId || type != 1) return;
    // Checked before the cast below, which would otherwise turn a large number into some other
    // row.
    if (index < 0 || index > INT32_MAX) return;
    QPDiscussion* discussion = discussionAt(static_cast<int>(index));
    // The list may have changed while the thread was open. If it was opened from row 3 and a
    // refresh has since put another discussion there, the ids differ and the label is not touched.
    if (!discussion || discussion->questionId != id) return;
    auto* cell = dynamic_cast<QPDiscussionCell*>(m_tableView->cellForRow(vk::IndexPath(0, static_cast<int>(index))));
    // Shows the count the discussion holds at this moment and adds nothing itself, so the count
    // has to be raised before the notification is posted.
    if (cell) cell->replycountLabel()->setText(replyCountText(discussion->replyTotalCount));
}

// Removes nothing itself: the total and the rows are read again from the store, which must already
// be without the discussion.
void QPDiscussionView::discussionDeleted(const vk::Notification&)
{
    showCount(QPDataCenter::shareDataCenter()->discussionTotal());
    reloadRows();
}

// A touch that ends on the page itself drops the search bar's keyboard.
void QPDiscussionView::touchesEnded(const vk::Touch& touch)
{
    QPBaseView::touchesEnded(touch);
    if (vk::View* bar = viewWithTag(kDiscussionSearchBarTag)) bar->resignFirstResponder();
}

// ---- pull-to-refresh and load-more

void QPDiscussionView::reloadTableViewDataSource()
{
    m_pull.reloading = true;
    // A load-more in flight first appends its page; the refresh follows it.
    if (m_pull.loadingMore) {
        m_refreshWaiting = true;
        return;
    }
    updateDiscussion();
}

// The mirror of reloadTableViewDataSource: the flag goes up at once, but with a refresh running
// the request waits for doneLoadingTableViewData.
void QPDiscussionView::loadMoreTableViewDataSource()
{
    m_pull.loadingMore = true;
    if (m_pull.reloading) {
        m_moreWaiting = true;
        return;
    }
    moreDiscussion();
}

void QPDiscussionView::doneLoadingTableViewData()
{
    // Has to come before the waiting load-more is sent: loadingMore is still up then, and
    // moreDiscussion sends nothing while both flags are.
    m_pull.doneRefresh(m_tableView);
    if (m_moreWaiting) {
        // Cleared before the request so that one pull leads to one request.
        m_moreWaiting = false;
        moreDiscussion();
    }
}

void QPDiscussionView::doneLoadMoreTableViewData()
{
    // Same order as for the refresh: the load-more is ended first, or updateDiscussion would find
    // both flags up and return.
    m_pull.doneMore(m_tableView);
    if (m_refreshWaiting) {
        m_refreshWaiting = false;
        updateDiscussion();
    }
}

void QPDiscussionView::pullViewDidTrigger(vk::PullView* view)
{
    switch (m_pull.pullOf(view)) {
    case QPPullPaging::Refresh: reloadTableViewDataSource(); break;
    case QPPullPaging::More: loadMoreTableViewDataSource(); break;
    case QPPullPaging::None: break;
    }
}

bool QPDiscussionView::pullViewIsLoading(vk::PullView* view)
{
    return m_pull.isLoading(view);
}

// Gives the local time at which it is asked, not the time of the last answer. tm_year counts from
// 1900 and tm_mon from 0, so 124 and 0 become 2024 and 01.
std::string QPDiscussionView::pullViewLastUpdated(vk::PullView*)
{
    const std::time_t now = static_cast<std::time_t>(platform::wallClock().now());
    std::tm local{};
    localtime_r(&now, &local);
    return formatDatePattern("yyyy-MM-dd HH:mm", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min);
}

void QPDiscussionView::scrollViewDidScroll(vk::ScrollView* scrollView)
{
    m_pull.didScroll(scrollView);
}

void QPDiscussionView::scrollViewDidEndDragging(vk::ScrollView* scrollView, bool)
{
    m_pull.didEndDragging(scrollView);
}

// ---- table

int QPDiscussionView::numberOfRows(vk::TableView*, int)
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    int count = 0;
    bool more = false;
    if (g_isSearchDiscussion) {
        count = static_cast<int>(store->gameSearchDiscussions().size());
    } else {
        count = static_cast<int>(store->gameDiscussions().size());
        more = count < store->discussionTotal();
    }
    m_pull.setHasMore(more);
    return count;
}

float QPDiscussionView::heightForRow(vk::TableView*, const vk::IndexPath& path)
{
    // A row without a discussion gets the height without images, matching the cell that cellForRow
    // returns for it.
    return discussionRowHeight(discussionAt(path.row));
}

vk::TableViewCell* QPDiscussionView::cellForRow(vk::TableView* table, const vk::IndexPath& path)
{
    auto* cell = dynamic_cast<QPDiscussionCell*>(table->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = QPDiscussionCell::initWithStyle(vk::TableViewCellStyle_Default, kCellIdentifier);
        cell->setSelectionStyle(vk::TableViewCellSelectionStyle_None);
        // Done once per cell, as reuse keeps the same page as delegate; the row number changes and
        // is set on each use.
        cell->setDelegate(this);
    }
    cell->setRow(path.row);
    QPDiscussion* discussion = discussionAt(path.row);
    if (!discussion) {
        // Removes a strip left from the cell's former row, which would not fit the lower row
        // height.
        cell->setImageWithUrls(std::nullopt);
        return cell;
    }
    const std::string nickname = discussion->user ? discussion->user->nickname : "";
    // A discussion may come without a user; name and head address are then empty.
    const std::string headurl = discussion->user ? discussion->user->headurl : "";
    cell->nicknameLabel()->setText(nickname);
    cell->timeLabel()->setText(discussion->createTime);
    cell->replycountLabel()->setText(replyCountText(discussion->replyTotalCount));
    cell->contentLabel()->setText(discussion->content);
    QPImagePool::shareImagePool()->loadHead(headurl, cell->headBtn());
    cell->setImageWithUrls(discussion->imageUrls);
    return cell;
}

void QPDiscussionView::didSelectRow(vk::TableView* table, const vk::IndexPath& path)
{
    if (vk::View* header = table->tableHeaderView()) header->resignFirstResponder();
    QPDiscussion* discussion = discussionAt(path.row);
    if (!discussion) return;
    // Row and type 1 travel with the thread so that parlosdk_creatreplysuccess can find this row
    // again after a reply.
    openPage("reply", discussion, path.row, 1);
}

// ---- cells

void QPDiscussionView::didHead(int row)
{
    QPDiscussion* discussion = discussionAt(row);
    if (!discussion || !discussion->user) return;
    openPage("profile", discussion->user.get(), row);
}

void QPDiscussionView::didScreenshot(int row, int index, vk::Button* view)
{
    QPDiscussion* discussion = discussionAt(row);
    // The index comes from the tag of a thumbnail built earlier, so it is checked against the
    // images the discussion has now.
    if (!discussion || !discussion->imageUrls || index < 0 ||
        static_cast<size_t>(index) >= discussion->imageUrls->size()) {
        return;
    }
    showPhotoZoom((*discussion->imageUrls)[static_cast<size_t>(index)], view);
}

// ---- search bar

bool QPDiscussionView::implements(vk::SearchBarDelegate::Op op) const
{
    return op == vk::SearchBarDelegate::Op_ShouldBeginEditing || op == vk::SearchBarDelegate::Op_TextDidChange ||
           op == vk::SearchBarDelegate::Op_SearchButtonClicked || op == vk::SearchBarDelegate::Op_ShouldChangeText ||
           op == vk::SearchBarDelegate::Op_CancelButtonClicked;
}

bool QPDiscussionView::searchBarShouldBeginEditing(vk::SearchBar* bar)
{
    bar->setShowsCancelButton(true, true);
    return true;
}

bool QPDiscussionView::searchBarShouldChangeText(vk::SearchBar* bar, vk::TextRange, const std::string& replacement)
{
    return accountFieldAllows(bar->textField(), replacement, kDiscussionSearchLimit);
}

void QPDiscussionView::searchBarTextDidChange(vk::SearchBar*, const std::string& text)
{
    // Typing only switches to the search list, which shows what the store holds from before; the
    // request waits for the search button.
    if (!text.empty()) {
        setSearchMode(true);
        return;
    }
    // Clearing the text goes back to the game list. The count is written again because a finished
    // search had put its number of results there.
    g_isSearchDiscussion = false;
    showCount(QPDataCenter::shareDataCenter()->discussionTotal());
    m_tableView->reloadData();
}

void QPDiscussionView::searchBarSearchButtonClicked(vk::SearchBar* bar)
{
    const std::string text = bar->text();
    // An empty keyword is ignored before the loading overlay goes up.
    if (text.empty()) return;
    searchDiscussion(text);
    bar->resignFirstResponder();
}

void QPDiscussionView::searchBarCancelButtonClicked(vk::SearchBar* bar)
{
    // Turned off first, since the reloads below read whichever list the flag selects.
    g_isSearchDiscussion = false;
    bar->setText("");
    if (!m_pull.header) addRefreshHeader();
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    if (!store->gameDiscussions().empty()) {
        showCount(store->discussionTotal());
        m_tableView->reloadData();
        // Only in this branch, where row 0 is known to exist.
        m_tableView->scrollToRow(vk::IndexPath(0, 0), vk::TableViewScrollPosition_Top, true);
    } else {
        showCount(0);
        m_tableView->reloadData();
    }
    bar->setShowsCancelButton(false, false);
    bar->resignFirstResponder();
}

}  // namespace qp

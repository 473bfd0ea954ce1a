/*
 * Runs the page of one discussion: a head block with the question, a paged table of replies, and
 * voting, deleting, reporting and answering. List requests go out one at a time. m_inFlight marks
 * the one on the wire, the two waiting flags hold what was asked for meanwhile, and startWaiting
 * sends it once an answer is in. The number of replies held, set against the discussion's
 * replyTotalCount, decides whether more can be loaded. Deleting and reporting first pass through
 * an alert, and the completions then update the held objects and the views.
 */
#include "qp/qp_reply_view.h"

#include <algorithm>

#include "CCCommon.h"
#include "qp/qp_account_fields.h"
#include "qp/qp_data_center.h"
#include "qp/qp_discussion_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_pages.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_pic_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "qp/qp_write_reply_view.h"
#include "qp_cell_text.h"
#include "qp_footer_button.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/label.h"
#include "vk/notification_center.h"

namespace qp {

namespace {

constexpr const char* kCellIdentifier = "cell";
constexpr const char* kReportContent = "默认举报理由";
// Sent with a report and also used as the key in isReported and markReported, so all of these have
// to use the same value.
constexpr int kReportTypeDiscussion = 5;
// On this code actionSucceeded forgets the current user and asks for a new sign-in instead of
// showing the message.
constexpr int kTokenRefused = 150102;

std::string count(int value)
{
    return std::to_string(value);
}

long long answerInt(const Json::Value& answer, const char* key)
{
    return convert::int64Value(convert::valueOf(answer, key));
}

}  // namespace

// A null discussion is replaced by an empty one, so the rest of the page can read
// m_currentDiscussion without a check. It has to be set before initUI, which builds the head block
// from it.
QPReplyView* QPReplyView::initWithFrame(const vk::Rect& frame, QPDiscussion* discussion)
{
    auto* page = new QPReplyView();
    page->setFrame(frame);
    page->m_currentDiscussion =
        discussion ? QPRef<QPDiscussion>(discussion) : QPRef<QPDiscussion>::adopt(new QPDiscussion());
    page->m_replies.reserve(10);
    page->initUI();
    page->autorelease();
    return page;
}

// Each release here matches a retain: createTable's for the table, initHeadUI's for the two vote
// buttons and confirm's for the alert.
QPReplyView::~QPReplyView()
{
    releaseAlert();
    if (m_tableView) m_tableView->release();
    if (m_likeBtn) m_likeBtn->release();
    if (m_disLikeBtn) m_disLikeBtn->release();
}

// ---- building

void QPReplyView::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float H = static_cast<float>(theme->container_height());
    const float Hn = static_cast<float>(theme->right_container_nav_hegiht());
    const float Hf = static_cast<float>(theme->right_container_footer_height());

    addPageBackground(this);
    setHeaderView(this);
    setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPReplyView::clickBack), QPHeaderPosition_Left);

    // The table takes what the navigation bar and the footer leave. With H 600, Hn 50 and Hf 60 it
    // starts at y 50 and is 490 high.
    m_tableView = QPPullPaging::createTable(this, vk::Rect(0, Hn, W, H - Hf - Hn), this, this);

    m_bottomButton = addFooterButton(this, m_tableView->frame().maxY(), "create_reply_btn.png",
                                     QPUtils::loadString("s_create_reply"), FooterTitle::Fixed, this,
                                     menu_selector(QPReplyView::clickBottomBtn));

    // Both pull views are sized from the table's bounds, so the table has to exist with its final
    // frame by now.
    m_pull.addHeader(m_tableView, frame().size.width, this);
    m_pull.addFooter(m_tableView, this);
    m_pull.footer->setBackgroundColor(vk::Color::clear());

    // Comes after the table is created, because the finished head block is handed to it as its
    // header view.
    initHeadUI();
}

// Builds the head block from top to bottom, each part placed from the frame of the one before. It
// runs once, so later votes are shown by changing the button titles rather than by a new layout.
void QPReplyView::initHeadUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPImagePool* pool = QPImagePool::shareImagePool();
    QPDiscussion* discussion = m_currentDiscussion.get();
    const float W = static_cast<float>(theme->right_container_width());
    const float hs = static_cast<float>(theme->reply_horizontal_spacing());
    const float vs = static_cast<float>(theme->reply_vertical_spacing());
    const float ls = static_cast<float>(theme->reply_vertical_label_spacing());
    const float T = static_cast<float>(theme->reply_title_head_width());
    const std::string nickname = discussion->user ? discussion->user->nickname : "";
    const std::string headurl = discussion->user ? discussion->user->headurl : "";

    vk::View* head = vk::View::create(vk::Rect(0, 0, W, 0));
    head->setBackgroundColor(vk::Color::clear());

    vk::Button* avatar = vk::Button::create(vk::Rect(hs, vs, T, T));
    avatar->setBorderColor(vk::Color::white());
    avatar->setBorderWidth(1.0f);
    avatar->addTarget(this, menu_selector(QPReplyView::clickHead), vk::ControlEvent_TouchUpInside);
    head->addSubview(avatar);
    pool->loadHead(headurl, avatar);

    vk::Label* time = cellLabel(theme->reply_time_font(), theme->reply_time_fontcolor(), vk::TextAlignment_Right);
    time->setText(discussion->createTime);
    const vk::Size ts = vk::measureText(discussion->createTime, fontOr(theme->reply_time_font()));
    time->setFrame(vk::Rect(W - hs - ts.width, vs, ts.width, ts.height));
    head->addSubview(time);

    vk::Label* nick =
        cellLabel(theme->reply_nickName_font(), theme->reply_nickName_fontcolor(), vk::TextAlignment_Left);
    nick->setText(nickname);
    const float nickX = hs + T + hs;
    // A wide time could leave less than nothing for the nickname, so the width stops at 0. An
    // empty nickname is measured with a sample name, which keeps the line's height and stops the
    // text below from moving up.
    nick->setFrame(vk::Rect(nickX, vs, std::max(0.0f, time->frame().minX() - hs - T - 2 * hs),
                            vk::measureText(nickname.empty() ? "匿名" : nickname, nick->font()).height));
    head->addSubview(nick);

    // The text keeps to the time's right edge, at most 50 lines.
    vk::Label* content =
        cellLabel(theme->reply_title_content_font(), theme->reply_title_content_fontcolor(), vk::TextAlignment_Left);
    content->setNumberOfLines(kReplyDrawnLines);
    content->setText(discussion->content);
    const float contentWidth = time->frame().maxX() - nickX;
    const float contentHeight = std::min(
        1000.0f,
        replyTextHeight(discussion->content, theme->reply_title_content_font(), contentWidth, kReplyDrawnLines));
    content->setFrame(vk::Rect(nickX, nick->frame().maxY() + ls, contentWidth, contentHeight));
    head->addSubview(content);

    // Running bottom edge of the block, cut to a whole number. With the text ending at 140.6 and
    // ls 5 it is 145; a strip 68 high moves it to 218, and the button row then starts at 223.
    float c = static_cast<float>(static_cast<int>(content->frame().maxY() + ls));
    if (discussion->imageUrls) {
        vk::View* strip = makeReplyStrip(*discussion->imageUrls, static_cast<int>(ls), this,
                                         menu_selector(QPReplyView::clickScreenshot));
        vk::Rect frame = strip->frame();
        frame.origin = vk::Point(nickX, c);
        strip->setFrame(frame);
        head->addSubview(strip);
        c += frame.size.height + ls;
    }

    QPCurrentUser* me = QPDataCenter::shareDataCenter()->currentUser().get();
    const long long myId = me ? me->userId : 0;
    // A user id of 0 means nobody is signed in, and it must not match an author whose id is 0 too.
    // The result decides whether the one function button deletes or reports.
    const bool mine = discussion->user && myId != 0 && discussion->user->userId == myId;
    const char* functionImage = mine ? "cell_del_btn.png" : "cell_report_btn.png";
    vk::Image* art = pool->DOVAVImageForName(functionImage);
    const vk::Size fs = art ? art->size() : vk::Size();
    m_functionBtn = vk::Button::create(vk::Rect(0, 0, fs.width, fs.height));
    m_functionBtn->setImage(art);
    m_functionBtn->setTag(mine ? kReplyDeleteTag : kReplyReportTag);
    if (!mine && QPDataCenter::shareDataCenter()->isReported(kReportTypeDiscussion, discussion->questionId)) {
        // The button is only faded and can still be tapped; reqReportDiscussion then answers with
        // a tip.
        m_functionBtn->setAlpha(kReportedButtonAlpha);
    }

    m_likeBtn = makeReplyVoteButton("cell_like_btn.png", kReplyLikeTag);
    // Both vote buttons are retained because likeDiscussionComplete changes their titles long
    // after this method has returned.
    m_likeBtn->retain();
    m_likeBtn->setTitle(count(discussion->likeCount));
    m_disLikeBtn = makeReplyVoteButton("cell_dislike_btn.png", kReplyDislikeTag);
    m_disLikeBtn->retain();
    m_disLikeBtn->setTitle(count(discussion->dislikeCount));

    const float rowWidth = time->frame().maxX() - nickX;
    vk::View* row = vk::View::create(vk::Rect(nickX, c + ls, rowWidth, fs.height));
    row->setBackgroundColor(vk::Color::clear());
    addButtonsRightToLeft({m_disLikeBtn, m_likeBtn, m_functionBtn}, rowWidth, hs, row, this,
                          menu_selector(QPReplyView::clickFunction));
    head->addSubview(row);

    // The height is known only now that the last row is placed, and it is set before the table
    // takes the view.
    head->setFrame(vk::Rect(0, 0, W, row->frame().maxY()));
    m_tableView->setTableHeaderView(head);
}

// A delegate set on this page comes first, with the shared panel as the fallback. The result may
// be null.
LoginDelegate* QPReplyView::loginDelegate() const
{
    return m_loginDelegate ? m_loginDelegate : QPPanelLink::current();
}

FollowDelegate* QPReplyView::followDelegate() const
{
    return m_followDelegate ? m_followDelegate : QPPanelLink::current();
}

// Returns null both when there is no user object and when there is one that isn't signed in, so
// callers need a single check.
QPCurrentUser* QPReplyView::signedInUser()
{
    QPCurrentUser* user = QPDataCenter::shareDataCenter()->currentUser().get();
    return user && user->isLogined() ? user : nullptr;
}

void QPReplyView::askSignIn()
{
    if (LoginDelegate* login = loginDelegate()) login->willLogin(this);
}

// The total is the discussion's own count, not something a list answer brings. That is why
// postReplySuccess has to keep it up to date.
bool QPReplyView::holdsFewerThanTotal() const
{
    return static_cast<long long>(m_replies.size()) < m_currentDiscussion->replyTotalCount;
}

// A row number can be out of date when a tap or a confirmed alert arrives after the list has
// changed. Such a row gives null, and callers have to allow for that.
QPReply* QPReplyView::replyAt(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_replies.size() ? m_replies[static_cast<size_t>(row)].get()
                                                                   : nullptr;
}

// ---- page hooks

void QPReplyView::viewWillAppear()
{
    // Replies are loaded on the first showing only, so coming back from a page pushed on top keeps
    // the list as it was.
    if (!m_firstShow) return;
    showLoading(this);
    // Marks the wheel as this page's own, which lets getReplyComplete take it down without
    // touching one that somebody else put up.
    m_loadingShown = true;
    updateReply();
    m_firstShow = false;
}

void QPReplyView::clickBack(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    // Requests are cancelled before the page leaves the stack, because their completions are
    // methods of this object.
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    hideLoadingWheel(this);
    if (auto* stack = dynamic_cast<QPStackView*>(superview())) stack->popView();
}

// ---- replies

Json::Value QPReplyView::listParameters(int pageIndex) const
{
    Json::Value parameters(Json::objectValue);
    parameters["pageindex"] = std::to_string(pageIndex);
    parameters["pagesize"] = std::to_string(kPageSize);
    parameters["qna_id"] = std::to_string(m_currentDiscussion->questionId);
    parameters["sizetype"] = QPProtocolEngine::sizeType();
    return parameters;
}

// reloading is set even if the request has to wait, so the header counts as loading from the
// start. The waiting mark is a flag and not a counter: three calls during one request lead to one
// further page 1.
void QPReplyView::updateReply()
{
    m_pull.reloading = true;
    // Whatever is on the wire answers first; this page 1 follows it.
    if (m_inFlight != InFlight::None) {
        m_refreshWaiting = true;
        return;
    }
    sendRefresh();
}

// A call is dropped while another load-more is out or waiting, so the same page isn't requested
// twice. If all replies are already held, the footer is told at once that loading is over.
void QPReplyView::moreReply()
{
    if (m_inFlight == InFlight::More || m_moreWaiting) return;
    if (!holdsFewerThanTotal()) {
        doneLoadMoreTableViewData();
        return;
    }
    m_pull.loadingMore = true;
    // Page 1 replaces the list and sets the page number anew, so a load-more has to wait until
    // that answer is in.
    if (m_inFlight == InFlight::Refresh || m_refreshWaiting) {
        m_moreWaiting = true;
        return;
    }
    sendMore();
}

void QPReplyView::sendRefresh()
{
    m_pageIndex = 1;
    m_inFlight = InFlight::Refresh;
    Json::Value parameters = listParameters(1);
    QPProtocolEngine::shareQPProtocolEngine()->reqReplyList(parameters, this, &QPReplyView::getReplyComplete);
}

void QPReplyView::sendMore()
{
    m_inFlight = InFlight::More;
    // m_pageIndex is the next page to ask for. It is 2 after page 1 has arrived, and a failed
    // load-more leaves it alone, so the next pull asks for the same page again.
    Json::Value parameters = listParameters(m_pageIndex);
    QPProtocolEngine::shareQPProtocolEngine()->reqReplyList(parameters, this, &QPReplyView::getMoreReplyComplete);
}

// Sends at most one request. A waiting refresh goes first, and a waiting load-more stays marked
// until that page 1 has been answered, when this method runs again.
void QPReplyView::startWaiting()
{
    if (m_refreshWaiting) {
        m_refreshWaiting = false;
        sendRefresh();
        return;
    }
    if (m_moreWaiting) {
        m_moreWaiting = false;
        // Page 1 may have brought every reply meanwhile.
        if (holdsFewerThanTotal()) {
            sendMore();
        } else {
            doneLoadMoreTableViewData();
        }
    }
}

// m_inFlight is cleared at the start, since startWaiting may send the next request before this
// method returns. When another refresh is waiting, the header isn't told to finish, because its
// loading goes on with that request.
void QPReplyView::getReplyComplete(int code, const std::string& errorMsg, const QPReplyList& replies)
{
    vk::CallGuard keep(this);
    m_inFlight = InFlight::None;
    // Only the wheel this page put up: a reload after a reply keeps the writer's tip.
    if (m_loadingShown) hideLoading(this);
    m_loadingShown = false;
    if (code != 0) {
        if (!m_refreshWaiting) doneLoadingTableViewData();
        showDelayTip(this, errorMsg);
        startWaiting();
        return;
    }
    m_pageIndex += 1;
    m_replies = replies;
    // The reload comes before the header is finished, because doneRefresh also places the footer
    // again and needs the height of the new rows.
    m_tableView->reloadData();
    if (!m_refreshWaiting) doneLoadingTableViewData();
    startWaiting();
}

// Appends the page to the replies held: 20 held and 7 received make 27. On failure the list and
// the page number stay as they were. Either way the footer is finished before a waiting refresh is
// sent.
void QPReplyView::getMoreReplyComplete(int code, const std::string& errorMsg, const QPReplyList& replies)
{
    vk::CallGuard keep(this);
    m_inFlight = InFlight::None;
    if (code != 0) {
        doneLoadMoreTableViewData();
        showDelayTip(this, errorMsg);
        startWaiting();
        return;
    }
    m_replies.insert(m_replies.end(), replies.begin(), replies.end());
    m_pageIndex += 1;
    m_tableView->reloadData();
    doneLoadMoreTableViewData();
    startWaiting();
}

void QPReplyView::reloadTableViewDataSource()
{
    updateReply();
}

void QPReplyView::loadMoreTableViewDataSource()
{
    moreReply();
}

void QPReplyView::doneLoadingTableViewData()
{
    m_pull.doneRefresh(m_tableView);
}

void QPReplyView::doneLoadMoreTableViewData()
{
    m_pull.doneMore(m_tableView);
}

void QPReplyView::pullViewDidTrigger(vk::PullView* view)
{
    // One callback serves both pull views; pullOf tells them apart by pointer, and a view that is
    // neither is ignored.
    switch (m_pull.pullOf(view)) {
    case QPPullPaging::Refresh: reloadTableViewDataSource(); break;
    case QPPullPaging::More: loadMoreTableViewDataSource(); break;
    case QPPullPaging::None: break;
    }
}

bool QPReplyView::pullViewIsLoading(vk::PullView* view)
{
    return m_pull.isLoading(view);
}

void QPReplyView::scrollViewDidScroll(vk::ScrollView* scrollView)
{
    m_pull.didScroll(scrollView);
}

void QPReplyView::scrollViewDidEndDragging(vk::ScrollView* scrollView, bool)
{
    m_pull.didEndDragging(scrollView);
}

// ---- table

int QPReplyView::numberOfRows(vk::TableView*, int)
{
    const int held = static_cast<int>(m_replies.size());
    // hasMore is brought up to date here, whenever the table asks for its row count. With 12 held
    // of 30 the footer stays active; with 30 of 30 it is ended.
    m_pull.setHasMore(held < m_currentDiscussion->replyTotalCount);
    return held;
}

float QPReplyView::heightForRow(vk::TableView*, const vk::IndexPath& path)
{
    // The table's row height comes from the data through replyRowHeight, not from the frame the
    // cell gives itself in setImage.
    return replyRowHeight(replyAt(path.row));
}

// Cells are reused, so whatever depends on the reply is set again on each call, while the delegate
// and the plain look are set once when a cell is made. The row number goes in first because clicks
// report it.
vk::TableViewCell* QPReplyView::cellForRow(vk::TableView* table, const vk::IndexPath& path)
{
    auto* cell = dynamic_cast<QPReplyCell*>(table->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = QPReplyCell::initWithStyle(vk::TableViewCellStyle_Default, kCellIdentifier);
        cell->setSelectionStyle(vk::TableViewCellSelectionStyle_None);
        cell->setBackgroundColor(vk::Color::clear());
        cell->setDelegate(this);
    }
    cell->setRow(path.row);
    QPReply* reply = replyAt(path.row);
    if (!reply) {
        cell->setContentText("");
        cell->setImage(std::nullopt);
        return cell;
    }
    const std::string nickname = reply->user ? reply->user->nickname : "";
    const std::string headurl = reply->user ? reply->user->headurl : "";
    cell->nicknameLabel()->setText(nickname);
    cell->timeLabel()->setText(reply->replyTime);
    cell->dislikebtn()->setTitle(count(reply->dislikeCount));
    cell->likebtn()->setTitle(count(reply->likeCount));
    // The text goes in before the pictures: setImage starts from the offset that setContentText
    // works out.
    cell->setContentText(reply->content);
    QPImagePool::shareImagePool()->loadHead(headurl, cell->headBtn());
    cell->setImage(reply->imageUrls);
    QPCurrentUser* me = QPDataCenter::shareDataCenter()->currentUser().get();
    const long long myId = me ? me->userId : 0;
    const long long authorId = reply->user ? reply->user->userId : 0;
    // Delete is offered on the member's own replies. The test for 0 hides it when the author is
    // unknown, even if nobody is signed in and both ids are 0.
    cell->delBtn()->setHidden(authorId == 0 || authorId != myId);
    cocos2d::CCLog(kReplyCellHeightLog, static_cast<double>(cell->frame().size.height), path.row);
    return cell;
}

// ---- the head block

void QPReplyView::openProfile(QPUser* user)
{
    // A reply or discussion can come without an author, and tapping its head then does nothing.
    if (!user) return;
    openPage("profile", user, -1, 0);
}

// Creates a page by name at full container size and pushes it on the stack this page sits in.
// Returns false if there is no such stack or makePage gives no page.
bool QPReplyView::openPage(const std::string& name, cocos2d::CCObject* model, int index, int type)
{
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return false;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const vk::Rect frame(0, 0, static_cast<float>(theme->right_container_width()),
                         static_cast<float>(theme->container_height()));
    QPBaseView* page = makePage(name, frame, QPPageArgs{model, index, type});
    if (!page) return false;
    // The writer asks this page's login delegate, not the shared panel's.
    if (auto* writer = dynamic_cast<QPWriteReplyView*>(page)) writer->setLoginDelegate(m_loginDelegate);
    stack->pushView(page);
    return true;
}

void QPReplyView::clickHead(cocos2d::CCObject*)
{
    openProfile(m_currentDiscussion->user.get());
}

void QPReplyView::clickScreenshot(cocos2d::CCObject* button)
{
    auto* thumb = dynamic_cast<vk::Button*>(button);
    const auto& urls = m_currentDiscussion->imageUrls;
    // The tag is the index makeReplyStrip gave the thumbnail, and it is checked against the list
    // before use.
    if (!thumb || !urls || thumb->tag() < 0 || static_cast<size_t>(thumb->tag()) >= urls->size()) return;
    showPhotoZoom((*urls)[static_cast<size_t>(thumb->tag())], thumb);
}

void QPReplyView::clickFunction(cocos2d::CCObject* button)
{
    auto* sender = dynamic_cast<vk::Button*>(button);
    if (!sender) return;
    // The buttons of the head block share this handler. The values 1 for like and 2 for dislike
    // are the ones likeDiscussionComplete looks for in the answer.
    switch (sender->tag()) {
    case kReplyDeleteTag: reqDelDiscussion(); break;
    case kReplyLikeTag: reqLikeDiscussion(1); break;
    case kReplyDislikeTag: reqLikeDiscussion(2); break;
    case kReplyReportTag: reqReportDiscussion(); break;
    default: break;
    }
}

// One alert is held at a time, so an earlier one is released first. The tag tells
// alertViewClickedButton which action was confirmed.
void QPReplyView::confirm(const char* titleKey, int tag)
{
    releaseAlert();
    m_alert = vk::AlertView::create(QPUtils::loadString(titleKey), "", this, QPUtils::loadString("s_cancel"),
                                    {QPUtils::loadString("s_ok")});
    m_alert->retain();
    m_alert->setTag(tag);
    m_alert->show();
}

void QPReplyView::releaseAlert()
{
    if (!m_alert) return;
    vk::AlertView* alert = m_alert;
    // The member is cleared before the release, so code that runs during it can't find the old
    // pointer.
    m_alert = nullptr;
    alert->release();
}

void QPReplyView::reqDelDiscussion()
{
    confirm("s_confirm_discussion", kConfirmDeleteDiscussionTag);
}

void QPReplyView::reqReportDiscussion()
{
    if (QPDataCenter::shareDataCenter()->isReported(kReportTypeDiscussion, m_currentDiscussion->questionId)) {
        showDelayTip(this, QPUtils::loadString("s_report_already"));
        return;
    }
    confirm("s_confirm_report", kConfirmReportTag);
}

// Only sends the vote. The count shown changes in likeDiscussionComplete, so a refused vote leaves
// it untouched.
void QPReplyView::reqLikeDiscussion(int action)
{
    QPCurrentUser* user = signedInUser();
    if (!user) {
        askSignIn();
        return;
    }
    Json::Value parameters(Json::objectValue);
    parameters["qna_id"] = std::to_string(m_currentDiscussion->questionId);
    parameters["token"] = user->token;
    parameters["action"] = std::to_string(action);
    QPProtocolEngine::shareQPProtocolEngine()->reqLikeDisscussion(parameters, this,
                                                                  &QPReplyView::likeDiscussionComplete);
}

// ---- the cells

void QPReplyView::didHead(int row)
{
    if (QPReply* reply = replyAt(row)) openProfile(reply->user.get());
}

void QPReplyView::didScreenshot(int row, int index, vk::Button* view)
{
    QPReply* reply = replyAt(row);
    if (!reply || !reply->imageUrls || index < 0 || static_cast<size_t>(index) >= reply->imageUrls->size()) return;
    showPhotoZoom((*reply->imageUrls)[static_cast<size_t>(index)], view);
}

// Remembers the reply's id along with its row, because the list can change while the alert is
// open. alertViewClickedButton goes on only if the row still holds that id.
void QPReplyView::deleteReply(int row)
{
    m_currentRow = row;
    QPReply* reply = replyAt(row);
    m_currentReplyId = reply ? reply->replyId : 0;
    confirm("s_confirm_reply", kConfirmDeleteReplyTag);
}

void QPReplyView::reqLikeReply(int action, int row)
{
    QPReply* reply = replyAt(row);
    if (!reply) return;
    QPCurrentUser* user = signedInUser();
    if (!user) {
        askSignIn();
        return;
    }
    Json::Value parameters(Json::objectValue);
    parameters["reply_id"] = std::to_string(reply->replyId);
    parameters["token"] = user->token;
    parameters["action"] = std::to_string(action);
    QPProtocolEngine::shareQPProtocolEngine()->reqLikeReply(parameters, this, &QPReplyView::likeComplete);
}

// ---- confirmations

void QPReplyView::alertViewClickedButton(vk::AlertView* alert, int buttonIndex)
{
    vk::CallGuard keep(this);
    // Tag and cancel index are read before releaseAlert, which may give up the last reference to
    // the alert.
    const int tag = alert ? alert->tag() : 0;
    const bool cancel = !alert || buttonIndex == alert->cancelButtonIndex();
    if (alert == m_alert) releaseAlert();
    if (cancel) return;
    // Other tags end here, which leaves the last branch below to mean deleting a reply and nothing
    // else.
    if (tag != kConfirmDeleteReplyTag && tag != kConfirmDeleteDiscussionTag && tag != kConfirmReportTag) return;
    // The user is looked up when the alert is answered, not when it was opened, so a sign-out in
    // between is noticed and the token is the present one.
    QPCurrentUser* user = signedInUser();
    if (!user) {
        askSignIn();
        return;
    }
    QPProtocolEngine* engine = QPProtocolEngine::shareQPProtocolEngine();
    Json::Value parameters(Json::objectValue);
    parameters["token"] = user->token;
    if (tag == kConfirmReportTag) {
        parameters["content"] = kReportContent;
        parameters["type"] = std::to_string(kReportTypeDiscussion);
        parameters["type_id"] = std::to_string(m_currentDiscussion->questionId);
        engine->reqReport(parameters, this, &QPReplyView::reportComplete);
    } else if (tag == kConfirmDeleteDiscussionTag) {
        parameters["qna_id"] = std::to_string(m_currentDiscussion->questionId);
        engine->reqDelDisscussion(parameters, this, &QPReplyView::delDisscussionComplete);
    } else {
        // The row must still hold the reply the member confirmed.
        QPReply* reply = replyAt(m_currentRow);
        if (!reply || reply->replyId != m_currentReplyId) return;
        parameters["reply_id"] = std::to_string(reply->replyId);
        engine->reqDeleteReply(parameters, this, &QPReplyView::deleteReplyComplete);
    }
}

// ---- completions

bool QPReplyView::actionSucceeded(int code, const std::string& errorMsg)
{
    // Shared by the completions of the member's actions. On false the failure has already been
    // dealt with, by a tip or a sign-in request, and the caller just returns.
    if (code == 0) return true;
    if (code == kTokenRefused) {
        // The stored user goes first, so that signedInUser gives null from here on and the refused
        // token isn't sent again.
        QPDataCenter::shareDataCenter()->clearCurrentUser();
        askSignIn();
    } else {
        showDelayTip(this, errorMsg);
    }
    return false;
}

void QPReplyView::likeDiscussionComplete(int code, const std::string& errorMsg, const Json::Value& responseDict)
{
    vk::CallGuard keep(this);
    if (!actionSucceeded(code, errorMsg)) return;
    QPDiscussion* discussion = m_currentDiscussion.get();
    // The direction is taken from the answer and not remembered from the request. Like goes from 4
    // to 5 on action 1; a value other than 1 or 2 changes nothing.
    const long long action = answerInt(responseDict, "action");
    if (action == 2) {
        discussion->dislikeCount += 1;
        m_disLikeBtn->setTitle(count(discussion->dislikeCount));
    } else if (action == 1) {
        discussion->likeCount += 1;
        m_likeBtn->setTitle(count(discussion->likeCount));
    }
}

void QPReplyView::likeComplete(int code, const std::string& errorMsg, const Json::Value& responseDict)
{
    vk::CallGuard keep(this);
    if (!actionSucceeded(code, errorMsg)) return;
    const long long action = answerInt(responseDict, "action");
    const long long replyId = answerInt(responseDict, "reply_id");
    if (action != 1 && action != 2) return;
    // The reply is found by id, since its row may have changed since the request. The loop has no
    // break, so if the list holds the same reply twice, both entries get the new count.
    for (const QPRef<QPReply>& reply : m_replies) {
        if (reply->replyId != replyId) continue;
        if (action == 2) {
            reply->dislikeCount += 1;
        } else {
            reply->likeCount += 1;
        }
    }
    m_tableView->reloadData();
}

void QPReplyView::deleteReplyComplete(int code, const std::string& errorMsg, const Json::Value& response)
{
    vk::CallGuard keep(this);
    hideLoading(this);
    if (!actionSucceeded(code, errorMsg)) return;
    // The id comes from the answer, so the right reply is removed even if rows have moved. If a
    // refresh has already dropped it, the list stays as it is.
    const long long replyId = answerInt(response, "reply_id");
    auto it = std::find_if(m_replies.begin(), m_replies.end(),
                           [replyId](const QPRef<QPReply>& reply) { return reply->replyId == replyId; });
    if (it == m_replies.end()) return;
    m_replies.erase(it);
    m_tableView->reloadData();
}

void QPReplyView::delDisscussionComplete(int code, const std::string& errorMsg, const Json::Value&)
{
    vk::CallGuard keep(this);
    hideLoading(this);
    if (!actionSucceeded(code, errorMsg)) return;
    // The discussion is gone, so answers still on the way for this page are cancelled before it
    // leaves the stack.
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    // Copied before the pop, because the store and the notification need the id after the page has
    // been taken off the stack.
    const long long id = m_currentDiscussion ? m_currentDiscussion->questionId : 0;
    if (auto* stack = dynamic_cast<QPStackView*>(superview())) stack->popView();
    QPDataCenter::shareDataCenter()->removeDiscussion(id);
    vk::UserInfo info;
    info["qid"] = id;
    vk::NotificationCenter::shared().post(kDiscussionDeletedNotification, nullptr, info);
}

void QPReplyView::reportComplete(int code, const std::string& errorMsg)
{
    vk::CallGuard keep(this);
    hideLoading(this);
    if (!actionSucceeded(code, errorMsg)) return;
    // Recorded in the data center, so that the next tap gets the tip in reqReportDiscussion and a
    // page built later starts with the button faded.
    QPDataCenter::shareDataCenter()->markReported(kReportTypeDiscussion, m_currentDiscussion->questionId);
    // On the member's own discussion the same button deletes, and the tag check keeps that one
    // from being faded.
    if (m_functionBtn && m_functionBtn->tag() == kReplyReportTag) m_functionBtn->setAlpha(kReportedButtonAlpha);
    showDelayTip(this, QPUtils::loadString("s_report_success"));
}

// ---- writing a reply

void QPReplyView::clickBottomBtn(cocos2d::CCObject*)
{
    if (!signedInUser()) {
        askSignIn();
        return;
    }
    openPage("write_reply", this, m_qIndex, m_qType);
}

long long QPReplyView::replyDiscussionId() const
{
    return m_currentDiscussion->questionId;
}

void QPReplyView::postReplySuccess()
{
    // The writer raised the count of the list's discussion with this id; a thread that holds
    // another object for it (opened from the main page) raises its own, so load-more still
    // reaches the last reply.
    if (m_currentDiscussion) {
        QPDataCenter* store = QPDataCenter::shareDataCenter();
        // Looks in the list that is in use at the moment, the search results or the plain
        // discussions.
        const QPList<QPDiscussion>& list =
            QPDiscussionView::isSearchDiscussion() ? store->gameSearchDiscussions() : store->gameDiscussions();
        const QPDiscussion* raised = nullptr;
        for (const QPRef<QPDiscussion>& discussion : list) {
            if (discussion && discussion->questionId == m_currentDiscussion->questionId) {
                raised = discussion.get();
                break;
            }
        }
        // The objects are compared, not their ids. The same object already has the new count,
        // while a different one, or no match at all, means this page's copy has to be raised. With
        // 20 of 20 held and the total left at 20, a 21st reply would not count as more to load.
        if (raised != m_currentDiscussion.get()) {
            m_currentDiscussion->setReplyTotalCount(m_currentDiscussion->replyTotalCount + 1);
        }
    }
    // Fetches page 1 again, or queues it behind a request that is still out.
    updateReply();
}

}  // namespace qp

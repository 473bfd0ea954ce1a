#pragma once
// The discussion thread (page "reply"): the discussion on top of the table (author, time, text,
// pictures, like and dislike with their counts, delete for its author or report for everybody
// else), its replies below in pages of five with pull-to-refresh and load-more, and a footer
// button that opens the reply writer ("write_reply"). Likes, deletions and reports are
// confirmed and sent here; signed out, each asks the login delegate to sign in. GL-free.
#include <string>

#include <json/value.h>

#include "qp/qp_models.h"
#include "qp/qp_post_reply_delegate.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_pull_paging.h"
#include "qp/qp_reply_cell.h"
#include "qp/qp_stack_view.h"
#include "vk/alert_view.h"
#include "vk/pull_view.h"
#include "vk/table_view.h"

namespace vk {
class Button;
class Label;
}  // namespace vk

namespace qp {

class FollowDelegate;
class LoginDelegate;

// Confirmation alerts.
constexpr int kConfirmDeleteReplyTag = 6010;
constexpr int kConfirmDeleteDiscussionTag = 6011;
constexpr int kConfirmReportTag = 6012;
// The log line of every filled row.
constexpr const char* kReplyCellHeightLog = "====== cell height = %f index = %d";

class QPReplyView : public QPBaseView,
                    public vk::TableViewDataSource,
                    public vk::TableViewDelegate,
                    public vk::PullViewDelegate,
                    public vk::AlertViewDelegate,
                    public QPReplyCellDelegate,
                    public PostReplyDelegate {
public:
    static constexpr int kPageSize = 5;

    // Autoreleased; keeps the discussion while it lives (null: an empty one).
    static QPReplyView* initWithFrame(const vk::Rect& frame, QPDiscussion* discussion);
    ~QPReplyView() override;
    const char* className() const override { return "QPReplyView"; }

    // The first appearance asks for page 1 under the loading overlay.
    void viewWillAppear() override;
    // Forgets the page's pending callbacks and pops it.
    void clickBack(cocos2d::CCObject* sender = nullptr);

    // Requests: page 1, and the next page. A refresh and a load-more never run together: the
    // one asked second waits for the other's answer.
    void updateReply();
    void moreReply();
    void getReplyComplete(int code, const std::string& errorMsg, const QPReplyList& replies);
    void getMoreReplyComplete(int code, const std::string& errorMsg, const QPReplyList& replies);

    // Pull-to-refresh and load-more.
    void reloadTableViewDataSource();
    void loadMoreTableViewDataSource();
    void doneLoadingTableViewData();
    void doneLoadMoreTableViewData();

    // ---- the head block
    void clickHead(cocos2d::CCObject* sender = nullptr);
    void clickScreenshot(cocos2d::CCObject* button);
    // By tag: 600 delete, 601 like, 602 dislike, 603 report.
    void clickFunction(cocos2d::CCObject* button);
    void reqDelDiscussion();
    void reqReportDiscussion();
    // 1 like, 2 dislike.
    void reqLikeDiscussion(int action);
    void reqLikeReply(int action, int row);

    // ---- completions
    void likeDiscussionComplete(int code, const std::string& errorMsg, const Json::Value& responseDict);
    void likeComplete(int code, const std::string& errorMsg, const Json::Value& responseDict);
    void deleteReplyComplete(int code, const std::string& errorMsg, const Json::Value& response);
    void delDisscussionComplete(int code, const std::string& errorMsg, const Json::Value& response);
    void reportComplete(int code, const std::string& errorMsg);

    // ---- writing a reply
    // The writer ("write_reply") when signed in, else the sign-in request.
    void clickBottomBtn(cocos2d::CCObject* sender = nullptr);
    long long replyDiscussionId() const override;
    void postReplySuccess() override;

    // ---- cells
    void didHead(int row) override;
    void didScreenshot(int row, int index, vk::Button* view) override;
    void deleteReply(int row) override;
    void likeReply(int row) override { reqLikeReply(1, row); }
    void dislikeReply(int row) override { reqLikeReply(2, row); }

    // ---- alerts
    bool implements(vk::AlertViewDelegate::Op op) const override
    {
        return op == vk::AlertViewDelegate::Op_ClickedButton;
    }
    void alertViewClickedButton(vk::AlertView* alert, int buttonIndex) override;

    // ---- table
    bool implements(vk::TableViewDataSource::Op op) const override { return false; }
    int numberOfRows(vk::TableView* table, int section) override;
    vk::TableViewCell* cellForRow(vk::TableView* table, const vk::IndexPath& path) override;
    bool implements(vk::TableViewDelegate::Op op) const override { return op == Op_HeightForRow; }
    bool implements(vk::ScrollViewDelegate::Op op) const override
    {
        return op == vk::ScrollViewDelegate::Op_DidScroll || op == vk::ScrollViewDelegate::Op_DidEndDragging;
    }
    float heightForRow(vk::TableView* table, const vk::IndexPath& path) override;
    void scrollViewDidScroll(vk::ScrollView* scrollView) override;
    void scrollViewDidEndDragging(vk::ScrollView* scrollView, bool decelerate) override;

    // ---- pull views
    bool implements(vk::PullViewDelegate::Op op) const override { return false; }
    void pullViewDidTrigger(vk::PullView* view) override;
    bool pullViewIsLoading(vk::PullView* view) override;

    // ---- opener's settings; delegates unset: the panel's
    int qType() const { return m_qType; }
    void setQType(int type) { m_qType = type; }
    int qIndex() const { return m_qIndex; }
    void setQIndex(int index) { m_qIndex = index; }
    LoginDelegate* loginDelegate() const;
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }
    FollowDelegate* followDelegate() const;
    void setFollowDelegate(FollowDelegate* delegate) { m_followDelegate = delegate; }

    // ---- state
    QPDiscussion* currentDiscussion() const { return m_currentDiscussion.get(); }
    const QPList<QPReply>& replies() const { return m_replies; }
    int pageIndex() const { return m_pageIndex; }
    bool hasMore() const { return m_pull.hasMore; }
    bool reloading() const { return m_pull.reloading; }
    bool loadingMore() const { return m_pull.loadingMore; }
    bool firstShow() const { return m_firstShow; }
    int currentRow() const { return m_currentRow; }
    vk::TableView* tableView() const { return m_tableView; }
    vk::RefreshHeaderView* refreshHeaderView() const { return m_pull.header; }
    vk::LoadMoreFooterView* loadMoreTableFooter() const { return m_pull.footer; }
    vk::Button* likeBtn() const { return m_likeBtn; }
    vk::Button* disLikeBtn() const { return m_disLikeBtn; }
    // Delete (600) for the discussion's author, else report (603).
    vk::Button* functionBtn() const { return m_functionBtn; }
    vk::Button* bottomButton() const { return m_bottomButton; }
    // The confirmation shown, null when none.
    vk::AlertView* alert() const { return m_alert; }

private:
    QPReplyView() = default;
    void initUI();
    void initHeadUI();
    Json::Value listParameters(int pageIndex) const;
    void sendRefresh();
    void sendMore();
    // Starts what waited for the request that ended.
    void startWaiting();
    // The page made by the registry's maker for the name, pushed on the stack; false when none.
    bool openPage(const std::string& name, cocos2d::CCObject* model, int index, int type);
    void openProfile(QPUser* user);
    // The signed-in member, null when none.
    static QPCurrentUser* signedInUser();
    void askSignIn();
    // 150102: sign out and ask to sign in; another failure: its message. True on success.
    bool actionSucceeded(int code, const std::string& errorMsg);
    void confirm(const char* titleKey, int tag);
    void releaseAlert();
    QPReply* replyAt(int row) const;
    bool holdsFewerThanTotal() const;

    int m_qType = 0;
    QPList<QPReply> m_replies;
    int m_qIndex = -1;
    QPPullPaging m_pull;  // header, footer and their flags
    bool m_firstShow = true;
    int m_pageIndex = 1;
    FollowDelegate* m_followDelegate = nullptr;  // not retained
    LoginDelegate* m_loginDelegate = nullptr;    // not retained
    vk::TableView* m_tableView = nullptr;        // retained
    QPRef<QPDiscussion> m_currentDiscussion;
    bool m_loadingShown = false;         // the first page's wheel is up
    vk::Button* m_likeBtn = nullptr;     // retained
    vk::Button* m_disLikeBtn = nullptr;  // retained
    int m_currentRow = -1;
    long long m_currentReplyId = 0;        // the reply of currentRow when its deletion was asked
    vk::Button* m_functionBtn = nullptr;   // held by the head block
    vk::Button* m_bottomButton = nullptr;  // held by the footer
    vk::AlertView* m_alert = nullptr;      // retained while up
    // The request on the wire, and what waits for it.
    enum class InFlight { None, Refresh, More };
    InFlight m_inFlight = InFlight::None;
    bool m_refreshWaiting = false;
    bool m_moreWaiting = false;
};

}  // namespace qp

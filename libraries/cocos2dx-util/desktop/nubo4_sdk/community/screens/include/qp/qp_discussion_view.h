#pragma once
// The discussion tab's root page: the game's discussions as the server pages them, a count line
// in the header, a search bar over the table, pull-to-refresh, load-more and a footer button
// that opens the writer. Rows open the thread, avatars the author's profile, thumbnails the
// picture viewer. Pages it opens come from the page registry ("reply", "profile",
// "write_discussion"); a name nobody registered opens a blank page. GL-free.
#include <optional>
#include <string>
#include <vector>

#include "qp/qp_data_center.h"
#include "qp/qp_models.h"
#include "qp/qp_post_discussion_delegate.h"
#include "qp/qp_pull_paging.h"
#include "qp/qp_stack_view.h"
#include "vk/pull_view.h"
#include "vk/table_view.h"
#include "vk/text_input.h"

namespace vk {
class Button;
class ImageView;
class Label;
struct Notification;
}  // namespace vk

namespace qp {

class FollowDelegate;
class LoginDelegate;

constexpr int kDiscussionSearchBarTag = 0x09010001;
constexpr int kDiscussionImageStripTag = 109;
// The search text's limit in UTF-16 units.
constexpr size_t kDiscussionSearchLimit = 100;
// Posted after a reply was sent; user info "qType", "qIndex", "qid".
constexpr const char* kCreatReplySuccessNotification = "parlosdk_creatreplysuccess";
// A discussion was deleted ({"qid"}); the store's lists no longer hold it.
constexpr const char* kDiscussionDeletedNotification = "qp_discussiondeleted";

// What a cell's taps tell the page (every operation optional).
class QPDiscussionCellDelegate : public vk::WeakTarget {
public:
    virtual void didHead(int row) {}
    virtual void didScreenshot(int row, int index, vk::Button* view) {}
    virtual void deleteDiscussion(int row) {}
    virtual void likeDiscussion(int row) {}
    virtual void dislikeDiscussion(int row) {}
};

class QPDiscussionCell : public vk::TableViewCell {
public:
    // Autoreleased; the width is right_container_width - 2 discussion_padding.
    static QPDiscussionCell* initWithStyle(vk::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~QPDiscussionCell() override;
    const char* className() const override { return "QPDiscussionCell"; }

    // Builds the image strip (tag 109) for the URLs, or removes it for none.
    void setImageWithUrls(const std::optional<std::vector<std::string>>& urls);
    void clickHead(cocos2d::CCObject* sender);
    void clickScreenshot(cocos2d::CCObject* button);
    // Keeps the discussion and shows "s_reply_count" with its reply count whenever it changes.
    void setReplycountLabelKVO(QPDiscussion* discussion);
    // Forgets the bound discussion too.
    void prepareForReuse() override;

    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    QPDiscussionCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(QPDiscussionCellDelegate* delegate) { m_delegate.set(delegate); }
    vk::Label* replycountLabel() const { return m_replycountLabel; }
    vk::Button* headBtn() const { return m_headBtn; }
    vk::Label* contentLabel() const { return m_contentLabel; }
    vk::Label* nicknameLabel() const { return m_nicknameLabel; }
    vk::Label* timeLabel() const { return m_timeLabel; }
    vk::ImageView* splitLineView() const { return m_splitLineView; }
    QPDiscussion* discussion() const { return m_discussion.get(); }
    int yoffset() const { return m_yoffset; }
    // The strip, null when the row has no images.
    vk::View* imageStrip() const;

private:
    explicit QPDiscussionCell(vk::TableViewCellStyle style, const std::string& reuseIdentifier);
    void initUI();
    void unbind();
    void replyCountChanged(const vk::Notification& notification);

    vk::Label* m_replycountLabel = nullptr;  // subviews of the content view
    vk::Button* m_headBtn = nullptr;
    vk::Label* m_contentLabel = nullptr;
    int m_row = 0;
    vk::Weak<QPDiscussionCellDelegate> m_delegate;
    vk::ImageView* m_splitLineView = nullptr;
    QPRef<QPDiscussion> m_discussion;
    int m_yoffset = 0;
    vk::Label* m_nicknameLabel = nullptr;
    vk::Label* m_timeLabel = nullptr;
};

// The image strip of a row: P = spacing / 2, m = 2P, g = m / 3 (integers); thumbnail i at
// (P + i (w + g), P, w, w); the strip n w + (n - 1) g + m wide and w + m high.
struct DiscussionStripLayout {
    std::vector<vk::Rect> thumbnails;
    vk::Size size;
};
DiscussionStripLayout discussionStripLayout(int count, int spacing, int imageWidth);

// "s_reply_count" with a count ("s_reply_count_one" for one), through the safe formatter.
std::string replyCountText(int count);
// The row height for a discussion (none: as one without images).
float discussionRowHeight(const QPDiscussion* discussion);

class QPDiscussionView : public QPBaseView,
                         public vk::TableViewDataSource,
                         public vk::TableViewDelegate,
                         public vk::PullViewDelegate,
                         public vk::SearchBarDelegate,
                         public QPDiscussionCellDelegate,
                         public PostDiscussionDelegate {
public:
    static constexpr int kPageSize = 12;

    // Autoreleased; observes the keyboard's did-hide and "parlosdk_creatreplysuccess".
    static QPDiscussionView* initWithFrame(const vk::Rect& frame);
    ~QPDiscussionView() override;
    const char* className() const override { return "QPDiscussionView"; }

    // The search mode every discussion list shares: lookups go to the search results.
    static bool isSearchDiscussion();
    // Back to the game list (tests, a new panel).
    static void resetSearchMode();

    void viewWillAppear() override;

    // Requests.
    void updateDiscussion();
    void moreDiscussion();
    void searchDiscussion(const std::string& keyword);
    // Their callbacks.
    void getDiscussionComplete(int code, const std::string& errorMsg);
    void getMoreDiscussionComplete(int code, const std::string& errorMsg);
    void getSearchDiscussionComplete(int code, const std::string& errorMsg);

    // The footer button: the writer when signed in, else the sign-in request.
    void clickBottomBtn(cocos2d::CCObject* sender = nullptr);
    void postDiscussionSuccess() override;
    // Enables the search bar's buttons once the keyboard has gone.
    void keyboardWillHide(const vk::Notification& notification);
    void parlosdk_creatreplysuccess(const vk::Notification& notification);
    // Shows the list again without the deleted discussion.
    void discussionDeleted(const vk::Notification& notification);
    void touchesEnded(const vk::Touch& touch) override;

    // Pull-to-refresh and load-more.
    void reloadTableViewDataSource();
    void loadMoreTableViewDataSource();
    void doneLoadingTableViewData();
    void doneLoadMoreTableViewData();

    // ---- table
    bool implements(vk::TableViewDataSource::Op op) const override { return false; }
    int numberOfRows(vk::TableView* table, int section) override;
    vk::TableViewCell* cellForRow(vk::TableView* table, const vk::IndexPath& path) override;
    bool implements(vk::TableViewDelegate::Op op) const override
    {
        return op == Op_HeightForRow || op == Op_DidSelectRow;
    }
    bool implements(vk::ScrollViewDelegate::Op op) const override
    {
        return op == vk::ScrollViewDelegate::Op_DidScroll || op == vk::ScrollViewDelegate::Op_DidEndDragging;
    }
    float heightForRow(vk::TableView* table, const vk::IndexPath& path) override;
    void didSelectRow(vk::TableView* table, const vk::IndexPath& path) override;
    void scrollViewDidScroll(vk::ScrollView* scrollView) override;
    void scrollViewDidEndDragging(vk::ScrollView* scrollView, bool decelerate) override;

    // ---- pull views
    bool implements(vk::PullViewDelegate::Op op) const override { return op == vk::PullViewDelegate::Op_LastUpdated; }
    void pullViewDidTrigger(vk::PullView* view) override;
    bool pullViewIsLoading(vk::PullView* view) override;
    std::string pullViewLastUpdated(vk::PullView* view) override;

    // ---- search bar
    bool implements(vk::SearchBarDelegate::Op op) const override;
    bool searchBarShouldBeginEditing(vk::SearchBar* bar) override;
    bool searchBarShouldChangeText(vk::SearchBar* bar, vk::TextRange range, const std::string& replacement) override;
    void searchBarTextDidChange(vk::SearchBar* bar, const std::string& text) override;
    void searchBarSearchButtonClicked(vk::SearchBar* bar) override;
    void searchBarCancelButtonClicked(vk::SearchBar* bar) override;

    // ---- cells
    void didHead(int row) override;
    void didScreenshot(int row, int index, vk::Button* view) override;

    // ---- delegates handed on to the pages it opens; unset: the panel's
    LoginDelegate* loginDelegate() const;
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }
    FollowDelegate* followDelegate() const;
    void setFollowDelegate(FollowDelegate* delegate) { m_followDelegate = delegate; }

    // ---- state
    bool hasMore() const { return m_pull.hasMore; }
    bool reloading() const { return m_pull.reloading; }
    bool loadingMore() const { return m_pull.loadingMore; }
    bool isRun() const { return m_isRun; }
    vk::TableView* tableView() const { return m_tableView; }
    vk::Label* topLabel() const { return m_topLabel; }
    vk::RefreshHeaderView* refreshHeaderView() const { return m_pull.header; }
    vk::LoadMoreFooterView* loadMoreTableFooter() const { return m_pull.footer; }
    vk::SearchBar* searchBarView() const;
    vk::Button* bottomButton() const { return m_bottomButton; }
    // The discussion of a row of the list in use; null outside it.
    QPDiscussion* discussionAt(int row) const;

private:
    QPDiscussionView() = default;
    void initUI();
    void searchBar();
    void addRefreshHeader();
    void setSearchMode(bool on);
    void showCount(int count);
    // The table shows the list in use again; the load-more footer keeps to its end.
    void reloadRows();
    // The page made by the registry's maker for the name, or a blank page; pushed on the stack.
    void openPage(const std::string& name, cocos2d::CCObject* model, int index, int type = 0);
    const QPList<QPDiscussion>& listInUse() const;
    Json::Value listParameters(int pageIndex) const;

    FollowDelegate* m_followDelegate = nullptr;  // not retained
    QPPullPaging m_pull;                         // header, footer and their flags
    vk::TableView* m_tableView = nullptr;        // retained
    LoginDelegate* m_loginDelegate = nullptr;    // not retained
    vk::Label* m_topLabel = nullptr;             // retained
    bool m_isRun = false;
    vk::Button* m_bottomButton = nullptr;
    // A trigger that came while the other kind of request ran starts when it ends.
    bool m_refreshWaiting = false;
    bool m_moreWaiting = false;
};

}  // namespace qp

#pragma once
// The player grid (root of tab 3): the game's players, twelve a page, as head pictures with
// nickname and place under a header with their number; pulling down reloads page 1, pulling
// past the end loads the next page while there are more. A head opens that player's profile.
// A refresh and a next-page load never run together: one waits for the other. Main thread
// only. GL-free.
#include <string>

#include "qp/qp_list_requests.h"
#include "qp/qp_stack_view.h"
#include "vk/geometry.h"
#include "vk/grid_view.h"
#include "vk/pull_view.h"

namespace vk {
class Button;
class Label;
}  // namespace vk

namespace qp {

class FollowDelegate;
class QPUserView;

constexpr const char* kUserTabEvent = "sdk_community_switchingtab_user";

// A player of the grid: head picture, nickname and place, with lines at its right and bottom.
class QPHeadCell : public vk::GridViewCell {
public:
    static constexpr const char* kReuseIdentifier = "QPHeadCell";
    // Autoreleased.
    static QPHeadCell* init();
    const char* className() const override { return "QPHeadCell"; }

    vk::Button* thumbnail() const { return m_thumbnail; }
    vk::Label* nickNameLabel() const { return m_nickNameLabel; }
    vk::Label* addressLabel() const { return m_addressLabel; }
    QPUserView* headDelegate() const { return m_headDelegate; }
    void setHeadDelegate(QPUserView* delegate) { m_headDelegate = delegate; }
    int row() const { return m_row; }
    int column() const { return m_column; }
    void setPosition(int row, int column)
    {
        m_row = row;
        m_column = column;
    }
    // The head picture's action: tells the page the cell's row and column.
    void clickThumbail(cocos2d::CCObject* sender);

private:
    QPHeadCell() : vk::GridViewCell(kReuseIdentifier) {}
    vk::Button* m_thumbnail = nullptr;  // subviews
    vk::Label* m_nickNameLabel = nullptr;
    vk::Label* m_addressLabel = nullptr;
    QPUserView* m_headDelegate = nullptr;  // not owned
    int m_row = 0;
    int m_column = 0;
};

class QPUserView : public QPBaseView,
                   public vk::GridViewDataSource,
                   public vk::GridViewDelegate,
                   public vk::PullViewDelegate {
public:
    // Autoreleased; built at once, the first page asked for on the first appearance.
    static QPUserView* initWithFrame(const vk::Rect& frame);
    ~QPUserView() override;
    const char* className() const override { return "QPUserView"; }

    void viewWillAppear() override;

    void updatePlayer();
    void morePlayer();
    void getPlayerComplete(int errorCode, const std::string& errorMsg);
    void getMorePlayerComplete(int errorCode, const std::string& errorMsg);
    // Opens the profile of the player at the row and column (nothing past the loaded ones).
    void clickCellHead(int row, int columnIndex);
    void calcCellSize(int gridWidth);

    // The pull-down and pull-up triggers and their ends.
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    void loadMoreTableViewDataSource();
    void doneLoadMoreTableViewData();

    // vk::GridViewDataSource
    bool implements(vk::GridViewDataSource::Op) const override { return true; }
    int numberOfColumns(vk::GridView* grid) override;
    int numberOfCells(vk::GridView* grid) override;
    vk::GridViewCell* cellAt(vk::GridView* grid, int row, int column) override;
    float columnWidth(vk::GridView* grid) override;
    float rowHeight(vk::GridView* grid) override;
    // vk::GridViewDelegate: the scroll events go to the pull-down or the pull-up control.
    bool implements(vk::GridViewDelegate::Op) const override { return false; }
    bool implements(vk::ScrollViewDelegate::Op op) const override
    {
        return op == Op_DidScroll || op == Op_DidEndDragging;
    }
    void scrollViewDidScroll(vk::ScrollView* scrollView) override;
    void scrollViewDidEndDragging(vk::ScrollView* scrollView, bool decelerate) override;
    // vk::PullViewDelegate
    bool implements(vk::PullViewDelegate::Op op) const override { return op == Op_LastUpdated; }
    void pullViewDidTrigger(vk::PullView* view) override;
    bool pullViewIsLoading(vk::PullView* view) override;
    std::string pullViewLastUpdated(vk::PullView* view) override;

    vk::GridView* gridView() const { return m_gridView; }
    vk::Label* topLabel() const { return m_topLabel; }
    vk::RefreshHeaderView* refreshHeaderView() const { return m_refreshHeaderView; }
    vk::LoadMoreFooterView* loadMoreTableFooter() const { return m_loadMoreTableFooter; }
    int maxCols() const { return m_maxCols; }
    vk::Size cellsize() const { return m_cellsize; }
    bool isFirstShow() const { return m_isFirstShow; }
    bool reloading() const { return m_reloading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    // The panel; unset: the shared panel while there is one. Handed to the profiles opened.
    FollowDelegate* followDelegate() const;
    void setFollowDelegate(FollowDelegate* delegate) { m_followDelegate = delegate; }

private:
    QPUserView() = default;
    void initUI();
    // The columns after a reply of n players: fewer players lower them; the first players
    // after an empty start raise them from 0.
    void fitColumns(int n);

    FollowDelegate* m_followDelegate = nullptr;  // not owned
    vk::GridView* m_gridView = nullptr;          // subview of the grid box
    vk::Label* m_topLabel = nullptr;             // subview of the header
    vk::RefreshHeaderView* m_refreshHeaderView = nullptr;
    vk::LoadMoreFooterView* m_loadMoreTableFooter = nullptr;
    int m_maxCols = 0;
    vk::Size m_cellsize;
    bool m_isFirstShow = true;
    bool m_reloading = false;
    bool m_loadingMore = false;
    bool m_hasMore = false;
    // Page 1 and the next page, one at a time.
    QPListRequests m_requests{[this](QPListRequests::Kind kind) {
        if (kind == QPListRequests::FirstPage) {
            updatePlayer();
        } else {
            morePlayer();
        }
    }};
};

}  // namespace qp

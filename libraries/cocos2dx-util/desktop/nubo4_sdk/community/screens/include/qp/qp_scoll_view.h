#pragma once
// A horizontal paging view over pages a data source supplies. Only the pages in a window around
// the visible area exist as views (the visible ones and one more on each side); pages leaving
// the window go to a reuse pool the data source takes its pages from first. The paging scroll
// view may be narrower than the view (it does not clip, so neighbouring pages show beside the
// current one). A head view before the first page and an end view after the last one tell the
// delegate when the player drags a third of their width past either end. Main thread only.
// GL-free.
#include <vector>

#include "vk/scroll_view.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace qp {

class QPScollView;

class QPScollViewDataSource : public vk::WeakTarget {
public:
    enum Op { Op_NumberOfPages };
    // Which optional operations the data source answers; cellForPageAtIndex is always asked.
    virtual bool implements(Op op) const { return op == Op_NumberOfPages; }
    virtual int numberOfPagesInQPScollView(QPScollView* view) { return 0; }
    // The page view for an index (from dequeueReusableCell, else a new one); the view retains
    // what it shows. Null shows nothing there.
    virtual vk::View* cellForPageAtIndex(QPScollView* view, int index) = 0;
};

class QPScollViewDelegate : public vk::WeakTarget {
public:
    enum Op { Op_SizeForPage, Op_DidScrollToPage, Op_IsScrollBeforeHead, Op_IsScrollAfterEnd };
    virtual bool implements(Op op) const { return false; }
    virtual vk::Size sizeForPageInQPScollView(QPScollView* view) { return vk::Size(); }
    // A scroll ended on another page than the one the view rested on.
    virtual void didScrollToPage(int index, QPScollView* view) {}
    // Sent on every scroll while the content is dragged a third of the head (end) view's width
    // before the first (after the last) page.
    virtual void isScrollBeforeHead(QPScollView* view) {}
    virtual void isScrollAfterEnd(QPScollView* view) {}
};

// The window of materialised pages.
struct QPPageRange {
    unsigned location = 0;
    unsigned length = 0;
};

class QPScollView : public vk::View, public vk::ScrollViewDelegate {
public:
    // Autoreleased.
    static QPScollView* create(vk::Rect const& frame);
    ~QPScollView() override;
    const char* className() const override { return "QPScollView"; }

    // Asks the data source and the delegate again and rebuilds the pages at currentPageIndex.
    // A page count below 1 changes nothing: the pages shown stay.
    void reloadData();
    // The last page of the pool (autoreleased), or null when the pool is empty.
    vk::View* dequeueReusableCell();
    void queueReusableCell(vk::View* cell);
    // Materialises page i (asks the data source when its slot is empty).
    void setPageAtIndex(int index);
    // Sends page i to the pool.
    void removeCellAtIndex(int index);
    // Recomputes the window for a content offset: materialises the pages in it, recycles the rest.
    void setPagesAtContentOffset(vk::Point offset);
    virtual void refreshVisibleCellAppearance() {}

    // ---- the inner scroll view's delegate
    bool implements(vk::ScrollViewDelegate::Op op) const override
    {
        return op == Op_DidScroll || op == Op_DidEndDecelerating;
    }
    void scrollViewDidScroll(vk::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(vk::ScrollView* scrollView) override;

    // ---- accessors
    QPScollViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(QPScollViewDataSource* dataSource) { m_dataSource.set(dataSource); }
    QPScollViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(QPScollViewDelegate* delegate) { m_delegate.set(delegate); }
    int pageCount() const { return m_pageCount; }
    int currentPageIndex() const { return m_currentPageIndex; }
    // Moves nothing by itself: reloadData moves there.
    void setCurrentPageIndex(int index) { m_currentPageIndex = index; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalScrollIndicator = shows; }
    vk::Size pageSize() const { return m_pageSize; }
    void setPageSize(vk::Size size) { m_pageSize = size; }
    vk::ScrollView* scrollView() const { return m_scrollView; }
    vk::View* headView() const { return m_headView; }
    void setHeadView(vk::View* view);
    vk::View* endView() const { return m_endView; }
    void setEndView(vk::View* view);
    QPPageRange visibleRange() const { return m_visibleRange; }
    // The page in slot i, null for a page not materialised or an index outside the slots.
    vk::View* cellAt(int index) const;
    size_t reusableCount() const { return m_reusableCells.size(); }

protected:
    QPScollView() = default;

private:
    void initUI();
    void clearCells();

    int m_pageCount = 0;
    int m_currentPageIndex = 0;
    std::vector<vk::View*> m_cells;  // retained; null: not materialised
    QPPageRange m_visibleRange;
    std::vector<vk::View*> m_reusableCells;  // retained
    vk::Weak<QPScollViewDataSource> m_dataSource;
    vk::Weak<QPScollViewDelegate> m_delegate;
    vk::ScrollView* m_scrollView = nullptr;  // retained; in the container
    vk::View* m_headView = nullptr;          // retained
    bool m_showsHorizontalScrollIndicator = true;
    vk::View* m_endView = nullptr;  // retained
    vk::Size m_pageSize;
};

}  // namespace qp

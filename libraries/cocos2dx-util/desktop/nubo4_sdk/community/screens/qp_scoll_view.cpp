/*
 * Shows a horizontally paged strip of cells, creating those near the visible area and pooling the
 * rest. reloadData() asks the data source for the page count and the delegate for the page size,
 * empties the slots in m_cells and lays out the inner scroll view. From then on scrolling drives
 * setPagesAtContentOffset(), which fills slots near the view through setPageAtIndex() and moves
 * the others to m_reusableCells. A data source takes pooled cells back with dequeueReusableCell().
 * Each filled slot and each pool entry holds one reference. Data source and delegate may call back
 * into the view, so state is checked again after such calls.
 */
#include "qp/qp_scoll_view.h"

#include <algorithm>
#include <cmath>

namespace qp {

QPScollView* QPScollView::create(vk::Rect const& frame)
{
    auto* view = new QPScollView();
    view->setFrame(frame);
    view->initUI();
    view->autorelease();
    return view;
}

QPScollView::~QPScollView()
{
    clearCells();
    if (m_scrollView) {
        // The container may keep the scroll view alive past this release, so its pointer back to
        // this object is cut first.
        m_scrollView->setDelegate(nullptr);
        m_scrollView->release();
    }
    if (m_headView) m_headView->release();
    if (m_endView) m_endView->release();
}

void QPScollView::initUI()
{
    setClipsToBounds(true);
    const vk::Rect bounds = this->bounds();
    m_pageSize = bounds.size;
    m_scrollView = vk::ScrollView::create(bounds);
    m_scrollView->retain();
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setDelegate(this);
    // The scroll view is one page wide and doesn't clip, so neighbouring pages show on both sides
    // up to the edge of this view, which does clip.
    m_scrollView->setClipsToBounds(false);
    vk::View* container = vk::View::create(bounds);
    container->setBackgroundColor(vk::Color::clear());
    container->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    container->addSubview(m_scrollView);
    addSubview(container);
    // No data source can be set yet at this point, so the owner calls reloadData() again once it
    // has set one.
    reloadData();
}

// Drops the references of both slots and pool. Slots may be null for pages without a cell; the
// pool takes no nulls, so its loop needs no check.
void QPScollView::clearCells()
{
    for (vk::View* cell : m_cells) {
        if (cell) cell->release();
    }
    m_cells.clear();
    for (vk::View* cell : m_reusableCells) cell->release();
    m_reusableCells.clear();
}

// The view is retained here but placed and added in reloadData(), so a change shows after the next
// reload. The same holds for setEndView().
void QPScollView::setHeadView(vk::View* view)
{
    if (view == m_headView) return;
    if (view) view->retain();
    if (m_headView) m_headView->release();
    m_headView = view;
}

void QPScollView::setEndView(vk::View* view)
{
    if (view == m_endView) return;
    if (view) view->retain();
    if (m_endView) m_endView->release();
    m_endView = view;
}

// Gives a borrowed pointer, or null when the index is out of range or the page has no cell at the
// moment.
vk::View* QPScollView::cellAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_cells.size()) return nullptr;
    return m_cells[static_cast<size_t>(index)];
}

void QPScollView::reloadData()
{
    vk::CallGuard keep(this);
    QPScollViewDataSource* source = dataSource();
    if (source && source->implements(QPScollViewDataSource::Op_NumberOfPages)) {
        m_pageCount = source->numberOfPagesInQPScollView(this);
    }
    if (m_pageCount < 1) return;
    QPScollViewDelegate* del = delegate();
    if (del && del->implements(QPScollViewDelegate::Op_SizeForPage)) {
        const vk::Size size = del->sizeForPageInQPScollView(this);
        // A size that is no number keeps the one there was.
        if (std::isfinite(size.width) && std::isfinite(size.height)) m_pageSize = size;
    }

    clearCells();
    m_visibleRange = QPPageRange();
    m_cells.assign(static_cast<size_t>(m_pageCount), nullptr);
    // Works on a copy of the list, since removing subviews changes the original. Head and end
    // views go too, which is why they are added again below.
    const std::vector<vk::View*> old = m_scrollView->subviews();
    for (vk::View* subview : old) subview->removeFromSuperview();

    const float width = m_pageSize.width;
    const float height = m_pageSize.height;
    m_scrollView->setFrame(vk::Rect(0, 0, width, height));
    m_scrollView->setContentSize(vk::Size(width * static_cast<float>(m_pageCount), height));
    m_scrollView->setCenter(bounds().center());
    m_scrollView->setShowsHorizontalScrollIndicator(m_showsHorizontalScrollIndicator);
    // The current page index outlives a reload, so the strip returns to that page: index 3 with
    // pages 200 wide gives an offset of 600.
    m_scrollView->setContentOffset(vk::Point(width * static_cast<float>(m_currentPageIndex), 0));

    // Each refresh view is placed by its own size.
    const float contentWidth = m_scrollView->contentSize().width;
    const float scrollHeight = m_scrollView->frame().size.height;
    if (m_headView) {
        const vk::Size size = m_headView->frame().size;
        m_headView->setFrame(vk::Rect(-size.width, (scrollHeight - size.height) / 2, size.width, size.height));
        if (!m_headView->superview()) m_scrollView->addSubview(m_headView);
    }
    if (m_endView) {
        const vk::Size size = m_endView->frame().size;
        m_endView->setFrame(vk::Rect(contentWidth, (scrollHeight - size.height) / 2, size.width, size.height));
        if (!m_endView->superview()) m_scrollView->addSubview(m_endView);
    }
    setPagesAtContentOffset(m_scrollView->contentOffset());
    refreshVisibleCellAppearance();
}

vk::View* QPScollView::dequeueReusableCell()
{
    if (m_reusableCells.empty()) return nullptr;
    vk::View* cell = m_reusableCells.back();
    m_reusableCells.pop_back();
    // The pool's reference is handed to the autorelease pool, so the caller must retain the cell
    // to keep it; setPageAtIndex() does that for its slot.
    cell->autorelease();
    return cell;
}

void QPScollView::queueReusableCell(vk::View* cell)
{
    if (!cell) return;
    // Takes a reference of its own, unlike removeCellAtIndex(), which passes on the one the slot
    // held.
    cell->retain();
    m_reusableCells.push_back(cell);
}

void QPScollView::setPageAtIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_cells.size() || m_cells[static_cast<size_t>(index)]) return;
    QPScollViewDataSource* source = dataSource();
    if (!source) return;
    vk::View* cell = source->cellForPageAtIndex(this, index);
    // The data source may have reloaded meanwhile.
    if (!cell || static_cast<size_t>(index) >= m_cells.size() || m_cells[static_cast<size_t>(index)]) return;
    const vk::Size size = cell->frame().size;
    // Placed by the cell's own width, so cells must be as wide as the page size or they drift off
    // the page grid.
    cell->setFrame(vk::Rect(size.width * static_cast<float>(index), 0, size.width, size.height));
    cell->retain();
    m_cells[static_cast<size_t>(index)] = cell;
    if (!cell->superview()) m_scrollView->addSubview(cell);
}

void QPScollView::removeCellAtIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_cells.size()) return;
    vk::View* cell = m_cells[static_cast<size_t>(index)];
    if (!cell) return;
    m_reusableCells.push_back(cell);  // the slot's reference moves to the pool
    m_cells[static_cast<size_t>(index)] = nullptr;
    // The pool's reference keeps the cell alive while its superview lets go of it.
    cell->removeFromSuperview();
}

void QPScollView::setPagesAtContentOffset(vk::Point offset)
{
    const int n = static_cast<int>(m_cells.size());
    if (n == 0) {
        m_visibleRange = QPPageRange();
        return;
    }
    const float p = m_pageSize.width;
    // The left edge of this view in content coordinates. With a view 300 wide, pages of 200 and
    // the scroll view centred at 50, an offset of 400 gives x = 350.
    const float x = offset.x - m_scrollView->frame().origin.x;
    const float w = bounds().size.width;
    // In that example first is 1, since 200 * 2 > 350, and last is 3, since 200 * 4 > 650. One
    // page of margin on both sides makes the range 0 to 4, if there are that many pages.
    int first = 0;
    for (int k = 0; k < n; ++k) {
        if (p * static_cast<float>(k + 1) > x) {
            first = k;
            break;
        }
    }
    int last = first;
    for (int m = first + 1; m <= n; ++m) {
        if (p * static_cast<float>(m + 1) > x + w) {
            last = m;
            break;
        }
    }
    const int location = std::max(first - 1, 0);
    const int end = std::min(last + 1, n - 1);
    m_visibleRange.location = static_cast<unsigned>(location);
    m_visibleRange.length = end >= location ? static_cast<unsigned>(end - location + 1) : 0;
    for (int i = location; i <= end; ++i) setPageAtIndex(i);
    // A data source that reloaded inside setPageAtIndex left other slots.
    const int now = static_cast<int>(m_cells.size());
    for (int i = 0; i < std::min(location, now); ++i) removeCellAtIndex(i);
    for (int i = end + 1; i < now; ++i) removeCellAtIndex(i);
}

void QPScollView::scrollViewDidScroll(vk::ScrollView* scrollView)
{
    vk::CallGuard keep(this);
    const vk::Point offset = scrollView->contentOffset();
    QPScollViewDelegate* del = delegate();
    if (m_headView && del && del->implements(QPScollViewDelegate::Op_IsScrollBeforeHead)) {
        // A third of the marker must be pulled into view: a marker 60 wide reports once the offset
        // is below -20. The call repeats on further scroll events, so the delegate has to ignore
        // repeats.
        const int threshold = static_cast<int>(m_headView->frame().size.width / 3);
        if (offset.x + static_cast<float>(threshold) < 0) del->isScrollBeforeHead(this);
    }
    // Fetched again, because the call above may have changed the delegate.
    del = delegate();
    if (m_endView && del && del->implements(QPScollViewDelegate::Op_IsScrollAfterEnd)) {
        const int threshold = static_cast<int>(m_endView->frame().size.width / 3);
        if (offset.x + m_pageSize.width - static_cast<float>(threshold) > scrollView->contentSize().width) {
            del->isScrollAfterEnd(this);
        }
    }
    // The offset is read afresh, as a delegate that reloaded may have moved it.
    setPagesAtContentOffset(scrollView->contentOffset());
    refreshVisibleCellAppearance();
}

void QPScollView::scrollViewDidEndDecelerating(vk::ScrollView* scrollView)
{
    const float width = m_pageSize.width;
    if (!(width > 0)) return;
    const double page = std::floor(static_cast<double>(scrollView->contentOffset().x) / width);
    // Keeps the cast to int within range; a NaN or infinite offset ends here as well.
    if (!std::isfinite(page) || page < -1e9 || page > 1e9) return;
    const int index = static_cast<int>(page);
    vk::CallGuard keep(this);
    QPScollViewDelegate* del = delegate();
    if (index != m_currentPageIndex && del && del->implements(QPScollViewDelegate::Op_DidScrollToPage)) {
        del->didScrollToPage(index, this);
    }
    // Stored after the delegate's call, so during didScrollToPage() the current index is still the
    // previous page.
    m_currentPageIndex = index;
}

}  // namespace qp

/*
 * Lays out a grid on top of a table view, where each table row holds one row of grid cells.
 * reloadGrid asks the data source for counts and sizes, then reloads the table, which comes back
 * through Rows for the row count, row height and row cells. rowCell fills a table row and enters
 * its grid cells in m_shown by index; when the row leaves the screen, didEndDisplayingCell moves
 * them to m_spares for reuse. A cell's m_index is -1 whenever it is not in m_shown.
 */
#include "vk/grid_view.h"

#include <algorithm>
#include <cmath>

#include "CCCommon.h"
#include "spare_cells.h"

namespace vk {

namespace {

const char* const kRowIdentifier = "vk.grid.row";
const int kMaxCells = 1000000;

float sane(float v)
{
    // NaN, infinite and negative sizes from a data source all become 0.
    return std::isfinite(v) ? std::max(v, 0.f) : 0.f;
}

}  // namespace

// ---- cells

GridViewCell* GridViewCell::create(std::string const& reuseIdentifier, Rect const& frame)
{
    auto* c = new GridViewCell(reuseIdentifier);
    c->setFrame(frame);
    c->autorelease();
    return c;
}

GridViewCell::GridViewCell(std::string const& reuseIdentifier) : m_reuseIdentifier(reuseIdentifier)
{
}

void GridViewCell::setSelected(bool selected)
{
    m_selected = selected;
}

void GridViewCell::prepareForReuse()
{
    // Clears what the last use may have left behind. The frame and index are not touched here,
    // because rowCell sets them.
    setTag(0);
    setHidden(false);
    setAlpha(1);
    setSelected(false);
}

// ---- the table's side: one table row per grid row

class GridView::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // The grid owns this object through m_rows, so the pointer back is plain and holds no
    // reference.
    explicit Rows(GridView* grid) : m_grid(grid) {}
    using TableViewDataSource::implements;
    using TableViewDelegate::implements;
    // Both bases have an implements; the using lines keep their overloads visible beside this
    // override. Row height is the one table delegate call answered here.
    bool implements(TableViewDelegate::Op op) const override { return op == TableViewDelegate::Op_HeightForRow; }
    int numberOfRows(TableView*, int) override { return m_grid->gridRows(); }
    TableViewCell* cellForRow(TableView*, IndexPath const& path) override { return m_grid->rowCell(path.row); }
    float heightForRow(TableView*, IndexPath const&) override { return m_grid->m_rowHeight; }

private:
    GridView* m_grid;
};

GridView* GridView::create(Rect const& frame)
{
    auto* g = new GridView();
    g->setFrame(frame);
    g->autorelease();
    return g;
}

GridView::GridView() : TableView(TableViewStyle_Plain), m_rows(new Rows(this))
{
    setSeparatorStyle(TableViewCellSeparatorStyle_None);
    setBackgroundColor(Color::clear());
    setDataSource(m_rows.get());
    setTableDelegate(m_rows.get());
}

GridView::~GridView()
{
    // Each entry of m_shown carries the retain made in rowCell, which is given back here.
    for (auto& kv : m_shown) kv.second->release();
    vk::trimSpares(m_spares, 0);
}

void GridView::setGridDelegate(GridViewDelegate* delegate)
{
    m_gridDelegate.set(delegate);
    // The same object also receives the scroll view's calls, while the table delegate stays
    // m_rows.
    ScrollView::setDelegate(delegate);
}

int GridView::gridRows() const
{
    if (m_columns <= 0) return 0;
    // Rounds up, so 10 cells in 3 columns give (10 + 2) / 3 = 4 rows. The sum is made in long long
    // because a huge column count could overflow int.
    return static_cast<int>((static_cast<long long>(m_cells) + m_columns - 1) / m_columns);
}

void GridView::reloadGrid()
{
    CallGuard keep(this);
    // The old layout is cleared first, so a data source that queries the grid while answering does
    // not see old counts mixed with new ones.
    m_columns = 0;
    m_cells = 0;
    m_columnWidth = 0;
    m_rowHeight = 0;
    // The data source is asked afresh for each answer: it may go away in between.
    auto ask = [this](auto question, auto otherwise) {
        GridViewDataSource* ds = gridDataSource();
        if (!ds) return otherwise;
        CallGuard keepSource(ds);
        return question(ds);
    };
    m_columns = std::max(ask([this](GridViewDataSource* d) { return d->numberOfColumns(this); }, 0), 0);
    m_cells = std::clamp(ask([this](GridViewDataSource* d) { return d->numberOfCells(this); }, 0), 0, kMaxCells);
    float const width = std::max(bounds().size.width, 0.f);
    // The columns share the width by default: 320 over 4 columns gives 80. The row height in turn
    // defaults to the column width, which makes square cells.
    m_columnWidth = m_columns > 0 ? width / static_cast<float>(m_columns) : 0.f;
    m_columnWidth = sane(askDelegate(gridDataSource(), GridViewDataSource::Op_ColumnWidth, m_columnWidth,
                                     [this](GridViewDataSource* d) { return d->columnWidth(this); }));
    m_rowHeight = sane(askDelegate(gridDataSource(), GridViewDataSource::Op_RowHeight, m_columnWidth,
                                   [this](GridViewDataSource* d) { return d->rowHeight(this); }));
    // Done before reloadData, while the old cell can still be found in m_shown and told that it is
    // no longer selected.
    if (m_selected >= 0) selectCell(-1);
    reloadData();
}

TableViewCell* GridView::rowCell(int row)
{
    TableViewCell* rowCell = dequeueReusableCellWithIdentifier(kRowIdentifier);
    if (!rowCell) {
        rowCell = TableViewCell::create(TableViewCellStyle_Default, kRowIdentifier);
        rowCell->setSelectionStyle(TableViewCellSelectionStyle_None);
        rowCell->setBackgroundColor(Color::clear());
    }
    for (int column = 0; column < m_columns; ++column) {
        // Row 2, column 1 of a 4-column grid is index 9. The last row may be only partly filled,
        // so the loop stops at the first index past the end.
        long long const index = static_cast<long long>(row) * m_columns + column;
        if (index >= m_cells) break;
        GridViewDataSource* ds = gridDataSource();
        if (!ds) break;
        GridViewCell* cell = nullptr;
        {
            CallGuard keepSource(ds);
            cell = ds->cellAt(this, row, column);
        }
        if (!cell) continue;
        // A cell that still has an index is on show elsewhere. Adding it here would pull it out of
        // its place and leave two entries in m_shown for one view, so the slot stays empty.
        if (cell->m_index >= 0) {
            cocos2d::CCLog("grid: the cell of index %lld shows another index", index);
            continue;
        }
        // This retain belongs to m_shown and passes to m_spares in recycle.
        cell->retain();
        cell->m_index = static_cast<int>(index);
        m_shown[cell->m_index] = cell;
        // Selection is kept by index, so a selected cell that scrolled away looks selected again
        // when it returns.
        cell->setSelected(cell->m_index == m_selected);
        cell->setFrame(Rect(static_cast<float>(column) * m_columnWidth, 0, m_columnWidth, m_rowHeight));
        rowCell->contentView()->addSubview(cell);
    }
    return rowCell;
}

void GridView::didEndDisplayingCell(TableViewCell* cell)
{
    // A copy, because recycle removes views from the list being walked.
    std::vector<View*> const subs = cell->contentView()->subviews();
    for (View* v : subs) {
        auto* g = dynamic_cast<GridViewCell*>(v);
        if (!g) continue;
        auto it = m_shown.find(g->m_index);
        // Checks the cell as well as the index, so a view that m_shown does not hold is never
        // recycled.
        if (it != m_shown.end() && it->second == g) {
            m_shown.erase(it);
            recycle(g);
        }
    }
}

void GridView::recycle(GridViewCell* cell)
{
    // The shown list's hold moves to the spares.
    cell->removeFromSuperview();
    cell->m_index = -1;
    m_spares[cell->reuseIdentifier()].push_back(cell);
    // Two rows' worth is the limit, 8 for 4 columns; the floor of 1 keeps it above zero while the
    // grid has no columns.
    vk::trimSpares(m_spares, 2 * static_cast<size_t>(std::max(m_columns, 1)));
}

GridViewCell* GridView::dequeueReusableCell(std::string const& identifier)
{
    return takeSpare(m_spares, identifier);
}

size_t GridView::spareGridCellCount() const
{
    return countSpares(m_spares);
}

GridViewCell* GridView::cellAtIndex(int index) const
{
    auto it = m_shown.find(index);
    return it == m_shown.end() ? nullptr : it->second;
}

std::vector<GridViewCell*> GridView::visibleGridCells() const
{
    std::vector<GridViewCell*> out;
    for (auto const& kv : m_shown) out.push_back(kv.second);
    return out;
}

int GridView::indexAtPoint(Point p) const
{
    if (m_columns <= 0 || !(m_columnWidth > 0)) return -1;
    IndexPath path;
    if (!indexPathForRowAtPoint(p, &path)) return -1;
    float const column = std::floor(p.x / m_columnWidth);
    // Compared as a float before the cast, since converting a float outside the range of int is
    // undefined. A point to the right of the last column gives -1.
    if (!(column >= 0) || column >= static_cast<float>(m_columns)) return -1;
    long long const index = static_cast<long long>(path.row) * m_columns + static_cast<int>(column);
    // The empty places of a partial last row give -1: with 6 cells in 4 columns, row 1 column 2
    // would be index 6.
    return index < m_cells ? static_cast<int>(index) : -1;
}

void GridView::selectCell(int index)
{
    // Negative and too large indexes both clear the selection. The delegate is not told here; only
    // touchTapped does that.
    if (index >= m_cells) index = -1;
    if (GridViewCell* old = cellAtIndex(m_selected)) old->setSelected(false);
    m_selected = index < 0 ? -1 : index;
    if (GridViewCell* cell = cellAtIndex(m_selected)) cell->setSelected(true);
}

void GridView::touchTapped(Touch const& touch)
{
    if (touchOnControl(touch)) return;
    int const index = indexAtPoint(touch.locationIn(this));
    if (index < 0) return;
    // The delegate may let go of the grid from inside the call.
    CallGuard keep(this);
    selectCell(index);
    tellDelegate(gridDelegate(), GridViewDelegate::Op_DidSelectCell,
                 [this, index](GridViewDelegate* d) { d->didSelectCell(this, index); });
}

}  // namespace vk

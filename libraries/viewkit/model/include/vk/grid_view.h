#pragma once
// A grid on a table view: cells in columns, row after row, each row a table row. The data
// source gives the number of columns and cells, the cell for a row and column (reused by
// identifier like the table's) and, when it wants, the column width and row height; a tap on
// a cell selects it and tells the delegate its index (row x columns + column). Only the cells
// of the rows in sight exist, plus spares for two rows.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vk/table_view.h"

namespace vk {

class GridView;

class GridViewCell : public View {
public:
    // Autoreleased.
    static GridViewCell* create(std::string const& reuseIdentifier, Rect const& frame = Rect());
    const char* className() const override { return "GridViewCell"; }

    std::string const& reuseIdentifier() const { return m_reuseIdentifier; }
    // Where the grid shows the cell; -1 while it shows none.
    int index() const { return m_index; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    // The grid calls it as it hands the cell out again: tag, hidden state, alpha and selection
    // are forgotten; subclasses clear their own parts too.
    virtual void prepareForReuse();

protected:
    explicit GridViewCell(std::string const& reuseIdentifier);

private:
    friend class GridView;
    std::string m_reuseIdentifier;
    int m_index = -1;
    bool m_selected = false;
};

class GridViewDataSource : public WeakTarget {
public:
    enum Op {
        Op_ColumnWidth,
        Op_RowHeight,
    };
    virtual bool implements(Op op) const { return false; }
    // Negative counts count as 0; no columns, no rows.
    virtual int numberOfColumns(GridView* grid) = 0;
    virtual int numberOfCells(GridView* grid) = 0;
    // A cell from dequeueReusableCell, or a new one (autoreleased).
    virtual GridViewCell* cellAt(GridView* grid, int row, int column) = 0;
    // Unimplemented: the grid's width shared by the columns.
    virtual float columnWidth(GridView* grid) { return 0; }
    // Unimplemented: the column width.
    virtual float rowHeight(GridView* grid) { return 0; }
};

// The grid's delegate also hears the scroll view's events (see TableViewDelegate).
class GridViewDelegate : public ScrollViewDelegate {
public:
    enum Op {
        Op_DidSelectCell,
    };
    using ScrollViewDelegate::implements;
    virtual bool implements(Op op) const { return false; }
    virtual void didSelectCell(GridView* grid, int index) {}
};

class GridView : public TableView {
public:
    // Autoreleased.
    static GridView* create(Rect const& frame);
    ~GridView() override;
    const char* className() const override { return "GridView"; }

    GridViewDataSource* gridDataSource() const { return m_gridSource.get(); }
    void setGridDataSource(GridViewDataSource* dataSource) { m_gridSource.set(dataSource); }
    GridViewDelegate* gridDelegate() const { return m_gridDelegate.get(); }
    // Also the scroll view's delegate.
    void setGridDelegate(GridViewDelegate* delegate);

    // Asks the data source again and shows the rows in sight.
    void reloadGrid();
    GridViewCell* dequeueReusableCell(std::string const& identifier);

    int numberOfColumns() const { return m_columns; }
    int numberOfCells() const { return m_cells; }
    float columnWidth() const { return m_columnWidth; }
    float gridRowHeight() const { return m_rowHeight; }
    // The cell showing the index, or null.
    GridViewCell* cellAtIndex(int index) const;
    // The cells in sight, by index.
    std::vector<GridViewCell*> visibleGridCells() const;
    // The cell under a point of the content space; -1 when there is none.
    int indexAtPoint(Point p) const;
    // -1: none.
    int selectedIndex() const { return m_selected; }
    void selectCell(int index);
    size_t spareGridCellCount() const;

protected:
    GridView();
    void touchDown(Touch const& touch) override {}
    void touchTapped(Touch const& touch) override;
    void touchLost() override {}
    void didEndDisplayingCell(TableViewCell* cell) override;

private:
    // The grid is the table's data source and delegate itself.
    using TableView::setDataSource;
    using TableView::setDelegate;
    class Rows;
    friend class Rows;
    int gridRows() const;
    TableViewCell* rowCell(int row);
    void recycle(GridViewCell* cell);

    Weak<GridViewDataSource> m_gridSource;
    Weak<GridViewDelegate> m_gridDelegate;
    std::unique_ptr<Rows> m_rows;  // the table's data source and delegate
    int m_columns = 0;
    int m_cells = 0;
    float m_columnWidth = 0;
    float m_rowHeight = 0;
    int m_selected = -1;
    std::map<int, GridViewCell*> m_shown;                        // by index, retained
    std::map<std::string, std::vector<GridViewCell*>> m_spares;  // retained
};

}  // namespace vk

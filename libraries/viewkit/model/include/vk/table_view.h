#pragma once
// Table views: rows in sections on a scroll view, plain or grouped, with section headers (a
// title or a view), row heights, separators, a table header and footer view, selection, and
// cells handed out again by reuse identifier. Only the cells of the rows in sight exist, plus
// at most two spares per identifier. A data source gives the counts and the cells, a delegate
// the heights, header views and what happens on a tap; both say which optional operations they
// implement and are held weakly. A horizontal table is a table turned by -pi/2 (setRotation).
#include <map>
#include <string>
#include <vector>

#include "vk/scroll_view.h"

namespace vk {

class ImageView;
class Label;
class TableView;

struct IndexPath {
    int section = 0;
    int row = 0;

    IndexPath() = default;
    IndexPath(int section_, int row_) : section(section_), row(row_) {}
    bool operator==(IndexPath const& o) const { return section == o.section && row == o.row; }
    bool operator!=(IndexPath const& o) const { return !(*this == o); }
    bool operator<(IndexPath const& o) const { return section != o.section ? section < o.section : row < o.row; }
};

enum TableViewStyle {
    TableViewStyle_Plain,
    TableViewStyle_Grouped,  // sections as blocks 10 points in from the sides, 10 points apart
};

enum TableViewCellStyle {
    TableViewCellStyle_Default,  // image, text
    TableViewCellStyle_Value1,   // image, text on the left, detail text on the right
};

enum TableViewCellSelectionStyle {
    TableViewCellSelectionStyle_None,
    TableViewCellSelectionStyle_Blue,
    TableViewCellSelectionStyle_Gray,
};

enum TableViewCellSeparatorStyle {
    TableViewCellSeparatorStyle_None,
    TableViewCellSeparatorStyle_SingleLine,
};

enum TableViewScrollPosition {
    TableViewScrollPosition_None,  // the least scrolling that shows the row
    TableViewScrollPosition_Top,
    TableViewScrollPosition_Middle,
    TableViewScrollPosition_Bottom,
};

class TableViewCell : public View {
public:
    // Autoreleased.
    static TableViewCell* create(TableViewCellStyle style, std::string const& reuseIdentifier);
    ~TableViewCell() override;
    const char* className() const override { return "TableViewCell"; }

    TableViewCellStyle style() const { return m_style; }
    std::string const& reuseIdentifier() const { return m_reuseIdentifier; }
    // Subviews of the cell go here; it fills the cell.
    View* contentView() const { return m_content; }
    Label* textLabel() const { return m_text; }
    // Null in the default style.
    Label* detailTextLabel() const { return m_detail; }
    ImageView* imageView() const { return m_image; }
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    // The table calls it as it hands the cell out again: the cell forgets its last row (texts,
    // image, tag, hidden state, alpha, selection). Subclasses clear their own parts too.
    virtual void prepareForReuse();
    void layoutSubviews() override;

protected:
    TableViewCell(TableViewCellStyle style, std::string const& reuseIdentifier);

private:
    friend class TableView;
    void setSeparator(TableViewCellSeparatorStyle style, Color const& color);
    void showSelection();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle_Blue;
    bool m_selected = false;
    bool m_highlighted = false;
    View* m_selectedBackground = nullptr;  // subviews
    View* m_content = nullptr;
    View* m_separator = nullptr;
    Label* m_text = nullptr;  // subviews of the content view
    Label* m_detail = nullptr;
    ImageView* m_image = nullptr;
};

class TableViewDataSource : public WeakTarget {
public:
    enum Op {
        Op_NumberOfSections,
        Op_TitleForHeader,
    };
    virtual bool implements(Op op) const { return false; }
    // Unimplemented: one section. Negative counts count as 0.
    virtual int numberOfSections(TableView* table) { return 1; }
    virtual int numberOfRows(TableView* table, int section) = 0;
    // A cell from dequeueReusableCellWithIdentifier, or a new one (autoreleased).
    virtual TableViewCell* cellForRow(TableView* table, IndexPath const& path) = 0;
    // Empty: no header (unless the delegate gives one).
    virtual std::string titleForHeader(TableView* table, int section) { return ""; }
};

// The table's delegate also hears the scroll view's events (implements of both kinds: a class
// that overrides one of them brings the other in with `using TableViewDelegate::implements;`).
class TableViewDelegate : public ScrollViewDelegate {
public:
    enum Op {
        Op_HeightForRow,
        Op_HeightForHeader,
        Op_ViewForHeader,
        Op_WillDisplayCell,
        Op_DidSelectRow,
        Op_DidDeselectRow,
    };
    using ScrollViewDelegate::implements;
    virtual bool implements(Op op) const { return false; }
    // Unimplemented: the table's row height. Negative or non-finite heights count as 0.
    virtual float heightForRow(TableView* table, IndexPath const& path) { return 44; }
    // Unimplemented: the table's section header height when the section has a title or the
    // delegate gives header views, else none.
    virtual float heightForHeader(TableView* table, int section) { return 0; }
    // Null: the title's default header, or none.
    virtual View* viewForHeader(TableView* table, int section) { return nullptr; }
    virtual void willDisplayCell(TableView* table, TableViewCell* cell, IndexPath const& path) {}
    virtual void didSelectRow(TableView* table, IndexPath const& path) {}
    virtual void didDeselectRow(TableView* table, IndexPath const& path) {}
};

class TableView : public ScrollView {
public:
    // Autoreleased.
    static TableView* create(Rect const& frame, TableViewStyle style = TableViewStyle_Plain);
    ~TableView() override;
    const char* className() const override { return "TableView"; }

    TableViewStyle style() const { return m_style; }
    TableViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(TableViewDataSource* dataSource) { m_dataSource.set(dataSource); }
    TableViewDelegate* delegate() const { return m_tableDelegate.get(); }
    // Also the scroll view's delegate.
    void setDelegate(TableViewDelegate* delegate);

    // 44 points; the sections' header height 22 (plain) or 30 (grouped).
    float rowHeight() const { return m_rowHeight; }
    void setRowHeight(float height);
    float sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(float height);
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    Color const& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(Color const& color);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    // Above the first section and below the last; the table holds them (retained), their
    // heights are their frames' and their widths the table's.
    View* tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(View* view);
    View* tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(View* view);

    // Asks the data source and the delegate again and shows the rows in sight.
    void reloadData();
    // Asks again for the heights and, where in sight, the cells of these rows; others are skipped.
    void reloadRows(std::vector<IndexPath> const& paths);
    // A spare cell of the identifier, its last row forgotten (autoreleased), or null.
    TableViewCell* dequeueReusableCellWithIdentifier(std::string const& identifier);

    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    // 0 for a section that does not exist.
    int numberOfRows(int section) const;
    // The cell showing the row, null when it is not in sight or does not exist.
    TableViewCell* cellForRow(IndexPath const& path) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The section's header view in sight, or null.
    View* headerViewForSection(int section) const;
    // In the table's content space; empty for rows and sections that do not exist.
    Rect rectForRow(IndexPath const& path) const;
    Rect rectForHeader(int section) const;
    // The row at a point of the content space; false when there is none.
    bool indexPathForRowAtPoint(Point p, IndexPath* out) const;
    // Nothing for a row that does not exist.
    void scrollToRow(IndexPath const& path, TableViewScrollPosition position, bool animated);

    // Selection, by code (no delegate calls) or by a tap on a row (the delegate hears it).
    void selectRow(IndexPath const& path, bool animated, TableViewScrollPosition position);
    void deselectRow(IndexPath const& path, bool animated);
    // False when no row is selected.
    bool indexPathForSelectedRow(IndexPath* out) const;

    // The spares waiting for reuse (all identifiers).
    size_t spareCellCount() const;

    void layoutSubviews() override;

protected:
    TableView(TableViewStyle style);
    // A table delegate without the scroll events (the grid keeps those for its own delegate).
    void setTableDelegate(TableViewDelegate* delegate) { m_tableDelegate.set(delegate); }
    void contentOffsetDidChange() override;
    void touchDown(Touch const& touch) override;
    void touchTapped(Touch const& touch) override;
    void touchLost() override;
    // A cell left sight and became a spare.
    virtual void didEndDisplayingCell(TableViewCell* cell) {}
    // The touch began on a control or text view in a cell (which keeps its tap).
    bool touchOnControl(Touch const& touch) const;

private:
    struct Section {
        int rows = 0;
        size_t first = 0;  // index of its first row in the row lists
        std::string title;
        float headerHeight = 0;
        float top = 0;  // its header's top
    };
    // The row lists' index of a row, or -1.
    long flatIndex(IndexPath const& path) const;
    float rowHeightFor(IndexPath const& path);
    float headerHeightFor(int section);
    // Puts a table header or footer view in place of the one in the slot.
    void replaceEdgeView(View*& slot, View* view);
    // Places the sections, rows, header and footer views from the heights known.
    void layoutContent();
    // Makes the cells and headers of what is in sight, recycles the rest.
    void tile();
    void recycle(TableViewCell* cell);
    TableViewCell* makeCell(IndexPath const& path);
    View* makeHeader(int section);
    void trimSpares();
    void clearVisible();
    // The row under a touch, unless the touch is on a control or text view.
    bool rowUnder(Touch const& touch, IndexPath* out) const;

    TableViewStyle m_style;
    Weak<TableViewDataSource> m_dataSource;
    Weak<TableViewDelegate> m_tableDelegate;
    float m_rowHeight = 44;
    float m_sectionHeaderHeight = 22;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle_SingleLine;
    Color m_separatorColor = Color::gray(0.88f);
    bool m_allowsSelection = true;
    View* m_tableHeader = nullptr;  // retained, subviews
    View* m_tableFooter = nullptr;

    std::vector<Section> m_sections;
    std::vector<float> m_rowTops;                                 // per row, in order of sections
    std::vector<float> m_rowHeights;                              // per row
    std::map<IndexPath, TableViewCell*> m_visible;                // retained
    std::map<int, View*> m_headers;                               // retained
    std::map<std::string, std::vector<TableViewCell*>> m_spares;  // retained
    bool m_hasSelection = false;
    IndexPath m_selection;
    bool m_hasHighlight = false;
    IndexPath m_highlight;
    bool m_tiling = false;
};

}  // namespace vk

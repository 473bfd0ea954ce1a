/*
 * Shows a long list of rows in sections while keeping cell views only for the rows in sight.
 * reloadData asks for counts, titles and heights, layoutContent turns the heights into positions,
 * and tile makes, places and recycles the cells and headers of the visible part. Scrolling reaches
 * tile through contentOffsetDidChange. Row positions and heights lie in two flat arrays across the
 * sections, with each section knowing its first index. The touch hooks called by the scroll view
 * drive highlight and selection, which are stored by path and not in the cells alone.
 */
#include "vk/table_view.h"

#include <algorithm>
#include <cmath>

#include "CCCommon.h"
#include "spare_cells.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"

namespace vk {

namespace {

const float kGroupedMargin = 10;  // grouped sections' distance from the sides and each other
const float kCellPadding = 10;
const size_t kMaxSpares = 2;  // per reuse identifier
// What a table holds at most; larger counts from a data source are cut (and logged).
const size_t kMaxRows = 1000000;
const int kMaxSections = 100000;
const Color kBlueSelection = Color::rgb(0x058cf5);
const Color kGraySelection = Color::gray(0.85f);
const Color kDetailColor = Color::rgb(0x385487);
const Color kPlainHeader = Color::rgb(0x98a4b3);
const Color kGroupedHeaderText = Color::rgb(0x4c566c);
const Color kGroupedBackground = Color::rgb(0xd6dae3);

// Negative, infinite and NaN heights become 0. Row positions therefore never decrease, which the
// binary searches over m_rowTops depend on.
float sane(float h)
{
    return std::isfinite(h) ? std::max(h, 0.f) : 0.f;
}

// A section header made from its title.
class TitleHeader : public View {
public:
    static TitleHeader* create(std::string const& title, bool grouped)
    {
        auto* h = new TitleHeader();
        h->m_label = Label::create(Rect(), title);
        h->m_label->setFont(Font::bold(grouped ? 17 : 18));
        h->m_label->setTextColor(grouped ? kGroupedHeaderText : Color::white());
        // Lines the title up with the cells' text: a grouped row is inset by 10 and its text by
        // another 10, a plain one by 10 only.
        h->m_indent = grouped ? 2 * kGroupedMargin : kCellPadding;
        if (!grouped) h->setBackgroundColor(kPlainHeader);
        h->addSubview(h->m_label);
        h->autorelease();
        return h;
    }
    const char* className() const override { return "TableViewHeader"; }
    void layoutSubviews() override
    {
        Size const s = bounds().size;
        m_label->setFrame(Rect(m_indent, 0, std::max(s.width - 2 * m_indent, 0.f), s.height));
    }

private:
    TitleHeader() = default;
    Label* m_label = nullptr;  // subview
    float m_indent = 0;
};

}  // namespace

// ---- cells

TableViewCell* TableViewCell::create(TableViewCellStyle style, std::string const& reuseIdentifier)
{
    auto* c = new TableViewCell(style, reuseIdentifier);
    // A provisional frame; makeCell replaces it with the rectangle of the row.
    c->setFrame(Rect(0, 0, 320, 44));
    c->autorelease();
    return c;
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string const& reuseIdentifier)
    : m_style(style), m_reuseIdentifier(reuseIdentifier)
{
    setBackgroundColor(Color::white());
    m_selectedBackground = View::create();
    m_selectedBackground->setHidden(true);
    m_content = View::create();
    m_image = ImageView::create(Rect());
    m_text = Label::create();
    m_text->setFont(Font::bold(18));
    if (style == TableViewCellStyle_Value1) {
        m_detail = Label::create();
        m_detail->setFont(Font::system(17));
        m_detail->setTextColor(kDetailColor);
        m_detail->setTextAlignment(TextAlignment_Right);
    }
    m_separator = View::create();
    m_separator->setHidden(true);
    // The order is the stacking order: the selection lies behind the content and the separator
    // above it.
    for (View* v : {m_selectedBackground, m_content, m_separator}) {
        // The cell holds its own reference to each part besides the one in the view tree, so its
        // pointers stay valid if a part is taken out of the cell. The destructor gives these
        // references back.
        v->retain();
        addSubview(v);
    }
    for (View* v : {static_cast<View*>(m_image), static_cast<View*>(m_text), static_cast<View*>(m_detail)}) {
        // m_detail exists only in the Value1 style.
        if (!v) continue;
        v->retain();
        m_content->addSubview(v);
    }
}

TableViewCell::~TableViewCell()
{
    for (View* v : {m_selectedBackground, m_content, m_separator, static_cast<View*>(m_image),
                    static_cast<View*>(m_text), static_cast<View*>(m_detail)}) {
        if (v) v->release();
    }
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    m_selectionStyle = style;
    showSelection();
}

void TableViewCell::setSelected(bool selected)
{
    m_selected = selected;
    showSelection();
}

void TableViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    showSelection();
}

void TableViewCell::showSelection()
{
    // With the style None the flags are still kept, they just do not show.
    bool const shown = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle_None;
    m_selectedBackground->setHidden(!shown);
    m_selectedBackground->setBackgroundColor(m_selectionStyle == TableViewCellSelectionStyle_Gray ? kGraySelection
                                                                                                  : kBlueSelection);
}

void TableViewCell::setSeparator(TableViewCellSeparatorStyle style, Color const& color)
{
    m_separator->setHidden(style == TableViewCellSeparatorStyle_None);
    m_separator->setBackgroundColor(color);
}

// Clears what the last row left behind. Fonts, colors and the selection style are not reset, so a
// data source that changes them for one row has to set them for each row.
void TableViewCell::prepareForReuse()
{
    m_text->setText("");
    if (m_detail) m_detail->setText("");
    m_image->setImage(nullptr);
    setTag(0);
    setHidden(false);
    setAlpha(1);
    // The flags are set directly, so the background is worked out once for both.
    m_selected = false;
    m_highlighted = false;
    showSelection();
    setNeedsLayout();
}

void TableViewCell::layoutSubviews()
{
    Size const s = bounds().size;
    Rect const all(Point(), s);
    m_selectedBackground->setFrame(all);
    m_content->setFrame(all);
    m_separator->setFrame(Rect(0, s.height - 1, s.width, 1));
    float x = kCellPadding;
    Image* image = m_image->image();
    if (image && !image->size().isEmpty()) {
        Size is = image->size();
        // An image taller than the cell shrinks in proportion: 100 by 88 in a cell of 44 becomes
        // 50 by 44, and the text then starts at 10 + 50 + 10 = 70.
        if (is.height > s.height && s.height > 0) is = Size(is.width * s.height / is.height, s.height);
        m_image->setFrame(Rect(kCellPadding, (s.height - is.height) / 2, is.width, is.height));
        x += is.width + kCellPadding;
    } else {
        m_image->setFrame(Rect());
    }
    float right = s.width - kCellPadding;
    if (m_detail && !m_detail->text().empty()) {
        // The detail text gets the width it needs and the main text the rest. In a cell 320 wide
        // without image, a detail of 60 sits at 250 and the text runs from 10 to 240.
        float const w = std::min(m_detail->sizeThatFits(Size()).width, std::max(right - x, 0.f));
        m_detail->setFrame(Rect(right - w, 0, w, s.height));
        right -= w + kCellPadding;
    } else if (m_detail) {
        m_detail->setFrame(Rect());
    }
    m_text->setFrame(Rect(x, 0, std::max(right - x, 0.f), s.height));
}

// ---- the table

TableView* TableView::create(Rect const& frame, TableViewStyle style)
{
    auto* t = new TableView(style);
    t->setFrame(frame);
    t->autorelease();
    return t;
}

TableView::TableView(TableViewStyle style) : m_style(style)
{
    // Always draggable up and down, so a short table can be pulled to refresh.
    setAlwaysBounceVertical(true);
    if (style == TableViewStyle_Grouped) {
        m_sectionHeaderHeight = 30;
        setBackgroundColor(kGroupedBackground);
    } else {
        setBackgroundColor(Color::white());
    }
}

TableView::~TableView()
{
    // The table owns one reference to each cell and header in these maps, taken in makeCell and
    // makeHeader. Spares carry the same one over from recycle, and trimming to zero releases them.
    for (auto& kv : m_visible) kv.second->release();
    for (auto& kv : m_headers) kv.second->release();
    vk::trimSpares(m_spares, 0);
    if (m_tableHeader) m_tableHeader->release();
    if (m_tableFooter) m_tableFooter->release();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    // Kept twice: here for the calls about rows, and in the base class for those about scrolling.
    m_tableDelegate.set(delegate);
    ScrollView::setDelegate(delegate);
}

void TableView::setRowHeight(float height)
{
    // Rows already measured keep their height until reloadData or reloadRows asks for it again.
    m_rowHeight = sane(height);
}

void TableView::setSectionHeaderHeight(float height)
{
    m_sectionHeaderHeight = sane(height);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    m_separatorStyle = style;
    // Only cells in sight need this; a spare gets the current separator in makeCell when it is
    // used again.
    for (auto& kv : m_visible) kv.second->setSeparator(m_separatorStyle, m_separatorColor);
}

void TableView::setSeparatorColor(Color const& color)
{
    m_separatorColor = color;
    for (auto& kv : m_visible) kv.second->setSeparator(m_separatorStyle, m_separatorColor);
}

void TableView::setTableHeaderView(View* view)
{
    replaceEdgeView(m_tableHeader, view);
}

void TableView::setTableFooterView(View* view)
{
    replaceEdgeView(m_tableFooter, view);
}

void TableView::replaceEdgeView(View*& slot, View* view)
{
    // Setting the same view again does nothing, even if its height has changed; the next
    // layoutContent picks that up.
    if (view == slot) return;
    CallGuard keep(this);
    if (slot) {
        slot->removeFromSuperview();
        slot->release();
    }
    slot = view;
    if (view) {
        view->retain();
        addSubview(view);
    }
    // A header or footer shifts the rows or the content's end, so positions come first and the
    // cells follow.
    layoutContent();
    tile();
}

// ---- data

float TableView::rowHeightFor(IndexPath const& path)
{
    // The common row height serves as the answer when the delegate does not give one.
    return sane(askDelegate(delegate(), TableViewDelegate::Op_HeightForRow, m_rowHeight,
                            [&](TableViewDelegate* d) { return d->heightForRow(this, path); }));
}

float TableView::headerHeightFor(int section)
{
    TableViewDelegate* d = delegate();
    // A height from the delegate wins even for a section without a title. Otherwise a section has
    // the common height if it has a title or the delegate makes header views, and none if neither
    // holds.
    if (d && d->implements(TableViewDelegate::Op_HeightForHeader)) {
        CallGuard keep(d);
        return sane(d->heightForHeader(this, section));
    }
    bool const titled = !m_sections[static_cast<size_t>(section)].title.empty();
    return titled || (d && d->implements(TableViewDelegate::Op_ViewForHeader)) ? m_sectionHeaderHeight : 0.f;
}

void TableView::reloadData()
{
    // A reload asked for from inside tile is dropped, because tile is walking over the very arrays
    // that would be rebuilt here.
    if (m_tiling) return;
    CallGuard keep(this);
    // The cells go to the spares before the new rows are asked for, so up to kMaxSpares of each
    // identifier can be used again.
    clearVisible();
    // Paths may mean other rows after a reload, so selection and highlight do not survive it.
    m_hasSelection = false;
    m_hasHighlight = false;
    m_sections.clear();
    m_rowTops.clear();
    m_rowHeights.clear();
    int sections = 0;
    if (TableViewDataSource* ds = dataSource()) {
        // A data source that does not answer this has one section.
        sections = askDelegate(ds, TableViewDataSource::Op_NumberOfSections, 1,
                               [this](TableViewDataSource* d) { return d->numberOfSections(this); });
    }
    if (sections > kMaxSections) {
        cocos2d::CCLog("table: %d sections are too many, showing %d", sections, kMaxSections);
        sections = kMaxSections;
    }
    size_t total = 0;
    for (int s = 0; s < sections; ++s) {
        // The data source may be gone by now: the rest of the sections are empty.
        TableViewDataSource* ds = dataSource();
        if (!ds) break;
        Section sec;
        int rows = 0;
        {
            CallGuard keepSource(ds);
            // A negative count is taken as no rows.
            rows = std::max(ds->numberOfRows(this, s), 0);
        }
        if (total + static_cast<size_t>(rows) > kMaxRows) {
            cocos2d::CCLog("table: %d rows in section %d are too many, showing %zu", rows, s, kMaxRows - total);
            // After 999990 rows, a section of 50 is cut to 10. Later sections still exist, with
            // their headers but without rows.
            rows = static_cast<int>(kMaxRows - total);
        }
        sec.rows = rows;
        // The flat index of the section's first row. An empty section has the same value as the
        // one after it.
        sec.first = total;
        sec.title = askDelegate(dataSource(), TableViewDataSource::Op_TitleForHeader, std::string(),
                                [this, s](TableViewDataSource* d) { return d->titleForHeader(this, s); });
        total += static_cast<size_t>(rows);
        m_sections.push_back(sec);
    }
    // Both arrays get their full size before the delegate is asked for heights, so a call it makes
    // back into the table, such as rectForRow, finds valid indexes.
    m_rowHeights.assign(total, m_rowHeight);
    m_rowTops.assign(total, 0.f);
    for (size_t s = 0; s < m_sections.size(); ++s) {
        Section const& sec = m_sections[s];
        for (int r = 0; r < sec.rows; ++r) {
            // Heights are asked for every row and not only for those in sight, because the content
            // size and all later positions depend on them.
            m_rowHeights[sec.first + static_cast<size_t>(r)] = rowHeightFor(IndexPath(static_cast<int>(s), r));
        }
        m_sections[s].headerHeight = headerHeightFor(static_cast<int>(s));
    }
    layoutContent();
    tile();
}

// Asks again for the height and the cell of rows that already exist. It does not ask for the
// number of rows; after adding or removing some, reloadData is needed.
void TableView::reloadRows(std::vector<IndexPath> const& paths)
{
    if (m_tiling) return;
    CallGuard keep(this);
    bool moved = false;
    for (IndexPath const& p : paths) {
        long const i = flatIndex(p);
        if (i < 0) continue;
        float const h = rowHeightFor(p);
        // Positions are worked out again only if a height really changed, since that walks over
        // all rows.
        if (h != m_rowHeights[static_cast<size_t>(i)]) {
            m_rowHeights[static_cast<size_t>(i)] = h;
            moved = true;
        }
    }
    if (moved) layoutContent();
    for (IndexPath const& p : paths) {
        auto it = m_visible.find(p);
        if (it == m_visible.end()) continue;
        TableViewCell* cell = it->second;
        // Taken out of the map before recycling, so tile finds the row without a cell and asks the
        // data source for a new one. Rows out of sight have nothing to replace.
        m_visible.erase(it);
        recycle(cell);
    }
    tile();
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(std::string const& identifier)
{
    // The cell leaves the spares and belongs to the autorelease pool; only when cellForRow returns
    // it does the table take hold of it again.
    return takeSpare(m_spares, identifier);
}

size_t TableView::spareCellCount() const
{
    return countSpares(m_spares);
}

// ---- geometry

int TableView::numberOfRows(int section) const
{
    if (section < 0 || section >= numberOfSections()) return 0;
    return m_sections[static_cast<size_t>(section)].rows;
}

// The index into m_rowTops and m_rowHeights, or -1 for a path that does not exist. With sections
// of 3 and 5 rows, row 2 of section 1 is 3 + 2 = 5.
long TableView::flatIndex(IndexPath const& path) const
{
    if (path.section < 0 || path.section >= numberOfSections()) return -1;
    Section const& sec = m_sections[static_cast<size_t>(path.section)];
    if (path.row < 0 || path.row >= sec.rows) return -1;
    return static_cast<long>(sec.first) + path.row;
}

Rect TableView::rectForRow(IndexPath const& path) const
{
    long const i = flatIndex(path);
    if (i < 0) return Rect();
    float const width = std::max(bounds().size.width, 0.f);
    float const inset = m_style == TableViewStyle_Grouped ? kGroupedMargin : 0.f;
    // In content coordinates. A grouped table 320 wide gives rows from 10 to 310.
    return Rect(inset, m_rowTops[static_cast<size_t>(i)], std::max(width - 2 * inset, 0.f),
                m_rowHeights[static_cast<size_t>(i)]);
}

Rect TableView::rectForHeader(int section) const
{
    if (section < 0 || section >= numberOfSections()) return Rect();
    Section const& sec = m_sections[static_cast<size_t>(section)];
    return Rect(0, sec.top, std::max(bounds().size.width, 0.f), sec.headerHeight);
}

bool TableView::indexPathForRowAtPoint(Point p, IndexPath* out) const
{
    // The last row starting at or above the point.
    auto it = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), p.y);
    // The point lies above the first row, for instance on the table's header.
    if (it == m_rowTops.begin()) return false;
    size_t const i = static_cast<size_t>(it - m_rowTops.begin()) - 1;
    // The point lies below that row: on a section header, in the space between sections, or past
    // the last row.
    if (!(p.y < m_rowTops[i] + m_rowHeights[i])) return false;
    // Finds the last section that starts at or before the row, which skips empty ones: with 3, 0
    // and 5 rows the sections start at 0, 3 and 3, and row 3 belongs to the last of them.
    auto sec = std::upper_bound(m_sections.begin(), m_sections.end(), i,
                                [](size_t index, Section const& s) { return index < s.first; });
    if (sec == m_sections.begin()) return false;
    --sec;
    IndexPath const path(static_cast<int>(sec - m_sections.begin()), static_cast<int>(i - sec->first));
    Rect const r = rectForRow(path);
    // The side margins of a grouped table belong to no row.
    if (p.x < r.minX() || p.x >= r.maxX()) return false;
    if (out) *out = path;
    return true;
}

// Runs down the whole table once. A grouped section with a header of 30 and two rows of 44 has its
// top at 10, its rows at 40 and 84, and the content ends at 128 + 10 = 138.
void TableView::layoutContent()
{
    float const width = std::max(bounds().size.width, 0.f);
    bool const grouped = m_style == TableViewStyle_Grouped;
    float y = 0;
    if (m_tableHeader) {
        // Header and footer keep their own height and take the table's width.
        float const h = m_tableHeader->frame().size.height;
        m_tableHeader->setFrame(Rect(0, 0, width, h));
        y = h;
    }
    for (Section& sec : m_sections) {
        if (grouped) y += kGroupedMargin;
        sec.top = y;
        y += sec.headerHeight;
        for (int r = 0; r < sec.rows; ++r) {
            size_t const i = sec.first + static_cast<size_t>(r);
            m_rowTops[i] = y;
            y += m_rowHeights[i];
        }
    }
    if (grouped && !m_sections.empty()) y += kGroupedMargin;
    if (m_tableFooter) {
        float const h = m_tableFooter->frame().size.height;
        m_tableFooter->setFrame(Rect(0, y, width, h));
        y += h;
    }
    // Has to come last: a smaller size can move the offset, and that runs tile, which needs the
    // new positions.
    setContentSize(Size(width, y));
}

// ---- cells in sight

void TableView::tile()
{
    // Data source and delegate are called from in here and may scroll the table, which leads back
    // to tile. The inner call returns at once, so the maps do not change under the loops.
    if (m_tiling) return;
    m_tiling = true;
    CallGuard keep(this);
    Rect const shown(contentOffset(), bounds().size);
    // The rows in sight: from the first one reaching below the top of what shows.
    std::vector<IndexPath> wanted;
    size_t i = 0;
    for (size_t hi = m_rowTops.size(); i < hi;) {
        size_t const mid = i + (hi - i) / 2;
        // Finds the first row whose lower edge is below the top of the visible part: with rows of
        // 44 and an offset of 100 the lower edges are 44, 88 and 132, so it is row 2.
        if (m_rowTops[mid] + m_rowHeights[mid] > shown.minY()) {
            hi = mid;
        } else {
            i = mid + 1;
        }
    }
    if (i < m_rowTops.size() && m_rowTops[i] < shown.maxY() && !shown.isEmpty()) {
        auto sec = std::upper_bound(m_sections.begin(), m_sections.end(), i,
                                    [](size_t index, Section const& s) { return index < s.first; });
        size_t s = static_cast<size_t>(sec - m_sections.begin()) - 1;
        for (; i < m_rowTops.size() && m_rowTops[i] < shown.maxY(); ++i) {
            while (s + 1 < m_sections.size() && i >= m_sections[s + 1].first) ++s;
            // Paths are added in ascending order, which the binary_search below requires.
            wanted.emplace_back(static_cast<int>(s), static_cast<int>(i - m_sections[s].first));
        }
    }
    // Cells out of sight become spares first, so the new rows can take them.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        TableViewCell* cell = it->second;
        it = m_visible.erase(it);
        recycle(cell);
    }
    bool added = false;
    for (IndexPath const& p : wanted) {
        // Rows that stay in sight keep their cell, and the data source is not asked again.
        if (m_visible.count(p)) continue;
        TableViewCell* cell = makeCell(p);
        // A row without a cell stays blank and is asked for again on the next pass.
        if (!cell) continue;
        // Entered before the delegate is told, so cellForRow already finds the cell during that
        // call.
        m_visible[p] = cell;
        added = true;
        CallGuard keepCell(cell);
        tellDelegate(delegate(), TableViewDelegate::Op_WillDisplayCell,
                     [&](TableViewDelegate* d) { d->willDisplayCell(this, cell, p); });
    }
    // Kept cells are placed again as well, since the width or the heights above them may have
    // changed.
    for (auto& kv : m_visible) kv.second->setFrame(rectForRow(kv.first));
    // Section headers in sight: from the first one reaching below the top of what shows.
    std::vector<int> headers;
    if (!shown.isEmpty()) {
        auto from = std::partition_point(m_sections.begin(), m_sections.end(), [&](Section const& sec) {
            return !(sec.top + sec.headerHeight > shown.minY());
        });
        for (auto it = from; it != m_sections.end() && it->top < shown.maxY(); ++it) {
            // A header of height 0 takes no room and gets no view.
            if (it->headerHeight > 0) headers.push_back(static_cast<int>(it - m_sections.begin()));
        }
    }
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        if (std::binary_search(headers.begin(), headers.end(), it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it->second->release();
        it = m_headers.erase(it);
    }
    for (int s : headers) {
        auto it = m_headers.find(s);
        if (it == m_headers.end()) {
            View* h = makeHeader(s);
            if (!h) continue;
            it = m_headers.emplace(s, h).first;
            added = true;
        }
        // Headers keep their place in the content and scroll away with their section.
        it->second->setFrame(rectForHeader(s));
    }
    // The subviews in the order of the rows, headers above them.
    if (added) {
        // Goes through the maps in path order, each view passing the ones before it, so the last
        // row ends up in front of the other rows.
        for (auto& kv : m_visible) bringSubviewToFront(kv.second);
        for (auto& kv : m_headers) bringSubviewToFront(kv.second);
    }
    // Only now, after the new rows had the chance to take the spares that scrolling freed.
    trimSpares();
    m_tiling = false;
}

TableViewCell* TableView::makeCell(IndexPath const& path)
{
    TableViewDataSource* ds = dataSource();
    if (!ds) return nullptr;
    TableViewCell* cell = nullptr;
    {
        CallGuard keepSource(ds);
        cell = ds->cellForRow(this, path);
    }
    if (!cell) {
        cocos2d::CCLog("table: no cell for row %d of section %d", path.row, path.section);
        return nullptr;
    }
    for (auto const& kv : m_visible) {
        // One view cannot stand in two places, so a cell that is already in use is refused and the
        // row stays blank.
        if (kv.second == cell) {
            cocos2d::CCLog("table: the cell of row %d of section %d shows another row", path.row, path.section);
            return nullptr;
        }
    }
    // This reference belongs to m_visible and later moves to the spares with the cell.
    cell->retain();
    addSubview(cell);
    cell->setFrame(rectForRow(path));
    cell->setSeparator(m_separatorStyle, m_separatorColor);
    // The selection is known by path, so a selected row that scrolls out and back in shows as
    // selected again, whichever cell it gets.
    cell->setSelected(m_hasSelection && m_selection == path);
    cell->setHighlighted(false);
    cell->setNeedsLayout();
    return cell;
}

View* TableView::makeHeader(int section)
{
    View* v = nullptr;
    TableViewDelegate* d = delegate();
    if (d && d->implements(TableViewDelegate::Op_ViewForHeader)) {
        CallGuard keepDelegate(d);
        v = d->viewForHeader(this, section);
    }
    std::string const& title = m_sections[static_cast<size_t>(section)].title;
    // The title is the fallback when the delegate makes no view for this section.
    if (!v && !title.empty()) v = TitleHeader::create(title, m_style == TableViewStyle_Grouped);
    // The table itself or a view that contains it cannot become its child: that would close a loop
    // in the view tree.
    if (!v || v == this || isDescendantOf(v)) return nullptr;
    v->retain();
    addSubview(v);
    return v;
}

void TableView::recycle(TableViewCell* cell)
{
    // The list's hold moves to the spares.
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    didEndDisplayingCell(cell);
    // New spares go to the back, where takeSpare takes them, while trimming drops them from the
    // front. The cell that left last is thus reused first.
    m_spares[cell->reuseIdentifier()].push_back(cell);
}

void TableView::trimSpares()
{
    vk::trimSpares(m_spares, kMaxSpares);
}

void TableView::clearVisible()
{
    std::map<IndexPath, TableViewCell*> cells;
    // The maps are emptied before the callbacks in recycle run, so these see a table without cells
    // and cannot disturb the loop.
    cells.swap(m_visible);
    for (auto& kv : cells) recycle(kv.second);
    std::map<int, View*> headers;
    headers.swap(m_headers);
    for (auto& kv : headers) {
        kv.second->removeFromSuperview();
        kv.second->release();
    }
    trimSpares();
}

TableViewCell* TableView::cellForRow(IndexPath const& path) const
{
    auto it = m_visible.find(path);
    // Null for a row that exists but is out of sight, so callers have to test the result.
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<TableViewCell*> TableView::visibleCells() const
{
    std::vector<TableViewCell*> out;
    for (auto const& kv : m_visible) out.push_back(kv.second);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> out;
    for (auto const& kv : m_visible) out.push_back(kv.first);
    return out;
}

View* TableView::headerViewForSection(int section) const
{
    auto it = m_headers.find(section);
    return it == m_headers.end() ? nullptr : it->second;
}

void TableView::layoutSubviews()
{
    // Runs after a change of size too: header, footer and content take the new width, and a taller
    // view may show more rows.
    layoutContent();
    tile();
}

void TableView::contentOffsetDidChange()
{
    tile();
}

// ---- scrolling to rows and selection

void TableView::scrollToRow(IndexPath const& path, TableViewScrollPosition position, bool animated)
{
    if (flatIndex(path) < 0) return;
    Rect const r = rectForRow(path);
    if (position == TableViewScrollPosition_None) {
        // Moves only as far as needed, and not at all when the row is fully in sight.
        scrollRectToVisible(r, animated);
        return;
    }
    float const h = bounds().size.height;
    // The top position, unless one of the two lines below replaces it. For a row from 440 to 484
    // in a view of 400, the middle gives 462 - 200 = 262 and the bottom 484 - 400 = 84.
    float y = r.minY();
    if (position == TableViewScrollPosition_Middle) y = r.midY() - h / 2;
    if (position == TableViewScrollPosition_Bottom) y = r.maxY() - h;
    Point const lo = minimumContentOffset(), hi = maximumContentOffset();
    // Rows near an end cannot reach the wished position, so the scroll stops at the end of the
    // range.
    setContentOffset(Point(contentOffset().x, std::clamp(y, lo.y, hi.y)), animated);
}

// Does not tell the delegate of the selection; touchTapped does that for taps. At most one row is
// selected.
void TableView::selectRow(IndexPath const& path, bool animated, TableViewScrollPosition position)
{
    if (flatIndex(path) < 0) return;
    if (m_hasSelection && m_selection != path) {
        if (TableViewCell* old = cellForRow(m_selection)) old->setSelected(false);
    }
    m_hasSelection = true;
    m_selection = path;
    // A row out of sight has no cell to mark; makeCell does it when the row appears.
    if (TableViewCell* cell = cellForRow(path)) cell->setSelected(true);
    if (position != TableViewScrollPosition_None) scrollToRow(path, position, animated);
}

void TableView::deselectRow(IndexPath const& path, bool)
{
    if (!m_hasSelection || m_selection != path) return;
    m_hasSelection = false;
    if (TableViewCell* cell = cellForRow(path)) cell->setSelected(false);
}

bool TableView::indexPathForSelectedRow(IndexPath* out) const
{
    // Without a selection the caller's path is left as it was.
    if (m_hasSelection && out) *out = m_selection;
    return m_hasSelection;
}

bool TableView::touchOnControl(Touch const& touch) const
{
    // Climbs from the touched view to the table, so a control anywhere inside a cell keeps its
    // touch from highlighting or selecting the row.
    for (View const* v = touch.view; v && v != this; v = v->superview()) {
        if (v->keepsTouchesFromAncestors()) return true;
    }
    return false;
}

bool TableView::rowUnder(Touch const& touch, IndexPath* out) const
{
    return !touchOnControl(touch) && indexPathForRowAtPoint(touch.locationIn(this), out);
}

void TableView::touchDown(Touch const& touch)
{
    IndexPath p;
    // Not reached by a touch that stopped moving content: the scroll view claims that one and does
    // not call this hook.
    if (!m_allowsSelection || !rowUnder(touch, &p)) return;
    m_hasHighlight = true;
    m_highlight = p;
    if (TableViewCell* cell = cellForRow(p)) cell->setHighlighted(true);
}

void TableView::touchLost()
{
    // Can be called more than once for a touch; after the first time there is nothing left to do.
    if (!m_hasHighlight) return;
    m_hasHighlight = false;
    if (TableViewCell* cell = cellForRow(m_highlight)) cell->setHighlighted(false);
}

void TableView::touchTapped(Touch const& touch)
{
    touchLost();
    IndexPath p;
    // The row is looked up again where the finger lifted, and it may be another one than was
    // highlighted, because small movements do not start a drag.
    if (!m_allowsSelection || !rowUnder(touch, &p)) return;
    CallGuard keep(this);
    if (m_hasSelection && m_selection != p) {
        // A copy, because the delegate call below may change the selection while the path is still
        // in use.
        IndexPath const old = m_selection;
        deselectRow(old, false);
        tellDelegate(delegate(), TableViewDelegate::Op_DidDeselectRow,
                     [&](TableViewDelegate* d) { d->didDeselectRow(this, old); });
    }
    // The selection stands before the delegate hears of it, so it may call deselectRow from
    // didSelectRow. Tapping the selected row again reports it again, without a deselection.
    selectRow(p, false, TableViewScrollPosition_None);
    tellDelegate(delegate(), TableViewDelegate::Op_DidSelectRow,
                 [&](TableViewDelegate* d) { d->didSelectRow(this, p); });
}

}  // namespace vk

#pragma once
// A list page's pull-to-refresh header and load-more footer with their loading flags: forwards
// the table's scroll events to the one the offset points at (the footer only while more rows
// exist), answers whether each is loading and brings each back to idle. The page makes the
// requests itself. Main thread only. GL-free.
#include "vk/pull_view.h"
#include "vk/table_view.h"

namespace qp {

struct QPPullPaging {
    enum Pull { None, Refresh, More };

    vk::RefreshHeaderView* header = nullptr;   // held by the table
    vk::LoadMoreFooterView* footer = nullptr;  // held by the table
    bool reloading = false;
    bool loadingMore = false;
    bool hasMore = false;

    // A list page's table: retained, clear, without separators, added to `page`.
    static vk::TableView* createTable(vk::View* page, const vk::Rect& frame, vk::TableViewDataSource* dataSource,
                                      vk::TableViewDelegate* delegate);
    // The header above the table's top, as wide as `width`; the footer at the content's end.
    void addHeader(vk::TableView* table, float width, vk::PullViewDelegate* delegate);
    void addFooter(vk::TableView* table, vk::PullViewDelegate* delegate);

    // Which of the two the view is.
    Pull pullOf(vk::PullView* view) const;
    bool isLoading(vk::PullView* view) const { return view == header ? reloading : loadingMore; }
    void didScroll(vk::ScrollView* scrollView);
    void didEndDragging(vk::ScrollView* scrollView);
    // Clears the flag and brings the header (footer) back to idle.
    void doneRefresh(vk::ScrollView* table);
    void doneMore(vk::ScrollView* table);
    // Records whether more rows exist; the footer shows its end otherwise.
    void setHasMore(bool more);
};

}  // namespace qp

/*
 * Adds pull-to-refresh and load-more to a table view, so that a page only forwards its scroll
 * events and reports when a load is over. The page calls createTable first, then adds the header
 * and footer to that table. The flags reloading, loadingMore and hasMore are the shared state, and
 * the done methods clear the first two.
 */
#include "qp/qp_pull_paging.h"

#include "vk/table_view.h"

namespace qp {

vk::TableView* QPPullPaging::createTable(vk::View* page, const vk::Rect& frame, vk::TableViewDataSource* dataSource,
                                         vk::TableViewDelegate* delegate)
{
    vk::TableView* table = vk::TableView::create(frame);
    // This extra retain belongs to the caller, which has to release the table when it goes.
    table->retain();
    table->setBackgroundColor(vk::Color::clear());
    table->setSeparatorStyle(vk::TableViewCellSeparatorStyle_None);
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    page->addSubview(table);
    return table;
}

void QPPullPaging::addHeader(vk::TableView* table, float width, vk::PullViewDelegate* delegate)
{
    const float B = table->bounds().size.height;
    // One table height tall and ending at the first row: with a table 600 high it spans y -600 to
    // 0, so it comes into sight when the content is pulled down.
    header = vk::RefreshHeaderView::create(vk::Rect(0, -B, width, B));
    header->setDelegate(delegate);
    table->addSubview(header);
}

void QPPullPaging::addFooter(vk::TableView* table, vk::PullViewDelegate* delegate)
{
    const vk::Rect bounds = table->bounds();
    footer =
        vk::LoadMoreFooterView::create(vk::Rect(0, table->contentSize().height, bounds.size.width, bounds.size.height));
    footer->setDelegate(delegate);
    table->addSubview(footer);
    footer->place(table);
}

QPPullPaging::Pull QPPullPaging::pullOf(vk::PullView* view) const
{
    if (view == header) return Refresh;
    if (view == footer) return More;
    return None;
}

void QPPullPaging::didScroll(vk::ScrollView* scrollView)
{
    // A negative offset means the content is pulled below its top, which concerns the header. From
    // zero on, the footer gets the event, but not once hasMore is false.
    if (scrollView->contentOffset().y < 0) {
        if (header) header->scrollViewDidScroll(scrollView);
    } else if (hasMore && footer) {
        footer->scrollViewDidScroll(scrollView);
    }
}

void QPPullPaging::didEndDragging(vk::ScrollView* scrollView)
{
    if (scrollView->contentOffset().y < 0) {
        if (header) header->scrollViewDidEndDragging(scrollView);
    } else if (hasMore && footer) {
        footer->scrollViewDidEndDragging(scrollView);
    }
}

void QPPullPaging::doneRefresh(vk::ScrollView* table)
{
    reloading = false;
    if (header) header->dataSourceDidFinishLoading(table);
    // Page 1 changed the rows, or failed before any came: the footer goes below them, not over
    // the top of the table where it was made.
    if (footer && table) footer->place(table);
}

void QPPullPaging::doneMore(vk::ScrollView* table)
{
    loadingMore = false;
    if (footer) footer->dataSourceDidFinishLoading(table);
}

void QPPullPaging::setHasMore(bool more)
{
    // The flag also gates the two scroll methods above, so an ended footer no longer receives
    // scroll events.
    hasMore = more;
    if (footer) footer->setEnded(!more);
}

}  // namespace qp

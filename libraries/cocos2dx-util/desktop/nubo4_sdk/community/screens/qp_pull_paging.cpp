#include "qp/qp_pull_paging.h"

#include "vk/table_view.h"

namespace qp {

QPPullPaging::Pull QPPullPaging::pullOf(vk::PullView* view) const
{
    if (view == header) return Refresh;
    if (view == footer) return More;
    return None;
}

void QPPullPaging::didScroll(vk::ScrollView* scrollView)
{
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
}

void QPPullPaging::doneMore(vk::ScrollView* table)
{
    loadingMore = false;
    if (footer) footer->dataSourceDidFinishLoading(table);
}

void QPPullPaging::setHasMore(bool more)
{
    hasMore = more;
    if (footer) footer->setEnded(!more);
}

}  // namespace qp

/*
 * Shows a row of full-width pages in a paging scroll view and keeps views just for the pages near
 * the visible one. reloadData() asks the data source for the page count, and tile(), run again on
 * scroll callbacks, recycles distant pages and requests the missing ones. A page held in m_pages
 * or in the pool carries one retain, which moves along when the page changes place. When scrolling
 * comes to rest, rested() updates the page control and tells the delegate.
 */
#include "qp/qp_main_page_carousel.h"

#include <algorithm>
#include <cmath>

#include "vk/page_control.h"

namespace qp {

namespace {

constexpr size_t kPoolLimit = 2;  // spare pages kept per identifier

// A paging scroll view that hands its taps (not those on controls) to the carousel.
class CarouselScrollView : public vk::ScrollView {
public:
    static CarouselScrollView* create(vk::Rect const& frame, QPMainPageCarousel* owner)
    {
        auto* view = new CarouselScrollView();
        view->m_owner = owner;
        view->setFrame(frame);
        view->autorelease();
        return view;
    }
    const char* className() const override { return "CarouselScrollView"; }
    void forget() { m_owner = nullptr; }

protected:
    void touchTapped(vk::Touch const& touch) override
    {
        if (!m_owner) return;
        m_owner->tappedAt(convertFromWindow(touch.location));
    }

private:
    QPMainPageCarousel* m_owner = nullptr;  // the superview
};

}  // namespace

QPMainPageCarousel* QPMainPageCarousel::create(vk::Rect const& frame)
{
    auto* carousel = new QPMainPageCarousel();
    carousel->setFrame(frame);
    carousel->setClipsToBounds(true);
    const vk::Rect bounds = carousel->bounds();
    CarouselScrollView* scroll = CarouselScrollView::create(bounds, carousel);
    scroll->setPagingEnabled(true);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setBackgroundColor(vk::Color::clear());
    scroll->setDelegate(carousel);
    carousel->m_scrollView = scroll;
    carousel->addSubview(scroll);
    carousel->m_pageControl = vk::PageControl::create(vk::Rect(0, bounds.size.height - 20, bounds.size.width, 20));
    carousel->m_pageControl->setUserInteractionEnabled(false);
    carousel->addSubview(carousel->m_pageControl);
    carousel->autorelease();
    return carousel;
}

QPMainPageCarousel::~QPMainPageCarousel()
{
    // Another holder could keep the scroll view alive longer than the carousel, so both of its
    // pointers back to this object are cleared.
    if (m_scrollView) {
        m_scrollView->setDelegate(nullptr);
        static_cast<CarouselScrollView*>(m_scrollView)->forget();
    }
    clearPages();
}

float QPMainPageCarousel::pageWidth() const
{
    return bounds().size.width;
}

int QPMainPageCarousel::currentPage() const
{
    const float w = pageWidth();
    if (!(w > 0) || m_count <= 0) return 0;
    // Rounds to the nearest page: at width 300, offset 460 gives 1.53 and so page 2. The clamp
    // covers offsets beyond either end.
    const int page = static_cast<int>(std::lround(m_scrollView->contentOffset().x / w));
    return std::clamp(page, 0, m_count - 1);
}

vk::View* QPMainPageCarousel::pageAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

size_t QPMainPageCarousel::pooledCount() const
{
    size_t n = 0;
    for (const auto& entry : m_pool) n += entry.second.size();
    return n;
}

vk::View* QPMainPageCarousel::dequeueReusablePage(const std::string& identifier)
{
    auto it = m_pool.find(identifier);
    if (it == m_pool.end() || it->second.empty()) return nullptr;
    vk::View* page = it->second.back();
    it->second.pop_back();
    // The pool's retain turns into an autorelease, so the caller has to retain the page to keep
    // it, as tile() does.
    page->autorelease();
    return page;
}

// Moves the slot's retain into the pool, or gives it up when the page has no identifier or two
// spares with that identifier are already waiting.
void QPMainPageCarousel::recycle(int index)
{
    vk::View* page = pageAt(index);
    if (!page) return;
    m_pages[static_cast<size_t>(index)] = nullptr;
    page->removeFromSuperview();
    auto* reusable = dynamic_cast<QPCarouselPage*>(page);
    if (reusable && !reusable->reuseIdentifier().empty()) {
        std::vector<vk::View*>& spares = m_pool[reusable->reuseIdentifier()];
        if (spares.size() < kPoolLimit) {
            spares.push_back(page);
            return;
        }
    }
    page->release();
}

void QPMainPageCarousel::clearPages()
{
    for (vk::View* page : m_pages) {
        if (!page) continue;
        page->removeFromSuperview();
        page->release();
    }
    m_pages.clear();
    for (auto& entry : m_pool) {
        for (vk::View* page : entry.second) page->release();
    }
    m_pool.clear();
}

void QPMainPageCarousel::tile()
{
    const float w = pageWidth();
    if (!(w > 0) || m_count <= 0) return;
    const float x = m_scrollView->contentOffset().x;
    // Adds one page of margin on each side. With width 300 and offset 300, first is 0 and last is
    // floor(599 / 300) + 1 = 2; without the - 1 a page lying exactly past the right edge would
    // count as visible.
    const int first = std::max(0, static_cast<int>(std::floor(x / w)) - 1);
    const int last = std::min(m_count - 1, static_cast<int>(std::floor((x + w - 1) / w)) + 1);
    // Recycling comes before filling, so the data source can dequeue the pages freed here.
    for (int i = 0; i < m_count; ++i) {
        if (i < first || i > last) recycle(i);
    }
    const vk::Size size = bounds().size;
    for (int i = first; i <= last; ++i) {
        if (m_pages[static_cast<size_t>(i)]) continue;
        QPMainPageCarouselDataSource* source = m_dataSource.get();
        vk::View* page = source ? source->carouselPageAtIndex(this, i) : nullptr;
        // The data source may have reloaded meanwhile.
        if (!page || static_cast<size_t>(i) >= m_pages.size()) continue;
        // This retain belongs to the slot; recycle() passes it on or releases it.
        page->retain();
        page->setFrame(vk::Rect(w * static_cast<float>(i), 0, size.width, size.height));
        m_scrollView->addSubview(page);
        m_pages[static_cast<size_t>(i)] = page;
    }
}

void QPMainPageCarousel::reloadData()
{
    vk::CallGuard keep(this);
    // Old pages go to the pool before the data source is asked for anything, so tile() can get
    // them back: of three pages with one identifier, two are kept and one is released.
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i) recycle(i);
    QPMainPageCarouselDataSource* source = m_dataSource.get();
    m_count = source ? std::max(0, source->numberOfPagesInCarousel(this)) : 0;
    m_pages.assign(static_cast<size_t>(m_count), nullptr);
    const vk::Size size = bounds().size;
    // Stays near the page shown before. At width 300 and offset 600 that is page 2, but with two
    // pages left it becomes page 1. The minimum divisor of 1 prevents division by zero at zero
    // width.
    const int page =
        m_count > 0
            ? std::clamp(static_cast<int>(std::lround(m_scrollView->contentOffset().x / std::max(size.width, 1.f))), 0,
                         m_count - 1)
            : 0;
    // m_pages already has m_count slots at this point, because a scroll callback during these
    // calls would run tile(), which indexes it.
    m_scrollView->setContentSize(vk::Size(size.width * static_cast<float>(m_count), size.height));
    m_scrollView->setContentOffset(vk::Point(size.width * static_cast<float>(page), 0));
    m_pageControl->setNumberOfPages(m_count);
    tile();
    rested();
}

void QPMainPageCarousel::scrollToPage(int index, bool animated)
{
    if (m_count <= 0) return;
    index = std::clamp(index, 0, m_count - 1);
    m_scrollView->setContentOffset(vk::Point(pageWidth() * static_cast<float>(index), 0), animated);
    // An animated move reports its rest later, through scrollViewDidEndScrollingAnimation().
    if (!animated) rested();
}

// The delegate is told even if the page is the same as before, for example after a reload.
void QPMainPageCarousel::rested()
{
    const int page = currentPage();
    m_pageControl->setCurrentPage(page);
    if (QPMainPageCarouselDelegate* delegate = m_delegate.get()) delegate->carouselDidRestOnPage(this, page);
}

void QPMainPageCarousel::scrollViewDidScroll(vk::ScrollView*)
{
    tile();
}

void QPMainPageCarousel::scrollViewDidEndDecelerating(vk::ScrollView*)
{
    rested();
}

void QPMainPageCarousel::scrollViewDidEndScrollingAnimation(vk::ScrollView*)
{
    rested();
}

void QPMainPageCarousel::tappedAt(vk::Point contentPoint)
{
    const float w = pageWidth();
    // Negative positions are refused here because the cast below truncates toward zero and would
    // turn -0.5 into page 0. At width 300, x = 650 gives page 2.
    if (!(w > 0) || contentPoint.x < 0) return;
    const int index = static_cast<int>(contentPoint.x / w);
    if (index >= m_count) return;
    vk::CallGuard keep(this);
    if (QPMainPageCarouselDelegate* delegate = m_delegate.get()) delegate->carouselDidSelectPage(this, index);
}

}  // namespace qp

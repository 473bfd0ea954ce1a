#pragma once
// The main page's carousel: a horizontal paging scroll view over pages a data source supplies,
// one page as wide as the view, with a page indicator. Only the page in sight and its two
// neighbours exist as views; the others go to a pool by reuse identifier, from which the data
// source takes its pages first. A tap on the content (not on a control) selects the page under
// it; the delegate hears the page the view comes to rest on after a drag, an animated scroll
// and every reload. Main thread only. GL-free.
#include <map>
#include <string>
#include <vector>

#include "vk/scroll_view.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {
class PageControl;
}  // namespace vk

namespace qp {

class QPMainPageCarousel;

// A page that goes back to the pool under its identifier; other views are dropped.
class QPCarouselPage : public vk::View {
public:
    const char* className() const override { return "QPCarouselPage"; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const std::string& identifier) { m_reuseIdentifier = identifier; }

protected:
    QPCarouselPage() = default;

private:
    std::string m_reuseIdentifier;
};

class QPMainPageCarouselDataSource : public vk::WeakTarget {
public:
    virtual int numberOfPagesInCarousel(QPMainPageCarousel* carousel) = 0;
    // The page of an index (from dequeueReusablePage, else a new one); null shows nothing there.
    virtual vk::View* carouselPageAtIndex(QPMainPageCarousel* carousel, int index) = 0;
};

class QPMainPageCarouselDelegate : public vk::WeakTarget {
public:
    virtual void carouselDidSelectPage(QPMainPageCarousel* carousel, int index) {}
    virtual void carouselDidRestOnPage(QPMainPageCarousel* carousel, int index) {}
};

class QPMainPageCarousel : public vk::View, public vk::ScrollViewDelegate {
public:
    // Autoreleased.
    static QPMainPageCarousel* create(vk::Rect const& frame);
    ~QPMainPageCarousel() override;
    const char* className() const override { return "QPMainPageCarousel"; }

    // Asks the data source again, keeps the page it rests on (within the new count) and tells the
    // delegate where it rests.
    void reloadData();
    // A pooled page of the identifier (autoreleased), or null.
    vk::View* dequeueReusablePage(const std::string& identifier);
    // Moves to a page; animated, the delegate hears the rest when it arrives.
    void scrollToPage(int index, bool animated);

    int numberOfPages() const { return m_count; }
    // The page the content offset stands on.
    int currentPage() const;
    // The page view of an index while it exists, else null.
    vk::View* pageAt(int index) const;
    size_t pooledCount() const;
    vk::ScrollView* scrollView() const { return m_scrollView; }
    vk::PageControl* pageControl() const { return m_pageControl; }
    QPMainPageCarouselDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(QPMainPageCarouselDataSource* dataSource) { m_dataSource.set(dataSource); }
    QPMainPageCarouselDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(QPMainPageCarouselDelegate* delegate) { m_delegate.set(delegate); }

    // ---- the scroll view's delegate
    bool implements(vk::ScrollViewDelegate::Op op) const override
    {
        return op == Op_DidScroll || op == Op_DidEndDecelerating || op == Op_DidEndScrollingAnimation;
    }
    void scrollViewDidScroll(vk::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(vk::ScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(vk::ScrollView* scrollView) override;

    // The scroll view's tap at a content point.
    void tappedAt(vk::Point contentPoint);

private:
    QPMainPageCarousel() = default;
    float pageWidth() const;
    void tile();
    void recycle(int index);
    void clearPages();
    void rested();

    vk::ScrollView* m_scrollView = nullptr;    // subview
    vk::PageControl* m_pageControl = nullptr;  // subview
    int m_count = 0;
    std::vector<vk::View*> m_pages;                        // retained; null: not made
    std::map<std::string, std::vector<vk::View*>> m_pool;  // retained
    vk::Weak<QPMainPageCarouselDataSource> m_dataSource;
    vk::Weak<QPMainPageCarouselDelegate> m_delegate;
};

}  // namespace qp

#pragma once
// A row of dots, one per page, the current one lit. A tap on the left half goes back a page, on
// the right half forward a page, and sends ControlEvent_ValueChanged. The dots are image
// views, in order; `updateDots` places and colours them, and a subclass that draws its own
// dots overrides it (calling it first, or not).
#include <vector>

#include "vk/button.h"

namespace vk {

class ImageView;

class PageControl : public Control {
public:
    // Autoreleased.
    static PageControl* create(Rect const& frame = Rect());
    ~PageControl() override;
    const char* className() const override { return "PageControl"; }

    int numberOfPages() const { return m_pages; }
    // Negative counts count as 0; the current page stays within the pages.
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    Color const& pageIndicatorColor() const { return m_color; }
    void setPageIndicatorColor(Color const& color);
    Color const& currentPageIndicatorColor() const { return m_currentColor; }
    void setCurrentPageIndicatorColor(Color const& color);

    // One per page (at most 200), left to right.
    std::vector<ImageView*> const& dotViews() const { return m_dots; }
    // The width the dots of that many pages take, and their height.
    Size sizeForNumberOfPages(int pages) const;
    Size sizeThatFits(Size size) const override;

    // Places the dots in a row centred in the bounds, 7 points wide and 9 apart, the current
    // one in its colour.
    virtual void updateDots();
    void layoutSubviews() override;
    void touchesEnded(Touch const& touch) override;

protected:
    PageControl() = default;

private:
    void syncDots();

    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    Color m_color = Color::white(0.3f);
    Color m_currentColor = Color::white();
    std::vector<ImageView*> m_dots;  // retained subviews
};

}  // namespace vk

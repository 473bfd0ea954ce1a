/*
 * Shows one dot per page, up to 200, and turns a tap on either half of the control into a step of
 * one page. A change of page count runs through syncDots, which adds or drops dot views and then
 * calls updateDots. The other setters and layout go straight to updateDots, which places and
 * colours the whole row again. The current page is clamped between 0 and the last page, so it
 * moves back when pages are taken away.
 */
#include "vk/page_control.h"

#include <algorithm>

#include "vk/image_view.h"
#include "vk/weak.h"

namespace vk {

namespace {

const float kDot = 7;
const float kGap = 9;
const int kMaxDots = 200;

}  // namespace

PageControl* PageControl::create(Rect const& frame)
{
    auto* p = new PageControl();
    p->setFrame(frame);
    p->autorelease();
    return p;
}

PageControl::~PageControl()
{
    for (ImageView* d : m_dots) d->release();
}

void PageControl::setNumberOfPages(int pages)
{
    pages = std::max(pages, 0);
    if (pages == m_pages) return;
    m_pages = pages;
    m_current = std::clamp(m_current, 0, std::max(m_pages - 1, 0));
    syncDots();
}

void PageControl::setCurrentPage(int page)
{
    page = std::clamp(page, 0, std::max(m_pages - 1, 0));
    if (page == m_current) return;
    m_current = page;
    updateDots();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    updateDots();
}

void PageControl::setPageIndicatorColor(Color const& color)
{
    m_color = color;
    updateDots();
}

void PageControl::setCurrentPageIndicatorColor(Color const& color)
{
    m_currentColor = color;
    updateDots();
}

Size PageControl::sizeForNumberOfPages(int pages) const
{
    // Gaps lie between dots, so there is one fewer than dots: 3 pages give 3 * 7 + 2 * 9 = 39
    // points. Zero pages must skip the formula, which would give -9.
    int const n = std::clamp(pages, 0, kMaxDots);
    return Size(n > 0 ? static_cast<float>(n) * kDot + static_cast<float>(n - 1) * kGap : 0, kDot);
}

Size PageControl::sizeThatFits(Size) const
{
    Size s = sizeForNumberOfPages(m_pages);
    s.height = std::max(s.height, 36.f);
    return s;
}

void PageControl::syncDots()
{
    size_t const wanted = static_cast<size_t>(std::min(m_pages, kMaxDots));
    while (m_dots.size() > wanted) {
        ImageView* d = m_dots.back();
        m_dots.pop_back();
        d->removeFromSuperview();
        d->release();
    }
    while (m_dots.size() < wanted) {
        ImageView* d = ImageView::create(Rect());
        // m_dots keeps its own reference, given back when the dot is dropped above or in the
        // destructor.
        d->retain();
        addSubview(d);
        m_dots.push_back(d);
    }
    updateDots();
}

void PageControl::updateDots()
{
    Size const b = bounds().size;
    Size const row = sizeForNumberOfPages(static_cast<int>(m_dots.size()));
    float x = (b.width - row.width) / 2;
    float const y = (b.height - kDot) / 2;
    bool const hide = m_hidesForSinglePage && m_pages <= 1;
    for (size_t i = 0; i < m_dots.size(); ++i) {
        ImageView* d = m_dots[i];
        d->setFrame(Rect(x, y, kDot, kDot));
        d->setCornerRadius(kDot / 2);
        d->setBackgroundColor(static_cast<int>(i) == m_current ? m_currentColor : m_color);
        d->setHidden(hide);
        x += kDot + kGap;
    }
}

void PageControl::layoutSubviews()
{
    updateDots();
}

void PageControl::touchesEnded(Touch const& touch)
{
    // Read before the base class handles the touch, so that nothing done there can change the
    // decision below.
    bool const tracked = isTracking();
    Point const p = touch.locationIn(this);
    CallGuard keep(this);
    Control::touchesEnded(touch);
    if (!tracked || !isEnabled() || !bounds().contains(p) || m_pages <= 0) return;
    // At either end the clamp yields the current page again, and the tap ends without an event.
    int const page = std::clamp(p.x < bounds().midX() ? m_current - 1 : m_current + 1, 0, m_pages - 1);
    if (page == m_current) return;
    setCurrentPage(page);
    // Sent for taps alone; setCurrentPage called from code is silent.
    sendActions(ControlEvent_ValueChanged);
}

}  // namespace vk

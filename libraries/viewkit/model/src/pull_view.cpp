/*
 * Drives a strip at the top or bottom edge of a scroll view that starts loading when pulled far
 * enough. Dragging past the threshold moves the state from Idle to Pulling, letting go there moves
 * it to Loading and tells the delegate, and dataSourceDidFinishLoading brings it back to Idle.
 * setState changes the texts and the spinner but not the scroll view; the inset that keeps the
 * strip in sight is set separately by the scroll handlers. The header and footer differ in the
 * edge they use, and the footer also moves with the content's height.
 */
#include "vk/pull_view.h"

#include <algorithm>
#include <cmath>

#include "vk/activity_indicator.h"
#include "vk/label.h"
#include "vk/scroll_view.h"

namespace vk {

namespace {

// The table's inset while loading: the view stays in sight this far.
const float kLoadingInset = 60;
const Color kBackground = Color::rgb(0xe2e7ed);
const Color kText = Color::rgb(0x576c89);

}  // namespace

PullView::PullView(bool atTop) : m_atTop(atTop)
{
    setBackgroundColor(kBackground);
    setAutoresizingMask(Autoresizing_FlexibleWidth);
    m_texts[PullState_Idle] = atTop ? "Pull down to refresh..." : "Pull up to load more...";
    m_texts[PullState_Pulling] = atTop ? "Release to refresh..." : "Release to load more...";
    m_texts[PullState_Loading] = "Loading...";
    m_status = Label::create(Rect(), m_texts[PullState_Idle]);
    m_status->setFont(Font::bold(13));
    m_status->setTextColor(kText);
    m_status->setTextAlignment(TextAlignment_Center);
    m_lastUpdated = Label::create();
    m_lastUpdated->setFont(Font::system(12));
    m_lastUpdated->setTextColor(kText);
    m_lastUpdated->setTextAlignment(TextAlignment_Center);
    m_indicator = ActivityIndicator::create(ActivityIndicatorStyle_Gray);
    for (View* v : {static_cast<View*>(m_status), static_cast<View*>(m_lastUpdated), static_cast<View*>(m_indicator)}) {
        v->retain();
        addSubview(v);
    }
}

PullView::~PullView()
{
    m_status->release();
    m_lastUpdated->release();
    m_indicator->release();
}

void PullView::setThreshold(float points)
{
    // Zero, negative and non-finite values leave the old threshold in place; a threshold of 0
    // would let a release without a pull start loading.
    if (std::isfinite(points) && points > 0) m_threshold = points;
}

void PullView::setStatusText(PullState state, std::string const& text)
{
    m_texts[state] = text;
    // Texts for other states are only stored and appear when setState enters that state.
    if (state == m_state) m_status->setText(text);
}

void PullView::layoutSubviews()
{
    Size const s = bounds().size;
    // The texts sit at the edge that meets the content.
    float const status = m_atTop ? s.height - 48 : 10;
    // At the top with a height of 60 the status starts at 60 - 48 = 12 and the date line at 30; at
    // the bottom they start at 10 and 28 whatever the height.
    m_status->setFrame(Rect(0, status, s.width, 20));
    m_lastUpdated->setFrame(Rect(0, status + 18, s.width, 20));
    Size const ind = m_indicator->bounds().size;
    m_indicator->setFrame(Rect(25, status + 10 - ind.height / 2, ind.width, ind.height));
}

bool PullView::ownerLoading()
{
    PullViewDelegate* d = delegate();
    if (!d) return false;
    // The delegate is held during the call, since its answer may run code that lets go of it.
    CallGuard keep(d);
    return d->pullViewIsLoading(this);
}

void PullView::refreshLastUpdated()
{
    std::string const text = askDelegate(delegate(), PullViewDelegate::Op_LastUpdated, std::string(),
                                         [this](PullViewDelegate* d) { return d->pullViewLastUpdated(this); });
    // An empty answer, also used when there is no delegate to ask, hides the line instead of
    // showing a bare prefix.
    m_lastUpdated->setText(text.empty() ? "" : "Last updated: " + text);
    m_lastUpdated->setHidden(text.empty());
}

void PullView::setState(PullState state)
{
    m_state = state;
    m_status->setText(m_texts[state]);
    if (state == PullState_Loading) {
        m_indicator->startAnimating();
    } else {
        m_indicator->stopAnimating();
    }
    // The date may have changed with the load that just ended, so it is asked for on each return
    // to Idle.
    if (state == PullState_Idle) refreshLastUpdated();
}

float PullView::pullDistance(ScrollView* scrollView) const
{
    if (!scrollView) return 0;
    float const y = scrollView->contentOffset().y;
    if (m_atTop) return std::max(-y, 0.f);
    float const view = std::max(scrollView->bounds().size.height, 0.f);
    // Content shorter than the view ends at the view's edge. With a view of 400, content of 1000
    // and offset 650 the pull is 650 + 400 - 1000 = 50; with content of 300 and offset 20 it is
    // 20, not 120.
    float const end = std::max(scrollView->contentSize().height, view);
    return std::max(y + view - end, 0.f);
}

void PullView::setInset(ScrollView* scrollView, float inset)
{
    EdgeInsets e = scrollView->contentInset();
    float& side = m_atTop ? e.top : e.bottom;
    // Scroll events come in quickly, so an unchanged inset is not written back. The other sides
    // keep their values.
    if (side == inset) return;
    side = inset;
    scrollView->setContentInset(e);
}

void PullView::scrollViewDidScroll(ScrollView* scrollView)
{
    if (!scrollView) return;
    CallGuard keep(this);
    place(scrollView);
    if (isOff()) return;
    float const pull = pullDistance(scrollView);
    if (m_state == PullState_Loading) {
        // The view stays in sight, shrinking away as the content is pushed back over it.
        setInset(scrollView, std::min(pull, kLoadingInset));
    } else if (scrollView->isDragging()) {
        bool const loading = ownerLoading();
        // Both comparisons are strict, so a pull of exactly the threshold keeps the state it had
        // and the text does not flicker there.
        if (m_state == PullState_Pulling && pull < m_threshold && !loading) {
            setState(PullState_Idle);
        } else if (m_state == PullState_Idle && pull > m_threshold && !loading) {
            setState(PullState_Pulling);
        }
        setInset(scrollView, 0);
    }
}

void PullView::scrollViewDidEndDragging(ScrollView* scrollView)
{
    if (!scrollView) return;
    CallGuard keep(this);
    place(scrollView);
    if (isOff() || m_state == PullState_Loading) return;
    // Tests the distance, not the state: a release at exactly the threshold loads even if the
    // state is still Idle.
    if (pullDistance(scrollView) >= m_threshold && !ownerLoading()) {
        // Loading before the delegate hears it, so that a delegate done at once ends it.
        setState(PullState_Loading);
        setInset(scrollView, kLoadingInset);
        PullViewDelegate* d = delegate();
        if (d) {
            CallGuard keepDelegate(d);
            d->pullViewDidTrigger(this);
        }
    } else if (m_state == PullState_Pulling) {
        setState(PullState_Idle);
    }
}

void PullView::dataSourceDidFinishLoading(ScrollView* scrollView)
{
    CallGuard keep(this);
    // Idle comes before the inset: if changing the inset reports a scroll, a state of Loading
    // would set the inset again.
    setState(PullState_Idle);
    if (!scrollView) return;
    setInset(scrollView, 0);
    place(scrollView);
}

// ---- header and footer

RefreshHeaderView* RefreshHeaderView::create(Rect const& frame)
{
    auto* v = new RefreshHeaderView();
    v->setFrame(frame);
    v->refreshLastUpdated();
    v->autorelease();
    return v;
}

LoadMoreFooterView* LoadMoreFooterView::create(Rect const& frame)
{
    auto* v = new LoadMoreFooterView();
    v->setFrame(frame);
    v->refreshLastUpdated();
    v->autorelease();
    return v;
}

void LoadMoreFooterView::setEnded(bool ended)
{
    m_ended = ended;
    setHidden(ended);
}

void LoadMoreFooterView::place(ScrollView* scrollView)
{
    Rect f = frame();
    // The same end of content that pullDistance measures from, so the footer comes into sight as
    // the pull begins.
    f.origin.y = std::max(scrollView->contentSize().height, std::max(scrollView->bounds().size.height, 0.f));
    setFrame(f);
}

}  // namespace vk

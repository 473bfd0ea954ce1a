/*
 * Slides pages in and out over one another, with a QPStack holding their order and a reference to
 * each. pushPage adds the page as a subview and stacks it; popPage unstacks the top page and takes
 * it out of the view once the movement is over. Both get start and end frames from paraStyle, set
 * the start, call the appear hooks where wanted, and then animate or jump to the end. The public
 * push, pop, present, dismiss and sheet calls differ just in the styles, duration, hooks and
 * travel they pass.
 */
#include "qp/qp_stack_view.h"

#include <algorithm>
#include <memory>

#include "vk/animation.h"

namespace qp {

namespace {

// Room reserved up front, not a limit; the vector grows past it.
constexpr unsigned kStackCapacity = 10;

// Keeps objects alive for an animation and lets them go with its completion, or with the
// animation itself when the animator forgets it unrun.
class Keep {
public:
    explicit Keep(std::initializer_list<cocos2d::CCObject*> objects)
    {
        for (cocos2d::CCObject* o : objects) {
            if (o) {
                o->retain();
                m_objects.push_back(o);
            }
        }
    }
    ~Keep()
    {
        for (cocos2d::CCObject* o : m_objects) o->release();
    }
    Keep(const Keep&) = delete;
    Keep& operator=(const Keep&) = delete;

private:
    std::vector<cocos2d::CCObject*> m_objects;
};

void animateFrames(double duration, vk::View* first, const vk::Rect& firstEnd, vk::View* second,
                   const vk::Rect& secondEnd, vk::Completion completion)
{
    vk::AnimationOptions options;
    options.duration = duration;
    options.curve = vk::Curve_EaseInOut;
    // The frame block captures by reference and so must run before this function returns; the
    // completion is moved and may run later.
    vk::animate(
        options,
        [&] {
            if (first) first->setFrame(firstEnd);
            if (second) second->setFrame(secondEnd);
        },
        std::move(completion));
}

}  // namespace

// ---- QPBaseView ----

QPBaseView* QPBaseView::create(const vk::Rect& frame)
{
    auto* view = new QPBaseView();
    view->setFrame(frame);
    view->autorelease();
    return view;
}

// ---- QPStack ----

QPStack* QPStack::initWithCapacity(unsigned capacity)
{
    auto* stack = new QPStack();
    stack->m_objects.reserve(capacity);
    stack->autorelease();
    return stack;
}

QPStack::~QPStack()
{
    popAll();
}

void QPStack::push(cocos2d::CCObject* object)
{
    if (!object) return;
    object->retain();
    m_objects.push_back(object);
}

cocos2d::CCObject* QPStack::pop()
{
    if (m_objects.empty()) return nullptr;
    cocos2d::CCObject* object = m_objects.back();
    m_objects.pop_back();
    // The stack's reference passes to the autorelease pool, so the caller may use the object for
    // now but must retain it to keep it.
    object->autorelease();
    return object;
}

cocos2d::CCObject* QPStack::top() const
{
    return m_objects.empty() ? nullptr : m_objects.back();
}

void QPStack::popAll()
{
    std::vector<cocos2d::CCObject*> objects;
    // Emptied before releasing, so a destructor that reaches back to the stack finds no dying
    // objects in it.
    objects.swap(m_objects);
    for (cocos2d::CCObject* o : objects) o->release();
}

bool QPStack::contains(const cocos2d::CCObject* object) const
{
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

// ---- QPStackView ----

QPStackView* QPStackView::create(const vk::Rect& frame)
{
    auto* view = new QPStackView();
    view->setFrame(frame);
    view->setClipsToBounds(true);
    view->setViewStack(QPStack::initWithCapacity(kStackCapacity));
    view->autorelease();
    return view;
}

QPStackView::~QPStackView()
{
    if (m_viewStack) m_viewStack->release();
}

void QPStackView::setViewStack(QPStack* stack)
{
    // Retained before the old one is released, so that setting the same stack again does not free
    // it.
    if (stack) stack->retain();
    if (m_viewStack) m_viewStack->release();
    m_viewStack = stack;
}

QPBaseView* QPStackView::topView() const
{
    return m_viewStack ? dynamic_cast<QPBaseView*>(m_viewStack->top()) : nullptr;
}

void QPStackView::viewWillAppear()
{
    if (QPBaseView* top = topView()) top->viewWillAppear();
}

void QPStackView::viewWillDisAppear()
{
    if (QPBaseView* top = topView()) top->viewWillDisAppear();
}

void QPStackView::viewDidAppear()
{
    if (QPBaseView* top = topView()) top->viewDidAppear();
}

QPAnimRect QPStackView::paraStyle(int style, const vk::Rect& rect) const
{
    // The low four bits of a style choose the start and the next four the end, each changing one
    // coordinate; 0 keeps the rect's own. With style 0x12 in a view 320 wide, a page starts at x =
    // 320 and ends at x = 0, sliding in from the right.
    const vk::Size stackSize = frame().size;
    const float W = stackSize.width, H = stackSize.height;
    const float w = rect.size.width, h = rect.size.height;
    QPAnimRect out{rect, rect};
    vk::Point& start = out.startRect.origin;
    switch (style & 0x0f) {
    case 1: start.x = -w; break;
    case 2: start.x = W; break;
    case 3: start.y = -h; break;
    case 4: start.y = H; break;
    default: break;
    }
    vk::Point& end = out.endRect.origin;
    switch ((style >> 4) & 0x0f) {
    case 1: end.x = 0; break;
    case 2: end.x = -w; break;
    case 3: end.x = W - w; break;
    case 4: end.x = W; break;
    case 5: end.y = 0; break;
    case 6: end.y = -h; break;
    case 7: end.y = H - h; break;
    case 8: end.y = H; break;
    case 9: end.y = (H - h) / 2; break;
    case 10: end.x = (W - w) / 2; break;
    default: break;
    }
    return out;
}

void QPStackView::pushPage(QPBaseView* page, int newStyle, int coveredStyle, double duration, bool animated,
                           bool withHooks, float sheetTravel)
{
    if (!page || !m_viewStack) return;
    addSubview(page);
    // Read before the push, after which the top would be the new page itself.
    QPBaseView* covered = topView();
    m_viewStack->push(page);

    QPAnimRect pageRect = paraStyle(newStyle, page->frame());
    if (sheetTravel >= 0) {
        // A sheet starts lower than its bottom-aligned place by its travel: a 480 high sheet in a
        // 480 high view with travel 200 starts at y = 200. A negative travel leaves the style's
        // frame.
        pageRect.startRect.origin.y = frame().size.height - pageRect.startRect.size.height + sheetTravel;
    }
    const QPAnimRect coveredRect = covered ? paraStyle(coveredStyle, covered->frame()) : QPAnimRect{};
    page->setFrame(pageRect.startRect);
    if (covered) covered->setFrame(coveredRect.startRect);
    if (withHooks) page->viewWillAppear();

    if (!animated) {
        page->setFrame(pageRect.endRect);
        if (covered) covered->setFrame(coveredRect.endRect);
        if (withHooks) page->viewDidAppear();
        return;
    }
    // The completion uses a bare page pointer; the Keep it captures holds this view and both pages
    // until the animation lets it go.
    auto keep = std::make_shared<Keep>(std::initializer_list<cocos2d::CCObject*>{this, page, covered});
    animateFrames(duration, page, pageRect.endRect, covered, coveredRect.endRect, [page, withHooks, keep](bool) {
        if (withHooks) page->viewDidAppear();
    });
}

void QPStackView::popPage(int removedStyle, int revealedStyle, double duration, bool animated, float sheetTravel)
{
    if (!m_viewStack || !topView()) return;
    QPBaseView* removed = topView();
    // pop hands the stack's reference to the autorelease pool; this one keeps the page valid until
    // the Keep below takes over, or until the jump is done.
    removed->retain();
    m_viewStack->pop();
    // Null when the last page goes, which is allowed and leaves an empty stack.
    QPBaseView* revealed = topView();

    QPAnimRect removedRect = paraStyle(removedStyle, removed->frame());
    if (sheetTravel >= 0) {
        removedRect.endRect.origin.y = frame().size.height - removedRect.endRect.size.height + sheetTravel;
    }
    const QPAnimRect revealedRect = revealed ? paraStyle(revealedStyle, revealed->frame()) : QPAnimRect{};
    if (revealed) revealed->setFrame(revealedRect.startRect);
    removed->setFrame(removedRect.startRect);
    if (revealed) revealed->viewWillAppear();

    // The page leaves the view unless it was put on the stack again meanwhile.
    auto finish = [this, removed, revealed] {
        if (revealed) revealed->viewDidAppear();
        if (removed->superview() == this && !m_viewStack->contains(removed)) removed->removeFromSuperview();
    };
    if (!animated) {
        removed->setFrame(removedRect.endRect);
        if (revealed) revealed->setFrame(revealedRect.endRect);
        finish();
        removed->release();
        return;
    }
    auto keep = std::make_shared<Keep>(std::initializer_list<cocos2d::CCObject*>{this, removed, revealed});
    removed->release();
    animateFrames(duration, removed, removedRect.endRect, revealed, revealedRect.endRect,
                  [finish, keep](bool) { finish(); });
}

void QPStackView::initView(QPBaseView* page)
{
    // The first page moves like a push but gets no hooks here; the view's own viewWillAppear and
    // viewDidAppear pass them on.
    pushPage(page, kStylePushNew, kStylePushCovered, kPageDuration, true, false);
}

void QPStackView::pushView(QPBaseView* page, bool animated)
{
    pushPage(page, kStylePushNew, kStylePushCovered, kPageDuration, animated, true);
}

void QPStackView::popView(bool animated)
{
    popPage(kStylePopRemoved, kStylePopRevealed, kPageDuration, animated);
}

void QPStackView::presentView(QPBaseView* page)
{
    pushPage(page, kStylePresentNew, kStyleStay, kPageDuration, true, true);
}

void QPStackView::dismissView()
{
    popPage(kStyleDismissRemoved, kStyleStay, kPageDuration, true);
}

namespace {

float panelHeight(const QPBaseView* page)
{
    // A page that is no sheet, or a sheet without a panel, gives 0, never a negative number, which
    // would switch pushPage and popPage to the plain style frames.
    const auto* sheet = dynamic_cast<const QPSheetBase*>(page);
    const vk::View* panel = sheet ? sheet->bgView() : nullptr;
    return panel ? std::max(0.f, panel->frame().size.height) : 0.f;
}

}  // namespace

void QPStackView::pushSheetView(QPSheetBase* sheet)
{
    pushPage(sheet, kStyleSheetIn, kStyleStay, kSheetDuration, true, true, panelHeight(sheet));
}

void QPStackView::popSheetView()
{
    // The height is read from the sheet before popPage unstacks it; with no page it is 0 and
    // popPage does nothing.
    popPage(kStyleSheetOut, kStyleStay, kSheetDuration, true, panelHeight(topView()));
}

}  // namespace qp

#pragma once
// Community pages and the stack view that shows them: pages slide in from the right (push),
// rise from the bottom (present) or, for action sheets, rise by the height of their button
// panel; each movement is one eased view animation on the kit's clock. A page asks the stack
// view it sits in (its superview) to move it. GL-free.
#include <vector>

#include "CCObject.h"
#include "vk/geometry.h"
#include "vk/view.h"

namespace qp {

// A community page: three hooks that do nothing unless a page overrides them.
class QPBaseView : public vk::View {
public:
    // Autoreleased.
    static QPBaseView* create(const vk::Rect& frame = vk::Rect());
    const char* className() const override { return "QPBaseView"; }

    // About to become the visible top page.
    virtual void viewWillAppear() {}
    // The page's tab is about to be hidden.
    virtual void viewWillDisAppear() {}
    // Arrived in place.
    virtual void viewDidAppear() {}
    // The header's keyboard button (the send-with-keyboard kind) sends this.
    virtual void clickKeyBoard(cocos2d::CCObject* sender) {}

protected:
    QPBaseView() = default;
};

// A page that is an action sheet: the stack view moves it by the height of its button panel.
class QPSheetBase : public QPBaseView {
public:
    const char* className() const override { return "QPSheetBase"; }
    // The button panel; null moves the sheet by nothing.
    virtual vk::View* bgView() const = 0;
};

// Objects on a stack, retained while they are on it; the last one is the top.
class QPStack : public cocos2d::CCObject {
public:
    // Autoreleased, empty.
    static QPStack* initWithCapacity(unsigned capacity);
    ~QPStack() override;

    void push(cocos2d::CCObject* object);
    // Removes the top and returns it autoreleased; null (nothing removed) when empty.
    cocos2d::CCObject* pop();
    cocos2d::CCObject* top() const;
    void popAll();
    size_t count() const { return m_objects.size(); }
    bool contains(const cocos2d::CCObject* object) const;

private:
    QPStack() = default;
    std::vector<cocos2d::CCObject*> m_objects;  // retained
};

// Where a page starts and ends an animation, in the stack view's space.
struct QPAnimRect {
    vk::Rect startRect;
    vk::Rect endRect;
};

class QPStackView : public QPBaseView {
public:
    static constexpr double kPageDuration = 0.5;
    static constexpr double kSheetDuration = 0.2;
    // Styles of paraStyle: start origin in the low four bits, end origin in the next four.
    static constexpr int kStylePushNew = 0x12;
    static constexpr int kStylePushCovered = 0x25;
    static constexpr int kStylePopRemoved = 0x46;
    static constexpr int kStylePopRevealed = 0x11;
    static constexpr int kStylePresentNew = 0x54;
    static constexpr int kStyleDismissRemoved = 0x88;
    static constexpr int kStyleSheetIn = 0x74;
    static constexpr int kStyleSheetOut = 0x88;
    static constexpr int kStyleStay = 0x00;

    // Autoreleased; clips its pages.
    static QPStackView* create(const vk::Rect& frame);
    ~QPStackView() override;
    const char* className() const override { return "QPStackView"; }

    // The top page; null when the stack is empty.
    QPBaseView* topView() const;
    QPStack* viewStack() const { return m_viewStack; }
    void setViewStack(QPStack* stack);

    // Forwarded to the top page.
    void viewWillAppear() override;
    void viewWillDisAppear() override;
    void viewDidAppear() override;

    // A root page: pushed and slid in over 0.5 s without any hook.
    void initView(QPBaseView* page);
    // Slides in from the right; the covered page moves one width to the left.
    void pushView(QPBaseView* page, bool animated = true);
    // The top page slides out to the right, revealing the page under it.
    void popView(bool animated = true);
    // Rises from the bottom over the top page.
    void presentView(QPBaseView* page);
    // The top page sinks out at the bottom.
    void dismissView();
    // The sheet's button panel rises into view (0.2 s).
    void pushSheetView(QPSheetBase* sheet);
    // The top sheet's button panel sinks out of view (0.2 s).
    void popSheetView();

    // Start and end of a page of the given frame for a style (only its low eight bits count).
    QPAnimRect paraStyle(int style, const vk::Rect& rect) const;

protected:
    QPStackView() = default;

private:
    // Steps shared by push, present and sheet push; `sheetTravel` >= 0 replaces the new page's
    // start y by H - h + travel.
    void pushPage(QPBaseView* page, int newStyle, int coveredStyle, double duration, bool animated, bool withHooks,
                  float sheetTravel = -1);
    // Steps shared by pop, dismiss and sheet pop; `sheetTravel` >= 0 replaces the removed
    // page's end y by H - h + travel.
    void popPage(int removedStyle, int revealedStyle, double duration, bool animated, float sheetTravel = -1);

    QPStack* m_viewStack = nullptr;  // retained
};

}  // namespace qp

#pragma once
// The community's action sheet: a panel of stacked image buttons that rises from the bottom of a
// page stack. A tap closes the sheet, then calls the action bound to the button's title with the
// button. Touches on the sheet outside the buttons go nowhere. Main thread only. GL-free.
#include <string>

#include "CCWeakRef.h"
#include "qp/qp_invocation.h"
#include "qp/qp_stack_view.h"

namespace vk {
class Button;
class ImageView;
}  // namespace vk

namespace qp {

class QPSheetView : public QPSheetBase {
public:
    // Autoreleased. Callers give (0, -H, W, 2H) for a stack view of W by H: the panel then
    // stands at the stack's bottom edge.
    static QPSheetView* initWithFrame(const vk::Rect& frame);
    ~QPSheetView() override;
    const char* className() const override { return "QPSheetView"; }

    // Adds a button under the others and grows the panel upward by its height plus the
    // spacing; a missing image gives a 0 by 0 button. The action takes the tapped button.
    // Returns the button's index (0 for the first).
    int addButton(const std::string& title, const std::string& bgImgName, cocos2d::CCObject* target,
                  cocos2d::SEL_MenuHandler action);
    // Pushes the sheet on the stack view (it holds the sheet while shown).
    void show(QPStackView* parent);
    // Slides the sheet out of its stack view.
    void dismiss();
    // A button's tap: dismiss, then the action bound to its title.
    void clickSheet(cocos2d::CCObject* button);

    vk::View* bgView() const override;
    QPStackView* parentView() const { return m_parentView.get(); }
    QPInvocation& invocation() { return m_invocation; }
    // The buttons in the order added.
    vk::Button* buttonAt(int index) const;
    int buttonCount() const;

private:
    QPSheetView() = default;
    void initUI();

    cocos2d::CCWeakRef<QPStackView> m_parentView;  // a stack view holding the sheet is no cycle
    vk::ImageView* m_bgView = nullptr;             // subview
    QPInvocation m_invocation;
};

// The image-source sheet over a stack view: "s_sheet_screenshot" only with a screenshot supplier,
// "s_sheet_photo" and a cancel button titled by the text of `cancelKey`, each calling its action
// on `target`.
void showImageSourceSheet(QPStackView* stack, cocos2d::CCObject* target, cocos2d::SEL_MenuHandler screenshot,
                          cocos2d::SEL_MenuHandler photo, cocos2d::SEL_MenuHandler cancel,
                          const std::string& cancelKey);

}  // namespace qp

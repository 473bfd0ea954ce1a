#include "qp/qp_keyboard_panel.h"

#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "vk/animation.h"
#include "vk/window.h"

namespace qp {

namespace {

constexpr double kPanelSeconds = 0.3;

bool isPad(const vk::View* view)
{
    if (view && view->window()) return view->window()->isTablet();
    return QPUIProperty::deviceKind() == "pad";
}

}  // namespace

int textHeightUnderKeyboard(const vk::Notification& keyboardWillShow, const vk::View* page, int other, int standard)
{
    const vk::Size keyboard = QPUtils::getKeyBoardSize(keyboardWillShow);
    return keyboard.height == (isPad(page) ? 352.f : 162.f) ? standard : other;
}

void raisePanelOverKeyboard()
{
    QPView* panel = QPView::currentShareQPView();
    if (!panel) return;
    vk::animate(
        kPanelSeconds,
        [panel] {
            vk::Rect frame = panel->frame();
            if (static_cast<int>(frame.origin.y) == panel->maxY()) {
                frame.origin.y = 0;
                panel->setFrame(frame);
            }
        },
        [](bool) { QPView::setDisableDrag(true); });
}

void lowerPanelAfterKeyboard()
{
    QPView* panel = QPView::currentShareQPView();
    if (!panel) return;
    vk::animate(
        kPanelSeconds,
        [panel] {
            vk::Rect frame = panel->frame();
            if (frame.origin.y == 0) {
                frame.origin.y = static_cast<float>(panel->maxY());
                panel->setFrame(frame);
            }
        },
        [](bool) { QPView::setDisableDrag(false); });
}

}  // namespace qp

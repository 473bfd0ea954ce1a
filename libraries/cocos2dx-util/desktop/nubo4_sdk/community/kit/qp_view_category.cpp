/*
 * Shows loading wheels and short text tips beside a view, and builds a page's header bar with its
 * buttons. Overlays go into the view's superview under kOverlayTag, so the show and hide functions
 * find them again by tag and do nothing for a view without a superview. The header works alike:
 * setHeaderView adds a tagged bar, and setHeaderButton, which must come after it, looks that bar
 * up and uses the position as the button's tag. No state is kept here besides the tags in the view
 * tree.
 */
#include "qp/qp_view_category.h"

#include <algorithm>
#include <cmath>

#include "qp/qp_image_pool.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/progress_overlay.h"

namespace qp {

namespace {

// The superview's own overlay slot (its subviews only, topmost first).
vk::View* overlayIn(vk::View* container)
{
    const auto& subviews = container->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if ((*it)->tag() == kOverlayTag) return *it;
    }
    return nullptr;
}

vk::View* headerBarOf(vk::View* view)
{
    for (vk::View* sub : view->subviews()) {
        if (sub->tag() == kHeaderTag) return sub;
    }
    return nullptr;
}

void removeTagged(vk::View* bar, int tag)
{
    // Works on a copy, since removeFromSuperview changes the very list the loop would walk.
    for (vk::View* sub : std::vector<vk::View*>(bar->subviews())) {
        if (sub->tag() == tag) sub->removeFromSuperview();
    }
}

const char* imageOfKind(int kind)
{
    switch (kind) {
    case QPHeaderButton_Back: return "nav_back_btn.png";
    case QPHeaderButton_Plain: return "nav_normal_btn.png";
    case QPHeaderButton_Send:
    case QPHeaderButton_SendWithKeyboard: return "send_btn.png";
    case QPHeaderButton_ForgotPassword: return "forgetpwd_btn.png";
    case QPHeaderButton_Keyboard: return "keyboard_btn.png";
    default: return nullptr;
    }
}

// Whether the kind takes its x from the position.
bool placesAt(int kind, int position)
{
    // A pair not listed keeps x at 0. Back is absent because setHeaderButton gives it a fixed x
    // whatever the position.
    switch (kind) {
    case QPHeaderButton_Plain:
    case QPHeaderButton_Send: return position >= 1 && position <= 3;
    case QPHeaderButton_ForgotPassword:
    case QPHeaderButton_Keyboard: return position == 1 || position == 2;
    case QPHeaderButton_SendWithKeyboard: return position == 2;
    default: return false;
    }
}

vk::Size sizeOf(vk::Image* image)
{
    return image ? image->size() : vk::Size();
}

vk::ProgressOverlay* newOverlay(vk::View* container)
{
    vk::ProgressOverlay* overlay = vk::ProgressOverlay::create(container);
    container->addSubview(overlay);
    overlay->setTag(kOverlayTag);
    return overlay;
}

// The send art carries its glyph at its left end (centred at h/2 + 2, 0.6 h wide): the title
// takes the rest, in a smaller size when a language's text is too long for it.
void keepTitleRightOfGlyph(vk::Button* button, vk::Size size)
{
    // The glyph's right edge is h/2 + 2 + 0.3 h, that is 0.8 h + 2. For art 80 wide and 32 high
    // this is 26 + 2 = 28, which leaves 80 - 28 - 3 = 49 for the title.
    const float glyph = std::ceil(size.height * 0.8f) + 2;
    const float room = size.width - glyph - 3;
    if (room <= 0) return;
    vk::Font font = button->titleLabel()->font();
    const float need = vk::measureText(button->titleFor(vk::ControlState_Normal), font).width;
    if (need > room) {
        // Scales the font by room over need and rounds down to half a point, so that rounding does
        // not widen the text again: size 14 with need 70 and room 49 gives 9.8, then 9.5. At 7 it
        // stops shrinking, even if the text is still too wide.
        font.size = std::max(7.0f, std::floor(font.size * room / need * 2) / 2);
        button->setTitleFont(font);
    }
    button->setTitleEdgeInsets(vk::EdgeInsets(0, glyph, 0, 3));
}

}  // namespace

void showLoading(vk::View* view)
{
    if (!view || !view->superview()) return;
    // Takes away an earlier wheel or tip first, so repeated calls do not pile up overlays in the
    // superview.
    hideLoading(view);
    newOverlay(view->superview())->show(true);
}

void hideLoading(vk::View* view)
{
    if (!view || !view->superview()) return;
    if (vk::View* overlay = overlayIn(view->superview())) overlay->removeFromSuperview();
}

void hideLoadingWheel(vk::View* view)
{
    if (!view || !view->superview()) return;
    // The cast gives null both for no overlay and for a tagged view of another class. A text tip
    // is left alone, as showDelayTip has already set its end.
    auto* overlay = dynamic_cast<vk::ProgressOverlay*>(overlayIn(view->superview()));
    if (overlay && overlay->mode() != vk::ProgressOverlayMode_Text) overlay->removeFromSuperview();
}

void showDelayTip(vk::View* view, const std::string& text)
{
    if (!view || !view->superview() || text.empty()) return;
    hideLoading(view);
    vk::ProgressOverlay* tip = newOverlay(view->superview());
    tip->setMode(vk::ProgressOverlayMode_Text);
    tip->setLabelText(text);
    // Lets the timed hide also take the tip out of the superview; otherwise the hidden tip would
    // stay there under kOverlayTag.
    tip->setRemovesFromSuperviewOnHide(true);
    tip->show(true);
    tip->hide(true, kTipSeconds);
}

void setHeaderView(vk::View* view)
{
    if (!view) return;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    vk::Image* image = QPImagePool::shareImagePool()->DOVAVImageForName("nav_bg.png");
    vk::ImageView* bar = vk::ImageView::create(vk::Rect(0, 0, static_cast<float>(theme->right_container_width()),
                                                        static_cast<float>(theme->right_container_nav_hegiht())),
                                               image);
    bar->setTag(kHeaderTag);
    bar->setUserInteractionEnabled(true);
    view->addSubview(bar);
}

vk::Button* setHeaderButton(vk::View* view, int kind, const std::string& text, cocos2d::CCObject* target,
                            cocos2d::SEL_MenuHandler action, int position)
{
    vk::View* bar = view ? headerBarOf(view) : nullptr;
    if (!bar) return nullptr;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float H = static_cast<float>(theme->right_container_nav_hegiht());
    const int s = theme->nav_container_horizontal_spacing();
    const float half = static_cast<float>(s / 2);

    // The position is the tag, so a new button replaces the one at the same place. A button at the
    // right also clears the second place, where SendWithKeyboard puts its keyboard; set the right
    // button before a separate second one, or the second is lost.
    removeTagged(bar, position);
    if (position == QPHeaderPosition_Right) removeTagged(bar, QPHeaderPosition_SecondRight);

    vk::Button* button = vk::Button::create();
    button->setTag(position);
    if (!text.empty()) {
        button->setTitleColor(theme->nav_btn_fontcolor());
        if (std::optional<vk::Font> font = theme->nav_btn_font()) button->setTitleFont(*font);
        button->setTitle(text);
    }
    if (target && action) button->addTarget(target, action, vk::ControlEvent_TouchUpInside);
    button->setAnswersBack(kind == QPHeaderButton_Back);

    QPImagePool* pool = QPImagePool::shareImagePool();
    const char* imageName = imageOfKind(kind);
    vk::Image* image = imageName ? pool->DOVAVImageForName(imageName) : nullptr;
    const vk::Size size = imageName ? sizeOf(image) : vk::Size();
    float x = 0;
    if (kind == QPHeaderButton_Back) {
        x = static_cast<float>(s);
    } else if (placesAt(kind, position)) {
        if (position == QPHeaderPosition_Left) x = half;
        if (position == QPHeaderPosition_Right) x = W - size.width - half;
        // The second place assumes a right neighbour as wide as this button: with W 480, half 5
        // and width 50, right is 425 and second right 370.
        if (position == QPHeaderPosition_SecondRight) x = W - size.width - half - size.width - half;
    }
    const float y = imageName ? (H - size.height) * 0.5f : 0;
    button->setFrame(vk::Rect(x, y, size.width, size.height));

    if (kind == QPHeaderButton_SendWithKeyboard) {
        vk::Image* keyImage = pool->DOVAVImageForName("keyboard_btn.png");
        const vk::Size k = sizeOf(keyImage);
        vk::Button* keyboard = vk::Button::create();
        keyboard->setTag(QPHeaderPosition_SecondRight);
        keyboard->setImage(keyImage);
        // The keyboard button calls clickKeyBoard of a QPBaseView; on another view it is drawn but
        // has no target.
        if (auto* page = dynamic_cast<QPBaseView*>(view)) {
            keyboard->addTarget(page, menu_selector(QPBaseView::clickKeyBoard), vk::ControlEvent_TouchUpInside);
        }
        const float kx = position == QPHeaderPosition_Right ? x - k.width - half : 0;
        keyboard->setFrame(vk::Rect(kx, (H - k.height) * 0.5f, k.width, k.height));
        bar->addSubview(keyboard);
    }
    // With a text the art becomes the background, so the title is drawn over it.
    if (!text.empty()) {
        button->setBackgroundImage(image);
        if (kind == QPHeaderButton_Send || kind == QPHeaderButton_SendWithKeyboard) keepTitleRightOfGlyph(button, size);
    } else {
        button->setImage(image);
    }
    bar->addSubview(button);
    return button;
}

}  // namespace qp

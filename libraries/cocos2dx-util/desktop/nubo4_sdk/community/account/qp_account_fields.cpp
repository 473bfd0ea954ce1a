/*
 * Builds the parts the account pages have in common and carries out their shared reactions to
 * typing, replies and the keyboard. A keyboard notice goes through liftAboveKeyboard, which has
 * keyboardOffset work out the target and animateContentOffset move there; lowerAfterKeyboard uses
 * the same animation for the way back. The one piece of state kept between calls is the table of
 * running moves, through which a new move stops the previous one on the same scroll view.
 */
#include "qp/qp_account_fields.h"

#include <algorithm>
#include <map>
#include <memory>

#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/scroll_view.h"
#include "vk/utf.h"

namespace qp {

void addPageBackground(vk::View* page)
{
    vk::Image* tile = QPImagePool::shareImagePool()->DOVAVImageForName("right_container_bg.png");
    const vk::Size area = page->bounds().size;
    vk::View* background = vk::View::create(vk::Rect(0, 0, area.width, area.height));
    // Tiles keep their full size, so the last column and row can reach past the page: an area 250
    // wide with tiles of 100 gets columns at 0, 100 and 200, and the last one is cut by half.
    background->setClipsToBounds(true);
    background->setUserInteractionEnabled(false);
    const vk::Size size = tile ? tile->size() : vk::Size();
    // The loops advance by the tile's size; with a size of 0 they would never end.
    if (size.width >= 1 && size.height >= 1) {
        for (float y = 0; y < area.height; y += size.height) {
            for (float x = 0; x < area.width; x += size.width) {
                background->addSubview(vk::ImageView::create(vk::Rect(x, y, size.width, size.height), tile));
            }
        }
    }
    // Index 0 puts the background beneath subviews the page already has.
    page->insertSubview(background, 0);
}

vk::TextField* addAccountField(vk::View* parent, float width, float y, int tag, const std::string& placeholder,
                               vk::TextFieldDelegate* delegate)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    vk::Image* background = QPImagePool::shareImagePool()->DOVAVImageForName("textfield_bg.png");
    const vk::Size size = background ? background->size() : vk::Size();
    const vk::Rect frame((width - size.width) * 0.5f, y, size.width, size.height);
    // Added before the field and with the same frame, so that the field is drawn on top of it.
    parent->addSubview(vk::ImageView::create(frame, background));
    vk::TextField* field = vk::TextField::create(frame);
    field->setTag(tag);
    field->setPlaceholder(placeholder);
    field->setTextColor(theme->textfield_fontcolor());
    if (std::optional<vk::Font> font = theme->textfield_font()) field->setFont(*font);
    field->setBorderStyle(vk::TextBorderStyle_None);
    field->setLeftPadding(static_cast<float>(theme->textfield_xoffset()));
    field->setDelegate(delegate);
    parent->addSubview(field);
    return field;
}

bool accountFieldAllows(const vk::TextField* field, const std::string& replacement, size_t limit)
{
    // Comes before the count so that a text already over the limit can still be shortened.
    if (replacement.empty() || replacement == "\n") return true;
    // With 39 units present and a limit of 40, a letter fits but an emoji of two units is refused
    // whole.
    return field->length() + vk::utf16Length(replacement) <= limit;
}

void finishSignIn(vk::View* page, int code, const std::string& message)
{
    // Covers the whole body, because removing the container below takes the page away with it
    // while the page's own method may still be running.
    vk::CallGuard keep(page);
    hideLoading(page);
    if (code != 0) {
        showDelayTip(page, message);
        return;
    }
    if (QPVerfyContainerView* container = QPVerfyContainerView::of(page)) {
        // The tip is laid over the container's superview, so it has to be shown before remove
        // takes the container out of it.
        container->showDelayTip(QPUtils::loadString("s_login_success"));
        container->remove(false);
    }
    // Posted last, when the container has already left, and also for a page that sits in no
    // container.
    vk::NotificationCenter::shared().post(kLoginSuccessNotification);
}

void liftAboveKeyboard(vk::ScrollView* scroll, std::initializer_list<const vk::TextField*> fields,
                       const vk::Notification& notification)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float visible = static_cast<float>(theme->container_height() - theme->right_container_nav_hegiht());
    const vk::Point offset = keyboardOffset(scroll, fields, visible, QPUtils::getKeyBoardSize(notification).height);
    animateContentOffset(scroll, offset, 0.2);
}

void lowerAfterKeyboard(vk::ScrollView* scroll)
{
    // Returns y to the top whatever it was before the keyboard came; x is kept.
    animateContentOffset(scroll, vk::Point(scroll->contentOffset().x, 0), 0.3);
}

vk::Point keyboardOffset(const vk::ScrollView* scroll, std::initializer_list<const vk::TextField*> fields,
                         float visibleHeight, float keyboardHeight)
{
    vk::Point offset = scroll->contentOffset();
    for (const vk::TextField* field : fields) {
        if (!field || !field->isEditing()) continue;
        // With 400 visible, a field at y 250 of height 40 and a keyboard of 200, c is -90 and y
        // becomes 90. A field that is already clear leaves the present offset as it is.
        const float c = visibleHeight - field->frame().origin.y - field->frame().size.height - keyboardHeight;
        if (c < 0) offset.y = -c;
    }
    return offset;
}

void animateContentOffset(vk::ScrollView* scroll, vk::Point offset, double seconds)
{
    // Eased in and out on the kit's clock; a newer move replaces the one under way. Only this
    // move's ticker stops: the scroll view's own (coasting after a drag) stays.
    static std::map<const vk::ScrollView*, std::weak_ptr<bool>> moves;
    // Done before the test for zero seconds, so that an immediate jump also stops a running move.
    // The map's key is only compared and never dereferenced, and the flag is held weakly: an entry
    // whose ticker is gone fails to lock and is just erased.
    auto under = moves.find(scroll);
    if (under != moves.end()) {
        if (std::shared_ptr<bool> live = under->second.lock()) *live = false;
        moves.erase(under);
    }
    const vk::Point from = scroll->contentOffset();
    if (seconds <= 0) {
        scroll->setContentOffset(offset);
        return;
    }
    auto running = std::make_shared<bool>(true);
    moves[scroll] = running;
    auto elapsed = std::make_shared<double>(0);
    vk::Animator::shared().addTicker(scroll, [scroll, from, offset, seconds, elapsed, running](double step) {
        // A newer move has cleared the flag; this ticker ends without touching the offset again.
        if (!*running) return false;
        *elapsed += step;
        // The cap makes a late or long step finish at the target and not run beyond it.
        const double t = std::min(1.0, *elapsed / seconds);
        // Two parabolas that meet at one half: t = 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives
        // 0.875.
        const float k = static_cast<float>(t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t));
        scroll->setContentOffset(vk::Point(from.x + (offset.x - from.x) * k, from.y + (offset.y - from.y) * k));
        if (t < 1.0) return true;
        auto done = moves.find(scroll);
        // The entry may by now belong to a newer move, so it is erased only if it still holds this
        // move's flag.
        if (done != moves.end() && done->second.lock() == running) moves.erase(done);
        return false;
    });
}

}  // namespace qp

#pragma once
// What the account pages share: their text fields on "textfield_bg.png", the length rule of
// their delegates and the scroll offset that keeps an edited field above the keyboard.
#include <cstddef>
#include <initializer_list>
#include <string>

#include "vk/geometry.h"
#include "vk/text_input.h"

namespace vk {
class ScrollView;
}  // namespace vk

namespace qp {

// The tiled page background "right_container_bg.png" under everything of the page.
void addPageBackground(vk::View* page);

// A field of the background image's size, centred across `width` at `y`, added to `parent`
// with its background behind it: theme colour and font, no border, return key Done, a blank
// left padding of textfield_xoffset.
vk::TextField* addAccountField(vk::View* parent, float width, float y, int tag, const std::string& placeholder,
                               vk::TextFieldDelegate* delegate);

// A change is allowed when it deletes, is the return key, or leaves at most `limit` UTF-16
// units counting the whole present text (a selection it would replace is not subtracted). A
// refused change inserts nothing, so no half of a surrogate pair is ever left in the field.
bool accountFieldAllows(const vk::TextField* field, const std::string& replacement, size_t limit);

// The reply of a sign-in or a registration: the loading overlay goes; a failure shows its
// message (nothing when empty); success shows the container's tip "s_login_success", removes
// the container at once and posts the login notification.
void finishSignIn(vk::View* page, int code, const std::string& message);

// The keyboard notices of the sign-in and registration pages: the edited one of `fields` rises
// above the keyboard (0.2 s), and the content comes back down (0.3 s).
void liftAboveKeyboard(vk::ScrollView* scroll, std::initializer_list<const vk::TextField*> fields,
                       const vk::Notification& notification);
void lowerAfterKeyboard(vk::ScrollView* scroll);

// The content offset that lifts the edited one of `fields` above a keyboard of height
// `keyboardHeight`: starting from the scroll view's offset, y becomes -c for the first... last
// edited field whose c = visibleHeight - field bottom - keyboardHeight is negative.
vk::Point keyboardOffset(const vk::ScrollView* scroll, std::initializer_list<const vk::TextField*> fields,
                         float visibleHeight, float keyboardHeight);

// A view animation of `seconds` that moves the scroll view's content offset.
void animateContentOffset(vk::ScrollView* scroll, vk::Point offset, double seconds);

}  // namespace qp

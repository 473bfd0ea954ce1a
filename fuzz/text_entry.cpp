// Arbitrary bytes typed into a focused text field and a text view through the window, as the
// input method hands them on: each 0x00 byte is the delete key, everything else typed text
// (ill-formed UTF-8 included). The text stays well-formed and its UTF-16 length adds up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CCAutoreleasePool.h"
#include "vk/animation.h"
#include "vk/image.h"
#include "vk/text_input.h"
#include "vk/utf.h"
#include "vk/window.h"

namespace {

const size_t kMaxInput = 512;  // keeps every run short

void check(vk::TextInputView* input)
{
    if (!vk::isValidUtf8(input->text())) __builtin_trap();
    if (input->length() != vk::utf16Length(input->text())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No bundle here: the keyboard's images are not looked for.
    static bool const quiet = (vk::Image::setFinder([](std::string const&, vk::Image::Found&) { return false; }), true);
    (void)quiet;
    if (size > kMaxInput) size = kMaxInput;
    {
        vk::Window* window = vk::Window::create(vk::Size(480, 320), false);
        vk::TextField* field = vk::TextField::create(vk::Rect(10, 10, 200, 30));
        vk::TextView* view = vk::TextView::create(vk::Rect(10, 50, 200, 100));
        window->addSubview(field);
        window->addSubview(view);
        for (vk::TextInputView* input :
             {static_cast<vk::TextInputView*>(field), static_cast<vk::TextInputView*>(view)}) {
            input->becomeFirstResponder();
            std::string chunk;
            for (size_t i = 0; i <= size; ++i) {
                if (i == size || data[i] == 0) {
                    window->insertText(chunk);
                    chunk.clear();
                    if (i < size) window->deleteBackward();
                    check(input);
                } else {
                    chunk += static_cast<char>(data[i]);
                }
            }
            input->resignFirstResponder();
        }
    }
    vk::Animator::shared().reset();
    cocos2d::CCPoolManager::getInstance()->finalize();
    return 0;
}

// Arbitrary bytes as the markup of a rich-text label (the first byte picks the width to lay
// it out in): the markup either parses or shows as written, the spans are well-formed UTF-8,
// and no run reaches past the width but a single character too wide for it, alone on its line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CCAutoreleasePool.h"
#include "vk/animation.h"
#include "vk/rich_text_label.h"
#include "vk/utf.h"
#include "vk/window.h"

namespace {

const size_t kMaxInput = 2048;  // keeps every run short

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    if (size > kMaxInput) size = kMaxInput;
    float const width = static_cast<float>(data[0] % 64) * 8;  // 0 (no wrapping) to 504 points
    std::string const markup(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<vk::TextSpan> spans;
    std::string error;
    bool const ok = vk::parseMarkup(markup, spans, &error);
    std::string plain;
    for (vk::TextSpan const& s : spans) {
        if (!vk::isValidUtf8(s.text)) __builtin_trap();
        if (!(s.size == 0 || (s.size >= 1 && s.size <= 200))) __builtin_trap();
        plain += s.text;
    }
    // Broken markup is the whole text, plainly.
    if (!ok && (error.empty() || plain != vk::validUtf8(markup) || spans.size() > 1)) __builtin_trap();
    {
        vk::Window* window = vk::Window::create(vk::Size(480, 320), false);
        vk::RichTextLabel* label = vk::RichTextLabel::create(vk::Rect(0, 0, width, 300), markup);
        window->addSubview(label);
        window->layoutIfNeeded();
        if (label->plainText() != plain) __builtin_trap();
        for (vk::RichTextLabel::Run const& r : label->layoutRuns(width)) {
            if (!vk::isValidUtf8(r.text) || r.text.empty()) __builtin_trap();
            bool const alone = r.frame.origin.x == 0 && vk::characterCount(r.text) == 1;
            if (width > 0 && r.frame.maxX() > width + 0.01f && !alone) __builtin_trap();
        }
    }
    vk::Animator::shared().reset();
    cocos2d::CCPoolManager::getInstance()->finalize();
    return 0;
}

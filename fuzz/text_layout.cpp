// Arbitrary UTF-8 (valid or not) to the text layout and rasteriser, with the system font.
// The first bytes pick the wrap width, box height, alignment, font size and outline.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CCImage.h"

namespace {

const size_t kMaxText = 256;  // keeps every run short
const cocos2d::CCImage::ETextAlign kAligns[] = {
    cocos2d::CCImage::kAlignCenter,     cocos2d::CCImage::kAlignTop,         cocos2d::CCImage::kAlignTopRight,
    cocos2d::CCImage::kAlignRight,      cocos2d::CCImage::kAlignBottomRight, cocos2d::CCImage::kAlignBottom,
    cocos2d::CCImage::kAlignBottomLeft, cocos2d::CCImage::kAlignLeft,        cocos2d::CCImage::kAlignTopLeft,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    const int width = data[0] < 0x80 ? data[0] * 2 : 0;  // 0: one line per paragraph
    const int height = data[1] < 0x40 ? data[1] : 0;     // 0: from the text
    const cocos2d::CCImage::ETextAlign align = kAligns[data[2] % (sizeof(kAligns) / sizeof(kAligns[0]))];
    const int fontSize = data[3] % 40;  // 0: the default size
    const int outline = data[4] % 5;
    data += 5;
    size -= 5;
    const std::string text(reinterpret_cast<const char*>(data), size < kMaxText ? size : kMaxText);

    cocos2d::CCImage plain;
    plain.initWithString(text.c_str(), width, height, align, "", fontSize);
    cocos2d::CCImage outlined;
    if (outlined.initWithString(text.c_str(), width, height, align, nullptr, fontSize, outline)) {
        // Every pixel of the bitmap exists.
        const int len = outlined.getDataLen();
        if (len != outlined.getWidth() * outlined.getHeight() * 4) __builtin_trap();
        volatile unsigned sum = 0;
        for (int i = 0; i < len; i += 97) sum += outlined.getData()[i];
        (void)sum;
    }
    return 0;
}

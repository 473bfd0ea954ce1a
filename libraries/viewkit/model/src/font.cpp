/*
 * Builds font values and measures text. measureText hands the work to the function installed
 * through setTextMeasure, or to estimateText while none is installed. It answers empty text and
 * non-positive font sizes itself, so an installed function is not asked about them.
 */
#include "vk/font.h"

#include <algorithm>
#include <cmath>

#include "vk/utf.h"

namespace vk {

namespace {

TextMeasure& currentMeasure()
{
    static TextMeasure measure;
    return measure;
}

}  // namespace

Font Font::system(float size)
{
    Font f;
    f.size = size;
    return f;
}

Font Font::bold(float size)
{
    Font f;
    f.family = Family_Bold;
    f.size = size;
    return f;
}

Font Font::named(std::string const& name, float size)
{
    Font f;
    f.family = Family_Named;
    f.name = name;
    f.size = size;
    return f;
}

Font Font::withSize(float newSize) const
{
    Font f = *this;
    f.size = newSize;
    return f;
}

Size measureText(std::string const& text, Font const& font, float wrapWidth)
{
    // The negated test also turns away a NaN size, which a plain "size <= 0" would let through.
    if (text.empty() || !(font.size > 0)) return Size();
    TextMeasure const& m = currentMeasure();
    return m ? m(text, font, wrapWidth) : estimateText(text, font, wrapWidth);
}

void setTextMeasure(TextMeasure measure)
{
    currentMeasure() = std::move(measure);
}

Size estimateText(std::string const& text, Font const& font, float wrapWidth)
{
    if (text.empty() || !(font.size > 0)) return Size();
    float const charWidth = 0.55f * font.size;
    float const lineHeight = std::ceil(1.2f * font.size);
    float width = 0;
    int lines = 0;
    size_t start = 0;
    // The bound includes text.size(), so text that ends in a line break counts one more, empty
    // line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        float const w = std::ceil(charWidth * static_cast<float>(characterCount(text.substr(start, end - start))));
        if (wrapWidth > 0 && w > wrapWidth) {
            int const rows = static_cast<int>(std::ceil(w / wrapWidth));
            lines += rows;
            width = std::max(width, wrapWidth);
        } else {
            lines += 1;
            width = std::max(width, w);
        }
        start = end + 1;
    }
    return Size(width, lineHeight * static_cast<float>(lines));
}

}  // namespace vk

/*
 * Holds a text with its style and works out how it fits the label. The setters correct or refuse
 * bad values before storing them. layoutText is the main step: several lines are wrapped and
 * capped in height, while a single line is first shrunk, if allowed, and then cut with an
 * ellipsis. It measures through measureText, so its results follow whichever measuring function is
 * installed.
 */
#include "vk/label.h"

#include <algorithm>
#include <cmath>

#include "vk/utf.h"

namespace vk {

namespace {

const char* const kEllipsis = "\xE2\x80\xA6";  // …

}  // namespace

Label::Label()
{
    setUserInteractionEnabled(false);
}

Label* Label::create(Rect const& frame, std::string const& text)
{
    auto* l = new Label();
    l->setFrame(frame);
    l->setText(text);
    l->autorelease();
    return l;
}

void Label::describe(ViewDescription& out) const
{
    View::describe(out);
    out.hasText = true;
    out.text = m_text;
}

void Label::setText(std::string const& text)
{
    // Corrected before the comparison in assign, so setting the same malformed text again is
    // compared in its stored form.
    std::string const valid = validUtf8(text);
    assign(m_text, valid);
}

void Label::setFont(Font const& font)
{
    // A font with a size that is not finite and positive is ignored, and the old one stays.
    if (font != m_font && std::isfinite(font.size) && font.size > 0) {
        m_font = font;
        changed();
    }
}

void Label::setTextColor(Color const& color)
{
    assign(m_textColor, color);
}

void Label::setTextAlignment(TextAlignment alignment)
{
    assign(m_alignment, alignment);
}

void Label::setNumberOfLines(int lines)
{
    // Zero means no limit on lines, and negative counts become zero.
    lines = std::max(lines, 0);
    assign(m_lines, lines);
}

void Label::setShadowColor(Color const& color)
{
    assign(m_shadowColor, color);
}

void Label::setShadowOffset(Size offset)
{
    assign(m_shadowOffset, offset);
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    assign(m_adjusts, adjusts);
}

void Label::setMinimumFontSize(float size)
{
    size = std::isfinite(size) ? std::max(size, 0.f) : 0.f;
    assign(m_minimumFontSize, size);
}

Size Label::sizeThatFits(Size size) const
{
    float const wrap = m_lines == 1 ? 0.f : std::max(size.width, 0.f);
    Size s = measureText(m_text, m_font, wrap);
    if (m_lines > 1) {
        float const line = measureText("Ag", m_font, 0).height;
        // The height of "Ag" stands for one line: at 20 a line, a limit of 3 caps the height at
        // 60.
        s.height = std::min(s.height, line * static_cast<float>(m_lines));
    }
    return s;
}

Label::Layout Label::layoutText() const
{
    Layout out;
    out.text = m_text;
    out.font = m_font;
    float const width = bounds().size.width;
    if (m_text.empty()) return out;
    if (m_lines != 1) {
        // A wrap width of 0 means no wrapping.
        out.wrapWidth = width > 0 ? width : 0;
        if (m_lines > 1) out.maxHeight = measureText("Ag", m_font, 0).height * static_cast<float>(m_lines);
        out.size = measureText(out.text, out.font, out.wrapWidth);
        // Only the height is capped; the text stays whole and gets no ellipsis. A maxHeight of 0
        // means no cap.
        if (out.maxHeight > 0) out.size.height = std::min(out.size.height, out.maxHeight);
        return out;
    }
    // One line: the text without its line breaks.
    std::replace(out.text.begin(), out.text.end(), '\n', ' ');
    out.size = measureText(out.text, out.font, 0);
    if (!(width > 0)) {
        // No room at all: nothing to draw.
        out.text.clear();
        out.size = Size();
        return out;
    }
    if (out.size.width <= width) return out;
    if (m_adjusts) {
        // With no minimum set, the font's own size is the minimum, so the text does not shrink.
        float const minimum = m_minimumFontSize > 0 ? std::min(m_minimumFontSize, m_font.size) : m_font.size;
        // The largest size in half points that fits, down to the minimum.
        int lo = static_cast<int>(std::ceil(minimum * 2)), hi = static_cast<int>(std::floor(m_font.size * 2));
        int best = lo;
        while (lo <= hi) {
            int const mid = (lo + hi) / 2;
            if (measureText(out.text, m_font.withSize(static_cast<float>(mid) / 2), 0).width <= width) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        out.font = m_font.withSize(std::max(static_cast<float>(best) / 2, minimum));
        out.size = measureText(out.text, out.font, 0);
        // If even the smallest size is too wide, that smaller font stays in use for the cut below.
        if (out.size.width <= width) return out;
    }
    // Still too wide: as many characters as fit, then the ellipsis.
    size_t lo = 0, hi = characterCount(out.text);
    // The ellipsis alone is the last resort, used even when it does not fit either.
    std::string best = kEllipsis;
    while (lo <= hi) {
        size_t const mid = (lo + hi) / 2;
        // Cutting by characters keeps a multi-byte one whole. "Settings" is first tried as
        // "Sett…"; if that fits, "Settin…" comes next.
        std::string const candidate = firstCharacters(out.text, mid) + kEllipsis;
        if (measureText(candidate, out.font, 0).width <= width) {
            best = candidate;
            lo = mid + 1;
        } else {
            // hi is unsigned, so going below zero would wrap round and the loop would run on.
            if (mid == 0) break;
            hi = mid - 1;
        }
    }
    out.text = best;
    out.size = measureText(out.text, out.font, 0);
    return out;
}

}  // namespace vk

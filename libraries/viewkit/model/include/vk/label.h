#pragma once
// A view showing a text: system, bold or named font, colour, alignment, a number of lines
// (0: as many as the text needs), a shadow, shrinking to fit its width and sizing to fit.
// Texts are measured as the engine's labels measure them (vk/font.h).
#include <string>

#include "vk/font.h"
#include "vk/view.h"

namespace vk {

enum TextAlignment {
    TextAlignment_Left,
    TextAlignment_Center,
    TextAlignment_Right,
};

class Label : public View {
public:
    // Autoreleased.
    static Label* create(Rect const& frame = Rect(), std::string const& text = "");
    const char* className() const override { return "Label"; }
    void describe(ViewDescription& out) const override;

    std::string const& text() const { return m_text; }
    void setText(std::string const& text);
    Font const& font() const { return m_font; }
    void setFont(Font const& font);
    Color const& textColor() const { return m_textColor; }
    void setTextColor(Color const& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    // A clear shadow colour draws none.
    Color const& shadowColor() const { return m_shadowColor; }
    void setShadowColor(Color const& color);
    // Points right and down.
    Size const& shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);
    // One-line labels only: the font shrinks, down to the minimum size, until the text fits.
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    float minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(float size);

    // The size of the text alone: wrapped at the width for labels of several lines (0 lines
    // with a zero width: one line per paragraph).
    Size sizeThatFits(Size size) const override;

    // What is drawn: the text (a single line that does not fit ends in "…"), the font (shrunk
    // when asked), the width to wrap at (0: no wrapping), the most height the lines may take
    // (0: no limit) and the text's size.
    struct Layout {
        std::string text;
        Font font;
        float wrapWidth = 0;
        float maxHeight = 0;
        Size size;
    };
    Layout layoutText() const;

protected:
    Label();

private:
    std::string m_text;
    Font m_font = Font::system(17);
    Color m_textColor = Color::black();
    TextAlignment m_alignment = TextAlignment_Left;
    int m_lines = 1;
    Color m_shadowColor = Color::clear();
    Size m_shadowOffset = Size(0, -1);
    bool m_adjusts = false;
    float m_minimumFontSize = 0;
};

}  // namespace vk

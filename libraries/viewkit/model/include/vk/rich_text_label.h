#pragma once
// A label of marked-up text laid out within its width: runs of bold, coloured or sized text
// and line breaks, wrapped between words (and between any two CJK characters; a word longer
// than the width breaks between characters). Runs are measured with the kit's text measure,
// which is the engine's text renderer once the drawing is installed, and each run is shown by
// a Label subview.
//
// Markup: <b>...</b>, <font color="#rrggbb" size="14">...</font> (either attribute, quoted
// with ' or "; #rgb too; sizes 1 to 200), <br> or <br/>, line breaks as they are, and the
// entities &lt; &gt; &amp; &quot; &apos; and &#N; / &#xH; (an & that starts none of them is
// itself). Names are case-blind; tags nest up to 32 deep. Markup that breaks these rules (an
// unknown tag or attribute, a tag left open or closed out of turn, a bad value, a '<' without
// its '>') is shown as it was written, as plain text.
#include <string>
#include <vector>

#include "vk/font.h"
#include "vk/view.h"

namespace vk {

class Label;

// A stretch of text in one style; 0 as the size is the label's.
struct TextSpan {
    std::string text;
    bool bold = false;
    bool hasColor = false;
    Color color;
    float size = 0;
};

// The spans of the markup (text as UTF-8, ill-formed bytes left out). Broken markup answers
// false with the reason in `error` and gives one plain span of the whole text.
bool parseMarkup(std::string const& markup, std::vector<TextSpan>& spans, std::string* error = nullptr);

class RichTextLabel : public View {
public:
    // Autoreleased.
    static RichTextLabel* create(Rect const& frame = Rect(), std::string const& markup = "");
    ~RichTextLabel() override;
    const char* className() const override { return "RichTextLabel"; }
    // The dump shows the text without its markup.
    void describe(ViewDescription& out) const override;

    std::string const& text() const { return m_markup; }
    void setText(std::string const& markup);
    // The text without its markup.
    std::string plainText() const;
    // False when the markup is broken (and shown plainly).
    bool isMarkupValid() const { return m_valid; }
    // The font and colour of text without markup.
    Font const& font() const { return m_font; }
    void setFont(Font const& font);
    Color const& textColor() const { return m_textColor; }
    void setTextColor(Color const& color);

    // A run of one style on one line, in the label's space.
    struct Run {
        std::string text;
        Font font;
        Color color;
        Rect frame;
        int line = 0;
    };
    // The runs laid out within a width (0 or less: lines break only where the text says).
    std::vector<Run> layoutRuns(float width) const;
    // The size of the text laid out within the given width.
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

protected:
    RichTextLabel();

private:
    void clearRuns();

    std::string m_markup;
    std::vector<TextSpan> m_spans;
    bool m_valid = true;
    Font m_font = Font::system(17);
    Color m_textColor = Color::black();
    std::string m_shownKey;        // what the run labels show
    std::vector<Label*> m_labels;  // retained subviews
};

}  // namespace vk

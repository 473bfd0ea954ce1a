#pragma once
// Fonts of the kit and the measure of a text in one of them. The drawing library installs the
// engine's measure (the size a CCLabelTTF of that text gets); without it an estimate stands
// in, so layouts can be computed and tested without GL.
#include <functional>
#include <string>

#include "vk/geometry.h"

namespace vk {

struct Font {
    enum Family {
        Family_System,
        Family_Bold,   // the bold system font
        Family_Named,  // a font by its family, full or PostScript name, or a bundle font file
    };
    Family family = Family_System;
    std::string name;
    float size = 17;

    static Font system(float size);
    static Font bold(float size);
    static Font named(std::string const& name, float size);
    Font withSize(float newSize) const;
    bool operator==(Font const& o) const { return family == o.family && name == o.name && size == o.size; }
    bool operator!=(Font const& o) const { return !(*this == o); }
};

// The size of `text` in points: on one line per paragraph when wrapWidth is 0 or less, else
// wrapped at wrapWidth points.
using TextMeasure = std::function<Size(std::string const& text, Font const& font, float wrapWidth)>;

Size measureText(std::string const& text, Font const& font, float wrapWidth = 0);
// An empty measure brings the estimate back.
void setTextMeasure(TextMeasure measure);
// The estimate: every character 0.55 of the font size wide, lines 1.2 of it high.
Size estimateText(std::string const& text, Font const& font, float wrapWidth);

}  // namespace vk

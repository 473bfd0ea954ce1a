#pragma once
// Helpers of the discussion and reply rows: the theme's font or the 12-point system font, a
// text's size in it, a clear one-line label, the key of a counted text, and a row of buttons.
#include <initializer_list>
#include <optional>
#include <string>

#include "vk/button.h"
#include "vk/font.h"
#include "vk/label.h"

namespace qp {

inline vk::Font fontOr(const std::optional<vk::Font>& font)
{
    return font.value_or(vk::Font::system(12));
}

inline vk::Size textSize(const std::string& text, const std::optional<vk::Font>& font)
{
    return vk::measureText(text, fontOr(font));
}

inline vk::Label* cellLabel(const std::optional<vk::Font>& font, const vk::Color& colour, vk::TextAlignment alignment)
{
    vk::Label* label = vk::Label::create();
    label->setBackgroundColor(vk::Color::clear());
    label->setFont(fontOr(font));
    label->setTextColor(colour);
    label->setTextAlignment(alignment);
    label->setNumberOfLines(1);
    return label;
}

// A counted text's key: "<key>_one" for exactly one, else the key.
inline std::string countKey(const std::string& key, long long count)
{
    return count == 1 ? key + "_one" : key;
}

// Lays the buttons out right to left from `right`, `gap` apart, each tapped through `selector`
// of `target`, and adds them to `parent`.
inline void addButtonsRightToLeft(std::initializer_list<vk::Button*> buttons, float right, float gap, vk::View* parent,
                                  cocos2d::CCObject* target, cocos2d::SEL_MenuHandler selector)
{
    float x = right;
    for (vk::Button* button : buttons) {
        vk::Rect frame = button->frame();
        frame.origin.x = x - frame.size.width;
        button->setFrame(frame);
        x = frame.origin.x - gap;
        button->addTarget(target, selector, vk::ControlEvent_TouchUpInside);
        parent->addSubview(button);
    }
}

}  // namespace qp

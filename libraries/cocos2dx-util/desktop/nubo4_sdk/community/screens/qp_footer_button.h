#pragma once
// The footer of the discussion list and of the thread: a clear bar under the page's table with
// one button of bundle art centred in it, its title in the discussion footer's font and colour,
// clear of the glyph the art carries at its left end.
#include <algorithm>
#include <cmath>
#include <string>

#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "vk/button.h"
#include "vk/font.h"
#include "vk/image.h"
#include "vk/view.h"

namespace qp {

enum class FooterTitle {
    Fixed,        // the theme's size whatever the title's length
    ShrinkToFit,  // a title too long for the art beside the glyph takes a smaller size (8 at least)
};

// Adds the bar at `y` (the container's width across, the footer's height) to the page; the
// button sends `action` to `target` on a touch-up inside.
inline vk::Button* addFooterButton(vk::View* page, float y, const char* imageName, const std::string& title,
                                   FooterTitle fit, cocos2d::CCObject* target, cocos2d::SEL_MenuHandler action)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int W = theme->right_container_width();
    const int Hf = theme->right_container_footer_height();
    vk::View* footer = vk::View::create(vk::Rect(0, y, static_cast<float>(W), static_cast<float>(Hf)));
    footer->setBackgroundColor(vk::Color::clear());
    vk::Image* image = QPImagePool::shareImagePool()->DOVAVImageForName(imageName);
    const int w = image ? static_cast<int>(image->size().width) : 0;
    const int h = image ? static_cast<int>(image->size().height) : 0;
    vk::Button* button = vk::Button::create(vk::Rect(static_cast<float>((W - w) / 2), static_cast<float>((Hf - h) / 2),
                                                     static_cast<float>(w), static_cast<float>(h)));
    button->setBackgroundImage(image);
    const float glyph = static_cast<float>(h * 3 / 4);
    vk::Font font = theme->discussion_footerbtn_font().value_or(vk::Font::system(13));
    const float room = static_cast<float>(w) - glyph - 6;
    const float need = vk::measureText(title, font).width;
    if (fit == FooterTitle::ShrinkToFit && need > room && room > 0) {
        font.size = std::max(8.0f, std::floor(font.size * room / need * 2) / 2);
    }
    button->setTitle(title);
    button->setTitleColor(theme->discussion_footerbtn_fontcolor());
    button->setTitleFont(font);
    button->setTitleEdgeInsets(vk::EdgeInsets(0, glyph, 0, 0));
    button->addTarget(target, action, vk::ControlEvent_TouchUpInside);
    footer->addSubview(button);
    page->addSubview(footer);
    return button;
}

}  // namespace qp

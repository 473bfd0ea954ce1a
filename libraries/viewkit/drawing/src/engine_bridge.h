#pragma once
// What the kit's model asks of the engine: the engine's font names and text measure, textures
// and sprite frames of images, and bundle images by name.
#include <string>

#include "vk/font.h"
#include "vk/image.h"

namespace cocos2d {
class CCSpriteFrame;
}

namespace vk {
namespace drawing {

// The engine's font name: "" (the system font), the bold system font, or the name itself.
std::string engineFontName(Font const& font);
// The size a CCLabelTTF of the text gets (cached).
Size engineMeasure(std::string const& text, Font const& font, float wrapWidth);
// A sheet frame for a frame image, else a frame over the whole texture of the pixels (cached
// while the image lives); null when there is neither. `nearest` samples the pixels' texture
// without filtering (nine slices: their corners stay exact at any design scale).
cocos2d::CCSpriteFrame* spriteFrameFor(Image* image, bool nearest = false);
// Sheet frames first, then bundle files; an unknown name is recorded as a missing frame.
bool findBundleImage(std::string const& name, Image::Found& found);
// Drops the cached measures and textures.
void purgeCaches();

}  // namespace drawing
}  // namespace vk

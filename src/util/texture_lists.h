#pragma once
// The sprite sheets that the loading scenes preload, with the pixel format of each.
#include <string>
#include <utility>
#include <vector>

#include "CCTexture2D.h"

namespace game {
class Theme;
}

// (path, pixel format): a sprite-sheet base without extension, unless said otherwise.
typedef std::pair<std::string, cocos2d::CCTexture2DPixelFormat> TextureListEntry;
typedef std::vector<TextureListEntry> TextureList;

// The tile sets of a theme ("summer": two, "winter": one, others: none).
TextureList getTilesetImages(const game::Theme* theme);
// The tile sets, the theme's objects and the shared building, character, HUD and effect sheets.
TextureList getThemeImages(const game::Theme* theme);
// The single image of the loading screens, with its extension.
TextureList getLoadingImages();
TextureList getMenuImages();
// The menu list, then the list of every registered theme in registry order.
TextureList getAllImages();

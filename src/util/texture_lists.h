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
// The sheets of every theme's map besides the HUD's: buildings, characters, effects.
TextureList getSharedMapImages();
// The sheets of a theme's map that load when first drawn (the decay overlays).
TextureList getOnDemandImages(const game::Theme* theme);
// The single image of the loading screens, with its extension.
TextureList getLoadingImages();
// The menu's sheet, then the HUD's.
TextureList getMenuImages();
// The HUD's sheets (in the menu's and every theme's list).
TextureList getHudImages();
// The menu list, then each registered theme's list and on-demand list, in registry order.
TextureList getAllImages();

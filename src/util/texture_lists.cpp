/*
 * Builds lists of image paths, each paired with the pixel format to use for it. Every function
 * returns a new list, and the larger ones are put together from the smaller: a theme's list starts
 * with its tileset and takes in the shared map images and the HUD, and getAllImages() joins the
 * menu and all registered themes. RGBA4444 takes half the memory of RGBA8888 at the cost of colour
 * depth.
 */
#include "util/texture_lists.h"

#include "CCPlatformMacros.h"
#include "game/theme.h"

using cocos2d::kCCTexture2DPixelFormat_RGBA4444;
using cocos2d::kCCTexture2DPixelFormat_RGBA8888;

namespace {

const char* const kSummer = "summer";
const char* const kWinter = "winter";

void addHudImages(TextureList& list)
{
    list.emplace_back("images/hud/hud", kCCTexture2DPixelFormat_RGBA8888);
    list.emplace_back("images/hud/hud-2", kCCTexture2DPixelFormat_RGBA4444);
}

}  // namespace

TextureList getTilesetImages(const game::Theme* theme)
{
    CCAssert(theme, "theme");
    TextureList list;
    // A theme with any other id matches neither branch and gets an empty list.
    if (theme->getId() == kSummer) {
        list.emplace_back("images/tilesets/tiles_summer_1", kCCTexture2DPixelFormat_RGBA4444);
        list.emplace_back("images/tilesets/tiles_summer_2", kCCTexture2DPixelFormat_RGBA4444);
    } else if (theme->getId() == kWinter) {
        list.emplace_back("images/tilesets/tiles_winter_1", kCCTexture2DPixelFormat_RGBA4444);
    }
    return list;
}

TextureList getThemeImages(const game::Theme* theme)
{
    CCAssert(theme, "theme");
    TextureList list = getTilesetImages(theme);
    if (theme->getId() == kSummer) {
        list.emplace_back("images/objects/objects_summer", kCCTexture2DPixelFormat_RGBA4444);
    } else if (theme->getId() == kWinter) {
        list.emplace_back("images/objects/objects_winter", kCCTexture2DPixelFormat_RGBA4444);
        // The snow buildings come in addition to the ordinary ones, which follow with the shared
        // images.
        list.emplace_back("images/buildings/buildings_snow", kCCTexture2DPixelFormat_RGBA4444);
    }
    const TextureList shared = getSharedMapImages();
    // Everything but the last shared image goes in before the HUD and the last one after it,
    // giving buildings, townies, hud, hud-2, fx. The shared list must therefore not be empty, and
    // reordering it changes which image ends up last. The local copy matters too, as both
    // iterators have to come from the same list.
    list.insert(list.end(), shared.begin(), shared.end() - 1);
    addHudImages(list);
    list.push_back(shared.back());
    return list;
}

TextureList getSharedMapImages()
{
    return TextureList{{"images/buildings/buildings", kCCTexture2DPixelFormat_RGBA4444},
                       {"images/chars/townies", kCCTexture2DPixelFormat_RGBA4444},
                       {"images/fx/fx", kCCTexture2DPixelFormat_RGBA4444}};
}

TextureList getOnDemandImages(const game::Theme* theme)
{
    CCAssert(theme, "theme");
    // The same single entry for every theme; the argument is asserted but does not affect the
    // choice.
    return TextureList{{"images/buildings/buildings_decay", kCCTexture2DPixelFormat_RGBA4444}};
}

TextureList getLoadingImages()
{
    return TextureList{{"images/hud/happy_bar.png", kCCTexture2DPixelFormat_RGBA8888}};
}

TextureList getMenuImages()
{
    TextureList list{{"images/menu/menu", kCCTexture2DPixelFormat_RGBA4444}};
    addHudImages(list);
    return list;
}

TextureList getHudImages()
{
    TextureList list;
    addHudImages(list);
    return list;
}

TextureList getAllImages()
{
    TextureList list = getMenuImages();
    // Entries are not made unique: each theme brings the shared and HUD images again, so with two
    // themes registered "images/hud/hud" appears three times, once from the menu and once per
    // theme.
    for (const auto& kv : game::Theme::getRegistry()) {
        TextureList theme = getThemeImages(kv.second);
        list.insert(list.end(), theme.begin(), theme.end());
        TextureList onDemand = getOnDemandImages(kv.second);
        list.insert(list.end(), onDemand.begin(), onDemand.end());
    }
    return list;
}

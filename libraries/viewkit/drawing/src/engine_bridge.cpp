/*
 * Answers the view kit's questions about text and images with engine objects. Text sizes are
 * measured through CCImage and cached. An image that names a sheet frame is looked up in the
 * sprite-frame cache, while one with pixels gets a texture and a frame of its own, cached under
 * the image's address. purgeCaches empties both caches and gives up the frames held.
 */
#include "engine_bridge.h"

#include <map>
#include <tuple>

#include "CCImage.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "CCWeakRef.h"

namespace vk {
namespace drawing {

namespace {

const size_t kMeasureCacheLimit = 1024;
const char* const kBoldSystemFont = "DejaVu Sans Bold";

using MeasureKey = std::tuple<std::string, int, std::string, float, float, float>;

std::map<MeasureKey, Size>& measures()
{
    static std::map<MeasureKey, Size> cache;
    return cache;
}

// The map's key is a bare address, which a later image may be given again; the weak reference
// tells whether the image this frame was made for still lives.
struct TextureEntry {
    cocos2d::CCWeakRef<Image> image;
    cocos2d::CCSpriteFrame* frame = nullptr;  // retained
};

// The flag of the key is nearest filtering. It is a setting of the texture, so an image drawn both
// ways needs two textures.
std::map<std::pair<Image const*, bool>, TextureEntry>& textures()
{
    static std::map<std::pair<Image const*, bool>, TextureEntry> cache;
    return cache;
}

// Runs when spriteFrameFor has to build a frame, so a dead image's frame can stay held until then
// or until a purge.
void dropDeadTextures()
{
    auto& cache = textures();
    for (auto it = cache.begin(); it != cache.end();) {
        if (!it->second.image.get()) {
            if (it->second.frame) it->second.frame->release();
            // erase already returns the next entry; only the other branch may step on.
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

std::string engineFontName(Font const& font)
{
    switch (font.family) {
    case Font::Family_System: return "";
    case Font::Family_Bold: return kBoldSystemFont;
    case Font::Family_Named: break;
    }
    return font.name;
}

Size engineMeasure(std::string const& text, Font const& font, float wrapWidth)
{
    // The negated comparison turns away NaN as well, which would break the ordering of the map's
    // keys.
    if (text.empty() || !(font.size > 0)) return Size();
    float const scale = CC_CONTENT_SCALE_FACTOR();
    // Zero and negative widths all mean no wrapping and share one entry. The scale belongs to the
    // key because truncating in pixels makes the size in points depend on it: 12.5 points are 12
    // pixels at scale 1 but 25 at scale 2.
    MeasureKey key(text, static_cast<int>(font.family), font.name, font.size, wrapWidth > 0 ? wrapWidth : 0, scale);
    auto& cache = measures();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // As CCLabelTTF renders: sizes in pixels, truncated to whole numbers. Measured without
    // drawing, so that a line too long to draw whole has its size (and is cut to fit).
    Size size;
    std::string const name = engineFontName(font);
    long w = 0, h = 0;
    if (cocos2d::CCImage::measureString(text.c_str(), wrapWidth > 0 ? static_cast<int>(wrapWidth * scale) : 0, 0,
                                        name.c_str(), static_cast<int>(font.size * scale), 0, w, h)) {
        size = Size(static_cast<float>(w) / scale, static_cast<float>(h) / scale);
    }
    // A full cache is emptied whole, with no record of what was used last; texts still in use are
    // measured once more.
    if (cache.size() >= kMeasureCacheLimit) cache.clear();
    // A failed measurement is stored too, as an empty size, and is not tried again while the entry
    // lasts.
    cache.emplace(key, size);
    return size;
}

cocos2d::CCSpriteFrame* spriteFrameFor(Image* image, bool nearest)
{
    if (!image) return nullptr;
    if (image->isFrame()) {
        // Looked up at each call and not kept here, so a purge of the sprite-frame cache leaves no
        // stale pointer in this one.
        return cocos2d::CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(image->name().c_str());
    }
    if (!image->pixels()) return nullptr;
    auto& cache = textures();
    auto const key = std::make_pair(static_cast<Image const*>(image), nearest);
    auto it = cache.find(key);
    // The address alone is no proof: for a new image where a dead one lay, the weak reference no
    // longer matches and a new frame is built.
    if (it != cache.end() && it->second.image.get() == image) return it->second.frame;
    dropDeadTextures();
    auto* texture = new cocos2d::CCTexture2D();
    cocos2d::CCSpriteFrame* frame = nullptr;
    if (texture->initWithImage(image->pixels())) {
        if (nearest) texture->setAliasTexParameters();
        cocos2d::CCSize const px = texture->getContentSizeInPixels();
        frame = cocos2d::CCSpriteFrame::frameWithTexture(texture, cocos2d::CCRect(0, 0, px.width, px.height), false,
                                                         cocos2d::CCPoint(0, 0), px);
    }
    // The frame has its own hold on the texture, so this gives up the one from new; after a failed
    // init it frees the texture.
    texture->release();
    if (!frame) return nullptr;
    // The frame comes autoreleased. This hold is the cache's, and the caller receives the pointer
    // without owning it.
    frame->retain();
    TextureEntry& entry = cache[key];
    if (entry.frame) entry.frame->release();
    entry.image.set(image);
    entry.frame = frame;
    return frame;
}

bool findBundleImage(std::string const& name, Image::Found& found)
{
    auto* frames = cocos2d::CCSpriteFrameCache::sharedSpriteFrameCache();
    cocos2d::CCSpriteFrame* frame = frames->findSpriteFrame(name.c_str());
    // A frame in a loaded sheet wins over a file of the same name; for a file, findFile fills in
    // `found` itself.
    if (!frame && Image::findFile(name, found)) return true;
    // Asked by name once more, so that a missing one is logged and recorded.
    if (!frame) frame = frames->spriteFrameByName(name.c_str());
    if (!frame) return false;
    // The untrimmed size, so that trimming in the sheet does not change the size the views see.
    cocos2d::CCSize const px = frame->getOriginalSizeInPixels();
    found.frame = true;
    found.pixelsWide = static_cast<int>(px.width);
    found.pixelsHigh = static_cast<int>(px.height);
    found.scale = CC_CONTENT_SCALE_FACTOR();
    found.hasAlpha = true;
    return true;
}

void purgeCaches()
{
    measures().clear();
    auto& cache = textures();
    for (auto& kv : cache) {
        // The entries hold raw retained pointers, so clearing the map alone would leak the frames.
        if (kv.second.frame) kv.second.frame->release();
    }
    cache.clear();
}

}  // namespace drawing
}  // namespace vk

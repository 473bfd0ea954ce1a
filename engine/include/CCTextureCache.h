#pragma once
#include <mutex>
#include <string>

#include "CCMutableDictionary.h"
#include "CCTexture2D.h"

namespace cocos2d {

class CCImage;

// Process-wide cache of textures by full path. Adding and looking up are safe from
// any thread; a texture added off the GL thread uploads on first use.
class CCTextureCache : public CCObject {
public:
    static CCTextureCache* sharedTextureCache();
    // Releases the cache and every texture only it holds.
    static void purgeSharedTextureCache();

    // The texture of an image file (relative names resolve in the bundle, with "-hd" at
    // content scale 2). Cached under the full path. Null (and a log line) when the file is
    // missing or cannot be decoded. The cache keeps the texture; callers retain to keep it.
    CCTexture2D* addImage(const char* path);
    // A new texture (retain count 1) of an image file resolved like addImage, not cached:
    // loader threads decode with it and hand the texture to the GL thread (addTexture).
    // Null (and a log line) like addImage.
    CCTexture2D* newTextureFromFile(const char* path);
    // A texture of a decoded image under a key; an existing texture for the key is returned.
    CCTexture2D* addUIImage(CCImage* image, const char* key);
    // A texture made elsewhere under a key (replaces an older one).
    void addTexture(CCTexture2D* texture, const char* key);
    // The cached texture of a key (resolved like addImage) or null.
    CCTexture2D* textureForKey(const char* key);

    void removeAllTextures();
    // Drops the textures nobody else holds.
    void removeUnusedTextures();
    void removeTexture(CCTexture2D* texture);
    void removeTextureForKey(const char* key);
    unsigned int count();
    void dumpCachedTextureInfo();

private:
    CCTextureCache() = default;
    ~CCTextureCache() override;
    std::string keyFor(const char* path) const;

    std::recursive_mutex m_mutex;
    CCMutableDictionary<std::string, CCTexture2D*> m_textures;
};

}  // namespace cocos2d

/*
 * Shares textures by full path, so that a file is decoded once and then handed out again. Lookups
 * turn their path into a key with keyFor() and search m_textures under m_mutex, while the shared
 * instance has a lock of its own. The cache holds a reference to each stored texture; callers get
 * a borrowed pointer and must retain what they keep.
 */
#include "CCTextureCache.h"

#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "textures/texture_loading.h"

namespace cocos2d {

namespace {
std::mutex g_sharedMutex;
CCTextureCache* g_sharedCache = nullptr;
}  // namespace

CCTextureCache* CCTextureCache::sharedTextureCache()
{
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    if (!g_sharedCache) g_sharedCache = new CCTextureCache();
    return g_sharedCache;
}

void CCTextureCache::purgeSharedTextureCache()
{
    CCTextureCache* cache = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        cache = g_sharedCache;
        // The pointer is cleared under the lock but released after it, so the cache's teardown
        // does not run with g_sharedMutex held. A later sharedTextureCache() call makes a new
        // cache.
        g_sharedCache = nullptr;
    }
    if (cache) cache->release();
}

CCTextureCache::~CCTextureCache()
{
    m_textures.removeAllObjects();
}

// A null or empty path gives an empty key, which the lookups treat as not found.
std::string CCTextureCache::keyFor(const char* path) const
{
    if (!path || !*path) return std::string();
    return CCFileUtils::fullPathFromRelativePath(path);
}

CCTexture2D* CCTextureCache::addImage(const char* path)
{
    const std::string key = keyFor(path);
    if (key.empty()) return nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (CCTexture2D* t = m_textures.objectForKey(key)) return t;
    }
    // Decoding runs outside the lock so other threads can look up meanwhile.
    CCTexture2D* texture = ccNewTextureFromFile(key);
    if (!texture) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The lock was free during decoding, so the key has to be looked up again before storing.
    if (CCTexture2D* other = m_textures.objectForKey(key)) {
        // Another thread was faster; keep its texture.
        texture->release();
        return other;
    }
    m_textures.setObject(texture, key);
    // Gives up the reference from creation; the cache's own keeps the returned texture alive.
    texture->release();
    return texture;
}

// Neither reads nor fills the cache: each call decodes anew and the caller owns the reference it
// gets.
CCTexture2D* CCTextureCache::newTextureFromFile(const char* path)
{
    const std::string key = keyFor(path);
    return key.empty() ? nullptr : ccNewTextureFromFile(key);
}

void CCTextureCache::addTexture(CCTexture2D* texture, const char* key)
{
    if (!texture || !key) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_textures.setObject(texture, keyFor(key));
}

CCTexture2D* CCTextureCache::textureForKey(const char* key)
{
    const std::string k = keyFor(key);
    if (k.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_textures.objectForKey(k);
}

void CCTextureCache::removeAllTextures()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_textures.removeAllObjects();
}

void CCTextureCache::removeUnusedTextures()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> unused;
    for (const auto& kv : m_textures.map()) {
        // A count of 1 means that only the cache holds the texture. Keys are gathered first
        // because removing entries would upset the loop over the map.
        if (kv.second->retainCount() == 1) unused.push_back(kv.first);
    }
    for (const auto& k : unused) {
        CCLog("CCTextureCache: removing unused texture %s", k.c_str());
        m_textures.removeObjectForKey(k);
    }
}

void CCTextureCache::removeTexture(CCTexture2D* texture)
{
    if (!texture) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // One texture may be stored under several keys, and all of them go.
    for (const auto& k : m_textures.allKeysForObject(texture)) m_textures.removeObjectForKey(k);
}

void CCTextureCache::removeTextureForKey(const char* key)
{
    const std::string k = keyFor(key);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_textures.removeObjectForKey(k);
}

unsigned int CCTextureCache::count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_textures.count();
}

void CCTextureCache::dumpCachedTextureInfo()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    unsigned long total = 0;
    for (const auto& kv : m_textures.map()) {
        CCTexture2D* t = kv.second;
        // Counts the padded base level, without mipmaps: 256x256 at 32 bits is 262144 bytes, shown
        // as 256 KB.
        const unsigned long bytes =
            static_cast<unsigned long>(t->getPixelsWide()) * t->getPixelsHigh() * t->bitsPerPixelForFormat() / 8;
        total += bytes;
        // On a thread with a context, getName() uploads pixels that are still waiting, so the dump
        // can itself create GL textures.
        CCLog("\"%s\" rc=%u name=%u %ux%u %lu KB", kv.first.c_str(), t->retainCount(), t->getName(), t->getPixelsWide(),
              t->getPixelsHigh(), bytes / 1024);
    }
    CCLog("CCTextureCache: %u textures, %lu KB", m_textures.count(), total / 1024);
}

}  // namespace cocos2d

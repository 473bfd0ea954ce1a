/*
 * Loads sprite sheets, which are plists naming rectangles in a texture, and hands out their frames
 * by name. The file loaders resolve paths and load the texture, then pass the parsed dictionary to
 * addSpriteFramesWithDictionary, which turns each entry into a frame in m_frames and records
 * aliases. Lookups try the frame name, then the alias, then an optional loader that may supply the
 * frame on demand. m_loadedFiles lets the plist-only loader skip sheets it has already read, so
 * removals have to forget paths there or the frames could not be loaded again. m_mutex covers the
 * cache contents, while separate mutexes cover the shared pointer, the missing names and the
 * loader.
 */
#include "CCSpriteFrameCache.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CCArray.h"
#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCNS.h"
#include "CCString.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"

namespace cocos2d {

// ---- geometry strings ----

namespace {

// The numbers of a "{a,b}" or "{{a,b},{c,d}}" string, in order; false when malformed.
bool numbersIn(const char* text, float* out, int expected)
{
    // Braces and commas are skipped, not matched, so "{{1,2},{3,4}}" gives 1, 2, 3, 4, and text
    // after the expected count is ignored. "{5}" fails when two numbers are expected.
    if (!text) return false;
    int found = 0;
    const char* p = text;
    while (*p && found < expected) {
        while (*p && (*p == '{' || *p == '}' || *p == ',' || *p == ' ' || *p == '\t')) ++p;
        if (!*p) break;
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p || !std::isfinite(v)) return false;
        out[found++] = v;
        p = end;
    }
    return found == expected;
}

}  // namespace

CCRect CCRectFromString(const char* content)
{
    float v[4];
    if (!numbersIn(content, v, 4)) return CCRectZero;
    return CCRect(v[0], v[1], v[2], v[3]);
}

CCPoint CCPointFromString(const char* content)
{
    float v[2];
    if (!numbersIn(content, v, 2)) return CCPointZero;
    return CCPoint(v[0], v[1]);
}

CCSize CCSizeFromString(const char* content)
{
    float v[2];
    if (!numbersIn(content, v, 2)) return CCSizeZero;
    return CCSize(v[0], v[1]);
}

// ---- cache ----

namespace {

// Guards only the g_shared pointer, not what the cache holds.
std::mutex g_sharedMutex;
CCSpriteFrameCache* g_shared = nullptr;

// Names asked for and not found, process-wide (they outlive purges of the cache).
std::mutex g_missingMutex;
std::vector<std::string> g_missing;
std::set<std::string> g_missingSet;

std::mutex g_loaderMutex;
CCSpriteFrameCache::MissingFrameLoader g_loader;

// A missing key and a value of another type both come back as null, which the helpers below turn
// into null, 0 or false.
CCString* stringFor(CCDictionary* dict, const char* key)
{
    return dict ? dynamic_cast<CCString*>(dict->objectForKey(key)) : nullptr;
}

const char* textFor(CCDictionary* dict, const char* key)
{
    CCString* s = stringFor(dict, key);
    return s ? s->getCString() : nullptr;
}

float floatFor(CCDictionary* dict, const char* key)
{
    CCString* s = stringFor(dict, key);
    return s ? s->toFloat() : 0.f;
}

bool boolFor(CCDictionary* dict, const char* key)
{
    CCString* s = stringFor(dict, key);
    return s && s->toBool();
}

CCDictionary* dictFor(CCDictionary* dict, const char* key)
{
    return dict ? dynamic_cast<CCDictionary*>(dict->objectForKey(key)) : nullptr;
}

std::string texturePathFor(const std::string& plistPath)
{
    std::string path = plistPath;
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot counts as an extension only after the last slash: "img/hero.plist" gives
    // "img/hero.png", while "v1.2/hero" keeps its folder name and gives "v1.2/hero.png".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".png";
}

}  // namespace

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache()
{
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    if (!g_shared) g_shared = new CCSpriteFrameCache();
    return g_shared;
}

void CCSpriteFrameCache::purgeSharedSpriteFrameCache()
{
    // The pointer is detached under the lock but released outside it, so the destructor does not
    // run with g_sharedMutex held. The next sharedSpriteFrameCache call creates an empty cache.
    CCSpriteFrameCache* cache = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        cache = g_shared;
        g_shared = nullptr;
    }
    if (cache) cache->release();
}

CCSpriteFrameCache::~CCSpriteFrameCache()
{
    m_frames.removeAllObjects();
}

void CCSpriteFrameCache::addSpriteFramesWithDictionary(CCDictionary* dictionary, CCTexture2D* texture)
{
    CCDictionary* frames = dictFor(dictionary, "frames");
    if (!frames) {
        CCLog("CCSpriteFrameCache: sheet without frames");
        return;
    }
    int format = 0;
    if (CCDictionary* meta = dictFor(dictionary, "metadata")) {
        if (CCString* f = stringFor(meta, "format")) format = f->toInt();
    }
    if (format < 0 || format > 3) {
        CCLog("CCSpriteFrameCache: unsupported sheet format %d", format);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& kv : frames->map()) {
        const std::string& name = kv.first;
        CCDictionary* fd = dynamic_cast<CCDictionary*>(kv.second);
        if (!fd) {
            CCLog("CCSpriteFrameCache: frame '%s' is not a dictionary", name.c_str());
            continue;
        }
        // The first frame under a name wins: loading an overlapping sheet leaves the existing
        // frames as they are.
        if (m_frames.objectForKey(name)) continue;

        CCRect rect;
        bool rotated = false;
        CCPoint offset;
        CCSize original;
        if (format == 0) {
            rect = CCRect(floatFor(fd, "x"), floatFor(fd, "y"), floatFor(fd, "width"), floatFor(fd, "height"));
            offset = CCPoint(floatFor(fd, "offsetX"), floatFor(fd, "offsetY"));
            original = CCSize(std::fabs(floatFor(fd, "originalWidth")), std::fabs(floatFor(fd, "originalHeight")));
        } else if (format == 1 || format == 2) {
            rect = CCRectFromString(textFor(fd, "frame"));
            if (format == 2) rotated = boolFor(fd, "rotated");
            offset = CCPointFromString(textFor(fd, "offset"));
            original = CCSizeFromString(textFor(fd, "sourceSize"));
        } else {
            const CCSize size = CCSizeFromString(textFor(fd, "spriteSize"));
            const CCRect textureRect = CCRectFromString(textFor(fd, "textureRect"));
            // Only the origin comes from textureRect; the size is taken from spriteSize.
            rect = CCRect(textureRect.origin.x, textureRect.origin.y, size.width, size.height);
            rotated = boolFor(fd, "textureRotated");
            offset = CCPointFromString(textFor(fd, "spriteOffset"));
            original = CCSizeFromString(textFor(fd, "spriteSourceSize"));
            if (CCArray* aliases = dynamic_cast<CCArray*>(fd->objectForKey("aliases"))) {
                for (CCObject* o : *aliases) {
                    if (auto* alias = dynamic_cast<CCString*>(o)) {
                        if (m_aliases.count(alias->m_sString)) {
                            CCLog("CCSpriteFrameCache: alias '%s' is already taken", alias->getCString());
                        }
                        // A taken alias is logged but still redirected, so the last frame to claim
                        // it wins.
                        m_aliases[alias->m_sString] = name;
                    }
                }
            }
        }
        if (rect.size.width < 0 || rect.size.height < 0) {
            CCLog("CCSpriteFrameCache: frame '%s' has a negative size", name.c_str());
            continue;
        }
        // Missing or malformed size strings parse to zero; such a frame then counts as untrimmed.
        if (original.width <= 0 || original.height <= 0) original = rect.size;
        auto* frame = new CCSpriteFrame();
        frame->initWithTexture(texture, rect, rotated, offset, original);
        m_frames.setObject(frame, name);
        // m_frames keeps its own reference. Holding on to this one would stop
        // removeUnusedSpriteFrames from ever seeing a count of 1.
        frame->release();
    }
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist, CCTexture2D* texture)
{
    if (!plist) return;
    const std::string path = CCFileUtils::fullPathFromRelativePath(plist);
    CCDictionary* dict = CCFileUtils::dictionaryWithContentsOfFile(path.c_str());
    addSpriteFramesWithDictionary(dict, texture);
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist, const char* textureFileName)
{
    if (!plist || !textureFileName) return;
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(textureFileName);
    if (!texture) {
        CCLog("CCSpriteFrameCache: couldn't load texture %s", textureFileName);
        return;
    }
    addSpriteFramesWithFile(plist, texture);
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist)
{
    if (!plist) return;
    const std::string path = CCFileUtils::fullPathFromRelativePath(plist);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The lock is not held while the file and texture load. If two threads load the same sheet
        // at once, the later one finds the names taken and the first frames stay.
        if (m_loadedFiles.count(path)) return;
    }
    CCDictionary* dict = CCFileUtils::dictionaryWithContentsOfFile(path.c_str());
    if (!dictFor(dict, "frames")) {
        CCLog("CCSpriteFrameCache: %s is not a sprite sheet", plist);
        return;
    }
    std::string texturePath;
    if (const char* name = textFor(dictFor(dict, "metadata"), "textureFileName")) {
        // The name in the metadata is relative to the plist. Without one, a .png with the plist's
        // own base name is tried.
        texturePath = CCFileUtils::fullPathFromRelativeFile(name, path.c_str());
    } else {
        texturePath = texturePathFor(path);
    }
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(texturePath.c_str());
    if (!texture) {
        CCLog("CCSpriteFrameCache: couldn't load texture %s", texturePath.c_str());
        return;
    }
    addSpriteFramesWithDictionary(dict, texture);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Recorded last, so the early returns above, for an unreadable sheet or a missing texture,
    // leave the path open to another attempt.
    m_loadedFiles.insert(path);
}

void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, const char* frameName)
{
    if (!frame || !frameName) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_frames.setObject(frame, frameName);
}

CCSpriteFrame* CCSpriteFrameCache::cachedSpriteFrame(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CCSpriteFrame* frame = m_frames.objectForKey(name);
    if (!frame) {
        // Real frame names take precedence over aliases, and an alias is followed one step only.
        // The name must not be null; findSpriteFrame filters that out.
        auto alias = m_aliases.find(name);
        if (alias != m_aliases.end()) frame = m_frames.objectForKey(alias->second);
    }
    return frame;
}

CCSpriteFrame* CCSpriteFrameCache::findSpriteFrame(const char* name)
{
    if (!name) return nullptr;
    CCSpriteFrame* frame = cachedSpriteFrame(name);
    if (!frame) {
        // The loader is copied under its lock and called with no lock held, so it may add frames
        // to this cache, or even replace itself through setMissingFrameLoader, without
        // deadlocking. A true result earns one more lookup, and that lookup decides what is
        // returned.
        MissingFrameLoader loader;
        {
            std::lock_guard<std::mutex> lock(g_loaderMutex);
            loader = g_loader;
        }
        if (loader && loader(name)) frame = cachedSpriteFrame(name);
    }
    return frame;
}

void CCSpriteFrameCache::setMissingFrameLoader(MissingFrameLoader loader)
{
    std::lock_guard<std::mutex> lock(g_loaderMutex);
    g_loader = std::move(loader);
}

CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(const char* name)
{
    if (!name) return nullptr;
    CCSpriteFrame* frame = findSpriteFrame(name);
    if (!frame) {
        CCLog("CCSpriteFrameCache: Frame '%s' not found", name);
        std::lock_guard<std::mutex> lock(g_missingMutex);
        // The set rejects repeats, so the vector lists each name once, in the order of first
        // failure. findSpriteFrame alone records nothing.
        if (g_missingSet.insert(name).second) g_missing.push_back(name);
    }
    return frame;
}

std::vector<std::string> CCSpriteFrameCache::missingFrameNames()
{
    std::lock_guard<std::mutex> lock(g_missingMutex);
    return g_missing;
}

void CCSpriteFrameCache::clearMissingFrameNames()
{
    std::lock_guard<std::mutex> lock(g_missingMutex);
    // Both must be emptied together: a name left in the set would not be listed again when next
    // missed.
    g_missing.clear();
    g_missingSet.clear();
}

void CCSpriteFrameCache::removeSpriteFrames()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_frames.removeAllObjects();
    m_aliases.clear();
    m_loadedFiles.clear();
}

void CCSpriteFrameCache::removeUnusedSpriteFrames()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> unused;
    for (const auto& kv : m_frames.map()) {
        // A count of 1 means that only m_frames still holds the frame. Names are gathered first
        // because erasing entries during the loop would disturb the map being walked.
        if (kv.second->retainCount() == 1) unused.push_back(kv.first);
    }
    for (const auto& name : unused) m_frames.removeObjectForKey(name);
    // Frames do not remember their sheet, so all paths are forgotten once something is removed.
    // Reading a sheet again restores its missing frames and skips those still cached.
    if (!unused.empty()) m_loadedFiles.clear();
}

void CCSpriteFrameCache::removeSpriteFrameByName(const char* name)
{
    if (!name) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto alias = m_aliases.find(name);
    // An alias removes the frame it points to as well as its own entry.
    if (alias != m_aliases.end()) {
        m_frames.removeObjectForKey(alias->second);
        m_aliases.erase(alias);
    } else {
        m_frames.removeObjectForKey(name);
    }
    m_loadedFiles.clear();
}

void CCSpriteFrameCache::removeSpriteFramesFromFile(const char* plist)
{
    if (!plist) return;
    const std::string path = CCFileUtils::fullPathFromRelativePath(plist);
    // The plist is read again, before locking, because the cache does not keep which names came
    // from it. Removal goes by name, so a frame of the same name from another source goes too.
    CCDictionary* frames = dictFor(CCFileUtils::dictionaryWithContentsOfFile(path.c_str()), "frames");
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (frames) {
        for (const auto& kv : frames->map()) m_frames.removeObjectForKey(kv.first);
    }
    m_loadedFiles.erase(path);
}

void CCSpriteFrameCache::removeSpriteFramesFromTexture(CCTexture2D* texture)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& kv : m_frames.map()) {
        // Compares pointers, so null selects the frames that have no texture.
        if (kv.second->getTexture() == texture) names.push_back(kv.first);
    }
    for (const auto& name : names) m_frames.removeObjectForKey(name);
    if (!names.empty()) m_loadedFiles.clear();
}

unsigned int CCSpriteFrameCache::count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Aliases are not counted.
    return m_frames.count();
}

}  // namespace cocos2d

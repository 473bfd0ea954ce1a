#pragma once
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CCMutableDictionary.h"
#include "CCSpriteFrame.h"

namespace cocos2d {

class CCTexture2D;

// Sprite frames by name, loaded from sprite-sheet property lists (formats 0 to 3:
// plain numbers, "frame"/"offset"/"sourceSize" strings with or without "rotated",
// and "textureRect"/"spriteOffset"/"spriteSourceSize"/"textureRotated" with aliases).
// Frames already cached under a name are kept when a sheet names them again.
class CCSpriteFrameCache : public CCObject {
public:
    static CCSpriteFrameCache* sharedSpriteFrameCache();
    static void purgeSharedSpriteFrameCache();

    // The texture is named by the sheet's metadata ("textureFileName", beside the sheet)
    // or is the sheet's name with ".png". A sheet is read once.
    void addSpriteFramesWithFile(const char* plist);
    void addSpriteFramesWithFile(const char* plist, const char* textureFileName);
    void addSpriteFramesWithFile(const char* plist, CCTexture2D* texture);
    void addSpriteFramesWithDictionary(CCDictionary* dictionary, CCTexture2D* texture);
    void addSpriteFrame(CCSpriteFrame* frame, const char* frameName);

    // Null (and a log line) for an unknown name, which is also recorded as missing;
    // aliases resolve to their frame.
    CCSpriteFrame* spriteFrameByName(const char* name);
    // The same without the log line and the record: for probing names that may not exist
    // (numbered animation frames, optional overlays).
    CCSpriteFrame* findSpriteFrame(const char* name);

    // Asked, outside the cache's lock and from any thread, for a name the cache does not hold;
    // true when it added frames, and the name is then looked up again. Must be quick for names
    // it does not know (animations probe numbered names until one is missing). Null: none.
    typedef std::function<bool(const std::string& name)> MissingFrameLoader;
    static void setMissingFrameLoader(MissingFrameLoader loader);

    // Names that spriteFrameByName was asked for and did not find, each once, in the order
    // first asked; kept across purges of the cache until cleared.
    static std::vector<std::string> missingFrameNames();
    static void clearMissingFrameNames();

    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const char* name);
    void removeSpriteFramesFromFile(const char* plist);
    void removeSpriteFramesFromTexture(CCTexture2D* texture);
    unsigned int count();

private:
    CCSpriteFrameCache() = default;
    CCSpriteFrame* cachedSpriteFrame(const char* name);
    ~CCSpriteFrameCache() override;

    std::recursive_mutex m_mutex;
    CCMutableDictionary<std::string, CCSpriteFrame*> m_frames;
    std::map<std::string, std::string> m_aliases;
    std::set<std::string> m_loadedFiles;
};

}  // namespace cocos2d

/*
 * Fills the engine's sprite-frame cache from sheets and builds animations and sprites out of the
 * frames found there by name. A sheet needs its texture first; its frames then come from XML or,
 * failing that, from a property list. A sheet can also be registered by its frame names alone: a
 * loader hooked into the frame cache later finds the sheet by name and loads it, and a background
 * thread may decode the textures earlier. The registry of such sheets is one shared object, and
 * the functions that use it lock its mutex.
 */
#include "zkutil/engine/spriteutil.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCAutoreleasePool.h"
#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCMutableArray.h"
#include "CCNode.h"
#include "CCPlatformMacros.h"
#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/animationscript.h"
#include "zkutil/strutil.h"

using namespace cocos2d;

namespace zkutil {

namespace {

const char* const kPng = ".png";

// Text that does not start with a number gives 0 too, so a malformed attribute reads like an
// absent one.
float number(const char* text)
{
    return text ? std::strtof(text, nullptr) : 0.f;
}

// The frame name as the flags want it; empty for an element without a name.
std::string frameName(std::string name, unsigned flags)
{
    // One suffix is removed before the flag is looked at, so "a" and "a.png" end up as the same
    // key in either mode.
    if (StrUtil::endsWith(name, kPng)) {
        name.erase(name.size() - std::strlen(kPng));
    }
    if (!name.empty() && (flags & SpriteSheetFlag_PngNames)) {
        name += kPng;
    }
    return name;
}

CCSpriteFrame* findFrame(const std::string& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name.c_str());
}

// "<base>.00.png", "<base>.0.png" or "<base>.png"; a missing one is a broken invariant.
CCSpriteFrame* firstFrame(const std::string& base)
{
    CCSpriteFrame* spriteframe = findFrame(base + ".00.png");
    if (!spriteframe) {
        spriteframe = findFrame(base + ".0.png");
    }
    // The plain name serves a still image without numbered frames.
    if (!spriteframe) {
        spriteframe = findFrame(base + kPng);
    }
    CCAssert(spriteframe, "spriteframe");
    return spriteframe;
}

}  // namespace

SpriteSheetParser_SimpleXml::SpriteSheetParser_SimpleXml(CCTexture2D* texture, unsigned flags)
    : m_texture(texture), m_flags(flags)
{
    CC_SAFE_RETAIN(m_texture);
}

SpriteSheetParser_SimpleXml::~SpriteSheetParser_SimpleXml()
{
    CC_SAFE_RELEASE(m_texture);
}

void SpriteSheetParser_SimpleXml::startElement(void* ctx, const char* name, const char** atts)
{
    if (std::strcmp(name, "sprite") != 0) {
        return;
    }
    std::string n;
    float x = 0, y = 0, w = 0, h = 0, oX = 0, oY = 0, oW = 0, oH = 0;
    bool rotated = false;
    // The attributes are a null-terminated list of alternating names and values, hence the step of
    // two; unknown names are ignored.
    for (const char** a = atts; a && a[0]; a += 2) {
        const char* key = a[0];
        const char* value = a[1] ? a[1] : "";
        if (!std::strcmp(key, "n"))
            n = value;
        else if (!std::strcmp(key, "x"))
            x = number(value);
        else if (!std::strcmp(key, "y"))
            y = number(value);
        else if (!std::strcmp(key, "w"))
            w = number(value);
        else if (!std::strcmp(key, "h"))
            h = number(value);
        else if (!std::strcmp(key, "oX"))
            oX = number(value);
        else if (!std::strcmp(key, "oY"))
            oY = number(value);
        else if (!std::strcmp(key, "oW"))
            oW = number(value);
        else if (!std::strcmp(key, "oH"))
            oH = number(value);
        else if (!std::strcmp(key, "r"))
            rotated = value[0] == 'y';
    }
    n = frameName(n, m_flags);
    // A name already in the cache keeps its first frame. The range test is negated as a whole so
    // that a NaN, which fails every comparison, is rejected as well.
    if (n.empty() || findFrame(n) || !(w > 0 && h > 0 && x >= 0 && y >= 0)) {
        return;
    }
    // The stored image covers w x h texels whether rotated or not.
    const CCSize texSize = m_texture->getContentSizeInPixels();
    // Touching the edge is allowed: in a texture 256 wide, x 200 with w 56 fits, while w 57 is
    // logged and only this sprite is skipped.
    if (x + w > texSize.width || y + h > texSize.height) {
        CCLog("ZKUTIL: sprite '%s' (%g, %g, %g, %g) lies outside its %gx%g texture", n.c_str(), x, y, w, h,
              texSize.width, texSize.height);
        return;
    }
    // W and H are the upright size: a rotated sprite stored as 20 x 50 is 50 wide and 20 high.
    const float W = rotated ? h : w;
    const float H = rotated ? w : h;
    // Without an original size the sprite counts as untrimmed, and the centre offset below reduces
    // to oX and -oY.
    if (oW == 0) oW = W;
    if (oH == 0) oH = H;
    // The offset runs from the centre of the untrimmed image to the centre of the stored part,
    // with y flipped to point up. With oX 10, W 40 and oW 100 it is 10 + 20 - 50 = -20, so 20 to
    // the left; with oY 5, H 30 and oH 60 it is -(5 + 15 - 30) = 10, so 10 up.
    CCSpriteFrame* frame = CCSpriteFrame::frameWithTexture(
        m_texture, CCRect(x, y, W, H), rotated, CCPoint(oX + W / 2 - oW / 2, -(oY + H / 2 - oH / 2)), CCSize(oW, oH));
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(frame, n.c_str());
}

bool SpriteSheetParser_SimpleXml::parse(const std::string& path, CCTexture2D* texture, unsigned flags)
{
    if (!texture) {
        return false;
    }
    unsigned long size = 0;
    unsigned char* data = CCFileUtils::getFileDataQuietly(path.c_str(), "rb", &size);
    if (!data) {
        return false;
    }
    SpriteSheetParser_SimpleXml delegator(texture, flags);
    CCSAXParser parser;
    // An empty file fails here, and the upper limit keeps the cast of the size below from cutting
    // it short.
    bool ok = parser.init("UTF-8") && size > 0 && size <= 0x7fffffffUL;
    if (ok) {
        parser.setDelegator(&delegator);
        ok = parser.parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    }
    // The buffer belongs to this function and is freed whether or not parsing succeeded.
    delete[] data;
    return ok;
}

bool loadSpriteSheet(const std::string& base, unsigned flags)
{
    // The texture comes first because the XML parser checks each sprite against its size.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage((base + kPng).c_str());
    if (!texture) {
        return false;
    }
    return loadSpriteSheetWithTexture(base, texture, flags);
}

namespace {

// What a later load needs; the format is kept because the default may be another one by then.
struct OnDemandSheet {
    std::string base;
    CCTexture2DPixelFormat format;
    unsigned flags;
};

// The sheets by the names of their frames; set up once, then read under the mutex.
struct OnDemandSheets {
    // Recursive, so code running under the lock can enter these functions again on the same
    // thread.
    std::recursive_mutex mutex;
    std::vector<OnDemandSheet> sheets;
    // Values are indexes into sheets; they stay valid because sheets only grows until both are
    // cleared together.
    std::map<std::string, size_t> byFrame;
    // Decodes waiting sheets' textures ahead of their first frame; it holds the texture cache
    // it fills until joined.
    std::thread prefetch;
    CCTextureCache* prefetchCache = nullptr;
    // Destroying a std::thread that is still joinable would terminate the program.
    ~OnDemandSheets() { finishPrefetch(); }
    // Waits for the prefetch, if any; under the mutex.
    void finishPrefetch()
    {
        if (!prefetch.joinable()) return;
        prefetch.join();
        // Released only after the join, since the thread uses the cache through a plain pointer.
        prefetchCache->release();
        prefetchCache = nullptr;
    }
};

OnDemandSheets& onDemandSheets()
{
    static OnDemandSheets sheets;
    return sheets;
}

bool loadSheetNow(OnDemandSheet const& sheet)
{
    const std::string png = sheet.base + kPng;
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // A texture that the prefetch has already decoded is found here and not loaded again.
    CCTexture2D* texture = cache->textureForKey(png.c_str());
    if (!texture) {
        const CCTexture2DPixelFormat before = CCTexture2D::defaultAlphaPixelFormat();
        CCTexture2D::setDefaultAlphaPixelFormat(sheet.format);
        texture = cache->addImage(png.c_str());
        // The default is put back before the failure check, so a missing image does not change the
        // format of later textures.
        CCTexture2D::setDefaultAlphaPixelFormat(before);
        if (!texture) return false;
        CCLog("loading: texture %s on demand", png.c_str());
    }
    // The frames are read even when the texture was cached, which covers a prefetched texture and
    // frames removed since the last load.
    return loadSpriteSheetWithTexture(sheet.base, texture, sheet.flags);
}

// The hook for the frame cache: maps a frame name to its sheet and loads that sheet. False for a
// name that no registered sheet lists.
bool loadMissingFrame(const std::string& name)
{
    OnDemandSheets& all = onDemandSheets();
    std::lock_guard<std::recursive_mutex> lock(all.mutex);
    auto it = all.byFrame.find(name);
    if (it == all.byFrame.end()) return false;
    // Names of no registered sheet have returned above and do not wait. The join happens with the
    // mutex held, so the prefetch thread must not take that mutex.
    all.finishPrefetch();
    return loadSheetNow(all.sheets[it->second]);
}

}  // namespace

void loadSpriteSheetOnDemand(const std::string& base, CCTexture2DPixelFormat format, unsigned flags)
{
    OnDemandSheets& all = onDemandSheets();
    std::lock_guard<std::recursive_mutex> lock(all.mutex);
    for (OnDemandSheet const& sheet : all.sheets) {
        if (sheet.base == base) return;
    }
    const OnDemandSheet sheet{base, format, flags};
    const std::string plist = CCFileUtils::fullPathFromRelativePath((base + ".plist").c_str());
    // An XML sheet, read before the property list, names its frames only when parsed.
    const bool xml = CCFileUtils::fileExists(CCFileUtils::fullPathFromRelativePath((base + ".xml").c_str()));
    CCDictionary* dict =
        !xml && CCFileUtils::fileExists(plist) ? CCFileUtils::dictionaryWithContentsOfFile(plist.c_str()) : nullptr;
    CCDictionary* frames = dict ? dynamic_cast<CCDictionary*>(dict->objectForKey("frames")) : nullptr;
    // A sheet loaded at once is not registered: isSpriteSheetWaiting stays false for it, and a
    // second call loads it again.
    if (!frames) {
        loadSheetNow(sheet);
        return;
    }
    all.sheets.push_back(sheet);
    for (const auto& kv : frames->map()) {
        // emplace keeps an existing entry, so a frame name listed by two sheets belongs to the one
        // registered first.
        all.byFrame.emplace(kv.first, all.sheets.size() - 1);
    }
    CCSpriteFrameCache::setMissingFrameLoader(&loadMissingFrame);
}

// Judged by the texture alone: a prefetched sheet no longer counts as waiting, even if its frames
// have not been read.
bool isSpriteSheetWaiting(const std::string& base)
{
    OnDemandSheets& all = onDemandSheets();
    std::lock_guard<std::recursive_mutex> lock(all.mutex);
    for (OnDemandSheet const& sheet : all.sheets) {
        if (sheet.base == base) return !CCTextureCache::sharedTextureCache()->textureForKey((base + kPng).c_str());
    }
    return false;
}

void prefetchSpriteSheetsOnDemand()
{
    OnDemandSheets& all = onDemandSheets();
    std::lock_guard<std::recursive_mutex> lock(all.mutex);
    // A thread that has finished stays joinable until joined, so further calls do nothing until a
    // frame request or forgetSpriteSheetsOnDemand joins it.
    if (all.prefetch.joinable()) return;
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    std::vector<OnDemandSheet> waiting;
    for (OnDemandSheet const& sheet : all.sheets) {
        if (!cache->textureForKey((sheet.base + kPng).c_str())) waiting.push_back(sheet);
    }
    if (waiting.empty()) return;
    cache->retain();
    all.prefetchCache = cache;
    // The thread works on its own copy of the list and so needs no lock. It only decodes textures;
    // loadSheetNow reads the frames later.
    all.prefetch = std::thread([cache, waiting] {
        CCAutoreleaseScope pool;
        for (OnDemandSheet const& sheet : waiting) {
            CCTexture2D::setThreadAlphaPixelFormat(sheet.format);
            if (cache->addImage((sheet.base + kPng).c_str()))
                CCLog("loading: texture %s%s ahead", sheet.base.c_str(), kPng);
            CCTexture2D::clearThreadAlphaPixelFormat();
        }
    });
}

void forgetSpriteSheetsOnDemand()
{
    OnDemandSheets& all = onDemandSheets();
    std::lock_guard<std::recursive_mutex> lock(all.mutex);
    all.finishPrefetch();
    all.sheets.clear();
    all.byFrame.clear();
    // A lookup already on its way into loadMissingFrame finds the map empty and gets false.
    CCSpriteFrameCache::setMissingFrameLoader(nullptr);
}

bool loadSpriteSheetWithTexture(const std::string& base, CCTexture2D* texture, unsigned flags)
{
    if (SpriteSheetParser_SimpleXml::parse(base + ".xml", texture, flags)) {
        return true;
    }
    const std::string plist = base + ".plist";
    if (!CCFileUtils::fileExists(CCFileUtils::fullPathFromRelativePath(plist.c_str()))) {
        return false;
    }
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plist.c_str(), texture);
    // True means that the property list exists; what the engine read from it is not checked here.
    return true;
}

void loadAnimationFrames(const std::string& base, std::vector<CCSpriteFrame*>& frames)
{
    // The first gap ends the run: with 0, 1 and 3 cached, only 0 and 1 are appended.
    for (int n = 0;; ++n) {
        const std::string number = std::to_string(n);
        CCSpriteFrame* frame = findFrame(base + "." + number + kPng);
        if (!frame) {
            // Covers two-digit numbering: 9 is found as ".09", while 10 is already found as ".10"
            // above.
            frame = findFrame(base + ".0" + number + kPng);
        }
        if (!frame) {
            return;
        }
        // The vector holds plain pointers without a reference of its own.
        frames.push_back(frame);
    }
}

CCAnimation* makeAnimation(const std::vector<CCSpriteFrame*>& frames, float delay)
{
    CCAssert(frames.size(), "frames.size()");
    auto* array = new CCMutableArray<CCSpriteFrame*>(static_cast<unsigned int>(frames.size()));
    for (CCSpriteFrame* frame : frames) {
        array->addObject(frame);
    }
    CCAnimation* animation = CCAnimation::animationWithFrames(array, delay);
    // Gives up the reference from new; the animation keeps the array from here on.
    array->release();
    return animation;
}

CCSprite* makeAnimatedSprite(const std::vector<CCSpriteFrame*>& frames, float delay, int mode)
{
    CCAssert(frames.size() > 0, "frames.size() > 0");
    CCSprite* sprite = CCSprite::spriteWithSpriteFrame(frames[0]);
    if (frames.size() >= 2) {
        // The false means that the original frame is not restored, so a single run stops on its
        // last frame.
        CCActionInterval* animate = CCAnimate::actionWithAnimation(makeAnimation(frames, delay), false);
        sprite->runAction(mode == 1 ? static_cast<CCAction*>(CCRepeatForever::actionWithAction(animate)) : animate);
    }
    return sprite;
}

CCAction* loadAnimationAction(const std::string& base, float delay, int mode)
{
    // A script takes precedence over numbered frames, and delay is then unused.
    if (AnimationScript* script = AnimationScript::get(base)) {
        return script->getDefaultSequence()->createDelegateAction(mode == 1);
    }
    std::vector<CCSpriteFrame*> frames;
    loadAnimationFrames(base, frames);
    if (frames.empty()) {
        return nullptr;
    }
    CCActionInterval* animate = CCAnimate::actionWithAnimation(makeAnimation(frames, delay), false);
    if (mode == 1) {
        return CCRepeatForever::actionWithAction(animate);
    }
    return animate;
}

CCSprite* loadAnimatedSprite(const std::string& base, float delay, int mode)
{
    // The first frame is looked up even when a script supplies the action, so the base needs a
    // still frame in either case.
    CCSprite* sprite = CCSprite::spriteWithSpriteFrame(firstFrame(base));
    if (CCAction* action = loadAnimationAction(base, delay, mode)) {
        sprite->runAction(action);
    }
    return sprite;
}

CCSprite* playEffect(CCNode* parent, const CCPoint& position, const std::string& base, float delay, int z)
{
    CCSpriteFrame* spriteframe = firstFrame(base);
    AnimationScript* script = AnimationScript::get(base);
    // Effects are built from numbered frames only; a base that has an animation script must not be
    // passed.
    CCAssert(script == NULL, "script == NULL");
    std::vector<CCSpriteFrame*> frames;
    loadAnimationFrames(base, frames);
    if (frames.empty()) {
        return nullptr;
    }
    CCSprite* sprite = CCSprite::spriteWithSpriteFrame(spriteframe);
    // The second action removes the sprite once the frames have played, so a caller must not keep
    // the returned pointer beyond that without retaining it.
    sprite->runAction(CCSequence::actionOneTwo(CCAnimate::actionWithAnimation(makeAnimation(frames, delay), false),
                                               CCActionSuicide<CCNode>::action()));
    // Anchored in the middle, so position is the centre of the effect whatever its frame size.
    sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
    sprite->setPosition(position);
    parent->addChild(sprite, z);
    return sprite;
}

}  // namespace zkutil

CCTexture2D* getTexture(const char* path)
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* tex = cache->textureForKey(path);
    if (!tex) {
        tex = cache->addImage(path);
    }
    CCAssert(tex, "tex");
    return tex;
}

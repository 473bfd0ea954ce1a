/*
 * Holds frame animations, a shared cache of them by name, and the action that plays one on a
 * sprite. A CCAnimation owns an array of frames and a delay; CCAnimate retains the animation, maps
 * its progress from 0 to 1 onto a frame index, and can put the sprite's earlier frame back on
 * stop. Ownership is by reference count: the static constructors return autoreleased objects, so a
 * caller that wants to keep one must retain it. The cache guards its shared pointer with a global
 * mutex and its entries with one of its own.
 */
#include "CCAnimation.h"

#include "CCAnimate.h"
#include "CCCommon.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"

namespace cocos2d {

// ---- CCAnimation ----

CCAnimation::CCAnimation() : m_fDelay(0.f), m_pobFrames(nullptr)
{
}

CCAnimation::~CCAnimation()
{
    CC_SAFE_RELEASE(m_pobFrames);
}

CCAnimation* CCAnimation::animation()
{
    auto* a = new CCAnimation();
    a->init();
    return static_cast<CCAnimation*>(a->autorelease());
}

CCAnimation* CCAnimation::animationWithFrames(CCMutableArray<CCSpriteFrame*>* frames)
{
    auto* a = new CCAnimation();
    a->initWithFrames(frames);
    return static_cast<CCAnimation*>(a->autorelease());
}

CCAnimation* CCAnimation::animationWithFrames(CCMutableArray<CCSpriteFrame*>* frames, float delay)
{
    auto* a = new CCAnimation();
    a->initWithFrames(frames, delay);
    return static_cast<CCAnimation*>(a->autorelease());
}

bool CCAnimation::init()
{
    return initWithFrames(nullptr, 0.f);
}

bool CCAnimation::initWithFrames(CCMutableArray<CCSpriteFrame*>* frames)
{
    return initWithFrames(frames, 0.f);
}

// Copies the array but shares the frames in it, so later changes to the caller's array do not show
// up here. A null array gives an empty animation, not a null one.
bool CCAnimation::initWithFrames(CCMutableArray<CCSpriteFrame*>* frames, float delay)
{
    m_fDelay = delay;
    auto* copy = new CCMutableArray<CCSpriteFrame*>();
    if (frames) copy->addObjectsFromArray(frames);
    // The old array goes only after the copy is filled, so passing this animation's own array
    // works.
    CC_SAFE_RELEASE(m_pobFrames);
    m_pobFrames = copy;
    return true;
}

// Unlike initWithFrames, this shares the caller's array, and later addFrame calls will change it.
// Retaining before releasing keeps the array alive when it is the one already set.
void CCAnimation::setFrames(CCMutableArray<CCSpriteFrame*>* frames)
{
    CC_SAFE_RETAIN(frames);
    CC_SAFE_RELEASE(m_pobFrames);
    m_pobFrames = frames;
}

void CCAnimation::addFrame(CCSpriteFrame* frame)
{
    // setFrames(nullptr) leaves no array, so one is made on demand.
    if (!m_pobFrames) m_pobFrames = new CCMutableArray<CCSpriteFrame*>();
    m_pobFrames->addObject(frame);
}

// The frame covers the whole texture. A file that cannot be loaded is logged and left out, so the
// animation ends up one frame shorter.
void CCAnimation::addFrameWithFileName(const char* fileName)
{
    CCTexture2D* texture = fileName ? CCTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    if (!texture) {
        CCLog("CCAnimation: cannot add frame %s", fileName ? fileName : "(null)");
        return;
    }
    const CCSize size = texture->getContentSize();
    addFrame(CCSpriteFrame::frameWithTexture(texture, CCRect(0, 0, size.width, size.height)));
}

void CCAnimation::addFrameWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    addFrame(CCSpriteFrame::frameWithTexture(texture, rect));
}

// ---- CCAnimationCache ----

namespace {
std::mutex g_animationCacheMutex;
CCAnimationCache* g_animationCache = nullptr;
}  // namespace

// Created on first use, and again after a purge. The pointer comes without an extra reference for
// the caller.
CCAnimationCache* CCAnimationCache::sharedAnimationCache()
{
    std::lock_guard<std::mutex> lock(g_animationCacheMutex);
    if (!g_animationCache) g_animationCache = new CCAnimationCache();
    return g_animationCache;
}

void CCAnimationCache::purgeSharedAnimationCache()
{
    CCAnimationCache* cache = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_animationCacheMutex);
        cache = g_animationCache;
        g_animationCache = nullptr;
    }
    // Released outside the lock, so a destructor run by this call does not execute while the
    // non-recursive mutex is held.
    if (cache) cache->release();
}

void CCAnimationCache::addAnimation(CCAnimation* animation, const char* name)
{
    if (!animation || !name) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_animations.setObject(animation, name);
}

void CCAnimationCache::removeAnimationByName(const char* name)
{
    if (!name) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_animations.removeObjectForKey(name);
}

// Null for a null name; the animation is not retained here on the caller's behalf.
CCAnimation* CCAnimationCache::animationByName(const char* name)
{
    if (!name) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_animations.objectForKey(name);
}

// ---- CCAnimate ----

CCAnimate::CCAnimate() : m_pAnimation(nullptr), m_pOrigFrame(nullptr), m_bRestoreOriginalFrame(false)
{
}

CCAnimate::~CCAnimate()
{
    CC_SAFE_RELEASE(m_pAnimation);
    CC_SAFE_RELEASE(m_pOrigFrame);
}

CCAnimate* CCAnimate::actionWithAnimation(CCAnimation* animation)
{
    return actionWithAnimation(animation, true);
}

CCAnimate* CCAnimate::actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame)
{
    auto* a = new CCAnimate();
    if (a->initWithAnimation(animation, restoreOriginalFrame)) return static_cast<CCAnimate*>(a->autorelease());
    // An object whose init failed was never autoreleased, so it is released by hand and the caller
    // gets null.
    a->release();
    return nullptr;
}

CCAnimate* CCAnimate::actionWithDuration(ccTime duration, CCAnimation* animation, bool restoreOriginalFrame)
{
    auto* a = new CCAnimate();
    if (a->initWithDuration(duration, animation, restoreOriginalFrame)) {
        return static_cast<CCAnimate*>(a->autorelease());
    }
    a->release();
    return nullptr;
}

bool CCAnimate::initWithAnimation(CCAnimation* animation)
{
    return initWithAnimation(animation, true);
}

bool CCAnimate::initWithAnimation(CCAnimation* animation, bool restoreOriginalFrame)
{
    if (!animation || !animation->getFrames()) return false;
    // Each frame gets one delay: 4 frames at 0.25 give a duration of 1. The other init takes the
    // duration as given and spreads the frames over it.
    return initWithDuration(animation->getFrames()->count() * animation->getDelay(), animation, restoreOriginalFrame);
}

bool CCAnimate::initWithDuration(ccTime duration, CCAnimation* animation, bool restoreOriginalFrame)
{
    if (!animation || !animation->getFrames()) return false;
    if (!CCActionInterval::initWithDuration(duration)) return false;
    m_bRestoreOriginalFrame = restoreOriginalFrame;
    setAnimation(animation);
    // A frame remembered from an earlier run has no meaning for the new animation.
    CC_SAFE_RELEASE(m_pOrigFrame);
    m_pOrigFrame = nullptr;
    return true;
}

void CCAnimate::setAnimation(CCAnimation* animation)
{
    // Retain first, so that setting the same animation again cannot destroy it in between.
    CC_SAFE_RETAIN(animation);
    CC_SAFE_RELEASE(m_pAnimation);
    m_pAnimation = animation;
}

void CCAnimate::startWithTarget(CCNode* target)
{
    CCActionInterval::startWithTarget(target);
    // An action can be started again, so the frame saved by the previous run is dropped before a
    // new one is taken.
    CC_SAFE_RELEASE(m_pOrigFrame);
    m_pOrigFrame = nullptr;
    auto* sprite = dynamic_cast<CCSprite*>(target);
    CCAssert(sprite != nullptr, "CCAnimate needs a CCSprite target");
    if (m_bRestoreOriginalFrame) {
        m_pOrigFrame = sprite->displayedFrame();
        // Keeps the saved frame alive until the next start, a new init or the destructor.
        m_pOrigFrame->retain();
    }
}

// Puts the original frame back before the base class stops, while m_pTarget still refers to the
// sprite.
void CCAnimate::stop()
{
    if (m_bRestoreOriginalFrame && m_pOrigFrame) {
        if (auto* sprite = dynamic_cast<CCSprite*>(m_pTarget)) sprite->setDisplayFrame(m_pOrigFrame);
    }
    CCActionInterval::stop();
}

void CCAnimate::update(ccTime t)
{
    CCMutableArray<CCSpriteFrame*>* frames = m_pAnimation->getFrames();
    const unsigned int n = frames->count();
    if (n == 0) return;
    // With 4 frames, t = 0.5 gives index 2. Values at or below 0 are caught first because
    // converting a negative float to unsigned is undefined.
    unsigned int index = t <= 0.f ? 0u : static_cast<unsigned int>(t * n);
    // At t = 1 the product equals n, one past the end, so the last frame is held.
    if (index >= n) index = n - 1;
    auto* sprite = dynamic_cast<CCSprite*>(m_pTarget);
    CCSpriteFrame* frame = frames->getObjectAtIndex(index);
    // Skips the change while the same frame is still due, as happens when several updates fall
    // into one frame's share.
    if (sprite && !sprite->isFrameDisplayed(frame)) sprite->setDisplayFrame(frame);
}

// Builds a new action over the same frame objects in backward order and leaves this one unchanged.
// It passes on m_fDuration, so a duration that differs from frames times delay is kept.
CCActionInterval* CCAnimate::reverse()
{
    auto* reversed = new CCMutableArray<CCSpriteFrame*>();
    CCMutableArray<CCSpriteFrame*>* frames = m_pAnimation->getFrames();
    for (auto it = frames->rbegin(); it != frames->rend(); ++it) reversed->addObject(*it);
    CCAnimation* animation = CCAnimation::animationWithFrames(reversed, m_pAnimation->getDelay());
    // animationWithFrames made its own copy of the array, so the local one is no longer needed.
    reversed->release();
    return actionWithDuration(m_fDuration, animation, m_bRestoreOriginalFrame);
}

// The copy shares the animation and does not take over the saved original frame; it saves its own
// when started. A zone that brings an object has that one filled in, otherwise a new one is made.
CCObject* CCAnimate::copyWithZone(CCZone* zone)
{
    CCAnimate* copy = zone && zone->m_pCopyObject ? static_cast<CCAnimate*>(zone->m_pCopyObject) : new CCAnimate();
    copy->initWithDuration(m_fDuration, m_pAnimation, m_bRestoreOriginalFrame);
    copy->setTag(m_nTag);
    return copy;
}

}  // namespace cocos2d

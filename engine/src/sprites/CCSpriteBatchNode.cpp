/*
 * Draws a tree of sprites that share one texture through a single texture atlas, with one
 * drawQuads call instead of a visit to each sprite. Adding, removing or reordering children, or
 * swapping the atlas, sets m_bOrderDirty. updateQuads, reached from draw and getDescendants, later
 * flattens the tree into m_descendants, gives each sprite its position there as atlas index, and
 * refreshes the sprites that need it. m_descendants holds plain pointers, so after a change it
 * must not be read until updateQuads has rebuilt it.
 */
#include "CCSpriteBatchNode.h"

#include "CCCommon.h"
#include "CCGL.h"
#include "CCRenderer.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "CCTextureAtlas.h"
#include "CCTextureCache.h"

namespace cocos2d {

namespace {
const ccBlendFunc kBlendPremultiplied = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
}

CCSpriteBatchNode::CCSpriteBatchNode()
    : m_pobTextureAtlas(nullptr), m_blendFunc(kBlendPremultiplied), m_bOrderDirty(false)
{
}

CCSpriteBatchNode::~CCSpriteBatchNode()
{
    CC_SAFE_RELEASE(m_pobTextureAtlas);
}

CCSpriteBatchNode* CCSpriteBatchNode::batchNodeWithTexture(CCTexture2D* texture)
{
    return batchNodeWithTexture(texture, kDefaultCapacity);
}

CCSpriteBatchNode* CCSpriteBatchNode::batchNodeWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    auto* batch = new CCSpriteBatchNode();
    // On failure the new object is released here, so the caller gets either an autoreleased node
    // or null, not a half-built one.
    if (batch->initWithTexture(texture, capacity)) return static_cast<CCSpriteBatchNode*>(batch->autorelease());
    batch->release();
    return nullptr;
}

CCSpriteBatchNode* CCSpriteBatchNode::batchNodeWithFile(const char* fileImage)
{
    return batchNodeWithFile(fileImage, kDefaultCapacity);
}

CCSpriteBatchNode* CCSpriteBatchNode::batchNodeWithFile(const char* fileImage, unsigned int capacity)
{
    auto* batch = new CCSpriteBatchNode();
    if (batch->initWithFile(fileImage, capacity)) return static_cast<CCSpriteBatchNode*>(batch->autorelease());
    batch->release();
    return nullptr;
}

bool CCSpriteBatchNode::initWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    if (!texture) return false;
    auto* atlas = new CCTextureAtlas();
    if (!atlas->initWithTexture(texture, capacity)) {
        atlas->release();
        return false;
    }
    // setTextureAtlas takes its own reference, so the one from new is given up right after it.
    setTextureAtlas(atlas);
    atlas->release();
    updateBlendFunc();
    return true;
}

bool CCSpriteBatchNode::initWithFile(const char* fileImage, unsigned int capacity)
{
    CCTexture2D* texture = fileImage ? CCTextureCache::sharedTextureCache()->addImage(fileImage) : nullptr;
    return initWithTexture(texture, capacity);
}

void CCSpriteBatchNode::setTextureAtlas(CCTextureAtlas* atlas)
{
    // Retaining before releasing matters when the same atlas is passed in again: the other way
    // round could destroy it first.
    CC_SAFE_RETAIN(atlas);
    CC_SAFE_RELEASE(m_pobTextureAtlas);
    m_pobTextureAtlas = atlas;
    m_bOrderDirty = true;
}

CCTexture2D* CCSpriteBatchNode::getTexture()
{
    return m_pobTextureAtlas ? m_pobTextureAtlas->getTexture() : nullptr;
}

void CCSpriteBatchNode::setTexture(CCTexture2D* texture)
{
    if (!m_pobTextureAtlas) return;
    m_pobTextureAtlas->setTexture(texture);
    updateBlendFunc();
}

// Straight-alpha textures need their colour multiplied by alpha while blending; premultiplied ones
// already carry it. Without a texture the premultiplied pair is used. A blend function set earlier
// is overwritten.
void CCSpriteBatchNode::updateBlendFunc()
{
    CCTexture2D* t = getTexture();
    if (t && !t->getHasPremultipliedAlpha())
        m_blendFunc = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    else
        m_blendFunc = kBlendPremultiplied;
}

// ---- tree ----

void CCSpriteBatchNode::addChild(CCNode* child)
{
    // A null child gets zeros here so that it reaches the assert in the three-argument overload
    // instead of being dereferenced.
    addChild(child, child ? child->getZOrder() : 0, child ? child->getTag() : 0);
}

void CCSpriteBatchNode::addChild(CCNode* child, int zOrder)
{
    addChild(child, zOrder, child ? child->getTag() : 0);
}

void CCSpriteBatchNode::addChild(CCNode* child, int zOrder, int tag)
{
    CCAssert(child != nullptr, "child should not be null");
    auto* sprite = dynamic_cast<CCSprite*>(child);
    CCAssert(sprite != nullptr, "CCSpriteBatchNode only supports CCSprites as children");
    CCAssert(sprite->getTexture() == getTexture(), "CCSprite is not using the same texture id");
    CCNode::addChild(child, zOrder, tag);
    sprite->setBatchRecursively(this);
    m_bOrderDirty = true;
}

void CCSpriteBatchNode::removeChild(CCNode* child, bool cleanup)
{
    if (auto* sprite = dynamic_cast<CCSprite*>(child)) {
        // Detach before the base class lets go of the child, since that may drop its last
        // reference. The parent check leaves a sprite that belongs to another node untouched.
        if (sprite->getParent() == this) sprite->setBatchRecursively(nullptr);
    }
    m_bOrderDirty = true;
    CCNode::removeChild(child, cleanup);
}

void CCSpriteBatchNode::removeChildAtIndex(unsigned int index, bool cleanup)
{
    if (!m_pChildren || index >= m_pChildren->count()) return;
    removeChild(static_cast<CCNode*>(m_pChildren->objectAtIndex(index)), cleanup);
}

void CCSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    if (m_pChildren) {
        for (CCObject* o : *m_pChildren) {
            if (auto* sprite = dynamic_cast<CCSprite*>(o)) sprite->setBatchRecursively(nullptr);
        }
    }
    m_bOrderDirty = true;
    // Drop the plain pointers before the base class releases the sprites they refer to.
    m_descendants.clear();
    CCNode::removeAllChildrenWithCleanup(cleanup);
    if (m_pobTextureAtlas) m_pobTextureAtlas->removeAllQuads();
}

void CCSpriteBatchNode::reorderChild(CCNode* child, int zOrder)
{
    if (child && zOrder == child->getZOrder()) return;
    CCNode::reorderChild(child, zOrder);
    m_bOrderDirty = true;
}

// ---- atlas order ----

void CCSpriteBatchNode::collect(CCSprite* sprite)
{
    CCArray* children = sprite->getChildren();
    unsigned int i = 0;
    const unsigned int n = children ? children->count() : 0;
    // Relies on the children being sorted by z order: this loop stops at the first child that is
    // not negative, and the second loop goes on from the same i. Children at -2, -1, 0 and 3 give
    // the order -2, -1, sprite, 0, 3, which is back to front.
    for (; i < n; ++i) {
        auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (child->getZOrder() >= 0) break;
        if (auto* s = dynamic_cast<CCSprite*>(child)) collect(s);
    }
    m_descendants.push_back(sprite);
    for (; i < n; ++i) {
        if (auto* s = dynamic_cast<CCSprite*>(children->objectAtIndex(i))) collect(s);
    }
}

void CCSpriteBatchNode::increaseAtlasCapacity()
{
    // The + 1 lets tiny capacities grow: 0 becomes 1, 1 becomes 2 and 2 becomes 4, whereas 2 * 4 /
    // 3 would stay at 2. A capacity of 29 becomes 40.
    const unsigned int quantity = (m_pobTextureAtlas->getCapacity() + 1) * 4 / 3;
    if (!m_pobTextureAtlas->resizeCapacity(quantity)) {
        CCLog("cocos2d: WARNING: Not enough memory to resize the atlas");
        CCAssert(false, "Not enough memory to resize the atlas");
    }
}

void CCSpriteBatchNode::updateQuads()
{
    if (!m_pobTextureAtlas) return;
    if (m_bOrderDirty) {
        m_bOrderDirty = false;
        m_descendants.clear();
        if (m_pChildren) {
            for (CCObject* o : *m_pChildren) {
                if (auto* s = dynamic_cast<CCSprite*>(o)) collect(s);
            }
        }
        while (m_descendants.size() > m_pobTextureAtlas->getCapacity()) increaseAtlasCapacity();
        m_pobTextureAtlas->removeAllQuads();
        unsigned int index = 0;
        for (CCSprite* s : m_descendants) {
            s->setAtlasIndex(index++);
            s->setDirty(true);
        }
    }
    for (CCSprite* s : m_descendants) {
        // Colour-only changes write the quad too, so every dirty sprite goes through here.
        if (s->isDirty() || s->getAtlasIndex() >= m_pobTextureAtlas->getTotalQuads()) s->updateTransform();
    }
}

// Brings the list up to date first. The reference is to the member itself, so its contents change
// with the next rebuild.
const std::vector<CCSprite*>& CCSpriteBatchNode::getDescendants()
{
    updateQuads();
    return m_descendants;
}

// ---- drawing ----

void CCSpriteBatchNode::visit()
{
    // Children are drawn through the atlas, not visited.
    if (!m_bIsVisible) return;
    CCRenderer* renderer = CCRenderer::current();
    if (renderer) renderer->pushMatrix();
    transform();
    draw();
    if (renderer) renderer->popMatrix();
}

void CCSpriteBatchNode::draw()
{
    updateQuads();
    if (!CCRenderer::current() || !m_pobTextureAtlas || m_pobTextureAtlas->getTotalQuads() == 0) return;
    // Premultiplied blending is taken as the state already in force, so GL is touched only for a
    // different pair, which is undone afterwards for whatever draws next.
    const bool newBlend = m_blendFunc.src != kBlendPremultiplied.src || m_blendFunc.dst != kBlendPremultiplied.dst;
    if (newBlend) glBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    m_pobTextureAtlas->drawQuads();
    if (newBlend) glBlendFunc(kBlendPremultiplied.src, kBlendPremultiplied.dst);
}

}  // namespace cocos2d

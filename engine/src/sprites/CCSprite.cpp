/*
 * Maintains one textured quad and gets it on screen, either by its own draw call or through a
 * shared batch node. The init methods end in initWithTexture, which resets the state and lets
 * setTexture and setTextureRect fill in blending, texture coordinates and corners. A self-drawn
 * sprite keeps its corners in its own space and relies on the current matrix. A batched one merely
 * marks itself dirty when it changes, and updateTransform later computes corners in the batch's
 * space and writes them to the atlas. Rectangles, offsets and corners are in pixels, node
 * transforms in points.
 */
#include "CCSprite.h"

#include <cstring>
#include <typeinfo>
#include "base/object_util.h"

#include "CCAnimation.h"
#include "CCCommon.h"
#include "CCGL.h"
#include "CCRenderer.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "CCTextureAtlas.h"
#include "CCTextureCache.h"

namespace cocos2d {

namespace {

// Premultiplied texels already carry their alpha in the colour, so the source is added unchanged;
// straight ones have to be multiplied by source alpha while blending.
const ccBlendFunc kBlendPremultiplied = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const ccBlendFunc kBlendStraight = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

CCRect pointsToPixels(const CCRect& r)
{
    const float s = CC_CONTENT_SCALE_FACTOR();
    return CCRect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

}  // namespace

CCSprite::CCSprite()
    : m_pobTextureAtlas(nullptr), m_uAtlasIndex(CCSpriteIndexNotInitialized), m_pobBatchNode(nullptr), m_bDirty(false),
      m_bRecursiveDirty(false), m_bHasChildren(false), m_bUsesBatchNode(false), m_sBlendFunc(kBlendPremultiplied),
      m_pobTexture(nullptr), m_bRectRotated(false), m_nOpacity(255), m_sColor(ccWHITE), m_sColorUnmodified(ccWHITE),
      m_bOpacityModifyRGB(true), m_bFlipX(false), m_bFlipY(false)
{
    std::memset(&m_sQuad, 0, sizeof(m_sQuad));
}

CCSprite::~CCSprite()
{
    // The texture is the one reference the sprite owns here. The batch node and its atlas are
    // plain pointers that are not retained, so they must be detached with useSelfRender before
    // they go away.
    CC_SAFE_RELEASE(m_pobTexture);
}

// ---- factories ----

CCSprite* CCSprite::spriteWithTexture(CCTexture2D* texture)
{
    auto* s = new CCSprite();
    return autoreleased(s, s->initWithTexture(texture));
}

CCSprite* CCSprite::spriteWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    auto* s = new CCSprite();
    return autoreleased(s, s->initWithTexture(texture, rect));
}

CCSprite* CCSprite::spriteWithTexture(CCTexture2D* texture, const CCRect& rect, const CCPoint& offset)
{
    CCSprite* s = spriteWithTexture(texture, rect);
    if (s) {
        const float f = CC_CONTENT_SCALE_FACTOR();
        // Set after the init, which resets the offset to zero. The quad is then laid out again,
        // since the offset moves its corners.
        s->m_obUnflippedOffsetPositionFromCenter = CCPoint(offset.x * f, offset.y * f);
        s->setTextureRectInPixels(s->m_obRectInPixels, false, s->getContentSizeInPixels());
    }
    return s;
}

CCSprite* CCSprite::spriteWithSpriteFrame(CCSpriteFrame* frame)
{
    auto* s = new CCSprite();
    return autoreleased(s, s->initWithSpriteFrame(frame));
}

CCSprite* CCSprite::spriteWithSpriteFrameName(const char* frameName)
{
    auto* s = new CCSprite();
    return autoreleased(s, s->initWithSpriteFrameName(frameName));
}

CCSprite* CCSprite::spriteWithFile(const char* fileName)
{
    auto* s = new CCSprite();
    return autoreleased(s, s->initWithFile(fileName));
}

CCSprite* CCSprite::spriteWithFile(const char* fileName, const CCRect& rect)
{
    auto* s = new CCSprite();
    return autoreleased(s, s->initWithFile(fileName, rect));
}

CCSprite* CCSprite::spriteWithBatchNode(CCSpriteBatchNode* batchNode, const CCRect& rect)
{
    auto* s = new CCSprite();
    return autoreleased(s, s->initWithBatchNode(batchNode, rect));
}

CCSprite* CCSprite::node()
{
    auto* s = new CCSprite();
    return autoreleased(s, s->init());
}

// ---- initialisation ----

bool CCSprite::init()
{
    // Without a texture the rectangle is empty, so the quad has no area until setTextureRect gives
    // it one.
    return initWithTexture(nullptr, CCRectZero);
}

bool CCSprite::initWithTexture(CCTexture2D* texture)
{
    // A texture is required here because its size supplies the rectangle. The overload taking a
    // rectangle accepts nullptr, which init relies on.
    if (!texture) return false;
    const CCSize size = texture->getContentSize();
    return initWithTexture(texture, CCRect(0, 0, size.width, size.height));
}

bool CCSprite::initWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    // Batch state is cleared first: setAnchorPoint and setTexture further down behave differently
    // on a batched sprite, and setTexture would assert that the texture matches the old batch's.
    m_pobTextureAtlas = nullptr;
    m_pobBatchNode = nullptr;
    m_bDirty = m_bRecursiveDirty = false;
    m_bUsesBatchNode = false;
    m_uAtlasIndex = CCSpriteIndexNotInitialized;
    m_bOpacityModifyRGB = true;
    m_nOpacity = 255;
    m_sColor = m_sColorUnmodified = ccWHITE;
    m_sBlendFunc = kBlendPremultiplied;
    m_bFlipX = m_bFlipY = false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_obOffsetPositionInPixels = CCPointZero;
    m_obUnflippedOffsetPositionFromCenter = CCPointZero;
    m_bHasChildren = false;

    std::memset(&m_sQuad, 0, sizeof(m_sQuad));
    // White is written directly because setTexture reaches updateColor just when the colour mode
    // changes. Otherwise the zeroed quad would stay transparent black.
    const ccColor4B white = {255, 255, 255, 255};
    m_sQuad.bl.colors = m_sQuad.br.colors = m_sQuad.tl.colors = m_sQuad.tr.colors = white;

    setTexture(texture);
    // Comes after setTexture, as the texture coordinates are fractions of the texture's size.
    setTextureRect(rect);
    return true;
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* frame)
{
    if (!frame) return false;
    if (!initWithTexture(frame->getTexture(), frame->getRect())) return false;
    // The init used the plain rectangle; this adds what it cannot express: the frame's rotation,
    // its trim offset and its original size.
    setDisplayFrame(frame);
    return true;
}

bool CCSprite::initWithSpriteFrameName(const char* frameName)
{
    if (!frameName) return false;
    // If the cache yields nullptr for the name, initWithSpriteFrame turns that into a failed init.
    return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName));
}

bool CCSprite::initWithFile(const char* fileName)
{
    CCTexture2D* texture = fileName ? CCTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    return texture && initWithTexture(texture);
}

bool CCSprite::initWithFile(const char* fileName, const CCRect& rect)
{
    CCTexture2D* texture = fileName ? CCTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    return texture && initWithTexture(texture, rect);
}

bool CCSprite::initWithBatchNode(CCSpriteBatchNode* batchNode, const CCRect& rect)
{
    if (!batchNode || !initWithTexture(batchNode->getTexture(), rect)) return false;
    // Must follow the init, which clears the batch pointers again.
    useBatchNode(batchNode);
    return true;
}

bool CCSprite::initWithBatchNodeRectInPixels(CCSpriteBatchNode* batchNode, const CCRect& rect)
{
    if (!batchNode || !initWithTexture(batchNode->getTexture())) return false;
    // Replaces the full-texture rectangle set by the init. It takes pixels, so no content scale is
    // applied.
    setTextureRectInPixels(rect, false, rect.size);
    useBatchNode(batchNode);
    return true;
}

// ---- batch use ----

void CCSprite::useSelfRender()
{
    m_uAtlasIndex = CCSpriteIndexNotInitialized;
    m_bUsesBatchNode = false;
    m_pobTextureAtlas = nullptr;
    m_pobBatchNode = nullptr;
    m_bDirty = m_bRecursiveDirty = false;
    // While batched, the corners were in the batch's space. They are rebuilt in the sprite's own
    // space, because draw leaves the transform to the matrix.
    const float x1 = m_obOffsetPositionInPixels.x, y1 = m_obOffsetPositionInPixels.y;
    const float x2 = x1 + m_obRectInPixels.size.width, y2 = y1 + m_obRectInPixels.size.height;
    m_sQuad.bl.vertices = {x1, y1, 0};
    m_sQuad.br.vertices = {x2, y1, 0};
    m_sQuad.tl.vertices = {x1, y2, 0};
    m_sQuad.tr.vertices = {x2, y2, 0};
}

void CCSprite::useBatchNode(CCSpriteBatchNode* batchNode)
{
    if (!batchNode) {
        useSelfRender();
        return;
    }
    m_bUsesBatchNode = true;
    m_pobTextureAtlas = batchNode->getTextureAtlas();
    m_pobBatchNode = batchNode;
    // No quad is written yet; the flags leave that to the next updateTransform, which needs an
    // atlas index to write to.
    m_bDirty = m_bRecursiveDirty = true;
}

void CCSprite::setBatchRecursively(CCSpriteBatchNode* batch)
{
    if (batch)
        useBatchNode(batch);
    else
        useSelfRender();
    // Sprite descendants switch together with their parent, so a subtree is not split between a
    // batch and self-drawing. Children that are not sprites are passed over.
    if (!m_pChildren) return;
    for (CCObject* o : *m_pChildren) {
        if (auto* child = dynamic_cast<CCSprite*>(o)) child->setBatchRecursively(batch);
    }
}

void CCSprite::markBatchOrderDirty()
{
    if (m_bUsesBatchNode && m_pobBatchNode) m_pobBatchNode->setOrderDirty();
}

void CCSprite::setDirtyRecursively(bool dirty)
{
    // Corners in batch space depend on the ancestors' transforms, so a change here makes the
    // descendants' quads stale too.
    m_bDirty = m_bRecursiveDirty = dirty;
    if (!m_bHasChildren || !m_pChildren) return;
    for (CCObject* o : *m_pChildren) {
        if (auto* child = dynamic_cast<CCSprite*>(o)) child->setDirtyRecursively(dirty);
    }
}

// Self-drawn sprites need no marking, as the matrix carries their movement. A set
// m_bRecursiveDirty is taken to mean that the subtree is already marked, so moving, turning and
// scaling in one frame walks the children once. The do-while makes the macro act as a single
// statement.
#define KC_SET_DIRTY_RECURSIVELY()                         \
    do {                                                   \
        if (m_bUsesBatchNode && !m_bRecursiveDirty) {      \
            m_bDirty = m_bRecursiveDirty = true;           \
            if (m_bHasChildren) setDirtyRecursively(true); \
        }                                                  \
    } while (0)

void CCSprite::updateTransform()
{
    if (!m_bUsesBatchNode) return;

    // Hidden sprites (or sprites under a hidden sprite) get an empty quad.
    bool hidden = !m_bIsVisible;
    // The search ends at the first hidden ancestor or at the batch node, whose own visibility is
    // not considered here.
    for (CCNode* p = m_pParent; !hidden && p && p != m_pobBatchNode; p = p->getParent()) {
        hidden = !p->getIsVisible();
    }
    if (hidden) {
        // Collapsing the corners into one point hides the sprite while it keeps its slot, so no
        // other sprite's index has to change.
        m_sQuad.bl.vertices = m_sQuad.br.vertices = m_sQuad.tl.vertices = m_sQuad.tr.vertices = {0, 0, 0};
    } else {
        // Own transform, then the sprite ancestors' up to the batch, in points.
        CCAffineTransform t = nodeToParentTransform();
        // The sprite's own transform applies first, then each ancestor's outwards: a child at x 10
        // under a parent at x 100 ends up at 110 if neither is scaled or turned.
        for (CCNode* p = m_pParent; p && p != m_pobBatchNode; p = p->getParent()) {
            t = CCAffineTransformConcat(t, p->nodeToParentTransform());
        }
        const float s = CC_CONTENT_SCALE_FACTOR();
        // The corners are already in pixels, so just the translation needs converting from points.
        t.tx *= s;
        t.ty *= s;
        const float x1 = m_obOffsetPositionInPixels.x, y1 = m_obOffsetPositionInPixels.y;
        const float x2 = x1 + m_obRectInPixels.size.width, y2 = y1 + m_obRectInPixels.size.height;
        // Applies the 2D transform to x and y, while z is this sprite's own vertex z; an
        // ancestor's is not added.
        auto apply = [&t, this](float x, float y) {
            return ccVertex3F{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty, m_fVertexZ};
        };
        m_sQuad.bl.vertices = apply(x1, y1);
        m_sQuad.br.vertices = apply(x2, y1);
        m_sQuad.tl.vertices = apply(x1, y2);
        m_sQuad.tr.vertices = apply(x2, y2);
    }
    // The bounds check keeps a sprite without a valid slot from writing outside the atlas.
    if (m_pobTextureAtlas && m_uAtlasIndex < m_pobTextureAtlas->getCapacity()) {
        m_pobTextureAtlas->updateQuad(&m_sQuad, m_uAtlasIndex);
    }
    m_bDirty = m_bRecursiveDirty = false;
}

// ---- drawing ----

void CCSprite::draw()
{
    // A batched sprite's corners are in batch space and are drawn from the atlas; drawing them
    // here as well would apply the transform twice.
    if (m_bUsesBatchNode || !CCRenderer::current()) return;
    // Other drawing code expects premultiplied blending as the current state, so a different
    // function is set for this call and then undone.
    const bool newBlend = m_sBlendFunc.src != kBlendPremultiplied.src || m_sBlendFunc.dst != kBlendPremultiplied.dst;
    if (newBlend) glBlendFunc(m_sBlendFunc.src, m_sBlendFunc.dst);
    ccGLBindTexture2D(m_pobTexture ? m_pobTexture->getName() : 0);
    const GLsizei stride = sizeof(ccV3F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(&m_sQuad);
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(ccV3F_C4B_T2F, vertices));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(ccV3F_C4B_T2F, colors));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(ccV3F_C4B_T2F, texCoords));
    // The strip uses the quad's memory order of top left, bottom left, top right, bottom right,
    // which gives two triangles sharing the diagonal.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ccCountDrawCall();
    if (newBlend) glBlendFunc(kBlendPremultiplied.src, kBlendPremultiplied.dst);
}

CCNode::BatchRole CCSprite::batchRole()
{
    // Skipping covers the children as well, since the collector does not descend into a skipped
    // node.
    if (!m_bIsVisible) return kBatchSkip;
    // The exact type is tested because a subclass may draw something else, which would be lost if
    // its quad alone were taken. A non-zero vertex z also needs the sprite's own visit, as the
    // collector transforms x and y alone.
    const bool plain = typeid(*this) == typeid(CCSprite) && !m_bUsesBatchNode && m_fVertexZ == 0.f;
    return plain ? kBatchQuad : kBatchOwn;
}

// ---- tree ----

void CCSprite::addChild(CCNode* child)
{
    addChild(child, child ? child->getZOrder() : 0, child ? child->getTag() : 0);
}

void CCSprite::addChild(CCNode* child, int zOrder)
{
    addChild(child, zOrder, child ? child->getTag() : 0);
}

void CCSprite::addChild(CCNode* child, int zOrder, int tag)
{
    CCAssert(child != nullptr, "Argument must be non-NULL");
    // A batch draws its quads from one atlas texture, so a child has to be a sprite using that
    // same texture.
    if (m_bUsesBatchNode) {
        auto* sprite = dynamic_cast<CCSprite*>(child);
        CCAssert(sprite != nullptr, "CCSprite only supports CCSprites as children when using CCSpriteBatchNode");
        CCAssert(sprite->getTexture() == m_pobTextureAtlas->getTexture(), "CCSprite is not using the same texture id");
    }
    CCNode::addChild(child, zOrder, tag);
    if (m_bUsesBatchNode) {
        // The cast is backed by the type check above. The whole subtree joins, since the new child
        // may bring children of its own.
        static_cast<CCSprite*>(child)->setBatchRecursively(m_pobBatchNode);
        markBatchOrderDirty();
    }
    m_bHasChildren = true;
}

void CCSprite::removeChild(CCNode* child, bool cleanup)
{
    if (m_bUsesBatchNode) {
        if (auto* sprite = dynamic_cast<CCSprite*>(child)) {
            // Done before the base class removes the child, which may drop the last reference to
            // it. Outside the batch the child needs corners in its own space again.
            sprite->setBatchRecursively(nullptr);
            markBatchOrderDirty();
        }
    }
    CCNode::removeChild(child, cleanup);
    // Recounted instead of cleared, as siblings may remain.
    m_bHasChildren = getChildrenCount() > 0;
}

void CCSprite::removeAllChildrenWithCleanup(bool cleanup)
{
    if (m_bUsesBatchNode && m_pChildren) {
        // Runs while the list is still filled; after the base call there would be no children left
        // to detach.
        for (CCObject* o : *m_pChildren) {
            if (auto* sprite = dynamic_cast<CCSprite*>(o)) sprite->setBatchRecursively(nullptr);
        }
        markBatchOrderDirty();
    }
    CCNode::removeAllChildrenWithCleanup(cleanup);
    m_bHasChildren = false;
}

void CCSprite::reorderChild(CCNode* child, int zOrder)
{
    // An unchanged z order returns early, which avoids having the batch sort again for nothing.
    if (child && zOrder == child->getZOrder()) return;
    CCNode::reorderChild(child, zOrder);
    markBatchOrderDirty();
}

// ---- properties ----

void CCSprite::setPosition(const CCPoint& pos)
{
    // The base class stores the value and the macro marks the batched quad as stale. The setters
    // below follow the same pattern.
    CCNode::setPosition(pos);
    KC_SET_DIRTY_RECURSIVELY();
}

void CCSprite::setRotation(float rotation)
{
    CCNode::setRotation(rotation);
    KC_SET_DIRTY_RECURSIVELY();
}

void CCSprite::setScaleX(float scaleX)
{
    CCNode::setScaleX(scaleX);
    KC_SET_DIRTY_RECURSIVELY();
}

void CCSprite::setScaleY(float scaleY)
{
    CCNode::setScaleY(scaleY);
    KC_SET_DIRTY_RECURSIVELY();
}

void CCSprite::setScale(float scale)
{
    CCNode::setScale(scale);
    KC_SET_DIRTY_RECURSIVELY();
}

void CCSprite::setVertexZ(float vertexZ)
{
    CCNode::setVertexZ(vertexZ);
    KC_SET_DIRTY_RECURSIVELY();
}

void CCSprite::setAnchorPoint(const CCPoint& anchor)
{
    CCNode::setAnchorPoint(anchor);
    KC_SET_DIRTY_RECURSIVELY();
}

void CCSprite::setIsRelativeAnchorPoint(bool relative)
{
    CCAssert(!m_bUsesBatchNode, "relativeTransformAnchor is invalid in CCSprite");
    CCNode::setIsRelativeAnchorPoint(relative);
}

void CCSprite::setIsVisible(bool visible)
{
    CCNode::setIsVisible(visible);
    // updateTransform looks at the ancestors' visibility, so descendants have to be marked along
    // with this sprite.
    KC_SET_DIRTY_RECURSIVELY();
}

void CCSprite::setFlipX(bool flip)
{
    if (m_bFlipX == flip) return;
    m_bFlipX = flip;
    // Flipping affects both the texture coordinates and the trim offset, so the full layout is
    // redone. The content size is passed back as the untrimmed size and so stays unchanged.
    setTextureRectInPixels(m_obRectInPixels, m_bRectRotated, getContentSizeInPixels());
}

void CCSprite::setFlipY(bool flip)
{
    if (m_bFlipY == flip) return;
    m_bFlipY = flip;
    setTextureRectInPixels(m_obRectInPixels, m_bRectRotated, getContentSizeInPixels());
}

// ---- texture rectangle ----

void CCSprite::setContentSizeInPixels(const CCSize& size)
{
    const float s = CC_CONTENT_SCALE_FACTOR();
    setContentSize(CCSize(size.width / s, size.height / s));
}

void CCSprite::setTextureRect(const CCRect& rect)
{
    const CCRect px = pointsToPixels(rect);
    // Passing the rectangle's own size as the untrimmed size means no trim margin, and any earlier
    // rotation is dropped.
    setTextureRectInPixels(px, false, px.size);
}

void CCSprite::setTextureRectInPixels(const CCRect& rect, bool rotated, const CCSize& untrimmedSize)
{
    const float s = CC_CONTENT_SCALE_FACTOR();
    m_obRectInPixels = rect;
    m_obRect = CCRect(rect.origin.x / s, rect.origin.y / s, rect.size.width / s, rect.size.height / s);
    // Must be set before updateTextureCoords, which chooses its corner mapping by it.
    m_bRectRotated = rotated;
    setContentSizeInPixels(untrimmedSize);
    updateTextureCoords(rect);

    // The stored offset is from centre to centre; it is mirrored under a flip and then turned into
    // the position of the lower left corner. A frame of 100 x 60 trimmed to 40 x 20 with offset
    // (5, 0) starts at x = 5 + 30 = 35, y = 20; with m_bFlipX x becomes -5 + 30 = 25.
    CCPoint relative = m_obUnflippedOffsetPositionFromCenter;
    if (m_bFlipX) relative.x = -relative.x;
    if (m_bFlipY) relative.y = -relative.y;
    m_obOffsetPositionInPixels.x = relative.x + (untrimmedSize.width - rect.size.width) / 2.f;
    m_obOffsetPositionInPixels.y = relative.y + (untrimmedSize.height - rect.size.height) / 2.f;

    // Corners of a batched sprite depend on transforms too, so they are left to updateTransform.
    // The texture coordinates above are already updated in the quad.
    if (m_bUsesBatchNode) {
        m_bDirty = true;
        if (m_bHasChildren) setDirtyRecursively(true);
        return;
    }
    const float x1 = m_obOffsetPositionInPixels.x, y1 = m_obOffsetPositionInPixels.y;
    const float x2 = x1 + rect.size.width, y2 = y1 + rect.size.height;
    m_sQuad.bl.vertices = {x1, y1, 0};
    m_sQuad.br.vertices = {x2, y1, 0};
    m_sQuad.tl.vertices = {x1, y2, 0};
    m_sQuad.tr.vertices = {x2, y2, 0};
}

void CCSprite::updateTextureCoords(const CCRect& rect)
{
    CCTexture2D* tex = m_bUsesBatchNode && m_pobTextureAtlas ? m_pobTextureAtlas->getTexture() : m_pobTexture;
    if (!tex) return;
    // Coordinates are fractions of the texture's full pixel size: in a texture 256 wide, a region
    // at x 64 with width 32 spans 0.25 to 0.375.
    const float w = static_cast<float>(tex->getPixelsWide());
    const float h = static_cast<float>(tex->getPixelsHigh());
    if (m_bRectRotated) {
        // The region lies turned clockwise: rect.height texels wide, rect.width high.
        float left = rect.origin.x / w;
        // The rectangle keeps the size of the upright image, so height and width change places. In
        // a 100 x 100 texture, a 30 x 10 frame at the origin spans 0.1 across and 0.3 down.
        float right = (rect.origin.x + rect.size.height) / w;
        float top = rect.origin.y / h;
        float bottom = (rect.origin.y + rect.size.width) / h;
        // The sprite's horizontal axis runs along the texture's vertical one here, so a flip in x
        // swaps top and bottom, and a flip in y swaps left and right.
        if (m_bFlipX) std::swap(top, bottom);
        if (m_bFlipY) std::swap(left, right);
        m_sQuad.bl.texCoords = {left, top};
        m_sQuad.br.texCoords = {left, bottom};
        m_sQuad.tl.texCoords = {right, top};
        m_sQuad.tr.texCoords = {right, bottom};
    } else {
        float left = rect.origin.x / w;
        float right = (rect.origin.x + rect.size.width) / w;
        float top = rect.origin.y / h;
        float bottom = (rect.origin.y + rect.size.height) / h;
        if (m_bFlipX) std::swap(left, right);
        if (m_bFlipY) std::swap(top, bottom);
        m_sQuad.bl.texCoords = {left, bottom};
        m_sQuad.br.texCoords = {right, bottom};
        m_sQuad.tl.texCoords = {left, top};
        m_sQuad.tr.texCoords = {right, top};
    }
}

// ---- frames and texture ----

void CCSprite::setDisplayFrame(CCSpriteFrame* frame)
{
    if (!frame) return;
    // Stored first because setTextureRectInPixels reads it to place the corners.
    m_obUnflippedOffsetPositionFromCenter = frame->getOffsetInPixels();
    CCTexture2D* texture = frame->getTexture();
    // Has to precede the rectangle, since the texture coordinates are computed against the new
    // texture's size.
    if (texture != m_pobTexture) setTexture(texture);
    m_bRectRotated = frame->isRotated();
    setTextureRectInPixels(frame->getRectInPixels(), frame->isRotated(), frame->getOriginalSizeInPixels());
}

bool CCSprite::isFrameDisplayed(CCSpriteFrame* frame)
{
    if (!frame) return false;
    const CCRect r = frame->getRectInPixels();
    // Compares by content, not by frame pointer, so a different frame object describing the same
    // region counts as displayed.
    return CCRect::CCRectEqualToRect(r, m_obRectInPixels) && frame->getTexture() == m_pobTexture &&
           frame->isRotated() == m_bRectRotated && frame->getOffsetInPixels() == m_obUnflippedOffsetPositionFromCenter;
}

CCSpriteFrame* CCSprite::displayedFrame()
{
    return CCSpriteFrame::frameWithTexture(m_pobTexture, m_obRectInPixels, m_bRectRotated,
                                           m_obUnflippedOffsetPositionFromCenter, getContentSizeInPixels());
}

void CCSprite::setDisplayFrameWithAnimationName(const char* animationName, int frameIndex)
{
    CCAnimation* animation =
        animationName ? CCAnimationCache::sharedAnimationCache()->animationByName(animationName) : nullptr;
    CCAssert(animation != nullptr, "CCSprite#setDisplayFrameWithAnimationName: Frame not found");
    CCSpriteFrame* frame = animation->getFrames()->getObjectAtIndex(static_cast<unsigned int>(frameIndex));
    CCAssert(frame != nullptr, "CCSprite#setDisplayFrame. Invalid frame");
    setDisplayFrame(frame);
}

void CCSprite::setTexture(CCTexture2D* texture)
{
    CCAssert(!m_bUsesBatchNode || !m_pobTextureAtlas || texture == m_pobTextureAtlas->getTexture(),
             "CCSprite: Batched sprites should use the same texture as the batchnode");
    if (m_pobTexture == texture) return;
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pobTexture);
    m_pobTexture = texture;
    // The new texture may store alpha differently, so blend function and colour mode are derived
    // again; a blend function set by hand is replaced.
    updateBlendFunc();
}

void CCSprite::updateBlendFunc()
{
    // Having no texture counts as premultiplied, which agrees with the constructor's defaults.
    if (!m_pobTexture || m_pobTexture->getHasPremultipliedAlpha()) {
        m_sBlendFunc = kBlendPremultiplied;
        setIsOpacityModifyRGB(true);
    } else {
        m_sBlendFunc = kBlendStraight;
        setIsOpacityModifyRGB(false);
    }
}

// ---- colour ----

void CCSprite::updateColor()
{
    const ccColor4B c = {m_sColor.r, m_sColor.g, m_sColor.b, m_nOpacity};
    m_sQuad.bl.colors = m_sQuad.br.colors = m_sQuad.tl.colors = m_sQuad.tr.colors = c;
    // Colours are part of the quad in the atlas, so it has to be written again. Children are not
    // marked, because they do not inherit the colour.
    if (m_bUsesBatchNode) m_bDirty = true;
}

void CCSprite::setOpacity(unsigned char opacity)
{
    m_nOpacity = opacity;
    // Starts from the unscaled colour, so repeated fades do not darken it for good. m_nOpacity
    // must already hold the new value, as setColor scales by it.
    if (m_bOpacityModifyRGB) setColor(m_sColorUnmodified);
    // Needed when the RGB is not scaled: setColor is not called then, and the new alpha would not
    // reach the quad.
    updateColor();
}

void CCSprite::setColor(const ccColor3B& color)
{
    // The argument may refer to m_sColorUnmodified itself; that works because just m_sColor is
    // scaled below. A red of 100 at opacity 128 gives 100 * 128 / 255 = 50.
    m_sColor = m_sColorUnmodified = color;
    if (m_bOpacityModifyRGB) {
        m_sColor.r = static_cast<uint8_t>(color.r * m_nOpacity / 255);
        m_sColor.g = static_cast<uint8_t>(color.g * m_nOpacity / 255);
        m_sColor.b = static_cast<uint8_t>(color.b * m_nOpacity / 255);
    }
    updateColor();
}

void CCSprite::setIsOpacityModifyRGB(bool value)
{
    const ccColor3B old = m_sColorUnmodified;
    if (m_bOpacityModifyRGB == value) return;
    m_bOpacityModifyRGB = value;
    // Runs for both directions of the switch: turning the mode on scales the RGB by opacity, and
    // turning it off brings back the unscaled colour.
    setColor(old);
}

}  // namespace cocos2d

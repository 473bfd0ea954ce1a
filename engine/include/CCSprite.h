#pragma once
#include "CCNode.h"
#include "CCProtocols.h"
#include "ccTypes.h"

namespace cocos2d {

class CCSpriteBatchNode;
class CCSpriteFrame;
class CCTexture2D;
class CCTextureAtlas;

enum {
    // A sprite not (yet) placed in a batch's atlas.
    CCSpriteIndexNotInitialized = 0xffffffff,
};

// A textured quad. Drawn by itself (draw() in the node's space, pixels) or through a
// CCSpriteBatchNode, where updateTransform() computes its quad in the batch's space.
// Trimmed frames keep the untrimmed size as content size and place the quad at the
// frame's offset; rotated frames read their texels turned.
class CCSprite : public CCNode, public CCRGBAProtocol, public CCFlipProtocol {
public:
    CCSprite();
    ~CCSprite() override;

    static CCSprite* spriteWithTexture(CCTexture2D* texture);
    static CCSprite* spriteWithTexture(CCTexture2D* texture, const CCRect& rect);
    static CCSprite* spriteWithTexture(CCTexture2D* texture, const CCRect& rect, const CCPoint& offset);
    static CCSprite* spriteWithSpriteFrame(CCSpriteFrame* frame);
    static CCSprite* spriteWithSpriteFrameName(const char* frameName);
    static CCSprite* spriteWithFile(const char* fileName);
    static CCSprite* spriteWithFile(const char* fileName, const CCRect& rect);
    static CCSprite* spriteWithBatchNode(CCSpriteBatchNode* batchNode, const CCRect& rect);
    static CCSprite* node();

    bool init() override;
    virtual bool initWithTexture(CCTexture2D* texture);
    virtual bool initWithTexture(CCTexture2D* texture, const CCRect& rect);
    virtual bool initWithSpriteFrame(CCSpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const char* frameName);
    virtual bool initWithFile(const char* fileName);
    virtual bool initWithFile(const char* fileName, const CCRect& rect);
    virtual bool initWithBatchNode(CCSpriteBatchNode* batchNode, const CCRect& rect);
    virtual bool initWithBatchNodeRectInPixels(CCSpriteBatchNode* batchNode, const CCRect& rect);

    // Drawing
    void draw() override;
    // A quad for ordered batches only for exact CCSprites that draw by themselves.
    BatchRole batchRole() override;
    // Recomputes the quad in the batch's space and writes it to the atlas (batch use).
    virtual void updateTransform();
    // Draws by itself again.
    void useSelfRender();
    // Takes its quads to the batch's atlas; the sprite need not be a child of the batch.
    void useBatchNode(CCSpriteBatchNode* batchNode);

    // Tree (children of batched sprites must be sprites of the same texture)
    void addChild(CCNode* child) override;
    void addChild(CCNode* child, int zOrder) override;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(CCNode* child, int zOrder) override;

    // Properties that move the quad
    void setPosition(const CCPoint& pos) override;
    void setRotation(float rotation) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setVertexZ(float vertexZ) override;
    void setAnchorPoint(const CCPoint& anchor) override;
    void setIsRelativeAnchorPoint(bool relative) override;
    void setIsVisible(bool visible) override;

    // Frame and texture
    void setTextureRect(const CCRect& rect);
    void setTextureRectInPixels(const CCRect& rect, bool rotated, const CCSize& untrimmedSize);
    const CCRect& getTextureRect() const { return m_obRect; }
    const CCRect& getTextureRectInPixels() const { return m_obRectInPixels; }
    bool isTextureRectRotated() const { return m_bRectRotated; }
    virtual void setDisplayFrame(CCSpriteFrame* frame);
    virtual bool isFrameDisplayed(CCSpriteFrame* frame);
    // A new autoreleased frame of what is shown.
    virtual CCSpriteFrame* displayedFrame();
    // Frame index of a cached animation (CCAnimationCache).
    void setDisplayFrameWithAnimationName(const char* animationName, int frameIndex);
    virtual void setTexture(CCTexture2D* texture);
    virtual CCTexture2D* getTexture() { return m_pobTexture; }
    const ccBlendFunc& getBlendFunc() const { return m_sBlendFunc; }
    void setBlendFunc(const ccBlendFunc& blend) { m_sBlendFunc = blend; }

    // Quad and batch state
    const ccV3F_C4B_T2F_Quad& getQuad() const { return m_sQuad; }
    bool isUsesBatchNode() const { return m_bUsesBatchNode; }
    void setUsesSpriteBatchNode(bool uses) { m_bUsesBatchNode = uses; }
    CCSpriteBatchNode* getSpriteBatchNode() { return m_pobBatchNode; }
    void setSpriteBatchNode(CCSpriteBatchNode* batch) { m_pobBatchNode = batch; }
    CCTextureAtlas* getTextureAtlas() { return m_pobTextureAtlas; }
    void setTextureAtlas(CCTextureAtlas* atlas) { m_pobTextureAtlas = atlas; }
    unsigned int getAtlasIndex() const { return m_uAtlasIndex; }
    void setAtlasIndex(unsigned int index) { m_uAtlasIndex = index; }
    bool isDirty() const { return m_bDirty; }
    void setDirty(bool dirty) { m_bDirty = dirty; }
    const CCPoint& getOffsetPositionInPixels() const { return m_obOffsetPositionInPixels; }
    // Marks this sprite and its sprite children for a new quad.
    void setDirtyRecursively(bool dirty);
    // Batch use for this sprite and its sprite descendants (null: self render).
    void setBatchRecursively(CCSpriteBatchNode* batch);

    // CCFlipProtocol
    void setFlipX(bool flip) override;
    void setFlipY(bool flip) override;
    bool isFlipX() override { return m_bFlipX; }
    bool isFlipY() override { return m_bFlipY; }

    // CCRGBAProtocol
    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_sColorUnmodified; }
    unsigned char getOpacity() override { return m_nOpacity; }
    void setOpacity(unsigned char opacity) override;
    void setIsOpacityModifyRGB(bool value) override;
    bool getIsOpacityModifyRGB() override { return m_bOpacityModifyRGB; }

protected:
    void updateTextureCoords(const CCRect& rectInPixels);
    void updateBlendFunc();
    void updateColor();
    void markBatchOrderDirty();
    void setContentSizeInPixels(const CCSize& size);

    CCTextureAtlas* m_pobTextureAtlas;
    unsigned int m_uAtlasIndex;
    CCSpriteBatchNode* m_pobBatchNode;
    bool m_bDirty;
    bool m_bRecursiveDirty;
    bool m_bHasChildren;
    bool m_bUsesBatchNode;

    ccBlendFunc m_sBlendFunc;
    CCTexture2D* m_pobTexture;

    CCRect m_obRect;
    CCRect m_obRectInPixels;
    bool m_bRectRotated;
    CCPoint m_obOffsetPositionInPixels;
    CCPoint m_obUnflippedOffsetPositionFromCenter;

    ccV3F_C4B_T2F_Quad m_sQuad;

    unsigned char m_nOpacity;
    ccColor3B m_sColor;
    ccColor3B m_sColorUnmodified;
    bool m_bOpacityModifyRGB;

    bool m_bFlipX;
    bool m_bFlipY;
};

}  // namespace cocos2d

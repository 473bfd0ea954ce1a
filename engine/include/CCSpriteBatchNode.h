#pragma once
#include <vector>

#include "CCNode.h"
#include "ccTypes.h"

namespace cocos2d {

class CCSprite;
class CCTexture2D;
class CCTextureAtlas;

// Draws all its sprite descendants (one texture) with one draw call. Children are
// not visited one by one; their quads live in the batch's atlas in drawing order
// (z order, depth first, negative z before the parent).
class CCSpriteBatchNode : public CCNode {
public:
    static const unsigned int kDefaultCapacity = 29;

    CCSpriteBatchNode();
    ~CCSpriteBatchNode() override;

    static CCSpriteBatchNode* batchNodeWithTexture(CCTexture2D* texture);
    static CCSpriteBatchNode* batchNodeWithTexture(CCTexture2D* texture, unsigned int capacity);
    static CCSpriteBatchNode* batchNodeWithFile(const char* fileImage);
    static CCSpriteBatchNode* batchNodeWithFile(const char* fileImage, unsigned int capacity);
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);
    bool initWithFile(const char* fileImage, unsigned int capacity);

    void visit() override;
    void draw() override;

    void addChild(CCNode* child) override;
    void addChild(CCNode* child, int zOrder) override;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(CCNode* child, int zOrder) override;
    void removeChildAtIndex(unsigned int index, bool cleanup);

    CCTextureAtlas* getTextureAtlas() { return m_pobTextureAtlas; }
    void setTextureAtlas(CCTextureAtlas* atlas);
    CCTexture2D* getTexture();
    void setTexture(CCTexture2D* texture);
    const ccBlendFunc& getBlendFunc() const { return m_blendFunc; }
    void setBlendFunc(const ccBlendFunc& blend) { m_blendFunc = blend; }

    // Sprite descendants in atlas order (brought up to date first).
    const std::vector<CCSprite*>& getDescendants();
    void increaseAtlasCapacity();
    // A descendant was added, removed or reordered: the atlas order is rebuilt before drawing.
    void setOrderDirty() { m_bOrderDirty = true; }
    // Brings every quad of the atlas up to date.
    void updateQuads();

private:
    void collect(CCSprite* sprite);
    void updateBlendFunc();

    CCTextureAtlas* m_pobTextureAtlas;
    ccBlendFunc m_blendFunc;
    std::vector<CCSprite*> m_descendants;
    bool m_bOrderDirty;
};

}  // namespace cocos2d

#pragma once
#include "CCAffineTransform.h"
#include "CCArray.h"
#include "CCGeometry.h"
#include "CCObject.h"
#include "ccTypes.h"

namespace cocos2d {

class CCAction;
class CCTouch;

enum {
    kCCNodeTagInvalid = -1,
};

// The base of the scene graph: a node with children ordered by z, a tag, a
// position/anchor/scale/rotation transform, actions and scheduled selectors.
//
// Children are kept sorted by z; a new child goes after every child with a z
// less than or equal to its own, so equal z keeps insertion order. visit() draws
// the children with z < 0, then the node itself (draw()), then the rest.
// Transforms are computed in points; the renderer gets them in pixels.
class CCNode : public CCObject {
public:
    CCNode();
    ~CCNode() override;

    static CCNode* node();
    virtual bool init() { return true; }

    // Tree
    virtual void addChild(CCNode* child);
    virtual void addChild(CCNode* child, int zOrder);
    virtual void addChild(CCNode* child, int zOrder, int tag);
    void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(CCNode* child, bool cleanup);
    void removeChildByTag(int tag, bool cleanup);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Moves a child to a new z (after every sibling with z <= the new one).
    virtual void reorderChild(CCNode* child, int zOrder);
    CCNode* getChildByTag(int tag);
    // Null until the first child is added.
    CCArray* getChildren() { return m_pChildren; }
    unsigned int getChildrenCount() const { return m_pChildren ? m_pChildren->count() : 0; }
    CCNode* getParent() { return m_pParent; }
    virtual void setParent(CCNode* parent) { m_pParent = parent; }

    // Lifecycle
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    // Stops all actions and schedules of this node and its children.
    virtual void cleanup();

    // Drawing (see CCRenderer.h)
    virtual void draw();
    virtual void visit();
    // Applies this node's transform to the renderer's current matrix.
    virtual void transform();
    // Applies the transforms of the ancestors and this node (for drawing outside visit).
    void transformAncestors();
    // How an ordered quad batch (CCOrderedQuadBatch) takes the node in its draw pass: not at
    // all (visit() would draw nothing), its children in its place (it draws nothing itself and
    // visit() is the plain one), its sprite quad and children, or by its own visit().
    // Only an exact CCNode takes the children's role by default.
    enum BatchRole { kBatchSkip, kBatchChildren, kBatchQuad, kBatchOwn };
    virtual BatchRole batchRole();

    // Properties
    virtual int getZOrder() { return m_nZOrder; }
    virtual float getVertexZ() { return m_fVertexZ; }
    virtual void setVertexZ(float z) { m_fVertexZ = z; }
    virtual float getRotation() { return m_fRotation; }
    virtual void setRotation(float degrees);
    // Asserts that scaleX equals scaleY.
    virtual float getScale();
    virtual void setScale(float scale);
    virtual float getScaleX() { return m_fScaleX; }
    virtual void setScaleX(float scaleX);
    virtual float getScaleY() { return m_fScaleY; }
    virtual void setScaleY(float scaleY);
    virtual const CCPoint& getPosition() { return m_tPosition; }
    virtual void setPosition(const CCPoint& position);
    void setPosition(float x, float y) { setPosition(CCPoint(x, y)); }
    CCPoint getPositionInPixels();
    void setPositionInPixels(const CCPoint& position);
    virtual bool getIsVisible() { return m_bIsVisible; }
    virtual void setIsVisible(bool visible) { m_bIsVisible = visible; }
    virtual const CCPoint& getAnchorPoint() { return m_tAnchorPoint; }
    virtual void setAnchorPoint(const CCPoint& anchor);
    const CCPoint& getAnchorPointInPoints() { return m_tAnchorPointInPoints; }
    CCPoint getAnchorPointInPixels();
    virtual const CCSize& getContentSize() { return m_tContentSize; }
    virtual void setContentSize(const CCSize& size);
    CCSize getContentSizeInPixels();
    virtual bool getIsRunning() { return m_bIsRunning; }
    // When false, the anchor point does not move the node's origin (layers and scenes).
    virtual bool getIsRelativeAnchorPoint() { return m_bIsRelativeAnchorPoint; }
    virtual void setIsRelativeAnchorPoint(bool relative);
    virtual int getTag() { return m_nTag; }
    virtual void setTag(int tag) { m_nTag = tag; }
    virtual void* getUserData() { return m_pUserData; }
    virtual void setUserData(void* data) { m_pUserData = data; }

    // The node's rectangle in its parent's coordinates.
    CCRect boundingBox();
    CCRect boundingBoxInPixels();

    // Actions
    CCAction* runAction(CCAction* action);
    void stopAllActions();
    void stopAction(CCAction* action);
    void stopActionByTag(int tag);
    CCAction* getActionByTag(int tag);
    unsigned int numberOfRunningActions();

    // Schedules (paused while the node is not running)
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, ccTime interval);
    void unschedule(SEL_SCHEDULE selector);
    void unscheduleAllSelectors();
    void resumeSchedulerAndActions();
    void pauseSchedulerAndActions();

    // Transforms, in points
    virtual CCAffineTransform nodeToParentTransform();
    virtual CCAffineTransform parentToNodeTransform();
    virtual CCAffineTransform nodeToWorldTransform();
    virtual CCAffineTransform worldToNodeTransform();
    CCPoint convertToNodeSpace(const CCPoint& worldPoint);
    CCPoint convertToWorldSpace(const CCPoint& nodePoint);
    // The same, measured from the anchor point.
    CCPoint convertToNodeSpaceAR(const CCPoint& worldPoint);
    CCPoint convertToWorldSpaceAR(const CCPoint& nodePoint);
    // A touch (view coordinates) in this node's space.
    CCPoint convertTouchToNodeSpace(CCTouch* touch);
    CCPoint convertTouchToNodeSpaceAR(CCTouch* touch);

protected:
    // Inserts into the children array keeping z order (no lifecycle calls).
    void insertChild(CCNode* child, int z);
    void setZOrder(int z) { m_nZOrder = z; }
    void detachChild(CCNode* child, bool cleanup);
    void childrenSnapshot(std::vector<CCNode*>& out);

    int m_nZOrder;
    float m_fVertexZ;
    float m_fRotation;
    float m_fScaleX;
    float m_fScaleY;
    CCPoint m_tPosition;
    CCPoint m_tAnchorPoint;
    CCPoint m_tAnchorPointInPoints;
    CCSize m_tContentSize;
    bool m_bIsVisible;
    bool m_bIsRunning;
    bool m_bIsRelativeAnchorPoint;
    int m_nTag;
    void* m_pUserData;
    CCArray* m_pChildren;
    CCNode* m_pParent;

    CCAffineTransform m_tTransform;
    bool m_bIsTransformDirty;
};

}  // namespace cocos2d

/*
 * Implements the scene tree node: an ordered list of children, lifecycle calls that travel down
 * the tree, drawing, and the transforms between a node and its parent or the world. Children stay
 * sorted by z order, which visit relies on to draw some behind the node and the rest in front.
 * Property setters only mark the transform dirty, and nodeToParentTransform rebuilds it on the
 * next request. Actions and schedules live in shared managers keyed by the node, paused while it
 * is not running and resumed by onEnter.
 */
#include "CCNode.h"

#include <cmath>
#include <typeinfo>

#include "CCAction.h"
#include "CCActionManager.h"
#include "CCDirector.h"
#include "CCRenderer.h"
#include "CCScheduler.h"
#include "CCTouch.h"

namespace cocos2d {

namespace {
constexpr float kDegreesToRadians = 0.01745329252f;
}

CCNode::CCNode()
    : m_nZOrder(0), m_fVertexZ(0.f), m_fRotation(0.f), m_fScaleX(1.f), m_fScaleY(1.f), m_bIsVisible(true),
      m_bIsRunning(false), m_bIsRelativeAnchorPoint(true), m_nTag(kCCNodeTagInvalid), m_pUserData(nullptr),
      m_pChildren(nullptr), m_pParent(nullptr), m_tTransform(CCAffineTransformIdentity), m_bIsTransformDirty(true)
{
}

CCNode::~CCNode()
{
    // A child may outlive this node if someone else retains it, so its parent pointer is cleared
    // before the array is released.
    if (m_pChildren) {
        for (CCObject* o : m_pChildren->data()) {
            static_cast<CCNode*>(o)->setParent(nullptr);
        }
        m_pChildren->release();
    }
}

CCNode* CCNode::node()
{
    CCNode* n = new CCNode();
    if (n->init()) {
        n->autorelease();
        return n;
    }
    delete n;
    return nullptr;
}

// ---- tree ----

void CCNode::addChild(CCNode* child)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    // The child keeps the z order and tag it already carries.
    addChild(child, child->m_nZOrder, child->m_nTag);
}

void CCNode::addChild(CCNode* child, int zOrder)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    addChild(child, zOrder, child->m_nTag);
}

void CCNode::addChild(CCNode* child, int zOrder, int tag)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    // A node has one parent at a time; remove it from the old one before adding it elsewhere.
    CCAssert(child->m_pParent == nullptr, "child already added. It can't be added again");
    if (!m_pChildren) {
        // The array is created on first use, so a null m_pChildren means there have been no
        // children yet.
        m_pChildren = new CCArray(4);
    }
    insertChild(child, zOrder);
    child->m_nTag = tag;
    child->setParent(this);
    // The child is already linked to its parent here, so its onEnter can use the tree. If this
    // node is not running, the child is entered later by onEnter of this node.
    if (m_bIsRunning) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void CCNode::insertChild(CCNode* child, int z)
{
    std::vector<CCObject*>& items = m_pChildren->data();
    // Index 0 stands when every child has a higher z. For z orders -1, 0, 0, 2 and a new 0, the
    // scan from the end stops at i = 3, so the child goes after the existing zeros and draws over
    // them.
    unsigned int index = 0;
    // After every child whose z is less than or equal to the new one.
    for (unsigned int i = static_cast<unsigned int>(items.size()); i > 0; --i) {
        if (static_cast<CCNode*>(items[i - 1])->getZOrder() <= z) {
            index = i;
            break;
        }
    }
    m_pChildren->insertObject(child, index);
    child->setZOrder(z);
}

void CCNode::removeFromParentAndCleanup(bool cleanup)
{
    if (m_pParent) {
        m_pParent->removeChild(this, cleanup);
    }
}

void CCNode::removeChild(CCNode* child, bool cleanup)
{
    if (!m_pChildren || !child) {
        return;
    }
    // A node that is not a direct child is ignored.
    if (m_pChildren->containsObject(child)) {
        detachChild(child, cleanup);
    }
}

void CCNode::removeChildByTag(int tag, bool cleanup)
{
    CCAssert(tag != kCCNodeTagInvalid, "Invalid tag");
    CCNode* child = getChildByTag(tag);
    if (child) {
        removeChild(child, cleanup);
    }
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup)
{
    if (!m_pChildren || m_pChildren->count() == 0) {
        return;
    }
    // Lifecycle calls may touch the array; work on a retained copy.
    std::vector<CCNode*> children;
    childrenSnapshot(children);
    for (CCNode* child : children) {
        // A callback of an earlier child may already have removed this one, and it must not be
        // exited or cleaned up twice.
        if (child->m_pParent == this) {
            if (m_bIsRunning) {
                child->onExit();
            }
            if (cleanup) {
                child->cleanup();
            }
            child->setParent(nullptr);
        }
    }
    m_pChildren->removeAllObjects();
    // Balances the retain made by childrenSnapshot.
    for (CCNode* child : children) {
        child->release();
    }
}

void CCNode::detachChild(CCNode* child, bool cleanup)
{
    // Keeps the child alive through its own callbacks and its removal from the array, where the
    // last other reference may go.
    child->retain();
    // Exit comes before cleanup, and both run while the child still has its parent.
    if (m_bIsRunning) {
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    child->setParent(nullptr);
    m_pChildren->removeObject(child);
    child->release();
}

void CCNode::reorderChild(CCNode* child, int zOrder)
{
    CCAssert(child != nullptr, "Child must be non-nil");
    if (!m_pChildren || !m_pChildren->containsObject(child)) {
        return;
    }
    // Taking the child out of the array could free it before it is inserted again. The parent and
    // the running state are untouched, so no enter or exit calls are made.
    child->retain();
    m_pChildren->removeObject(child);
    insertChild(child, zOrder);
    child->release();
}

CCNode* CCNode::getChildByTag(int tag)
{
    CCAssert(tag != kCCNodeTagInvalid, "Invalid tag");
    if (m_pChildren) {
        // Searches direct children only. If several share the tag, the first in z order is
        // returned.
        for (CCObject* o : m_pChildren->data()) {
            CCNode* n = static_cast<CCNode*>(o);
            if (n->m_nTag == tag) {
                return n;
            }
        }
    }
    return nullptr;
}

void CCNode::childrenSnapshot(std::vector<CCNode*>& out)
{
    // Each node handed out is retained, and the caller must release each one. The copy lets
    // callbacks add or remove children without upsetting the loop over them.
    out.clear();
    if (!m_pChildren) {
        return;
    }
    out.reserve(m_pChildren->count());
    for (CCObject* o : m_pChildren->data()) {
        o->retain();
        out.push_back(static_cast<CCNode*>(o));
    }
}

// ---- lifecycle ----

void CCNode::onEnter()
{
    // Children enter first; this node's own timers and actions resume after them, and it counts as
    // running only at the end.
    std::vector<CCNode*> children;
    childrenSnapshot(children);
    for (CCNode* c : children) {
        c->onEnter();
        c->release();
    }
    resumeSchedulerAndActions();
    m_bIsRunning = true;
}

void CCNode::onEnterTransitionDidFinish()
{
    std::vector<CCNode*> children;
    childrenSnapshot(children);
    for (CCNode* c : children) {
        c->onEnterTransitionDidFinish();
        c->release();
    }
}

void CCNode::onExit()
{
    pauseSchedulerAndActions();
    // Cleared before the children exit, so a child added during their callbacks is not entered.
    m_bIsRunning = false;
    std::vector<CCNode*> children;
    childrenSnapshot(children);
    for (CCNode* c : children) {
        c->onExit();
        c->release();
    }
}

void CCNode::cleanup()
{
    // Drops the node's actions and schedules for good, unlike onExit, which only pauses them. The
    // same is then done for the whole subtree.
    stopAllActions();
    unscheduleAllSelectors();
    std::vector<CCNode*> children;
    childrenSnapshot(children);
    for (CCNode* c : children) {
        c->cleanup();
        c->release();
    }
}

// ---- drawing ----

void CCNode::draw()
{
}

void CCNode::visit()
{
    // A hidden node hides its whole subtree, as its children are not visited either.
    if (!m_bIsVisible) {
        return;
    }
    CCRenderer* renderer = CCRenderer::current();
    if (renderer) {
        renderer->pushMatrix();
    }
    transform();

    // This index is shared by both loops. With z orders -1, 0, 3 the first loop visits one child
    // and stops at i = 1, draw runs, and the second loop carries on with 0 and 3. An unsorted
    // child list would break this split.
    unsigned int i = 0;
    if (m_pChildren) {
        // Children below the node (z < 0) first.
        for (; i < m_pChildren->count(); ++i) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            if (child->m_nZOrder >= 0) {
                break;
            }
            child->visit();
        }
    }
    draw();
    if (m_pChildren) {
        for (; i < m_pChildren->count(); ++i) {
            static_cast<CCNode*>(m_pChildren->objectAtIndex(i))->visit();
        }
    }
    // Restores the matrix saved above, so that siblings do not inherit this node's transform.
    if (renderer) {
        renderer->popMatrix();
    }
}

CCNode::BatchRole CCNode::batchRole()
{
    if (!m_bIsVisible) return kBatchSkip;
    // typeid compares the exact class, so a subclass gives kBatchOwn even if it draws nothing. A
    // plain node with a vertex z of 0 gives kBatchChildren.
    return typeid(*this) == typeid(CCNode) && m_fVertexZ == 0.f ? kBatchChildren : kBatchOwn;
}

void CCNode::transform()
{
    CCRenderer* renderer = CCRenderer::current();
    if (!renderer) {
        return;
    }
    CCAffineTransform t = nodeToParentTransform();
    const float f = CC_CONTENT_SCALE_FACTOR();
    // Only the offset is a length; a to d are ratios and need no conversion. An offset of 10
    // points at a factor of 2 becomes 20 pixels. The cached transform stays in points because t is
    // a copy.
    t.tx *= f;
    t.ty *= f;
    renderer->multiplyMatrix(t, m_fVertexZ);
}

void CCNode::transformAncestors()
{
    // Recursion reaches the root first, so matrices are multiplied from the root down to the
    // parent. This node's own transform is not applied.
    if (m_pParent) {
        m_pParent->transformAncestors();
        m_pParent->transform();
    }
}

// ---- properties ----

void CCNode::setRotation(float degrees)
{
    m_fRotation = degrees;
    m_bIsTransformDirty = true;
}

float CCNode::getScale()
{
    // There is one answer only while both axes match; use the separate X and Y values otherwise.
    CCAssert(m_fScaleX == m_fScaleY, "CCNode#scale. ScaleX != ScaleY. Don't know which one to return");
    return m_fScaleX;
}

void CCNode::setScale(float scale)
{
    m_fScaleX = m_fScaleY = scale;
    m_bIsTransformDirty = true;
}

void CCNode::setScaleX(float scaleX)
{
    m_fScaleX = scaleX;
    m_bIsTransformDirty = true;
}

void CCNode::setScaleY(float scaleY)
{
    m_fScaleY = scaleY;
    m_bIsTransformDirty = true;
}

void CCNode::setPosition(const CCPoint& position)
{
    m_tPosition = position;
    m_bIsTransformDirty = true;
}

CCPoint CCNode::getPositionInPixels()
{
    const float f = CC_CONTENT_SCALE_FACTOR();
    return CCPoint(m_tPosition.x * f, m_tPosition.y * f);
}

void CCNode::setPositionInPixels(const CCPoint& position)
{
    const float f = CC_CONTENT_SCALE_FACTOR();
    // Positions are stored in points, and going through setPosition also marks the transform
    // dirty.
    setPosition(CCPoint(position.x / f, position.y / f));
}

void CCNode::setAnchorPoint(const CCPoint& anchor)
{
    if (anchor == m_tAnchorPoint) {
        return;
    }
    m_tAnchorPoint = anchor;
    // The anchor is a fraction of the content size: (0.5, 0.5) on 200 by 100 gives (100, 50).
    // setContentSize recomputes this product too, so the two stay in step.
    m_tAnchorPointInPoints = CCPoint(m_tContentSize.width * anchor.x, m_tContentSize.height * anchor.y);
    m_bIsTransformDirty = true;
}

CCPoint CCNode::getAnchorPointInPixels()
{
    const float f = CC_CONTENT_SCALE_FACTOR();
    return CCPoint(m_tAnchorPointInPoints.x * f, m_tAnchorPointInPoints.y * f);
}

void CCNode::setContentSize(const CCSize& size)
{
    if (size == m_tContentSize) {
        return;
    }
    m_tContentSize = size;
    m_tAnchorPointInPoints = CCPoint(size.width * m_tAnchorPoint.x, size.height * m_tAnchorPoint.y);
    m_bIsTransformDirty = true;
}

CCSize CCNode::getContentSizeInPixels()
{
    const float f = CC_CONTENT_SCALE_FACTOR();
    return CCSize(m_tContentSize.width * f, m_tContentSize.height * f);
}

void CCNode::setIsRelativeAnchorPoint(bool relative)
{
    m_bIsRelativeAnchorPoint = relative;
    m_bIsTransformDirty = true;
}

CCRect CCNode::boundingBox()
{
    // The box is in the parent's space and covers this node's own content size, not its children.
    CCRect rect(0, 0, m_tContentSize.width, m_tContentSize.height);
    return CCRectApplyAffineTransform(rect, nodeToParentTransform());
}

CCRect CCNode::boundingBoxInPixels()
{
    CCRect r = boundingBox();
    const float f = CC_CONTENT_SCALE_FACTOR();
    return CCRect(r.origin.x * f, r.origin.y * f, r.size.width * f, r.size.height * f);
}

// ---- actions ----

CCAction* CCNode::runAction(CCAction* action)
{
    CCAssert(action != nullptr, "Argument must be non-nil");
    // The last argument starts the action paused when the node is not running;
    // resumeSchedulerAndActions in onEnter sets it going.
    CCActionManager::sharedManager()->addAction(action, this, !m_bIsRunning);
    return action;
}

void CCNode::stopAllActions()
{
    CCActionManager::sharedManager()->removeAllActionsFromTarget(this);
}

void CCNode::stopAction(CCAction* action)
{
    CCActionManager::sharedManager()->removeAction(action);
}

void CCNode::stopActionByTag(int tag)
{
    CCAssert(tag != kCCActionTagInvalid, "Invalid tag");
    CCActionManager::sharedManager()->removeActionByTag(tag, this);
}

CCAction* CCNode::getActionByTag(int tag)
{
    CCAssert(tag != kCCActionTagInvalid, "Invalid tag");
    return CCActionManager::sharedManager()->getActionByTag(tag, this);
}

unsigned int CCNode::numberOfRunningActions()
{
    return CCActionManager::sharedManager()->numberOfRunningActionsInTarget(this);
}

// ---- schedules ----

void CCNode::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void CCNode::scheduleUpdateWithPriority(int priority)
{
    // Paused until onEnter if the node is not running, as with actions.
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(this, priority, !m_bIsRunning);
}

void CCNode::unscheduleUpdate()
{
    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(this);
}

void CCNode::schedule(SEL_SCHEDULE selector)
{
    schedule(selector, 0);
}

void CCNode::schedule(SEL_SCHEDULE selector, ccTime interval)
{
    CCAssert(selector != nullptr, "Argument must be non-nil");
    CCAssert(interval >= 0, "Argument must be positive");
    CCScheduler::sharedScheduler()->scheduleSelector(selector, this, interval, !m_bIsRunning);
}

void CCNode::unschedule(SEL_SCHEDULE selector)
{
    if (!selector) {
        return;
    }
    CCScheduler::sharedScheduler()->unscheduleSelector(selector, this);
}

void CCNode::unscheduleAllSelectors()
{
    CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(this);
}

void CCNode::resumeSchedulerAndActions()
{
    CCScheduler::sharedScheduler()->resumeTarget(this);
    CCActionManager::sharedManager()->resumeTarget(this);
}

void CCNode::pauseSchedulerAndActions()
{
    CCScheduler::sharedScheduler()->pauseTarget(this);
    CCActionManager::sharedManager()->pauseTarget(this);
}

// ---- transforms ----

CCAffineTransform CCNode::nodeToParentTransform()
{
    // Each call below adds a step that acts on a point before the earlier ones, so a point is
    // shifted by the anchor, scaled, rotated and then moved to the position. For size 100 by 50,
    // anchor (0.5, 0.5), scale 2 and position (200, 100), the offset ends at (100, 50), and the
    // anchor point (50, 25) lands on (200, 100).
    if (m_bIsTransformDirty) {
        CCAffineTransform t = CCAffineTransformIdentity;
        const bool anchorSet = !(m_tAnchorPointInPoints == CCPointZero);
        // Adding the anchor back makes the position refer to the unscaled lower left corner. The
        // same example then gets the offset (150, 75).
        if (!m_bIsRelativeAnchorPoint && anchorSet) {
            t = CCAffineTransformTranslate(t, m_tAnchorPointInPoints.x, m_tAnchorPointInPoints.y);
        }
        if (!(m_tPosition == CCPointZero)) {
            t = CCAffineTransformTranslate(t, m_tPosition.x, m_tPosition.y);
        }
        if (m_fRotation != 0.f) {
            // Positive angles turn clockwise.
            t = CCAffineTransformRotate(t, -m_fRotation * kDegreesToRadians);
        }
        if (m_fScaleX != 1.f || m_fScaleY != 1.f) {
            t = CCAffineTransformScale(t, m_fScaleX, m_fScaleY);
        }
        // Must come last, so that scale and rotation act around the anchor instead of the node's
        // origin.
        if (anchorSet) {
            t = CCAffineTransformTranslate(t, -m_tAnchorPointInPoints.x, -m_tAnchorPointInPoints.y);
        }
        m_tTransform = t;
        m_bIsTransformDirty = false;
    }
    return m_tTransform;
}

CCAffineTransform CCNode::parentToNodeTransform()
{
    // A node scaled to 0 on either axis has no inverse and gets its forward transform back.
    return CCAffineTransformInvert(nodeToParentTransform());
}

CCAffineTransform CCNode::nodeToWorldTransform()
{
    CCAffineTransform t = nodeToParentTransform();
    // Goes from the node up to the root, applying the nearest parent first. The product is not
    // cached, so the cost grows with the depth of the node.
    for (CCNode* p = m_pParent; p != nullptr; p = p->getParent()) {
        t = CCAffineTransformConcat(t, p->nodeToParentTransform());
    }
    return t;
}

CCAffineTransform CCNode::worldToNodeTransform()
{
    return CCAffineTransformInvert(nodeToWorldTransform());
}

CCPoint CCNode::convertToNodeSpace(const CCPoint& worldPoint)
{
    return CCPointApplyAffineTransform(worldPoint, worldToNodeTransform());
}

CCPoint CCNode::convertToWorldSpace(const CCPoint& nodePoint)
{
    return CCPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
}

CCPoint CCNode::convertToNodeSpaceAR(const CCPoint& worldPoint)
{
    CCPoint p = convertToNodeSpace(worldPoint);
    // Measures from the anchor instead of the lower left corner: with the anchor at (50, 25), node
    // point (60, 25) becomes (10, 0).
    return CCPoint(p.x - m_tAnchorPointInPoints.x, p.y - m_tAnchorPointInPoints.y);
}

CCPoint CCNode::convertToWorldSpaceAR(const CCPoint& nodePoint)
{
    // The anchor is added before the transform because nodePoint is relative to it.
    return convertToWorldSpace(CCPoint(nodePoint.x + m_tAnchorPointInPoints.x, nodePoint.y + m_tAnchorPointInPoints.y));
}

CCPoint CCNode::convertTouchToNodeSpace(CCTouch* touch)
{
    // Touches arrive in view coordinates, and the director turns them into the world coordinates
    // that convertToNodeSpace expects.
    CCPoint p = CCDirector::sharedDirector()->convertToGL(touch->locationInView());
    return convertToNodeSpace(p);
}

CCPoint CCNode::convertTouchToNodeSpaceAR(CCTouch* touch)
{
    CCPoint p = CCDirector::sharedDirector()->convertToGL(touch->locationInView());
    return convertToNodeSpaceAR(p);
}

}  // namespace cocos2d

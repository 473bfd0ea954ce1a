/*
 * Provides a window-sized node that can take touch and keypad input, and a variant that draws
 * itself as one coloured rectangle. Input switches are stored as flags, and the dispatchers are
 * told only while the node is running; entering and leaving the scene add and remove it according
 * to those flags. The coloured variant keeps its corner positions and corner colours ready for
 * drawing, so size changes go through setContentSize and colour changes must end in updateColor.
 */
#include "CCLayer.h"

#include "CCDirector.h"
#include "CCKeypadDispatcher.h"
#include "CCTouchDispatcher.h"

namespace cocos2d {

CCLayer::CCLayer() : m_bIsTouchEnabled(false), m_bIsKeypadEnabled(false), m_bIsAccelerometerEnabled(false)
{
    // Rotation and scale work about the centre, while the position still places the lower left
    // corner, because the node adds the anchor offset back when this flag is false.
    m_bIsRelativeAnchorPoint = false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

CCLayer::~CCLayer() = default;

CCLayer* CCLayer::node()
{
    CCLayer* l = new CCLayer();
    if (l->init()) {
        // The pool takes over the creation reference, so a caller that keeps the layer must retain
        // it or add it to a parent.
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

bool CCLayer::init()
{
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    m_bIsTouchEnabled = false;
    m_bIsAccelerometerEnabled = false;
    return true;
}

void CCLayer::registerWithTouchDispatcher()
{
    CCTouchDispatcher::sharedDispatcher()->addStandardDelegate(this, 0);
}

void CCLayer::setIsTouchEnabled(bool enabled)
{
    // An unchanged value must stop here, or a running layer would be registered a second time.
    if (m_bIsTouchEnabled == enabled) {
        return;
    }
    m_bIsTouchEnabled = enabled;
    // Before the layer runs only the flag changes; onEnter does the registration later.
    if (m_bIsRunning) {
        if (enabled) {
            registerWithTouchDispatcher();
        } else {
            CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
        }
    }
}

void CCLayer::setIsKeypadEnabled(bool enabled)
{
    if (m_bIsKeypadEnabled == enabled) {
        return;
    }
    m_bIsKeypadEnabled = enabled;
    if (m_bIsRunning) {
        if (enabled) {
            CCKeypadDispatcher::sharedDispatcher()->addDelegate(this);
        } else {
            CCKeypadDispatcher::sharedDispatcher()->removeDelegate(this);
        }
    }
}

void CCLayer::onEnter()
{
    // Before the children, so that a child at the same priority is asked first.
    if (m_bIsTouchEnabled) {
        registerWithTouchDispatcher();
    }
    CCNode::onEnter();
    if (m_bIsKeypadEnabled) {
        CCKeypadDispatcher::sharedDispatcher()->addDelegate(this);
    }
}

void CCLayer::onExit()
{
    // The flags stay set, so the layer registers again if it re-enters.
    if (m_bIsTouchEnabled) {
        CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    }
    if (m_bIsKeypadEnabled) {
        CCKeypadDispatcher::sharedDispatcher()->removeDelegate(this);
    }
    CCNode::onExit();
}

void CCLayer::onEnterTransitionDidFinish()
{
    CCNode::onEnterTransitionDidFinish();
}

// ---- CCLayerColor ----

CCLayerColor::CCLayerColor() : m_cOpacity(0), m_tColor{0, 0, 0}, m_tBlendFunc{1, 0x0303}
{
    // setContentSize writes only the coordinates that depend on width or height. The others keep
    // the zero set here, which pins corner 0 to the origin.
    for (auto& v : m_pSquareVertices) {
        v = ccVertex2F{0.f, 0.f};
    }
    for (auto& c : m_pSquareColors) {
        c = ccColor4B{0, 0, 0, 0};
    }
}

CCLayerColor* CCLayerColor::layerWithColorWidthHeight(const ccColor4B& color, float width, float height)
{
    CCLayerColor* l = new CCLayerColor();
    if (l->initWithColorWidthHeight(color, width, height)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

CCLayerColor* CCLayerColor::layerWithColor(const ccColor4B& color)
{
    CCLayerColor* l = new CCLayerColor();
    if (l->initWithColor(color)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

CCLayerColor* CCLayerColor::node()
{
    CCLayerColor* l = new CCLayerColor();
    if (l->init()) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

bool CCLayerColor::init()
{
    return initWithColor(ccc4(0, 0, 0, 0));
}

bool CCLayerColor::initWithColorWidthHeight(const ccColor4B& color, float width, float height)
{
    // This sets the window size first; the setContentSize call below then replaces it with the
    // requested one.
    CCLayer::init();
    // Premultiplied blending unless the colour is opaque.
    m_tBlendFunc = ccBlendFunc{0x0302 /* SRC_ALPHA */, 0x0303 /* ONE_MINUS_SRC_ALPHA */};
    // Alpha is kept apart from the colour so that setColor and setOpacity can change one without
    // losing the other. updateColor joins them again.
    m_tColor = ccc3(color.r, color.g, color.b);
    m_cOpacity = color.a;
    setContentSize(CCSize(width, height));
    updateColor();
    return true;
}

bool CCLayerColor::initWithColor(const ccColor4B& color)
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    return initWithColorWidthHeight(color, s.width, s.height);
}

void CCLayerColor::setContentSize(const CCSize& size)
{
    // Corners are kept in pixels, as the renderer draws them.
    const float scale = CC_CONTENT_SCALE_FACTOR();
    // Corners run (0, 0), (w, 0), (0, h), (w, h). A 100 by 50 layer at a content scale of 2 puts
    // corner 3 at (200, 100), while the size passed on below stays in points.
    m_pSquareVertices[1].x = size.width * scale;
    m_pSquareVertices[2].y = size.height * scale;
    m_pSquareVertices[3].x = size.width * scale;
    m_pSquareVertices[3].y = size.height * scale;
    CCLayer::setContentSize(size);
}

void CCLayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(CCSize(width, height));
}

void CCLayerColor::changeWidth(float width)
{
    setContentSize(CCSize(width, m_tContentSize.height));
}

void CCLayerColor::changeHeight(float height)
{
    setContentSize(CCSize(m_tContentSize.width, height));
}

void CCLayerColor::setColor(const ccColor3B& color)
{
    m_tColor = color;
    updateColor();
}

void CCLayerColor::setOpacity(unsigned char opacity)
{
    m_cOpacity = opacity;
    updateColor();
}

void CCLayerColor::updateColor()
{
    // The four corners share one colour, which gives a flat fill.
    for (auto& c : m_pSquareColors) {
        c = ccColor4B{m_tColor.r, m_tColor.g, m_tColor.b, m_cOpacity};
    }
}

void CCLayerColor::draw()
{
    // With no current renderer the draw is skipped.
    if (CCRenderer* renderer = CCRenderer::current()) {
        renderer->drawColorQuad(m_pSquareVertices, m_pSquareColors, m_tBlendFunc);
    }
}

}  // namespace cocos2d

/*
 * Hosts one view window above the engine's scenes and links the two. Installing registers the node
 * for drawing, touches, updates, keyboard notices and the back key, and gives the kit its text
 * measure and image finder; uninstalling takes these links back. Updates advance the animation
 * clock, and each visit lays out the window and syncs the view nodes before drawing them. Input
 * goes the other way, from engine coordinates to view points and on to the window. A view can also
 * be drawn alone into a texture and cut out as an image.
 */
#include "vk/drawing/window_node.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CCDirector.h"
#include "CCHost.h"
#include "CCIMEDispatcher.h"
#include "CCImage.h"
#include "CCKeypadDispatcher.h"
#include "CCRenderTexture.h"
#include "CCRenderer.h"
#include "CCScheduler.h"
#include "CCSpriteFrameCache.h"
#include "CCTouch.h"
#include "CCTouchDispatcher.h"
#include "CCWeakRef.h"
#include "engine_bridge.h"
#include "view_node.h"
#include "vk/animation.h"
#include "vk/image.h"
#include "vk/text_input.h"
#include "vk/view_dump.h"
#include "vk/window.h"

using namespace cocos2d;

namespace vk {
namespace drawing {

const char* const kViewKitSheet = "images/viewkit/viewkit.plist";

namespace {

// Weak: a director or dispatcher purged (tests, shutdown) takes the node with it.
CCWeakRef<WindowNode>& installed()
{
    static CCWeakRef<WindowNode> node;
    return node;
}

}  // namespace

// Safe to call again: while a node is installed, that one is returned and nothing is registered
// twice.
WindowNode* WindowNode::install()
{
    if (WindowNode* existing = installed().get()) return existing;
    auto* node = new WindowNode();
    node->init();
    node->setAnchorPoint(CCPoint(0, 0));
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kViewKitSheet);
    // Both hooks are set before the window is made, so text measured or images looked up during
    // its creation already go through the engine.
    setTextMeasure(&engineMeasure);
    Image::setFinder(&findBundleImage);
    node->m_window = Window::createForDevice();
    // The node's own reference, given back in the destructor.
    node->m_window->retain();
    node->m_window->makeKey();
    installed().set(node);
    CCDirector::sharedDirector()->setNotificationNode(node);
    // The last argument makes the node swallow the touches it claims, so they do not reach
    // delegates after it.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(node, kWindowTouchPriority, true);
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(node, kWindowTouchPriority, false);
    NotificationCenter& center = NotificationCenter::shared();
    center.addObserver(node, notification_selector(WindowNode::onKeyboard), kKeyboardWillShowNotification,
                       node->m_window);
    center.addObserver(node, notification_selector(WindowNode::onKeyboard), kKeyboardWillHideNotification,
                       node->m_window);
    // The window lies above the scenes: its pages take the back key first.
    CCKeypadDispatcher::sharedDispatcher()->setBackKeyFilter([] {
        WindowNode* current = installed().get();
        return current && current->window() && current->window()->handleBack();
    });
    ccSetViewTreeWriter([](std::string const& path) {
        WindowNode* current = installed().get();
        return writeViewTree(current ? current->window() : nullptr, path);
    });
    ccSetViewTextProbe([](std::string const& text) {
        WindowNode* current = installed().get();
        return current && showsText(current->window(), text);
    });
    node->release();  // the director holds it
    return node;
}

void WindowNode::uninstall()
{
    WindowNode* node = installed().get();
    if (!node) return;
    // The calls below can drop the remaining references, and the node is used until the end, so it
    // is held until the release.
    node->retain();
    // Cleared first, so a callback that runs during the teardown finds no node.
    installed().set(nullptr);
    ccSetViewTreeWriter(nullptr);
    ccSetViewTextProbe(nullptr);
    CCKeypadDispatcher::sharedDispatcher()->setBackKeyFilter(nullptr);
    NotificationCenter::shared().removeObserver(node);
    CCTouchDispatcher::sharedDispatcher()->removeDelegate(node);
    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(node);
    node->detachWithIME();
    // Another window may have become key, or another node taken the director's place, so each is
    // cleared only if it is ours.
    if (Window::key() == node->m_window) Window::clearKey();
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getNotificationNode() == node) director->setNotificationNode(nullptr);
    setTextMeasure(nullptr);
    Image::setFinder(nullptr);
    node->release();
    purgeCaches();
}

WindowNode* WindowNode::current()
{
    return installed().get();
}

WindowNode::~WindowNode()
{
    if (m_window) {
        m_window->release();
        m_window = nullptr;
    }
}

// Design units per view point, from the heights alone: a design height of 640 over a window of 320
// gives 2. The fallback of 1 keeps the divisions by it valid.
float WindowNode::scale() const
{
    float const h = m_window ? m_window->bounds().size.height : 0;
    float const win = CCDirector::sharedDirector()->getWinSize().height;
    return h > 0 && win > 0 ? win / h : 1.f;
}

// With scale 2 and height 320, the view point (10, 20) becomes (20, 600); fromDesign turns it
// back.
CCPoint WindowNode::toDesign(Point p) const
{
    float const k = scale();
    float const h = m_window ? m_window->bounds().size.height : 0;
    return CCPoint(p.x * k, (h - p.y) * k);
}

Point WindowNode::fromDesign(CCPoint p) const
{
    float const k = scale();
    float const h = m_window ? m_window->bounds().size.height : 0;
    return Point(p.x / k, h - p.y / k);
}

void WindowNode::syncNodes()
{
    if (!m_window) return;
    // Layout comes first, as it may change the frames that sync is about to copy.
    m_window->layoutIfNeeded();
    Size const size = m_window->bounds().size;
    setContentSize(CCSize(size.width, size.height));
    setScale(scale());
    if (!m_root) {
        // The child list owns the root; it is made once and then synced in place.
        m_root = ViewNode::create(m_window);
        m_window->setDrawing(m_root);
        addChild(m_root);
    }
    m_root->sync(m_window, Rect(Point(), size), 1.f);
}

// Only moves the clock; the nodes take up the new values in the next visit.
void WindowNode::update(ccTime dt)
{
    Animator::shared().advance(dt);
}

void WindowNode::visit()
{
    syncNodes();
    CCNode::visit();
}

// ---- touches: view coordinates are design units with y down

Point WindowNode::touchPoint(CCTouch* touch) const
{
    CCPoint const p = touch->locationInView();
    float const k = scale();
    return Point(p.x / k, p.y / k);
}

// The mask clears the top bit, so the id is not negative, and it stays the same from began to
// ended as it comes from the touch object.
int WindowNode::touchId(CCTouch* touch) const
{
    return static_cast<int>(touch->getObjectId() & 0x7fffffff);
}

// False leaves the touch to later delegates; true claims it, and its moves and end then come here.
bool WindowNode::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    return m_window && m_window->touchBegan(touchId(touch), touchPoint(touch));
}

CCWheelAnswer WindowNode::wheelScrolled(CCPoint const& worldPoint, float notches)
{
    if (!m_window) return kCCWheelPass;
    // World points have y up; this turns them to y down before the scaling. A wheel turn the
    // window does not use is passed on.
    CCPoint const ui = CCDirector::sharedDirector()->convertToUI(worldPoint);
    float const k = scale();
    return m_window->wheel(Point(ui.x / k, ui.y / k), notches) ? kCCWheelTaken : kCCWheelPass;
}

void WindowNode::ccTouchMoved(CCTouch* touch, CCEvent*)
{
    if (m_window) m_window->touchMoved(touchId(touch), touchPoint(touch));
}

void WindowNode::ccTouchEnded(CCTouch* touch, CCEvent*)
{
    if (m_window) m_window->touchEnded(touchId(touch), touchPoint(touch));
}

void WindowNode::ccTouchCancelled(CCTouch* touch, CCEvent*)
{
    if (m_window) m_window->touchCancelled(touchId(touch), touchPoint(touch));
}

// ---- the input method

void WindowNode::onKeyboard(Notification const& notification)
{
    if (notification.name == kKeyboardWillShowNotification) {
        // Makes this node the receiver of typed text, which it hands to the window's focused
        // input.
        attachWithIME();
    } else {
        detachWithIME();
    }
}

void WindowNode::insertText(const char* text, int len)
{
    // The length bounds the text, so it need not end in a zero byte.
    if (m_window && text && len > 0) m_window->insertText(std::string(text, static_cast<size_t>(len)));
}

void WindowNode::deleteBackward()
{
    if (m_window) m_window->deleteBackward();
}

void WindowNode::deleteForward()
{
    if (m_window) m_window->deleteForward();
}

void WindowNode::moveCaret(cocos2d::CCCaretMove move)
{
    if (!m_window) return;
    switch (move) {
    case cocos2d::kCCCaretLeft: m_window->moveCaret(TextInputView::Caret_Left); break;
    case cocos2d::kCCCaretRight: m_window->moveCaret(TextInputView::Caret_Right); break;
    case cocos2d::kCCCaretHome: m_window->moveCaret(TextInputView::Caret_Home); break;
    case cocos2d::kCCCaretEnd: m_window->moveCaret(TextInputView::Caret_End); break;
    }
}

void WindowNode::selectAll()
{
    if (m_window) m_window->selectAll();
}

void WindowNode::focusNextField(bool backward)
{
    if (m_window) m_window->focusNextTextInput(backward);
}

const char* WindowNode::getContentText()
{
    auto* input = m_window ? dynamic_cast<TextInputView*>(m_window->firstResponder()) : nullptr;
    // Kept in a member so that the returned pointer stays valid after this call, until the next
    // one replaces the text.
    m_contentText = input ? input->text() : "";
    return m_contentText.c_str();
}

// ---- capture

Image* WindowNode::capture(View* view)
{
    if (!view || view->window() != m_window || !CCRenderer::current()) return nullptr;
    // Gives a view added since the last frame its node. One under a hidden ancestor may still have
    // none, or no parent, and is refused below.
    syncNodes();
    auto* node = dynamic_cast<ViewNode*>(view->drawing());
    if (!node || !node->getParent()) return nullptr;
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidthAndHeight(static_cast<int>(std::ceil(win.width)),
                                                                           static_cast<int>(std::ceil(win.height)));
    if (!rt) return nullptr;
    setCaptureScissor(true);
    rt->beginWithClear(0, 0, 0, 0);
    CCRenderer::current()->pushMatrix();
    // Puts the node where it stands in the window, so that the cut below can use window
    // coordinates.
    node->transformAncestors();
    node->visit();
    CCRenderer::current()->popMatrix();
    rt->end();
    setCaptureScissor(false);
    CCImage* whole = rt->newCCImage();
    if (!whole) return nullptr;
    // The view's frame in the window, in the texture's pixels (rows top to bottom).
    float const k = scale();
    float const s = CC_CONTENT_SCALE_FACTOR();
    Rect const r = view->convertRect(view->bounds(), nullptr);
    // Points times k are design units, and times s pixels: with k 2 and s 1, a view from 10 to 60
    // covers pixels 20 to 120. Clamping leaves the visible part of a view that reaches past the
    // edge.
    int const x0 = std::clamp(static_cast<int>(std::lround(r.minX() * k * s)), 0, whole->getWidth());
    int const y0 = std::clamp(static_cast<int>(std::lround(r.minY() * k * s)), 0, whole->getHeight());
    int const x1 = std::clamp(static_cast<int>(std::lround(r.maxX() * k * s)), 0, whole->getWidth());
    int const y1 = std::clamp(static_cast<int>(std::lround(r.maxY() * k * s)), 0, whole->getHeight());
    Image* result = nullptr;
    // The copy takes 4 bytes a pixel, so an image without alpha does not fit it; an empty cut
    // gives null.
    if (x1 > x0 && y1 > y0 && whole->hasAlpha()) {
        std::vector<unsigned char> px(static_cast<size_t>(x1 - x0) * (y1 - y0) * 4);
        for (int y = y0; y < y1; ++y) {
            // Copies one row at a time, because the source rows are as wide as the whole window
            // and the cut rows are x1 - x0 wide.
            std::copy_n(whole->getData() + (static_cast<size_t>(y) * whole->getWidth() + x0) * 4,
                        static_cast<size_t>(x1 - x0) * 4, px.data() + static_cast<size_t>(y - y0) * (x1 - x0) * 4);
        }
        auto* cut = new CCImage();
        if (cut->initWithRawData(px.data(), static_cast<int>(px.size()), x1 - x0, y1 - y0, 8, true)) {
            // The scale given is pixels per view point, so the image has the view's size in
            // points: 100 pixels at 2 are 50.
            result = Image::withImage(cut, k * s);
        }
        cut->release();
    }
    whole->release();
    return result;
}

}  // namespace drawing
}  // namespace vk

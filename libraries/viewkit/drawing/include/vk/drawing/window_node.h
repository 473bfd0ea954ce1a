#pragma once
// The kit on the engine: the window's views drawn above every scene (the director's
// notification node), touches from the touch dispatcher, text from the input method and the
// animation clock moved by the scheduler. The drawing has no renderer, font, decoder, input
// path or timer of its own: every piece is an engine object (docs/view-kit.md).
#include <string>

#include "CCIMEDelegate.h"
#include "CCNode.h"
#include "CCTouchDelegateProtocol.h"
#include "CCWheel.h"
#include "vk/notification_center.h"

namespace vk {

class Image;
class View;
class Window;

namespace drawing {

class ViewNode;

// The touch priority of the window: ahead of every handler of the game.
const int kWindowTouchPriority = -(1 << 30);
// The sprite sheet of the kit's frames.
extern const char* const kViewKitSheet;  // "images/viewkit/viewkit.plist"

class WindowNode : public cocos2d::CCNode,
                   public cocos2d::CCTargetedTouchDelegate,
                   public cocos2d::CCIMEDelegate,
                   public cocos2d::CCWheelTarget {
public:
    // Makes a window for platform::device() the key window and draws it above every scene:
    // registers the touch delegate, schedules the clock, loads the kit's sheet and installs the
    // engine's text measure, the bundle's image finder and the writer of the script's
    // `views FILE`. A second call returns the node installed.
    static WindowNode* install();
    // Undoes install (tests, shutdown); the window is released.
    static void uninstall();
    static WindowNode* current();
    ~WindowNode() override;

    Window* window() const { return m_window; }
    // Window points to design units (origin bottom left) and back.
    cocos2d::CCPoint toDesign(Point p) const;
    Point fromDesign(cocos2d::CCPoint p) const;

    // Brings the engine nodes in line with the views (visit does it before drawing).
    void syncNodes();
    // The view as drawn now, as an image of its frame's size in the window (pixels at the
    // content scale), through a render texture; null when it is in no window or GL fails.
    Image* capture(View* view);

    void update(cocos2d::ccTime dt) override;
    void visit() override;

    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    // The wheel over a view is the kit's (Window::wheel): taken, so neither a scene's list nor
    // the map below hears it.
    cocos2d::CCWheelAnswer wheelScrolled(const cocos2d::CCPoint& worldPoint, float notches) override;

protected:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* text, int len) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(cocos2d::CCCaretMove move) override;
    void selectAll() override;
    void focusNextField(bool backward) override;
    const char* getContentText() override;

private:
    WindowNode() = default;
    void onKeyboard(Notification const& notification);
    Point touchPoint(cocos2d::CCTouch* touch) const;
    int touchId(cocos2d::CCTouch* touch) const;
    float scale() const;

    Window* m_window = nullptr;  // retained
    ViewNode* m_root = nullptr;  // child
    std::string m_contentText;
};

}  // namespace drawing
}  // namespace vk

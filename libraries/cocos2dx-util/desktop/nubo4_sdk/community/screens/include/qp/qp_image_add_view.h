#pragma once
// The screenshot post page: one picture (a game screenshot or an album photo) with a
// description of at most 200 UTF-16 units, previewed at its aspect and uploaded as JPEG at
// quality 0.6 at its own size. An empty description tips and sends nothing; signed out it asks
// to sign in. The page keeps no draft. The keyboard brings the header's send-and-keyboard pair
// and shrinks the description to three lines under the standard keyboard (two under another
// height; five on a tablet), raising the panel to y 0 while it is up; when it goes the
// description keeps three lines. A successful post tells the opener (a PostImageDelegate, held
// weakly). Main thread only. GL-free.
#include <string>

#include "CCWeakRef.h"

#include "qp/qp_keyboard_panel.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_utils.h"
#include "vk/text_input.h"

namespace vk {
class Image;
class ImageView;
class Label;
struct Notification;
}  // namespace vk

namespace qp {

class LoginDelegate;

constexpr int kImageAddTextLimit = 200;

// What the post page tells the page that opened it.
class PostImageDelegate {
public:
    virtual ~PostImageDelegate() = default;
    // The picture was posted.
    virtual void postImageSuccess() = 0;
};

class QPImageAddView : public QPBaseView, public vk::TextViewDelegate {
public:
    // Autoreleased; the container's frame; retains the image (null posts nothing).
    static QPImageAddView* initWithImage(vk::Image* image);
    ~QPImageAddView() override;
    const char* className() const override { return "QPImageAddView"; }

    void clickBack(cocos2d::CCObject* sender = nullptr);
    void clickSend(cocos2d::CCObject* sender = nullptr);
    void clickKeyBoard(cocos2d::CCObject* sender = nullptr) override;
    // A touch on the page outside its controls hides the keyboard.
    void touchesEnded(const vk::Touch& touch) override;
    void keyboardWillShow(const vk::Notification& notification);
    void keyboardDidShow(const vk::Notification& notification);
    void keyboardWillHide(const vk::Notification& notification);
    void textChanged();
    void sendPicComplete(int code, const std::string& message);

    // The description's changes.
    bool implements(vk::TextViewDelegate::Op op) const override { return op == Op_DidChange; }
    void textViewDidChange(vk::TextView* view) override { textChanged(); }

    // Unset: the shared panel while there is one.
    LoginDelegate* loginDelegate() const;
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }
    // Told postImageSuccess when it is a PostImageDelegate; held weakly.
    void setOpener(cocos2d::CCObject* opener) { m_opener.set(opener); }
    vk::TextView* textView() const { return m_textView; }
    vk::Label* labelTextLimit() const { return m_labelTextLimit; }
    vk::Image* image() const { return m_image; }
    vk::ImageView* preview() const { return m_preview; }
    int maxHeight() const { return m_maxHeight; }
    int minHeight1() const { return m_minHeight1; }
    int minHeight2() const { return m_minHeight2; }

private:
    QPImageAddView() = default;
    void initUI();
    void didMoveToWindow() override;
    void hideKeyboard();
    void askSignIn();

    LoginDelegate* m_loginDelegate = nullptr;  // not owned
    cocos2d::CCWeakRef<cocos2d::CCObject> m_opener;
    vk::TextView* m_textView = nullptr;  // subviews
    vk::Label* m_labelTextLimit = nullptr;
    vk::Image* m_image = nullptr;  // retained
    vk::ImageView* m_preview = nullptr;
    int m_maxHeight = 0;  // the description's height without a keyboard (minHeight2)
    int m_minHeight1 = 0;
    int m_minHeight2 = 0;
    KeyboardRequest m_keyboard;  // the description takes the keyboard once the page is on screen
    QPPostKey m_postKey;
};

}  // namespace qp

#pragma once
// The screenshot post page: one picture (a game screenshot or an album photo) with a
// description of at most 200 UTF-16 units, previewed at its aspect and uploaded as JPEG at
// quality 0.6 at its own size. An empty description tips and sends nothing; signed out it asks
// to sign in. The page keeps no draft. Main thread only. GL-free.
#include <string>

#include "qp/qp_stack_view.h"
#include "vk/text_input.h"

namespace vk {
class Image;
class ImageView;
class Label;
}  // namespace vk

namespace qp {

class LoginDelegate;

constexpr int kImageAddTextLimit = 200;

class QPImageAddView : public QPBaseView, public vk::TextViewDelegate {
public:
    // Autoreleased; the container's frame; retains the image (null posts nothing).
    static QPImageAddView* initWithImage(vk::Image* image);
    ~QPImageAddView() override;
    const char* className() const override { return "QPImageAddView"; }

    void clickBack(cocos2d::CCObject* sender = nullptr);
    void clickSend(cocos2d::CCObject* sender = nullptr);
    void textChanged();
    void sendPicComplete(int code, const std::string& message);

    // The description's changes.
    bool implements(vk::TextViewDelegate::Op op) const override { return op == Op_DidChange; }
    void textViewDidChange(vk::TextView* view) override { textChanged(); }

    // Unset: the shared panel while there is one.
    LoginDelegate* loginDelegate() const;
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }
    vk::TextView* textView() const { return m_textView; }
    vk::Label* labelTextLimit() const { return m_labelTextLimit; }
    vk::Image* image() const { return m_image; }
    vk::ImageView* preview() const { return m_preview; }

private:
    QPImageAddView() = default;
    void initUI();
    void hideKeyboard();
    void askSignIn();

    LoginDelegate* m_loginDelegate = nullptr;  // not owned
    vk::TextView* m_textView = nullptr;        // subviews
    vk::Label* m_labelTextLimit = nullptr;
    vk::Image* m_image = nullptr;  // retained
    vk::ImageView* m_preview = nullptr;
};

}  // namespace qp

#pragma once
// The sign-in page, the account container's first page: sign-in with a social network (the
// panel completes it), with a community account (e-mail and masked password, 40 UTF-16 units
// each), and the doors to registration, password recovery and the account page. Main thread
// only. GL-free.
#include <string>

#include "qp/qp_engine.h"
#include "qp/qp_stack_view.h"
#include "vk/notification_center.h"
#include "vk/text_input.h"
#include "vk/weak.h"

namespace vk {
class Button;
class ScrollView;
}  // namespace vk

namespace qp {

constexpr int kLoginEmailTag = 0x6010001;
constexpr int kLoginPasswordTag = 0x6010002;
constexpr size_t kAccountFieldLimit = 40;

// The panel: told which social network the user chose to sign in with.
class LoginViewDelegate : public vk::WeakTarget {
public:
    virtual bool respondsToDidSnsLogin() const { return true; }
    virtual void didSnsLogin(int snsType) { (void)snsType; }
};

class QPLoginView : public QPBaseView, public QPRequestObserver, public vk::TextFieldDelegate {
public:
    // Autoreleased. With a back button in the header.
    static QPLoginView* init();
    // Autoreleased. Without a back button: the header carries the mobile-network picture switch.
    static QPLoginView* initHasBack();
    ~QPLoginView() override;
    const char* className() const override { return "QPLoginView"; }

    LoginViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(LoginViewDelegate* delegate) { m_delegate.set(delegate); }

    // Actions.
    void clickBack(cocos2d::CCObject* sender);
    void clickRegister(cocos2d::CCObject* sender);
    void clickForgetPwd(cocos2d::CCObject* sender);
    void clickAccountInfo(cocos2d::CCObject* sender);
    void clickSnsLogin(cocos2d::CCObject* button);
    // An empty field shows "s_login_text_error" and sends nothing; anything else is sent.
    void clickLogin(cocos2d::CCObject* sender);
    // Toggles the switch and the store's isDownload flag.
    void netOnOff(cocos2d::CCObject* button);
    void preRequest(const std::string& key) override;
    void loginComplete(int code, const std::string& message);
    void hideKeyBoard();
    void touchesEnded(const vk::Touch& touch) override;

    // vk::TextFieldDelegate: the length limit and the return key.
    bool implements(Op op) const override { return op == Op_ShouldChangeCharacters || op == Op_ShouldReturn; }
    bool textFieldShouldChangeCharacters(vk::TextField* field, vk::TextRange range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(vk::TextField* field) override;

    // Keyboard notices: the edited field is lifted above the keyboard (0.2 s), and back (0.3 s).
    void keyboardWillShow(const vk::Notification& notification);
    void keyboardWillHide(const vk::Notification& notification);

    vk::View* contentView() const { return m_contentView; }
    vk::ScrollView* contentScrollView() const { return m_contentScrollView; }
    vk::TextField* emailField() const;
    vk::TextField* passwordField() const;

protected:
    QPLoginView() = default;
    void initUI(bool hasBack);

private:
    static QPLoginView* make(bool hasBack);

    vk::View* m_contentView = nullptr;              // a subview of the scroll view
    vk::ScrollView* m_contentScrollView = nullptr;  // a subview
    vk::Weak<LoginViewDelegate> m_delegate;
};

}  // namespace qp

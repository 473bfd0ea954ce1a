#pragma once
// The password page (the account's e-mail address goes to the server, which mails the
// password) and the account page (a marked-up explanation with a close button), both opened
// by the sign-in page. Main thread only. GL-free.
#include <string>

#include "qp/qp_stack_view.h"
#include "vk/text_input.h"

namespace qp {

constexpr int kGetPasswordEmailTag = 0x8010001;

class QPGetPasswordView : public QPBaseView, public vk::TextFieldDelegate {
public:
    // Autoreleased.
    static QPGetPasswordView* init();
    const char* className() const override { return "QPGetPasswordView"; }

    // The field takes the keyboard as the page comes in.
    void viewWillAppear() override;
    void clickBack(cocos2d::CCObject* sender);
    // Sends the field's text as it is, even when empty.
    void clickSend(cocos2d::CCObject* sender);
    void getPwdComplete(int code, const std::string& message);

    bool implements(Op op) const override { return op == Op_ShouldChangeCharacters || op == Op_ShouldReturn; }
    bool textFieldShouldChangeCharacters(vk::TextField* field, vk::TextRange range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(vk::TextField* field) override;

    vk::View* contentView() const { return m_contentView; }
    vk::TextField* emailField() const;

protected:
    QPGetPasswordView() = default;
    void initUI();

private:
    vk::View* m_contentView = nullptr;  // a subview
};

class QPAboutAccountView : public QPBaseView {
public:
    // Autoreleased.
    static QPAboutAccountView* initWithFrame(const vk::Rect& frame);
    const char* className() const override { return "QPAboutAccountView"; }

    // The container dismisses the page.
    void clickClose(cocos2d::CCObject* sender);

protected:
    QPAboutAccountView() = default;
    void initUI();
};

}  // namespace qp

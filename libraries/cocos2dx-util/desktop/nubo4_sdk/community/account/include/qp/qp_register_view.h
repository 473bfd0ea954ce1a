#pragma once
// The registration page, pushed by the sign-in page: e-mail, password (shown in clear text)
// and nickname; a successful registration signs the new member in and ends the account flow.
// Main thread only. GL-free.
#include <string>

#include "qp/qp_engine.h"
#include "qp/qp_stack_view.h"
#include "vk/notification_center.h"
#include "vk/text_input.h"

namespace vk {
class ScrollView;
}  // namespace vk

namespace qp {

constexpr int kRegisterEmailTag = 0x7010001;
constexpr int kRegisterPasswordTag = 0x7010002;
constexpr int kRegisterNicknameTag = 0x7010003;
constexpr size_t kNicknameLimit = 15;

class QPRegisterView : public QPBaseView, public QPRequestObserver, public vk::TextFieldDelegate {
public:
    // Autoreleased.
    static QPRegisterView* init();
    ~QPRegisterView() override;
    const char* className() const override { return "QPRegisterView"; }

    // With any field empty: nothing at all. Else the registration goes out.
    void clickRegister(cocos2d::CCObject* sender);
    void clickBack(cocos2d::CCObject* sender);
    void preRequest(const std::string& key) override;
    void registerComplete(int code, const std::string& message);
    void hideKeyBoard();
    void touchesEnded(const vk::Touch& touch) override;

    bool implements(Op op) const override { return op == Op_ShouldChangeCharacters || op == Op_ShouldReturn; }
    bool textFieldShouldChangeCharacters(vk::TextField* field, vk::TextRange range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(vk::TextField* field) override;

    void keyboardWillShow(const vk::Notification& notification);
    void keyboardWillHide(const vk::Notification& notification);

    vk::ScrollView* contentScrollView() const { return m_contentScrollView; }
    vk::TextField* field(int tag) const;

protected:
    QPRegisterView() = default;
    void initUI();

private:
    vk::View* m_contentView = nullptr;              // a subview of the scroll view
    vk::ScrollView* m_contentScrollView = nullptr;  // a subview
};

}  // namespace qp

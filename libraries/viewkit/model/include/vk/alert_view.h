#pragma once
// An alert drawn by the kit: a title, a message, buttons (the cancel button is index 0 when
// there is one, the others follow in order), a tag, a delegate, extra subviews and a frame.
// It shows over a dimmed window (the key window) and is answered by a tap on a button, or,
// when the platform's alerts stand-in holds a scripted answer, by that answer. Every show and
// answer also goes to the call recorder under "alerts".
#include <string>
#include <vector>

#include "platform/alert_views.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {

class AlertView;
class Button;
class ImageView;
class Label;

class AlertViewDelegate : public WeakTarget {
public:
    enum Op {
        Op_ClickedButton,
        Op_WillPresent,
        Op_DidPresent,
        Op_WillDismiss,
        Op_DidDismiss,
    };
    // Which operations the delegate implements; the alert asks before it calls.
    virtual bool implements(Op op) const { return false; }
    virtual void alertViewClickedButton(AlertView* alert, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView* alert) {}
    virtual void didPresentAlertView(AlertView* alert) {}
    virtual void alertViewWillDismiss(AlertView* alert, int buttonIndex) {}
    virtual void alertViewDidDismiss(AlertView* alert, int buttonIndex) {}
};

class AlertView : public View, private platform::AlertViewListener {
public:
    // Autoreleased; an empty cancel title adds no cancel button.
    static AlertView* create(std::string const& title, std::string const& message, AlertViewDelegate* delegate,
                             std::string const& cancelButtonTitle,
                             std::vector<std::string> const& otherButtonTitles = {});
    ~AlertView() override;
    const char* className() const override { return "AlertView"; }
    // Modal: the back key presses the cancel button, else it does nothing (it never reaches
    // what lies below).
    bool backKey() override
    {
        View::backKey();
        return true;
    }
    void describe(ViewDescription& out) const override;

    std::string const& title() const { return m_titleText; }
    void setTitle(std::string const& title);
    std::string const& message() const { return m_messageText; }
    void setMessage(std::string const& message);
    AlertViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(AlertViewDelegate* delegate) { m_delegate.set(delegate); }
    // The new button's index.
    int addButton(std::string const& title);
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    std::string buttonTitle(int index) const;
    // -1 without a cancel button.
    int cancelButtonIndex() const { return m_cancelIndex; }
    // The button view of an index (null when there is none or before show).
    Button* buttonAt(int index) const;

    // Shows the alert in the key window, popping in. A frame set before keeps its size where
    // it is larger than what the texts and buttons need (room for extra subviews).
    void show();
    bool isVisible() const { return m_visible; }
    // Closes it as if the button had been chosen, without telling the delegate of a click.
    void dismiss(int buttonIndex, bool animated = true);

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    AlertView();

private:
    void onButton(cocos2d::CCObject* sender);
    void onAlertViewButtonClicked(int alertId, int buttonIndex) override;
    void answer(int buttonIndex, bool clicked, bool record);
    void buildButtons();
    float textHeight() const;

    std::string m_titleText;
    std::string m_messageText;
    Weak<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    int m_cancelIndex = -1;
    std::vector<Button*> m_buttons;  // subviews
    ImageView* m_background = nullptr;
    Label* m_title = nullptr;
    Label* m_message = nullptr;
    View* m_overlay = nullptr;  // retained while shown
    bool m_visible = false;
    bool m_answered = false;
    int m_platformId = 0;
    int m_recordId = 0;
};

}  // namespace vk

#pragma once
// System alert views: a title, a message and buttons; the answer comes back to a
// listener with the index of the chosen button (the cancel button is index 0
// when there is one, the other buttons follow in order).
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AlertViewListener {
public:
    virtual ~AlertViewListener() = default;
    virtual void onAlertViewButtonClicked(int alertId, int buttonIndex) = 0;
};

struct AlertView {
    std::string title;
    std::string message;
    std::string cancelButton;  // empty: none
    std::vector<std::string> otherButtons;

    int buttonCount() const { return (cancelButton.empty() ? 0 : 1) + static_cast<int>(otherButtons.size()); }
};

class IAlertViews {
public:
    static constexpr const char* kServiceName = "alerts";

    virtual ~IAlertViews() = default;
    // Shows the alert and returns its id (> 0). The listener (not owned, may be
    // null) hears the answer later, never from inside show().
    virtual int show(const AlertView& alert, AlertViewListener* listener) = 0;
    // Drops the answers still owed to a listener that is going away.
    virtual void forgetListener(AlertViewListener* listener) = 0;
    // Delivers the answers due (called once per frame through pumpCallbacks()).
    virtual void dispatchAnswers() = 0;

    static std::unique_ptr<IAlertViews> createDefault();
};

// Answers each alert from a scripted queue of button indexes; with the queue
// empty the answer is button 0 (the cancel button when there is one).
class DesktopAlertViews : public IAlertViews {
public:
    int show(const AlertView& alert, AlertViewListener* listener) override;
    void forgetListener(AlertViewListener* listener) override;
    void dispatchAnswers() override;

    // The answer for the next alert shown; -1 leaves that alert unanswered.
    void scriptAnswer(int buttonIndex);
    size_t scriptedAnswersLeft() const { return m_script.size(); }
    // Alerts shown and not yet answered.
    size_t openAlerts() const { return m_open.size(); }

private:
    struct OpenAlert {
        int id;
        int buttonIndex;  // -1: left open
        AlertViewListener* listener;
    };

    std::deque<int> m_script;
    std::vector<OpenAlert> m_open;
    int m_nextId = 1;
};

}  // namespace platform

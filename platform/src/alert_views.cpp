/*
 * Simulates alert views: an alert gets its answer the moment it is shown, from a script queue or
 * as button 0 when the queue is empty, but its listener hears of it only when dispatchAnswers
 * runs. Alerts whose answer is negative stay in the open list and are passed over in each round.
 * Shown alerts and clicks are both recorded.
 */
#include "platform/alert_views.h"

#include <algorithm>

#include "CCCommon.h"
#include "platform/call_recorder.h"

namespace platform {

std::unique_ptr<IAlertViews> IAlertViews::createDefault()
{
    return std::make_unique<DesktopAlertViews>();
}

int DesktopAlertViews::show(const AlertView& alert, AlertViewListener* listener)
{
    int id = m_nextId++;
    int buttons = alert.buttonCount();
    int answer = 0;
    bool scripted = !m_script.empty();
    if (scripted) {
        answer = m_script.front();
        m_script.pop_front();
    }
    // Buttons count from 0, so an answer of 2 for an alert with 2 buttons is already out of range.
    // A negative answer passes this test and leaves the alert open.
    if (answer >= buttons) {
        cocos2d::CCLog("platform: scripted answer %d for an alert with %d buttons; answering button 0", answer,
                       buttons);
        answer = 0;
    }
    if (buttons == 0) {
        // Nothing to press: the alert stays up.
        answer = -1;
    }
    m_open.push_back(OpenAlert{id, answer, listener});
    recordCall(kServiceName, "show",
               CallArgs()
                   .set("id", id)
                   .set("title", alert.title)
                   .set("message", alert.message)
                   .set("cancelButton", alert.cancelButton)
                   .set("otherButtons", alert.otherButtons)
                   .set("answer", answer)
                   .set("scripted", scripted));
    return id;
}

// Clears the pointer but keeps the alert, so its click is still recorded later and reaches nobody.
// Call it before a listener is destroyed.
void DesktopAlertViews::forgetListener(AlertViewListener* listener)
{
    for (auto& open : m_open) {
        if (open.listener == listener) open.listener = nullptr;
    }
}

void DesktopAlertViews::dispatchAnswers()
{
    // Only the alerts open now; those shown by a listener wait for the next round.
    std::vector<int> due;
    for (const auto& open : m_open) {
        if (open.buttonIndex >= 0) due.push_back(open.id);
    }
    for (int id : due) {
        // Looked up again by id, since a listener called earlier in this round may have changed
        // the open list.
        auto it = std::find_if(m_open.begin(), m_open.end(), [id](const OpenAlert& a) { return a.id == id; });
        if (it == m_open.end()) continue;
        OpenAlert answered = *it;
        // Erased before the listener runs, which may show a new alert and change m_open; from here
        // on only the copy is used.
        m_open.erase(it);
        recordCall(kServiceName, "clickedButton",
                   CallArgs().set("id", answered.id).set("buttonIndex", answered.buttonIndex));
        if (answered.listener) answered.listener->onAlertViewButtonClicked(answered.id, answered.buttonIndex);
    }
}

void DesktopAlertViews::scriptAnswer(int buttonIndex)
{
    m_script.push_back(buttonIndex < 0 ? -1 : buttonIndex);
}

}  // namespace platform

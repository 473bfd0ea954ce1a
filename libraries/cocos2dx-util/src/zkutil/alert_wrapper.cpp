/*
 * Builds a platform alert from plain texts, shows it with itself as listener and passes the index
 * of the clicked button to the stored function. The wrapper must stay alive until the answer
 * arrives, because its destructor withdraws it as listener.
 */
#include "zkutil/alert_wrapper.h"

#include "platform/platform.h"

namespace zkutil {

AlertWrapper::AlertWrapper(std::function<void(int)> onAnswer) : m_onAnswer(std::move(onAnswer))
{
}

AlertWrapper::~AlertWrapper()
{
    // The alert service may already be gone at shutdown, so it is asked for only if present.
    if (platform::hasService<platform::IAlertViews>()) {
        platform::alerts().forgetListener(this);
    }
}

void AlertWrapper::show(const std::string& title, const std::string& message, const std::string& cancelButton,
                        const std::vector<std::string>& otherButtons)
{
    platform::AlertView alert;
    alert.title = title;
    alert.message = message;
    alert.cancelButton = cancelButton;
    for (const std::string& button : otherButtons) {
        // Leaving out an empty text moves later indexes down: with "A", "" and "B", B answers as
        // 2, not 3.
        if (!button.empty()) alert.otherButtons.push_back(button);
    }
    platform::alerts().show(alert, this);
}

void AlertWrapper::onAlertViewButtonClicked(int, int buttonIndex)
{
    // The alert id is dropped, so the function cannot tell apart several alerts shown by one
    // wrapper.
    if (m_onAnswer) m_onAnswer(buttonIndex);
}

}  // namespace zkutil

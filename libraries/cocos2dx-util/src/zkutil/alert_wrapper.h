#pragma once
// Shows a system alert through the platform and hands the chosen button to a function.
#include <functional>
#include <string>
#include <vector>

#include "platform/alert_views.h"

namespace zkutil {

class AlertWrapper : public platform::AlertViewListener {
public:
    explicit AlertWrapper(std::function<void(int buttonIndex)> onAnswer);
    ~AlertWrapper() override;
    AlertWrapper(const AlertWrapper&) = delete;
    AlertWrapper& operator=(const AlertWrapper&) = delete;

    // Cancel button index 0; the other buttons follow (empty texts are left out).
    void show(const std::string& title, const std::string& message, const std::string& cancelButton,
              const std::vector<std::string>& otherButtons);
    void onAlertViewButtonClicked(int alertId, int buttonIndex) override;

private:
    std::function<void(int)> m_onAnswer;
};

}  // namespace zkutil

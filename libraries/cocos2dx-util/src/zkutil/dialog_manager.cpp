/*
 * Works out when a reminder dialog is due again and stores that per dialog type. init() fills the
 * interval tables and creates the alert, setListener() picks the row for the listener's type, and
 * the answer to showDialog() arrives in onButtonClicked(), which updates the state, saves it and
 * tells the listener. Call init() before setListener(): before it the rows are all zero, and after
 * it the start table would replace the chosen row.
 */
#include "zkutil/dialog_manager.h"

#include <algorithm>
#include <cstring>

namespace zkutil {

namespace {
const int32_t kStartTable[4] = {900, 86400, 259200, 604800};
const int32_t kTables[4][4] = {
    {900, 86400, 259200, 604800},
    {1800, 86400, 86400, 86400},
    {1200, 86400, 259200, 604800},
    {900, 86400, 259200, 604800},
};
}  // namespace

DialogManager* DialogManager::sharedInstance()
{
    // Lives for the process and is never destroyed: at exit the platform services it
    // talks to may already be gone.
    static DialogManager* instance = new DialogManager();
    return instance;
}

DialogManager::DialogManager()
{
    reset();
}

DialogManager::~DialogManager() = default;

void DialogManager::reset()
{
    std::memset(m_intervals, 0, sizeof m_intervals);
    std::memcpy(m_currentIntervals, kStartTable, sizeof m_currentIntervals);
    m_storeApplicationId = 0;
    m_state = PromptState();
    m_state.flag = 1;  // enabled
    m_listener.reset();
    m_platform.reset();
}

void DialogManager::init(int storeApplicationId)
{
    m_storeApplicationId = storeApplicationId;
    m_platform =
        std::make_unique<AlertWrapper>([](int index) { DialogManager::sharedInstance()->onButtonClicked(index); });
    std::memcpy(m_currentIntervals, kStartTable, sizeof m_currentIntervals);
    std::memcpy(m_intervals, kTables, sizeof m_intervals);
}

void DialogManager::setListener(IDialogListener* listener)
{
    // Resetting the unique_ptr to the pointer it already holds would delete the listener still in
    // use.
    if (listener != m_listener.get()) {
        m_listener.reset(listener);
    }
    if (listener) {
        // The mask keeps the row within 0 to 3. A null listener leaves the current intervals as
        // they were.
        std::memcpy(m_currentIntervals, m_intervals[listener->getDialogType() & 3], sizeof m_currentIntervals);
    }
}

void DialogManager::onButtonClicked(int buttonIndex)
{
    if (!m_listener) {
        return;
    }
    const int type = m_listener->getDialogType();
    const bool reschedule = buttonIndex == 1 || buttonIndex == 2 || (buttonIndex == 0 && type == 1);
    if (reschedule) {
        // Counts above 3 stay on the last interval: for type 1, count 0 gives 1800 and count 7
        // gives entry 3, 86400.
        const int32_t interval = m_currentIntervals[std::min<uint32_t>(m_state.count, 3)];
        m_state.nextTime = PromptState::later(PromptState::now(), interval);
    } else if (buttonIndex == 0) {
        m_state.flag = 0;
    }
    // The new state is saved before the listener runs, and the listener is told whatever save()
    // returns.
    save(stateFileName(type));
    m_listener->onDialogButtonClicked(buttonIndex);
}

bool DialogManager::save(const std::string& fileName)
{
    return m_state.save(fileName);
}

void DialogManager::showDialog(const std::string& title, const std::string& message, const std::string& cancelButton,
                               const std::string& secondButton, const std::string& thirdButton)
{
    if (m_platform) {
        m_platform->show(title, message, cancelButton, {secondButton, thirdButton});
    }
}

std::string DialogManager::stateFileName(int dialogType)
{
    return "dialog_" + std::to_string(dialogType) + ".cfg";
}

}  // namespace zkutil

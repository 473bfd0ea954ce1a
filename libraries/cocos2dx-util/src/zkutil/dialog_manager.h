#pragma once
// Reminder dialogs: four types, each with a table of re-show intervals, a state file
// "dialog_<type>.cfg" in the writable folder and a listener that hears the answer.
#include <cstdint>
#include <memory>
#include <string>

#include "CCObject.h"
#include "zkutil/alert_wrapper.h"
#include "zkutil/prompt_state.h"

namespace zkutil {

class IDialogListener {
public:
    enum DialogType { DialogType0 = 0, DialogType1 = 1, DialogType2 = 2, DialogType3 = 3 };

    explicit IDialogListener(DialogType type) : m_dialogType(type) {}
    virtual void onDialogButtonClicked(int buttonIndex) = 0;
    virtual ~IDialogListener() = default;

    DialogType getDialogType() const { return m_dialogType; }

private:
    DialogType m_dialogType;
};

class DialogManager : public cocos2d::CCObject {
public:
    static DialogManager* sharedInstance();

    // Creates the platform object and fills the interval tables.
    void init(int storeApplicationId);
    // Takes the listener (null allowed), deleting the previous one; its type's intervals
    // become the current table.
    void setListener(IDialogListener* listener);
    // Buttons 1 and 2 reschedule; button 0 reschedules for type 1 and disables otherwise;
    // then the state is saved and the listener hears the index. Nothing without a listener.
    void onButtonClicked(int buttonIndex);
    bool save(const std::string& fileName);
    // Shows an alert whose answer comes back to onButtonClicked (after init).
    void showDialog(const std::string& title, const std::string& message, const std::string& cancelButton,
                    const std::string& secondButton, const std::string& thirdButton);

    static std::string stateFileName(int dialogType);

    const PromptState& getState() const { return m_state; }
    void setState(const PromptState& state) { m_state = state; }
    const int32_t* getCurrentIntervals() const { return m_currentIntervals; }
    const int32_t* getIntervals(int dialogType) const { return m_intervals[dialogType & 3]; }
    int getStoreApplicationId() const { return m_storeApplicationId; }
    // Back to the state before init (tests).
    void reset();

    ~DialogManager() override;

private:
    DialogManager();

    int32_t m_intervals[4][4];
    int m_storeApplicationId = 0;
    PromptState m_state;
    int32_t m_currentIntervals[4];
    std::unique_ptr<IDialogListener> m_listener;
    std::unique_ptr<AlertWrapper> m_platform;
};

}  // namespace zkutil

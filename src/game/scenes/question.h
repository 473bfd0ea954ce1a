#pragma once
// The yes/no question of the interface: a full-window layer that swallows touches and shows a
// framed box with a text, optional resource cost rows, a cancel button at the bottom left and
// an ok button at the bottom right. Each button closes the prompt, then calls its callback.
// Shown inside a QuestionUiState on a UiStack, or added directly to a screen.
#include <string>
#include <vector>

#include "CCLayer.h"
#include "game/eco/resource.h"
#include "game/scenes/uistack.h"

namespace cocos2d {
class CCLabelTTF;
class CCMenu;
}  // namespace cocos2d

namespace util {
class MenuItemSpriteExt;
}

namespace game {
namespace scenes {

// A member function called with the user value of its callback.
typedef void (cocos2d::CCObject::*SEL_IntHandler)(int);
#define int_selector(_SELECTOR) static_cast<::game::scenes::SEL_IntHandler>(&_SELECTOR)

// A callback of the dialogs: the member function with its user value; unset (null target or
// member) it does nothing.
struct IntCallback {
    cocos2d::CCObject* target = nullptr;
    SEL_IntHandler selector = nullptr;
    int value = 0;

    void operator()() const
    {
        if (target && selector) {
            (target->*selector)(value);
        }
    }
};

// The ok and cancel answers of a dialog: a dialog answers once in all.
class DialogAnswers {
public:
    virtual ~DialogAnswers() = default;
    // Replace a callback; an unset one (null target or member) is skipped.
    void setOkCallback(cocos2d::CCObject* target, SEL_IntHandler selector, int value)
    {
        okCallback = IntCallback{target, selector, value};
    }
    void setCancelCallback(cocos2d::CCObject* target, SEL_IntHandler selector, int value)
    {
        cancelCallback = IntCallback{target, selector, value};
    }
    bool isAnswered() const { return answered; }

protected:
    // True the first time only.
    bool takeAnswer()
    {
        if (answered) {
            return false;
        }
        answered = true;
        return true;
    }
    // The first answer only: closes the dialog, then calls the callback. Closing may drop the
    // last reference to the dialog, and the callback may close, replace or open screens: the
    // dialog, with the menu whose touch is being handled, lives on until the frame's
    // autorelease pool drains.
    template <class Dialog>
    void closeThenCall(Dialog* dialog, IntCallback callback)
    {
        if (!takeAnswer()) {
            return;
        }
        dialog->retain();
        dialog->autorelease();
        dialog->close();
        callback();
    }

    IntCallback okCallback;
    IntCallback cancelCallback;

private:
    bool answered = false;
};

class QuestionUiState;

class Question : public cocos2d::CCLayer,
                 public DialogAnswers,
                 public cocos2d::CCWheelTarget,
                 public cocos2d::CCEnterKeyTarget {
public:
    static const int kTouchPriority = -128;
    static const char* const kClickSound;
    // Room kept free for the frame's border and its gold line on either side of the text.
    static constexpr float kTextInset = 10.0f;

    // Autoreleased prompts: with cost rows (none for an empty list), with a text only, or with
    // one cost. The text is a key of the string table (a text that is no key shows unchanged).
    static Question* create(std::string const& text, std::vector<eco::ResourceAmount> const& costs);
    static Question* createWithText(std::string const& text);
    static Question* createWithCost(std::string const& text, eco::ResourceAmount const& cost);

    bool init() override;

    void showOkButton(bool show);
    void showCancelButton(bool show);

    // Button selectors: close, then the callback. A prompt answers once.
    void onOkPressed(cocos2d::CCObject* sender);
    void onCancelPressed(cocos2d::CCObject* sender);
    // The back key answers like cancel, or with its own callback where cancel moves on (a
    // question whose no still goes ahead); the menu key does nothing.
    void keyBackClicked() override;
    void setBackCallback(cocos2d::CCObject* target, SEL_IntHandler selector, int value)
    {
        backCallback = IntCallback{target, selector, value};
    }
    // A question is asked somewhere inside the node: a screen holding it leaves the back key to it.
    static bool isAskedWithin(cocos2d::CCNode* node);
    void keyMenuClicked() override {}
    // Closes the owner state, or leaves the parent node without one.
    void close();

    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    // Like the touches, the wheel reaches nothing below the prompt.
    cocos2d::CCWheelAnswer wheelScrolled(const cocos2d::CCPoint& worldPoint, float notches) override;
    // The enter key answers ok while the ok button shows.
    cocos2d::CCEnterKeyAnswer enterKeyPressed() override;
    void onExit() override;

    void setOwner(QuestionUiState* state) { owner = state; }
    QuestionUiState* getOwner() const { return owner; }
    std::string const& getText() const { return text; }
    std::vector<eco::ResourceAmount> const& getCosts() const { return costs; }
    cocos2d::CCLayer* getBox() const { return box; }
    // The cost rows, or null without costs.
    cocos2d::CCLayer* getCostRows() const { return costRows; }
    cocos2d::CCLabelTTF* getLabel() const { return label; }
    util::MenuItemSpriteExt* getOkButton() const { return okButton; }
    util::MenuItemSpriteExt* getCancelButton() const { return cancelButton; }

private:
    Question(std::string const& text, std::vector<eco::ResourceAmount> const& costs);
    void addCostRows();
    util::MenuItemSpriteExt* makeButton(cocos2d::CCNode* sprite, cocos2d::SEL_MenuHandler selector, char const* icon);

    std::string text;
    std::vector<eco::ResourceAmount> costs;
    util::MenuItemSpriteExt* cancelButton = nullptr;
    util::MenuItemSpriteExt* okButton = nullptr;
    cocos2d::CCMenu* menu = nullptr;
    cocos2d::CCLabelTTF* label = nullptr;
    cocos2d::CCLayer* box = nullptr;
    cocos2d::CCLayer* costRows = nullptr;
    QuestionUiState* owner = nullptr;
    // Unset (no target): the back key cancels.
    IntCallback backCallback;
};

// A prompt as a modal state: hides the HUD, dims the background and does not cover the
// states below. It pops in from scale 0 and slides out to the right.
class QuestionUiState : public UiState {
public:
    // Autoreleased state showing the question.
    static QuestionUiState* create(Question* question);
    ~QuestionUiState() override;

    bool init() override;
    // Once: stores the prompt, becomes its owner and adds it at z-order 1.
    void setQuestion(Question* question);
    Question* getQuestion() const { return question; }

    void onPushed() override;
    void onRemoved() override;

private:
    Question* question = nullptr;
};

}  // namespace scenes
}  // namespace game

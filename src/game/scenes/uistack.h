#pragma once
// The modal interface stack: every modal screen is a UiState, every screen that hosts them a
// UiStack. The stack places its active states as children one z level apart (100, 200, ...),
// tells lower states when a new state covers them, and keeps a queue of states that wait for
// an empty stack. Main thread only.
#include <vector>

#include "CCEnterKey.h"
#include "CCLayer.h"
#include "CCWheel.h"

namespace game {
namespace scenes {

class UiStack;

class UiState : public cocos2d::CCLayer {
public:
    UiState();
    ~UiState() override;

    // An autoreleased plain state.
    static UiState* node();

    bool init() override;
    // Calls onPushed.
    virtual void show();
    // Pops this state from its stack; without a stack, onRemoved.
    virtual void close();
    virtual bool allowsExclusivePush();
    virtual bool isCovered();
    // True without a stack; else whether this is the stack's last active state.
    virtual bool isTopUiState();
    virtual bool hidesHudButtons();
    virtual bool hidesHud();
    virtual bool coversLowerStates();
    virtual bool dimsBackground();
    virtual bool isReplaceable();
    // A queued state that has become untrue by the time its turn comes is dropped unseen.
    virtual bool isOutdated() const { return false; }
    // Once: a state never moves to a second stack.
    virtual void assign(UiStack* uis);
    virtual void onPushed();
    // Leaves the parent node with clean-up.
    virtual void onRemoved();
    // Scales to 0.5 (covered) or back to 1.0 within 0.2 s.
    virtual void onCovered();
    virtual void onUncovered();

    void setHidesHud(bool on) { hidesHudFlag = on; }
    void setCoversLowerStates(bool on) { coversLowerStatesFlag = on; }
    void setDimsBackground(bool on) { dimsBackgroundFlag = on; }
    UiStack* getUiStack() const { return ui_stack; }

protected:
    UiStack* ui_stack;

private:
    friend class UiStack;
    bool covered;
    bool hidesHudButtonsFlag;
    bool hidesHudFlag;
    bool coversLowerStatesFlag;
    bool dimsBackgroundFlag;
    bool replaceableFlag;
};

// A modal screen that takes every touch (targeted at priority -128, swallowed; menus of its own
// at that priority, added later, are asked first) and the keys while it is in the scene. The
// mouse wheel reaches its own lists and none below it; the enter key reaches nothing below it
// (a dialog answers it with its default button).
class ModalUiState : public UiState, public cocos2d::CCWheelTarget, public cocos2d::CCEnterKeyTarget {
public:
    static constexpr int kTouchPriority = -128;

    bool init() override;
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    cocos2d::CCWheelAnswer wheelScrolled(const cocos2d::CCPoint& worldPoint, float notches) override;
    cocos2d::CCEnterKeyAnswer enterKeyPressed() override;
    void onExit() override;
};

class UiStack : public cocos2d::CCLayer {
public:
    // Z order step between active states.
    static const int kZStep = 100;

    UiStack();
    ~UiStack() override;

    // An autoreleased plain stack.
    static UiStack* node();

    bool init() override;
    // Told of every change; nothing here.
    virtual void onUiStackChanged();

    // Pushes at once, over whatever is active.
    void pushUiState(UiState* state);
    // Pushes when the stack is (or can be made) empty, else waits in the queue.
    void queueUiState(UiState* state);
    bool canReplaceAllUiStates();
    // Removes every active state, topmost first; the queue stays and the hook is not called.
    void popAllUiStates();
    bool canPushUiStateExclusive();
    // Replaces everything active by the state; needs canPushUiStateExclusive().
    void pushUiStateExclusive(UiState* state);
    // Removes the state and every state above it, then pushes the next queued state when the
    // stack is empty.
    void popUiState(UiState* state);

    std::vector<UiState*> const& getUiStates() const { return uiStates; }
    std::vector<UiState*> const& getPendingUiStates() const { return pendingUiStates; }

private:
    void removeUiStatesFrom(UiState* state);
    void pushNextPendingUiState();

    std::vector<UiState*> uiStates;
    std::vector<UiState*> pendingUiStates;
};

}  // namespace scenes
}  // namespace game

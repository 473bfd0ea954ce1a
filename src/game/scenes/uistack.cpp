/*
 * Runs the life of modal screens on a stack. A push covers the states below, takes a reference,
 * adds the state as a child and calls its hooks; a close goes back through the stack, which
 * removes the state with everything above it, uncovers the new top and pulls the next queued state
 * once nothing is active. Both the active list and the queue own one reference per entry, and each
 * retain is paired with a release on removal or in the destructor. The hooks are virtual and may
 * change the stack while it works, so the order of list changes and hook calls matters.
 */
#include "game/scenes/uistack.h"

#include <algorithm>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCTouchDispatcher.h"

using namespace cocos2d;

namespace game {
namespace scenes {

// ---- UiState ----

UiState::UiState()
    : ui_stack(nullptr), covered(false), hidesHudButtonsFlag(true), hidesHudFlag(false), coversLowerStatesFlag(true),
      dimsBackgroundFlag(false), replaceableFlag(false)
{
}

UiState::~UiState()
{
    ui_stack = nullptr;
}

UiState* UiState::node()
{
    auto* state = new UiState();
    if (!state->init()) {
        delete state;
        return nullptr;
    }
    state->autorelease();
    return state;
}

bool UiState::init()
{
    return CCLayer::init();
}

void UiState::show()
{
    onPushed();
}

// States above this one are closed with it. The stack gives up its reference on the way, which may
// free this object, so no member is used after the call.
void UiState::close()
{
    if (ui_stack) {
        ui_stack->popUiState(this);
    } else {
        onRemoved();
    }
}

bool UiState::allowsExclusivePush()
{
    return true;
}

bool UiState::isCovered()
{
    return covered;
}

bool UiState::isTopUiState()
{
    if (!ui_stack) {
        return true;
    }
    std::vector<UiState*> const& states = ui_stack->getUiStates();
    return !states.empty() && states.back() == this;
}

bool UiState::hidesHudButtons()
{
    return hidesHudButtonsFlag;
}

bool UiState::hidesHud()
{
    return hidesHudFlag;
}

bool UiState::coversLowerStates()
{
    return coversLowerStatesFlag;
}

bool UiState::dimsBackground()
{
    return dimsBackgroundFlag;
}

bool UiState::isReplaceable()
{
    return replaceableFlag;
}

void UiState::assign(UiStack* uis)
{
    // Assigning the same stack again is allowed; the pointer stays set after a pop.
    CCAssert(this->ui_stack == nullptr || this->ui_stack == uis, "this->ui_stack == NULL || this->ui_stack == uis");
    ui_stack = uis;
}

void UiState::onPushed()
{
}

void UiState::onRemoved()
{
    removeFromParentAndCleanup(true);
}

void UiState::onCovered()
{
    runAction(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.2f, 0.5f)));
}

void UiState::onUncovered()
{
    runAction(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.2f, 1.0f)));
}

// ---- ModalUiState ----

bool ModalUiState::init()
{
    if (!UiState::init()) {
        return false;
    }
    // The layer is not running yet, so the touch flag only takes effect in onEnter, which then
    // calls registerWithTouchDispatcher.
    setIsTouchEnabled(true);
    setIsKeypadEnabled(true);
    return true;
}

void ModalUiState::registerWithTouchDispatcher()
{
    // The base layer would register as a standard delegate, which cannot swallow touches; a
    // targeted one can.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kTouchPriority, true);
}

bool ModalUiState::ccTouchBegan(CCTouch*, CCEvent*)
{
    return true;
}

CCWheelAnswer ModalUiState::wheelScrolled(CCPoint const&, float)
{
    return kCCWheelBlocked;
}

CCEnterKeyAnswer ModalUiState::enterKeyPressed()
{
    return kCCEnterKeyBlocked;
}

void ModalUiState::onExit()
{
    // Done before the base onExit, because the layer leaves the keypad dispatcher at once only
    // while it still counts as running.
    setIsKeypadEnabled(false);
    CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
    UiState::onExit();
}

// ---- UiStack ----

UiStack::UiStack() = default;

UiStack::~UiStack()
{
    // States that outlive the stack (held elsewhere) must not reach it any more.
    for (UiState* state : uiStates) {
        state->ui_stack = nullptr;
        state->release();
    }
    // Queued states were not assigned to this stack by queueing, so only the reference has to go.
    for (UiState* state : pendingUiStates) {
        state->release();
    }
}

UiStack* UiStack::node()
{
    auto* stack = new UiStack();
    if (!stack->init()) {
        delete stack;
        return nullptr;
    }
    stack->autorelease();
    return stack;
}

bool UiStack::init()
{
    return CCLayer::init();
}

void UiStack::onUiStackChanged()
{
}

void UiStack::pushUiState(UiState* state)
{
    state->assign(this);
    int const n = static_cast<int>(uiStates.size());
    if (state->coversLowerStates()) {
        // A copy: the covering hooks are virtual and may be anything.
        std::vector<UiState*> const below = uiStates;
        for (UiState* lower : below) {
            // The flag keeps onCovered to one call per state, however many screens pile up above
            // it.
            if (!lower->covered) {
                lower->covered = true;
                lower->onCovered();
            }
        }
    }
    // Listed before onPushed runs, so the hook already sees itself as the top state.
    uiStates.push_back(state);
    // The list's own reference keeps the state alive when onRemoved takes it off its parent.
    state->retain();
    addChild(state, kZStep * n + kZStep);
    state->onPushed();
    onUiStackChanged();
}

void UiStack::queueUiState(UiState* state)
{
    // Replacing leaves the queue untouched, so the new state goes ahead of any that already wait.
    if (!uiStates.empty() && canReplaceAllUiStates()) {
        popAllUiStates();
    }
    if (uiStates.empty()) {
        pushUiState(state);
    } else {
        pendingUiStates.push_back(state);
        state->retain();
    }
}

bool UiStack::canReplaceAllUiStates()
{
    return std::all_of(uiStates.begin(), uiStates.end(), [](UiState* s) { return s->isReplaceable(); });
}

void UiStack::popAllUiStates()
{
    // Taking one state per round means a covered state gets onUncovered before its own onRemoved,
    // unlike in a pop of a whole range.
    while (!uiStates.empty()) {
        removeUiStatesFrom(uiStates.back());
    }
}

bool UiStack::canPushUiStateExclusive()
{
    return std::all_of(uiStates.begin(), uiStates.end(), [](UiState* s) { return s->allowsExclusivePush(); });
}

void UiStack::pushUiStateExclusive(UiState* state)
{
    CCAssert(canPushUiStateExclusive(), "canPushUiStateExclusive()");
    popAllUiStates();
    pushUiState(state);
}

void UiStack::popUiState(UiState* state)
{
    // A pop may free the last outside reference of this stack's owner chain: stay alive.
    retain();
    removeUiStatesFrom(state);
    // A state pushed here already reports a change through pushUiState, so the hook below may come
    // a second time for one pop.
    pushNextPendingUiState();
    onUiStackChanged();
    release();
}

void UiStack::removeUiStatesFrom(UiState* state)
{
    auto it = std::find(uiStates.begin(), uiStates.end(), state);
    // Popping B from A, B, C gives 1: B is erased, C moves to index 1 and goes next, and A
    // remains. An unknown state gives the list's size and removes nothing.
    size_t const from = static_cast<size_t>(it - uiStates.begin());
    if (it != uiStates.end()) {
        // Bottom of the range first. Each state leaves the list before its hook runs, so a hook
        // that closes screens finds the list consistent.
        while (uiStates.size() > from) {
            UiState* removed = uiStates[from];
            uiStates.erase(uiStates.begin() + static_cast<std::ptrdiff_t>(from));
            removed->onRemoved();
            // Released only after the hook, which may need the object alive.
            removed->release();
        }
    }
    // Only the new top is uncovered; states further down stay covered by it.
    if (!uiStates.empty()) {
        UiState* top = uiStates.back();
        if (top->covered) {
            top->covered = false;
            top->onUncovered();
        }
    }
}

void UiStack::pushNextPendingUiState()
{
    // Outdated states are skipped until one is pushed. A state that closes itself while being
    // pushed empties the stack again, and the loop goes on.
    while (uiStates.empty() && !pendingUiStates.empty()) {
        UiState* next = pendingUiStates.front();
        pendingUiStates.erase(pendingUiStates.begin());
        if (!next->isOutdated()) {
            pushUiState(next);
        }
        // Gives back the queue's reference; a pushed state now has the stack's own.
        next->release();
    }
}

}  // namespace scenes
}  // namespace game

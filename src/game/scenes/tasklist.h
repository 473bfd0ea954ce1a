#pragma once
// The list of the running game's open warnings: a framed modal screen with one row per listed
// ticket (icon, text and, when the ticket is about a place on the map, a go-to button), the
// newest first. It hides the HUD while open, slides in from below and out again; a go-to
// button closes the list and then moves the camera to the ticket's target. The rows are built
// once. Main thread only.
#include <functional>
#include <map>

#include "CCMenuItem.h"
#include "game/scenes/uistack.h"
#include "game/ticket.h"

namespace util {
class CCScrollLayer;
class MenuItemSpriteExt;
}  // namespace util

namespace game {
class GameInstance;
class Ticket;

namespace scenes {

class TaskList : public ModalUiState {
public:
    // Carries out what a ticket's button asks (the HUD's).
    using ActionHandler = std::function<void(TicketAction const& action)>;

    // Autoreleased, or null. A ticket's button closes the list and hands its action to
    // `onAction` (may be unset).
    static TaskList* create(GameInstance* game, ActionHandler onAction);

    // Called when the list is left through a button (ok, back key, go-to).
    void setCallback(cocos2d::CCObject* target, cocos2d::SEL_CallFunc selector);

    void onPushed() override;
    void onRemoved() override;
    void keyBackClicked() override;
    void keyMenuClicked() override {}

    void onOkPressed(cocos2d::CCObject* sender);
    void onGotoPressed(cocos2d::CCObject* sender);

    // The tickets shown, in row order.
    std::vector<Ticket*> const& getListedTickets() const { return listed; }
    util::MenuItemSpriteExt* getGotoButton(Ticket* ticket) const;
    util::MenuItemSpriteExt* getOkButton() const { return okButton; }
    util::CCScrollLayer* getScrollLayer() const { return scrollLayer; }
    cocos2d::CCNode* getEmptyLabel() const { return emptyLabel; }

private:
    TaskList() = default;
    bool initWithGame(GameInstance* game, ActionHandler onAction);
    cocos2d::CCNode* makeRow(Ticket* ticket, float rowWidth);
    cocos2d::CCPoint target(bool withAds);
    void callBack();

    std::map<Ticket*, util::MenuItemSpriteExt*> gotoButtons;
    std::vector<Ticket*> listed;
    GameInstance* game = nullptr;
    ActionHandler onAction;
    util::CCScrollLayer* scrollLayer = nullptr;
    util::MenuItemSpriteExt* okButton = nullptr;
    cocos2d::CCNode* emptyLabel = nullptr;
    cocos2d::CCObject* callbackTarget = nullptr;
    cocos2d::SEL_CallFunc callbackSelector = nullptr;
};

}  // namespace scenes
}  // namespace game

#pragma once
// The list of the running game's open warnings: a framed modal screen with one row per listed
// ticket (icon, text and, when the ticket is about a place on the map, a go-to button), the
// newest first. It hides the HUD while open, slides in from below and out again; a go-to
// button closes the list and then moves the camera to the ticket's target. The rows are built
// once. Main thread only.
#include <map>

#include "CCMenuItem.h"
#include "game/scenes/uistack.h"

namespace util {
class CCScrollLayer;
class MenuItemSpriteExt;
}  // namespace util

namespace game {
class GameInstance;
class Ticket;

namespace scenes {
namespace mapscene {
class HudLayer;
}

class TaskList : public ModalUiState {
public:
    // Autoreleased, or null. The HUD is handed to the tickets' go-to handler (may be null).
    static TaskList* create(GameInstance* game, mapscene::HudLayer* hud);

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
    bool initWithGame(GameInstance* game, mapscene::HudLayer* hud);
    cocos2d::CCNode* makeRow(Ticket* ticket, float rowWidth);
    cocos2d::CCPoint target(bool withAds);
    void callBack();

    std::map<Ticket*, util::MenuItemSpriteExt*> gotoButtons;
    std::vector<Ticket*> listed;
    GameInstance* game = nullptr;
    mapscene::HudLayer* hud = nullptr;
    util::CCScrollLayer* scrollLayer = nullptr;
    util::MenuItemSpriteExt* okButton = nullptr;
    cocos2d::CCNode* emptyLabel = nullptr;
    cocos2d::CCObject* callbackTarget = nullptr;
    cocos2d::SEL_CallFunc callbackSelector = nullptr;
};

}  // namespace scenes
}  // namespace game

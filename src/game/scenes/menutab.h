#pragma once
// The pause page of the in-game book: resume, rename the town and back to the main menu on the
// left page; the book illustration and the town's name in an editable field on the right.
// A changed name goes to the game when the tab is left (another tab, the book closing, or
// before the main-menu action).
#include "game/scenes/mapscene_link.h"
#include "game/scenes/tab.h"

namespace cocos2d {
class CCMenu;
class CCTextFieldTTF;
}  // namespace cocos2d

namespace game {
namespace scenes {

class UiStack;

class MenuTab : public LegacyTab {
public:
    // The longest town name the field takes.
    static constexpr int kNameLength = 19;

    // Autoreleased; the link (copied) reaches the running game and the way to the main menu.
    static MenuTab* create(BookMenu* book, MapSceneLink const& map);
    // The in-game main-menu book: this tab and the options tab (on the map's music player of
    // the moment), showing this tab; the opener is the stack it will be pushed on.
    static BookMenu* createBook(MapSceneLink const& map, UiStack* opener);

    void onTabHidden() override;
    void onExit() override;
    // While the name field has the keyboard, the back key closes the keyboard alone (the
    // typed name stays in the field); else the book closes.
    bool handleBackKey() override;

    void onResume(cocos2d::CCObject* sender);
    void onRenameTown(cocos2d::CCObject* sender);
    void onMainMenu(cocos2d::CCObject* sender);
    // Gives a changed name to the game (through the player action).
    void commitTownName();

    cocos2d::CCTextFieldTTF* getNameField() const { return nameField; }
    cocos2d::CCMenu* getButtonMenu() const { return buttonMenu; }

private:
    MenuTab();
    bool setup(BookMenu* book, MapSceneLink const& map);

    MapSceneLink map;
    cocos2d::CCTextFieldTTF* nameField;
    cocos2d::CCMenu* buttonMenu;
};

}  // namespace scenes
}  // namespace game

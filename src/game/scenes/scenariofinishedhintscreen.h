#pragma once
// The screen of a finished scenario: it slides in from the left over a rain of gold coins,
// tells the player that the scenario is done and offers to play on (not in the tutorial) or
// to return to the main menu; its buttons pop in one after the other.
#include <vector>

#include "game/scenes/mapscene_link.h"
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

class ScenarioFinishedHintScreen : public ModalUiState {
public:
    static constexpr int kCoinCount = 50;
    static constexpr int kCoinZOrder = -3;

    // Autoreleased screen for the running game; null when it cannot be built.
    static ScenarioFinishedHintScreen* create(MapSceneLink const& link);
    // What the HUD does when the scenario is finished: queues the screen (it shows once every
    // open screen has closed) and starts the scenario's jingle.
    static ScenarioFinishedHintScreen* queueOn(UiStack* stack, MapSceneLink const& link);

    bool init() override;
    // 50 coins behind the window, each falling in once and leaving.
    bool rainCoins();

    void onPlayOn(cocos2d::CCObject* sender);
    void onMainMenu(cocos2d::CCObject* sender);
    // Escape backs out to the town, as "Keep playing" does; in the tutorial, whose one button
    // leaves the town, it does nothing. Return takes the top button. A key answers once the
    // button it stands for has popped in.
    void keyBackClicked() override;
    void keyMenuClicked() override {}
    cocos2d::CCEnterKeyAnswer enterKeyPressed() override;

    void onPushed() override;
    void onRemoved() override;

    cocos2d::CCNode* getWindow() const { return window; }
    cocos2d::CCLabelTTF* getMessage() const { return message; }
    // Null in the tutorial.
    util::MenuItemSpriteExt* getPlayOnButton() const { return playOnButton; }
    util::MenuItemSpriteExt* getMainMenuButton() const { return mainMenuButton; }
    // The coins still falling.
    std::vector<cocos2d::CCNode*> getCoins();

private:
    explicit ScenarioFinishedHintScreen(MapSceneLink const& link);
    util::MenuItemSpriteExt* makeButton(std::string const& text, float width, cocos2d::SEL_MenuHandler selector);
    static bool hasPoppedIn(util::MenuItemSpriteExt* button);

    MapSceneLink link;
    cocos2d::CCNode* window = nullptr;
    cocos2d::CCLabelTTF* message = nullptr;
    util::MenuItemSpriteExt* playOnButton = nullptr;
    util::MenuItemSpriteExt* mainMenuButton = nullptr;
    bool answered = false;
};

}  // namespace scenes
}  // namespace game

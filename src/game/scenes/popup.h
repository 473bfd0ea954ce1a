#pragma once
// A modal screen showing any content node in a popup-window frame with an OK bookmark at the
// bottom right and a cancel bookmark at the bottom left. Each bookmark (and the back key, as
// cancel, even while the cancel bookmark is hidden) first closes the popup, then calls its
// callback. It hides the HUD and swallows every touch while open.
#include "game/scenes/question.h"
#include "game/scenes/uistack.h"

namespace cocos2d {
class CCMenu;
}

namespace util {
class MenuItemSpriteExt;
}

namespace game {
namespace scenes {

class Popup : public ModalUiState, public DialogAnswers {
public:
    ~Popup() override;

    // Autoreleased popup around the content (its content size is the frame's size); null when
    // it cannot be built.
    static Popup* create(cocos2d::CCNode* content);

    bool init() override;
    // The OK callback.
    void setCallback(cocos2d::CCObject* target, SEL_IntHandler selector, int value)
    {
        setOkCallback(target, selector, value);
    }
    void showOkButton(bool show);
    void showCancelButton(bool show);

    void onOkPressed(cocos2d::CCObject* sender);
    void onCancelPressed(cocos2d::CCObject* sender);
    void keyBackClicked() override;
    void keyMenuClicked() override {}
    // The enter key answers ok, or cancel where only cancel shows (the town-name popup).
    cocos2d::CCEnterKeyAnswer enterKeyPressed() override;

    cocos2d::CCNode* getFrame() const { return frame; }
    cocos2d::CCNode* getContent() const { return content; }
    util::MenuItemSpriteExt* getOkItem() const { return okItem; }
    util::MenuItemSpriteExt* getCancelItem() const { return cancelItem; }

private:
    explicit Popup(cocos2d::CCNode* content);

    util::MenuItemSpriteExt* okItem = nullptr;
    util::MenuItemSpriteExt* cancelItem = nullptr;
    cocos2d::CCMenu* menu = nullptr;
    cocos2d::CCNode* content = nullptr;
    cocos2d::CCNode* frame = nullptr;
};

}  // namespace scenes
}  // namespace game

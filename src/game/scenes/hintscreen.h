#pragma once
// Two small modal screens. HintScreen shows a localised hint in a popup-window frame with an
// optional illustration beside it, an OK bookmark and a cancel bookmark (hidden unless asked
// for); it slides in from the left and out to the right, and the back key acts as OK.
// InfoScreen is an empty full-window screen its creator fills; the back key calls the
// creator, who closes it. Both swallow every touch while open.
#include <functional>
#include <string>
#include <utility>

#include "game/scenes/question.h"
#include "game/scenes/uistack.h"

namespace cocos2d {
class CCLabelTTF;
class CCMenu;
class CCSprite;
}  // namespace cocos2d

namespace util {
class MenuItemSpriteExt;
}

namespace game {
namespace scenes {

class HintScreen : public ModalUiState, public DialogAnswers {
public:
    static constexpr int kFrameTag = 100;

    // Autoreleased hint for the text key; null when it cannot be built.
    static HintScreen* create(std::string const& textKey);

    bool init() override;
    // Replaces the illustration.
    void setImage(std::string const& frameName);
    // The OK callback.
    void setCallback(cocos2d::CCObject* target, SEL_IntHandler selector, int value)
    {
        setOkCallback(target, selector, value);
    }
    void showCancelButton(bool show);
    // A hint still waiting in a queue is dropped once the check says it no longer holds.
    void setOutdatedWhen(std::function<bool()> check) { outdated = std::move(check); }
    bool isOutdated() const override { return outdated && outdated(); }

    void onOkPressed(cocos2d::CCObject* sender);
    void onCancelPressed(cocos2d::CCObject* sender);
    void keyBackClicked() override;
    void keyMenuClicked() override {}
    // The enter key answers ok.
    cocos2d::CCEnterKeyAnswer enterKeyPressed() override;

    void onPushed() override;
    void onRemoved() override;

    std::string const& getTextKey() const { return textKey; }
    cocos2d::CCNode* getFrame() const { return frame; }
    cocos2d::CCSprite* getIllustration() const { return illustration; }
    cocos2d::CCLabelTTF* getLabel() const { return label; }
    util::MenuItemSpriteExt* getOkItem() const { return okItem; }
    util::MenuItemSpriteExt* getCancelItem() const { return cancelItem; }

private:
    explicit HintScreen(std::string const& textKey);
    void answer(IntCallback callback);

    std::string textKey;
    cocos2d::CCSprite* illustration = nullptr;
    cocos2d::CCNode* frame = nullptr;
    util::MenuItemSpriteExt* okItem = nullptr;
    util::MenuItemSpriteExt* cancelItem = nullptr;
    bool showOk = true;
    bool showCancel = false;
    cocos2d::CCMenu* menu = nullptr;
    cocos2d::CCLabelTTF* label = nullptr;
    std::function<bool()> outdated;
};

class InfoScreen : public ModalUiState {
public:
    static InfoScreen* create();

    bool init() override;
    // Called by the back key with its value.
    void setCloseCallback(cocos2d::CCObject* target, SEL_IntHandler selector, int value);

    void keyBackClicked() override;
    void keyMenuClicked() override {}
    void onPushed() override;
    void onRemoved() override;

private:
    InfoScreen() = default;
    IntCallback closeCallback;
};

}  // namespace scenes
}  // namespace game

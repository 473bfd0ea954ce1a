#pragma once
// The quest book the HUD opens over the map: a framed modal screen listing the visible quests
// as slots in a scroll layer, those ready to collect first, then the others newest first. A
// slot shows the title, the objectives and fail conditions with their progress, a countdown,
// the resource rewards and, for a succeeded quest, the button that collects the reward (after
// a tribute question when the quest asks for goods). Collecting finishes the quest, counts it
// in the profile, plays the slot's solved animation, saves the game and now and then requests
// an advertisement; closing after solving quests may ask the player to rate the game.
#include <map>
#include <string>
#include <vector>

#include "CCActionInstant.h"
#include "game/eco/resource.h"
#include "game/player_actions.h"
#include "game/scenes/mapscene_link.h"
#include "game/scenes/uistack.h"

namespace cocos2d {
class CCLabelTTF;
class CCNode;
}  // namespace cocos2d

namespace util {
class CCScrollLayer;
class MenuItemSpriteExt;
}  // namespace util

namespace game {

class QuestTracker;

namespace scenes {

class QuestScreen : public ModalUiState {
public:
    // Node tags inside a quest slot (the scroll layer's solved animation uses them).
    enum {
        kLeftPieceTag = 101,
        kRightPieceTag = 102,
        kMiddlePieceTag = 103,
        kFirstRewardPlateTag = 110,
        kCountdownTag = 113,
        kClockTag = 114,
        kRewardMenuTag = 115,
        kRewardCaptionTag = 117,
        kTitleTag = 118,
        kSeparatorTag = 119,
        kFirstEntryTag = 120,
        kFirstIconFrameTag = 123,
        kFirstIconTag = 130,
        // The quest's description under its title.
        kDescriptionTag = 140,
    };
    // The game's collected-reward counter requests an advertisement when it would reach this.
    static constexpr int kRewardsPerAd = game::kRewardsPerAd;

    // Autoreleased screen for the running game; null when it cannot be built.
    static QuestScreen* create(MapSceneLink const& link);

    // Called when the player closes the screen (ok button or back key).
    void setCallback(cocos2d::CCObject* target, cocos2d::SEL_CallFunc selector);

    // Close callback, click, close.
    void onOkPressed(cocos2d::CCObject* sender);
    void keyBackClicked() override;
    void keyMenuClicked() override {}
    // Leaves the stack (once), then asks for a rating when it is due.
    void close() override;

    void onPushed() override;
    void onRemoved() override;

    // Reward button of a slot: collects at once, or asks for the quest's tribute first.
    void onGetRewardPressed(cocos2d::CCObject* sender);
    // Ok of the tribute question.
    void onTributeAccepted(int value);

    // Visible quests that are not waiting for their start.
    static int countShownQuests(GameInstance* game);
    // The shown quests in display order.
    static std::vector<QuestTracker*> listQuests(GameInstance* game);
    // Whole seconds rounded up as minutes and seconds: 125 s is "2:05".
    static std::string countdownText(float seconds);
    // The quest's tribute objectives summed per resource, in order of appearance.
    static std::vector<eco::ResourceAmount> tributeOf(QuestTracker const* tracker);

    cocos2d::CCSize const& getScreenSize() const { return screenSize; }
    std::vector<QuestTracker*> const& getQuests() const { return quests; }
    // The reward button of a shown tracker, or null.
    util::MenuItemSpriteExt* getRewardButton(QuestTracker* tracker) const;
    // Null when no quest is shown.
    util::CCScrollLayer* getScrollLayer() const { return scrollLayer; }
    cocos2d::CCLabelTTF* getNoQuestLabel() const { return noQuestLabel; }
    cocos2d::CCNode* getTitle() const { return title; }
    util::MenuItemSpriteExt* getOkButton() const { return okButton; }
    // The tribute question while one is open.
    cocos2d::CCNode* getTributeQuestion() const { return tributeQuestion; }
    bool isClosed() const { return closed; }

private:
    explicit QuestScreen(MapSceneLink const& link);
    bool initScreen();
    void addTitle();
    void addOkButton();
    cocos2d::CCNode* createQuestSlot(QuestTracker* tracker, float slotWidth);
    void addResourceRewards(cocos2d::CCNode* slot, QuestTracker* tracker, float slotWidth, float captionRight,
                            float buttonWidth);
    void collectReward(QuestTracker* tracker);
    void checkRateMe();
    bool isRunning(QuestTracker const* tracker) const;
    // The window height above the banner.
    float shownHeight() const;
    void onNothing(cocos2d::CCObject*) {}

    MapSceneLink link;
    cocos2d::CCSize screenSize;
    cocos2d::CCSize slotSize;
    std::vector<QuestTracker*> quests;
    std::map<QuestTracker*, util::MenuItemSpriteExt*> rewardButtons;
    QuestTracker* tributeTracker = nullptr;
    cocos2d::CCNode* tributeQuestion = nullptr;
    util::CCScrollLayer* scrollLayer = nullptr;
    cocos2d::CCLabelTTF* noQuestLabel = nullptr;
    cocos2d::CCNode* title = nullptr;
    util::MenuItemSpriteExt* okButton = nullptr;
    float solvedAtOpening = 0;
    cocos2d::CCObject* closeTarget = nullptr;
    cocos2d::SEL_CallFunc closeSelector = nullptr;
    bool closed = false;
};

}  // namespace scenes
}  // namespace game

#pragma once
// The first tab of the economy book: on four pages, built when first shown, the town's
// happiness and complaint level with the tax slider and its gold chest, the two needs and the
// wishes summary, then the eight wishes, each row with a bar and a percentage; a tap on a row
// explains it in a tooltip. Showing the tab plays the happiness, wishes and taxes hints that
// are still enabled, one after another.
#include <map>
#include <string>

#include "game/scenes/tab.h"

namespace cocos2d {
class CCLabelAtlas;
class CCMenuItem;
class CCProgressTimer;
class CCSprite;
}  // namespace cocos2d
namespace util {
class SliderBar;
}

namespace game {
class GameInstance;

namespace scenes {

class HappinessTab : public Tab {
public:
    static const int kPageCount = 4;

    // Autoreleased; the game is not owned.
    static HappinessTab* create(BookMenu* book, GameInstance* game, cocos2d::CCSize const& pageSize);
    ~HappinessTab() override;

    cocos2d::CCLayer* createSite(int siteID, cocos2d::CCSize const& size) override;
    void onTabShown() override;
    void onTabHidden() override;

    void onClickWish(cocos2d::CCObject* sender);
    void onTaxChanged(int tag = 0);
    // Shows the happiness (clamped to 0..2) and the complaint probability on their rows.
    void showMood(float happiness, float complainProbability);
    // Schedules the check for the next enabled hint on the next frame.
    void showNextHint(int unused = 0);
    void checkHints(float dt);
    void runHintCheck();

    // The chest frame of a slider value.
    static std::string chestFrame(float sliderValue);

    util::SliderBar* getTaxSlider() const { return taxSlider; }
    cocos2d::CCSprite* getChest() const { return chest; }
    std::string const& getChestFrame() const { return chestFrameName; }
    cocos2d::CCProgressTimer* getHappinessBar() const { return happinessBar; }
    cocos2d::CCProgressTimer* getComplaintBar() const { return complaintBar; }
    cocos2d::CCLabelAtlas* getHappinessNumber() const { return happinessNumber; }
    cocos2d::CCLabelAtlas* getComplaintNumber() const { return complaintNumber; }
    // Row items and their names ("happyness", "productivity", "wishes", need and wish names).
    std::map<cocos2d::CCMenuItem*, std::string> const& getRowNames() const { return rowNames; }

private:
    HappinessTab();
    bool setup(BookMenu* book, GameInstance* game, cocos2d::CCSize const& pageSize);
    // A row at (x, y) of the page: panel, bar, number, caption, frame and icon.
    cocos2d::CCProgressTimer* addRow(cocos2d::CCLayer* page, cocos2d::CCPoint const& at, bool total,
                                     std::string const& icon, std::string const& captionKey, std::string const& name,
                                     float percent, int number, int frameZ, cocos2d::CCLabelAtlas** numberLabel);
    void addSatisfactionRow(cocos2d::CCLayer* page, float y, std::string const& name);

    GameInstance* game;
    cocos2d::CCSprite* chest;
    std::string chestFrameName;
    util::SliderBar* taxSlider;
    cocos2d::CCProgressTimer* happinessBar;
    cocos2d::CCProgressTimer* complaintBar;
    cocos2d::CCLabelAtlas* happinessNumber;
    cocos2d::CCLabelAtlas* complaintNumber;
    std::map<cocos2d::CCMenuItem*, std::string> rowNames;
};

}  // namespace scenes
}  // namespace game

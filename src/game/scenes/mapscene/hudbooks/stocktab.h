#pragma once
// The resources page of the economy book: every traded resource of the town with what the
// warehouse holds and what buildings hold, the stockyard's fill level in the header, a tooltip
// for a tapped row, and the stock tutorial hint once after a quest enabled it.
#include <map>
#include <vector>

#include "game/scenes/tab.h"

namespace cocos2d {
class CCLabelAtlas;
class CCSprite;
}  // namespace cocos2d

namespace game {
class GameInstance;
namespace eco {
class Resource;
}

namespace scenes {

class BookMenu;

class StockTab : public Tab {
public:
    struct Row {
        eco::Resource const* resource = nullptr;
        int available = 0;
        int inBuildings = 0;
    };

    static StockTab* create(BookMenu* book, GameInstance* game);

    int getPageCount() override { return pageCount; }
    cocos2d::CCLayer* createSite(int siteID, cocos2d::CCSize const& size) override;
    void onTabShown() override;
    void onTabHidden() override;

    void onClickResource(cocos2d::CCObject* sender);
    // The tutorial check of the next frame (and of the hint's answer).
    void checkTutorial(float dt = 0);
    void onHintClosed(int value);

    std::vector<eco::Resource const*> const& getRows() const { return rows; }
    std::map<cocos2d::CCObject*, Row> const& getRowButtons() const { return rowButtons; }
    cocos2d::CCLabelAtlas* getHeaderLabel() const { return header; }
    cocos2d::CCSprite* getHeaderIcon() const { return headerIcon; }

private:
    StockTab() = default;
    bool setup(BookMenu* book, GameInstance* game);

    GameInstance* game = nullptr;
    int pageCount = 1;
    int rowsPerPage = 1;
    float rowHeight = 0;
    float iconColumn = 0;
    std::vector<eco::Resource const*> rows;
    std::map<cocos2d::CCObject*, Row> rowButtons;
    cocos2d::CCLabelAtlas* header = nullptr;
    cocos2d::CCSprite* headerIcon = nullptr;
};

}  // namespace scenes
}  // namespace game

#pragma once
// A tab of the build menu: the buildings of one category as pictures drawn by their own
// drawables, six to a page in two columns, each a button carrying markers for its state (lock
// banner, prestige badge, pulsing quest icon, product badge). A picture opens the building's
// info screen, from which it is placed, built instantly or unlocked; the two street pictures
// start street construction at once.
#include <map>
#include <string>
#include <vector>

#include "CCGeometry.h"
#include "game/eco/resource.h"
#include "game/scenes/tab.h"

namespace cocos2d {
class CCLayer;
class CCMenu;
class CCNode;
class CCSprite;
}  // namespace cocos2d

namespace util {
class MenuItemSpriteExt;
}

namespace game {
class GameInstance;

namespace drawables {
class IDrawable;
}
namespace map {
class Building;
class BuildingClass;
class TileMap;
}  // namespace map

namespace scenes {

class BookMenu;
class InfoScreen;

namespace mapscene {
class HudLayer;
}

class BuildingTab : public LegacyTab {
public:
    // Tags of the lock banner and the product badge on a picture button, and of the picture,
    // the name and the price on the button's face.
    static constexpr int kLockTag = 1280;
    static constexpr int kProductTag = 1281;
    static constexpr int kPictureTag = 1282;
    static constexpr int kNameTag = 1283;
    static constexpr int kPriceTag = 1284;
    static constexpr float kMaxPreviewScale = 2.0f;
    static constexpr int kRowsPerPage = 3;

    // The tab, autoreleased; the class list must not be empty. pageSize is the book's left page.
    static BuildingTab* create(BookMenu* book, map::TileMap* map, cocos2d::CCSize const& pageSize,
                               std::vector<map::BuildingClass const*> const& classes, std::string const& iconFrameName,
                               std::string const& titleKey, std::string const& buttonId);
    ~BuildingTab() override;

    // Rules of the pictures, the info screen and the actions.
    bool isBuildable(map::BuildingClass const* c) const;
    bool needsPrestigeUnlock(map::BuildingClass const* c) const;
    bool isQuestTarget(map::BuildingClass const* c) const;
    std::string getRequirementText(map::BuildingClass const* c) const;

    // Replaces the info building and its drawable (null clears them).
    void setBuilding(map::BuildingClass const* c);

    bool handleBackKey() override;
    void onExit() override;
    void onTabShown() override;
    void onTabHidden() override;

    // Button actions.
    void onStreetButton(cocos2d::CCObject* sender);
    void onStoneStreetButton(cocos2d::CCObject* sender);
    void showBuildingInfo(cocos2d::CCObject* sender);
    void onClickResource(cocos2d::CCObject* sender);
    void placementBuild(cocos2d::CCObject* sender = nullptr);
    void instantBuild(cocos2d::CCObject* sender = nullptr);
    void onUnlockButton(cocos2d::CCObject* sender = nullptr);
    void doUnlockBuilding(int value = 0);
    void disablePlacementMode(int value = 0);
    void onBackButton(cocos2d::CCObject* sender);

    // Places a cost button's menu in its container (n entries, i from 1).
    static void placeCostIcon(cocos2d::CCNode* menu, cocos2d::CCNode* container, int count, int index);
    // The pulsing alert on a cost icon.
    static void addAlertMarker(cocos2d::CCNode* icon);

    map::TileMap* getTileMap() const { return tileMap; }
    GameInstance* getGame() const;
    std::vector<map::BuildingClass const*> const& getClasses() const { return classes; }
    util::MenuItemSpriteExt* getButton(map::BuildingClass const* c) const;
    InfoScreen* getInfoScreen() const { return infoScreen; }
    map::Building* getInfoBuilding() const { return infoBuilding; }
    bool isPlacementStarted() const { return placementStarted; }
    eco::ResourceAmount const& getInstantCost() const { return instantCost; }
    // The HUD that opened the book, or null.
    mapscene::HudLayer* getHud() const;
    // The measures of the info screen and its panels.
    struct InfoLayout;

private:
    BuildingTab() = default;
    bool setup(BookMenu* book, map::TileMap* map, cocos2d::CCSize const& pageSize,
               std::vector<map::BuildingClass const*> const& classes);
    // The picture button of a cell: the picture fitted above the name and the price.
    util::MenuItemSpriteExt* makeCell(map::BuildingClass const* c, drawables::IDrawable* d, cocos2d::CCSize const& cell,
                                      cocos2d::SEL_MenuHandler action);
    // The price under a picture (what a street costs a tile), on one line or two to fit the
    // width; null without one.
    cocos2d::CCNode* makePriceRow(map::BuildingClass const* c, float width);
    // The markers on a cell, around the picture's box (cell coordinates).
    void addMarkers(util::MenuItemSpriteExt* button, map::BuildingClass const* c, cocos2d::CCRect const& picture,
                    cocos2d::CCSize const& cell);
    void onStreet(cocos2d::CCObject* sender, std::string const& typeId, std::string const& streetType);
    void handOnPlacement(std::vector<eco::ResourceAmount> const& costs, bool instant);
    void askQuestion(std::string const& textKey, std::vector<eco::ResourceAmount> const& costs, bool okShown);
    void closeBook();
    // The build menu's tutorial hint over the list, once, a frame after the tab shows.
    void checkTutorial(float dt = 0);
    // The info screen of a class: its frame, the panels beside it (build costs and instant
    // build, or requirements and lock) with their buttons, the title and the scrolling view of
    // the picture, what the building does and its description.
    void buildInfoScreen(map::BuildingClass const* c);
    InfoScreen* makeInfoScreen(InfoLayout const& layout);
    // A round button of the screen's menu; disabled and crossed out when the game disallows
    // its id.
    util::MenuItemSpriteExt* addInfoButton(cocos2d::CCMenu* menu, char const* symbol, char const* id, char const* sound,
                                           cocos2d::SEL_MenuHandler action, cocos2d::CCPoint const& anchor,
                                           cocos2d::CCPoint const& position, int forbidZ);
    void fillBuildPanels(map::BuildingClass const* c, InfoLayout const& layout, cocos2d::CCLayer* bottom,
                         cocos2d::CCLayer* top, cocos2d::CCMenu* menu);
    void fillLockPanels(map::BuildingClass const* c, InfoLayout const& layout, cocos2d::CCLayer* bottom,
                        cocos2d::CCLayer* top, cocos2d::CCMenu* menu);
    // The picture on its landscape, the rows and the description in a scrolling view between
    // the title and the back button.
    void addInfoView(map::BuildingClass const* c, InfoLayout const& layout, InfoScreen* screen,
                     cocos2d::CCNode* landscape, float landscapeScale, float backHeight, float lowerTitleLine);
    cocos2d::CCNode* makeCostEntry(eco::ResourceAmount const& cost, bool covered, bool integerAmount);
    cocos2d::CCNode* makeCostContainer(std::vector<eco::ResourceAmount> const& costs, bool placedFinished, float width,
                                       float height, float margin);
    cocos2d::CCNode* makeInfoRows(map::BuildingClass const* c, float width);

    map::TileMap* tileMap = nullptr;
    std::vector<map::BuildingClass const*> classes;
    std::vector<map::Building*> previewBuildings;
    std::vector<drawables::IDrawable*> previewDrawables;
    std::map<map::BuildingClass const*, util::MenuItemSpriteExt*> buttons;
    InfoScreen* infoScreen = nullptr;
    map::Building* infoBuilding = nullptr;
    drawables::IDrawable* infoDrawable = nullptr;
    bool placementStarted = false;
    eco::ResourceAmount instantCost;
    std::map<cocos2d::CCObject*, eco::Resource const*> resourceButtons;
};

}  // namespace scenes
}  // namespace game

#pragma once
// The building context menu: a panel that pops out of the tapped point with the building's
// picture, its durability, tax or merchant bar, the goods it holds or the materials a site
// still needs, one button per worker slot and the actions demolish, repair (or instant build
// for a site), a working button that depends on the kind of building, and ok. Paid and
// final actions ask a question first; every change goes through a player action. The menu
// listens to its building and the shown stocks: it follows deliveries and closes itself when
// the building leaves the map, is demolished, or a site is complete. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/map/building.h"
#include "game/scenes/uistack.h"

namespace cocos2d {
class CCLabelTTF;
class CCLayerColor;
class CCMenu;
class CCProgressTimer;
}  // namespace cocos2d

namespace util {
class MenuItemSpriteExt;
}

namespace game {
class GameInstance;

namespace scenes {

// What the menu asks of the map scene; an unset entry does nothing.
struct ContextMenuHooks {
    // The picture of a building for the panel: an autoreleased node whose content size is the
    // building's selection box. Null (or unset): the panel shows no picture.
    std::function<cocos2d::CCNode*(map::Building* building)> makePicture;
    // Coins taken from a residence, shown rising over it (createFloatingAmount).
    std::function<void(map::Building* building, eco::ResourceAmount const& amount)> showCollected;
    // The sparkle over a repaired building.
    std::function<void(map::Building* building)> playRepairEffect;
};
ContextMenuHooks& contextMenuHooks();
void resetContextMenuHooks();

// Where a menu is shown: the running game, the HUD's stack, and how the HUD opens its
// economy book at a tab (unset: the economy buttons only close the menu).
struct ContextMenuPlace {
    GameInstance* game = nullptr;
    UiStack* stack = nullptr;
    std::function<void(int tab)> showEconomyBook;
};

class ContextMenu : public UiState, public eco::StockListener, public map::BuildingListener {
public:
    static const char* const kClickSound;
    static const char* const kCollectSound;
    static const char* const kSelectSound;
    static const char* const kDemolishSound;
    // Selectors of the action buttons' questions.
    static constexpr int kQuestionZOrder = 999;
    static constexpr int kNoActionTag = 0x5a;
    // The building's name over the panel, and the captions of buttons and bars.
    static constexpr int kNameTag = 0x6e;
    static constexpr int kCaptionTag = 0x63;

    // A tap of the map on a building in the normal mode (the map checks that no screen holds
    // the map). A residence with at least one whole coin of taxes pays them (floating amount,
    // coin sound); any other building of a class with Building_HasContextMenu opens its menu
    // when the stack allows an exclusive push. True when the tap was used.
    static bool handleTap(map::Building* building, cocos2d::CCPoint const& tap, ContextMenuPlace const& place);

    // The menu for the building (not null), autoreleased; the caller pushes it exclusively.
    static ContextMenu* create(map::Building* building, float tapX, float tapY, ContextMenuPlace const& place);
    ~ContextMenu() override;

    // A rising amount with the resource's icon (font "images/font_02.png", gold), removing
    // itself; for showCollected.
    static cocos2d::CCNode* createFloatingAmount(eco::ResourceAmount const& amount);

    bool init() override;
    void onPushed() override;
    void onRemoved() override;
    void update(float dt) override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void keyBackClicked() override;
    void keyMenuClicked() override {}

    // Stock listener: the rows follow the stocks; a full site closes the menu.
    using map::BuildingListener::onResourceAmountChanged;
    void onResourceAmountChanged(eco::Stock const* stock, float oldAmount, float newAmount) override;
    // Building listener: the building going away closes the menu.
    void onRemovedFromMap() override;
    void onDemolished() override;

    // Button selectors.
    void onOk(cocos2d::CCObject* sender);
    void onDemolish(cocos2d::CCObject* sender);
    void onRepair(cocos2d::CCObject* sender);
    void onInstantBuild(cocos2d::CCObject* sender);
    void onWorking(cocos2d::CCObject* sender);
    void onCatcher(cocos2d::CCObject* sender) {}
    void onContextChanged(cocos2d::CCObject* sender);

    // Question answers.
    void demolishNow(int);
    void repairNow(int);
    void buildNow(int);
    void collectNow(int);
    void repairAllNow(int);
    void closeFromQuestion(int);

    // Closes: update and keys off, listeners dropped, popped from the stack.
    void closeMenu();

    // Applies a look to a button and everything below it (the press flash excepted).
    static void modifyButtonRecursively(cocos2d::CCNode* node, unsigned char opacity, cocos2d::ccColor3B colour,
                                        bool enabled);

    map::Building* getBuilding() const { return building; }
    bool isSite() const { return site; }
    bool isDetached() const { return detached; }
    float getStretch() const { return stretch; }
    cocos2d::CCMenu* getButtonMenu() const { return buttonMenu; }
    util::MenuItemSpriteExt* getButton(std::string const& id) const;
    util::MenuItemSpriteExt* getWorkingButton() const { return workingButton; }
    std::vector<util::MenuItemSpriteExt*> const& getSlotButtons() const { return slotButtons; }
    map::Unit* getSlotUnit(util::MenuItemSpriteExt* button) const;
    cocos2d::CCLayer* getRowsLayer() const { return rowsLayer; }
    // The texts of the rows' labels, in the order shown.
    std::vector<std::string> getRowTexts() const;
    cocos2d::CCProgressTimer* getDecayTimer() const { return decayTimer; }
    cocos2d::CCProgressTimer* getGoldTimer() const { return goldTimer; }
    // The question shown now, or null.
    cocos2d::CCNode* getQuestion();

private:
    ContextMenu(map::Building* building, float tapX, float tapY, ContextMenuPlace const& place);

    void buildPanel();
    void addActionButtons(float ty, float tw, float th, float bx, float bh);
    void addBars(float k);
    // Shrinks a caption left of a bar of the given width, gap apart, to end inside the panel.
    void fitLeftOfBar(cocos2d::CCLabelTTF* label, float barWidth, float gap) const;
    void addSlotButtons(float tw, float bw, float g);
    void setSlotButton(util::MenuItemSpriteExt* button, map::Unit* unit, bool occupied);
    void refreshSlotButtons();
    void rebuildRows(bool materials);
    void showQuestion(cocos2d::CCNode* question);
    void detach();
    cocos2d::CCPoint restingPosition(bool withAds);
    float restingScale();

    map::Building* building;
    float tapX;
    float tapY;
    ContextMenuPlace place;
    bool site = false;
    map::Building* preview = nullptr;
    cocos2d::CCNode* picture = nullptr;
    cocos2d::CCLayerColor* holder = nullptr;
    cocos2d::CCSize panel;
    cocos2d::CCMenu* buttonMenu = nullptr;
    util::MenuItemSpriteExt* workingButton = nullptr;
    std::vector<util::MenuItemSpriteExt*> slotButtons;
    std::map<util::MenuItemSpriteExt*, map::Unit*> slotUnits;
    cocos2d::CCLayer* rowsLayer = nullptr;
    float rowsBase = 0.0f;
    float stretch = 1.1f;
    float topWidth = 0.0f;
    float titleTop = 0.0f;  // the top of the name scroll over the panel
    cocos2d::CCProgressTimer* decayTimer = nullptr;
    cocos2d::CCProgressTimer* goldTimer = nullptr;
    std::vector<eco::Stock*> listenedStocks;
    bool listeningToBuilding = false;
    bool detached = false;
};

}  // namespace scenes
}  // namespace game

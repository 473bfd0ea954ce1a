#pragma once
// The book menu: a modal screen showing a set of tabs as the pages of an open book. It draws
// the book, the two page rectangles the tabs lay out into, one bookmark per tab down the left
// edge, the current tab's title, the two page-turn corners and a column of bookmarks on the
// right edge (ok, cancel, info, achievements). It flies in and out, shrinks while another
// state covers it, swallows every touch below it and routes the back key to the current tab.
// Openers: node(), addTab() for each tab, showTab(), then push it on a UiStack.
#include <map>
#include <string>
#include <vector>

#include "CCGeometry.h"
#include "game/scenes/uistack.h"

namespace cocos2d {
class CCLabelTTF;
class CCMenu;
class CCMenuItem;
class CCSprite;
}  // namespace cocos2d

namespace util {
class MenuItemSpriteExt;
}

namespace game {
namespace scenes {

class Tab;

class BookMenu : public ModalUiState {
public:
    static constexpr int kTabZOrder = 200;
    static constexpr int kInfoPopupZOrder = 999;
    static constexpr int kInfoPopupTag = 999;

    BookMenu();
    ~BookMenu() override;

    // A new book, autoreleased; null when its art is missing.
    static BookMenu* node();

    bool init() override;
    // Retains and appends a tab.
    void addTab(Tab* tab);
    // Makes the tab current and shows its site; asserts that the tab exists.
    void showTab(int tabID, int siteID);
    void showCancelButton(bool show);
    void showInfoButton(bool show);
    // Only while the social-gaming service is signed in; else nothing.
    void showAchievementsButton(bool show);
    // Shows the turn corners the current tab's site allows.
    void refreshTurnButtons();

    void setOpener(UiStack* stack) { opener = stack; }
    UiStack* getOpener() const { return opener; }
    cocos2d::CCRect const& getBookRect() const { return bookRect; }
    // Where the book stands (points of its parent) while a state covers it, shrunk and lowered.
    cocos2d::CCRect getCoveredRect() const;
    cocos2d::CCRect const& getLeftPageRect() const { return leftPage; }
    cocos2d::CCRect const& getRightPageRect() const { return rightPage; }
    // Where the book rests while shown (its lower left corner).
    cocos2d::CCPoint getRestingPosition() const;
    std::vector<Tab*> const& getTabs() const { return tabs; }
    // The current tab, or null.
    Tab* getCurrentTab() const;
    cocos2d::CCMenu* getTabMenu() const { return tabMenu; }
    cocos2d::CCMenuItem* getTabButton(Tab* tab) const;
    cocos2d::CCLabelTTF* getTitleLabel() const { return titleLabel; }
    util::MenuItemSpriteExt* getPreviousButton() const { return previousButton; }
    util::MenuItemSpriteExt* getNextButton() const { return nextButton; }
    util::MenuItemSpriteExt* getOkButton() const { return okButton; }
    util::MenuItemSpriteExt* getCancelButton() const { return cancelButton; }
    util::MenuItemSpriteExt* getInfoButton() const { return infoButton; }
    util::MenuItemSpriteExt* getAchievementsButton() const { return achievementsButton; }

    // Button handlers; ok, cancel and info act only while the book is the top state.
    void onOk(cocos2d::CCObject* sender);
    void onCancel(cocos2d::CCObject* sender);
    void onInfo(cocos2d::CCObject* sender);
    void onAchievements(cocos2d::CCObject* sender);
    void onTabButton(cocos2d::CCObject* sender);
    void onPreviousPage(cocos2d::CCObject* sender);
    void onNextPage(cocos2d::CCObject* sender);
    // A finger stroke sideways over the book this far (points) turns the page.
    static constexpr float kSwipeDistance = 40.0f;
    // The stroke of a finger that moved from `from` to `to` (screen points): the page turns
    // forward for a stroke to the left and back for one to the right, when the tab has one.
    void onSwipe(cocos2d::CCPoint const& from, cocos2d::CCPoint const& to);

    void onExit() override;
    void onPushed() override;
    void onRemoved() override;
    void onCovered() override;
    void onUncovered() override;
    void keyBackClicked() override;
    // The menu key (F1 on a desktop) opens the info page where the book shows its bookmark.
    void keyMenuClicked() override;

private:
    class SwipeTracker;

    void buildBook();
    void buildBookmarks();
    void rebuildTabButtons();
    void rebuildTitle();
    void createTurnButtons();
    void setMenusTouchEnabled(bool on);

    std::vector<Tab*> tabs;
    int currentTab = 0;
    std::map<Tab*, cocos2d::CCMenuItem*> tabButtons;
    cocos2d::CCLabelTTF* titleLabel = nullptr;
    cocos2d::CCRect bookRect;
    cocos2d::CCRect leftPage;
    cocos2d::CCRect rightPage;
    util::MenuItemSpriteExt* previousButton = nullptr;
    util::MenuItemSpriteExt* nextButton = nullptr;
    cocos2d::CCMenu* turnMenu = nullptr;
    cocos2d::CCMenu* tabMenu = nullptr;
    util::MenuItemSpriteExt* okButton = nullptr;
    util::MenuItemSpriteExt* cancelButton = nullptr;
    util::MenuItemSpriteExt* infoButton = nullptr;
    util::MenuItemSpriteExt* achievementsButton = nullptr;
    cocos2d::CCSprite* cancelBookmark = nullptr;
    cocos2d::CCSprite* infoBookmark = nullptr;
    cocos2d::CCSprite* achievementsBookmark = nullptr;
    UiStack* opener = nullptr;
    SwipeTracker* swipeTracker = nullptr;
};

}  // namespace scenes
}  // namespace game

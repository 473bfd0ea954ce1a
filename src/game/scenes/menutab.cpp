/*
 * Builds the two pages of the in-game pause tab and assembles the book that holds it together with
 * the options tab. The map link is the shared state: its game supplies the town name, takes the
 * new one, and its callback leads back to the main menu. During setup the name is copied into the
 * text field. It travels back only through commitTownName, which runs when the tab is hidden, when
 * it leaves the scene and before the main-menu action.
 */
#include "game/scenes/menutab.h"
#include "game/action.h"

#include <algorithm>

#include "CCIMEDispatcher.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCTextFieldTTF.h"
#include "game/gameinstance.h"
#include "game/player_actions.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/optionstab.h"
#include "game/scenes/uihelpers.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/zklang.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const ccColor3B kPageText = {82, 42, 0};
const char* const kClickSound = "sfx_playeractions_button_click";

}  // namespace

MenuTab::MenuTab() : nameField(nullptr), buttonMenu(nullptr)
{
}

// A tab whose setup fails was never autoreleased, so it is deleted here directly.
MenuTab* MenuTab::create(BookMenu* book, MapSceneLink const& link)
{
    auto* tab = new MenuTab();
    if (!tab->setup(book, link)) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

// Fails only when the base layer does. A name field that could not be made is tolerated, which is
// why the other methods test nameField before using it.
bool MenuTab::setup(BookMenu* book, MapSceneLink const& link)
{
    if (!CCLayer::init()) {
        return false;
    }
    // The link has to be stored before the right page is built, because the town name is read from
    // it below.
    map = link;
    setBookMenu(book);
    setIconFrame("book_icon_menu.png");
    setTitle("T_GAME_MENU_PAUSE");
    setButtonId("BTN_BOOK_TAB_MENU");
    const CCSize size = leftPageRect().size;

    CCLayer* left = CCLayer::node();
    left->setContentSize(size);
    buttonMenu = CCMenu::node();
    struct Button {
        const char* text;
        SEL_MenuHandler action;
    };
    // The order of the entries is the order of the buttons from top to bottom.
    const Button buttons[] = {{"T_GAME_MENU_RESUME", menu_selector(MenuTab::onResume)},
                              {"T_GAME_MENU_RENAME_TOWN", menu_selector(MenuTab::onRenameTown)},
                              {"T_GAME_MENU_MAIN", menu_selector(MenuTab::onMainMenu)}};
    float labelHeight = 0;
    for (Button const& b : buttons) {
        CCSprite* face = UiHelpers::frameSprite("menubutton_01.png");
        const CCSize faceSize = face->getContentSize();
        CCLabelTTF* label = CCLabelTTF::labelWithString(zkutil::localize(b.text).c_str(), getFontName(0),
                                                        static_cast<float>(getFontSize(0)));
        label->setColor(kPageText);
        const float labelWidth = label->getContentSize().width;
        // Long translations shrink to 95% of the button face and short ones keep their size: on a
        // face 200 wide, a label 250 wide gets 190 / 250 = 0.76. An empty label would divide by
        // zero.
        if (labelWidth > 0) {
            label->setScale(std::min(1.0f, 0.95f * faceSize.width / labelWidth));
        }
        label->setPosition(CCPoint(faceSize.width / 2, faceSize.height / 2));
        face->addChild(label, 1);
        labelHeight = label->getContentSize().height;
        util::MenuItemSpriteExt* button =
            util::MenuItemSpriteExt::create(face, nullptr, this, b.action, kClickSound, true, false, false, "");
        // The label is a child of the face, so it shrinks along with a button that is wider than
        // the page.
        if (faceSize.width > 0) {
            button->setScale(std::min(1.0f, size.width / faceSize.width));
        }
        buttonMenu->addChild(button);
    }
    // The gap is a quarter of the last label's unscaled height, so 24 gives 6.
    buttonMenu->alignItemsVerticallyWithPadding(labelHeight / 4);
    // Page coordinates start at the upper border and run downwards into negative y, so this is the
    // middle of the page.
    buttonMenu->setPosition(CCPoint(0.5f * size.width, -0.5f * size.height));
    left->addChild(buttonMenu, 1);
    addPage(left);

    const CCSize rightSize = rightPageRect().size;
    CCLayer* right = createIllustrationSite(rightSize);
    const std::string town = map.game ? map.game->getTownName() : std::string();
    nameField = CCTextFieldTTF::textFieldWithPlaceHolder(town.c_str(), CCSize(0.95f * rightSize.width, 0),
                                                         CCTextAlignmentCenter, getFontName(0),
                                                         static_cast<float>(getFontSize(22)));
    if (nameField) {
        nameField->setColor(kPageText);
        // Placeholder and text start out the same, so a field emptied while typing shows the name
        // it had when the page was built.
        nameField->setString(town.c_str());
        // On the page, under its upper border: the whole name shows.
        nameField->setAnchorPoint(CCPoint(0.5f, 1.0f));
        nameField->setPosition(CCPoint(0.5f * rightSize.width, -0.04f * rightSize.height));
        right->addChild(nameField, 2);
    }
    addPage(right);
    showSite(0);
    return true;
}

// Returns null only when there is no book or neither tab could be made. If the pause tab fails,
// the options tab moves up to index 0 and is the one shown.
BookMenu* MenuTab::createBook(MapSceneLink const& link, UiStack* opener)
{
    BookMenu* book = BookMenu::node();
    if (!book) {
        return nullptr;
    }
    book->setOpener(opener);
    if (MenuTab* tab = create(book, link)) {
        book->addTab(tab);
    }
    std::function<zkutil::AudioPlayer*()> music = link.musicPlayer;
    if (OptionsTab* options = OptionsTab::create(book, music)) {
        book->addTab(options);
    }
    if (book->getTabs().empty()) {
        return nullptr;
    }
    book->showTab(0, 0);
    return book;
}

// Does nothing without a field or a running game. The text is not compared with the current name
// here, and leaving through the main-menu button can bring the same text more than once.
void MenuTab::commitTownName()
{
    if (!nameField || !map.game) {
        return;
    }
    executeAction(*map.game, renameAction(nameField->getString(), true));
}

void MenuTab::onTabHidden()
{
    LegacyTab::onTabHidden();
    commitTownName();
}

void MenuTab::onExit()
{
    commitTownName();
    LegacyTab::onExit();
}

// True means the key was used up here. The test is whether the field is the one the keyboard is
// attached to.
bool MenuTab::handleBackKey()
{
    if (nameField && CCIMEDispatcher::sharedDispatcher()->attachedDelegate() == nameField) {
        nameField->detachWithIME();
        return true;
    }
    return false;
}

// The name is not committed here; that is left to onTabHidden and onExit.
void MenuTab::onResume(CCObject*)
{
    if (nameField) {
        nameField->detachWithIME();
    }
    if (BookMenu* book = getBookMenu()) {
        book->onOk(nullptr);
    }
}

void MenuTab::onRenameTown(CCObject*)
{
    if (nameField) {
        // Set before the keyboard attaches, so that the limit holds from the first typed
        // character.
        nameField->setMaxLength(kNameLength);
        nameField->attachWithIME();
    }
}

// The name is committed first, while the game is still running, then the book closes, and only
// then does the callback leave the map.
void MenuTab::onMainMenu(CCObject*)
{
    commitTownName();
    if (BookMenu* book = getBookMenu()) {
        book->close();
    }
    if (map.returnToMainMenu) {
        map.returnToMainMenu();
    }
}

}  // namespace scenes
}  // namespace game

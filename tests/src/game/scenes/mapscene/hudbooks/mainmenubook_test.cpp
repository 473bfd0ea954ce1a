// The HUD's pause book over a running map: the pause button opens the menu and options tabs;
// the main-menu button commits the typed name, saves the game into its slot and leaves the map;
// the options tab follows the map's music player from track to track; the economy book opens
// on the happiness tab of the running game, titled with the town's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCTextFieldTTF.h"
#include "game/eco/economy.h"
#include "game/savegames/savegame.h"
#include "game/scenes/happinesstab.h"
#include "game/scenes/menutab.h"
#include "game/scenes/optionstab.h"
#include "hudbooks_test_support.h"
#include "util/menuitemspriteext.h"
#include "util/sliderbar.h"
#include "zkaudio/audio_player.h"
#include "zklang/string_table.h"

using namespace cocos2d;
using game::scenes::BookMenu;
using game::scenes::HappinessTab;
using game::scenes::MenuTab;
using game::scenes::OptionsTab;

namespace {

class MainMenuBookTest : public booktest::HudBookTest {
protected:
    BookMenu* openPauseBook()
    {
        util::MenuItemSpriteExt* button = scene->getHudLayer()->getButton("BTN_HUD_MENU");
        EXPECT_NE(button, nullptr);
        if (!button) return nullptr;
        tap(button);
        settle(15);
        return topBook();
    }
    static std::vector<game::SaveGame*> saves(int type) { return game::SaveGame::getAvailableSaveGames(type); }
};

}  // namespace

TEST_F(MainMenuBookTest, ThePauseButtonOpensThePauseTabThenTheOptionsTab)
{
    startGame();
    BookMenu* book = openPauseBook();
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->getTabs().size(), 2u);
    EXPECT_NE(dynamic_cast<MenuTab*>(book->getTabs()[0]), nullptr);
    EXPECT_NE(dynamic_cast<OptionsTab*>(book->getTabs()[1]), nullptr);
    EXPECT_EQ(book->getCurrentTab(), book->getTabs()[0]);
    EXPECT_TRUE(scene->getHudLayer()->isIngamePause());
    // The town's name stands whole on the right page, under its upper border.
    auto* tab = dynamic_cast<MenuTab*>(book->getCurrentTab());
    ASSERT_NE(tab, nullptr);
    CCTextFieldTTF* name = tab->getNameField();
    ASSERT_NE(name, nullptr);
    const CCSize size = name->getContentSize();
    const CCPoint low = name->convertToWorldSpace(CCPoint(0, 0));
    const CCPoint high = name->convertToWorldSpace(CCPoint(size.width, size.height));
    const CCRect page = book->getRightPageRect();
    const CCPoint pageLow = book->convertToWorldSpace(page.origin);
    const CCPoint pageHigh =
        book->convertToWorldSpace(CCPoint(page.origin.x + page.size.width, page.origin.y + page.size.height));
    EXPECT_GE(low.x, pageLow.x - 0.5f);
    EXPECT_LE(high.x, pageHigh.x + 0.5f);
    EXPECT_LE(high.y, pageHigh.y + 0.5f) << "not over the page's upper border";
    EXPECT_GE(low.y, pageLow.y);
}

TEST_F(MainMenuBookTest, MainMenuSavesTheRenamedTownIntoItsSlotAndLeavesTheMap)
{
    startGame();
    game->setTownName("Oldham");
    BookMenu* book = openPauseBook();
    ASSERT_NE(book, nullptr);
    auto* tab = dynamic_cast<MenuTab*>(book->getCurrentTab());
    ASSERT_NE(tab, nullptr);
    tab->getNameField()->setString("Riverford ");
    // Resume, rename, main menu: the third button.
    CCArray* buttons = tab->getButtonMenu()->getChildren();
    ASSERT_EQ(buttons->count(), 3u);
    ASSERT_TRUE(saves(game::SaveGameType_Autosave | game::SaveGameType_Slot).empty());
    tap(static_cast<CCNode*>(buttons->objectAtIndex(2)));
    frame(1.0 / 60);
    frame(1.0 / 60);
    EXPECT_NE(director->getRunningScene(), scene);

    std::vector<game::SaveGame*> written = saves(game::SaveGameType_Autosave | game::SaveGameType_Slot);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]->getType(), game::SaveGameType_Slot);
    EXPECT_EQ(written[0]->getTownName(), "Riverford ");
    EXPECT_EQ(written[0]->getSlot(), scene->getGame()->getSaveGameSlot());
    for (game::SaveGame* s : written) delete s;
}

TEST_F(MainMenuBookTest, TheOptionsTabMovesTheMusicTheMapPlaysNow)
{
    startGame();
    scene->stopMusic();
    scene->playNextMusic("");
    ASSERT_NE(scene->getMusicPlayer(), nullptr);
    BookMenu* book = openPauseBook();
    ASSERT_NE(book, nullptr);
    book->showTab(1, 0);
    auto* options = dynamic_cast<OptionsTab*>(book->getCurrentTab());
    ASSERT_NE(options, nullptr);

    // The track ends while the book is open: the scene releases its player for a new one.
    const std::string first = scene->getMusicPlayer()->getFileName();
    scene->stopMusic();
    scene->playNextMusic(first);
    zkutil::AudioPlayer* now = scene->getMusicPlayer();
    ASSERT_NE(now, nullptr);
    options->getMusicSlider()->setValue(5);
    options->onMusicChanged();
    EXPECT_NE(now->getState(), zkutil::AudioPlayer::State_Playing);
    options->getMusicSlider()->setValue(60);
    options->onMusicChanged();
    EXPECT_EQ(now->getState(), zkutil::AudioPlayer::State_Playing);
}

TEST_F(MainMenuBookTest, TheEconomyBookOpensOnTheHappinessTabOfTheRunningGame)
{
    startGame();
    game->setTownName("Oakford");
    game->getEconomy().setTaxRate(0.25f);
    zkutil::StringTable::sharedTable().clearMissingKeys();
    scene->getHudLayer()->showEconomyMenu(0);
    settle(5);
    BookMenu* book = topBook();
    ASSERT_NE(book, nullptr);
    auto* tab = dynamic_cast<HappinessTab*>(book->getTabs().at(0));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(book->getCurrentTab(), tab);
    // The title is the town's name as it is, not a text key.
    ASSERT_NE(book->getTitleLabel(), nullptr);
    EXPECT_STREQ(book->getTitleLabel()->getString(), "Oakford");
    const std::vector<std::string> missing = zkutil::StringTable::sharedTable().getMissingKeys();
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "Oakford"), 0);
    ASSERT_NE(tab->getTaxSlider(), nullptr);
    EXPECT_FLOAT_EQ(tab->getTaxSlider()->getValue(), 12.5f);
    tab->getTaxSlider()->setValue(100);
    tab->onTaxChanged();
    EXPECT_FLOAT_EQ(game->getEconomy().getTaxRate(), 2.0f);
}

/*
 * Lists the savegames as banners and carries out what a tap on one asks for. buildPages reads the
 * list and gives each entry a page; showSite then has onSiteShown draw the banners, queue their
 * thumbnails and note which button stands for which savegame. The callbacks get from a button back
 * to its savegame through that map, which is emptied whenever the list or the site changes.
 * Overwriting and deleting ask first, and questionSender keeps the tapped button until the answer.
 * The tab owns the listed SaveGame objects until loadSaveGame hands one over.
 */
#include "game/scenes/savegametab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "CCDirector.h"
#include "CCImage.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "CCTransition.h"
#include "game/gameinstance.h"
#include "game/savegames/savegame.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/question.h"
#include "game/scenes/scenarioselectiontab.h"
#include "game/scenes/uihelpers.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/zklang.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const char* const kClickSound = "sfx_playeractions_button_click";
const ccColor3B kPageText = {82, 42, 0};
// Height of a thumbnail as a share of the window height.
const float kThumbnailHeight = 0.12125f;
// The banner's frame: its pieces stand 2 points up and their border is 2 points wide.
const float kBannerInset = 2.0f;
// Room on both sides of a banner's date, together.
const float kDateMargin = 6.0f;

// The thumbnail's height on a banner of the given height: its share of the window, at most the
// room inside the banner's frame.
float thumbnailHeight(float bannerHeight, float winHeight)
{
    // In a window 320 high the share is 38.8, but a banner 40 high has only 36 inside its frame,
    // so 36 is taken. The lower bound of 1 keeps the scale made from this above zero on a very
    // flat banner.
    return std::max(1.0f, std::min(kThumbnailHeight * winHeight, bannerHeight - 2 * kBannerInset));
}

SavegameTab::GameLoadingSceneFactory& gameLoadingScene()
{
    // One factory serves all tabs. It is built on first use and stays empty until
    // setGameLoadingScene fills it, which loadSaveGame checks.
    static SavegameTab::GameLoadingSceneFactory factory;
    return factory;
}

// The date of a banner, centred between the thumbnail (or its placeholder, whichever is wider)
// and the banner's rolled right end, clear of both.
void fitDate(CCNode* banner, CCNode* placeholder)
{
    // Runs when the banner is laid out and again from attachThumbnail, as the picture may be wider
    // than the placeholder. A damaged savegame has no date label but can still receive a picture,
    // hence the check.
    CCNode* date = banner->getChildByTag(SavegameTab::kDateTag);
    if (!date) {
        return;
    }
    float picture = placeholder->getContentSize().width;
    if (CCArray* children = placeholder->getChildren()) {
        for (CCObject* object : children->data()) {
            auto* thumbnail = static_cast<CCNode*>(object);
            picture = std::max(picture, thumbnail->getContentSize().width * thumbnail->getScaleX());
        }
    }
    // The placeholder is anchored at its left edge, so its x is where the picture starts: at x 4,
    // 60 wide and scaled by 0.5, it ends at 34.
    const float left = placeholder->getPosition().x + picture * placeholder->getScaleX();
    // The stretched middle piece's rounded end reads as the roll before the end piece: about
    // half the end piece wide.
    const float right =
        banner->getContentSize().width - 1.5f * UiHelpers::frameSprite("banner_rt.png")->getContentSize().width;
    // With left 34 and right 170 the date is centred on 102 and has 136 - 6 = 130 points of room:
    // a date 260 wide is halved, one 100 wide keeps its size. The width is the unscaled one, so a
    // second run does not shrink the date twice.
    date->setPosition(CCPoint((left + right) / 2, date->getPosition().y));
    const float width = date->getContentSize().width;
    if (width > 0) {
        date->setScale(std::max(0.0f, std::min((right - left - kDateMargin) / width, 1.0f)));
    }
}

CCLabelTTF* pageLabel(std::string const& text)
{
    CCLabelTTF* label = CCLabelTTF::labelWithString(text.c_str(), getFontName(1), static_cast<float>(getFontSize(1)));
    label->setColor(kPageText);
    return label;
}

}  // namespace

void SavegameTab::setGameLoadingScene(GameLoadingSceneFactory factory)
{
    gameLoadingScene() = std::move(factory);
}

SavegameTab::SavegameTab() : mode(SaveGameTabMode_Load), scenarioTab(nullptr), questionSender(nullptr), updating(false)
{
}

SavegameTab::~SavegameTab()
{
    thumbnails.close();
    CC_SAFE_RELEASE(questionSender);
    clearSaveGames();
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
}

SavegameTab* SavegameTab::create(int mode, BookMenu* book, MapSceneLink const* map)
{
    auto* tab = new SavegameTab();
    if (map) {
        tab->map.reset(new MapSceneLink(*map));
    }
    if (!tab->setup(mode, book)) {
        // The tab is not in the autorelease pool yet, so a failed setup has to delete it by hand.
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

SavegameTab* SavegameTab::createForScenario(int mode, BookMenu* book, ScenarioSelectionTab* scenarioTab)
{
    auto* tab = new SavegameTab();
    tab->scenarioTab = scenarioTab;
    if (!tab->setup(mode, book)) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

BookMenu* SavegameTab::createSlotChoiceBook(ScenarioSelectionTab* scenarioTab)
{
    BookMenu* book = BookMenu::node();
    if (!book) {
        return nullptr;
    }
    SavegameTab* tab = createForScenario(SaveGameTabMode_ChooseSlot, book, scenarioTab);
    if (!tab) {
        return nullptr;
    }
    book->addTab(tab);
    book->showTab(0, 0);
    return book;
}

bool SavegameTab::setup(int tabMode, BookMenu* book)
{
    if (!CCLayer::init()) {
        return false;
    }
    // buildPages below adds the empty entry by the mode, so the mode has to be set before it.
    mode = tabMode;
    switch (mode) {
    case SaveGameTabMode_Save:
        setTitle("T_GAME_TAB_SAVEGAMES_SAVE");
        setIconFrame("book_icon_save.png");
        setButtonId("BTN_BOOK_TAB_SAVEGAME");
        break;
    case SaveGameTabMode_ChooseSlot:
        setTitle("T_GAME_TAB_SAVEGAMES_DELETE");
        setIconFrame("book_icon_save.png");
        setButtonId("BTN_BOOK_TAB_SAVEGAME");
        break;
    case SaveGameTabMode_Delete:
        setTitle("T_GAME_TAB_SAVEGAMES_DELETE");
        setIconFrame("book_icon_save.png");
        setButtonId("BTN_BOOK_TAB_DELETE_SG");
        break;
    default:
        // An unknown mode becomes the load mode, so the default case in onSiteShown stands for
        // saving alone.
        mode = SaveGameTabMode_Load;
        setTitle("T_GAME_TAB_SAVEGAMES_LOAD");
        setIconFrame("book_icon_load.png");
        setButtonId("BTN_BOOK_TAB_LOADGAME");
        break;
    }
    setBookMenu(book);
    buildPages();
    showSite(0);
    return true;
}

void SavegameTab::clearSaveGames()
{
    // An entry can be null, either the empty one or one handed over by loadSaveGame; deleting null
    // does nothing.
    for (SaveGame* save : saveGames) {
        delete save;
    }
    saveGames.clear();
    pageOfEntry.clear();
    buttonOf.clear();
    pathOf.clear();
    thumbnails.clear();
}

void SavegameTab::buildPages()
{
    // pageOfEntry still names the old pages here, so their banners go before clearSaveGames
    // empties it. A page with three entries comes up three times; the later rounds find nothing
    // left to remove.
    for (CCLayer* page : pageOfEntry) {
        page->removeAllChildrenWithCleanup(true);
    }
    clearSaveGames();
    dropPages();

    // A damaged savegame is listed too (it keeps its slot until the player frees it).
    std::vector<SaveGame*> found = SaveGame::getAvailableSaveGames(SaveGameType_Autosave | SaveGameType_Slot, true);
    // Savegames of the same time keep the order in which they were found. The comparison reads
    // both entries, so the null entry may be added only after the sort.
    std::stable_sort(found.begin(), found.end(),
                     [](SaveGame const* a, SaveGame const* b) { return a->getTime() > b->getTime(); });
    // Saving gets one more banner, for a free slot, at the very end. With 11 savegames found it is
    // the twelfth entry; with 12 there is none and only overwriting is left.
    if (mode == SaveGameTabMode_Save && found.size() <= 11) {
        found.push_back(nullptr);
    }

    layOutPages(found.size(), kEntriesPerPage, [this, &found](size_t i, CCLayer* page) {
        // Both lists grow together, so an index means the same entry in each; entryOn relies on
        // it.
        saveGames.push_back(found[i]);
        pageOfEntry.push_back(page);
    });
    padToSpread();
}

void SavegameTab::refresh()
{
    showSite(getCurrentSite());
}

void SavegameTab::showSite(int siteID)
{
    // The old site's buttons are going, so their entries are dropped before the new site fills the
    // maps. loadNext comes last because onSiteShown has to queue the thumbnails first.
    thumbnails.clear();
    pathOf.clear();
    buttonOf.clear();
    showSiteWithin(siteID);
    thumbnails.loadNext();
}

bool SavegameTab::entryOn(size_t index, CCLayer* page) const
{
    return index < pageOfEntry.size() && pageOfEntry[index] == page;
}

std::string SavegameTab::formatSaveTime(uint32_t time)
{
    const time_t t = static_cast<time_t>(time);
    struct tm local = {};
    localtime_r(&t, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01. The line break
    // puts the time under the date.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d\n%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return text;
}

void SavegameTab::onSiteShown(int siteID)
{
    CCLayer* page = pageOfSite(siteID);
    if (!page) {
        return;
    }
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    page->removeAllChildrenWithCleanup(true);
    const CCSize pageSize = page->getContentSize();
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    CCMenu* menu = nullptr;
    // The upper edge of the next entry, running downwards from 0 into negative values. With a name
    // 12 high and a banner 40 high the banner's top is at -12 and, after a gap of 2, the next
    // entry starts at -54.
    float y = 0;
    for (size_t i = 0; i < saveGames.size(); ++i) {
        if (!entryOn(i, page)) {
            continue;
        }
        SaveGame* save = saveGames[i];
        const bool damaged = save && save->isCorrupt();

        // The banner: left piece, stretched middle and right piece at a share of the window height.
        CCNode* banner = CCNode::node();
        const float bannerHeight =
            UiHelpers::layBanner(banner, UiHelpers::frameSprite("banner_lft.png"), pageSize.width, win.height, 0);

        CCSprite* placeholder = UiHelpers::frameSprite("book_nosavegame_01.png");
        placeholder->setAnchorPoint(CCPoint(0, 0.5f));
        // Centred on the banner's pieces, as high as a thumbnail, inside the frame.
        placeholder->setPosition(CCPoint(2 * kBannerInset, kBannerInset + bannerHeight / 2));
        const CCSize placeholderSize = placeholder->getContentSize();
        // A placeholder 80 high with 36 allowed is scaled by 0.45. attachThumbnail hangs the
        // picture into the placeholder, so this scale works on both.
        const float s =
            placeholderSize.height > 0 ? thumbnailHeight(bannerHeight, win.height) / placeholderSize.height : 1.0f;
        placeholder->setScale(s);
        banner->addChild(placeholder, 2, kPlaceholderTag);

        std::string name;
        if (!save) {
            name = zkutil::localize("T_GAME_TAB_SAVEGAMES_EMPTY_NAME");
        } else if (damaged) {
            name = zkutil::localize("T_GAME_TAB_SAVEGAMES_DAMAGED");
        } else if (save->getType() == SaveGameType_Autosave) {
            name = zkutil::localize("T_GAME_TAB_SAVEGAMES_AUTOSAVE");
        } else {
            name = save->getTownName();
        }
        CCLabelTTF* heading = pageLabel(name);
        heading->setAnchorPoint(CCPoint(0.5f, 1));
        heading->setPosition(CCPoint(pageSize.width / 2, y));
        const float headingWidth = heading->getContentSize().width;
        heading->setScale(headingWidth > 0 ? std::min(pageSize.width / headingWidth, 1.0f) : 1.0f);
        page->addChild(heading);

        util::MenuItemSpriteExt* button = nullptr;
        switch (mode) {
        case SaveGameTabMode_Load:
            // A damaged savegame cannot be loaded: a tap offers to delete it.
            button = util::MenuItemSpriteExt::createWithLongPress(
                banner, nullptr, this,
                damaged ? menu_selector(SavegameTab::askDelete) : menu_selector(SavegameTab::loadSaveGame), kClickSound,
                true, false, false, "", this, menu_selector(SavegameTab::askDelete));
            break;
        case SaveGameTabMode_ChooseSlot:
            button = util::MenuItemSpriteExt::create(banner, nullptr, this,
                                                     menu_selector(SavegameTab::askOverwriteForScenario), kClickSound,
                                                     true, false, false, "");
            break;
        case SaveGameTabMode_Delete:
            button = util::MenuItemSpriteExt::create(banner, nullptr, this, menu_selector(SavegameTab::askDelete),
                                                     kClickSound, true, false, false, "");
            break;
        default:
            // Only the save mode gets here. A banner with a savegame asks first; the empty entry
            // goes straight to saveToSlot, which looks for a free slot.
            button = util::MenuItemSpriteExt::create(
                banner, nullptr, this,
                save ? menu_selector(SavegameTab::askOverwriteForSave) : menu_selector(SavegameTab::saveToSlot),
                kClickSound, true, false, false, "");
            // The autosave is listed but cannot be picked for saving: its button is disabled and a
            // tinted cover lies over the picture and the date.
            if (save && save->getType() == SaveGameType_Autosave) {
                button->setIsEnabled(false);
                CCLayerColor* cover = CCLayerColor::layerWithColorWidthHeight(
                    ccc4(82, 42, 0, 140), std::trunc(pageSize.width - 2), std::trunc(placeholderSize.height * s + 4));
                cover->setPosition(CCPoint(2, 2));
                banner->addChild(cover, 9999);
            }
            break;
        }

        const float nameHeight = heading->getContentSize().height * heading->getScale();
        // The banner's upper edge. Cutting the fraction off a negative value moves it up: -12.6
        // becomes -12.
        const float t = save ? std::trunc(y - nameHeight) : y - nameHeight;
        const CCSize buttonSize = button->getContentSize();
        button->setAnchorPoint(CCPoint(0.5f, 0.5f));
        button->setPosition(CCPoint(buttonSize.width / 2, t - buttonSize.height / 2));
        if (buttonSize.width > 0 && buttonSize.height > 0) {
            button->setScale(std::min(
                {pageSize.width / buttonSize.width, (pageSize.height - nameHeight) / buttonSize.height, 1.0f}));
        }

        std::string date;
        if (!save) {
            date = zkutil::localize("T_GAME_TAB_SAVEGAMES_EMPTY_DATE");
        } else if (!damaged) {
            date = formatSaveTime(save->getTime());
        }
        if (!date.empty()) {
            CCLabelTTF* dateLabel = CCLabelTTF::labelWithString(date.c_str(), CCSize(0, 0), CCTextAlignmentCenter,
                                                                getFontName(1), static_cast<float>(getFontSize(1)));
            dateLabel->setColor(kPageText);
            dateLabel->setAnchorPoint(CCPoint(0.5f, 0.5f));
            dateLabel->setPosition(CCPoint(0, buttonSize.height / 2));
            banner->addChild(dateLabel, 2, kDateTag);
            fitDate(banner, placeholder);
        }

        // The empty entry stays out of both maps, so saveGameOf gives null for its button, and
        // saveToSlot takes that as the wish for a free slot.
        if (save) {
            const std::string thumbnail = save->getFilenameOfThumbnail();
            thumbnails.push(thumbnail);
            pathOf[button] = thumbnail;
            buttonOf[save] = button;
        }
        y = t - (bannerHeight + (save ? 2 : 4));
        if (!menu) {
            menu = CCMenu::node();
            menu->setPosition(CCPoint(0, 0));
        }
        menu->addChild(button);
    }
    if (menu) {
        page->addChild(menu, 1);
    }
    if (page->getChildrenCount() == 0) {
        addIllustration(page, 1);
    }
}

void SavegameTab::onSiteHidden(int, CCLayer* layer)
{
    layer->removeAllChildrenWithCleanup(true);
}

void SavegameTab::onTabShown()
{
    // The flag keeps the update from being scheduled twice when the tab is shown again without
    // having been hidden.
    if (!updating) {
        scheduleUpdate();
        updating = true;
    }
}

void SavegameTab::onTabHidden()
{
    unscheduleUpdate();
    updating = false;
}

void SavegameTab::onCloseButton()
{
    onTabHidden();
}

void SavegameTab::onBookCancelled()
{
    onTabHidden();
}

void SavegameTab::onExit()
{
    LegacyTab::onExit();
}

void SavegameTab::update(ccTime)
{
    // Decoded pictures reach the banners only through this call, so none is attached while the tab
    // is hidden and the update is off.
    thumbnails.deliver([this](std::string const& name, CCSprite* sprite) { attachThumbnail(name, sprite); });
}

void SavegameTab::attachThumbnail(std::string const& name, CCNode* sprite)
{
    // Finds the banner by the picture's file name. A picture whose site has been left matches no
    // entry, because showSite emptied the map, and is not used.
    for (auto const& entry : pathOf) {
        if (entry.second != name) {
            continue;
        }
        auto* item = dynamic_cast<CCMenuItemSprite*>(entry.first);
        CCNode* image = item ? item->getNormalImage() : nullptr;
        CCNode* placeholder = image ? image->getChildByTag(kPlaceholderTag) : nullptr;
        // A page shown twice in a row loads its thumbnails twice: the first to arrive stays.
        if (!placeholder || placeholder->getChildrenCount() > 0) {
            return;
        }
        const float height = sprite->getContentSize().height;
        sprite->setAnchorPoint(CCPoint(0, 0));
        sprite->setPosition(CCPoint(0, 0));
        // As high as the placeholder it stands on, inside the banner's frame.
        if (height > 0) {
            // The scale is in the placeholder's units: a picture 160 high on a placeholder 80 high
            // gets 0.5, and the placeholder's own 0.45 brings it to 36 on the banner.
            sprite->setScale(placeholder->getContentSize().height / height);
        }
        placeholder->addChild(sprite);
        fitDate(image, placeholder);
        return;
    }
}

CCMenuItem* SavegameTab::getButton(SaveGame* save) const
{
    return buttonFor(buttonOf, save);
}

SaveGame* SavegameTab::saveGameOf(CCObject* sender) const
{
    return entryFor(buttonOf, sender);
}

void SavegameTab::addQuestion(CCNode* question)
{
    question->setAnchorPoint(CCPoint(0, 0));
    if (BookMenu* book = getBookMenu()) {
        // The window's corner is converted to the book's coordinates, so the question lines up
        // with the window wherever the book stands.
        question->setPosition(book->convertToNodeSpace(CCPoint(0, 0)));
        book->addChild(question, 999);
    } else {
        question->setPosition(convertToNodeSpace(CCPoint(0, 0)));
        addChild(question, 999);
    }
}

void SavegameTab::closeBook()
{
    if (BookMenu* book = getBookMenu()) {
        book->onOk(nullptr);
    }
}

void SavegameTab::loadSaveGame(CCObject* sender)
{
    SaveGame* save = saveGameOf(sender);
    if (!save || save->isCorrupt()) {
        return;
    }
    // The savegame leaves the tab's list: the loading scene owns it.
    for (size_t i = 0; i < saveGames.size(); ++i) {
        if (saveGames[i] == save) {
            // Set to null instead of erased, so that the indices of saveGames and pageOfEntry keep
            // matching.
            saveGames[i] = nullptr;
        }
    }
    // Without this entry a second tap on the button finds no savegame and returns at the top.
    buttonOf.erase(save);
    // The running game is stored first, unless it lives in the very slot being loaded: saving
    // would then overwrite the savegame just chosen.
    if (map && map->game && map->saveCurrentGame &&
        (map->game->getSaveGameType() != save->getType() || map->game->getSaveGameSlot() != save->getSlot())) {
        map->saveCurrentGame();
    }
    const int type = save->getType(), slot = save->getSlot();
    if (!gameLoadingScene()) {
        CCLog("savegames: no game loading scene for %s", save->getStoragePath().c_str());
        // The tab's list gave the savegame up above, so it has to be deleted here when there is no
        // factory to take it.
        delete save;
        return;
    }
    CCScene* loading = gameLoadingScene()(save, type, slot);
    if (loading) {
        CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, loading));
    }
}

void SavegameTab::askDelete(CCObject* sender)
{
    SaveGame* save = saveGameOf(sender);
    if (!save) {
        return;
    }
    // Retained before the old one is released, as both may be the same button. The reference keeps
    // the button in existence until the answer looks it up.
    CC_SAFE_RETAIN(sender);
    CC_SAFE_RELEASE(questionSender);
    questionSender = sender;
    const std::string town = save->isCorrupt() ? zkutil::localize("T_GAME_TAB_SAVEGAMES_DAMAGED") : save->getTownName();
    Question* question = Question::createWithText(
        zkutil::localizeWithParams(std::string("T_GAME_QUESTION_DELETE"), zkutil::LocalizeParams{{"TOWNNAME", town}}));
    question->setOkCallback(this, int_selector(SavegameTab::deleteSaveGame), 0);
    addQuestion(question);
}

void SavegameTab::deleteSaveGame(int)
{
    // The button is released only after the lookup. If the site was redrawn meanwhile, the button
    // is no longer in the map and nothing is deleted.
    CCObject* sender = questionSender;
    questionSender = nullptr;
    SaveGame* save = saveGameOf(sender);
    CC_SAFE_RELEASE(sender);
    if (!save || !save->deleteFiles()) {
        return;
    }
    // Rebuilding replaces all savegame objects and buttons. The current site may have vanished
    // with its last entry; showSite then falls back to the last page.
    buildPages();
    showSite(getCurrentSite());
}

void SavegameTab::askOverwrite(CCObject* sender, SEL_IntHandler onOk)
{
    // The empty entry has nothing to overwrite and gets no question.
    if (!saveGameOf(sender)) {
        return;
    }
    CC_SAFE_RETAIN(sender);
    CC_SAFE_RELEASE(questionSender);
    questionSender = sender;
    Question* question = Question::createWithText("T_GAME_QUESTION_OVERRIDE");
    question->setOkCallback(this, onOk, 0);
    addQuestion(question);
}

void SavegameTab::askOverwriteForScenario(CCObject* sender)
{
    askOverwrite(sender, int_selector(SavegameTab::useSlotForScenario));
}

void SavegameTab::useSlotForScenario(int)
{
    CCObject* sender = questionSender;
    questionSender = nullptr;
    SaveGame* save = saveGameOf(sender);
    CC_SAFE_RELEASE(sender);
    if (!save || !scenarioTab) {
        return;
    }
    // Copied now, because closing the book may take the tab and its savegames with it. The retain
    // below keeps the tab alive until scenarioTab has been read and the load has been started.
    const int type = save->getType(), slot = save->getSlot();
    // The book closes first: loading replaces the scene.
    retain();
    closeBook();
    scenarioTab->loadScenarioForSlot(type, slot);
    release();
}

void SavegameTab::askOverwriteForSave(CCObject* sender)
{
    askOverwrite(sender, int_selector(SavegameTab::confirmOverwriteForSave));
}

void SavegameTab::confirmOverwriteForSave(int)
{
    CCObject* sender = questionSender;
    questionSender = nullptr;
    // saveToSlot still looks the button up, so the release comes after it. Only the local is used
    // from then on, as closing the book may have destroyed the tab.
    saveToSlot(sender);
    CC_SAFE_RELEASE(sender);
}

void SavegameTab::saveToSlot(CCObject* sender)
{
    if (!map || !map->save) {
        return;
    }
    SaveGame* save = saveGameOf(sender);
    int type = SaveGameType_Slot, slot = -1;
    if (save) {
        save->readDescription();
        type = save->getType();
        slot = save->getSlot();
    } else {
        // Only a slot without any savegame files is free: a damaged save is never taken unasked.
        slot = ScenarioSelectionTab::findFreeSlot();
    }
    // No slot is free: the book stays open, so the player can pick a savegame to overwrite
    // instead.
    if (slot < 0) {
        return;
    }
    // Saving comes before closing, which may destroy the tab along with its map link.
    map->save(type, slot);
    closeBook();
}

}  // namespace scenes
}  // namespace game

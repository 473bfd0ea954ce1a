/*
 * Fills the pages of one scenario book tab with banner buttons and carries a chosen scenario
 * through to a new game. The scenario objects belong to the tab from the moment the pages are
 * built until one is handed to the game loading scene, and two maps tie each of them to its page
 * and its current button. A banner click leads either to the information window or, for a locked
 * entry, to the purchase question. The callbacks of both carry no scenario, so the selection
 * travels in nextScenario, which has to be set before buying or loading starts.
 */
#include "game/scenes/scenarioselectiontab.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCTextureCache.h"
#include "CCTransition.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/player_actions.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/question.h"
#include "game/scenes/savegametab.h"
#include "game/scenes/uihelpers.h"
#include "game/userprofile.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/zklang.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const char* const kClickSound = "sfx_playeractions_button_click";
const ccColor3B kPageText = {82, 42, 0};
const ccColor3B kMarkerText = {243, 213, 52};
const int kScenariosPerPage = 3;

// The factory lives inside a function so that it is constructed on first use, whatever the order
// of static initialisation. It starts out empty, and loadScenarioForSlot tests for that before
// calling it.
ScenarioSelectionTab::GameLoadingSceneFactory& gameLoadingScene()
{
    static ScenarioSelectionTab::GameLoadingSceneFactory factory;
    return factory;
}

ScenarioSelectionTab::SlotChoice& slotChoice()
{
    static ScenarioSelectionTab::SlotChoice choice;
    return choice;
}

CCLabelTTF* pageLabel(std::string const& key, int style)
{
    CCLabelTTF* label = CCLabelTTF::labelWithString(zkutil::localize(key).c_str(), getFontName(1),
                                                    static_cast<float>(getFontSize(style)));
    label->setColor(kPageText);
    return label;
}

// Entries whose field 5 is "test" appear in neither tab. Otherwise field 6 decides: 1 or more
// belongs to the scenario tab, while 0, an empty field or text without a leading number reads as 0
// and goes to the free-play tab.
bool isListedIn(Scenario const* s, bool scenarioTab)
{
    if (s->getField(5) == "test") {
        return false;
    }
    return (std::atoi(s->getField(6).c_str()) >= 1) == scenarioTab;
}

// A price that is empty, zero or not a number reads as 0, so such an entry is never locked and the
// profile is not asked about it.
bool isLocked(Scenario const* s)
{
    return std::atoi(s->getPrice().c_str()) > 0 && !UserProfile::getInstance()->hasBoughtScenario(s->getMapFile());
}

}  // namespace

void ScenarioSelectionTab::setGameLoadingScene(GameLoadingSceneFactory factory)
{
    gameLoadingScene() = std::move(factory);
}

// Passing an empty function brings back the built-in slot book, because loadScenario tests the
// stored function each time.
void ScenarioSelectionTab::setSlotChoice(SlotChoice choice)
{
    slotChoice() = std::move(choice);
}

ScenarioSelectionTab::ScenarioSelectionTab()
    : scenarioTab(true), nextScenario(nullptr), questionSender(nullptr), infoScreen(nullptr), prestigeLabel(nullptr),
      prestigeIcon(nullptr)
{
}

// Every scenario still in the list is deleted here. One that was handed to the game loading scene
// has already left the list, so it is not deleted twice.
ScenarioSelectionTab::~ScenarioSelectionTab()
{
    CC_SAFE_RELEASE(questionSender);
    CC_SAFE_RELEASE(infoScreen);
    for (Scenario* s : scenarios) {
        delete s;
    }
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
}

ScenarioSelectionTab* ScenarioSelectionTab::create(BookMenu* book, bool isScenarioTab)
{
    auto* tab = new ScenarioSelectionTab();
    if (!tab->setup(book, isScenarioTab)) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

// The order matters: scenarioTab must be set before buildPages filters by it, and the pages must
// exist before the first one is shown.
bool ScenarioSelectionTab::setup(BookMenu* book, bool isScenarioTab)
{
    if (!CCLayer::init()) {
        return false;
    }
    scenarioTab = isScenarioTab;
    setTitle(isScenarioTab ? "T_GAME_TAB_SCENARIO" : "T_GAME_TAB_SANDBOX");
    setIconFrame(isScenarioTab ? "book_icon_scenario.png" : "book_icon_sandbox.png");
    setButtonId("BTN_BOOK_TAB_SCENARIO");
    setBookMenu(book);

    prestigeLabel = CCLabelAtlas::labelWithString("0", "images/font_01.png", 7, 11, '0');
    prestigeIcon = UiHelpers::frameSprite("res_prestige.png");
    if (prestigeLabel) {
        addChild(prestigeLabel, 100);
    }
    addChild(prestigeIcon, 100);
    updatePrestigeDisplay();
    buildPages();
    showSite(0);
    return true;
}

// A missing resource or stock counts as 0. The cast drops any fraction, so 12.9 is shown, and
// compared with a price, as 12.
int ScenarioSelectionTab::availablePrestige()
{
    const eco::Resource* prestige = eco::Resource::findByName("prestige");
    eco::Stock* stock = prestige ? UserProfile::getInstance()->getStockFor(prestige) : nullptr;
    return stock ? static_cast<int>(stock->getAmount()) : 0;
}

// The text is set first because the label's size follows from it. The label is anchored at its
// right edge and grows to the left, and the icon ends where the digits begin: with digits 7 wide,
// "120" takes 21, so the icon's right edge lies 21 left of the label's.
void ScenarioSelectionTab::updatePrestigeDisplay()
{
    if (!prestigeLabel) {
        return;
    }
    prestigeLabel->setString(std::to_string(availablePrestige()).c_str());
    const CCRect left = leftPageRect(), right = rightPageRect();
    const CCSize size = prestigeLabel->getContentSize();
    prestigeLabel->setAnchorPoint(CCPoint(1, 0));
    prestigeLabel->setPosition(CCPoint(right.origin.x - left.origin.x + right.size.width, 0.75f * size.height));
    prestigeIcon->setAnchorPoint(CCPoint(1, 0.5f));
    prestigeIcon->setPosition(
        CCPoint(prestigeLabel->getPosition().x - size.width, prestigeLabel->getPosition().y + size.height / 2));
}

// Throws away the old pages and scenarios and reads the list anew. The maps are emptied before the
// scenarios they use as keys are deleted, so no entry outlives its object.
void ScenarioSelectionTab::buildPages()
{
    dropPages();
    pageOf.clear();
    buttonOf.clear();
    for (Scenario* s : scenarios) {
        delete s;
    }
    scenarios.clear();

    // The listed objects are this tab's to free: each one is either kept in scenarios or deleted
    // at once.
    for (Scenario* s : Scenario::getAvailableScenarios()) {
        if (isListedIn(s, scenarioTab)) {
            scenarios.push_back(s);
        } else {
            delete s;
        }
    }
    // Notes the page of each scenario while the pages are laid out; onSiteShown later uses these
    // entries to decide what to draw where.
    layOutPages(scenarios.size(), kScenariosPerPage, [this](size_t i, CCLayer* page) { pageOf[scenarios[i]] = page; });
    padToSpread();
}

// Rebuilds the page from nothing each time it is shown, so the lock, the tick and the new marker
// follow the current profile.
void ScenarioSelectionTab::onSiteShown(int siteID)
{
    CCLayer* page = pageOfSite(siteID);
    if (!page) {
        return;
    }
    // This runs while the page still has its old children, so pictures they use stay in the cache
    // for the rebuild and only textures nobody holds are dropped.
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    // Only this tab's pages hold banners; the illustration page keeps its picture.
    bool holdsScenarios = false;
    for (auto const& entry : pageOf) {
        holdsScenarios = holdsScenarios || entry.second == page;
    }
    // With nothing listed, no page is in pageOf, yet the first page still has to be filled with
    // the illustration further down.
    const bool emptyListPage = scenarios.empty() && siteID == 0;
    if (!holdsScenarios && !emptyListPage) {
        return;
    }
    // The old buttons go with the children; buttonOf is given the new ones in the loop below.
    page->removeAllChildrenWithCleanup(true);
    const CCSize pageSize = page->getContentSize();
    const float winHeight = CCDirector::sharedDirector()->getWinSize().height;
    CCMenu* menu = CCMenu::node();
    menu->setPosition(CCPoint(0, 0));
    // The page is filled downwards from 0, so y is the top of the next entry and becomes negative
    // after the first.
    float y = 0;
    for (Scenario* s : scenarios) {
        // The tutorial added by showTutorialInfo has no page. The lookup then yields null, which
        // never equals the shown page, so it gets no banner.
        if (pageOf[s] != page) {
            continue;
        }
        // The banner: picture, middle piece and end piece, scaled to a share of the window height.
        CCNode* banner = CCNode::node();
        CCSprite* picture = CCSprite::spriteWithFile(("images/banner/" + s->getBanner()).c_str());
        // An empty sprite replaces a picture that cannot be loaded, and its height counts as at
        // least 1, so the entry still has a place and a button.
        if (!picture) {
            picture = CCSprite::node();
        }
        const float pictureHeight = std::max(1.0f, picture->getContentSize().height);
        UiHelpers::layBanner(banner, picture, pageSize.width, winHeight, 1);

        CCLabelTTF* heading = pageLabel(s->getTitleKey(), 1);
        heading->setAnchorPoint(CCPoint(0.5f, 1));
        heading->setPosition(CCPoint(pageSize.width / 2, y));
        const float titleWidth = heading->getContentSize().width;
        // Long titles shrink to the page width and short ones are never enlarged: 250 on a page of
        // 200 gives 0.8. An empty title keeps scale 1, which avoids dividing by zero.
        heading->setScale(titleWidth > 0 ? std::min(pageSize.width / titleWidth, 1.0f) : 1.0f);
        page->addChild(heading);

        const bool locked = isLocked(s);
        util::MenuItemSpriteExt* button =
            util::MenuItemSpriteExt::create(banner, nullptr, this,
                                            locked ? menu_selector(ScenarioSelectionTab::showPrestigeQuestion)
                                                   : menu_selector(ScenarioSelectionTab::onShowScenarioInfo),
                                            kClickSound, true, false, false, "");
        const CCSize buttonSize = button->getContentSize();
        // The new marker's left edge on the button, when it shows.
        float markerLeft = -1;
        if (!UserProfile::getInstance()->hasPlayed(s->getMapFile())) {
            CCSprite* marker = UiHelpers::frameSprite("new_banner_01.png");
            const CCSize markerSize = marker->getContentSize();
            // The marker is centred a quarter of its width inside the page edge, so its left edge
            // lies three quarters inside. With a page of 200 and a marker of 40, it runs from 170
            // to 210 and sticks out by 10.
            markerLeft = pageSize.width - 0.75f * markerSize.width;
            marker->setAnchorPoint(CCPoint(0.5f, 1));
            marker->setPosition(CCPoint(pageSize.width - 0.25f * markerSize.width, buttonSize.height + 9.5f));
            CCLabelTTF* text = CCLabelTTF::labelWithString(zkutil::localize("T_GAME_SCENARIO_NEW").c_str(),
                                                           getFontName(1), static_cast<float>(getFontSize(2)));
            text->setColor(kMarkerText);
            const float textWidth = text->getContentSize().width;
            // The slanted text may be at most 42 wide: a width of 60 is scaled by 0.7.
            if (textWidth > 42) {
                text->setScale(42 / textWidth);
            }
            text->setPosition(CCPoint(markerSize.width / 2, 0.58f * markerSize.height));
            text->setRotation(45);
            marker->addChild(text);
            button->addChild(marker, 100);
        }
        if (UserProfile::getInstance()->hasFinishedScenario(s->getMapFile())) {
            // A finished scenario carries a green tick in the banner's upper right corner.
            CCSprite* tick = UiHelpers::frameSprite("but_ok.png");
            const CCSize tickSize = tick->getContentSize();
            // The factor 0.6 leaves a tenth of the tick's size free at the edge: a tick 40 wide is
            // centred 24 from the right, so it ends 4 before it.
            tick->setPosition(
                CCPoint(buttonSize.width - 0.6f * tickSize.width, buttonSize.height - 0.6f * tickSize.height));
            button->addChild(tick, 100, kFinishedTag);
        }
        if (locked) {
            CCSprite* lock = UiHelpers::frameSprite("banner_locked.png");
            lock->setPosition(CCPoint(buttonSize.width / 2, buttonSize.height / 2));
            CCSprite* plate = UiHelpers::frameSprite("context_switch_1.png");
            plate->setPosition(CCPoint(lock->getContentSize().width / 2, lock->getContentSize().height / 2));
            CCSprite* icon = UiHelpers::frameSprite("res_prestige.png");
            icon->setPosition(CCPoint(plate->getContentSize().width / 2, plate->getContentSize().height / 2));
            plate->addChild(icon);
            lock->addChild(plate, 1000);
            // The plate hangs on the lock and the icon on the plate, so enableScenario takes all
            // three away by removing the one child with this tag.
            button->addChild(lock, 1000, kLockTag);
        }
        buttonOf[s] = button;
        const float titleHeight = heading->getContentSize().height * heading->getScale();
        button->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // At full scale the button's top touches the title's lower edge, cut to a whole number.
        // With y at 0, a title 20.5 high and a button 60 high, the top is at -20 and the centre at
        // -50. Scaling below shrinks it around that centre.
        button->setPosition(CCPoint(buttonSize.width / 2, std::trunc(y - titleHeight) - buttonSize.height / 2));
        if (buttonSize.width > 0 && buttonSize.height > 0) {
            // The tightest limit wins and nothing grows: a button of 250 by 100 on a page of 200
            // by 300 with a title 20 high gets the smallest of 0.8, 2.8 and 1, which is 0.8.
            button->setScale(std::min(
                {pageSize.width / buttonSize.width, (pageSize.height - titleHeight) / buttonSize.height, 1.0f}));
        }
        if (markerLeft >= 0) {
            // The marker reaches up into the title's line: a title that would run under it moves
            // left until it ends where the marker begins (never past the page's left edge).
            const float left = buttonSize.width / 2 + button->getScale() * (markerLeft - buttonSize.width / 2);
            const float halfTitle = titleWidth * heading->getScale() / 2;
            if (pageSize.width / 2 + halfTitle > left) {
                heading->setPosition(CCPoint(std::max(halfTitle, left - halfTitle), y));
            }
        }
        // Steps past the title, the picture and a gap of 4: from 0, a title of 20 and a picture of
        // 60 lead to -84.
        y = std::trunc(y - titleHeight) - (pictureHeight + 4);
        menu->addChild(button);
    }
    page->addChild(menu, 1);
    // Only the empty menu is on the page and nothing is listed, so the illustration takes its
    // place.
    if (page->getChildrenCount() == 1 && scenarios.empty()) {
        page->removeAllChildrenWithCleanup(true);
        CCLayer* illustration = createIllustrationSite(pageSize);
        // Each removal shortens the list, so the first child is taken until none is left. It is
        // retained across the move because removal could otherwise drop its last reference.
        while (illustration->getChildrenCount() > 0) {
            CCNode* child = static_cast<CCNode*>(illustration->getChildren()->objectAtIndex(0));
            child->retain();
            child->removeFromParentAndCleanup(false);
            page->addChild(child, 1);
            child->release();
        }
    }
}

// The prestige belongs to the profile and not to this tab, so the number may be out of date by the
// time the tab is shown again.
void ScenarioSelectionTab::onTabShown()
{
    updatePrestigeDisplay();
}

CCMenuItem* ScenarioSelectionTab::getButton(Scenario* scenario) const
{
    return buttonFor(buttonOf, scenario);
}

Scenario* ScenarioSelectionTab::scenarioOf(CCObject* sender) const
{
    return entryFor(buttonOf, sender);
}

// The position is the screen's lower left corner in the tab's own coordinates, so the question
// lines up with the screen wherever the tab stands: an unscaled tab at (100, 50) puts it at (-100,
// -50).
void ScenarioSelectionTab::addQuestion(CCNode* question)
{
    question->setAnchorPoint(CCPoint(0, 0));
    question->setPosition(convertToNodeSpace(CCPoint(0, 0)));
    addChild(question, 999);
}

// Asks about skipping the tutorial only when the scenario is not the tutorial and the profile has
// not finished it; otherwise the information window opens directly. The question's callbacks
// receive just a number, so the clicked button is kept in questionSender for them.
void ScenarioSelectionTab::onShowScenarioInfo(CCObject* sender)
{
    Scenario* s = scenarioOf(sender);
    CCAssert(s, "nextScenario");
    if (!s->isTutorial() && !UserProfile::getInstance()->hasFinishedTutorial()) {
        // The new sender is retained before the old one is released, so the same button clicked
        // twice cannot lose its last reference in between.
        CC_SAFE_RETAIN(sender);
        CC_SAFE_RELEASE(questionSender);
        questionSender = sender;
        Question* question = Question::createWithText("T_GAME_QUESTION_SKIPTUTORIAL");
        question->setOkCallback(this, int_selector(ScenarioSelectionTab::showTutorialInfo), 0);
        question->setCancelCallback(this, int_selector(ScenarioSelectionTab::showChosenScenarioInfo), 0);
        // No still plays the chosen scenario; the back key only takes the question away.
        question->setBackCallback(this, int_selector(ScenarioSelectionTab::dropQuestion), 0);
        addQuestion(question);
        return;
    }
    showScenarioInfo(sender);
}

void ScenarioSelectionTab::dropQuestion(int)
{
    CC_SAFE_RELEASE(questionSender);
    questionSender = nullptr;
}

// The local variable takes over the reference held by the field, and releases it only after the
// button has been used to find the scenario.
void ScenarioSelectionTab::showChosenScenarioInfo(int)
{
    CCObject* sender = questionSender;
    questionSender = nullptr;
    showScenarioInfo(sender);
    CC_SAFE_RELEASE(sender);
}

// Opening any scenario other than the tutorial marks the tutorial as finished in the profile, so
// onShowScenarioInfo does not ask about it again.
void ScenarioSelectionTab::showScenarioInfo(CCObject* sender)
{
    Scenario* s = scenarioOf(sender);
    CCAssert(s, "nextScenario");
    nextScenario = s;
    if (!s->isTutorial()) {
        UserProfile::getInstance()->setFinishedTutorial(true);
    }
    showInfoScreen(s);
}

void ScenarioSelectionTab::showTutorialInfo(int)
{
    CC_SAFE_RELEASE(questionSender);
    questionSender = nullptr;
    // The tutorial may be listed in the other tab: look for it in the whole list, and keep it
    // in this tab's list so that the tab owns it.
    Scenario* tutorial = nullptr;
    // The first tutorial found is kept and every other object is deleted, since the call hands
    // over the whole list.
    for (Scenario* s : Scenario::getAvailableScenarios()) {
        if (!tutorial && s->isTutorial()) {
            tutorial = s;
        } else {
            delete s;
        }
    }
    if (!tutorial) {
        return;
    }
    scenarios.push_back(tutorial);
    showInfoScreen(tutorial);
}

void ScenarioSelectionTab::showInfoScreen(Scenario* scenario)
{
    nextScenario = scenario;
    // There is one window at a time: while infoScreen is set, no second one is built.
    if (infoScreen) {
        return;
    }
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const float lineWidth = UiHelpers::frameSprite("book_line.png")->getContentSize().width;
    const float w = std::min(2.22f * lineWidth, win.width), h = std::min(1.4f * lineWidth, win.height);
    const float e = h / 20;
    InfoScreen* screen = InfoScreen::create();
    if (!screen) {
        return;
    }
    screen->setContentSize(CCSize(w, h));
    UiHelpers::makePopupWindow(screen);
    screen->setCloseCallback(this, int_selector(ScenarioSelectionTab::closeInfoScreen), 0);

    auto iconButton = [this](const char* icon, SEL_MenuHandler selector, const char* id) {
        CCSprite* face = UiHelpers::frameSprite("hud_but_free.png");
        CCSprite* glyph = UiHelpers::frameSprite(icon);
        glyph->setPosition(CCPoint(face->getContentSize().width / 2, face->getContentSize().height / 2));
        face->addChild(glyph, 2);
        return util::MenuItemSpriteExt::create(face, nullptr, this, selector, kClickSound, true, false, false, id);
    };
    util::MenuItemSpriteExt* back =
        iconButton("but_back.png", menu_selector(ScenarioSelectionTab::closeInfoScreenButton), "BTN_SCENARIO_BACK");
    back->setAnchorPoint(CCPoint(0, 0));
    back->setPosition(CCPoint(e, e));
    util::MenuItemSpriteExt* play =
        iconButton("but_play.png", menu_selector(ScenarioSelectionTab::loadScenario), "BTN_SCENARIO_PLAY");
    play->setAnchorPoint(CCPoint(1, 0));
    play->setPosition(CCPoint(w - e, e));
    CCMenu* menu = CCMenu::node();
    menu->setPosition(CCPoint(0, 0));
    menu->addChild(back);
    menu->addChild(play);
    screen->addChild(menu, 4);

    const float playHeight = play->getContentSize().height;
    CCSprite* sizeIcon = UiHelpers::frameSprite("map_size.png");
    const float iconWidth = sizeIcon->getContentSize().width;
    sizeIcon->setAnchorPoint(CCPoint(1, 0.5f));
    // The icon ends and the text begins around a gap of e, with both shifted right by a quarter of
    // the icon. With w 480, e 16 and an icon of 40, the icon ends at 242 and the text starts at
    // 258.
    sizeIcon->setPosition(CCPoint((w - e) / 2 + iconWidth / 4, playHeight / 2));
    screen->addChild(sizeIcon, 3);
    CCLabelTTF* mapSize = pageLabel(scenario->getMapSizeKey(), 1);
    mapSize->setAnchorPoint(CCPoint(0, 0.5f));
    mapSize->setPosition(CCPoint((w + e) / 2 + iconWidth / 4, playHeight / 2));
    screen->addChild(mapSize, 3);

    CCSprite* line = UiHelpers::frameSprite("book_line.png");
    const float lineY = UiHelpers::frameSprite("but_play.png")->getContentSize().height;
    line->setPosition(CCPoint(w / 2, lineY));
    screen->addChild(line, 3);

    CCLabelTTF* heading = pageLabel(scenario->getTitleKey(), 1);
    heading->setAnchorPoint(CCPoint(0.5f, 1));
    heading->setPosition(CCPoint(w / 2, h));
    screen->addChild(heading, 3);

    CCNode* banner = CCNode::node();
    CCSprite* picture = CCSprite::spriteWithFile(("images/banner/" + scenario->getBanner()).c_str());
    if (!picture) {
        picture = CCSprite::node();
    }
    picture->setAnchorPoint(CCPoint(0, 0));
    picture->setPosition(CCPoint(0, 0));
    banner->addChild(picture, 2);
    CCSprite* end = UiHelpers::frameSprite("banner_rt.png");
    end->setAnchorPoint(CCPoint(0, 0));
    // The end piece overlaps the picture by one unit so that no seam shows between them.
    end->setPosition(CCPoint(picture->getContentSize().width - 1, picture->getPosition().y));
    banner->addChild(end, 2);
    const CCSize bannerSize(picture->getContentSize().width + end->getContentSize().width,
                            picture->getContentSize().height);
    banner->setContentSize(bannerSize);
    const float bannerY = heading->getPosition().y - heading->getContentSize().height - bannerSize.height;
    banner->setPosition(CCPoint(heading->getPosition().x - bannerSize.width / 2, bannerY));
    screen->addChild(banner, 3);

    CCLabelTTF* description =
        CCLabelTTF::labelWithString(zkutil::localize(scenario->getDescriptionKey()).c_str(), CCSize(w - 2 * e, 0),
                                    CCTextAlignmentCenter, getFontName(1), static_cast<float>(getFontSize(7)));
    description->setColor(kPageText);
    description->setAnchorPoint(CCPoint(0.5f, 0.5f));
    // The text is centred between the banner's lower edge and the line: with the banner at 240 and
    // the line at 50, its middle is at 145.
    description->setPosition(CCPoint(w / 2, (bannerY + lineY) / 2));
    screen->addChild(description, 3);

    // Centred on the window, where the book stands; lowered where the book, shrunk behind the
    // window, would show below it, so that the window hides it whole (on the screen).
    BookMenu* book = getBookMenu();
    float y = (win.height - h) / 2;
    if (book) {
        CCRect const covered = book->getCoveredRect();
        const float low = CCRect::CCRectGetMinY(covered);
        const float high = CCRect::CCRectGetMaxY(covered);
        // Lowering stops where the window's top would sink below the book's top. On a screen 320
        // high with a window of 200, y starts at 60; a book covering 40 to 230 gives the larger of
        // 40 and 30, so the window spans 40 to 240. The next line keeps it on the screen.
        if (y > low) y = std::max(low, high - h);
        y = std::max(0.0f, std::min(y, win.height - h));
    }
    screen->setPosition(CCPoint((win.width - w) / 2, y));
    // The field holds its own reference, so the pointer stays valid whatever the stack or the book
    // does; closeInfoScreen or the destructor gives it back.
    screen->retain();
    infoScreen = screen;
    if (book && book->getUiStack()) {
        book->getUiStack()->pushUiState(screen);
    } else if (book) {
        book->addChild(screen, 1000);
    }
}

// Menu buttons pass their sender, whereas the window's close callback passes a number, so the back
// button needs this adapter.
void ScenarioSelectionTab::closeInfoScreenButton(CCObject*)
{
    closeInfoScreen(0);
}

void ScenarioSelectionTab::closeInfoScreen(int)
{
    if (infoScreen) {
        InfoScreen* screen = infoScreen;
        // The field is cleared before close() so that a close callback arriving during it finds
        // nothing to do and cannot release the window a second time. The local pointer keeps the
        // reference until the window has closed.
        infoScreen = nullptr;
        screen->close();
        screen->release();
    }
    nextScenario = nullptr;
}

// The selection is stored for enableScenario, which gets only a number from the question.
void ScenarioSelectionTab::showPrestigeQuestion(CCObject* sender)
{
    Scenario* s = scenarioOf(sender);
    CCAssert(s, "nextScenario");
    nextScenario = s;
    const int price = std::atoi(s->getPrice().c_str());
    const eco::Resource* prestige = eco::Resource::findByName("prestige");
    Question* question = prestige ? Question::createWithCost("T_GAME_QUESTION_PAYPRESTIGE",
                                                             eco::ResourceAmount(prestige, static_cast<float>(price)))
                                  : Question::createWithText("T_GAME_QUESTION_PAYPRESTIGE");
    question->setOkCallback(this, int_selector(ScenarioSelectionTab::enableScenario), 0);
    // The OK button shows only when the prestige covers the price: 30 against 50 hides it, 50
    // against 50 shows it. Without a prestige resource the amount is 0, so a locked scenario
    // cannot be confirmed.
    question->showOkButton(availablePrestige() >= price);
    addQuestion(question);
}

void ScenarioSelectionTab::enableScenario(int)
{
    CCAssert(nextScenario, "nextScenario");
    Scenario* s = nextScenario;
    // A refused purchase changes nothing on the page: the lock stays and the button still leads to
    // the question.
    if (!buyScenario(*UserProfile::getInstance(), s->getMapFile(), std::atoi(s->getPrice().c_str())).ok()) {
        return;
    }
    updatePrestigeDisplay();
    // The button is changed in place, so the page need not be rebuilt to show that the scenario is
    // open.
    if (CCMenuItem* button = getButton(s)) {
        button->removeChildByTag(kLockTag, true);
        button->setTarget(this, menu_selector(ScenarioSelectionTab::showScenarioInfo));
    }
}

// Collects the slots in use and returns the lowest number missing: with 0, 1 and 3 taken, it
// returns 2. The savegame objects are the caller's, so each is deleted once its slot is noted.
int ScenarioSelectionTab::findFreeSlot()
{
    std::set<int> taken;
    for (SaveGame* save : SaveGame::getAvailableSaveGames(SaveGameType_Slot, true)) {
        taken.insert(save->getSlot());
        delete save;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!taken.count(slot)) {
            return slot;
        }
    }
    return -1;
}

// Tries a free slot first, then the installed slot choice, then the slot book on the stack. In the
// last two cases nextScenario stays set, because the chosen slot comes back later through
// loadScenarioForSlot.
void ScenarioSelectionTab::loadScenario(CCObject*)
{
    CCAssert(nextScenario, "nextScenario");
    const int slot = findFreeSlot();
    if (slot >= 0) {
        loadScenarioForSlot(SaveGameType_Slot, slot);
        return;
    }
    if (slotChoice()) {
        slotChoice()(this);
        return;
    }
    // Every slot holds a savegame: the player chooses the one to overwrite.
    BookMenu* book = getBookMenu();
    UiStack* stack = book ? book->getUiStack() : nullptr;
    if (!stack) {
        CCLog("scenarios: every slot holds a savegame and there is no stack for the slot choice");
        return;
    }
    if (BookMenu* choice = SavegameTab::createSlotChoiceBook(this)) {
        stack->pushUiState(choice);
    }
}

void ScenarioSelectionTab::loadScenarioForSlot(int saveType, int slot)
{
    CCAssert(nextScenario, "nextScenario");
    // The scenario leaves the selection, both maps and the list before the factory receives it, so
    // the tab keeps no pointer to an object it no longer owns.
    Scenario* s = nextScenario;
    nextScenario = nullptr;
    pageOf.erase(s);
    buttonOf.erase(s);
    scenarios.erase(std::remove(scenarios.begin(), scenarios.end(), s), scenarios.end());
    UserProfile* profile = UserProfile::getInstance();
    if (!profile->hasPlayed(s->getMapFile())) {
        profile->setPlayed(s->getMapFile());
    }
    CCScene* loading = gameLoadingScene() ? gameLoadingScene()(s, saveType, slot) : nullptr;
    // The test is on the factory and not on the scene: a factory that returned null has still
    // taken the scenario over, so the tab deletes it only when no factory is set.
    if (!gameLoadingScene()) {
        CCLog("scenarios: no game loading scene for %s", s->getMapFile().c_str());
        delete s;
    }
    if (loading) {
        CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, loading));
    }
}

}  // namespace scenes
}  // namespace game

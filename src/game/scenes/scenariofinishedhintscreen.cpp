/*
 * Shows the window at the end of a scenario: a message, a button to the main menu and, outside the
 * tutorial, one to play on. queueOn creates the screen and hands it to the UI stack; init builds
 * the window and starts the coins; onPushed and onRemoved slide the screen in and out. Taps and
 * keys both end in onPlayOn or onMainMenu, which share the answered flag so that a second answer
 * is ignored. A key counts only once its button has grown to half size.
 */
#include "game/scenes/scenariofinishedhintscreen.h"

#include <algorithm>
#include <string>

#include "CCActionEase.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/scenes/uihelpers.h"
#include "game/userprofile.h"
#include "stretchbox/stretchbox.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {
const ccColor3B kTextColour = {82, 42, 0};
const ccColor3B kButtonTextColour = {243, 213, 52};
const char* const kButtonFrame = "menu_but.png";
const int kCoinTag = 77;

void reportChoice(GameInstance const* game, std::string const& choice)
{
    if (game && game->getContent().onScenarioDialogChoice) {
        game->getContent().onScenarioDialogChoice(choice);
    }
}
}  // namespace

ScenarioFinishedHintScreen::ScenarioFinishedHintScreen(MapSceneLink const& link_) : link(link_)
{
    setHidesHud(true);
    setCoversLowerStates(false);
    setDimsBackground(true);
}

ScenarioFinishedHintScreen* ScenarioFinishedHintScreen::create(MapSceneLink const& link)
{
    auto* screen = new ScenarioFinishedHintScreen(link);
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

ScenarioFinishedHintScreen* ScenarioFinishedHintScreen::queueOn(UiStack* stack, MapSceneLink const& link)
{
    ScenarioFinishedHintScreen* screen = create(link);
    if (!screen || !stack) {
        return nullptr;
    }
    stack->queueUiState(screen);
    // The music starts when the screen is queued, not when it slides in.
    if (link.playNextMusic) {
        link.playNextMusic("scenarioFinished");
    }
    return screen;
}

util::MenuItemSpriteExt* ScenarioFinishedHintScreen::makeButton(std::string const& text, float width,
                                                                SEL_MenuHandler selector)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(kButtonFrame);
    CCNode* face = nullptr;
    if (frame) {
        // The frame's height is added to the width as room for the two ends: a frame 30 high and a
        // label 90 wide give a button of 120 by 30.
        float const k = UiHelpers::frameSprite(kButtonFrame)->getContentSize().height;
        face = util::StretchBox::create(frame, k + width, k);
    } else {
        CCLog("Missing sprite frame: %s", kButtonFrame);
        face = CCNode::node();
        // Without the frame a bare node as wide as the label carries the text, so init can go on.
        face->setContentSize(CCSize(width, 0));
    }
    CCLabelTTF* label =
        CCLabelTTF::labelWithString(zkutil::localize(text).c_str(), getFontName(0), static_cast<float>(getFontSize(0)));
    if (label) {
        label->setColor(kButtonTextColour);
        label->setPosition(CCPoint(face->getContentSize().width / 2, face->getContentSize().height / 2));
        face->addChild(label, 1);
    }
    return util::MenuItemSpriteExt::create(face, nullptr, this, selector, "sfx_playeractions_button_click", false,
                                           false, false, "");
}

bool ScenarioFinishedHintScreen::init()
{
    if (!ModalUiState::init()) {
        return false;
    }
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    // rainCoins spreads the coins over the content size, so this has to be set before it runs.
    setContentSize(win);
    bool const tutorial = link.game && link.game->isTutorial();

    float const lineWidth = UiHelpers::frameSprite("book_line.png")->getContentSize().width;
    // The tutorial offers no playing on: its text points to the main menu alone.
    char const* messageKey = tutorial ? "T_GAME_TUTORIAL_FINISHED" : "T_GAME_SCENARIO_NEXT";
    std::string said = zkutil::localize(messageKey);
    // The profile did not take the finished scenario: the player reads it here.
    if (UserProfile::getInstance()->lastSaveFailed()) {
        said += "\n\n" + zkutil::localize("T_GAME_PROGRESS_NOT_SAVED");
    }
    // The width is fixed at two book lines; the height of 0 lets the label grow with its wrapped
    // text, and the window's height follows from it.
    message = CCLabelTTF::labelWithString(said.c_str(), CCSize(2 * lineWidth, 0), CCTextAlignmentLeft, getFontName(1),
                                          static_cast<float>(getFontSize(6)));
    if (!message) {
        return false;
    }
    message->setColor(kTextColour);

    // Both buttons are as wide as the wider label (plus the frame's height for the ends).
    float labelWidth = 0;
    float playOnLabelHeight = 0;
    // Both captions are measured even in the tutorial, which shows one button: the play on
    // caption's height also gives the menu's padding.
    for (char const* key : {"T_GAME_SCENARIONEXT_PLAYON", "T_GAME_SCENARIONEXT_MENU"}) {
        CCLabelTTF* probe = CCLabelTTF::labelWithString(zkutil::localize(key).c_str(), getFontName(0),
                                                        static_cast<float>(getFontSize(0)));
        if (probe) {
            labelWidth = std::max(labelWidth, probe->getContentSize().width);
            if (std::string(key) == "T_GAME_SCENARIONEXT_PLAYON") {
                playOnLabelHeight = probe->getContentSize().height;
            }
        }
    }
    if (!tutorial) {
        playOnButton =
            makeButton("T_GAME_SCENARIONEXT_PLAYON", labelWidth, menu_selector(ScenarioFinishedHintScreen::onPlayOn));
    }
    mainMenuButton =
        makeButton("T_GAME_SCENARIONEXT_MENU", labelWidth, menu_selector(ScenarioFinishedHintScreen::onMainMenu));
    // In the tutorial playOnButton is null on purpose, and the code below takes null as its
    // absence.
    if (!mainMenuButton || (!tutorial && !playOnButton)) {
        return false;
    }
    CCMenu* menu = playOnButton ? CCMenu::menuWithItems(playOnButton, mainMenuButton, nullptr)
                                : CCMenu::menuWithItem(mainMenuButton);
    menu->alignItemsVerticallyWithPadding(0.25f * playOnLabelHeight);

    int const n = playOnButton ? 2 : 1;
    float const buttonHeight = mainMenuButton->getContentSize().height;
    // Height of the strip for the buttons at the bottom: two buttons 30 high take 60 plus a gap of
    // 7.5, together 67.5; a single one takes 30.
    float const f = n * buttonHeight + (n - 1) * 0.25f * buttonHeight;
    CCSize const text = message->getContentSize();
    // The text keeps a margin under the frame's upper border.
    float const margin = 0.6f * static_cast<float>(getFontSize(6));
    // A text of 200 by 80 with a margin of 12 above that strip of 67.5 makes a window 220 wide and
    // 159.5 high, at most as large as the screen.
    CCSize const size(std::min(1.1f * text.width, win.width), std::min(f + text.height + margin, win.height));
    window = CCLayer::node();
    window->setContentSize(size);
    window->setPosition(CCPoint((win.width - size.width) / 2, (win.height - size.height) / 2));
    UiHelpers::makePopupWindow(window);
    message->setAnchorPoint(CCPoint(0.5f, 1));
    message->setPosition(CCPoint(size.width / 2, size.height - margin));
    window->addChild(message, 4);
    // The menu arranges its items around its own position, so half the strip's height centres them
    // in the strip.
    menu->setPosition(CCPoint(size.width / 2, f / 2));
    window->addChild(menu, 5);
    addChild(window, 1);

    // The buttons pop in: main menu first, then play on.
    struct Pop {
        util::MenuItemSpriteExt* button;
        float delay;
    };
    for (Pop const& pop : {Pop{mainMenuButton, 1.0f}, Pop{playOnButton, 1.5f}}) {
        if (!pop.button) {
            continue;
        }
        // Scaled to 0 only after the menu was aligned: the alignment counts each item with its
        // scale and would otherwise give the buttons no height. The main menu button reaches full
        // size after 1.75 seconds, play on after 2.25.
        pop.button->setScale(0);
        pop.button->runAction(
            CCSequence::actionOneTwo(CCDelayTime::actionWithDuration(pop.delay),
                                     CCEaseBounceOut::actionWithAction(CCScaleTo::actionWithDuration(0.75f, 1.0f))));
    }
    return rainCoins();
}

bool ScenarioFinishedHintScreen::rainCoins()
{
    CCSize const size = getContentSize();
    std::vector<CCSpriteFrame*> frames;
    zkutil::loadAnimationFrames("coin_collected", frames);
    for (int i = 0; i < kCoinCount; ++i) {
        CCSprite* coin = UiHelpers::frameSprite("coin_collected.0.png");
        // The coin waits unseen; the fade of duration 0 below switches it on at once when its
        // delay is over.
        coin->setOpacity(0);
        coin->setScale(2);
        int const x =
            zkutil::viewRand.nextInt(static_cast<int>(0.1f * size.width), static_cast<int>(0.9f * size.width));
        int const y = zkutil::viewRand.nextInt(0, static_cast<int>(size.height));
        coin->setPosition(CCPoint(static_cast<float>(x), static_cast<float>(y)));
        addChild(coin, kCoinZOrder, kCoinTag);
        // Spreads the coins over time: 1 gives a delay of 0.6 seconds, 20 gives 2.5.
        int const n = zkutil::viewRand.nextInt(1, 50);
        std::vector<CCFiniteTimeAction*> steps = {CCDelayTime::actionWithDuration(n / 10.0f + 0.5f),
                                                  CCFadeTo::actionWithDuration(0, 255)};
        if (!frames.empty()) {
            steps.push_back(CCAnimate::actionWithAnimation(zkutil::makeAnimation(frames, 0.1f), false));
        }
        // The coin removes itself at the end, so nothing else has to clear it away.
        steps.push_back(zkutil::CCActionSuicide<CCNode>::action());
        coin->runAction(CCSequence::actionsWithArray(steps));
    }
    return true;
}

std::vector<CCNode*> ScenarioFinishedHintScreen::getCoins()
{
    std::vector<CCNode*> coins;
    // Coins are direct children of the screen, beside the window. They are not retained here and
    // remove themselves, so the result should be used at once.
    CCArray* children = getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (child->getTag() == kCoinTag) {
            coins.push_back(child);
        }
    }
    return coins;
}

void ScenarioFinishedHintScreen::onPlayOn(CCObject*)
{
    if (answered) {
        return;
    }
    answered = true;
    reportChoice(link.game, "PLAY_ON");
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    if (link.playNextMusic) {
        link.playNextMusic("");
    }
    // close may drop the last reference while this method still runs, called from one of the
    // screen's own buttons. The pooled reference keeps the screen until the pool is emptied.
    retain();
    autorelease();
    close();
}

void ScenarioFinishedHintScreen::onMainMenu(CCObject*)
{
    if (answered) {
        return;
    }
    // Set before returnToMainMenu runs, so that another tap during the call is ignored.
    answered = true;
    reportChoice(link.game, "MAIN_MENU");
    // A failed save keeps the screen while the player is asked: its buttons answer again.
    if (link.returnToMainMenu && !link.returnToMainMenu()) {
        answered = false;
    }
}

bool ScenarioFinishedHintScreen::hasPoppedIn(util::MenuItemSpriteExt* button)
{
    // The bounce passes half size about 0.2 seconds into its 0.75 and stays above it from then on,
    // so keys work after about 1.2 seconds for the main menu and 1.7 for playing on.
    return button && button->getScale() >= 0.5f;
}

void ScenarioFinishedHintScreen::keyBackClicked()
{
    // Every open screen hears the key: only the top one answers.
    if (!isTopUiState() || !hasPoppedIn(playOnButton)) {
        // The tutorial has no play on button, so there the back key does nothing.
        return;
    }
    onPlayOn(nullptr);
}

CCEnterKeyAnswer ScenarioFinishedHintScreen::enterKeyPressed()
{
    // Enter stands for the upper button, which in the tutorial is the main menu. The key is
    // reported as taken even while the button is still too small, so an early press does nothing.
    util::MenuItemSpriteExt* top = playOnButton ? playOnButton : mainMenuButton;
    if (hasPoppedIn(top)) {
        if (top == playOnButton) {
            onPlayOn(nullptr);
        } else {
            onMainMenu(nullptr);
        }
    }
    return kCCEnterKeyTaken;
}

void ScenarioFinishedHintScreen::onPushed()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    setPosition(CCPoint(-win.width, 0));
    runAction(CCEaseSineOut::actionWithAction(CCMoveTo::actionWithDuration(0.5f, CCPoint(0, 0))));
}

void ScenarioFinishedHintScreen::onRemoved()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    // An unfinished slide in would move the screen at the same time, so it is stopped first. The
    // screen has to stay in its parent until the slide out ends, as only the last step removes it.
    stopAllActions();
    runAction(CCSequence::actionOneTwo(
        CCEaseSineOut::actionWithAction(CCMoveTo::actionWithDuration(0.5f, CCPoint(win.width, 0))),
        zkutil::CCActionSuicide<CCNode>::action()));
}

}  // namespace scenes
}  // namespace game

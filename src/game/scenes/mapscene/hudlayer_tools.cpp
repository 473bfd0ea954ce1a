// Three tools of the HUD: the deconstruction controls, screenshots with watermark and town
// name, and the town-naming popup.
#include <algorithm>
#include <cstdio>

#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCFileUtils.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCRenderTexture.h"
#include "CCSprite.h"
#include "CCTextFieldTTF.h"
#include "game/action.h"
#include "game/audio/gamesounds.h"
#include "game/gameinstance.h"
#include "game/player_actions.h"
#include "game/scenes/mapscene/hudactions.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/mapscene/mapscene.h"
#include "game/scenes/mapscene/tilemaplayer.h"
#include "game/scenes/popup.h"
#include "game/scenes/uihelpers.h"
#include "kelmora/analytics.h"
#include "platform/platform.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {

const char* const kClick = "sfx_playeractions_button_click";
const ccColor3B kNameColour = {243, 213, 52};
const ccColor3B kButtonTextColour = {82, 42, 0};

CCSize winSize()
{
    return CCDirector::sharedDirector()->getWinSize();
}

}  // namespace

// ---- deconstruction ----

void HudLayer::onDeconstructPressed(CCObject*)
{
    // The HUD's own mapState decides this, so a second press during the mode does nothing and no
    // second set of buttons is built.
    if (mapState == MapScene::State_Deconstruction || !mapScene) {
        return;
    }
    mapScene->setState(MapScene::State_Deconstruction);
    if (mapScene->getTileMapLayer()) {
        // Clears the answer of an earlier round, so this one starts unconfirmed.
        mapScene->getTileMapLayer()->setDeconstructConfirmed(false);
    }
    // Detaches any leftover buttons and glow before the two pointers are overwritten below;
    // otherwise the old nodes would stay on screen with nothing pointing to them.
    removeDeconstructMenu();

    const CCSize win = winSize();
    util::MenuItemSpriteExt* confirm = util::MenuItemSpriteExt::create(
        UiHelpers::frameSprite("but_ok.png"), UiHelpers::frameSprite("but_ok.png"), this,
        menu_selector(HudLayer::onDeconstructConfirmed), kClick, false, false, false, "");
    util::MenuItemSpriteExt* cancel = util::MenuItemSpriteExt::create(
        UiHelpers::frameSprite("but_cancel.png"), UiHelpers::frameSprite("but_cancel.png"), this,
        menu_selector(HudLayer::onDeconstructCancelled), kClick, false, false, false, "");
    // Confirm hangs from its left edge and cancel from its right, so the x positions set further
    // down are their inner edges.
    confirm->setAnchorPoint(CCPoint(0, 0.5f));
    cancel->setAnchorPoint(CCPoint(1, 0.5f));
    CCSprite* backs[2] = {nullptr, nullptr};
    util::MenuItemSpriteExt* items[2] = {confirm, cancel};
    for (int i = 0; i < 2; ++i) {
        const CCSize size = items[i]->getContentSize();
        backs[i] = UiHelpers::frameSprite("hud_but_free.png");
        // Half the item's size centres the background on the button; z -1 puts it behind the
        // item's own image.
        backs[i]->setPosition(CCPoint(size.width / 2, size.height / 2));
        items[i]->addChild(backs[i], -1);
    }
    const CCSize c = cancel->getContentSize();
    // Each button stands on its own background: they meet at the screen's middle, apart.
    const float apart = std::max(0.0f, (backs[1]->getContentSize().width - c.width) / 2) + 0.1f * c.width;
    // The menu sits at the screen's middle, so x = 0 is the centre line. With buttons 100 wide and
    // backgrounds 140 wide, apart is 20 + 10 = 30, which leaves each background 10 from the
    // centre. A background narrower than its button counts as no overhang.
    confirm->setPosition(CCPoint(apart, 0));
    cancel->setPosition(CCPoint(-apart, 0));
    deconstructMenu = CCMenu::menuWithItems(confirm, cancel, nullptr);
    deconstructMenu->setPosition(CCPoint(win.width / 2, 0.75f * c.width));
    addChild(deconstructMenu, 5);

    // The shovels beside the buttons.
    CCSprite* back = backs[1];
    const CCSize b = back->getContentSize();
    back->addChild([&] {
        CCSprite* shovels = UiHelpers::frameSprite("erase_shovels.png");
        shovels->setPosition(CCPoint(b.width, 0));
        return shovels;
    }());
    // A red glow up both screen edges, over the map and under the counters.
    deconstructGlow = CCNode::node();
    // The strips are anchored at their bottom right corner. Scaling x by -1 mirrors the left one
    // about that anchor, so at x = 0 it reaches into the screen instead of out of it.
    for (int side = 0; side < 2; ++side) {
        CCSprite* strip = UiHelpers::frameSprite("erase_gradient.png");
        const float h = strip->getContentSize().height;
        strip->setAnchorPoint(CCPoint(1, 0));
        // Stretches the strip to the window's height; the test on h avoids a division by zero.
        strip->setScaleY(h > 0 ? win.height / h : 1.0f);
        if (side == 0) {
            strip->setScaleX(-1);
        }
        strip->setPosition(CCPoint(side == 0 ? 0 : win.width, -c.height / 4));
        deconstructGlow->addChild(strip);
    }
    addChild(deconstructGlow, 1);
}

// Shared by the press, confirm and cancel handlers. Each pointer is nulled once its node is
// detached, so calling this again, or before anything was built, does nothing.
void HudLayer::removeDeconstructMenu()
{
    if (deconstructMenu) {
        deconstructMenu->removeFromParentAndCleanup(true);
        deconstructMenu = nullptr;
    }
    if (deconstructGlow) {
        deconstructGlow->removeFromParentAndCleanup(true);
        deconstructGlow = nullptr;
    }
}

void HudLayer::onDeconstructConfirmed(CCObject*)
{
    if (mapState != MapScene::State_Deconstruction || !mapScene) {
        return;
    }
    if (mapScene->getTileMapLayer()) {
        // The flag is set before the state changes, so code run by setState already sees the
        // player's answer. Cancelling keeps the same order with false.
        mapScene->getTileMapLayer()->setDeconstructConfirmed(true);
    }
    mapScene->setState(MapScene::State_Normal);
    removeDeconstructMenu();
}

void HudLayer::onDeconstructCancelled(CCObject*)
{
    if (mapState != MapScene::State_Deconstruction || !mapScene) {
        return;
    }
    if (mapScene->getTileMapLayer()) {
        mapScene->getTileMapLayer()->setDeconstructConfirmed(false);
    }
    mapScene->setState(MapScene::State_Normal);
    removeDeconstructMenu();
}

// ---- name scroll ----

void HudLayer::addNameScroll(CCNode* label)
{
    UiHelpers::addNameScroll(label);
}

// ---- screenshots ----

std::string HudLayer::screenshotFileName(int year, int month, int day, int hour, int minute, int second)
{
    // Zero padding gives every number a fixed width, so month 3 becomes 03 and names sort by time.
    // With a four-digit year the result is 38 characters, well within the buffer. Two shots in the
    // same second get the same name.
    char name[64];
    std::snprintf(name, sizeof name, "screenshots/kelmora%04d%02d%02d_%02d%02d%02d.jpg", year, month, day, hour, minute,
                  second);
    return name;
}

void HudLayer::onScreenshotPressed(CCObject*)
{
    // The flag stays set from here until endScreenshot(), so presses during the flash and the
    // saving are ignored.
    if (screenshotRunning) {
        return;
    }
    screenshotRunning = true;
    if (mapScene) mapScene->pauseMap();
    audio::gameSounds.playUiSound("sfx_playeractions_snapshot", 1.0f);
    const CCSize win = winSize();
    CCLayerColor* flash = CCLayerColor::layerWithColorWidthHeight(ccc4(255, 255, 255, 255), win.width, win.height);
    flash->setPosition(CCPoint(0, 0));
    addChild(flash, kFlashZ);
    // The flash fades to fully transparent in half a second, then the picture is taken, and only
    // then is the flash removed.
    flash->runAction(CCSequence::actions(CCFadeTo::actionWithDuration(0.5f, 0),
                                         CallFunctionAction::create([this] { handleScreenshot(); }),
                                         RemoveNodeAction::create(), nullptr));
    showSaveIcon();
    hideButtons(0.5f);
}

bool HudLayer::saveMapScreenshot(MapScene* scene, std::string const& file)
{
    if (!scene) {
        return false;
    }
    // A renderMap hook, when set, replaces the scene's own rendering.
    CCRenderTexture* texture =
        hudHooks().renderMap ? hudHooks().renderMap(scene, 1.0f) : scene->renderMapToTexture(1.0f);
    if (!texture) {
        CCLog("HudLayer: the map could not be rendered for a screenshot");
        return false;
    }
    const CCSize win = winSize();
    // The texture is still the open render target here, so visit() draws straight into it and the
    // nodes never join the scene. If the watermark cannot be loaded, the picture goes on without
    // it.
    if (CCSprite* watermark = CCSprite::spriteWithFile("nubo4/nubo4_watermark.png")) {
        watermark->setAnchorPoint(CCPoint(1, 0));
        watermark->setPosition(CCPoint(win.width, 0));
        watermark->visit();
    }
    GameInstance* game = scene->getGame();
    // A town without a name gets no label, whereas the naming popup falls back to a default.
    if (game && !game->getTownName().empty()) {
        CCLabelTTF* name = CCLabelTTF::labelWithString(game->getTownName().c_str(), ::getFontName(1),
                                                       static_cast<float>(::getFontSize(17)));
        name->setColor(kNameColour);
        addNameScroll(name);
        const float mh = UiHelpers::frameSprite("namescroll_m.png")->getContentSize().height;
        name->setAnchorPoint(CCPoint(0.5f, 1));
        // The label hangs from its top edge, a third of the scroll's height below the window's
        // top: for a window 600 high and a scroll piece of 60, at y = 580.
        name->setPosition(CCPoint(win.width / 2, win.height - mh / 3));
        name->visit();
    }
    // Closes the render target before the folder checks, so that an early return there cannot
    // leave later drawing going into the texture.
    texture->end();

    std::string folder = CCFileUtils::getWriteablePath();
    if (folder.empty()) {
        CCLog("HudLayer: no writable folder for screenshots");
        return false;
    }
    if (folder.back() != '/') folder += '/';
    const size_t slash = file.rfind('/');
    // For "screenshots/a.jpg" under "/data/" this is "/data/screenshots"; a name without a slash
    // gives the writable folder itself.
    const std::string subfolder = folder + (slash == std::string::npos ? std::string() : file.substr(0, slash));
    if (!CCFileUtils::createDirectories(subfolder)) {
        CCLog("HudLayer: cannot create the folder %s", subfolder.c_str());
        return false;
    }
    // Takes the relative name; the full path built above serves only to create the folder.
    return texture->saveBuffer(kCCImageFormatJPG, file.c_str());
}

void HudLayer::handleScreenshot()
{
    const platform::LocalDateTime now = platform::wallClock().localTime();
    const bool ok =
        saveMapScreenshot(mapScene, screenshotFileName(now.year, now.month, now.day, now.hour, now.minute, now.second));
    // Scheduled whether or not the save worked, so a failed screenshot still brings the buttons
    // back and resumes the map.
    runAction(CCSequence::actionOneTwo(CCDelayTime::actionWithDuration(0.2f),
                                       CallFunctionAction::create([this] { endScreenshot(); })));
    showScreenshotMessage(ok);
}

// Undoes what onScreenshotPressed() set up: the icon, the hidden buttons, the running flag and the
// paused map.
void HudLayer::endScreenshot()
{
    hideSaveIcon();
    showButtons(0.5f);
    screenshotRunning = false;
    if (mapScene) mapScene->resumeMap();
}

void HudLayer::showScreenshotMessage(bool ok)
{
    const CCSize win = winSize();
    const std::string text = zkutil::localize(ok ? "T_GAME_SCREENSHOT_SUCCESS" : "T_GAME_SCREENSHOT_FAILED");
    CCLabelTTF* label =
        CCLabelTTF::labelWithString(text.c_str(), ::getFontName(0), static_cast<float>(::getFontSize(20) - 4));
    label->setColor(ok ? ccc3(255, 255, 255) : ccc3(255, 0, 0));
    label->setAnchorPoint(CCPoint(0.5f, 0));
    label->setPosition(CCPoint(win.width / 2, win.height / 8));
    addChild(label, kMessageZ);
    // The text rests for 2.5 seconds, then slides down while fading and is removed. As it is
    // anchored at its bottom edge, a y of minus its height puts it just below the layer's lower
    // border.
    label->runAction(CCSequence::actions(
        CCDelayTime::actionWithDuration(2.5f),
        CCSpawn::actionOneTwo(
            CCMoveTo::actionWithDuration(0.3f, CCPoint(label->getPosition().x, -label->getContentSize().height)),
            CCFadeOut::actionWithDuration(0.3f)),
        RemoveNodeAction::create(), nullptr));
}

// ---- town naming ----

void HudLayer::openTownNamePopup()
{
    // A non-null townNameField also marks the popup as open, so only one can exist at a time.
    if (!game || townNameField) {
        return;
    }
    const CCSize win = winSize();
    const float w = win.width / 2;
    const float h = win.height / 4;
    CCNode* content = CCNode::node();
    content->setContentSize(CCSize(w, h));

    const std::string name = game->getTownName().empty() ? MapScene::kDefaultTownName : game->getTownName();
    CCTextFieldTTF* field = CCTextFieldTTF::textFieldWithPlaceHolder(
        name.c_str(), CCSize(w, h / 4), CCTextAlignmentCenter, ::getFontName(1), static_cast<float>(::getFontSize(17)));
    field->setColor(kNameColour);
    // The name is the real text as well as the placeholder, so closing the popup without editing
    // hands back the name that was shown.
    field->setString(name.c_str());
    townNameField = field;
    // This extra reference lets the closing handler read the field whatever happens to the popup's
    // content. It is released there, or below if the popup cannot be created.
    townNameField->retain();
    content->addChild(field);
    addNameScroll(field);
    const float mh = UiHelpers::frameSprite("namescroll_m.png")->getContentSize().height;
    field->setAnchorPoint(CCPoint(0.5f, 1));
    field->setPosition(CCPoint(w / 2, h - mh / 3));

    CCSprite* face = UiHelpers::frameSprite("menubutton_01.png");
    const CCSize fs = face->getContentSize();
    CCLabelTTF* caption = CCLabelTTF::labelWithString(zkutil::localize("T_GAME_MENU_RENAME_TOWN").c_str(),
                                                      ::getFontName(0), static_cast<float>(::getFontSize(0)));
    caption->setColor(kButtonTextColour);
    caption->setPosition(CCPoint(fs.width / 2, fs.height / 2));
    const float lw = caption->getContentSize().width;
    // Shrinks a long caption but never enlarges a short one: 300 wide on a face of 200 gives 190 /
    // 300, about 0.63.
    caption->setScale(std::min(1.0f, lw > 0 ? 0.95f * fs.width / lw : 1.0f));
    face->addChild(caption);
    util::MenuItemSpriteExt* rename = util::MenuItemSpriteExt::create(
        face, nullptr, this, menu_selector(HudLayer::onRenamePressed), kClick, false, true, false, "");
    CCMenu* menu = CCMenu::menuWithItems(rename, nullptr);
    menu->setPosition(CCPoint(w / 2, h / 4));
    content->addChild(menu);

    Popup* popup = Popup::create(content);
    if (!popup) {
        // Nulling the pointer matters as much as the release, since openTownNamePopup() refuses to
        // run while it is set.
        CC_SAFE_RELEASE_NULL(townNameField);
        return;
    }
    popup->setAnchorPoint(CCPoint(0, 0));
    // Subtracting the layer's position cancels its offset for a child: with the layer at (10, 5)
    // this is (-10, 10), which lands at (0, 15).
    popup->setPosition(CCPoint(-getPosition().x, 15 - getPosition().y));
    popup->showCancelButton(true);
    popup->showOkButton(false);
    // Both ways of closing share one handler, so the cancel button also submits the text in the
    // field.
    popup->setCallback(this, int_selector(HudLayer::onTownNamePopupClosed), 0);
    popup->setCancelCallback(this, int_selector(HudLayer::onTownNamePopupClosed), 0);
    pushUiState(popup);
}

void HudLayer::onRenamePressed(CCObject*)
{
    if (!townNameField) {
        return;
    }
    townNameField->setMaxLength(kTownNameMaxLength);
    // The current text must be copied to the placeholder before it is cleared. The old name then
    // stays visible while the player types from an empty field.
    townNameField->setPlaceHolder(townNameField->getString());
    townNameField->setString("");
    townNameField->attachWithIME();
}

void HudLayer::onTownNamePopupClosed(int)
{
    if (townNameField) {
        // Copied first, because the release below may destroy the field. The pointer is then null,
        // so a repeated callback skips the rename.
        const std::string typed = townNameField->getString();
        townNameField->detachWithIME();
        CC_SAFE_RELEASE_NULL(townNameField);
        // The player action reports an accepted name to the analytics itself.
        if (game) executeAction(*game, renameAction(typed, false));
    }
    // Comes after the rename so that the save can include the new name.
    if (mapScene) mapScene->saveCurrentGame();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game

/*
 * Covers the game with an opaque black layer and takes itself off the director's scene stack once
 * the ad is reported over. The report only sets a flag; the update scheduled between onEnter and
 * onExit acts on it.
 */
#include "kelmora/services/interstitial_scene.h"

#include "CCCommon.h"
#include "CCDirector.h"
#include "CCLayer.h"

using namespace cocos2d;

namespace kelmora {

InterstitialScene* InterstitialScene::create()
{
    InterstitialScene* scene = new InterstitialScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

InterstitialScene* InterstitialScene::running()
{
    return dynamic_cast<InterstitialScene*>(CCDirector::sharedDirector()->getRunningScene());
}

bool InterstitialScene::init()
{
    if (!CCScene::init()) {
        return false;
    }
    // The game stays out of sight behind the ad.
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    CCLayerColor* dark = CCLayerColor::layerWithColorWidthHeight(ccc4(0, 0, 0, 255), win.width, win.height);
    dark->setAnchorPoint(CCPoint(0, 0));
    dark->setPosition(CCPoint(0, 0));
    addChild(dark);
    return true;
}

void InterstitialScene::onEnter()
{
    CCScene::onEnter();
    scheduleUpdate();
}

void InterstitialScene::onExit()
{
    unscheduleUpdate();
    CCScene::onExit();
}

void InterstitialScene::update(ccTime)
{
    if (!finished || left) {
        return;
    }
    CCDirector* director = CCDirector::sharedDirector();
    // popScene removes whichever scene is on top, so the scene waits until it is the running one.
    if (director->getRunningScene() != this) {
        return;
    }
    // Set before the stack is checked, so leaving is tried, or the log line written, only once.
    left = true;
    if (director->getScenesStackCount() < 2) {
        CCLog("InterstitialScene: finished, but there is no scene to go back to");
        return;
    }
    director->popScene();
}

}  // namespace kelmora

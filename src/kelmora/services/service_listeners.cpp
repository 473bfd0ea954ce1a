/*
 * Turns callbacks of the ad and rating services into game effects: banner visibility, the end of a
 * running interstitial scene, and prestige in the user profile. The ad callbacks never pop the
 * scene themselves; they mark it finished and its own update leaves.
 */
#include "kelmora/services/service_listeners.h"

#include "CCCommon.h"
#include "game/eco/stock.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "kelmora/services/interstitial_scene.h"

namespace kelmora {

namespace {

// The interstitial of spot 5 is over: a running interstitial scene leaves.
void finishInterstitialScene(zkutil::AdSpot spot)
{
    if (spot != zkutil::AdSpotInterstitial) {
        return;
    }
    // A dismissal and a loss of visibility may both arrive for one ad. The second only sets the
    // same flag again, or finds no such scene running.
    if (InterstitialScene* scene = InterstitialScene::running()) {
        scene->setFinished();
    }
}

}  // namespace

GlobalAdListener* GlobalAdListener::create()
{
    GlobalAdListener* listener = new GlobalAdListener();
    listener->autorelease();
    return listener;
}

void GlobalAdListener::onAdReceived(zkutil::AdSpot spot)
{
    zkutil::AdManager::sharedInstance()->setOfflineBannerVisibility(spot, false);
}

void GlobalAdListener::onAdFailed(zkutil::AdSpot spot, int errorCode)
{
    cocos2d::CCLog("Ad Failed: %i", errorCode);
    zkutil::AdManager::sharedInstance()->setOfflineBannerVisibility(spot, true);
    // Failures with other codes change the banner but leave the scene up.
    if (errorCode == zkutil::kAdErrorInterstitialFailed) {
        finishInterstitialScene(spot);
    }
}

void GlobalAdListener::onAdDismissed(zkutil::AdSpot spot)
{
    finishInterstitialScene(spot);
}

void GlobalAdListener::onAdVisibilityChanged(zkutil::AdSpot spot, bool visible)
{
    if (!visible) {
        finishInterstitialScene(spot);
    }
}

GlobalRateMeListener* GlobalRateMeListener::create()
{
    GlobalRateMeListener* listener = new GlobalRateMeListener();
    listener->autorelease();
    return listener;
}

void GlobalRateMeListener::onRateMeButtonClicked(int buttonIndex)
{
    // The reward follows the button press alone; nothing here checks that a rating was given.
    if (buttonIndex != 1) {
        return;
    }
    // The profile stores and saves every change of its stock.
    game::eco::Stock* prestige = game::UserProfile::getInstance()->getStockFor(&resources::prestige);
    prestige->setAmount(prestige->getAmount() + kRatingReward);
}

void creditOfferWallPoints(int points)
{
    // Refusing negative values keeps a redemption from taking prestige away.
    if (points <= 0) {
        return;
    }
    game::eco::Stock* prestige = game::UserProfile::getInstance()->getStockFor(&resources::prestige);
    prestige->setAmount(prestige->getAmount() + static_cast<float>(points));
}

}  // namespace kelmora

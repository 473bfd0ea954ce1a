#include "kelmora/services/service_listeners.h"

#include "CCCommon.h"
#include "game/eco/stock.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"

namespace kelmora {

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
}

GlobalRateMeListener* GlobalRateMeListener::create()
{
    GlobalRateMeListener* listener = new GlobalRateMeListener();
    listener->autorelease();
    return listener;
}

void GlobalRateMeListener::onRateMeButtonClicked(int buttonIndex)
{
    if (buttonIndex != 1) {
        return;
    }
    // The profile stores and saves every change of its stock.
    game::eco::Stock* prestige = game::UserProfile::getInstance()->getStockFor(&resources::prestige);
    prestige->setAmount(prestige->getAmount() + kRatingReward);
}

void creditOfferWallPoints(int points)
{
    if (points <= 0) {
        return;
    }
    game::eco::Stock* prestige = game::UserProfile::getInstance()->getStockFor(&resources::prestige);
    prestige->setAmount(prestige->getAmount() + static_cast<float>(points));
}

}  // namespace kelmora
